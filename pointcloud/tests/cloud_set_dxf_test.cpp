// The DXF export of a cloud set, read back by ezdxf (Debian's python3-ezdxf), an
// independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pointcloud/cloud_set.h"
#include "pointcloud/ix_file.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

// "<layer> <count>" lines of the drawing's POINT entities, in layer order.
std::string CountPoints(const std::string& dxf) {
    const std::string script = testsupport::SourceDir() + "/pointcloud/tests/ezdxf_count_points.py";
    std::string output;
    if (testsupport::RunCapture({"/usr/bin/python3", script, dxf}, output) != 0)
        return "ezdxf_count_points.py failed (python3-ezdxf comes with scripts/deps/exchange.txt)";
    return output;
}

std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

struct Model {
    testsupport::TempDir dir;
    std::string work = dir.File("work") + "/";
    CPtCldSet set;
    Model() {
        std::filesystem::create_directories(work);
        set.SetFolder(work);
    }
};

TEST(CloudSetDxf, TwentyFiveThousandPointsOnTheLayersOfTheirClouds) {
    Model m;
    ASSERT_TRUE(cloudtest::WriteRandomSet(m.dir.File("Hall.cl3"), {10000, 15000}));
    ASSERT_TRUE(cloudtest::WriteRandomSet(m.dir.File("Roof.cl3"), {7}));
    ASSERT_TRUE(
        m.set.AddClouds({m.dir.File("Hall.cl3"), m.dir.File("Roof.cl3")}, {}, {}, {}, true));
    ASSERT_TRUE(m.set.ExportDxf(m.dir.File("out.dxf"), true, 0, 1, nullptr));
    EXPECT_EQ(CountPoints(m.dir.File("out.dxf")), "Hall 25000\nRoof 7\n");
    EXPECT_EQ(FilesIn(m.work), 0u) << "the temporary point store is gone";
}

TEST(CloudSetDxf, NoPointPassingGivesNoDrawingAndSucceeds) {
    Model m;
    ASSERT_TRUE(cloudtest::WriteRandomSet(m.dir.File("A.cl3"), {5}));
    ASSERT_TRUE(m.set.AddClouds({m.dir.File("A.cl3")}, {}, {}, {}, true));
    // Mode 2 delivers selected points; none is selected.
    ASSERT_TRUE(m.set.ExportDxf(m.dir.File("none.dxf"), true, 2, 1, nullptr));
    EXPECT_FALSE(std::filesystem::exists(m.dir.File("none.dxf")));
    EXPECT_EQ(FilesIn(m.work), 0u);
}

TEST(CloudSetDxf, DisplayStepFollowsThePointOrderTable) {
    Model m;
    const std::string cl3 = m.dir.File("T.cl3");
    ASSERT_TRUE(cloudtest::WriteRandomSet(cl3, {9}));
    // The table lists the points in reverse: position p of the sub-block holds number 10 - p.
    {
        CPtCldIXFile ix;
        ASSERT_TRUE(ix.Create(m.dir.File("T.ix")));
        ASSERT_TRUE(ix.AppendEntry(9));
        for (std::int32_t i = 0; i < 9; ++i)
            ASSERT_TRUE(ix.SetValue(0, i, 9 - i));
    }
    ASSERT_TRUE(m.set.AddClouds({cl3}, {}, {}, {}, true));
    // Step 2: positions p with (p - 1) mod 4 = 0, i.e. 1, 5 and 9.
    ASSERT_TRUE(m.set.ExportDxf(m.dir.File("t.dxf"), false, 0, 2, nullptr));
    EXPECT_EQ(CountPoints(m.dir.File("t.dxf")), "T 3\n");
}

}  // namespace
