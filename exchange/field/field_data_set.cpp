// The first-line checks, unit code, axis order, scan station, scan image list, kept scan
// points and scan-area triangulation of the field data-set imports.
#include "exchange/field/field_data_set.h"

#include <cmath>

#include "core/tin/tin.h"
#include "orientation/rot/rotation.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "workspace/lists/field_files.h"
#include "workspace/lists/list_text.h"

namespace fielddata {

namespace {

// Border triangles of a scan area sharper than 5 degrees are stripped.
constexpr double kScanAreaBorderAngle = 0.0872664626;
// A scan point is taken when its third status integer says it was measured.
constexpr int kMeasuredScanPoint = 10;

// The path takes the place of the '%s' in the text, so an id passed here needs an entry in kTexts
// with that one placeholder.
void ShowWithPath(unsigned id, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(platform::LoadString(id, kTexts), path));
}

// The trimmed first line; false after the messages of the checks.
bool ReadFirstLine(const std::string& path, std::string& line) {
    listtext::LineReader in;
    // No message is added here when opening fails, so the caller gets false and the user sees at
    // most what the reader itself showed.
    if (!in.Open(path))
        return false;
    if (!in.ReadLine(line)) {
        ShowWithPath(kIdsFailedToRead, path);
        return false;
    }
    // Only the ends are trimmed; the callers then compare exactly, so a difference in case or an
    // inner blank still makes another version.
    line = platform::Trim(line);
    return true;
}

}  // namespace

bool CheckListHeader(const std::string& path, const std::string& expected) {
    std::string line;
    if (!ReadFirstLine(path, line))
        return false;
    if (line != expected) {
        ShowWithPath(kIdsOtherVersion, path);
        return false;
    }
    return true;
}

int CheckFileVersion(const std::string& path, int kind) {
    std::string line;
    // The line is read before the kind is looked at, so an empty file gives -1 even for
    // kVersionScanPoints, which accepts any first line.
    if (!ReadFirstLine(path, line))
        return -1;
    const char* current = nullptr;
    switch (kind) {
        case kVersionScanList:
            current = "RT_FIELD_SCAN_V1";
            break;
        case kVersionCameraOrient:
            current = "RT_DAT_FILE_V1";
            break;
        case kVersionScanPoints:
            return 1;
        // An unknown kind leaves current null and so ends at the version message below, whatever
        // the file holds.
        default:
            break;
    }
    // The old versions ("..._UNKNOWN_VERSION") are refused like any other text.
    if (current && line == current)
        return 1;
    ShowWithPath(kIdsOtherVersion, path);
    return -1;
}

void ParseUnitCode(const std::string& code, int& unit, int& flag) {
    // Both results are set before the length check, so a code of the wrong length leaves 0 and 0
    // and not the caller's old values. "FG" gives 2 and 1, "MG" gives 0 and 1, "FGX" gives 0 and
    // 0.
    unit = 0;
    flag = 0;
    if (code.size() != 2)
        return;
    if (code[0] == 'F')
        unit = 2;
    else if (code[0] == 'S')
        unit = 3;
    flag = code[1] == 'G' ? 1 : 0;
}

void ParseAxisOrder(const std::string& text, int& exchange) {
    // The comparison is exact, so "enh" and an empty text exchange the axes too.
    exchange = text == "ENH" ? 0 : 1;
}

bool ReadPairList(const std::string& path, std::vector<CLength>& pairs) {
    return ReadFieldOriPairFile(path, pairs);
}

bool ReadOccupationList(const std::string& path, std::vector<CXYZ>& points) {
    return ReadFieldOriOccFile(path, points);
}

bool ReadMeasuredPointList(const std::string& path, std::vector<CXYZ>& points) {
    return ReadFieldOriMptFile(path, points);
}

bool ReadAdditionalPointList(const std::string& path, std::vector<CXYZ>& points) {
    return ReadFieldOriSubptFile(path, points);
}

bool ReadLayerList(const std::string& path, std::vector<CLayer>& layers) {
    return ReadFieldOriLayerFile(path, layers);
}

bool ReadPolylineList(const std::string& folder, std::vector<CPolyline>& polylines) {
    return ReadPolylineFolder(folder, polylines);
}

bool IsPlainDataSetName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The cast matters where char is signed: the bytes of a UTF-8 name above 0x7F would be
    // negative, fall below 0x20 and be refused as control characters. Dots inside a longer name
    // are harmless without a separator, so "..a" passes.
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool ReadScanStationInfo(const std::string& path, CScanStationInfo& info) {
    // Values of an earlier station must not survive, since the fields below are set only if the
    // file has them. After a false return info may be partly filled and is not to be used.
    info = {};
    std::string first;
    {
        // The file is read twice: this pass only looks at the first line, because an empty one
        // must be refused before a later line could be taken for the occupied point. The block
        // ends this reader before the file is opened again.
        listtext::LineReader in;
        if (!in.OpenQuietly(path) || !in.ReadLine(first) || platform::Trim(first).empty())
            return false;
    }
    std::vector<CXYZ> points;
    std::vector<std::string> names;
    if (!ReadOccupationInfo(path, points, info.backsightAngle, info.reading, info.height, names))
        return false;
    if (points.empty())
        return false;
    info.occupied = points[0];
    if (points.size() > 1) {
        info.backsight = points[1];
        info.hasBacksight = true;
    }
    // The first name is skipped: a last line "x,ENH,FG" gives "ENH" as axis order and "FG" as unit
    // code. A shorter line leaves the missing texts empty without failing the read.
    if (names.size() > 1)
        info.axisOrder = names[1];
    if (names.size() > 2)
        info.unitCode = names[2];
    return true;
}

bool ReadScanImageList(const std::string& path, std::vector<CScanImage>& images) {
    images.clear();
    int columns = 0, rows = 0;
    std::vector<double> firstPair, secondPair, vertical, horizontal;
    std::vector<std::string> names;
    // The angles and names come back as parallel lists; the loop below indexes both angle lists by
    // the position of the name and so relies on equal lengths.
    if (!ReadFieldScanArea(path, columns, rows, firstPair, secondPair, vertical, horizontal, names))
        return false;
    for (size_t i = 0; i < names.size(); ++i) {
        // A list that announces more images than it holds leaves empty names behind; it
        // is refused like one that names a file outside its folder.
        if (!IsPlainDataSetName(names[i])) {
            // One bad name refuses the whole list, so the images already taken are dropped and a
            // caller never holds part of a list.
            images.clear();
            return false;
        }
        images.push_back({vertical[i], horizontal[i], names[i]});
    }
    return true;
}

bool ReadKeptScanPoints(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    std::vector<CXYZ> read;
    std::vector<double> d1, d2;
    std::vector<int> i1, i2, i3, i4;
    if (!ReadScanPointRecords(path, read, d1, d2, i1, i2, i3, i4))
        return false;
    // The lists run in parallel with one entry per record. For "1,2,3,0,0,0,0,10,0" the third
    // status is the 10, so the point is kept; 11 in that place drops it.
    for (size_t k = 0; k < read.size(); ++k)
        if (i3[k] == kMeasuredScanPoint)
            points.push_back(read[k]);
    return true;
}

bool BuildScanAreaTin(const CXYZ& station, const std::vector<CXYZ>& points, CTin& tin,
                      platform::ProgressSink* progress) {
    const int n = static_cast<int>(points.size());
    tin.SetPointCount(n);
    for (const CXYZ& p : points) {
        // The station has its northing in x and the points have it in y, hence the crossed
        // differences. Station (1000, 500, 10) and point (520, 995, 10) give dE = 20, dN = -5 and
        // dZ = 0.
        const double dE = p.x - station.y, dN = p.y - station.x, dZ = p.z - station.z;
        const double d = std::sqrt(dE * dE + dN * dN);
        // With dE first, atan2 gives the azimuth clockwise from north, about 104 degrees for dE =
        // 20 and dN = -5. Azimuth and elevation serve as the plane coordinates and the horizontal
        // distance as the height, so points above each other on a wall stay apart.
        double a = std::atan2(dE, dN), e = std::atan2(dZ, d);
        NormalizeAngle(a);
        NormalizeAngle(e);
        tin.AddPoint(a, e, d);
    }
    tin.TrimPoints();
    // The loop after the triangulation pairs vertices and points by index, so a single point not
    // taken would shift the coordinates of those after it.
    if (tin.points.GetSize() != n) {
        platform::ShowMessage(kInvalidVertexCountText);
        return false;
    }
    if (!tin.Build(kScanAreaBorderAngle, progress))
        return false;
    // The triangles were made in angle space; the vertices take the model coordinates.
    for (int j = 0; j < n && j < tin.points.GetSize(); ++j)
        tin.points.GetAt(j) = CXYZTin(points[static_cast<size_t>(j)]);
    // The extent is computed last so that it covers the model coordinates and not the angles.
    tin.ComputeExtent();
    return true;
}

}  // namespace fielddata
