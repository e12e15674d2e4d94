// The control points of the instrument's photographs: which points are offered, stepping
// around the list, the counter and coordinate texts, the two photographs of a point and the
// target positions read beside them.
#include "orientation/camera/control_point_images.h"

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

CXYZ On(const std::string& name, const std::string& layer, double x = 0, double y = 0,
        double z = 0) {
    CXYZ p(x, y, z);
    p.name = name;
    p.layer = layer;
    return p;
}

TEST(ControlPointImages, OnlyNamedPointsOfTheLayerAreOffered) {
    CControlPointImages list;
    list.SetPoints(
        {On("G1", "RTS3KI_GCP"), On("", "RTS3KI_GCP"), On("X", "0"), On("G2", "RTS3KI_GCP"),
         On("G3", "RTS3KI_GCP"), On("G4", "RTS3KI_GCP"), On("G5", "RTS3KI_GCP")},
        "RTS3KI_GCP", "/site/GCP_Image");
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetPoint(1)->name, "G2");
    EXPECT_EQ(list.FindPoint("X"), -1);
    EXPECT_EQ(list.FindPoint("G3"), 2);
    EXPECT_EQ(list.CounterText(0), "1/5");
    EXPECT_EQ(list.WidePath(1), "/site/GCP_Image/G2W.jpg");
    EXPECT_EQ(list.TelePath(1), "/site/GCP_Image/G2T.jpg");
    EXPECT_EQ(list.WidePath(5), "");
    EXPECT_EQ(list.GetPoint(-1), nullptr);
}

TEST(ControlPointImages, NavigationGoesAroundTheList) {
    const struct {
        int count, current, next, previous;
    } cases[] = {
        {5, 0, 1, 4},   {5, 4, 0, 3},
        {5, 2, 3, 1},   {1, 0, 0, 0},  // one point stays current both ways
        {0, 0, -1, -1},                // no points: nothing to go to
        {3, -1, 0, 1},                 // before the first point is shown
    };
    for (const auto& c : cases) {
        std::vector<CXYZ> points;
        for (int i = 0; i < c.count; ++i)
            points.push_back(On("G" + std::to_string(i), "L"));
        CControlPointImages list;
        list.SetPoints(points, "L", "");
        EXPECT_EQ(list.Next(c.current), c.next) << c.count << " " << c.current;
        EXPECT_EQ(list.Previous(c.current), c.previous) << c.count << " " << c.current;
    }
}

TEST(ControlPointImages, CoordinateTextsFollowTheDisplayMode) {
    const CXYZ p = On("G1", "L", 12.5, -3.25, 100.00006);
    using Texts = std::array<std::string, 3>;
    EXPECT_EQ(CControlPointImages::CoordinateTexts(p, 0),
              (Texts{"12.5000", "-3.2500", "100.0001"}));
    EXPECT_EQ(CControlPointImages::CoordinateTexts(p, 1),
              (Texts{"-3.2500", "12.5000", "100.0001"}));
}

TEST(ControlPointImages, TargetsComeFromThePointFileBesideThePhotograph) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("G1W.swc"),
                                            "G1W.jpg\r\n640 480\r\n2\r\nG1 320.5 240.25\r\n"
                                            "G1b 10 20\r\n0\r\n"));
    const std::vector<CXYZ> targets = CControlPointImages::ReadTargets(dir.File("G1W.jpg"));
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_DOUBLE_EQ(targets[0].x, 320.5);
    EXPECT_DOUBLE_EQ(targets[0].y, 240.25);
    EXPECT_TRUE(targets[0].name.empty());
    EXPECT_TRUE(targets[1].name.empty());
    // A photograph without its point file, or a damaged one, has no targets.
    EXPECT_TRUE(CControlPointImages::ReadTargets(dir.File("G1T.jpg")).empty());
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("G2W.swc"), "G2W.jpg\r\n640 480\r\n5\r\n"));
    EXPECT_TRUE(CControlPointImages::ReadTargets(dir.File("G2W.jpg")).empty());
}

}  // namespace
