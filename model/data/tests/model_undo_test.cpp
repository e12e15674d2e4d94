// Undo and redo of a model: per kind an edit is undone back to the data before it and
// redone to exactly the data after it (compared as the kind's snapshot file); the limit;
// a step of several kinds whose last kind cannot be stored; the scratch files; clearing
// the history; the vertex history of a polyline being drawn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/tin/tin_files.h"
#include "model/data/tests/model_test_support.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "workspace/lists/coordinate_files.h"

namespace {

// A model whose orientation files are one text file, and whose elevation-text snapshot
// can be made to fail.
class UndoModel : public CModelData {
public:
    using CModelData::CModelData;
    // The file name is appended directly, so the folder must end with a slash, as the fixture's
    // folder does.
    bool SaveOrientationFiles(const std::string& folder) override {
        return testsupport::WriteFileBytes(folder + "orientation.txt", orientation);
    }
    // When the folder has no orientation file the current text is kept, not emptied.
    void RefreshOrientation(const std::string& folder) override {
        if (platform::PathExists(folder + "orientation.txt"))
            orientation = testsupport::ReadFileBytes(folder + "orientation.txt");
    }
    // The two switches fail at different depths. A failing Take returns before the base class
    // runs, so this kind's history has not moved; a failing Undo or Redo lets the base class run
    // first, so the model must move the history back itself.
    int SnapshotElevationTexts(UndoStep step) override {
        if (failElevationTake && step == UndoStep::Take)
            return kUndoNotDone;
        if (failElevationLoad && (step == UndoStep::Undo || step == UndoStep::Redo)) {
            // The history moves, the load fails.
            CModelData::SnapshotElevationTexts(step);
            return kUndoLoadFailed;
        }
        return CModelData::SnapshotElevationTexts(step);
    }
    bool failElevationLoad = false;
    // Does no work and reports success, but keeps the order of calls, so a test can tell whether
    // the model got as far as this kind.
    int SnapshotOrtho(UndoStep step) override {
        orthoSteps.push_back(step);
        return kUndoDone;
    }
    std::string orientation = "method 2";
    bool failElevationTake = false;
    std::vector<UndoStep> orthoSteps;
};

CXYZ Point(const std::string& name, double x, double y, double z, const std::string& layer = "0") {
    CXYZ p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.z = z;
    p.layer = layer;
    return p;
}

CPolyline Line(std::initializer_list<CXYZ0> corners, bool closed = false) {
    CPolyline line;
    for (const CXYZ0& c : corners) {
        CVertex v;
        v.x = c.x;
        v.y = c.y;
        v.z = c.z;
        line.vertices.push_back(v);
    }
    if (closed)
        line.SetClosed();
    return line;
}

// The fifth point lies inside the square. The lift shifts all heights alike, so TINs made with
// lift 0 and 20 have the same plan but different file contents.
std::unique_ptr<CTin> Tin(const std::string& name, double lift) {
    auto tin = std::make_unique<CTin>();
    tin->name = name;
    for (const CXYZ0& p : {CXYZ0{0, 0, lift}, CXYZ0{10, 0, lift}, CXYZ0{10, 10, lift + 1},
                           CXYZ0{0, 10, lift + 2}, CXYZ0{5, 4, lift + 3}})
        tin->AddPoint(p.x, p.y, p.z);
    tin->TrimPoints();
    EXPECT_TRUE(tin->Build(0.0));
    return tin;
}

class ModelUndo : public ::testing::Test {
protected:
    void SetUp() override {
        // The kind test calls SetUp again for each scenario on the same temporary tree; the
        // counter gives Monument0, Monument1 and so on, so no run meets the files of the one
        // before.
        folder = dir.File("Monument" + std::to_string(round++)) + "/";
        ASSERT_TRUE(platform::CreateDirectory(folder));
        model = std::make_unique<UndoModel>(model_test::Settings(dir));
        model->m_modelFolder = folder;
        model->m_modelName = "Monument";
        CLayer layer;
        layer.name = "0";
        model->m_layers = {layer};
        model->m_currentLayer = "0";
        model->m_points = {Point("1", 1, 2, 3), Point("2", 4, 5, 6)};
        model->m_polylines = {Line({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})};
        model->m_elevationTexts = {Point("0", 7, 8, 9)};
        model->m_tins.push_back(Tin("ground", 0));
        // The model as it was saved: the histories stand on its files.
        model->SaveModelFiles("");
        // Orientation is written separately from the model files. Undoing to the first state reads
        // this file back, so it must exist before the histories are bound.
        model->SaveOrientationFiles(folder);
        model->BindHistories();
        model->SetUndoLimit(5);
    }

    // The kind's data as its snapshot file holds them.
    std::string Snapshot(int kind) {
        const std::string path = dir.File("snapshot");
        // All kinds share this path. Removing the old file keeps a failed write from passing off
        // an earlier snapshot as the current data.
        std::remove(path.c_str());
        switch (kind) {
            case kUndoPoints:
                EXPECT_TRUE(WriteCsvPointList(path, model->m_points));
                break;
            // Layers and polylines are written to one file and share one history, so a change to
            // either shows in the same snapshot.
            case kUndoLayers:
            case kUndoPolylines:
                EXPECT_TRUE(
                    model->WriteLayerDataFile(path, false, true, false, true, false, false, true));
                break;
            case kUndoElevationTexts:
                EXPECT_TRUE(WritePointTextFile(path, model->m_elevationTexts));
                break;
            case kUndoTins: {
                std::vector<CTin*> tins;
                for (auto& tin : model->m_tins)
                    tins.push_back(tin.get());
                // An empty list writes no file, so a fixed text stands for it; it still compares
                // unequal to the contents of a TIN file.
                if (tins.empty())
                    return "no TIN";
                EXPECT_TRUE(WriteTinFile(path, tins, 3));
                break;
            }
            case kUndoOrientation:
                return model->orientation;
        }
        return testsupport::ReadFileBytes(path);
    }

    testsupport::TempDir dir;
    int round = 0;
    std::string folder;
    std::unique_ptr<UndoModel> model;
};

// The label is the exact text expected for a step of this kind alone. Each edit must change the
// kind's snapshot, or the test stops before it undoes anything.
struct KindScenario {
    const char* name;
    int kind;
    const char* label;
    std::function<void(UndoModel&, int)> edit;  // the n-th edit of the kind
};

TEST_F(ModelUndo, EachKindUndoesToTheDataBeforeAndRedoesToExactlyTheDataAfter) {
    const std::vector<KindScenario> scenarios = {
        {"layers", kUndoLayers, "last change of layers",
         [](UndoModel& m, int n) {
             CLayer layer;
             layer.name = "added" + std::to_string(n);
             m.m_layers.push_back(layer);
         }},
        {"points", kUndoPoints, "last change of points",
         [](UndoModel& m, int n) {
             // Steps of 0.125 are exact in binary: x goes from 1 to 1.125 and then to 1.375, so a
             // round trip through the file has no rounding of its own to hide.
             m.m_points[0].x += 0.125 * (n + 1);
             m.m_points.push_back(Point("new" + std::to_string(n), n, n, n));
         }},
        {"polylines", kUndoPolylines, "last change of polylines",
         [](UndoModel& m, int n) {
             // The first edit shortens an existing polyline and the second adds one, so undo must
             // restore both the contents and the number of polylines.
             if (n == 0)
                 m.m_polylines[0].vertices.pop_back();
             else
                 m.m_polylines.push_back(Line({{5, 5, 5}, {6, 6, 6}}));
         }},
        {"TINs", kUndoTins, "last change of TINs",
         [](UndoModel& m, int n) {
             // The second edit empties the list, so undo has to bring back two TINs from nothing
             // and redo has to reach the empty list again.
             if (n == 0)
                 m.m_tins.push_back(Tin("second", 20));
             else
                 m.m_tins.clear();
         }},
        {"elevation texts", kUndoElevationTexts, "last change of elevation texts",
         [](UndoModel& m, int n) {
             m.m_elevationTexts.push_back(Point(std::to_string(n + 1), n, 0, 1));
         }},
        {"orientation", kUndoOrientation, "last change of orientation",
         [](UndoModel& m, int n) { m.orientation = "run " + std::to_string(n); }},
    };
    for (const KindScenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        SetUp();
        // states[0] is the saved model, states[1] follows the first edit and states[2] the second.
        // Undo and redo walk this list by one place at a time.
        std::vector<std::string> states{Snapshot(s.kind)};
        for (int n = 0; n < 2; ++n) {
            // The step is recorded before the edit, because it stores the data as they are at the
            // call.
            ASSERT_TRUE(model->SaveUndoState(true, s.kind, ""));
            s.edit(*model, n);
            states.push_back(Snapshot(s.kind));
            // If an edit left the snapshot unchanged, the comparisons below would hold even when
            // undo did nothing.
            ASSERT_NE(states[size_t(n)], states[size_t(n) + 1]);
        }
        EXPECT_EQ(model->GetUndoLabel(), s.label);
        EXPECT_EQ(model->GetUndoKinds(), s.kind);
        EXPECT_EQ(model->GetRedoKinds(), 0);

        // A first argument of false means Undo. The kinds passed are 0, since the recorded step
        // itself knows which kinds it holds.
        ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
        EXPECT_EQ(Snapshot(s.kind), states[1]);
        EXPECT_EQ(model->GetRedoLabel(), s.label);
        ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
        EXPECT_EQ(Snapshot(s.kind), states[0]) << "back at the saved files";
        EXPECT_EQ(model->GetUndoKinds(), 0);
        ASSERT_TRUE(model->RedoSnapshots());
        EXPECT_EQ(Snapshot(s.kind), states[1]);
        // states[2] was never recorded by a step of its own; redo can reach it only because the
        // first Undo stored the current data before loading the older ones.
        ASSERT_TRUE(model->RedoSnapshots());
        EXPECT_EQ(Snapshot(s.kind), states[2]);
        EXPECT_EQ(model->GetRedoKinds(), 0);
        // Recording after an Undo drops the step Redo would have reached.
        ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
        ASSERT_TRUE(model->SaveUndoState(true, s.kind, ""));
        EXPECT_EQ(model->GetRedoKinds(), 0);
    }
}

TEST_F(ModelUndo, OtherKindsAreLeftAloneAndSeveralKindsShareOneLabel) {
    const std::string shape = Snapshot(kUndoLayers);
    // Two kinds in one step: the label becomes a general one in place of the name of a single
    // kind, and one Undo restores both.
    ASSERT_TRUE(model->SaveUndoState(true, kUndoLayers | kUndoPoints, ""));
    EXPECT_EQ(model->GetUndoLabel(), "last change of 3D data");
    model->m_points.clear();
    model->m_layers.push_back(CLayer());
    model->m_layers.back().name = "x";
    model->m_elevationTexts.clear();  // not part of the step
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    EXPECT_EQ(model->m_points.size(), 2u);
    EXPECT_EQ(Snapshot(kUndoLayers), shape);
    // The texts were cleared during the step but were not among its kinds, so Undo must not bring
    // them back.
    EXPECT_TRUE(model->m_elevationTexts.empty());
}

TEST_F(ModelUndo, UndoBackToAnEmptySavedListEmptiesIt) {
    model->m_elevationTexts.clear();
    // Saving again makes the empty list the state on file, so this Undo has to load an empty list
    // and not treat it as missing data.
    model->SaveModelFiles("");
    ASSERT_TRUE(model->SaveUndoState(true, kUndoElevationTexts, ""));
    model->m_elevationTexts.push_back(Point("0", 1, 1, 1));
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    EXPECT_TRUE(model->m_elevationTexts.empty());
    ASSERT_TRUE(model->RedoSnapshots());
    EXPECT_EQ(model->m_elevationTexts.size(), 1u);
}

TEST_F(ModelUndo, WithLimitTwoOneStepCanBeUndoneAndTheOldestSnapshotGoes) {
    model->SetUndoLimit(2);
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints, ""));
        // The steps store x = 1, 100 and 101, and the model ends at 102. With a limit of two only
        // the snapshot holding 101 is left.
        model->m_points[0].x = 100 + n;
    }
    // The point history keeps two entries: the last snapshot and the one being written.
    EXPECT_EQ(model->m_pointHistory.GetEntryCount(), 2);
    // Directories are skipped; only snapshot files count towards the limit.
    int files = 0;
    platform::FileFind find;
    if (find.FindFile(model->m_pointTempFolder + "*"))
        while (find.FindNextFile())
            files += find.IsDirectory() ? 0 : 1;
    EXPECT_EQ(files, 1) << "the dropped step's file is deleted";
    EXPECT_TRUE(platform::PathExists(folder + "Monument.point")) << "the model's own file stays";

    ASSERT_NE(model->GetUndoKinds(), 0);
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 101);
    EXPECT_EQ(model->GetUndoKinds(), 0) << "only one step";
    ASSERT_TRUE(model->RedoSnapshots());
    // 102 was in memory only when Undo ran, so Undo must have written it as the second entry for
    // Redo to find.
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 102);
}

TEST_F(ModelUndo, AStepWhoseLaterKindFailsPutsBackTheKindsStoredBeforeIt) {
    // One step stands already, so that every kind writes a snapshot this time.
    ASSERT_TRUE(model->SaveUndoState(true, kUndoAllKinds & ~kUndoPointClouds, ""));
    // This edit comes after the recorded step, so the current data (50) differ from the recorded
    // ones (1), and a wrongly restored snapshot would show.
    model->m_points[0].x = 50;
    const std::string points = Snapshot(kUndoPoints);
    const std::string shape = Snapshot(kUndoLayers);
    const std::string tins = Snapshot(kUndoTins);
    // Copies, not references: the failing step works on the model's own histories, and these keep
    // the positions from before it.
    const CHistoryFileEx pointHistory = model->m_pointHistory;
    const CHistoryFileEx shapeHistory = model->m_polylineLayerHistory;
    const CHistoryFileEx tinHistory = model->m_tinHistory;
    const int flagIndex = model->m_undoFlagHistory.GetCurrentIndex();

    platform::RecordingPrompts prompts;
    // The step above may already have called the ortho kind; emptied here, the list shows only
    // what the failing step does.
    model->orthoSteps.clear();
    // Points, shape and TINs come before the elevation texts and will have stored their snapshots
    // already, so those three have something to take back.
    model->failElevationTake = true;
    EXPECT_FALSE(model->SaveUndoState(true, kUndoAllKinds, ""));
    ASSERT_EQ(prompts.shown().size(), 1u);
    // The user sees one message for the whole step, not one for each kind put back.
    EXPECT_EQ(prompts.shown()[0].text,
              "Failed to update undo history.\nThis command was canceled.");
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Warning);
    // Nothing of the model is lost and every history is where it was.
    EXPECT_EQ(Snapshot(kUndoPoints), points);
    EXPECT_EQ(Snapshot(kUndoLayers), shape);
    EXPECT_EQ(Snapshot(kUndoTins), tins);
    for (const auto& [now, before] : {std::pair{&model->m_pointHistory, &pointHistory},
                                      std::pair{&model->m_polylineLayerHistory, &shapeHistory},
                                      std::pair{&model->m_tinHistory, &tinHistory}}) {
        // The index alone is not enough: a leftover top entry would offer a false Redo, and a
        // wrong count would upset the limit.
        EXPECT_EQ(now->GetCurrentIndex(), before->GetCurrentIndex());
        EXPECT_EQ(now->GetTopIndex(), before->GetTopIndex());
        EXPECT_EQ(now->GetEntryCount(), before->GetEntryCount());
    }
    // The flag history says which kinds each step holds, so it must not gain an entry for a step
    // that was canceled.
    EXPECT_EQ(model->m_undoFlagHistory.GetCurrentIndex(), flagIndex);
    EXPECT_TRUE(model->orthoSteps.empty()) << "the kinds after the failure never ran";

    // The step before is still the one Undo takes back.
    model->failElevationTake = false;
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    // Back to 1, the value before the first step, and not 50: the failed step left no entry that
    // Undo could stop at.
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 1);
    EXPECT_TRUE(prompts.shown().size() == 1);
}

TEST_F(ModelUndo, AFailedUndoOrRedoPutsBackTheKindsItHadDoneAndCanBeTriedAgain) {
    // Points are handled before elevation texts, so when the texts fail the points have already
    // been changed and must be reversed.
    const int kinds = kUndoPoints | kUndoElevationTexts;
    ASSERT_TRUE(model->SaveUndoState(true, kinds, ""));
    model->m_points[0].x = 40;
    model->m_elevationTexts[0].z = 41;
    platform::RecordingPrompts prompts;
    // The texts' history moves although their load fails. It must be moved back too, or the second
    // try would start from the wrong entry.
    model->failElevationLoad = true;
    EXPECT_FALSE(model->SaveUndoState(false, 0, ""));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Failed to update undo history.\nThis command was canceled.");
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 40) << "the points were put back";
    // Both kinds are offered again, including the points that had succeeded the first time.
    EXPECT_EQ(model->GetUndoKinds(), kinds) << "the step can be tried again";

    model->failElevationLoad = false;
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 1);
    EXPECT_DOUBLE_EQ(model->m_elevationTexts[0].z, 9);
    // The same failure in the other direction: the points go to 40 first and must come back to 1.
    model->failElevationLoad = true;
    EXPECT_FALSE(model->RedoSnapshots());
    ASSERT_EQ(prompts.shown().size(), 2u);
    // A failed Redo asks with OK and Cancel, and the recording prompts let the test check those
    // buttons.
    EXPECT_EQ(prompts.shown()[1].buttons, platform::PromptButtons::OkCancel);
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 1) << "the points were reverted";
    EXPECT_EQ(model->GetRedoKinds(), kinds);
    model->failElevationLoad = false;
    ASSERT_TRUE(model->RedoSnapshots());
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 40);
    EXPECT_DOUBLE_EQ(model->m_elevationTexts[0].z, 41);
}

TEST_F(ModelUndo, AFailedTakeAtTheLimitKeepsTheOldestStep) {
    // With this limit the first step stores x = 1, the second stores 60 and drops 1. A third would
    // store 70 and drop 60, so the drop must wait until every kind has succeeded.
    model->SetUndoLimit(2);
    ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints | kUndoElevationTexts, ""));
    model->m_points[0].x = 60;
    ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints | kUndoElevationTexts, ""));
    model->m_points[0].x = 70;
    platform::RecordingPrompts prompts;
    model->failElevationTake = true;
    EXPECT_FALSE(model->SaveUndoState(true, kUndoPoints | kUndoElevationTexts, ""));
    model->failElevationTake = false;
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 60) << "the snapshot the failed step would drop";
}

TEST_F(ModelUndo, UndoOffStoresNothingAndAStepWithoutKindsOffersNoUndo) {
    model->m_undoOff = 1;
    // The call still answers true, so a command that asks before editing goes on when undo is
    // switched off.
    EXPECT_TRUE(model->SaveUndoState(true, kUndoPoints, ""));
    EXPECT_EQ(model->m_undoFlagHistory.GetEntryCount(), 0);
    EXPECT_EQ(model->m_pointHistory.GetCurrentIndex(), 0);
    model->m_undoOff = 0;
    // Unlike the case above undo is on, but a step with no kinds has nothing to restore and must
    // not be offered.
    EXPECT_TRUE(model->SaveUndoState(true, 0, ""));
    EXPECT_EQ(model->GetUndoKinds(), 0);
}

TEST_F(ModelUndo, ScratchFilesGoBeforeEveryStep) {
    const std::string scratch = model->m_tempBase + "~" + model->m_tempNameStem + ".tinlist";
    {
        platform::File file;
        ASSERT_TRUE(
            file.Open(scratch, platform::open_flags::kCreate | platform::open_flags::kWrite));
    }
    // The file belongs to TINs while the step is for points only, so the cleanup does not depend
    // on the kinds of the step.
    ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints, ""));
    EXPECT_FALSE(platform::PathExists(scratch));
}

TEST_F(ModelUndo, ClearingTheHistoryStartsOverFromTheCurrentDataAndKeepsTheSavedFiles) {
    const std::string savedPoints = testsupport::ReadFileBytes(folder + "Monument.point");
    // Two steps with different kinds, so that both the point and the TIN histories hold entries
    // when the history is cleared.
    ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints | kUndoTins, ""));
    model->m_points[0].x = 80;
    ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints, ""));
    model->m_points[0].x = 90;
    const std::string textures = model->m_textureTempFolder;
    // Four entries with different fates: the image in use stays, while the "jp$" copy and the step
    // folder with its older image go.
    ASSERT_TRUE(testsupport::WriteFileBytes(textures + "ground.jpg", "image"));
    ASSERT_TRUE(testsupport::WriteFileBytes(textures + "ground.jp$", "copy"));
    ASSERT_TRUE(platform::CreateDirectory(textures + "step"));
    ASSERT_TRUE(testsupport::WriteFileBytes(textures + "step/ground.jpg", "old"));
    model->ClearUndoHistory();
    EXPECT_TRUE(platform::PathExists(textures + "ground.jpg")) << "texture images stay";
    EXPECT_FALSE(platform::PathExists(textures + "ground.jp$"));
    EXPECT_FALSE(platform::PathExists(textures + "step"));
    EXPECT_EQ(model->GetUndoKinds(), 0);
    EXPECT_EQ(model->GetRedoKinds(), 0);
    // The first entry of the point history is the model's own saved file, so clearing must not
    // delete or rewrite it along with the snapshots.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "Monument.point"), savedPoints);

    // The next step undoes to the data as they were when the history was cleared.
    ASSERT_TRUE(model->SaveUndoState(true, kUndoPoints, ""));
    model->m_points[0].x = 95;
    ASSERT_TRUE(model->SaveUndoState(false, 0, ""));
    // The result is 90, the value at the time of clearing. Getting 80 or 1 would mean that an old
    // entry or the saved file was still in use.
    EXPECT_DOUBLE_EQ(model->m_points[0].x, 90);
    // Starting over rebuilds the history but keeps the limit set in SetUp.
    EXPECT_EQ(model->m_pointHistory.GetLimit(), 5);
}

TEST(ModelVertexHistory, UndoAndRedoStepThroughThePolylineBeingDrawn) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    model.m_polylines = {Line({{0, 0, 0}})};
    // The vertex history works on the polyline at this index, here the only one, which starts with
    // a single vertex.
    model.m_drawnPolyline = 0;
    EXPECT_FALSE(model.CanUndoVertex());
    for (int n = 1; n <= 2; ++n) {
        // The argument chooses the action: 0 records the polyline as it is, 1 undoes and 2 redoes.
        // Recording comes before the vertex is added, so the two entries hold one and two
        // vertices.
        model.ApplyUndoEntry(0);
        CVertex v;
        v.x = n;
        model.m_polylines[0].vertices.push_back(v);
    }
    ASSERT_TRUE(model.CanUndoVertex());
    EXPECT_FALSE(model.CanRedoVertex());
    model.ApplyUndoEntry(1);
    EXPECT_EQ(model.m_polylines[0].GetCount(), 2);
    // The last vertex follows the restored polyline: with x = 0, 1, 2 cut back to 0, 1 it becomes
    // 1, so drawing can go on from there.
    EXPECT_DOUBLE_EQ(model.m_lastVertex.x, 1);
    model.ApplyUndoEntry(1);
    EXPECT_EQ(model.m_polylines[0].GetCount(), 1);
    EXPECT_FALSE(model.CanUndoVertex());
    ASSERT_TRUE(model.CanRedoVertex());
    // Two redos lead from one vertex back to three. The state with three was never recorded with
    // 0, so the first undo must have kept it.
    model.ApplyUndoEntry(2);
    model.ApplyUndoEntry(2);
    EXPECT_EQ(model.m_polylines[0].GetCount(), 3);
    EXPECT_DOUBLE_EQ(model.m_lastVertex.x, 2);
    EXPECT_FALSE(model.CanRedoVertex());
    // Two undo steps are available at this point, so the check below shows that clearing really
    // drops them.
    model.ClearVertexHistory();
    EXPECT_FALSE(model.CanUndoVertex());
}

}  // namespace
