// The point files the model exchanges with other programs and survey instruments: the
// column layouts (csv and txt) that the user assigns in the column dialog, read and
// written line by line; the "G" record layout (apa) and the SIMA layout (sim) as the
// point export writes them (y before x, whatever the coordinate setting); the default
// layer of points that a file gives without one. The gcp layout and the apa and sim
// readers are the list files' (workspace/lists/coordinate_files.h).
//
// Files are in the system code page with CR LF line ends; the text here is UTF-8.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"

class CCSVItemSettings;
namespace platform {
class ProgressSink;
}

namespace pointfile {

// Column kinds of the export vocabulary (the column dialog's mode 0).
enum ExportColumn : int {
    kOutName = 0,
    kOutX = 1,
    kOutY = 2,
    kOutZ = 3,
    kOutTin = 4,
    kOutLayer = 5,
    kOutRed = 6,
    kOutGreen = 7,
    kOutBlue = 8,
    kOutNone = 9,
};

// Column kinds of the import vocabulary (the column dialog's mode 2).
enum ImportColumn : int {
    kInName = 0,
    kInX = 1,
    kInY = 2,
    kInZ = 3,
    kInLayer = 4,
    kInNone = 5,
};

// The colour columns take the record's colour, red in the low byte. A TIN vertex's
// texture colour is the pixel under it, the layer colour for everything else.
struct CPointFileRecord {
    std::string name;
    std::string layer;
    double x = 0.0, y = 0.0, z = 0.0;
    int tinFlag = 0;
    unsigned colour = 0;
    unsigned textureColour = 0;
};

// One csv/txt line, "\n" included: for each column its field and then the delimiter;
// a delimiter ending the line is dropped. "None" writes the delimiter itself, so it shows
// as two delimiters in a row.
std::string FormatColumnLine(const CPointFileRecord& record, const std::vector<int>& columns,
                             char delimiter);

// The record text of one apa line before its check character ("G,name,y,x,z,", three
// decimals).
std::string ApaRecordText(const std::string& name, double x, double y, double z);
// The sim record line "A01,%5d,name,y,x,z,\n".
std::string SimRecordLine(int number, const std::string& name, double x, double y, double z);

// Writes an apa file: one "G" record a point with its check character (computed over the
// stored bytes), then "Z,&," without a line end.
bool WritePointFileApa(const std::string& path, const std::vector<CPointFileRecord>& records);
// Writes a sim file: the three header lines with the model name, one "A01" line a point
// numbered from 1, "A99".
bool WritePointFileSim(const std::string& path, const std::vector<CPointFileRecord>& records,
                       const std::string& modelName);

// Reads a csv or txt point file by the layout: the header lines skipped, every further
// line that is not empty split by the layout's delimiters, used only when it gives as many
// fields as there are columns. Name and layer are trimmed, X, Y and Z decimal numbers
// (0 when a field holds none); kinds the columns lack keep the defaults. The progress
// moves every line up to 1000 data lines and every 100th line above; false when the file
// does not open or the user cancelled (the array is then empty). The status shows the
// file name, the line count and `importingText`.
bool ReadColumnPointFile(const std::string& path, const CCSVItemSettings& layout,
                         std::vector<CXYZ>& points, platform::ProgressSink* progress = nullptr,
                         const std::string& importingText = {});

// The layer of points a file gives without one: its title, "_" and its extension (a
// file survey.csv gives survey_csv). With replaceBlanks every blank and full-width blank
// becomes "_".
std::string DefaultPointLayer(const std::string& path, bool replaceBlanks);

}  // namespace pointfile
