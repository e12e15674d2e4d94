// The epipolar image pair: its band and sizes, the resampling checked against an image
// computed here from the cameras alone, a pair through a lens with distortion matched for its
// rows and heights, the .ste file and the sources it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "image/raster/dib.h"
#include "orientation/elements/image_rectifier.h"
#include "orientation/state/orientation.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "stereo/mark_correlation.h"
#include "stereo/st_image.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stereotest;

class StImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() + "/model/";
        platform::CreateDirectories(folder_);
        strip_ = std::make_unique<Strip>(folder_, 2);
        COrientation& o = strip_->model().m_orientation;
        left_ = o.images[0];
        right_ = o.images[1];
        left_.fileName = strip_->camera(0).picture;
        right_.fileName = strip_->camera(1).picture;
        rel_ = o.relOris[0];
    }

    testsupport::TempDir dir_;
    std::string folder_;
    std::unique_ptr<Strip> strip_;
    CImage left_, right_;
    CRelOri rel_;
};

// The normal-case plane of the pair (0, 1) turns like the ground and lies at c = kFocal; a
// normal-case point (x, y) of a side looks along ground direction (x, y, -c).
CXYZ0 NormalToPixelHere(const StripCamera& camera, double x, double y) {
    double u, v, w;
    camera.rotation.Transform(x, y, -kFocal, u, v, w);
    return PhotoToPixel(-kFocal * u / w, -kFocal * v / w);
}

CXYZ0 PixelToNormalHere(const StripCamera& camera, double col, double row) {
    const CXYZ0 photo = PixelToPhoto(col, row);
    CRot back = camera.rotation;
    back.Transpose();
    double dx, dy, dz;
    back.Transform(photo.x, photo.y, -kFocal, dx, dy, dz);
    return {-kFocal * dx / dz, -kFocal * dy / dz, 0.0};
}

TEST_F(StImageTest, BandAndSizesFollowTheCornersOfBothImages) {
    CStImage record;
    ASSERT_TRUE(record.Setup(left_, right_, rel_, kPixel, kPixel, 0));
    // The band: the larger of the lowest and the smaller of the highest corner y.
    double low = -DBL_MAX, high = DBL_MAX;
    for (int s = 0; s < 2; ++s) {
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (const auto& [c, r] :
             {std::pair{0, 0}, {kWidth - 1, 0}, {kWidth - 1, kHeight - 1}, {0, kHeight - 1}}) {
            const CXYZ0 q = PixelToNormalHere(strip_->camera(s), c, r);
            lo = std::min(lo, q.y);
            hi = std::max(hi, q.y);
        }
        low = std::max(low, lo);
        high = std::min(high, hi);
    }
    EXPECT_NEAR(record.m_origin[0].y, high, 1e-9);
    EXPECT_NEAR(record.m_origin[1].y, high, 1e-9);
    EXPECT_EQ(record.m_height[0], static_cast<int>((high - low) / kPixel));
    EXPECT_EQ(record.m_height[1], record.m_height[0]);
    EXPECT_EQ(record.m_resolution.x, kPixel);
    // The nadir image: its quadrilateral is the rectangle of its corners.
    const CXYZ0 first = PixelToNormalHere(strip_->camera(0), 0, 0);
    const CXYZ0 last = PixelToNormalHere(strip_->camera(0), kWidth - 1, 0);
    EXPECT_NEAR(record.m_origin[0].x, first.x, 1e-9);
    EXPECT_EQ(record.m_width[0], static_cast<int>((last.x - first.x) / kPixel));
    EXPECT_EQ(record.m_outline[0].GetCount(), 4);
    EXPECT_EQ(record.m_outline[0].vertices[2].flags, 32);
}

TEST_F(StImageTest, SizesAreTruncatedTowardsZero) {
    // Resolutions that make the band 10.99, 10.5 and 11.5 pixel rows high.
    CStImage probe;
    ASSERT_TRUE(probe.Setup(left_, right_, rel_, kPixel, kPixel, 0));
    double low = DBL_MAX;
    for (const CVertex& v : probe.m_outline[0].vertices)
        low = std::min(low, v.y);
    double otherLow = DBL_MAX;
    for (const CVertex& v : probe.m_outline[1].vertices)
        otherLow = std::min(otherLow, v.y);
    const double height = probe.m_origin[0].y - std::max(low, otherLow);
    struct Case {
        double rows;
        int expected;
    } cases[] = {{10.99, 10}, {10.5, 10}, {11.5, 11}};
    for (const Case& c : cases) {
        CStImage record;
        ASSERT_TRUE(record.Setup(left_, right_, rel_, kPixel, height / c.rows, 0));
        EXPECT_EQ(record.m_height[0], c.expected) << c.rows;
    }
}

TEST_F(StImageTest, ResampledImagesEqualTheImagesComputedFromTheCameras) {
    CStImage record;
    ASSERT_TRUE(record.Setup(left_, right_, rel_, kPixel, kPixel, 0));
    for (int side = 0; side < 2; ++side) {
        const std::string out = dir_.File("E" + std::to_string(side) + ".bmp");
        platform::RecordingProgress progress;
        ASSERT_TRUE(record.MakeEpipolarImage(side, out, "", &progress)) << side;
        EXPECT_EQ(progress.upper(), record.m_height[side]);
        EXPECT_EQ(progress.statuses.at(0), std::string("Transforming...  Pair 'img1 - img2' : ") +
                                               (side == 0 ? "Left" : "Right") + " Image  ( Size: " +
                                               std::to_string(record.m_width[side]) + " x " +
                                               std::to_string(record.m_height[side]) + " )");
        CDib epi;
        ASSERT_TRUE(epi.Load(out, ""));
        ASSERT_EQ(epi.Width(), record.m_width[side]);
        ASSERT_EQ(epi.Height(), record.m_height[side]);
        ASSERT_EQ(epi.GetBitCount(), 8);
        EXPECT_TRUE(epi.IsGray256());
        int black = 0, compared = 0, worst = 0;
        for (int i = 0; i < epi.Height(); ++i) {
            for (int j = 0; j < epi.Width(); ++j) {
                const double x = j * kPixel + record.m_origin[side].x;
                const double y = record.m_origin[side].y - i * kPixel;
                const CXYZ0 src = NormalToPixelHere(strip_->camera(side), x, y);
                uint8_t got = 0;
                epi.GetPixel(&got, j, i, 0);
                double value = 0.0;
                if (!SampleGrey(strip_->picture(side), src.x, src.y, value)) {
                    // Positions off the source, or on its last row or column, stay black;
                    // keep clear of the border where rounding may decide either way.
                    if (src.x < -1e-6 || src.y < -1e-6 || src.x > kWidth - 1 + 1e-6 ||
                        src.y > kHeight - 1 + 1e-6) {
                        EXPECT_EQ(got, 0) << j << "," << i;
                        ++black;
                    }
                    continue;
                }
                const int expected = static_cast<int>(std::clamp(value + 0.5, 0.0, 255.0));
                worst = std::max(worst, std::abs(expected - static_cast<int>(got)));
                ++compared;
            }
        }
        EXPECT_LE(worst, 1) << side;
        EXPECT_GT(compared, epi.Width() * epi.Height() * 8 / 10);
        // The tilted image leaves corners of its band uncovered.
        if (side == 1) {
            EXPECT_GT(black, 0);
        }
    }
}

TEST_F(StImageTest, AnEmptyCommonBandShowsTheMessageAndFails) {
    platform::RecordingPrompts prompts;
    CRelOri turned = rel_;
    // Turning the right image by half a radian about x moves its band off the left one.
    CRot tilt;
    tilt.FromAngles(kRotXYZ, CWPK(0.6, 0.0, 0.0));
    tilt.Multiply(turned.rotations[1], turned.rotations[1]);
    turned.normalRotations[1] = turned.rotations[1];
    turned.normalRotations[1].Transpose();
    CStImage record;
    EXPECT_FALSE(record.Setup(left_, right_, turned, kPixel, kPixel, 0));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Stereo image area is incorrect.");
    // Without tie points the range of the tie points is empty too.
    CRelOri bare = rel_;
    bare.photoPoints[0].clear();
    bare.photoPoints[1].clear();
    EXPECT_FALSE(record.Setup(left_, right_, bare, kPixel, kPixel, 1));
    EXPECT_EQ(prompts.shown().size(), 2u);
    EXPECT_FALSE(record.Setup(left_, right_, rel_, 0.0, kPixel, 0));
}

TEST_F(StImageTest, TiePointRangeIsTheirBoxWidenedByAFifthInsideTheCorners) {
    CRelOri few = rel_;
    // Keep the tie points of a small central part of the images.
    std::vector<CXYZ> keep[2];
    for (size_t k = 0; k < few.photoPoints[0].size(); ++k) {
        if (std::fabs(few.photoPoints[0][k].x) < 1.0 && std::fabs(few.photoPoints[0][k].y) < 0.9) {
            keep[0].push_back(few.photoPoints[0][k]);
            keep[1].push_back(few.photoPoints[1][k]);
        }
    }
    ASSERT_GE(keep[0].size(), 2u);
    few.photoPoints[0] = keep[0];
    few.photoPoints[1] = keep[1];
    CStImage record;
    ASSERT_TRUE(record.Setup(left_, right_, few, kPixel, kPixel, 1));
    double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
    for (const CXYZ& p : keep[0]) {
        CXYZ q;
        ASSERT_TRUE(rel_.PhotoToNormal(0, p, q));
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    const double w = x1 - x0;
    EXPECT_NEAR(record.m_origin[0].x, x0 - 0.2 * w, 1e-9);
    EXPECT_EQ(record.m_width[0], static_cast<int>(1.4 * w / kPixel + 1e-9));
    EXPECT_LE(record.m_origin[0].y, y1 + 0.2 * (y1 - y0) + 1e-9);
    // All the tie points of the whole images: the corner boxes bound it.
    CStImage full;
    ASSERT_TRUE(full.Setup(left_, right_, rel_, kPixel, kPixel, 1));
    EXPECT_GE(full.m_origin[0].x, -kWidth * kPixel / 2.0 - 1e-9);
    EXPECT_LE(full.m_origin[0].x + full.m_width[0] * kPixel, kWidth * kPixel / 2.0);
}

TEST_F(StImageTest, SteFileKeepsSixDecimalsAndTheImageLineWhole) {
    CStImage record;
    ASSERT_TRUE(record.Setup(left_, right_, rel_, kPixel, kPixel, 0));
    record.m_origin[0].x = -2.4000004;
    record.m_origin[1].y = 1.23456789;
    const std::string path = dir_.File("pair.ste");
    ASSERT_TRUE(record.WriteSteFile(path));
    const std::string text = testsupport::ReadFileBytes(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
              strip_->camera(0).picture + "\t// IMAGE FILE 0\r\n");
    EXPECT_NE(text.find("\r\n-2.400000\t// X0 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n1.234568\t// Y0 1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n0.010000\t// Y RES 1\r\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);

    CStImage back;
    ASSERT_TRUE(back.ReadSteFile(path));
    EXPECT_EQ(back.m_image[0].fileName, strip_->camera(0).picture + "\t// IMAGE FILE 0");
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(back.m_width[s], record.m_width[s]);
        EXPECT_EQ(back.m_height[s], record.m_height[s]);
        EXPECT_NEAR(back.m_origin[s].x, record.m_origin[s].x, 5e-7);
        EXPECT_NEAR(back.m_origin[s].y, record.m_origin[s].y, 5e-7);
    }
    EXPECT_EQ(back.m_origin[1].y, 1.234568);
    EXPECT_EQ(back.m_resolution.x, 0.01);
}

TEST_F(StImageTest, SteReaderRefusesMissingAndBlankLines) {
    const std::string good =
        "a.bmp\t// IMAGE FILE 0\n10\t\t// WIDTH 0\n5\t\t// HEIGHT 0\n1.0\n2.0\n0.5\n0.25\n"
        "b.bmp\t// IMAGE FILE 1\n11\n5\n3.0\n2.0\n0.75\n0.125\n";
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {good, true},
        {good + "extra lines\nare ignored\n", true},
        {good.substr(0, good.rfind("0.125")), false},  // the last line missing
        {"a.bmp\n10\n \n1\n2\n0.5\n0.25\nb\n11\n5\n3\n2\n0.75\n0.125\n", false},  // blank
        {"a.bmp\n10\nx5\n1\n2\n0.5\n0.25\nb\n11\n5\n3\n2\n0.75\n0.125\n", true},  // kept
    };
    for (const Case& c : cases) {
        const std::string path = dir_.File("case.ste");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.text));
        CStImage record;
        record.m_height[0] = 77;
        EXPECT_EQ(record.ReadSteFile(path), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(record.m_resolution.x, 0.75);  // side 1 wins
            EXPECT_EQ(record.m_resolution.y, 0.125);
            EXPECT_EQ(record.m_width[1], 11);
        }
        if (c.text.find("x5") != std::string::npos) {
            EXPECT_EQ(record.m_height[0], 77);
        }
    }
    CStImage record;
    EXPECT_FALSE(record.ReadSteFile(dir_.File("missing.ste")));
}

TEST_F(StImageTest, SourcesThatDoNotFitTheRecordGiveNoImage) {
    CStImage record;
    ASSERT_TRUE(record.Setup(left_, right_, rel_, kPixel, kPixel, 0));
    const std::string out = dir_.File("out.bmp");
    CDib small;
    small.CreateImage(100, 80, 8, 256, true, 0);
    EXPECT_FALSE(record.ResampleEpipolar(0, small, out));
    EXPECT_FALSE(platform::PathExists(out));
    EXPECT_FALSE(record.ResampleEpipolar(2, strip_->picture(0), out));
    // A 32-bit source has no epipolar form.
    CDib deep;
    deep.CreateImage(kWidth, kHeight, 32, 0, false, 0);
    EXPECT_FALSE(record.ResampleEpipolar(0, deep, out));
    // A 24-bit source gives a 24-bit image.
    CDib colour;
    colour.CreateImage(kWidth, kHeight, 24, 0, false, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t g = 0;
            strip_->picture(0).GetPixel(&g, x, y, 0);
            const uint8_t bgr[3] = {g, static_cast<uint8_t>(255 - g), 9};
            colour.SetPixel(bgr, x, y, kChannelBgr);
        }
    }
    ASSERT_TRUE(record.ResampleEpipolar(0, colour, out));
    CDib epi;
    ASSERT_TRUE(epi.Load(out, ""));
    EXPECT_EQ(epi.GetBitCount(), 24);
    uint8_t px[3] = {0, 0, 0};
    epi.GetPixel(px, record.m_width[0] / 2, record.m_height[0] / 2, kChannelBgr);
    EXPECT_EQ(px[0] + px[1], 255);
    EXPECT_EQ(px[2], 9);
    // A cancelled run fails and leaves the file it was to replace as it was, nothing beside it.
    testsupport::WriteFileBytes(dir_.File("cut.bmp"), "an earlier image");
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);
    EXPECT_FALSE(record.ResampleEpipolar(0, strip_->picture(0), dir_.File("cut.bmp"), &progress));
    EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("cut.bmp")), "an earlier image");
    for (const std::string& name : dir_.FileNames())
        EXPECT_EQ(name.find(".~"), std::string::npos) << name;
}

TEST_F(StImageTest, UnreadableSourceFilesAreReported) {
    platform::RecordingPrompts prompts;
    CStImage record;
    ASSERT_TRUE(record.Setup(left_, right_, rel_, kPixel, kPixel, 0));
    record.m_image[0].fileName = dir_.File("gone.bmp");
    EXPECT_FALSE(record.MakeEpipolarImage(0, dir_.File("o.bmp"), ""));
    record.m_image[0].fileName = dir_.File("notes.txt");
    EXPECT_FALSE(record.MakeEpipolarImage(0, dir_.File("o.bmp"), ""));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + dir_.File("gone.bmp") + "'\nFailed to read file.");
    EXPECT_EQ(prompts.shown()[1].text,
              "'" + dir_.File("notes.txt") + "'\nThis file format is not supported.");
}

}  // namespace

namespace {

TEST(SampleBilinearRow, AgreesWithGetPixelBilinearIncludingTheBorders) {
    for (int bpp : {1, 3}) {
        CDib dib;
        ASSERT_TRUE(dib.CreateImage(7, 5, bpp * 8, bpp == 1 ? 256 : 0, bpp == 1, 0));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const uint8_t v[3] = {static_cast<uint8_t>(x * 37 + y * 11),
                                      static_cast<uint8_t>(255 - x * 20), static_cast<uint8_t>(y)};
                dib.SetPixel(v, x, y, bpp == 1 ? 0 : kChannelBgr);
            }
        }
        const double nan = std::nan("");
        const std::vector<double> xs = {0.0, 0.25, 3.5, 5.999999, 6.0, -0.0001, 2.7, nan, 1.0};
        const std::vector<double> ys = {0.0, 3.75, 1.5, 3.999999, 1.0, 1.0, 4.0, 1.0, nan};
        std::vector<uint8_t> out(xs.size() * bpp, 77);
        const uint8_t* bottom = nullptr;
        ASSERT_EQ(dib.GetStoredRun(0, 5, &bottom), 5);
        SampleBilinearRow(bottom, dib.GetRowBytes(), 7, 5, bpp, xs.data(), ys.data(),
                          static_cast<int>(xs.size()), out.data());
        for (size_t k = 0; k < xs.size(); ++k) {
            unsigned char expected[4];
            const bool has = GetPixelBilinear(dib, xs[k], ys[k], expected);
            for (int c = 0; c < bpp; ++c)
                EXPECT_EQ(out[k * bpp + c], has ? expected[c] : 77) << bpp << " " << k;
        }
    }
}

// Many positions in runs, so that pairs of positions inside the image, pairs with one
// outside and a last odd one all occur.
TEST(SampleBilinearRow, AgreesWithGetPixelBilinearAtManyPositions) {
    for (int bpp : {1, 3}) {
        CDib dib;
        ASSERT_TRUE(dib.CreateImage(53, 41, bpp * 8, bpp == 1 ? 256 : 0, bpp == 1, 0));
        for (int y = 0; y < 41; ++y) {
            for (int x = 0; x < 53; ++x) {
                const uint8_t v[3] = {static_cast<uint8_t>((x * 97 + y * 31) % 256),
                                      static_cast<uint8_t>((x * y) % 256),
                                      static_cast<uint8_t>(255 - y)};
                dib.SetPixel(v, x, y, bpp == 1 ? 0 : kChannelBgr);
            }
        }
        std::vector<double> xs, ys;
        for (int k = 0; k < 2001; ++k) {
            // A walk over the image and a little beyond each border.
            xs.push_back(-1.3 + std::fmod(k * 0.7317, 55.0));
            ys.push_back(-0.9 + std::fmod(k * 0.4391, 43.0));
        }
        std::vector<uint8_t> out(xs.size() * bpp, 77);
        const uint8_t* bottom = nullptr;
        ASSERT_EQ(dib.GetStoredRun(0, 41, &bottom), 41);
        SampleBilinearRow(bottom, dib.GetRowBytes(), 53, 41, bpp, xs.data(), ys.data(),
                          static_cast<int>(xs.size()), out.data());
        int sampled = 0;
        for (size_t k = 0; k < xs.size(); ++k) {
            unsigned char expected[4];
            const bool has = GetPixelBilinear(dib, xs[k], ys[k], expected);
            sampled += has;
            for (int c = 0; c < bpp; ++c)
                ASSERT_EQ(out[k * bpp + c], has ? expected[c] : 77) << bpp << " " << k;
        }
        EXPECT_GT(sampled, 1500);
    }
}

}  // namespace

// ---- a pair through a lens with distortion

// The strip's cameras with a radial distortion of 5 pixels at the picture's corners (3 mm
// from the centre): resampled into the epipolar pair, each detail of the surface lies on the
// same row in both pictures to a tenth of a pixel, and the right mark the matcher finds for
// a left one gives the surface's height to the matcher's noise. Resampling that leaves the
// distortion out puts details a pixel apart in rows near the corners and heights centimetres
// off.
TEST(DistortedPair, RowsAgreeAndHeightsHoldThroughALensWithDistortion) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/distorted/";
    platform::CreateDirectories(folder);
    constexpr double kCorner = 3.0;  // mm, half the picture's diagonal
    constexpr double k1 = 0.05 / (kCorner * kCorner * kCorner);
    Strip strip(folder, 2, false, nullptr, k1);
    COrientation& o = strip.model().m_orientation;
    CImage left = o.images[0], right = o.images[1];
    left.fileName = strip.camera(0).picture;
    right.fileName = strip.camera(1).picture;
    ASSERT_EQ(left.camera.distortion.GetType(), kDistRadial4);
    CStImage record;
    ASSERT_TRUE(record.Setup(left, right, o.relOris[0], kPixel, kPixel, 0));
    CDib epi[2];
    for (int side = 0; side < 2; ++side) {
        const std::string out = dir.File("D" + std::to_string(side) + ".bmp");
        platform::RecordingProgress progress;
        ASSERT_TRUE(record.MakeEpipolarImage(side, out, "", &progress)) << side;
        ASSERT_TRUE(epi[side].Load(out, "")) << side;
    }

    // The normal-case point of a ground point seen from a side's camera, as an epipolar
    // pixel: the pair's plane turns like the ground, so the ray is (x, y, -c).
    const auto epipolar = [&](int side, const CXYZ0& g) {
        const CXYZ& c = strip.camera(side).centre;
        const double t = kFocal / (c.z - g.z);
        const double nx = (g.x - c.x) * t, ny = (g.y - c.y) * t;
        return CXYZ0((nx - record.m_origin[side].x) / record.m_resolution.x,
                     (record.m_origin[side].y - ny) / record.m_resolution.y, 0.0);
    };
    const auto inside = [&](int side, const CXYZ0& p, double margin) {
        return p.x > margin && p.y > margin && p.x < record.m_width[side] - 1 - margin &&
               p.y < record.m_height[side] - 1 - margin;
    };
    // The source pixel an epipolar pixel must sample: its ray (x, y, -c) in the camera, the
    // ideal photo point, the measured one through the lens.
    const auto truthSource = [&](int side, double col, double row) {
        const double nx = record.m_origin[side].x + col * record.m_resolution.x;
        const double ny = record.m_origin[side].y - row * record.m_resolution.y;
        double u, v, w;
        strip.camera(side).rotation.Transform(nx, ny, -kFocal, u, v, w);
        const CXYZ0 measured = DistortedPhoto(-kFocal * u / w, -kFocal * v / w, k1);
        return PhotoToPixel(measured.x, measured.y);
    };
    // How many rows the detail resampled into epipolar pixel p lies off the row it belongs
    // to: the resampler's source position against the true one, carried back into the
    // epipolar picture through the true mapping's steps along a column and a row.
    CImage fitted[2] = {record.m_image[0], record.m_image[1]};
    for (CImage& image : fitted)
        ASSERT_TRUE(image.FitFiducialTransform(CImage::kAffineTransform) ||
                    image.FitFiducialTransform(CImage::kSimilarityTransform));
    std::vector<double> mapX, mapY;
    const auto rowError = [&](int side, const CXYZ0& p) {
        const int col = static_cast<int>(std::lround(p.x)),
                  row = static_cast<int>(std::lround(p.y));
        mapX.assign(static_cast<size_t>(record.m_width[side]), 0.0);
        mapY.assign(mapX.size(), 0.0);
        record.MapRow(side, fitted[side], row, mapX.data(), mapY.data());
        const CXYZ0 at = truthSource(side, col, row);
        const CXYZ0 right = truthSource(side, col + 1, row), down = truthSource(side, col, row + 1);
        const double a = right.x - at.x, b = down.x - at.x, c = right.y - at.y, d = down.y - at.y;
        const double ex = mapX[static_cast<size_t>(col)] - at.x;
        const double ey = mapY[static_cast<size_t>(col)] - at.y;
        return (a * ey - c * ex) / (a * d - b * c);  // the row part of J^-1 (ex, ey)
    };
    const double base = strip.camera(1).centre.x - strip.camera(0).centre.x;
    int points = 0, nearCorners = 0, unmatched = 0;
    double worstRow = 0.0, worstHeight = 0.0, sumHeight = 0.0;
    for (double y = -1.6; y <= 1.6; y += 0.2) {
        for (double x = -0.6; x <= 2.2; x += 0.2) {
            const CXYZ0 ground(x, y, SurfaceHeight(x, y));
            const CXYZ0 l = epipolar(0, ground), r = epipolar(1, ground);
            if (!inside(0, l, 20) || !inside(1, r, 20))
                continue;
            ASSERT_NEAR(l.y, r.y, 1e-9);  // the pair's geometry: one row for both
            // Where each picture shows the detail: the row that resampling gives it, against
            // the row it belongs to.
            const double rowsApart = rowError(0, l) - rowError(1, r);
            worstRow = std::max(worstRow, std::fabs(rowsApart));
            EXPECT_LE(std::fabs(rowsApart), 0.1) << "rows apart at ground " << x << ", " << y;

            // The matcher's right mark, started two pixels off, and the height it gives.
            const CMarkCorrelation match = CorrelateMarkPair(
                epi[0], epi[1], CXYZ(l.x, l.y, 0.0), CXYZ(r.x + 2.0, r.y, 0.0), CMarkMatchSetup{});
            if (!match.ran || !match.found) {
                ++unmatched;
                continue;
            }
            const double nl = record.m_origin[0].x + l.x * record.m_resolution.x;
            const double nr = record.m_origin[1].x + match.rightColumn * record.m_resolution.x;
            const double height = strip.camera(0).centre.z - base * kFocal / (nl - nr);
            const double t = (strip.camera(0).centre.z - height) / kFocal;
            const double surface = SurfaceHeight(strip.camera(0).centre.x + nl * t,
                                                 (record.m_origin[0].y - l.y * kPixel) * t);
            const double error = std::fabs(height - surface);
            worstHeight = std::max(worstHeight, error);
            sumHeight += error;
            EXPECT_LT(error, 0.01) << "height off at ground " << x << ", " << y;
            ++points;
            nearCorners +=
                std::hypot(l.x - record.m_width[0] / 2.0, l.y - record.m_height[0] / 2.0) > 180.0
                    ? 1
                    : 0;
        }
    }
    EXPECT_GE(points, 60);
    EXPECT_LE(unmatched * 20, points) << unmatched << " details the matcher did not find";
    EXPECT_GE(nearCorners, 10) << "too few points where the distortion is large";
    EXPECT_LT(sumHeight / std::max(points, 1), 0.004) << "the mean height error";
    std::printf(
        "%d points (%d near the corners): rows apart at most %.2f px, heights off at "
        "most %.4f m, %.4f m on average\n",
        points, nearCorners, worstRow, worstHeight, sumHeight / std::max(points, 1));
}
