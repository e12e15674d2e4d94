// One surface measured over several stereo pairs: the pairs taken nearest first, each pair's
// matches joined into one merged TIN that stays in ground coordinates between pairs, and the
// merged TIN trimmed to what the pairs really see.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/tin/tin.h"
#include "model/data/model_data.h"
#include "orientation/state/orientation.h"
#include "platform/base/progress.h"
#include "stereo/stereo_pair.h"
#include "stereo/stereo_texts.h"

namespace {

// Takes the vertices by value in index order, so that a TIN converted in place for one pair can be
// put back by RestoreVertices without rounding from a round trip.
std::vector<CXYZTin> CopyVertices(const CTin& tin) {
    std::vector<CXYZTin> out(static_cast<size_t>(tin.points.GetSize()));
    for (int i = 0; i < tin.points.GetSize(); ++i)
        out[static_cast<size_t>(i)] = tin.points[i];
    return out;
}

// Matches vertices by index, so nothing may reorder the points between the copy and this call.
// Vertices beyond the saved count are left alone: with 100 saved and 130 present, 0 to 99 are put
// back and 100 to 129 keep their present coordinates.
void RestoreVertices(const std::vector<CXYZTin>& saved, CTin& tin) {
    const int n = std::min(tin.points.GetSize(), static_cast<int>(saved.size()));
    for (int i = 0; i < n; ++i)
        tin.points[i] = saved[static_cast<size_t>(i)];
}

}  // namespace

// Scores each flagged pair that is not done by the distance from the middle of the area's bounding
// box to the left camera centre plus the distance to the right one, and returns the lowest. It
// returns -1 for lists of the wrong length, a bad area index, an area without extent, or when no
// usable pair is left.
int CStereoPair::FindNearestPair(const std::vector<int>& flags, const std::vector<int>& done,
                                 int area) const {
    const int pairs = PairCount();
    if (!m_pModel || static_cast<int>(flags.size()) != pairs ||
        static_cast<int>(done.size()) != pairs || area < 0 ||
        area >= static_cast<int>(m_pModel->m_polylines.size()))
        return -1;
    double x0, x1, y0, y1, z0, z1;
    if (!m_pModel->m_polylines[static_cast<size_t>(area)].GetExtent(x0, x1, y0, y1, z0, z1))
        return -1;
    const COrientation& o = m_pModel->m_orientation;
    // The camera centres are held in the orientation's units, so the ground point must be scaled
    // by 1000 and shifted by the origin before distances are taken. A ground x of 12.5 with
    // origin.x 10000 gives 2500.
    const CXYZ0 centre((x0 + x1) / 2.0 * 1000.0 - o.origin.x, (y0 + y1) / 2.0 * 1000.0 - o.origin.y,
                       (z0 + z1) / 2.0 * 1000.0 - o.origin.z);
    int best = -1;
    double bestScore = DBL_MAX;
    for (int p = 0; p < pairs; ++p) {
        if (!flags[static_cast<size_t>(p)] || done[static_cast<size_t>(p)])
            continue;
        double score = 0.0;
        bool usable = true;
        for (const std::string* name : {&m_pModel->m_pairLeftNames[static_cast<size_t>(p)],
                                        &m_pModel->m_pairRightNames[static_cast<size_t>(p)]}) {
            CImage image;
            const int index = o.FindImage(*name);
            // A pair with one image unknown or not oriented is passed over, not treated as an
            // error for the whole search.
            if (index < 0 || !o.GetImage(index, image) || image.oriented < 1) {
                usable = false;
                break;
            }
            score += centre.Distance(CXYZ0(image.center.x, image.center.y, image.center.z));
        }
        // The strict comparison lets the lower pair index win when two scores are equal.
        if (usable && score < bestScore) {
            bestScore = score;
            best = p;
        }
    }
    return best;
}

// Starts the merged TIN as a triangulation of the area's own outline, with ground coordinates at
// the vertices. A false return can leave merged partly filled or still in photo coordinates.
bool CStereoPair::InitAreaSurface(int area, const std::vector<int>& flags, CTin& merged) {
    merged.Clear();
    if (!m_pModel || area < 0 || area >= static_cast<int>(m_pModel->m_polylines.size()))
        return false;
    // FindNearestPair wants a done list; handing it the inverse of flags means no flagged pair
    // counts as done.
    std::vector<int> notFlagged(flags.size());
    for (size_t i = 0; i < flags.size(); ++i)
        notFlagged[i] = flags[i] ? 0 : 1;
    const int pair = FindNearestPair(flags, notFlagged, area);
    CStImage record;
    int left = -1, right = -1;
    // PreparePair fills the record and the image indices without making this pair the open one.
    // Here just the left index is needed.
    if (pair < 0 || !PreparePair(m_pModel, pair, false, record, left, right))
        return false;
    // Triangulated in the left photograph's plane, so that the outline is well formed as the
    // image sees it; each vertex carries the index of its ground point in z.
    const COrientation& o = m_pModel->m_orientation;
    const CPolyline& outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    CPolyline projected = outline;
    for (size_t k = 0; k < projected.vertices.size(); ++k) {
        CVertex& v = projected.vertices[k];
        const CXYZ internal(v.x * 1000.0 - o.origin.x, v.y * 1000.0 - o.origin.y,
                            v.z * 1000.0 - o.origin.z);
        CXYZ photo;
        // One vertex that cannot be projected rejects the whole area, since an outline with a gap
        // would enclose something else.
        if (!o.ProjectToImage(left, internal, photo))
            return false;
        v.Set(photo.x, photo.y, static_cast<double>(k));
    }
    projected.SetClosed();
    merged.AddBreakLineOnPoints(projected);
    merged.SetTolerance(1e-6);
    if (!merged.Build(0.0, nullptr))
        return false;
    // Swaps photo coordinates for ground ones through the index carried in z, so the result does
    // not depend on the order in which the TIN holds its points. A z of 3.0 fetches outline vertex
    // 3.
    for (int i = 0; i < merged.points.GetSize(); ++i) {
        CXYZTin& p = merged.points[i];
        const long k = std::lround(p.z);
        // An index that names no outline vertex has no ground point to fetch, so the surface is
        // refused.
        if (k < 0 || k >= static_cast<long>(outline.vertices.size()))
            return false;
        const CVertex& g = outline.vertices[static_cast<size_t>(k)];
        p.Set(g.x, g.y, g.z);
    }
    return merged.triangles.GetSize() > 0;
}

// Adds the pair's vertices to merged where merged has none within radius. Both TINs must be in the
// same pair's normal coordinates, because distance is measured in x and y alone. When the user
// confirms a cancel, it returns false and the vertices inserted so far stay in merged.
bool CStereoPair::JoinPairSurface(const CTin& pairTin, double radius, CTin& merged) {
    const int before = merged.points.GetSize();
    const double r2 = radius * radius;
    const int count = pairTin.points.GetSize();
    if (m_progress) {
        m_progress->SetRange(0, count);
        m_progress->SetStatus(stereo_text::Load(stereo_text::kConnectingSurfaces));
    }
    // A vertex the trimming left without a triangle is no part of the pair's surface.
    std::vector<char> used(static_cast<size_t>(count), 0);
    for (int t = 0; t < pairTin.triangles.GetSize(); ++t) {
        for (int c : pairTin.triangles[t].corner) {
            if (c >= 0 && c < count)
                used[static_cast<size_t>(c)] = 1;
        }
    }
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (m_progress) {
            m_progress->SetPos(i);
            if (m_progress->CheckCancelButton() &&
                platform::ShowMessage(stereo_text::Load(stereo_text::kCancelProcessing), {},
                                      platform::PromptButtons::YesNo) ==
                    platform::PromptAnswer::Yes)
                return false;
        }
        if (!used[static_cast<size_t>(i)])
            continue;
        const CXYZTin& v = pairTin.points[i];
        bool near = false;
        // Compares with the vertices present at the start, not with those added in this call;
        // otherwise the pair's own neighbouring points could thin each other out.
        for (int k = 0; k < before && !near; ++k) {
            const CXYZTin& w = merged.points[k];
            const double dx = v.x - w.x, dy = v.y - w.y;
            near = dx * dx + dy * dy < r2;
        }
        if (!near)
            merged.InsertPointAt(start, v.x, v.y, v.z);
    }
    return true;
}

// Works in two stages on a merged TIN in ground coordinates. Unless the outline is to be fitted,
// triangles with a corner outside every finished pair's outline go first; then each finished pair
// trims the sharp triangles in its own view. It leaves another pair open than the caller may have
// had.
void CStereoPair::TrimMergedSurface(int area, const std::vector<int>& done,
                                    const std::vector<CPolyline>& outlines, bool fitOutline,
                                    CTin& merged) {
    const int pairs = PairCount();
    if (!m_pModel || area < 0 || area >= static_cast<int>(m_pModel->m_polylines.size()) ||
        static_cast<int>(done.size()) != pairs || static_cast<int>(outlines.size()) != pairs)
        return;
    if (!fitOutline) {
        const int n = merged.points.GetSize();
        std::vector<char> covered(static_cast<size_t>(n), 0);
        for (int p = 0; p < pairs; ++p) {
            // Opening with neither make nor load switches the origins, resolutions and relative
            // orientation the conversions read, without the cost of loading images.
            if (!done[static_cast<size_t>(p)] || !OpenPair(m_pModel, p, false, false, false, false))
                continue;
            // The two conversions overwrite the vertices, and the next pair must again start from
            // ground coordinates.
            const std::vector<CXYZTin> saved = CopyVertices(merged);
            TinGroundToModel(merged);
            TinModelToNormalTriple(merged);
            const CPolyline& outline = outlines[static_cast<size_t>(p)];
            for (int v = 0; v < n; ++v) {
                const CXYZTin& q = merged.points[v];
                // Tries the vertex and its eight neighbours one pixel away, so a vertex lying on
                // the outline is not lost to rounding. The search stops as soon as one lies
                // inside, and a vertex covered by an earlier pair is not tested again.
                for (int i = -1; i <= 1 && !covered[static_cast<size_t>(v)]; ++i)
                    for (int j = -1; j <= 1 && !covered[static_cast<size_t>(v)]; ++j)
                        covered[static_cast<size_t>(v)] = outline.ContainsPoint(
                            q.x + i * m_resolution[0].x, q.y + j * m_resolution[0].y);
            }
            RestoreVertices(saved, merged);
        }
        std::vector<char> remove(static_cast<size_t>(merged.triangles.GetSize()), 0);
        for (int t = 0; t < merged.triangles.GetSize(); ++t) {
            // One uncovered corner is enough to remove the triangle, as its surface then reaches
            // beyond what was matched.
            for (int c : merged.triangles[t].corner)
                remove[static_cast<size_t>(t)] |=
                    c < 0 || c >= n || !covered[static_cast<size_t>(c)];
        }
        RemoveFlaggedTriangles(merged, remove);
    }
    for (int p = 0; p < pairs; ++p) {
        if (!done[static_cast<size_t>(p)] || !OpenPair(m_pModel, p, false, false, false, false))
            continue;
        const std::vector<CXYZTin> saved = CopyVertices(merged);
        TinGroundToModel(merged);
        TinModelToNormalTriple(merged);
        // With trimToArea false the centroid test is skipped, so what can run here is the removal
        // of sharp triangles, and that only when fitOutline is false.
        TrimSurfaceTin(area, fitOutline, false, true, merged);
        RestoreVertices(saved, merged);
    }
}

// Runs each flagged pair through open, match, triangulate, trim and join, then trims the whole. On
// return flags has lost the pairs that were dropped, so the caller can see which ones were of use.
CStereoPair::MultiPairResult CStereoPair::MeasureSurfaceOverPairs(int area,
                                                                  const CSurfaceSettings& settings,
                                                                  std::vector<int>& flags,
                                                                  CTin& merged) {
    const int pairs = PairCount();
    if (!m_pModel || static_cast<int>(flags.size()) != pairs)
        return MultiPairResult::kFailed;
    if (!InitAreaSurface(area, flags, merged))
        return MultiPairResult::kFailed;
    std::vector<int> done(static_cast<size_t>(pairs), 0);
    std::vector<CPolyline> outlines(static_cast<size_t>(pairs));
    const bool fit = settings.fitOutline != 0, breakLines = settings.breakLines != 0;
    // Each round that goes on either marks its pair done or clears its flag, so no pair is offered
    // twice and the number of pairs bounds the loop.
    for (int round = 0; round < pairs; ++round) {
        const int p = FindNearestPair(flags, done, area);
        if (p < 0)
            break;
        const auto drop = [&] { flags[static_cast<size_t>(p)] = 0; };
        // The images are made if they are missing or outdated, and loaded, without questions to
        // the user. The area need only overlap both images, not lie inside them.
        if (!OpenPair(m_pModel, p, true, false, true, false) ||
            !PairCoversPolyline(p, area, false)) {
            drop();
            continue;
        }
        std::vector<CXYZ> matches;
        constexpr int kMethodInstrument = 5;
        if (m_pModel->m_orientationMethod == kMethodInstrument) {
            // A field-oriented pair that cannot be matched ends the run: the next pair's rows
            // would be as far off.
            if (MatchAreaCoarseToFine(area, settings.meshInterval, fit, 0, 0, breakLines, true,
                                      false, matches) == 0)
                return m_bMatchCancelled ? MultiPairResult::kCancelled
                                         : MultiPairResult::kUnmatched;
        } else if (MatchSurfaceGrid(area, settings.meshInterval, fit, 0, 0, breakLines, true, false,
                                    matches) == 0) {
            if (m_bMatchCancelled)
                return MultiPairResult::kCancelled;
            drop();
            continue;
        }
        PixelTriplesToNormalTriples(matches);
        CTin pairTin;
        if (!BuildSurfaceTin(matches, area, false, false, false, breakLines, pairTin)) {
            drop();
            continue;
        }
        TrimSurfaceTin(area, fit, true, true, pairTin);
        CPolyline outline;
        // The longest boundary stands for the pair's coverage from here on: it bounds the filters
        // below and decides coverage in TrimMergedSurface.
        if (pairTin.BuildBoundaryLines() <= 0 || !pairTin.FindLongestPolyline(outline)) {
            drop();
            continue;
        }
        outlines[static_cast<size_t>(p)] = outline;
        // From here until the restore below merged is in this pair's coordinates, so a path that
        // goes on to another pair must put the ground vertices back first.
        const std::vector<CXYZTin> saved = CopyVertices(merged);
        double step = 0.0;
        if (!TinGroundToModel(merged) || !TinModelToNormalTriple(merged) ||
            !GetGridStepPixels(area, settings.meshInterval, step)) {
            RestoreVertices(saved, merged);
            drop();
            continue;
        }
        // The radius is three quarters of a grid step in normal units. A step of 8 pixels at a
        // resolution of 0.01 gives 0.75 * 8 * 0.01 = 0.06, so a match one full step away from an
        // existing vertex is still added.
        if (!JoinPairSurface(pairTin, 0.75 * step * m_resolution[0].x, merged))
            return MultiPairResult::kCancelled;
        // The filters run while merged is in normal coordinates but take their outline in ground
        // coordinates, hence the conversion of a copy. They change earlier vertices too, and the
        // restore below undoes that, so the smoothing lasts in the new vertices alone.
        if (settings.median || settings.mean) {
            CPolyline around = outline;
            if (PolylineNormalTripleToModel(around) && PolylineModelToGround(around)) {
                if (settings.median)
                    MedianFilterTin(around, settings.meshInterval, merged);
                if (settings.mean)
                    MeanFilterTin(around, settings.meshInterval, merged);
            }
        }
        TinNormalTripleToModel(merged);
        TinModelToGround(merged);
        // Earlier vertices keep their exact coordinates; only the new ones are converted.
        RestoreVertices(saved, merged);
        done[static_cast<size_t>(p)] = 1;
    }
    // Without a finished pair merged holds nothing but the area's own triangulation, which is not
    // a measured surface.
    if (std::none_of(done.begin(), done.end(), [](int d) { return d != 0; }))
        return MultiPairResult::kNoPair;
    TrimMergedSurface(area, done, outlines, fit, merged);
    return merged.triangles.GetSize() > 0 && merged.points.GetSize() >= 3
               ? MultiPairResult::kDone
               : MultiPairResult::kFailed;
}
