// Resampling of unstructured clouds into a station grid: every point falls into the cell of
// its horizontal and zenith angle seen from the station, and each cell becomes one point.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/base/file.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_helpers.h"
#include "pointcloud/import_support.h"

namespace {

// One point of a cell's list: its cloud, block and point index in the block.
struct MATRIX_IX {
    std::uint8_t cloud = 0;
    std::uint32_t block = 0;
    std::int32_t index = 0;
};

// Whether the axis from lo to hi runs with increasing angle through the centre.
bool AxisIncreases(double lo, double hi, double centre, bool& increases) {
    // AngleDifference180 gives the signed short way from its first angle to its second. The ends
    // alone leave open which way round the circle is meant, so the centre decides. From 10 to 350
    // the short way is -20: a centre at 0 gives -10, inside it, so the axis decreases; a centre at
    // 180 gives 170, so the axis increases over the long way.
    const double a = AngleDifference180(lo, hi);
    const double b = AngleDifference180(lo, centre);
    if (a == 0)
        return false;
    if (a > 0)
        increases = b > 0 && std::fabs(b) <= std::fabs(a);
    else
        increases = b >= 0 || std::fabs(b) > std::fabs(a);
    return true;
}

// Turns an angle into its distance from lo along the axis, from 0 up to 360. For lo = 10 and an
// increasing axis, angle 200 has the short difference -170 and thus the offset 190. Angles outside
// the axis get a large offset, which MakeIJMatrix then rejects.
double Offset(double lo, double angle, bool increases) {
    const double d = AngleDifference180(lo, angle);
    if (increases)
        return d >= 0 ? d : d + 360;
    return d <= 0 ? -d : 360 - d;
}

CXYZ0 At(const PTCLD_POINT& p) {
    return CXYZ0(p.x, p.y, p.z);
}

}  // namespace

// Finds the angular window that holds the points of all clouds as seen from the station, then lets
// MakeIJMatrix build the grid. The clouds are walked twice, once here for the window and once
// there for the cells.
bool CPtCldEx::RandomToIJ(const std::vector<CPtCldEx*>& clouds, const std::string& cl3_path,
                          const std::string& ij_path, const CXYZ0& station, double step_h,
                          double step_v, int method) {
    if (clouds.empty())
        return false;
    CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
    for (CPtCldEx* cloud : clouds) {
        const CXYZ0 a = cloud->GetMaxCorner();
        const CXYZ0 b = cloud->GetMinCorner();
        max.Set(std::max(max.x, a.x), std::max(max.y, a.y), std::max(max.z, a.z));
        min.Set(std::min(min.x, b.x), std::min(min.y, b.y), std::min(min.z, b.z));
    }
    // The middle of the common bounding box gives a reference direction. Angles are measured as
    // differences from it, so a cloud lying across the 0/360 seam still gets one connected window.
    const CXYZ0 centre((max.x + min.x) / 2, (max.y + min.y) / 2, (max.z + min.z) / 2);
    double vC = 0;
    double hC = 0;
    DirectionAngles(station, centre, 0, vC, hC);
    hC = NormalizeAngle180(hC);
    vC = NormalizeAngle180(vC);
    // Starting at 0 keeps the reference direction itself inside the window, so lo is never
    // positive and hi never negative.
    double lo_h = 0, hi_h = 0, lo_v = 0, hi_v = 0;
    for (CPtCldEx* cloud : clouds) {
        // These settings must hold for the second walk too: MakeIJMatrix does not set them itself,
        // and another mode or step there could visit other points than the window was made from.
        cloud->SetAccessMode(0);
        cloud->SetDisplayStep(1);
        for (const PTCLD_POINT* p = cloud->GetFirstCloudPoint(1); p != nullptr;
             p = cloud->GetNextCloudPoint(1)) {
            double v = 0;
            double h = 0;
            DirectionAngles(station, At(*p), 0, v, h);
            const double dh = AngleDifference180(hC, h);
            const double dv = AngleDifference180(vC, v);
            lo_h = std::min(lo_h, dh);
            hi_h = std::max(hi_h, dh);
            lo_v = std::min(lo_v, dv);
            hi_v = std::max(hi_v, dv);
        }
    }
    // A window without width in either angle cannot be divided into cells.
    if (hi_h == lo_h || hi_v == lo_v)
        return false;
    return MakeIJMatrix(clouds, cl3_path, ij_path, station, hC + lo_h, hC + hi_h, hC, vC + lo_v,
                        vC + hi_v, vC, step_h, step_v, method);
}

// Sorts the points of all clouds into angular cells, then writes one point per occupied cell into
// a new cloud and grid of a single block. The source clouds are read again during the writing,
// after this object has been closed and its files created anew, so this object must not be among
// them.
bool CPtCldEx::MakeIJMatrix(const std::vector<CPtCldEx*>& clouds, const std::string& cl3_path,
                            const std::string& ij_path, const CXYZ0& station, double min_h,
                            double max_h, double centre_h, double min_v, double max_v,
                            double centre_v, double step_h, double step_v, int method) {
    // The negated comparisons also refuse a step that is not a number.
    if (cl3_path.empty() || ij_path.empty() || clouds.empty() || !(step_h >= 0) || !(step_v >= 0)) {
        return false;
    }
    // The cloud index of a cell entry is one byte: a resampling takes 256 clouds at most.
    if (clouds.size() > 256)
        return false;
    // Measuring both ends from the centre gives the span across the seam: ends 350 and 10 around 0
    // give -10 and 10, so 20 and not 340.
    const double span_h =
        std::fabs(AngleDifference180(centre_h, min_h) - AngleDifference180(centre_h, max_h));
    const double span_v =
        std::fabs(AngleDifference180(centre_v, min_v) - AngleDifference180(centre_v, max_v));
    // Only whole cells count: a span of 10.05 with step 0.1 gives 100 cells, and the rest of 0.05
    // lies outside the grid. A step of 0 yields no cells and is refused below.
    const double cells_h = step_h > 0 ? std::trunc(span_h / step_h) : 0;
    const double cells_v = step_v > 0 ? std::trunc(span_v / step_v) : 0;
    // The whole grid is one block, hence the limit of the block size on both axes. The test is
    // made on doubles, before the casts to 32 bits, which would be undefined for values out of
    // range.
    if (!(cells_h >= 1) || !(cells_v >= 1) || cells_h > CPtCldIJFile::kMaxBlockSize ||
        cells_v > CPtCldIJFile::kMaxBlockSize) {
        return false;
    }
    const auto nH = static_cast<std::int32_t>(cells_h);
    const auto nV = static_cast<std::int32_t>(cells_v);
    bool upH = true;
    bool upV = true;
    if (!AxisIncreases(min_h, max_h, centre_h, upH) || !AxisIncreases(min_v, max_v, centre_v, upV))
        return false;

    // Holds only references to points, with nV cells for each horizontal index: in a grid with nV
    // = 4, cell (2, 1) is entry 2 * 4 + 1 = 9.
    std::vector<std::vector<MATRIX_IX>> table(std::size_t(nH) * std::size_t(nV));
    for (std::size_t k = 0; k < clouds.size(); ++k) {
        CPtCldEx* cloud = clouds[k];
        for (const PTCLD_POINT* p = cloud->GetFirstCloudPoint(1); p != nullptr;
             p = cloud->GetNextCloudPoint(1)) {
            double v = 0;
            double h = 0;
            DirectionAngles(station, At(*p), 0, v, h);
            const double oh = Offset(min_h, h, upH) / step_h;
            const double ov = Offset(min_v, v, upV) / step_v;
            // The range is half-open: with 100 cells an offset of 99.9 falls into cell 99, while
            // 100 belongs to none. It must be checked before the casts, as the indices address the
            // table directly.
            if (!(oh >= 0 && oh < nH && ov >= 0 && ov < nV))
                continue;
            const auto iH = static_cast<std::int32_t>(oh);
            const auto iV = static_cast<std::int32_t>(ov);
            MATRIX_IX entry;
            entry.cloud = static_cast<std::uint8_t>(k);
            // Asks for the position of the point the walk stands on, so it has to come before the
            // next GetNextCloudPoint.
            if (!cloud->GetCurrentPointIndex(entry.block, entry.index))
                continue;
            table[std::size_t(iH) * std::size_t(nV) + std::size_t(iV)].push_back(entry);
        }
    }

    Close();
    // Failures from here on end here: closing comes before the deletion, and the false is passed
    // on by the caller's return.
    const auto remove = [&] {
        Close();
        ptcld_import::RemoveFiles({cl3_path, ij_path});
        return false;
    };
    if (!m_file.Create(cl3_path) || !m_ijFile.Create(ij_path))
        return remove();
    m_layout = 1;
    // Reserves room for a point in every cell, the most the loop below can write, as each cell
    // yields at most one.
    if (!AddBlock(static_cast<std::uint32_t>(nH) * static_cast<std::uint32_t>(nV)) ||
        !m_ijFile.InitIJHeader(nH, nV)) {
        return remove();
    }
    std::uint32_t n = 0;
    std::vector<double> hs, vs, ds;
    std::vector<PTCLD_POINT> points;
    for (std::int32_t iH = 0; iH < nH; ++iH) {
        for (std::int32_t iV = 0; iV < nV; ++iV) {
            const std::vector<MATRIX_IX>& list =
                table[std::size_t(iH) * std::size_t(nV) + std::size_t(iV)];
            if (list.empty())
                continue;
            points.clear();
            for (const MATRIX_IX& e : list) {
                const PTCLD_POINT* p = clouds[e.cloud]->GetTransformedPoint(
                    e.block, static_cast<std::uint64_t>(e.index));
                if (p != nullptr)
                    points.push_back(*p);
            }
            if (points.empty())
                continue;
            PTCLD_POINT result;
            result.intensity = 0;
            // The mean is taken as differences from the first point, which keeps the sums small
            // for large coordinates. The first point's own difference is 0, so the loop starts at
            // 1 but divides by the full count: x of 100, 101 and 105 gives 100 + 6 / 3 = 102.
            if (method == 0) {
                const PTCLD_POINT& p0 = points[0];
                double sx = 0, sy = 0, sz = 0;
                for (std::size_t i = 1; i < points.size(); ++i) {
                    sx += points[i].x - p0.x;
                    sy += points[i].y - p0.y;
                    sz += points[i].z - p0.z;
                }
                const double c = static_cast<double>(points.size());
                result.x = p0.x + sx / c;
                result.y = p0.y + sy / c;
                result.z = p0.z + sz / c;
            } else if (method == 1 || method == 2) {
                hs.clear();
                vs.clear();
                ds.clear();
                for (const PTCLD_POINT& p : points) {
                    double v = 0;
                    double h = 0;
                    DirectionAngles(station, At(p), 0, v, h);
                    hs.push_back(h);
                    vs.push_back(v);
                    ds.push_back(station.Distance(At(p)));
                }
                // The three medians are taken independently and may stem from different points, so
                // the result of method 1 need not be a measured point. Method 2 uses it only as a
                // target and keeps the measured point nearest to it; on a tie the earlier one
                // stays.
                const double mh = MedianOfValues(hs);
                const double mv = MedianOfValues(vs);
                const double md = MedianOfValues(ds);
                PolarToXYZ(result, mh, mv, md, station.x, station.y, station.z);
                if (method == 2) {
                    const CXYZ0 target = At(result);
                    std::size_t best = 0;
                    double best_d = At(points[0]).Distance(target);
                    for (std::size_t i = 1; i < points.size(); ++i) {
                        const double d = At(points[i]).Distance(target);
                        if (d < best_d) {
                            best_d = d;
                            best = i;
                        }
                    }
                    result = points[best];
                }
            } else {
                // Any other method keeps the measured point of median distance from the station.
                // For an even count it is the nearer of the two middle ones: 4 points give index
                // (4 - 1) / 2 = 1, the second nearest. The stable sort keeps list order among
                // equal distances, so the choice is repeatable.
                std::vector<std::pair<std::size_t, double>> sd;
                for (std::size_t i = 0; i < points.size(); ++i)
                    sd.emplace_back(i, station.Distance(At(points[i])));
                std::stable_sort(sd.begin(), sd.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
                result = points[sd[(sd.size() - 1) / 2].first];
            }
            // The grid counts points from 1, as 0 means an empty cell, while the point file counts
            // from 0. Both use the same n, which advances only after both writes succeeded.
            if (!m_ijFile.SetCell(0, iH, iV, static_cast<std::int32_t>(n + 1), 0) ||
                !WritePointAt(0, n, result, 0)) {
                return remove();
            }
            ++n;
        }
    }
    if (!m_file.EnsureLength(m_blocks[0].offset, n))
        return remove();
    CL3_HEADER header;
    header.block_count = 1;
    if (!m_file.WriteHeader(&header))
        return remove();
    // The record is read back and only its point count changed, so the other fields set up with
    // the grid survive. The count is known only now, because empty cells write no point.
    PTCLD_IJ_BLOCK record;
    if (!m_ijFile.ReadBlockRecord(0, record))
        return remove();
    record.valid = static_cast<std::int32_t>(n);
    m_ijFile.WriteBlockRecord(0, record);
    Close();
    return true;
}
