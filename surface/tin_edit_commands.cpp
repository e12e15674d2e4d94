/*
 * Marks, deletes, levels and reverses the triangles and vertices of the model's TINs. Marking only
 * sets the triangles' mark field; deleting and reversing read it later, so the marks on the TINs
 * carry a selection from one command to the next. Each edit first writes every TIN's stateCode,
 * then calls SaveUndoState, and only then touches geometry, because the undo step reads those
 * codes. Afterwards it rebuilds the derived data of the affected TINs and refreshes the views.
 * Measuring in another frame turns either the real vertices, which are put back from a temporary
 * file, or a copy.
 */
#include "surface/tin_edit_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "image/raster/mapped_image_file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "surface/surface_texts.h"
#include "surface/tin_commands.h"

namespace surface {
namespace {

// The window's kinds in the terms of the TIN's marking rule.
int MarkKind(int windowKind) {
    // The numbers for outside and inside are swapped between the two sides: window kind 0 becomes
    // 1 and 1 becomes 0, so the window's value must not be passed on directly. Every other value
    // counts as 2.
    switch (windowKind) {
        case kSelectOutside:
            return 1;
        case kSelectInside:
            return 0;
        default:
            return 2;
    }
}

// A triangle takes part only when it passes the model's clip: all three corners inside.
std::function<bool(int)> ClipPass(const CModelData& model, const CTin& tin) {
    // An empty function means that no clip applies; callers test for it before calling.
    if (!model.IsClipOn())
        return {};
    // Model and TIN are captured by reference and the corners are read at each call, so the
    // function must not outlive them, and its answer follows the vertices' current coordinates.
    return [&model, &tin](int t) {
        for (int c : tin.triangles[t].corner) {
            if (c < 0 || c >= tin.points.GetSize())
                return false;
            const CXYZTin& p = tin.points[c];
            if (!model.IsInsideClip(p.x, p.y, p.z))
                return false;
        }
        return true;
    };
}

// The vertices of a TIN kept in a temporary file of 40-byte rows while it is measured in
// another frame, so that they come back bit for bit.
class CVertexStore {
public:
    bool Save(const std::string& folder, const CTin& tin) {
        const int n = tin.points.GetSize();
        path_ = platform::GetTempFileName(folder, "TIN", 0);
        if (path_.empty())
            return false;
        file_.SetLayout(0, sizeof(CXYZTin), 0);
        if (!file_.CreateFile(path_, static_cast<uint64_t>(n) * sizeof(CXYZTin)))
            return false;
        for (int i = 0; i < n; ++i) {
            const CXYZTin& p = tin.points[i];
            if (!file_.WriteRow(static_cast<uint64_t>(i), &p))
                return false;
        }
        return true;
    }
    // Rows are matched to vertices by index, so the points must keep their number and order
    // between Save and Restore. A row is the whole vertex, not just its coordinates.
    void Restore(CTin& tin) {
        for (int i = 0; i < tin.points.GetSize(); ++i)
            if (const uint8_t* row = file_.GetRowPtr(static_cast<uint64_t>(i)))
                std::memcpy(static_cast<void*>(&tin.points[i]), row, sizeof(CXYZTin));
    }
    // Covers a Save that stopped early too: a path that was assigned but whose file is not open is
    // still removed.
    ~CVertexStore() {
        if (file_.IsOpen())
            file_.CloseAndDelete();
        else if (!path_.empty())
            std::remove(path_.c_str());
    }

private:
    CMappedImageFile file_;
    std::string path_;
};

// Tests for exactly 1, the value that deletion acts on; ReverseTriangles accepts any mark above 0.
bool HasMarkedTriangle(const CTin& tin) {
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        if (tin.triangles[t].mark == 1)
            return true;
    return false;
}

}  // namespace

int MarkTrianglesForSelection(CModelData& model, int method, double threshold, int kind,
                              const CRot& view) {
    if (method != kSelectAcuteOnScreen && method != kSelectAcuteIn3D && method != kSelectLong)
        return -1;
    const int markKind = MarkKind(kind);
    int sum = 0;
    for (auto& tinPtr : model.m_tins) {
        CTin& tin = *tinPtr;
        if (!model.IsLayerShown(tin.layer, 0))
            continue;
        // Angles in space need no view frame, so the vertices stay as they are and the clip can be
        // tested during the marking itself.
        if (method == kSelectAcuteIn3D) {
            sum += tin.MarkSharpTriangles(threshold, false, markKind, true, ClipPass(model, tin));
            continue;
        }
        // The clip is tested on the vertices as they are, before they are turned.
        std::vector<uint8_t> inside;
        const std::function<bool(int)> clip = ClipPass(model, tin);
        if (clip) {
            inside.resize(static_cast<size_t>(tin.triangles.GetSize()));
            for (int t = 0; t < tin.triangles.GetSize(); ++t)
                inside[static_cast<size_t>(t)] = clip(t) ? 1 : 0;
        }
        std::function<bool(int)> pass;
        if (clip)
            pass = [&inside](int t) { return inside[static_cast<size_t>(t)] != 0; };
        // Declared inside the loop, so each TIN's temporary file is gone before the next TIN
        // starts. Saving must come before the turn; if it fails, the TIN is skipped unturned and
        // adds nothing to the sum.
        CVertexStore store;
        if (!store.Save(model.m_tempBase, tin))
            continue;
        RotateVertices(tin, view);
        sum += method == kSelectAcuteOnScreen
                   ? tin.MarkSharpTriangles(threshold, false, markKind, false, pass)
                   : tin.MarkLongTriangles(threshold, false, markKind, pass);
        // Turning back by the inverse rotation would leave rounding errors in the coordinates,
        // adding up with each selection.
        store.Restore(tin);
    }
    return sum;
}

int MarkBorderTriangles(CModelData& model, bool byLength, double threshold) {
    int sum = 0;
    for (auto& tinPtr : model.m_tins) {
        CTin& tin = *tinPtr;
        CXYZ0F normal;
        if (!model.IsLayerShown(tin.layer, 0) || !tin.GetMeanNormal(normal))
            continue;
        CRot upright;
        tin.GetTriangleAngles(normal, upright);
        // The copy is turned instead of the TIN, so no vertex has to be restored; only the marks
        // travel back, by triangle index.
        CTin copy(tin);
        RotateVertices(copy, upright);
        sum += byLength ? copy.MarkLongTriangles(threshold, false, 1)
                        : copy.MarkSharpTriangles(threshold, false, 1, false);
        for (int t = 0; t < tin.triangles.GetSize() && t < copy.triangles.GetSize(); ++t)
            tin.triangles[t].mark = copy.triangles[t].mark == 1 ? 1 : 0;
    }
    return sum;
}

int DeleteMarkedTriangles(CModelData& model) {
    if (model.m_tins.empty())
        return -1;
    if (platform::ShowMessage(surface_text::Load(surface_text::kDeleteSelectedTriangles), {},
                              platform::PromptButtons::YesNo,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Yes)
        return -1;
    // One TIN with kTinChanged is enough for the texture and TIN histories to copy selectively;
    // when none has it, CTinHistorySide::Take treats every TIN as changed.
    for (auto& tin : model.m_tins)
        tin->stateCode = HasMarkedTriangle(*tin) ? kTinChanged : kTinUnchanged;
    if (!model.SaveUndoState(true, kUndoTins, ""))
        return -1;
    int kept = 0;
    for (auto& tinPtr : model.m_tins) {
        CTin& tin = *tinPtr;
        // From the end, so that the indices still to visit stay where they are.
        for (int t = tin.triangles.GetSize() - 1; t >= 0; --t)
            if (tin.triangles[t].mark == 1 && !tin.RemoveTriangle(t))
                ++kept;
        tin.SortTrianglesByHeight();
        // A TIN that lost its last triangle is cleared but keeps its place in m_tins.
        if (tin.triangles.GetSize() == 0)
            tin.Clear();
        else
            tin.ComputeNormals();
    }
    model.SetModifiedFlag(true);
    if (kept > 0)
        surface_text::Show(surface_text::kTriangleNotDeleted);
    model.MarkStereoViewsDirty(false, false, true);
    model.Invalidate3DViewData();
    model.RedrawViews();
    return kept;
}

bool RunDeleteBorderTriangles(CModelData& model, bool byLength,
                              const std::function<bool(double& value)>& ask) {
    model.m_showTins = 1;
    for (auto& tin : model.m_tins) {
        CXYZ0F normal;
        tin->stateCode = model.IsLayerShown(tin->layer, 0) && tin->GetMeanNormal(normal)
                             ? kTinChanged
                             : kTinUnchanged;
    }
    if (!model.SaveUndoState(true, kUndoTins, ""))
        return false;
    // A reference, so that the assignment in the loop writes the model's own setting.
    double& stored = byLength ? model.m_triangleDeleteLength : model.m_triangleDeleteAngle;
    double value = stored;
    while (ask(value)) {
        stored = value;
        // Angles are asked and stored in degrees but marked in radians: 30 becomes about 0.524.
        // Lengths pass through unchanged.
        const double threshold = byLength ? value : value * std::numbers::pi / 180.0;
        // Each round takes the border as the previous deletion left it, so repeating the same
        // value can eat further inwards. Answering No to the question returns to ask, not out of
        // the loop.
        if (MarkBorderTriangles(model, byLength, threshold) > 0) {
            model.RedrawViews();
            DeleteMarkedTriangles(model);
            model.RedrawViews();
        } else {
            surface_text::Show(surface_text::kNoTriangleToDelete);
        }
    }
    model.RedrawViews();
    return true;
}

CVertexHeights GetSelectedVertexHeights(const CModelData& model) {
    CVertexHeights h;
    double sum = 0.0;
    // Opposite extremes, so the first selected vertex replaces both. Heights 10, 12 and 17 give
    // count 3, lowest 10, highest 17 and mean 13.
    h.zmin = std::numeric_limits<double>::max();
    h.zmax = std::numeric_limits<double>::lowest();
    for (const auto& tin : model.m_tins)
        for (int i = 0; i < tin->points.GetSize(); ++i) {
            const CXYZTin& p = tin->points[i];
            if (!p.selected)
                continue;
            ++h.count;
            sum += p.z;
            h.zmin = std::min(h.zmin, p.z);
            h.zmax = std::max(h.zmax, p.z);
        }
    // Without a selection the extremes would remain as results and the mean would divide by zero.
    if (h.count == 0)
        h.zmin = h.zmax = 0.0;
    else
        h.mean = sum / h.count;
    return h;
}

bool ApplySelectedVertexHeights(CModelData& model, bool level, double value) {
    for (auto& tin : model.m_tins) {
        tin->stateCode = kTinUnchanged;
        for (int i = 0; i < tin->points.GetSize(); ++i)
            if (tin->points[i].selected) {
                tin->stateCode = kTinChanged;
                break;
            }
    }
    if (!model.SaveUndoState(true, kUndoTins, ""))
        return false;
    for (auto& tin : model.m_tins) {
        bool changed = false;
        for (int i = 0; i < tin->points.GetSize(); ++i) {
            CXYZTin& p = tin->points[i];
            if (!p.selected)
                continue;
            // With value 1.5, a vertex at 10 goes to 11.5 when shifted and to 1.5 when levelled.
            p.z = level ? value : p.z + value;
            changed = true;
        }
        if (changed) {
            // Extent, height order and normals all depend on z, so they are rebuilt once per
            // changed TIN, after its last vertex.
            tin->ComputeExtent();
            tin->SortTrianglesByHeight();
            tin->ComputeNormals();
        }
    }
    model.SetModifiedFlag(true);
    model.MarkStereoViewsDirty(false, false, true);
    model.Invalidate3DViewData();
    model.RedrawViews();
    return true;
}

int ReverseTriangles(CModelData& model) {
    int count = 0;
    for (auto& tin : model.m_tins) {
        // A selected TIN counts all its triangles, and a marked one among them only once: 100
        // triangles with 5 marked give 100. Counting first keeps an empty choice from taking an
        // undo step.
        int own = 0;
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            if (tin->selected || tin->triangles[t].mark > 0)
                ++own;
        tin->stateCode = own > 0 ? kTinChanged : kTinUnchanged;
        count += own;
    }
    if (count == 0) {
        surface_text::Show(surface_text::kSelectTriangles);
        return 0;
    }
    if (!model.SaveUndoState(true, kUndoTins, ""))
        return -1;
    for (auto& tin : model.m_tins) {
        bool flipped = false;
        // FlipTriangle stands left of the || so that it still runs for every triangle after the
        // first success.
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            if (tin->selected || tin->triangles[t].mark > 0)
                flipped = tin->FlipTriangle(t) || flipped;
        if (flipped)
            tin->ComputeNormals();
    }
    model.SetModifiedFlag(true);
    model.Invalidate3DViewData();
    model.MarkStereoViewsDirty(false, false, true);
    model.RedrawViews();
    return count;
}

}  // namespace surface
