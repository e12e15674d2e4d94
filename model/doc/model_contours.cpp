// The model's contour-line and elevation-text commands. Contour lines are plain polylines
// on the two reserved contour layers; the generator is the surface library's, the command
// asks for the settings, replaces the old lines behind one undo step and refreshes.
#include <cmath>
#include <cstdio>
#include <memory>

#include "dialogs/contour_dlgs.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "platform/ui/dialog.h"
#include "surface/contour.h"
#include "surface/surface_texts.h"
#include "views/geometry/axis_grid.h"

namespace {

// Builds contour polylines from the visible TINs, removes them again, and starts the elevation
// text tool or clears its texts. OnCreateContourLines merges the TINs, turns them into the view's
// frame if asked, gets the settings, saves the undo state, deletes the old lines, generates new
// ones and turns these back. Contour lines are known by layer name alone, so finding, deleting and
// creating them all rely on ReservedLayer giving the same names. Accepted settings stay in the
// document's members and fill the next dialog. Commands that delete data ask for confirmation
// where there is something to lose and save the undo state before they change it.
constexpr unsigned kIdsUpdateContourLines = 10099;  // "The existing contour lines will be updated."
constexpr unsigned kIdsContourFailed = 10100;       // "Failed to create contour lines."
constexpr unsigned kIdsDeleteContourLines = 10109;  // "The existing contour lines will be deleted."
constexpr unsigned kIdsDeleteElevationTexts = 10170;  // "All elevation texts will be deleted."

constexpr platform::StringEntry kContourTexts[] = {
    {model_text::kNoTinForProcessing, "There is no TIN for processing."},
    {kIdsUpdateContourLines, "The existing contour lines will be updated."},
    {kIdsContourFailed, "Failed to create contour lines."},
    {kIdsDeleteContourLines, "The existing contour lines will be deleted."},
    {kIdsDeleteElevationTexts, "All elevation texts will be deleted."},
};

// The English names of the reserved layers, for a program without its string table.
constexpr const char* kReservedDefaults[] = {"MinorContour", "MajorContour", "CrossSection"};

constexpr int kSnapshotElevationTexts = 16;
// A TIN whose range moved by more than this gets fresh default intervals.
constexpr double kRangeChanged = 0.0001;
// Tolerance given to the generator when thinning is switched off; it is small but not zero.
constexpr double kDefaultThinning = 0.0001;
constexpr int kDefaultLevelCount = 20;

std::string Text(unsigned id) {
    return platform::LoadString(id, kContourTexts);
}

// Only OK counts as consent; any other answer is taken as a refusal.
bool AskOkCancel(unsigned id) {
    return platform::ShowMessage(Text(id), {}, platform::PromptButtons::OkCancel,
                                 platform::PromptIcon::Question) == platform::PromptAnswer::Ok;
}

// Gives six decimals, so 12.5 becomes 12.500000. snprintf stops at the buffer's size, so a huge
// value is cut short instead of running past it.
std::string Format6(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6lf", v);
    return text;
}

// Turns the points in place. Separate input and output points keep the rotation from reading
// coordinates it has already overwritten.
void TurnTin(CTin& tin, const CRot& r) {
    for (int p = 0; p < tin.points.GetSize(); ++p) {
        CXYZTin& q = tin.points[p];
        CXYZ in(q.x, q.y, q.z), out;
        r.RotateVector(in, out);
        q.x = out.x, q.y = out.y, q.z = out.z;
    }
}

}  // namespace

// Index 0 is the minor contour layer, 1 the major one and 2 the cross sections. A name from the
// settings wins; the built-in one fills in where that list is too short. With two names in the
// settings, index 2 gives CrossSection and index 3 an empty string.
std::string CMensuraDoc::ReservedLayer(int k) const {
    const auto& reserved = GetSettings().reservedLayerNames;
    if (k >= 0 && static_cast<size_t>(k) < reserved.size())
        return reserved[static_cast<size_t>(k)];
    return k >= 0 && k < 3 ? kReservedDefaults[k] : std::string();
}

// The first shown TIN replaces whatever merged held and later ones are appended. Null entries and
// TINs on hidden layers are skipped. On false, merged has not been touched.
bool CMensuraDoc::MergeShownTins(CTin& merged) const {
    bool any = false;
    for (const auto& tin : m_tins) {
        if (!tin || !IsLayerShown(tin->layer, 0))
            continue;
        if (!any)
            merged = *tin;
        else
            merged.Append(*tin);
        any = true;
    }
    return any;
}

// Only the layer name is compared, so any polyline placed on one of the two layers counts as a
// contour line, however it was made.
bool CMensuraDoc::HasContourLines() const {
    const std::string minor = ReservedLayer(0), major = ReservedLayer(1);
    for (const CPolyline& p : m_polylines)
        if (p.layer == minor || p.layer == major)
            return true;
    return false;
}

// Removes the two layers together with their lines, so a caller that draws new lines must add the
// layers again. It saves no undo state itself; callers do that first.
void CMensuraDoc::DeleteContourLines() {
    const std::string minor = ReservedLayer(0), major = ReservedLayer(1);
    std::erase_if(m_polylines,
                  [&](const CPolyline& p) { return p.layer == minor || p.layer == major; });
    std::erase_if(m_layers, [&](const CLayer& l) { return l.name == minor || l.name == major; });
    SetModifiedFlag();
    MarkStereoViewsDirty(true, true, true);
}

void CMensuraDoc::OnCreateContourLines() {
    if (CountGLViews() == 0)
        return;
    EndCurrentTool();
    InvalidateViews();
    if (m_tins.empty()) {
        surface_text::Show(surface_text::kNoTinCreated);
        return;
    }
    bool inclined = false;
    const CRot view = GetViewRotation(&inclined);
    // Plane 0 keeps the model's axes and 1 uses the view's rotation. The question is asked only in
    // an inclined view, so otherwise 0 applies even if the remembered choice is 1.
    int plane = 0;
    if (inclined) {
        CSetContourDirectionDlg direction(ModelHost().GetDialogParent());
        direction.m_nReferencePlane = m_contourReferencePlane;
        if (direction.DoModal() != platform::kIdOk)
            return;
        m_contourReferencePlane = direction.m_nReferencePlane;
        plane = m_contourReferencePlane;
    }
    CTin merged;
    if (!MergeShownTins(merged)) {
        platform::ShowMessage(Text(model_text::kNoTinForProcessing));
        return;
    }
    // Must come before the extent is taken: the height range, and with it the contour levels, has
    // to be measured in the turned frame.
    if (plane == 1)
        TurnTin(merged, view);
    if (HasContourLines() && !AskOkCancel(kIdsUpdateContourLines))
        return;
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!merged.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return;

    // m_contourValues: last TIN zmin and zmax, minor and major interval; m_contourFlags:
    // spline, thinning, minor and major colour.
    CSetContourDlg dlg(ModelHost().GetDialogParent());
    dlg.m_strTinZMin = Format6(zmin);
    dlg.m_strTinZMax = Format6(zmax);
    // Rounding outwards to whole numbers covers the full range: heights from 12.3 to 47.8 propose
    // 12 to 48, and a minimum of -3.2 proposes -4.
    dlg.m_dContourZMin = std::floor(zmin);
    dlg.m_dContourZMax = std::ceil(zmax);
    dlg.m_strMinorLayer = ReservedLayer(0);
    dlg.m_strMajorLayer = ReservedLayer(1);
    dlg.m_nMinorColor = m_contourFlags[2];
    dlg.m_nMajorColor = m_contourFlags[3];
    dlg.m_bSpline = m_contourFlags[0];
    dlg.m_bThinning = m_contourFlags[1];
    // Each end is compared with the range of the last accepted run. If both moved by no more than
    // 0.0001, the user's own intervals are offered again; otherwise all three values are worked
    // out anew from the minor step.
    if (std::fabs(zmin - m_contourValues[0]) > kRangeChanged ||
        std::fabs(zmax - m_contourValues[1]) > kRangeChanged) {
        const double minor = NiceTickStep(zmin, zmax, kDefaultLevelCount);
        m_contourValues[2] = minor;
        m_contourValues[3] = CSetContourDlg::kMajorPerMinor * minor;
        m_contourTolerance = CSetContourDlg::kMinIntervalPerMinor * minor;
    }
    dlg.m_dMinorInterval = m_contourValues[2];
    dlg.m_dMajorInterval = m_contourValues[3];
    dlg.m_dMinInterval = m_contourTolerance;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    const double tolerance = dlg.m_bThinning ? dlg.m_dMinInterval : kDefaultThinning;
    // The range is stored only after OK. After a cancel the old range stays, so the next call
    // finds the same difference and proposes fresh defaults again.
    m_contourValues[0] = zmin;
    m_contourValues[1] = zmax;
    m_contourFlags[2] = dlg.m_nMinorColor;
    m_contourFlags[3] = dlg.m_nMajorColor;
    m_contourFlags[0] = dlg.m_bSpline;
    m_contourFlags[1] = dlg.m_bThinning;
    // With thinning off the remembered tolerance is left alone, so it is offered again next time.
    if (dlg.m_bThinning)
        m_contourTolerance = dlg.m_dMinInterval;
    m_contourValues[2] = dlg.m_dMinorInterval;
    m_contourValues[3] = dlg.m_dMajorInterval;

    BeginWaitCursor();
    // The destructor ends the wait cursor on each return below, including the early ones.
    struct WaitCursor {
        CMensuraDoc& doc;
        ~WaitCursor() { doc.EndWaitCursor(); }
    } wait{*this};
    // Has to come before the deletion. If the state cannot be saved, the command stops with the
    // old lines still in place.
    if (!SaveUndoState(true, kUndoLayers | kUndoPolylines, {}))
        return;
    DeleteContourLines();

    CLayer minorLayer, majorLayer;
    minorLayer.name = ReservedLayer(0);
    minorLayer.colour = m_contourFlags[2];
    majorLayer.name = ReservedLayer(1);
    majorLayer.colour = m_contourFlags[3];
    CContour contour;
    contour.SetLayers(&minorLayer, &majorLayer, nullptr, nullptr);
    std::unique_ptr<platform::ProgressSink> progress = CreateProgress();
    if (!contour.Generate(merged, tolerance, dlg.m_dContourZMin, dlg.m_dContourZMax,
                          dlg.m_dMinorInterval, dlg.m_dMajorInterval, 0.0, 0.0, progress.get())) {
        progress.reset();
        platform::ShowMessage(Text(kIdsContourFailed));
        return;
    }
    progress.reset();
    // The deletion above removed these layers, so they are normally added again here. The lookup
    // keeps one layer from being added twice, as when both reserved names are the same.
    for (int k = 0; k < 2; ++k)
        if (!FindLayer(contour.m_layers[static_cast<size_t>(k)].name))
            m_layers.push_back(contour.m_layers[static_cast<size_t>(k)]);
    // The transpose of a rotation is its inverse, so it takes the new lines from the view's frame
    // back to the model's.
    CRot back;
    if (plane == 1) {
        back = view;
        back.Transpose();
    }
    // Marks where the new lines begin, so that other polylines are neither turned nor smoothed.
    // With 5 polylines present and 3 new ones, the loop below handles indices 5 to 7.
    const size_t first = m_polylines.size();
    for (CPolyline& p : contour.m_result)
        m_polylines.push_back(std::move(p));
    for (size_t i = first; i < m_polylines.size(); ++i) {
        CPolyline& p = m_polylines[i];
        if (plane == 1)
            for (int k = 0; k < p.GetCount(); ++k) {
                CVertex* v = p.GetVertex(k);
                CXYZ in(v->x, v->y, v->z), out;
                // The height is turned too, so a line that is level in the view's frame need not
                // have a constant z in the model.
                back.RotateVector(in, out);
                v->Set(out.x, out.y, out.z);
            }
        if (m_contourFlags[0])
            p.SetSmoothKind(CPolyline::kSmoothBSpline);
    }

    SetModifiedFlag();
    // Polylines and both contour layers are switched on, so the result shows even if the user had
    // hidden polylines.
    m_showPolylines = 1;
    for (int k = 0; k < 2; ++k)
        if (CLayer* layer = FindLayer(ReservedLayer(k)))
            layer->on = 1;
    Invalidate3DViewData();
    MarkStereoViewsDirty(true, true, true);
    RedrawViews();
}

void CMensuraDoc::OnDeleteAllContourLines() {
    EndCurrentTool();
    InvalidateViews();
    if (!AskOkCancel(kIdsDeleteContourLines))
        return;
    if (!SaveUndoState(true, kUndoLayers | kUndoPolylines, {}))
        return;
    DeleteContourLines();
    Invalidate3DViewData();
    MarkStereoViewsDirty(true, true, true);
    SetModifiedFlag();
    RedrawViews();
}

// Works as a switch: called while the tool is active, it only ends it.
void CMensuraDoc::OnPlotElevationText() {
    if (ModelHost().GetToolMode() == kElevationTextToolMode) {
        EndCurrentTool();
        return;
    }
    m_pendingElevationText = CXYZ();
    m_pendingElevationFlag = 0;
    // The previous tool is ended before the new mode is set; the other way round, the call would
    // meet the tool just started.
    EndCurrentTool();
    InvalidateViews();
    ModelHost().ShowElevationTextWindow();
    ModelHost().SetToolMode(kElevationTextToolMode);
    // Hidden texts are made visible, since new ones could not be seen otherwise. If they are
    // already shown, no redraw is needed.
    if (!m_showElevationTexts) {
        m_showElevationTexts = 1;
        Invalidate3DViewData();
        RedrawViews();
    }
}

void CMensuraDoc::OnDeleteAllElevationTexts() {
    EndCurrentTool();
    if (!AskOkCancel(kIdsDeleteElevationTexts))
        return;
    // The undo state covers the elevation texts alone, as nothing else is changed by this command.
    if (!SaveUndoState(true, kSnapshotElevationTexts, {}))
        return;
    m_elevationTexts.clear();
    SetModifiedFlag();
    Invalidate3DViewData();
    RedrawViews();
}

void CMensuraDoc::BindSurfaceProductCommands() {
    OnCommand(kIdCreateContourLines, [this] { OnCreateContourLines(); });
    OnUpdateCommand(kIdCreateContourLines, [this](platform::CmdUI& ui) {
        // Hidden TINs count here as well. If all of them are hidden the command can still be
        // chosen, and OnCreateContourLines then reports that there is no TIN to process.
        ui.Enable(!m_tins.empty() && !ModelHost().IsScanning());
    });
    OnCommand(kIdDeleteAllContourLines, [this] { OnDeleteAllContourLines(); });
    OnUpdateCommand(kIdDeleteAllContourLines,
                    [this](platform::CmdUI& ui) { ui.Enable(HasContourLines()); });
    OnCommand(kIdPlotElevationText, [this] { OnPlotElevationText(); });
    OnUpdateCommand(kIdPlotElevationText, [](platform::CmdUI& ui) {
        ui.SetCheck(ModelHost().GetToolMode() == kElevationTextToolMode ? 1 : 0);
    });
    OnCommand(kIdDeleteAllElevationTexts, [this] { OnDeleteAllElevationTexts(); });
    OnUpdateCommand(kIdDeleteAllElevationTexts,
                    [this](platform::CmdUI& ui) { ui.Enable(!m_elevationTexts.empty()); });
    OnCommand(kIdCreateCrossSection, [this] { OnCreateCrossSectionData(); });
    OnUpdateCommand(kIdCreateCrossSection, [this](platform::CmdUI& ui) {
        ui.Enable(!m_tins.empty() && !ModelHost().IsScanning());
        ui.SetCheck(ModelHost().GetToolMode() == kCrossSectionToolMode ? 1 : 0);
    });
    OnCommand(kIdDeleteAllCrossSections, [this] { OnDeleteAllCrossSectionData(); });
    OnUpdateCommand(kIdDeleteAllCrossSections, [this](platform::CmdUI& ui) {
        // Deleting needs an idle tool as well as existing data, so it is not offered while a
        // section is being drawn.
        ui.Enable(IsToolIdle() && HasCrossSectionData());
    });
}
