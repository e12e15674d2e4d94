// The orientation's residual statistics and its single-photo (DLT) report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calib/core/orientation.h"
#include "calib/core/tests/orientation_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

constexpr double kPixel = 1.0 / 128.0;  // mm; exact in binary, so the figures print exactly

CImage PixelImage(const std::string& name, const std::vector<CXYZ>& pixels) {
    CImage image;
    image.name = name;
    image.SetPixelSize(kPixel, kPixel);
    image.imagePoints = pixels;
    image.ComputePhotoPoints(false);
    return image;
}

// Three images: a plane projective DLT (8 parameters), a 3D DLT (11) and none. Photo
// points are pixels / 128 with y up, the DLTs project a ground point to (X, Y) / 128.
COrientation ReportedBlock() {
    COrientation o;
    o.name = "現場A";
    o.controlPoints = {CXYZ("C1", 128.0, 256.0, 0.0), CXYZ("C2", 384.0, -128.0, 50.0),
                       CXYZ("点3", -64.0, 96.0, 10.0)};
    // C1 exact; C2 1.5 pixels off in x (marked); 点3 half a pixel off in y; X9 no control.
    o.images.push_back(
        PixelImage("IMG1", {CXYZ("C1", 128.0, -256.0, 0.0), CXYZ("C2", 385.5, 128.0, 0.0),
                            CXYZ("X9", 10.0, 10.0, 0.0), CXYZ("点3", -64.0, -96.5, 0.0)}));
    // C1 off by (6, 8) pixels: a residual of 10 pixels.
    o.images.push_back(PixelImage("IMG2", {CXYZ("C1", 134.0, -248.0, 0.0)}));
    o.images.push_back(PixelImage("IMG3", {CXYZ("C1", 128.0, -256.0, 0.0)}));
    o.dlts.resize(3);
    o.dlts[0].params = {kPixel, 0, 0, 0, kPixel, 0, 0, 0};
    o.dlts[1].params = {kPixel, 0, 0, 0, 0, kPixel, 0, 0, 0, 0, 0};
    return o;
}

// CP932 bytes of the report's words.
const std::string kTitle =
    "\x92\x50\x8E\xCA\x90\x5E\x95\x57\x92\xE8(DLT\x81\x6A\x83\x8C\x83\x7C\x81\x5B\x83\x67";
const std::string kProjectName = "\x83\x76\x83\x8D\x83\x57\x83\x46\x83\x4E\x83\x67\x96\xBC";
const std::string kColon = "\x81\x46";
const std::string kGenba = "\x8C\xBB\x8F\xEA";
const std::string kImageCount = "\x93\x6F\x98\x5E\x89\xE6\x91\x9C\x90\x94\x81\x40\x81\x40";
const std::string kSheets = "\x96\x87";
const std::string kImageName = "\x89\xE6\x91\x9C\x96\xBC";
const std::string kNotOriented =
    "\x95\x57\x92\xE8\x82\xAA\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
const std::string kMethod = "\x8D\xC0\x95\x57\x95\xCF\x8A\xB7\x82\xCC\x95\xFB\x96\x40";
const std::string kSecondOrder = "\x82\x51\x8E\x9F\x8E\xCB\x89\x65\x95\xCF\x8A\xB7";
const std::string kThirdOrder = "\x82\x52\x8E\x9F\x8E\xCB\x89\x65\x95\xCF\x8A\xB7";
const std::string kResiduals = "\x8E\xCA\x90\x5E\x8D\xC0\x95\x57\x82\xCC\x8E\x63\x8D\xB7";
const std::string kPointName = "\x93\x5F\x96\xBC";
const std::string kReference = "\x8A\xEE\x8F\x80\x8D\xC0\x95\x57";
const std::string kObserved = "\x8A\xCF\x91\xAA\x8D\xC0\x95\x57";
const std::string kResidual = "\x8E\x63\x8D\xB7";
const std::string kCount = "\x93\x5F\x90\x94";
const std::string kPhotoCoords = "\x8E\xCA\x90\x5E\x8D\xC0\x95\x57";
const std::string kImageCoords = "\x89\xE6\x91\x9C\x8D\xC0\x95\x57";
const std::string kPoint = "\x93\x5F";
const std::string kFailed =
    "\x92\x50\x8E\xCA\x90\x5E\x95\x57\x92\xE8\x82\xAA\x90\xB3\x8F\xED\x82\xC9\x8C\x76\x8E\x5A"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";

std::string TitleBlock() {
    const std::string stars(64, '*');
    return stars + "\r\n" + std::string(20, ' ') + kTitle + std::string(20, ' ') + "\r\n" + stars +
           "\r\n\r\n" + kProjectName + "\t" + kColon + kGenba + "A\r\n";
}

std::string TableHeader() {
    // Padded by bytes: the header words are 4, 12, 12 and 8 bytes.
    return "\r\n" + kResiduals + "\r\n" + kPointName + std::string(6, ' ') + "   " + kReference +
           "[mm]" + std::string(13, ' ') + "    " + kObserved + "[mm]" + std::string(13, ' ') +
           "    " + kResidual + "[mm]" + std::string(17, ' ') + "\r\n";
}

TEST(DltReport, EqualsTheTextWrittenByHand) {
    const COrientation o = ReportedBlock();
    std::string expected = TitleBlock();
    expected += kImageCount + "\t" + kColon + "3" + kSheets + "\r\n\r\n";
    const std::string rule(38, '-');
    expected += rule + "\r\n" + kImageName + kColon + "IMG1\r\n";
    expected += "\r\n" + kMethod + kColon + kSecondOrder + "\r\n";
    expected += TableHeader();
    expected +=
        "[        C1] x:  1.000000 y:  2.000000  X:  1.000000 Y:  2.000000  dx:  0.000000 "
        "dy:  0.000000\r\n";
    expected +=
        "[        C2] x:  3.000000 y: -1.000000  X:  3.011719 Y: -1.000000  dx: -0.011719 "
        "dy:  0.000000 *\r\n";
    expected += "[       " + kPoint +
                "3] x: -0.500000 y:  0.750000  X: -0.500000 Y:  0.753906  dx:  0.000000 "
                "dy: -0.003906\r\n";
    // The mean of the lengths (1.5 + 0.5) / 3 pixels, not their root mean square.
    expected += kCount + "\t" + kColon + "3\r\n";
    expected += kPhotoCoords + " RMS\t" + kColon + "  0.005208[mm]\r\n";
    expected += kImageCoords + " RMS\t" + kColon + "  0.666667[pixel]\r\n";
    expected += rule + "\r\n" + kImageName + kColon + "IMG2\r\n";
    expected += "\r\n" + kMethod + kColon + kThirdOrder + "\r\n";
    expected += TableHeader();
    expected +=
        "[        C1] x:  1.000000 y:  2.000000  X:  1.046875 Y:  1.937500  dx: -0.046875 "
        "dy:  0.062500 *\r\n";
    expected += kCount + "\t" + kColon + "1\r\n";
    expected += kPhotoCoords + " RMS\t" + kColon + "  0.078125[mm]\r\n";
    expected += kImageCoords + " RMS\t" + kColon + " 10.000000[pixel]\r\n";
    expected += rule + "\r\n" + kImageName + kColon + "IMG3\r\n";
    expected += kNotOriented + "\r\n";

    testsupport::TempDir dir;
    const std::string path = dir.File("dlt.txt");
    ASSERT_TRUE(o.WriteDltReport(path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), expected);
}

TEST(DltReport, WithoutOneDltPerImageOnlyTheFailureIsWritten) {
    COrientation o = ReportedBlock();
    o.dlts.pop_back();
    testsupport::TempDir dir;
    const std::string path = dir.File("dlt.txt");
    EXPECT_FALSE(o.WriteDltReport(path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), TitleBlock() + "\r\n" + kFailed);
    EXPECT_FALSE(o.WriteDltReport(""));
}

// Two oriented images of a relief field; the points intersected from them.
COrientation OrientedPair() {
    COrientation o;
    const std::vector<CXYZ> field = testing::TargetField(200.0);
    const testing::Pose poses[] = {{CXYZ(-200.0, 0.0, 2000.0), CWPK(0.02, -0.05, 0.1)},
                                   {CXYZ(200.0, 30.0, 2050.0), CWPK(-0.03, 0.06, 0.05)}};
    for (int i = 0; i < 2; ++i) {
        CImage image;
        image.name = i == 0 ? "A" : "B";
        image.camera.focalLength = 24.0;
        image.state = 1;
        image.projectionCentre = poses[i].centre;
        image.angles = poses[i].angles;
        image.rot = poses[i].Rotation();
        image.photoPoints = testing::Project(poses[i], 24.0, field);
        o.images.push_back(image);
    }
    // T00 is seen by A only.
    o.images[1].photoPoints.erase(o.images[1].photoPoints.begin());
    o.controlPoints = {field[0], field[10], field[20], field[30]};
    o.BuildPointTable();
    o.IntersectAllPoints();
    return o;
}

TEST(OrientationResiduals, PhotoAndControlResidualsWithTheirRmsAndLargestValues) {
    COrientation o = OrientedPair();
    std::vector<CXYZ> list;
    CXYZ rms;
    CXYZ largest;
    // The points meet exactly: residuals vanish. T00, in one image, is not intersected.
    EXPECT_EQ(o.ImageResiduals(0, list, rms, largest), 48);
    EXPECT_LT(rms.Length(), 1e-9);
    // T00 lies 3 mm off in X: determined from A alone it is no control residual, but its
    // photo residual in A is its projection's shift.
    const int t00 = o.FindPoint("T00");
    const int t10 = o.FindPoint("T10");
    o.points[static_cast<size_t>(t00)] = o.controlPoints[0];
    o.points[static_cast<size_t>(t00)].x += 3.0;
    o.points[static_cast<size_t>(t00)].SetState(1);
    o.points[static_cast<size_t>(t10)].x -= 2.0;
    o.points[static_cast<size_t>(t10)].z += 1.0;
    EXPECT_EQ(o.ControlResiduals(list, rms, largest), 3);
    EXPECT_EQ(list[0].name, "T10");
    EXPECT_NEAR(largest.x, -2.0, 1e-9);
    EXPECT_NEAR(largest.z, 1.0, 1e-9);
    EXPECT_NEAR(rms.x, std::sqrt(4.0 / 3.0), 1e-9);
    EXPECT_EQ(o.PairControlResiduals(0, 1, list, rms, largest), 3);
    EXPECT_EQ(o.ImageControlPointResiduals(0, list, rms, largest), 4);
    EXPECT_NEAR(largest.x, 3.0, 1e-9);
    // Projected from the control coordinates, not the moved points: nothing to see.
    EXPECT_EQ(o.ImageControlResiduals(0, list, rms, largest), 4);
    EXPECT_LT(rms.Length(), 1e-9);
    EXPECT_EQ(o.ImageResiduals(0, list, rms, largest), 49);
    EXPECT_GT(std::fabs(largest.x), 1e-3);

    // Refusals leave the outputs cleared.
    o.images[1].state = 0;
    EXPECT_EQ(o.ImageResiduals(1, list, rms, largest), -1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(rms.Length(), 0.0);
    EXPECT_EQ(o.PairControlResiduals(0, 1, list, rms, largest), -1);
    EXPECT_EQ(o.ImageResiduals(2, list, rms, largest), -1);
    // With B no longer oriented no control point is seen by two oriented images.
    EXPECT_EQ(o.ControlResiduals(list, rms, largest), -1);
    // A point behind the camera projects nowhere and is left out.
    o.points[static_cast<size_t>(t00)].z = 5000.0;
    EXPECT_EQ(o.ImageResiduals(0, list, rms, largest), 48);
}

}  // namespace
}  // namespace lensfit
