/*
 * Reads the text files of a field data set into points, layers, polylines, name pairs and parallel
 * value arrays. The row files with a FIELD_ORI tag share ReadFieldOriRows, which checks the tag
 * and passes cut rows to a callback that builds the record; the polyline file has its own reader
 * because three header lines come before its rows. The scan area, occupation and scan point
 * readers go by line position instead. They rely on CutFields returning the number of fields asked
 * for, with empty text for missing ones, so rows are indexed without a length check.
 */
#include "workspace/lists/field_files.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/lists/list_text.h"

namespace {

constexpr const char* kPairTag = "FIELD_ORI_PIR_FILEVER1.0";
constexpr const char* kOccTag = "FIELD_ORI_OCC_FILEVER1.0";
constexpr const char* kMptTag = "FIELD_ORI_MPT_FILEVER1.0";
constexpr const char* kSubptTag = "FIELD_ORI_SUBPT_FILEVER1.0";
constexpr const char* kLayerTag = "FIELD_ORI_LAYER_FILEVER1.0";
constexpr const char* kPolylineTag = "FIELD_ORI_POLYLINE_FILEVER1.0";
constexpr const char* kScanAreaTag = "RT_FSCAN_AREA_FORMAT_V2";

// The polyline reader's line buffer holds 492 bytes, its terminator included.
constexpr size_t kPolylineRowBytes = 491;
// Records a scan area may lack at the end of its file before its header counts as damaged.
constexpr int64_t kMaxMissingScanRecords = 65536;

constexpr platform::StringEntry kTexts[] = {
    {kIdsFailedToReadFile, "'%s'\nFailed to read file."},
    {kIdsDifferentFileVersion, "'%s'\nDifferent file version."},
};

void ShowFileMessage(unsigned id, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(platform::LoadString(id, kTexts), path));
}

double FieldNumber(const std::string& text) {
    return platform::AtoF(text.c_str());
}

int Integer(const std::string& text) {
    return platform::AtoI(text.c_str());
}

// Opens a FIELD_ORI file and checks its tag; then hands each non-empty row, cut into
// `count` fields, to `row`.
template <class Row>
bool ReadFieldOriRows(const std::string& path, const char* tag, size_t count, Row row) {
    // Only the opening and the tag decide the result; the callback cannot make it false. The
    // callers empty their array before they come here, so a failure leaves it empty.
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    std::string line;
    // Only a file without any line gets this message. An empty first line is read as a line and
    // fails the tag comparison below instead.
    if (!in.ReadLine(line)) {
        ShowFileMessage(kIdsFailedToReadFile, path);
        return false;
    }
    if (platform::Trim(line) != tag) {
        ShowFileMessage(kIdsDifferentFileVersion, path);
        return false;
    }
    while (in.ReadLine(line))
        if (!line.empty())
            row(listtext::CutFields(line, count));
    return true;
}

// Needs at least four fields. The row holds Y before X: "P1,100,200,5" gives x = 200, y = 100 and
// z = 5.
CXYZ FieldPoint(const std::vector<std::string>& f) {
    CXYZ p;
    p.name = f[0];
    p.y = FieldNumber(f[1]);
    p.x = FieldNumber(f[2]);
    p.z = FieldNumber(f[3]);
    return p;
}

bool ReadFieldOriPoints(const std::string& path, const char* tag, std::vector<CXYZ>& points) {
    points.clear();
    return ReadFieldOriRows(path, tag, 4, [&](const std::vector<std::string>& f) {
        if (!f[0].empty())
            points.push_back(FieldPoint(f));
    });
}

// Each character of `separators` cuts on its own, and neighbouring ones are not merged: "3  4" cut
// at blanks into two fields gives "3" and "", so the 4 is lost.
std::vector<std::string> Fields(const std::string& line, size_t count, const char* separators) {
    return listtext::CutFields(line, count, separators);
}

// The row cut to the reader's line buffer, on a character boundary of the code page.
void CutToRowBuffer(std::string& bytes) {
    if (bytes.size() <= kPolylineRowBytes)
        return;
    // Walks from the first byte because in CP932 the second byte of a character can look like a
    // character of its own. `end` is the last boundary within the limit: a two-byte character that
    // starts at offset 490 would end at 492, so the row is cut to 490 bytes.
    size_t end = 0;
    for (size_t next = platform::NextCodePageChar(bytes, 0); next <= kPolylineRowBytes;
         next = platform::NextCodePageChar(bytes, next))
        end = next;
    bytes.resize(end);
}

}  // namespace

bool ReadFieldOriPairFile(const std::string& path, std::vector<CLength>& lengths) {
    lengths.clear();
    return ReadFieldOriRows(path, kPairTag, 4, [&](const std::vector<std::string>& f) {
        CLength pair;
        // The second field of each half goes in front: "1,A,2,B" gives "A_1" and "B_2". Empty
        // fields are not skipped here, so such a row still adds a pair, with "_" as a name when
        // both parts are empty.
        pair.firstName = f[1] + "_" + f[0];
        pair.secondName = f[3] + "_" + f[2];
        lengths.push_back(std::move(pair));
    });
}

bool ReadFieldOriOccFile(const std::string& path, std::vector<CXYZ>& points) {
    return ReadFieldOriPoints(path, kOccTag, points);
}

bool ReadFieldOriMptFile(const std::string& path, std::vector<CXYZ>& points) {
    return ReadFieldOriPoints(path, kMptTag, points);
}

bool ReadFieldOriSubptFile(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    // Asks for five fields: FieldPoint uses the first four and the layer name is the last.
    return ReadFieldOriRows(path, kSubptTag, 5, [&](const std::vector<std::string>& f) {
        if (f[0].empty())
            return;
        CXYZ p = FieldPoint(f);
        p.layer = f[4];
        points.push_back(std::move(p));
    });
}

bool ReadFieldOriLayerFile(const std::string& path, std::vector<CLayer>& layers) {
    layers.clear();
    return ReadFieldOriRows(path, kLayerTag, 4, [&](const std::vector<std::string>& f) {
        if (f[0].empty())
            return;
        CLayer layer;
        layer.name = f[0];
        layer.lineType = f[1];
        layer.colour = Integer(f[2]);
        layer.width = Integer(f[3]);
        layers.push_back(std::move(layer));
    });
}

// The polyline is not emptied first, and its layer and flags may already be set when the result is
// false. Pass a fresh one, as ReadPolylineFolder does.
bool ReadFieldOriPolylineFile(const std::string& path, CPolyline& polyline) {
    listtext::LineReader in;
    if (!in.Open(path, true))
        return false;
    std::string line;
    if (!in.ReadLine(line))
        return false;
    if (platform::Trim(line) != kPolylineTag) {
        ShowFileMessage(kIdsDifferentFileVersion, path);
        return false;
    }
    if (!in.ReadLine(line))
        return false;
    // An empty layer name is accepted, while an empty flag line ends the reading with false.
    polyline.layer = platform::Trim(line);
    if (!in.ReadLine(line) || platform::Trim(line).empty())
        return false;
    polyline.flags = Integer(platform::Trim(line));
    std::string bytes;
    // Rows are read raw because the length limit counts code page bytes; they become UTF-8 only
    // after the cut. The first row without bytes ends the vertices, and whatever follows it is not
    // read.
    while (in.ReadRawLine(bytes) && !bytes.empty()) {
        CutToRowBuffer(bytes);
        const std::vector<std::string> f = listtext::CutFields(platform::CodePageToUtf8(bytes), 5);
        CVertex v(Integer(f[4]));
        v.name = f[0];
        v.y = FieldNumber(f[1]);
        v.x = FieldNumber(f[2]);
        v.z = FieldNumber(f[3]);
        polyline.AddVertex(v);
    }
    return true;
}

bool ReadPolylineFolder(const std::string& folderIn, std::vector<CPolyline>& polylines) {
    polylines.clear();
    std::string folder = folderIn;
    // An empty folder gets no slash, which would turn the search to the root directory.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    std::vector<std::string> names;
    platform::FileFind find;
    if (find.FindFile(folder + "*.pln"))
        while (find.FindNextFile())
            if (!find.IsDirectory())
                names.push_back(find.GetFileName());
    find.Close();
    // The order in which the search gives the names is not relied on; sorting makes the order of
    // the polylines repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // A new polyline for each file keeps vertices of a refused file out of the next one.
        CPolyline polyline;
        if (ReadFieldOriPolylineFile(folder + name, polyline) && polyline.GetCount() >= 2)
            polylines.push_back(std::move(polyline));
    }
    return true;
}

bool ReadFieldScanArea(const std::string& path, int& columns, int& rows,
                       std::vector<double>& firstPair, std::vector<double>& secondPair,
                       std::vector<double>& firstValues, std::vector<double>& secondValues,
                       std::vector<std::string>& names) {
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    // The outputs are emptied only after the file has opened, so a failed open leaves the caller's
    // values as they were. ReadOccupationInfo and ReadScanPointRecords do the same.
    columns = rows = 0;
    firstPair.clear();
    secondPair.clear();
    firstValues.clear();
    secondValues.clear();
    names.clear();
    std::string line;
    if (!in.ReadLine(line))
        return false;
    // The tag is optional: when it is there, the next line holds the size; otherwise the line
    // already read is the size line.
    if (platform::Trim(line) == kScanAreaTag && !in.ReadLine(line))
        return false;
    if (!line.empty()) {
        const std::vector<std::string> f = Fields(line, 2, " ");
        columns = Integer(f[0]);
        rows = Integer(f[1]);
    }
    // An empty line leaves that pair's array empty, so callers cannot count on two entries.
    for (std::vector<double>* pair : {&firstPair, &secondPair}) {
        if (!in.ReadLine(line))
            return false;
        if (!line.empty()) {
            const std::vector<std::string> f = Fields(line, 2, " ");
            *pair = {FieldNumber(f[0]), FieldNumber(f[1])};
        }
    }
    // Widened before multiplying, since 100000 x 100000 does not fit in 32 bits. Both signs are
    // tested because two negative numbers would give a positive product.
    const int64_t records =
        columns > 0 && rows > 0 ? static_cast<int64_t>(columns) * static_cast<int64_t>(rows) : 0;
    // The arrays grow record by record and are never sized from the header. With 300 x 300 = 90000
    // announced and 100 present, 89900 are missing and the result is false; with 200 x 200 = 40000
    // announced, the missing ones are filled with zeros and empty names.
    for (int64_t k = 0; k < records; ++k) {
        if (!in.ReadLine(line)) {
            // The file has ended: the missing records read as empty ones, as long as the
            // header's count is not far beyond what the file holds.
            if (records - k > kMaxMissingScanRecords)
                return false;
            line.clear();
        }
        const std::vector<std::string> f = Fields(line, 3, " ");
        firstValues.push_back(FieldNumber(f[0]));
        secondValues.push_back(FieldNumber(f[1]));
        names.push_back(f[2]);
    }
    return true;
}

bool ReadOccupationInfo(const std::string& path, std::vector<CXYZ>& points, double& first,
                        double& second, double& third, std::vector<std::string>& names) {
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    points.clear();
    names.clear();
    first = second = third = 0.0;
    std::string line;
    // Lines are known by position alone, so an empty one still moves `n` on. If the first point's
    // line is empty, the second point becomes points[0].
    for (int n = 1; n <= 5; ++n) {
        if (!in.ReadLine(line))
            return false;
        if (line.empty())
            continue;
        if (n <= 2) {
            const std::vector<std::string> f = Fields(line, 4, ",");
            CXYZ p;
            p.name = f[0];
            // Here X comes before Y, unlike in the FIELD_ORI rows.
            p.Set(FieldNumber(f[1]), FieldNumber(f[2]), FieldNumber(f[3]));
            points.push_back(std::move(p));
        } else if (n == 3) {
            const std::vector<std::string> f = Fields(line, 2, ",");
            first = FieldNumber(f[0]);
            second = FieldNumber(f[1]);
        } else if (n == 4) {
            third = FieldNumber(Fields(line, 1, ",")[0]);
        } else {
            // Gives exactly three names, some perhaps empty; when the fifth line itself is empty
            // the array stays empty.
            names = Fields(line, 3, ",");
        }
    }
    return true;
}

bool ReadScanPointRecords(const std::string& path, std::vector<CXYZ>& points,
                          std::vector<double>& firstValues, std::vector<double>& secondValues,
                          std::vector<int>& firstInts, std::vector<int>& secondInts,
                          std::vector<int>& thirdInts, std::vector<int>& fourthInts) {
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    points.clear();
    firstValues.clear();
    secondValues.clear();
    firstInts.clear();
    secondInts.clear();
    thirdInts.clear();
    fourthInts.clear();
    std::string line;
    if (!in.ReadLine(line))
        return false;
    // Empty lines are not skipped: they add a zero record. All seven arrays grow together, so one
    // index means the same record in each.
    while (in.ReadLine(line)) {
        const std::vector<std::string> f = Fields(line, 9, ",");
        CXYZ p;
        p.Set(FieldNumber(f[0]), FieldNumber(f[1]), FieldNumber(f[2]));
        points.push_back(std::move(p));
        firstValues.push_back(FieldNumber(f[3]));
        secondValues.push_back(FieldNumber(f[4]));
        firstInts.push_back(Integer(f[5]));
        secondInts.push_back(Integer(f[6]));
        thirdInts.push_back(Integer(f[7]));
        fourthInts.push_back(Integer(f[8]));
    }
    return true;
}
