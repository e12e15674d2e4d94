// The layer rules and commands of the model: reserved names, the protected control-point
// layer, the visibility test of the views, the current-layer combo box, Add Layer, Change
// Layer and Layer Setting.
#include <QComboBox>

#include <algorithm>
#include <filesystem>

#include "core/geometry/point_name.h"
#include "core/tin/tin.h"
#include "dialogs/layer_dlgs.h"
#include "dialogs/layer_setting_dlg.h"
#include "exchange/dxf/palette.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "workspace/paths.h"

namespace {

// Passed to SaveUndoState by the two commands that can change points, polylines and TINs in one
// step; adding a layer passes 1 there instead.
constexpr int kAllKinds = 2147483647;
// Values for a TIN's stateCode, written just before an undo step is saved: the first for TINs the
// step may change, the second for those it leaves alone.
constexpr int kTinAffected = 4, kTinUnaffected = 2;

}  // namespace

// The match is exact, case included, and the first layer of that name wins. The -1 for an unknown
// name is relied on by the callers: they test it to tell free names from taken ones, and
// FillLayerCombo hands it on as "no selection".
int CMensuraDoc::FindLayerIndex(const std::string& name) const {
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// True means the name may be used. An empty name is refused without a message even when
// showMessage is set, so a caller that wants to explain that case must do so itself.
bool CMensuraDoc::CheckReservedLayerName(const std::string& name, bool showMessage) const {
    if (name.empty())
        return false;
    const auto& reserved = GetSettings().reservedLayerNames;
    if (std::find(reserved.begin(), reserved.end(), name) == reserved.end())
        return true;
    if (showMessage) {
        // The message ends with the whole reserved list, each name quoted: "A" and "B" would add
        // 'A' 'B' to the text.
        std::string text = CommandText(model_text::kReservedLayers);
        for (const std::string& each : reserved)
            text += platform::FillMessage("'%s' ", each);
        platform::ShowMessage(text);
    }
    return false;
}

// True means the name is not the control-point layer's. As with the reserved names, an empty name
// gives false and no message.
bool CMensuraDoc::CheckNotControlPointLayer(const std::string& name, bool showMessage) const {
    if (name.empty())
        return false;
    if (name != m_controlPointLayer)
        return true;
    if (showMessage)
        platform::ShowMessage(
            platform::FillMessage(CommandText(model_text::kLayerIsControlPoints), name));
    return false;
}

// ---------------------------------------------------------------- the current-layer combo

void CMensuraDoc::FillLayerCombo() {
    // The combo belongs to the program and not to one model, so a station model must not replace
    // the layers listed there with its own.
    if (m_stationModel)
        return;
    QWidget* widget = ModelHost().GetLayerCombo();
    if (!widget)
        return;
    platform::ComboBox combo(widget);
    combo.ResetContent();
    for (const CLayer& layer : m_layers)
        combo.AddString(layer.name);
    // The entries go in by m_layers order and the selection is that list's index, so this holds
    // only while the combo keeps insertion order.
    combo.SetCurSel(FindLayerIndex(m_currentLayer));
}

void CMensuraDoc::OnLayerComboChanged() {
    QWidget* widget = ModelHost().GetLayerCombo();
    if (!widget)
        return;
    platform::ComboBox combo(widget);
    const int selected = combo.GetCurSel();
    // No valid entry is chosen, so the model stays as it is and the combo is set back to the
    // current layer. This search ignores case, unlike FindLayerIndex, and the first match is
    // taken.
    if (selected < 0 || selected >= static_cast<int>(m_layers.size())) {
        const std::string current = platform::MakeLower(m_currentLayer);
        for (int i = 0; i < combo.GetCount(); ++i) {
            if (platform::MakeLower(combo.GetLBText(i)) == current) {
                combo.SetCurSel(i);
                break;
            }
        }
        return;
    }
    const std::string text = combo.GetLBText(selected);
    if (CheckReservedLayerName(text, true)) {
        m_currentLayer = text;
        UpdateAllViews(nullptr);
        return;
    }
    // A reserved name was picked and already reported; the combo goes back to the layer that is
    // still current.
    combo.SetCurSel(combo.FindStringExact(-1, m_currentLayer));
}

// ---------------------------------------------------------------- Add Layer

std::string CMensuraDoc::ProposeLayerName() const {
    // The search starts at the last layer's name, or at "0" when there are no layers or that name
    // is reserved or empty. With no layers "0" is free and is returned at once.
    std::string name = "0";
    if (!m_layers.empty()) {
        name = m_layers.back().name;
        if (!CheckReservedLayerName(name, false))
            name = "0";
    }
    while (FindLayerIndex(name) >= 0) {
        const std::string next = IncrementName(name);
        // IncrementName may hand back the same name; without this exit the loop would never end.
        // The result can then be a name already in use, and later steps are not tested against the
        // reserved names, so OnAddLayer checks both again.
        if (next == name)
            break;
        name = next;
    }
    return name;
}

void CMensuraDoc::OnAddLayer() {
    CLayer layer;
    layer.name = ProposeLayerName();
    layer.lineType = "CONTINUOUS";
    CLayerInfoDialog dlg(ModelHost().GetDialogParent());
    dlg.SetLayer(layer);
    dlg.SetEnables(1, 1, 1, 1, 1);
    // The dialog reopens until the name is accepted or the user cancels. Each refusal puts the
    // entered layer back first, so the user corrects the entry and does not start over.
    while (dlg.DoModal() == platform::kIdOk) {
        dlg.GetLayer(layer);
        if (!CheckReservedLayerName(layer.name, true)) {
            dlg.SetLayer(layer);
            continue;
        }
        if (FindLayerIndex(layer.name) >= 0) {
            platform::ShowMessage(CommandText(model_text::kSameLayer));
            dlg.SetLayer(layer);
            continue;
        }
        // The undo step is saved before the list changes, so that it holds the state without the
        // new layer. If saving fails, the command ends with nothing added.
        if (SaveUndoState(true, 1, {})) {
            m_layers.push_back(layer);
            m_currentLayer = layer.name;
            SetModifiedFlag(true);
            FillLayerCombo();
            UpdateAllViews(nullptr);
        }
        return;
    }
}

// ---------------------------------------------------------------- Change Layer

void CMensuraDoc::OnChangeLayer() {
    // Points, polylines and TINs count as the selection here, the same three kinds
    // MoveSelectionToLayer moves.
    int count = 0;
    for (const CXYZ& p : m_points)
        count += p.selected ? 1 : 0;
    for (const CPolyline& l : m_polylines)
        count += l.selected ? 1 : 0;
    for (const auto& tin : m_tins)
        count += tin->selected ? 1 : 0;
    if (count == 0) {
        platform::ShowMessage(CommandText(model_text::kSelectDataAndRetry));
        return;
    }
    CSetDataLayerDlg dlg(ModelHost().GetDialogParent());
    std::string target;
    // Confirming with a blank layer name shows the dialog again; cancelling is the way out without
    // a target.
    for (;;) {
        dlg.SetLayers(&m_layers, m_currentLayer);
        if (dlg.DoModal() != platform::kIdOk)
            return;
        target = platform::Trim(dlg.GetSelectedLayerName());
        if (!target.empty())
            break;
    }
    // The dialog was given a pointer to the model's own layer list, so the combo is refilled even
    // when the move below is refused.
    FillLayerCombo();
    if (MoveSelectionToLayer(target)) {
        SetModifiedFlag(true);
        Invalidate3DViewData();
        EndCurrentTool();
        ModelHost().MarkStereoViewsDirty(true, true, true);
        RefreshAllViews(nullptr, 0, nullptr);
    }
}

// Tells whether moving the selection would put two points of one name on the target layer. It
// compares each moving point with the others, so the cost grows with selected points times all
// points. The first clash is reported and ends the search; unnamed points never clash.
bool CMensuraDoc::HasPointNameClash(const std::string& layer) const {
    for (size_t i = 0; i < m_points.size(); ++i) {
        const CXYZ& p = m_points[i];
        if (!p.selected || p.name.empty() || p.layer == layer)
            continue;
        for (size_t j = 0; j < m_points.size(); ++j) {
            const CXYZ& q = m_points[j];
            // A rival is a point already on the target or one that moves there too. Selected
            // points "P1" on layer A and "P1" on layer B clash when both go to C, though C holds
            // no "P1" yet.
            if (j == i || q.name.empty() || !(q.selected || q.layer == layer))
                continue;
            if (q.name == p.name) {
                platform::ShowMessage(
                    platform::FillMessage(CommandText(model_text::kPointOverlapped), p.name));
                return true;
            }
        }
    }
    return false;
}

bool CMensuraDoc::MoveSelectionToLayer(const std::string& layer) {
    // Clashes are looked for before anything is touched, so a refused move leaves neither an undo
    // step nor changed data.
    if (HasPointNameClash(layer))
        return false;
    for (auto& tin : m_tins)
        tin->stateCode = tin->selected ? kTinAffected : kTinUnaffected;
    if (!SaveUndoState(true, kAllKinds, {}))
        return false;
    for (CXYZ& p : m_points)
        if (p.selected)
            p.layer = layer;
    for (CPolyline& l : m_polylines)
        if (l.selected)
            l.layer = layer;
    for (auto& tin : m_tins) {
        if (!tin->selected)
            continue;
        // The old name is kept because the texture file is named after the TIN: once the TIN takes
        // a name made from its new layer, the file has to follow or it would no longer be found.
        const std::string old = tin->name;
        tin->layer = layer;
        tin->name = MakeUniqueTinName(layer);
        RenameTextureFile(old, tin->name);
    }
    return true;
}

// ---------------------------------------------------------------- Layer Setting

void CMensuraDoc::OnLayerSetting() {
    EndCurrentTool();
    InvalidateViews();
    CLayerDialog dlg(ModelHost().GetDialogParent());
    // The dialog edits copies of the layers and the current layer name, which come back into the
    // model after OK and a saved undo step.
    dlg.m_layers = m_layers;
    dlg.m_strCurrentLayer = m_currentLayer;
    dlg.m_reservedNames = GetSettings().reservedLayerNames;
    dlg.m_pPoints = &m_points;
    // A layer counts as used when a point, polyline or TIN lies on it, or a point cloud bears its
    // name. The function captures this model, which outlives the modal dialog.
    dlg.m_isLayerUsed = [this](const std::string& name) {
        return std::any_of(m_points.begin(), m_points.end(),
                           [&](const CXYZ& p) { return p.layer == name; }) ||
               std::any_of(m_polylines.begin(), m_polylines.end(),
                           [&](const CPolyline& l) { return l.layer == name; }) ||
               std::any_of(m_tins.begin(), m_tins.end(),
                           [&](const std::unique_ptr<CTin>& t) { return t->layer == name; }) ||
               CloudOnLayer(name) >= 0;
    };
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // Renames and deletions can reach any TIN, so all are marked, not just the selected ones as in
    // MoveSelectionToLayer.
    for (auto& tin : m_tins)
        tin->stateCode = kTinAffected;
    if (!SaveUndoState(true, kAllKinds, {}))
        return;
    m_currentLayer = dlg.m_strCurrentLayer;
    m_layers = dlg.m_layers;
    ApplyLayerSetting(dlg.m_renamed, dlg.m_deleted);
    SetModifiedFlag(true);
    Invalidate3DViewData();
    FillLayerCombo();
    ModelHost().MarkStereoViewsDirty(true, true, true);
    RefreshAllViews(nullptr, 0, nullptr);
}

// Gives the index of the first cloud with that name, or -1; index 0 is a hit, so test for >= 0.
std::int32_t CMensuraDoc::CloudOnLayer(const std::string& layer) {
    for (std::int32_t c = 0; c < m_ptCldSet.GetCloudCount(); ++c)
        if (m_ptCldSet.GetCloud(c).GetName() == layer)
            return c;
    return -1;
}

// Brings the data into line with a layer list the caller has already replaced. Renames come before
// deletions, so the deleted names are compared with the layers as they stand after renaming. The
// caller must have saved the undo step first.
void CMensuraDoc::ApplyLayerSetting(const std::vector<std::pair<std::string, std::string>>& renamed,
                                    const std::vector<std::string>& deleted) {
    for (const auto& [from, to] : renamed) {
        for (CXYZ& p : m_points)
            if (p.layer == from)
                p.layer = to;
        for (CPolyline& l : m_polylines)
            if (l.layer == from)
                l.layer = to;
        for (auto& tin : m_tins) {
            if (tin->layer != from)
                continue;
            const std::string old = tin->name;
            tin->layer = to;
            tin->name = MakeUniqueTinName(to);
            RenameTextureFile(old, tin->name);
        }
    }
    // A point cloud's name is its layer.
    for (const auto& [from, to] : renamed)
        for (std::int32_t c = 0; c < m_ptCldSet.GetCloudCount(); ++c)
            if (m_ptCldSet.GetCloud(c).GetName() == from)
                m_ptCldSet.GetCloud(c).SetName(to);
    // The indices are gathered first and removed in one call, because removing clouds inside the
    // loop would shift the indices still to be visited.
    std::vector<std::int32_t> goneClouds;
    for (std::int32_t c = 0; c < m_ptCldSet.GetCloudCount(); ++c)
        if (std::find(deleted.begin(), deleted.end(), m_ptCldSet.GetCloud(c).GetName()) !=
            deleted.end())
            goneClouds.push_back(c);
    if (!goneClouds.empty())
        m_ptCldSet.RemoveClouds(goneClouds, m_undoOff == 0);
    for (const std::string& layer : deleted) {
        std::erase_if(m_points, [&](const CXYZ& p) { return p.layer == layer; });
        std::erase_if(m_polylines, [&](const CPolyline& l) { return l.layer == layer; });
        // The texture file is deleted inside the test, while the TIN and its name still exist;
        // erase_if runs the test once for each TIN.
        std::erase_if(m_tins, [&](const std::unique_ptr<CTin>& tin) {
            if (tin->layer != layer)
                return false;
            DeleteTextureFile(tin->name);
            return true;
        });
    }
}

std::string CMensuraDoc::TextureFilePath(const std::string& tinName) const {
    // Only a plain name keeps the texture inside the model's texture folder.
    if (m_textureTempFolder.empty() || !IsPlainFileName(tinName + ".jpg"))
        return {};
    // The folder must already end in a separator, since none is added: "t/" and TIN "A" give
    // "t/A.jpg". Callers take an empty result as "no file to handle".
    return m_textureTempFolder + tinName + ".jpg";
}

// Does nothing when the TIN has no texture file. A rename replaces a file already at the new path,
// so callers pass a name from MakeUniqueTinName. Failure goes into the error code instead of
// throwing, and the layer change carries on.
void CMensuraDoc::RenameTextureFile(const std::string& oldName, const std::string& newName) {
    const std::string from = TextureFilePath(oldName), to = TextureFilePath(newName);
    std::error_code error;
    if (!from.empty() && !to.empty() && platform::PathExists(from))
        std::filesystem::rename(from, to, error);
}

void CMensuraDoc::DeleteTextureFile(const std::string& tinName) {
    const std::string path = TextureFilePath(tinName);
    std::error_code error;
    if (!path.empty())
        std::filesystem::remove(path, error);
}

// ---------------------------------------------------------------- visibility

bool CMensuraDoc::IsEditLocked() const {
    return ModelHost().IsCameraViewLocked(*this);
}

// Data shows only if its station exists and is visible and its layer exists and is on. With
// refuseLocked, a locked camera view hides everything.
bool CMensuraDoc::IsLayerShown(const std::string& layer, int station, bool refuseLocked,
                               int* index) const {
    if (refuseLocked && IsEditLocked())
        return false;
    const CStation* s = const_cast<CStationList&>(m_stations).GetStation(station);
    if (!s || !s->visible)
        return false;
    const int found = FindLayerIndex(layer);
    if (found < 0)
        return false;
    // The index is written before the on/off test, so a caller can receive it for a layer that is
    // switched off, along with a false result.
    if (index)
        *index = found;
    return m_layers[static_cast<size_t>(found)].on == 1;
}

// Colour and width are optional outputs; both stay untouched when the result is false. The layer
// stores a palette index, which is turned into a colour here.
bool CMensuraDoc::GetLayerDrawInfo(const std::string& layer, int station, bool refuseLocked,
                                   unsigned* colour, int* width) const {
    int index = -1;
    if (!IsLayerShown(layer, station, refuseLocked, &index))
        return false;
    const CLayer& l = m_layers[static_cast<size_t>(index)];
    if (colour)
        *colour = GetPaletteColor(l.colour);
    if (width)
        *width = l.width;
    return true;
}
