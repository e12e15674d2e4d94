// Contour lines of one TIN: the merged ascending levels of up to four interval classes,
// each level traced triangle by triangle, its pieces joined where their ends meet and
// their vertices thinned. The result polylines lie on the layer of their level's class;
// the model's contour command copies them into the model.
#pragma once

#include <array>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

class CTin;
namespace platform {
class ProgressSink;
}

namespace contour_text {
inline constexpr unsigned kCreatingContourLines = 17303;  // "Creating contour lines..."
}

class CContour {
public:
    static constexpr int kClassCount = 4;
    static constexpr double kMinTolerance = 1e-6;
    // A level equal to a vertex height is traced this far off it, so that no line runs
    // through the vertex itself; vertices still get the exact level.
    static constexpr double kNudge = 1e-8;
    static constexpr double kJoinTolerance = 1e-6;

    CContour();
    virtual ~CContour();
    CContour(const CContour&) = delete;
    CContour& operator=(const CContour&) = delete;

    void Init();
    // Copies each given layer over its class's layer; a null pointer keeps it.
    void SetLayers(const CLayer* class0, const CLayer* class1, const CLayer* class2,
                   const CLayer* class3);
    // 1 when the levels were traced (possibly into no polyline); 0 for refused parameters,
    // no level, or Cancel (the levels done so far stay in the result).
    int Generate(CTin& tin, double tolerance, double lowest, double highest, double interval0,
                 double interval1, double interval2, double interval3,
                 platform::ProgressSink* progress = nullptr);

    // How a level crosses one triangle: entry and exit through corner i and the kind
    // (3 flat, 4 and 5 along an edge on the level, 6 corner to edge, 7 edge to corner,
    // 8 and 9 edge to edge).
    struct Crossing {
        int triangle = -1;
        int i = 0;
        int kind = 0;
    };

    // Closes a walk that came back to its start and thins vertices closer than the
    // tolerance in x and y; 1 keeps the polyline, 0 drops it.
    static int ThinVertices(CPolyline& polyline, double tolerance);
    // Joins the polylines of one level whose ends meet.
    static void JoinLevelPolylines(std::vector<CPolyline>& polylines);

    std::vector<CPolyline> m_result;
    std::vector<double> m_levels;
    std::vector<int> m_levelClasses;
    std::array<CLayer, kClassCount> m_layers;
    std::array<double, kClassCount> m_intervals{};
    double m_lowest = 0.0;
    double m_highest = 0.0;
    double m_tolerance = kMinTolerance;

private:
    bool CheckParameters(CTin& tin, double lowest, double highest,
                         const std::array<double, kClassCount>& intervals) const;
    bool BuildLevels();
    void CollectLevelTriangles(const CTin& tin, std::vector<std::vector<int>>& lists) const;
    int TraceLevel(double level, int levelClass, const std::vector<int>& candidates,
                   std::vector<CPolyline>& out);

    // The TIN as the tracing reads it, copied once per run.
    void LoadGeometry(const CTin& tin);
    void ComputeSigns(int t, int s[3]) const;
    bool FindStartCrossing(int t, Crossing& c) const;
    bool StepToNextTriangle(Crossing& c) const;
    bool StepAcrossEdge(Crossing& c, int neighbourSlot) const;
    bool StepAroundVertex(Crossing& c, int pivot) const;
    // The kind of crossing of triangle t entered through its edge (k, k+1); 0 when the level
    // does not cross it.
    int ClassifyFromEdge(int t, int k) const;
    // The kind of crossing of triangle t met while turning around its corner p; 0 for none.
    int ClassifyAtVertex(int t, int p) const;
    static Crossing ReverseCrossing(const Crossing& c);
    bool GetCrossingPoint(const Crossing& c, bool exit, CXYZ0& out) const;
    bool EdgePoint(int t, int a, int b, CXYZ0& out) const;
    void MarkVisited(const Crossing& c);

    std::vector<CXYZ0> points_;
    std::vector<std::array<int, 3>> corners_;
    std::vector<std::array<int, 3>> neighbours_;
    std::vector<double> zmin_, zmax_;
    std::vector<unsigned> visited_;  // level stamp of the last visit
    unsigned stamp_ = 0;
    double traceLevel_ = 0.0;
};
