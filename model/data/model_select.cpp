// Selection in the model: every selectable item carries its own selected flag; these
// operations set, clear, count and delete by those flags.
#include <algorithm>

#include "model/data/model_data.h"

namespace {

// Sets, clears, counts and erases by the flags on points, polylines, vertices, elevation texts and
// TINs; for a triangle, a mark above 0 is the flag. SelectAll writes the flags from visibility,
// edit lock and clipping, and DeleteSelected reads them later, so a flag stays in force until
// something overwrites it. DeleteSelected saves an undo step first and erases only when that
// succeeds. Cloud points are handled through separate calls, not through flags visible here.
constexpr int kScreenRegistration = 471;
constexpr int kScreenOrientation = 130;
// The reserved layer of tie points among the application's reserved layer names.
constexpr size_t kTiePointLayerSlot = 5;
// TIN states for the TIN snapshot: touched by the deletion, or not.
constexpr int kTinAffected = 4;
constexpr int kTinUnaffected = 2;

}  // namespace

// Several filters share a result because undo works by kind of data: filters 4, 5 and 6 all give
// TINs together with textures. An unknown filter gives 0, which names no kind.
int CModelData::UndoKindsForFilter(int filter) {
    switch (filter) {
        case 0:
            return kUndoAllKinds;
        case 1:
            return kUndoPoints;
        case 2:
        case 3:
            return kUndoPolylines;
        case 4:
        case 5:
        case 6:
            return kUndoTins | kUndoTextures;
        case 7:
            return kUndoElevationTexts;
        case 8:
        case 9:
            return kUndoPointClouds;
        default:
            return 0;
    }
}

int CModelData::SelectAll() {
    if (IsPointListShown())
        return 0;
    const bool clip3d = IsClipOn();
    const bool clip2d = m_areaClipState != 0;
    // The new selected value of an item at p with its inside-area flag.
    const auto value = [&](const CXYZ0& p, int insideArea) {
        // Both clips must accept the item. With the area clip on and insideArea 0 the value is 0;
        // with both clips off it is 1. The 3D clip can only turn a 1 into 0.
        int v = clip2d ? (insideArea != 0 ? 1 : 0) : 1;
        if (clip3d && !IsInsideClip(p.x, p.y, p.z))
            v = 0;
        return v;
    };

    const int screen = GetSelectionScreen();
    if (screen == kScreenRegistration || screen == kScreenOrientation) {
        // Only the points of one layer, whether it is shown or not.
        std::string layer;
        if (screen == kScreenOrientation)
            layer = m_controlPointLayer;
        else if (GetSettings().reservedLayerNames.size() > kTiePointLayerSlot)
            layer = GetSettings().reservedLayerNames[kTiePointLayerSlot];
        // Without a layer name nothing is touched, so the flags keep their former values.
        if (layer.empty())
            return 0;
        for (CXYZ& p : m_points)
            if (p.layer == layer)
                p.selected = value(p, p.shown);
        return 0;
    }

    const bool locked = IsEditLocked();
    // Points on hidden layers are skipped rather than cleared, so they keep an earlier selection.
    // Points on shown layers that fail a clip are set to 0.
    if (m_showPoints && !locked)
        for (CXYZ& p : m_points)
            if (IsLayerShown(p.layer, p.station))
                p.selected = value(p, p.shown);
    if (m_showPolylines && !locked)
        for (CPolyline& line : m_polylines) {
            if (!IsLayerShown(line.layer, line.station))
                continue;
            int v = clip2d ? (line.shown != 0 ? 1 : 0) : 1;
            // One vertex inside the 3D clip is enough to keep the line. A line without vertices
            // counts as outside, since none_of is true for an empty range.
            if (clip3d &&
                std::none_of(line.vertices.begin(), line.vertices.end(),
                             [&](const CVertex& p) { return IsInsideClip(p.x, p.y, p.z); }))
                v = 0;
            line.selected = v;
        }
    // Elevation texts and TINs are taken whole, without either clip test.
    if (m_showElevationTexts && !locked)
        for (CXYZ& p : m_elevationTexts)
            p.selected = 1;
    if (m_showTins && !locked)
        for (auto& tin : m_tins)
            if (IsLayerShown(tin->layer, 0))
                tin->selected = 1;
    if (m_showPointClouds)
        SelectAllCloudPoints();
    return 0;
}

void CModelData::ClearSelection() {
    // The current item is dropped together with the flags, so no index is left pointing at
    // something no longer selected.
    m_currentItemKind = 0;
    m_currentItemIndex = -1;
    m_currentVertexIndex = -1;
    for (CXYZ& p : m_points)
        p.selected = 0;
    for (CPolyline& line : m_polylines) {
        line.selected = 0;
        for (CVertex& v : line.vertices)
            v.selected = 0;
    }
    for (CXYZ& p : m_elevationTexts)
        p.selected = 0;
    for (auto& tin : m_tins) {
        tin->selected = 0;
        for (int i = 0; i < tin->points.GetSize(); ++i)
            tin->points[i].selected = 0;
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            tin->triangles[t].mark = 0;
    }
    ClearCloudSelection();
    ClearSelectionOutline();
}

int CModelData::CountSelected() const {
    // Counts flags, not whole items: a selected polyline with three selected vertices adds 4.
    // Cloud points are not part of the sum.
    int n = 0;
    for (const CXYZ& p : m_points)
        n += p.selected != 0;
    for (const CPolyline& line : m_polylines) {
        n += line.selected != 0;
        for (const CVertex& v : line.vertices)
            n += v.selected != 0;
    }
    for (const CXYZ& p : m_elevationTexts)
        n += p.selected != 0;
    for (const auto& tin : m_tins) {
        n += tin->selected != 0;
        for (int i = 0; i < tin->points.GetSize(); ++i)
            n += tin->points[i].selected != 0;
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            n += tin->triangles[t].mark > 0;
    }
    return n;
}

int CModelData::DeleteSelected() {
    BeginWaitCursor();
    // The states are set before SaveUndoState because the snapshot is written there. A TIN is
    // affected when it, one of its triangles or one of its points is selected; the loops stop at
    // the first hit.
    for (auto& tin : m_tins) {
        bool affected = tin->selected != 0;
        for (int t = 0; !affected && t < tin->triangles.GetSize(); ++t)
            affected = tin->triangles[t].mark > 0;
        for (int i = 0; !affected && i < tin->points.GetSize(); ++i)
            affected = tin->points[i].selected != 0;
        tin->stateCode = affected ? kTinAffected : kTinUnaffected;
    }
    const int filter = GetSelectionFilter();
    // Must come before the first erase, since it stores the data as they are now. On failure
    // nothing is deleted. It also returns true while undo is off, and then the deletion goes ahead
    // without a step.
    if (!SaveUndoState(true, UndoKindsForFilter(filter), "", 2)) {
        EndWaitCursor();
        return 0;
    }

    int removed = 0;
    bool pointsChanged = false, polylinesChanged = false, tinsChanged = false;
    // Points go first while removed is still 0, so the total alone tells whether points changed.
    // The later kinds compare with a count taken just before them.
    removed += int(std::erase_if(m_points, [](const CXYZ& p) { return p.selected != 0; }));
    pointsChanged = removed > 0;

    const int beforeLines = removed;
    removed += int(std::erase_if(m_polylines, [](const CPolyline& l) { return l.selected != 0; }));
    // Whole lines are gone by now, so only vertices of surviving lines are looked at. With three
    // vertices and two selected, gone is 2, one vertex is left and the line is erased too; i then
    // stays, as the next line has moved into its place.
    for (size_t i = 0; i < m_polylines.size();) {
        CPolyline& line = m_polylines[i];
        const int gone =
            int(std::erase_if(line.vertices, [](const CVertex& v) { return v.selected != 0; }));
        removed += gone;
        if (gone > 0 && line.GetCount() <= 1) {
            m_polylines.erase(m_polylines.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (gone > 0 && line.GetCount() == 2)
            line.SetOpen();
        if (gone > 0 && line.GetSmoothed())
            line.UpdateSmoothed(GetSettings().polylineSmoothingSteps);
        ++i;
    }
    polylinesChanged = removed > beforeLines;

    const int beforeTins = removed;
    for (size_t i = 0; i < m_tins.size();) {
        if (m_tins[i]->selected != 0) {
            DeleteTextureFile(m_tins[i]->name);
            m_tins.erase(m_tins.begin() + std::ptrdiff_t(i));
            ++removed;
            continue;
        }
        ++i;
    }
    // Triangles are removed from the highest index down, so a removal does not shift those still
    // to be tested. Only successful removals count.
    for (size_t i = 0; i < m_tins.size();) {
        CTin& tin = *m_tins[i];
        int gone = 0;
        for (int t = tin.triangles.GetSize() - 1; t >= 0; --t)
            if (tin.triangles[t].mark > 0 && tin.RemoveTriangle(t))
                ++gone;
        removed += gone;
        if (gone > 0 && tin.triangles.GetSize() == 0) {
            m_tins.erase(m_tins.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (gone > 0)
            tin.ComputeNormals();
        ++i;
    }
    // This pass runs after the triangle pass, so it sees the points which that pass left. The
    // index is checked against the size again because removing a vertex may shorten the list by
    // more than one.
    for (size_t i = 0; i < m_tins.size();) {
        CTin& tin = *m_tins[i];
        int gone = 0;
        // From the end, so that the indices of the vertices still to look at stay valid.
        for (int v = tin.points.GetSize() - 1; v >= 0; --v)
            if (v < tin.points.GetSize() && tin.points[v].selected != 0 && tin.RemoveVertex(v))
                ++gone;
        removed += gone;
        if (gone > 0 && (tin.triangles.GetSize() == 0 || tin.points.GetSize() < 3)) {
            m_tins.erase(m_tins.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (gone > 0) {
            tin.ComputeNormals();
            tin.rebuildDisplay = 1;
        }
        ++i;
    }
    tinsChanged = removed > beforeTins;

    removed += int(std::erase_if(m_elevationTexts, [](const CXYZ& p) { return p.selected != 0; }));

    if (filter == 0 || filter == 8 || filter == 9) {
        // The display flag is 0 only during the call; its former value is put back before the
        // views are redrawn.
        const int shown = m_showPointClouds;
        m_showPointClouds = 0;
        removed += DeleteSelectedCloudPoints(m_undoOff == 0);
        m_showPointClouds = shown;
    }

    if (removed > 0) {
        SetModifiedFlag(true);
        MarkStereoViewsDirty(pointsChanged, polylinesChanged, tinsChanged);
        RedrawViews();
    }
    EndWaitCursor();
    return removed;
}
