// Ortho-image generation from oriented photographs over a TIN: the pixels against an
// independently computed image, tiling, the refusals, overlap order and colour adjustment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "core/geometry/polyline.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "surface/ortho_image.h"
#include "surface/tests/ortho_scene.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ortho_test::Camera;

// Lists the work folder whenever the composition starts, so a test sees which tile files
// a run keeps while it runs.
class FolderWatch : public platform::RecordingProgress {
public:
    explicit FolderWatch(std::string folder) : folder_(std::move(folder)) {}
    void SetStatus(const std::string& text) override {
        RecordingProgress::SetStatus(text);
        if (text.rfind("Composing image", 0) == 0)
            for (const auto& entry : fs::directory_iterator(folder_))
                seen.insert(entry.path().filename().string());
    }
    std::set<std::string> seen;

private:
    std::string folder_;
};

class OrthoScene : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = dir_.path() + "/work/";
        fs::create_directories(work_);
        cameras_ = {Camera{3, 5, 20}, Camera{7, 5, 20}};
    }
    // Renders the photographs, writes them and builds the orientation.
    void Photograph() {
        photos_.clear();
        std::vector<std::string> paths;
        for (size_t k = 0; k < cameras_.size(); ++k) {
            photos_.push_back(ortho_test::RenderPhoto(cameras_[k]));
            paths.push_back(dir_.File("photo" + std::to_string(k) + ".bmp"));
            ASSERT_TRUE(ortho_test::WriteGreyBmp(paths.back(), photos_.back(), cameras_[k].width,
                                                 cameras_[k].heightPx));
        }
        ortho_test::MakeOrientation(cameras_, paths, orientation_);
        ortho_test::LevelTin(tin_, 0, 0, 10, 10, 4);
    }
    // A grey ortho image of the 10 m square at the resolution.
    bool Generate(COrthoImage& ortho, double res, int colourAdjust = 0, int reference = 0) {
        ortho.workFolder = work_;
        if (!ortho.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0))
            return false;
        return ortho.CreateAndGenerate(0, 10, 0, 10, res, res, 0, 0, colourAdjust, reference);
    }
    static int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int worst = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        return worst;
    }

    testsupport::TempDir dir_;
    std::string work_;
    std::vector<Camera> cameras_;
    std::vector<std::vector<uint8_t>> photos_;
    COrientation orientation_;
    CTin tin_;
    platform::RecordingPrompts prompts_;
};

TEST_F(OrthoScene, TwoCamerasGiveTheIndependentlyComputedImage) {
    Photograph();
    COrthoImage ortho;
    ASSERT_TRUE(Generate(ortho, 0.05));
    ASSERT_EQ(ortho.Width(), 200);
    ASSERT_EQ(ortho.Height(), 200);
    EXPECT_DOUBLE_EQ(ortho.xmax, 10.0);
    EXPECT_DOUBLE_EQ(ortho.ymax, 10.0);
    EXPECT_EQ(ortho.orientation, nullptr);
    EXPECT_EQ(ortho.tin, nullptr);
    const auto expected = ortho_test::ExpectedOrtho(cameras_, photos_, 0, 0, 0.05, 200, 200);
    const auto got = ortho_test::GreyPixels(ortho);
    EXPECT_LE(MaxDifference(got, expected), 1);
    // The rows no photograph reaches keep the fill; both cameras' squares are there.
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[100 * 200 + 20], ortho_test::Checker(1.025, 4.975));
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(OrthoScene, ForcedTilingGivesTheSameImageAndLeavesNoTileFiles) {
    Photograph();
    // 1250 x 1250 pixels: two tiles by two under a memory limit.
    COrthoImage whole, tiled;
    FolderWatch wholeWatch(work_), tiledWatch(work_);
    whole.progress = &wholeWatch;
    whole.memoryLimit = uint64_t{1} << 40;
    ASSERT_TRUE(Generate(whole, 0.008));
    EXPECT_TRUE(wholeWatch.seen.empty()) << *wholeWatch.seen.begin();
    EXPECT_TRUE(fs::is_empty(work_));

    // Without colour adjustment the tiles are taken one by one through both photographs
    // in memory: no tile file is needed.
    tiled.progress = &tiledWatch;
    tiled.memoryLimit = 1;
    ASSERT_TRUE(Generate(tiled, 0.008));
    EXPECT_TRUE(tiledWatch.seen.empty()) << *tiledWatch.seen.begin();
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_EQ(std::count(tiledWatch.statuses.begin(), tiledWatch.statuses.end(),
                         "Transforming image...   2/2   Block: 4/4"),
              1);

    ASSERT_EQ(tiled.Width(), 1250);
    const auto a = ortho_test::GreyPixels(whole), b = ortho_test::GreyPixels(tiled);
    EXPECT_EQ(a, b);
    const auto expected = ortho_test::ExpectedOrtho(cameras_, photos_, 0, 0, 0.008, 1250, 1250);
    EXPECT_LE(MaxDifference(b, expected), 1);

    // With colour adjustment a photograph's statistics span the whole image, so the tiles
    // go through their files; the image is the one a single tile gives.
    COrthoImage wholeAdjusted, tiledAdjusted;
    FolderWatch adjustedWatch(work_);
    wholeAdjusted.memoryLimit = uint64_t{1} << 40;
    ASSERT_TRUE(Generate(wholeAdjusted, 0.008, 1, 0));
    tiledAdjusted.progress = &adjustedWatch;
    tiledAdjusted.memoryLimit = 1;
    ASSERT_TRUE(Generate(tiledAdjusted, 0.008, 1, 0));
    EXPECT_EQ(adjustedWatch.seen.count("DI3.dem"), 1u);
    EXPECT_EQ(adjustedWatch.seen.count("DI0.v0"), 1u);
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_EQ(ortho_test::GreyPixels(wholeAdjusted), ortho_test::GreyPixels(tiledAdjusted));
}

// Where the photographs overlap, the nearer one's pixel is taken, tile by tile as in one
// piece; the second photograph is brighter, so taking the wrong one shows.
TEST_F(OrthoScene, TiledRunTakesTheNearerOfOverlappingPhotographs) {
    cameras_[1].offset = 40;
    Photograph();
    COrthoImage whole, tiled;
    whole.memoryLimit = uint64_t{1} << 40;
    ASSERT_TRUE(Generate(whole, 0.008));
    // 1250 x 1250 pixels: two tiles by two.
    tiled.memoryLimit = 1;
    ASSERT_TRUE(Generate(tiled, 0.008));
    const auto a = ortho_test::GreyPixels(whole), b = ortho_test::GreyPixels(tiled);
    const auto expected = ortho_test::ExpectedOrtho(cameras_, photos_, 0, 0, 0.008, 1250, 1250);
    EXPECT_LE(MaxDifference(a, expected), 1);
    EXPECT_LE(MaxDifference(b, expected), 1);
    EXPECT_EQ(a, b);
    // Both photographs are in the image: the first one's checker (60, 140) and the brighter
    // one's (100, 180) each over a good part of it.
    const auto count = [&](uint8_t dark, uint8_t light) {
        return std::count_if(b.begin(), b.end(), [&](uint8_t v) {
            return std::abs(v - dark) <= 1 || std::abs(v - light) <= 1;
        });
    };
    EXPECT_GT(count(60, 140), 300000);
    EXPECT_GT(count(100, 180), 300000);
}

// Two photographs from the same centre are equally near every ground point: the earlier
// one of the order keeps each pixel, in one piece and tile by tile (a strip of 1250 x 250
// pixels, two tiles across under a memory limit), whichever of the two is the brighter.
TEST_F(OrthoScene, EquallyNearPhotographsLeaveEveryPixelToTheEarlierOne) {
    for (const double firstOffset : {0.0, 40.0}) {
        SCOPED_TRACE(firstOffset);
        cameras_ = {Camera{5, 5, 20}, Camera{5, 5, 20}};
        cameras_[0].offset = firstOffset;
        cameras_[1].offset = 40.0 - firstOffset;
        Photograph();
        const auto expected =
            ortho_test::ExpectedOrtho({cameras_[0]}, {photos_[0]}, 0, 4, 0.008, 1250, 250);
        for (const uint64_t limit : {uint64_t{1} << 40, uint64_t{1}}) {
            COrthoImage ortho;
            ortho.memoryLimit = limit;
            ortho.workFolder = work_;
            ASSERT_TRUE(ortho.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0));
            ASSERT_TRUE(ortho.CreateAndGenerate(0, 10, 4, 6, 0.008, 0.008, 0, 0, 0, 0));
            ASSERT_EQ(ortho.Height(), 250);
            EXPECT_LE(MaxDifference(ortho_test::GreyPixels(ortho), expected), 1) << limit;
        }
    }
}

TEST_F(OrthoScene, MappedImageIsTheFileAndCancelLeavesNothing) {
    Photograph();
    COrthoImage ortho;
    ortho.workFolder = work_;
    ASSERT_TRUE(ortho.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0));
    const std::string path = dir_.File("ortho01.bm$");
    ASSERT_TRUE(ortho.CreateMappedAndGenerate(path, 0, 10, 0, 10, 0.05, 0.05, 1, 0, 0, 0));
    EXPECT_TRUE(ortho.IsMapped());
    EXPECT_EQ(ortho.GetBitCount(), 24);
    ortho.Empty();
    CDib reread;
    ASSERT_TRUE(reread.OpenMappedBmp(path));
    uint8_t bgr[3];
    ASSERT_TRUE(reread.GetPixel(bgr, 20, 100, kChannelBgr));
    // A grey photograph gives equal channels in a colour ortho image.
    EXPECT_EQ(bgr[0], ortho_test::Checker(1.025, 4.975));
    EXPECT_EQ(bgr[1], bgr[0]);
    EXPECT_EQ(bgr[2], bgr[0]);

    platform::RecordingProgress cancel;
    cancel.CancelAtCheck(3);
    COrthoImage cancelled;
    cancelled.progress = &cancel;
    cancelled.memoryLimit = 1;
    cancelled.workFolder = work_;
    ASSERT_TRUE(cancelled.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0));
    EXPECT_FALSE(cancelled.CreateAndGenerate(0, 10, 0, 10, 0.008, 0.008, 0, 0, 0, 0));
    EXPECT_TRUE(cancelled.IsEmpty());
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(OrthoScene, RefusalsOfTheInputs) {
    Photograph();
    struct Case {
        const char* what;
        std::function<bool()> run;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no image selected",
         [&] {
             COrientation o = orientation_;
             o.SetAllImagesState(0);
             COrthoImage ortho;
             return ortho.Prepare(&o, 0, &tin_, 1, 0, 0, 0);
         },
         "No image is selected."},
        {"128 images",
         [&] {
             COrientation o = orientation_;
             while (o.images.size() < 128) {
                 o.images.push_back(o.images[0]);
                 o.dlts.push_back(o.dlts[0]);
             }
             COrthoImage ortho;
             return ortho.Prepare(&o, 0, &tin_, 1, 0, 0, 0);
         },
         "Too many images selected. Please select image less than 127."},
        {"a DLT of 7 parameters",
         [&] {
             COrientation o = orientation_;
             o.dlts[1].parameters.resize(7);
             COrthoImage ortho;
             return ortho.Prepare(&o, 0, &tin_, 1, 0, 0, 0);
         },
         "There is image which orientation is unknown."},
        {"65536 pixels wide",
         [&] {
             COrthoImage ortho;
             ortho.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0);
             return ortho.CreateAndGenerate(0, 65536, 0, 2, 1, 1, 0, 0, 0, 0);
         },
         "X size is too large. Please set less than 65535."},
        {"one pixel wide",
         [&] {
             COrthoImage ortho;
             ortho.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0);
             return ortho.CreateAndGenerate(0, 1, 0, 10, 1, 1, 0, 0, 0, 0);
         },
         "Creation area is incorrect."},
        {"a TIN without triangles",
         [&] {
             CTin empty;
             COrthoImage ortho;
             ortho.Prepare(&orientation_, 0, &empty, 1, 0, 0, 0);
             return ortho.CreateAndGenerate(0, 10, 0, 10, 1, 1, 0, 0, 0, 0);
         },
         "TIN has not been created."},
        {"a remake without pixels",
         [&] {
             COrthoImage ortho;
             return ortho.PrepareRemake(&orientation_, &tin_, 1);
         },
         "Ortho-image has not been created."},
    };
    for (const Case& c : cases) {
        prompts_.Clear();
        EXPECT_FALSE(c.run()) << c.what;
        ASSERT_EQ(prompts_.shown().size(), 1u) << c.what;
        EXPECT_EQ(prompts_.shown()[0].text, c.message) << c.what;
    }
}

TEST_F(OrthoScene, AColourPhotographGivesItsWeightedGreyOrItsColours) {
    cameras_ = {Camera{5, 5, 20}};
    Photograph();
    // The photograph becomes one colour: blue 10, green 100, red 200.
    CDib colour;
    ASSERT_TRUE(colour.CreateImage(600, 400, 24, 0, false, 0));
    const uint8_t bgr[3] = {10, 100, 200};
    for (int row = 0; row < 400; ++row)
        for (int col = 0; col < 600; ++col)
            colour.SetPixel(bgr, col, row, kChannelBgr);
    ASSERT_TRUE(colour.WriteBmp(orientation_.images[0].fileName));
    COrthoImage grey, full;
    ASSERT_TRUE(Generate(grey, 0.1));
    uint8_t v[3];
    ASSERT_TRUE(grey.GetPixel(v, 50, 50, 0));
    EXPECT_EQ(v[0], 120);  // 0.30 x 200 + 0.59 x 100 + 0.11 x 10, truncated
    full.workFolder = work_;
    ASSERT_TRUE(full.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0));
    ASSERT_TRUE(full.CreateAndGenerate(0, 10, 0, 10, 0.1, 0.1, 1, 0, 0, 0));
    ASSERT_TRUE(full.GetPixel(v, 50, 50, kChannelBgr));
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 100);
    EXPECT_EQ(v[2], 200);
}

TEST(OrthoTiling, FourThousandByThreeThousandUnderShortMemory) {
    COrthoImage ortho;
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 4000, 3000, 1, 255));
    EXPECT_EQ(ortho.MemoryNeed(1), 216000000u);
    EXPECT_EQ(ortho.MemoryNeed(0), 204000000u);
    testsupport::TempDir dir;
    ortho.workFolder = dir.path() + "/";
    ortho.memoryLimit = 203999999;
    ortho.PlanTiles(0);
    EXPECT_EQ(ortho.tileWidth, 1024);
    EXPECT_EQ(ortho.tileColumns, 4);
    EXPECT_EQ(ortho.tileRows, 3);
    EXPECT_EQ(ortho.tileCount, 12);
    ortho.MakeTileFileNames();
    ASSERT_EQ(ortho.demFiles.size(), 12u);
    EXPECT_EQ(ortho.demFiles[11], dir.path() + "/DI11.dem");
    EXPECT_EQ(ortho.bestFiles[0], dir.path() + "/DI0.v0");
    ortho.memoryLimit = 204000000;
    ortho.PlanTiles(0);
    EXPECT_EQ(ortho.tileCount, 1);
    EXPECT_EQ(ortho.tileWidth, 4000);
}

// ---------------------------------------------------------------- overlap order

TEST(OverlapOrder, MostCommonCellsFirstThenTheRestInIndexOrder) {
    // Image 1 covers cells 0..39; image 2 shares 10 of them, image 3 shares 20; image 0
    // lies apart; image 4 shares only with image 2.
    std::vector<std::vector<uint8_t>> masks(5, std::vector<uint8_t>(100, 0));
    for (int c = 0; c < 40; ++c)
        masks[1][c] = 1;
    for (int c = 30; c < 60; ++c)
        masks[2][c] = 1;
    for (int c = 20; c < 45; ++c)
        masks[3][c] = 1;
    for (int c = 90; c < 100; ++c)
        masks[0][c] = 1;
    for (int c = 50; c < 70; ++c)
        masks[4][c] = 1;
    auto read = [&](int k, std::vector<uint8_t>& out) {
        out = masks[k];
        return true;
    };
    std::vector<int> order;
    ASSERT_TRUE(COrthoImage::GreedyOverlapOrder(1, {1, 2, 3}, read, order));
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    // Image 4 meets the covered set only through image 2; image 0 never and comes last.
    ASSERT_TRUE(COrthoImage::GreedyOverlapOrder(1, {0, 1, 2, 3, 4}, read, order));
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4, 0}));
    // A tie goes to the lower index.
    masks[3] = masks[2];
    ASSERT_TRUE(COrthoImage::GreedyOverlapOrder(1, {1, 2, 3}, read, order));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // Without the reference's mask there is no order.
    auto missing = [&](int k, std::vector<uint8_t>& out) {
        out = masks[k];
        return k != 1;
    };
    EXPECT_FALSE(COrthoImage::GreedyOverlapOrder(1, {1, 2, 3}, missing, order));
}

TEST_F(OrthoScene, OverlapOrderStartsAtTheReferenceAndLeavesNoMasks) {
    cameras_.push_back(Camera{5, 5, 20});
    Photograph();
    COrthoImage ortho;
    ortho.workFolder = work_;
    ASSERT_TRUE(ortho.Prepare(&orientation_, 0, &tin_, 1, 0, 0, 0));
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 100, 50, 0, 255));
    ortho.xmin = 0;
    ortho.xmax = 10;
    ortho.ymin = 0;
    ortho.ymax = 5;
    ortho.xres = ortho.yres = 0.1;
    ASSERT_TRUE(ortho.OrderImagesByOverlap(0, 0));
    // The middle camera shares most with the first, the third comes last.
    EXPECT_EQ(ortho.imageOrder, (std::vector<int>{0, 2, 1}));
    EXPECT_TRUE(fs::exists(work_ + "DI1.lap"));
    // The 100 x 50 image has a coarse grid of 512 x 256 cells.
    EXPECT_EQ(fs::file_size(work_ + "DI1.lap"), 512u * 256u);
    ortho.DeleteTempFiles();
    EXPECT_TRUE(fs::is_empty(work_));
}

// ---------------------------------------------------------------- colour adjustment

TEST_F(OrthoScene, ABrighterPhotographIsMatchedByGainAndOffset) {
    cameras_[1].gain = 1.5;
    cameras_[1].offset = 20;
    Photograph();
    const auto bright = ortho_test::ExpectedOrtho(cameras_, photos_, 0, 0, 0.05, 200, 200);
    // What the ortho image would be with both photographs alike.
    std::vector<Camera> alike = cameras_;
    alike[1].gain = 1;
    alike[1].offset = 0;
    std::vector<std::vector<uint8_t>> alikePhotos = {photos_[0], ortho_test::RenderPhoto(alike[1])};
    const auto matched = ortho_test::ExpectedOrtho(alike, alikePhotos, 0, 0, 0.05, 200, 200);

    COrthoImage plain, adjusted;
    ASSERT_TRUE(Generate(plain, 0.05));
    EXPECT_LE(MaxDifference(ortho_test::GreyPixels(plain), bright), 1);
    ASSERT_TRUE(Generate(adjusted, 0.05, 1, 0));
    const auto got = ortho_test::GreyPixels(adjusted);
    // The second photograph, composed where it is nearer (x > 5), takes the first's
    // brightness and contrast.
    double sum = 0;
    int n = 0, worst = 0;
    for (int j = 0; j < 200; ++j)
        for (int i = 110; i < 200; ++i) {
            const size_t p = static_cast<size_t>(j) * 200 + i;
            if (matched[p] == 255)
                continue;
            sum += std::abs(got[p] - matched[p]);
            worst = std::max(worst, std::abs(got[p] - matched[p]));
            ++n;
        }
    ASSERT_GT(n, 10000);
    EXPECT_LT(sum / n, 1.0);
    EXPECT_LE(worst, 3);
    // The reference's half is composed unchanged.
    const auto unadjusted = ortho_test::GreyPixels(plain);
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 90; ++i)
            ASSERT_EQ(got[static_cast<size_t>(j) * 200 + i],
                      unadjusted[static_cast<size_t>(j) * 200 + i]);
}

TEST(OrthoGainOffset, MeansAndDeviationsGiveGainAndOffset) {
    COrthoOverlapStats stats;
    stats.compositeMean[0] = 100;
    stats.photoMean[0] = 170;
    stats.compositeDeviation[0] = 40;
    stats.photoDeviation[0] = 60;
    stats.compositeMean[1] = 10;
    stats.photoMean[1] = 20;
    stats.compositeDeviation[1] = 5;
    stats.photoDeviation[1] = 0;  // a flat channel is only shifted
    COrthoImage::ComputeGainOffset(true, stats);
    EXPECT_DOUBLE_EQ(stats.gain[0], 40.0 / 60.0);
    EXPECT_DOUBLE_EQ(stats.offset[0], 100 - 40.0 / 60.0 * 170);
    EXPECT_DOUBLE_EQ(stats.gain[1], 1.0);
    EXPECT_DOUBLE_EQ(stats.offset[1], -10.0);
}

// A remake inside the whole image with colour adjustment matches the single photograph to
// the old ortho image over their common pixels: from 10 of them on, not with 9.
class CommonPixels : public OrthoScene, public ::testing::WithParamInterface<int> {};

TEST_P(CommonPixels, TenCommonPixelsSwitchTheAdjustmentOn) {
    const int common = GetParam();
    cameras_ = {Camera{5, 5, 20}};
    Photograph();
    COrthoImage ortho;
    ortho.workFolder = work_;
    ASSERT_TRUE(COrthoImage::CreateImage(ortho, 100, 100, 0, 255));
    ortho.xmin = 2;
    ortho.xmax = 7;
    ortho.ymin = 2;
    ortho.ymax = 7;
    ortho.xres = ortho.yres = 0.05;
    const uint8_t old = 90;
    for (int i = 0; i < common; ++i)
        ortho.SetPixel(&old, 10 + 3 * i, 25, 0);
    ASSERT_TRUE(ortho.PrepareRemake(&orientation_, &tin_, 1));
    CPolyline areaLine;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{1, 1}, {8, 1}, {8, 8}, {1, 8}})
        areaLine.AddVertex(CVertex(x, y, 0));
    ASSERT_TRUE(ortho.RemakeInside(&areaLine, 0, 1, 0));
    const auto got = ortho_test::GreyPixels(ortho);
    const size_t probe = static_cast<size_t>(60) * 100 + 60;
    if (common >= 10) {
        // The old pixels are all 90: no contrast, so every new pixel becomes 90.
        EXPECT_EQ(got[probe], 90);
        EXPECT_EQ(got[probe + 7], 90);
    } else {
        double x = 0, y = 0;
        ortho.PixelToGround(60.5, 60.5, x, y);
        EXPECT_EQ(got[probe], ortho_test::Checker(x, y));
    }
}

INSTANTIATE_TEST_SUITE_P(NineAndTen, CommonPixels, ::testing::Values(9, 10));

}  // namespace
