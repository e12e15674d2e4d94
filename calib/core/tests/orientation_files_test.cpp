// The orientation data set's result files: relative orientations per pair and exterior
// orientations per image, written, read back and refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calib/core/orientation.h"
#include "calib/core/tests/orientation_fixture.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

using testsupport::Crlf;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Exercises how COrientation writes orientation results to text files, reads them back and refuses
// bad input. Every test but the first starts from PairedBlock, whose two synthetic images give a
// pair with a known relative orientation. Records hold radians while the files hold degrees with
// six decimals, so the checks compare either exact file bytes or reread values within that
// rounding. Where messages matter, a RecordingPrompts object exists before the calls, so that
// silence can be asserted too.
constexpr double kHalfPi = 1.5707963267948966;

// The pose is both the stored orientation and the source of the photo points, so the two agree and
// rays from two such images meet at the field points.
CImage OrientedImage(const std::string& name, const testing::Pose& pose, double f,
                     const std::vector<CXYZ>& field) {
    CImage image;
    image.name = name;
    image.camera.focalLength = f;
    image.state = 2;
    image.projectionCentre = pose.centre;
    image.angles = pose.angles;
    image.rot = pose.Rotation();
    image.photoPoints = testing::Project(pose, f, field);
    return image;
}

// Two oriented images of a relief field, paired, with the pair's relative orientation
// derived from their exterior orientations; object coordinates relative to a survey origin.
COrientation PairedBlock() {
    COrientation o;
    o.origin = CXYZ(512345678.0, 4012345321.0, 87500.0);  // mm
    const std::vector<CXYZ> field = testing::TargetField(250.0);
    o.images.push_back(OrientedImage(
        "IMG1", testing::Pose{CXYZ(-150.0, 40.0, 2100.0), CWPK(0.06, -0.08, 0.3)}, 24.0, field));
    o.images.push_back(OrientedImage(
        "IMG2", testing::Pose{CXYZ(160.0, -30.0, 2040.0), CWPK(-0.04, 0.07, 0.25)}, 24.5, field));
    o.pairs.push_back(CPair{"IMG1", "IMG2", 0.0, 0.0});
    // The slot must exist before RelOriFromImages fills it. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    o.relOris.resize(1);
    EXPECT_TRUE(o.RelOriFromImages(o.images[0], o.images[1], o.relOris[0]));
    return o;
}

TEST(RelOriFile, LinesAreWrittenOneValuePerLineInDegrees) {
    platform::ScopedTempFolder dir("lfrel");
    COrientation o;
    o.relOris.resize(1);
    CRelOri& r = o.relOris[0];
    r.leftName = "L 1";
    r.rightName = "R2";
    r.leftCentre = CXYZ(0.0, 0.0, 0.0);
    r.rightCentre = CXYZ(1.0, 0.0, 0.0);
    r.leftAngles = CWPK(-kHalfPi, 0.0, kHalfPi);
    r.rightAngles = CWPK(0.25, -1.0e-3, 3.0);
    r.computed = 1;
    const std::string path = dir / "L 1-R2.rel";
    EXPECT_EQ(o.WriteRelOriFile(0, path), 1);
    // The order is left centre, left angles, right centre, right angles. The right omega of 0.25
    // rad becomes 0.25 * 180 / pi = 14.323945 degrees, and the left omega of -kHalfPi becomes -90.
    EXPECT_EQ(ReadFileBytes(path), Crlf("QX3_REL_FILEVER1.0\nL 1\nR2\n"
                                        "0.000000\n0.000000\n0.000000\n"
                                        "-90.000000\n0.000000\n90.000000\n"
                                        "1.000000\n0.000000\n0.000000\n"
                                        "14.323945\n-0.057296\n171.887339\n"));
    EXPECT_EQ(r.leftAngles.omega, -kHalfPi) << "the stored record keeps its radians";
}

TEST(RelOriFile, IndexPathAndComputedFlagDecideWhetherAFileIsLeft) {
    platform::RecordingPrompts prompts;
    platform::ScopedTempFolder dir("lfrel");
    COrientation o = PairedBlock();
    const std::string path = dir / "old.rel";
    const std::string old = "an earlier result\n";
    ASSERT_TRUE(WriteFileBytes(path, old));

    // The block has one relative orientation, so 0 is the only valid index. An empty path is
    // refused even with that index.
    EXPECT_EQ(o.WriteRelOriFile(1, path), 0);
    EXPECT_EQ(o.WriteRelOriFile(-1, path), 0);
    EXPECT_EQ(o.WriteRelOriFile(0, ""), 0);
    EXPECT_EQ(ReadFileBytes(path), old) << "a refused index leaves the file alone";

    // An orientation not computed must not leave the earlier result behind.
    o.relOris[0].computed = 0;
    // The result is 1 although no file is written: removing the stale file counts as success, so a
    // caller cannot take 1 to mean that a file exists.
    EXPECT_EQ(o.WriteRelOriFile(0, path), 1);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A missing folder cannot be written to.
    o.relOris[0].computed = 1;
    EXPECT_EQ(o.WriteRelOriFile(0, dir / "no/such/folder/a.rel"), 0);
    EXPECT_TRUE(prompts.shown().empty()) << "a missing folder fails silently";
}

TEST(RelOriFile, ReadingBackRestoresCentresAnglesAndModel) {
    platform::ScopedTempFolder dir("lfrel");
    COrientation o = PairedBlock();
    const CRelOri written = o.relOris[0];
    ASSERT_TRUE(o.WriteAllRelOriFiles(dir.path(), "rel"));
    ASSERT_TRUE(std::filesystem::exists(dir / "IMG1-IMG2.rel"));

    COrientation back = PairedBlock();
    // The images and pairs stay because reading needs them; the results are cleared so that the
    // values compared below can only come from the read.
    back.relOris.clear();
    ASSERT_TRUE(back.ReadAllRelOriFiles(dir.path(), "rel"));
    ASSERT_EQ(back.relOris.size(), 1u);
    const CRelOri& r = back.relOris[0];
    EXPECT_EQ(r.computed, 1);
    EXPECT_EQ(r.leftName, "IMG1");
    // Six decimals round each coordinate by at most 5e-7, so the distance is at most 5e-7 *
    // sqrt(3), about 8.7e-7, which stays below the limit.
    EXPECT_LT(r.leftCentre.Distance(written.leftCentre), 1e-6);
    EXPECT_LT(r.rightCentre.Distance(written.rightCentre), 1e-6);
    const double degree = 3.141592653589793 / 180.0;
    const CWPK* pairs[2][2] = {{&r.leftAngles, &written.leftAngles},
                               {&r.rightAngles, &written.rightAngles}};
    for (const auto& p : pairs) {
        EXPECT_NEAR(p[0]->omega, p[1]->omega, 1e-6 * degree);
        EXPECT_NEAR(p[0]->phi, p[1]->phi, 1e-6 * degree);
        EXPECT_NEAR(p[0]->kappa, p[1]->kappa, 1e-6 * degree);
    }
    // leftRotT holds the transpose of leftRot. The index k / 3 + 3 * (k % 3) swaps row and column:
    // k = 1 gives 0 + 3 = 3, and k = 5 gives 1 + 6 = 7.
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_NEAR(r.rightRot.r[k], written.rightRot.r[k], 1e-7);
        EXPECT_NEAR(r.leftRotT.r[k], written.leftRot.r[k / 3 + 3 * (k % 3)], 1e-7);
    }
    // The model is rebuilt from the pass points: the rays meet again.
    ASSERT_EQ(r.modelPoints.size(), r.leftPoints.size());
    ASSERT_FALSE(r.yParallaxes.empty());
    for (double v : r.yParallaxes)
        EXPECT_NEAR(v, 0.0, 1e-4);
}

TEST(RelOriFile, ShortAndDamagedFiles) {
    platform::RecordingPrompts prompts;
    platform::ScopedTempFolder dir("lfrel");
    const COrientation fresh = PairedBlock();
    // Reference for values a file omits: a record prepared from the pair's names, focal lengths
    // and photo points, with no file read.
    CRelOri setUp;
    setUp.SetStereoPair("IMG1", "IMG2", 24.0, 24.5, fresh.images[0].photoPoints,
                        fresh.images[1].photoPoints);
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    };
    const Case cases[] = {
        {"any first line is taken", "QX3_EXT_FILEVER1.0\nA\nB\n", true},
        {"second name missing", "QX3_REL_FILEVER1.0\nA\n", false},
        {"second name blank", "QX3_REL_FILEVER1.0\nA\n  \n0\n", false},
    };
    for (const Case& c : cases) {
        COrientation o = fresh;
        // Clearing the flag makes the outcome visible: an accepted file sets it to 1, while a
        // refused one must leave the 0.
        o.relOris[0].computed = 0;
        const CRelOri before = o.relOris[0];
        ASSERT_TRUE(WriteFileBytes(dir / "p.rel", c.bytes));
        EXPECT_EQ(o.ReadRelOriFile(0, dir / "p.rel"), c.read) << c.what;
        const CRelOri& r = o.relOris[0];
        EXPECT_EQ(r.computed, c.read ? 1 : 0) << c.what;
        // Without values the positions and angles are those of the fresh set-up; a refused
        // file leaves the entry as it was.
        const CRelOri& expected = c.read ? setUp : before;
        EXPECT_EQ(r.rightCentre.x, expected.rightCentre.x) << c.what;
        EXPECT_EQ(r.rightCentre.y, expected.rightCentre.y) << c.what;
        EXPECT_EQ(r.leftAngles.kappa, expected.leftAngles.kappa) << c.what;
        EXPECT_EQ(r.leftPoints.size(), expected.leftPoints.size()) << c.what;
    }

    // A file that stops inside the second image's values keeps the rest.
    COrientation o = fresh;
    // The ten lines are the tag, two names, three centre and three angle values of the left image,
    // then only the right centre's x. So x becomes 2.5, y keeps its set-up value, and the left
    // kappa is the 0 read from the file.
    ASSERT_TRUE(WriteFileBytes(dir / "p.rel", Crlf("tag\nA\nB\n0\n0\n0\n0\n0\n0\n2.5\n")));
    ASSERT_TRUE(o.ReadRelOriFile(0, dir / "p.rel"));
    EXPECT_EQ(o.relOris[0].rightCentre.x, 2.5);
    EXPECT_EQ(o.relOris[0].rightCentre.y, setUp.rightCentre.y);
    EXPECT_EQ(o.relOris[0].leftAngles.kappa, 0.0);

    EXPECT_FALSE(o.ReadRelOriFile(1, dir / "p.rel"));
    EXPECT_FALSE(o.ReadRelOriFile(0, dir / "missing.rel"));
    EXPECT_TRUE(prompts.shown().empty());
    // An empty file opens but has no first line: that is told.
    ASSERT_TRUE(WriteFileBytes(dir / "empty.rel", ""));
    EXPECT_FALSE(o.ReadRelOriFile(0, dir / "empty.rel"));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "[" + (dir / "empty.rel") + "] \nFile access error.");
    // A pair naming an image the data set lacks reads nothing.
    o.pairs[0].nameB = "IMG9";
    // p.rel still holds the short but acceptable content from above, so the refusal comes from the
    // unknown image name.
    EXPECT_FALSE(o.ReadRelOriFile(0, dir / "p.rel"));
}

TEST(RelOriFile, FolderWideNamesFollowThePairs) {
    platform::ScopedTempFolder dir("lfrel");
    COrientation o = PairedBlock();
    struct Case {
        std::string folder;
        std::string extension;
        std::string file;
    };
    const std::string noSlash = dir.path().substr(0, dir.path().size() - 1);
    const Case cases[] = {{dir.path(), "rel", "IMG1-IMG2.rel"},
                          {noSlash, "", "IMG1-IMG2"},
                          {dir.path(), "ext", "IMG1-IMG2.ext"}};
    // The cases share one folder, but each expects a different file name, so a file left by an
    // earlier case cannot satisfy a later check. An empty extension also leaves out the dot.
    for (const Case& c : cases) {
        ASSERT_TRUE(o.WriteAllRelOriFiles(c.folder, c.extension));
        EXPECT_TRUE(std::filesystem::exists(dir / c.file)) << c.file;
    }
}

TEST(ExtFile, RoundTripWithASurveyOriginRestoresTheOrientation) {
    platform::RecordingPrompts prompts;
    platform::ScopedTempFolder dir("lfext");
    COrientation o = PairedBlock();
    o.images[1].angles = CWPK(-kHalfPi, 0.0, kHalfPi);
    // The rotation is stored separately from the angles and must be rebuilt after changing them;
    // otherwise the element comparison with the reread image would fail.
    o.images[1].rot.FromAngles(4, o.images[1].angles);
    ASSERT_TRUE(o.WriteAllExtFiles(dir.path(), "ext"));
    // The centre (160, -30, 2040) mm is added to the origin: x = 512345678 + 160 = 512345838 mm,
    // written as 512345.838000, and z = 87500 + 2040 = 89540 mm, written as 89.540000.
    const std::string text = ReadFileBytes(dir / "IMG2.ext");
    // Metres with the origin added; angles in degrees.
    EXPECT_EQ(text, Crlf("QX3_EXT_FILEVER1.0\n512345.838000\n4012345.291000\n89.540000\n"
                         "-90.000000\n0.000000\n90.000000\n"));

    COrientation back = PairedBlock();
    for (CImage& im : back.images) {
        im.state = 0;
        im.projectionCentre = CXYZ();
        im.angles = CWPK();
        im.rot.FromAngles(4, im.angles);
    }
    back.dlts.clear();
    ASSERT_TRUE(back.ReadAllExtFiles(dir.path(), "ext"));
    ASSERT_EQ(back.dlts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CImage& a = back.images[i];
        const CImage& b = o.images[i];
        EXPECT_EQ(a.state, 2);
        // The file holds 1e-6 m; the data set's millimetres come back to 1e-3.
        EXPECT_LT(a.projectionCentre.Distance(b.projectionCentre), 1e-3 * std::sqrt(3.0) / 2.0);
        // Six decimals of a degree leave an error of at most 5e-7 degrees, about 8.7e-9 rad, just
        // inside the tolerance.
        EXPECT_NEAR(a.angles.omega, b.angles.omega, 1e-8);
        EXPECT_NEAR(a.angles.phi, b.angles.phi, 1e-8);
        EXPECT_NEAR(a.angles.kappa, b.angles.kappa, 1e-8);
        for (size_t k = 0; k < 9; ++k)
            EXPECT_NEAR(a.rot.r[k], b.rot.r[k], 1e-8);
        EXPECT_FALSE(back.dlts[i].params.empty()) << "the DLT follows the read orientation";
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST(ExtFile, RefusedFilesLeaveTheImageAsItWas) {
    platform::RecordingPrompts prompts;
    platform::ScopedTempFolder dir("lfext");
    COrientation o = PairedBlock();
    const CImage before = o.images[0];
    const std::string cases[] = {
        "QX3_REL_FILEVER1.0\n1\n2\n3\n0\n0\n0\n",  // the other kind of file
        "QX3_EXT_FILEVER1.0\n1\n2\n3\n0\n0\n",     // one line short
        "QX3_EXT_FILEVER1.0\n1\n2\n\n0\n0\n0\n",   // a blank value
    };
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(WriteFileBytes(dir / "a.ext", bytes));
        // Unlike a short relative orientation file, which is accepted with set-up values for the
        // rest, an incomplete exterior file changes nothing, even though its leading values are
        // readable.
        EXPECT_FALSE(o.ReadImageOrientation(0, dir / "a.ext")) << bytes;
        EXPECT_EQ(o.images[0].projectionCentre.x, before.projectionCentre.x);
        EXPECT_EQ(o.images[0].state, before.state);
    }
    EXPECT_FALSE(o.ReadImageOrientation(2, dir / "a.ext"));
    EXPECT_TRUE(prompts.shown().empty());

    // An image not oriented removes its old file and counts as written.
    ASSERT_TRUE(WriteFileBytes(dir / "a.ext", "old\n"));
    o.images[0].state = 0;
    EXPECT_TRUE(o.WriteExtFiles(0, dir / "a.ext"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.ext"));
    // Index 2 is one past the two images. The empty path is refused even for an image that has
    // nothing to write.
    EXPECT_FALSE(o.WriteExtFiles(2, dir / "a.ext"));
    EXPECT_FALSE(o.WriteExtFiles(0, ""));
}

}  // namespace
}  // namespace lensfit
