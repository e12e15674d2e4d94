// The 4 x 4 matrix that the transformation dialog composes, without the window: reset to
// the identity, scale, shift and axis rotations, and the matrix of a cloud's .alg file or
// of a text matrix file. Row-major, M[4r + c]; the translation is M[3], M[7], M[11] and a
// point maps as x' = M[0]x + M[1]y + M[2]z + M[3]. No operation changes row 3.
#pragma once

#include <string>

class CTransformationMatrix {
public:
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void Reset();
    // The upper-left 3 x 3 block times s; translation and row 3 stay.
    void Scale(double s);
    void Shift(double dx, double dy, double dz);
    // The rotation about the axis by the angle in degrees, right-handed, applied on the left
    // of the upper-left 3 x 3 block; the translation column is not rotated.
    void RotateX(double degrees);
    void RotateY(double degrees);
    void RotateZ(double degrees);

    // By the extension, compared without case: "alg" reads the file's matrix (its four
    // matrix lines hold the columns), "txt" a text matrix (lines 1 and 2 skipped, lines 3
    // to 6 the rows). True when the matrix was replaced; a file that cannot be opened is
    // reported with the standard file-error message, a damaged one leaves the matrix as it
    // was without a message; any other extension does nothing.
    bool ReadFile(const std::string& path);
    bool ReadAlgFile(const std::string& path);
    bool ReadTextMatrix(const std::string& path);

private:
    void Rotate(int axis, double degrees);
};
