// Cloud block, extent and target records: new records, states and copies.
#include "pointcloud/records.h"

#include <gtest/gtest.h>

namespace {

TEST(PtCldBlock, NewRecordAndSetState) {
    CPtCldBlock block;
    EXPECT_EQ(block.count, 0u);
    EXPECT_EQ(block.offset, 0u);
    EXPECT_EQ(block.display, 1);
    EXPECT_EQ(block.max.x, 0.0);
    EXPECT_EQ(block.min.z, 0.0);
    EXPECT_EQ(block.selection.GetCount(), 0u);
    // The two bit sets start with opposite defaults, 0 for selection and 1 for flags, so a point
    // is unselected but inside the clip region until something changes its bit.
    EXPECT_EQ(block.selection.GetDefault(), 0u);
    EXPECT_EQ(block.flags.GetDefault(), 1u);

    PTCLD_BLOCK_STATE state;
    state.count = 12;
    // With false as the last argument the state's count is taken over, but the bit sets are not
    // sized.
    block.SetState(state, 3, 5, false);
    EXPECT_EQ(block.count, 12u);
    EXPECT_EQ(block.flags.GetCount(), 0u);
    // The bits are sized by 3 x 5 = 15 grid cells, not by the 12 points in the state, so empty
    // cells have bits too.
    block.SetState(state, 3, 5, true);
    EXPECT_EQ(block.selection.GetCount(), 15u);
    EXPECT_EQ(block.selection.GetSetCount(), 0u);
    EXPECT_EQ(block.flags.GetCount(), 15u);
    EXPECT_EQ(block.flags.GetSetCount(), 15u);  // every point starts inside the clip region
}

TEST(PtCldBlock, CopyTakesEveryFieldWithTheBits) {
    CPtCldBlock block;
    block.count = 4;
    block.I = 2;
    block.J = 3;
    block.valid = 4;
    block.SetMaxCorner(CXYZ0(4, 5, 6));
    block.SetMinCorner(CXYZ0(1, 2, 3));
    // Bit 33 does not fit in 32 bits, so a copy that narrowed the offset would give 0 here.
    block.offset = 1ull << 33;
    block.rows = 2;
    block.columns = 2;
    block.selection.SetSize(4);
    block.selection.Set(1, true);
    block.flags.SetSize(4);
    // The flags default to 1, so clearing one of four bits leaves the three that the copy is
    // checked for.
    block.flags.Set(2, false);
    block.display = 0;
    block.written = 4;
    block.rows_filled = 2;

    const CPtCldBlock copy = block;
    EXPECT_EQ(copy.offset, 1ull << 33);
    EXPECT_EQ(copy.max.y, 5.0);
    EXPECT_EQ(copy.min.z, 3.0);
    EXPECT_EQ(copy.selection, block.selection);
    EXPECT_EQ(copy.flags.GetSetCount(), 3u);
    EXPECT_EQ(copy.display, 0);
    EXPECT_EQ(copy.rows_filled, 2);
}

TEST(PtCldExtent, BuiltFromSixDoublesMaxFirst) {
    // Six different values make a swapped corner or axis show up in the checks.
    const PTCLD_EXTENT e(4, 5, 6, 1, 2, 3);
    EXPECT_EQ(e.max.x, 4.0);
    EXPECT_EQ(e.max.z, 6.0);
    EXPECT_EQ(e.min.x, 1.0);
    EXPECT_EQ(e.min.z, 3.0);
}

TEST(PtCldTarget, NewRecordSetAndCopy) {
    PTCLD_TARGET target;
    EXPECT_EQ(target.set, 0);
    EXPECT_EQ(target.outline.GetCount(), 0);
    EXPECT_EQ(target.point.x, 0.0);
    EXPECT_TRUE(target.point.name.empty());

    CPolyline outline;
    outline.layer = "targets";
    outline.AddVertex(CVertex(0, 0, 1));
    outline.AddVertex(CVertex(0.1, 0, 1));
    outline.AddVertex(CVertex(0.1, 0.1, 1));
    outline.SetClosed();
    CXYZ centre("T1", 0.05, 0.05, 1.0);
    target.Set(centre, outline);
    EXPECT_EQ(target.set, 1);
    EXPECT_EQ(target.point.name, "T1");
    EXPECT_EQ(target.point.y, 0.05);
    ASSERT_EQ(target.outline.GetCount(), 3);
    EXPECT_TRUE(target.outline.IsClosed());
    EXPECT_EQ(target.outline.layer, "targets");

    // The record owns its copies: changing the sources or a copy leaves it as it was.
    outline.GetVertex(1)->x = 9;
    // Both sources change after Set, and the copy's outline is emptied below, so shared vertices
    // would show up in the target's x of 0.1 or its count of 3.
    centre.x = 9;
    PTCLD_TARGET copy = target;
    copy.outline.RemoveAll();
    EXPECT_EQ(target.outline.GetVertex(1)->x, 0.1);
    EXPECT_EQ(target.point.x, 0.05);
    EXPECT_EQ(target.outline.GetCount(), 3);
    EXPECT_EQ(copy.set, 1);
}

}  // namespace
