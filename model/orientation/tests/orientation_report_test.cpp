// The rows of the orientation report windows over a hand-made orientation: the judges and
// hints of the Result List, the DLT report's judges, the fiducial and y-parallax pages, the
// Distance page, the pages of each report kind and the Remeasure refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/orientation/orientation_report.h"
#include "orientation/state/orientation.h"

namespace {

namespace rep = orientation_report;

// Pixel sizes that are exact in binary, so that a residual of one pixel is exactly 1.0.
constexpr double kReportPx = 0.5;

CImage MakeReportImage(const std::string& title, double focal = 50.0) {
    CImage im;
    im.name = title;
    im.fileName = title + ".jpg";
    im.pixelSize.Set(kReportPx, kReportPx, 0);
    im.camera.focalLength = focal;
    return im;
}

CPair MakeReportPair(const std::string& l, const std::string& r) {
    CPair p;
    p.imageName0 = l + ".jpg";
    p.imageName1 = r + ".jpg";
    return p;
}

// Pairs A-B and B-C share B, D-E stands alone; F and G belong to no pair. Nothing is
// oriented, so every image-coordinate cell is NG and the hints tell what to measure.
struct ReportFixture {
    ReportFixture() {
        for (const char* t : {"A", "B", "C", "D", "E", "F", "G"})
            o.images.push_back(MakeReportImage(t));
        o.pairs = {MakeReportPair("A", "B"), MakeReportPair("B", "C"), MakeReportPair("D", "E")};
        o.relOris.resize(3);
    }
    COrientation o;
};

std::string ReportText(unsigned id) {
    return platform::LoadString(id, rep::kTexts);
}

TEST(OrientationReport, ResultListRowsPairsFirstWithConnectionHints) {
    ReportFixture f;
    // Pair 0 computed with y-parallaxes of exactly one pixel.
    f.o.relOris[0].result = 1;
    f.o.relOris[0].yParallaxes = {kReportPx, -kReportPx};
    const std::vector<rep::Row> rows = rep::ResultListRows(f.o, 0, false);
    // name, judge, y-parallax, image coordinates, message.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], "A - B");
    EXPECT_EQ(rows[2][0], "D - E");
    EXPECT_EQ(rows[3][0], "F");
    EXPECT_EQ(rows[4][0], "G");
    for (const rep::Row& r : rows)
        ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(rows[0][2], "  1.00 OK");
    EXPECT_EQ(rows[0][3], "NG");
    EXPECT_EQ(rows[0][1], "NG");
    // The y-parallax of a pair whose relative orientation failed comes first.
    EXPECT_EQ(rows[1][2], "NG");
    EXPECT_EQ(rows[1][4], "Measure 6 or more tie points. (0 pts)");
    // Connected and isolated pairs without control points.
    EXPECT_EQ(rows[0][4], ReportText(rep::kIdsHintConnectNext));
    EXPECT_EQ(rows[2][2], "NG");
    f.o.relOris[2].result = 1;
    f.o.relOris[2].yParallaxes = {0.1};
    const std::vector<rep::Row> again = rep::ResultListRows(f.o, 0, false);
    EXPECT_EQ(again[2][4], ReportText(rep::kIdsHintConnectAnother));
    EXPECT_EQ(again[0][4], ReportText(rep::kIdsHintConnectNext));
    // Single images: no y-parallax, the control-point hint with its count.
    EXPECT_EQ(rows[3][2], "");
    EXPECT_EQ(rows[3][3], "NG");
    EXPECT_EQ(rows[3][4], "Measure 4 or more control points.(0 pts)");
}

TEST(OrientationReport, ResultListControlHintsAndCameraFaults) {
    ReportFixture f;
    CXYZ gcp("G1", 0, 0, 0);
    f.o.controlPoints.push_back(gcp);
    // Both focal length and pixel size wrong on D: the focal-length hint wins, judge NG.
    f.o.images[3].camera.focalLength = 0.0;
    f.o.images[3].pixelSize.Set(0, 0, 0);
    const std::vector<rep::Row> rows = rep::ResultListRows(f.o, 2, false);
    ASSERT_EQ(rows.size(), 5u);
    // Kind 2 has no y-parallax column: name, judge, image coordinates, message.
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][3], ReportText(rep::kIdsHintControlOrNext));
    EXPECT_EQ(rows[2][3], ReportText(rep::kIdsHintFocalLength));
    EXPECT_EQ(rows[2][1], "NG");
    // Connected pairs inside a successive group get the other control hint.
    f.o.images[3] = MakeReportImage("D");
    f.o.chains.resize(1);
    f.o.chains[0].done = 1;
    f.o.chains[0].connected = {1, 1, 0};
    ASSERT_EQ(f.o.FindChainOfPair(0), 0);
    const std::vector<rep::Row> grouped = rep::ResultListRows(f.o, 2, false);
    EXPECT_EQ(grouped[0][3], ReportText(rep::kIdsHintControlInSet));
    EXPECT_EQ(grouped[2][3], ReportText(rep::kIdsHintControlOrAnother));
    // More relative orientations than pairs: nothing is listed.
    f.o.relOris.resize(4);
    EXPECT_TRUE(rep::ResultListRows(f.o, 0, false).empty());
}

TEST(OrientationReport, ResultListFiducialCells) {
    ReportFixture f;
    f.o.pairs.clear();
    f.o.relOris.clear();
    CImage& a = f.o.images[0];
    a.camera.fiducialFlag = 1;
    a.transformKind = CImage::kAffineTransform;
    a.affine.rms.Set(1.5 * kReportPx, 0.0, 0);
    CImage& b = f.o.images[1];
    b.camera.fiducialFlag = 1;  // no fit, one mark measured
    b.fiducialMarks.resize(1);
    CImage& c = f.o.images[2];
    c.camera.fiducialFlag = 1;  // no fit, three marks measured
    c.fiducialMarks.resize(3);
    const std::vector<rep::Row> rows = rep::ResultListRows(f.o, 0, true);
    ASSERT_EQ(rows.size(), 7u);
    // name, judge, fiducial, y-parallax, image coordinates, message.
    ASSERT_EQ(rows[0].size(), 6u);
    EXPECT_EQ(rows[0][2], "  1.50");
    EXPECT_EQ(rows[1][2], "NG");
    EXPECT_EQ(rows[1][5], "Measure 2 or more fiducial marks in each image.(1 pts)");
    EXPECT_EQ(rows[2][5], ReportText(rep::kIdsHintFiducialPositions));
    EXPECT_EQ(rows[3][2], "");  // a camera without fiducial marks
}

TEST(OrientationReport, DltJudgesNeedEightPointsAndOnePixel) {
    COrientation o;
    for (const char* t : {"A", "B", "C"})
        o.images.push_back(MakeReportImage(t));
    o.dlts.resize(3);
    // A: 8 points, RMS exactly one pixel; B: 7 points, RMS tiny; C: 8 points, 2 pixels.
    for (int i = 0; i < 3; ++i) {
        o.dlts[i].groundPoints.resize(i == 1 ? 7 : 8);
        o.dlts[i].methodText = "msg" + std::to_string(i);
    }
    o.dlts[0].rms.Set(kReportPx, 0, 0);
    o.dlts[1].rms.Set(0.01 * kReportPx, 0, 0);
    o.dlts[2].rms.Set(0, 2 * kReportPx, 0);
    const std::vector<rep::Row> rows = rep::DltResultRows(o);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (rep::Row{"A", "OK", "      1.00", "msg0"}));
    EXPECT_EQ(rows[1][1], "");
    EXPECT_EQ(rows[2][1], "");
    EXPECT_EQ(rows[2][2], "      2.00");

    CXYZ good("P1", 0.5 * kReportPx, -kReportPx, 0);
    CXYZ rejected("P2", 3.0, 3.0, 0);
    rejected.mark = -1;
    CXYZ far("P3", 2 * kReportPx, 0, 0);
    o.dlts[0].residuals = {good, rejected, far};
    std::string message;
    const std::vector<rep::Row> res = rep::DltResidualRows(o, 0, message);
    ASSERT_EQ(res.size(), 3u);
    EXPECT_EQ(res[0], (rep::Row{"P1", "", "      0.50", "     -1.00"}));
    EXPECT_EQ(res[1], (rep::Row{"P2", "NG", "", ""}));
    EXPECT_EQ(res[2][1], "");
    EXPECT_EQ(message, "msg0");
    EXPECT_TRUE(rep::DltResidualRows(o, 3, message).empty());
    o.dlts.clear();
    EXPECT_TRUE(rep::DltResidualRows(o, 0, message).empty());
}

TEST(OrientationReport, FiducialAndYParallaxPages) {
    ReportFixture f;
    CImage& a = f.o.images[0];
    a.camera.fiducialFlag = 1;
    a.transformKind = CImage::kSimilarityTransform;
    a.similarity.rms.Set(0.6 * kReportPx, 0.8 * kReportPx, 0);  // exactly one pixel
    a.similarity.refPoints.resize(4);
    CXYZ mark("F1", 0.5 * kReportPx, -kReportPx, 0);
    a.similarity.residuals = {mark};
    f.o.images[1].camera.fiducialFlag = 1;         // film camera without a fit
    f.o.images[6].pixelSize.Set(0, kReportPx, 0);  // no row
    std::vector<int> images;
    const std::vector<rep::Row> rows = rep::FiducialImageRows(f.o, images);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(images, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rows[0], (rep::Row{"A", "OK", "  1.00", "4"}));
    EXPECT_EQ(rows[1], (rep::Row{"B", "NG", "NG", "0"}));
    EXPECT_EQ(rows[2], (rep::Row{"C", "", "", ""}));
    const std::vector<rep::Row> marks = rep::FiducialMarkRows(f.o, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (rep::Row{"F1", "", "  0.50", " -1.00"}));
    EXPECT_TRUE(rep::FiducialMarkRows(f.o, 1).empty());
    EXPECT_TRUE(rep::FiducialMarkRows(f.o, 99).empty());

    // A tie point of -0.8 pixel is OK; an RMS above one pixel leaves the pair's judge empty.
    f.o.relOris[0].result = 1;
    f.o.relOris[0].yParallaxes = {-0.8 * kReportPx, 1.6 * kReportPx};
    f.o.relOris[0].photoPoints[0] = {CXYZ("T1", 0, 0, 0), CXYZ("T2", 0, 0, 0)};
    const std::vector<rep::Row> pairs = rep::YParallaxPairRows(f.o);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0][0], "A - B");
    EXPECT_EQ(pairs[0][1], "");
    EXPECT_EQ(pairs[0][2], "  1.26");
    EXPECT_EQ(pairs[1][1], "NG");
    const std::vector<rep::Row> ties = rep::YParallaxTieRows(f.o, 0);
    ASSERT_EQ(ties.size(), 2u);
    EXPECT_EQ(ties[0], (rep::Row{"T1", "OK", " -0.80"}));
    EXPECT_EQ(ties[1], (rep::Row{"T2", "", "  1.60"}));
    EXPECT_TRUE(rep::YParallaxTieRows(f.o, 1).empty());
    EXPECT_TRUE(rep::YParallaxTieRows(f.o, 7).empty());
}

TEST(OrientationReport, DistanceShowsL0AloneForAPointNeverComputed) {
    COrientation o;
    CXYZ p1("P1", 0, 0, 0), p2("P2", 3000, 4000, 0), p3("P3", 1, 1, 1);
    p1.mark = 1;
    p2.mark = 2;
    o.points = {p1, p2, p3};
    CLength l1{"P1", "P2", 5010.0, 0.0};
    CLength l2{"P1", "P3", 2000.0, 0.0};
    o.lengths = {l1, l2};
    const std::vector<rep::Row> rows = rep::DistanceRows(o);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (rep::Row{"P1", "P2", "5.0100", "5.0000", "-0.0100"}));
    EXPECT_EQ(rows[1], (rep::Row{"P1", "P3", "2.0000", "", ""}));
}

TEST(OrientationReport, PagesOfEachKind) {
    COrientation o;
    using P = rep::Page;
    struct Case {
        int kind;
        bool fiducial;
        bool lengths;
        std::vector<P> pages;
    };
    const Case cases[] = {
        {0, false, false, {P::kResultList, P::kYParallax, P::kImageCoordinates}},
        {0, true, false, {P::kResultList, P::kFiducialMark, P::kYParallax, P::kImageCoordinates}},
        {1,
         false,
         false,
         {P::kResultList, P::kYParallax, P::kImageCoordinates, P::kCalculatedCoordinates,
          P::kCameraLocations, P::kGroundResolution}},
        {1,
         false,
         true,
         {P::kResultList, P::kYParallax, P::kImageCoordinates, P::kCalculatedCoordinates,
          P::kDistance, P::kCameraLocations, P::kGroundResolution}},
        {2, false, false, {P::kResultList, P::kImageCoordinates, P::kCameraLocations}},
        {2,
         true,
         false,
         {P::kResultList, P::kFiducialMark, P::kImageCoordinates, P::kCameraLocations}},
        {3, true, true, {P::kCameraLocations}},
        {4, true, true, {P::kCameraLocations, P::kCalculatedCoordinates, P::kGroundResolution}},
        {5, true, true, {}},
        {-1, false, false, {}},
    };
    for (const Case& c : cases) {
        o.lengths.clear();
        if (c.lengths)
            o.lengths.push_back(CLength{"a", "b", 1.0, 0.0});
        EXPECT_EQ(rep::PagesOfKind(c.kind, c.fiducial, &o), c.pages)
            << "kind " << c.kind << " fiducial " << c.fiducial;
    }
    // Without an orientation there is no Distance page.
    EXPECT_EQ(rep::PagesOfKind(1, false, nullptr).size(), 6u);
    EXPECT_EQ(rep::TitleOfKind(0), rep::kIdsTitleError);
    EXPECT_EQ(rep::TitleOfKind(2), rep::kIdsTitleResults);
    EXPECT_EQ(rep::TitleOfKind(3), rep::kIdsTitleCameraList);
    EXPECT_EQ(rep::TitleOfKind(9), 0u);
}

TEST(OrientationReport, RemeasureRefusals) {
    using R = rep::Remeasure;
    struct Case {
        R page;
        int selected;
        unsigned refusal;
    };
    const Case cases[] = {
        {R::ImageCoordinates, 0, rep::kIdsNoPointSelected},
        {R::ImageCoordinates, 4, 0},
        {R::ImageCoordinates, 5, rep::kIdsTooManyPoints},
        {R::ResultList, 0, rep::kIdsNoPairOrImage},
        {R::ResultList, 1, 0},
        {R::ResultList, 2, rep::kIdsMultiplePairsOrImages},
        {R::Dlt, 0, rep::kIdsNoImageSelected},
        {R::Dlt, 2, rep::kIdsMultipleImages},
        {R::FiducialMark, 0, rep::kIdsNoImageSelectedFid},
        {R::FiducialMark, 3, rep::kIdsMultipleImages},
        {R::YParallax, 0, rep::kIdsNoPairSelected},
        {R::YParallax, 2, rep::kIdsMultiplePairs},
        {R::YParallax, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rep::RemeasureRefusal(c.page, c.selected), c.refusal) << c.selected;
    EXPECT_EQ(ReportText(rep::kIdsTooManyPoints), "Please select 4 or less point.");
}

TEST(OrientationReport, CurrentImageOfAPairRowIsTheSmallerIndex) {
    ReportFixture f;
    f.o.pairs[0] = MakeReportPair("E", "B");
    EXPECT_EQ(rep::CurrentImageOfPairRow(f.o, 0), 1);
    EXPECT_EQ(rep::CurrentImageOfPairRow(f.o, 2), 3);
    EXPECT_EQ(rep::CurrentImageOfPairRow(f.o, 3), -1);
}

}  // namespace
