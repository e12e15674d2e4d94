// An image's feature record: corrected pixels and origin, features near the border dropped, the
// scan area, the list's toggles and removals, and copies that keep the image but not the points.
#include "image/matching/img_feature.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/base/exceptions.h"

namespace {

// A 100 x 80 image in pixel mode whose corrected pixels equal its pixels: 1 mm pixels,
// principal point at the image centre, no distortion.
CImgFeature Record() {
    // The setup relies on round numbers: with 1 mm pixels, no distortion and the principal point
    // at (50, 40), the tests can compare corrected pixels directly with pixels.
    CImgFeature f;
    f.name = "IMG_0001.JPG";
    f.fileName = "C:\\Model\\IMG_0001.JPG";
    f.width = 100;
    f.height = 80;
    f.pixelSize.x = f.pixelSize.y = 1.0;
    f.camera.focalLength = 50.0;
    f.camera.principalPoint.x = 50.0;
    f.camera.principalPoint.y = 40.0;
    // The origin is worked out from the fields set above, so this call comes last. Changing the
    // pixel size or principal point afterwards would leave it stale.
    f.ComputeOrigin();
    return f;
}

// The square's extent decides no result here, because the predicate handed over with it answers
// the inside question: column 94 is kept although the square ends at 90. What matters is that the
// outline is closed.
CPolyline ClosedArea() {
    CPolyline area;
    // Only the first pair names its type. The loop deduces the list's element type from it, and
    // the braced values that follow convert to it.
    for (auto [h, v] : {std::pair{0.0, 0.0}, {90.0, 0.0}, {90.0, 90.0}, {0.0, 90.0}})
        area.AddVertex(CVertex(h, v, 0.0));
    area.SetClosed();
    return area;
}

// Accepts any position, so that the border margin alone decides which features survive.
bool Everywhere(const CPolyline&, double, double) {
    return true;
}

TEST(ImgFeature, CorrectedPixelsAndOrigin) {
    CImgFeature f = Record();
    // The principal point (50, 40) at 1 mm per pixel gives (-50, +40): x changes sign and y does
    // not.
    EXPECT_DOUBLE_EQ(f.originX, -50.0);
    EXPECT_DOUBLE_EQ(f.originY, 40.0);
    CXYZ pixel;
    pixel.x = 12.5;
    pixel.y = 70.25;
    CXYZ corrected;
    ASSERT_TRUE(f.ToCorrected(pixel, corrected));
    EXPECT_DOUBLE_EQ(corrected.x, 12.5);
    EXPECT_DOUBLE_EQ(corrected.y, 70.25);
    CXYZ back;
    ASSERT_TRUE(f.FromCorrected(corrected, back));
    EXPECT_NEAR(back.x, 12.5, 1e-9);
    EXPECT_NEAR(back.y, 70.25, 1e-9);
    // The ray point lies 10 units from the projection centre.
    CXYZ ray;
    // The vector from the principal point to this pixel at focal length 50 is (37.5, 30.25, 50) in
    // size, about 69.4 long, so a length of 10 shows that the ray is rescaled and does not end on
    // the image plane.
    ASSERT_TRUE(f.PixelToRayPoint(pixel, ray, true));
    EXPECT_NEAR(std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z), 10.0, 1e-12);
}

TEST(ImgFeature, FeaturesNearTheBorderAreDropped) {
    // The record keeps a pointer to the area, not a copy, so the area is declared first and
    // outlives it.
    CPolyline area = ClosedArea();
    CImgFeature f = Record();
    f.SetScanArea(&area, Everywhere);
    // The margin is 5 pixels, and the kept range is half open: 5 <= x < 95 for width 100 and 5 <=
    // y < 75 for height 80. Each side is tried with the last dropped and the first kept value,
    // then the corners.
    struct Case {
        int x, y;
        bool kept;
    } cases[] = {{4, 40, false}, {5, 40, true},  {94, 40, true}, {95, 40, false},
                 {50, 4, false}, {50, 5, true},  {50, 74, true}, {50, 75, false},
                 {5, 5, true},   {94, 74, true}, {0, 0, false},  {99, 79, false}};
    // One record serves all cases, so a call must replace the earlier list: (5, 40) and (94, 40)
    // are both kept in turn, yet the size stays 1.
    for (const Case& c : cases) {
        platform::Array<CPoint> points;
        points.Add(CPoint{c.x, c.y});
        EXPECT_EQ(f.KeepFeatures(points), c.kept ? 1 : 0) << c.x << "," << c.y;
        if (c.kept) {
            ASSERT_EQ(f.features.size(), 1u);
            EXPECT_EQ(f.features[0].u, c.x);
            EXPECT_EQ(f.features[0].v, c.y);
            // Despite its name, off is 1 for a feature in use. The active walk in the list test
            // skips a feature whose off is 0.
            EXPECT_EQ(f.features[0].off, 1);
            // Only the pixel position u, v is filled at this stage; x stays at zero.
            EXPECT_EQ(f.features[0].x, 0.0);
        }
    }
    // Outside the scan area nothing is kept.
    f.SetScanArea(&area, [](const CPolyline&, double, double) { return false; });
    // The point lies at the image centre, so only the area predicate can reject it.
    platform::Array<CPoint> inside;
    inside.Add(CPoint{50, 40});
    EXPECT_EQ(f.KeepFeatures(inside), 0);
}

TEST(ImgFeature, WithoutAClosedScanAreaExtractionKeepsNothing) {
    // Bright squares give corners to the extractor.
    std::vector<uint8_t> grey(100 * 80, 40);
    // Rows are stored one after another, 100 values each, so pixel (x, y) is at y * 100 + x.
    for (int y = 20; y < 50; ++y)
        for (int x = 25; x < 70; ++x)
            grey[y * 100 + x] = 220;
    for (int y = 55; y < 70; ++y)
        for (int x = 10; x < 30; ++x)
            grey[y * 100 + x] = 180;
    CPolyline open = ClosedArea();
    open.SetOpen();
    CPolyline closed = ClosedArea();
    CImgFeature f = Record();
    ASSERT_TRUE(f.SetGrey(grey));
    f.SetScanArea(&open, Everywhere);
    EXPECT_EQ(f.Extract(100, 1), 0);
    // The flag records that an extraction ran, not that it found something. It does not stop the
    // second Extract below from running either.
    EXPECT_EQ(f.extracted, 1);
    EXPECT_TRUE(f.features.empty());
    f.SetScanArea(&closed, Everywhere);
    EXPECT_EQ(f.Extract(100, 1), 1);
    EXPECT_GT(f.featureCount, 0);
    // Extracted features obey the same 5 pixel margin as those given to KeepFeatures.
    for (const CXYZ& p : f.features) {
        EXPECT_GE(p.u, 5);
        EXPECT_LT(p.u, 95);
        EXPECT_GE(p.v, 5);
        EXPECT_LT(p.v, 75);
    }
}

TEST(ImgFeatureList, ToggleRemoveIterateAndModifiedRecords) {
    CPolyline area = ClosedArea();
    CImgFeatureList list;
    // The names differ in case so that the lookups below can show that case is ignored.
    for (const char* name : {"a.jpg", "B.JPG"}) {
        CImgFeature f = Record();
        f.name = name;
        f.fileName = std::string("/model/") + name;
        f.SetScanArea(&area, Everywhere);
        list.images.push_back(std::move(f));
    }
    platform::Array<CPoint> points;
    for (int x : {10, 20, 30})
        points.Add(CPoint{x, 40});
    // Points are added once the records sit in the list, because a copied record starts without
    // points. All three columns are clear of the margin, so each image holds 3.
    list.images[0].KeepFeatures(points);
    list.images[1].KeepFeatures(points);
    EXPECT_EQ(list.TotalFeatures(), 6);
    EXPECT_TRUE(list.HasFeatures());

    list.ToggleFeature(1, 2);
    EXPECT_TRUE(list.HasSelected());
    list.ToggleFeature(1, 2);
    EXPECT_FALSE(list.HasSelected());
    EXPECT_EQ(list.images[1].features[2].selected, 0);
    // Both indices count from zero, so image 2 and feature 3 are each one past the end.
    EXPECT_THROW(list.ToggleFeature(2, 0), platform::InvalidArgumentException);
    EXPECT_THROW(list.ToggleFeature(0, 3), platform::InvalidArgumentException);

    list.ToggleFeature(0, 1);
    list.RemoveSelectedAll();
    EXPECT_EQ(list.images[0].featureCount, 2);
    EXPECT_EQ(list.images[0].modified, 1);

    // The walk: from image "b.jpg" (any case) on; a single-image walk stops at its end.
    EXPECT_EQ(list.IndexOfImage("b.jpg"), 1);
    EXPECT_EQ(list.IndexOfImage("c.jpg"), -1);
    // The list itself holds the walk's position, so NextFeature needs no argument and a new find
    // restarts it. Two features are left in the first image and three in the second, which gives
    // 5.
    CXYZ* p = list.FindFirstFeature("A.JPG");
    int count = 0;
    for (; p; p = list.NextFeature())
        ++count;
    EXPECT_EQ(count, 5);
    list.singleImage = true;
    count = 0;
    for (p = list.FindFirstFeature("a.jpg"); p; p = list.NextFeature())
        ++count;
    EXPECT_EQ(count, 2);
    list.images[1].features[0].off = 0;
    count = 0;
    // singleImage is still set, but the active walk crosses both images all the same: 2 from the
    // first and 2 of 3 from the second.
    for (p = list.FirstActiveFeature(); p; p = list.NextActiveFeature())
        ++count;
    EXPECT_EQ(count, 4);

    // A modified record keeps its points through ExtractAll; the other has no grey copy and
    // no file, so it is skipped and keeps its points too.
    int asked = 0;
    EXPECT_TRUE(list.ExtractAll(100, 1, -1, [&](const CImgFeature&) {
        ++asked;
        return std::string("/nonexistent/pyramid~b.0.tmp");
    }));
    EXPECT_EQ(list.images[0].featureCount, 2);
    EXPECT_EQ(list.images[1].featureCount, 3);
    EXPECT_EQ(asked, 2);
}

TEST(ImgFeature, CopyKeepsTheImageButNotThePoints) {
    CPolyline area = ClosedArea();
    CImgFeature f = Record();
    f.SetScanArea(&area, Everywhere);
    CXYZ c;
    c.x = 30;
    c.y = 30;
    f.AddFeature(c);
    EXPECT_EQ(f.modified, 1);
    CImgFeature copy(f);
    EXPECT_EQ(copy.width, 100);
    // The copy shares the pointer to the area, which must therefore outlive both records.
    EXPECT_EQ(copy.ScanArea(), &area);
    EXPECT_DOUBLE_EQ(copy.originX, -50.0);
    EXPECT_TRUE(copy.features.empty());
    // The flag speaks of edits to the points, and the copy has none, so it starts again at 0.
    EXPECT_EQ(copy.modified, 0);
}

// The camera view's picks on a small fixture: two images, the shown one with five features at
// known corrected pixels, the other with one at the same place that no pick may reach.
TEST(FeatureDriver, ClicksRectanglesAndPolygonsToggleTheShownImagesFeatures) {
    struct Case {
        const char* what;
        // Mode 1 toggles the nearest feature at each vertex, 2 and 3 toggle what lies inside the
        // rectangle or polygon, and other values do nothing.
        int mode;
        std::vector<std::pair<double, double>> pick;
        double radius;
        std::vector<int> selected;  // of the five, after the pick
    };
    // The click at (27, 20) is 7 from feature 0 and 3 from feature 1, so 1 wins. The click at (25,
    // 20) is exactly 5 from both, which the strict radius refuses. The triangle's slanted side is
    // at x = 33.5 in row 20 and 24.2 in row 50, so (30, 20) and (20, 50) are inside while (40, 30)
    // is not.
    const Case cases[] = {
        {"a click next to a feature toggles it", 1, {{21, 19}}, 5.0, {0}},
        {"a click takes the nearest of two in reach", 1, {{27, 20}}, 8.0, {1}},
        {"a click farther than the radius takes none", 1, {{40, 60}}, 5.0, {}},
        {"the radius is strict", 1, {{25, 20}}, 5.0, {}},
        {"two clicks toggle two", 1, {{20, 20}, {70, 60}}, 5.0, {0, 4}},
        {"the same feature clicked twice is as before", 1, {{20, 20}, {20, 21}}, 5.0, {}},
        {"a rectangle toggles what lies inside",
         2,
         {{10, 10}, {10, 35}, {45, 35}, {45, 10}},
         0.0,
         {0, 1, 2}},
        {"a rectangle drawn the other way round",
         2,
         {{45, 35}, {45, 10}, {10, 10}, {10, 35}},
         0.0,
         {0, 1, 2}},
        {"a rectangle of two vertices is no area", 2, {{10, 10}, {45, 35}}, 0.0, {}},
        {"a triangle leaves the features outside it",
         3,
         {{15, 15}, {35, 15}, {15, 80}},
         0.0,
         {0, 1, 3}},
        {"an unknown pick mode does nothing", 7, {{20, 20}}, 5.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImgFeatureList list;
        list.images.push_back(Record());
        CImgFeature other = Record();
        other.name = "IMG_0002.JPG";
        other.fileName = "C:\\Model\\IMG_0002.JPG";
        list.images.push_back(other);
        for (auto [u, v] :
             {std::pair{20.0, 20.0}, {30.0, 20.0}, {40.0, 30.0}, {20.0, 50.0}, {70.0, 60.0}}) {
            CXYZ corrected;
            corrected.x = u;
            corrected.y = v;
            list.images[0].AddFeature(corrected);
        }
        CXYZ same;
        same.x = same.y = 20.0;
        list.images[1].AddFeature(same);
        CPolyline pick;
        for (auto [x, y] : c.pick)
            pick.AddVertex(CVertex(x, y, 0.0));
        // The name is given in lower case on purpose: it must still find IMG_0001.JPG.
        const int toggled =
            CFeatureDriver::ProcessFeatureImages(list, "img_0001.jpg", c.mode, pick, c.radius);
        std::vector<int> selected;
        for (int n = 0; n < 5; ++n)
            if (list.images[0].features[size_t(n)].selected)
                selected.push_back(n);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(list.images[0].selectedCount, static_cast<int>(c.selected.size()));
        // Clicks are left out because toggles and selected features need not agree: clicking one
        // feature twice leaves none selected.
        if (c.mode != 1)
            EXPECT_EQ(toggled, static_cast<int>(c.selected.size()));
        EXPECT_EQ(list.images[1].features[0].selected, 0);
    }
}

TEST(FeatureDriver, AnImageTheListDoesNotHoldTakesNoPick) {
    CImgFeatureList list;
    list.images.push_back(Record());
    CXYZ corrected;
    corrected.x = corrected.y = 20.0;
    list.images[0].AddFeature(corrected);
    CPolyline pick;
    pick.AddVertex(CVertex(20.0, 20.0, 0.0));
    // The pick lies exactly on the feature, so only the unmatched name can make the result 0.
    EXPECT_EQ(CFeatureDriver::ProcessFeatureImages(list, "IMG_0009.JPG", 1, pick, 5.0), 0);
    EXPECT_FALSE(list.HasSelected());
    // Then Delete: the selected ones of the shown image go, the rest stay.
    EXPECT_EQ(CFeatureDriver::ProcessFeatureImages(list, "IMG_0001.JPG", 1, pick, 5.0), 1);
    list.RemoveSelectedAll();
    EXPECT_EQ(list.TotalFeatures(), 0);
}

}  // namespace
