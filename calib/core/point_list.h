// Comma-separated point lists ("name,x,y,z" a line, no header), in which the orientation
// module keeps its control points. The files are text in the system code page with CR LF.
#pragma once

#include <string>
#include <vector>

#include "calib/core/geometry.h"

namespace lensfit {

// Empties `points`, then appends one cleared point per line with a name: the line is cut at
// its commas into at most four blank-trimmed fields (name, x, y, z; a fourth comma ends the
// z field and the rest is dropped); missing or non-numeric coordinates read 0. Empty lines
// and lines without a name are passed over. False for an empty path or a file that cannot
// be opened (message 2097 with the path when access is denied or the file is in use) or
// read to its end; `points` is then empty.
bool ImportPointsCsv(const std::string& path, std::vector<CXYZ>& points);

// Writes "%s,%.6lf,%.6lf,%.6lf" with name, x, y, z for each point, replacing the file only
// when the whole list was written. False for an empty path, a name the code page cannot
// hold, or a file that cannot be written (message 2097 as the reader).
bool ExportPointsCsv(const std::string& path, const std::vector<CXYZ>& points);

}  // namespace lensfit
