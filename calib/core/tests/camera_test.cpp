// Lensfit's camera file: written byte for byte, read with marks and samples, result files, and
// files that end early or lie in their counts.
#include "calib/core/camera.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace lensfit {
namespace {

using testsupport::FixturePath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The values of tests/fixtures/cmr/camera_record_fiducial.cmr.
CCamera FiducialCamera() {
    // The write test and the read test both compare this record with the fixture, so a value
    // changed here has to change in that file too.
    CCamera camera;
    camera.focalLength = 35.123456;
    camera.principalPoint.x = 0.1;
    camera.principalPoint.y = -0.2;
    camera.distortion.SetModel(3);
    const double k[] = {1.5e-4, -2.25e-7, 3e-10, 1.2e-5, -3.4e-6};
    for (int i = 0; i < 5; ++i)
        camera.distortion.k[i] = k[i];
    camera.resolution.x = 0.0064;
    camera.resolution.y = 0.0064;
    // The coordinates carry up to four decimals, so a writer that rounds to three would no longer
    // match the fixture.
    camera.fiducialMarks = {CXYZ("F1", -50.0005, 50.001, 0), CXYZ("F2", 50.002, -49.9995, 0)};
    camera.coordinateMode = 1;
    // The samples follow the first coefficient times the radius cubed: 1.5e-4 * 125 = 0.01875 and
    // 1.5e-4 * 1000 = 0.15.
    camera.distortion.AddSample(0.0, 0.0);
    camera.distortion.AddSample(5.0, 0.01875);
    camera.distortion.AddSample(10.0, 0.15);
    return camera;
}

TEST(LensfitCamera, WritesTheCameraFileByteForByte) {
    platform::ScopedTempFolder dir("lfcam");
    CCamera camera = FiducialCamera();
    // A stale name shows that Write replaces it with the file's name, without folder or extension.
    camera.name = "old";
    ASSERT_TRUE(camera.Write(dir / "camera_record_fiducial.cmr"));
    EXPECT_EQ(camera.name, "camera_record_fiducial");
    // The comparison takes in labels, tabs, digits and line ends, so any change of layout in the
    // writer shows up here.
    EXPECT_EQ(ReadFileBytes(dir / "camera_record_fiducial.cmr"),
              ReadFileBytes(FixturePath("cmr/camera_record_fiducial.cmr")));
}

TEST(LensfitCamera, ReadsTheCoreRecordWithMarksAndSamples) {
    CCamera camera;
    ASSERT_TRUE(camera.Read(FixturePath("cmr/camera_record_fiducial.cmr")));
    const CCamera expected = FiducialCamera();
    EXPECT_EQ(camera.name, "camera_record_fiducial");
    EXPECT_EQ(camera.coordinateMode, 1);
    // Exact comparison of doubles works because the decimal text in the file and the literal in
    // the source round to the same nearest value.
    EXPECT_EQ(camera.focalLength, expected.focalLength);
    EXPECT_EQ(camera.principalPoint.x, 0.1);
    EXPECT_EQ(camera.principalPoint.y, -0.2);
    EXPECT_EQ(camera.distortion.GetModel(), 3);
    EXPECT_EQ(camera.distortion.k, expected.distortion.k);
    EXPECT_EQ(camera.resolution.x, 0.0064);
    ASSERT_EQ(camera.fiducialMarks.size(), 2u);
    EXPECT_EQ(camera.fiducialMarks[1].name, "F2");
    EXPECT_EQ(camera.fiducialMarks[1].x, 50.002);
    EXPECT_EQ(camera.fiducialMarks[1].y, -49.9995);
    EXPECT_EQ(camera.distortion.radius, expected.distortion.radius);
    EXPECT_EQ(camera.distortion.value, expected.distortion.value);
}

TEST(LensfitCamera, ReadsTheCalibrationResultFiles) {
    struct Case {
        const char* file;
        int model;
        // The rows below fill these in file order: focal length, principal point, four
        // coefficients, then the two resolutions.
        double focal, xp, yp, k[4], rx, ry;
    } cases[] = {
        {"cmr/calibration_result_model1.cmr",
         1,
         8.5,
         0.012345,
         -0.023456,
         {-2.345678e-3, 4.5e-5, 0.0, -1.25e-9},
         0.00345,
         0.00345},
        {"cmr/calibration_result_model2.cmr",
         2,
         24.681357,
         -0.104,
         0.0625,
         {1.5e-4, -2.5e-7, 3.25e-5, -1.75e-5},
         0.0064,
         0.0065},
    };
    for (const auto& c : cases) {
        CCamera camera;
        // Set to the other value beforehand, so the 0 expected after reading must come from Read
        // and not from a default. The files with marks in these tests give 1.
        camera.coordinateMode = 1;
        ASSERT_TRUE(camera.Read(FixturePath(c.file))) << c.file;
        EXPECT_EQ(camera.coordinateMode, 0);
        EXPECT_EQ(camera.focalLength, c.focal);
        EXPECT_EQ(camera.principalPoint.x, c.xp);
        EXPECT_EQ(camera.principalPoint.y, c.yp);
        EXPECT_EQ(camera.distortion.GetModel(), c.model);
        // Four coefficients are expected for both models, although the third one of the model 1
        // file is zero.
        EXPECT_EQ(camera.distortion.GetCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(camera.distortion.k[i], c.k[i]) << c.file << i;
        EXPECT_EQ(camera.resolution.x, c.rx);
        EXPECT_EQ(camera.resolution.y, c.ry);
        EXPECT_TRUE(camera.fiducialMarks.empty());
        EXPECT_TRUE(camera.distortion.radius.empty());
        EXPECT_TRUE(camera.distortion.value.empty());
    }
}

// The result form's text, stored as the text writers store it (CR LF).
std::string ResultFileBytes(const CCamera& camera, int model, bool decentringLabels = false) {
    std::string bytes;
    for (char c : camera.FormatResultFile(model, decentringLabels)) {
        // The formatted text has to hold bare LF line ends: "a\n" becomes "a\r\n", while a CR
        // already present would be doubled.
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

// Compares whole files for models 1 and 2, then checks the two arguments that can depart from the
// record: the model number and the choice of labels. The last part sends the text through Read
// again.
TEST(LensfitCamera, FormatsTheCalibrationResultLikeTheFixtures) {
    CCamera one;
    one.focalLength = 8.5;
    one.principalPoint = CXYZ(0.012345, -0.023456, 0);
    one.distortion.SetModel(1);
    one.distortion.k = {-2.345678e-3, 4.5e-5, 0.0, -1.25e-9};
    one.resolution = CXYZ(0.00345, 0.00345, 0);
    EXPECT_EQ(ResultFileBytes(one, 1),
              ReadFileBytes(FixturePath("cmr/calibration_result_model1.cmr")));

    CCamera two;
    two.focalLength = 24.681357;
    two.principalPoint = CXYZ(-0.104, 0.0625, 0);
    two.distortion.SetModel(2);
    two.distortion.k = {1.5e-4, -2.5e-7, 3.25e-5, -1.75e-5};
    two.resolution = CXYZ(0.0064, 0.0065, 0);
    EXPECT_EQ(ResultFileBytes(two, 2),
              ReadFileBytes(FixturePath("cmr/calibration_result_model2.cmr")));

    // The model number is the caller's, whatever the record holds; the labels follow it.
    const std::string asRadial = one.FormatResultFile(1, true);
    // The third coefficient is 0.0 here. With the decentring labels it is called p1, even though
    // the model number passed is still 1.
    EXPECT_NE(asRadial.find("0.000000e+00 // p1\n"), std::string::npos) << asRadial;
    const std::string other = one.FormatResultFile(0);
    // Model 0 still lists four coefficients in this form. Write differs: for model 0 it gives a
    // count of 0 and no coefficient lines.
    EXPECT_NE(other.find("0 // Distortion Model\n4 // Number of Distortion Parameters\n"
                         "-2.345678e-03 // k1\n"),
              std::string::npos)
        << other;
    // Twelve lines, and a reader takes them back as written.
    platform::ScopedTempFolder dir("lfres");
    ASSERT_TRUE(WriteFileBytes(dir / "other.cmr", ResultFileBytes(one, 0)));
    CCamera back;
    ASSERT_TRUE(back.Read(dir / "other.cmr"));
    EXPECT_EQ(back.distortion.GetModel(), 0);
    // The resolution stands after the coefficients, so a correct value proves that Read consumed
    // all four lines despite model 0.
    EXPECT_EQ(back.resolution.x, 0.00345);
    EXPECT_EQ(back.distortion.k[3], -1.25e-9);
}

TEST(LensfitCamera, ReadRefusesFilesThatEndEarly) {
    // Focal length and principal point. Each case goes on with model, coefficient count,
    // coefficients, two resolutions, mark count, marks, and then an optional sample count with its
    // samples.
    const std::string head = "8.5\n0.01\n-0.02\n";
    struct Case {
        const char* what;
        std::string text;
        // The sample section may be absent or hold plain text and the file is still accepted, but
        // once a count is given its samples must all be there. Marks have no such leeway.
        bool ok;
    } cases[] = {
        {"complete, LF line ends", head + "1\n4\n1e-3\n2e-5\n0\n0\n0.005\n0.005\n0\n", true},
        {"file ends in the coefficients", head + "1\n4\n1e-3\n2e-5\n", false},
        {"empty line for a value", head + "1\n0\n\n0.005\n0\n", false},
        {"marks announced, one present", head + "0\n0\n0.005\n0.005\n2\nF1 1.0 2.0 // mark 1\n",
         false},
        {"mark line without coordinates", head + "0\n0\n0.005\n0.005\n1\nF1\n", false},
        {"samples announced, one present", head + "0\n0\n0.005\n0.005\n0\n2\n1.0 0.1\n", false},
        {"text where the sample count stands", head + "0\n0\n0.005\n0.005\n0\nnone\n", true},
        {"negative mark count", head + "0\n0\n0.005\n0.005\n-1\n", false},
        {"negative coefficient count", head + "1\n-2\n0.005\n0.005\n0\n", false},
        {"no number on a value line", "eight\n", false},
    };
    platform::ScopedTempFolder dir("lfcam");
    for (const auto& c : cases) {
        WriteFileBytes(dir / "c.cmr", c.text);
        // A new camera for each case, so nothing read from an earlier file can hide a failure.
        CCamera camera;
        EXPECT_EQ(camera.Read(dir / "c.cmr"), c.ok) << c.what;
    }
    CCamera camera;
    EXPECT_FALSE(camera.Read(dir / "missing.cmr"));
}

TEST(LensfitCamera, ReadGrowsItsListsAsLinesArriveWhateverTheCountsSay) {
    // Counts no file could back: the reader must run out of lines, not of memory.
    const std::string head = "8.5\n0.01\n-0.02\n0\n0\n0.005\n0.005\n";
    // The first text announces two billion marks and holds one; the second has no marks, announces
    // two billion samples and holds two.
    const std::string texts[] = {
        head + "2000000000\nF1 1.0 2.0\n",
        head + "0\n2000000000\n1.0 0.1\n2.0 0.2\n",
    };
    platform::ScopedTempFolder dir("lfcam");
    for (const auto& text : texts) {
        WriteFileBytes(dir / "huge.cmr", text);
        CCamera camera;
        EXPECT_FALSE(camera.Read(dir / "huge.cmr"));
        // Upper bounds rather than exact sizes: a failed read may keep the entries it got or drop
        // them, but cannot hold more than the lines present.
        EXPECT_LE(camera.fiducialMarks.size(), 1u);
        EXPECT_LE(camera.distortion.radius.size(), 2u);
    }
}

TEST(LensfitCamera, ReadKeepsTheModelCountAndTrimsMarkNames) {
    platform::ScopedTempFolder dir("lfcam");
    // Model 1 with only two coefficients in the file, and a mark line with blanks and tabs round
    // its name and numbers.
    WriteFileBytes(dir / "short.cmr",
                   "8.5\r\n0\r\n0\r\n1\r\n2\r\n1e-3\r\n2e-5\r\n0.005\r\n0.005\r\n1\r\n"
                   "   F9 \t 1.5\t-2.5\t// mark\r\n");
    CCamera camera;
    ASSERT_TRUE(camera.Read(dir / "short.cmr"));
    // The count comes from the model, not from the 2 in the file; the coefficients the file leaves
    // out are expected as zero.
    EXPECT_EQ(camera.distortion.GetCount(), 4);
    EXPECT_EQ(camera.distortion.k[0], 1e-3);
    EXPECT_EQ(camera.distortion.k[1], 2e-5);
    EXPECT_EQ(camera.distortion.k[2], 0.0);
    EXPECT_EQ(camera.distortion.k[3], 0.0);
    ASSERT_EQ(camera.fiducialMarks.size(), 1u);
    EXPECT_EQ(camera.fiducialMarks[0].name, "F9");
    EXPECT_EQ(camera.fiducialMarks[0].y, -2.5);
    EXPECT_EQ(camera.coordinateMode, 1);

    // A longer coefficient list than the table holds is read past, the rest stays in step.
    std::string longList = "8.5\n0\n0\n4\n12\n";
    for (int i = 1; i <= 12; ++i)
        longList += std::to_string(i) + "e-4\n";
    longList += "0.004\n0.005\n0\n";
    WriteFileBytes(dir / "long.cmr", longList);
    ASSERT_TRUE(camera.Read(dir / "long.cmr"));
    // The tenth line, "10e-4", is the last one checked in the table.
    EXPECT_EQ(camera.distortion.k[9], 10e-4);
    // Shows that the surplus lines were skipped. A reader that stopped after ten coefficients
    // would take 11e-4 and 12e-4 for the resolutions, giving 0.0012 here.
    EXPECT_EQ(camera.resolution.y, 0.005);
}

TEST(LensfitCamera, CoefficientLinesFollowTheModelCount) {
    platform::ScopedTempFolder dir("lfcam");
    struct Case {
        int model;
        const char* countLine;
        int coefficientLines;
    } cases[] = {{2, "4\t\t\t\t\t// number of distortion parameters", 4},
                 {0, "0\t\t\t\t\t// number of distortion parameters", 0},
                 {4, "8\t\t\t\t\t// number of distortion parameters", 8}};
    for (const auto& c : cases) {
        CCamera camera;
        camera.distortion.SetModel(c.model);
        ASSERT_TRUE(camera.Write(dir / "m.cmr"));
        const std::string text = ReadFileBytes(dir / "m.cmr");
        // The line ends on both sides tie the match to a whole line, so a count such as 14 cannot
        // pass for 4.
        EXPECT_NE(text.find(std::string("\r\n") + c.countLine + "\r\n"), std::string::npos);
        int lines = 0;
        for (size_t at = text.find("// distortion parameter "); at != std::string::npos;
             at = text.find("// distortion parameter ", at + 1)) {
            ++lines;
            // 24 is the length of the searched label, so this reads the number after it; the
            // labels must run 1, 2, 3 in file order.
            EXPECT_EQ(text.substr(at + 24, std::to_string(lines).size()), std::to_string(lines));
        }
        EXPECT_EQ(lines, c.coefficientLines) << c.model;

        // Reading back matters most for model 0, where the resolutions follow directly after the
        // count line.
        CCamera back;
        ASSERT_TRUE(back.Read(dir / "m.cmr"));
        EXPECT_EQ(back.distortion.GetModel(), c.model);
    }
}

TEST(LensfitCamera, WriteFailures) {
    platform::RecordingPrompts prompts;
    CCamera camera;
    EXPECT_FALSE(camera.Write(""));
    platform::ScopedTempFolder dir("lfcam");
    EXPECT_FALSE(camera.Write(dir / "no/such/folder/c.cmr"));
    EXPECT_TRUE(prompts.shown().empty()) << "a missing folder fails silently";

    // A folder in the file's place is refused access: the message names the path.
    ASSERT_TRUE(platform::CreateDirectory(dir / "taken.cmr"));
    EXPECT_FALSE(camera.Write(dir / "taken.cmr"));
    // The recorder has been collecting since the start of the test, so one message in total also
    // means the earlier failures added none.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "[" + (dir / "taken.cmr") + "] Failed to read file.");
}

// A camera file onto a full disk or a failing device keeps the old camera and says which
// file and why.
TEST(LensfitCamera, AFailedWriteKeepsTheOldCameraAndNamesTheCause) {
    using Op = platform::file_faults::Op;
    // Each row names the operation that fails, the error it reports and the words the user must
    // see for it. ENOSPC appears for both write and close, since a full disk may only be noticed
    // on closing.
    const struct {
        Op op;
        int err;
        const char* cause;
    } faults[] = {
        {Op::Write, ENOSPC, "Disk full"}, {Op::Write, EIO, "I/O error"},
        {Op::Flush, EIO, "I/O error"},    {Op::Close, ENOSPC, "Disk full"},
        {Op::Rename, EIO, "I/O error"},
    };
    platform::ScopedTempFolder dir("lfcam");
    const std::string path = dir / "c.cmr";
    CCamera camera;
    camera.focalLength = 24.0;
    for (const auto& f : faults) {
        const std::string what = platform::file_faults::Describe(f.op, 1, f.err);
        // The old content is put back for every fault, so each pass starts from the same file.
        testsupport::WriteFileBytes(path, "the earlier camera");
        // A new recorder per pass, so the single message expected below belongs to this fault
        // alone.
        platform::RecordingPrompts prompts;
        {
            // The inner block ends the injection before the file is read back; otherwise the
            // faults could reach the checks and the next pass.
            testsupport::FileFaults injected;
            injected.FailNth(f.op, 1, f.err, dir.path());
            EXPECT_FALSE(camera.Write(path)) << what;
        }
        // This must hold even when the rename fails, so the new text may not touch the old file
        // before it is complete.
        EXPECT_EQ(testsupport::ReadFileBytes(path), "the earlier camera") << what;
        ASSERT_EQ(prompts.shown().size(), 1u) << what;
        EXPECT_NE(prompts.shown()[0].text.find(path), std::string::npos) << what;
        EXPECT_NE(prompts.shown()[0].text.find(f.cause), std::string::npos)
            << what << ": " << prompts.shown()[0].text;
    }
    // With the faults gone the same camera and path must work, so a failed attempt may leave
    // nothing behind that blocks the next one. The focal length of 24 identifies the new content.
    EXPECT_TRUE(camera.Write(path));
    EXPECT_NE(testsupport::ReadFileBytes(path).find("24.000000"), std::string::npos);
}

}  // namespace
}  // namespace lensfit
