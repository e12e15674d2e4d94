// The polyline commands of the model: drawing a new polyline and continuing a selected
// one, finishing it open or closed, removing the last vertex, turning it, the spline
// attribute, dividing, moving vertices, combining at shared ends and the length.
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdio>

#include "core/geometry/polyline_join.h"
#include "core/geometry/tolerance.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs/option_dlgs.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace {

// While m_currentItemKind has this value, m_currentItemIndex is an index into m_polylines.
constexpr int kPolylineKind = 2;
constexpr int kPolylineTool = 8, kDivideTool = 14, kMoveVertexTool = 15;
constexpr double kJoinTolerance = 1e-6;

constexpr unsigned kIdsSamePoints = 10019;  // "These are the same points."
constexpr unsigned kIdsSelectTwoPolylines = 10155;
constexpr unsigned kIdsCombineQuestion = 10156;
constexpr unsigned kIdsNothingCombined = 10157;
constexpr unsigned kIdsLayerNotSet = 10162;
constexpr unsigned kIdsContinueQuestion = 10164;
constexpr unsigned kIdsCloseQuestion = 10165;
constexpr unsigned kIdsOpenQuestion = 10166;

constexpr platform::StringEntry kPolylineTexts[] = {
    {kIdsSamePoints, "These are the same points."},
    {model_text::kSelectPolyline, "Please select a polyline and retry this command."},
    {kIdsSelectTwoPolylines, "Please select 2 or more polylines and retry this command."},
    {kIdsCombineQuestion,
     "The selected polylines will be combined, when the coordinates of those end-points are "
     "the same."},
    {kIdsNothingCombined, "There are no polylines can be combined."},
    {model_text::kNoPolyline, "There is no polyline."},
    {kIdsLayerNotSet, "Layer is not set up."},
    {kIdsContinueQuestion, "Continue measuring of selected polyline?"},
    {kIdsCloseQuestion, "Close end points of selected polylines?"},
    {kIdsOpenQuestion, "Open end points of selected polylines?"},
};

std::string Text(unsigned id) {
    return platform::LoadString(id, kPolylineTexts);
}

void Message(unsigned id) {
    platform::ShowMessage(Text(id));
}

// Any answer other than Ok counts as a refusal.
bool Ask(unsigned id) {
    return platform::ShowMessage(Text(id), {}, platform::PromptButtons::OkCancel) ==
           platform::PromptAnswer::Ok;
}

// ConnectPolyline takes its tool mode from the caller, so drawing can run under other modes than
// kPolylineTool. Code that asks whether a polyline is being drawn should use this range.
bool IsDrawingTool(int mode) {
    return mode >= 8 && mode <= 10;
}

using platform::Format;

// A tool window at the top right corner of the screen, its size kept.
void PlaceTopRight(QWidget& w) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->geometry().width() - 1 - w.width(), 0);
}

}  // namespace

void CMensuraDoc::BindPolylineCommands() {
    // The handlers take copies of these helper lambdas, because the locals are gone once this
    // method returns. They also hold the document pointer, so they must not run after the document
    // is destroyed.
    auto anyPolyline = [this](platform::CmdUI& ui) { ui.Enable(!m_polylines.empty()); };
    // Open, Close and Switch Direction while drawing need the drawn polyline's vertices.
    auto drawnCount = [this](int need, bool otherwise, platform::CmdUI& ui) {
        // While drawing, need is the least number of vertices: 2 for Open and Switch Direction, 3
        // for Close. Outside drawing, otherwise tells whether the command is offered at all, and
        // Switch Direction passes false.
        if (IsDrawingTool(ModelHost().GetToolMode()))
            ui.Enable(IsCurrentPolylineValid() &&
                      m_polylines[size_t(m_currentItemIndex)].GetCount() >= need);
        else
            ui.Enable(otherwise && !m_polylines.empty());
    };
    OnCommand(kIdPolylineNew, [this] { OnPolylineNew(); });
    OnUpdateCommand(kIdPolylineNew, [](platform::CmdUI& ui) {
        ui.Enable(!ModelHost().IsScanning());
        ui.SetCheck(ModelHost().GetToolMode() == kPolylineTool ? 1 : 0);
    });
    OnCommand(kIdPolylineOpen, [this] { OnPolylineOpen(kPolylineTool, nullptr); });
    OnUpdateCommand(kIdPolylineOpen,
                    [drawnCount](platform::CmdUI& ui) { drawnCount(2, true, ui); });
    OnCommand(kIdPolylineClose, [this] { OnPolylineClose(kPolylineTool, nullptr); });
    OnUpdateCommand(kIdPolylineClose,
                    [drawnCount](platform::CmdUI& ui) { drawnCount(3, true, ui); });
    OnCommand(kIdPolylineSwitchDirection, [this] { OnPolylineSwitchDirection(); });
    OnUpdateCommand(kIdPolylineSwitchDirection,
                    [drawnCount](platform::CmdUI& ui) { drawnCount(2, false, ui); });
    OnCommand(kIdPolylineSpline, [this] { OnPolylineSpline(); });
    OnUpdateCommand(kIdPolylineSpline, anyPolyline);
    OnCommand(kIdDividePolyline, [this] { OnDividePolyline(); });
    OnUpdateCommand(kIdDividePolyline, [this](platform::CmdUI& ui) {
        ui.Enable(!m_polylines.empty());
        ui.SetCheck(ModelHost().GetToolMode() == kDivideTool ? 1 : 0);
    });
    OnCommand(kIdPolylineCombine, [this] { OnPolylineCombine(); });
    OnUpdateCommand(kIdPolylineCombine, anyPolyline);
    // Choosing the command again while its tool is active ends the tool, matching the check mark
    // set below.
    OnCommand(kIdMoveVertex, [this] {
        if (ModelHost().GetToolMode() == kMoveVertexTool) {
            EndCurrentTool();
            RefreshAllViews(nullptr, 0, nullptr);
        } else {
            OnMoveVertex();
        }
    });
    OnUpdateCommand(kIdMoveVertex, [this](platform::CmdUI& ui) {
        ui.Enable(!m_polylines.empty());
        ui.SetCheck(ModelHost().GetToolMode() == kMoveVertexTool ? 1 : 0);
    });
    OnCommand(kIdPolylineLength, [this] { OnPolylineLength(); });
    OnUpdateCommand(kIdPolylineLength, anyPolyline);
}

// ---------------------------------------------------------------- selection

int CMensuraDoc::CountSelectedPolylines() {
    int count = 0;
    for (size_t i = 0; i < m_polylines.size(); ++i) {
        if (m_polylines[i].selected == 0)
            continue;
        m_currentItemKind = kPolylineKind;
        m_currentItemIndex = static_cast<int>(i);
        m_currentVertexIndex = -1;
        ++count;
    }
    return count;
}

// Has to hold before m_currentItemIndex is used on m_polylines, since the index is -1 after a
// drawn line was removed and the kind may belong to another sort of item.
bool CMensuraDoc::IsCurrentPolylineValid() const {
    return m_currentItemKind == kPolylineKind && m_currentItemIndex >= 0 &&
           m_currentItemIndex < static_cast<int>(m_polylines.size());
}

// ---------------------------------------------------------------- drawing

void CMensuraDoc::OnPolylineNew() {
    // One command has three effects: it ends a drawing that is running, continues a polyline when
    // one is selected, and otherwise starts a new one.
    if (ModelHost().GetToolMode() == kPolylineTool) {
        EndPolylineDrawing();
        return;
    }
    for (const CPolyline& line : m_polylines) {
        if (line.selected != 0) {
            ContinueSelectedPolyline();
            return;
        }
    }
    EndCurrentTool();
    InvalidateViews();
    ConnectPolyline(kPolylineTool, nullptr);
}

void CMensuraDoc::ShowPolylineWindow(platform::MessageWindow* view) {
    CMeasurePolylineDlg* dlg = ModelHost().GetMeasurePolylineDlg();
    if (!dlg)
        return;
    // Without a view from the caller the window works with the model view of this document.
    dlg->SetTargetView(view ? view : ModelHost().GetModelViewWindow(*this));
    // Placed before it is shown: shown first, the window would appear centred over the
    // frame (the first show centres a window never moved) and jump to the corner after.
    PlaceTopRight(*dlg);
    dlg->ShowWindow(true);
}

// Puts an empty polyline into the model at once and makes it the current item, so
// AddPolylineVertex has a line to extend. Returns 0 when no layer is set or no undo state could be
// saved, and 1 otherwise. The commands that end a drawing remove the line again if it has fewer
// than two vertices.
int CMensuraDoc::ConnectPolyline(int toolMode, platform::MessageWindow* view) {
    if (m_currentLayer.empty()) {
        Message(kIdsLayerNotSet);
        return 0;
    }
    if (CMeasurePolylineDlg* dlg = ModelHost().GetMeasurePolylineDlg()) {
        ShowPolylineWindow(view);
        dlg->EnableButtonsForCount(0);
    }
    if (!SaveUndoState(true, kUndoPolylines, {}))
        return 0;
    CPolyline line;
    line.layer = m_currentLayer;
    ModelHost().SetToolMode(toolMode);
    m_currentItemKind = kPolylineKind;
    // Read before push_back, the size is the index the new line will get.
    m_currentItemIndex = static_cast<int>(m_polylines.size());
    m_currentVertexIndex = -1;
    m_polylines.push_back(line);
    m_drawnPolyline = m_currentItemIndex;
    ClearVertexHistory();
    m_lastVertexValid = 0;
    SetModifiedFlag(true);
    // A layer that is off would hide the line being drawn.
    if (CLayer* layer = FindLayer(m_currentLayer); layer && layer->on == 0)
        layer->on = 1;
    if (m_polylineDrawing == 0) {
        m_polylineDrawing = 1;
        Invalidate3DViewData();
    }
    ModelHost().MarkStereoViewsDirty(false, true, false);
    RefreshAllViews(nullptr, 0, nullptr);
    return 1;
}

void CMensuraDoc::ContinueSelectedPolyline() {
    // With several lines selected it would be unclear which one to extend, so the command stops
    // with a message.
    if (CountSelectedPolylines() > 1) {
        Message(model_text::kSelectPolyline);
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    if (!IsCurrentPolylineValid())
        return;
    if (!Ask(kIdsContinueQuestion))
        return;
    // The index is kept in a local and written back after EndCurrentTool, so continuing does not
    // depend on the current item outliving that call.
    const int index = m_currentItemIndex;
    EndCurrentTool();
    if (m_currentLayer.empty()) {
        Message(kIdsLayerNotSet);
        return;
    }
    if (!SaveUndoState(true, kUndoPolylines, {}))
        return;
    m_currentItemKind = kPolylineKind;
    m_currentItemIndex = index;
    m_currentVertexIndex = -1;
    CPolyline& line = m_polylines[size_t(index)];
    // AddPolylineVertex writes the current layer into the line with each vertex. Taking over the
    // line's layer first keeps it where it is.
    m_currentLayer = line.layer;
    FillLayerCombo();
    // New vertices are added after the last one, so a closed line is opened before it is extended.
    line.SetOpen();
    const int n = line.GetCount();
    if (n >= 1) {
        m_lastVertex = line.vertices.back();
        m_lastVertexValid = 1;
    }
    if (CMeasurePolylineDlg* dlg = ModelHost().GetMeasurePolylineDlg()) {
        ShowPolylineWindow(nullptr);
        // The buttons follow the vertices already there: one for Open, three for Close and two for
        // Reverse.
        dlg->EnableDlgItem(CMeasurePolylineDlg::kIdOpen, n >= 1);
        dlg->EnableDlgItem(CMeasurePolylineDlg::kIdClose, n >= 3);
        dlg->EnableDlgItem(CMeasurePolylineDlg::kIdReverse, n >= 2);
    }
    m_drawnPolyline = index;
    ClearVertexHistory();
    ModelHost().SetToolMode(kPolylineTool);
    // This is -1 for a line without vertices, the same value ConnectPolyline uses for a new line.
    m_currentVertexIndex = n - 1;
    SetModifiedFlag(true);
    m_polylineDrawing = 1;
    Invalidate3DViewData();
    ModelHost().MarkStereoViewsDirty(false, true, false);
    RefreshAllViews(nullptr, 0, nullptr);
}

// Needs a drawing tool and a valid current polyline, as set up by ConnectPolyline or
// ContinueSelectedPolyline. Returns false without changing the line when the layer is refused or
// the point repeats a recent vertex.
bool CMensuraDoc::AddPolylineVertex(const CXYZ& point) {
    if (!IsDrawingTool(ModelHost().GetToolMode()) || !IsCurrentPolylineValid())
        return false;
    if (!CheckNotControlPointLayer(m_currentLayer, true) ||
        !CheckReservedLayerName(m_currentLayer, true))
        return false;
    CPolyline& line = m_polylines[size_t(m_currentItemIndex)];
    const double eps = 2.220446049250313e-16;
    const int n = line.GetCount();
    // The point is compared with the last two vertices, for example 4 and 3 of a line with five.
    // This refuses a double click on one spot and also a step straight back to the vertex before.
    // The tolerance is so small that the coordinates must practically be identical.
    for (int k = n - 1; k >= 0 && k >= n - 2; --k) {
        const CVertex& v = line.vertices[size_t(k)];
        if (std::fabs(v.x - point.x) <= eps && std::fabs(v.y - point.y) <= eps &&
            std::fabs(v.z - point.z) <= eps) {
            Message(kIdsSamePoints);
            if (CMeasurePolylineDlg* dlg = ModelHost().GetMeasurePolylineDlg())
                dlg->FocusSnap();
            return false;
        }
    }
    m_drawnPolyline = m_currentItemIndex;
    // Called before the vertex is added, in the same order as in RemoveLastPolylineVertex. The
    // reference to the line is used again afterwards, so this call must not add or remove
    // polylines.
    ApplyUndoEntry(0);
    line.layer = m_currentLayer;
    CVertex vertex(point.x, point.y, point.z);
    vertex.layer = m_currentLayer;
    line.AddVertex(vertex);
    m_currentVertexIndex = line.GetCount() - 1;
    m_lastVertex = vertex;
    m_lastVertexValid = 1;
    // The smoothed curve is derived from the vertices and has to be computed again after each
    // change to them.
    line.UpdateSmoothed(GetSettings().polylineSmoothingSteps);
    if (CMeasurePolylineDlg* dlg = ModelHost().GetMeasurePolylineDlg()) {
        // The vertex is stored in model coordinates, and the window is told separately whether the
        // other coordinate system is active.
        if (dlg->IsWindowVisible())
            dlg->ShowPosition(point, ModelHost().GetCoordinateSystem() != 0);
        dlg->EnableButtonsForCount(line.GetCount());
        dlg->FocusSnap();
    }
    m_showPolylines = 1;
    if (CLayer* layer = FindLayer(m_currentLayer))
        layer->on = 1;
    SetModifiedFlag(true);
    Invalidate3DViewData();
    ModelHost().MarkStereoViewsDirty(false, true, false);
    RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

namespace {

// Open and Close share their steps; `close` tells which one runs.
void FinishPolyline(CMensuraDoc& doc, bool close, int toolMode, platform::MessageWindow* view) {
    CModelHost& host = ModelHost();
    if (IsDrawingTool(host.GetToolMode())) {
        doc.ClearVertexHistory();
        if (doc.IsCurrentPolylineValid()) {
            const size_t index = size_t(doc.m_currentItemIndex);
            CPolyline& line = doc.m_polylines[index];
            // A line with fewer than two vertices has no length, so it is dropped instead of
            // finished. The reference to it is invalid after the erase and must not be used below.
            if (line.GetCount() < 2) {
                doc.m_polylines.erase(doc.m_polylines.begin() + static_cast<long>(index));
                doc.m_currentItemIndex = -1;
            } else if (close) {
                line.SetClosed();
                line.UpdateSmoothed(doc.GetSettings().polylineSmoothingSteps);
            } else {
                line.SetOpen();
                line.UpdateSmoothed(doc.GetSettings().polylineSmoothingSteps);
            }
            doc.m_lastVertexValid = 0;
            doc.m_drawnPolyline = -1;
            doc.Invalidate3DViewData();
            doc.SetModifiedFlag(true);
            doc.RefreshAllViews(nullptr, 0, nullptr);
            // Starting the next line makes a new current item, so the user can go on picking
            // without calling the command again. ConnectPolyline saves its own undo state for it.
            doc.ConnectPolyline(toolMode, view);
        } else {
            doc.EndCurrentTool();
            doc.RefreshAllViews(nullptr, 0, nullptr);
        }
        return;
    }
    bool any = false;
    for (const CPolyline& line : doc.m_polylines)
        any = any || line.selected != 0;
    if (!any) {
        Message(model_text::kSelectPolyline);
        if (!close)
            doc.EndCurrentTool();
        return;
    }
    if (!Ask(close ? kIdsCloseQuestion : kIdsOpenQuestion))
        return;
    // One undo state covers all the selected lines, and when it cannot be saved none of them is
    // changed.
    if (!doc.SaveUndoState(true, kUndoPolylines, {}))
        return;
    for (CPolyline& line : doc.m_polylines) {
        if (line.selected == 0)
            continue;
        if (close)
            line.SetClosed();
        else
            line.SetOpen();
        line.UpdateSmoothed(doc.GetSettings().polylineSmoothingSteps);
        doc.SetModifiedFlag(true);
        doc.Invalidate3DViewData();
    }
    host.MarkStereoViewsDirty(false, true, false);
    doc.RefreshAllViews(nullptr, 0, nullptr);
}

}  // namespace

// The tool mode and the view matter only while drawing, where they are passed on to start the next
// polyline.
void CMensuraDoc::OnPolylineOpen(int toolMode, platform::MessageWindow* view) {
    FinishPolyline(*this, false, toolMode, view);
}

void CMensuraDoc::OnPolylineClose(int toolMode, platform::MessageWindow* view) {
    FinishPolyline(*this, true, toolMode, view);
}

void CMensuraDoc::EndPolylineDrawing() {
    // Ends drawing without starting another line. It removes the empty polyline that
    // ConnectPolyline may have added, or one with a single vertex. A longer line stays as it is,
    // neither opened nor closed here.
    if (IsCurrentPolylineValid() && m_polylines[size_t(m_currentItemIndex)].GetCount() < 2) {
        m_polylines.erase(m_polylines.begin() + m_currentItemIndex);
        m_currentItemIndex = -1;
    }
    ClearVertexHistory();
    m_drawnPolyline = -1;
    m_lastVertexValid = 0;
    Invalidate3DViewData();
    EndCurrentTool();
    ModelHost().MarkStereoViewsDirty(false, true, false);
    RefreshAllViews(nullptr, 0, nullptr);
}

// With four vertices the one at index 3 goes, index 2 becomes the current and last vertex, and
// three remain for the buttons. With a single vertex the whole line is replaced by a new empty
// one. An empty line is left alone.
void CMensuraDoc::RemoveLastPolylineVertex(int toolMode, platform::MessageWindow* view) {
    if (!IsDrawingTool(ModelHost().GetToolMode()) || !IsCurrentPolylineValid())
        return;
    CPolyline& line = m_polylines[size_t(m_currentItemIndex)];
    const int n = line.GetCount();
    if (n <= 0)
        return;
    int remaining = 0;
    if (n > 1) {
        m_drawnPolyline = m_currentItemIndex;
        ApplyUndoEntry(0);
        line.RemoveVertex(n - 1);
        line.UpdateSmoothed(GetSettings().polylineSmoothingSteps);
        m_currentVertexIndex = n - 2;
        m_lastVertex = line.vertices[size_t(n - 2)];
        remaining = n - 1;
    } else {
        // The old line is taken out before ConnectPolyline adds the new one at the end. The local
        // reference to it is invalid from here on.
        m_polylines.erase(m_polylines.begin() + m_currentItemIndex);
        m_currentItemIndex = -1;
        ClearVertexHistory();
        ConnectPolyline(toolMode, view);
    }
    // After the last vertex is gone there is no point to draw on from, so the mark has to be
    // cleared.
    m_lastVertexValid = remaining > 0 ? 1 : 0;
    if (CMeasurePolylineDlg* dlg = ModelHost().GetMeasurePolylineDlg())
        dlg->EnableButtonsForCount(remaining);
    SetModifiedFlag(true);
    Invalidate3DViewData();
    RefreshAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- editing

void CMensuraDoc::OnPolylineSwitchDirection() {
    if (!IsCurrentPolylineValid())
        return;
    CPolyline& line = m_polylines[size_t(m_currentItemIndex)];
    line.Reverse();
    line.UpdateSmoothed(GetSettings().polylineSmoothingSteps);
    // Turning the line makes its former first vertex the last one. While drawing, the next vertex
    // follows from there, so the remembered last vertex has to move to that end.
    if (line.GetCount() > 0) {
        m_lastVertex = line.vertices.back();
        m_lastVertexValid = 1;
    }
    Invalidate3DViewData();
    SetModifiedFlag(true);
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnPolylineSpline() {
    int selected = 0, smoothed = 0;
    for (const CPolyline& line : m_polylines) {
        if (line.selected == 0)
            continue;
        ++selected;
        // Counts the selected lines that already have a smooth kind, which decides the preset of
        // the dialog.
        if (line.GetSmoothKind() != CPolyline::kSmoothNone)
            ++smoothed;
    }
    if (selected == 0) {
        Message(model_text::kSelectPolyline);
        return;
    }
    CSplineOnOffDlg dlg(ModelHost().GetDialogParent());
    // With no smoothed line among the selected the dialog offers Catmull-Rom, and as soon as one
    // is smoothed it offers no smoothing. Confirming the preset therefore switches the attribute
    // over.
    dlg.m_nChoice = smoothed == 0 ? 2 : 0;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    if (!SaveUndoState(true, kUndoPolylines, {}))
        return;
    for (CPolyline& line : m_polylines) {
        if (line.selected == 0)
            continue;
        // A line with fewer than three vertices gets no smoothing whatever was chosen, which also
        // clears an earlier kind on it.
        int kind = CPolyline::kSmoothNone;
        if (line.GetCount() >= 3 && dlg.m_nChoice == 1)
            kind = CPolyline::kSmoothBSpline;
        else if (line.GetCount() >= 3 && dlg.m_nChoice == 2)
            kind = CPolyline::kSmoothCatmullRom;
        line.SetSmoothKind(kind);
        line.UpdateSmoothed(GetSettings().polylineSmoothingSteps);
    }
    SetModifiedFlag(true);
    Invalidate3DViewData();
    EndCurrentTool();
    ModelHost().MarkStereoViewsDirty(false, true, false);
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnDividePolyline() {
    ModelHost().HideSnapWindow();
    // The divide tool is set at the end, after one line is selected and the dialog confirmed. A
    // cancelled command so never leaves it active.
    ModelHost().SetToolMode(0);
    // Exactly one selected line is needed, and the count also makes it the current item.
    if (CountSelectedPolylines() != 1) {
        Message(model_text::kSelectPolyline);
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    CDevidePolylineDlg dlg(ModelHost().GetDialogParent());
    if (dlg.DoModal() != platform::kIdOk) {
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    // The choice is kept in the document, since the dividing itself does not happen in this
    // method.
    m_divideMode = dlg.m_nChoice;
    ModelHost().SetToolMode(kDivideTool);
}

void CMensuraDoc::OnMoveVertex() {
    EndCurrentTool();
    // The tool is active before the dialog opens, so a cancel has to end it again.
    ModelHost().SetToolMode(kMoveVertexTool);
    InvalidateViews();
    InvalidateGLViewData();
    CMoveVertexSetDlg dlg(ModelHost().GetDialogParent());
    if (dlg.DoModal() != platform::kIdOk) {
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    // The first choice fixes the depth in the model view. The other releases it and opens the snap
    // window.
    if (dlg.m_nChoice == 0) {
        ModelHost().SetModelViewFixDepth(*this, 1);
    } else {
        ModelHost().SetModelViewFixDepth(*this, 0);
        OnSnapSetting();
    }
    // The undo state is taken before the first vertex is moved, and the moving state is set only
    // if that succeeded.
    if (SaveUndoState(true, kUndoPolylines, {}))
        m_moveVertexState = 1;
}

void CMensuraDoc::OnPolylineCombine() {
    if (CountSelectedPolylines() < 2) {
        Message(kIdsSelectTwoPolylines);
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    if (!Ask(kIdsCombineQuestion)) {
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    // The state has to be saved before joining, because JoinSelectedPolylines changes and erases
    // lines in m_polylines directly.
    if (!SaveUndoState(true, kUndoPolylines, {}))
        return;
    // With a result of 0 no geometry has changed, but the selection marks have been cleared by the
    // search, so the user has to select again to retry.
    if (JoinSelectedPolylines(m_polylines) == 0) {
        Message(kIdsNothingCombined);
        return;
    }
    // Joining erases entries, so an index taken before it may point to another line or past the
    // end.
    m_currentItemKind = 0;
    m_currentItemIndex = -1;
    SetModifiedFlag(true);
    Invalidate3DViewData();
    EndCurrentTool();
    ModelHost().MarkStereoViewsDirty(false, true, false);
    RefreshAllViews(nullptr, 0, nullptr);
}

// Takes the first selected line and looks for a selected partner that shares an end. A joined line
// replaces the first, is marked again and searched once more, so chains grow step by step: if A
// meets B and B meets C, two joins leave one line. Returns 1 if anything was joined, not the
// number of joins.
int CMensuraDoc::JoinSelectedPolylines(std::vector<CPolyline>& polylines) {
    int joins = 0;
    size_t last = 0;
    for (;;) {
        size_t i = 0;
        while (i < polylines.size() && polylines[i].selected == 0)
            ++i;
        if (i == polylines.size())
            break;
        // Clearing the mark first means a line without a partner is not taken up again. Each turn
        // therefore either drops a mark or removes a line, and the loop comes to an end.
        polylines[i].selected = 0;
        for (size_t j = 0; j < polylines.size(); ++j) {
            if (j == i || polylines[j].selected == 0)
                continue;
            CPolyline out;
            if (!JoinPolylineEnds(polylines[i], polylines[j], out, kJoinTolerance))
                continue;
            // The result is moved into its place before the partner is erased, since erasing
            // shifts the entries behind it.
            polylines[i] = std::move(out);
            polylines[i].selected = 1;
            polylines.erase(polylines.begin() + static_cast<long>(j));
            if (j < i)
                --i;
            ++joins;
            last = i;
            break;
        }
    }
    if (joins == 0)
        return 0;
    polylines[last].UpdateSmoothed(GetSettings().polylineSmoothingSteps);
    return 1;
}

void CMensuraDoc::OnPolylineLength() {
    if (m_polylines.empty()) {
        Message(model_text::kNoPolyline);
        return;
    }
    // The count also selects the current item, so the index used below belongs to the one selected
    // line.
    if (CountSelectedPolylines() != 1 || !IsCurrentPolylineValid()) {
        Message(model_text::kSelectPolyline);
        EndCurrentTool();
        RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    const CPolyline& line = m_polylines[size_t(m_currentItemIndex)];
    double xmin, xmax, ymin, ymax, zmin, zmax;
    line.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    // The extent is exchanged before the differences are formed, so the limits and the X and Y
    // differences in the dialog refer to the same axes.
    if (ModelHost().GetCoordinateSystem() != 0) {
        std::swap(xmin, ymin);
        std::swap(xmax, ymax);
    }
    CPolylineLengthDlg dlg(ModelHost().GetDialogParent());
    dlg.m_dXMin = RoundTo(xmin, 4);
    dlg.m_dXMax = RoundTo(xmax, 4);
    dlg.m_dYMin = RoundTo(ymin, 4);
    dlg.m_dYMax = RoundTo(ymax, 4);
    dlg.m_dZMin = RoundTo(zmin, 4);
    dlg.m_dZMax = RoundTo(zmax, 4);
    // The differences come from the unrounded limits, so they can differ in the last places from
    // what the four-digit limits shown would give.
    dlg.m_strDX = Format("%.6lf", xmax - xmin);
    dlg.m_strDY = Format("%.6lf", ymax - ymin);
    dlg.m_strDZ = Format("%.4lf", zmax - zmin);
    dlg.m_strProjected = Format("%.4lf", line.GetLength2D());
    dlg.m_strTotal = Format("%.4lf", line.GetLength3D());
    // A trailing slash is cut from a copy, so m_modelFolder itself keeps its form.
    std::string folder = m_modelFolder;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    dlg.m_strFolder = folder;
    dlg.m_nPolylineIndex = m_currentItemIndex;
    // The result is not tested, because this command changes no polyline and ends the same way for
    // each answer.
    dlg.DoModal();
    EndCurrentTool();
    InvalidateViews();
}
