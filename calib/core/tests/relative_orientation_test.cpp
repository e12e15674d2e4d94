// Relative orientation: zero parallaxes on a stereo pair, each type, pass-point counts and
// duplicate names, and models that fail.
#include "calib/core/relative_orientation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <string>
#include <vector>

#include "calib/core/strip.h"
#include "calib/core/tests/orientation_fixture.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using testing::Pose;
using testing::Project;

// The relative orientation sets the base to length 1, so true coordinates are divided by this
// value before they are compared with the model.
constexpr double kBase = 300.0;
// The focal lengths differ so that exchanging left and right would show in the results.
constexpr double kLeftF = 25.0;
constexpr double kRightF = 24.5;

// A stereo pair in its own model system: left centre at the origin, right centre on +X.
// The left camera is turned about Y only, which both rotation types express with omega 0,
// so the model system of the relative orientation is the system of the truth.
struct StereoPair {
    Pose left{CXYZ(0, 0, 0), CWPK(0.0, -0.04, 0.0)};
    Pose right{CXYZ(kBase, 0, 0), CWPK(0.03, -0.05, 0.02)};
    std::vector<CXYZ> points;
    std::vector<CXYZ> leftPhoto;
    std::vector<CXYZ> rightPhoto;

    explicit StereoPair(double depth = 2000.0) {
        // The point is copied because it is changed: the field is moved to the middle of the base
        // and down by the depth. The points must be complete before they are projected.
        for (CXYZ p : testing::TargetField(200.0)) {
            p.x += kBase / 2;
            p.z -= depth;
            points.push_back(p);
        }
        leftPhoto = Project(left, kLeftF, points);
        rightPhoto = Project(right, kRightF, points);
    }
};

// The result is that of SetStereoPair, which is false with fewer than six common points, so
// callers must check it before they go on.
bool Load(CRelOri& r, const StereoPair& pair) {
    return r.SetStereoPair("L01", "R01", kLeftF, kRightF, pair.leftPhoto, pair.rightPhoto);
}

TEST(RelOriTest, StereoPairGivesZeroParallaxesAndTheScaledModel) {
    const StereoPair pair;
    CRelOri r;
    ASSERT_TRUE(Load(r, pair));
    // The smaller focal length becomes the common distance of the normal images, here 24.5 and not
    // 25.
    EXPECT_EQ(r.normalDistance, kRightF);
    ASSERT_EQ(r.FindStartAngles(), 1);
    EXPECT_EQ(r.computed, 1);
    // The result is given with rotation type 4, although a new record starts with type 3.
    EXPECT_EQ(r.rotationType, 4);
    EXPECT_LT(r.yParallaxSd, 1e-9);
    EXPECT_LT(std::fabs(r.maxYParallax), 1e-9);
    EXPECT_NEAR(r.leftAngles.omega, 0.0, 1e-12);
    ASSERT_EQ(r.modelPoints.size(), pair.points.size());
    for (size_t j = 0; j < pair.points.size(); ++j) {
        // The model has a base of 1, so the depth of about 2000 appears as about 6.67.
        const CXYZ truth = pair.points[j] / kBase;
        EXPECT_NEAR(r.modelPoints[j].Distance(truth), 0.0, 1e-9) << pair.points[j].name;
        EXPECT_EQ(r.modelPoints[j].name, pair.points[j].name);
    }
    // The rotations are the cameras' (camera to model) and come back as type-4 angles.
    CRot rightTruth = pair.right.Rotation();
    // The pose rotation leads from object to camera and the record holds the opposite direction,
    // so the truth is transposed before the comparison.
    rightTruth.Transpose();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r.rightRot.r[static_cast<size_t>(i)], rightTruth.r[static_cast<size_t>(i)],
                    1e-10);
    CRot rebuilt;
    rebuilt.FromAngles(4, r.rightAngles);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rebuilt.r[static_cast<size_t>(i)], r.rightRot.r[static_cast<size_t>(i)], 1e-14);

    // Model points project back onto the measured photo points.
    for (size_t j = 0; j < pair.points.size(); ++j) {
        CXYZ l, rt;
        ASSERT_TRUE(r.ModelToPhotoPair(r.modelPoints[j], l, rt));
        EXPECT_NEAR(l.x, pair.leftPhoto[j].x, 1e-9);
        EXPECT_NEAR(l.y, pair.leftPhoto[j].y, 1e-9);
        EXPECT_NEAR(rt.x, pair.rightPhoto[j].x, 1e-9);
        EXPECT_NEAR(rt.y, pair.rightPhoto[j].y, 1e-9);
        // The z of a photo point comes back as minus the focal length of its own image, not minus
        // the common normal distance.
        EXPECT_EQ(rt.z, -kRightF);
    }
}

TEST(RelOriTest, EachTypeFromZeroAndTheFirstOmegaStays) {
    const StereoPair pair;
    for (int type : {3, 4}) {
        SCOPED_TRACE(type);
        CRelOri r;
        ASSERT_TRUE(Load(r, pair));
        ASSERT_EQ(r.RunFromZero(type), 1);
        // Even when type 3 was adjusted, the record is returned with type 4, so the angles must be
        // read as type 4 afterwards.
        EXPECT_EQ(r.rotationType, 4);
        EXPECT_LT(r.yParallaxSd, 1e-9);
        ASSERT_EQ(r.FindStartAnglesForType(type), 1);
        EXPECT_LT(r.yParallaxSd, 1e-9);
    }
    // A tilted start about the base: the adjustment keeps omega of the first image and
    // still makes the rays meet, in a model turned about the base.
    CRelOri r;
    ASSERT_TRUE(Load(r, pair));
    // The start value of omega lies 0.01 away from the truth. The photo points cannot correct it,
    // because a turn about the base leaves the rays meeting.
    r.SetRotationModel(4, CWPK(0.01, 0.0, 0.0), CWPK());
    ASSERT_TRUE(r.Adjust());
    // The comparison is exact because omega of the first image is not an unknown of the adjustment
    // and receives no correction.
    EXPECT_EQ(r.leftAngles.omega, 0.01);
    EXPECT_LT(r.yParallaxSd, 1e-9);
    // Adjust alone does not mark the record as computed. The flag was 1 after the search for start
    // angles above.
    EXPECT_EQ(r.computed, 0);
    // Only types 3 and 4 are adjusted.
    r.SetRotationModel(0, CWPK(), CWPK());
    EXPECT_FALSE(r.Adjust());
}

TEST(RelOriTest, PassPointCountsAndDuplicateNames) {
    const StereoPair pair;
    // The recorder is created before the first call so that it collects the messages the code
    // would otherwise show.
    platform::RecordingPrompts prompts;
    CRelOri r;
    const std::vector<CXYZ> five(pair.leftPhoto.begin(), pair.leftPhoto.begin() + 5);
    EXPECT_FALSE(r.SetStereoPair("L01", "R01", kLeftF, kRightF, five, pair.rightPhoto));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "6 or more pass points are necessary.\nAuto focus mode is finished.");
    // The refused call has already stored the five pairs and the names, so false does not mean
    // that the record is unchanged.
    EXPECT_EQ(r.leftPoints.size(), 5u);
    EXPECT_EQ(r.leftName, "L01");

    std::vector<CXYZ> six(pair.leftPhoto.begin(), pair.leftPhoto.begin() + 6);
    // Six is the smallest accepted number, one more than the five unknown angles. No further
    // message appears.
    ASSERT_TRUE(r.SetStereoPair("L01", "R01", kLeftF, kRightF, six, pair.rightPhoto));
    EXPECT_EQ(prompts.shown().size(), 1u);

    // A name twice in the right list pairs twice.
    std::vector<CXYZ> right = pair.rightPhoto;
    // The third point now stands in the right list twice, and both entries find the same left
    // point.
    right.push_back(right[2]);
    EXPECT_EQ(r.MatchPassPoints(pair.leftPhoto, right),
              static_cast<int>(pair.leftPhoto.size()) + 1);
    // The pairs follow the left list, and the two partners of one left point stand next to each
    // other, at index 2 and 3.
    EXPECT_EQ(r.leftPoints[2].name, r.leftPoints[3].name);
}

TEST(RelOriTest, SixPointsDivideByOne) {
    const StereoPair pair;
    CRelOri r;
    std::vector<CXYZ> six = {pair.leftPhoto[0],  pair.leftPhoto[6],  pair.leftPhoto[24],
                             pair.leftPhoto[42], pair.leftPhoto[48], pair.leftPhoto[17]};
    ASSERT_TRUE(r.SetStereoPair("L01", "R01", kLeftF, kRightF, six, pair.rightPhoto));
    ASSERT_EQ(r.FindStartAngles(), 1);
    // Move one right point: the one redundant observation carries the whole misfit.
    r.rightPoints[2].y += 0.01;
    // The adjustment starts again from the angles just found, so it only has to take up the small
    // misfit.
    r.SetRotationModel(4, r.leftAngles, r.rightAngles);
    ASSERT_TRUE(r.Adjust());
    double sum = 0.0;
    for (double v : r.yParallaxes)
        sum += v * v;
    // The standard deviation must be clearly above zero, otherwise the comparison below would hold
    // for any divisor.
    EXPECT_GT(r.yParallaxSd, 1e-6);
    // Six observations less five unknowns leave a redundancy of 1, so the standard deviation is
    // the square root of the plain sum of squares.
    EXPECT_DOUBLE_EQ(r.yParallaxSd, std::sqrt(sum));
}

TEST(RelOriTest, PointsBehindOrTooFarFailTheModel) {
    const StereoPair pair;
    CRelOri r;
    ASSERT_TRUE(Load(r, pair));
    ASSERT_EQ(r.FindStartAngles(), 1);
    // The solved record is copied before bad points are added, so each case below starts from a
    // valid model.
    const CRelOri solved = r;

    // Rays that meet behind the cameras: the right point lies left of the left one.
    r.leftPoints.push_back(CXYZ("B", 1.0, 0.0, 0.0));
    r.rightPoints.push_back(CXYZ("B", 2.0, 0.0, 0.0));
    // One bad point makes the whole model fail, even though all the others intersect properly.
    EXPECT_FALSE(r.ComputeModelPoints());

    // A point more than 100 base lengths away.
    const StereoPair far(120.0 * kBase);
    CRelOri distant = solved;
    // The field lies 120 bases deep, beyond the limit of 100. The rotations of the solved pair
    // still fit, so the distance is the only reason for the failure.
    distant.leftPoints.push_back(far.leftPhoto[24]);
    distant.rightPoints.push_back(far.rightPhoto[24]);
    EXPECT_FALSE(distant.ComputeModelPoints());
    distant = solved;
    // The same record without the extra point succeeds, which shows that the failure came from
    // that point.
    EXPECT_TRUE(distant.ComputeModelPoints());

    // Equal normal-case x: no intersection, the y-parallax still written.
    CXYZ m;
    double v = 0.0;
    // The depth is found by dividing by the difference in x, which is 0 here. The parallax needs
    // no division and is right y minus left y, 2.5 - 2.0 = 0.5.
    EXPECT_FALSE(r.ParallaxToModel(CXYZ(1.0, 2.0, -kRightF), CXYZ(1.0, 2.5, -kRightF), m, v));
    EXPECT_EQ(v, 0.5);
    // A model point with z = 0 lies in the plane of the centres and has no image on the normal
    // plane.
    EXPECT_FALSE(r.ModelToNormal(CXYZ(1.0, 1.0, 0.0), m, m));
    // The first argument selects the image, 0 for left and 1 for right; other values are refused.
    EXPECT_FALSE(r.PhotoToNormal(2, pair.leftPhoto[0], m));
}

TEST(RelOriTest, NormalCaseRoundTrip) {
    CRelOri r;
    r.leftFocal = kLeftF;
    r.rightFocal = kRightF;
    r.normalDistance = kRightF;
    r.SetRotationModel(4, CWPK(0.0, 0.1, -0.2), CWPK(0.05, -0.1, 0.3));
    // No orientation is run here, so the test derives the transposed matrices itself. They are
    // separate copies and must be made after the rotations are set.
    r.leftRotT = r.leftRot;
    r.leftRotT.Transpose();
    r.rightRotT = r.rightRot;
    r.rightRotT.Transpose();
    const CXYZ photo("P", 3.25, -4.5, 0.0);
    for (int i : {0, 1}) {
        CXYZ n, back;
        ASSERT_TRUE(r.PhotoToNormal(i, photo, n));
        // Both images are projected onto the same plane at the common normal distance, whichever
        // focal length they have. The way back restores the z of the single image.
        EXPECT_EQ(n.z, -kRightF);
        EXPECT_EQ(n.name, "P");
        ASSERT_TRUE(r.NormalToPhoto(i, n, back));
        EXPECT_NEAR(back.x, photo.x, 1e-12);
        EXPECT_NEAR(back.y, photo.y, 1e-12);
        EXPECT_EQ(back.z, i == 0 ? -kLeftF : -kRightF);
    }
}

TEST(RelOriTest, PartialsMatchFiniteDifferences) {
    // The angles are large and all different, so an exchanged sine, cosine or axis would show in
    // the comparison.
    const double a[3] = {0.4, -0.9, 2.3};
    // With this step the central difference has an error of about 1e-12 from the formula and about
    // 1e-10 from rounding, both below the tolerance of 1e-9.
    const double h = 1e-6;
    for (int type : {3, 4}) {
        SCOPED_TRACE(type);
        std::array<double, 6> d[3];
        ASSERT_TRUE(CRelOri::GetPartials(type, a[0], a[1], a[2], d[0], d[1], d[2]));
        for (int k = 0; k < 3; ++k) {
            double plus[3] = {a[0], a[1], a[2]};
            double minus[3] = {a[0], a[1], a[2]};
            plus[k] += h;
            minus[k] -= h;
            CRot rp, rm;
            rp.FromAngles(type, CWPK(plus[0], plus[1], plus[2]));
            rm.FromAngles(type, CWPK(minus[0], minus[1], minus[2]));
            for (int i = 0; i < 6; ++i) {
                // The partials hold only the last two rows of the matrix, so the first three
                // elements are skipped. Entry 4, for example, is element 7, the middle of the
                // third row.
                const size_t e = static_cast<size_t>(3 + i);  // rows 2 and 3
                EXPECT_NEAR(d[k][static_cast<size_t>(i)], (rp.r[e] - rm.r[e]) / (2 * h), 1e-9);
            }
        }
    }
    std::array<double, 6> x, y, z;
    // The types on either side of 3 and 4 are probed with 0 and 5, and both are refused.
    EXPECT_FALSE(CRelOri::GetPartials(0, a[0], a[1], a[2], x, y, z));
    EXPECT_FALSE(CRelOri::GetPartials(5, a[0], a[1], a[2], x, y, z));
}

TEST(RelOriTest, ResetValuesAndDeepCopies) {
    CRelOri r;
    EXPECT_EQ(r.iterationLimit, 20.0);
    EXPECT_EQ(r.residualFloor, 1e-12);
    EXPECT_EQ(r.changeLimit, 0.001);
    // This is the largest finite double, so a new record sets no effective limit on the standard
    // deviation.
    EXPECT_EQ(r.sdLimit, 1.7976931348623157e308);
    // A negative value marks a standard deviation that has not been computed.
    EXPECT_EQ(r.yParallaxSd, -1.0);
    EXPECT_EQ(r.rotationType, 3);
    EXPECT_EQ(r.rightCentre.x, 1.0);
    EXPECT_EQ(r.stripScale, 1.0);

    const StereoPair pair;
    ASSERT_TRUE(Load(r, pair));
    CSucOri strip;
    strip.sourceModels.push_back(r);
    // The models are copied by value. Changing a point in the copy must not reach the source
    // model, which still holds the measured x.
    strip.models = strip.sourceModels;
    strip.models[0].leftPoints[0].x = 99.0;
    EXPECT_EQ(strip.sourceModels[0].leftPoints[0].x, pair.leftPhoto[0].x);
    // The copy is made before the reset and must keep its models when the original is emptied.
    CSucOri copy = strip;
    strip.Reset();
    EXPECT_TRUE(strip.models.empty());
    EXPECT_EQ(copy.models[0].leftPoints[0].x, 99.0);
    EXPECT_EQ(copy.done, 0);
    const CConneInfo link;
    EXPECT_EQ(link.commonCount, 0);
    EXPECT_EQ(link.residualRms.Length(), 0.0);
}

// The report of a record filled by hand, against the bytes the report format gives (CP932,
// CR LF). The name "点1" takes three bytes of its eight-byte field.
TEST(RelOriTest, ReportBytes) {
    CRelOri r;
    r.leftName = "L01";
    r.rightName = "R01";
    r.leftFocal = 25.0;
    r.rightFocal = 24.5;
    r.leftAngles = CWPK(0.0, 0.04, -0.01);
    r.rightAngles = CWPK(0.03, 0.05, -0.02);
    // The matrix is chosen freely and does not belong to the angles above. The report prints what
    // the record holds and does not derive one from the other; the left matrix likewise stays the
    // identity beside angles that are not zero.
    r.rightRot.r = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    r.leftPoints = {CXYZ("点1", 1.25, -2.5, 0), CXYZ("P2", -3.0, 4.0, 0)};
    r.rightPoints = {CXYZ("点1", 0.75, -2.512, 0), CXYZ("P2", -3.6, 4.01, 0)};
    r.yParallaxes = {-0.0125, 0.01};
    r.yParallaxSd = 0.015811;
    r.modelPoints = {CXYZ("点1", 2.5, -5.0, -50.0), CXYZ("P2", -5.0, 6.666, -41.666667)};

    // The texts are written as bytes, so the expectation does not depend on the character set in
    // which the compiler reads the source.
    const std::string title = "\x91\x8A\x8C\xDD\x95\x57\x92\xE8\x83\x8C\x83\x7C\x81\x5B\x83\x67";
    const std::string modelName = "\x83\x82\x83\x66\x83\x8B\x96\xBC";
    const std::string focal = "\x8F\xC5\x93\x5F\x8B\x97\x97\xA3";
    const std::string left = "\x8D\xB6";
    const std::string right = "\x89\x45";
    const std::string elements = "\x91\x8A\x8C\xDD\x95\x57\x92\xE8\x97\x76\x91\x66";
    const std::string omega = "\x83\xD6";
    const std::string phi = "\x83\xD3";
    const std::string kappa = "\x83\xC8";
    const std::string matrix = "\x89\xF1\x93\x5D\x8D\x73\x97\xF1";
    const std::string passPoints =
        "\x83\x70\x83\x58\x83\x7C\x83\x43\x83\x93\x83\x67\x8D\xC0\x95\x57";
    const std::string point = "\x93\x5F";
    const std::string yParallax = "\x8F\x63\x8E\x8B\x8D\xB7";
    const std::string modelCoords = "\x83\x82\x83\x66\x83\x8B\x8D\xC0\x95\x57";
    const std::string stars(64, '*');

    std::string expected;
    expected += stars + "\r\n";
    expected += std::string(25, ' ') + title + std::string(24, ' ') + "\r\n";
    expected += stars + "\r\n";
    expected += "[ " + modelName + " ] : L01 - R01\r\n";
    expected += "\r\n[ " + focal + " ]\r\n";
    expected += "[ " + left + " ] :   25.000000\r\n";
    expected += "[ " + right + " ] :   24.500000\r\n";
    expected += "\r\n[ " + elements + " ]\r\n";
    expected += " " + omega + "1:   0.000000[rad]     0.000000[deg]\r\n";
    // The degrees are computed from the radians: 0.04 * 180 / pi = 2.291831.
    expected += " " + phi + "1:   0.040000[rad]     2.291831[deg]\r\n";
    expected += " " + kappa + "1:  -0.010000[rad]    -0.572958[deg]\r\n";
    expected += " " + omega + "2:   0.030000[rad]     1.718873[deg]\r\n";
    expected += " " + phi + "2:   0.050000[rad]     2.864789[deg]\r\n";
    expected += " " + kappa + "2:  -0.020000[rad]    -1.145916[deg]\r\n";
    expected += "\r\n[ " + matrix + " ]\r\n";
    expected += "[ " + left + " ]\r\n";
    expected += "     1.000000    0.000000    0.000000\r\n";
    expected += "     0.000000    1.000000    0.000000\r\n";
    expected += "     0.000000    0.000000    1.000000\r\n";
    expected += "[ " + right + " ]\r\n";
    expected += "     0.000000   -1.000000    0.000000\r\n";
    expected += "     1.000000    0.000000    0.000000\r\n";
    expected += "     0.000000    0.000000    1.000000\r\n";
    expected += "\r\n[ " + passPoints + " ] : 2 " + point + "\r\n";
    // The name fills three bytes in the code page of the report, so five blanks pad it to eight;
    // the sixth belongs to the fixed text. P2 has two bytes and gets six blanks. Padding by
    // characters would shift the columns.
    expected += "[      " + point +
                "1 ] xl:   1.250 yl:  -2.500 xr:   0.750 yr:  -2.512  prx:   -0.012500\r\n";
    expected +=
        "[       P2 ] xl:  -3.000 yl:   4.000 xr:  -3.600 yr:   4.010  prx:    0.010000\r\n";
    expected += "[" + yParallax + " S.D] :     0.015811\r\n";
    expected += "\r\n[ " + modelCoords + " ] : 2 " + point + "\r\n";
    expected += "[      " + point + "1 ] xm:   2.500 ym:  -5.000 zm: -50.000\r\n";
    // Coordinates are rounded to three decimals, so -41.666667 is printed as -41.667.
    expected += "[       P2 ] xm:  -5.000 ym:   6.666 zm: -41.667\r\n";

    testsupport::TempDir dir;
    const std::string path = dir.File("report.txt");
    ASSERT_TRUE(r.WriteReport(path));
    // The file is compared byte by byte, so line ends, blanks and the order of the sections are
    // all part of the expectation.
    EXPECT_EQ(testsupport::ReadFileBytes(path), expected);

    // A record without its model points writes nothing.
    r.modelPoints.pop_back();
    EXPECT_FALSE(r.WriteReport(dir.File("short.txt")));
    // The lengths of the lists are checked before the file is created, so a refusal leaves no
    // empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("short.txt")));
}

TEST(RelOriTest, RefusedReportsShowAMessageAndWriteNothing) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    CRelOri r;
    // A folder in the file's place is refused access.
    const std::string taken = dir.File("taken.txt");
    // A directory of this name cannot be opened as a file for writing, which provokes the access
    // error without changing any permissions.
    ASSERT_TRUE(platform::CreateDirectory(taken));
    EXPECT_FALSE(r.WriteReport(taken));
    ASSERT_EQ(prompts.shown().size(), 1u);
    // The message names the full path, so the user can see which file was refused.
    EXPECT_EQ(prompts.shown()[0].text, "[" + taken + "] \nFile access error.");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Warning);

    // A name the code page cannot hold is refused before anything is written.
    r.leftName = "\xF0\x9F\x98\x80";
    // The point lists are all empty and so agree in length; only the name causes this refusal. It
    // adds a second message to the one already recorded.
    EXPECT_FALSE(r.WriteReport(dir.File("emoji.txt")));
    EXPECT_EQ(prompts.shown().size(), 2u);
    // The text has to be converted completely before the file is opened, otherwise a partial
    // report would remain here.
    EXPECT_FALSE(platform::PathExists(dir.File("emoji.txt")));
}

}  // namespace
}  // namespace lensfit
