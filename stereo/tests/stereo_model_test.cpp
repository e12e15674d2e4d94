// The stereo model on disk: the pair folder with its epipolar images and the copies they
// were made from, reuse and remake, the comparisons, the pyramids and the initial parallax.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "image/raster/dib.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stereotest;
using platform::PromptAnswer;

// Opens stereo pairs of a synthetic two-camera strip in a temporary folder and checks the files
// written and the state of the open pair. Most tests make the pair once, then change a file, a
// file time or the model data and open again. File times tell whether something was remade: a test
// sets a known time, and a file written afterwards no longer carries it. A RecordingPrompts living
// around an open collects the questions and messages it raises and supplies prepared answers. The
// text, .ste and level count helpers are also checked on their own.
int64_t Modified(const std::string& path) {
    platform::FileStatus status;
    platform::File::GetStatus(path, status);
    return status.modified;
}

// `seconds` is the modification time itself, not an amount to go back by. Modified() returns the
// same unit, so a test can compare with the number it set.
void Age(const std::string& path, int64_t seconds) {
    platform::File::SetModifiedTime(path, seconds);
}

// Each test has its own folder and strip, so files changed in one cannot reach another. `dir_` is
// declared first and so destroyed last, after the strip.
class StereoModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash is needed: Strip asks for it, and the paths below are made by plain
        // joining.
        folder_ = dir_.path() + "/model/";
        platform::CreateDirectories(folder_);
        strip_ = std::make_unique<Strip>(folder_, 2);
        // Only the path is put together here, from the two picture titles. The folder itself comes
        // with the first OpenPair that makes the stereo model.
        pairFolder_ = folder_ + "img1_img2/";
    }
    std::string File(const std::string& name) const { return pairFolder_ + name; }
    // Ages the stereo model's files so that a remake shows in their times.
    void AgeStereoModel() {
        // The pyramid levels and img1_img2.ste keep their times, so a test that looks at those
        // must age them itself.
        for (const char* name : {"L0.bmp", "R0.bmp", "L0-R0.ste", "L0-R0.rel"})
            Age(File(name), 1000000);
    }
    // The pair's .rel in the model folder with one value changed.
    void ChangeRel() {
        // The source file joins the titles with a hyphen, the pair folder with an underscore. The
        // pair's copy, L0-R0.rel, is left alone, so source and copy disagree until a remake.
        const std::string path = folder_ + "img1-img2.rel";
        std::string text = testsupport::ReadFileBytes(path);
        // The added line must not be blank, because CompareTextFiles ignores blank lines at the
        // end of a file.
        text += "changed\r\n";
        ASSERT_TRUE(testsupport::WriteFileBytes(path, text));
    }

    testsupport::TempDir dir_;
    std::string folder_, pairFolder_;
    std::unique_ptr<Strip> strip_;
};

TEST_F(StereoModelTest, OpeningBuildsThePairFolderAndMapsThePyramids) {
    platform::RecordingPrompts prompts;
    CStereoPair pair;
    // After the pair index come four flags: make the stereo model, force a remake, load the
    // images, and be interactive. The other tests vary them one by one.
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
    EXPECT_TRUE(prompts.shown().empty());
    for (const char* name : {"L0.bmp", "R0.bmp", "L0-R0.ste", "L0-R0.rel", "img1_img2.ste"})
        EXPECT_TRUE(platform::PathExists(File(name))) << name;
    EXPECT_EQ(testsupport::ReadFileBytes(File("L0-R0.ste")),
              testsupport::ReadFileBytes(File("img1_img2.ste")));
    EXPECT_EQ(testsupport::ReadFileBytes(File("L0-R0.rel")),
              testsupport::ReadFileBytes(folder_ + "img1-img2.rel"));
    EXPECT_TRUE(platform::IsDirectory(folder_ + "Pyramid"));
    // The fields of the open pair.
    EXPECT_EQ(pair.m_nPair, 0);
    EXPECT_EQ(pair.m_nLeftImage, 0);
    EXPECT_EQ(pair.m_nRightImage, 1);
    EXPECT_EQ(pair.m_bOpening, 0);
    EXPECT_EQ(pair.m_resolution[1].x, kPixel);
    EXPECT_EQ(pair.m_origin[1].x, pair.m_stImage.m_origin[1].x);
    EXPECT_EQ(pair.m_outline[0].GetCount(), 4);
    // Level 0 is the mapped epipolar image; 360 rows less the band's trimming: 3 levels
    // (the smallest side halves from about 170 to 85 to 42).
    ASSERT_FALSE(pair.m_leftPyramid.empty());
    EXPECT_TRUE(pair.m_leftPyramid[0].IsMapped());
    EXPECT_EQ(pair.m_leftPyramid[0].Width(), pair.m_stImage.m_width[0]);
    // The smallest of all four sides sets the level count, so both pyramids get equally many
    // levels even when the two images differ in size.
    const int m = std::min({pair.m_stImage.m_width[0], pair.m_stImage.m_height[0],
                            pair.m_stImage.m_width[1], pair.m_stImage.m_height[1]});
    EXPECT_EQ(static_cast<int>(pair.m_leftPyramid.size()), CStereoPair::PyramidLevelCount(m));
    EXPECT_EQ(pair.m_rightPyramid.size(), pair.m_leftPyramid.size());
    // The levels above 0 have files of their own, numbered by level; level 0 is the BMP itself.
    // With three levels the last number is 2.
    EXPECT_TRUE(platform::PathExists(File("~L0.1.tmp")));
    EXPECT_TRUE(platform::PathExists(File("~R0.2.tmp")));
    EXPECT_EQ(pair.m_leftPyramid[1].Width(), pair.m_leftPyramid[0].Width() / 2);
}

TEST_F(StereoModelTest, AnOrientationHistoryWithoutEntryTakesTheModelFolder) {
    // Right after a calculation the model's history has its folder but no entry yet; the
    // pair was then left half made (its .ste written, no images) without a word.
    CModelData& model = strip_->model();
    model.m_undoOff = 0;
    // This folder lies outside the model folder, so the comparison below can tell which of the two
    // was taken.
    model.m_orientationHistory.SetFolder(dir_.path() + "/history/");
    EXPECT_EQ(CStereoPair::OrientationFolder(model), model.m_modelFolder);
    platform::RecordingPrompts prompts;
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&model, 0, true, false, true, true));
    // The images are checked as well as the return value, since a written .ste alone does not
    // prove a complete pair.
    EXPECT_TRUE(platform::PathExists(File("L0.bmp")));
    EXPECT_TRUE(platform::PathExists(File("R0.bmp")));
}

TEST_F(StereoModelTest, ReopeningReusesTheImagesUntilTheOrientationChanges) {
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
    AgeStereoModel();
    {
        platform::RecordingPrompts prompts;
        ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
        EXPECT_TRUE(prompts.shown().empty());
        // The set time has survived, so the image was taken as it stood and not written again.
        EXPECT_EQ(Modified(File("L0.bmp")), 1000000);
    }
    ChangeRel();
    // The order of the cases matters. No and Cancel leave the old .rel copy in place, so the next
    // open asks again; Yes replaces it and ends the disagreement, so it must come last.
    struct Case {
        PromptAnswer answer;
        bool opened;
        bool remade;
    } cases[] = {
        {PromptAnswer::No, true, false},
        {PromptAnswer::Cancel, false, false},
        {PromptAnswer::Yes, true, true},
    };
    for (const Case& c : cases) {
        AgeStereoModel();
        platform::RecordingPrompts prompts;
        // The answer has to be prepared before the open, which asks its question while it runs.
        prompts.Answer(c.answer);
        EXPECT_EQ(pair.OpenPair(&strip_->model(), 0, true, false, true, true), c.opened);
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].text,
                  "The orientation was changed.\nThe stereo image need to be remade.");
        EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::YesNoCancel);
        // No opens the pair with the old images, Cancel opens nothing; in both cases the files
        // keep the set time. Only Yes rewrites the image and the .rel copy.
        EXPECT_EQ(Modified(File("L0.bmp")) != 1000000, c.remade);
        EXPECT_EQ(Modified(File("L0-R0.rel")) != 1000000, c.remade);
    }
    // After Yes the copies agree again: no question.
    platform::RecordingPrompts prompts;
    EXPECT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(StereoModelTest, QuietOpensRemakeWithoutAskingAndMissingImagesAreRebuilt) {
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, false, false));
    EXPECT_TRUE(pair.m_leftPyramid.empty());  // not loaded
    // The flag stays 1 after an open that did not load the images; the first test sees 0 after one
    // that did.
    EXPECT_EQ(pair.m_bOpening, 1);
    ChangeRel();
    AgeStereoModel();
    platform::RecordingPrompts prompts;
    // The same disagreement that raises a question in an interactive open leads straight to a
    // remake here, because the last flag is false.
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, false));
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_NE(Modified(File("L0.bmp")), 1000000);
    // The copies agree, but L0.bmp is gone: rebuilt without a question.
    pair.m_leftPyramid.clear();
    // Both pyramids are emptied before L0.bmp is removed: level 0 is mapped from that file, and
    // some platforms refuse to delete a mapped file.
    pair.m_rightPyramid.clear();
    AgeStereoModel();
    ASSERT_EQ(std::remove(File("L0.bmp").c_str()), 0);
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(platform::PathExists(File("L0.bmp")));
    // Force remakes what agrees.
    AgeStereoModel();
    // Nothing differs and nothing is missing at this point, so a new time on R0.bmp can only come
    // from the force flag.
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, true, true, true));
    EXPECT_NE(Modified(File("R0.bmp")), 1000000);
}

TEST_F(StereoModelTest, SteComparisonToleratesTenMicrometreOriginChanges) {
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, false, false));
    const CStImage& base = pair.m_stImage;
    const std::string a = dir_.File("a.ste"), b = dir_.File("b.ste");
    ASSERT_TRUE(base.WriteSteFile(a));
    // Each case changes at most one value. An origin shift of 1e-6 still counts as equal and one
    // of 2e-5 does not, so the tolerance lies between them; a width must match exactly.
    struct Case {
        double dx0, dy1, dres;
        int dw;
        bool equal;
    } cases[] = {
        {0.0, 0.0, 0.0, 0, true},   {1e-6, 0.0, 0.0, 0, true},  {2e-5, 0.0, 0.0, 0, false},
        {0.0, -1e-6, 0.0, 0, true}, {0.0, 2e-5, 0.0, 0, false}, {0.0, 0.0, 2e-5, 0, false},
        {0.0, 0.0, 0.0, 1, false},
    };
    for (const Case& c : cases) {
        // Starting from a fresh copy keeps the changes of one case out of the next.
        CStImage changed = base;
        changed.m_origin[0].x += c.dx0;
        changed.m_origin[1].y += c.dy1;
        changed.m_resolution.y += c.dres;
        changed.m_width[1] += c.dw;
        ASSERT_TRUE(changed.WriteSteFile(b));
        EXPECT_EQ(CStereoPair::CompareSteFiles(a, b), c.equal)
            << c.dx0 << " " << c.dy1 << " " << c.dres << " " << c.dw;
    }
    // A file that cannot be found counts as different, not as an error of its own.
    EXPECT_FALSE(CStereoPair::CompareSteFiles(a, dir_.File("none.ste")));
}

TEST(StereoFiles, TextComparisonTrimsLinesAndIgnoresTrailingBlankLines) {
    testsupport::TempDir dir;
    // Blanks and tabs around a line do not count, but letter case does. A missing line makes a
    // difference only if it has text.
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"x\r\ny\r\n", "x\r\ny\r\n", true},
        {"x\r\ny\r\n", "  x \r\n\ty\r\n", true},
        {"x\r\ny\r\n", "x\r\ny\r\n\r\n\r\n", true},
        {"x\r\ny\r\n", "x\r\nY\r\n", false},
        {"x\r\ny\r\n", "x\r\n", false},
        {"x\r\ny\r\nz\r\n", "x\r\ny\r\n", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("a"), c.a));
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("b"), c.b));
        EXPECT_EQ(CStereoPair::CompareTextFiles(dir.File("a"), dir.File("b")), c.equal)
            << c.a << "|" << c.b;
    }
    EXPECT_FALSE(CStereoPair::CompareTextFiles(dir.File("a"), dir.File("missing")));
}

TEST(StereoFiles, PyramidKeepsAtLeast32PixelsOnItsSmallestLevel) {
    // Sides are halved while the result stays at 32 or more: 128 gives 128, 64 and 32, three
    // levels, while 127 stops at 63 because 31 would be too small. Even a side of 0 has one level.
    const std::pair<int, int> cases[] = {{0, 1}, {63, 1}, {64, 2}, {127, 2}, {128, 3}, {256, 4}};
    for (const auto& [m, levels] : cases)
        EXPECT_EQ(CStereoPair::PyramidLevelCount(m), levels) << m;
}

TEST_F(StereoModelTest, PyramidLevelsAreReusedWhileNotOlderThanTheirImage) {
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
    const std::string level = File("~L0.1.tmp");
    const std::string other = File("~R0.1.tmp");
    // With the pyramids emptied, the load below has to go back to the files and judge their times.
    pair.m_leftPyramid.clear();
    pair.m_rightPyramid.clear();
    // One level older than its image, one newer: only the first is made again.
    Age(File("L0.bmp"), 2000000);
    Age(File("R0.bmp"), 2000000);
    Age(level, 1000000);
    Age(other, 3000000);
    // Loading directly leaves out the comparisons and the making done by OpenPair, so only the
    // level files are in play.
    ASSERT_TRUE(pair.LoadEpipolarImages(true));
    EXPECT_NE(Modified(level), 1000000);
    // The right level, at 3000000, is newer than its image at 2000000. Had it been made again,
    // this time would be lost.
    EXPECT_EQ(Modified(other), 3000000);
    EXPECT_TRUE(pair.m_rightPyramid[1].IsMapped());
}

TEST_F(StereoModelTest, InitialParallaxIsTheTiePointMeanElseTheImageCentres) {
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&strip_->model(), 0, true, false, true, true));
    const CRelOri& rel = pair.m_relOri;
    ASSERT_GT(rel.photoPoints[0].size(), 3u);
    double sum = 0.0;
    for (size_t j = 0; j < rel.photoPoints[0].size(); ++j) {
        // Points with the same index are one tie point seen in the left (0) and right (1) picture.
        // Parallax is left x minus right x, both in the normal images.
        CXYZ a, b;
        ASSERT_TRUE(rel.PhotoToNormal(0, rel.photoPoints[0][j], a));
        ASSERT_TRUE(rel.PhotoToNormal(1, rel.photoPoints[1][j], b));
        sum += a.x - b.x;
    }
    EXPECT_NEAR(pair.m_parallax, sum / rel.photoPoints[0].size(), 1e-12);
    // The base is 1.6 m at 10 m: about 1.6 mm of parallax on a 10 mm image plane.
    EXPECT_NEAR(pair.m_parallax, kFocal * kBase / kFlyingHeight, 0.1);
    // Without tie points there is no mean to take, which forces the fallback to the image centres.
    pair.m_relOri.photoPoints[0].clear();
    pair.m_relOri.photoPoints[1].clear();
    pair.ComputeInitialParallax();
    // An image centre is half the width in millimetres plus the image's origin; the fallback
    // parallax is the left centre minus the right one.
    const double l = pair.m_leftPyramid[0].Width() * kPixel * 0.5 + pair.m_origin[0].x;
    const double r = pair.m_rightPyramid[0].Width() * kPixel * 0.5 + pair.m_origin[1].x;
    EXPECT_DOUBLE_EQ(pair.m_parallax, l - r);
}

TEST_F(StereoModelTest, AnIncompleteOrientationIsRefused) {
    CModelData& model = strip_->model();
    // `messages` is the number of prompts expected. Only the image that is not oriented depends on
    // `interactive`; the other faults are reported in a quiet open too.
    struct Case {
        const char* what;
        std::function<void(CModelData&)> change;
        bool interactive;
        size_t messages;
    } cases[] = {
        {"image counts differ", [](CModelData& m) { m.m_imageList.RemoveAll(); }, false, 1},
        {"not oriented", [](CModelData& m) { m.m_orientation.images[1].oriented = 0; }, true, 1},
        {"not oriented, quiet", [](CModelData& m) { m.m_orientation.images[1].oriented = 0; },
         false, 0},
        {"relative orientation missing",
         [](CModelData& m) { m.m_orientation.relOris[0].result = 0; }, false, 1},
        {"pair counts differ",
         [](CModelData& m) {
             // One more name in each list gives two named pairs against a single relative
             // orientation.
             m.m_pairLeftNames.push_back("img1");
             m.m_pairRightNames.push_back("img2");
         },
         false, 1},
    };
    for (const Case& c : cases) {
        // A new strip for each case undoes the change of the case before; the fixture's own model
        // stays whole for the checks at the end.
        Strip fresh(folder_, 2);
        c.change(fresh.model());
        platform::RecordingPrompts prompts;
        CStereoPair pair;
        EXPECT_FALSE(pair.OpenPair(&fresh.model(), 0, true, false, true, c.interactive)) << c.what;
        ASSERT_EQ(prompts.shown().size(), c.messages) << c.what;
        // Without this condition the quiet case would index an empty list.
        if (c.messages) {
            EXPECT_EQ(prompts.shown()[0].text,
                      "There is image which orientation has not completed.");
        }
        // A refused open leaves no pair number behind, so the object does not pass for an open
        // pair.
        EXPECT_EQ(pair.m_nPair, -1);
    }
    CStereoPair pair;
    // This model is complete, so the index alone is at fault: two cameras give one pair, number 0.
    EXPECT_FALSE(pair.OpenPair(&model, 5, true, false, true, true));
    EXPECT_FALSE(pair.OpenPair(nullptr, 0, true, false, true, true));
}

}  // namespace
