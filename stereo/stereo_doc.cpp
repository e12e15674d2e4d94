/*
 * Connects the stereo window to the model document whose image pairs it shows. The constructor
 * binds command ids to handlers, and OpenPair attaches the model; until then the drawing and
 * measuring handlers return at once. Drawing commands pass through to the model's tools, whose
 * mode is held by the shared ModelHost, and then redraw the stereo and model views. Stepping
 * between pairs and measuring surfaces go through OpenPair, which can fail, so the callers
 * remember the earlier pair index first. Surface measurement takes its area from the polyline
 * selected in the model and stores the resulting TIN there.
 */
#include "stereo/stereo_doc.h"

#include <algorithm>

#include "core/tin/tin.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/plot_gcp_dlg.h"
#include "orientation/state/orientation.h"
#include "platform/base/prompt.h"
#include "platform/ui/frame.h"
#include "platform/ui/input.h"
#include "stereo/stereo_texts.h"

namespace {

using stereo_text::Load;

// The two values after kPolylineTool are taken as well: 9 is the horizontal and 10 the vertical
// polyline, which is why range tests run from kPolylineTool to kPolylineTool + 2.
constexpr int kPointPlotTool = 7, kPolylineTool = 8;

platform::PromptAnswer Show(const std::string& text,
                            platform::PromptButtons buttons = platform::PromptButtons::Ok) {
    return platform::ShowMessage(text, {}, buttons);
}

}  // namespace

CStereoDoc::CStereoDoc() {
    BindCommands();
}

CStereoDoc::~CStereoDoc() = default;

bool CStereoDoc::OnNewDocument() {
    return platform::Document::OnNewDocument() ? 1 : 0;
}

// Takes Save and Save As out of the normal routing when they are executed (ui is null), since what
// gets saved is the model and not this document. State queries, which carry a ui, still go to the
// base class.
bool CStereoDoc::OnCmdMsg(unsigned id, platform::CmdUI* ui) {
    if (!ui && (id == kIdFileSave || id == kIdFileSaveAs)) {
        if (ProbeCommand(id))
            return true;
        if (id == kIdFileSave && m_pModelDoc)
            m_pModelDoc->OnSaveDocument(m_pModelDoc->GetPathName());
        // Reached for Save As, and for Save without a model, too: the command counts as handled,
        // so the base class never runs its own saving.
        return true;
    }
    return platform::Document::OnCmdMsg(id, ui);
}

// The pyramids are emptied before the views are updated, so a repaint set off here finds no images
// of the old pair.
void CStereoDoc::DeleteContents() {
    m_leftPyramid.clear();
    m_rightPyramid.clear();
    UpdateAllViews(nullptr, 0, nullptr);
    platform::Document::DeleteContents();
}

// Ends the model's tool while this document is still whole and leaves the base class call to the
// end; no member is touched after it. Callers should likewise do nothing more with the document
// afterwards, as OnRemakeStereoImage does.
void CStereoDoc::OnCloseDocument() {
    // The frame and its views go with the closing.
    m_pLeftView = nullptr;
    m_pRightView = nullptr;
    if (m_pModelDoc) {
        m_pModelDoc->EndCurrentTool();
        m_pModelDoc->RefreshAllViews(nullptr, 0, nullptr);
    }
    platform::Document::OnCloseDocument();
}

// Called once from the constructor. The handlers capture this, and the updaters read the current
// state each time they run, so a model attached or replaced later needs no new binding.
void CStereoDoc::BindCommands() {
    const auto always = [](platform::CmdUI&) {};
    OnCommand(kIdNextStereo, [this] { OnNextStereo(); });
    OnUpdateCommand(kIdNextStereo, always);
    OnCommand(kIdPrevStereo, [this] { OnPrevStereo(); });
    OnUpdateCommand(kIdPrevStereo, always);
    OnCommand(kIdRemakeStereoImage, [this] { OnRemakeStereoImage(); });
    OnUpdateCommand(kIdRemakeStereoImage, always);
    OnCommand(kIdCorrelationMode, [this] { m_bCorrelation = !m_bCorrelation; });
    OnUpdateCommand(kIdCorrelationMode,
                    [this](platform::CmdUI& ui) { ui.SetCheck(m_bCorrelation ? 1 : 0); });
    // The model is marked dirty even when a stereo view is missing; only the redraw here needs
    // both views.
    OnCommand(kIdUpdateDisplay, [this] {
        if (!m_pModelDoc)
            return;
        m_pModelDoc->MarkDisplayDirty();
        if (m_pLeftView && m_pRightView)
            RedrawBothViews();
    });
    // The argument selects the mode: 0 measures the current pair, 1 (the batch command) picks the
    // pairs that suit the area.
    OnCommand(kIdAutoSurface, [this] { OnAutoSurfaceMeasurement(0); });
    OnUpdateCommand(kIdAutoSurface, always);
    OnCommand(kIdAutoSurfaceMeasure, [this] { OnAutoSurfaceMeasurement(0); });
    OnUpdateCommand(kIdAutoSurfaceMeasure, always);
    OnCommand(kIdAutoSurfaceBatch, [this] { OnAutoSurfaceMeasurement(1); });
    const auto morePairs = [this](platform::CmdUI& ui) { ui.Enable(PairCount() > 1); };
    OnUpdateCommand(kIdAutoSurfaceBatch, morePairs);
    OnUpdateCommand(kIdSelectPair, morePairs);
    OnCommand(kIdCreateBox, [this] { OnCreateBox(); });
    OnUpdateCommand(kIdCreateBox, [this](platform::CmdUI& ui) { ui.SetCheck(m_bCreateBox); });
    const auto save = [this] {
        if (m_pModelDoc)
            m_pModelDoc->OnSaveDocument(m_pModelDoc->GetPathName());
    };
    OnCommand(kIdSave, save);
    OnCommand(kIdFileSave, save);
    OnUpdateCommand(kIdFileSave, always);
    OnUpdateCommand(kIdFileSaveAs, [](platform::CmdUI& ui) { ui.Enable(false); });
    OnCommand(kIdCloseStereoImage, [this] { OnCloseDocument(); });
    OnCommand(kIdMainScreen, [this] { OnMainScreen(); });
    // The two screen items show fixed marks, because it is this document that answers for them:
    // the stereo screen is checked and the main screen is not.
    OnUpdateCommand(kIdMainScreen, [](platform::CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(kIdStereoScreen, [this] { EndTools(); });
    OnUpdateCommand(kIdStereoScreen, [](platform::CmdUI& ui) { ui.SetCheck(1); });
    OnCommand(kIdPointPlot, [this] { OnPointPlot(); });
    OnCommand(kIdPointPlotStereo, [this] { OnPointPlot(); });
    OnCommand(kIdPolyline, [this] { OnPolyline(); });
    OnCommand(kIdPolylineOpen, [this] { FinishPolylineOpen(); });
    OnCommand(kIdPolylineClose, [this] { ClosePolyline(); });
    OnCommand(kIdPolylineReverse, [this] { ReversePolyline(); });
    OnCommand(kIdHorizontalPolyline, [this] { OnHorizontalPolyline(); });
    OnUpdateCommand(kIdHorizontalPolyline, [](platform::CmdUI& ui) {
        ui.SetCheck(ModelHost().GetToolMode() == kPolylineTool + 1 ? 1 : 0);
    });
    OnCommand(kIdVerticalPolyline, [this] { OnVerticalPolyline(); });
    OnUpdateCommand(kIdVerticalPolyline, [](platform::CmdUI& ui) {
        ui.SetCheck(ModelHost().GetToolMode() == kPolylineTool + 2 ? 1 : 0);
    });
    OnCommand(kIdCreateSurface, [this] { OnCreateSurface(); });
    OnUpdateCommand(kIdCreateSurface, always);
    const auto withModel = [this](platform::CmdUI& ui) { ui.Enable(m_pModelDoc != nullptr); };
    OnUpdateCommand(kIdPointPlot, [this](platform::CmdUI& ui) {
        ui.Enable(m_pModelDoc != nullptr);
        ui.SetCheck(ModelHost().GetToolMode() == kPointPlotTool ? 1 : 0);
    });
    OnUpdateCommand(kIdPointPlotStereo, withModel);
    OnUpdateCommand(kIdPolyline, [this](platform::CmdUI& ui) {
        ui.Enable(m_pModelDoc != nullptr);
        ui.SetCheck(ModelHost().GetToolMode() == kPolylineTool ? 1 : 0);
    });
    // While a polyline tool draws, the current polyline's vertices decide; otherwise Open
    // and Close need polylines and Switch Direction is off.
    const auto finishable = [this](int vertices) {
        return [this, vertices](platform::CmdUI& ui) {
            const CMensuraDoc* model = m_pModelDoc;
            const int tool = ModelHost().GetToolMode();
            if (!model) {
                ui.Enable(false);
            } else if (tool >= kPolylineTool && tool <= kPolylineTool + 2) {
                ui.Enable(model->IsCurrentPolylineValid() &&
                          model->m_polylines[size_t(model->m_currentItemIndex)].GetCount() >=
                              vertices);
            } else {
                ui.Enable(!model->m_polylines.empty());
            }
        };
    };
    // An open line needs two vertices and a closed one three. After the second point of a line
    // being drawn, Open is therefore enabled while Close stays off until the third.
    OnUpdateCommand(kIdPolylineOpen, finishable(2));
    OnUpdateCommand(kIdPolylineClose, finishable(3));
    OnUpdateCommand(kIdPolylineReverse, [this](platform::CmdUI& ui) {
        const CMensuraDoc* model = m_pModelDoc;
        const int tool = ModelHost().GetToolMode();
        ui.Enable(model && tool >= kPolylineTool && tool <= kPolylineTool + 2 &&
                  model->IsCurrentPolylineValid() &&
                  model->m_polylines[size_t(model->m_currentItemIndex)].GetCount() >= 2);
    });
    OnCommand(kIdUndo, [this] {
        if (!m_pModelDoc)
            return;
        m_pModelDoc->Undo();
        RedrawBothViews();
    });
    OnUpdateCommand(kIdUndo, [this](platform::CmdUI& ui) {
        if (m_pModelDoc)
            m_pModelDoc->OnUpdateUndo(ui);
        else
            ui.Enable(false);
    });
    OnCommand(kIdRedo, [this] {
        if (!m_pModelDoc)
            return;
        m_pModelDoc->Redo();
        RedrawBothViews();
    });
    OnUpdateCommand(kIdRedo, [this](platform::CmdUI& ui) {
        if (m_pModelDoc)
            m_pModelDoc->OnUpdateRedo(ui);
        else
            ui.Enable(false);
    });
    BindModelCommands();
}

// Arms box creation only when an area polyline is selected; without one the mode is switched off
// again. The tool is reset through SetToolMode alone, not EndTools, so that the selection
// survives, and the flag is set only after the message has been answered.
void CStereoDoc::OnCreateBox() {
    // Ending the tools would clear the selection that names the area.
    if (GetSelectedAreaPolyline() < 0) {
        m_bCreateBox = 0;
        Show(Load(stereo_text::kSelectPolylineRetry));
    } else {
        ModelHost().SetToolMode(0);
        Show(Load(stereo_text::kMeasureGroundElevation));
        m_bCreateBox = 1;
    }
    UpdateAllViews(nullptr, 0, nullptr);
}

// Works as a switch: a second call while plotting ends the tool. Otherwise a running tool is ended
// first, and the current layer and the points are made visible, so that newly plotted points can
// be seen.
void CStereoDoc::OnPointPlot() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    CModelHost& host = ModelHost();
    if (host.GetToolMode() == kPointPlotTool) {
        model->EndCurrentTool();
        UpdateAllViews(nullptr, 0, nullptr);
        return;
    }
    model->EndCurrentTool();
    bool changed = false;
    if (CLayer* layer = model->FindLayer(model->m_currentLayer); layer && layer->on == 0) {
        layer->on = 1;
        changed = true;
    }
    // Tests only the stereo window's own flag; when that is already set, the model's m_showPoints
    // stays as it is.
    if (!m_bShowPoints) {
        model->m_showPoints = 1;
        m_bShowPoints = 1;
        changed = true;
    }
    if (changed)
        RedrawBothViews();
    model->RefreshAllViews(nullptr, 0, nullptr);
    model->BeginPointPlot();
    // Asked for only after BeginPointPlot, and it may be null, in which case no view is handed
    // over.
    if (CPlotGcpDlg* dlg = host.GetPlotGcpDlg())
        dlg->SetView(m_pLeftView);
}

// What happens depends on the state, tested in this order: the plain tool is running (finish the
// line and stop), a horizontal or vertical line is in progress (go on with it as a plain one), a
// polyline is selected (continue it), or none of these (start a new one).
void CStereoDoc::OnPolyline() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    CModelHost& host = ModelHost();
    const int tool = host.GetToolMode();
    if (tool == kPolylineTool) {
        FinishPolylineOpen();
        model->EndCurrentTool();
        RedrawBothViews();
        return;
    }
    // Only the mode changes here, so the vertices drawn so far stay in the current polyline.
    // Ending the tool instead would break the line off. The fixed elevation is released because a
    // plain line does not keep one.
    if ((tool == kPolylineTool + 1 || tool == kPolylineTool + 2) &&
        model->IsCurrentPolylineValid()) {
        host.SetToolMode(kPolylineTool);
        m_bHorzElevationSet = 0;
        return;
    }
    if (HasSelectedPolyline()) {
        ContinuePolylineTool(kPolylineTool);
        return;
    }
    model->EndCurrentTool();
    // On failure the earlier tool has already been ended, but layer and display flags are still
    // untouched.
    if (!model->ConnectPolyline(kPolylineTool, m_pLeftView))
        return;
    bool changed = false;
    if (CLayer* layer = model->FindLayer(model->m_currentLayer); layer && layer->on == 0) {
        layer->on = 1;
        changed = true;
    }
    if (!m_bShowPolylines) {
        m_bShowPolylines = 1;
        changed = true;
    }
    if (changed) {
        RedrawBothViews();
        model->Invalidate3DViewData();
    }
    model->RefreshAllViews(nullptr, 0, nullptr);
}

void CStereoDoc::FinishPolylineOpen() {
    if (!m_pModelDoc)
        return;
    m_pModelDoc->OnPolylineOpen(ModelHost().GetToolMode(), m_pLeftView);
    RedrawBothViews();
}

void CStereoDoc::ClosePolyline() {
    if (!m_pModelDoc)
        return;
    m_pModelDoc->OnPolylineClose(ModelHost().GetToolMode(), m_pLeftView);
    RedrawBothViews();
}

void CStereoDoc::ReversePolyline() {
    if (!m_pModelDoc)
        return;
    m_pModelDoc->OnPolylineSwitchDirection();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CStereoDoc::RemoveLastVertex() {
    if (!m_pModelDoc)
        return;
    m_pModelDoc->RemoveLastPolylineVertex(ModelHost().GetToolMode(), m_pLeftView);
    RedrawBothViews();
}

// Clears this window's own modes even without a model, then ends the model's tool. Code that still
// needs the selected area must fetch it before calling this, because ending the tools clears the
// selection.
void CStereoDoc::EndTools() {
    m_bAdjust3D = 0;
    m_bPanning = 0;
    m_bCreateBox = 0;
    if (m_pModelDoc)
        m_pModelDoc->EndCurrentTool();
}

// Views of another kind, and model views without a parent frame, are passed over; if none fits,
// the tools are still ended but no window is activated.
void CStereoDoc::OnMainScreen() {
    EndTools();
    if (!m_pModelDoc)
        return;
    // The model's main view is its first model view that sits in a frame.
    for (platform::View* view : m_pModelDoc->GetViews())
        if (ModelHost().IsViewOfKind(*view, CModelHost::ViewKind::ModelView))
            if (platform::MdiChildFrame* frame = view->GetParentFrame()) {
                frame->ActivateFrame();
                return;
            }
}

void CStereoDoc::RedrawBothViews() {
    UpdateAllViews(nullptr, 0, nullptr);
}

// Having no model counts as passing the check.
bool CStereoDoc::CheckModelCameras() {
    return m_pModelDoc == nullptr || m_pModelDoc->GetOrientationRun().CheckCameras() != 0;
}

void CStereoDoc::SetPairTitle() {
    SetTitle(m_relOri.imageNames[0] + " - " + m_relOri.imageNames[1]);
}

// The zoom is computed before the views are updated, so they repaint with it. If it cannot be
// computed, the previous zoom stays in force.
void CStereoDoc::OnPairLoaded() {
    ComputeInitialZoom();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CStereoDoc::BeginWait() {
    platform::BeginWaitCursor();
}

void CStereoDoc::EndWait() {
    platform::EndWaitCursor();
}

// Both views share one zoom, the smallest of all the fits. With client areas of 1000 x 800, a left
// image of 4000 x 4000 gives min(0.25, 0.2) = 0.2 and a right one of 4000 x 3200 gives 0.25, so
// the result is 0.2. Returns false and leaves m_zoom alone when images or views are missing.
bool CStereoDoc::ComputeInitialZoom() {
    if (m_leftPyramid.empty() || m_rightPyramid.empty() || !m_pLeftView || !m_pRightView ||
        m_leftPyramid[0].IsEmpty() || m_rightPyramid[0].IsEmpty())
        return false;
    // The largest zoom at which each full image fits its view.
    double zoom = 0.0;
    const CDibEx* images[2] = {&m_leftPyramid[0], &m_rightPyramid[0]};
    const platform::View* views[2] = {m_pLeftView, m_pRightView};
    for (int s = 0; s < 2; ++s) {
        const platform::Rect client = views[s]->GetClientRect();
        const double w = images[s]->Width(), h = images[s]->Height();
        // A side without a usable size is left out instead of forcing the zoom to zero; the other
        // side then decides alone.
        if (client.right <= 0 || client.bottom <= 0 || w <= 0 || h <= 0)
            continue;
        const double fit = std::min(client.right / w, client.bottom / h);
        zoom = zoom > 0.0 ? std::min(zoom, fit) : fit;
    }
    if (!(zoom > 0.0))
        return false;
    m_zoom.x = m_zoom.y = zoom;
    return true;
}

// Attaches the model and opens one of its pairs. m_pModelDoc is set before the base class call, so
// that members of this class that read it already work on the new model if they are reached from
// there.
bool CStereoDoc::OpenPair(CMensuraDoc* doc, int pair, bool make, bool force, bool load,
                          bool interactive) {
    if (!doc)
        return false;
    CMensuraDoc* previous = m_pModelDoc;
    m_pModelDoc = doc;
    if (!CStereoPair::OpenPair(static_cast<CModelData*>(doc), pair, make, force, load,
                               interactive)) {
        // If the base class has already taken over doc, the pointer stays with it, so that
        // m_pModel and m_pModelDoc name the same model; otherwise the previous model is put back.
        if (m_pModel != doc)
            m_pModelDoc = previous;
        return false;
    }
    return true;
}

// Accepts only the model that is already attached: a plain CModelData gives no CMensuraDoc to
// store in m_pModelDoc, so attaching another one has to go through the overload above.
bool CStereoDoc::OpenPair(CModelData* model, int pair, bool make, bool force, bool load,
                          bool interactive) {
    if (m_pModelDoc && static_cast<CModelData*>(m_pModelDoc) == model)
        return CStereoPair::OpenPair(model, pair, make, force, load, interactive);
    return false;
}

int CStereoDoc::OrientationPairCount() const {
    return m_pOrientation ? static_cast<int>(m_pOrientation->pairs.size()) : 0;
}

// The index is copied first because opening a pair can change m_nPair. When the new pair fails,
// the old one is opened again, and the result of that second attempt is not checked.
void CStereoDoc::MoveToPair(int pair) {
    const int current = m_nPair;
    EndTools();
    if (!OpenPair(m_pModelDoc, pair, true, false, true, true))
        OpenPair(m_pModelDoc, current, true, false, true, true);
}

void CStereoDoc::OnNextStereo() {
    const int n = OrientationPairCount();
    if (n <= 0 || !m_pModelDoc)
        return;
    // Wraps round at the end: with 3 pairs, pair 2 is followed by (2 + 1) % 3 = 0.
    MoveToPair((m_nPair + 1) % n);
}

void CStereoDoc::OnPrevStereo() {
    const int n = OrientationPairCount();
    if (n <= 0 || !m_pModelDoc)
        return;
    // In C++ the remainder of a negative number is negative or zero, so n is added back: from pair
    // 0 of 3, -1 % 3 gives -1, which becomes 2.
    int pair = (m_nPair - 1) % n;
    if (pair < 0)
        pair += n;
    MoveToPair(pair);
}

// The tools are ended before the question is asked, so they stay ended even when the user cancels.
void CStereoDoc::OnRemakeStereoImage() {
    EndTools();
    if (Show(Load(stereo_text::kStereoWillBeRemade), platform::PromptButtons::OkCancel) !=
        platform::PromptAnswer::Ok)
        return;
    // Passing force as true is what sets this apart from stepping to a pair. A failure, which
    // includes having no model, closes the window.
    if (!OpenPair(m_pModelDoc, m_nPair, true, true, true, true))
        OnCloseDocument();
}

bool CStereoDoc::AskSurfaceSettings(CSurfaceSettings& settings) {
    return RunSurfaceMeasurementDialog(settings, nullptr);
}

// Measures one pair's surface inside the selected area and stores it as a TIN in the chosen layer,
// replacing the TINs already there. The checks and the dialog come first, then the undo state, and
// only then is the TIN list changed.
void CStereoDoc::MeasureSurfacePair(int pair) {
    if (!m_pModelDoc || !m_pOrientation || pair < 0)
        return;
    CMensuraDoc& model = *m_pModelDoc;
    int area = GetSelectedAreaPolyline();
    if (area < 0) {
        Show(Load(stereo_text::kSelectMeasuringArea));
        return;
    }
    // Opened without interaction. On failure the pair shown before is opened again and nothing is
    // measured.
    if (pair != m_nPair) {
        const int previous = m_nPair;
        if (!OpenPair(m_pModelDoc, pair, true, false, true, false)) {
            OpenPair(m_pModelDoc, previous, true, false, true, false);
            return;
        }
    }
    // The conversion works on a copy, since it only tests whether the area can be expressed in
    // this pair's model system; the stored ground polyline must not change.
    CPolyline check = model.m_polylines[static_cast<size_t>(area)];
    if (!PolylineGroundToModel(check)) {
        Show(Load(stereo_text::kMeasuringAreaIncorrect));
        return;
    }
    // Safe for the area only because its index is already held in a local variable; the selection
    // itself may be gone after this call.
    EndTools();
    UpdateAllViews(nullptr, 0, nullptr);
    // Written as a negated comparison so that NaN counts as unset too. If no default can be found
    // the value stays unusable, and the dialog loop below insists on a positive one.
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
    settings.textureSource = 0;
    // Each rejected entry brings the dialog back with the user's settings intact. Cancelling
    // leaves before the undo state is saved and before any TIN is touched.
    for (;;) {
        if (!AskSurfaceSettings(settings))
            return;
        if (!model.CheckNotControlPointLayer(settings.layer, true) ||
            !model.CheckReservedLayerName(settings.layer, true))
            continue;
        if (!(settings.meshInterval > 0.0)) {
            Show(Load(stereo_text::kGridIntervalIncorrect));
            continue;
        }
        const bool exists = std::any_of(model.m_tins.begin(), model.m_tins.end(),
                                        [&](const auto& t) { return t->layer == settings.layer; });
        if (exists &&
            Show(platform::FillMessage(Load(stereo_text::kTinExistsInLayer), settings.layer),
                 platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
            continue;
        break;
    }
    // Marked before the undo state is saved: 4 for the TINs of the target layer, which are erased
    // below, and 2 for those that stay.
    for (auto& t : model.m_tins)
        t->stateCode = t->layer == settings.layer ? 4 : 2;
    // Without a saved undo state the measurement stops here, while the old TINs are still in
    // place.
    if (!model.SaveUndoState(true, 41, ""))
        return;
    model.SetModifiedFlag(true);
    model.m_tins.erase(std::remove_if(model.m_tins.begin(), model.m_tins.end(),
                                      [&](const auto& t) { return t->layer == settings.layer; }),
                       model.m_tins.end());
    model.m_surfaceMeasureValue = settings.meshInterval;
    // The order must match the indices read when the settings were filled above, 0 for break lines
    // to 4 for mean. Storing them before the run lets the next dialog start from these choices
    // even if the measurement fails.
    model.m_surfaceMeasureFlags = {settings.breakLines, settings.fitOutline,
                                   settings.textureMapping, settings.median, settings.mean};
    CTin tin;
    if (!MeasureSurfaceTin(area, settings, tin))
        return;
    if (!StoreSurfaceTin(std::move(tin), settings.layer))
        return;
    // The index taken here relies on StoreSurfaceTin having put the new TIN at the end of the
    // list.
    if (settings.textureMapping) {
        // Textured as the setting asks (the run used to store it bare): from the chosen image,
        // or from each pair that sees it.
        const int index = static_cast<int>(model.m_tins.size()) - 1;
        std::vector<int> flags;
        if (settings.textureSource == 2)
            SelectPairsForTin(index, flags);
        // Source 1 and source 2 each switch on one of the two options, and 0 leaves both off. The
        // flags are filled only for source 2 and are otherwise passed empty.
        MakeSurfaceTexture(index, settings.textureSource == 1, settings.textureSource == 2, flags);
    }
    model.ClearSelection();
    m_bShowTins = 1;
    m_bShowPolylines = 1;
    // The target layer may have been switched off, which would hide the new surface.
    for (CLayer& layer : model.m_layers) {
        if (layer.name == settings.layer)
            layer.on = 1;
    }
    RedrawBothViews();
    model.Invalidate3DViewData();
    model.InvalidateGLViewData();
    model.RefreshAllViews(nullptr, 0, nullptr);
    model.SetModifiedFlag(true);
}

// Makes sure there is a selected area, then measures with one pair or several. Without a selection
// the user may agree to use the whole data range, for which a temporary polyline is added and
// removed again at the end.
void CStereoDoc::OnAutoSurfaceMeasurement(int batch) {
    if (!m_pModelDoc || !m_pOrientation)
        return;
    CMensuraDoc& model = *m_pModelDoc;
    int area = GetSelectedAreaPolyline();
    bool temporary = false;
    // Runs on each way out once a model and an orientation exist, even after a refusal. It clears
    // the selection, so the area has to be selected again for another run.
    auto refresh = [&] {
        model.ClearSelection();
        m_bShowTins = 1;
        RedrawBothViews();
        model.Invalidate3DViewData();
        model.RefreshAllViews(nullptr, 0, nullptr);
    };
    if (area < 0) {
        if (Show(Load(stereo_text::kUseTotalRange), platform::PromptButtons::YesNo) !=
            platform::PromptAnswer::Yes) {
            Show(Load(stereo_text::kSelectPolylineRetry));
            refresh();
            return;
        }
        area = AddDataRangeArea();
        if (area < 0) {
            refresh();
            return;
        }
        temporary = true;
        // The measurement takes its area from the selection: the new area becomes it.
        for (CPolyline& p : model.m_polylines)
            p.selected = 0;
        model.m_polylines[static_cast<size_t>(area)].selected = 1;
    }
    // An area needs at least three vertices to enclose anything.
    if (model.m_polylines[static_cast<size_t>(area)].GetCount() <= 2) {
        Show(Load(stereo_text::kMeasuringAreaIncorrect));
    } else if (!batch) {
        MeasureSurfacePair(m_nPair);
    } else {
        std::vector<int> flags;
        // The flags hold one entry per pair, with 1 for a pair that is taken, and the return value
        // is their count.
        const int taken = SelectPairsForArea(area, flags);
        if (taken == 0) {
            Show(Load(stereo_text::kNoStereoPairSelected));
        } else if (taken == 1) {
            // With a single pair the position of its flag is the pair index: flags 0, 1, 0 give
            // pair 1. That case uses the single-pair path, including its settings dialog.
            const auto first = std::find(flags.begin(), flags.end(), 1);
            MeasureSurfacePair(static_cast<int>(first - flags.begin()));
        } else {
            MeasureSurfaceMultiPair(flags);
        }
    }
    // The temporary area goes whatever the outcome of the measurement. It is found again by index,
    // and the size test guards against a list that has become shorter in the meantime.
    if (temporary && area < static_cast<int>(model.m_polylines.size()))
        model.m_polylines.erase(model.m_polylines.begin() + area);
    refresh();
}
