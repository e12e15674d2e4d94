/*
 * Translates a line-type name into a small code and uses that code as the row number of a stipple
 * table.
 */
#include "core/geometry/layer.h"

int CLayer::LineTypeCode(const std::string& lineTypeName) {
    if (lineTypeName.size() <= 2)
        return 0;
    if (lineTypeName == "DOT")
        return 2;
    if (lineTypeName == "DASHED")
        return 1;
    if (lineTypeName == "DASHDOT")
        return 3;
    if (lineTypeName == "DIVIDE")
        return 4;
    return 0;
}

void CLayer::GetLineStipple(std::uint16_t& pattern, int& factor) const {
    struct Stipple {
        std::uint16_t pattern;
        int factor;
    };
    // Row order must follow the codes of LineTypeCode: "DASHED" gives 1 and so 0xEEEE. A new code
    // needs a row here.
    static constexpr Stipple kByCode[] = {
        {0xFFFF, 1},  // continuous
        {0xEEEE, 3},  // dashed
        {0xCCCC, 2},  // dot
        {0xFAFA, 3},  // dash-dot
        {0xEAEA, 3},  // divide
    };
    const Stipple& s = kByCode[LineTypeCode(lineType)];
    pattern = s.pattern;
    factor = s.factor;
}
