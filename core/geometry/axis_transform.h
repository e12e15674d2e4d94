// Whole-model coordinate changes without any model: the choice of new axes among the old
// ones ("X", "Y", "Z", "-X", "-Y", "-Z"), points converted by such a choice, and the 4 x 4
// row-major matrices that point clouds carry, shifted, scaled, rotated, re-axed or split
// into scale, rotation and shift.
#pragma once

#include <array>
#include <string>

#include "core/geometry/xyz.h"

// One new axis: the old axis it takes (0 x, 1 y, 2 z) and its sign.
struct CAxisChoice {
    int axis = 0;
    int sign = 1;
};
using CAxisChoices = std::array<std::string, 3>;

// The old axis and sign a choice names; false for a text that names none.
bool ParseAxisChoice(const std::string& text, CAxisChoice& out);
// False when a choice names no axis or two choices name the same old axis (their last
// characters are equal).
bool ParseAxisChoices(const CAxisChoices& texts, std::array<CAxisChoice, 3>& out);
// True for X, Y, Z: the axes stay as they are.
bool IsIdentityAxes(const CAxisChoices& texts);
// The choices of the surveying coordinate system (x north, y east) as stored axes: new X and
// new Y exchanged, then X and Y exchanged in each choice, signs kept.
CAxisChoices SurveyingToStoredAxes(const CAxisChoices& texts);
// Each new coordinate is the value of the chosen old axis, negated for a "-" choice.
CXYZ0 ConvertPointAxes(const CXYZ0& p, const std::array<CAxisChoice, 3>& choices);

// Row-major 4 x 4 matrices as the clouds' alignment holds them.
using CMatrix4 = double[16];
// Adds the shift to [0][3], [1][3] and [2][3].
void ShiftMatrix4(CMatrix4& m, double dx, double dy, double dz);
// m becomes diag(sx, sy, sz, 1) m.
void ScaleMatrix4(CMatrix4& m, double sx, double sy, double sz);
// m becomes the matrix with these rows in its upper left block (1 in its last diagonal place,
// 0 elsewhere) times m.
void RotateMatrix4(CMatrix4& m, const double rows[3][3]);
// Rows 0, 1 and 2 become the old rows of the chosen axes (negated for "-"), all four columns;
// row 3 stays.
void ConvertMatrix4Axes(CMatrix4& m, const std::array<CAxisChoice, 3>& choices);

// A free transformation matrix as the model applies it: the shift of its last column, the
// mean length of the three columns of its upper left block as the scale, and that block's row
// i divided by the length of column i as the rotation, each element held to [-1, 1].
struct CMatrixParts {
    double scale = 1.0;
    double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CXYZ0 shift;
};
CMatrixParts SplitTransformMatrix(const CMatrix4& m);
