// The triangulated irregular network: a surface of triangles over 3D vertices,
// triangulated in plan (x, y) with heights carried along. Coordinates are in the model's
// ground unit; angles in radians.
//
// Triangles run counter-clockwise in plan (x right, y up) when the build made them.
// Neighbour k of a triangle lies across the edge from corner (k+2) mod 3 to corner k, so
// the edge from corner k to corner (k+1) mod 3 has its neighbour in slot (k+1) mod 3;
// -1 marks a border edge.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "core/tin/tin_array.h"
#include "core/tin/xyz_search.h"

class CMappedImageFile;
class CPolyline;
class CRot;
struct CRefPlane;
namespace platform {
class File;
class ProgressSink;
}  // namespace platform

// One triangle: a plain value.
struct CTriInfo {
    int corner[3] = {-1, -1, -1};
    int neighbour[3] = {-1, -1, -1};
    // Work field: selection marks (1), vertex-removal marks (1, 2, 3), region labels.
    int mark = 0;
    // 0: skipped by the clip-aware selections while clipping is on.
    std::uint8_t shown = 1;

    // Edges without a neighbour (0 to 3).
    int BorderEdgeCount() const {
        return (neighbour[0] == -1) + (neighbour[1] == -1) + (neighbour[2] == -1);
    }
};

// Instantiated once in tin_array.cpp.
extern template class CArrayVirtual<CTriInfo>;
extern template class CArrayEx<CTriInfo>;

// A line of TIN vertices: break lines and boundary lines.
struct CBreakLine {
    std::vector<int> indices;  // vertex indices in line order
    int closed = 0;            // 1: closes back on its first vertex, which is not repeated
    int pending = 0;           // work flag while border pieces are joined

    void Reverse();
};

class CTin {
public:
    // Where LocateTriangle found a point.
    enum LocateKind : int {
        kNotFound = -2,
        kOutside = -1,  // past a border edge of the triangle returned through corner
        kInside = 0,
        kOnVertex = 1,  // corner = the vertex's corner
        kOnEdge = 2,    // corner = the edge's first corner
    };

    static constexpr int kMaxFlipDepth = 10000;

    CTin();
    CTin(const CTin& other);
    ~CTin();
    // Clears, then copies name, layer, points, extent, border list, triangles, height
    // list, flip depth, boundary lines, selection, the first view setting, normals, list
    // tag, the six settings from state code to rebuild display, index on file and the
    // search index. Break lines, point counter, region maps, walk direction and
    // tolerances are not copied.
    CTin& operator=(const CTin& other);
    // The member copy of operator= without clearing first.
    void CopyFrom(const CTin& other);
    // Back to an empty TIN on layer "0" with default settings; keeps name, normals,
    // boundary lines and region maps.
    void Clear();
    // tolerance := t, area tolerance := t * t.
    void SetTolerance(double t);

    // ---- Queries on one triangle: FALSE, 0, null or the stated code for a bad index.
    bool IsValidTriangle(int t) const { return t >= 0 && t < triangles.GetSize(); }
    bool GetTriangleCorners(int t, double& x0, double& y0, double& z0, double& x1, double& y1,
                            double& z1, double& x2, double& y2, double& z2) const;
    const CXYZTin* GetTriangleCorner(int t, int k) const;
    bool GetNeighbours(int t, int& first, int& second, int& third) const;
    // 1 clockwise, -1 counter-clockwise, 0 degenerate, -2 bad index.
    int GetTriangleOrientation(int t) const;
    // In the counter-clockwise triangle or on its edges, without tolerance.
    bool IsInsideTriangle(int t, double x, double y) const;
    bool IsInsideTriangleEitherWay(int t, double x, double y) const;
    // Height of the triangle's plane at (x, y); false when degenerate in plan.
    bool GetPlaneHeight(int t, double x, double y, double& z) const;
    double GetTriangleArea(int t) const;
    double GetTrianglePlanArea(int t) const;
    // 3D length of the edge from corner (k+2) mod 3 to corner k.
    bool GetEdgeLength(int t, int k, double& length) const;
    // Angle at corner k, in 3D or in plan; false when an edge at the corner has no length.
    bool GetCornerAngle(int t, int k, double& angle, bool in3D) const;
    bool GetTriangleExtent(int t, double& xmin, double& xmax, double& ymin, double& ymax,
                           double& zmin, double& zmax) const;
    // Unit normal of (corner 1 - corner 0) x (corner 2 - corner 0).
    bool GetTriangleNormal(int t, CXYZ0F& n) const;
    // Swaps corners 1 and 2 and neighbours 0 and 1.
    bool FlipTriangle(int t);

    // ---- Queries on the whole TIN.
    // Walks from triangle start to the triangle holding (x, y); see LocateKind.
    int LocateTriangle(int start, double x, double y, int& kind, int& corner) const;
    // LocateTriangle, t := the triangle (-1 when none), then GetPlaneHeight.
    bool GetHeightAt(int start, double x, double y, double& z, int& t) const;
    bool IsInsideAnyTriangle(double x, double y) const;
    bool IsInsideAnyTriangleEitherWay(double x, double y) const;
    // Extent over all triangle corners; FALSE and zero extent with no triangle.
    bool ComputeExtent();
    // Extent over all points; FALSE and zero extent with no point.
    bool ComputePointExtent();
    bool GetExtent(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                   double& zmax);
    // Extent of the corners of shown triangles only.
    bool ComputeCornerExtent(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                             double& zmax) const;
    double GetSurfaceArea() const;
    double GetPlanArea() const;
    bool IsVertexUsed(int v) const;
    // Mark flag of each point := 1 when used, else 0; returns the number used.
    int CountUsedPoints();
    // Mean of (0, 0, 1) and the unit triangle normals, made unit; FALSE with no triangle.
    bool GetMeanNormal(CXYZ0F& n) const;
    // The rotation that turns direction n onto the +z axis.
    int GetTriangleAngles(const CXYZ0F& n, CRot& rot) const;
    // Unit triangle normals and vertex normals as means of the adjacent unit normals.
    bool ComputeNormals();
    // Triangle indices ascending by the sum of their corner heights.
    void SortTrianglesByHeight();
    // First triangle holding (x, y) scanning the height list from its last entry; -1.
    int FindTriangleInList(double x, double y) const;
    int FindTriangleInListEitherWay(double x, double y) const;
    bool GetHeightFromList(double x, double y, double& z, int& t) const;
    bool GetHeightFromListAlt(double x, double y, double& z, int& t) const;
    // By lowest (kind 0), highest (1) or summed (2) corner height; FALSE for another kind.
    bool SortTrianglesByZ(int kind, std::vector<int>& list, bool ascending) const;
    // Border list := the border edges as (start, end) vertex pairs, counter-clockwise.
    void CollectBorder();
    // Nearest point of the border edges to (x, y) in plan.
    bool NearestBorderPoint(double x, double y, double& px, double& py, double& pz,
                            double& distance) const;
    // u, v from the plan position within the extent, clamped to 0..1.
    void MakeTextureCoords();
    // The marking rule: all marks := 0; kind 0 marks triangles without a border edge that
    // have a hit, 2 any triangle with a hit, 1 border triangles with a hit at a border
    // edge, where onlyLoneBorder skips triangles with more than one border edge or with
    // a marked neighbour. pass (may be empty) filters the candidates after the border
    // tests and before the test itself. Returns how many were marked (mark 1).
    // By angle: a corner angle (plan or 3D) at most angle; at a border edge, one of its
    // two end angles. By length: an edge longer than length (3D); at a border edge, that
    // edge.
    int MarkSharpTriangles(double angle, bool onlyLoneBorder, int kind, bool in3D,
                           const std::function<bool(int)>& pass = {});
    int MarkLongTriangles(double length, bool onlyLoneBorder, int kind,
                          const std::function<bool(int)>& pass = {});
    // Border edge k of t (neighbour k = -1) has an end angle of at most angle, both end
    // angles being measurable.
    bool IsSharpBorderEdge(int t, int k, double angle, bool in3D) const;

    // ---- Input before the build.
    void SetPointCount(int n);
    int AddPoint(double x, double y, double z);
    void TrimPoints();
    // The first point within the tolerance in x and y (z not compared), else a new one.
    int FindOrAddPoint(double x, double y, double z);
    int AddBreakLine(const CPolyline& polyline, bool onlyShown);
    int AddBreakLineOnPoints(const CPolyline& polyline);
    int AddTriangle(int a, int b, int c);
    int AddTriangleChecked(int a, int b, int c);

    // ---- Triangulation.
    // Delaunay triangulation in plan of all points, break lines forced in, sharp border
    // triangles stripped when angle > 0. progress may be null. On failure the TIN is
    // cleared and the result is false.
    bool Build(double angle, platform::ProgressSink* progress = nullptr);
    bool CollectHullCandidates();
    bool ComputeConvexHull();
    void MakeHullFan();
    bool InsertInteriorPoints(platform::ProgressSink* progress);
    // Inserts point p into the triangulation; false when it was not triangulated.
    bool InsertPoint(int p, int& start);
    void LegalizeEdge(int t, int k);
    bool FlipEdge(int t, int k, int u, int i);
    bool IsOutsideCircumcircle(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c,
                               const CXYZ0& d) const;
    bool EnforceBreakLines(platform::ProgressSink* progress);
    void SnapBreakLines();
    void InsertBreakLineEdges(int line);
    bool FindVertexCorner(int v, int& t, int& k) const;
    // Inserts (x, y, z) into the triangle found from start (or, failing that, in index
    // order); start becomes that triangle. False outside the TIN and for a point within the
    // tolerance of a vertex.
    bool InsertPointAt(int& start, double x, double y, double z);
    bool HasVertexNear(int t, double x, double y) const;
    bool RemoveTriangle(int t);
    bool RemoveSharpBorderTriangles(double angle, bool onlyLoneBorder,
                                    platform::ProgressSink* progress = nullptr);

    // 1 clockwise, -1 counter-clockwise, 0 collinear within the area tolerance.
    int Orientation(const CXYZ0& p, const CXYZ0& q, const CXYZ0& r) const;

    // ==== Files, volumes against a plane, editing and topology ====
    // (tin_files.cpp, tin_volume.cpp, tin_edit.cpp)

    // ---- One TIN record of the file layouts (see tin_files.h). Readers clear the TIN
    // first and fail on a short record and on a count larger than the rest of the file;
    // versions 0 to 2 fail on a corner or neighbour index outside the record, version 3
    // drops such triangles (RemoveInvalidTriangles). They then compute extent and height
    // list. Writers fail when the file cannot take the record.
    bool ReadV0(platform::File& file);
    bool ReadV1(platform::File& file);
    bool ReadV2(platform::File& file);
    // Reads the record at offset; offset is left after it.
    bool ReadV3(CMappedImageFile& file, uint64_t& offset);
    bool WriteV0(platform::File& file) const;
    // Sets the name to the layer after writing, as version-1 files keep only the layer.
    bool WriteV1(platform::File& file);
    bool WriteV2(platform::File& file) const;
    // Writes the record at offset; offset is left after it.
    bool WriteV3(CMappedImageFile& file, uint64_t& offset) const;
    // Bytes of the version-3 record: 528 + 32 n + 24 m + 4 b.
    uint64_t GetV3RecordSize() const;

    // ---- Volumes against the plane a x + b y + c z = d (c != 0), in cubic ground units.
    // Positive above the plane for counter-clockwise triangles; see tin_volume.h.
    bool ComputePlaneVolumes(double& above, double& below, const CRefPlane& plane) const;
    // 1: no corner below, -1: none above and one below, 0: corners on both sides.
    int ClassifyTriangleByPlane(int t, const CRefPlane& plane) const;
    double PrismVolume(int t, const CRefPlane& plane) const;
    bool SplitPrismVolume(int t, double& above, double& below, const CRefPlane& plane) const;

    // ---- Editing and topology.
    // Deletes vertex v and triangulates its hole: in plan where the triangles around v are
    // a plan triangulation, else in the plane across their mean normal; Delaunay edges
    // follow in the same plane. A border vertex whose hole cannot be closed loses its
    // triangles; false (nothing changed) for such an inner vertex. All marks are 0 after.
    bool RemoveVertex(int v);
    // Ear clipping of the border list as a counter-clockwise polygon, then neighbour links
    // and edge legalisation; false for a clockwise or self-intersecting polygon.
    bool TriangulateBorderPolygon();
    // Deletes every point no triangle uses; returns how many were deleted.
    int RemoveUnusedPoints();
    // Deletes triangles with a corner outside the points or a neighbour outside -1 and
    // the triangles; returns how many. The remaining links are renumbered: a link to a
    // deleted triangle becomes -1 (a border edge).
    int RemoveInvalidTriangles();
    // Appends the other TIN's points and triangles (indices shifted).
    bool Append(const CTin& other);
    // Every neighbour from shared edges of opposite direction; returns triangle count - 1.
    int LinkNeighbours();
    // Adds a reversed copy of the surface at height z and walls along the border: a closed
    // shell between surface and level.
    bool CloseToLevel(double z);

    // Face import through the coordinate search index.
    bool OpenSearchIndex();
    int SetSearchIndexGrowth(int n);
    bool AddFace(const CPolyline& face);
    // -1 when an index lies outside the TIN points plus the stored ones.
    int AddIndexedTriangle(int a, int b, int c);
    bool FlushSearchIndex();
    bool LinkNeighboursFromIndex();
    void CloseSearchIndex();

    // Regions and boundaries.
    // Triangle marks := region labels of groups connected through neighbour links,
    // numbered by each group's lowest triangle; returns the number of labels.
    int LabelRegions();
    void InitRegionMaps();
    // out := the triangles marked with label and the points they use, renumbered.
    bool ExtractRegion(int label, CTin& out);
    void ClearRegionMaps();
    // Boundary lines := the border edges joined into lines; returns their number.
    int BuildBoundaryLines();
    int GetBoundaryPolylines(std::vector<CPolyline>& polylines) const;
    bool FindLongestPolyline(CPolyline& polyline) const;
    // ==== end of files, volumes, editing and topology ====

    std::string name;
    std::string layer = "0";
    TinArray<CXYZTin> points;
    TinArray<CTriInfo> triangles;
    TinArray<CXYZ0F> triangleNormals;
    TinArray<CXYZ0F> vertexNormals;
    int selected = 0;
    std::vector<int> heightList;
    int viewSetting = 1;
    int stateCode = 2;
    int fileHistorySlot = -1;
    int textureHistorySlot = -1;
    // 1 once the texture image was made, cleared or taken into a history since the views
    // last drew it.
    int textureChanged = 0;
    int viewSetting2 = -1;
    int viewSetting3 = 0;
    int rebuildDisplay = 1;
    int listTag = 0;
    double tolerance = 1e-6;
    double areaTolerance = 1e-12;
    int pointCounter = 0;
    int flipDepth = 0;
    CXYZTin extentMin{0.0, 0.0, 0.0};
    CXYZTin extentMax{0.0, 0.0, 0.0};
    // The hull (counter-clockwise vertex indices) during the build; border edge pairs
    // after CollectBorder.
    std::vector<int> border;
    std::vector<CBreakLine> breakLines;
    std::vector<CBreakLine> boundaryLines;
    int indexOnFile = 0;
    CXYZSearch search;
    TinArray<int> regionNewPoint;
    TinArray<int> regionNewTriangle;
    TinArray<int> regionLabel;
    int walkDirection = 1;

private:
    // Element access for the inner loops, without the checks of the virtual accessors.
    [[gnu::always_inline]] CTriInfo& Tri(int t) { return triangles.At(t); }
    [[gnu::always_inline]] const CTriInfo& Tri(int t) const { return triangles.At(t); }
    [[gnu::always_inline]] CXYZTin& Pt(int i) { return points.At(i); }
    [[gnu::always_inline]] const CXYZTin& Pt(int i) const { return points.At(i); }
    int TriCount() const { return triangles.GetSize(); }
    // Appends a triangle or a point; its index, or -1 when memory ran out.
    int AddTri(const CTriInfo& tri) { return triangles.Add(tri); }
    int AddPt(const CXYZTin& p) { return points.Add(p); }

    // Inserts the points off the hull along a Hilbert curve; false at a tie (see
    // InsertInteriorPoints) or when cancelled.
    bool InsertAlongCurve(const std::vector<uint8_t>& onHull, platform::ProgressSink* progress,
                          bool& cancelled);
    void LegalizeEdgeOf(int t, int k, bool ccw);
    // FlipEdge after its convexity test.
    void ApplyFlip(int t, int k, int u, int i);
    bool IsClearlyOutsideCircumcircle(const CXYZ0& a, const CXYZ0& b, const CXYZ0& c,
                                      const CXYZ0& d) const;
    bool SplitAt(int p, int t, int kind, int corner);
    bool FindSegmentWedge(int& d, int& k, int& s, const CBreakLine& line);
    bool StepAroundVertex(int& d, int& k);
    void ReplaceNeighbour(int t, int from, int to);
    const CXYZTin& Corner(int t, int k) const { return Pt(Tri(t).corner[k]); }

    bool tie_ = false;  // inserting along the curve met a point on an edge or vertex
};

// The vertices a TIN's search index file reserves when it is opened, and grows by when full
// (1,300,000, 52 MB, unless set; below 1 restores that). Fuzz targets set a few thousand, so
// that each input's index is small enough for a memory file system and the growth is run.
void SetTinSearchIndexRows(int rows);
