// What the model's field data-set imports read besides the list readers of workspace/lists:
// the first-line checks of the list files ("FIELD_ORI_FOE_FILEVER1.0" and its kin, the
// scanning data set's version table), the unit code and the axis order of a scan station,
// the scan station itself ("OccInfo.inf"), the scan image list (.ara) with its angles, the
// kept scan points (.csn) and the triangulation of a scan area in angle space.
//
// A data set comes from a field computer: every name that becomes part of a path in the
// model folder must be a plain file name (IsPlainDataSetName), so that no file of a data
// set can write outside the folder it is imported into.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "workspace/length.h"

class CTin;

namespace fielddata {

// String-table numbers of the messages shown here.
inline constexpr unsigned kIdsCannotOpen = 10030;    // "'%s'\nCannot open file."
inline constexpr unsigned kIdsFailedToRead = 10028;  // "'%s'\nFailed to read file."
inline constexpr unsigned kIdsOtherVersion = 10344;  // "'%s'\nDifferent file version."
inline constexpr platform::StringEntry kTexts[] = {
    {kIdsCannotOpen, "'%s'\nCannot open file."},
    {kIdsFailedToRead, "'%s'\nFailed to read file."},
    {kIdsOtherVersion, "'%s'\nDifferent file version."},
};
// Shown as it stands.
inline constexpr const char* kInvalidVertexCountText = "The number of vertices is invalid.";

inline constexpr const char* kFoeTag = "FIELD_ORI_FOE_FILEVER1.0";
inline constexpr const char* kFosTag = "FIELD_ORI_FOS_FILEVER1.0";
inline constexpr const char* kFscTag = "FIELD_SCAN_FSC_FILEVER1.0";

// The kinds of CheckFileVersion.
inline constexpr int kVersionScanList = 0;      // the ".fsn" list file
inline constexpr int kVersionCameraOrient = 2;  // "RT.dat"
inline constexpr int kVersionScanPoints = 5;    // a ".csn" file: any first line

// True when the file's first line, trimmed on both sides, is `expected` (case-sensitive).
// A file refused for access or sharing shows 10030 (other open failures are silent), a
// file without a first line 10028, another first line 10344; each with the path.
bool CheckListHeader(const std::string& path, const std::string& expected);
// 1 when the first line is the current version of the kind, -1 otherwise: the open and
// read failures as CheckListHeader; the kind's old version, another text or an unknown
// kind show 10344.
int CheckFileVersion(const std::string& path, int kind);

// A code of exactly two letters: unit from the first ("F" feet 2, "S" US survey feet 3,
// else metres 0), flag from the second ("G" 1, else 0); any other code gives 0 and 0.
void ParseUnitCode(const std::string& code, int& unit, int& flag);
// "ENH" keeps the coordinates (0); "NEH" and anything else exchange X and Y (1).
void ParseAxisOrder(const std::string& text, int& exchange);

// The FIELD_ORI list files through their readers (workspace/lists/field_files.h), for
// callers whose other headers number the readers' messages too: the pairs (.pir, names
// "b_a" and "d_c"), occupations (.occ) and measured points (.mpt) with northing in y, the
// additional points (.sup), the layers (.lyr) and every polyline (.pln) of a folder.
bool ReadPairList(const std::string& path, std::vector<CLength>& pairs);
bool ReadOccupationList(const std::string& path, std::vector<CXYZ>& points);
bool ReadMeasuredPointList(const std::string& path, std::vector<CXYZ>& points);
bool ReadAdditionalPointList(const std::string& path, std::vector<CXYZ>& points);
bool ReadLayerList(const std::string& path, std::vector<CLayer>& layers);
bool ReadPolylineList(const std::string& folder, std::vector<CPolyline>& polylines);

// A name a data set may give to a file of its own: not empty, not "." or "..", without a
// folder separator ('/' or '\\'), a drive colon or a control character.
bool IsPlainDataSetName(const std::string& name);

// The station description of a scanning data set, as read.
struct CScanStationInfo {
    CXYZ occupied;   // line 1, X and Y as in the file
    CXYZ backsight;  // line 2
    bool hasBacksight = false;
    double backsightAngle = 0.0;  // degrees
    double reading = 0.0;         // the horizontal reading the images are reduced by
    double height = 0.0;          // instrument height
    std::string axisOrder, unitCode;
};
// False when the file cannot be opened, ends before its fifth line, or has an empty first
// line (a station without its occupied point orients nothing).
bool ReadScanStationInfo(const std::string& path, CScanStationInfo& info);

// One image of the scan image list: the angles it was taken at (degrees) and its file.
struct CScanImage {
    double vertical = 0.0, horizontal = 0.0;
    std::string name;
};
// False when the list cannot be read, announces more images than it holds, or names an
// image by anything but a plain file name.
bool ReadScanImageList(const std::string& path, std::vector<CScanImage>& images);

// The points of a ".csn" file whose eighth field is 10; false when it cannot be read.
bool ReadKeptScanPoints(const std::string& path, std::vector<CXYZ>& points);

// Triangulates the points (model order: x easting, y northing) as seen from the station
// (data-set order: x northing, y easting) in azimuth, elevation and distance, then gives
// the vertices the points' coordinates. False (with the vertex-count message) when the
// TIN does not take every point, or when the triangulation fails.
bool BuildScanAreaTin(const CXYZ& station, const std::vector<CXYZ>& points, CTin& tin,
                      platform::ProgressSink* progress);

}  // namespace fielddata
