/*
 * Holds the text tables that other code addresses by table and index. Inserting or reordering an
 * entry shifts the meaning of the indexes after it without any compile error. The header states
 * each table's bound, so a new entry needs the bound changed there too. Including that header also
 * gives these constants external linkage, which namespace-level constants lack by default.
 */
#include "app/constants.h"

namespace constants {

// Positions count from 1 and indexes from 0, so "Model", position 14, is index 13. "Textures"
// stands at both index 21 and index 34, so a search by text finds only the first.
const char* const kProjectElementNames[] = {
    "Project",     "ControlPoints", "Scanner",      "Station",
    "Scans",       "Scan",          "TargetScans",  "TargetScan",
    "Images",      "Image",         "Cameras",      "Camera",
    "ModelSpaces", "Model",         "Constraints",  "Layers",
    "Points",      "Polylines",     "PointClouds",  "PointCloud",
    "TINs",        "Textures",      "Name",         "File",
    "ItemState",   "PointCloudM",   "MPH Height",   "Elevation Height",
    "Grid",        "Axis",          "3D Thumbnail", "Panoramic Image",
    "Point Name",  "Fdm",           "Textures",     "Child",
};

// Blanks are part of a code: "_r " ends in one, and trimming would change it. A backslash before a
// quote is only C++ escaping, so "_t\"" has three characters.
const char* const kJobRecordCodesA[] = {
    "_!!",  "_t\"",  "_!%",  "_!&",  "_!#",  "_!$",  "_t(", "_t)", "_tu",  "_!*", "_!+", "_!,",
    "_t'",  "_!.",   "_!/",  "_!-",  "_!?",  "_!@",  "_!R", "_tv", "_ ?",  "_ R", "_ <", "_ U",
    "_ B",  "_ (",   "_ *",  "_ )",  "_ '",  "_ +",  "_ /", "_0.", "_1.",  "_ x", "_ y", "_ z",
    "_t (", "_t *:", "_t /", "_t +", "_t *", "_t !", "_r ", "_r!", "_r\"", "_r#", "_r$", "_r%",
    "_r&",  "_r'",   "_r(",  "_r)",  "_r*",  "_r+",  "_r,", "_r-", "_r.",  "_r/", "_r0", "_r1",
    "_r2",  "_r3",   "_r4",  "_r5",  "_r6",  "_r7",  "_r8", "_r9", "_r:",  "_r;", "_r<", "_r=",
    "_r>",  "_r?",   "_s ",  "_s!",  "_s\"", "_s#",  "_s$", "_s%", "_s&",  "_s'", "_s(", "_s)",
    "_s*",  "_s+",   "_s,",  "_s-",  "_s.",  "_s/",  "_s0", "_s1", "_s2",  "_s3", "_s4", "_s5",
    "_s6",  "_s7",   "_s8",  "_s9",  "_s:",  "_s;",  "_s<", "_s=", "_s>",  "_s?", "_s@", "_sA",
    "_sB",  "_sC",   "_sD",  "_sE",  "_sF",  "_sG",  "_sH", "_sI", "_sJ",  "_sK", "_sL", "_sM",
    "_sN",  "_sO",   "_r@",  "_rA",  "_rB",  "_rC",  "_rD", "_rE", "_rF",  "_rG", "_rH", "_rI",
    "_rJ",  "_rK",   "_rL",  "_rM",  "_rN",  "_rO",  "_ l",
};

// Indexes do not carry over from table A: "_t\"" is index 1 there and 2 here. "_ x", "_ y" and "_
// z" occur twice, at 42 to 44 and again at 54 to 56, so a text alone does not give one position.
const char* const kJobRecordCodesB[] = {
    "t{",  "_0o", "_t\"", "_!%", "_!&", "_t(", "_t)", "_tu", "_0p", "_0q", "_0l", "_0k",
    "_0*", "_!,", "_0g",  "_!/", "_0t", "_0s", "_0n", "_0m", "_ v", "_ w", "_0i", "_0j",
    "_0r", "_1a", "_1b",  "_1c", "_1d", "_1e", "_1f", "_1g", "_1h", "_1i", "_1j", "_1k",
    "_1l", "_1m", "_1n",  "_1o", "_1p", "_!+", "_ x", "_ y", "_ z", "_ a", "_ r", "_ b",
    "_ c", "_ d", "_ t",  "_ e", "_0.", "_1.", "_ x", "_ y", "_ z",
};

// Seven names to a row: "Black" is index 7, "DarkGray" 14 and "MediumGray" 19.
const char* const kColorNames[] = {
    "White",    "Red",       "Yellow",     "Green",     "Cyan",     "Blue",       "Magenta",
    "Black",    "DarkBlue",  "DarkGreen",  "BlueGreen", "Brown",    "DarkPurple", "Olive",
    "DarkGray", "LightGray", "PearlGreen", "LightBlue", "OffWhite", "MediumGray",
};

// The index equals the version's leading digit: index 2 is "TIN_2.00".
const char* const kTinFileTags[] = {"TIN_0.00", "TIN_1.00", "TIN_2.00", "TIN_3.00"};
const char* const kTinListTags[] = {"TINLIST_0.00", "TINLIST_1.00"};
const char* const kLineTypes[] = {"CONTINUOUS", "DOT", "DASHED", "DASHDOT", "DIVIDE"};
const char* const kProjectKinds[] = {"Project",      "Model",       "Scan",
                                     "Registration", "Orientation", "Stereo"};

const char* const kSectionSystem = "System";
const char* const kSectionColors = "Colors";
const char* const kSectionPrismTrack = "PrismTrack";
// The spelling is the lookup key: a renamed entry no longer finds values saved under the old name.
// "AutoSave" is index 11 and "AutoSaveTime" 12.
const char* const kSystemKeys[] = {
    "CoordinateSystem",
    "Unit",
    "ZenithType",
    "DisplayOddEven",
    "Camera",
    "ProjectDirectory",
    "PtSizeOfPtCld",
    "PtSizeOfPtCldPreview",
    "PtSizeOfPtCldSelected",
    "UndoRedoOn_off",
    "UndoRedoLimitNumber",
    "AutoSave",
    "AutoSaveTime",
    "ThumImgSize",
};
// The "(ModelScreen)" ending is part of the key and keeps two settings apart, as "GridLines" at
// index 5 and "GridLines(ModelScreen)" at 6.
const char* const kColorKeys[] = {
    "ImageCoordinates",
    "FiducialMarks",
    "SelectedObjects",
    "MeasuringMark",
    "CrossSection",
    "GridLines",
    "GridLines(ModelScreen)",
    "ModelBackground",
    "SelectedObjects(ModelScreen)",
    "FeaturePoint(ModelScreen)",
};
const char* const kFontSections[] = {
    "FontGridText",
    "FontPointName",
    "FontCoordinateValue",
    "FontGridText(ModelScreen)",
    "FontPointName(ModelScreen)",
    "FontCoordinateValue(ModelScreen)",
    "FontColorBarText(ModelScreen)",
    "FontPrintTitle",
    "FontPrintScale",
};
// The first fourteen follow the member order of the Windows LOGFONT structure; "Color", index 14,
// has no member there.
const char* const kFontKeys[] = {
    "Height",        "Width",     "EscapeMent",     "Orientation", "Weight",
    "Italic",        "UnderLine", "StrikeOut",      "CharSet",     "OutPrecision",
    "ClipPrecision", "Quality",   "PitchAndFamily", "FaceName",    "Color",
};
const char* const kPrismTrackKeys[] = {
    "PrismWaitTime",     "PrismSearchPattern", "PrismSearchRangeH",
    "PrismSearchRangeV", "PrismTrackSpeed",    "PrismPredicionCtrlTime",
};

// Stored without the dot, so code that joins or compares file names has to account for it.
const char* const kFieldScanExtensions[] = {"fsn", "inf", "dat", "cmr", "ara", "csn", "vud"};
const char* const kFieldScanTags[] = {"RT_FIELD_SCAN_UNKNOWN_VERSION", "RT_FIELD_SCAN_V1"};
const char* const kFieldDataTags[] = {"RT_DAT_UNKNOWN_VERSION", "RT_DAT_FILE_V1"};

}  // namespace constants
