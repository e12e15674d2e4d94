// The orientation's project set: export to a folder and import back, and the list files
// the import refuses or passes over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calib/core/orientation.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

CCamera Camera(const std::string& name, double f) {
    CCamera c;
    c.name = name;
    c.focalLength = f;
    c.principalPoint = CXYZ(0.012, -0.034, 0.0);
    c.resolution = CXYZ(0.006, 0.006, 0.0);
    c.distortion.SetModel(2);
    c.distortion.k[0] = 2.5e-4;
    c.distortion.k[1] = -1.25e-7;
    c.coefficientCount = 4;
    return c;
}

CImage Image(const std::string& name, int offset) {
    CImage im;
    im.name = name;
    im.fileName = name + ".jpg";
    im.width = 4000;
    im.height = 3000;
    for (int k = 0; k < 5; ++k)
        im.imagePoints.emplace_back("P" + std::to_string(k), 100.25 + 37.5 * k + offset,
                                    2999.5 - 41.125 * k, 0.0);
    return im;
}

// Two cameras, three images with their measured points, two pairs; control points in mm
// relative to a survey origin.
COrientation Block() {
    COrientation o;
    o.AddCamera(Camera("Wide", 16.0));
    o.AddCamera(Camera("Tele", 50.0));
    o.AddImage(0, Image("IMG1", 0));
    o.AddImage(0, Image("IMG2", 7));
    o.AddImage(1, Image("IMG3", -3));
    o.AddPair(0, 1);
    o.AddPair(2, 1);
    o.controlSigma = CXYZ(0.5, 0.5, 1.25);
    o.origin = CXYZ(35000000.0, -12000000.0, 45000.0);
    o.controlPoints = {CXYZ("P0", 0.0, 0.0, 0.0), CXYZ("P1", 1234.567, -89.125, 10.5),
                       CXYZ("P3", -400.25, 2500.0, -3.75)};
    return o;
}

TEST(OrientationProject, ExportThenImportGivesBackTheSameProject) {
    testsupport::TempDir dir;
    COrientation o = Block();
    const std::string list = dir.File("survey.prj");
    ASSERT_TRUE(o.ExportProject(list));
    EXPECT_EQ(o.name, "survey");
    EXPECT_EQ(testsupport::ReadFileBytes(list),
              "survey.csv\r\n0.500000 0.500000 1.250000\r\n2\r\nWide.cmr\r\nTele.cmr\r\n3\r\n"
              "0\r\nIMG1.swc\r\n0\r\nIMG2.swc\r\n1\r\nIMG3.swc\r\n2\r\n0 1\r\n2 1\r\n");
    // Metres with the reduction undone.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("survey.csv")),
              "P0,35000.000000,-12000.000000,45.000000\r\n"
              "P1,35001.234567,-12000.089125,45.010500\r\n"
              "P3,34999.599750,-11997.500000,44.996250\r\n");

    COrientation back;
    back.name = "old";
    back.AddCamera(Camera("Left over", 8.0));
    ASSERT_TRUE(back.ImportProject(list));
    EXPECT_EQ(back.name, "survey");
    ASSERT_EQ(back.cameras.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CCamera& a = o.cameras[i];
        const CCamera& b = back.cameras[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_DOUBLE_EQ(b.focalLength, a.focalLength);
        EXPECT_NEAR(b.principalPoint.x, a.principalPoint.x, 1e-12);
        EXPECT_NEAR(b.resolution.y, a.resolution.y, 1e-12);
        EXPECT_EQ(b.distortion.GetModel(), 2);
        EXPECT_NEAR(b.distortion.k[1], a.distortion.k[1], 1e-18);
    }
    ASSERT_EQ(back.images.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CImage& a = o.images[i];
        const CImage& b = back.images[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.camera.name, a.camera.name);
        EXPECT_EQ(b.width, 4000);
        // Every measured point comes back: the writer gives each its valid status.
        ASSERT_EQ(b.imagePoints.size(), a.imagePoints.size()) << a.name;
        for (size_t k = 0; k < a.imagePoints.size(); ++k) {
            EXPECT_EQ(b.imagePoints[k].name, a.imagePoints[k].name);
            EXPECT_NEAR(b.imagePoints[k].x, a.imagePoints[k].x, 1e-10);
            EXPECT_NEAR(b.imagePoints[k].y, a.imagePoints[k].y, 1e-10);
        }
        // Photo points derived again through the camera.
        EXPECT_EQ(b.photoPoints.size(), a.imagePoints.size());
    }
    ASSERT_EQ(back.pairs.size(), 2u);
    EXPECT_EQ(back.pairs[1].nameA, "IMG3");
    EXPECT_EQ(back.pairs[1].nameB, "IMG2");
    EXPECT_EQ(back.controlSigma.z, 1.25);
    // Reduced to the first control point again: the same points to 1e-6 m.
    ASSERT_EQ(back.controlPoints.size(), 3u);
    EXPECT_NEAR(back.origin.Distance(o.origin), 0.0, 1e-3);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(back.controlPoints[k].name, o.controlPoints[k].name);
        EXPECT_NEAR((back.controlPoints[k] + back.origin).Distance(o.controlPoints[k] + o.origin),
                    0.0, 1e-3)
            << "mm";
    }
    EXPECT_EQ(back.points.size(), 5u);
}

TEST(OrientationProject, ListsTheImportRefusesOrPassesOver) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    COrientation o = Block();
    const std::string list = dir.File("set.prj");
    ASSERT_TRUE(o.ExportProject(list));
    const std::string good = testsupport::ReadFileBytes(list);
    auto import = [&](const std::string& text) {
        testsupport::WriteFileBytes(list, text);
        COrientation back;
        const bool ok = back.ImportProject(list);
        return std::make_pair(ok, back);
    };

    // A pair naming image 5 of three is skipped.
    auto [ok, back] = import(good.substr(0, good.size() - 5) + "5 1\r\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.pairs.size(), 1u);

    // An image whose camera is not in the list fails at its add; what came before stays.
    std::string noCamera = good;
    noCamera.replace(noCamera.find("1\r\nIMG3"), 1, "-1");
    std::tie(ok, back) = import(noCamera);
    EXPECT_FALSE(ok);
    EXPECT_EQ(back.images.size(), 2u);

    // Member names reaching out of the folder are refused.
    std::string outside = good;
    outside.replace(outside.find("Tele.cmr"), 8, "../Tele.cmr");
    std::tie(ok, back) = import(outside);
    EXPECT_FALSE(ok);
    EXPECT_EQ(back.cameras.size(), 1u);

    // A list cut short.
    std::tie(ok, back) = import(good.substr(0, good.find("3\r\n0\r\n")));
    EXPECT_FALSE(ok);
    std::tie(ok, back) = import(good.substr(0, good.find("2\r\n0 1")) + "x\r\n");
    EXPECT_FALSE(ok);

    // An empty control-point file: a set without control points.
    testsupport::WriteFileBytes(dir.File("set.csv"), "");
    std::tie(ok, back) = import(good);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back.controlPoints.empty());
    EXPECT_EQ(back.images.size(), 3u);

    COrientation missing;
    EXPECT_FALSE(missing.ImportProject(dir.File("none.prj")));
    EXPECT_FALSE(missing.ExportProject(""));
    // A camera named with a folder part is not written outside the folder.
    COrientation bad = Block();
    bad.cameras[1].name = "../Tele";
    EXPECT_FALSE(bad.ExportProject(dir.File("bad.prj")));
}

}  // namespace
}  // namespace lensfit
