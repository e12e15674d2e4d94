// The DXF point import on drawings written by ezdxf (Debian's python3-ezdxf), an
// independent writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/dxf/palette.h"
#include "platform/base/progress.h"
#include "pointcloud/cloud.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

::testing::AssertionResult Draw(const std::vector<std::string>& args) {
    const std::string script = testsupport::SourceDir() + "/pointcloud/tests/ezdxf_points.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script};
    // The first argument names the kind of drawing and the second the file to write; "many" also
    // takes a point count.
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    // A failed script becomes a failed assertion result, so the caller's ASSERT_TRUE ends the test
    // before an import reads a drawing that was never written.
    if (testsupport::RunCapture(argv, output) != 0)
        return ::testing::AssertionFailure()
               << "ezdxf_points.py failed (python3-ezdxf comes with scripts/deps/exchange.txt)";
    return ::testing::AssertionSuccess();
}

// Returns bare names, sorted because a directory iterator promises no order. A folder that doesn't
// exist makes the iterator throw.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Fixture {
    // dir must stay the first member: the initialisers of work and out call it, and members are
    // built in the order of their declaration.
    testsupport::TempDir dir;
    std::string work = dir.File("work");
    std::string out = dir.File("out");
    // Both folders must exist before a test lists them with Files, which can't iterate a missing
    // folder.
    Fixture() {
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(out);
    }
};

TEST(DxfPointImport, LayersMatchWithoutCaseAndTakeTheirColours) {
    Fixture f;
    ASSERT_TRUE(Draw({"layers", f.dir.File("d.dxf")}));
    CPtCldEx work;
    std::vector<std::string> cl3;
    ASSERT_TRUE(work.ImportDxfPoints(f.dir.File("d.dxf"), f.work, f.out + "/base", cl3));
    // The first cloud takes the plain base name and later ones add _2 and _3. The checks below
    // rely on this order: walls, roof, ghost.
    ASSERT_EQ(cl3, (std::vector<std::string>{f.out + "/base.cl3", f.out + "/base_2.cl3",
                                             f.out + "/base_3.cl3"}));
    EXPECT_TRUE(Files(f.work).empty());  // the work file is gone

    CPtCldEx walls, roof, ghost;
    ASSERT_TRUE(walls.Open(cl3[0]));
    ASSERT_TRUE(roof.Open(cl3[1]));
    ASSERT_TRUE(ghost.Open(cl3[2]));
    ASSERT_EQ(walls.GetTotalPointCount(UINT32_MAX), 2u);  // Walls and WALLS; 2e12 skipped
    // The x values 1 and 7 show that both spellings of the layer name feed one cloud, in a fixed
    // order.
    EXPECT_EQ(walls.GetRawPoint(0, 0)->x, 1);
    EXPECT_EQ(walls.GetRawPoint(0, 1)->x, 7);
    EXPECT_EQ(walls.GetRawPoint(0, 0)->GetColor(), walls.GetRawPoint(0, 1)->GetColor());
    ASSERT_EQ(roof.GetTotalPointCount(UINT32_MAX), 1u);
    EXPECT_NE(roof.GetRawPoint(0, 0)->GetColor(), walls.GetRawPoint(0, 0)->GetColor());
    EXPECT_EQ(roof.GetRawPoint(0, 0)->intensity, 0);
    ASSERT_EQ(ghost.GetTotalPointCount(UINT32_MAX), 1u);
    // The third cloud's point must carry palette entry 0, which pins the colour used for its
    // layer.
    EXPECT_EQ(ghost.GetRawPoint(0, 0)->GetColor(), GetPaletteColor(0));
}

TEST(DxfPointImport, BlocksGrowInStepsAndEndAtTheirExactCount) {
    for (const int count : {25000, 10000}) {
        Fixture f;
        ASSERT_TRUE(Draw({"many", f.dir.File("d.dxf"), std::to_string(count)}));
        // A set of the first number exists in part: the cloud takes the next number.
        ASSERT_TRUE(testsupport::WriteFileBytes(f.out + "/base.alg", "x"));
        CPtCldEx work;
        std::vector<std::string> cl3;
        ASSERT_TRUE(work.ImportDxfPoints(f.dir.File("d.dxf"), f.work, f.out + "/base", cl3));
        // The lone base.alg is enough to make the first number taken, though no base.cl3 exists.
        ASSERT_EQ(cl3, std::vector<std::string>{f.out + "/base_2.cl3"});
        // Each point takes 31 bytes, so 25000 points give 775,120 bytes and 10000 give 310,120.
        // Room left over from a growth step would make the file longer and fail here.
        EXPECT_EQ(std::filesystem::file_size(cl3[0]), 115u + 5u + 31u * std::uint64_t(count));
        CPtCldEx cloud;
        ASSERT_TRUE(cloud.Open(cl3[0]));
        EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), std::uint64_t(count));
        // The last point is the one lost if the final cut went too far; for 25000 points its x is
        // 24.999.
        EXPECT_DOUBLE_EQ(cloud.GetRawPoint(0, std::uint64_t(count - 1))->x, (count - 1) * 0.001);
    }
}

TEST(DxfPointImport, NoPointsMakeNothingAndCancelRemovesEveryCloud) {
    Fixture f;
    ASSERT_TRUE(Draw({"none", f.dir.File("n.dxf")}));
    CPtCldEx work;
    std::vector<std::string> cl3;
    // A drawing without points is a success with an empty list, unlike the missing drawing at the
    // end of this test, which returns false.
    EXPECT_TRUE(work.ImportDxfPoints(f.dir.File("n.dxf"), f.work, f.out + "/base", cl3));
    EXPECT_TRUE(cl3.empty());
    EXPECT_TRUE(Files(f.out).empty());

    ASSERT_TRUE(Draw({"many", f.dir.File("m.dxf"), "250"}));
    // Cancel at the import's third check, after the reader's own checks.
    platform::RecordingProgress probe;
    // An uncancelled run on the same drawing counts how often the import checks for a cancel.
    ASSERT_TRUE(work.ImportDxfPoints(f.dir.File("m.dxf"), f.work, f.out + "/probe", cl3, &probe));
    // The probe's cloud and its list entry must go, or the emptiness checks below would see them
    // instead of what the cancelled run left.
    std::filesystem::remove(cl3[0]);
    cl3.clear();
    platform::RecordingProgress progress;
    // The probe's total is also the number of its last check, so the cancel comes as late in the
    // import as it can.
    progress.CancelAtCheck(probe.checks);
    EXPECT_FALSE(
        work.ImportDxfPoints(f.dir.File("m.dxf"), f.work, f.out + "/base", cl3, &progress));
    EXPECT_TRUE(cl3.empty());
    EXPECT_TRUE(Files(f.out).empty());
    EXPECT_TRUE(Files(f.work).empty());
    // A drawing that can't be opened must fail without leaving a work file behind.
    EXPECT_FALSE(work.ImportDxfPoints(f.dir.File("missing.dxf"), f.work, f.out + "/base", cl3));
    EXPECT_TRUE(Files(f.work).empty());
}

}  // namespace
