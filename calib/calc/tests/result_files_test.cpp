// The bundle's result files: the image and point lists, residuals and the worst point, the
// overall judgement, and folders that cannot be written.
#include "calib/calc/result_files.h"
#include "calib/calc/result_texts.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cmath>

#include "calib/core/tests/calib_project.h"
#include "calib/core/text_io.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace lensfit::testing {
namespace {

// Images of the sheet oriented with their true poses and the true camera, the object points
// at the control coordinates: every residual is zero until a test displaces a point.
COrientation ExactOrientation(int images) {
    const SheetProject project = MakeProject(kDistRadial2Decentring, images);
    COrientation o;
    LoadProject(project, project.truth, o);
    for (int i = 0; i < images; ++i) {
        CImage& im = o.images[static_cast<size_t>(i)];
        // Poses are about the sheet's origin; the data set holds coordinates relative to it.
        im.projectionCentre = project.poses[static_cast<size_t>(i)].centre - o.origin;
        im.angles = project.poses[static_cast<size_t>(i)].angles;
        im.rot = project.poses[static_cast<size_t>(i)].Rotation();
        im.state = 2;
    }
    // Object points are put exactly on the control coordinates; with true poses and the true
    // camera this brings the residuals to zero up to rounding.
    o.SeedPointsFromControl();
    // The report needs one entry per image here. FormatBundleResult refuses a data set whose list
    // is empty, which a later test uses to make an incomplete one.
    o.dlts.resize(o.images.size());
    return o;
}

// Moves a measured point by (dx, dy) pixels; its residual becomes about (dx, -dy), photo y
// pointing up.
void Displace(COrientation& o, int image, int k, double dx, double dy) {
    CImage& im = o.images[static_cast<size_t>(image)];
    im.imagePoints[static_cast<size_t>(k)].x += dx;
    im.imagePoints[static_cast<size_t>(k)].y += dy;
    // Residuals are taken from the photo points, so these must be computed again after the pixel
    // position changes, or the shift would have no effect.
    im.ComputePhotoPoints(true);
}

// The search is for an exact part of the text, tabs, padding and line ends included, so a change
// of layout fails the tests as well as a change of value.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(BundleDat, ExactImagesListNoPointAndJudgeOk) {
    const COrientation o = ExactOrientation(3);
    // In order: the adjustment's result (1 for success), the pixel sizes in x and y in
    // millimetres, the number of warning points, and the mean RMS that the overall judgement uses.
    CBundleDatInput in{1, 0.006, 0.006, 2, 0.1};
    std::string text;
    CPassJudge judge;
    ASSERT_TRUE(FormatBundleDat(o, in, text, judge));
    // The 60 characters are the title with its blank line (27), the image count line (22) and the
    // first 11 of the next line.
    EXPECT_EQ(text.substr(0, 60),
              "Bundle Adjustment Results\n\n3 // Number of Images\n"
              "IMG00 // Nu");
    EXPECT_TRUE(Has(text, "IMG02 // Number of Images[ 3 ]\n"));
    // The RMS lines follow the column heading after one blank line, which proves that no point was
    // listed in between.
    EXPECT_TRUE(Has(text, "\nIMG01 // Image Name[ 2 ]\n" +
                              FormatText("%d", static_cast<int>(o.images[1].imagePoints.size())) +
                              " // Number of Image Coordinates\nPointName  Image Coordinate's "
                              "Residuals\n      dx[pixel]  dy[pixel]\n\n0.000000 // RMS in One "
                              "Image[ um ]\n0.000000 // RMS in One Image[ pixel ]\nOK // Judge by "
                              "One image\n"))
        << text;
    EXPECT_TRUE(Has(text,
                    "\n2 // Number of Warning Points by Adjustment\n"
                    "\nBundle Adjustment\nOK\n\nResult of Camera Calibration\nOK\n"));
    EXPECT_EQ(judge.badPoint, 0);
    EXPECT_EQ(judge.resultState, kStateOk);
    // A worst residual is reported even when no point is bad; the upper bound leaves room for
    // rounding.
    EXPECT_GE(judge.worstResidual, 0.0);
    EXPECT_LT(judge.worstResidual, 1e-6);
}

TEST(BundleDat, ListsResidualsOfOnePixelAndFindsTheWorstPoint) {
    COrientation o = ExactOrientation(3);
    // Listing looks at each component, but the worst point is found by length. The shift (0.6,
    // 0.9) has no component of 1 pixel, yet its length sqrt(0.36 + 0.81) = 1.08 exceeds the 1.01
    // of the listed point.
    Displace(o, 1, 17, -1.01, 0.0);  // listed: |dx| >= 1
    Displace(o, 1, 18, 0.0, 0.99);   // not listed
    Displace(o, 2, 5, 0.6, 0.9);     // not listed, but the largest residual
    CBundleDatInput in{1, 0.0055, 0.0045, 0, 0.1};
    std::string text;
    CPassJudge judge;
    ASSERT_TRUE(FormatBundleDat(o, in, text, judge));
    const std::string name17 = o.images[1].imagePoints[17].name;
    // The untouched component is a tiny rounding remainder of either sign, so both "0.00" and
    // "-0.00" are accepted.
    EXPECT_TRUE(Has(text, FormatText("%6s ", name17.c_str()) + "  -1.01    0.00\n") ||
                Has(text, FormatText("%6s ", name17.c_str()) + "  -1.01   -0.00\n"))
        << text;
    EXPECT_FALSE(Has(text, FormatText("%6s ", o.images[1].imagePoints[18].name.c_str())));
    EXPECT_FALSE(Has(text, FormatText("%6s ", o.images[2].imagePoints[5].name.c_str())));
    EXPECT_EQ(judge.worstImage, 2);
    EXPECT_EQ(judge.worstPoint, 5);
    // The tolerance is wide because a shift in pixels gives only about the same residual.
    EXPECT_NEAR(judge.worstResidual, std::hypot(0.6, 0.9), 0.01);
    // The micrometre RMS takes the mean of the document's two pixel sizes: 5 um.
    double rms = 0.0;
    // With sizes 0.0055 and 0.0045 mm the mean is 0.005 mm, hence the factor 5.0 from pixels to
    // micrometres. The image is still judged OK although two of its points are off by about one
    // pixel.
    ASSERT_TRUE(ImageRms(o, 1, rms));
    EXPECT_TRUE(Has(text, FormatText("\n%lf // RMS in One Image[ um ]\n%lf // RMS in One "
                                     "Image[ pixel ]\nOK",
                                     rms * 5.0, rms)))
        << text;
}

TEST(BundleDat, OverallJudgeByAdjustmentImagesAndMeanRms) {
    // A failed adjustment takes precedence over a bad image in the adjustment line. The mean RMS
    // does not touch that line: above its limit of 0.25, which itself still passes, it turns just
    // the calibration result to NG.
    struct Case {
        const char* what;
        int bundleResult;
        bool ngImage;
        double meanRms;
        const char* adjustment;
        const char* calibration;
    } cases[] = {
        {"all well", 1, false, 0.2, "OK", "OK"},
        {"mean RMS at the limit", 1, false, 0.25, "OK", "OK"},
        {"mean RMS above the limit", 1, false, 0.2500001, "OK", "NG"},
        {"an image NG", 1, true, 0.2, "Exist Bad Point's", "NG"},
        {"adjustment failed", 0, false, 0.2, "NG", "NG"},
        {"adjustment failed, image NG", 0, true, 0.2, "NG", "NG"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh exact data set, so the displaced points of one case do not
        // reach the next.
        COrientation o = ExactOrientation(2);
        // Forty points are moved by about 2.24 pixels each so that the RMS of the whole image
        // fails; single shifts of about one pixel left an image OK in the test above.
        if (c.ngImage)
            for (int k = 0; k < 40; ++k)
                Displace(o, 0, k, 2.0, 1.0);
        std::string text;
        CPassJudge judge;
        ASSERT_TRUE(FormatBundleDat(o, CBundleDatInput{c.bundleResult, 0.006, 0.006, 0, c.meanRms},
                                    text, judge))
            << c.what;
        EXPECT_TRUE(Has(text, std::string("\nBundle Adjustment\n") + c.adjustment +
                                  "\n\nResult of Camera Calibration\n" + c.calibration + "\n"))
            << c.what << "\n"
            << text;
        const bool ok = std::string(c.calibration) == "OK";
        // The bad point mark follows the overall calibration result, so it is 1 even when the mean
        // RMS is the sole reason for NG.
        EXPECT_EQ(judge.badPoint, ok ? 0 : 1) << c.what;
        EXPECT_EQ(judge.resultState, ok ? kStateOk : kStateNg) << c.what;
        EXPECT_EQ(Has(text, "NG // Judge by One image"), c.ngImage) << c.what;
    }
}

TEST(BundleDat, RefusesOneImageAndReportsAFolderItCannotWrite) {
    platform::RecordingPrompts prompts;
    CPassJudge judge;
    // An arbitrary value serves as a marker here: if it is still there after the failed calls,
    // they left the judgement alone.
    judge.resultState = 7;
    std::string text;
    EXPECT_FALSE(FormatBundleDat(ExactOrientation(1), CBundleDatInput{1, 0.006, 0.006, 0, 0.1},
                                 text, judge));
    EXPECT_FALSE(WriteBundleDat("/nonexistent/folder/", ExactOrientation(2),
                                CBundleDatInput{1, 0.006, 0.006, 0, 0.1}, judge));
    // The single message belongs to the folder that cannot be written. Refusing one image returns
    // false without a message.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "[/nonexistent/folder/Bundle.dat] Cannot open file.");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Warning);
    EXPECT_EQ(judge.resultState, 7);  // no judgement without the file

    platform::ScopedTempFolder dir("lfdat");
    EXPECT_TRUE(WriteBundleDat(dir.path(), ExactOrientation(2),
                               CBundleDatInput{1, 0.006, 0.006, 0, 0.1}, judge));
    EXPECT_EQ(judge.resultState, kStateOk);
    const std::string bytes = testsupport::ReadFileBytes(dir / "Bundle.dat");
    // The file has CR LF line ends although the formatted text uses bare newlines: 25 characters
    // of title and two line ends of two bytes make 29.
    EXPECT_EQ(bytes.substr(0, 29), "Bundle Adjustment Results\r\n\r\n");
}

TEST(BundleResult, ReportsTheAdjustmentAndStoresTheResultValues) {
    COrientation o = ExactOrientation(3);
    // Control residuals of 0.3 mm in X at one point, image residuals of one image.
    o.points[0].x += 0.3;
    // The shift goes to image 0 so that the image RMS values differ, which gives the mean checked
    // at the end something to average.
    Displace(o, 0, 3, 0.8, 0.0);
    CResultValues values = kNoResultValues;
    values[0] = 0.01;
    std::string text;
    ASSERT_TRUE(FormatBundleResult(o, "Demo", values, text));
    EXPECT_EQ(text.substr(0, 58),
              "////////////////////////////////////////////////////////\n"
              "/");
    EXPECT_TRUE(Has(text, "//             Bundle Adjustment Results              //\n"));
    EXPECT_TRUE(Has(text,
                    "Project Name\tDemo\n\n\n[ Control Points ]\n\n"
                    "\tAccuracy [m]   \t0.00001\t0.00001\t0.00001\n\n"
                    "\tControl Point Coordinates\n"
                    "\tPointName           \tX[m]           \tY[m]           \tZ[m]           \n"
                    "\tP000      \t       -0.13500\t       -0.13500\t        0.00000\n"))
        << text.substr(0, 800);
    EXPECT_TRUE(Has(text,
                    "\tNumber of Control Points\t100\n\n\n[ Known Length ]\n\n"
                    "\tNumber of Known Length\t0\n\n\n[ Camera Parameters ]\n\n"
                    "Number of Cameras\t1\n\nCamera 1\n"
                    "\tCamera Name              \tCameraInit\n"
                    "\tCameraType               \tDigital Camera      \n"
                    "\tFocal Length [mm]        \t16.000000\n"));
    EXPECT_TRUE(Has(text,
                    "\n\tDistortion Parameters\n\tK1\t-6.000000e-05\n\tK2\t1.500000e-07\n"
                    "\tP1\t2.000000e-05\n\tP2\t-1.500000e-05\n\n\n[ Image Parameters ]\n"));
    EXPECT_TRUE(Has(text,
                    "\tWidth [pixels]      \t4000\n\tHeight [pixels]     \t3000\n"
                    "\tx Resolution [mm]   \t0.006000\n"));
    EXPECT_TRUE(Has(text, "\tRMS [pixel]\t"));
    EXPECT_TRUE(Has(text, "\tStandard Deviation [m]\t"));
    // The data set is in millimetres and the report in metres, so the 0.3 mm shift appears as
    // 0.0003000 in X.
    EXPECT_TRUE(Has(text, "\tMaximum Residuals [m]\t 0.0003000\t 0.0000000\t 0.0000000\n"))
        << text.substr(text.find("Maximum"), 80);
    EXPECT_TRUE(
        Has(text, "\tNumber of Calculated Coordinates\t100\n\tNumber of Control Points\t100\n"));
    EXPECT_TRUE(Has(text, "[ Camera Locations ]\n\n\tCamera Positions and Angles\n"));
    EXPECT_TRUE(Has(text, "\tIMG00     \t      0.0000000\t      0.0000000\t      0.2900000\t"));

    EXPECT_EQ(values[0], 0.01);  // the adjustment's own values stay
    // One point of 100 is off by 0.3 mm, so the RMS in X is 0.3 / 10 = 0.03 mm. Y and Z are near
    // zero, and entry 7, the mean of the three axes, comes to about 0.01.
    EXPECT_NEAR(values[4], 0.3 / std::sqrt(100.0), 1e-9);
    EXPECT_NEAR(values[5], 0.0, 1e-9);
    EXPECT_NEAR(values[7], (values[4] + values[5] + values[6]) / 3.0, 1e-12);
    // The stored image value is the plain mean of the RMS values of the images, not one RMS taken
    // over all points together.
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        double rms = 0.0;
        ASSERT_TRUE(ImageRms(o, i, rms));
        sum += rms;
    }
    EXPECT_NEAR(values[kResultImageRms], sum / 3.0, 1e-12);
}

TEST(BundleResult, NoControlPointKeepsTheControlValues) {
    COrientation o = ExactOrientation(2);
    for (CXYZ& c : o.controlPoints)
        c.name = "X" + c.name;  // the measured points match no control point
    // The table has to be built again after the renaming, because the one from ExactOrientation
    // was made while the names still matched.
    o.BuildPointTable();
    CResultValues values = kNoResultValues;
    values[4] = 1.5;
    std::string text;
    ASSERT_TRUE(FormatBundleResult(o, "Demo", values, text));
    EXPECT_FALSE(Has(text, "Standard Deviation"));
    EXPECT_FALSE(Has(text, "Maximum Residuals"));
    EXPECT_TRUE(Has(text, "\tNumber of Control Points\t0\n\n\n[ Camera Locations ]"));
    // The marker 1.5 and the initial -1.0 both survive: without control points the control entries
    // are left as they were, not set to zero.
    EXPECT_EQ(values[4], 1.5);
    EXPECT_EQ(values[7], -1.0);
}

TEST(BundleResult, WritesNothingWhenTheDataSetIsIncomplete) {
    platform::ScopedTempFolder dir("lfres");
    COrientation o = ExactOrientation(2);
    // Without its per-image entries the data set counts as incomplete.
    o.dlts.clear();
    CResultValues values = kNoResultValues;
    std::string text;
    EXPECT_FALSE(FormatBundleResult(o, "Demo", values, text));
    // The outcome is read from the values and from the folder: neither may change when the report
    // cannot be formed.
    WriteBundleResult(dir.path(), o, "Demo", values);
    EXPECT_EQ(values, kNoResultValues);
    EXPECT_FALSE(platform::PathExists(dir / "BundleResult.txt"));

    o = ExactOrientation(2);
    WriteBundleResult(dir.path(), o, "Demo", values);
    EXPECT_TRUE(platform::PathExists(dir / "BundleResult.txt"));
    EXPECT_NEAR(values[kResultImageRms], 0.0, 1e-6);
    // A report that cannot be written is skipped without a message, the values kept.
    platform::RecordingPrompts prompts;
    CResultValues kept = kNoResultValues;
    WriteBundleResult("/nonexistent/folder/", o, "Demo", kept);
    EXPECT_EQ(kept, kNoResultValues);
    // This differs from Bundle.dat, where a folder that cannot be written brings up a warning.
    EXPECT_TRUE(prompts.shown().empty());
}

// On a full disk the old report stays, the values are kept and the message says why.
TEST(BundleResult, AFullDiskKeepsTheOldReportAndSaysWhy) {
    platform::ScopedTempFolder dir("lfres");
    const std::string path = dir / "BundleResult.txt";
    testsupport::WriteFileBytes(path, "the earlier report");
    const COrientation o = ExactOrientation(2);
    platform::RecordingPrompts prompts;
    CResultValues kept = kNoResultValues;
    {
        // The fault is confined to this block, so the old report is written before it starts and
        // read back after it has ended.
        testsupport::FileFaults faults;
        // The first write below the folder fails with ENOSPC, the system's error for a full disk.
        faults.FailNth(platform::file_faults::Op::Write, 1, ENOSPC, dir.path());
        WriteBundleResult(dir.path(), o, "Demo", kept);
    }
    // The new values count only together with a stored report, so the caller keeps its own after
    // the failed write.
    EXPECT_EQ(kept, kNoResultValues);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "the earlier report");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.shown()[0].text.find(path), std::string::npos) << prompts.shown()[0].text;
    EXPECT_NE(prompts.shown()[0].text.find("Disk full"), std::string::npos);
}

TEST(CameraFile, WrittenFromTheFirstImageWithTheProjectsModelAndPixelSize) {
    platform::ScopedTempFolder dir("lfcmr");
    const COrientation o = ExactOrientation(2);
    // Model and pixel sizes are taken from the arguments, while focal length and distortion terms
    // come from the orientation. The sizes differ from the 0.006 of the data set so that a mix-up
    // would show.
    ASSERT_TRUE(WriteCalibrationCameraFile(dir / "Demo.cmr", o, 2, 0.0055, 0.0045));
    const std::string bytes = testsupport::ReadFileBytes(dir / "Demo.cmr");
    EXPECT_EQ(bytes.substr(0, 27), "16.000000 // Focal Length\r\n");
    EXPECT_TRUE(Has(bytes,
                    "\r\n2.000000e-05 // p1\r\n-1.500000e-05 // p2\r\n"
                    "0.005500 // X Resolution\r\n0.004500 // Y Resolution\r\n"
                    "0 // Number of Fiducial Marks\r\n"));
    // Writing again replaces the file.
    ASSERT_TRUE(WriteCalibrationCameraFile(dir / "Demo.cmr", o, 1, 0.0055, 0.0045));
    // The model number changes from 2 to 1 between the two calls, which tells the new content from
    // the old.
    EXPECT_TRUE(Has(testsupport::ReadFileBytes(dir / "Demo.cmr"), "1 // Distortion Model\r\n"));

    platform::RecordingPrompts prompts;
    EXPECT_FALSE(WriteCalibrationCameraFile("/nonexistent/Demo.cmr", o, 2, 0.0055, 0.0045));
    ASSERT_EQ(prompts.shown().size(), 1u);
    // A camera file that cannot be opened is reported to the user, and the false result lets the
    // caller stop.
    EXPECT_EQ(prompts.shown()[0].text, "[/nonexistent/Demo.cmr] Cannot open file.");
}

TEST(ResultTexts, JudgeMessageAndNumberFormatsByState) {
    struct Case {
        int state;
        const char* judge;
        const char* message;
    } cases[] = {
        {kStateNotCalculated, " -", "Calibration is not completed."},
        {kStateCancelled, " -", "Calibration is not completed."},
        {kStateOk, "OK", "Camera calibration succeeded."},
        {kStateNg, "NG", "Please take pictures again and retry analysis."},
    };
    // An earlier pass's values still show after a cancel.
    const CResultValues values = {-1.0, 0.0, 1e-5, 12.34567, -1.00001, 0.00005, 3.0, -0.5, 0.25};
    for (const Case& c : cases) {
        CResultTexts t;
        ASSERT_TRUE(MakeResultTexts(c.state, values, t)) << c.state;
        EXPECT_EQ(t.judge, c.judge);
        EXPECT_EQ(t.message, c.message);
        // Exactly -1.0 means no value and shows as a dash. Other negative numbers are printed:
        // -1.00001 rounds to "-1.0000" and -0.5 stays a number. Small values round as usual, 1e-5
        // to "0.0000" and 0.00005 to "0.0001". The state has no influence on these texts.
        EXPECT_EQ(t.values,
                  (std::array<std::string, 9>{" -", "0.0000", "0.0000", "12.3457", "-1.0000",
                                              "0.0001", "3.0000", "-0.5000", "0.2500"}));
    }
    CResultTexts none;
    // State 3 is not in the table above: the function returns false and leaves the judge text
    // empty.
    EXPECT_FALSE(MakeResultTexts(3, values, none));
    EXPECT_TRUE(none.judge.empty());
}

}  // namespace
}  // namespace lensfit::testing
