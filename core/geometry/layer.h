// Layers: the named drawing attributes that points, polylines and TINs refer to by
// name, and the line types with their codes and OpenGL stipples.
#pragma once

#include <cstdint>
#include <string>

class CLayer {
public:
    CLayer() = default;

    // name empty, "CONTINUOUS", colour 7 (black), shown, 1 point wide.
    void SetDefault() { *this = CLayer(); }

    // Numeric code of a line-type name, compared case-sensitively: "DASHED" 1, "DOT" 2,
    // "DASHDOT" 3, "DIVIDE" 4; 0 for "CONTINUOUS", for any other name and for names of
    // two characters or fewer. The codes do not follow the line-type table's order.
    static int LineTypeCode(const std::string& lineTypeName);

    // OpenGL line stipple (pattern, repeat factor) of this layer's own line type;
    // unknown or empty names draw solid (0xFFFF, 1).
    void GetLineStipple(std::uint16_t& pattern, int& factor) const;

    std::string name;                     // key by which points, polylines and TINs refer to it
    std::string lineType = "CONTINUOUS";  // "CONTINUOUS", "DOT", "DASHED", "DASHDOT", "DIVIDE"
    int colour = 7;                       // index into the colour-name table
    int on = 1;                           // 1 shown, 0 hidden
    int extra = 0;                        // carried along with the layer
    int width = 1;                        // line width in points
};
