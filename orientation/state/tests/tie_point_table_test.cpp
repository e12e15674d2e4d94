// The tie-point tables of an orientation and of a model registration: their cells for a
// small state, and the image (model) columns that share the selected points.
#include <gtest/gtest.h>

#include "orientation/elements/model_adjust.h"
#include "orientation/state/orientation.h"
#include "orientation/state/tie_point_table.h"

namespace {

CXYZ Named(const std::string& name) {
    CXYZ p;
    p.name = name;
    return p;
}

CImage ImageWith(const std::string& name, std::initializer_list<const char*> points) {
    CImage image;
    image.name = name;
    for (const char* p : points)
        image.photoPoints.push_back(Named(p));
    return image;
}

using Cells = std::vector<std::string>;

TEST(TiePointTable, ImageTableOfASmallOrientation) {
    COrientation o;
    o.images = {ImageWith("IMG_1", {"12", "13"}), ImageWith("IMG_2", {"13", "14"}),
                ImageWith("IMG_3", {"13"})};
    o.controlPoints = {Named("12"), Named("GCP9")};  // GCP9 is measured in no image
    ASSERT_TRUE(o.BuildPointTable());

    const CTiePointTable t = MakeTiePointTable(o);
    EXPECT_EQ(t.columns, (Cells{"IMG_1", "IMG_2", "IMG_3"}));
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.Cells(0), (Cells{"0", "12", "*", "1", "*", "", ""}));
    EXPECT_EQ(t.Cells(1), (Cells{"1", "13", "", "3", "*", "*", "*"}));
    EXPECT_EQ(t.Cells(2), (Cells{"2", "14", "", "1", "", "*", ""}));
    EXPECT_EQ(t.Cells(3), (Cells{"3", "GCP9", "*", "0", "", "", ""}));
    EXPECT_TRUE(t.Cells(4).empty());

    const struct {
        std::vector<int> selected;
        std::vector<char> shown;
    } cases[] = {
        {{}, {0, 0, 0}},      // nothing selected hides every image column
        {{0}, {1, 0, 0}},     //
        {{0, 2}, {1, 1, 0}},  // the union of the selected points' images
        {{1}, {1, 1, 1}},     //
        {{3}, {0, 0, 0}},     // a control point in no image
        {{9, -1}, {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.SharedColumns(c.selected), c.shown) << c.selected.size();
}

TEST(TiePointTable, ModelTableOfARegistration) {
    CModelChain chain;
    CMdlSpace a, b;
    a.name = "North";
    b.name = "South";
    std::vector<CXYZ> weights(2);
    ASSERT_EQ(a.SetPoints({Named("T1"), Named("T2")}, weights), 2);
    ASSERT_EQ(b.SetPoints({Named("T2"), Named("T3")}, weights), 2);
    ASSERT_GE(chain.AddModel(a), 0);
    ASSERT_GE(chain.AddModel(b), 0);
    chain.SetControlPoints({Named("T3")}, {CXYZ()});
    chain.BuildPointTable();

    const CTiePointTable t = MakeTiePointTable(chain);
    EXPECT_EQ(t.columns, (Cells{"North", "South"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.Cells(0), (Cells{"0", "T1", "", "1", "*", ""}));
    EXPECT_EQ(t.Cells(1), (Cells{"1", "T2", "", "2", "*", "*"}));
    EXPECT_EQ(t.Cells(2), (Cells{"2", "T3", "*", "1", "", "*"}));
    EXPECT_EQ(t.SharedColumns({2}), (std::vector<char>{0, 1}));
}

}  // namespace
