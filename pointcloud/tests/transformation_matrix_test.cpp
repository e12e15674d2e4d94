// The transformation matrix: identity, scale, axis rotations, and its .alg and text files.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/prompt.h"
#include "pointcloud/transformation_matrix.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The default tolerance of 0 demands exact equality, which suits shifts, whole-number scales and
// file values. Rotations by 90 degrees pass 1e-15, because their zeros come out as tiny
// remainders.
void ExpectMatrix(const CTransformationMatrix& t, const double (&e)[16], double tolerance = 0) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(t.m[i], e[i], tolerance) << "element " << i;
}

TEST(TransformationMatrix, StartsAtTheIdentityAndScaleKeepsTheTranslation) {
    CTransformationMatrix t;
    ExpectMatrix(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    t.Shift(1, 2, 3);
    // Scaling after the shift shows that 1, 2, 3 in the last column are not doubled.
    t.Scale(2);
    ExpectMatrix(t, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1});
    // Shifts add up: x goes 1 + 1 + 1 = 3 and z goes 3 - 1 - 1 = 1.
    t.Shift(1, 0, -1);
    t.Shift(1, 0, -1);
    EXPECT_EQ(t.m[3], 3);
    EXPECT_EQ(t.m[11], 1);
    t.Reset();
    ExpectMatrix(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(TransformationMatrix, AxisRotationsAreRightHandedAndLeaveTheShift) {
    CTransformationMatrix x;
    x.Shift(4, 5, 6);
    x.RotateX(90);
    // Right-handed about x means that the y axis turns onto z: column 1 becomes (0, 0, 1) and
    // column 2 (0, -1, 0).
    ExpectMatrix(x, {1, 0, 0, 4, 0, 0, -1, 5, 0, 1, 0, 6, 0, 0, 0, 1}, 1e-15);
    EXPECT_NE(x.m[5], 0.0);  // cos 90 degrees is about 6e-17

    CTransformationMatrix y;
    y.RotateY(90);
    ExpectMatrix(y, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, 1e-15);
    CTransformationMatrix z;
    z.RotateZ(90);
    ExpectMatrix(z, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-15);
    // The rotation goes on the left: Z after X.
    x.RotateZ(90);
    // Z times X gives the rows (0, 0, 1), (1, 0, 0), (0, 1, 0). The other order would start with
    // (0, -1, 0), so this check fixes the side of the multiplication.
    ExpectMatrix(x, {0, 0, 1, 4, 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 0, 1}, 1e-15);
    CTransformationMatrix none;
    none.RotateX(0);  // the angle dialog's Cancel leaves 0
    // Angle 0 must leave the matrix exactly as it was, with no tolerance.
    ExpectMatrix(none, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(TransformationMatrix, AlgAndTextMatrixFilesGiveTheSameMatrix) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(
        dir.File("m.txt"), "PolyWorks matrix\n\n1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0 0 1\n"));
    // The capital extension checks that case is ignored. The fourth line, 5 6 7 1, is a column, so
    // it ends up in elements 3, 7, 11 and 15, the same as the text file's last column.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("m.ALG"),
                                            "CL3_ALG_0.1\n1 0 0 0 //matrix 1\n0 1 0 0 //matrix 2\n"
                                            "0 0 1 0 //matrix 3\n5 6 7 1 //matrix 4\n"));
    const double expected[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    CTransformationMatrix text;
    // Starting from 3 on the diagonal shows that the file replaces the matrix and is not combined
    // with it.
    text.Scale(3);
    ASSERT_TRUE(text.ReadFile(dir.File("m.txt")));
    ExpectMatrix(text, expected);
    CTransformationMatrix alg;
    ASSERT_TRUE(alg.ReadFile(dir.File("m.ALG")));
    ExpectMatrix(alg, expected);
}

TEST(TransformationMatrix, DamagedFilesLeaveTheMatrixAndMissingOnesAreReported) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        const char* text;
    };
    // In order: a missing fourth row, a blank row, another version text, an .alg that ends early,
    // and a valid text matrix under an unsupported extension.
    const Case cases[] = {
        {"five.txt", "a\nb\n1 0 0 5\n0 1 0 6\n0 0 1 7\n"},
        {"blank.txt", "a\nb\n1 0 0 5\n\n0 0 1 7\n0 0 0 1\n"},
        {"version.alg", "CL3_ALG_0.2\n1 0 0 0\n0 1 0 0\n0 0 1 0\n5 6 7 1\n"},
        {"short.alg", "CL3_ALG_0.1\n1 0 0 0\n0 1 0 0\n"},
        {"other.dat", "a\nb\n1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0 0 1\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File(c.name), c.text));
        CTransformationMatrix t;
        // The doubled diagonal differs from the identity and from the file contents, so both a
        // reset and a partly applied file would be noticed.
        t.Scale(2);
        EXPECT_FALSE(t.ReadFile(dir.File(c.name))) << c.name;
        ExpectMatrix(t, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    }
    // A number that does not parse keeps the element it would replace.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("partial.txt"),
                                            "a\nb\n9 x\n0 1 0 6\n0 0 1 7\n0 0 0 1\n"));
    // From the row "9 x" just the 9 is read; elements 1 to 3 keep the zeros of this new matrix.
    CTransformationMatrix t;
    ASSERT_TRUE(t.ReadFile(dir.File("partial.txt")));
    ExpectMatrix(t, {9, 0, 0, 0, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1});

    // The recorder starts after the damaged files, so it counts one report from each of the two
    // readers.
    platform::RecordingPrompts prompts;
    EXPECT_FALSE(t.ReadFile(dir.File("missing.txt")));
    EXPECT_FALSE(t.ReadFile(dir.File("missing.alg")));
    EXPECT_EQ(prompts.shown().size(), 2u);
}

}  // namespace
