// The DXF reader of the calibration sheet: the ASCII form of DXF, limited to the layer
// table, points, polylines and lines, and the 20-colour palette that layers name by index.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "calib/core/geometry.h"
#include "calib/sheet/drawing.h"

namespace lensfit {

// One DXF group: its code and the value line as read.
struct CDxfGroup {
    int code = -1;
    std::string value;

    // The value without blanks at either end; names and keywords compare against it.
    std::string GetTrimmed() const;
    // The value's number ("%d", "%lf"); 0 when it holds none.
    int GetInt() const;
    double GetDouble() const;
};

// Palette colour `index` (0x00BBGGRR); black for an index outside 0 to 19.
unsigned GetPaletteColor(int index);

class CDxfIO {
public:
    // Empties layers, points and polylines and zeroes the header points.
    void Clear();
    // False when the file cannot be opened, when a file with layers or entities does not
    // end with group 0 "EOF", or when a section runs into "EOF" without "ENDSEC". A file
    // without any layer, point, polyline, vertex or line is read as empty (true). The
    // contents are only to be used after true.
    bool Read(const std::string& path);
    // The same over the file's text.
    bool ReadText(std::string_view text);

    std::vector<CLayer> layers;
    std::vector<CXYZ> points;          // the layer name in `layer`
    std::vector<CPolyline> polylines;  // POLYLINE and LINE entities in file order
    CXYZ extMin, extMax, limMin, limMax;

private:
    bool Next();
    bool Is(int code, const char* value) const;
    bool AtSectionEnd() const { return Is(0, "ENDSEC") || Is(0, "EOF"); }
    int CountData();
    bool ReadSection();
    bool ReadHeader();
    // x, y and z (or x and y) of a header variable from the groups 10, 20 and 30 after it.
    void ReadHeaderPoint3(CXYZ& point);
    void ReadHeaderPoint2(CXYZ& point);
    void ReadHeaderPoint(CXYZ& point, int coordinates);
    bool SkipSection();
    bool ReadTables();
    bool ReadLayerTable();
    bool ReadLayer(CLayer& layer);
    bool IsNewLayerName(const std::string& name) const;
    bool ReadEntities();
    bool ReadPoint(CXYZ& point);
    bool ReadPolyline(CPolyline& polyline);
    bool ReadVertex(CVertex& vertex);
    bool ReadLine(CPolyline& polyline);

    std::vector<std::string_view> lines_;
    size_t next_ = 0;
    CDxfGroup cur_;
    bool reprocess_ = false;  // the current group is to be dispatched again
};

}  // namespace lensfit
