/*
 * Builds a wire sphere of parallels and meridians around a centre and projects outlines given as
 * angles onto such a sphere. Both paths go through `SpherePoint`, so guide lines, labels and
 * projected outlines share one angle convention: azimuth clockwise from +y, elevation up from the
 * horizontal plane. The build methods store their settings and then replace both line lists.
 * Outlines are densified in angle space first, so that their sides follow the curve of the sphere
 * once projected.
 */
#include "views/geometry/sphere_guide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "instrument/geometry/angles.h"

namespace {

// The factors the instruments' angle texts were made with; kept so labels and points agree.
constexpr double kLabelDegToRad = 0.0174532925;
constexpr double kLabelRadToDeg = 180.0 / 3.14159265;

std::string IntText(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(v));
    return buffer;
}

double Folded(double a) {
    NormalizeAngle360(a);
    return a;
}

}  // namespace

void CSphereGuide::Reset() {
    m_centre = CXYZ();
    m_radius = 10.0;
    m_elevationStep = 10.0;
    m_azimuthStep = 10.0;
    m_azimuthLabelEvery = 1;
    m_elevationLabelEvery = 1;
    m_meridians.clear();
    m_parallels.clear();
}

void CSphereGuide::BuildAuto(const CXYZ& centre, double radius, int azimuthLabelEvery,
                             int elevationLabelEvery, int verticalType) {
    m_centre = centre;
    m_radius = radius;
    m_azimuthLabelEvery = azimuthLabelEvery;
    m_elevationLabelEvery = elevationLabelEvery;
    m_elevationStep = m_azimuthStep = 10.0;
    Build(m_elevationStep, m_azimuthStep, verticalType);
}

// The steps are whole degrees here; a step of 0 or less leaves both line lists empty, since
// `Build` clears them before checking.
void CSphereGuide::BuildFixed(const CXYZ& centre, double radius, int elevationStep, int azimuthStep,
                              int azimuthLabelEvery, int elevationLabelEvery, int verticalType) {
    m_centre = centre;
    m_radius = radius;
    m_elevationStep = elevationStep;
    m_azimuthStep = azimuthStep;
    m_azimuthLabelEvery = azimuthLabelEvery;
    m_elevationLabelEvery = elevationLabelEvery;
    Build(m_elevationStep, m_azimuthStep, verticalType);
}

void CSphereGuide::Build(double elevationStep, double azimuthStep, int verticalType) {
    m_parallels.clear();
    m_meridians.clear();
    // A step of 0 or less would never end the loops.
    if (!(elevationStep > 0.0) || !(azimuthStep > 0.0))
        return;
    // The angles advance by repeated float addition, and the exact comparisons with 180 below hold
    // only when the steps land on it, as steps of 10 from 90 do.
    const float a = static_cast<float>(elevationStep), b = static_cast<float>(azimuthStep);
    // Parallels from the zenith (90) over the far side down to just above the nadir; the
    // circle at 180 is the horizon, labelled with true azimuths.
    for (float e = 90.0f; e < 270.0f; e += a) {
        CPolyline circle;
        int k = 0;
        for (float g = 0.0f; g < 360.0f; g += b) {
            // Counting starts at 1, so labelling every third vertex begins with the third one, at
            // g = 20 for a step of 10. An interval of 0 means no labels, and testing it first
            // avoids a modulo by zero.
            ++k;
            CVertex v;
            SpherePoint(v, e, g, m_radius, m_centre);
            // At e = 180 the cosine is -1, so each point lies opposite its angle g; at g = 270 it
            // lies towards +x, the true azimuth 90.
            if (e == 180.0f && m_azimuthLabelEvery != 0 && k % m_azimuthLabelEvery == 0)
                v.name = IntText(Folded(double(g) - 180.0));
            circle.AddVertex(v);
        }
        circle.SetClosed();
        m_parallels.push_back(std::move(circle));
    }
    // Meridians over half a turn; the one at 180 (which passes azimuth 0 too) carries the
    // vertical angles, except on the horizon.
    for (float g = 180.0f; g < 360.0f; g += b) {
        CPolyline circle;
        int k = 0;
        for (float m = 0.0f; m < 360.0f; m += a) {
            ++k;
            CVertex v;
            SpherePoint(v, m, g, m_radius, m_centre);
            if (g == 180.0f && m_elevationLabelEvery != 0 && k % m_elevationLabelEvery == 0 &&
                m != 0.0f && m != 180.0f) {
                // Turns the running angle into an angle from the zenith, with the half beyond 180
                // mirrored back: m = 120 gives 30, and m = 300 gives 210 and then 150. For a
                // nonzero `verticalType` the labels are elevations instead, 60 and -60 for the
                // same points.
                const double w = Folded(double(m) - 90.0);
                const double zenith = w > 180.0 ? 360.0 - w : w;
                v.name = IntText(verticalType == 0 ? zenith : 90.0 - zenith);
            }
            circle.AddVertex(v);
        }
        circle.SetClosed();
        m_meridians.push_back(std::move(circle));
    }
}

// Elevations past 90 are valid and run over the zenith to the opposite side, which `Build` relies
// on to draw full circles. With radius 10, elevation 0 and azimuth 90 the point is centre + (10,
// 0, 0).
void SpherePoint(CXYZ0& point, double elevation, double azimuth, double radius,
                 const CXYZ0& centre) {
    const double el = elevation * kLabelDegToRad, az = azimuth * kLabelDegToRad;
    point.x = centre.x + std::sin(az) * radius * std::cos(el);
    point.y = centre.y + std::cos(az) * radius * std::cos(el);
    point.z = centre.z + radius * std::sin(el);
}

void DirectionOf(const CXYZ0& point, const CXYZ0& centre, double& elevation, double& azimuth) {
    const double dx = point.x - centre.x, dy = point.y - centre.y, dz = point.z - centre.z;
    // The arguments are x first, then y, so that azimuth 0 is +y and 90 is +x, the inverse of
    // `SpherePoint`. A point equal to the centre yields 0 for both angles before normalizing.
    azimuth = std::atan2(dx, dy) * kLabelRadToDeg;
    elevation = std::atan2(dz, std::sqrt(dx * dx + dy * dy)) * kLabelRadToDeg;
    NormalizeAngle360(azimuth);
    NormalizeAngle360(elevation);
}

bool DensifyAngleOutline(const CPolyline& outline, CPolyline& out, double step) {
    // `out` must not be the same object as `outline`, because it is emptied before the outline is
    // read.
    out.RemoveAll();
    const int n = outline.GetCount();
    const bool closed = outline.IsClosed();
    std::vector<const CVertex*> walk;
    for (int i = 0; i < n; ++i)
        walk.push_back(&outline.vertices[static_cast<size_t>(i)]);
    if (closed && n > 2)
        walk.push_back(&outline.vertices[0]);
    const bool scanArea = outline.scanArea == 1;
    for (size_t i = 1; i < walk.size(); ++i) {
        const CVertex& prev = *walk[i - 1];
        const CVertex& cur = *walk[i];
        double dA = SignedAngleDiff(prev.x, cur.x);
        // The sides of a scan area have a fixed sense: the first must run with rising azimuth and
        // the third back. A window wider than half a turn would otherwise be drawn the short way
        // round, so a first side of -100 becomes 260.
        if (scanArea && i == 1 && dA < 0.0)
            dA += 360.0;
        else if (scanArea && i == 3 && dA > 0.0)
            dA -= 360.0;
        const double dE = cur.y - prev.y;
        // The count is truncated, so pieces can be longer than `step`: 25 degrees at a step of 10
        // make 2 pieces of 12.5. A side shorter than one step, or a step of 0 or less, adds just
        // its start vertex.
        const int k =
            step > 0.0 ? static_cast<int>(std::max(std::fabs(dA) / step, std::fabs(dE) / step)) : 0;
        if (k > 0) {
            // Each side emits its start but not its end, which the next side emits, so corners are
            // not doubled. Azimuths are not folded: 350 with a turn of 20 in 4 pieces gives 350,
            // 355, 360, 365.
            for (int j = 0; j < k; ++j)
                out.AddVertex(CVertex(prev.x + j * dA / k, prev.y + j * dE / k, prev.z));
        } else {
            out.AddVertex(CVertex(prev.x, prev.y, prev.z));
        }
    }
    // An open outline ends on its last vertex. A closed one of one or two vertices has no
    // closing walk, so its last vertex is added as well rather than lost.
    if (n > 0 && (!closed || n <= 2)) {
        const CVertex& last = outline.vertices[static_cast<size_t>(n - 1)];
        out.AddVertex(CVertex(last.x, last.y, last.z));
    }
    if (closed)
        out.SetClosed();
    else
        out.SetOpen();
    return closed;
}

bool OutlineToSphere(const CPolyline& outline, const CXYZ0& centre, double radius, CPolyline& out,
                     double step) {
    const bool closed = DensifyAngleOutline(outline, out, step);
    for (CVertex& v : out.vertices) {
        // Outline vertices hold azimuth in x and elevation in y, while `SpherePoint` takes
        // elevation first. It then overwrites the vertex with model coordinates, including the
        // outline's z.
        const double azimuth = v.x, elevation = v.y;
        SpherePoint(v, elevation, azimuth, radius, centre);
    }
    return closed;
}

double SphereGuideRadius(const CXYZ0& centre, const CXYZ0& extentMin, const CXYZ0& extentMax,
                         double farPlane) {
    const CXYZ0 middle((extentMin.x + extentMax.x) / 2, (extentMin.y + extentMax.y) / 2,
                       (extentMin.z + extentMax.z) / 2);
    const double half = extentMin.Distance(extentMax) / 2;
    // Distance to the middle plus half the diagonal encloses the whole extent, wherever the centre
    // lies. Centred on an extent of 30 x 40 x 0 this is 25.
    double radius = centre.Distance(middle) + half;
    // The far plane caps the radius, so 25 with a far plane of 20 becomes 18. The minimum of 4 is
    // applied last and wins over the cap.
    radius = std::min(radius, 0.9 * farPlane);
    return std::max(radius, 4.0);
}
