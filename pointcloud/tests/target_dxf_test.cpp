// A cloud target written to DXF: its point and outline on the target layer.
#include "pointcloud/target_dxf.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CloudTargetDxf, PointAndOutlineOnTheTargetLayer) {
    testsupport::TempDir dir;
    PTCLD_TARGET target;
    CPolyline outline;
    // The three corners are not closed by a repeated first vertex, so the polyline read back must
    // have exactly 3.
    for (const CXYZ0& v : {CXYZ0(0, 0, 1), CXYZ0(1, 0, 1), CXYZ0(1, 1, 1)}) {
        CVertex vertex;
        vertex.Set(v.x, v.y, v.z);
        outline.vertices.push_back(vertex);
    }
    // The outline must be filled before this call, because the target takes its own copy.
    target.Set(CXYZ(0.5, 0.25, 1), outline);
    const std::string path = dir.File("target.dxf");
    ASSERT_TRUE(ExportTargetDxf(target, path));

    CDxfFile back;
    // The reader is given its TIN array before Read; this test checks nothing in it.
    CTinArray tins;
    back.SetTinTarget(&tins);
    ASSERT_TRUE(back.Read(path));
    const auto layer = std::find_if(back.layers.begin(), back.layers.end(),
                                    [](const CLayer& l) { return l.name == "TARGET"; });
    // This has to stop the test when the layer is absent, since the next line dereferences the
    // iterator.
    ASSERT_NE(layer, back.layers.end());
    EXPECT_EQ(layer->colour, 6);
    ASSERT_EQ(back.points.size(), 1u);
    EXPECT_EQ(back.points[0].layer, "TARGET");
    // Different x and y values reveal swapped coordinates.
    EXPECT_DOUBLE_EQ(back.points[0].x, 0.5);
    EXPECT_DOUBLE_EQ(back.points[0].y, 0.25);
    ASSERT_EQ(back.polylines.size(), 1u);
    EXPECT_EQ(back.polylines[0].layer, "TARGET");
    EXPECT_EQ(back.polylines[0].vertices.size(), 3u);
}

}  // namespace
