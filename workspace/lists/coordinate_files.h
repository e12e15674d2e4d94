// Text files that carry named 3D points in and out of SceneWeaver: the CSV point list
// (.csv), the G-record coordinate file (.txt), the SIMA coordinate file (.sim, a Japanese
// survey exchange format), the control-point text file (.gcp), and the two-angle file that
// goes with an image of an imaging total station (.hv).
//
// Text is stored in the system code page (CP932) with CR LF line ends; the functions take
// and give UTF-8. Readers empty their output first, read to the end of the file and never
// stop at a bad line; fields that are not numbers read as 0, fields a format does not
// carry keep the point's defaults. No format quotes names: a name holding the format's
// separator does not read back whole. All functions return false for an empty path and
// for a file that cannot be opened (message 10030 when access was denied or the file is
// locked; the control-point file fails silently). Writers replace the file in one step.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"

// One line a point: "name,x,y,z,layer,off,station,note" (coordinates "%.6lf"); no header.
bool WriteCsvPointList(const std::string& path, const std::vector<CXYZ>& points);
// Every non-empty line gives a point from up to eight trimmed fields, an empty name too.
bool ReadCsvPointList(const std::string& path, std::vector<CXYZ>& points);

// The check character of a G record: the sum of its bytes (from the G up to and including
// the comma after z, in the file's code page) modulo 64, plus 32.
char GRecordCheckCharacter(const std::string& recordBytes);
// "A,01,Z,", one "G,name,x,y,z,c," line a point (coordinates "%.3lf", c the check
// character), then "Z,&," without a line end.
bool WriteGRecordFile(const std::string& path, const std::vector<CXYZ>& points);
// Uses only lines whose code (the text before the first comma) is exactly "G": name
// (trimmed), x, y, z, each read only when a comma follows it (0 otherwise). The check
// character is not examined.
bool ReadGRecordFile(const std::string& path, std::vector<CXYZ>& points);

// "G00,02,title,", the Z00 record "Z00,/座標/,", "A00", one "A01,%5d,name,x,y,z," line a
// point (numbered from 1, coordinates "%.6lf"), "A99".
bool WriteSimaFile(const std::string& path, const std::vector<CXYZ>& points,
                   const std::string& title);
// Uses only "A01" lines: number skipped, name (trimmed), x, y, z (z may end the line).
bool ReadSimaFile(const std::string& path, std::vector<CXYZ>& points);

// The point count, then "name  x y z 0.000000 off" a line ("%.6lf").
bool WritePointTextFile(const std::string& path, const std::vector<CXYZ>& points);
// The first line holds the count (false when missing, not a number, 0 or negative); each of
// the following lines is read as "%s %lf %lf %lf %lf %d": name, x, y, z, an addition to z
// (added when above 1e-12) and the off flag; a line of exactly five fields is a point
// without a name, as the writer writes one. Values a line lacks stay default. Lines are
// cut to 255 bytes. When the file ends early the result is false and the array keeps the
// announced size, the points not read being default points; a count that the rest of
// the file could not hold even with one-character lines is refused the same way, with an
// empty array.
bool ReadPointTextFile(const std::string& path, std::vector<CXYZ>& points);

// The two angles of an image, one a line ("%lf").
bool WriteAngleFile(const std::string& path, double first, double second);
// False when either line is missing (the first angle may already be set).
bool ReadAngleFile(const std::string& path, double& first, double& second);
