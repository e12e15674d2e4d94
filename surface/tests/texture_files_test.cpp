// Texture files between the work folder and the model folder, point colours from images,
// and the clearing of textures and colours.
#include "surface/texture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "surface/tests/surface_test_model.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using surface_test::Clouds;
using surface_test::GridTin;
using surface_test::Model;

// An image that sees the points with x below a bound and gives them one colour.
class BandImage : public CColourImage {
public:
    BandImage(double xBelow, uint32_t colour) : xBelow_(xBelow), colour_(colour) {}
    bool Sample(const CXYZ0& point, uint32_t& colour) const override {
        if (point.x >= xBelow_)
            return false;
        colour = colour_;
        return true;
    }

private:
    double xBelow_;
    uint32_t colour_;
};

TEST(TextureFiles, SaveBringsTheModelFolderIntoStepAndOpenCopiesBack) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 1, 1.0, 0.0));
    model.m_tins.push_back(GridTin("B.0001", "B", 0, 0, 1, 1.0, 0.0));
    const std::string saved = model.m_modelFolder + "texture/";
    fs::create_directories(saved);
    // A texture of a TIN deleted since the last save, and B's texture removed meanwhile.
    ASSERT_TRUE(testsupport::WriteFileBytes(saved + "Gone.0001.jpg", "old"));
    ASSERT_TRUE(testsupport::WriteFileBytes(saved + "B.0001.jpg", "old B"));
    ASSERT_TRUE(testsupport::WriteFileBytes(model.TexturePath("A.0001"), "jpeg A"));
    surface::CopyTextureImages(model);
    EXPECT_EQ(testsupport::ReadFileBytes(saved + "A.0001.jpg"), "jpeg A");
    EXPECT_FALSE(fs::exists(saved + "B.0001.jpg"));
    EXPECT_FALSE(fs::exists(saved + "Gone.0001.jpg"));

    // Opening again: the work folder takes the saved textures of the TINs.
    fs::remove(model.TexturePath("A.0001"));
    surface::LoadTextureImages(model);
    EXPECT_EQ(testsupport::ReadFileBytes(model.TexturePath("A.0001")), "jpeg A");
    EXPECT_FALSE(fs::exists(model.TexturePath("B.0001")));
}

TEST(PointColours, ALaterImageOverwritesAnEarlierOneOnlyWhereItSees) {
    testsupport::TempDir dir;
    Model model(dir);
    Clouds clouds;
    for (double x : {1.0, 5.0, 9.0})
        clouds.points.push_back({CXYZ0(x, 0, 0), true, kNoTextureColour});
    clouds.points.push_back({CXYZ0(2, 0, 0), false, 0x123456});  // not selected
    const auto band = [](double xBelow, uint32_t colour) {
        return [=]() -> std::unique_ptr<CColourImage> {
            return std::make_unique<BandImage>(xBelow, colour);
        };
    };
    // The middle image is not chosen; one whose sampler cannot be made is passed over.
    ASSERT_EQ(surface::MapPointColors(model, clouds,
                                      {{"first", band(10.0, 0x0000FF)},
                                       {"unchosen", {}},
                                       {"unreadable", [] { return nullptr; }},
                                       {"second", band(6.0, 0x00FF00)}}),
              1);
    EXPECT_EQ(clouds.points[0].colour, 0x00FF00u);  // seen by both: the later one
    EXPECT_EQ(clouds.points[1].colour, 0x00FF00u);
    EXPECT_EQ(clouds.points[2].colour, 0x0000FFu);  // only the first sees it
    EXPECT_EQ(clouds.points[3].colour, 0x123456u);
    EXPECT_EQ(model.m_showPointClouds, 1);
}

// Millions of selected points are coloured under the progress window: the bar moves and a
// cancel is looked at every few thousand points, not once an image; a cancel stops the
// colouring there, the colours given so far staying.
TEST(PointColours, TheBarMovesWithinAnImageAndACancelStopsTheColouring) {
    testsupport::TempDir dir;
    Model model(dir);
    Clouds clouds;
    const int64_t n = 5 * surface::kPointsPerTick + 10;
    for (int64_t i = 0; i < n; ++i)
        clouds.points.push_back({CXYZ0(double(i), 0, 0), true, kNoTextureColour});
    const auto band = [](uint32_t colour) {
        return [=]() -> std::unique_ptr<CColourImage> {
            return std::make_unique<BandImage>(1e12, colour);
        };
    };
    platform::RecordingProgress progress;
    ASSERT_EQ(surface::MapPointColors(model, clouds, {{"a", band(0x0000FF)}, {"b", band(0x00FF00)}},
                                      &progress),
              1);
    EXPECT_EQ(progress.upper(), 2000);
    // Per image its start and five ticks within it, then the end.
    EXPECT_EQ(progress.checks, 2 + 2 * 5);
    ASSERT_GE(progress.positions.size(), 13u);
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    EXPECT_GT(progress.positions[3], 0);
    EXPECT_LT(progress.positions[3], 1000);
    EXPECT_EQ(progress.positions.back(), 2000);
    EXPECT_EQ(clouds.points.back().colour, 0x00FF00u);

    // Cancelled at the third check (the second tick of the first image): the points after
    // it keep their colour, and the second image is not opened.
    for (Clouds::Point& p : clouds.points)
        p.colour = kNoTextureColour;
    platform::RecordingProgress cancelling;
    cancelling.CancelAtCheck(3);
    bool secondOpened = false;
    ASSERT_EQ(surface::MapPointColors(model, clouds,
                                      {{"a", band(0x0000FF)},
                                       {"b",
                                        [&]() -> std::unique_ptr<CColourImage> {
                                            secondOpened = true;
                                            return std::make_unique<BandImage>(1e12, 0x00FF00);
                                        }}},
                                      &cancelling),
              0);
    EXPECT_FALSE(secondOpened);
    EXPECT_EQ(clouds.points[0].colour, 0x0000FFu);
    EXPECT_EQ(clouds.points[size_t(surface::kPointsPerTick) - 2].colour, 0x0000FFu);
    EXPECT_EQ(clouds.points[size_t(2 * surface::kPointsPerTick)].colour, kNoTextureColour);
    EXPECT_EQ(clouds.points.back().colour, kNoTextureColour);
    EXPECT_EQ(model.m_showPointClouds, 1);
}

TEST(ClearTextures, AllWhitensEveryPointAndDeletesEveryTexture) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 1, 1.0, 0.0));
    ASSERT_TRUE(testsupport::WriteFileBytes(model.TexturePath("A.0001"), "jpeg A"));
    Clouds clouds;
    clouds.points.push_back({CXYZ0(1, 0, 0), true, 0x00FF00});
    clouds.points.push_back({CXYZ0(2, 0, 0), false, 0x0000FF});
    ASSERT_TRUE(surface::ClearAllTextures(model, &clouds));
    for (const Clouds::Point& p : clouds.points)
        EXPECT_EQ(p.colour, kNoTextureColour);
    EXPECT_FALSE(fs::exists(model.TexturePath("A.0001")));
    EXPECT_EQ(model.m_tins[0]->textureChanged, 1);
    EXPECT_EQ(model.GetUndoKinds(), kUndoTextures | kUndoPointClouds);
}

TEST(ClearTextures, SelectedOnlyTouchesWhatIsSelected) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 1, 1.0, 0.0));
    ASSERT_TRUE(testsupport::WriteFileBytes(model.TexturePath("A.0001"), "jpeg A"));
    Clouds clouds;
    platform::RecordingPrompts prompts;
    EXPECT_FALSE(surface::ClearSelectedTextures(model, &clouds));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "No point and no TINs are selected.");

    // Only cloud points selected: the step holds the clouds alone, no texture is touched.
    clouds.points.push_back({CXYZ0(1, 0, 0), true, 0x00FF00});
    clouds.points.push_back({CXYZ0(2, 0, 0), false, 0x0000FF});
    ASSERT_TRUE(surface::ClearSelectedTextures(model, &clouds));
    EXPECT_EQ(model.GetUndoKinds(), kUndoPointClouds);
    EXPECT_EQ(clouds.points[0].colour, kNoTextureColour);
    EXPECT_EQ(clouds.points[1].colour, 0x0000FFu);
    EXPECT_TRUE(fs::exists(model.TexturePath("A.0001")));

    // A selected TIN loses its texture.
    clouds.points[0].selected = false;
    model.m_tins[0]->selected = 1;
    ASSERT_TRUE(surface::ClearSelectedTextures(model, &clouds));
    EXPECT_EQ(model.GetUndoKinds(), kUndoTextures);
    EXPECT_FALSE(fs::exists(model.TexturePath("A.0001")));
}

}  // namespace
