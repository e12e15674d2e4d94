// "Combine Multiple Images" on the demonstration model: the courtyard's TIN textured from
// the three photographs found under the orientation's image titles, each ground target's
// texel compared with the pixel of the photograph nearest to it, where the image coordinate
// file says the target was seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/camera/image.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "stereo/stereo_doc.h"
#include "tests/support/source_dir.h"

namespace {

struct Extremes {
    int darkest = 255, brightest = 0, count = 0;
};

// The darkest and brightest grey (mean of the channels) of the pixels within `reach` of the
// pixel holding (x, y).
Extremes GreyExtremes(const CDib& image, double x, double y, int reach) {
    Extremes e;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    for (int j = cy - reach; j <= cy + reach; ++j)
        for (int i = cx - reach; i <= cx + reach; ++i) {
            uint8_t rgb[3];
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k)
                inside = image.GetPixel(&rgb[k], i, j, k);
            if (!inside)
                continue;
            const int grey = (rgb[0] + rgb[1] + rgb[2]) / 3;
            e.darkest = std::min(e.darkest, grey);
            e.brightest = std::max(e.brightest, grey);
            ++e.count;
        }
    return e;
}

class DemonstrationTextureTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        folder_ = temp_dir() + "Monument/";
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", folder_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp/";
        model_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(model_->OnOpenDocument(folder_ + "Monument.swm"));
        ASSERT_EQ(model_->m_tins.size(), 1u);
        ASSERT_EQ(model_->m_imageList.GetCount(), 3);
        ASSERT_NE(model_->OnCalculateOrientation(0, 0, 0), 0);
        // The photographs are named relative to the model folder, the current folder while
        // the model is open.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        ASSERT_TRUE(doc_.OpenPair(model_.get(), 0, true, false, true, false));
    }
    void TearDown() override {
        doc_.OnCloseDocument();
        model_.reset();
        if (!previous_.empty())
            std::filesystem::current_path(previous_);
        UiTest::TearDown();
    }

    std::string folder_;
    std::filesystem::path previous_;
    std::unique_ptr<CMensuraDoc> model_;
    CStereoDoc doc_;
};

TEST_F(DemonstrationTextureTest, EachGroundTargetIsTexturedFromTheNearestPhotographThatSeesIt) {
    std::vector<int> flags;
    ASSERT_EQ(doc_.SelectPairsForTin(0, flags), 2);
    ASSERT_TRUE(doc_.MakeSurfaceTexture(0, false, true, flags));
    const CTin& tin = *model_->m_tins[0];
    CDib texture;
    ASSERT_TRUE(texture.LoadJpeg(model_->m_textureTempFolder + tin.name + ".jpg"));
    ASSERT_GT(texture.Width(), 100);

    // The courtyard is flat, so u and v of a ground point are an affine function of x and y,
    // fixed by three of its corners.
    const CXYZTin* corner[3] = {nullptr, nullptr, nullptr};
    const double corners[3][2] = {{-8, -8}, {8, -8}, {-8, 8}};
    for (int i = 0; i < tin.points.GetSize(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(tin.points[i].x - corners[c][0]) < 1e-9 &&
                std::fabs(tin.points[i].y - corners[c][1]) < 1e-9 && tin.points[i].z == 0.0)
                corner[c] = &tin.points[i];
    for (const CXYZTin* c : corner)
        ASSERT_NE(c, nullptr);
    // Where a ground point lands in the texture, in texels from the top-left corner.
    auto texelOf = [&](double x, double y, double& col, double& row) {
        const double s = (x + 8.0) / 16.0, t = (y + 8.0) / 16.0;
        const double u =
            corner[0]->u + s * (corner[1]->u - corner[0]->u) + t * (corner[2]->u - corner[0]->u);
        const double v =
            corner[0]->v + s * (corner[1]->v - corner[0]->v) + t * (corner[2]->v - corner[0]->v);
        col = u * texture.Width();
        row = (1.0 - v) * texture.Height();
    };

    // The photographs, their true projection centres and where they saw each target.
    struct Photo {
        CImage seen, camera;
        CDib pixels;
    };
    std::vector<Photo> photos(3);
    for (int i = 0; i < 3; ++i) {
        const std::string title = "img_" + std::to_string(i + 1);
        ASSERT_TRUE(photos[i].seen.ReadPointFile(folder_ + title + ".swc"));
        ASSERT_TRUE(photos[i].camera.ReadExtFile(folder_ + title + ".ext"));
        ASSERT_TRUE(photos[i].pixels.Load(folder_ + title + ".bmp", ""));
    }
    int compared = 0, onlyOneSees = 0;
    for (const CXYZ& target : model_->m_points) {
        if (target.layer != model_->m_controlPointLayer || target.z != 0.0)
            continue;
        // Nearest by the ortho image's own measure: the distance to the projection centre.
        int best = -1, seenBy = 0;
        double nearest = std::numeric_limits<double>::infinity();
        const CXYZ* at = nullptr;
        for (int i = 0; i < 3; ++i)
            for (const CXYZ& p : photos[i].seen.imagePoints) {
                if (p.name != target.name)
                    continue;
                ++seenBy;
                const CXYZ& c = photos[i].camera.center;
                const double d = std::hypot(target.x - c.x, target.y - c.y, target.z - c.z);
                if (d < nearest) {
                    nearest = d;
                    best = i;
                    at = &p;
                }
            }
        if (best < 0)
            continue;
        SCOPED_TRACE(target.name + " from img_" + std::to_string(best + 1));
        // A target is a white disc in a black ring, a few pixels across in the texture and
        // in the photographs: its brightest and darkest grey about the known point.
        double col, row;
        texelOf(target.x, target.y, col, row);
        const Extremes texel = GreyExtremes(texture, col, row, 2);
        const Extremes photo = GreyExtremes(photos[best].pixels, at->x, at->y, 2);
        ASSERT_GT(texel.count, 0);
        std::printf(
            "%-4s img_%d pixel (%.1f, %.1f) grey %3d..%3d   texel (%.1f, %.1f) grey "
            "%3d..%3d\n",
            target.name.c_str(), best + 1, at->x, at->y, photo.darkest, photo.brightest, col, row,
            texel.darkest, texel.brightest);
        // The ring is darker than the paving's joints by 60 or more: a texel from another
        // place, or left unfilled (white), misses it by that. The white centre is smaller than
        // a texel where the texture sees the ground more obliquely than the photograph did,
        // so its brightest comes out dimmed by up to 51 (P5).
        EXPECT_NEAR(texel.darkest, photo.darkest, 30);
        EXPECT_NEAR(texel.brightest, photo.brightest, 60);
        ++compared;
        onlyOneSees += seenBy == 1 ? 1 : 0;
    }
    EXPECT_EQ(compared, 7);
    // P5 only the third photograph sees and P7 only the first: the pair's own image alone
    // cannot texture both.
    EXPECT_GE(onlyOneSees, 2);
}

}  // namespace
