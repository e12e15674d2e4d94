// Lensfit's image record: pixel and photo coordinates about the principal point, distortion
// both ways, fiducial marks and the shared point files.
#include "calib/core/image_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

using testsupport::FixturePath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A digital camera: pixels of 6 x 5 micrometres, principal point (15.3, 10.1) mm from the
// top-left corner of the sensor.
CImage DigitalImage() {
    // The sensor measures 30 x 20 mm. Unequal pixel sides and an off-centre principal point make a
    // swapped axis or a forgotten offset visible in the results.
    CImage image;
    image.width = 5000;
    image.height = 4000;
    image.SetPixelSize(0.006, 0.005);
    image.camera.principalPoint.x = 15.3;
    image.camera.principalPoint.y = 10.1;
    return image;
}

TEST(LensfitImage, PixelSizeAndBounds) {
    CImage image;
    EXPECT_EQ(image.pixelSize.x, 1.0);
    // Both sides must be positive, and a refused call leaves the size at 1.
    EXPECT_FALSE(image.SetPixelSize(0.0, 0.01));
    EXPECT_FALSE(image.SetPixelSize(0.01, -1.0));
    EXPECT_EQ(image.pixelSize.y, 1.0);
    // One inch is 25.4 mm, so 254 dpi gives 0.1 mm and 127 dpi gives 0.2 mm.
    ASSERT_TRUE(image.SetResolutionDpi(254.0, 127.0));
    EXPECT_DOUBLE_EQ(image.pixelSize.x, 0.1);
    EXPECT_DOUBLE_EQ(image.pixelSize.y, 0.2);
    EXPECT_FALSE(image.SetResolutionDpi(0.0, 100.0));
    image.width = 10;
    image.height = 5;
    // Zero is inside and the width and height are outside, so a 10 pixel row covers x from 0 up to
    // but not including 10.
    EXPECT_TRUE(image.IsInside(CXYZ(0, 0, 0)));
    EXPECT_TRUE(image.IsInside(CXYZ(9.99, 4.99, 0)));
    EXPECT_FALSE(image.IsInside(CXYZ(10, 0, 0)));
    EXPECT_FALSE(image.IsInside(CXYZ(0, -0.01, 0)));
}

// Photo x is u * px - x0 and photo y is y0 - v * py, because rows count downwards and photo y
// upwards. The far corner (5000, 4000) becomes (14.7, -9.9).
TEST(LensfitImage, PixelPhotoConversionsAboutThePrincipalPoint) {
    const CImage image = DigitalImage();
    const double px = 0.006, py = 0.005, x0 = 15.3, y0 = 10.1;
    struct Case {
        double u, v;  // pixels
        double x, y;  // mm
    } cases[] = {
        {x0 / px, y0 / py, 0.0, 0.0},      // the principal point
        {x0 / px, y0 / py + 1, 0.0, -py},  // one row below: y points up
        {x0 / px + 1, y0 / py, px, 0.0},   // one column right
        {0.0, 0.0, -x0, y0},               // the top-left corner
        {5000.0, 4000.0, 30.0 - x0, -(20.0 - y0)},
    };
    for (const auto& c : cases) {
        CXYZ pixel("P", c.u, c.v, 3.0);
        CXYZ photo;
        ASSERT_TRUE(image.PixelToPhoto(pixel, photo, false));
        EXPECT_NEAR(photo.x, c.x, 1e-12) << c.u << ", " << c.v;
        EXPECT_NEAR(photo.y, c.y, 1e-12) << c.u << ", " << c.v;
        EXPECT_EQ(photo.name, "P");
        EXPECT_EQ(photo.z, 3.0);
        // The way back starts from the computed photo point, so the pair of conversions is tested
        // as a round trip.
        CXYZ back;
        ASSERT_TRUE(image.PhotoToPixel(photo, back, false, 1e-9));
        EXPECT_NEAR(back.x, c.u, 1e-9);
        EXPECT_NEAR(back.y, c.v, 1e-9);
    }
    // The principal point itself comes out as photo (0, 0) and goes back to its pixel.
    CXYZ origin;
    ASSERT_TRUE(image.PhotoToPixel(CXYZ(0, 0, 0), origin, false, 1e-9));
    EXPECT_NEAR(origin.x, x0 / px, 1e-9);
    EXPECT_NEAR(origin.y, y0 / py, 1e-9);
}

// The correction is evaluated in millimetres about the principal point and added to the plain
// photo point. PhotoToPixel has to invert it by Undistort, which is where its tolerance matters.
TEST(LensfitImage, DistortionIsCorrectedAndAppliedBack) {
    CImage image = DigitalImage();
    image.camera.distortion.SetModel(2);
    image.camera.distortion.k = {-3e-4, 2e-6, 2e-5, -1e-5};
    for (double u : {0.0, 1000.0, 2550.0, 4999.0}) {
        for (double v : {0.0, 2020.0, 3999.0}) {
            CXYZ plain, corrected;
            ASSERT_TRUE(image.PixelToPhoto(CXYZ(u, v, 0), plain, false));
            ASSERT_TRUE(image.PixelToPhoto(CXYZ(u, v, 0), corrected, true));
            double dx, dy;
            image.camera.distortion.Compute(plain.x, plain.y, dx, dy);
            EXPECT_DOUBLE_EQ(corrected.x, plain.x + dx);
            EXPECT_DOUBLE_EQ(corrected.y, plain.y + dy);
            CXYZ back;
            ASSERT_TRUE(image.PhotoToPixel(corrected, back, true, 1e-9));
            // The inverse is accurate to 1e-9 mm, about 2e-7 of a 0.005 mm pixel, so the limit of
            // 1e-5 pixels leaves ample room.
            EXPECT_NEAR(back.x, u, 1e-5);
            EXPECT_NEAR(back.y, v, 1e-5);
        }
    }
    // An inversion that cannot meet its tolerance refuses the point.
    image.camera.distortion.SetModel(4);
    // With this coefficient x + dx is 0 for every x, so a photo point with x = 5 has no pixel.
    image.camera.distortion.k = {0, 0, -1, 0, 0, 0, 0, 0};
    CXYZ out("keep", 1, 2, 3);
    EXPECT_FALSE(image.PhotoToPixel(CXYZ(5, 2, 0), out, true, 1e-9));
    EXPECT_EQ(out.x, 1.0);
    // Point a can be inverted and b cannot. One failure empties the whole list, the old point
    // included, so a caller never sees a partly converted set.
    image.photoPoints = {CXYZ("a", 0.0, 0.0, 0), CXYZ("b", 5.0, 2.0, 0)};
    image.imagePoints = {CXYZ("old", 1, 1, 0)};
    EXPECT_FALSE(image.ComputePixelPoints(true, 1e-9));
    EXPECT_TRUE(image.imagePoints.empty());
}

TEST(LensfitImage, ConversionsRefuseBadPixelSizesAndModes) {
    // The sizes are written into the field directly because SetPixelSize would refuse them. Zero
    // in either axis and a negative value are each tried alone.
    for (auto [px, py] : {std::pair{0.0, 0.005}, std::pair{0.006, 0.0}, std::pair{-0.006, 0.005}}) {
        CImage image = DigitalImage();
        image.pixelSize.x = px;
        image.pixelSize.y = py;
        CXYZ out;
        EXPECT_FALSE(image.PixelToPhoto(CXYZ(1, 2, 0), out, false));
        EXPECT_FALSE(image.PhotoToPixel(CXYZ(1, 2, 0), out, false, 1e-9));
        image.imagePoints = {CXYZ("a", 1, 2, 0)};
        image.photoPoints = {CXYZ("old", 0, 0, 0)};
        EXPECT_FALSE(image.ComputePhotoPoints(false));
        // A failed conversion leaves no points behind, not even those of an earlier run.
        EXPECT_TRUE(image.photoPoints.empty());
    }
    // An unknown coordinate mode: no way to photo, and the way back leaves the point as is.
    CImage image = DigitalImage();
    image.camera.coordinateMode = 2;
    CXYZ out;
    EXPECT_FALSE(image.PixelToPhoto(CXYZ(1, 2, 0), out, false));
    ASSERT_TRUE(image.PhotoToPixel(CXYZ(1, 2, 0), out, false, 1e-9));
    EXPECT_EQ(out.x, 1.0);
    EXPECT_EQ(out.y, 2.0);
    // Mode 1 before any fiducial fit.
    image.camera.coordinateMode = 1;
    // Without fitted fiducial marks there is no transform between scan and camera frame, so both
    // directions are refused.
    EXPECT_FALSE(image.PixelToPhoto(CXYZ(1, 2, 0), out, false));
    EXPECT_FALSE(image.PhotoToPixel(CXYZ(1, 2, 0), out, false, 1e-9));
}

// A scanned film image: calibrated marks at the corners of a 100 mm frame, measured on a
// scan of 10 micrometre pixels that is shifted and slightly turned against the frame.
TEST(LensfitImage, FiducialMarksTieTheScanToTheCameraFrame) {
    // The scan differs from the frame by a shift, a small turn and a uniform scale of 1.0005. The
    // transform is known, so the expected photo coordinates can be computed without the code under
    // test.
    const double px = 0.01, py = 0.01;
    const double scale = 1.0005, angle = 0.004, tx = -60.0, ty = 45.0;
    const double a = scale * std::cos(angle), b = scale * std::sin(angle);
    // Scan frame (mm, y up) to camera frame.
    auto toCamera = [&](double sx, double sy, double& x, double& y) {
        x = a * sx - b * sy + tx;
        y = b * sx + a * sy + ty;
    };
    // The inverse of toCamera: the shift is taken off, the turn and scale are undone by dividing
    // by a² + b², and the millimetres become pixels with y turned downwards.
    auto toPixel = [&](double x, double y) {
        const double d = a * a + b * b;
        const double sx = (a * (x - tx) + b * (y - ty)) / d;
        const double sy = (a * (y - ty) - b * (x - tx)) / d;
        return CXYZ(sx / px, -sy / py, 0.0);
    };

    CImage image;
    image.SetPixelSize(px, py);
    image.camera.coordinateMode = 1;
    image.camera.principalPoint.x = 0.02;
    image.camera.principalPoint.y = -0.01;
    image.camera.fiducialMarks = {CXYZ("F1", -50, 50, 0), CXYZ("F2", 50, 50, 0),
                                  CXYZ("F3", 50, -50, 0), CXYZ("F4", -50, -50, 0)};
    // The measured marks are exact images of the calibrated ones, joined to them by name.
    for (const CXYZ& m : image.camera.fiducialMarks) {
        CXYZ measured = toPixel(m.x, m.y);
        measured.name = m.name;
        image.fiducialMarks.push_back(measured);
    }
    // Not a calibrated mark: ignored by the pairing.
    image.fiducialMarks.insert(image.fiducialMarks.begin(), CXYZ("F9", 1.0, 1.0, 0.0));
    image.imagePoints = {CXYZ("101", 6000.0, 4500.0, 0), CXYZ("102", 1234.5, 8100.25, 0)};

    // The number of marks decides the transform. Three or more pairs allow kind 1, two pairs fall
    // back to kind 2, and a single pair gives no fit, which shows as kind 0.
    struct Case {
        int marks;
        bool ok;
        int kind;
    } cases[] = {{5, true, 1}, {3, true, 1}, {2, true, 2}, {1, false, 0}};
    for (const auto& c : cases) {
        CImage trial = image;
        // Marks are removed from the front: 5 keeps F9 and the four calibrated marks, 3 keeps F2
        // to F4, 2 keeps F3 and F4, and 1 keeps only F4.
        trial.fiducialMarks.erase(trial.fiducialMarks.begin(), trial.fiducialMarks.end() - c.marks);
        trial.photoPoints = {CXYZ("old", 0, 0, 0)};
        // No fit is requested beforehand: ComputePhotoPoints fits the marks itself before it
        // converts.
        ASSERT_EQ(trial.ComputePhotoPoints(false), c.ok) << c.marks << " marks";
        EXPECT_EQ(trial.fiducialKind, c.kind) << c.marks << " marks";
        if (!c.ok) {
            EXPECT_EQ(trial.photoPoints.size(), 1u) << "a failed fit leaves the points";
            continue;
        }
        ASSERT_EQ(trial.photoPoints.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const CXYZ& p = trial.imagePoints[i];
            double x, y;
            toCamera(p.x * px, -p.y * py, x, y);
            // The transform leads to the camera frame; the principal point (0.02, -0.01) is then
            // subtracted, hence -0.02 in x and +0.01 in y.
            EXPECT_NEAR(trial.photoPoints[i].x, x - 0.02, 1e-9) << c.marks;
            EXPECT_NEAR(trial.photoPoints[i].y, y + 0.01, 1e-9) << c.marks;
            EXPECT_EQ(trial.photoPoints[i].name, p.name);
        }
        // ComputePixelPoints replaces imagePoints with values computed from photoPoints, so the
        // measured ones are copied first for the comparison.
        const std::vector<CXYZ> measured = trial.imagePoints;
        ASSERT_TRUE(trial.ComputePixelPoints(false, 1e-9));
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(trial.imagePoints[i].x, measured[i].x, 1e-6);
            EXPECT_NEAR(trial.imagePoints[i].y, measured[i].y, 1e-6);
        }
    }

    // A digital camera needs no fiducial transform.
    CImage digital = DigitalImage();
    // True here means that nothing had to be done; the kind stays 0 although kind 1 was asked for.
    EXPECT_TRUE(digital.FitFiducialTransform(1));
    EXPECT_EQ(digital.fiducialKind, 0);
    // Unknown kinds fit nothing.
    EXPECT_FALSE(image.FitFiducialTransform(3));
    EXPECT_EQ(image.fiducialKind, 0);
}

// The image name is the stored file name without folder and extension, and both backslash and
// slash paths are taken apart on any platform. Marks are an optional last section: two of the
// files have none.
TEST(LensfitImage, ReadsTheSharedPointFileFixtures) {
    struct Case {
        const char* file;
        const char* fileName;
        const char* name;
        std::vector<std::string> kept;
        size_t marks;
    } cases[] = {
        {"swc/calibration_form.swc",
         "C:\\LensfitSuite Projects\\Demo\\IMG_0001.JPG",
         "IMG_0001",
         {"1", "3", "102"},
         0},
        {"swc/calibration_form_blanks.swc",
         "C:\\LensfitSuite Projects\\Demo\\IMG_0001.JPG",
         "IMG_0001",
         {"1", "3", "102"},
         0},
        {"swc/orientation_form.swc",
         "/data/project/scan_042.tif",
         "scan_042",
         {"12", "P7", "1001"},
         4},
    };
    for (const auto& c : cases) {
        CImage image;
        // Starts at a value no read can give, so that a reader that does not set it is noticed.
        int kept = -1;
        ASSERT_TRUE(image.ReadPointFile(FixturePath(c.file), kept)) << c.file;
        EXPECT_EQ(image.fileName, c.fileName);
        EXPECT_EQ(image.name, c.name);
        EXPECT_EQ(image.width, 3072);
        EXPECT_EQ(image.height, 2048);
        ASSERT_EQ(kept, static_cast<int>(c.kept.size())) << c.file;
        ASSERT_EQ(image.imagePoints.size(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(image.imagePoints[i].name, c.kept[i]);
        EXPECT_EQ(image.fiducialMarks.size(), c.marks);
    }
    CImage image;
    int kept = 0;
    ASSERT_TRUE(image.ReadPointFile(FixturePath("swc/calibration_form.swc"), kept));
    EXPECT_EQ(image.imagePoints[2].x, 812.345678);
    EXPECT_EQ(image.imagePoints[2].y, 501.25);
    // The second file is read into the same record, and its marks are found at their own positions
    // with coordinates compared exactly.
    ASSERT_TRUE(image.ReadPointFile(FixturePath("swc/orientation_form.swc"), kept));
    EXPECT_EQ(image.fiducialMarks[2].name, "F3");
    EXPECT_EQ(image.fiducialMarks[2].x, 3061.5);
    EXPECT_EQ(image.fiducialMarks[2].y, 2036.25);
}

// A file holds the image file name, the width and height, a count, that many point lines (name, x,
// y, status) and then optionally a count of marks with their lines (name, x, y). Points with
// status 1 or without a status are dropped but still use up the count.
TEST(LensfitImage, PointFileLinesThatAreKeptDroppedOrRefused) {
    const std::string head = "photo.jpg\n640 480\n";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        // Points read before an error stay in the record: a count of 3 with two lines fails and
        // leaves two points. Likewise a mark count of 2 with one line fails and leaves one mark,
        // while text without a number after the points just means no marks.
        int points;  // kept, and in the record after a failure too
        int marks;
    } cases[] = {
        {"valid point", head + "1\n12 100.5 200.25 0\n", true, 1, 0},
        {"status 1 is dropped", head + "1\n12 100.5 200.25 1\n", true, 0, 0},
        {"three fields are dropped", head + "2\n12 100.5 200.25\n13 1 2 0\n", true, 1, 0},
        {"count 0", head + "0\n", true, 0, 0},
        {"trailing blank line: no marks", head + "1\n12 1 2 0\n\n", true, 1, 0},
        {"text after the points: no marks", head + "1\n12 1 2 0\nend\n", true, 1, 0},
        {"marks follow", head + "1\n12 1 2 0\n2\nF1 1 2\nF2 3 4\n", true, 1, 2},
        {"CR LF line ends", "photo.jpg\r\n640 480\r\n1\r\n12\t1\t2\t0\r\n", true, 1, 0},
        {"empty second line", "photo.jpg\n\n1\n12 1 2 0\n", false, 0, 0},
        {"point section shorter than its count", head + "3\n12 1 2 0\n13 1 2 0\n", false, 2, 0},
        {"blank line inside the points", head + "2\n12 1 2 0\n\n13 1 2 0\n", false, 1, 0},
        {"count line without a number", head + "many\n12 1 2 0\n", false, 0, 0},
        {"fewer marks than counted", head + "1\n12 1 2 0\n2\nF1 1 2\n", false, 1, 1},
        {"mark without coordinates", head + "0\n1\nF1\n", false, 0, 0},
        {"empty file", "", false, 0, 0},
    };
    platform::ScopedTempFolder dir("lfswc");
    for (const auto& c : cases) {
        // Each case overwrites the same file, but is read into a new record so that no points
        // carry over.
        WriteFileBytes(dir / "p.swc", c.text);
        CImage image;
        int kept = -1;
        EXPECT_EQ(image.ReadPointFile(dir / "p.swc", kept), c.ok) << c.what;
        // After a failed read the kept count is not part of what is tested; the lists below are.
        if (c.ok) {
            EXPECT_EQ(kept, c.points) << c.what;
        }
        EXPECT_EQ(static_cast<int>(image.imagePoints.size()), c.points) << c.what;
        EXPECT_EQ(static_cast<int>(image.fiducialMarks.size()), c.marks) << c.what;
    }

    // An empty first line takes the image name from the point file's own path.
    WriteFileBytes(dir / "IMG_7.swc", "\n640 480\n0\n");
    CImage image;
    int kept = -1;
    ASSERT_TRUE(image.ReadPointFile(dir / "IMG_7.swc", kept));
    EXPECT_EQ(image.fileName, "");
    EXPECT_EQ(image.name, "IMG_7");
    EXPECT_EQ(kept, 0);
}

// A missing file fails without a message, but the kept count is set to 0 in place of the earlier
// 5.
TEST(LensfitImage, PointFileThatCannotBeOpenedLeavesTheRecord) {
    platform::RecordingPrompts prompts;
    platform::ScopedTempFolder dir("lfswc");
    CImage image;
    image.name = "kept";
    image.imagePoints = {CXYZ("1", 1, 2, 0)};
    int kept = 5;
    EXPECT_FALSE(image.ReadPointFile(dir / "missing.swc", kept));
    EXPECT_EQ(kept, 0);
    EXPECT_TRUE(prompts.shown().empty());

    // A folder at the path exists but cannot be opened as a file. Unlike the missing file, this
    // shows a message, and writing and reading show the same text.
    ASSERT_TRUE(platform::CreateDirectory(dir / "folder.swc"));
    EXPECT_FALSE(image.WritePointFile(dir / "folder.swc"));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "[" + (dir / "folder.swc") + "] \nFile access error.");
    EXPECT_FALSE(image.ReadPointFile(dir / "folder.swc", kept));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[1].text, prompts.shown()[0].text);
    // Opening fails before anything is cleared, so the earlier name and points survive all the
    // failed calls.
    EXPECT_EQ(image.name, "kept");
    EXPECT_EQ(image.imagePoints.size(), 1u);
    EXPECT_FALSE(image.WritePointFile(""));
}

// The record holds the same values as the fixture. Comparing whole files byte by byte fixes number
// formatting, separators and line ends, so a change to any of them in WritePointFile must be
// matched in the shared fixture.
TEST(LensfitImage, PointFileRoundTripsAndMatchesTheSharedFixture) {
    CImage image;
    image.fileName = "/data/project/scan_042.tif";
    image.width = 3072;
    image.height = 2048;
    image.imagePoints = {CXYZ("12", 100.5, 200.25, 0), CXYZ("P7", 1530.0625, 980.9375, 0),
                         CXYZ("1001", 3.5, 2047.0, 0)};
    image.fiducialMarks = {CXYZ("F1", 10.25, 12.5, 0), CXYZ("F2", 3060.75, 11.0, 0),
                           CXYZ("F3", 3061.5, 2036.25, 0), CXYZ("F4", 9.75, 2035.5, 0)};
    platform::ScopedTempFolder dir("lfswc");
    ASSERT_TRUE(image.WritePointFile(dir / "out.swc"));
    EXPECT_EQ(ReadFileBytes(dir / "out.swc"),
              ReadFileBytes(FixturePath("swc/orientation_form.swc")));

    // Measured values with ten decimals come back to the written precision.
    image.imagePoints.push_back(CXYZ("X", 1234.567890123456, -0.000000000049, 0));
    ASSERT_TRUE(image.WritePointFile(dir / "out.swc"));
    CImage back;
    int kept = 0;
    ASSERT_TRUE(back.ReadPointFile(dir / "out.swc", kept));
    // Three points from above and the added X; all were written so that the reader keeps them.
    EXPECT_EQ(kept, 4);
    EXPECT_EQ(back.fileName, image.fileName);
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    ASSERT_EQ(back.imagePoints.size(), image.imagePoints.size());
    for (size_t i = 0; i < image.imagePoints.size(); ++i) {
        EXPECT_EQ(back.imagePoints[i].name, image.imagePoints[i].name);
        EXPECT_NEAR(back.imagePoints[i].x, image.imagePoints[i].x, 5e-11);
        EXPECT_NEAR(back.imagePoints[i].y, image.imagePoints[i].y, 5e-11);
    }
    // The marks must still be found after the longer point section, which shows that the written
    // count grew with the list.
    ASSERT_EQ(back.fiducialMarks.size(), 4u);
    EXPECT_EQ(back.fiducialMarks[3].name, "F4");
    EXPECT_EQ(back.fiducialMarks[3].y, 2035.5);
}

}  // namespace
}  // namespace lensfit
