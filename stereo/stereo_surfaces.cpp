// Surfaces made from a measured polygon (Create Surface, Create Box) and the texture images
// the pair makes for a TIN from its epipolar images.
#include <algorithm>
#include <cmath>

#include "core/geometry/line_helpers.h"
#include "core/tin/tin.h"
#include "model/data/model_data.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "stereo/stereo_pair.h"
#include "stereo/stereo_texts.h"

namespace {

// Inserts a vertex wherever an edge of the closed polygon crosses one of the lines
// (coordinate `axis` = value) with both of its ends more than half a step from that line.
void DensifyAtLines(CPolyline& polygon, int axis, double first, double step, int count) {
    // An end this close to a line counts as already on it. With step 2 and a line at 10, an edge
    // from 7 to 10.8 gets no new vertex, because 10.8 is within 1 of the line, while an edge from
    // 8 to 12 gets one at 10. This keeps slivers out of the triangulation.
    const double half = step / 2.0;
    std::vector<CVertex> out;
    const int n = polygon.GetCount();
    for (int i = 0; i < n; ++i) {
        const CVertex& a = polygon.vertices[static_cast<size_t>(i)];
        // The modulo joins the last vertex back to the first, so the closing edge is densified
        // too.
        const CVertex& b = polygon.vertices[static_cast<size_t>((i + 1) % n)];
        out.push_back(a);
        const double ca = axis == 0 ? a.x : a.y, cb = axis == 0 ? b.x : b.y;
        std::vector<CXYZ0> crossings;
        for (int k = 0; k < count; ++k) {
            const double line = first + k * step;
            if (!(std::fabs(ca - line) > half && std::fabs(cb - line) > half))
                continue;
            // Both ends on the same side means no crossing. Neither end can lie on the line itself
            // here, since the test above has already dropped such edges.
            if ((ca < line) == (cb < line))
                continue;
            const CXYZ0 c0 = axis == 0 ? CXYZ0(line, -1.0, 0.0) : CXYZ0(-1.0, line, 0.0);
            const CXYZ0 c1 = axis == 0 ? CXYZ0(line, 1.0, 0.0) : CXYZ0(1.0, line, 0.0);
            CXYZ0 at;
            if (IntersectSegments2D(a, b, c0, c1, false, true, 1e-6, at))
                crossings.push_back(at);
        }
        // Along the edge from a to b.
        std::sort(crossings.begin(), crossings.end(), [&](const CXYZ0& p, const CXYZ0& q) {
            // The lines are visited in rising order, so an edge that runs towards lower
            // coordinates would get its new vertices backwards and fold over itself without this
            // sort.
            return std::fabs((axis == 0 ? p.x : p.y) - ca) <
                   std::fabs((axis == 0 ? q.x : q.y) - ca);
        });
        for (const CXYZ0& c : crossings)
            out.push_back(CVertex(c.x, c.y, c.z));
    }
    // Replaced only after the loop, because a and b refer into the old vertices.
    polygon.vertices = std::move(out);
}

}  // namespace

bool CStereoPair::SampleSurfaceGrid(int area, bool addOutline, const CTin& tin, double interval,
                                    std::vector<CXYZ>& points) const {
    points.clear();
    if (!m_pModel || area < 0 || area >= static_cast<int>(m_pModel->m_polylines.size()))
        return false;
    // A copy, since the conversions below work in place and the model's polyline must stay in
    // ground coordinates.
    CPolyline outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    if (outline.GetCount() <= 2)
        return false;
    double base = 0.0;
    CXYZ centre;
    // The centroid has to be taken here, while the outline is in model space, because the step
    // below needs a model depth. A zero depth would divide by zero.
    if (!PolylineGroundToModel(outline) || !GetBaseLength(base) ||
        !GetPolylineCentroid(outline, centre) || centre.z == 0.0)
        return false;
    // The mesh interval as a step in mm on the epipolar plane. The base is 1 in model space, so
    // interval / base is the interval in model units, and principal distance over depth scales it
    // to the image. With distance 150, depth -1.5, interval 2 and base 100 the step is 100 * 0.02
    // = 2.
    const double d = std::fabs(m_relOri.normalPrincipalDistance / centre.z) * (interval / base);
    if (!(d > 0.0) || !std::isfinite(d) || !PolylineModelToNormalTriple(outline))
        return false;
    outline.MakeCounterClockwise();
    double x0, x1, y0, y1, z0, z1;
    if (!outline.GetExtent(x0, x1, y0, y1, z0, z1))
        return false;
    // A grid of more points than a TIN can hold is no grid the user asked for.
    const double columns = std::trunc((x1 - x0) / d) + 1.0, rows = std::trunc((y1 - y0) / d) + 1.0;
    // Tested on the doubles, before the casts, so a tiny step cannot overflow the int counts. An
    // extent of 10 with step 3 gives 4 columns, at 0, 3, 6 and 9 from x0.
    if (columns * rows > 2.0e7)
        return false;
    const int m = static_cast<int>(columns), n = static_cast<int>(rows);
    int start = 0;
    for (int j = 0; j < n; ++j) {
        const double y = y0 + j * d;
        for (int i = 0; i < m; ++i) {
            const double x = x0 + i * d;
            if (!outline.ContainsPoint(x, y))
                continue;
            double z = 0.0;
            int t = -1;
            if (!tin.GetHeightAt(start, x, y, z, t))
                continue;
            // The triangle just hit is handed to the next lookup, as the next grid point is
            // usually close by. A miss leaves the last good one in place.
            start = t;
            CXYZ p(x, y, z);
            p.selected = 0;
            points.push_back(p);
        }
    }
    if (addOutline) {
        // The outline is split at the grid rows first and at the columns second, so the second
        // pass also sees the vertices the first one added.
        DensifyAtLines(outline, 1, y0, d, n);
        DensifyAtLines(outline, 0, x0, d, m);
        for (const CVertex& v : outline.vertices)
            points.push_back(CXYZ(v.x, v.y, v.z));
    }
    return !points.empty();
}

bool CStereoPair::BuildAreaSurface(int area, const CSurfaceSettings& settings, CTin& tin) const {
    if (!m_pModel || !m_pOrientation || area < 0 ||
        area >= static_cast<int>(m_pModel->m_polylines.size()))
        return false;
    const bool breakLines = settings.breakLines != 0;
    // The first TIN comes from the polygon's own vertices. With a mesh division it only supplies
    // the heights for the grid sampled below.
    if (!BuildSurfaceTin({}, area, true, false, false, breakLines, tin))
        return false;
    if (settings.meshDivision && settings.meshInterval > 0.0) {
        std::vector<CXYZ> samples;
        // The samples already carry the densified outline, so the second triangulation is told not
        // to add the area again. Break lines are not among the samples and are passed once more.
        if (!SampleSurfaceGrid(area, true, tin, settings.meshInterval, samples) ||
            !BuildSurfaceTin(samples, area, false, false, false, breakLines, tin))
            return false;
    }
    const CPolyline& outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    // The filters and the trimming run while the TIN is still in normal triples. When both filters
    // are on, the mean works on what the median has left.
    if (settings.median)
        MedianFilterTin(outline, settings.meshInterval, tin);
    if (settings.mean)
        MeanFilterTin(outline, settings.meshInterval, tin);
    TrimSurfaceTin(area, true, true, false, tin);
    if (TinNormalTripleToModel(tin))
        TinModelToGround(tin);
    // Trimming can remove every triangle, which counts as failure.
    return tin.triangles.GetSize() > 0;
}

bool CStereoPair::CreateTexture(int side, CTin& tin) {
    if (side < 0 || side > 1 || m_leftPyramid.empty() || m_rightPyramid.empty() ||
        m_leftPyramid[0].IsEmpty() || m_rightPyramid[0].IsEmpty() || !m_pModel)
        return false;
    if (tin.triangles.GetSize() == 0 || tin.points.GetSize() < 3 || tin.name.empty())
        return false;
    // Exchanges left x and right x of every point. Running it twice restores the TIN.
    const auto swap = [&] {
        for (int i = 0; i < tin.points.GetSize(); ++i) {
            CXYZTin& p = tin.points[i];
            std::swap(p.x, p.z);
        }
    };
    // The right image is addressed by its own normal-case x, kept in the third coordinate.
    if (side == 1)
        swap();
    // Undoes the exchange on every way out, early returns included. It runs after
    // MakeTextureCoords, so u and v are still computed from the coordinates the texture was drawn
    // with.
    struct SwapBack {
        bool on;
        decltype(swap)& f;
        ~SwapBack() {
            if (on)
                f();
        }
    } back{side == 1, swap};
    double x0, x1, y0, y1, z0, z1;
    if (!tin.ComputePointExtent() || !tin.GetExtent(x0, x1, y0, y1, z0, z1))
        return false;
    const CXYZ& res = m_resolution[side];
    if (!(res.x > 0.0) || !(res.y > 0.0))
        return false;
    // One texture pixel per epipolar pixel, rounded: an extent of 12 at resolution 0.01 gives 1200
    // columns.
    const double w = std::trunc((x1 - x0) / res.x + 0.5), h = std::trunc((y1 - y0) / res.y + 0.5);
    // A texture larger than its epipolar image several times over is a broken TIN.
    if (w < 1.0 || h < 1.0 || w * h > 4.0e8)
        return false;
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    const CDib& source = side == 0 ? m_leftPyramid[0] : m_rightPyramid[0];
    const int bits = source.GetBitCount();
    if (bits != 8 && bits != 24)
        return false;
    CDib texture;
    if (!texture.CreateImage(width, height, bits, bits == 8 ? 256 : 0, bits == 8, 0))
        return false;
    if (m_progress) {
        m_progress->SetRange(0, height);
        m_progress->SetStatus(stereo_text::FillInt(
            stereo_text::FillInt(
                platform::FillMessage(stereo_text::Load(stereo_text::kCreatingTexture), tin.name),
                width),
            height));
    }
    const int channels = bits == 8 ? 1 : 3;
    uint8_t pixel[3] = {0, 0, 0};
    for (int i = 0; i < height; ++i) {
        if (m_progress) {
            // Cancelling leaves before the file is written and before u and v are touched.
            if (m_progress->CheckCancelButton())
                return false;
            m_progress->SetPos(i);
        }
        for (int j = 0; j < width; ++j) {
            CXYZ at;
            // Row 0 lies at the largest y, so y falls as i grows. Pixels that cannot be converted
            // or fall outside the source are skipped.
            if (!NormalToPixel(side, CXYZ(x0 + j * res.x, y1 - i * res.y, 0.0), at))
                continue;
            const double c = std::trunc(at.x + 0.5), r = std::trunc(at.y + 0.5);
            // Checked before the casts to int. The negated form also rejects NaN.
            if (!(c >= 0.0 && r >= 0.0 && c < source.Width() && r < source.Height()))
                continue;
            for (int k = 0; k < channels; ++k) {
                if (source.GetPixel(&pixel[k], static_cast<int>(c), static_cast<int>(r), k))
                    texture.SetPixel(&pixel[k], j, i, k);
            }
        }
    }
    const std::string folder = m_pModel->m_textureTempFolder;
    if (!platform::IsDirectory(folder))
        platform::CreateDirectories(folder);
    // Joined without a separator, so the folder string has to end with one. The side is not part
    // of the name, so the left and right textures of one TIN share a path.
    const std::string path = folder + tin.name + ".jpg";
    if (!texture.SaveJpeg(path, 100)) {
        platform::ShowMessage(
            platform::FillMessage(stereo_text::Load(stereo_text::kFailedToSaveFile), path));
        return false;
    }
    tin.MakeTextureCoords();
    return true;
}

bool CStereoPair::MakeSideTexture(int tinIndex, int side) {
    if (!m_pModel || tinIndex < 0 || tinIndex >= static_cast<int>(m_pModel->m_tins.size()) ||
        side < 0 || side > 1)
        return false;
    CTin& target = *m_pModel->m_tins[static_cast<size_t>(tinIndex)];
    // The conversions and the texture work on this copy, which keeps the ground coordinates of the
    // model's TIN untouched.
    CTin copy(target);
    if (!TinGroundToModel(copy) || !TinModelToNormalTriple(copy) || !CreateTexture(side, copy))
        return false;
    // Only u and v come back, matched by index, so the steps above must keep the order of the
    // points.
    for (int i = 0; i < target.points.GetSize() && i < copy.points.GetSize(); ++i) {
        target.points[i].u = copy.points[i].u;
        target.points[i].v = copy.points[i].v;
    }
    m_pModel->SetModifiedFlag(true);
    return true;
}
