// Surfaces made from a measured polygon: the polygon's own TIN, its grid with the densified
// outline, the box closed down or up to a level, and the texture of one side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/tin/tin.h"
#include "platform/base/file.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stereotest;

CPolyline GroundRectangle(double x0, double y0, double x1, double y1) {
    CPolyline p;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k)
        p.AddVertex(CVertex(xs[k], ys[k], SurfaceHeight(xs[k], ys[k])));
    p.SetClosed();
    return p;
}

// Distance in plan from (x, y) to the nearest edge of the closed polygon.
double DistanceToOutline(const CPolyline& polygon, double x, double y) {
    double best = 1e300;
    const int n = polygon.GetCount();
    for (int i = 0; i < n; ++i) {
        const CVertex& a = polygon.vertices[static_cast<size_t>(i)];
        const CVertex& b = polygon.vertices[static_cast<size_t>((i + 1) % n)];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double t =
            std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + t * ex - x, a.y + t * ey - y));
    }
    return best;
}

class AreaSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() + "/model/";
        platform::CreateDirectories(folder_);
        strip_ = std::make_unique<Strip>(folder_, 2);
        model().m_textureTempFolder = dir_.path() + "/texture_tmp/";
        // A pentagon: one corner cut off the rectangle.
        CPolyline area = GroundRectangle(0.2, -0.6, 1.4, 0.6);
        area.InsertVertex(3, CVertex(1.0, 0.6, SurfaceHeight(1.0, 0.6)));
        area.vertices[2].Set(1.4, 0.2, SurfaceHeight(1.4, 0.2));
        model().m_polylines.push_back(area);
        model().m_polylines.back().selected = 1;
        ASSERT_TRUE(pair_.OpenPair(&model(), 0, true, false, true, false));
    }
    CModelData& model() { return strip_->model(); }
    const CPolyline& area() { return model().m_polylines[0]; }

    testsupport::TempDir dir_;
    std::string folder_;
    std::unique_ptr<Strip> strip_;
    CStereoPair pair_;
};

TEST_F(AreaSurfaceTest, WithoutMeshDivisionTheTinHoldsThePolygonsOwnVertices) {
    CSurfaceSettings settings;
    settings.median = 0;
    CTin tin;
    ASSERT_TRUE(pair_.BuildAreaSurface(0, settings, tin));
    ASSERT_EQ(tin.points.GetSize(), area().GetCount());
    EXPECT_EQ(tin.triangles.GetSize(), area().GetCount() - 2);
    for (const CVertex& v : area().vertices) {
        bool found = false;
        for (int i = 0; i < tin.points.GetSize() && !found; ++i) {
            const CXYZTin& p = tin.points[i];
            found = std::fabs(p.x - v.x) < 1e-9 && std::fabs(p.y - v.y) < 1e-9 &&
                    std::fabs(p.z - v.z) < 1e-9;
        }
        EXPECT_TRUE(found) << v.x << " " << v.y;
    }
}

TEST_F(AreaSurfaceTest, WithMeshDivisionTheGridAndTheOutlineDensifiedAtGridLines) {
    constexpr double kInterval = 0.1;
    CSurfaceSettings settings;
    settings.median = 0;
    settings.meshDivision = 1;
    settings.meshInterval = kInterval;
    CTin tin;
    ASSERT_TRUE(pair_.BuildAreaSurface(0, settings, tin));
    int onOutline = 0, inside = 0;
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        const CXYZTin& p = tin.points[i];
        const double d = DistanceToOutline(area(), p.x, p.y);
        if (d < 1e-6)
            ++onOutline;
        else if (area().ContainsPoint(p.x, p.y))
            ++inside;
        else
            ADD_FAILURE() << "vertex outside the area at " << p.x << " " << p.y;
    }
    // The pentagon's plan area over the interval squared gives the grid's count (the grid
    // runs in the pair's normal case, turned slightly against the ground).
    const double planArea = 1.2 * 1.2 - 0.5 * 0.4 * 0.4;
    EXPECT_NEAR(inside, planArea / (kInterval * kInterval),
                0.1 * planArea / (kInterval * kInterval));
    // The outline: its 5 corners and a vertex wherever a grid row or column crosses an edge
    // more than half a step from both its ends. The edges span 4.8 m in x plus y, so 48
    // crossings, less at most two skipped per edge and direction.
    EXPECT_GE(onOutline, 5 + 48 - 20);
    EXPECT_LE(onOutline, 5 + 48 + 5);
    // Hence no piece of the outline spans more than one and a half steps in x or in y (the
    // grid runs in the pair's normal case, turned a little against the ground).
    tin.BuildBoundaryLines();
    CPolyline longest;
    ASSERT_TRUE(tin.FindLongestPolyline(longest));
    for (int i = 0; i < longest.GetCount(); ++i) {
        const CVertex& a = longest.vertices[static_cast<size_t>(i)];
        const CVertex& b = longest.vertices[static_cast<size_t>((i + 1) % longest.GetCount())];
        EXPECT_LT(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)), 1.5 * kInterval * 1.06)
            << i;
    }
    // The grid's own points lie one interval apart in ground (as the pair's scale maps it).
    int neighbours = 0;
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        const CXYZTin& p = tin.points[i];
        if (DistanceToOutline(area(), p.x, p.y) < kInterval)
            continue;
        double nearest = 1e300;
        for (int k = 0; k < tin.points.GetSize(); ++k) {
            if (k != i)
                nearest =
                    std::min(nearest, std::hypot(tin.points[k].x - p.x, tin.points[k].y - p.y));
        }
        EXPECT_NEAR(nearest, kInterval, 0.05 * kInterval);
        ++neighbours;
    }
    EXPECT_GT(neighbours, 50);
}

TEST_F(AreaSurfaceTest, ABoxAboveTheLowestPointHasEveryTriangleReversed) {
    CSurfaceSettings settings;
    settings.median = 0;
    CTin surface;
    ASSERT_TRUE(pair_.BuildAreaSurface(0, settings, surface));
    const int nt = surface.triangles.GetSize();
    std::vector<int> before;
    for (int t = 0; t < nt; ++t)
        before.push_back(surface.GetTriangleOrientation(t));
    surface.ComputeExtent();
    struct Case {
        double level;
        int surfaceSense;  // the surface triangles' sense against the original
    };
    for (const Case c : {Case{surface.extentMin.z + 0.01, -1}, Case{surface.extentMin.z, 1},
                         Case{surface.extentMin.z - 1.0, 1}}) {
        CTin box(surface);
        ASSERT_TRUE(box.CloseToLevel(c.level));
        ASSERT_GE(box.triangles.GetSize(), 2 * nt);
        for (int t = 0; t < nt; ++t) {
            EXPECT_EQ(box.GetTriangleOrientation(t), c.surfaceSense * before[t]) << c.level;
            // The base copy faces the other way from the surface above it.
            EXPECT_EQ(box.GetTriangleOrientation(nt + t), -c.surfaceSense * before[t]) << c.level;
        }
    }
}

TEST_F(AreaSurfaceTest, ARightTextureUsesTheRightNormalXAndKeepsTheTin) {
    CSurfaceSettings settings;
    settings.median = 0;
    CTin tin;
    ASSERT_TRUE(pair_.BuildAreaSurface(0, settings, tin));
    tin.name = "roof.0000";
    tin.layer = "roof";
    model().m_tins.push_back(std::make_unique<CTin>(tin));
    ASSERT_TRUE(pair_.MakeSideTexture(0, 1));
    const CTin& textured = *model().m_tins[0];
    // Texture coordinates from the right image's normal-case x, the TIN itself unchanged.
    CTin normal(tin);
    ASSERT_TRUE(pair_.TinGroundToModel(normal));
    ASSERT_TRUE(pair_.TinModelToNormalTriple(normal));
    double r0 = 1e300, r1 = -1e300, l0 = 1e300, l1 = -1e300;
    for (int i = 0; i < normal.points.GetSize(); ++i) {
        r0 = std::min(r0, normal.points[i].z);
        r1 = std::max(r1, normal.points[i].z);
        l0 = std::min(l0, normal.points[i].x);
        l1 = std::max(l1, normal.points[i].x);
    }
    bool differsFromLeft = false;
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        const CXYZTin& p = textured.points[i];
        EXPECT_EQ(p.x, tin.points[i].x);
        EXPECT_EQ(p.y, tin.points[i].y);
        EXPECT_EQ(p.z, tin.points[i].z);
        EXPECT_NEAR(p.u, (normal.points[i].z - r0) / (r1 - r0), 1e-6);
        differsFromLeft |= std::fabs(p.u - (normal.points[i].x - l0) / (l1 - l0)) > 1e-3;
    }
    EXPECT_TRUE(differsFromLeft);
    // The picture, decoded by ImageMagick: pixel (j, i) is the right epipolar image at the
    // right normal-case point (x min + j XRES, y max - i YRES), and not the left's.
    SW_REQUIRE_IMAGE_TOOL("convert");
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(
        testsupport::MagickRgb(model().m_textureTempFolder + "roof.0000.jpg", width, height, rgb));
    const CXYZ& res = pair_.m_resolution[1];
    EXPECT_EQ(width, static_cast<int>((r1 - r0) / res.x + 0.5));
    double y1 = -1e300;
    for (int i = 0; i < normal.points.GetSize(); ++i)
        y1 = std::max(y1, normal.points[i].y);
    double right = 0.0, left = 0.0;
    int samples = 0;
    for (int i = height / 4; i < height * 3 / 4; i += 7) {
        for (int j = width / 4; j < width * 3 / 4; j += 7) {
            const CXYZ at(r0 + j * res.x, y1 - i * res.y, 0.0);
            CXYZ pr, pl;
            uint8_t wantRight = 0, wantLeft = 0;
            if (!pair_.NormalToPixel(1, at, pr) || !pair_.NormalToPixel(0, at, pl) ||
                !pair_.m_rightPyramid[0].GetPixel(&wantRight, static_cast<int>(pr.x + 0.5),
                                                  static_cast<int>(pr.y + 0.5), 0) ||
                !pair_.m_leftPyramid[0].GetPixel(&wantLeft, static_cast<int>(pl.x + 0.5),
                                                 static_cast<int>(pl.y + 0.5), 0))
                continue;
            const int got = rgb[(static_cast<size_t>(i) * width + j) * 3];
            right += std::abs(got - int(wantRight));
            left += std::abs(got - int(wantLeft));
            ++samples;
        }
    }
    ASSERT_GT(samples, 20);
    // Quality 100 keeps grey values within a few levels; the left image is another picture.
    EXPECT_LT(right / samples, 3.0);
    EXPECT_GT(left / samples, 15.0);
}

}  // namespace
