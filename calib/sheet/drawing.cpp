/*
 * Holds the behaviour of the sheet's layers and polylines: layer defaults, line-type lookup,
 * checked vertex access and the smoothing kind. An index outside the vertices is answered with
 * null or false, so callers can probe without checking the count first.
 */
#include "calib/sheet/drawing.h"

#include <algorithm>
#include <iterator>

namespace lensfit {

void CLayer::SetDefault() {
    name.clear();
    lineType = "CONTINUOUS";
    colour = 7;
    visible = 1;
    reserved = 0;
    width = 2;
}

int CLayer::LineTypeCode(const std::string& lineType) {
    if (lineType.size() <= 2)
        return 0;
    struct Names {
        int code;
        std::vector<const char*> names;
    };
    // Built once, on the first call that gets here. A name that is not listed falls through to 0,
    // solid.
    static const Names kTable[] = {
        {3,
         {"BORDER", "BORDER2", "BORDERX2", "CENTER", "CENTER2", "CENTERX2", "DASHDOT", "DASHDOT2",
          "DASHDOTX2", "ACAD_ISO04W100", "ACAD_ISO10W100", "ACAD_ISO11W100"}},
        {1,
         {"DASHED", "DASHED2", "DASHEDX2", "HIDDEN", "HIDDEN2", "HIDDENX2", "ACAD_ISO02W100",
          "ACAD_ISO03W100", "ACAD_ISO08W100"}},
        {4,
         {"DIVIDE", "DIVIDE2", "DIVIDEX2", "PHANTOM", "PHANTOM2", "PHANTOMX2", "ACAD_ISO05W100",
          "ACAD_ISO12W100", "ACAD_ISO13W100", "ACAD_ISO06W100", "ACAD_ISO14W100",
          "ACAD_ISO15W100"}},
        {2, {"DOT", "DOT2", "DOTX2", "ACAD_ISO07W100"}},
    };
    for (const Names& entry : kTable)
        for (const char* n : entry.names)
            if (lineType == n)
                return entry.code;
    return 0;
}

CVertex* CPolyline::GetVertex(int i) {
    if (i < 0 || i >= GetCount())
        return nullptr;
    return &vertices[size_t(i)];
}

const CVertex* CPolyline::GetVertex(int i) const {
    if (i < 0 || i >= GetCount())
        return nullptr;
    return &vertices[size_t(i)];
}

// Growing the vector may move its storage, so pointers obtained from GetVertex must not be kept
// across this call.
int CPolyline::AddVertex(const CVertex& vertex) {
    vertices.push_back(vertex);
    return GetCount() - 1;
}

// Later vertices move down by one, so their indices change and pointers to them no longer name the
// same vertex.
bool CPolyline::RemoveVertex(int i) {
    if (i < 0 || i >= GetCount())
        return false;
    vertices.erase(vertices.begin() + i);
    return true;
}

bool CPolyline::SetSmoothKind(int kind) {
    if (kind == kSmoothBSpline || kind == kSmoothCatmullRom) {
        smoothKind = kind;
        return true;
    }
    smoothKind = 0;
    return false;
}

// The DXF reader stores group 75 unchecked, so the stored kind can be any number. A 7 contains
// both bits of 6 and reads as 6, while a 5 lacks one of them and reads as 0. The test for 6 comes
// first, so 1006, which contains both patterns, is 6.
int CPolyline::GetSmoothKind() const {
    if ((smoothKind & kSmoothBSpline) == kSmoothBSpline)
        return kSmoothBSpline;
    if ((smoothKind & kSmoothCatmullRom) == kSmoothCatmullRom)
        return kSmoothCatmullRom;
    return 0;
}

}  // namespace lensfit
