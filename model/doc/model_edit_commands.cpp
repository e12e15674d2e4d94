// The model document's Edit commands: Undo and Redo with their menu texts (the vertex
// history while a polyline is drawn), Undo Setup, the selection tools, Select All and
// None, Delete, Update Display and Data Information; the rotation step of the views.
#include "app/settings.h"
#include "dialogs/display_dlgs.h"
#include "dialogs/settings_dlgs.h"
#include "dialogs/view_setup_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace {

// The polyline tools, in which Undo and Redo step through the drawn polyline's vertices.
bool IsPolylineTool(int mode) {
    // Undo, Redo and both menu updaters ask this same question, so the menu state and the command
    // agree on which of the two histories is in use.
    return mode == 8 || mode == 15;
}

// These numbers are the host's tool modes. Mode 0 there means that no tool is on, so it must not
// be given to a tool here.
constexpr int kToolSelect = 1;
constexpr int kToolSelectSquare = 2;
constexpr int kToolSelectPolygon = 3;

// The selection filter box of the main tool bar, and the screens that pick points only.
constexpr unsigned kIdSelectionFilterBox = 34018;
// "Interval(&D)...": the degrees the views turn per key press or tool button.
constexpr unsigned kIdRotationInterval = 32997;
constexpr unsigned kIdSetPointMark = 33319;  // "Set Point Mark(&M)"
constexpr int kRegistrationScreen = 471, kOrientationScreen = 130;

// The filter the views were last refreshed for. The box belongs to the main frame, so one
// value serves every model.
int& AppliedSelectionFilter() {
    // The static starts at 0, so a first notice that reports filter 0 counts as no change and
    // leaves the running tool alone.
    static int filter = 0;
    return filter;
}

// The undo settings of one model document as the dialog changes them.
class UndoSettingsOfDoc : public UndoSettingsTarget {
public:
    // Holds a reference to the document, so an object of this class must not outlive it;
    // OnUndoSetup keeps it on the stack for the length of one call.
    explicit UndoSettingsOfDoc(CMensuraDoc& doc) : doc_(doc) {}
    int UndoOff() const override { return doc_.m_undoOff; }
    int UndoLimit() const override { return doc_.m_undoLimit; }
    void SetUndoSettings(int off, int limit) override {
        // The limit goes through the document's own setter while the off flag is a plain field;
        // the host then saves the same two values, so the stored settings match the open document.
        doc_.SetUndoLimit(limit);
        doc_.m_undoOff = off;
        ModelHost().SaveUndoSettings(off, limit);
    }
    void ClearUndoHistory() override { doc_.ClearUndoHistory(); }

private:
    CMensuraDoc& doc_;
};

}  // namespace

std::string CModelHost::GetUnitName() const {
    // The leading :: picks the free function. Without it the lookup would stop at this member,
    // which takes no argument, and the call would not compile.
    return ::GetUnitName(GetUnit());
}

void CMensuraDoc::BindEditCommands() {
    // The handlers capture the document by its address, so it must stay where it is for as long as
    // its commands can be called.
    OnCommand(kIdUndo, [this] { Undo(); });
    OnCommand(kIdRedo, [this] { Redo(); });
    OnUpdateCommand(kIdUndo, [this](platform::CmdUI& ui) { OnUpdateUndo(ui); });
    OnUpdateCommand(kIdRedo, [this](platform::CmdUI& ui) { OnUpdateRedo(ui); });
    OnCommand(kIdUndoSetup, [this] { OnUndoSetup(); });
    OnCommand(kIdSelect, [this] { OnSelect(); });
    OnCommand(kIdSelectSquare, [this] { OnSelectSquare(); });
    OnCommand(kIdSelectPolygon, [this] { OnSelectPolygon(); });
    // The mode is copied into the lambda under its own name: before C++20 a structured binding
    // cannot be captured directly, and a reference to it would dangle once the loop has moved on.
    for (const auto& [id, mode] :
         {std::pair{kIdSelect, kToolSelect}, std::pair{kIdSelectSquare, kToolSelectSquare},
          std::pair{kIdSelectPolygon, kToolSelectPolygon}})
        OnUpdateCommand(id, [mode = mode](platform::CmdUI& ui) {
            ui.SetCheck(ModelHost().GetToolMode() == mode ? 1 : 0);
        });
    // A new kind in the filter box ends the tool, so that no selection of the old kind
    // stays half made.
    OnCommand(kIdSelectionFilterBox, [this] {
        const int filter = ModelHost().GetSelectionFilter();
        if (filter == AppliedSelectionFilter())
            return;
        // Recorded before the tool is ended, so that a repeated notice for the same filter during
        // the refresh would return at the test above.
        AppliedSelectionFilter() = filter;
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
    });
    OnUpdateCommand(kIdSelectionFilterBox, [](platform::CmdUI& ui) {
        const int screen = ModelHost().GetScreenMode();
        ui.Enable(screen != kRegistrationScreen && screen != kOrientationScreen);
    });
    OnCommand(kIdSelectAll, [this] { OnSelectAll(); });
    OnUpdateCommand(kIdSelectAll, [this](platform::CmdUI& ui) {
        // The command stays available in the plain select tool because OnSelectAll switches to
        // that tool itself; in another tool it would break off work in progress.
        ui.Enable(IsToolIdle() || ModelHost().GetToolMode() == kToolSelect);
    });
    OnCommand(kIdSelectNone, [this] { OnSelectNone(); });
    OnUpdateCommand(kIdSelectNone, [this](platform::CmdUI& ui) { ui.Enable(CountSelected() > 0); });
    OnCommand(kIdDelete, [this] { OnDelete(); });
    OnUpdateCommand(kIdDelete, [](platform::CmdUI& ui) {
        const int tool = ModelHost().GetToolMode();
        // The state depends on the tool, not on a selection. With nothing selected, OnDelete
        // removes nothing and just redraws.
        ui.Enable(tool == kToolSelect || tool == kToolSelectSquare || tool == kToolSelectPolygon);
    });
    OnCommand(kIdUpdateDisplay, [this] {
        MarkDisplayDirty();
        RefreshDisplay();
    });
    OnCommand(kIdDataInformation, [this] { OnDataInformation(); });
    OnCommand(kIdRotationInterval, [this] { OnRotationInterval(); });
    OnCommand(kIdSetPointMark, [this] { OnSetPointMark(); });
}

void CMensuraDoc::OnRotationInterval() {
    CSetRotKeyDlg dlg(ModelHost().GetDialogParent());
    // The dialog edits its own copy, so Cancel leaves the interval as it was.
    dlg.m_dStep = m_rotationInterval;
    if (dlg.DoModal() == platform::kIdOk)
        m_rotationInterval = dlg.m_dStep;
}

void CMensuraDoc::OnSetPointMark() {
    // The tool ends before the dialog opens, so it stays ended even when the user then presses
    // Cancel.
    EndCurrentTool();
    RefreshAllViews(nullptr, 0, nullptr);
    CPointMarkSetDialog2 dlg(ModelHost().GetDialogParent());
    dlg.m_bCircle = m_pointMarkCircle;
    dlg.m_nSize = m_pointMarkSize;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_pointMarkCircle = dlg.m_bCircle;
    m_pointMarkSize = dlg.m_nSize;
    Invalidate3DViewData();
    RefreshAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- undo and redo

void CMensuraDoc::Undo() {
    // The off switch covers both histories: neither drawn vertices nor document snapshots are
    // stepped back while it is set.
    if (m_undoOff != 0)
        return;
    // While a polyline tool is on, the command returns from this block even when there is no
    // vertex left to take back, so it can't fall through and undo an earlier document change in
    // the middle of drawing.
    if (IsPolylineTool(ModelHost().GetToolMode())) {
        if (CanUndoVertex()) {
            // 1 steps back through the vertices; Redo passes 2 to step forward.
            ApplyUndoEntry(1);
            RefreshAllViews(nullptr, 0, nullptr);
        }
        return;
    }
    if (GetUndoKinds() == 0)
        return;
    // With false as its first argument this call takes the last step back instead of recording
    // one. Commands that are about to change the model pass true and the kinds of data to keep.
    SaveUndoState(false, 0, "", 0);
    RefreshAfterUndo();
}

void CMensuraDoc::Redo() {
    if (m_undoOff != 0)
        return;
    if (IsPolylineTool(ModelHost().GetToolMode())) {
        if (CanRedoVertex()) {
            ApplyUndoEntry(2);
            RefreshAllViews(nullptr, 0, nullptr);
        }
        return;
    }
    if (!m_undoFlagHistory.CanRedo())
        return;
    RedoSnapshots();
    RefreshAfterUndo();
}

void CMensuraDoc::OnUpdateUndo(platform::CmdUI& ui) {
    const std::string disabledText = platform::FillMessage(LoadUndoText(kIdsUndoLabel), "");
    if (IsPolylineTool(ModelHost().GetToolMode())) {
        // The same conditions as in Undo, so the item is enabled just when the command would do
        // something. The vertex text is fixed, whereas the document history fills in the label of
        // its latest step.
        const bool on = m_undoOff == 0 && CanUndoVertex();
        ui.Enable(on);
        ui.SetText(on ? LoadUndoText(kIdsUndoVertices) : disabledText);
        return;
    }
    const bool on = m_undoOff == 0 && GetUndoKinds() != 0;
    ui.Enable(on);
    ui.SetText(on ? platform::FillMessage(LoadUndoText(kIdsUndoLabel), GetUndoLabel())
                  : disabledText);
}

void CMensuraDoc::OnUpdateRedo(platform::CmdUI& ui) {
    const std::string disabledText = platform::FillMessage(LoadUndoText(kIdsRedoLabel), "");
    if (IsPolylineTool(ModelHost().GetToolMode())) {
        const bool on = m_undoOff == 0 && CanRedoVertex();
        ui.Enable(on);
        ui.SetText(on ? LoadUndoText(kIdsRedoVertices) : disabledText);
        return;
    }
    const bool on = m_undoOff == 0 && GetRedoKinds() != 0;
    ui.Enable(on);
    ui.SetText(on ? platform::FillMessage(LoadUndoText(kIdsRedoLabel), GetRedoLabel())
                  : disabledText);
}

void CMensuraDoc::RefreshAfterUndo() {
    // Shared end of Undo and Redo for document snapshots. Vertex steps skip the host's part and
    // only redraw the views.
    ModelHost().RefreshAfterUndo(*this);
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnUndoSetup() {
    // The dialog returns nothing to this method: its changes reach the document through the
    // target's setters while it runs.
    UndoSettingsOfDoc target(*this);
    RunUndoSettings(target, nullptr);
}

// ---------------------------------------------------------------- selection

int CMensuraDoc::GetSelectionScreen() const {
    return ModelHost().GetScreenMode();
}

int CMensuraDoc::GetSelectionFilter() const {
    return ModelHost().GetSelectionFilter();
}

bool CMensuraDoc::IsPointListShown() const {
    return ModelHost().IsPointListShown();
}

bool CMensuraDoc::IsToolIdle() const {
    const CModelHost& host = ModelHost();
    // Three conditions must hold together. With mode 0 but the measuring window open, for example,
    // the document is not idle and Select All is disabled.
    return host.GetToolSubState() == 0 && host.GetToolMode() == 0 &&
           !host.IsMeasureToolWindowShown();
}

void CMensuraDoc::ToggleSelectionTool(int mode) {
    CModelHost& host = ModelHost();
    // Read before the mode is set to 0, or the test would always fail. Choosing Select in mode 1
    // leaves mode 0, so the tool is switched off; choosing it in mode 2 goes from 2 through 0 to
    // 1.
    const bool wasOn = host.GetToolMode() == mode;
    // Ending a tool clears what it selected.
    host.SetToolMode(0);
    ClearSelection();
    ClearVertexHistory();
    if (!wasOn)
        host.SetToolMode(mode);
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnSelect() {
    ToggleSelectionTool(kToolSelect);
}

void CMensuraDoc::OnSelectSquare() {
    ToggleSelectionTool(kToolSelectSquare);
}

void CMensuraDoc::OnSelectPolygon() {
    ToggleSelectionTool(kToolSelectPolygon);
}

void CMensuraDoc::OnSelectAll() {
    // Set directly and not through ToggleSelectionTool, which would switch the tool off if it were
    // already on.
    ModelHost().SetToolMode(kToolSelect);
    SelectAll();
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnSelectNone() {
    // The tool mode is left alone, so the user can go on selecting with the same tool.
    ClearSelection();
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnDelete() {
    if (DeleteSelected() > 0)
        ClearSelection();
    RefreshAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- the display

void CMensuraDoc::RefreshDisplay() {
    // The 3D data is invalidated before the views are refreshed, so that the redraw does not run
    // on data still marked as current.
    Invalidate3DViewData();
    RefreshAllViews(nullptr, 0, nullptr);
}

std::string CMensuraDoc::GetDataInformationText() {
    const CModelHost& host = ModelHost();
    return FormatDataInformation(host.GetUnitName(), host.GetCoordinateSystem());
}

void CMensuraDoc::OnDataInformation() {
    platform::ShowMessage(GetDataInformationText(), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Information);
}
