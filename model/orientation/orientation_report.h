// What the orientation report windows show, without the windows: the rows of the DLT
// report dialog and of every page of the orientation report sheet, built from a
// COrientation, the pages a report kind shows, the refusals of the Remeasure buttons, and
// the point records the Camera Locations and Calculated Coordinates pages keep for saving
// and registering.
//
// Everything is read from the orientation, which is not changed. Its lengths and
// coordinates are in thousandths of the model unit and are shown divided by 1000; values in
// pixels are photo-plane distances divided by the image's pixel size, component by
// component. A value is judged "OK" up to and including 1.0 pixel. Cells with nothing to
// show are empty strings.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/state/orientation.h"
#include "platform/base/strings.h"

namespace orientation_report {

using Row = std::vector<std::string>;

// ---- texts
inline constexpr unsigned kIdsJudge = 17226;           // "judge"
inline constexpr unsigned kIdsFiducialColumn = 17227;  // "Fiducial Mark[pixel]"
inline constexpr unsigned kIdsYParallaxColumn = 17228;
inline constexpr unsigned kIdsImageCoordColumn = 17229;
inline constexpr unsigned kIdsMessageColumn = 17230;
inline constexpr unsigned kIdsHintFocalLength = 17231;
inline constexpr unsigned kIdsHintResolution = 17232;
inline constexpr unsigned kIdsHintFiducialCount = 17233;
inline constexpr unsigned kIdsHintFiducialPositions = 17234;
inline constexpr unsigned kIdsHintTieCount = 17235;
inline constexpr unsigned kIdsHintTiePositions = 17236;
inline constexpr unsigned kIdsHintConnectNext = 17237;
inline constexpr unsigned kIdsHintConnectAnother = 17238;
inline constexpr unsigned kIdsHintControlOrNext = 17239;
inline constexpr unsigned kIdsHintControlInSet = 17240;
inline constexpr unsigned kIdsHintControlOrAnother = 17241;
inline constexpr unsigned kIdsHintControlCount = 17242;
inline constexpr unsigned kIdsHintControlPositions = 17243;
inline constexpr unsigned kIdsPairName = 17244;
inline constexpr unsigned kIdsPairJudge = 17245;
inline constexpr unsigned kIdsTiePoints = 17246;
inline constexpr unsigned kIdsPointName = 17247;
inline constexpr unsigned kIdsPointJudge = 17248;
inline constexpr unsigned kIdsImageName = 17253;
inline constexpr unsigned kIdsFiducialMarks = 17256;
inline constexpr unsigned kIdsDltImageName = 17257;
inline constexpr unsigned kIdsDltJudge = 17258;
inline constexpr unsigned kIdsDltMessage = 17259;
inline constexpr unsigned kIdsDltPointName = 17260;
inline constexpr unsigned kIdsOmega = 17261;
inline constexpr unsigned kIdsPhi = 17262;
inline constexpr unsigned kIdsKappa = 17263;
inline constexpr unsigned kIdsBaseLength = 17264;
inline constexpr unsigned kIdsHeight = 17265;
inline constexpr unsigned kIdsBhRatio = 17266;
inline constexpr unsigned kIdsPlaneRes = 17267;
inline constexpr unsigned kIdsDepthRes = 17268;
inline constexpr unsigned kIdsTitleError = 17290;       // "Orientation Results ( Error )"
inline constexpr unsigned kIdsTitleResults = 17291;     // "Orientation Results"
inline constexpr unsigned kIdsTitleCameraList = 17340;  // "Camera Location List"
inline constexpr unsigned kIdsPtName1 = 17343;
inline constexpr unsigned kIdsPtName2 = 17344;
inline constexpr unsigned kIdsSheetCaption = 17000;  // "Orientation Result ( Non-Adjusted )"
// Messages of the Remeasure buttons and of the point pages.
inline constexpr unsigned kIdsNoImageSelectedFid = 10053;  // "No image is selected."
inline constexpr unsigned kIdsNoPairOrImage = 10266;       // "Pair or image is not selected."
inline constexpr unsigned kIdsMultiplePairsOrImages = 10267;
inline constexpr unsigned kIdsNoPairSelected = 10273;
inline constexpr unsigned kIdsMultiplePairs = 10274;
inline constexpr unsigned kIdsMultipleImages = 10279;   // "Multiple images are selected."
inline constexpr unsigned kIdsNoImageSelected = 10280;  // "No image is selected."
inline constexpr unsigned kIdsTooManyPoints = 10295;    // "Please select 4 or less point."
inline constexpr unsigned kIdsNoPointSelected = 10296;
inline constexpr unsigned kIdsSelectToRegister = 10303;
inline constexpr unsigned kIdsWillRegister = 10304;
inline constexpr unsigned kIdsWillSave = 10305;
inline constexpr unsigned kIdsReservedCalculated = 19005;  // "CalculatedCoordinates"
inline constexpr unsigned kIdsReservedCamera = 19006;      // "CameraPosition"

inline constexpr platform::StringEntry kTexts[] = {
    {kIdsSheetCaption, "Orientation Result ( Non-Adjusted )"},
    {kIdsJudge, "judge"},
    {kIdsFiducialColumn, "Fiducial Mark[pixel]"},
    {kIdsYParallaxColumn, "Y-Parallax[pixel]"},
    {kIdsImageCoordColumn, "Image Coord.[pixel]"},
    {kIdsMessageColumn, "message :"},
    {kIdsHintFocalLength, "Focal length is incorrect. Please check camera settings."},
    {kIdsHintResolution, "Image resolution is incorrect. Please check camera settings."},
    {kIdsHintFiducialCount, "Measure 2 or more fiducial marks in each image.(%d pts)"},
    {kIdsHintFiducialPositions, "Check positions of fiducial marks."},
    {kIdsHintTieCount, "Measure 6 or more tie points. (%d pts)"},
    {kIdsHintTiePositions, "Check positions of tie points."},
    {kIdsHintConnectNext, "Measure 1 or more tie points to connect with next pair."},
    {kIdsHintConnectAnother, "Measure 3 or more tie points to connect with another pair."},
    {kIdsHintControlOrNext,
     "Measure 3 or more control points, or measure 1 or more tie points to connect with next "
     "pair."},
    {kIdsHintControlInSet,
     "Measure 3 or more control points in a set of connected pairs, or measure 3 or more tie "
     "points to connect with another pairs."},
    {kIdsHintControlOrAnother,
     "Measure 3 or more control points, or measure 3 or more tie points to connect with "
     "another pairs."},
    {kIdsHintControlCount, "Measure 4 or more control points.(%d pts)"},
    {kIdsHintControlPositions, "Check positions of control points."},
    {kIdsPairName, "Pair Name"},
    {kIdsPairJudge, "judge"},
    {kIdsTiePoints, "Tie Points"},
    {kIdsPointName, "Point Name"},
    {kIdsPointJudge, "judge"},
    {kIdsImageName, "Image Name"},
    {kIdsFiducialMarks, "Fiducial Marks"},
    {kIdsDltImageName, " Image Name "},
    {kIdsDltJudge, "judge"},
    {kIdsDltMessage, "   Message    "},
    {kIdsDltPointName, "Point Name"},
    {kIdsOmega, "omega[deg]"},
    {kIdsPhi, "phi  [deg]"},
    {kIdsKappa, "kappa[deg]"},
    {kIdsBaseLength, "Base Length[%s]"},
    {kIdsHeight, "Height[%s]"},
    {kIdsBhRatio, "B/H Ratio"},
    {kIdsPlaneRes, "Plane Res[%s]"},
    {kIdsDepthRes, "Depth Res[%s]"},
    {kIdsTitleError, "Orientation Results ( Error )"},
    {kIdsTitleResults, "Orientation Results"},
    {kIdsTitleCameraList, "Camera Location List"},
    {kIdsPtName1, "Pt.Name1"},
    {kIdsPtName2, "Pt.Name2"},
    {kIdsNoImageSelectedFid, "No image is selected."},
    {kIdsNoPairOrImage, "Pair or image is not selected."},
    {kIdsMultiplePairsOrImages, "Multiple pairs or images are selected."},
    {kIdsNoPairSelected, "No pair is selected."},
    {kIdsMultiplePairs, "Multiple pairs are selected."},
    {kIdsMultipleImages, "Multiple images are selected."},
    {kIdsNoImageSelected, "No image is selected."},
    {kIdsTooManyPoints, "Please select 4 or less point."},
    {kIdsNoPointSelected, "No point is selected."},
    {kIdsSelectToRegister, "Please select coordinates to register."},
    {kIdsWillRegister, "Selected coordinates will be registered into model."},
    {kIdsWillSave, "Calculated coordinates will be saved into file."},
    {kIdsReservedCalculated, "CalculatedCoordinates"},
    {kIdsReservedCamera, "CameraPosition"},
};

// A column of a report list: its header (a string-table number, or 0 for the literal text)
// and the margin added to the header's text width; `fixed` widths ignore the text.
struct Column {
    unsigned id;
    const char* text;
    int margin;
    bool fixed = false;
};

// ---- the report sheet's pages and kinds
enum Page {
    kResultList = 1,
    kCameraLocations = 2,
    kFiducialMark = 3,
    kYParallax = 4,
    kCalculatedCoordinates = 9,
    kImageCoordinates = 11,
    kGroundResolution = 12,
    kDistance = 13,
};
// The pages of a report kind in tab order (none outside 0-4); the Distance page needs an
// orientation with at least one known length.
std::vector<Page> PagesOfKind(int kind, bool fiducialPages, const COrientation* orientation);
// The string-table number of the kind's title; 0 outside 0-4.
unsigned TitleOfKind(int kind);

// ---- the Remeasure buttons: the refusal for that many selected rows, 0 to go on
enum class Remeasure { Dlt, ResultList, ImageCoordinates, FiducialMark, YParallax };
unsigned RemeasureRefusal(Remeasure page, int selectedRows);

// The image index the sheet takes as current for a row of a pair list: the smaller of the
// pair's two image indices; -1 for a row that is no pair.
int CurrentImageOfPairRow(const COrientation& o, int row);
// The shown name of image i (its title) and of an image the orientation names in a pair.
std::string ImageTitle(const COrientation& o, const std::string& imageName);

// ---- the DLT report dialog
std::vector<Column> DltResultColumns();
std::vector<Column> DltResidualColumns();
// Name, judge, RMS [pixel], message per image.
std::vector<Row> DltResultRows(const COrientation& o);
// Point name, judge, dx, dy per residual of image `row`'s DLT; `message` receives that
// DLT's message text (untouched when the row has no DLT).
std::vector<Row> DltResidualRows(const COrientation& o, int row, std::string& message);

// ---- Result List
// The columns in order for the kind and the fiducial-pages flag.
std::vector<Column> ResultListColumns(int kind, bool fiducialPages);
// Pair rows first, then one row per image of no pair; the cells in column order, the
// message (the first hint) last. Empty when the relative orientations and the pairs differ
// in number.
std::vector<Row> ResultListRows(const COrientation& o, int kind, bool fiducialPages);

// ---- Image Coordinates: image name, point name, dxy, judge; largest dxy first
std::vector<Column> ImageCoordinateColumns();
std::vector<Row> ImageCoordinateRows(const COrientation& o);

// ---- Fiducial Mark
std::vector<Column> FiducialImageColumns();
std::vector<Column> FiducialMarkColumns();
// Name, judge, dxy, mark count per image with a valid pixel size; `images` receives each
// row's image index.
std::vector<Row> FiducialImageRows(const COrientation& o, std::vector<int>& images);
std::vector<Row> FiducialMarkRows(const COrientation& o, int image);

// ---- Y-Parallax
std::vector<Column> YParallaxPairColumns();
std::vector<Column> YParallaxTieColumns();
std::vector<Row> YParallaxPairRows(const COrientation& o);
std::vector<Row> YParallaxTieRows(const COrientation& o, int pair);

// ---- Distance: name 1, name 2, L0, L1, DL ("%s" in the headers is the unit text)
std::vector<Column> DistanceColumns();
std::vector<Row> DistanceRows(const COrientation& o);

// ---- Camera Locations, Calculated Coordinates, Ground Resolution
std::vector<Column> CameraLocationColumns();
std::vector<Column> CalculatedCoordinateColumns();
std::vector<Column> GroundResolutionColumns();
// Rows and, in row order, the point records: model units, the reserved layer, the point
// name, `off` 1 (no TIN vertex) on camera positions, `mark` the valid flag (the image's
// oriented flag; 1 on calculated points), `selected` 0.
std::vector<Row> CameraLocationRows(const COrientation& o, std::vector<CXYZ>& records);
std::vector<Row> CalculatedCoordinateRows(const COrientation& o, std::vector<CXYZ>& records);
// The control-point statistics of the Calculated Coordinates page: "%.4lf" texts, empty
// when no control point counts.
struct ControlStatistics {
    std::string sx, sy, sz, dx, dy, dz;
    int count = 0;
};
ControlStatistics CalculatedCoordinateStatistics(const COrientation& o);
std::vector<Row> GroundResolutionRows(const COrientation& o);

}  // namespace orientation_report
