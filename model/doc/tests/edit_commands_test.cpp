// The model document's Edit commands through its command map, on a copy of the
// demonstration model: Delete of a selected point, Undo and Redo with their menu texts,
// the vertex history in a polyline tool, the selection tools and Data Information.
#include <gtest/gtest.h>
#include "tests/support/file_bytes.h"

#include <filesystem>
#include <memory>
#include <string>

#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/command.h"
#include "tests/support/temp_dir.h"

namespace {

// Stands in for the program's frame: the filter is a plain field, so a test picks the kind of data
// by assigning it before it runs a command. The tool mode is left to CModelHost, where the
// commands set it and the tests read it.
class FilterHost : public CModelHost {
public:
    int GetSelectionFilter() const override { return filter; }
    int filter = 1;
};

// Each test drives the document only through OnCmdMsg and its public members, with no window: a
// CmdUI passed along asks for a command's state, a null one executes it.
class EditCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is in place before the document opens and, in TearDown, is cleared only after
        // the document is gone, so the document never runs without one.
        SetModelHost(&host);
        folder = dir.File("Monument");
        // Without the recursive option only the files directly in the sample folder are copied,
        // not its subfolders. The tests change the copy, never the sample.
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", folder);
        CModelSettings settings;
        settings.tempFolder = dir.File("tmp");
        doc = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc->OnOpenDocument(folder + "/Monument.swm"));
        // The tests index points 0 and 1 without a further check.
        ASSERT_GE(doc->m_points.size(), 2u);
    }
    void TearDown() override {
        doc.reset();
        SetModelHost(nullptr);
    }
    // The command's state and menu text as the menu would show them.
    platform::CmdUI Update(unsigned id) {
        platform::CmdUI ui(id);
        doc->OnCmdMsg(id, &ui);
        return ui;
    }
    // A failed assertion here leaves only this helper; the calling test goes on with its next
    // line.
    void Run(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)); }

    testsupport::TempDir dir;
    FilterHost host;
    platform::RecordingPrompts prompts;
    std::string folder;
    std::unique_ptr<CMensuraDoc> doc;
};

TEST_F(EditCommands, DeleteUndoAndRedoOfAPointWithTheirMenuTexts) {
    platform::CmdUI nothing = Update(CMensuraDoc::kIdUndo);
    EXPECT_FALSE(nothing.enabled());
    EXPECT_EQ(nothing.text(), "Undo - (&U)\tCtrl+Z");
    EXPECT_FALSE(Update(CMensuraDoc::kIdDelete).enabled()) << "no selection tool";

    const size_t count = doc->m_points.size();
    const std::string name = doc->m_points[1].name;
    Run(CMensuraDoc::kIdSelect);
    EXPECT_EQ(host.GetToolMode(), 1);
    // The flag is set directly in place of a click in a view; it is enough to enable Delete once
    // the tool is on.
    doc->m_points[1].selected = 1;
    ASSERT_TRUE(Update(CMensuraDoc::kIdDelete).enabled());
    Run(CMensuraDoc::kIdDelete);
    ASSERT_EQ(doc->m_points.size(), count - 1);
    EXPECT_TRUE(doc->IsModified());

    platform::CmdUI undo = Update(CMensuraDoc::kIdUndo);
    EXPECT_TRUE(undo.enabled());
    EXPECT_EQ(undo.text(), "Undo - last change of points(&U)\tCtrl+Z");
    EXPECT_FALSE(Update(CMensuraDoc::kIdRedo).enabled());
    Run(CMensuraDoc::kIdUndo);
    ASSERT_EQ(doc->m_points.size(), count);
    // The size alone would also match a point appended at the end; the name shows that it came
    // back at its old index.
    EXPECT_EQ(doc->m_points[1].name, name);
    platform::CmdUI redo = Update(CMensuraDoc::kIdRedo);
    EXPECT_TRUE(redo.enabled());
    EXPECT_EQ(redo.text(), "Redo - last change of points(&R)\tCtrl+Y");
    Run(CMensuraDoc::kIdRedo);
    EXPECT_EQ(doc->m_points.size(), count - 1);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown().front().text;
}

TEST_F(EditCommands, AllDataGiveTheLabelOf3DData) {
    // Filter 0 changes the label from "points", seen with filter 1, to "3D data".
    host.filter = 0;
    Run(CMensuraDoc::kIdSelect);
    doc->m_points[0].selected = 1;
    Run(CMensuraDoc::kIdDelete);
    EXPECT_EQ(Update(CMensuraDoc::kIdUndo).text(), "Undo - last change of 3D data(&U)\tCtrl+Z");
    // Counted after the deletion: undoing a change of all 3D data must neither lose nor double the
    // TINs.
    const size_t tins = doc->m_tins.size();
    Run(CMensuraDoc::kIdUndo);
    EXPECT_EQ(doc->m_tins.size(), tins);
    for (const auto& p : prompts.shown())
        ADD_FAILURE() << p.text;
}

TEST_F(EditCommands, InAPolylineToolUndoTakesBackTheLastVertex) {
    doc->m_polylines.push_back(CPolyline());
    doc->m_drawnPolyline = int(doc->m_polylines.size()) - 1;
    host.SetToolMode(8);
    for (int n = 0; n < 2; ++n) {
        // Called before each vertex is added, so the history holds the polyline with 0 and then 1
        // vertex. Undo therefore goes from 2 vertices to 1, and Redo back to 2.
        doc->ApplyUndoEntry(0);
        doc->m_polylines.back().vertices.push_back(CVertex());
    }
    platform::CmdUI undo = Update(CMensuraDoc::kIdUndo);
    EXPECT_TRUE(undo.enabled());
    EXPECT_EQ(undo.text(), "Undo last change of vertices(&U)\tCtrl+Z");
    Run(CMensuraDoc::kIdUndo);
    EXPECT_EQ(doc->m_polylines.back().GetCount(), 1);
    EXPECT_EQ(Update(CMensuraDoc::kIdRedo).text(), "Redo last change of vertices(&R)\tCtrl+Y");
    Run(CMensuraDoc::kIdRedo);
    EXPECT_EQ(doc->m_polylines.back().GetCount(), 2);
    EXPECT_FALSE(Update(CMensuraDoc::kIdRedo).enabled());
    // With nothing left to redo the text falls back to the dash form, even though the polyline
    // tool is still on.
    EXPECT_EQ(Update(CMensuraDoc::kIdRedo).text(), "Redo - (&R)\tCtrl+Y");
    host.SetToolMode(0);
}

TEST_F(EditCommands, SelectionToolsToggleAndSelectAllInOrientationTakesTheControlPoints) {
    Run(CMensuraDoc::kIdSelectSquare);
    EXPECT_EQ(host.GetToolMode(), 2);
    Run(CMensuraDoc::kIdSelectSquare);
    EXPECT_EQ(host.GetToolMode(), 0) << "the second time switches the tool off";

    struct OrientationHost : FilterHost {
        int GetScreenMode() const override { return 130; }
    } orientation;
    SetModelHost(&orientation);
    ASSERT_FALSE(doc->m_controlPointLayer.empty());
    Run(CMensuraDoc::kIdSelectAll);
    int controlPoints = 0;
    for (const CXYZ& p : doc->m_points) {
        // Checks both directions: a control point left out fails, and so does a point of another
        // layer that was taken.
        EXPECT_EQ(p.selected != 0, p.layer == doc->m_controlPointLayer) << p.name;
        controlPoints += p.layer == doc->m_controlPointLayer;
    }
    // Without this, a model with no control points would pass the loop with nothing selected.
    EXPECT_GT(controlPoints, 0);
    EXPECT_EQ(doc->CountSelected(), controlPoints);
    EXPECT_TRUE(Update(CMensuraDoc::kIdSelectNone).enabled());
    Run(CMensuraDoc::kIdSelectNone);
    EXPECT_EQ(doc->CountSelected(), 0);
    SetModelHost(&host);
}

TEST_F(EditCommands, ANewKindInTheFilterBoxEndsTheToolAndTheBoxIsOffWhereOnlyPointsAreTaken) {
    constexpr unsigned kFilterBox = 34018;
    host.filter = 2;
    // Makes kind 2 the known one before the tool starts, so that the next run with 2 is no change
    // and only the later 3 ends the tool and clears the selection.
    Run(kFilterBox);
    Run(CMensuraDoc::kIdSelect);
    doc->m_points[0].selected = 1;
    Run(kFilterBox);
    EXPECT_EQ(host.GetToolMode(), 1) << "the same kind again keeps the tool";
    EXPECT_EQ(doc->m_points[0].selected, 1);
    host.filter = 3;
    Run(kFilterBox);
    EXPECT_EQ(host.GetToolMode(), 0) << "another kind ends the tool";
    EXPECT_EQ(doc->CountSelected(), 0);

    struct ScreenHost : FilterHost {
        int GetScreenMode() const override { return screen; }
        int screen = 129;
    } screens;
    SetModelHost(&screens);
    // The first row names the pair type and the others convert to it. One host serves the three
    // screens, its field changed before each query.
    for (const auto& [screen, enabled] : {std::pair{129, true}, {471, false}, {130, false}}) {
        screens.screen = screen;
        EXPECT_EQ(Update(kFilterBox).enabled(), enabled) << "screen " << screen;
    }
    // The local host ends with this scope, while TearDown still destroys the document with a host
    // installed, so the fixture's own goes back first.
    SetModelHost(&host);
}

TEST_F(EditCommands, DataInformationOfTheDemonstrationModel) {
    // Taken before the command runs, so the prompt is compared with the document's text and that
    // text with the literal below; a failure tells which of the two differs.
    const std::string text = doc->GetDataInformationText();
    Run(CMensuraDoc::kIdDataInformation);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, text);
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Information);
    EXPECT_EQ(text,
              "Cameras           \t:1\nImages             \t:3\n"
              "\n[ 3D Data ]\n"
              "Layers              \t:4\nPoints              \t:11\n"
              "Polylines           \t:2\nPolyline Vertices \t:8\n"
              "\n[ TIN ]\n"
              "TINs                 \t:1\nTIN Vertices       \t:272\n"
              "Triangles           \t:478\n"
              "\n[ Ortho-image ]\n"
              "Width           \t:0 [pixels]\nHeight          \t:0 [pixels]\n"
              "Pixels          \t:0 [pixels]\nColor Mode\t:\n"
              "X Range\t:0.0000 - 0.0000 [m]\nY Range\t:0.0000 - 0.0000 [m]\n"
              "X Ground Resolution\t:0.0000 [m/pixel]\nY Ground Resolution\t:0.0000 [m/pixel]\n");
}

}  // namespace
