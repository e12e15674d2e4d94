// The laser scanner's target scan: angle pre-scans that narrow the region around a
// reflective target, ellipses fitted to the target's edge at nine intensity levels, the
// steadiest three levels giving the centre, and a range measurement there with the
// attenuator adjusted until the return lies in its window.
#include "instrument/scanner/scan_target.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/geometry/line_helpers.h"
#include "image/features/image_operators.h"
#include "image/features/target_centring.h"
#include "instrument/scanner/scanner_texts.h"
#include "lsq/least_squares.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "pointcloud/cl3_header.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"

namespace {

constexpr double kTargetPi = 3.141592653589793;
constexpr double kTargetDeg = kTargetPi / 180.0;
// The finest pre-scan spacing (degrees): a pass at most this fine ends the search.
constexpr double kFinestInterval = 0.0017;
// Coarse passes, repeats after an attenuator change and the closing fine pass all count towards
// this limit; when it runs out, ScanTargetArea reports the target as not found.
constexpr int kMaxPasses = 10;
// Intensity a bright (saturating) target exceeds in the coarse passes.
constexpr float kBrightIntensity = 4098.0f;
// Largest raster the segmentation makes (cells); a cloud claiming more is refused.
constexpr int64_t kMaxRasterCells = int64_t(1) << 26;

// Azimuth and elevation (radians) of p seen from the station.
void PolarOf(const CXYZ0& station, double x, double y, double z, double& h, double& v) {
    // Azimuth is measured from +Y towards +X, hence atan2(dx, dy): a point at dx = 1, dy = 0 lies
    // at 90 degrees. Elevation is positive upwards, the opposite sign of the V angles in the jobs
    // and cloud headers.
    const double dx = x - station.x, dy = y - station.y, dz = z - station.z;
    h = std::atan2(dx, dy);
    v = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
}

// The header's horizontal range crosses +-180 degrees.
bool CrossesWrap(const CL3_HEADER& header) {
    // A scan from 170 to -170 degrees has its end below its start, which is how a crossing shows.
    // A range with either end at exactly 0 is not taken as crossing. Callers then add a full turn
    // to negative azimuths so that the angles run on without a jump.
    const float hs = header.params[2], he = header.params[4];
    return hs != 0.0f && he != 0.0f && he < hs;
}

// The job's text fields are fixed arrays that may be filled to the last byte, so the length is
// bounded by strnlen instead of relying on a terminator. A field of blanks only comes back empty,
// which ScanTargetArea refuses.
std::string TrimmedField(const char* text, std::size_t size) {
    std::string s(text, strnlen(text, size));
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

double Normalized180(double a) {
    NormalizeDegrees180(a);
    return a;
}

// Writes an 8-bit grey image of the buffer; a failed write only loses the picture.
void SaveStepImage(const std::vector<uint8_t>& pixels, int width, int height,
                   const std::string& path) {
    // An empty path means that no picture is wanted.
    if (path.empty())
        return;
    CDib image;
    if (!image.CreateImage(width, height, 8, 0, true, 0))
        return;
    DibRect all;
    all.right = width;
    all.bottom = height;
    if (!image.SetRect(pixels.data(), all, 3))
        return;
    image.WriteBmp(path);
}

// Two 4-neighbour and two 8-neighbour erosions of the raster in place (step images
// ".dilation.bmp" after the first two and ".erosion.bmp" after the last two), then the
// regions of what is left labelled into `labels`; the labelling's result.
int ErodeAndLabel(std::vector<uint8_t>& a, int w, int h, const std::string& bmpBase,
                  std::vector<uint8_t>& labels, int& count) {
    // The scratch buffer lets each pair of erosions go from `a` to `b` and back, so after two or
    // four passes the result is in `a` again, where the step images and the labelling read it.
    std::vector<uint8_t> b(a.size(), 0);
    Erode4(a.data(), b.data(), w, h);
    Erode4(b.data(), a.data(), w, h);
    if (!bmpBase.empty())
        SaveStepImage(a, w, h, bmpBase + ".dilation.bmp");
    Erode8(a.data(), b.data(), w, h);
    Erode8(b.data(), a.data(), w, h);
    if (!bmpBase.empty())
        SaveStepImage(a, w, h, bmpBase + ".erosion.bmp");
    labels.assign(a.size(), 0);
    count = 0;
    // Both callers take a nonzero result as a failed labelling. The regions carry the values from
    // 100 upwards, `count` of them, in one byte per cell.
    return LabelRegions(a.data(), labels.data(), w, h, count);
}

// The reference cell of a direction (radians) in the raster; may lie outside it.
void ReferenceCell(const CScanComm::Raster& r, double h, double v, double& col, double& row) {
    // Row 0 is the highest elevation, so rows grow as v falls: with the top at 10 degrees and 0.1
    // degree cells, a v of 8.95 gives 10.5 and so row 10. The cell is only used to measure
    // distances to regions, which is why it needs no clamping.
    col = std::trunc((h - r.hStart) / r.dH);
    row = std::trunc((r.top - v) / r.dV);
}

}  // namespace

// ---------------------------------------------------------------- small helpers

bool IsSafeTargetName(const std::string& name) {
    // The name is joined to the job's folder to form the cloud and report paths; a separator or a
    // dot entry would make those paths point elsewhere than to a file in that folder.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

int32_t CScanComm::StepZoomForDistance(double metres) {
    // TargetExtent reports a failed distance measurement as 0, which lands here and gives zoom 1,
    // the setting the search begins with. The upper bounds are inclusive: 9 m still gives 4, 25 m
    // gives 3, 60 m gives 2, and anything farther gives 0.
    if (metres <= 0.0)
        return 1;
    if (metres <= 9.0)
        return 4;
    if (metres <= 25.0)
        return 3;
    if (metres <= 60.0)
        return 2;
    return 0;
}

// Returns the diameter, not the radius: an angular radius of 0.5 degrees at 10 m gives 2 * 10 *
// tan(0.5 deg), about 0.175 m.
double CScanComm::TargetSizeFromAngle(double distance, double angularRadiusDeg) {
    return 2.0 * distance * std::tan(angularRadiusDeg * kTargetDeg);
}

// The defaults 0 and 300 stand when there is no scanner handle. Each limit falls back by itself,
// so one failed query does not discard the other's answer.
void CScanComm::AttenuatorLimits(int32_t& lowest, int32_t& highest) {
    lowest = 0;
    highest = 300;
    if (!m_hScanner)
        return;
    if (SCN_ShutterQuery(m_hScanner, 51, 1, &lowest) != 0)
        lowest = 0;
    if (SCN_ShutterQuery(m_hScanner, 51, 2, &highest) != 0)
        highest = 300;
}

// Each vertex is taken on the unrotated ellipse in steps of one degree, turned by the rotation and
// then moved to the centre. The units are those of the ellipse, radians for the ones fitted to a
// cloud.
void MakeEllipsePolyline(const CScanComm::Ellipse& e, CPolyline& polyline) {
    polyline.RemoveAll();
    const double c = std::cos(e.rotation), s = std::sin(e.rotation);
    // Counted rather than summed, so that the last step does not repeat the first vertex.
    for (int k = 0; k * 0.017453292519943295 < 6.283185307179586; ++k) {
        const double u = k * 0.017453292519943295;
        const double x = e.a * std::cos(u), y = e.b * std::sin(u);
        polyline.AddVertex(CVertex(x * c - y * s + e.cx, x * s + y * c + e.cy, 0.0));
    }
    polyline.SetClosed();
}

// The parameters come in the order semi-axis, semi-axis, rotation, centre x, centre y. With fewer
// than five the polyline is left untouched; otherwise its old vertices are replaced by 360 new
// ones.
bool EllipseToPolyline(const std::vector<double>& p, CPolyline& polyline) {
    if (p.size() < 5)
        return false;
    polyline.RemoveAll();
    // Each of the nine levels a detection fits gets an outline: its vertices are made in
    // place, in room made once.
    polyline.vertices.reserve(360);
    const double c = std::cos(p[2]), s = std::sin(p[2]);
    for (int k = 0; k < 360; ++k) {
        const double t = k * kTargetPi / 180.0;
        polyline.vertices.emplace_back(p[0] * std::cos(t) * c - p[1] * std::sin(t) * s + p[3],
                                       p[0] * std::cos(t) * s + p[1] * std::sin(t) * c + p[4], 0.0);
    }
    polyline.SetClosed();
    return true;
}

// Too few parameters are a caller's error and throw, while an empty point list is an ordinary
// outcome that returns false with the outputs cleared to zero.
bool EllipseFitResiduals(const std::vector<double>& p, const std::vector<CXYZ0>& points,
                         std::vector<double>& residuals, double& rms, double& maximum) {
    if (p.size() < 5)
        throw std::invalid_argument("ellipse parameters");
    residuals.clear();
    rms = maximum = 0.0;
    if (points.empty())
        return false;
    const double c = std::cos(p[2]), s = std::sin(p[2]);
    double squares = 0.0;
    for (const CXYZ0& q : points) {
        const double dx = q.x - p[3], dy = q.y - p[4];
        const double phi = std::atan2(dy, dx);
        const double ex = p[0] * std::cos(phi) * c - p[1] * std::sin(phi) * s;
        const double ey = p[0] * std::cos(phi) * s + p[1] * std::sin(phi) * c;
        // The residual is radial, positive for a point farther from the centre than the ellipse:
        // for a circle of radius 2, a point 2.5 from its centre gives 0.5.
        const double r = std::sqrt(dx * dx + dy * dy) - std::sqrt(ex * ex + ey * ey);
        residuals.push_back(r);
        squares += r * r;
        maximum = std::max(maximum, std::fabs(r));
    }
    // The mean is taken over all points, without subtracting the five fitted parameters from the
    // count.
    rms = std::sqrt(squares / static_cast<double>(points.size()));
    return true;
}

std::string TargetResultWarnings(const TARGET_SCAN_RESULT& r, bool checkSize, double targetSize,
                                 double tolerance) {
    std::string text;
    char line[160];
    // The angle error is held in degrees but judged in arc seconds: 0.003 degrees is 10.8 and
    // warns, 0.0025 is 9 and does not. Each failed check adds its own line, so an empty text means
    // that no limit was exceeded.
    const double arcSeconds = r.angleError * 3600.0;
    if (arcSeconds > 10.0) {
        std::snprintf(line, sizeof line, "Angle error is too large. (Error:%.2lf[\"])\n",
                      arcSeconds);
        text += line;
    }
    if (r.distError > 0.01) {
        std::snprintf(line, sizeof line, "Distance error is too large. (Error:%.4lf[m])\n",
                      r.distError);
        text += line;
    }
    if (checkSize) {
        // The difference keeps its sign for the message, positive when the target measured larger
        // than expected; only its magnitude is compared with the tolerance.
        const double d = r.targetSize - targetSize;
        if (std::fabs(d) > tolerance) {
            std::snprintf(line, sizeof line,
                          "Target size error is too large. (Size:%.4lf[m],Error:%.4lf[m])\n",
                          r.targetSize, d);
            text += line;
        }
    }
    return text;
}

// ---------------------------------------------------------------- cloud profiles and images

void CScanComm::ColumnProfile(CPtCldEx& cloud, const CXYZ0& station, int column, Profile& out) {
    // Each vertex holds azimuth in x, elevation in y (both radians) and intensity in z, the layout
    // the crossing search and the rasteriser rely on. A column outside the grid leaves the profile
    // empty.
    out.RemoveAll();
    int32_t lines = 0, points = 0;
    cloud.GetGridSize(lines, points);
    if (column < 0 || column >= lines)
        return;
    const bool wrap = CrossesWrap(cloud.file().header());
    // The profile is taken for every column at each of the levels a detection tries: its
    // vertices are made in place, in room made once (for 4096 at most: the grid size is the
    // file's word).
    out.vertices.reserve(static_cast<size_t>(std::clamp(points, 0, 4096)));
    for (int32_t j = 0; j < points; ++j) {
        // Grid cells without a point are skipped, so a vertex's index is not its position in the
        // scan line and neighbouring vertices may span a gap.
        const PTCLD_POINT* p = cloud.GetPointAtGrid(column, j);
        if (!p)
            continue;
        const double x = p->x, y = p->y, z = p->z;
        const double intensity = p->intensity;
        double h = 0, v = 0;
        PolarOf(station, x, y, z, h, v);
        // In a cloud that crosses 180 degrees, an azimuth of -170 becomes 190 and follows on from
        // 179. Without this the two halves of a target on the seam would lie a full turn apart and
        // no ellipse could join them.
        if (wrap && h < 0.0)
            h += 2.0 * kTargetPi;
        out.vertices.emplace_back(h, v, intensity);
    }
}

// Crossings are appended to `points`, which is not cleared here, so that the columns of a cloud
// can be gathered in one list; callers clear it before each level.
int CScanComm::ProfileLevelCrossings(const Profile& profile, double threshold,
                                     std::vector<CXYZ0>& points) {
    int found = 0;
    CXYZ0 first, last;
    for (int k = 0; k + 1 < profile.GetCount(); ++k) {
        const CVertex& p = *profile.GetVertex(k);
        const CVertex& q = *profile.GetVertex(k + 1);
        // The tests are half open: a vertex exactly on the threshold counts as below it. A rise of
        // 1, 5, 9 through threshold 5 is thus found once, in the second segment. A segment of
        // constant intensity passes neither test, so the line handed to PointOnLineAtZ does have a
        // slope in z.
        const bool up = p.z <= threshold && threshold < q.z;
        const bool down = q.z <= threshold && threshold < p.z;
        if (!up && !down)
            continue;
        CXYZ0 at;
        if (!PointOnLineAtZ(CXYZ0(p.x, p.y, p.z), CXYZ0(q.x, q.y, q.z), threshold, at))
            continue;
        (found == 0 ? first : last) = at;
        ++found;
    }
    if (found == 0)
        return 0;
    // Just the first and the last crossing of a column are kept, the outer edges of the target.
    // Intensities 0, 10, 0, 10, 0 cross threshold 5 four times, and the two inner crossings are
    // dropped so that dark spots within the target do not pull on the ellipse.
    points.push_back(first);
    if (found == 1)
        return 1;
    points.push_back(last);
    return 2;
}

void CScanComm::CloudLevelCrossings(CPtCldEx& cloud, const CXYZ0& station, double level,
                                    std::vector<CXYZ0>& points) {
    points.clear();
    const double lo = cloud.alignment().min_intensity, hi = cloud.alignment().max_intensity;
    // The level is a fraction of the cloud's own intensity range: for 100 to 2100, a level of 0.5
    // gives 1100.
    const double threshold = lo + (hi - lo) * level;
    int32_t lines = 0, perLine = 0;
    cloud.GetGridSize(lines, perLine);
    Profile profile;
    for (int32_t i = 0; i < lines; ++i) {
        ColumnProfile(cloud, station, i, profile);
        ProfileLevelCrossings(profile, threshold, points);
    }
}

// Takes the extent straight from the points, without raster or regions, so every point at or above
// the threshold counts wherever it lies. The outputs are in degrees, may pass 180 in a crossing
// cloud, and stay untouched when 0 is returned.
int CScanComm::CloudAngleExtent(CPtCldEx& cloud, const CXYZ0& station, double level, double& hMin,
                                double& hMax, double& vMin, double& vMax) {
    const double lo = cloud.alignment().min_intensity, hi = cloud.alignment().max_intensity;
    const double threshold = lo + (hi - lo) * level;
    int32_t lines = 0, perLine = 0;
    cloud.GetGridSize(lines, perLine);
    const bool wrap = CrossesWrap(cloud.file().header());
    bool any = false;
    double h0 = DBL_MAX, h1 = -DBL_MAX, v0 = DBL_MAX, v1 = -DBL_MAX;
    for (int32_t i = 0; i < lines; ++i)
        for (int32_t j = 0; j < perLine; ++j) {
            const PTCLD_POINT* p = cloud.GetPointAtGrid(i, j);
            // Written as a negated comparison so that an intensity that is not a number is skipped
            // too.
            if (!p || !(p->intensity >= threshold))
                continue;
            double h = 0, v = 0;
            PolarOf(station, p->x, p->y, p->z, h, v);
            if (wrap && h < 0.0)
                h += 2.0 * kTargetPi;
            h0 = std::min(h0, h), h1 = std::max(h1, h);
            v0 = std::min(v0, v), v1 = std::max(v1, v);
            any = true;
        }
    if (!any)
        return 0;
    hMin = h0 / kTargetDeg, hMax = h1 / kTargetDeg, vMin = v0 / kTargetDeg, vMax = v1 / kTargetDeg;
    return 1;
}

// Resamples the cloud to a black and white image on an even angular grid: one raster column per
// scan line, one row per elevation step. The spacing comes from the angles in the header, not from
// the points, and all angles in the raster are radians.
int CScanComm::RasterizeCloud(CPtCldEx& cloud, const CXYZ0& station, double level, Raster& r) {
    r = Raster{};
    int32_t lines = 0, perLine = 0;
    cloud.GetGridSize(lines, perLine);
    // The product is formed in 64 bits because two large 32-bit grid sizes would overflow before
    // the limit could be checked.
    if (!cloud.IsGridLayout() || lines <= 0 || perLine <= 0 ||
        int64_t(lines) * perLine > kMaxRasterCells)
        return 0;
    const CL3_HEADER& header = cloud.file().header();
    r.columns = lines;
    r.rows = perLine;
    r.hStart = header.params[2] * kTargetDeg;
    r.hEnd = header.params[4] * kTargetDeg;
    // A crossing range of 170 to -170 becomes 170 to 190, matching the azimuths ColumnProfile
    // produces; otherwise the cell width would be computed from a span of 340 degrees instead of
    // 20.
    if (CrossesWrap(header))
        r.hEnd += 2.0 * kTargetPi;
    // The header's vertical angles have the opposite sign of elevation, so its start of -5 degrees
    // is a top edge at +5.
    r.top = -header.params[3] * kTargetDeg;
    r.bottom = -header.params[5] * kTargetDeg;
    r.dH = std::fabs(r.hEnd - r.hStart) / r.columns;
    r.dV = std::fabs(r.top - r.bottom) / r.rows;
    // The cell sizes are divisors later on. The negated comparisons refuse zero and values that
    // are not numbers alike.
    if (!(r.dH > 0.0) || !(r.dV > 0.0) || !std::isfinite(r.dH) || !std::isfinite(r.dV))
        return 0;
    const double lo = cloud.alignment().min_intensity, hi = cloud.alignment().max_intensity;
    const double threshold = lo + (hi - lo) * level;
    // Cells start black, and those whose elevation no pair of neighbouring points encloses stay
    // so.
    r.pixels.assign(static_cast<std::size_t>(lines) * perLine, 0);
    Profile profile;
    for (int i = 0; i < r.columns; ++i) {
        ColumnProfile(cloud, station, i, profile);
        const int n = profile.GetCount();
        for (int j = 0; j < r.rows; ++j) {
            const double e = r.top - j * r.dV;
            for (int k = 0; k + 1 < n; ++k) {
                const CVertex& p = *profile.GetVertex(k);
                const CVertex& q = *profile.GetVertex(k + 1);
                // The product is positive when both ends lie on the same side of the row's
                // elevation. Segments of constant elevation are skipped as well because the
                // interpolation divides by their height.
                if ((p.y - e) * (q.y - e) > 0.0 || q.y == p.y)
                    continue;
                // Linear interpolation along the segment: between 1000 at 1 degree and 2000 at 2
                // degrees, a row at 1.25 degrees gets 1250. If several segments enclose the row,
                // the last one decides the cell.
                const double intensity = p.z + (q.z - p.z) * (e - p.y) / (q.y - p.y);
                r.pixels[static_cast<std::size_t>(j) * r.columns + i] =
                    intensity >= threshold ? 255 : 0;
            }
        }
    }
    return 1;
}

// Used for targets that do not saturate, where other surfaces may be as bright: the extent comes
// from one connected region, the one with a cell nearest to the expected direction, instead of
// from all bright points.
int CScanComm::TargetExtentFromImage(CPtCldEx& cloud, const CXYZ0& station, double h,
                                     double elevation, double level, const std::string& bmpBase,
                                     double& hMin, double& hMax, double& vMin, double& vMax) {
    Raster r;
    if (!RasterizeCloud(cloud, station, level, r))
        return 0;
    const int w = r.columns, ht = r.rows;
    if (!bmpBase.empty())
        SaveStepImage(r.pixels, w, ht, bmpBase + ".original.bmp");
    std::vector<uint8_t> labels;
    int count = 0;
    if (ErodeAndLabel(r.pixels, w, ht, bmpBase, labels, count) != 0)
        return 0;
    if (!bmpBase.empty())
        SaveStepImage(labels, w, ht, bmpBase + ".labeling.bmp");
    double col = 0, row = 0;
    ReferenceCell(r, h * kTargetDeg, elevation * kTargetDeg, col, row);
    int label = -1;
    double best = DBL_MAX;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t l = labels[static_cast<std::size_t>(y) * w + x];
            // Region labels begin at 100; lower values belong to no region.
            if (l < 100)
                continue;
            // Squared distances are enough for a comparison. On a tie the cell met first, from the
            // top row down and left to right, keeps its region.
            const double d = (x - col) * (x - col) + (y - row) * (y - row);
            if (d < best)
                best = d, label = l;
        }
    if (label < 0)
        return 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (FindValueBoundingBox(labels.data(), w, ht, static_cast<uint8_t>(label), x0, x1, y0, y1) ==
        0)
        return 0;
    if (!bmpBase.empty()) {
        std::vector<uint8_t> only(labels.size(), 0);
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label)
                only[i] = 255;
        SaveStepImage(only, w, ht, bmpBase + ".result.bmp");
    }
    // The box is widened by one cell on each side. With the start at 10 degrees and 0.1 degree
    // cells, columns 5 to 9 give 10.4 to 11.0.
    hMin = ((x0 - 1) * r.dH + r.hStart) / kTargetDeg;
    hMax = ((x1 + 1) * r.dH + r.hStart) / kTargetDeg;
    // Rows count down from the top while these angles are built up from the bottom, so the largest
    // row gives the smallest elevation. With 100 rows of 0.1 degrees above 0, rows 20 to 40 give
    // 5.9 to 8.1.
    vMin = (r.bottom + (ht - y1 - 1) * r.dV) / kTargetDeg;
    vMax = (r.bottom + (ht - y0 + 1) * r.dV) / kTargetDeg;
    return 1;
}

// Like TargetExtentFromImage, but it writes no pictures and picks the region by the centre of its
// bounding box, not by its nearest cell. False means that the cloud could not be rasterised; if
// only the labelling fails, the result is true with all four angles 0.
bool SegmentTarget(CPtCldEx& cloud, const CXYZ0& station, double h, double v, double level,
                   double& hFrom, double& hTo, double& vFrom, double& vTo) {
    hFrom = hTo = vFrom = vTo = 0.0;
    CScanComm::Raster r;
    if (!CScanComm::RasterizeCloud(cloud, station, level, r))
        return false;
    const int w = r.columns, ht = r.rows;
    std::vector<uint8_t> labels;
    int count = 0;
    if (ErodeAndLabel(r.pixels, w, ht, {}, labels, count) != 0)
        return true;
    double col = 0, row = 0;
    ReferenceCell(r, h * kTargetDeg, v * kTargetDeg, col, row);
    // The starting box is the whole raster, so a cloud in which no region is found yields its full
    // extent, plus the usual margin.
    int bx0 = 0, bx1 = w, by0 = 0, by1 = ht;
    double best = DBL_MAX;
    // Labels are stored in bytes, so the loop also ends at 255, and at most 156 regions are
    // considered.
    for (int label = 100; label < 100 + count && label <= 255; ++label) {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (FindValueBoundingBox(labels.data(), w, ht, static_cast<uint8_t>(label), x0, x1, y0,
                                 y1) == 0)
            continue;
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const double d = std::hypot(cx - col, cy - row);
        if (d < best) {
            best = d;
            bx0 = x0, bx1 = x1, by0 = y0, by1 = y1;
        }
    }
    const double vStart = r.bottom;
    hFrom = (r.hStart + (bx0 - 1) * r.dH) / kTargetDeg;
    hTo = (r.hStart + (bx1 + 1) * r.dH) / kTargetDeg;
    vFrom = (vStart + (ht - by1 - 1) * r.dV) / kTargetDeg;
    vTo = (vStart + (ht - by0 + 1) * r.dV) / kTargetDeg;
    return true;
}

// ---------------------------------------------------------------- ellipses

int CScanComm::FitEllipse(const std::vector<CXYZ0>& points, Ellipse& e) {
    // Fits k1*x*x + k2*x*y + k3*y*y + k4*x + k5*y = 1 by least squares, then turns the five
    // coefficients into semi-axes, rotation and centre. Five unknowns need at least five points.
    // The result is marked valid only at the very end.
    e = Ellipse{};
    if (points.size() < 5)
        return 0;
    CLeastSq lsq(static_cast<int>(points.size()), 5);
    for (const CXYZ0& p : points) {
        lsq.SetCoef(0, p.x * p.x);
        lsq.SetCoef(1, p.x * p.y);
        lsq.SetCoef(2, p.y * p.y);
        lsq.SetCoef(3, p.x);
        lsq.SetCoef(4, p.y);
        lsq.SetCoef(5, 1.0);
    }
    if (!lsq.SolveWithTiming())
        return 0;
    const double k1 = lsq.GetSolution(0), k2 = lsq.GetSolution(1), k3 = lsq.GetSolution(2);
    const double k4 = lsq.GetSolution(3), k5 = lsq.GetSolution(4);
    if (k2 == 0.0)
        return 0;
    // Turning the axes by this angle removes the mixed x*y term. Equal quadratic coefficients
    // would divide by zero, and the angle's limit, 45 degrees, is used instead.
    const double t = k1 == k3 ? kTargetPi / 4.0 : 0.5 * std::atan(k2 / (k1 - k3));
    const double c = std::cos(t), s = std::sin(t);
    // g is the linear coefficient along the turned x axis and h the negated one along the turned y
    // axis; they say how far the centre is from the origin.
    const double g = s * k5 + c * k4;
    const double h = s * k4 - c * k5;
    const double o = c * c * k1 - s * s * k3;
    const double q = s * s * k1 - c * c * k3;
    const double ee = c * c - s * s;
    // Completing the squares moves the linear terms into the constant side, which becomes 1/m. The
    // turned quadratic coefficients are o/ee and -q/ee, so dividing 1/m by each gives the squared
    // semi-axes below.
    const double m = 1.0 / ((g * g / o - h * h / q) * ee / 4.0 + 1.0);
    const double a2 = ee / o / m;
    const double b2 = -ee / q / m;
    // A negative square means that the points describe a hyperbola or no real curve at all.
    // Negated comparisons catch results that are not numbers as well, before the square roots are
    // taken.
    if (!(a2 >= 0.0) || !(b2 >= 0.0) || !std::isfinite(a2) || !std::isfinite(b2))
        return 0;
    e.a = std::sqrt(a2);
    e.b = std::sqrt(b2);
    e.rotation = t;
    // The centre is found in the turned axes and rotated back by t. Nothing orders the semi-axes:
    // a belongs to the direction t and may be the shorter one.
    e.cx = -m * (b2 * s * h + a2 * c * g) / 2.0;
    e.cy = -m * (a2 * s * g - b2 * c * h) / 2.0;
    e.valid = std::isfinite(e.cx) && std::isfinite(e.cy) ? 1 : 0;
    return e.valid;
}

int CScanComm::FitTargetEllipses(CPtCldEx& cloud, const CXYZ0& station, Ellipse ellipses[9]) {
    int fitted = 0;
    std::vector<CXYZ0> points;
    // The nine levels cross the same column profiles: each is taken once, not at every
    // level (the crossings are those CloudLevelCrossings finds, in the same order). Each is
    // kept as a copy of its vertices only, not of the room a scan line could hold: a damaged
    // header's grid size costs no more than the points there are.
    int32_t lines = 0, perLine = 0;
    cloud.GetGridSize(lines, perLine);
    std::vector<Profile> profiles;
    Profile scratch;
    for (int32_t i = 0; i < lines; ++i) {
        ColumnProfile(cloud, station, i, scratch);
        profiles.push_back(scratch);
    }
    const double lo = cloud.alignment().min_intensity, hi = cloud.alignment().max_intensity;
    for (int k = 0; k < 9; ++k) {
        ellipses[k] = Ellipse{};
        points.clear();
        // The levels run from 0.1 to 0.9 of the intensity range: for intensities from 0 to 1000
        // the thresholds are 100, 200 and so on to 900.
        const double threshold = lo + (hi - lo) * ((k + 1) / 10.0);
        for (const Profile& profile : profiles)
            ProfileLevelCrossings(profile, threshold, points);
        Ellipse e;
        // A level that cannot be fitted keeps its cleared, invalid ellipse while the others are
        // still tried; the function succeeds as soon as one level fits.
        if (!FitEllipse(points, e))
            continue;
        std::vector<double> residuals;
        double rms = 0, maximum = 0;
        EllipseFitResiduals({e.a, e.b, e.rotation, e.cx, e.cy}, points, residuals, rms, maximum);
        ellipses[k] = e;
        ellipses[k].valid = 1;
        ++fitted;
    }
    return fitted > 0;
}

int CScanComm::EllipseSpread(const Ellipse ellipses[9], int first, int last, double& cx, double& cy,
                             double& radius, double& spread) {
    // The range is inclusive and must lie within the nine levels.
    if (first < 0 || last > 8 || last < first)
        return 0;
    int n = 0;
    double sx = 0, sy = 0, sr = 0;
    for (int k = first; k <= last; ++k)
        if (ellipses[k].valid) {
            sx += ellipses[k].cx / kTargetDeg;
            sy += ellipses[k].cy / kTargetDeg;
            // The longer semi-axis is taken because the fit does not order the two. The averages
            // are in degrees, whereas the ellipses themselves are in radians.
            sr += std::max(ellipses[k].a, ellipses[k].b) / kTargetDeg;
            ++n;
        }
    // A single ellipse always agrees with itself and would look perfectly steady, so at least two
    // are required. The outputs stay unchanged when 0 is returned.
    if (n < 2)
        return 0;
    cx = sx / n, cy = sy / n, radius = sr / n;
    // The spread is the largest deviation from the mean in either coordinate: centre azimuths
    // 10.000, 10.001 and 10.005 average 10.002 and give 0.003, provided the elevations vary less.
    spread = 0.0;
    for (int k = first; k <= last; ++k)
        if (ellipses[k].valid)
            spread = std::max({spread, std::fabs(ellipses[k].cx / kTargetDeg - cx),
                               std::fabs(ellipses[k].cy / kTargetDeg - cy)});
    return 1;
}

// Tries each run of three neighbouring levels and returns the middle index of the one whose
// centres agree best, or -1 when no run has two fitted ellipses. Callers recover the run as k - 1
// to k + 1. On a tie the lower levels win.
int CScanComm::SteadiestWindow(const Ellipse ellipses[9]) {
    int best = -1;
    double bestSpread = DBL_MAX;
    for (int k = 1; k <= 7; ++k) {
        double cx = 0, cy = 0, radius = 0, spread = 0;
        if (EllipseSpread(ellipses, k - 1, k + 1, cx, cy, radius, spread) &&
            (best < 0 || spread < bestSpread)) {
            best = k;
            bestSpread = spread;
        }
    }
    return best;
}

// True means that at least one level was fitted, not that a centre exists: `best` is still -1 when
// no window of three levels holds two ellipses, and the centre, radius and spread then keep their
// initial values.
bool DetectTargetCentre(CPtCldEx& cloud, const CXYZ0& station, TargetCentreDetection& out) {
    out = TargetCentreDetection{};
    if (!CScanComm::FitTargetEllipses(cloud, station, out.ellipses))
        return false;
    for (int k = 0; k < 9; ++k) {
        const CScanComm::Ellipse& e = out.ellipses[k];
        if (!e.valid)
            continue;
        ++out.fitted;
        out.outlineValid[k] =
            EllipseToPolyline({e.a, e.b, e.rotation, e.cx, e.cy}, out.outlines[k]);
    }
    out.best = CScanComm::SteadiestWindow(out.ellipses);
    if (out.best >= 0)
        CScanComm::EllipseSpread(out.ellipses, out.best - 1, out.best + 1, out.h, out.v, out.radius,
                                 out.spread);
    return true;
}

// ---------------------------------------------------------------- the intensity image

bool MakeIntensityImage(CPtCldEx& cloud, CDib& image, IntensityImageGrid& grid,
                        const std::string& bmpPath) {
    grid = IntensityImageGrid{};
    int32_t lines = 0, perLine = 0;
    cloud.GetGridSize(lines, perLine);
    if (!cloud.IsGridLayout() || lines <= 0 || perLine <= 0 ||
        int64_t(lines) * perLine > kMaxRasterCells)
        return false;
    const bool wrap = CrossesWrap(cloud.file().header());
    auto direction = [&](const PTCLD_POINT& p, double& h, double& v) {
        // A single coordinate that is not finite would spoil the extremes and with them the step
        // of the whole grid, so such points are left out of both passes.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        PolarOf(CXYZ0(), p.x, p.y, p.z, h, v);
        if (wrap && h < 0.0)
            h += 2.0 * kTargetPi;
        return true;
    };
    double h0 = DBL_MAX, h1 = -DBL_MAX, v0 = DBL_MAX, v1 = -DBL_MAX;
    for (int32_t i = 0; i < lines; ++i)
        for (int32_t j = 0; j < perLine; ++j) {
            const PTCLD_POINT* p = cloud.GetPointAtGrid(i, j);
            double h = 0, v = 0;
            if (!p || !direction(*p, h, v))
                continue;
            h0 = std::min(h0, h), h1 = std::max(h1, h);
            v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
    grid.width = lines;
    grid.height = perLine;
    // With no usable point the extremes are still inverted, and the grid keeps its initial origin
    // and steps.
    if (h0 <= h1) {
        // One step per scan line and per point: the first and the last line both get a
        // column of their own, and no column between them is left empty.
        grid.hMin = h0, grid.vMin = v0;
        grid.dH = lines > 1 ? (h1 - h0) / (lines - 1) : 0.0;
        grid.dV = perLine > 1 ? (v1 - v0) / (perLine - 1) : 0.0;
    }
    const double lo = cloud.alignment().min_intensity, hi = cloud.alignment().max_intensity;
    const double range = hi - lo;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(lines) * perLine, 0);
    auto cellOf = [](double offset, double step, int size, int& cell) {
        // Rounds to the nearest cell: an offset of 1.2 with a step of 0.5 gives 2.9 and so cell 2.
        // A step of 0, from a single line or equal angles, puts everything in cell 0.
        const double f = step > 0.0 ? offset / step + 0.5 : 0.0;
        // Checked before the conversion to int, so that a value that is not a number or is beyond
        // the image never becomes an index.
        if (!(f >= 0.0) || !(f < size))
            return false;
        cell = static_cast<int>(f);
        return true;
    };
    for (int32_t i = 0; i < lines; ++i) {
        int previous = -1;
        for (int32_t j = 0; j < perLine; ++j) {
            const PTCLD_POINT* p = cloud.GetPointAtGrid(i, j);
            // A missing point has no direction, so it is drawn at its grid position with the grey
            // of the last point on the same line. Gaps at the start of a line, or after a black
            // point, stay black.
            if (!p) {
                if (previous >= 1)
                    pixels[static_cast<std::size_t>(j) * lines + i] = uint8_t(previous);
                continue;
            }
            double h = 0, v = 0;
            if (!direction(*p, h, v))
                continue;
            // Stretches the cloud's intensity range to 0 to 255: with a range of 0 to 2000, an
            // intensity of 500 becomes 63. A cloud of uniform intensity is drawn black.
            const double scaled = range > 0.0 ? (p->intensity - lo) / range * 255.0 : 0.0;
            // The clamp comes before the cast because converting an out-of-range double to int is
            // undefined; clamping does not help with a value that is not a number, hence the
            // separate test.
            const int value =
                std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 0.0, 255.0)) : 0;
            previous = value;
            int x = 0, y = 0;
            // Here row 0 is the lowest elevation, unlike in RasterizeCloud, where it is the
            // highest. FindMomentCentre depends on this when it turns a row back into an angle.
            if (cellOf(h - grid.hMin, grid.dH, lines, x) &&
                cellOf(v - grid.vMin, grid.dV, perLine, y))
                pixels[static_cast<std::size_t>(y) * lines + x] = uint8_t(value);
        }
    }
    if (!image.CreateImage(lines, perLine, 8, 0, true, 0))
        return false;
    DibRect all;
    all.right = lines;
    all.bottom = perLine;
    if (!image.SetRect(pixels.data(), all, 3))
        return false;
    if (!bmpPath.empty())
        image.WriteBmp(bmpPath);
    return true;
}

// Finds the centre from grey values alone, without ellipses. x and y are in pixels of the
// intensity image, h and v the same spot in radians. False if the image cannot be made or the
// moment finds no centre.
bool FindMomentCentre(CPtCldEx& cloud, const std::string& bmpPath, double& x, double& y, double& h,
                      double& v) {
    CDib image;
    IntensityImageGrid grid;
    if (!MakeIntensityImage(cloud, image, grid, bmpPath))
        return false;
    CMoment moment(grid.width, grid.height, 0, 1, 50);
    DibRect all;
    all.right = grid.width;
    all.bottom = grid.height;
    if (!image.GetRect(moment.GetWindow(), all, 3))
        return false;
    if (!moment.FindCentre(x, y))
        return false;
    // The moment counts a pixel's centre half a pixel in; the grid puts a scan line's
    // direction at the pixel's index.
    h = grid.hMin + (x - 0.5) * grid.dH;
    // A y of 3.5 is the middle of row 3 and therefore gives vMin + 3 * dV.
    v = grid.vMin + (y - 0.5) * grid.dV;
    return true;
}

// ---------------------------------------------------------------- the scan run

int CScanComm::TargetExtent(CPtCldEx& cloud, const CXYZ0& station, double h, double elevation,
                            double level, bool bright, double& hMin, double& hMax, double& vMin,
                            double& vMax, double& maxIntensity, double& distance) {
    // The expected direction matters just for the image method; a bright target is told from its
    // surroundings by intensity alone.
    const int ok = bright ? CloudAngleExtent(cloud, station, level, hMin, hMax, vMin, vMax)
                          : TargetExtentFromImage(cloud, station, h, elevation, level,
                                                  cloud.GetFilePath(), hMin, hMax, vMin, vMax);
    if (!ok)
        return 0;
    maxIntensity = cloud.alignment().max_intensity;
    double x = 0, y = 0, z = 0;
    // A failed measurement is not an error here: the distance becomes 0, for which
    // StepZoomForDistance returns its starting zoom, and the search goes on.
    distance = MeasureXYZ(0.0, 0.0, m_dMeanRange, x, y, z) ? std::sqrt(x * x + y * y + z * z) : 0.0;
    return 1;
}

// Each pass scans around the current centre, measures the target's extent and sets centre, width,
// attenuator and zoom for the next. On success the last cloud of the set is the one to evaluate,
// and `stepZoom` and `attenuator` hold the settings in force.
int CScanComm::ScanTargetArea(const TARGET_SCAN_JOB& job, int32_t& stepZoom, int32_t& attenuator) {
    const std::string name = TrimmedField(job.name, sizeof job.name);
    std::string folder = TrimmedField(job.folder, sizeof job.folder);
    // The negated comparisons refuse zero, negative values and values that are not numbers, since
    // the interval is a divisor and both shape the scan.
    if (name.empty() || folder.empty() || !job.target || !(job.initialInterval > 0.0) ||
        !(job.searchWidth > 0.0))
        return 0;
    if (!IsSafeTargetName(name)) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsInvalidTargetName));
        return 0;
    }
    if (folder.back() != '/')
        folder += '/';
    stepZoom = 1;
    if (job.zoomSwitch && !SetStepZoom(1))
        return 0;
    int32_t lowest = 0, highest = 300;
    AttenuatorLimits(lowest, highest);
    attenuator = lowest;
    if (job.attenSwitch && !SetRecvAtten(lowest))
        return 0;

    CPtCldSet& set = *job.target;
    double hc = job.H, vc = job.V, width = job.searchWidth;
    double hExtent = 0, vExtent = 0;
    // `fine` marks the closing pass. `bright` chooses how the extent is found and whether the
    // attenuator is raised; once cleared, it is never set again.
    bool fine = false, bright = true;
    double lastMax = 0.0;
    // Clouds that were in the set at the start belong to the caller; comparing with this count
    // keeps dropGrown from removing one of them.
    const int32_t before = set.GetCloudCount();
    // A pass's cloud that is not kept: the model hides its clouds while it goes.
    auto dropGrown = [&] {
        if (set.GetCloudCount() <= before)
            return;
        // The host is told before and after the removal, both times outside the lock, which is
        // held just while the set changes.
        host_->ScanCloudChanging(set, true, false);
        {
            std::lock_guard<std::mutex> lock(lock_);
            set.RemoveCloud(set.GetCloudCount() - 1, false);
        }
        host_->ScanCloudChanging(set, false, true);
    };
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        SCAN_JOB scan;
        const std::string cloudName = set.MakeUniqueCloudName(name + "_01", folder);
        std::snprintf(scan.name, sizeof scan.name, "%s", (folder + cloudName).c_str());
        scan.backFace = job.backFace;
        scan.target = job.target;
        scan.callback = job.callback;
        scan.user = job.user;
        int32_t perLine = 0;
        if (!fine) {
            // Points per line follow from the wanted spacing: a width of 2 degrees at 0.02 gives
            // 100, and never fewer than 50. The quotient is capped before the cast because a tiny
            // interval could exceed the range of int.
            perLine = std::max(50, static_cast<int>(std::min(width / job.initialInterval, 1e6)));
            scan.H1 = hc - width / 2.0, scan.H2 = hc + width / 2.0;
            scan.V1 = vc - (width / 2.0 + m_dTargetMargin);
            scan.V2 = vc + (width / 2.0 + m_dTargetMargin);
            scan.lines = perLine;
        } else {
            // The fine pass reaches 0.75 of the measured extent to either side, so a quarter of it
            // is left as background at each edge for the level crossings to find. The vertical
            // range also gets the margin.
            const double hHalf = 0.75 * hExtent, vHalf = 0.75 * vExtent + m_dTargetMargin;
            const double span = (vExtent + 2.0 * vHalf) / kFinestInterval;
            // A target 0.2 degrees high without margin gives a span of 0.5 and so 294 points.
            // Spans that are not finite fall back to the minimum of 50.
            perLine = std::clamp(std::isfinite(span) ? static_cast<int>(std::min(span, 1e6)) : 50,
                                 50, 1000);
            scan.H1 = hc - hHalf, scan.H2 = hc + hHalf;
            scan.V1 = vc - vHalf, scan.V2 = vc + vHalf;
            scan.lines = 50;
        }
        scan.pointsPerLine = perLine;
        // Adding half a width can leave the range of +-180: a centre of 179.5 with a width of 2
        // ends at 180.5, which becomes -179.5. The cloud then counts as crossing.
        NormalizeDegrees180(scan.H1);
        NormalizeDegrees180(scan.H2);
        NormalizeDegrees180(scan.V1);
        NormalizeDegrees180(scan.V2);

        platform::SetCurrentDirectory(folder);
        if (!StartAngleScan(scan) || m_bStopRequest)
            return 0;
        // The fine cloud is not analysed here but kept as the last of the set, where
        // FindTargetCentre picks it up.
        if (fine)
            return 1;
        if (set.GetCloudCount() <= 0)
            return 0;
        CPtCldEx& cloud = set.GetCloud(set.GetCloudCount() - 1);
        const float s = cloud.alignment().max_intensity;
        // The target stops counting as bright when the peak falls below the limit or below the
        // previous pass, for instance because the attenuator has begun to work. On the first pass
        // `lastMax` is 0, so only the limit applies.
        if (s < kBrightIntensity || s < lastMax)
            bright = false;
        lastMax = s;
        double h0 = 0, h1 = 0, v0 = 0, v1 = 0, maxIntensity = 0, distance = 0;
        const CXYZ0 station(job.stationX, job.stationY, job.stationZ);
        // The region is searched near the direction the job asked for, not near the moving centre.
        // V is negated because TargetExtent works with elevations, and the centre found is negated
        // back below.
        if (!TargetExtent(cloud, station, job.H, -job.V, 0.5, bright, h0, h1, v0, v1, maxIntensity,
                          distance))
            return 0;
        if (h1 < h0)
            h1 += 360.0;
        hc = (h0 + h1) / 2.0;
        vc = -(v0 + v1) / 2.0;
        hExtent = h1 - h0;
        vExtent = v1 - v0;

        const double interval = width / perLine;
        // The width shrinks only while the points are more than one arc second (1/3600 degree)
        // apart, and never below that spacing.
        if (width > perLine / 3600.0) {
            // Twice the larger extent, or ten point spacings if that is more. With a width of 2,
            // 100 points and an extent of 0.3 the candidate is 0.6; as 2 is at least 1.5 times
            // that, the next pass is 0.6 wide. Smaller gains are ignored.
            const double candidate = 2.0 * std::max(std::max(hExtent, vExtent), 5.0 * interval);
            if (width >= 1.5 * candidate)
                width = std::max(candidate, perLine / 3600.0);
        }
        bool attenChanged = false;
        if (job.attenSwitch && bright) {
            // The first step goes from the lowest setting to 60, later ones add 10: 0, 60, 70, 80
            // and so on up to the highest. At the limit `next` no longer exceeds the current
            // value, so the search proceeds instead of repeating.
            const int32_t next = std::min(attenuator > lowest ? attenuator + 10 : 60, highest);
            if (next > attenuator) {
                if (!SetRecvAtten(next))
                    return 0;
                attenuator = next;
                attenChanged = true;
            }
        }
        if (job.zoomSwitch) {
            const int32_t zoom = StepZoomForDistance(distance);
            if (zoom != stepZoom) {
                if (!SetStepZoom(zoom))
                    return 0;
                stepZoom = zoom;
            }
        }
        // The first pass only locates the target, and a changed attenuator makes the intensities
        // just measured outdated, so both lead to another coarse pass around the new centre.
        if (pass == 0 || attenChanged) {
            dropGrown();
            continue;
        }
        // The interval is that of the pass just made, before the width was narrowed. If it is fine
        // enough this cloud is kept as the result; otherwise it is dropped and one fine pass
        // follows.
        if (interval <= kFinestInterval)
            return 1;
        dropGrown();
        fine = true;
    }
    char text[320];
    std::snprintf(text, sizeof text, "%s : Target Not Found", name.c_str());
    ScanCommShow(text);
    return 0;
}

// Evaluates the last cloud of the set, so it must follow a successful ScanTargetArea. It fills the
// raw angles, radius, angle error and ellipse of the result; MeasureTargetRange needs those angles
// to aim.
int CScanComm::FindTargetCentre(const TARGET_SCAN_JOB& job, TARGET_SCAN_RESULT& result) {
    if (!job.target || job.target->GetCloudCount() <= 0)
        return 0;
    const std::string name = TrimmedField(job.name, sizeof job.name);
    CPtCldEx& cloud = job.target->GetCloud(job.target->GetCloudCount() - 1);
    Ellipse ellipses[9];
    char text[400];
    if (!FitTargetEllipses(cloud, CXYZ0(job.stationX, job.stationY, job.stationZ), ellipses)) {
        std::snprintf(text, sizeof text, "Failed to detect center of target '%s'", name.c_str());
        ScanCommShow(text);
        return 0;
    }
    {
        // One row per level, always nine, so that the row number tells the level; a level without
        // a fit is written with the values of a cleared ellipse.
        std::string csv = "EllipsePara1,EllipsePara2,EllipsePara3,EllipsePara4,EllipsePara5\n";
        for (const Ellipse& e : ellipses) {
            std::snprintf(text, sizeof text, "%.6le,%.6le,%.6le,%.6le,%.6le\n", e.a, e.b,
                          e.rotation, e.cx, e.cy);
            csv += text;
        }
        // Beside an older fit and renamed over it; a failure is said and the scan goes on.
        const std::string csvPath = cloud.GetFilePath() + ".ellipse.csv";
        try {
            platform::ReplaceFileContents(csvPath, csv, false);
        } catch (const platform::FileException& e) {
            ScanCommShow(platform::ErrorMessage(e).c_str());
        }
    }
    const int k = SteadiestWindow(ellipses);
    if (k < 0) {
        std::snprintf(text, sizeof text, "Target '%s'\nFailed to detect center of target.",
                      name.c_str());
        ScanCommShow(text);
        return 0;
    }
    double cx = 0, cy = 0, radius = 0, spread = 0;
    EllipseSpread(ellipses, k - 1, k + 1, cx, cy, radius, spread);
    // In a crossing cloud the mean azimuth can exceed 180 and is brought back here: 190 becomes
    // -170. The vertical value is an elevation, positive upwards.
    result.rawH = Normalized180(cx);
    result.rawV = Normalized180(cy);
    result.angularRadius = radius;
    result.angleError = spread;
    // The ellipse reported is that of the window's middle level, in radians, while the angles
    // above are averages over the window in degrees.
    const Ellipse& e = ellipses[k];
    result.ellipse[0] = e.a, result.ellipse[1] = e.b, result.ellipse[2] = e.rotation;
    result.ellipse[3] = e.cx, result.ellipse[4] = e.cy;
    if (job.backFace)
        ToBackFace(result.rawH, result.rawV);
    return 1;
}

int CScanComm::MeasureTargetRange(const TARGET_SCAN_JOB& job, TARGET_SCAN_RESULT& result,
                                  int32_t attenuator) {
    // The raw vertical angle is an elevation and the head counts the other way, hence the minus
    // sign.
    if (!SetAnglesWrapped(result.rawH, -result.rawV))
        return 0;
    host_->SleepMs(50);
    int32_t lowest = 0, highest = 300;
    AttenuatorLimits(lowest, highest);
    std::string folder = TrimmedField(job.folder, sizeof job.folder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string base = folder + TrimmedField(job.name, sizeof job.name);
    int32_t current = attenuator, found = 0;
    // The first try starts from the setting the search ended with. Only if it fails does the
    // second start again from the lowest, logging to a file of its own. Both look for a return
    // between 1300 and 1700 and leave the setting found in `current`.
    if (!RunAttenuatorRangeTest(50, attenuator, lowest, highest, 1300, 1700, current, found,
                                base + ".GetRangeAttenCtrl.csv") &&
        !RunAttenuatorRangeTest(50, lowest, lowest, highest, 1300, 1700, current, found,
                                base + ".GetRangeAttenCtrl(Retry).csv")) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsFailedToAdjustAttenuator));
        return 0;
    }
    host_->SleepMs(50);
    RangeStats stats;
    if (!MeasureRawSamples(3000, stats, job.medianSwitch, base + ".ranges.csv")) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsFailedToMeasureDistance));
        return 0;
    }
    host_->SleepMs(50);
    // The measurement can succeed without a single valid range, and a mean that is zero or not a
    // number is no distance either.
    if (stats.validRanges < 1 || !(stats.meanRange > 0.0))
        return 0;
    result.range = stats.meanRange;
    result.rangeError = stats.stdDev;
    result.intensity = stats.meanReturn;
    result.attenuator = current;
    // Ranges are two-way travel times in picoseconds, so the error in metres is time times the
    // speed of light, halved: 100 ps is about 0.015 m.
    result.distError = stats.stdDev * 299792458.0 * 1e-12 / 2.0;
    return 1;
}

// Runs the whole sequence: find the area, find the centre, measure the range, convert to
// coordinates, restore the scanner and append a row to the report. The result is cleared only once
// the preconditions hold, so a refused call leaves it as it was.
int CScanComm::BatchTargetScan(const TARGET_SCAN_JOB& job, TARGET_SCAN_RESULT& result) {
    if (!m_hScanner || !job.target || m_nStatus != 0)
        return 0;
    result = TARGET_SCAN_RESULT{};
    // Every return after this point has to set the state back to 1, either directly or through
    // `restore`.
    if (!SetRecalState(0))
        return 0;
    int32_t userTilt = 0;
    if (!CheckTiltStatus(userTilt)) {
        SetRecalState(1);
        return 0;
    }
    // Zoom and attenuator are put back only if the job allowed them to be changed. The failure
    // before this point needs just the recalibration state, since nothing else has been touched
    // yet.
    auto restore = [&] {
        if (job.zoomSwitch)
            RestoreStepZoom();
        if (job.attenSwitch)
            ResetRecvAtten();
        SetRecalState(1);
    };
    int32_t zoom = 1, attenuator = 0;
    bool ok = ScanTargetArea(job, zoom, attenuator) != 0;
    result.stepZoom = zoom;
    // The order matters: the centre supplies the angles for the range, the range supplies the
    // coordinates, and the first failure skips the rest. The zoom is stored beforehand, so it is
    // reported even for a failed scan.
    ok = ok && FindTargetCentre(job, result) && MeasureTargetRange(job, result, attenuator) &&
         MeasureXYZAtHead(result.range, result.x, result.y, result.z);
    if (!ok) {
        result.success = 0;
        restore();
        if (job.callback)
            job.callback(job.user, 6, -1, 0);
        return 0;
    }
    // The coordinates come from the head, so their length is the distance that turns the angular
    // radius into a size in metres.
    result.targetSize = TargetSizeFromAngle(
        std::sqrt(result.x * result.x + result.y * result.y + result.z * result.z),
        result.angularRadius);
    result.success = 1;
    restore();
    std::string folder = TrimmedField(job.folder, sizeof job.folder);
    // back() needs a folder that is not empty, which holds here because ScanTargetArea has refused
    // an empty one. A report that cannot be opened loses the row but not the result.
    if (folder.back() != '/')
        folder += '/';
    if (std::FILE* f = std::fopen((folder + "TargetScan.csv").c_str(), "a")) {
        // The position of a file opened for appending need not be its end before the first write,
        // so it is moved there; a position of 0 then means an empty file, which gets the heading
        // first.
        std::fseek(f, 0, SEEK_END);
        if (std::ftell(f) == 0)
            std::fputs(
                "Name,X[m],Y[m],Z[m],HA[deg],VA[deg],Distance[m],TargetSize[m],RawHA[deg],"
                "RawVA[deg],Range[psec],AngleError[deg],RangeError[psec],DistError[m],Intensity,"
                "Attenuator,StepZoom,EllipsePara1,EllipsePara2,EllipsePara3,EllipsePara4,"
                "EllipsePara5\n",
                f);
        double ha = 0, va = 0, d = 0;
        // The angles and distance in the report are seen from the job's station, whereas X, Y and
        // Z are written as measured.
        XYZToPolar(result.x - job.stationX, result.y - job.stationY, result.z - job.stationZ, ha,
                   va, d);
        const std::string name = TrimmedField(job.name, sizeof job.name);
        // The values must stay in the order of the heading above, as rows are appended to files
        // that already have it.
        std::fprintf(f,
                     "%s,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,"
                     "%.6lf,%d,%d,%d,%.6le,%.6le,%.6le,%.6le,%.6le\n",
                     name.c_str(), result.x, result.y, result.z, ha, va, d, result.targetSize,
                     result.rawH, result.rawV, result.range, result.angleError, result.rangeError,
                     result.distError, result.intensity, result.attenuator, result.stepZoom,
                     result.ellipse[0], result.ellipse[1], result.ellipse[2], result.ellipse[3],
                     result.ellipse[4]);
        std::fclose(f);
    }
    if (job.callback)
        job.callback(job.user, 6, 0, 0);
    return 1;
}
