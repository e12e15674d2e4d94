// Readers of the text files that the imaging total station's field software leaves in a
// field data set: the FIELD_ORI family (point-name pairs .pir, occupied stations .occ,
// measured points .mpt, sub-points .sup, layers .lyr, polylines .pln), and the files of a
// field scan (scan area, occupation information "OccInfo.inf", scan point records).
// SceneWeaver only reads them. Text is in the system code page (CP932) and comes out as
// UTF-8. Where a row holds two horizontal coordinates (Y, X), the first is stored as the
// point's y and the second as its x. Numbers that do not convert read as 0.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "workspace/lists/model_lists.h"

// String-table numbers of the messages shown here.
inline constexpr unsigned kIdsFailedToReadFile = 10028;      // "'%s'\nFailed to read file."
inline constexpr unsigned kIdsDifferentFileVersion = 10344;  // "'%s'\nDifferent file version."

// The FIELD_ORI readers empty the array, then return true when the first line, trimmed,
// is the file's tag ("FIELD_ORI_PIR_FILEVER1.0" and so on), whatever the rows hold. A file
// without a first line shows 10028, another tag 10344; both give false. Rows whose first
// field is empty are skipped, except in the pair file.
//
// Pair rows "a,b,c,d" give the names "b_a" and "d_c" (distance and accuracy 0).
bool ReadFieldOriPairFile(const std::string& path, std::vector<CLength>& lengths);
// Rows "name,Y,X,Z".
bool ReadFieldOriOccFile(const std::string& path, std::vector<CXYZ>& points);
bool ReadFieldOriMptFile(const std::string& path, std::vector<CXYZ>& points);
// Rows "name,Y,X,Z,layer".
bool ReadFieldOriSubptFile(const std::string& path, std::vector<CXYZ>& points);
// Rows "name,line type,colour index,line width"; the other fields keep a fresh layer's.
bool ReadFieldOriLayerFile(const std::string& path, std::vector<CLayer>& layers);

// Tag, layer name, flag word (bit 0 closed), then one vertex a row "name,Y,X,Z,flag"
// until the end of the file or a bare line feed. False for a missing tag line (silently),
// another tag (10344), a missing layer or flag line, or an empty flag line; a flag line
// without a number gives the flag word 0. Rows longer than 491 bytes are cut to them.
bool ReadFieldOriPolylineFile(const std::string& path, CPolyline& polyline);
// Every "*.pln" file of the folder, in ascending order of file name, that reads as a
// polyline of at least two vertices; always true.
bool ReadPolylineFolder(const std::string& folder, std::vector<CPolyline>& polylines);

// Optional tag "RT_FSCAN_AREA_FORMAT_V2", then "columns rows", the first pair, the second
// pair (each split at single blanks), then columns x rows records "first second name".
// False when the header is incomplete. Records the file lacks read as empty, but a header
// that announces more than 65536 records beyond the end of the file is taken as damaged:
// false, with the records read so far.
bool ReadFieldScanArea(const std::string& path, int& columns, int& rows,
                       std::vector<double>& firstPair, std::vector<double>& secondPair,
                       std::vector<double>& firstValues, std::vector<double>& secondValues,
                       std::vector<std::string>& names);

// Five lines: two points "name,X,Y,Z", two numbers, one number, three names. An empty line
// counts and sets nothing. False when the file ends before the fifth line.
bool ReadOccupationInfo(const std::string& path, std::vector<CXYZ>& points, double& first,
                        double& second, double& third, std::vector<std::string>& names);

// A header line (ignored), then one record a line, empty lines included:
// "x,y,z,first,second,i1,i2,i3,i4". False without a header line.
bool ReadScanPointRecords(const std::string& path, std::vector<CXYZ>& points,
                          std::vector<double>& firstValues, std::vector<double>& secondValues,
                          std::vector<int>& firstInts, std::vector<int>& secondInts,
                          std::vector<int>& thirdInts, std::vector<int>& fourthInts);
