// The layer data file: layers and polylines (points and TIN faces on request) as a DXF
// file. Smoothed polylines keep their control vertices, marked, followed by the curve that
// other programs draw; reading drops that curve again.
#include <memory>
#include <utility>

#include "exchange/dxf/dxf_file.h"
#include "model/data/model_data.h"
#include "platform/base/text.h"

namespace {

// The kept form: control vertices (flag 16), then the B-spline curve (flag 8), polyline
// flag 4; the densified form: the curve alone as a plain 3D polyline.
CPolyline SmoothedForm(const CPolyline& source, bool keep, int steps) {
    // The copy keeps the source's smoothing kind and flags. Polylines of any other kind leave here
    // unchanged, so callers may pass every polyline through.
    CPolyline out(source);
    const int kind = source.GetSmoothKind();
    if (kind != CPolyline::kSmoothBSpline && kind != CPolyline::kSmoothCatmullRom)
        return out;
    CPolyline curve;
    curve.Assign(source, false);
    // The curve was taken from the source before any marking, so its points do not inherit flag
    // 16. With 4 control vertices and a curve of 30 points, 34 vertices are written, and
    // ReadLayerDataFile keeps just the 4 that carry flag 16. The curve drawn for other programs is
    // a B-spline for both kinds, while the kind in the copy still tells which one the model uses.
    if (keep) {
        curve.SmoothBSpline(steps);
        for (CVertex& v : out.vertices)
            v.SetFlag16(true);
        for (CVertex v : curve.vertices) {
            v.SetFlag8(true);
            out.vertices.push_back(v);
        }
        out.flags |= CPolyline::kSplineFitAdded;
    } else {
        if (kind == CPolyline::kSmoothBSpline)
            curve.SmoothBSpline(steps);
        else
            curve.SmoothCatmullRom(steps);
        out.vertices = curve.vertices;
        // This assignment replaces all the flags, the closed one included, so the closed state has
        // to be set again from the source.
        out.flags = CPolyline::k3DPolyline;
        if (source.IsClosed())
            out.SetClosed();
        out.SetSmoothKind(CPolyline::kSmoothNone);
        for (CVertex& v : out.vertices)
            v.flags = CVertex::k3DPolylineVertex;
    }
    // Curve points are new vertices, so every vertex is put on the polyline's layer at the end,
    // for both forms.
    for (CVertex& v : out.vertices)
        v.layer = out.layer;
    return out;
}

}  // namespace

// A name that is not in the layer list counts as shown, so objects on an unlisted layer are not
// lost from a visible-only export.
bool CModelData::IsLayerShown(const std::string& layer, int /*station*/) const {
    for (const CLayer& l : m_layers)
        if (l.name == layer)
            return l.on != 0;
    return true;
}

// Turns each TIN of loose faces into one TIN per connected region and empties faceTins. A layer
// whose faces form two separate surfaces gives two TINs on that layer, each with its own name. On
// cancel the regions already extracted stay in m_tins and the rest are dropped. The display flag
// is 0 while m_tins grows and 1 again on both ways out.
void CModelData::SplitFaceTins(CTinArray& faceTins) {
    m_tinDisplay = 0;
    for (auto& tin : faceTins) {
        if (tin->layer.empty())
            tin->layer = "0";
        EnsureLayer(tin->layer);
    }
    const int n = static_cast<int>(faceTins.size());
    std::unique_ptr<platform::ProgressSink> progress = CreateProgress();
    if (progress)
        progress->SetRange(0, n);
    bool cancelled = false;
    for (int k = 0; k < n && !cancelled; ++k) {
        CTin& face = *faceTins[static_cast<size_t>(k)];
        if (progress) {
            progress->SetStatus(
                platform::Format("Layer(%d/%d) : Updating Topological Information...", k, n));
            progress->SetPos(k);
        }
        if (face.triangles.GetSize() == 0)
            continue;
        // Faces may share no edge, or point past the corner list: links are made from the
        // shared edges only after such triangles are gone.
        face.RemoveInvalidTriangles();
        face.LinkNeighbours();
        // Regions are numbered from 0 to the returned count less one. The maps that ExtractRegion
        // works with are set up after the labelling and released once per face, which also happens
        // after a cancel because the break leaves just the inner loop.
        const int regions = face.LabelRegions();
        face.InitRegionMaps();
        for (int r = 0; r < regions; ++r) {
            if (progress) {
                progress->SetPos(r);
                if (progress->CheckCancelButton()) {
                    cancelled = true;
                    break;
                }
            }
            auto part = std::make_unique<CTin>();
            if (!face.ExtractRegion(r, *part) || part->triangles.GetSize() == 0)
                continue;
            part->layer = face.layer;
            part->name = MakeUniqueTinName(face.layer);
            part->ComputeExtent();
            m_tins.push_back(std::move(part));
        }
        face.ClearRegionMaps();
        if (progress)
            progress->SetPos(k);
    }
    faceTins.clear();
    m_tinDisplay = 1;
}

// The pointer leads into m_layers itself, so use it before anything is added to or removed from
// that list. Null means that no layer has exactly this name.
CLayer* CModelData::FindLayer(const std::string& name) {
    for (CLayer& l : m_layers)
        if (l.name == name)
            return &l;
    return nullptr;
}

void CModelData::EnsureLayer(const std::string& name) {
    if (FindLayer(name))
        return;
    CLayer layer;
    layer.name = name;
    m_layers.push_back(layer);
}

// The first layer in list order that is not reserved becomes current. When all are reserved, or
// there are none, m_currentLayer keeps its value.
void CModelData::SelectFirstUserLayer() {
    for (const CLayer& l : m_layers) {
        bool reserved = false;
        for (const std::string& r : m_settings.reservedLayerNames)
            reserved = reserved || r == l.name;
        if (!reserved) {
            m_currentLayer = l.name;
            return;
        }
    }
}

bool CModelData::WriteLayerDataFile(const std::string& path, bool withPoints, bool withPolylines,
                                    bool withTins, bool keepSmoothing, bool visibleOnly,
                                    bool /*showProgress*/, bool keepLineTypes) {
    BeginWaitCursor();
    CDxfFile dxf;
    // The layers' visibility and width travel in the program's own groups.
    dxf.writeApplicationData = 1;
    // Clip and flag filter count just for a visible-only export; otherwise both are false and
    // polylines take the short way through take().
    const bool clip = visibleOnly && IsClipOn();
    const bool filter = visibleOnly && IsFlagFilterOn();

    for (const CLayer& layer : m_layers) {
        if (visibleOnly && layer.on == 0)
            continue;
        // The layer is copied, so forcing its line type below does not touch the model's own
        // layer.
        dxf.layers.push_back(layer);
        if (!keepLineTypes)
            dxf.layers.back().lineType = "CONTINUOUS";
    }

    if (withPoints)
        for (const CXYZ& p : m_points) {
            if (p.layer.empty())
                continue;
            if (visibleOnly && (m_showPoints == 0 || !IsLayerShown(p.layer, p.station) ||
                                (clip && !IsInsideClip(p.x, p.y, p.z)) || (filter && p.shown != 1)))
                continue;
            dxf.points.push_back(p);
        }

    const int steps = m_settings.polylineSmoothingSteps;
    auto take = [&](const CPolyline& pl) {
        dxf.polylines.push_back(SmoothedForm(pl, keepSmoothing, steps));
    };
    if (withPolylines)
        for (const CPolyline& pl : m_polylines) {
            if (pl.layer.empty() || pl.GetCount() < 2)
                continue;
            if (visibleOnly && (m_showPolylines == 0 || !IsLayerShown(pl.layer, pl.station)))
                continue;
            if (!clip && !filter) {
                take(pl);
                continue;
            }
            // Clipping a smoothed polyline is decided on the points of its curve, since control
            // vertices need not lie on it.
            const CPolyline* source = &pl;
            if (pl.GetSmoothKind() != CPolyline::kSmoothNone) {
                source = pl.GetSmoothed();
                if (!source || source->GetCount() == 0)
                    continue;
            }
            CPolyline run;
            auto startRun = [&] {
                run = CPolyline();
                run.layer = pl.layer;
                run.flags = pl.flags;
                run.station = pl.station;
            };
            startRun();
            // Cuts the polyline at each vertex that fails. With 6 vertices of an open polyline and
            // number 3 failing, counted from 0, the run 0 to 2 is written at the failure and the
            // run 4 to 5 after the loop. A run of one vertex is dropped, and a cut piece is always
            // open.
            for (const CVertex& v : source->vertices) {
                const bool passes =
                    (!filter || v.shown != 0) && (!clip || IsInsideClip(v.x, v.y, v.z));
                if (passes) {
                    run.vertices.push_back(v);
                    continue;
                }
                run.SetOpen();
                if (run.GetCount() >= 2)
                    dxf.polylines.push_back(run);
                startRun();
                run.SetOpen();
            }
            if (pl.IsClosed() && !run.IsClosed() && source->vertices.front().shown != 0)
                run.vertices.push_back(source->vertices.front());
            // With as many vertices as the source, pl itself is written, so a smoothed one still
            // goes through SmoothedForm. Shorter runs are already curve points and go out as they
            // are.
            if (run.GetCount() == source->GetCount())
                take(pl);
            else if (run.GetCount() >= 2)
                dxf.polylines.push_back(run);
        }

    if (withTins)
        for (const auto& tin : m_tins) {
            if (tin->layer.empty())
                continue;
            if (visibleOnly && (m_showTins == 0 || !IsLayerShown(tin->layer, 0)))
                continue;
            for (int t = 0; t < tin->triangles.GetSize(); ++t) {
                CPolyline face;
                face.layer = tin->layer;
                bool keep = !(filter && tin->triangles[t].mark != 1);
                // One missing corner, or one outside the clip, drops the whole triangle; faces are
                // not cut at the clip's edge.
                for (int k = 0; k < 3 && keep; ++k) {
                    const CXYZTin* c = tin->GetTriangleCorner(t, k);
                    if (!c || (clip && !IsInsideClip(c->x, c->y, c->z))) {
                        keep = false;
                        break;
                    }
                    CVertex v(c->x, c->y, c->z);
                    v.layer = tin->layer;
                    face.vertices.push_back(v);
                }
                if (keep)
                    dxf.faces.push_back(std::move(face));
            }
        }

    const bool ok = dxf.Write(path);
    EndWaitCursor();
    return ok;
}

bool CModelData::ReadLayerDataFile(const std::string& path, bool replace, bool withPoints,
                                   bool /*showProgress*/) {
    BeginWaitCursor();
    CDxfFile dxf;
    CTinArray faceTins;
    // The target has to be set before Read, which delivers the faces there. Nothing in the model
    // changes until Read has succeeded.
    dxf.SetTinTarget(&faceTins);
    if (!dxf.Read(path)) {
        EndWaitCursor();
        return false;
    }
    // Points are cleared only if the file's points are going to be taken. TINs are not cleared in
    // either case; those of the file are added.
    if (replace) {
        m_layers.clear();
        m_polylines.clear();
        if (withPoints)
            m_points.clear();
    }
    for (CLayer& layer : dxf.layers) {
        // A layer of the same name takes over the file's settings instead of being listed twice.
        if (CLayer* existing = FindLayer(layer.name))
            *existing = layer;
        else
            m_layers.push_back(layer);
    }
    if (withPoints)
        for (CXYZ& p : dxf.points) {
            if (p.layer.empty())
                p.layer = "0";
            EnsureLayer(p.layer);
            m_points.push_back(std::move(p));
        }
    for (CPolyline& pl : dxf.polylines) {
        if (pl.layer.empty())
            pl.layer = "0";
        EnsureLayer(pl.layer);
        // Undoes SmoothedForm by dropping every vertex without flag 16. This comes before the
        // count test, so a smoothed polyline left with fewer than 2 control vertices is not added.
        if (pl.GetSmoothKind() != CPolyline::kSmoothNone)
            std::erase_if(pl.vertices, [](const CVertex& v) { return !v.IsFlag16(); });
        if (pl.GetCount() >= 2)
            m_polylines.push_back(std::move(pl));
    }
    if (!faceTins.empty()) {
        for (auto& tin : faceTins) {
            // The reader keeps the face corners in the TIN's search index until flushed.
            tin->FlushSearchIndex();
            if (tin->layer.empty())
                tin->layer = "0";
            EnsureLayer(tin->layer);
        }
        SplitFaceTins(faceTins);
    }
    // Runs last, when the file's layers and those added for its objects are all in the list.
    SelectFirstUserLayer();
    Invalidate3DViewData();
    InvalidateGLViewData();
    EndWaitCursor();
    return true;
}
