/*
 * Turns axis texts into index and sign pairs, then applies them to points or to the upper three
 * rows of row-major matrices. Parsing comes first: the converters index with the parsed axis
 * unchecked. The matrix functions work in place and leave row 3 alone.
 */
#include "core/geometry/axis_transform.h"

#include <algorithm>
#include <cmath>

bool ParseAxisChoice(const std::string& text, CAxisChoice& out) {
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] != '-'))
        return false;
    const char c = text.back();
    if (c < 'X' || c > 'Z')
        return false;
    // "-Z" gives axis 2 and sign -1; a rejected text leaves out untouched.
    out.axis = c - 'X';
    out.sign = text.size() == 2 ? -1 : 1;
    return true;
}

bool ParseAxisChoices(const CAxisChoices& texts, std::array<CAxisChoice, 3>& out) {
    for (int i = 0; i < 3; ++i)
        if (!ParseAxisChoice(texts[i], out[i]))
            return false;
    // Signs don't count: "X" with "-X" fails. On false, out may already be partly or wholly
    // overwritten.
    return out[0].axis != out[1].axis && out[0].axis != out[2].axis && out[1].axis != out[2].axis;
}

bool IsIdentityAxes(const CAxisChoices& texts) {
    return texts[0] == "X" && texts[1] == "Y" && texts[2] == "Z";
}

CAxisChoices SurveyingToStoredAxes(const CAxisChoices& texts) {
    // {"X", "-Y", "Z"} first becomes {"-Y", "X", "Z"}, then the letter swap gives {"-X", "Y",
    // "Z"}.
    CAxisChoices out{texts[1], texts[0], texts[2]};
    for (std::string& t : out)
        if (!t.empty() && (t.back() == 'X' || t.back() == 'Y'))
            t.back() = t.back() == 'X' ? 'Y' : 'X';
    return out;
}

CXYZ0 ConvertPointAxes(const CXYZ0& p, const std::array<CAxisChoice, 3>& choices) {
    const double old[3] = {p.x, p.y, p.z};
    return {choices[0].sign * old[choices[0].axis], choices[1].sign * old[choices[1].axis],
            choices[2].sign * old[choices[2].axis]};
}

void ShiftMatrix4(CMatrix4& m, double dx, double dy, double dz) {
    m[3] += dx;
    m[7] += dy;
    m[11] += dz;
}

void ScaleMatrix4(CMatrix4& m, double sx, double sy, double sz) {
    const double s[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] *= s[r];
}

void RotateMatrix4(CMatrix4& m, const double rows[3][3]) {
    // Each new row mixes all three old rows, so m must stay intact until the product is complete.
    double out[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = rows[r][0] * m[c] + rows[r][1] * m[4 + c] + rows[r][2] * m[8 + c];
    std::copy(out, out + 12, m);
}

void ConvertMatrix4Axes(CMatrix4& m, const std::array<CAxisChoice, 3>& choices) {
    // Built aside because rows may trade places: with "Y", "X", "Z", writing row 0 directly would
    // lose the old row that row 1 needs.
    double out[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = choices[r].sign * m[4 * choices[r].axis + c];
    std::copy(out, out + 12, m);
}

CMatrixParts SplitTransformMatrix(const CMatrix4& m) {
    CMatrixParts parts;
    parts.shift.Set(m[3], m[7], m[11]);
    double length[3];
    for (int c = 0; c < 3; ++c)
        length[c] = std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
    parts.scale = (length[0] + length[1] + length[2]) / 3.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // A column of length 0 leaves no direction: its element stays 0.
            const double v = length[r] > 0.0 ? m[4 * r + c] / length[r] : 0.0;
            parts.rotation[r][c] = std::clamp(v, -1.0, 1.0);
        }
    return parts;
}
