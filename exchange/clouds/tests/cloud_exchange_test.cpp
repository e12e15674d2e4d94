// The point-cloud file commands' decisions: the free target names in the model folder,
// the export of several clouds into one file (PTX refused for a cloud without a grid,
// nothing written), and the free-space rule before a rewrite.
#include "exchange/clouds/cloud_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace cloudfile;

void Touch(const std::string& path) {
    testsupport::WriteFileBytes(path, "x");
}

TEST(CloudTarget, AnImportedNameTakesTheFirstNumberWithNoneOfItsFourFiles) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    CCloudTarget t = FindFreeCloudTarget(folder, "scan");
    EXPECT_EQ(t.number, 1);
    EXPECT_EQ(t.cl3, folder + "scan.cl3");
    Touch(folder + "scan.cl3");
    t = FindFreeCloudTarget(folder, "scan");
    EXPECT_EQ(t.number, 2);
    EXPECT_EQ(t.cl3, folder + "scan_2.cl3");
    EXPECT_EQ(t.ij, folder + "scan_2.ij");
    EXPECT_EQ(t.ix, folder + "scan_2.ix");
    EXPECT_EQ(t.alg, folder + "scan_2.alg");
    // Any one of the four files holds the number.
    Touch(folder + "scan_2.alg");
    EXPECT_EQ(FindFreeCloudTarget(folder, "scan").cl3, folder + "scan_3.cl3");
}

TEST(CloudExport, PtxRefusesACloudWithoutAGridAndWritesNothing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteGridSet(dir.File("grid.cl3"), dir.File("grid.ij"), 2, 3, 256,
                                        [](int, int) { return true; }));
    testsupport::WriteFileBytes(dir.File("loose.pts"), "2\n1 2 3 4 10 20 30\n4 5 6 1 1 2 3\n");
    CPtCldEx work;
    std::vector<std::string> made;
    ASSERT_TRUE(work.BuildFromPointsText(dir.File("loose.pts"), dir.File("loose"), made));
    CPtCldEx grid, loose;
    ASSERT_TRUE(grid.Open(dir.File("grid.cl3")));
    ASSERT_TRUE(loose.Open(made.at(0)));

    CCloudExport options;
    std::string failed;
    EXPECT_EQ(ExportClouds(dir.File("out.ptx"), {&grid, &loose}, options, failed),
              ExportResult::NoGrid);
    EXPECT_EQ(failed, "loose");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.ptx")));

    // The grid cloud alone goes out; PTS takes both, one count line each.
    EXPECT_EQ(ExportClouds(dir.File("out.ptx"), {&grid}, options, failed), ExportResult::Done);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out.ptx")).rfind("2\r\n3\r\n", 0), 0u);
    options.layout = Layout::Pts;
    EXPECT_EQ(ExportClouds(dir.File("out.pts"), {&grid, &loose}, options, failed),
              ExportResult::Done);
    const std::string pts = testsupport::ReadFileBytes(dir.File("out.pts"));
    EXPECT_EQ(pts.rfind("6\r\n", 0), 0u) << pts;
    EXPECT_NE(pts.find("\r\n2\r\n"), std::string::npos) << pts;

    // TXT with the blank separator: the chosen columns, single blanks.
    options.layout = Layout::Txt;
    options.codes = {0, 1, 2};
    options.separator = ' ';
    EXPECT_EQ(ExportClouds(dir.File("out.txt"), {&loose}, options, failed), ExportResult::Done);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out.txt")),
              "1.000000 2.000000 3.000000\r\n4.000000 5.000000 6.000000\r\n");
    EXPECT_EQ(ExportClouds(dir.path() + "/missing/out.txt", {&loose}, options, failed),
              ExportResult::CannotOpen);
}

TEST(CloudSpace, TheRewriteNeedsTheShareOfTheFilesThatStays) {
    // 1,000,000 points in 31 MB, 400,000 selected: 18.6 MB must be free, and more.
    EXPECT_TRUE(LacksSpaceForRewrite(31e6, 1000000, 400000, 18600000));
    EXPECT_FALSE(LacksSpaceForRewrite(31e6, 1000000, 400000, 18600001));
    EXPECT_FALSE(LacksSpaceForRewrite(31e6, 0, 0, 0));
    testsupport::TempDir dir;
    EXPECT_GT(GetFreeDiskSpace(dir.path()), 0u);
    EXPECT_EQ(GetFreeDiskSpace(dir.path() + "/no/such/folder"), 0u);
}

}  // namespace
