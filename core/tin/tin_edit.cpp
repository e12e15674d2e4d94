// Editing and topology of a built TIN: vertex removal with hole triangulation, clean-up of
// points and triangles, neighbour linking, appending, closing against a level, face import
// through the search index, regions and boundary lines.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "core/tin/tin_geometry.h"
#include "orientation/rot/rotation.h"

namespace {

constexpr int kSearchCapacity = 1300000;
// The vertices an index file reserves and grows by; fuzzing lowers it (see tin.h).
std::atomic<int> gSearchIndexRows{kSearchCapacity};

uint64_t EdgeKey(int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// Deletes the triangles with the mark; links to them become border edges, the others are
// renumbered, and triangle normals kept in step with the triangles follow.
int RemoveMarkedTriangles(CTin& tin, int mark) {
    const int count = tin.triangles.GetSize();
    const bool withNormals = tin.triangleNormals.GetSize() == count;
    std::vector<int> newIndex(static_cast<size_t>(count), -1);
    int kept = 0;
    for (int t = 0; t < count; ++t)
        if (tin.triangles[t].mark != mark)
            newIndex[static_cast<size_t>(t)] = kept++;
    for (int t = 0; t < count; ++t) {
        const int to = newIndex[static_cast<size_t>(t)];
        if (to < 0)
            continue;
        CTriInfo tri = tin.triangles[t];
        for (int& nb : tri.neighbour)
            if (nb >= 0)
                nb = nb < count ? newIndex[static_cast<size_t>(nb)] : -1;
        tin.triangles[to] = tri;
        if (withNormals)
            tin.triangleNormals[to] = tin.triangleNormals[t];
    }
    tin.triangles.SetSize(kept);
    if (withNormals)
        tin.triangleNormals.SetSize(kept);
    return count - kept;
}

CXYZ0 Rotated(const CRot& r, const CXYZ0& p) {
    CXYZ0 q;
    r.Transform(p.x, p.y, p.z, q.x, q.y, q.z);
    return q;
}

// Closed plan test of w against the counter-clockwise (or flat) triangle a, b, c.
bool InOrOnTriangle(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c, const CXYZ0& w) {
    return PlanTurn(a, b, w) >= 0.0 && PlanTurn(b, c, w) >= 0.0 && PlanTurn(c, a, w) >= 0.0;
}

}  // namespace

// ---- Vertex removal

namespace {

void ClearMarks(CTin& tin) {
    for (int i = 0; i < tin.points.GetSize(); ++i)
        tin.points[i].mark = 0;
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        tin.triangles[t].mark = 0;
}

// The triangles around a removed vertex: their outer edges, whether one lies on the border,
// and the triangles of the ring beyond them with their summed normals.
struct Star {
    std::vector<std::pair<int, int>> edges;
    bool onBorder = false;
    int ringCount = 0;
    CXYZ0F ringNormal{0.0f, 0.0f, 0.0f};
};

// Marks the triangles at v and their corners 1 and the ring around them 2.
Star MarkStar(CTin& tin, int v) {
    const int np = tin.points.GetSize(), nt = tin.triangles.GetSize();
    Star star;
    for (int t = 0; t < nt; ++t) {
        CTriInfo& tri = tin.triangles[t];
        int kv = 0;
        while (kv < 3 && tri.corner[kv] != v)
            ++kv;
        if (kv == 3)
            continue;
        tri.mark = 1;
        for (int c : tri.corner)
            if (c >= 0 && c < np)
                tin.points[c].mark = 1;
        star.edges.emplace_back(tri.corner[(kv + 1) % 3], tri.corner[(kv + 2) % 3]);
        star.onBorder =
            star.onBorder || tri.neighbour[kv] == -1 || tri.neighbour[(kv + 1) % 3] == -1;
    }
    for (int t = 0; t < nt; ++t) {
        if (tin.triangles[t].mark != 1)
            continue;
        for (int nb : tin.triangles[t].neighbour) {
            if (nb < 0 || nb >= nt || tin.triangles[nb].mark != 0)
                continue;
            tin.triangles[nb].mark = 2;
            CXYZ0F n;
            tin.GetTriangleNormal(nb, n);
            star.ringNormal += n;
            ++star.ringCount;
        }
    }
    return star;
}

// The outer edges chained into the hole's polygon.
std::vector<int> ChainEdges(const std::vector<std::pair<int, int>>& edges) {
    std::vector<int> polygon;
    if (edges.empty())
        return polygon;
    std::vector<bool> used(edges.size(), false);
    polygon = {edges[0].first, edges[0].second};
    used[0] = true;
    for (bool found = true; found;) {
        found = false;
        for (size_t e = 1; e < edges.size() && !found; ++e) {
            if (used[e])
                continue;
            if (edges[e].first == polygon.back()) {
                polygon.push_back(edges[e].second);
                found = used[e] = true;
            } else if (edges[e].second == polygon.front()) {
                polygon.insert(polygon.begin(), edges[e].first);
                found = used[e] = true;
            }
        }
    }
    if (polygon.size() > 1 && polygon.front() == polygon.back())
        polygon.pop_back();
    return polygon;
}

// The hole is triangulated in the plane across the ring's mean normal. Where the surface
// around v is a triangulation in plan (every triangle there counter-clockwise), that plane is
// the plan itself: a patch made across a tilted plane can fold over in plan on a steep slope,
// and the plan is where the rest of the TIN is Delaunay.
CXYZ0F HolePlaneNormal(const CTin& tin, const Star& star) {
    bool inPlan = true;
    for (int t = 0; t < tin.triangles.GetSize() && inPlan; ++t)
        if (tin.triangles[t].mark != 0)
            inPlan = tin.GetTriangleOrientation(t) == -1;
    if (star.ringCount == 0 || inPlan)
        return CXYZ0F(0.0f, 0.0f, 1.0f);
    const float n = static_cast<float>(star.ringCount);
    return CXYZ0F(star.ringNormal.x / n, star.ringNormal.y / n, star.ringNormal.z / n);
}

enum class Fill { Done, LeftOpen, Failed };

// Triangulates the polygon in the plane that `rot` turns level and links the patch (mark 3)
// to the ring (mark 2). A patch facing against `normal` is dropped and the hole stays open.
Fill FillHole(CTin& tin, const std::vector<int>& polygon, const CRot& rot, const CXYZ0F& normal) {
    CTin patch;
    patch.tolerance = tin.tolerance;
    patch.areaTolerance = tin.areaTolerance;
    const int n = static_cast<int>(polygon.size());
    for (int i = 0; i < n; ++i) {
        const CXYZ0 q = Rotated(rot, tin.points[polygon[static_cast<size_t>(i)]]);
        patch.points.Add(CXYZTin(q.x, q.y, q.z));
        patch.border.push_back(i);
    }
    if (!patch.TriangulateBorderPolygon())
        return Fill::LeftOpen;
    // Back to the model frame: the polygon's own coordinates, exactly.
    for (int i = 0; i < n; ++i)
        patch.points[i] = tin.points[polygon[static_cast<size_t>(i)]];
    const int pt = patch.triangles.GetSize();
    if (pt == 0)
        return Fill::Failed;
    CXYZ0 mean;
    for (int t = 0; t < pt; ++t) {
        CXYZ0F u;
        patch.GetTriangleNormal(t, u);
        mean += CXYZ0(u.x, u.y, u.z);
    }
    mean /= pt;
    const CXYZ0 nd(normal.x, normal.y, normal.z);
    if (!(nd.Dot(mean) / (nd.Length() * mean.Length()) >= 0.0))
        return Fill::Done;
    const int base = tin.triangles.GetSize();
    std::unordered_map<uint64_t, std::pair<int, int>> open;
    for (int t = 0; t < pt; ++t) {
        CTriInfo tri = patch.triangles[t];
        for (int k = 0; k < 3; ++k) {
            tri.corner[k] = polygon[static_cast<size_t>(tri.corner[k])];
            tri.neighbour[k] = tri.neighbour[k] >= 0 ? tri.neighbour[k] + base : -1;
        }
        tri.mark = 3;
        tri.shown = 1;
        for (int k = 0; k < 3; ++k)
            if (tri.neighbour[k] == -1)
                open[EdgeKey(tri.corner[(k + 2) % 3], tri.corner[k])] = {base + t, k};
        tin.triangles.Add(tri);
    }
    for (int u = 0; u < base; ++u) {
        if (tin.triangles[u].mark != 2)
            continue;
        for (int j = 0; j < 3; ++j) {
            const auto it = open.find(
                EdgeKey(tin.triangles[u].corner[j], tin.triangles[u].corner[(j + 2) % 3]));
            if (it == open.end())
                continue;
            tin.triangles[u].neighbour[j] = it->second.first;
            tin.triangles[it->second.first].neighbour[it->second.second] = u;
        }
    }
    return Fill::Done;
}

// Vertex v leaves the points, the border and the vertex normals; later indices move down.
void DropVertex(CTin& tin, int v, bool withVertexNormals) {
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        for (int& c : tin.triangles[t].corner)
            if (c > v)
                --c;
    tin.border.erase(std::remove(tin.border.begin(), tin.border.end(), v), tin.border.end());
    for (int& b : tin.border)
        if (b > v)
            --b;
    tin.points.RemoveAt(v, 1);
    if (withVertexNormals)
        tin.vertexNormals.RemoveAt(v, 1);
}

// Delaunay legalisation around the patch (marks 2 and 3) in the plane that `rot` turns level.
// The points are put back from a copy afterwards so that no coordinate changes in its last
// bits.
void LegalizeAroundPatch(CTin& tin, const CRot& rot) {
    TinArray<CXYZTin> saved;
    saved.Copy(tin.points);
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        const CXYZ0 q = Rotated(rot, tin.points[i]);
        tin.points[i].Set(q.x, q.y, q.z);
    }
    tin.flipDepth = 0;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        if (tin.triangles[t].mark != 2 && tin.triangles[t].mark != 3)
            continue;
        tin.triangles[t].mark = 0;
        for (int k = 0; k < 3; ++k)
            tin.LegalizeEdge(t, k);
    }
    tin.points.Copy(saved);
}

}  // namespace

bool CTin::RemoveVertex(int v) {
    const int np = points.GetSize();
    if (v < 0 || v >= np)
        return false;
    ClearMarks(*this);
    const Star star = MarkStar(*this, v);
    const std::vector<int> polygon = ChainEdges(star.edges);
    const CXYZ0F normal = HolePlaneNormal(*this, star);
    CRot rot;
    GetTriangleAngles(normal, rot);

    if (polygon.size() > 2) {
        const Fill fill = FillHole(*this, polygon, rot, normal);
        if (fill == Fill::Failed || (fill == Fill::LeftOpen && !star.onBorder)) {
            ClearMarks(*this);
            return false;
        }
    }
    RemoveMarkedTriangles(*this, 1);
    DropVertex(*this, v, vertexNormals.GetSize() == np);
    LegalizeAroundPatch(*this, rot);
    ClearMarks(*this);

    // Lists indexed by triangle follow the new numbering.
    if (!heightList.empty())
        SortTrianglesByHeight();
    if (triangleNormals.GetSize() != 0 && triangleNormals.GetSize() != triangles.GetSize())
        ComputeNormals();
    return true;
}

bool CTin::TriangulateBorderPolygon() {
    const int n = static_cast<int>(border.size());
    const int np = points.GetSize();
    if (n < 3)
        return false;
    for (int b : border)
        if (b < 0 || b >= np)
            return false;
    auto at = [&](int i) -> const CXYZTin& { return points[border[static_cast<size_t>(i)]]; };

    CPolyline polygon;
    for (int i = 0; i < n; ++i)
        polygon.AddVertex(CVertex(at(i).x, at(i).y, at(i).z));
    if (polygon.GetOrientation() != -1)
        return false;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;  // adjacent across the closing vertex
            CXYZ0 cross;
            if (IntersectSegments2D(at(i), at((i + 1) % n), at(j), at((j + 1) % n), false, false,
                                    tolerance, cross))
                return false;
        }
    }

    // Ear clipping. An ear must not hold another polygon vertex, or its triangle would
    // overlap the rest; among the ears the shortest closing diagonal wins, a flat ear only
    // when no proper one is left.
    std::vector<int> work(border);
    while (work.size() > 3) {
        const int s = static_cast<int>(work.size());
        int best = -1;
        bool bestProper = false;
        double bestDistance = DBL_MAX;
        for (int i = 0; i < s; ++i) {
            const int a = work[static_cast<size_t>(i)], b = work[static_cast<size_t>((i + 1) % s)],
                      c = work[static_cast<size_t>((i + 2) % s)];
            const int turn = Orientation(points[a], points[b], points[c]);
            if (turn > 0)
                continue;
            bool empty = true;
            for (int j = 0; j < s && empty; ++j) {
                const int w = work[static_cast<size_t>(j)];
                if (w != a && w != b && w != c)
                    empty = !InOrOnTriangle(points[a], points[b], points[c], points[w]);
            }
            if (!empty)
                continue;
            const bool proper = turn < 0;
            const double dx = points[c].x - points[a].x, dy = points[c].y - points[a].y;
            const double d = dx * dx + dy * dy;
            if (best < 0 || (proper && !bestProper) || (proper == bestProper && d < bestDistance)) {
                best = i;
                bestProper = proper;
                bestDistance = d;
            }
        }
        if (best < 0)
            return false;
        AddTriangleChecked(work[static_cast<size_t>(best)],
                           work[static_cast<size_t>((best + 1) % s)],
                           work[static_cast<size_t>((best + 2) % s)]);
        work.erase(work.begin() + (best + 1) % s);
    }
    AddTriangleChecked(work[0], work[1], work[2]);
    LinkNeighbours();
    flipDepth = 0;
    for (int t = 0; t < triangles.GetSize(); ++t)
        for (int k = 0; k < 3; ++k)
            LegalizeEdge(t, k);
    return true;
}

// ---- Clean-up and linking

int CTin::RemoveUnusedPoints() {
    const int np = points.GetSize();
    std::vector<int> newIndex(static_cast<size_t>(np), -1);
    for (int t = 0; t < triangles.GetSize(); ++t)
        for (int c : triangles[t].corner)
            if (c >= 0 && c < np)
                newIndex[static_cast<size_t>(c)] = 0;
    int kept = 0;
    for (int i = 0; i < np; ++i)
        if (newIndex[static_cast<size_t>(i)] == 0)
            newIndex[static_cast<size_t>(i)] = kept++;
    for (int i = 0; i < np; ++i)
        points[i].mark = newIndex[static_cast<size_t>(i)] < 0 ? 1 : 0;
    if (kept == np)
        return 0;
    const bool withVertexNormals = vertexNormals.GetSize() == np;
    for (int i = 0; i < np; ++i) {
        const int to = newIndex[static_cast<size_t>(i)];
        if (to < 0)
            continue;
        points[to] = points[i];
        if (withVertexNormals)
            vertexNormals[to] = vertexNormals[i];
    }
    points.SetSize(kept);
    if (withVertexNormals)
        vertexNormals.SetSize(kept);
    for (int t = 0; t < triangles.GetSize(); ++t)
        for (int& c : triangles[t].corner)
            if (c >= 0 && c < np)
                c = newIndex[static_cast<size_t>(c)];
    heightList.clear();
    border.clear();
    breakLines.clear();
    ClearRegionMaps();
    return np - kept;
}

int CTin::RemoveInvalidTriangles() {
    const int np = points.GetSize(), nt = triangles.GetSize();
    // New index of every triangle kept, -1 for those dropped; the links are renumbered
    // through it, so that no neighbour is left pointing at a dropped or shifted triangle.
    std::vector<int> renumber(static_cast<size_t>(nt), -1);
    int kept = 0;
    for (int t = 0; t < nt; ++t) {
        const CTriInfo& tri = triangles.At(t);
        bool valid = true;
        for (int k = 0; k < 3; ++k)
            valid = valid && tri.corner[k] >= 0 && tri.corner[k] < np && tri.neighbour[k] >= -1 &&
                    tri.neighbour[k] < nt;
        if (valid)
            renumber[static_cast<size_t>(t)] = kept++;
    }
    if (kept == nt)
        return 0;
    const bool withNormals = triangleNormals.GetSize() == nt;
    for (int t = 0; t < nt; ++t) {
        const int to = renumber[static_cast<size_t>(t)];
        if (to < 0)
            continue;
        CTriInfo tri = triangles.At(t);
        for (int& nb : tri.neighbour)
            if (nb >= 0)
                nb = renumber[static_cast<size_t>(nb)];
        triangles.At(to) = tri;
        if (withNormals)
            triangleNormals.At(to) = triangleNormals.At(t);
    }
    triangles.SetSize(kept);
    if (withNormals)
        triangleNormals.SetSize(kept);
    return nt - kept;
}

bool CTin::Append(const CTin& other) {
    if (&other == this) {
        const CTin copy(other);
        return Append(copy);
    }
    const int np = points.GetSize(), nt = triangles.GetSize();
    if (!points.Append(other.points))
        return false;
    const int count = other.triangles.GetSize();
    if (!triangles.SetSize(nt + count))
        return false;
    for (int t = 0; t < count; ++t) {
        CTriInfo tri = other.triangles[t];
        for (int k = 0; k < 3; ++k) {
            tri.corner[k] += np;
            if (tri.neighbour[k] != -1)
                tri.neighbour[k] += nt;
        }
        tri.mark = 0;
        tri.shown = 1;
        triangles[nt + t] = tri;
    }
    return true;
}

int CTin::LinkNeighbours() {
    const int nt = triangles.GetSize();
    // Each triangle takes, across each edge, the highest-numbered other triangle that has
    // the edge the other way round: what a pairwise scan in index order leaves behind.
    std::unordered_map<uint64_t, std::pair<int, int>> owners;  // highest and next highest
    owners.reserve(static_cast<size_t>(nt) * 3);
    for (int t = 0; t < nt; ++t) {
        for (int j = 0; j < 3; ++j) {
            const CTriInfo& tri = triangles[t];
            auto [it, added] =
                owners.try_emplace(EdgeKey(tri.corner[j], tri.corner[(j + 1) % 3]), t, -1);
            if (!added && it->second.first != t) {
                it->second.second = it->second.first;
                it->second.first = t;
            }
        }
    }
    for (int t = 0; t < nt; ++t) {
        CTriInfo& tri = triangles[t];
        int found[3] = {-1, -1, -1};
        for (int j = 0; j < 3; ++j) {
            const auto it = owners.find(EdgeKey(tri.corner[(j + 1) % 3], tri.corner[j]));
            if (it != owners.end())
                found[(j + 1) % 3] = it->second.first != t ? it->second.first : it->second.second;
        }
        for (int k = 0; k < 3; ++k)
            tri.neighbour[k] = found[k];
    }
    return nt - 1;
}

bool CTin::CloseToLevel(double z) {
    ComputeExtent();
    const bool turn = extentMin.z < z;
    const int np = points.GetSize(), nt = triangles.GetSize();
    CTin level;
    level.points.Copy(points);
    for (int i = 0; i < np; ++i)
        level.points[i].z = z;
    level.triangles.Copy(triangles);
    for (int t = 0; t < nt; ++t)
        level.FlipTriangle(t);
    if (!Append(level))
        return false;
    if (triangles.GetSize() != 2 * nt)
        return true;
    if (turn)
        for (int t = 0; t < 2 * nt; ++t)
            FlipTriangle(t);
    for (int t = 0; t < nt; ++t) {
        for (int k = 0; k < 3; ++k) {
            if (triangles[t].neighbour[k] != -1)
                continue;
            const int b = triangles[t].corner[(k + 2) % 3], c = triangles[t].corner[k];
            AddTriangle(b, b + np, c);
            AddTriangle(c, b + np, c + np);
        }
    }
    LinkNeighbours();
    return true;
}

// ---- Face import

bool CTin::OpenSearchIndex() {
    search.Reset();
    search.SetPoints(&points);
    const std::string path = MakeSearchIndexFileName();
    const int rows = gSearchIndexRows.load(std::memory_order_relaxed);
    indexOnFile = !path.empty() && search.OpenFile(path, rows) ? 1 : 0;
    search.SetFileGrowth(rows);
    return indexOnFile != 0;
}

void SetTinSearchIndexRows(int rows) {
    gSearchIndexRows.store(rows >= 1 ? rows : kSearchCapacity, std::memory_order_relaxed);
}

int CTin::SetSearchIndexGrowth(int n) {
    if (!indexOnFile)
        return 0;
    search.SetGrowth(n);
    return 1;
}

int CTin::AddIndexedTriangle(int a, int b, int c) {
    const int n = search.GetNextIndex();
    if (a < 0 || a >= n || b < 0 || b >= n || c < 0 || c >= n)
        return -1;
    return AddTriangle(a, b, c);
}

bool CTin::AddFace(const CPolyline& face) {
    if (!indexOnFile)
        return false;
    std::vector<int> corners;
    for (int i = 0; i < std::min(4, face.GetCount()); ++i) {
        const CVertex* p = face.GetVertex(i);
        const int index = search.FindOrAdd(p->x, p->y, p->z);
        if (index < 0)
            return false;
        if (std::find(corners.begin(), corners.end(), index) == corners.end())
            corners.push_back(index);
    }
    if (corners.size() < 3)
        return false;
    auto add = [this](int a, int b, int c) {
        const int t = AddIndexedTriangle(a, b, c);
        if (t < 0)
            return false;
        const int needed = std::max({a, b, c}) + 1;
        if (static_cast<int>(search.GetTriangleLists().size()) < needed)
            search.SetTriangleListCount(
                std::max(needed, 2 * static_cast<int>(search.GetTriangleLists().size())));
        search.AddToTriangleList(a, t);
        search.AddToTriangleList(b, t);
        search.AddToTriangleList(c, t);
        return true;
    };
    if (corners.size() == 3)
        return add(corners[0], corners[1], corners[2]);
    return add(corners[0], corners[1], corners[2]) && add(corners[2], corners[3], corners[0]);
}

bool CTin::FlushSearchIndex() {
    if (!indexOnFile)
        return false;
    return search.Flush();
}

bool CTin::LinkNeighboursFromIndex() {
    const auto& lists = search.GetTriangleLists();
    if (!indexOnFile || lists.empty())
        return false;
    const int nt = triangles.GetSize();
    for (int t = 0; t < nt; ++t)
        for (int& nb : triangles[t].neighbour)
            nb = -1;
    auto listOf = [&](int v) -> const std::vector<int>* {
        return v >= 0 && v < static_cast<int>(lists.size()) ? lists[static_cast<size_t>(v)].get()
                                                            : nullptr;
    };
    for (int a = 0; a < nt; ++a) {
        for (int i = 0; i < 3; ++i) {
            const int P = triangles[a].corner[i], Q = triangles[a].corner[(i + 1) % 3];
            const std::vector<int>* atP = listOf(P);
            const std::vector<int>* atQ = listOf(Q);
            if (!atP || !atQ)
                continue;
            for (int e : *atP) {
                if (e == a || e < 0 || e >= nt ||
                    std::find(atQ->begin(), atQ->end(), e) == atQ->end())
                    continue;
                CTriInfo& other = triangles[e];
                for (int l = 0; l < 3; ++l) {
                    if (other.corner[l] == Q && other.corner[(l + 1) % 3] == P) {
                        triangles[a].neighbour[(i + 1) % 3] = e;
                        other.neighbour[(l + 1) % 3] = a;
                    }
                }
            }
        }
    }
    return true;
}

void CTin::CloseSearchIndex() {
    indexOnFile = 0;
    search.CloseFile();
    search.Reset();
}

// ---- Regions

int CTin::LabelRegions() {
    const int nt = triangles.GetSize();
    if (nt == 0)
        return 0;
    // Links count in both directions, so a one-sided link still joins two triangles.
    std::vector<std::vector<int>> adjacent(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        triangles[t].mark = -1;
        for (int nb : triangles[t].neighbour) {
            if (nb < 0 || nb >= nt || nb == t)
                continue;
            adjacent[static_cast<size_t>(t)].push_back(nb);
            adjacent[static_cast<size_t>(nb)].push_back(t);
        }
    }
    int labels = 0;
    std::deque<int> queue;
    for (int seed = 0; seed < nt; ++seed) {
        if (triangles[seed].mark != -1)
            continue;
        triangles[seed].mark = labels;
        queue.push_back(seed);
        while (!queue.empty()) {
            const int t = queue.front();
            queue.pop_front();
            for (int u : adjacent[static_cast<size_t>(t)]) {
                if (triangles[u].mark == -1) {
                    triangles[u].mark = labels;
                    queue.push_back(u);
                }
            }
        }
        ++labels;
    }
    return labels;
}

void CTin::InitRegionMaps() {
    const int np = points.GetSize(), nt = triangles.GetSize();
    regionNewPoint.SetSize(np);
    regionLabel.SetSize(np);
    regionNewTriangle.SetSize(nt);
    for (int i = 0; i < np; ++i) {
        regionNewPoint[i] = i;
        regionLabel[i] = -1;
    }
    for (int t = 0; t < nt; ++t)
        regionNewTriangle[t] = t;
}

bool CTin::ExtractRegion(int label, CTin& out) {
    out.Clear();
    const int np = points.GetSize(), nt = triangles.GetSize();
    if (regionNewPoint.GetSize() != np || regionNewTriangle.GetSize() != nt)
        InitRegionMaps();
    int pointsIn = 0, trianglesIn = 0;
    for (int t = 0; t < nt; ++t) {
        if (triangles[t].mark != label)
            continue;
        ++trianglesIn;
        for (int c : triangles[t].corner)
            if (c >= 0 && c < np)
                regionLabel[c] = label;
    }
    for (int i = 0; i < np; ++i)
        pointsIn += regionLabel[i] == label;
    if (trianglesIn == 0 || pointsIn == 0)
        return false;
    for (int i = 0; i < np; ++i) {
        if (regionLabel[i] == label)
            regionNewPoint[i] = out.points.Add(points[i]);
    }
    for (int t = 0; t < nt; ++t) {
        if (triangles[t].mark == label)
            regionNewTriangle[t] = out.triangles.Add(triangles[t]);
    }
    for (int t = 0; t < out.triangles.GetSize(); ++t) {
        CTriInfo& tri = out.triangles[t];
        for (int& c : tri.corner)
            c = c >= 0 && c < np ? regionNewPoint[c] : -1;
        // A link to a triangle of another region has no counterpart in out.
        for (int& nb : tri.neighbour)
            nb = nb >= 0 && nb < nt && triangles[nb].mark == label ? regionNewTriangle[nb] : -1;
    }
    return true;
}

void CTin::ClearRegionMaps() {
    regionNewPoint.SetSize(0);
    regionNewTriangle.SetSize(0);
    regionLabel.SetSize(0);
}

// ---- Boundary lines

namespace {

bool JoinLines(CBreakLine& a, CBreakLine& b) {
    if (a.indices.size() < 2 || b.indices.size() < 2 || a.closed || b.closed)
        return false;
    if (a.indices.front() == b.indices.front()) {
        a.Reverse();
    } else if (a.indices.front() == b.indices.back()) {
        a.Reverse();
        b.Reverse();
    } else if (a.indices.back() != b.indices.front()) {
        if (a.indices.back() != b.indices.back())
            return false;
        b.Reverse();
    }
    a.indices.insert(a.indices.end(), b.indices.begin() + 1, b.indices.end());
    if (a.indices.size() > 2 && a.indices.front() == a.indices.back()) {
        a.indices.pop_back();
        a.closed = 1;
    } else {
        a.closed = 0;
    }
    return true;
}

}  // namespace

int CTin::BuildBoundaryLines() {
    boundaryLines.clear();
    for (int t = 0; t < triangles.GetSize(); ++t) {
        const CTriInfo& tri = triangles[t];
        for (int k = 0; k < 3; ++k)
            if (tri.neighbour[k] == -1)
                boundaryLines.push_back({{tri.corner[(k + 2) % 3], tri.corner[k]}, 0, 1});
    }
    size_t k = 0;
    while (k < boundaryLines.size()) {
        if (!boundaryLines[k].pending) {
            ++k;
            continue;
        }
        boundaryLines[k].pending = 0;
        bool joined = false;
        for (size_t l = 0; l < boundaryLines.size() && !joined; ++l) {
            if (l == k || !boundaryLines[l].pending)
                continue;
            CBreakLine a = boundaryLines[k], b = boundaryLines[l];
            if (!JoinLines(a, b))
                continue;
            a.pending = 1;
            boundaryLines[k] = std::move(a);
            boundaryLines.erase(boundaryLines.begin() + static_cast<std::ptrdiff_t>(l));
            joined = true;
        }
        // After a join the first pending line is taken again.
        k = joined ? 0 : k + 1;
    }
    return static_cast<int>(boundaryLines.size());
}

int CTin::GetBoundaryPolylines(std::vector<CPolyline>& polylines) const {
    polylines.clear();
    const int np = points.GetSize();
    for (const CBreakLine& line : boundaryLines) {
        CPolyline polyline;
        for (int v : line.indices)
            if (v >= 0 && v < np)
                polyline.AddVertex(
                    CVertex(points[v].x, points[v].y, points[v].z, CVertex::k3DPolylineVertex));
        if (line.closed)
            polyline.SetClosed();
        else
            polyline.SetOpen();
        polylines.push_back(std::move(polyline));
    }
    return static_cast<int>(polylines.size());
}

bool CTin::FindLongestPolyline(CPolyline& polyline) const {
    std::vector<CPolyline> lines;
    GetBoundaryPolylines(lines);
    const CPolyline* best = nullptr;
    double bestLength = 0.0;
    for (const CPolyline& line : lines) {
        const double length = line.GetLength2D();
        if (length > bestLength) {
            best = &line;
            bestLength = length;
        }
    }
    if (!best)
        return false;
    polyline.Assign(*best, false);
    return true;
}
