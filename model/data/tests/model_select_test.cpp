// Selection by the items' own flags: Select All per screen, counting and clearing, the
// deletion of the selection with its undo step, and the undo kinds of each filter.
#include <gtest/gtest.h>

#include <memory>

#include "model/data/tests/model_test_support.h"

namespace {

// A model whose screen, filter and hidden layers the test sets.
class SelectModel : public CModelData {
public:
    using CModelData::CModelData;
    // These overrides read plain public fields, so a test can change screen, filter or visibility
    // between two calls on the same model.
    int GetSelectionScreen() const override { return screen; }
    int GetSelectionFilter() const override { return filter; }
    bool IsPointListShown() const override { return pointList; }
    bool IsLayerShown(const std::string& layer, int) const override { return layer != hiddenLayer; }
    int screen = 129;
    int filter = 0;
    bool pointList = false;
    std::string hiddenLayer = "hidden";
};

CXYZ Point(const std::string& name, const std::string& layer) {
    CXYZ p;
    p.name = name;
    p.layer = layer;
    return p;
}

// The vertices lie on a parabola, so no three are collinear: three vertices give (0,0), (1,1) and
// (2,4), a real triangle once closed.
CPolyline Line(int vertices, bool closed, const std::string& layer = "0") {
    CPolyline line;
    line.layer = layer;
    for (int i = 0; i < vertices; ++i) {
        CVertex v;
        v.x = i;
        v.y = i * i;
        line.vertices.push_back(v);
    }
    if (closed)
        line.SetClosed();
    return line;
}

// Four corners of a 10 by 10 square with heights 0, 0, 1 and 2. A failed Build is reported as a
// test failure here, but the TIN is returned all the same.
std::unique_ptr<CTin> Tin() {
    auto tin = std::make_unique<CTin>();
    tin->name = "ground";
    for (const CXYZ0& p : {CXYZ0{0, 0, 0}, CXYZ0{10, 0, 0}, CXYZ0{10, 10, 1}, CXYZ0{0, 10, 2}})
        tin->AddPoint(p.x, p.y, p.z);
    tin->TrimPoints();
    EXPECT_TRUE(tin->Build(0.0));
    return tin;
}

class ModelSelect : public ::testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<SelectModel>(model_test::Settings(dir));
        // With undo off SaveUndoState stores nothing and still returns true, so the delete tests
        // need no history files. The refusing model below covers the other answer.
        model->m_undoOff = 1;
        model->m_controlPointLayer = "GCP";
        model->m_points = {Point("a", "0"), Point("g1", "GCP"), Point("g2", "GCP"),
                           Point("h", "hidden")};
        // A hidden control point is still a control point.
        model->hiddenLayer = "GCP";
        model->m_polylines = {Line(3, true)};
        model->m_elevationTexts = {Point("0", "0")};
        model->m_tins.push_back(Tin());
    }
    testsupport::TempDir dir;
    std::unique_ptr<SelectModel> model;
};

std::vector<std::string> SelectedPoints(const CModelData& m) {
    std::vector<std::string> names;
    for (const CXYZ& p : m.m_points)
        if (p.selected)
            names.push_back(p.name);
    return names;
}

TEST_F(ModelSelect, SelectAllInTheOrientationScreenTakesExactlyTheControlPointLayer) {
    model->screen = 130;
    model->SelectAll();
    // The GCP layer is hidden in SetUp, yet g1 and g2 are taken, while the shown point "a" is not:
    // this screen goes by layer name, not by visibility.
    EXPECT_EQ(SelectedPoints(*model), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(model->m_polylines[0].selected, 0);
    EXPECT_EQ(model->m_tins[0]->selected, 0);
    EXPECT_EQ(model->m_elevationTexts[0].selected, 0);
    EXPECT_EQ(model->CountSelected(), 2);

    // The flags live on the items themselves, so without this the two points from the first pass
    // could still be counted below.
    model->ClearSelection();
    model->m_controlPointLayer.clear();
    model->SelectAll();
    EXPECT_EQ(model->CountSelected(), 0) << "no control-point layer, nothing selected";
}

TEST_F(ModelSelect, SelectAllInTheModelScreenTakesWhatIsShownAndSwitchedOn) {
    // Hiding this layer instead shows GCP again, so only point "h" drops out of the selection.
    model->hiddenLayer = "hidden";
    model->m_showTins = 0;
    model->SelectAll();
    EXPECT_EQ(SelectedPoints(*model), (std::vector<std::string>{"a", "g1", "g2"}));
    EXPECT_EQ(model->m_polylines[0].selected, 1);
    EXPECT_EQ(model->m_elevationTexts[0].selected, 1);
    EXPECT_EQ(model->m_tins[0]->selected, 0) << "TINs are switched off";
    // Three points, one polyline and one elevation text make five; the TIN and the hidden point
    // add nothing.
    EXPECT_EQ(model->CountSelected(), 5);

    model->ClearSelection();
    EXPECT_EQ(model->CountSelected(), 0);
    model->pointList = true;
    model->SelectAll();
    EXPECT_EQ(model->CountSelected(), 0) << "the point list is shown";
}

TEST_F(ModelSelect, DeletingVerticesOfAClosedTriangleOpensThenRemovesThePolyline) {
    // One vertex of three goes, so two remain and the polyline can no longer be closed. The return
    // value counts the vertex, not the polyline.
    model->m_polylines[0].vertices[1].selected = 1;
    EXPECT_EQ(model->DeleteSelected(), 1);
    ASSERT_EQ(model->m_polylines.size(), 1u);
    EXPECT_EQ(model->m_polylines[0].GetCount(), 2);
    EXPECT_FALSE(model->m_polylines[0].IsClosed());

    model->m_polylines = {Line(3, true)};
    // Two of three vertices go, and the single one left is no polyline, so the whole item is
    // removed. The count is still 2, the vertices that were selected.
    model->m_polylines[0].vertices[0].selected = 1;
    model->m_polylines[0].vertices[2].selected = 1;
    EXPECT_EQ(model->DeleteSelected(), 2);
    EXPECT_TRUE(model->m_polylines.empty());
}

TEST_F(ModelSelect, DeleteRemovesEverySelectedKindAndCountsIt) {
    model->m_points[0].selected = 1;
    model->m_elevationTexts[0].selected = 1;
    model->m_tins[0]->selected = 1;
    model->m_polylines[0].selected = 1;
    // Each kind counts once as a whole item: the selected polyline adds 1, not its three vertices.
    EXPECT_EQ(model->CountSelected(), 4);
    EXPECT_EQ(model->DeleteSelected(), 4);
    EXPECT_EQ(model->m_points.size(), 3u);
    EXPECT_TRUE(model->m_elevationTexts.empty());
    EXPECT_TRUE(model->m_tins.empty());
    EXPECT_TRUE(model->m_polylines.empty());
    // The selected items are gone and the three remaining points carry no flag, so a second delete
    // finds nothing.
    EXPECT_EQ(model->DeleteSelected(), 0);
}

TEST_F(ModelSelect, ADeleteThatCannotStoreItsUndoStepChangesNothing) {
    // Stands in for a history that cannot be written: it notes what the delete asked for and
    // refuses. The starting values of -1 tell "never asked" from a request with kinds 0.
    struct Refusing : SelectModel {
        using SelectModel::SelectModel;
        bool SaveUndoState(bool, int kinds, const std::string&, int cloudMode) override {
            askedKinds = kinds;
            askedCloudMode = cloudMode;
            return false;
        }
        int askedKinds = -1, askedCloudMode = -1;
    } refusing(model_test::Settings(dir));
    refusing.m_points = {Point("a", "0")};
    refusing.m_points[0].selected = 1;
    // The filter decides which kinds the delete asks to store; filter 1 must ask for points alone.
    refusing.filter = 1;
    EXPECT_EQ(refusing.DeleteSelected(), 0);
    EXPECT_EQ(refusing.m_points.size(), 1u);
    EXPECT_EQ(refusing.askedKinds, kUndoPoints);
    EXPECT_EQ(refusing.askedCloudMode, 2);
}

TEST(ModelSelectFilter, EachFilterNamesItsUndoKinds) {
    // Several filters share one set of kinds, and TIN filters 4 to 6 store the textures along with
    // the TINs. The last two rows lie outside 0 to 9 and must give no kinds at all.
    const std::pair<int, int> table[] = {
        {0, kUndoAllKinds},
        {1, kUndoPoints},
        {2, kUndoPolylines},
        {3, kUndoPolylines},
        {4, kUndoTins | kUndoTextures},
        {5, kUndoTins | kUndoTextures},
        {6, kUndoTins | kUndoTextures},
        {7, kUndoElevationTexts},
        {8, kUndoPointClouds},
        {9, kUndoPointClouds},
        {10, 0},
        {-1, 0},
    };
    for (const auto& [filter, kinds] : table)
        EXPECT_EQ(CModelData::UndoKindsForFilter(filter), kinds) << "filter " << filter;
}

}  // namespace
