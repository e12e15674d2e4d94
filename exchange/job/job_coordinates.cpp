// The job data set, its coordinate file (.ZT) and the point lookup by name.
#include "exchange/job/job_data_set.h"
#include "platform/base/file.h"
#include "workspace/paths.h"

namespace {

// The coordinate file is flattened to one text, cut at the point codes and turned into named
// points, which later lookups share through coordinatePoints. The cut runs from the end, so the
// array holds the records in reverse file order and FindJobPoint, searching from the back, meets
// the earliest record of the file first. ImportJobFolder drives the whole import and has to load
// the points and the image list before the observation files, which look both up.
constexpr int kPointCode0 = 31;  // "_0."
constexpr int kPointCode1 = 32;  // "_1."
constexpr int kNorthingCode = 33;
constexpr int kEastingCode = 34;
constexpr int kHeightCode = 35;
// A coordinate file is made of whole records of this many bytes.
constexpr size_t kCoordinateRecordBytes = 128;

bool IsPointCodeAt(const std::string& text, size_t i) {
    return text.compare(i, 3, "_0.") == 0 || text.compare(i, 3, "_1.") == 0;
}

}  // namespace

void CJobDataSet::ClearImport() {
    records.clear();
    imageList.clear();
    coordinatePoints.clear();
}

int CJobDataSet::LoadCoordinateFile(const std::string& path) {
    coordinatePoints.clear();
    return ReadCoordinateFile(path, &coordinatePoints) == 1 ? 1 : -2;
}

int CJobDataSet::ReadCoordinateFile(const std::string& path, std::vector<CXYZ>* points) {
    std::string text;
    size_t bytes = 0;
    {
        platform::StdioFile file;
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText))
            return -1;
        try {
            ReadFlatText(&file, &text, &bytes);
        } catch (const platform::FileException&) {
            return -1;
        }
    }
    if (bytes % kCoordinateRecordBytes != 0)
        return -2;

    // One pass from the end: every record code starts a record that runs to the previous
    // cut; the text before the first code is dropped.
    std::vector<std::string> pieces;
    if (text.size() >= 4) {
        size_t end = text.size();
        // The first index tried is size - 4, so a code needs at least one character after it: in a
        // text of 10 characters the search starts at place 6.
        for (size_t i = text.size() - 4 + 1; i-- > 0;) {
            if (IsPointCodeAt(text, i)) {
                // GetCodedValue needs a closing underscore, which the record's last field could
                // otherwise lack.
                pieces.push_back(text.substr(i, end - i) + "_");
                end = i;
            }
        }
    }

    points->clear();
    for (const std::string& piece : pieces) {
        CXYZ point;
        if (GetCodedValue(piece, kPointCode0, &point.name))
            PointKind(point) = 0;
        else if (GetCodedValue(piece, kPointCode1, &point.name))
            PointKind(point) = 1;
        else
            continue;
        // GetCodedValue leaves value alone when the code is missing, so the default has to be set
        // again before each field.
        std::string value = "0.0";
        GetCodedValue(piece, kNorthingCode, &value);
        ParseMillimetres(value, &point.y);
        value = "0.0";
        GetCodedValue(piece, kEastingCode, &value);
        ParseMillimetres(value, &point.x);
        value = "0.0";
        GetCodedValue(piece, kHeightCode, &value);
        ParseMillimetres(value, &point.z);
        points->push_back(std::move(point));
    }
    return 1;
}

bool CJobDataSet::FindJobPoint(CXYZ* point, int kind) const {
    for (auto it = coordinatePoints.rbegin(); it != coordinatePoints.rend(); ++it) {
        if (PointKind(*it) == kind && it->name == point->name) {
            *point = *it;
            return true;
        }
    }
    return false;
}

void CJobDataSet::ImportJobFolder(const std::string& folder, const std::string& job) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    auto in = [&base](const std::string& name) { return ResolvePathCase(base + name); };
    ClearImport();
    LoadCoordinateFile(in(job + ".ZT"));
    LoadImageList(in("ImageList.txt"));
    records.clear();
    ReadJobO1T(in(job + ".O1T"));
    ReadJobO2T(in(job + ".O2T"));
    // Runs last: it uses the image list names that ReadJobO2T may have changed.
    BuildJobStations();
}
