// The stereo window's horizontal and vertical polylines, the surfaces and boxes made from a
// measured polygon with their textures, and the surface measured over several pairs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "core/tin/tin.h"
#include "dialogs/image_selection_dlgs.h"
#include "dialogs/stereo_dlgs.h"
#include "image/raster/dib_list.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "orientation/camera/image.h"
#include "orientation/state/orientation.h"
#include "platform/base/prompt.h"
#include "stereo/stereo_doc.h"
#include "stereo/stereo_texts.h"

namespace {

// Draws polylines at a fixed elevation or in a vertical plane, and turns a selected measuring
// polygon into a TIN, from the open pair or from several pairs. The surface commands share one
// course: find the area, end the tools, ask for settings until they are acceptable, save an undo
// state, replace the layer's TINs, texture the new one and show it. Settings accepted in a dialog
// are kept in the model as the next defaults. The snapshot has to be saved before the old TINs
// leave the model, and the new TIN must be in the model before it is textured by its index.
constexpr int kLineTool = 8, kHorizontalTool = 9, kVerticalTool = 10;
// The parts are bits added together, giving 41 here and 45 below, where 4 adds the polylines.
constexpr int kUndoLayersTinsTextures = 1 + 8 + 32;
constexpr int kUndoLayersPolylinesTinsTextures = 1 + 4 + 8 + 32;

platform::PromptAnswer Ask(const std::string& text, platform::PromptButtons buttons) {
    return platform::ShowMessage(text, {}, buttons);
}

bool HasTinInLayer(const CMensuraDoc& model, const std::string& layer) {
    return std::any_of(model.m_tins.begin(), model.m_tins.end(),
                       [&](const auto& t) { return t->layer == layer; });
}

}  // namespace

// ---------------------------------------------------------------- polyline tools

void CStereoDoc::ContinuePolylineTool(int tool) {
    if (!m_pModelDoc)
        return;
    // The selected polyline is taken up first and the tool mode set afterwards. Clearing the
    // elevation flag keeps a height fixed for an earlier line from being carried into this one.
    m_pModelDoc->ContinueSelectedPolyline();
    ModelHost().SetToolMode(tool);
    m_bHorzElevationSet = 0;
    RedrawBothViews();
}

bool CStereoDoc::HasSelectedPolyline() const {
    return m_pModelDoc &&
           std::any_of(m_pModelDoc->m_polylines.begin(), m_pModelDoc->m_polylines.end(),
                       [](const CPolyline& p) { return p.selected != 0; });
}

void CStereoDoc::StartFixedPolyline(int tool) {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    EndTools();
    // Read before the polyline is connected, so the test below compares with the state from before
    // the command.
    const bool shownBefore = m_bShowPolylines != 0;
    if (!model->ConnectPolyline(tool, m_pLeftView))
        return;
    // If polylines were hidden in the stereo window or in the model, they are switched on in both,
    // since the new line would otherwise be drawn unseen. The 3D data are invalidated only in that
    // case.
    if (!shownBefore || model->m_showPolylines == 0) {
        m_bShowPolylines = 1;
        model->m_showPolylines = 1;
        model->Invalidate3DViewData();
    }
    RedrawBothViews();
}

void CStereoDoc::OnHorizontalPolyline() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    CModelHost& host = ModelHost();
    const int tool = host.GetToolMode();
    // A line being drawn with another polyline tool goes on in the same polyline, with just the
    // mode changed. Its horizontal elevation counts as not yet set.
    if ((tool == kLineTool || tool == kVerticalTool) && model->IsCurrentPolylineValid()) {
        host.SetToolMode(kHorizontalTool);
        m_bHorzElevationSet = 0;
        return;
    }
    // Choosing the command while its own tool is on finishes the line as an open one and ends the
    // tool.
    if (tool == kHorizontalTool) {
        FinishPolylineOpen();
        model->EndPolylineDrawing();
        model->EndCurrentTool();
        RedrawBothViews();
        return;
    }
    // A selected polyline is continued without asking for an elevation.
    if (HasSelectedPolyline()) {
        ContinuePolylineTool(kHorizontalTool);
        return;
    }
    // Rounded to six decimals for the dialog, so 12.3456789 is offered as 12.345679.
    double elevation = std::round(m_horzRef.z * 1e6) / 1e6;
    int source = m_nHorzSource;
    if (!AskHorizontalElevation(elevation, source)) {
        model->EndCurrentTool();
        return;
    }
    // Stored only after OK, so a cancelled dialog leaves the last elevation and source as they
    // were.
    m_horzRef.z = elevation;
    m_nHorzSource = source;
    StartFixedPolyline(kHorizontalTool);
    // The typed elevation holds from the first vertex; a measured one from the first click.
    m_bHorzElevationSet = source == 1 ? 1 : 0;
}

void CStereoDoc::OnVerticalPolyline() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    CModelHost& host = ModelHost();
    const int tool = host.GetToolMode();
    // Changing over from another polyline tool needs no dialog, because the vertical tool takes no
    // elevation from the user.
    if (tool == kLineTool || tool == kHorizontalTool) {
        host.SetToolMode(kVerticalTool);
        return;
    }
    if (tool == kVerticalTool) {
        FinishPolylineOpen();
        model->EndPolylineDrawing();
        model->EndCurrentTool();
        RedrawBothViews();
        return;
    }
    if (HasSelectedPolyline()) {
        ContinuePolylineTool(kVerticalTool);
        return;
    }
    StartFixedPolyline(kVerticalTool);
}

bool CStereoDoc::AskHorizontalElevation(double& elevation, int& source) {
    CHorzPolylineDlg dlg;
    dlg.m_dZ = elevation;
    dlg.m_nSource = source;
    // On Cancel the caller's two values stay untouched.
    if (dlg.DoModal() != platform::kIdOk)
        return false;
    elevation = dlg.m_dZ;
    source = dlg.m_nSource;
    return true;
}

// ---------------------------------------------------------------- surfaces and boxes

int CStereoDoc::AskPolygonSurfaceSettings(CSurfaceSettings& settings) {
    if (!m_pModelDoc)
        return 0;
    CPolyToFaceDlg dlg;
    dlg.SetLayers(&m_pModelDoc->m_layers, settings.layer);
    dlg.m_dInterval = settings.meshInterval;
    dlg.m_bTextureMapping = settings.textureMapping;
    dlg.m_nTextureImage = settings.textureSource;
    dlg.m_bBreakline = settings.breakLines;
    dlg.m_bMeshDivision = settings.meshDivision;
    dlg.m_bMedian = settings.median;
    dlg.m_bMean = settings.mean;
    if (dlg.DoModal() != platform::kIdOk)
        return 0;
    settings.layer = dlg.GetLayerName();
    settings.meshInterval = dlg.m_dInterval;
    settings.textureMapping = dlg.m_bTextureMapping;
    // A negative index, meaning no choice in the dialog, becomes 0, the left image.
    settings.textureSource = dlg.m_nTextureImage < 0 ? 0 : dlg.m_nTextureImage;
    settings.breakLines = dlg.m_bBreakline;
    settings.meshDivision = dlg.m_bMeshDivision;
    settings.median = dlg.m_bMedian;
    settings.mean = dlg.m_bMean;
    return 1;
}

void CStereoDoc::OnCreateSurface() {
    BuildPolygonSurface(false, 0.0);
    UpdateAllViews(nullptr, 0, nullptr);
}

void CStereoDoc::OnHeightPicked(double elevation) {
    // The flag is cleared before the box is built, so the pick is over even if the settings dialog
    // is cancelled afterwards.
    m_bCreateBox = 0;
    BuildPolygonSurface(true, elevation);
    UpdateAllViews(nullptr, 0, nullptr);
}

// Shared by Create Surface and Create Box; base is used only for a box. It returns false when
// there is no area, the user cancels, or a step fails. The existing TINs are not touched until the
// new one is complete and the undo state is saved.
bool CStereoDoc::BuildPolygonSurface(bool box, double base) {
    if (!m_pModelDoc || !m_pOrientation)
        return false;
    CMensuraDoc& model = *m_pModelDoc;
    const int area = GetSelectedAreaPolyline();
    if (area < 0) {
        stereo_text::Show(stereo_text::kSelectPolylineRetry);
        return false;
    }
    EndTools();
    const CPolyline& outline = model.m_polylines[static_cast<size_t>(area)];
    // A default spacing is derived from the outline only when the model holds no positive one, so
    // an interval the user accepted earlier is offered again.
    if (!(model.m_surfaceMeasureValue > 0.0)) {
        double interval = 0.0;
        if (GetDefaultMeshInterval(outline, 50, interval))
            model.m_surfaceMeasureValue = interval;
    }
    CSurfaceSettings settings;
    settings.layer = outline.layer;
    settings.meshInterval = model.m_surfaceMeasureValue;
    settings.textureMapping = model.m_surfaceMeasureFlags[2];
    settings.textureSource = 0;
    settings.breakLines = settings.meshDivision = settings.median = settings.mean = 0;
    std::vector<std::unique_ptr<CTin>> replaced;
    // A refused layer, or No to the question below, shows the dialog again with the settings just
    // entered. Cancel in either place leaves the model's TINs alone.
    for (;;) {
        if (!AskPolygonSurfaceSettings(settings))
            return false;
        if (!model.CheckNotControlPointLayer(settings.layer, true) ||
            !model.CheckReservedLayerName(settings.layer, true))
            continue;
        // A layer without TINs needs no question, since nothing would be replaced.
        if (!HasTinInLayer(model, settings.layer))
            break;
        const platform::PromptAnswer answer =
            Ask(platform::FillMessage(stereo_text::Load(stereo_text::kTinExistsInLayer),
                                      settings.layer),
                platform::PromptButtons::YesNoCancel);
        if (answer == platform::PromptAnswer::Cancel)
            return false;
        if (answer == platform::PromptAnswer::Yes)
            break;
    }
    model.m_surfaceMeasureValue = settings.meshInterval;
    model.m_surfaceMeasureFlags[0] = settings.breakLines;
    model.m_surfaceMeasureFlags[2] = settings.textureMapping;
    // The surface is built apart from the model, so a failure here or in closing the box returns
    // with the old TINs still in place.
    CTin tin;
    if (!BuildAreaSurface(area, settings, tin))
        return false;
    if (box && !tin.CloseToLevel(base))
        return false;
    // The snapshot holds the layer's old TINs, so that an undo brings them back.
    for (auto& t : model.m_tins)
        t->stateCode = t->layer == settings.layer ? 4 : 2;
    if (!model.SaveUndoState(true, kUndoLayersTinsTextures, ""))
        return false;
    // Every TIN of the chosen layer goes, not just one, which is what the user agreed to above.
    model.m_tins.erase(std::remove_if(model.m_tins.begin(), model.m_tins.end(),
                                      [&](const auto& t) { return t->layer == settings.layer; }),
                       model.m_tins.end());
    model.SetModifiedFlag(true);
    tin.layer = settings.layer;
    tin.name = MakeUniqueTinName(model, settings.layer);
    model.m_tins.push_back(std::make_unique<CTin>(tin));
    // The new TIN was appended, so it is the last one; MakeSurfaceTexture addresses it by this
    // index.
    const int index = static_cast<int>(model.m_tins.size()) - 1;
    if (settings.textureMapping) {
        std::vector<int> flags;
        // Source 0 takes the left image, 1 the right, and 2 combines the images of several pairs.
        // Only the last needs flags, which are chosen here for this TIN; otherwise they stay
        // empty.
        if (settings.textureSource == 2)
            SelectPairsForTin(index, flags);
        MakeSurfaceTexture(index, settings.textureSource == 1, settings.textureSource == 2, flags);
    }
    FinishSurfaceCommand(settings.layer);
    return true;
}

// Without combine, one image of the open pair gives the texture and flags is ignored. With
// combine, flags has one entry per model pair, and right only decides which image of the open pair
// sets the viewing direction.
bool CStereoDoc::MakeSurfaceTexture(int tin, bool right, bool combine,
                                    const std::vector<int>& flags) {
    if (!m_pModelDoc || tin < 0 || tin >= static_cast<int>(m_pModelDoc->m_tins.size()))
        return false;
    CMensuraDoc& model = *m_pModelDoc;
    if (!combine) {
        const bool ok = MakeSideTexture(tin, right ? 1 : 0);
        if (ok)
            model.InvalidateGLViewData();
        model.ClearSelection();
        return ok;
    }
    // The images of the flagged pairs rendered from the direction of the open pair's image
    // on that side.
    CImage image;
    const int side = right ? 1 : 0;
    // The image is looked up by the name stored with the open pair's relative orientation, so the
    // right pair has to be open when this is called.
    const int index = m_pOrientation ? m_pOrientation->FindImage(m_relOri.imageNames[side]) : -1;
    if (index < 0 || !m_pOrientation->GetImage(index, image))
        return false;
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    const CWPK angles(image.angles.omega * kDegrees, image.angles.phi * kDegrees,
                      image.angles.kappa * kDegrees);
    CDibList& images = model.m_imageList;
    // An earlier selection is dropped first; left in place, its images would be mixed with those
    // of the flagged pairs.
    images.ClearSelection();
    for (size_t p = 0;
         p < flags.size() && p < model.m_pairLeftNames.size() && p < model.m_pairRightNames.size();
         ++p) {
        if (flags[p] == 0)
            continue;
        for (const std::string* name : {&model.m_pairLeftNames[p], &model.m_pairRightNames[p]})
            if (const int at = images.FindByFileNameNoCase(*name); at >= 0)
                images.Select(at, 1);
    }
    // The texture goes to this TIN only.
    for (auto& t : model.m_tins)
        t->selected = 0;
    model.m_tins[static_cast<size_t>(tin)]->selected = 1;
    const int done = model.MapTextures(angles, 0);
    // The image selection served this run only and is cleared whether or not the mapping
    // succeeded.
    images.ClearSelection();
    return done != 0;
}

// Callers have already tested m_pModelDoc, which is used here without a check.
void CStereoDoc::FinishSurfaceCommand(const std::string& layer) {
    CMensuraDoc& model = *m_pModelDoc;
    model.ClearSelection();
    // The layer is switched on along with the TIN display; with either one off, the new surface
    // would stay hidden.
    if (CLayer* l = model.FindLayer(layer))
        l->on = 1;
    m_bShowTins = 1;
    RedrawBothViews();
    model.Invalidate3DViewData();
    model.InvalidateGLViewData();
    model.RefreshAllViews(nullptr, 0, nullptr);
    model.SetModifiedFlag(true);
}

// ---------------------------------------------------------------- several pairs

namespace {

// "Select Pair" over the offered pairs (`offered`, named as in `names`, one per model pair):
// each pair's thumbnail joined from its two images' thumbnails, the pairs chosen now
// selected; false when cancelled.
bool ChoosePairsByThumbnail(const CModelData& model, const std::vector<std::string>& names,
                            const std::vector<std::string>& offered, std::vector<int>& chosen) {
    CSelectPairDlg dlg;
    dlg.m_bMultiple = true;
    CDibList& tiles = dlg.m_strip.m_tiles;
    for (size_t k = 0; k < offered.size(); ++k) {
        // The dialog passes names rather than pair numbers, so the number is recovered by
        // searching the full list. If two pairs have the same name, the first is found.
        const auto at = std::find(names.begin(), names.end(), offered[k]);
        const size_t pair = static_cast<size_t>(at - names.begin());
        const CDibEx* left = nullptr;
        const CDibEx* right = nullptr;
        if (at != names.end() && pair < model.m_pairLeftNames.size() &&
            pair < model.m_pairRightNames.size()) {
            left = model.m_imageList.GetTile(
                model.m_imageList.FindByFileNameNoCase(model.m_pairLeftNames[pair]));
            right = model.m_imageList.GetTile(
                model.m_imageList.FindByFileNameNoCase(model.m_pairRightNames[pair]));
        }
        CDib thumbnail;
        // One pair without a thumbnail ends the whole choice. Skipping it would shift the later
        // tiles, while the code below takes tile k to be offered pair k.
        if (!MakeStereoThumbnail(left, right, CThumbnailStrip::kThumbWidth,
                                 CThumbnailStrip::kThumbHeight, thumbnail))
            return false;
        tiles.AddTile(thumbnail, offered[k]);
        if (k < chosen.size() && chosen[k] != 0)
            tiles.Select(static_cast<int>(k), 1);
    }
    if (dlg.DoModal() != platform::kIdOk)
        return false;
    // Written only after OK, so Cancel keeps the earlier choice. The entries become plain 1 or 0.
    for (size_t k = 0; k < chosen.size(); ++k)
        chosen[k] = tiles.IsSelected(static_cast<int>(k)) != 0 ? 1 : 0;
    return true;
}

}  // namespace

bool CStereoDoc::AskBatchSurfaceSettings(CSurfaceSettings& settings, std::vector<int>& flags) {
    return RunSurfaceMeasurementDialog(settings, &flags);
}

// A null flags means a run over one pair, and the dialog then gets no pair list. The settings are
// written back only on OK.
bool CStereoDoc::RunSurfaceMeasurementDialog(CSurfaceSettings& settings, std::vector<int>* flags) {
    if (!m_pModelDoc)
        return false;
    CSetDsmDlg dlg;
    dlg.SetLayers(&m_pModelDoc->m_layers, settings.layer);
    dlg.m_dMeshInterval = settings.meshInterval;
    dlg.m_bBreakline = settings.breakLines;
    dlg.m_bFitOutline = settings.fitOutline;
    dlg.m_bTextureMapping = settings.textureMapping;
    dlg.m_bMedian = settings.median;
    dlg.m_bMean = settings.mean;
    dlg.m_nTextureImage = settings.textureSource;
    // Declared outside the branch because the dialog and its callback refer to this list while
    // DoModal runs.
    std::vector<std::string> names;
    if (flags) {
        const CModelData& model = *m_pModelDoc;
        // One name is made per left image, even where the right one is missing, so that position i
        // in the list remains pair i.
        for (size_t i = 0; i < model.m_pairLeftNames.size(); ++i)
            names.push_back(model.m_pairLeftNames[i] + "-" +
                            (i < model.m_pairRightNames.size() ? model.m_pairRightNames[i] : ""));
        dlg.SetPairs(&names, flags);
        const CModelData* data = m_pModelDoc;
        dlg.m_selectPairs = [data, &names](const std::vector<std::string>& offered,
                                           std::vector<int>& chosen) {
            return ChoosePairsByThumbnail(*data, names, offered, chosen);
        };
    }
    if (dlg.DoModal() != platform::kIdOk)
        return false;
    settings.layer = dlg.GetLayerName();
    settings.meshInterval = dlg.m_dMeshInterval;
    settings.breakLines = dlg.m_bBreakline;
    settings.fitOutline = dlg.m_bFitOutline;
    settings.textureMapping = dlg.m_bTextureMapping;
    settings.median = dlg.m_bMedian;
    settings.mean = dlg.m_bMean;
    settings.textureSource = dlg.m_nTextureImage < 0 ? 0 : dlg.m_nTextureImage;
    return true;
}

// flags needs one entry per pair of the model, or nothing happens. It is a copy, so what the
// dialog changes in it does not reach the caller.
void CStereoDoc::MeasureSurfaceMultiPair(std::vector<int> flags) {
    if (!m_pModelDoc || !m_pOrientation || static_cast<int>(flags.size()) != PairCount())
        return;
    CMensuraDoc& model = *m_pModelDoc;
    // The run may leave another pair open, so the number is kept for returning to it.
    const int remembered = m_nPair;
    const int area = GetSelectedAreaPolyline();
    if (area < 0) {
        stereo_text::Show(stereo_text::kSelectMeasuringArea);
        return;
    }
    EndTools();
    if (!(model.m_surfaceMeasureValue > 0.0)) {
        double interval = 0.0;
        if (GetDefaultMeshInterval(model.m_polylines[static_cast<size_t>(area)], 50, interval))
            model.m_surfaceMeasureValue = interval;
    }
    CSurfaceSettings settings;
    settings.layer = model.m_polylines[static_cast<size_t>(area)].layer;
    settings.meshInterval = model.m_surfaceMeasureValue;
    settings.breakLines = model.m_surfaceMeasureFlags[0];
    settings.fitOutline = model.m_surfaceMeasureFlags[1];
    settings.textureMapping = model.m_surfaceMeasureFlags[2];
    settings.median = model.m_surfaceMeasureFlags[3];
    settings.mean = model.m_surfaceMeasureFlags[4];
    // The combined texture is offered first, as the surface comes from several pairs.
    settings.textureSource = 2;
    for (;;) {
        if (!AskBatchSurfaceSettings(settings, flags))
            return;
        if (!model.CheckNotControlPointLayer(settings.layer, true) ||
            !model.CheckReservedLayerName(settings.layer, true))
            continue;
        // Zero, negative and NaN spacings are refused, and the dialog opens again with the other
        // entries kept.
        if (!(settings.meshInterval > 0.0)) {
            stereo_text::Show(stereo_text::kGridIntervalIncorrect);
            continue;
        }
        if (std::none_of(flags.begin(), flags.end(), [](int f) { return f != 0; })) {
            stereo_text::Show(stereo_text::kNoPairIsSelected);
            continue;
        }
        // The question appears only if the layer already has a TIN. Any answer but Yes goes back
        // to the dialog, where another layer can be chosen.
        if (HasTinInLayer(model, settings.layer) &&
            Ask(platform::FillMessage(stereo_text::Load(stereo_text::kTinExistsInLayer),
                                      settings.layer),
                platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
            continue;
        break;
    }
    // The layer's TINs leave the model only once the snapshot holds them, and come back when
    // the run stores nothing: a cancelled or failed run leaves the model as it was.
    for (auto& t : model.m_tins)
        t->stateCode = 4;
    if (!model.SaveUndoState(true, kUndoLayersPolylinesTinsTextures, ""))
        return;
    std::vector<std::pair<size_t, std::unique_ptr<CTin>>> removed;
    // Moving a TIN out leaves a null in its place, so the positions noted here remain those of the
    // full list. The nulls are erased afterwards in one go.
    for (size_t i = 0; i < model.m_tins.size(); ++i) {
        if (model.m_tins[i]->layer == settings.layer)
            removed.emplace_back(i, std::move(model.m_tins[i]));
    }
    model.m_tins.erase(std::remove(model.m_tins.begin(), model.m_tins.end(), nullptr),
                       model.m_tins.end());
    // Inserting in ascending order makes each noted position valid again. With A, B, C, D and B
    // and D removed, A, C becomes A, B, C by inserting at 1, then A, B, C, D by inserting at 3.
    const auto restore = [&] {
        for (auto& [at, tin] : removed)
            model.m_tins.insert(model.m_tins.begin() + static_cast<std::ptrdiff_t>(at),
                                std::move(tin));
    };
    model.m_surfaceMeasureValue = settings.meshInterval;
    // The order matches the reading of flags 0 to 4 above, so the next run starts with these
    // choices.
    model.m_surfaceMeasureFlags = {settings.breakLines, settings.fitOutline,
                                   settings.textureMapping, settings.median, settings.mean};
    CTin merged;
    const MultiPairResult result = MeasureSurfaceOverPairs(area, settings, flags, merged);
    if (result != MultiPairResult::kDone) {
        // The old TINs return before anything is redrawn, so the views do not show the layer
        // without them.
        restore();
        if (result != MultiPairResult::kCancelled && result != MultiPairResult::kUnmatched)
            OpenPair(m_pModelDoc, remembered, true, false, true, false);
        if (result == MultiPairResult::kNoPair)
            stereo_text::Show(stereo_text::kNoUsablePair);
        RedrawBothViews();
        model.RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    model.SetModifiedFlag(true);
    merged.layer = settings.layer;
    merged.name = MakeUniqueTinName(model, settings.layer);
    model.m_tins.push_back(std::make_unique<CTin>(merged));
    // The starting pair is opened again before texturing, because MakeSurfaceTexture takes its
    // image or viewing direction from the open pair.
    OpenPair(m_pModelDoc, remembered, true, false, true, false);
    // The merged TIN is the last in the list, and flags holds the pairs as they were left in the
    // dialog.
    if (settings.textureMapping)
        MakeSurfaceTexture(static_cast<int>(model.m_tins.size()) - 1, settings.textureSource == 1,
                           settings.textureSource == 2, flags);
    FinishSurfaceCommand(settings.layer);
}
