/*
 * Changes a row-major 4 x 4 matrix in place, or replaces it from a file. Scaling and rotation work
 * on the upper-left 3 x 3 block and shifts on the last column, so the result depends on the order
 * of scales and rotations relative to a file load, but a shift is never scaled or turned. The file
 * readers gather all values elsewhere and write the matrix as their last step, so a failed read
 * leaves it unchanged. A file that does not open is reported to the user, while a failure after
 * opening gives just false.
 */
#include "pointcloud/transformation_matrix.h"

#include <algorithm>
#include <cctype>

#include "orientation/rot/rotation.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "pointcloud/alg_file.h"
#include "pointcloud/import_support.h"
#include "workspace/paths.h"

namespace {

// The error object is created with the path so that the report can name the file even if Open adds
// no more than a cause.
bool OpenReported(platform::StdioFile& file, const std::string& path) {
    platform::FileException error(platform::FileException::Cause::None, path);
    if (file.Open(path, platform::open_flags::kRead | platform::open_flags::kText, &error))
        return true;
    platform::ReportError(error);
    return false;
}

}  // namespace

void CTransformationMatrix::Reset() {
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(kIdentity), std::end(kIdentity), m);
}

void CTransformationMatrix::Scale(double s) {
    // Stopping at column 2 and row 2 spares the translation and row 3: for r = 1 the elements are
    // 4, 5 and 6, not 7.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * r + c] *= s;
}

void CTransformationMatrix::Shift(double dx, double dy, double dz) {
    m[3] += dx;
    m[7] += dy;
    m[11] += dz;
}

// Axis is 0, 1 or 2 for x, y or z; another value would leave all three angles at 0.
void CTransformationMatrix::Rotate(int axis, double degrees) {
    const double t = degrees * 3.141592653589793 / 180;
    CRot R;
    // Just one of the three angles is nonzero, so the order in which FromAngles combines them does
    // not matter.
    R.FromAngles(4, CWPK(axis == 0 ? t : 0, axis == 1 ? t : 0, axis == 2 ? t : 0));
    CRot A;
    A.r11 = m[0], A.r12 = m[1], A.r13 = m[2];
    A.r21 = m[4], A.r22 = m[5], A.r23 = m[6];
    A.r31 = m[8], A.r32 = m[9], A.r33 = m[10];
    CRot result;
    // R stands on the left, so a new rotation acts after those already in the block. The product
    // goes to a separate object and is copied back, leaving elements 3, 7 and 11 alone.
    R.Multiply(A, result);
    m[0] = result.r11, m[1] = result.r12, m[2] = result.r13;
    m[4] = result.r21, m[5] = result.r22, m[6] = result.r23;
    m[8] = result.r31, m[9] = result.r32, m[10] = result.r33;
}

void CTransformationMatrix::RotateX(double degrees) {
    Rotate(0, degrees);
}
void CTransformationMatrix::RotateY(double degrees) {
    Rotate(1, degrees);
}
void CTransformationMatrix::RotateZ(double degrees) {
    Rotate(2, degrees);
}

bool CTransformationMatrix::ReadFile(const std::string& path) {
    // Part 2 of the path is compared without a dot, and lowering it first lets "ALG" match.
    const std::string extension = platform::MakeLower(SplitPath(path, 2));
    if (extension == "alg")
        return ReadAlgFile(path);
    if (extension == "txt")
        return ReadTextMatrix(path);
    return false;
}

bool CTransformationMatrix::ReadAlgFile(const std::string& path) {
    CPtCldAlgFile file;
    platform::FileException error(platform::FileException::Cause::None, path);
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText, &error)) {
        platform::ReportError(error);
        return false;
    }
    PTCLD_ALIGNMENT record;
    try {
        // An .alg with a wrong version or too few lines ends here, before m is touched.
        if (!file.ReadHeader(record))
            return false;
    } catch (const platform::FileException&) {
        return false;
    }
    // The record already has the row-major layout of m, so no transposing is needed here although
    // the file stores columns.
    std::copy(std::begin(record.matrix), std::end(record.matrix), m);
    return true;
}

bool CTransformationMatrix::ReadTextMatrix(const std::string& path) {
    platform::StdioFile file;
    if (!OpenReported(file, path))
        return false;
    // The rows go into a copy: a file that ends early, or a row line that is blank, leaves
    // the matrix as it was.
    double copy[16];
    // Starting from the present values lets a row with fewer than four readable numbers keep its
    // other elements.
    std::copy(std::begin(m), std::end(m), copy);
    std::string line;
    try {
        // The two heading lines may hold anything, even nothing, but they must exist.
        for (int k = 0; k < 2; ++k)
            if (!file.ReadString(line))
                return false;
        for (int r = 0; r < 4; ++r) {
            if (!file.ReadString(line))
                return false;
            // A blank line is the end of its text: no row at all.
            if (ptcld_import::Trim(line).empty())
                return false;
            double v[4];
            // The number of values read limits the loop below: "9 x" gives 1, so one element of
            // the row changes and the unset rest of v is not used.
            const int got = ptcld_import::ScanNumbers(line, "ffff", v);
            for (int c = 0; c < got; ++c)
                copy[4 * r + c] = v[c];
        }
    } catch (const platform::FileException&) {
        return false;
    }
    std::copy(std::begin(copy), std::end(copy), m);
    return true;
}
