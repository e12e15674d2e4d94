// The model's TIN commands: creation, merge and deletion, the editing of triangles and
// vertex heights, the rendering switch and the clearing of textures; the TIN and texture
// histories behind the model's undo, and the TIN and texture steps of its save. The work
// itself is the surface library's; the commands ask, check and refresh.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/geometry/angles.h"
#include "core/geometry/tolerance.h"
#include "dialogs/sel_tri_dlg.h"
#include "dialogs/tin_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "surface/surface_texts.h"
#include "surface/texture_files.h"
#include "surface/tin_edit_commands.h"

namespace {

// Serves both button sets: OK and Yes count as consent, every other answer as refusal.
bool Confirm(unsigned id, platform::PromptButtons buttons, const std::string& argument = {}) {
    const platform::PromptAnswer answer =
        platform::ShowMessage(platform::FillMessage(surface_text::Load(id), argument), {}, buttons,
                              platform::PromptIcon::Question);
    return answer == platform::PromptAnswer::Ok || answer == platform::PromptAnswer::Yes;
}

// The format must take exactly one double. A text longer than 63 characters is cut, not overrun.
std::string FormatHeight(const char* format, double z) {
    char text[64];
    std::snprintf(text, sizeof text, format, z);
    return text;
}

}  // namespace

void CMensuraDoc::BindTinCommands() {
    auto hasTin = [this](platform::CmdUI& ui) { ui.Enable(!m_tins.empty()); };
    OnCommand(kIdCreateTin, [this] { OnCreateTin(); });
    OnUpdateCommand(kIdCreateTin, [this](platform::CmdUI& ui) {
        const CSurfaceClouds* clouds = GetSurfaceClouds();
        // Any one source is enough: points, polylines or a cloud with at least one point. The
        // model may have no clouds object, hence the test before counting.
        ui.Enable(!ModelHost().IsScanning() && (!m_points.empty() || !m_polylines.empty() ||
                                                (clouds && clouds->CountPoints() > 0)));
    });
    OnCommand(kIdMergeTin, [this] { OnMergeTin(); });
    // Enabled by the number of TINs, not by the selection; OnMergeTin checks itself that two are
    // selected.
    OnUpdateCommand(kIdMergeTin, [this](platform::CmdUI& ui) { ui.Enable(m_tins.size() >= 2); });
    OnCommand(kIdDeleteAllTins, [this] { OnDeleteAllTins(); });
    OnUpdateCommand(kIdDeleteAllTins,
                    [this](platform::CmdUI& ui) { ui.Enable(IsToolIdle() && !m_tins.empty()); });
    OnCommand(kIdSelectTriangles, [this] { OnSelectTriangles(); });
    OnCommand(kIdDeleteTriangleByAngle, [this] { OnDeleteTriangleByAngle(); });
    OnCommand(kIdDeleteTriangleByLength, [this] { OnDeleteTriangleByLength(); });
    OnCommand(kIdReverseTriangle, [this] { OnReverseTriangle(); });
    OnCommand(kIdOffsetElevation, [this] { OnOffsetElevation(); });
    OnCommand(kIdMakeElevationsEven, [this] { OnMakeElevationsEven(); });
    for (unsigned id : {kIdSelectTriangles, kIdDeleteTriangleByAngle, kIdDeleteTriangleByLength,
                        kIdReverseTriangle, kIdOffsetElevation, kIdMakeElevationsEven})
        OnUpdateCommand(id, hasTin);
    OnCommand(kIdTinCut, [this] { OnTinCut(); });
    OnUpdateCommand(kIdTinCut, [this](platform::CmdUI& ui) {
        ui.Enable(!m_tins.empty());
        ui.SetCheck(ModelHost().GetToolMode() == kTinCutToolMode ? 1 : 0);
    });
    OnCommand(kIdTinRendering, [this] { OnTinRendering(); });
    OnUpdateCommand(kIdTinRendering, [this](platform::CmdUI& ui) {
        ui.Enable(!m_tins.empty());
        ui.SetCheck(m_tinRendering ? 1 : 0);
    });
    OnCommand(kIdClearTexture, [this] { OnClearTexture(); });
    OnCommand(kIdClearAllTextures, [this] { OnClearAllTextures(); });
}

// Builds the rotation from the model view's angles in degrees; angles the host does not fill in
// stay 0. The optional result says whether the view is inclined, and is false when the angles are
// not known.
CRot CMensuraDoc::GetViewRotation(bool* inclined) {
    double angles[3] = {0.0, 0.0, 0.0};
    const bool known = ModelHost().GetModelViewAngles(*this, angles);
    CRot rot;
    rot.FromAnglesDeg(CWPK(angles[0], angles[1], angles[2]));
    if (inclined)
        *inclined = known && IsInclined(angles[0] * kDegToRad, angles[1] * kDegToRad,
                                        angles[2] * kDegToRad) != 0;
    return rot;
}

// ---------------------------------------------------------------- create, merge, delete

bool CMensuraDoc::AskTinLayer(CTinBuildRequest& request, long long cloudPoints) {
    // Fills the request for both creation and merging. The settings kept for the next time are
    // stored only when the answers are accepted; Cancel leaves them as they were, though the
    // request may already hold a layer and step.
    bool inclined = false;
    request.view = GetViewRotation(&inclined);
    // A refused layer name brings the dialog back. The name typed is offered again, while plane
    // and angle start from the stored settings.
    for (;;) {
        CSetTinDlg dlg(ModelHost().GetDialogParent());
        dlg.SetLayers(&m_layers, request.layer.empty() ? m_currentLayer : request.layer);
        dlg.SetDecimation(cloudPoints > 0 ? static_cast<unsigned long long>(cloudPoints) : 0);
        // The choice of plane is open only in an inclined view; otherwise the dialog starts at 0
        // and the request takes the XY plane.
        dlg.m_bScreenAllowed = inclined ? 1 : 0;
        dlg.m_nPlane = inclined ? m_tinSetting1 : 0;
        dlg.m_bNoAcute = m_tinSetting3;
        dlg.m_dAngle = m_tinSettingValue;
        dlg.SetPlanePreview(
            [this](int mode) { ModelHost().SetReferencePlanePreview(*this, mode); });
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        request.layer = dlg.GetLayerName();
        request.step = dlg.GetDecimation();
        if (request.layer.empty() || !CheckNotControlPointLayer(request.layer, true) ||
            !CheckReservedLayerName(request.layer, true))
            continue;
        const bool exists = std::any_of(m_tins.begin(), m_tins.end(),
                                        [&](const auto& t) { return t->layer == request.layer; });
        // Answering No to an occupied layer asks for another name; it does not end the command.
        if (exists && !Confirm(surface_text::kTinExistsInLayer, platform::PromptButtons::YesNo,
                               request.layer))
            continue;
        request.referencePlane = inclined ? dlg.m_nPlane : kTinPlaneXY;
        // The dialog works in degrees, the request in radians: 30 becomes about 0.5236. With the
        // option off the angle is 0.
        request.acuteAngle = dlg.m_bNoAcute ? dlg.m_dAngle * kDegToRad : 0.0;
        // Stored only for an inclined view, because otherwise the dialog was given 0 and the
        // user's last choice of plane would be lost.
        if (inclined)
            m_tinSetting1 = dlg.m_nPlane;
        m_tinSetting3 = dlg.m_bNoAcute;
        m_tinSettingValue = dlg.m_dAngle;
        return true;
    }
}

void CMensuraDoc::OnCreateTin() {
    if (CountGLViews() == 0)
        return;
    EndCurrentTool();
    RedrawViews();
    // There is only an OK button, but a message closed with another answer still ends the command.
    if (platform::ShowMessage(surface_text::Load(surface_text::kCreateTinFromShown), {},
                              platform::PromptButtons::Ok,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Ok)
        return;
    CSurfaceClouds* clouds = GetSurfaceClouds();
    CTinBuildRequest request;
    if (!AskTinLayer(request, clouds ? clouds->CountPoints() : 0))
        return;
    BeginWaitCursor();
    // TINs and clouds are switched off during the build. The clouds' earlier state goes into the
    // request, so clouds that were hidden are not included, and is restored afterwards; the TINs
    // are shown in any case.
    m_showTins = 0;
    const int cloudsShown = m_showPointClouds;
    m_showPointClouds = 0;
    request.includeClouds = cloudsShown;
    surface::BuildTinFromModel(*this, request, clouds);
    // The layer is switched on, since the user may have chosen one that is off and would not see
    // the new TIN.
    if (CLayer* layer = FindLayer(request.layer))
        layer->on = 1;
    m_showPointClouds = cloudsShown;
    m_showTins = 1;
    EndWaitCursor();
    Invalidate3DViewData();
    MarkStereoViewsDirty(true, true, true);
    RedrawViews();
}

void CMensuraDoc::OnMergeTin() {
    if (CountGLViews() == 0)
        return;
    // The count relies on the TINs' selection flags, so EndCurrentTool must not run before the
    // merge: it clears them.
    const int selected = static_cast<int>(
        std::count_if(m_tins.begin(), m_tins.end(), [](const auto& t) { return t->selected; }));
    if (selected < 2) {
        surface_text::Show(surface_text::kSelectTwoTins);
        return;
    }
    if (!Confirm(surface_text::kTinsWillBeMerged, platform::PromptButtons::OkCancel))
        return;
    CConnectTinDlg2 merge(ModelHost().GetDialogParent());
    merge.m_bAverage = 1;
    // The dialog starts with the limit rounded to four decimals: 0.123456 is offered as 0.1235.
    merge.m_dLimit = RoundTo(m_mergeLimit, 4);
    if (merge.DoModal() != platform::kIdOk)
        return;
    // Kept as soon as this dialog is accepted, even if the layer question that follows is
    // cancelled.
    m_mergeLimit = merge.m_dLimit;
    CTinBuildRequest request;
    // No clouds take part in a merge, so the dialog gets no points to thin out.
    if (!AskTinLayer(request, 0))
        return;
    BeginWaitCursor();
    surface::MergeSelectedTins(*this, request.referencePlane, request.layer, request.acuteAngle,
                               merge.m_bAverage, merge.m_dLimit, request.view);
    EndWaitCursor();
    m_showTins = 1;
    if (CLayer* layer = FindLayer(request.layer))
        layer->on = 1;
    Invalidate3DViewData();
    // Only now may the selection go, as the merge has used it.
    EndCurrentTool();
    MarkStereoViewsDirty(true, true, true);
    RedrawViews();
}

void CMensuraDoc::OnDeleteAllTins() {
    if (m_tins.empty())
        return;
    EndCurrentTool();
    // The TINs are made visible before the question, so that the user sees what would be deleted.
    m_showTins = 1;
    RedrawViews();
    if (!Confirm(surface_text::kDeleteAllTins, platform::PromptButtons::OkCancel))
        return;
    surface::DeleteAllTins(*this);
    RedrawViews();
}

// ---------------------------------------------------------------- editing

void CMensuraDoc::OnSelectTriangles() {
    ModelHost().ShowTriangleSelection(*this);
}

// Marks triangles by the method, threshold and scope set in the window, measured with the view's
// rotation. It deletes nothing.
void CMensuraDoc::ApplyTriangleSelection(const CSelTriDlg& window) {
    EndCurrentTool();
    // Mode and sub-state are set after EndCurrentTool, which resets both to 0.
    ModelHost().SetToolMode(1);
    ModelHost().SetToolSubState(6);
    m_showTins = 1;
    RedrawViews();
    const int marked = surface::MarkTrianglesForSelection(
        *this, window.m_nMethod, window.Threshold(), window.m_nScope, GetViewRotation());
    // A negative count ends the command without a message or a further redraw; zero means that no
    // triangle met the condition, and is reported.
    if (marked < 0)
        return;
    if (marked == 0)
        surface_text::Show(surface_text::kNoTriangleToDelete);
    RedrawViews();
}

void CMensuraDoc::OnDeleteTriangleByAngle() {
    EndCurrentTool();
    ModelHost().SetToolMode(kDeleteTriangleToolMode);
    RedrawViews();
    // The surface library calls back for the limit: the function shows the value it is given,
    // writes the user's value into it, and returns false on Cancel. The tool mode stays set while
    // this runs and is put back to 0 after it, also when cancelled.
    surface::RunDeleteBorderTriangles(*this, false, [](double& value) {
        CDelLongTriDlg dlg(ModelHost().GetDialogParent());
        dlg.m_dValue = value;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        value = dlg.m_dValue;
        return true;
    });
    ModelHost().SetToolMode(0);
    RedrawViews();
}

void CMensuraDoc::OnDeleteTriangleByLength() {
    EndCurrentTool();
    ModelHost().SetToolMode(kDeleteTriangleToolMode);
    RedrawViews();
    // The same course as for the angle; the true argument and the other dialog make the limit a
    // length.
    surface::RunDeleteBorderTriangles(*this, true, [](double& value) {
        CDelLongTriDlg2 dlg(ModelHost().GetDialogParent());
        dlg.m_dValue = value;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        value = dlg.m_dValue;
        return true;
    });
    ModelHost().SetToolMode(0);
    RedrawViews();
}

void CMensuraDoc::OnTinCut() {
    // The command is a switch: called while cutting is active, it ends the tool without asking.
    if (ModelHost().GetToolMode() == kTinCutToolMode) {
        EndCurrentTool();
        RedrawViews();
        return;
    }
    if (platform::ShowMessage(surface_text::Load(surface_text::kDrawCutLine)) !=
        platform::PromptAnswer::Ok)
        return;
    // Ends the previous tool only after the user has agreed, and before the new mode is set, since
    // it would reset that mode.
    EndCurrentTool();
    ModelHost().SetToolMode(kTinCutToolMode);
    RedrawViews();
}

void CMensuraDoc::OnReverseTriangle() {
    // The tool ends only when something was reversed; otherwise the selection is kept, so the user
    // can go on with it.
    if (surface::ReverseTriangles(*this) > 0)
        EndCurrentTool();
    RedrawViews();
}

void CMensuraDoc::OnOffsetElevation() {
    const surface::CVertexHeights h = surface::GetSelectedVertexHeights(*this);
    // Without selected vertices there is no height range to show, so the command stops before the
    // dialog.
    if (h.count == 0) {
        surface_text::Show(surface_text::kSelectTinVertices);
        return;
    }
    COffsetElevationDlg dlg(ModelHost().GetDialogParent());
    dlg.m_strZmin = FormatHeight("%.4lf", h.zmin);
    dlg.m_strZmax = FormatHeight("%.4lf", h.zmax);
    dlg.m_dValue = 0.0;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // False makes the value an amount to add to the heights, so the preset 0 changes none of them;
    // OnMakeElevationsEven passes true to set one height for all.
    surface::ApplySelectedVertexHeights(*this, false, dlg.m_dValue);
}

void CMensuraDoc::OnMakeElevationsEven() {
    const surface::CVertexHeights h = surface::GetSelectedVertexHeights(*this);
    if (h.count == 0) {
        surface_text::Show(surface_text::kSelectTinVertices);
        return;
    }
    CConstElevationDlg dlg(ModelHost().GetDialogParent());
    // This format always prints six decimals, so the height is rounded first: 12.34567 becomes
    // 12.3457 and shows as 12.345700. The offset dialog shows 12.3457.
    dlg.m_strZmin = FormatHeight("%lf", RoundTo(h.zmin, 4));
    dlg.m_strZmax = FormatHeight("%lf", RoundTo(h.zmax, 4));
    // The mean of the selected heights is offered as the common height.
    dlg.m_dValue = RoundTo(h.mean, 4);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    surface::ApplySelectedVertexHeights(*this, true, dlg.m_dValue);
}

void CMensuraDoc::OnTinRendering() {
    if (m_tins.empty()) {
        surface_text::Show(surface_text::kNoTinCreated);
        return;
    }
    m_tinRendering = m_tinRendering ? 0 : 1;
    MarkDisplayDirty();
    RedrawViews();
}

// ---------------------------------------------------------------- textures

void CMensuraDoc::OnClearTexture() {
    // The clouds' colours are cleared as Texture Mapping gave them.
    if (surface::ClearSelectedTextures(*this, &m_cloudColours))
        EndCurrentTool();
    RedrawViews();
}

void CMensuraDoc::OnClearAllTextures() {
    if (!Confirm(surface_text::kDeleteAllTextures, platform::PromptButtons::OkCancel))
        return;
    surface::ClearAllTextures(*this, &m_cloudColours);
    // Ends the tool whatever was cleared, whereas OnClearTexture keeps it when nothing was.
    EndCurrentTool();
    RedrawViews();
}

bool CMensuraDoc::CopyTextureImages() {
    return surface::CopyTextureImages(*this);
}

// ---------------------------------------------------------------- histories and the save

int CMensuraDoc::SnapshotTins(UndoStep step) {
    // The folder is taken over at the first step and then kept: a later change of the temporary
    // folder is not followed while the history has one.
    if (m_tinHistories.workFolder.empty())
        m_tinHistories.workFolder = m_tinTempFolder;
    return surface::RunTinHistoryStep(m_tinHistories, *this, step);
}

int CMensuraDoc::SnapshotTextures(UndoStep step) {
    // The textures have a history and a folder of their own, so their steps do not mix with those
    // of the TINs.
    if (m_textureHistories.workFolder.empty())
        m_textureHistories.workFolder = m_textureTempFolder;
    return surface::RunTinHistoryStep(m_textureHistories, *this, step);
}

void CMensuraDoc::SetOtherUndoLimits(int limit) {
    // At least one step is kept in each history: a limit of 0 or -3 becomes 1.
    m_tinHistories.limit = std::max(1, limit);
    m_textureHistories.limit = std::max(1, limit);
    m_ptCldSet.SetHistoryLimit(std::max(1, limit));
}

void CMensuraDoc::ClearOtherUndoHistories() {
    m_tinHistories.Clear();
    m_textureHistories.Clear();
    m_ptCldSet.ResetHistoryEntries();
    for (auto& tin : m_tins) {
        // The slots refer to entries of the histories just cleared, so every TIN is set back to
        // having none.
        tin->fileHistorySlot = -1;
        tin->textureHistorySlot = -1;
    }
}

bool CMensuraDoc::SaveTinsThroughHistories() {
    // Every TIN's file is written from the model's data; the histories keep their entries
    // apart from those files, so only their document paths follow.
    if (!SaveTins(ModelFilePath(".tinlist")))
        return false;
    // Reached only after every file was saved; when saving fails the histories stay as they were.
    m_tinHistories.FinishTinFiles(*this);
    return true;
}
