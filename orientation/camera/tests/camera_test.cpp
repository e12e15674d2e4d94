// The camera file: its layout written and read back, the files Lensfit writes, the accepted
// variants, damaged files that leave the record alone, and comparison of the interior orientation.
#include "orientation/camera/camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::Crlf;
using testsupport::FixturePath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Each number is exact in the file's six-decimal or exponent format, so a written and reread
// record can be compared with plain equality. The radial table is the first coefficient times the
// radius cubed: 1.5e-4 x 125 = 0.01875 at 5 mm and 1.5e-4 x 1000 = 0.15 at 10 mm. The name stays
// empty, as Write and Read set it from the path.
CCamera SampleCamera() {
    CCamera c;
    c.focalLength = 35.123456;
    c.principalPoint.Set(0.1, -0.2, 0.0);
    c.resolution.Set(0.0064, 0.0065, 0.0);
    c.distortion.SetType(3);
    const double coef[] = {1.5e-4, -2.25e-7, 3e-10, 1.2e-5, -3.4e-6};
    for (int i = 0; i < 5; ++i)
        c.distortion.coef[i] = coef[i];
    c.distortion.radii = {0.0, 5.0, 10.0};
    c.distortion.values = {0.0, 0.01875, 0.15};
    c.fiducialMarks = {CXYZ("F1", -50.0005, 50.001, 0.0), CXYZ("F2", 50.002, -49.9995, 0.0)};
    c.fiducialFlag = 1;
    return c;
}

// The file SampleCamera must produce, with LF ends that Crlf turns into the CRLF the writer uses.
// Tabs and the double space in "radius and  radial" are part of the compared bytes. The damage
// test addresses these 19 lines by zero-based index: 3 is the model, 5 to 9 the parameters, 10 and
// 11 the resolution, 12 the mark count and 15 the radial count, so adding or moving a line here
// shifts its cases.
const char* const kSampleFile =
    "35.123456\t\t\t// focal length [mm]\n"
    "0.100000\t\t\t// x of principal point [mm]\n"
    "-0.200000\t\t\t// y of principal point [mm]\n"
    "3\t\t\t// distortion model\n"
    "5\t\t\t// number of distortion parameters\n"
    "1.500000e-04\t\t// parameter 1\n"
    "-2.250000e-07\t\t// parameter 2\n"
    "3.000000e-10\t\t// parameter 3\n"
    "1.200000e-05\t\t// parameter 4\n"
    "-3.400000e-06\t\t// parameter 5\n"
    "0.006400\t\t\t// x resolution [mm/pixel]\n"
    "0.006500\t\t\t// y resolution [mm/pixel]\n"
    "2\t\t\t// number of fiducial marks\n"
    "F1\t-50.000500\t50.001000\t// fiducial mark 1 [mm]\n"
    "F2\t50.002000\t-49.999500\t// fiducial mark 2 [mm]\n"
    "3\t\t\t// number of radial distortion values\n"
    "0.000000\t0.000000\t// radius and  radial distortion value 1 [mm]\n"
    "5.000000\t0.018750\t// radius and  radial distortion value 2 [mm]\n"
    "10.000000\t0.150000\t// radius and  radial distortion value 3 [mm]\n";

// Compares the members that IsEqual leaves out too, and without any tolerance. All ten coefficient
// slots count, including those the model does not use.
void ExpectSameRecord(const CCamera& a, const CCamera& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.fiducialFlag, b.fiducialFlag);
    EXPECT_EQ(a.focalLength, b.focalLength);
    EXPECT_EQ(a.principalPoint.x, b.principalPoint.x);
    EXPECT_EQ(a.principalPoint.y, b.principalPoint.y);
    EXPECT_EQ(a.resolution.x, b.resolution.x);
    EXPECT_EQ(a.resolution.y, b.resolution.y);
    EXPECT_EQ(a.distortion.GetType(), b.distortion.GetType());
    EXPECT_EQ(a.distortion.GetCoefCount(), b.distortion.GetCoefCount());
    EXPECT_EQ(a.distortion.coef, b.distortion.coef);
    EXPECT_EQ(a.distortion.radii, b.distortion.radii);
    EXPECT_EQ(a.distortion.values, b.distortion.values);
    // A different mark count ends this helper here, before the loop could index past the shorter
    // list; the calling test itself carries on.
    ASSERT_EQ(a.fiducialMarks.size(), b.fiducialMarks.size());
    for (size_t i = 0; i < a.fiducialMarks.size(); ++i) {
        EXPECT_EQ(a.fiducialMarks[i].name, b.fiducialMarks[i].name);
        EXPECT_EQ(a.fiducialMarks[i].x, b.fiducialMarks[i].x);
        EXPECT_EQ(a.fiducialMarks[i].y, b.fiducialMarks[i].y);
    }
    EXPECT_EQ(a.strings, b.strings);
}

class CameraFileTest : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"cmr"};
    // Collects the messages that would be shown to the user, so a test can require that reading or
    // writing stayed silent.
    platform::RecordingPrompts prompts_;
};

TEST_F(CameraFileTest, WritesTheLayoutAndReadsItBack) {
    CCamera cam = SampleCamera();
    cam.strings = {"img1"};
    const std::string path = dir_ / "cam01.cmr";
    ASSERT_TRUE(cam.Write(path));
    // Write also renames the record after the file title, here "cam01" from an empty name. Read
    // derives the same name from the path, which is what lets the two records match below.
    EXPECT_EQ(cam.name, "cam01");
    EXPECT_EQ(ReadFileBytes(path), Crlf(kSampleFile));

    CCamera back;
    // A string already in the target must be gone after reading, which shows that Read replaces
    // the record and does not merge into it.
    back.strings = {"left over"};
    ASSERT_TRUE(back.Read(path));
    EXPECT_TRUE(back.IsEqual(cam));
    CCamera expected = cam;
    expected.strings.clear();  // not part of the file; reading starts from a reset record
    ExpectSameRecord(back, expected);

    // The second file has another title but the same bytes, because the name is not part of the
    // content. This also shows that no digit is lost between writing and reading.
    const std::string again = dir_ / "cam01_again.cmr";
    ASSERT_TRUE(back.Write(again));
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(path));
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(CameraFileTest, EmptyPathWritesNothingAndKeepsTheName) {
    CCamera cam = SampleCamera();
    cam.name = "kept";
    // An empty path is refused before the record is renamed, so a failed save leaves "kept" in
    // place.
    EXPECT_FALSE(cam.Write(""));
    EXPECT_EQ(cam.name, "kept");
    // The folder does not exist and is not created; the failure is reported by the return value
    // alone.
    EXPECT_FALSE(cam.Write(dir_ / "no/such/folder/cam.cmr"));
    EXPECT_TRUE(prompts_.shown().empty());
}

// The camera files that Lensfit writes, and Lensfit's own camera record layout.
TEST_F(CameraFileTest, ReadsTheFilesOfLensfit) {
    // Expected values for each fixture. coef lists only the coefficients to compare, and marks and
    // samples are the lengths of the mark list and the radial table.
    const struct {
        const char* file;
        const char* name;
        double focal, px, py;
        int type, count;
        std::vector<double> coef;
        double rx, ry;
        size_t marks, samples;
    } cases[] = {
        {"cmr/calibration_result_model1.cmr",
         "calibration_result_model1",
         8.5,
         0.012345,
         -0.023456,
         1,
         4,
         {-2.345678e-03, 4.5e-05, 0.0, -1.25e-09},
         0.00345,
         0.00345,
         0,
         0},
        {"cmr/calibration_result_model2.cmr",
         "calibration_result_model2",
         24.681357,
         -0.104,
         0.0625,
         2,
         4,
         {1.5e-04, -2.5e-07, 3.25e-05, -1.75e-05},
         0.0064,
         0.0065,
         0,
         0},
        {"cmr/camera_record_fiducial.cmr",
         "camera_record_fiducial",
         35.123456,
         0.1,
         -0.2,
         3,
         5,
         {1.5e-04, -2.25e-07, 3e-10, 1.2e-05, -3.4e-06},
         0.0064,
         0.0064,
         2,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CCamera cam;
        ASSERT_TRUE(cam.Read(FixturePath(c.file)));
        EXPECT_EQ(cam.name, c.name);
        // Exact comparison works because the literal and the decimal text in the file convert to
        // the same double.
        EXPECT_EQ(cam.focalLength, c.focal);
        EXPECT_EQ(cam.principalPoint.x, c.px);
        EXPECT_EQ(cam.principalPoint.y, c.py);
        EXPECT_EQ(cam.distortion.GetType(), c.type);
        EXPECT_EQ(cam.distortion.GetCoefCount(), c.count);
        for (size_t i = 0; i < c.coef.size(); ++i)
            EXPECT_EQ(cam.distortion.coef[i], c.coef[i]) << i;
        EXPECT_EQ(cam.resolution.x, c.rx);
        EXPECT_EQ(cam.resolution.y, c.ry);
        EXPECT_EQ(cam.fiducialMarks.size(), c.marks);
        // The layout has no line for the fiducial flag; it follows from the marks, 1 when the file
        // lists at least one and 0 otherwise.
        EXPECT_EQ(cam.fiducialFlag, c.marks > 0 ? 1 : 0);
        EXPECT_EQ(cam.distortion.radii.size(), c.samples);
        EXPECT_EQ(cam.distortion.values.size(), c.samples);
    }
    CCamera fid;
    ASSERT_TRUE(fid.Read(FixturePath("cmr/camera_record_fiducial.cmr")));
    // The fixture holds the sample camera except for its name and a y resolution of 0.0064 instead
    // of 0.0065. Patching those two allows a comparison of the whole record, marks and radial
    // table included.
    ExpectSameRecord(fid, [] {
        CCamera c = SampleCamera();
        c.name = "camera_record_fiducial";
        c.resolution.y = 0.0064;
        return c;
    }());
}

// Files that read although they differ from what the writer makes.
TEST_F(CameraFileTest, AcceptsTheVariantsOfTheLayout) {
    // The three lines shared by all cases: focal length and principal point. Each case continues
    // with the model type, the parameter count and parameters, the two resolutions and the mark
    // count.
    const std::string base = "8.5 // Focal Length\n0.01 // Xp\n-0.02 // Yp\n";
    // Type and count are what the camera reports, which may differ from the file. Type 7 reads as
    // type 0 with count 0, yet its two coefficients are kept. Twelve parameters under type 1 give
    // count 4, while the first ten values are stored.
    const struct {
        const char* label;
        std::string text;
        int type, count;
        std::vector<double> coef;  // the first coefficients expected
        size_t marks, samples;
        double resolutionX;
    } cases[] = {
        {"no marks, no radial section",
         base + "1\n4\n1e-4\n2e-6\n3e-8\n4e-10\n0.005\n0.005\n0\n",
         1,
         4,
         {1e-4, 2e-6, 3e-8, 4e-10},
         0,
         0,
         0.005},
        {"unknown type: lines consumed",
         base + "7\n2\n1e-4\n2e-6\n0.005\n0.005\n0\n",
         0,
         0,
         {1e-4, 2e-6},
         0,
         0,
         0.005},
        {"type 4 keeps eight",
         base + "4\n8\n1\n2\n3\n4\n5\n6\n7\n8\n0.005\n0.005\n0\n",
         4,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8},
         0,
         0,
         0.005},
        {"twelve parameters, ten kept",
         base + "1\n12\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n0.005\n0.005\n0\n",
         1,
         4,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         0,
         0,
         0.005},
        {"LF line ends, tabs and trailing blank lines",
         base + "2\t\t\t\t\t// model\n4\n1\n2\n3\n4\n0.004\t// x\n0.004\n1\nF1 1.5 2.5\n0\n\n\n",
         2,
         4,
         {1, 2, 3, 4},
         1,
         0,
         0.004},
        {"mark with only a name", base + "0\n0\n0.005\n0.005\n1\nF9\n", 0, 0, {}, 1, 0, 0.005},
        {"blank radial count line", base + "0\n0\n0.005\n0.005\n0\n   \n", 0, 0, {}, 0, 0, 0.005},
        // The announced lines are read and the rest is not: a note, a second table.
        {"note after the marks, no radial section",
         base + "0\n0\n0.005\n0.005\n0\ncalibrated 2024-05-02\n2\n1 2\n",
         0,
         0,
         {},
         0,
         0,
         0.005},
        {"lines after the radial table",
         base + "0\n0\n0.005\n0.005\n0\n1\n5.0 0.01\n6.0 0.02\nnote\n",
         0,
         0,
         {},
         0,
         1,
         0.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir_ / "variant.cmr";
        WriteFileBytes(path, c.text);
        CCamera cam;
        // Each variant must be accepted, including a mark count as the last line, a blank radial
        // count, which reads as 0, and text after the last announced line.
        ASSERT_TRUE(cam.Read(path));
        EXPECT_EQ(cam.focalLength, 8.5);
        EXPECT_EQ(cam.distortion.GetType(), c.type);
        EXPECT_EQ(cam.distortion.GetCoefCount(), c.count);
        for (size_t i = 0; i < c.coef.size(); ++i)
            EXPECT_EQ(cam.distortion.coef[i], c.coef[i]) << i;
        // Slots beyond the expected ones must be 0, so values that were skipped or belong to
        // another section cannot end up among the coefficients.
        for (size_t i = c.coef.size(); i < 10; ++i)
            EXPECT_EQ(cam.distortion.coef[i], 0.0) << i;
        EXPECT_EQ(cam.fiducialMarks.size(), c.marks);
        EXPECT_EQ(cam.fiducialFlag, c.marks > 0 ? 1 : 0);
        EXPECT_EQ(cam.distortion.radii.size(), c.samples);
        // The resolution follows the parameters and so proves that each parameter line was
        // consumed. If reading stopped after ten of the twelve, 11 would turn up here instead of
        // 0.005.
        EXPECT_EQ(cam.resolution.x, c.resolutionX);
        // The label picks out the case whose mark line is just "F9"; the missing coordinates read
        // as 0. The label is a character pointer, so it is wrapped in a string to compare text and
        // not addresses.
        if (c.marks == 1 && std::string(c.label) == "mark with only a name") {
            EXPECT_EQ(cam.fiducialMarks[0].name, "F9");
            EXPECT_EQ(cam.fiducialMarks[0].x, 0.0);
            EXPECT_EQ(cam.fiducialMarks[0].y, 0.0);
        }
    }
}

// Damaged files fail without a message and leave the record as it was.
TEST_F(CameraFileTest, DamagedFilesFailAndLeaveTheRecordAlone) {
    const std::string good = kSampleFile;
    // Gives the sample file with one line exchanged, counted from 0; index 10, for example, is the
    // x resolution. The replacement comes without its line end, which is added here. The loop
    // relies on the sample ending in a newline, since each search must find one.
    auto replaceLine = [&](int index, const std::string& line) {
        std::string text;
        size_t start = 0;
        for (int i = 0; start < good.size(); ++i) {
            const size_t end = good.find('\n', start);
            text += (i == index ? line : good.substr(start, end - start)) + "\n";
            start = end + 1;
        }
        return text;
    };
    // Keeps the first n whole lines, so the cut falls between lines and never inside one. With n =
    // 7 two of the five parameters remain, with 14 one of the two marks, and with 18 two of the
    // three radial pairs.
    auto firstLines = [&](int n) {
        size_t end = 0;
        for (int i = 0; i < n; ++i)
            end = good.find('\n', end) + 1;
        return good.substr(0, end);
    };
    // Each case breaks one rule: an announced line is absent, a required number is blank, not
    // numeric or NaN, a count is negative, or a mark or radial line is incomplete. A negative
    // radial count needs its own check, because read as 0 it would leave only trailing lines,
    // which the reader accepts.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"ends after the principal point", firstLines(3)},
        {"ends inside the parameters", firstLines(7)},
        {"ends inside the marks", firstLines(14)},
        {"radial table announces 3, holds 2", firstLines(18)},
        {"text in place of the focal length", replaceLine(0, "abc\t\t\t// focal length [mm]")},
        {"blank line in place of x of the principal point", replaceLine(1, "   ")},
        {"not-a-number resolution", replaceLine(10, "nan\t\t\t// x resolution [mm/pixel]")},
        {"garbage coefficient", replaceLine(6, "e-07\t\t// parameter 2")},
        {"negative mark count", replaceLine(12, "-2")},
        {"empty mark line", replaceLine(13, "")},
        {"radial pair with one number", replaceLine(17, "5.0\t// radius")},
        {"negative radial count", replaceLine(15, "-3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir_ / "damaged.cmr";
        WriteFileBytes(path, Crlf(c.text));
        // The record starts out filled, with a name and strings that do not come from the file. A
        // reader that reset the record or assigned members before finding the damage would change
        // it and fail the comparison.
        CCamera cam = SampleCamera();
        cam.name = "before";
        cam.strings = {"img7"};
        const CCamera before = cam;
        EXPECT_FALSE(cam.Read(path));
        ExpectSameRecord(cam, before);
    }
    CCamera cam = SampleCamera();
    // A file that cannot be found is treated like a damaged one: false, with no message.
    EXPECT_FALSE(cam.Read(dir_ / "missing.cmr"));
    EXPECT_TRUE(prompts_.shown().empty());
}

// Starting from the type 3 sample, each case changes one thing or a group of things and states
// whether the cameras still count as equal. Coefficient 5 is not compared although type 3 uses
// five, whereas a change of 1e-12 in coefficient 4 is noticed.
TEST(CameraTest, IsEqualComparesTheInteriorOrientationOnly) {
    const CCamera a = SampleCamera();
    const struct {
        const char* label;
        // A plain function pointer is enough, as the lambdas capture nothing and get the copy to
        // change as their argument.
        void (*change)(CCamera&);
        bool equal;
    } cases[] = {
        {"name, marks and strings",
         [](CCamera& c) {
             c.name = "other";
             c.fiducialMarks.clear();
             c.strings = {"x"};
         },
         true},
        {"coefficient 5 and the radial table",
         [](CCamera& c) {
             c.distortion.coef[4] = 1.0;
             c.distortion.radii.clear();
         },
         true},
        {"focal length within epsilon", [](CCamera& c) { c.focalLength += 1e-16; }, true},
        {"focal length", [](CCamera& c) { c.focalLength += 1e-12; }, false},
        {"principal point x", [](CCamera& c) { c.principalPoint.x += 1e-9; }, false},
        {"principal point y", [](CCamera& c) { c.principalPoint.y += 1e-9; }, false},
        {"resolution x", [](CCamera& c) { c.resolution.x += 1e-9; }, false},
        {"resolution y", [](CCamera& c) { c.resolution.y += 1e-9; }, false},
        {"type", [](CCamera& c) { c.distortion.SetType(1); }, false},
        {"coefficient 4", [](CCamera& c) { c.distortion.coef[3] += 1e-12; }, false},
    };
    for (const auto& c : cases) {
        CCamera b = a;
        c.change(b);
        // Checked in both directions, so the result cannot depend on which camera is asked.
        EXPECT_EQ(a.IsEqual(b), c.equal) << c.label;
        EXPECT_EQ(b.IsEqual(a), c.equal) << c.label;
    }
    // Both cameras keep type 0, so the differing first coefficient has no effect on either.
    CCamera none1, none2;
    none2.distortion.coef[0] = 5.0;
    EXPECT_TRUE(none1.IsEqual(none2));  // type 0 compares no coefficient
}

TEST(CameraTest, ResetClearsEverything) {
    CCamera c = SampleCamera();
    c.name = "n";
    c.strings = {"a"};
    c.Reset();
    // A reset record must match a newly constructed one in each compared member. The two checks
    // that follow fix actual values, so the test does not rest only on the constructor and Reset
    // agreeing with each other.
    ExpectSameRecord(c, CCamera());
    EXPECT_EQ(c.focalLength, 0.0);
    EXPECT_EQ(c.distortion.GetType(), 0);
}

}  // namespace
