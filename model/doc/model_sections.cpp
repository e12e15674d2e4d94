// The model's cross sections: the section along a line cut from the shown TINs (in the
// view's frame when asked), shown in the cross-section view; registered as polylines on
// the reserved section layer, saved as DXF in model or paper coordinates, deleted.
#include <cfloat>
#include <cmath>

#include "exchange/dxf/dxf_file.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"
#include "surface/section.h"
#include "surface/surface_texts.h"
#include "views/geometry/axis_grid.h"

namespace {

// Turns the point in place; the copy keeps the rotation's input apart from its output.
void TurnPoint(const CRot& r, CXYZ0& p) {
    CXYZ in(p.x, p.y, p.z), out;
    r.RotateVector(in, out);
    p.Set(out.x, out.y, out.z);
}

void TurnPolylines(const CRot& r, std::vector<CPolyline>& polylines) {
    for (CPolyline& p : polylines)
        for (int k = 0; k < p.GetCount(); ++k)
            TurnPoint(r, *p.GetVertex(k));
}

// Only OK counts as consent; every other answer is a no.
bool Ask(unsigned id) {
    return platform::ShowMessage(section_text::Load(id), {}, platform::PromptButtons::OkCancel,
                                 platform::PromptIcon::Question) == platform::PromptAnswer::Ok;
}

}  // namespace

// The joining works on selected polylines, so all are marked first, and those left after it are
// unmarked. The list itself is changed and may come back shorter.
void CMensuraDoc::JoinSectionPolylines(std::vector<CPolyline>& polylines) {
    for (CPolyline& p : polylines)
        p.selected = 1;
    JoinSelectedPolylines(polylines);
    for (CPolyline& p : polylines)
        p.selected = 0;
}

// Returns 1 when a section was cut and shown, 0 without a model view, a TIN or a result. The end
// points are taken by value, so turning them here does not reach the caller.
int CMensuraDoc::ComputeCrossSections(CXYZ a, CXYZ b, int mode) {
    if (CountGLViews() == 0)
        return 0;
    m_sectionPolylines.clear();
    m_sectionA = a;
    m_sectionB = b;
    m_sectionMode = mode;
    // Reset for every section, or GetViewSection would turn this one by the rotation of an earlier
    // one in mode 1.
    m_sectionForward = CRot();
    m_sectionBack = CRot();

    CTin merged;
    if (!MergeShownTins(merged)) {
        platform::ShowMessage(platform::LoadString(
            model_text::kNoTinForProcessing,
            {{{model_text::kNoTinForProcessing, "There is no TIN for processing."}}}));
        return 0;
    }
    if (mode == 1) {
        m_sectionForward = GetViewRotation();
        // The transpose of a rotation matrix is its inverse, so it undoes the forward turn once
        // the section is cut.
        m_sectionBack = m_sectionForward;
        m_sectionBack.Transpose();
        // Mode 1 turns the local merged TIN and both end points into the view's frame, so the cut
        // is vertical in that frame. They must be turned together.
        for (int p = 0; p < merged.points.GetSize(); ++p)
            TurnPoint(m_sectionForward, merged.points[p]);
        TurnPoint(m_sectionForward, a);
        TurnPoint(m_sectionForward, b);
    }
    CSection2 cutter;
    if (!cutter.Compute(merged, a, b, m_sectionPolylines))
        return 0;

    // The vertical range rounded outward to the steps of a grid over the section.
    double lowest = DBL_MAX, highest = -DBL_MAX;
    // In mode 1 these heights are still in the view's frame, as are the end points used for the
    // frame below.
    for (const CPolyline& p : m_sectionPolylines) {
        double x0, x1, y0, y1, z0, z1;
        if (p.GetExtent(x0, x1, y0, y1, z0, z1)) {
            lowest = std::min(lowest, z0);
            highest = std::max(highest, z1);
        }
    }
    // The length in plan only: from (0, 0) to (3, 4) it is 5, whatever the heights of the ends.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    CAxisGrid grid;
    // The grid lies in a plane of its own, with x the distance along the line and y the height;
    // that is why its y limits widen the z range.
    grid.BuildPlaneAuto(CXYZ(0.0, lowest, 0.0), CXYZ(length, highest, 0.0), 1, 1, 1);
    CXYZ gmin, gmax;
    if (grid.GetExtent(gmin, gmax)) {
        lowest = std::min(lowest, gmin.y);
        highest = std::max(highest, gmax.y);
    }

    m_sectionFrame = CPolyline();
    // The corners run low at A, low at B, high at B, high at A. Closing the polyline supplies the
    // last side, so no fifth vertex is needed.
    for (const CXYZ0& c : {CXYZ0(a.x, a.y, lowest), CXYZ0(b.x, b.y, lowest),
                           CXYZ0(b.x, b.y, highest), CXYZ0(a.x, a.y, highest)})
        m_sectionFrame.AddVertex(CVertex(c.x, c.y, c.z, CVertex::k3DPolylineVertex));
    m_sectionFrame.SetClosed();

    if (mode == 1) {
        // Polylines, frame and end points all go back to model coordinates, which is how the
        // members keep them.
        TurnPolylines(m_sectionBack, m_sectionPolylines);
        for (int k = 0; k < m_sectionFrame.GetCount(); ++k)
            TurnPoint(m_sectionBack, *m_sectionFrame.GetVertex(k));
        TurnPoint(m_sectionBack, a);
        TurnPoint(m_sectionBack, b);
    }
    a.name = "A";
    b.name = "B";
    m_sectionA = a;
    m_sectionB = b;
    // The window gets the addresses of the members, not of the local points, which end with this
    // call.
    ModelHost().ShowSectionWindow(*this, &m_sectionA, &m_sectionB);

    for (platform::View* view : GetViews())
        if (ModelHost().IsViewOfKind(*view, CModelHost::ViewKind::Section))
            if (platform::MdiChildFrame* frame = view->GetParentFrame())
                frame->ActivateFrame();
    if (CountSectionViews() == 0)
        OpenSectionView();
    // A second pass, after the opening, so that a section view just created gets the fit hint too.
    for (platform::View* view : GetViews())
        if (ModelHost().IsViewOfKind(*view, CModelHost::ViewKind::Section))
            view->OnUpdate(nullptr, kSectionFitHint, nullptr);
    Invalidate3DViewData();
    RedrawViews();
    return 1;
}

// Gives turned copies; the stored section stays in model coordinates.
void CMensuraDoc::GetViewSection(std::vector<CPolyline>& polylines, CXYZ& a, CXYZ& b) const {
    polylines = m_sectionPolylines;
    a = m_sectionA;
    b = m_sectionB;
    TurnPolylines(m_sectionForward, polylines);
    TurnPoint(m_sectionForward, a);
    TurnPoint(m_sectionForward, b);
}

void CMensuraDoc::OnCreateCrossSectionData() {
    EndCurrentTool();
    InvalidateViews();
    if (m_tins.empty()) {
        surface_text::Show(surface_text::kNoTinCreated);
        return;
    }
    if (!FindLayer(ReservedLayer(2)))
        EnsureLayer(ReservedLayer(2));
    ModelHost().ShowSectionWindow(*this, nullptr, nullptr);
    // Set after EndCurrentTool, which puts the mode back to 0.
    ModelHost().SetToolMode(kCrossSectionToolMode);
}

bool CMensuraDoc::HasCrossSectionData() const {
    const std::string name = ReservedLayer(2);
    for (const CPolyline& p : m_polylines)
        if (p.layer == name)
            return true;
    return false;
}

// Removes the polylines, the points and the layer itself, without a question or an undo state:
// those are the caller's part. The section last computed stays in its own members.
void CMensuraDoc::DeleteCrossSectionData() {
    const std::string name = ReservedLayer(2);
    std::erase_if(m_polylines, [&](const CPolyline& p) { return p.layer == name; });
    std::erase_if(m_points, [&](const CXYZ& p) { return p.layer == name; });
    std::erase_if(m_layers, [&](const CLayer& l) { return l.name == name; });
    SetModifiedFlag();
}

void CMensuraDoc::RegisterCrossSections() {
    JoinSectionPolylines(m_sectionPolylines);
    // Taken before the layer is made and the polylines are added, so that the saved state is the
    // one without them.
    if (!SaveUndoState(true, kUndoLayers | kUndoPolylines, {}))
        return;
    const std::string name = ReservedLayer(2);
    if (!FindLayer(name))
        EnsureLayer(name);
    for (CPolyline& p : m_sectionPolylines) {
        p.layer = name;
        // Copies are added, so the computed section can still be viewed and saved.
        m_polylines.push_back(p);
    }
    Invalidate3DViewData();
    SetModifiedFlag();
    MarkStereoViewsDirty(false, true, false);
    RedrawViews();
}

namespace {

// Takes the polylines by value, because it sets the layer on each one and its vertices and then
// moves them into the file. The caller's list is not changed.
int WriteSectionDxf(const std::string& layer, std::vector<CPolyline> polylines,
                    const std::string& path) {
    CDxfFile dxf;
    CLayer l;
    l.name = layer;
    dxf.layers.push_back(l);
    for (CPolyline& p : polylines) {
        p.layer = layer;
        for (int k = 0; k < p.GetCount(); ++k)
            p.GetVertex(k)->layer = layer;
        dxf.polylines.push_back(std::move(p));
    }
    return dxf.Write(path) ? 1 : 0;
}

}  // namespace

int CMensuraDoc::SaveCrossSections3D(const std::string& path) {
    if (m_sectionPolylines.empty()) {
        platform::ShowMessage(section_text::Load(section_text::kNoCrossSectionData));
        return 0;
    }
    // Joins the stored section itself, so later uses see the joined polylines; the paper version
    // joins only its own copy.
    JoinSectionPolylines(m_sectionPolylines);
    return WriteSectionDxf(ReservedLayer(2), m_sectionPolylines, path);
}

int CMensuraDoc::CountSectionViews() const {
    int count = 0;
    for (platform::View* view : GetViews())
        if (ModelHost().IsViewOfKind(*view, CModelHost::ViewKind::Section))
            ++count;
    return count;
}

int CMensuraDoc::SaveCrossSectionsPaper(const std::string& path) {
    // Needs an open section view as well as a section, unlike the save in model coordinates.
    if (CountSectionViews() == 0 || m_sectionPolylines.empty()) {
        platform::ShowMessage(section_text::Load(section_text::kNoCrossSectionData));
        return 0;
    }
    std::vector<CPolyline> section;
    CXYZ a, b;
    GetViewSection(section, a, b);
    JoinSectionPolylines(section);
    return WriteSectionDxf(ReservedLayer(2), ToPaperCoordinates(section, a), path);
}

void CMensuraDoc::OnDeleteAllCrossSectionData() {
    EndCurrentTool();
    InvalidateViews();
    if (!Ask(section_text::kDeleteAllSections))
        return;
    // Asked for after the user agrees and before anything is erased; if it fails, nothing is
    // deleted.
    if (!SaveUndoState(true, kUndoLayers | kUndoPolylines, {}))
        return;
    DeleteCrossSectionData();
    Invalidate3DViewData();
    SetModifiedFlag();
    MarkStereoViewsDirty(false, true, false);
    RedrawViews();
}
