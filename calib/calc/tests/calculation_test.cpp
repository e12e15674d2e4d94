// The calculation run: checks of the image coordinates, removal of the worst point, and the
// passes that end in OK or NG.
#include "calib/calc/calculation.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>

#include "calib/calc/tests/calc_fixture.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace lensfit::testing {
namespace {

// An image record with n numbered points.
CImage NumberedImage(int n) {
    CImage im;
    im.fileName = "C:\\Projects\\Demo\\IMG_0001.JPG";
    im.width = 3072;
    im.height = 2048;
    // Point 0 is "101" at (10.5, 20.25) and point 4 is "105" at (14.5, 28.25). Each coordinate is
    // a multiple of a quarter, so it prints exactly with six decimals and the byte comparisons
    // further down can spell it out.
    for (int i = 0; i < n; ++i)
        im.imagePoints.emplace_back(FormatText("%d", 101 + i), 10.5 + i, 20.25 + 2 * i, 0.0);
    return im;
}

// Each file holds the same image record, so a test can spoil a single path and know that nothing
// else differs. The paths come back in file order, and a test may rewrite or replace one of them
// by its index.
std::vector<std::string> Files(const platform::ScopedTempFolder& dir, int count, int points,
                               const std::vector<int>& flags = {}) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(dir / FormatText("IMG_%04d.swc", i + 1));
        WriteSwcFile(paths.back(), NumberedImage(points), flags);
    }
    return paths;
}

TEST(CheckImageCoordinates, CountsFilesAndTheShareOfValidPoints) {
    platform::ScopedTempFolder dir("lfcheck");
    platform::RecordingPrompts prompts;

    // With 80 points in each file the points are plentiful, so only the count of four files can
    // cause the refusal.
    EXPECT_FALSE(CheckImageCoordinates(Files(dir, 4, 80), 100));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Number of images is insufficient.\nPlease register 5 or more images.");

    // Sheet of 100 targets: 59 of 80 usable is short, 60 passes.
    prompts.Clear();
    std::vector<std::string> paths = Files(dir, 5, 60);
    // The share is measured against the 100 targets passed in, not against the lines of the file:
    // all 60 points of a file are valid here, and 60 of 100 is just enough.
    EXPECT_TRUE(CheckImageCoordinates(paths, 100));
    // One short file among five is enough to refuse the whole set, and the message has to name
    // that file.
    WriteSwcFile(paths[2], NumberedImage(59));
    EXPECT_FALSE(CheckImageCoordinates(paths, 100));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Error: Valid points are insufficient.\nCalculation of "
              "camera parametes is canceled.\n[" +
                  paths[2] + "]");

    // Only excluded points: no measured point.
    prompts.Clear();
    // Three lines are present, but each carries a non-zero flag, so the count of valid points is
    // zero. That case has a message of its own, apart from the one for too few points.
    WriteSwcFile(paths[2], NumberedImage(3), {6, 2, 4});
    EXPECT_FALSE(CheckImageCoordinates(paths, 100));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text.substr(0, 34), "Error: There is no measured point.");

    // A file that is missing.
    prompts.Clear();
    paths[2] = dir / "missing.swc";
    EXPECT_FALSE(CheckImageCoordinates(paths, 100));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "An image with no measured point might be included.\nFile "
              "Error [" +
                  paths[2] + "]");
}

// The index passed in counts only lines with flag 0, not lines of the file, because the
// calculation never sees the excluded ones. Confusing the two would flag a good point.
TEST(RemoveWorstPoint, FlagsTheValidPointOfThatIndexAndRewritesTheFile) {
    platform::ScopedTempFolder dir("lfremove");
    platform::RecordingPrompts prompts;
    const std::string path = dir / "IMG_0001.swc";
    // Index 2 among the valid points is the fifth line: two excluded lines come before it.
    WriteSwcFile(path, NumberedImage(6), {0, 2, 0, 4, 0, 0});
    ASSERT_EQ(RemoveWorstPointInFile(path, 2, 24), RemoveResult::Removed);  // 3 of 4 left
    EXPECT_EQ(SwcFlags(path), (std::vector<int>{0, 2, 0, 4, 6, 0}));
    // The whole file is compared, since the rewrite must carry over the header, the excluded lines
    // and their own flags 2 and 4. Only the flag of point 105 goes from 0 to 6.
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "C:\\Projects\\Demo\\IMG_0001.JPG\r\n3072\t2048\r\n6\r\n"
              "101\t\t10.500000\t20.250000\t0\r\n102\t\t11.500000\t22.250000\t2\r\n"
              "103\t\t12.500000\t24.250000\t0\r\n104\t\t13.500000\t26.250000\t4\r\n"
              "105\t\t14.500000\t28.250000\t6\r\n106\t\t15.500000\t30.250000\t0\r\n");
    EXPECT_TRUE(prompts.shown().empty());

    // No valid point of that index.
    EXPECT_EQ(RemoveWorstPointInFile(path, 3, 24), RemoveResult::Failed);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Error: Cannot remove bad points.");

    // With it removed 2 valid of (23 - 20) is below the share: written, then refused.
    prompts.Clear();
    EXPECT_EQ(RemoveWorstPointInFile(path, 0, 23), RemoveResult::TooFewLeft);
    EXPECT_EQ(SwcFlags(path), (std::vector<int>{6, 2, 0, 4, 6, 0}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text.substr(0, 53),
              "Error: Valid points for computation are insufficient.");
}

TEST(RemoveWorstPoint, BrokenFilesAreRefusedWithTheirMessages) {
    platform::ScopedTempFolder dir("lfbroken");
    platform::RecordingPrompts prompts;
    const std::string path = dir / "IMG_0001.swc";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;  // null: none
    } cases[] = {
        {"count announces more lines", "IMG.JPG\r\n30\t20\r\n3\r\n1\t\t1.0\t2.0\t0\r\n",
         "Failed to read file."},
        {"blank size line", "IMG.JPG\r\n  \r\n1\r\n1\t\t1.0\t2.0\t0\r\n", "Failed to read file."},
        {"no count line", "IMG.JPG\r\n30\t20\r\n", "Failed to read file."},
        {"blank point line", "IMG.JPG\r\n30\t20\r\n2\r\n1\t\t1.0\t2.0\t0\r\n\r\n", nullptr},
    };
    // The path is written afresh for each case, so no case inherits the file of the one before.
    // Comparing the bytes afterwards shows that a file which cannot be read in full is left as it
    // was, not half rewritten.
    for (const Case& c : cases) {
        prompts.Clear();
        testsupport::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(RemoveWorstPointInFile(path, 0, 21), RemoveResult::Failed) << c.what;
        EXPECT_EQ(testsupport::ReadFileBytes(path), c.bytes) << c.what;
        // The blank point line fails like the others but without a prompt, so a caller can't count
        // on a message having been shown for each Failed.
        if (c.message == nullptr) {
            EXPECT_TRUE(prompts.shown().empty()) << c.what;
        } else {
            ASSERT_EQ(prompts.shown().size(), 1u) << c.what;
            EXPECT_EQ(prompts.shown()[0].text, "[" + path + "] " + c.message) << c.what;
            EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Error) << c.what;
        }
    }
    prompts.Clear();
    EXPECT_EQ(RemoveWorstPointInFile(dir / "none.swc", 0, 21), RemoveResult::Failed);
    ASSERT_EQ(prompts.shown().size(), 1u);
    // The slash binds tighter than the plus, so the path is joined first and then put in brackets.
    // A file that cannot be opened gives a warning, whereas unreadable content gives an error.
    EXPECT_EQ(prompts.shown()[0].text, "[" + dir / "none.swc" + "] Cannot open file.");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Warning);
}

TEST(ClearImageCoordinates, EmptiesEveryListAndSkipsMissingFiles) {
    platform::ScopedTempFolder dir("lfclear");
    platform::RecordingPrompts prompts;
    std::vector<std::string> paths = Files(dir, 2, 4);
    // Blanks around the name, a space between the sizes, bare line feeds and a count of 4 without
    // any point lines are all accepted. The rewrite brings the file to the usual form with tabs
    // and CR LF, and the announced points need not exist.
    testsupport::WriteFileBytes(paths[1], "  IMG_0002.JPG \n3072 2048\n4\n");
    paths.push_back(dir / "missing.swc");
    ASSERT_TRUE(ClearImageCoordinates(paths));
    EXPECT_EQ(testsupport::ReadFileBytes(paths[0]),
              "C:\\Projects\\Demo\\IMG_0001.JPG\r\n3072\t2048\r\n0\r\n");
    EXPECT_EQ(testsupport::ReadFileBytes(paths[1]), "IMG_0002.JPG\r\n3072\t2048\r\n0\r\n");
    // Skipping must not create the file either.
    EXPECT_FALSE(platform::PathExists(paths[2]));
    EXPECT_TRUE(prompts.shown().empty());

    // An empty path is not treated like a missing file: it fails the call and shows a message.
    EXPECT_FALSE(ClearImageCoordinates({paths[0], ""}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Failed to read image coordinate file(.swc).");
    testsupport::WriteFileBytes(paths[0], "IMG.JPG\r\n\r\n0\r\n");
    EXPECT_FALSE(ClearImageCoordinates({paths[0]}));
    // The prompts were not cleared after the empty path, so a count of 1 still means that nothing
    // new was shown.
    EXPECT_EQ(prompts.shown().size(), 1u);  // a blank size line stops it silently
}

// A document whose passes follow a script: each pass's judgement, and whether the removal
// succeeds.
struct PassDoc : FakeDoc {
    PassDoc() { m_nMaxRounds = kMaxCalculationPasses; }
    // Must be set before the run, because calling an empty std::function throws.
    std::function<int(int pass, PassDoc&)> pass;
    bool removalSucceeds = true;
    int passes = 0;
    int removals = 0;
    int modifications = 0;

    bool BuildCoordinateFileList() override { return true; }
    // The script gets the number of the pass from 0, while the counter already includes the
    // running pass. After the run it therefore holds the number of passes begun.
    int CalculateOnce() override { return pass(passes++, *this); }
    bool RemoveWorstPoint() override {
        ++removals;
        return removalSucceeds;
    }
    // Counts the calls instead of storing the value, so the modified member of the base stays
    // false in these tests.
    void SetModifiedFlag(bool) override { ++modifications; }
};

// The return value 1 only says that the pass ran through. The judgement itself travels in the
// state and the bad-point flag, which is why an NG pass still leads to a removal and a further
// pass.
int JudgeNg(int, PassDoc& d) {
    d.m_bBadPoint = 1;
    d.m_nResultState = kStateNg;
    return 1;
}

TEST(CalculationPasses, NgSeriesEndsAtThePassLimitWithNg) {
    PassDoc doc;
    doc.pass = JudgeNg;
    platform::RecordingProgress progress;
    EXPECT_TRUE(RunCalculationOf(doc, progress));
    EXPECT_EQ(doc.passes, 40);
    // The last pass is followed by a removal as well, although no pass comes after it.
    EXPECT_EQ(doc.removals, 40);
    EXPECT_EQ(doc.m_nRound, 40);
    EXPECT_EQ(doc.m_nResultState, kStateNg);
    // The range is 2 + 2 * 40 = 82, laid out for the full pass limit before it is known how many
    // passes will run.
    EXPECT_EQ(progress.ranges, (std::vector<std::pair<int, int>>{{0, 82}}));
    EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Calculating camera parameters"}));
    // One position at the start, two for each pass and one at the end make 82 entries. They run 0
    // to 80 and then jump to 82.
    EXPECT_EQ(progress.positions.size(), 2u + 2 * 40);
    EXPECT_EQ(progress.positions[80], 80);
    EXPECT_EQ(progress.positions.back(), 82);
}

TEST(CalculationPasses, OkAfterTwoRemovals) {
    PassDoc doc;
    doc.pass = [](int n, PassDoc& d) {
        d.m_bBadPoint = n < 2 ? 1 : 0;
        d.m_nResultState = n < 2 ? kStateNg : kStateOk;
        return 1;
    };
    platform::RecordingProgress progress;
    EXPECT_TRUE(RunCalculationOf(doc, progress));
    EXPECT_EQ(doc.passes, 3);
    // The round counts removals that succeeded, not passes: three passes with two removals between
    // them give 2.
    EXPECT_EQ(doc.m_nRound, 2);
    EXPECT_EQ(doc.m_nResultState, kStateOk);
    // Three passes use up positions 1 to 6, and the bar then jumps to its end however early the
    // series stops.
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 82}));
}

TEST(CalculationPasses, CancelEndsAfterThePassWithItsRemoval) {
    PassDoc doc;
    doc.pass = JudgeNg;
    platform::RecordingProgress progress;
    // The run looks for a cancel once per pass and only after the removal, so the third check
    // falls behind the third removal. The cancelled state then replaces the NG which that pass had
    // set.
    progress.CancelAtCheck(3);
    EXPECT_FALSE(RunCalculationOf(doc, progress));
    EXPECT_EQ(doc.passes, 3);
    EXPECT_EQ(doc.removals, 3);
    EXPECT_EQ(doc.m_nResultState, kStateCancelled);
}

TEST(CalculationPasses, FailedStepsEndTheRun) {
    PassDoc failed;
    // A return of 0 ends the run at once, before any removal.
    failed.pass = [](int, PassDoc&) { return 0; };
    platform::RecordingProgress progress;
    EXPECT_FALSE(RunCalculationOf(failed, progress));
    EXPECT_EQ(failed.removals, 0);

    PassDoc stuck;
    stuck.pass = JudgeNg;
    stuck.removalSucceeds = false;
    EXPECT_FALSE(RunCalculationOf(stuck, progress));
    EXPECT_EQ(stuck.passes, 1);
    // The round goes up only after a successful removal, so a failed one leaves it at 0.
    EXPECT_EQ(stuck.m_nRound, 0);
}

TEST(CalculationPasses, RemovalWithoutAnEvaluatedPointReports2055) {
    platform::RecordingPrompts prompts;
    FakeDoc doc;
    // The residual stays at the fixture's -1.0, its value before any point is evaluated, while
    // both indices move from -1 to 0.
    doc.m_dWorstResidual = -1.0;
    doc.m_nWorstImage = 0;
    doc.m_nWorstPoint = 0;
    EXPECT_FALSE(RemoveWorstPointOf(doc));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Error: Cannot remove bad points.");
}

// A document whose start adjustment gives the focal length as a function of the trial
// pixel size.
struct SearchDoc : FakeDoc {
    SearchDoc() {
        // The two sizes differ from each other, so a test can tell whether each is put back after
        // a failure and whether success makes them equal. The initial focal length of 10 is the
        // value the trials are measured against.
        m_dPixelSizeX = 0.0042;
        m_dPixelSizeY = 0.0043;
        m_dInitFocal = 10.0;
        m_strProjectFolder = "/p/";
        m_strProjectName = "Demo";
    }
    std::function<double(double)> focal;
    std::function<bool(double)> fails = [](double) { return false; };
    std::vector<double> sizes;

    int TryPixelSize() override {
        // The search hands over its trial size through the pixel size member. It is recorded
        // before the failure check, so the list holds failed trials too.
        sizes.push_back(m_dPixelSizeX);
        // A failed trial leaves the start focal length untouched, as a step that stops before its
        // adjustment would.
        if (fails(m_dPixelSizeX))
            return 0;
        m_dStartFocal = focal(m_dPixelSizeX);
        return 1;
    }
};

TEST(PixelSizeSearch, CoarseThenFineAboutTheBest) {
    SearchDoc doc;
    // The focal length meets the initial 10 exactly at 0.0052, which is not on the coarse grid. At
    // 0.005 it is 9.615, off by 0.385, and at 0.0055 it is 10.577, off by 0.577, so the coarse
    // stage settles on 0.005.
    doc.focal = [](double s) { return 10.0 * s / 0.0052; };
    platform::RecordingProgress progress;
    ASSERT_TRUE(SearchPixelSizeOf(doc, progress));
    // The coarse stage goes from 0.001 to 0.02 in steps of 0.0005, 39 trials. The fine stage goes
    // from 0.0045 to 0.0055 in steps of 0.0001, 11 more.
    ASSERT_EQ(doc.sizes.size(), 50u);
    EXPECT_NEAR(doc.sizes[0], 0.001, 1e-12);
    EXPECT_NEAR(doc.sizes[38], 0.02, 1e-9);
    EXPECT_NEAR(doc.sizes[39], 0.0045, 1e-9);  // the coarse best 0.005 - 0.0005
    EXPECT_NEAR(doc.sizes[49], 0.0055, 1e-9);
    EXPECT_NEAR(doc.m_dPixelSizeX, 0.0052, 1e-9);
    EXPECT_EQ(doc.m_dPixelSizeX, doc.m_dPixelSizeY);
    EXPECT_EQ(doc.savedTo, "/p/Demo.prj");
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.viewUpdates, 1);
    EXPECT_EQ(progress.ranges, (std::vector<std::pair<int, int>>{{0, 50}}));
    EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Calculating pixel size"}));
    EXPECT_EQ(progress.positions.back(), 50);
}

TEST(PixelSizeSearch, EqualDifferencesKeepTheSmallerSizeAndTheFineStageIsNotClipped) {
    SearchDoc doc;
    doc.focal = [](double) { return 12.0; };  // every trial equally far
    platform::RecordingProgress progress;
    ASSERT_TRUE(SearchPixelSizeOf(doc, progress));
    ASSERT_EQ(doc.sizes.size(), 50u);
    // Each trial is off by 2, so the first one, 0.001, stays the best. The fine stage starts
    // 0.0005 below it, outside the coarse range, and its first trial wins again.
    EXPECT_NEAR(doc.sizes[39], 0.0005, 1e-12);
    EXPECT_NEAR(doc.m_dPixelSizeX, 0.0005, 1e-12);
}

// A search run again keeps the start focal length of the last run; trials that fail
// before their adjustment must not take it as theirs.
TEST(PixelSizeSearch, AFailedTrialIsNotJudgedByAnEarlierFocalLength) {
    SearchDoc doc;
    doc.focal = [](double s) { return 10.0 * s / 0.0052; };
    // The coarse trials at 0.001 and 0.0015 fail. With the old focal length equal to the initial
    // one, they would show a difference of zero and beat every real trial.
    doc.fails = [](double s) { return s < 0.0016; };
    doc.m_dStartFocal = doc.m_dInitFocal;  // as a run before may leave it
    platform::RecordingProgress progress;
    ASSERT_TRUE(SearchPixelSizeOf(doc, progress));
    EXPECT_NEAR(doc.m_dPixelSizeX, 0.0052, 1e-9);
}

TEST(PixelSizeSearch, CancelAndFailures) {
    platform::RecordingPrompts prompts;
    platform::RecordingProgress progress;

    SearchDoc coarse;
    coarse.focal = [](double s) { return 10.0 * s / 0.0052; };
    progress.CancelAtCheck(5);
    EXPECT_FALSE(SearchPixelSizeOf(coarse, progress));
    EXPECT_EQ(coarse.m_dPixelSizeX, 0.0042);  // the sizes found at the start
    EXPECT_EQ(coarse.m_dPixelSizeY, 0.0043);

    SearchDoc fine;
    fine.focal = coarse.focal;
    platform::RecordingProgress late;
    // Check 42 lies beyond the 39 coarse trials, so the cancel falls into the fine stage. The
    // document then keeps the coarse best, neither the size it began with nor the one on trial,
    // and nothing is saved.
    late.CancelAtCheck(42);
    EXPECT_FALSE(SearchPixelSizeOf(fine, late));
    EXPECT_NEAR(fine.m_dPixelSizeX, 0.005, 1e-12);  // the coarse best
    EXPECT_TRUE(fine.savedTo.empty());
    EXPECT_TRUE(prompts.shown().empty());

    SearchDoc none;
    none.focal = coarse.focal;
    none.fails = [](double) { return true; };
    platform::RecordingProgress quiet;
    EXPECT_FALSE(SearchPixelSizeOf(none, quiet));
    // Without a single coarse result there is no centre for a fine stage, so the search stops
    // after 39 trials and puts the old size back.
    EXPECT_EQ(none.sizes.size(), 39u);
    EXPECT_EQ(none.m_dPixelSizeX, 0.0042);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Cannot calculate pixel size.");

    prompts.Clear();
    SearchDoc unsaved;
    unsaved.focal = coarse.focal;
    // The search itself succeeds here; the failed save alone turns the result into false.
    unsaved.saveSucceeds = false;
    EXPECT_FALSE(SearchPixelSizeOf(unsaved, quiet));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "[/p/Demo.prj] Failed to save file.");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Error);
}

}  // namespace
}  // namespace lensfit::testing
