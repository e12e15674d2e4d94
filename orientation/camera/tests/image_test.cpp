// An image's coordinate conversions in pixel and fiducial mode, ground to photo by collinearity,
// and its exterior orientation and point files: round trips, the files Lensfit writes, variants
// and failures.
#include "orientation/camera/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/geometry/angles.h"
#include "image/raster/dib.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::Crlf;
using testsupport::FixturePath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The principal point (12, 8) mm at 0.005 mm per pixel falls on pixel (2400, 1600), the centre
// that the expected values below are worked from. The fiducial flag keeps its default, so
// conversions on this image need no fit.
CImage PixelModeImage() {
    CImage img;
    img.pixelSize.Set(0.005, 0.005, 0.0);
    img.camera.principalPoint.Set(12.0, 8.0, 0.0);
    img.camera.focalLength = 24.0;
    return img;
}

// A fiducial-mode image whose four marks were measured in a scan turned by 0.5 degrees and
// shifted.
CImage FiducialModeImage(int marks) {
    CImage img;
    img.pixelSize.Set(0.01, 0.01, 0.0);
    img.camera.fiducialFlag = 1;
    img.camera.principalPoint.Set(0.02, -0.01, 0.0);
    // The calibrated marks are the corners of a 100 mm square about the origin, F1 to F4 starting
    // at (-50, 50).
    const double calibrated[4][2] = {{-50.0, 50.0}, {50.0, 50.0}, {50.0, -50.0}, {-50.0, -50.0}};
    const double t = 0.5 * kPi / 180;
    // The camera gets all four calibrated marks, while the image gets just the first `marks`
    // measured ones. The shared names F1 to F4 pair them, so `marks` is also the number of pairs a
    // fit can use.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "F" + std::to_string(i + 1);
        img.camera.fiducialMarks.emplace_back(name, calibrated[i][0], calibrated[i][1], 0.0);
        // Scanned mm = R(t) calibrated + (60, -60); pixels = (mm x, -mm y) / 0.01.
        const double X = std::cos(t) * calibrated[i][0] - std::sin(t) * calibrated[i][1] + 60.0;
        // The shift by -60 keeps Y negative for the four marks, so the pixel row -Y / 0.01 comes
        // out positive. F1 scans to about (9.566, -10.438) mm, which is pixel (956.6, 1043.8).
        const double Y = std::sin(t) * calibrated[i][0] + std::cos(t) * calibrated[i][1] - 60.0;
        if (i < marks)
            img.fiducialMarks.emplace_back(name, X / 0.01, -Y / 0.01, 0.0);
    }
    // No fit is done here. The image leaves with its marks but without a transformation, and the
    // tests below rely on that start.
    return img;
}

// In pixel mode x = px * 0.005 - 12 and y = 8 - py * 0.005, since rows grow downwards and photo y
// grows upwards. Pixel (0, 0) gives (-12, 8) and (4800, 3200) gives (12, -8).
TEST(ImageTest, PixelModeConversionsAreExact) {
    const CImage img = PixelModeImage();
    const struct {
        double px, py, x, y;
    } cases[] = {{2400, 1600, 0.0, 0.0}, {0, 0, -12.0, 8.0}, {4800, 3200, 12.0, -8.0}};
    for (const auto& c : cases) {
        // The height 7 and the name "P" play no part in the conversion and must arrive unchanged
        // in the result.
        CXYZ pixel("P", c.px, c.py, 7.0);
        CXYZ photo;
        ASSERT_TRUE(img.PixelToPhoto(pixel, photo, false));
        // Compared for equality, not within a tolerance: rearranging the arithmetic so that the
        // last bit changes would fail here.
        EXPECT_EQ(photo.x, c.x);
        EXPECT_EQ(photo.y, c.y);
        EXPECT_EQ(photo.z, 7.0);
        EXPECT_EQ(photo.name, "P");
        CXYZ back;
        ASSERT_TRUE(img.PhotoToPixel(photo, back, false, 1e-9));
        EXPECT_EQ(back.x, c.px);
        EXPECT_EQ(back.y, c.py);
    }
}

TEST(ImageTest, ConversionsNeedAPixelSizeAndAFiducialFit) {
    CImage img = PixelModeImage();
    // One zero component is enough to refuse both directions, even though the y size is still
    // valid.
    img.pixelSize.x = 0.0;
    CXYZ p(10, 10, 0), out;
    EXPECT_FALSE(img.PixelToPhoto(p, out, false));
    EXPECT_FALSE(img.PhotoToPixel(p, out, false, 1e-6));
    // A negative size is refused like a zero one; the downward row direction belongs to the
    // conversion and not to the sign of the pixel size.
    img.pixelSize.Set(0.005, -0.005, 0.0);
    EXPECT_FALSE(img.PixelToPhoto(p, out, false));

    // All four marks are present, yet both conversions fail: they do not fit on demand.
    // FitFiducialTransform or ComputePhotoPoints has to run first.
    CImage fid = FiducialModeImage(4);
    EXPECT_EQ(fid.transformKind, CImage::kNoTransform);
    EXPECT_FALSE(fid.PixelToPhoto(p, out, false));
    EXPECT_FALSE(fid.PhotoToPixel(p, out, false, 1e-6));
}

// The number of matched marks picks the transformation: three or four pairs give an affine one,
// two pairs fall back to a similarity, and a single pair, tested after the loop, gives none.
TEST(ImageTest, FiducialTransformationsFollowTheMarks) {
    const struct {
        int marks;
        int wantKind;
    } cases[] = {{4, CImage::kAffineTransform},
                 {3, CImage::kAffineTransform},
                 {2, CImage::kSimilarityTransform}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        CImage img = FiducialModeImage(c.marks);
        // Distortion is set before the first conversion so that the same image can show both
        // results: without it in ComputePhotoPoints(false), and with it in the round trip further
        // down.
        img.camera.distortion.SetType(2);
        img.camera.distortion.coef[0] = 1.5e-5;
        img.camera.distortion.coef[2] = 2e-6;
        // The calibrated mark F1 (-50, 50) lies at this pixel of the scan.
        const double t = 0.5 * kPi / 180;
        const CXYZ pixel("p", (std::cos(t) * -50 - std::sin(t) * 50 + 60) / 0.01,
                         -(std::sin(t) * -50 + std::cos(t) * 50 - 60) / 0.01, 0.0);
        img.imagePoints = {pixel};
        // No fit was called before, so ComputePhotoPoints must do it itself and leave the chosen
        // kind in transformKind.
        ASSERT_TRUE(img.ComputePhotoPoints(false));
        EXPECT_EQ(img.transformKind, c.wantKind);
        ASSERT_EQ(img.photoPoints.size(), 1u);
        // Photo coordinates are relative to the principal point (0.02, -0.01), so the mark at
        // (-50, 50) becomes (-50 - 0.02, 50 + 0.01) = (-50.02, 50.01).
        EXPECT_NEAR(img.photoPoints[0].x, -50.02, 1e-9);
        EXPECT_NEAR(img.photoPoints[0].y, 50.01, 1e-9);

        // With distortion the way back searches the measured point.
        CXYZ photo, back;
        ASSERT_TRUE(img.PixelToPhoto(pixel, photo, true));
        // The distortion must move the point by more than 0.01 mm. Without this check the round
        // trip could pass with a correction that does nothing.
        EXPECT_GT(std::hypot(photo.x - img.photoPoints[0].x, photo.y - img.photoPoints[0].y), 0.01);
        ASSERT_TRUE(img.PhotoToPixel(photo, back, true, 1e-7));
        // The way back is found by a search and so is not exact. The bound of 1e-4 pixel is 1e-6
        // mm at this pixel size.
        EXPECT_NEAR(back.x, pixel.x, 1e-4);
        EXPECT_NEAR(back.y, pixel.y, 1e-4);
    }

    // One pair gives two equations, too few for the four unknowns of a similarity. The failure
    // must also leave transformKind at kNoTransform, so that later conversions still refuse.
    CImage one = FiducialModeImage(1);
    one.imagePoints = {CXYZ("p", 1, 1, 0)};
    one.photoPoints = {CXYZ()};
    EXPECT_FALSE(one.ComputePhotoPoints(false));
    EXPECT_EQ(one.transformKind, CImage::kNoTransform);
    EXPECT_FALSE(one.FitFiducialTransform(3));

    // In pixel mode there is nothing to fit, which counts as success. A true result therefore does
    // not mean that a transformation exists; transformKind tells that.
    CImage pixelMode = PixelModeImage();
    EXPECT_TRUE(pixelMode.FitFiducialTransform(CImage::kAffineTransform));
    EXPECT_EQ(pixelMode.transformKind, CImage::kNoTransform);
}

TEST(ImageTest, PixelModeWithDistortionRoundTrips) {
    CImage img = PixelModeImage();
    img.camera.distortion.SetType(1);
    img.camera.distortion.coef[0] = -2e-4;
    img.camera.distortion.coef[1] = 3e-7;
    // The grid reaches from the corner pixel (0, 0), at photo (-12, 8) and about 14.4 mm from the
    // principal point, to the opposite edge, so the search is tried where the radius is largest.
    // Column 2400 adds points with photo x = 0.
    for (double px : {0.0, 1000.0, 2400.0, 4799.0}) {
        for (double py : {0.0, 800.0, 3199.0}) {
            CXYZ photo, back;
            // Both directions get the same distortion flag; the pixel would not come back if just
            // one of them applied the correction.
            ASSERT_TRUE(img.PixelToPhoto(CXYZ(px, py, 0), photo, true));
            ASSERT_TRUE(img.PhotoToPixel(photo, back, true, 1e-7));
            EXPECT_NEAR(back.x, px, 1e-4);
            EXPECT_NEAR(back.y, py, 1e-4);
        }
    }
}

TEST(ImageTest, GroundToPhotoFollowsTheCollinearity) {
    CImage img = PixelModeImage();
    // The projection centre is in metres while ground points are in millimetres, so 10.0 here
    // matches 10000.0 in the point below. The angles are in radians.
    img.center.Set(10.0, 20.0, 5.0);
    img.angles.Set(0.1, -0.2, 3.0);
    // Angles and matrix are separate fields, so the matrix is filled from the angles explicitly.
    img.rotation.FromAngles(kRotXYZ, img.angles);
    // A point 100 m along the camera axis: (0, 0, -1) in the camera frame.
    CRot back = img.rotation;
    // The matrix turns ground vectors into the camera frame. Its transpose is its inverse and
    // turns the camera axis back into ground directions.
    back.Transpose();
    double ax, ay, az;
    back.Transform(0, 0, -100000.0, ax, ay, az);
    CXYZ onAxis("A", 10000.0 + ax, 20000.0 + ay, 5000.0 + az), photo;
    ASSERT_TRUE(img.GroundToPhoto(onAxis, photo));
    // A point on the camera axis must land on the photo origin whatever the angles are. This
    // catches a transposed matrix or a mix-up of metres and millimetres.
    EXPECT_NEAR(photo.x, 0.0, 1e-12);
    EXPECT_NEAR(photo.y, 0.0, 1e-12);
    EXPECT_EQ(photo.z, 0.0);
    EXPECT_EQ(photo.name, "A");

    // Camera level at the origin looking down: ground (1, 2, -100) m is at photo
    // -24 * (1000, 2000) / -100000 mm, that is pixel (2400 + 48, 1600 - 96).
    CImage level = PixelModeImage();
    // This case rests on the defaults of the image: a centre at zero and a rotation that leaves
    // vectors unchanged.
    ASSERT_TRUE(level.GroundToPhoto(CXYZ(1000.0, 2000.0, -100000.0), photo));
    EXPECT_DOUBLE_EQ(photo.x, 0.24);
    EXPECT_DOUBLE_EQ(photo.y, 0.48);
    CXYZ pixel;
    ASSERT_TRUE(level.PhotoToPixel(photo, pixel, false, 1e-9));
    EXPECT_DOUBLE_EQ(pixel.x, 2448.0);
    EXPECT_DOUBLE_EQ(pixel.y, 1504.0);
}

// GoogleTest builds a new fixture object for each test, so files and recorded prompts do not carry
// over from one test to the next. Within a test they do, which matters for the loops over cases.
class ImageFileTest : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"img"};
    platform::RecordingPrompts prompts_;
};

TEST_F(ImageFileTest, ExteriorOrientationFileRoundTrips) {
    CImage img;
    // The file keeps six decimals, so 4.0000004 is written as 4.000000 and read back as exactly
    // 4.0.
    img.center.Set(-12.5, 300.125, 4.0000004);
    img.angles.Set(0.1, -0.2, 3.0);
    img.rotation.FromAngles(kRotXYZ, img.angles);
    const std::string path = dir_ / "img1.ext";
    ASSERT_TRUE(img.WriteExtFile(path));
    // After the tag come the centre in metres and then omega, phi and kappa in degrees: 0.1 rad is
    // written as 5.729578 and 3.0 rad as 171.887339. Byte equality also fixes the CR LF line ends.
    EXPECT_EQ(ReadFileBytes(path), Crlf("QX3_EXT_FILEVER1.0\n-12.500000\n300.125000\n4.000000\n"
                                        "5.729578\n-11.459156\n171.887339\n"));
    CImage back;
    // Reading fills in the orientation but leaves this flag as it was; marking the image as
    // oriented is up to the caller.
    back.oriented = 0;
    ASSERT_TRUE(back.ReadExtFile(path));
    EXPECT_EQ(back.oriented, 0);
    EXPECT_EQ(back.center.x, -12.5);
    EXPECT_EQ(back.center.z, 4.0);
    // The matrix is not stored but rebuilt from the angles read. Six decimals of a degree round by
    // up to 5e-7 degrees, about 9e-9 rad, hence the bound of 1e-8 on the elements.
    const double r[9] = {img.rotation.r11, img.rotation.r12, img.rotation.r13,
                         img.rotation.r21, img.rotation.r22, img.rotation.r23,
                         img.rotation.r31, img.rotation.r32, img.rotation.r33};
    const double b[9] = {back.rotation.r11, back.rotation.r12, back.rotation.r13,
                         back.rotation.r21, back.rotation.r22, back.rotation.r23,
                         back.rotation.r31, back.rotation.r32, back.rotation.r33};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(b[i], r[i], 1e-8) << i;
    const std::string again = dir_ / "again.ext";
    ASSERT_TRUE(back.WriteExtFile(again));
    // Only the first write rounds. Writing the values that were read gives the same bytes, so
    // repeated saving does not drift.
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(path));
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_FALSE(img.WriteExtFile(""));
}

TEST_F(ImageFileTest, ExteriorOrientationFileFailures) {
    const std::string values = "1.0\n2.0\n3.0\n10.0\n20.0\n30.0\n";
    // Only a file without any line and a wrong tag show a message. Missing, blank or unreadable
    // values fail silently, and lines after the sixth value are ignored.
    const struct {
        const char* label;
        std::string text;
        bool ok;
        const char* message;  // expected message start, or nullptr
    } cases[] = {
        {"tag with a trailing blank", "QX3_EXT_FILEVER1.0 \n" + values, true, nullptr},
        {"LF line ends and a trailing blank line", "QX3_EXT_FILEVER1.0\n" + values + "\n", true,
         nullptr},
        {"no line at all", "", false, "Failed to read file."},
        {"tag in lower case", "qx3_ext_filever1.0\n" + values, false, "Different file version."},
        {"other tag", "QX3_REL_FILEVER1.0\n" + values, false, "Different file version."},
        {"ends after Z0", "QX3_EXT_FILEVER1.0\n1.0\n2.0\n3.0\n", false, nullptr},
        {"blank phi", "QX3_EXT_FILEVER1.0\n1.0\n2.0\n3.0\n10.0\n \n30.0\n", false, nullptr},
        {"text in place of Y0", "QX3_EXT_FILEVER1.0\n1.0\nY\n3.0\n10.0\n20.0\n30.0\n", false,
         nullptr},
        {"lines after the sixth value", "QX3_EXT_FILEVER1.0\n" + values + "40.0\nnote\n", true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder is shared by the cases, so without this a message from an earlier case
        // would be counted again.
        prompts_.Clear();
        const std::string path = dir_ / "case.ext";
        // The label decides the line ends: an accepted case with "LF" in its label is written as
        // it stands, the others with CR LF. Renaming a label or adding one with these letters
        // changes what is tested.
        WriteFileBytes(path, c.ok && std::string(c.label).find("LF") != std::string::npos
                                 ? c.text
                                 : Crlf(c.text));
        CImage img;
        // Values that differ from those in the files, so that a failed read which had already
        // stored part of its input would show.
        img.center.Set(7, 8, 9);
        img.angles.Set(0.5, 0.25, 0.125);
        const CRot before = img.rotation;
        EXPECT_EQ(img.ReadExtFile(path), c.ok);
        if (c.ok) {
            EXPECT_EQ(img.center.x, 1.0);
            EXPECT_EQ(img.angles.kappa, 30.0 * kPi / 180.0);
        } else {
            // A failed read changes nothing, even when the centre was read completely before the
            // file ended. The values may be stored only after the sixth one has been parsed.
            EXPECT_EQ(img.center.x, 7.0);
            EXPECT_EQ(img.angles.omega, 0.5);
            EXPECT_EQ(img.rotation.r12, before.r12);
        }
        if (c.message) {
            ASSERT_EQ(prompts_.shown().size(), 1u);
            EXPECT_EQ(prompts_.shown()[0].text, "'" + path + "'\n" + c.message);
        } else {
            EXPECT_TRUE(prompts_.shown().empty());
        }
    }
}

TEST_F(ImageFileTest, PointFileRoundTrips) {
    CImage img;
    img.fileName = "IMG_0042.JPG";
    img.width = 6000;
    img.height = 4000;
    // These fractions are sums of powers of two (980.9375 is 980 + 15/16), so text and back gives
    // the same double and the checks below can ask for equality.
    img.imagePoints = {CXYZ("101", 12.5, 3999.25, 0), CXYZ("P7", 1530.0625, 980.9375, 0)};
    img.fiducialMarks = {CXYZ("F1", 10.25, 12.5, 0)};
    const std::string path = dir_ / "IMG_0042.swc";
    ASSERT_TRUE(img.WritePointFile(path));
    // Each coordinate is right-aligned in 21 columns with ten decimals, directly after the
    // unpadded name; a longer name therefore shifts its line. The height of a point is not stored.
    EXPECT_EQ(ReadFileBytes(path), Crlf("IMG_0042.JPG\n6000 4000\n2\n"
                                        "101        12.5000000000      3999.2500000000\n"
                                        "P7      1530.0625000000       980.9375000000\n"
                                        "1\n"
                                        "F1        10.2500000000        12.5000000000\n"));
    CImage back;
    back.camera.focalLength = 50.0;  // reading starts from a reset record
    ASSERT_TRUE(back.ReadPointFile(path));
    EXPECT_EQ(back.camera.focalLength, 0.0);
    // The name is not in the file. It comes from the stored image file name without its extension.
    EXPECT_EQ(back.name, "IMG_0042");
    EXPECT_EQ(back.fileName, "IMG_0042.JPG");
    ASSERT_EQ(back.imagePoints.size(), 2u);
    EXPECT_EQ(back.imagePoints[1].name, "P7");
    EXPECT_EQ(back.imagePoints[1].y, 980.9375);
    ASSERT_EQ(back.fiducialMarks.size(), 1u);
    EXPECT_EQ(back.fiducialMarks[0].x, 10.25);
    const std::string again = dir_ / "again.swc";
    ASSERT_TRUE(back.WritePointFile(again));
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(path));
    EXPECT_FALSE(back.WritePointFile(""));
}

// The stored paths use backslashes in two fixtures and forward slashes in the third. The name must
// be the last part without extension for both, while fileName keeps the path as written.
TEST_F(ImageFileTest, ReadsThePointFilesOfLensfit) {
    const struct {
        const char* file;
        const char* name;
        const char* fileName;
        std::vector<std::string> points;
        double lastX, lastY;
        size_t marks;
    } cases[] = {
        {"swc/calibration_form.swc",
         "IMG_0001",
         "C:\\LensfitSuite Projects\\Demo\\IMG_0001.JPG",
         {"1", "2", "3", "101", "102"},
         812.345678,
         501.25,
         0},
        {"swc/calibration_form_blanks.swc",
         "IMG_0001",
         "C:\\LensfitSuite Projects\\Demo\\IMG_0001.JPG",
         {"1", "2", "3", "101", "102"},
         812.345678,
         501.25,
         0},
        {"swc/orientation_form.swc",
         "scan_042",
         "/data/project/scan_042.tif",
         {"12", "P7", "1001"},
         3.5,
         2047.0,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CImage img;
        ASSERT_TRUE(img.ReadPointFile(FixturePath(c.file)));
        EXPECT_EQ(img.name, c.name);
        EXPECT_EQ(img.fileName, c.fileName);
        EXPECT_EQ(img.width, 3072);
        EXPECT_EQ(img.height, 2048);
        ASSERT_EQ(img.imagePoints.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ(img.imagePoints[i].name, c.points[i]);
        EXPECT_EQ(img.imagePoints.back().x, c.lastX);
        EXPECT_EQ(img.imagePoints.back().y, c.lastY);
        EXPECT_EQ(img.fiducialMarks.size(), c.marks);
    }
}

TEST_F(ImageFileTest, PointFileVariantsAndFailures) {
    const std::string head = "photo.jpg\n640 480\n2\nA 1.5 2.5\nB 3.5 4.5\n";
    // A missing mark section means no marks, but a count that is announced and not met is an
    // error. A line after the points that is not a count ends the reading: in "note after the
    // points" the two marks that follow are not picked up.
    const struct {
        const char* label;
        std::string text;
        bool ok;
        size_t marks;
    } cases[] = {
        {"no mark section", head, true, 0},
        {"blank line after the points", head + "\n", true, 0},
        {"zero marks", head + "0\n", true, 0},
        {"two marks", head + "2\nF1 1 2\nF2 3 4\n", true, 2},
        {"empty file", "", false, 0},
        {"no size line", "photo.jpg\n", false, 0},
        {"size with one number", "photo.jpg\n640\n0\n", false, 0},
        {"text in place of the count", "photo.jpg\n640 480\nn\n", false, 0},
        {"negative count", "photo.jpg\n640 480\n-1\n", false, 0},
        {"count announces 3, holds 2", "photo.jpg\n640 480\n3\nA 1.5 2.5\nB 3.5 4.5\n", false, 0},
        {"point without y", "photo.jpg\n640 480\n1\nA 1.5\n", false, 0},
        {"garbage coordinate", "photo.jpg\n640 480\n1\nA 1.5 y\n", false, 0},
        {"blank point line", "photo.jpg\n640 480\n1\n  \n", false, 0},
        {"marks announce 2, hold 1", head + "2\nF1 1 2\n", false, 0},
        // The announced lines are read and the rest is not.
        {"extra line after the marks", head + "1\nF1 1 2\nF2 3 4\n", true, 1},
        {"point line after the points", head + "C 5.5 6.5\n", true, 0},
        {"note after the points", head + "measured twice\n2\nF1 1 2\nF2 3 4\n", true, 0},
        {"note after the marks", head + "0\nchecked by K.\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir_ / "case.swc";
        WriteFileBytes(path, Crlf(c.text));
        CImage img;
        // This start content shows both outcomes: a good read replaces it, a failed one must leave
        // it untouched.
        img.name = "before";
        img.imagePoints = {CXYZ("Z", 9, 9, 0)};
        img.camera.focalLength = 50.0;
        EXPECT_EQ(img.ReadPointFile(path), c.ok);
        if (c.ok) {
            EXPECT_EQ(img.name, "photo");
            ASSERT_EQ(img.imagePoints.size(), 2u);
            EXPECT_EQ(img.imagePoints[1].x, 3.5);
            EXPECT_EQ(img.fiducialMarks.size(), c.marks);
        } else {
            EXPECT_EQ(img.name, "before");
            ASSERT_EQ(img.imagePoints.size(), 1u);
            EXPECT_EQ(img.imagePoints[0].name, "Z");
            // Even the camera survives a failed read, although a good read resets it. The reset
            // may therefore reach this record only once the whole file has been accepted.
            EXPECT_EQ(img.camera.focalLength, 50.0);
        }
    }

    // An empty first line names the record after the point file.
    const std::string path = dir_ / "untitled.swc";
    // With no image name the record takes the name of the point file, here "untitled", and
    // fileName stays empty.
    WriteFileBytes(path, Crlf("\n10 20\n0\n"));
    CImage img;
    ASSERT_TRUE(img.ReadPointFile(path));
    EXPECT_EQ(img.name, "untitled");
    EXPECT_EQ(img.fileName, "");
    EXPECT_FALSE(img.ReadPointFile(dir_ / "missing.swc"));
    // Covers all the cases above, as the recorder was not cleared: unlike a bad orientation file,
    // a bad or missing point file shows no message.
    EXPECT_TRUE(prompts_.shown().empty());
}

// The images below keep their default width and height, so WritePointFile has to look up the size
// in the image file. A size it cannot find is written as "0 0" and is not a failure.
TEST_F(ImageFileTest, UnsetSizeIsTakenFromTheImageBesideThePointFile) {
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(64, 48, 24, 0, false, 0));
    ASSERT_TRUE(dib.SaveJpeg(dir_ / "photo.JPG", 90));
    ASSERT_TRUE(dib.WriteBmp(dir_ / "scan.bmp"));
    {
        // The inner block ends the life of the file object before the loop below reads the image.
        platform::File tif(dir_ / "scan.tif",
                           platform::open_flags::kWrite | platform::open_flags::kCreate);
        ASSERT_TRUE(dib.WriteTiff(tif));
    }
    // Just the first four bytes of a PNG file: the image exists but holds no size that could be
    // read, which is a different case from missing.jpg.
    WriteFileBytes(dir_ / "other.png", "\x89PNG");
    const struct {
        const char* fileName;
        const char* sizeLine;
    } cases[] = {
        {"photo.JPG", "64 48"},
        {"scan.bmp", "64 48"},
        {"scan.tif", "64 48"},
        // A stored folder does not lead elsewhere: the image is looked for beside the file.
        {"C:\\cameras\\photo.JPG", "64 48"},
        {"../../photo.JPG", "64 48"},
        {"other.png", "0 0"},
        {"missing.jpg", "0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        CImage img;
        img.fileName = c.fileName;
        const std::string path = dir_ / "probe.swc";
        ASSERT_TRUE(img.WritePointFile(path));
        // The stored name is written unchanged, folder included; the folder is dropped only for
        // the lookup. The two zeros are the empty point and mark counts.
        EXPECT_EQ(ReadFileBytes(path),
                  Crlf(std::string(c.fileName) + "\n" + c.sizeLine + "\n0\n0\n"));
    }
}

}  // namespace
