/*
 * Turns what the model shows, or the TINs selected in it, into a new TIN on a given layer, and
 * removes TINs with their files. Building and merging share one course: mark the TINs that will
 * change, save the undo step, remove TINs of the layer, gather points, triangulate, then recompute
 * extent, order and normals. For the screen plane the points are turned by the view before
 * triangulating and turned back by its transpose afterwards.
 */
#include "surface/tin_commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/geometry/tolerance.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "surface/surface_texts.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace surface {
namespace {

constexpr int kUndoTinKinds = kUndoLayers | kUndoTins | kUndoTextures;  // 41

// Only the first three reserved names count, fewer if the list is shorter; a layer named like a
// fourth entry is an ordinary one.
bool IsSystemLayer(const CModelData& model, const std::string& layer) {
    const auto& reserved = model.GetSettings().reservedLayerNames;
    const size_t n = std::min<size_t>(3, reserved.size());
    return std::find(reserved.begin(), reserved.begin() + static_cast<std::ptrdiff_t>(n), layer) !=
           reserved.begin() + static_cast<std::ptrdiff_t>(n);
}

CRot Transposed(const CRot& rot) {
    CRot t = rot;
    t.Transpose();
    return t;
}

void RemoveTinsOfLayer(CModelData& model, const std::string& layer, bool onlyUnselected,
                       bool deleteTextures) {
    // The index advances only past a TIN that stays, because erasing moves the next one into the
    // same place. The TIN dies with the erase, so its texture is deleted by name first.
    for (size_t i = 0; i < model.m_tins.size();) {
        CTin& tin = *model.m_tins[i];
        if (tin.layer == layer && (!onlyUnselected || !tin.selected)) {
            if (deleteTextures)
                model.DeleteTextureFile(tin.name);
            model.m_tins.erase(model.m_tins.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace

// Only coordinates change, so a caller that keeps the TIN has to recompute its extent, height
// order and normals after the last rotation.
void RotateVertices(CTin& tin, const CRot& rot) {
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        CXYZTin& p = tin.points[i];
        double x, y, z;
        rot.Transform(p.x, p.y, p.z, x, y, z);
        p.x = x;
        p.y = y;
        p.z = z;
    }
}

// Gives the walk mode: 0 with neither, 1 for the filter alone, 3 for the clip alone, 4 for both.
// Mode 2, the selection, is never chosen here.
int CloudAccessMode(const CModelData& model) {
    const bool filter = model.IsFlagFilterOn(), clip = model.IsClipOn();
    return filter ? (clip ? 4 : 1) : (clip ? 3 : 0);
}

int AddPolylinesToTin(CModelData& model, CTin& tin) {
    int added = 0;
    const bool filter = model.IsFlagFilterOn(), clip = model.IsClipOn();
    for (const CPolyline& polyline : model.m_polylines) {
        if (!model.IsLayerShown(polyline.layer, polyline.station) ||
            IsSystemLayer(model, polyline.layer))
            continue;
        // A smoothed polyline enters with the curve the views draw.
        CPolyline line;
        if (polyline.GetSmoothKind() != CPolyline::kSmoothNone && polyline.GetSmoothedCount() > 0)
            for (int i = 0; i < polyline.GetSmoothedCount(); ++i)
                line.AddVertex(*polyline.GetSmoothedVertex(i));
        else
            line.Assign(polyline, false);
        line.flags = polyline.flags;
        // The clip result goes into the flags of the copy, so the model's polyline stays as it is.
        // With the filter off the old flag is ignored: a vertex with `shown` 0 inside the clip
        // becomes 1.
        if (clip)
            for (CVertex& v : line.vertices)
                v.shown = ((!filter || v.shown) && model.IsInsideClip(v.x, v.y, v.z)) ? 1 : 0;
        tin.AddBreakLine(line, filter || clip);
        ++added;
    }
    return added;
}

int AddModelPointsToTin(CModelData& model, CTin& tin) {
    int added = 0;
    const bool filter = model.IsFlagFilterOn(), clip = model.IsClipOn();
    // With filter and clip both off, a point whose `shown` is 0 still enters; the flag counts only
    // under the filter.
    for (const CXYZ& p : model.m_points) {
        // A point switched off for TINs never enters one, whatever the filters.
        if (p.off == 1 || !model.IsLayerShown(p.layer, p.station) ||
            IsSystemLayer(model, p.layer) || (filter && p.shown != 1) ||
            (clip && !model.IsInsideClip(p.x, p.y, p.z)))
            continue;
        tin.AddPoint(p.x, p.y, p.z);
        ++added;
    }
    return added;
}

int AddCloudPointsToTin(CModelData& model, CTin& tin, int step, CSurfaceClouds* clouds) {
    if (!clouds)
        return 0;
    int added = 0;
    clouds->Walk(std::max(1, step), CloudAccessMode(model),
                 [&](const CXYZ0& p, uint32_t& /*colour*/) {
                     tin.AddPoint(p.x, p.y, p.z);
                     ++added;
                 });
    return added;
}

// Polylines and points follow the model's display switches, clouds the argument. The result is 1
// even when nothing was found; callers judge by the number of points.
int CollectTinInput(CModelData& model, CTin& tin, int step, int includeClouds,
                    CSurfaceClouds* clouds) {
    tin.Clear();
    tin.points.SetSize(0);
    if (model.m_showPolylines)
        AddPolylinesToTin(model, tin);
    if (model.m_showPoints)
        AddModelPointsToTin(model, tin);
    if (includeClouds)
        AddCloudPointsToTin(model, tin, step, clouds);
    tin.TrimPoints();
    return 1;
}

int BuildTinFromModel(CModelData& model, const CTinBuildRequest& request, CSurfaceClouds* clouds) {
    model.SetAllTinsChangeState2();
    for (auto& tin : model.m_tins)
        if (tin->layer == request.layer)
            tin->stateCode = kTinChanged;
    if (!model.SaveUndoState(true, kUndoTinKinds, ""))
        return 0;
    model.SetModifiedFlag(true);
    const bool screen = request.referencePlane == kTinPlaneScreen;
    const CRot back = Transposed(request.view);

    RemoveTinsOfLayer(model, request.layer, false, false);
    model.m_tins.push_back(std::make_unique<CTin>());
    CTin& tin = *model.m_tins.back();
    CollectTinInput(model, tin, request.step, request.includeClouds, clouds);

    if (tin.points.GetSize() > 2) {
        if (screen)
            RotateVertices(tin, request.view);
        // Rounding follows the rotation, so that the triangulation gets rounded coordinates in the
        // plane it works in; rotating afterwards would bring extra digits back.
        for (int i = 0; i < tin.points.GetSize(); ++i) {
            CXYZTin& p = tin.points[i];
            p.x = RoundTo(p.x, 6);
            p.y = RoundTo(p.y, 6);
            p.z = RoundTo(p.z, 6);
        }
        std::unique_ptr<platform::ProgressSink> progress = model.CreateProgress();
        if (tin.Build(request.acuteAngle, progress.get())) {
            // Turned back before extent, order and normals are computed, since these depend on the
            // final coordinates.
            if (screen)
                RotateVertices(tin, back);
            tin.ComputeExtent();
            tin.SortTrianglesByHeight();
            tin.ComputeNormals();
            tin.layer = request.layer;
            tin.name = model.MakeUniqueTinName(request.layer);
            tin.stateCode = kTinChanged;
            // The layer's former TINs were removed without their texture files, so one may still
            // lie under this name and would pass for the new TIN's texture.
            model.DeleteTextureFile(tin.name);
            model.SetModifiedFlag(true);
            model.m_showTins = 1;
            model.Invalidate3DViewData();
            return 1;
        }
    } else if (request.showMessage) {
        surface_text::Show(surface_text::kPointsInsufficient);
    }
    // Reached with fewer than three points or after a failed triangulation; `tin` refers to the
    // removed object from here on.
    model.m_tins.pop_back();
    return 0;
}

// A cancel returns 0 and leaves the vertices already passed at their new heights.
int AdjustOverlapHeights(CTin& surface, CTin& adjusted, double limit,
                         platform::ProgressSink* progress) {
    surface.SortTrianglesByHeight();
    const int n = adjusted.points.GetSize();
    // Scales the bar down to at most 65535 steps: 200000 points give scale 10, range 20000 and
    // `every` 200, so the bar moves and a cancel is asked for once in 2000 points.
    int scale = 1;
    while (n >= 65536 && n / scale > 65535)
        scale *= 10;
    const int range = n / scale;
    const int every = std::max(1, range / 100);
    if (progress) {
        progress->SetStatus(platform::FillMessage(
            surface_text::Load(surface_text::kAnalyzingOverlap), {surface.name, adjusted.name}));
        progress->SetRange(0, range);
    }
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (progress && (i / scale) % every == 0 && i % scale == 0) {
            progress->SetPos(i / scale);
            if (progress->CheckCancelButton())
                return 0;
        }
        CXYZTin& p = adjusted.points[i];
        double h = 0.0;
        int t = -1;
        // The search begins at the triangle found for an earlier vertex, and the second search
        // runs only if the first fails. A vertex neither can place keeps its height.
        if (!surface.GetHeightAt(start, p.x, p.y, h, t) &&
            !surface.GetHeightFromList(p.x, p.y, h, t))
            continue;
        // Moves the vertex towards the surface by at most `limit`: with z 10 and limit 0.5, a
        // surface at 12 gives 10.5, at 10.2 gives 10.2 and at 8 gives 9.5.
        p.z = std::min(p.z + limit, std::max(h, p.z - limit));
        if (t >= 0)
            start = t;
    }
    return 1;
}

int CollectMergePoints(CModelData& model, int referencePlane, CTin& target, int averaging,
                       double limit, const CRot& view) {
    target.Clear();
    std::vector<CTin*> sources;
    for (auto& tin : model.m_tins)
        if (tin->selected)
            sources.push_back(tin.get());
    target.points.SetSize(0);
    // In the screen plane the work is done on rotated copies; in plan on the TINs
    // themselves, which therefore keep the adjusted heights and the corner flags.
    std::vector<std::unique_ptr<CTin>> copies;
    // `copies` owns what `sources` points to from here on, so it has to live until the last loop
    // over them.
    if (referencePlane == kTinPlaneScreen) {
        for (CTin* source : sources) {
            copies.push_back(std::make_unique<CTin>(*source));
            RotateVertices(*copies.back(), view);
        }
        for (size_t k = 0; k < sources.size(); ++k)
            sources[k] = copies[k].get();
    }
    if (averaging) {
        std::unique_ptr<platform::ProgressSink> progress = model.CreateProgress();
        // Each ordered pair is adjusted in turn, on heights already moved: with A at 10, B at 11
        // and limit 0.4, B goes to 10.6 and then A to 10.4. The limit applies per pair, so among
        // three TINs a vertex can move by up to twice as much.
        for (size_t k = 0; k < sources.size(); ++k)
            for (size_t m = 0; m < sources.size(); ++m)
                if (k != m &&
                    !AdjustOverlapHeights(*sources[k], *sources[m], limit, progress.get()))
                    return 0;
    }
    for (CTin* source : sources) {
        // The flag serves as a mark for vertices that a triangle uses; the others are left out of
        // the merge.
        for (int i = 0; i < source->points.GetSize(); ++i)
            source->points[i].selected = 0;
        for (int t = 0; t < source->triangles.GetSize(); ++t)
            for (int corner : source->triangles[t].corner)
                if (corner >= 0 && corner < source->points.GetSize())
                    source->points[corner].selected = 1;
        for (int i = 0; i < source->points.GetSize(); ++i) {
            const CXYZTin& p = source->points[i];
            if (p.selected)
                target.AddPoint(p.x, p.y, p.z);
        }
    }
    for (int i = 0; i < target.points.GetSize(); ++i)
        target.points[i].selected = 0;
    target.TrimPoints();
    return 1;
}

int MergeSelectedTins(CModelData& model, int referencePlane, const std::string& layer,
                      double acuteAngle, int averaging, double limit, const CRot& view) {
    model.SetAllTinsChangeState2();
    for (auto& tin : model.m_tins)
        if (!tin->selected && tin->layer == layer)
            tin->stateCode = kTinChanged;
    if (!model.SaveUndoState(true, kUndoTinKinds, ""))
        return 0;
    model.SetModifiedFlag(true);
    // Selected TINs of this layer stay, since their points are about to be collected, and they
    // remain beside the merged one.
    RemoveTinsOfLayer(model, layer, true, true);

    // Owned here until it is pushed into the list, so each early return discards it.
    auto merged = std::make_unique<CTin>();
    if (!CollectMergePoints(model, referencePlane, *merged, averaging, limit, view))
        return 0;
    if (merged->points.GetSize() < 3) {
        surface_text::Show(surface_text::kPointsInsufficient);
        return 0;
    }
    std::unique_ptr<platform::ProgressSink> progress = model.CreateProgress();
    if (!merged->Build(acuteAngle, progress.get()))
        return 0;
    merged->RemoveSharpBorderTriangles(acuteAngle, true, progress.get());
    if (referencePlane == kTinPlaneScreen)
        RotateVertices(*merged, Transposed(view));
    merged->ComputeExtent();
    merged->SortTrianglesByHeight();
    merged->ComputeNormals();
    merged->layer = layer;
    merged->name = model.MakeUniqueTinName(layer);
    merged->stateCode = kTinChanged;
    model.m_tins.push_back(std::move(merged));
    model.SetModifiedFlag(true);
    model.m_showTins = 1;
    model.Invalidate3DViewData();
    return 1;
}

bool DeleteAllTins(CModelData& model) {
    model.SetAllTinsChangeState4();
    if (!model.SaveUndoState(true, kUndoTins | kUndoTextures, ""))
        return false;
    for (auto& tin : model.m_tins)
        model.DeleteTextureFile(tin->name);
    model.m_tins.clear();
    model.SetModifiedFlag(true);
    model.Invalidate3DViewData();
    model.MarkStereoViewsDirty(false, false, true);
    return true;
}

void PurgeUnlistedTinFiles(const std::string& listPath, const std::string& modelFolder,
                           const std::string& textureFolder) {
    std::vector<std::string> names;
    std::vector<int> numbers;
    // An unread list must end the purge here: taken as empty, it would leave no name to match and
    // cost every TIN file in the folder.
    if (!ReadNameNumberList(listPath, names, numbers, 37))
        return;
    // TIN files are matched with their extension and textures without: a listed hill.t1$ keeps
    // both hill.t1$ and hill.jpg.
    std::vector<std::string> titles;
    for (const std::string& name : names)
        titles.push_back(SplitPath(name, 1));
    std::vector<std::string> files;
    FindFilesInFolder(modelFolder, "*.t1$", files, "", false);
    for (const std::string& file : files)
        if (std::find(names.begin(), names.end(), SplitPath(file, 0)) == names.end())
            std::remove(file.c_str());
    if (textureFolder.empty())
        return;
    files.clear();
    FindFilesInFolder(textureFolder, "*.jpg", files, "", false);
    for (const std::string& file : files)
        if (std::find(titles.begin(), titles.end(), SplitPath(file, 1)) == titles.end())
            std::remove(file.c_str());
}

}  // namespace surface
