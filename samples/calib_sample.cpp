/*
 * Renders synthetic grey photographs of a flat calibration sheet and writes them as JPEGs beside a
 * text of the camera's true values. WriteCalibSample drives it: SampleCamera and SamplePoses fix
 * the geometry, RenderPhoto turns one pose into pixels, WriteSampleJpeg stores them, and TruthText
 * records what the calculation should find. CastRay (pixel to sheet) and ProjectToPixel (sheet to
 * pixel) are inverses and share their signs with RayDifference: photo y runs up while pixel rows
 * run down, and the distortion correction is added to the measured point. A change to one of the
 * three has to be made in the others. Work on the sheet is in millimetres, so control points,
 * which come in metres, are multiplied by 1000 first.
 */
#include "samples/calib_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "calib/image/dib.h"
#include "calib/project/sheet_setup.h"
#include "platform/base/file.h"

namespace lensfit::sample {

namespace {

constexpr double kFocalLength = 16.0;  // mm
// The printed A1 paper (mm), centred on the target grid.
constexpr double kPaperWidth = 841.0;
constexpr double kPaperHeight = 594.0;
// Paper and ink are also the ends of the scale onto which a printed page's greys are mapped, so
// they stay clear of 0 and 255 and leave room for noise.
constexpr double kPaperGrey = 215.0;
constexpr double kInkGrey = 35.0;
constexpr double kSurroundGrey = 70.0;  // the table the sheet lies on

// The vector must not have zero length, since the division is unchecked.
CXYZ Normalized(const CXYZ& v) {
    return v / v.Length();
}

// A camera at `centre` looking at `target`, rolled by `roll` degrees about its axis.
CalibPose LookAt(const CXYZ& centre, const CXYZ& target, double roll) {
    // The z axis points from the target back to the camera, so the view runs along -z and points
    // in front of the camera have negative z.
    const CXYZ z = Normalized(centre - target);
    // The sheet's Y serves as the up direction. For a camera straight above, z is (0, 0, 1), which
    // gives x0 = (1, 0, 0) and y0 = (0, 1, 0). A view along the sheet's Y axis would make this
    // cross product zero, so such a pose cannot be built here.
    const CXYZ x0 = Normalized(CXYZ(0.0, 1.0, 0.0).Cross(z));
    const CXYZ y0 = z.Cross(x0);
    const double a = roll * kDegToRad;
    // The roll turns both axes within the image plane: at 90 degrees x becomes y0 and y becomes
    // -x0.
    const CXYZ x = x0 * std::cos(a) + y0 * std::sin(a);
    const CXYZ y = y0 * std::cos(a) - x0 * std::sin(a);
    CalibPose pose;
    pose.centre = centre;
    // The camera's axes form the rows, so R(p - centre) gives camera coordinates and the transpose
    // leads back to the sheet, as CastRay uses it.
    pose.rotation.r = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    pose.rollDegrees = roll;
    return pose;
}

// The middle of the target grid (mm).
CXYZ SheetCentre() {
    // Relies on the sheet table having an A1 entry. The grid starts at the origin and runs right
    // and down, hence the negative Y.
    const SheetSize& a1 = *FindSheetSize("A1");
    return CXYZ(7 * a1.dx * 1000.0, -5 * a1.dy * 1000.0, 0.0);
}

// One mark of the sheet in millimetres: a disc, or a side mark's square whose bright wedge
// runs from its centre to the edge that faces its standard mark.
struct Feature {
    double x, y;
    double bound;  // radius of a circle holding the whole mark
    int wedge;     // -1 disc; 0 right of its mark, 1 left, 2 above, 3 below
};

// Tells whether a sheet point lies on ink. `radius` applies to discs and `half` to side marks. For
// a side mark with wedge 0 and half 4, the offset (-2, 1) meets |dy| <= -dx and is bright, while
// (2, 1) does not and is ink.
bool Inside(const Feature& f, double radius, double half, double x, double y) {
    const double dx = x - f.x, dy = y - f.y;
    if (f.wedge < 0)
        return dx * dx + dy * dy <= radius * radius;
    if (std::fabs(dx) > half || std::fabs(dy) > half)
        return false;
    const bool wedge = f.wedge == 0   ? std::fabs(dy) <= -dx
                       : f.wedge == 1 ? std::fabs(dy) <= dx
                       : f.wedge == 2 ? std::fabs(dx) <= -dy
                                      : std::fabs(dx) <= dy;
    return !wedge;
}

// The sheet point (mm) a pixel position sees; false when its ray misses the sheet plane.
bool CastRay(const CCamera& camera, const CalibPose& pose, double u, double v, double& X,
             double& Y) {
    const double px = camera.resolution.x, py = camera.resolution.y;
    // The principal point is measured from the left and top edges, and the row is subtracted
    // because v grows downwards while photo y grows upwards.
    const double mx = u * px - camera.principalPoint.x;
    const double my = camera.principalPoint.y - v * py;
    double dx, dy;
    camera.distortion.Compute(mx, my, dx, dy);
    const double qx = mx + dx, qy = my + dy, qz = -camera.focalLength;
    const auto& r = pose.rotation.r;  // sheet to camera: the ray goes back through R^T
    const double wx = r[0] * qx + r[3] * qy + r[6] * qz;
    const double wy = r[1] * qx + r[4] * qy + r[7] * qz;
    const double wz = r[2] * qx + r[5] * qy + r[8] * qz;
    // A ray that does not descend cannot reach Z = 0 from a camera above it. Written as a
    // negation, the test also turns away a NaN.
    if (!(wz < 0.0))
        return false;
    // Solves centre.z + t * wz = 0. Looking straight down from 950 mm with a focal length of 16, t
    // is 59.375, so a photo offset of 1.6 mm lands 95 mm from the point below the camera.
    const double t = -pose.centre.z / wz;
    X = pose.centre.x + t * wx;
    Y = pose.centre.y + t * wy;
    return true;
}

// Blurs in place with two one-dimensional passes, rows and then columns, which equals the
// two-dimensional Gaussian at far less work. Positions beyond the border repeat the edge pixel, so
// the border does not darken.
void GaussianBlur(std::vector<double>& grey, int w, int h, double sigma) {
    if (sigma <= 0.0)
        return;
    // Three sigmas to either side hold nearly all the weight; sigma 0.7 gives k = 3 and seven
    // weights.
    const int k = int(std::ceil(3 * sigma));
    std::vector<double> weight(size_t(2 * k + 1));
    double sum = 0.0;
    for (int i = -k; i <= k; ++i)
        sum += weight[size_t(i + k)] = std::exp(-0.5 * i * i / (sigma * sigma));
    // The weights are scaled to a sum of 1, so an even area keeps its grey.
    for (double& v : weight)
        v /= sum;
    // The row pass needs its own target: written into `grey`, it would feed already blurred
    // neighbours into the next pixel.
    std::vector<double> tmp(grey.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int i = -k; i <= k; ++i)
                s += weight[size_t(i + k)] * grey[size_t(y) * w + std::clamp(x + i, 0, w - 1)];
            tmp[size_t(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int i = -k; i <= k; ++i)
                s += weight[size_t(i + k)] * tmp[size_t(std::clamp(y + i, 0, h - 1)) * w + x];
            grey[size_t(y) * w + x] = s;
        }
}

// Low byte first, to match the "II" byte order mark; 34665 (0x8769) is stored as 0x69 0x87.
void Put16(std::string& s, unsigned v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// An APP1 segment with a little-endian EXIF block: IFD0 holding only the pointer to the
// EXIF IFD, which holds only the focal length (a rational in tenths of a millimetre).
std::string ExifSegment(double focalLength) {
    std::string tiff = "II";
    Put16(tiff, 42);
    // Offsets count from the "II" bytes. A directory with one entry takes 2 + 12 + 4 = 18 bytes,
    // so the one at 8 ends at 26 and the one at 26 ends at 44. Adding an entry moves all the
    // offsets behind it.
    Put32(tiff, 8);
    Put16(tiff, 1);  // IFD0 at 8
    Put16(tiff, 34665);
    Put16(tiff, 4);
    Put32(tiff, 1);
    Put32(tiff, 26);
    Put32(tiff, 0);
    Put16(tiff, 1);  // EXIF IFD at 26
    Put16(tiff, 37386);
    Put16(tiff, 5);
    Put32(tiff, 1);
    Put32(tiff, 44);
    Put32(tiff, 0);
    // Numerator and denominator of the rational: 16.0 mm becomes 160 over 10, and finer steps than
    // a tenth are rounded away.
    Put32(tiff, uint32_t(std::lround(focalLength * 10)));  // at 44
    Put32(tiff, 10);
    // The length is given explicitly because the two zero bytes would otherwise end the literal
    // early.
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // The segment's length counts its own two bytes but not the marker, and is stored high byte
    // first, unlike the block inside. Here it is 52 + 6 + 2 = 60.
    const size_t length = body.size() + 2;
    return std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + body;
}

}  // namespace

CCamera SampleCamera(const CalibSampleSpec& spec) {
    CCamera c;
    c.name = "LensfitSheet";
    c.focalLength = kFocalLength;
    // Set slightly off the middle, so that a calculation which merely assumes the image centre
    // does not match. With the default settings it lies at (7.25, 4.76) mm.
    c.principalPoint =
        CXYZ(spec.width * spec.pixelSize / 2 + 0.05, spec.height * spec.pixelSize / 2 - 0.04, 0.0);
    c.resolution = CXYZ(spec.pixelSize, spec.pixelSize, 0.0);
    c.distortion.SetModel(kDistRadial2Decentring);
    // The order is k1, k2, p1, p2, as TruthText prints them. The values are small enough for the
    // fixed-point iteration in ProjectToPixel to converge.
    c.distortion.k = {1.0e-4, -3.0e-7, 1.5e-5, -1.0e-5};
    return c;
}

CalibPose SamplePose(double tilt, double azimuth, double distance, double roll, double sheetScale) {
    const CXYZ c = SheetCentre() * sheetScale;
    const double t = tilt * kDegToRad, a = azimuth * kDegToRad;
    // A unit vector from the sheet's centre to the camera. Tilt 30 and azimuth 0 at 1000 mm put
    // the camera 500 mm to the right and about 866 mm above the sheet. The tilt must stay below 90
    // degrees to keep it above.
    const CXYZ offset(std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t));
    return LookAt(c + offset * (distance * sheetScale), c, roll);
}

// The order matters: the position in this list gives the photograph its file number and its noise.
std::vector<CalibPose> SamplePoses(double sheetScale) {
    auto pose = [sheetScale](double tilt, double azimuth, double distance, double roll) {
        return SamplePose(tilt, azimuth, distance, roll, sheetScale);
    };
    // The recognition finds the sheet by side-mark templates of a fixed direction, so the
    // rolls stay within about 15 degrees (at 90 degrees it takes one direction of side
    // marks for another); the convergent views from all four sides fix the principal point.
    return {
        pose(0.0, 0.0, 950.0, 0.0),      pose(30.0, 180.0, 1050.0, 0.0),
        pose(30.0, 0.0, 1050.0, 0.0),    pose(30.0, -90.0, 1000.0, 10.0),
        pose(30.0, 90.0, 1000.0, -10.0), pose(20.0, 45.0, 1000.0, -10.0),
    };
}

std::vector<CPoint3D> SampleControlPoints() {
    return MakeSheetControlPoints(*FindSheetSize("A1"));
}

bool ProjectToPixel(const CCamera& camera, const CalibPose& pose, const CXYZ& sheetPoint, double& x,
                    double& y) {
    const CXYZ q = pose.rotation.MultiplyPoint(sheetPoint - pose.centre);
    // Points beside or behind the camera have no image; stopping here also keeps the division
    // below from meeting zero.
    if (q.z >= 0.0)
        return false;
    // q.z is negative, so the minus sign keeps the image upright: q = (95, 0, -950) with a focal
    // length of 16 gives ix = 1.6.
    const double ix = -camera.focalLength * q.x / q.z, iy = -camera.focalLength * q.y / q.z;
    // The measured point m with m + correction(m) = ideal; the fixed point converges at
    // the small slope of the correction.
    double mx = ix, my = iy;
    // The number of rounds is fixed and convergence is not tested, so a much stronger distortion
    // could leave an inexact point without any sign of it.
    for (int k = 0; k < 100; ++k) {
        double dx, dy;
        camera.distortion.Compute(mx, my, dx, dy);
        mx = ix - dx;
        my = iy - dy;
    }
    // The result is not checked against the frame and may lie outside the picture.
    x = (mx + camera.principalPoint.x) / camera.resolution.x;
    y = (camera.principalPoint.y - my) / camera.resolution.y;
    return true;
}

// Works in stages: collect the marks and their true pixels, sort the marks into cells, sample the
// sheet pixel by pixel, then blur, add noise and round. Greys stay doubles until the last step, so
// rounding happens once.
CalibPhoto RenderPhoto(const CalibSampleSpec& spec, const CCamera& camera, const CalibPose& pose,
                       int index, const PrintedSheet* printed) {
    const int W = spec.width, H = spec.height;
    CalibPhoto photo;
    photo.width = W;
    photo.height = H;

    std::vector<Feature> features;
    const double half = spec.sideMark / 2;
    // A printed page brings its own ink, so with one no marks are collected and the truth stays
    // empty.
    for (const CPoint3D& p : printed ? std::vector<CPoint3D>{} : SampleControlPoints()) {
        // Positive numbers are discs. For a negative one the tens digit gives the wedge: -23
        // yields 23 / 10 - 1 = 1, a mark left of its standard mark. A square's bound is half its
        // diagonal, about 5.66 mm for a side of 8.
        const Feature f{p.x * 1000.0, p.y * 1000.0,
                        p.number > 0 ? spec.discRadius : half * std::sqrt(2.0),
                        p.number > 0 ? -1 : (-p.number) / 10 - 1};
        features.push_back(f);
        double x, y;
        // A mark that projects beyond the frame is still recorded; only those not in front of the
        // camera are left out.
        if (ProjectToPixel(camera, pose, CXYZ(f.x, f.y, 0.0), x, y))
            photo.truth[p.number] = {x, y};
    }
    const CXYZ centre = SheetCentre();
    double paperL = centre.x - kPaperWidth / 2, paperR = centre.x + kPaperWidth / 2;
    double paperB = centre.y - kPaperHeight / 2, paperT = centre.y + kPaperHeight / 2;
    if (printed) {
        // The page's X runs down from -offsetDown and its Y right from -offsetRight.
        paperL = -printed->offsetDown;
        // The page's height spans the sheet's X and its width spans Y, because the chart is
        // printed turned.
        paperR = printed->height * printed->mmPerPixel - printed->offsetDown;
        paperB = -printed->offsetRight;
        paperT = printed->width * printed->mmPerPixel - printed->offsetRight;
    }
    // The grey of the printed page at sheet point (X, Y), interpolated between the centres
    // of its pixels, between ink and paper.
    auto pageGrey = [printed](double X, double Y) {
        // Column from Y, row from X. Half a pixel is taken off because pixel i has its centre at i
        // + 0.5: at 0.1 mm per pixel, 0.25 mm from the edge gives u = 2, the centre of pixel 2.
        const double u = (Y + printed->offsetRight) / printed->mmPerPixel - 0.5;
        const double v = (X + printed->offsetDown) / printed->mmPerPixel - 0.5;
        const int w = printed->width, h = printed->height;
        // Points in the outer half pixel take the edge pixel's grey. The page must be at least one
        // pixel wide and high.
        const double cu = std::clamp(u, 0.0, double(w - 1)), cv = std::clamp(v, 0.0, double(h - 1));
        // Stopping at w - 2 leaves a right-hand neighbour even at the last centre; on a page one
        // pixel wide both neighbours are pixel 0.
        const int u0 = std::min(int(cu), std::max(w - 2, 0));
        const int v0 = std::min(int(cv), std::max(h - 2, 0));
        const int u1 = std::min(u0 + 1, w - 1), v1 = std::min(v0 + 1, h - 1);
        const double a = cu - u0, b = cv - v0;
        const uint8_t* g = printed->grey.data();
        const double page =
            (1 - b) * ((1 - a) * g[size_t(v0) * w + u0] + a * g[size_t(v0) * w + u1]) +
            b * ((1 - a) * g[size_t(v1) * w + u0] + a * g[size_t(v1) * w + u1]);
        return kInkGrey + page / 255.0 * (kPaperGrey - kInkGrey);
    };

    // The marks by cells of the sheet, so that a pixel looks only at those near it.
    constexpr double kCell = 25.0;
    // The grid starts one cell outside the paper, which keeps the indices of marks near its edge
    // from going negative.
    const double gridL = paperL - kCell, gridB = paperB - kCell;
    const int cols = int((kPaperWidth + 2 * kCell) / kCell) + 1;
    const int rows = int((kPaperHeight + 2 * kCell) / kCell) + 1;
    std::vector<std::vector<int>> cells(size_t(cols * rows));
    for (size_t i = 0; i < features.size(); ++i) {
        const Feature& f = features[i];
        // A mark is entered in all cells that its bounding square touches. These indices are not
        // clamped, so a mark's centre must lie on the paper and its bound must stay below kCell.
        const int c0 = int((f.x - f.bound - gridL) / kCell),
                  c1 = int((f.x + f.bound - gridL) / kCell);
        const int r0 = int((f.y - f.bound - gridB) / kCell),
                  r1 = int((f.y + f.bound - gridB) / kCell);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cells[size_t(r * cols + c)].push_back(int(i));
    }

    // Sheet points of the pixel corners; the rays inside a pixel are interpolated between
    // them (the mapping bends by far less than a thousandth of a pixel across one pixel).
    // Only the two corner rows of the pixel row at hand are kept: the whole grid was most
    // of the memory a photograph took to render, and touching it most of the time.
    const size_t cw = size_t(W) + 1;
    std::vector<double> cx(2 * cw), cy(2 * cw);
    std::vector<uint8_t> hit(2 * cw);
    // Casts corner row j into slot j % 2, replacing row j - 2. Rows must therefore be cast in
    // rising order. The coordinates mean something only where `hit` is 1.
    auto castRow = [&](int j) {
        for (int i = 0; i <= W; ++i) {
            const size_t k = size_t(j % 2) * cw + i;
            hit[k] = CastRay(camera, pose, i, j, cx[k], cy[k]) ? 1 : 0;
        }
    };
    castRow(0);

    const int n = std::max(1, spec.supersample);
    // The squared distance from the image centre to a corner, 2,080,000 for 2400 x 1600, so the
    // full share of vignetting is reached in the corners.
    const double rmax2 = 0.25 * (double(W) * W + double(H) * H);
    std::vector<double> grey(size_t(W) * H);
    std::vector<int> near;
    for (int j = 0; j < H; ++j) {
        castRow(j + 1);
        for (int i = 0; i < W; ++i) {
            // The first digit of a corner's name is its column and the second its row: k10 is to
            // the right of k00 and k01 is below it.
            const size_t k00 = size_t(j % 2) * cw + i, k10 = k00 + 1;
            const size_t k01 = size_t((j + 1) % 2) * cw + i, k11 = k01 + 1;
            double value = kSurroundGrey;
            // If one corner's ray misses the sheet plane, there is nothing to interpolate and the
            // whole pixel takes the surround's grey.
            if (hit[k00] && hit[k10] && hit[k01] && hit[k11]) {
                const double x0 = std::min({cx[k00], cx[k10], cx[k01], cx[k11]});
                const double x1 = std::max({cx[k00], cx[k10], cx[k01], cx[k11]});
                const double y0 = std::min({cy[k00], cy[k10], cy[k01], cy[k11]});
                const double y1 = std::max({cy[k00], cy[k10], cy[k01], cy[k11]});
                near.clear();
                const int c0 = std::max(0, int((x0 - gridL) / kCell));
                const int c1 = std::min(cols - 1, int((x1 - gridL) / kCell));
                const int r0 = std::max(0, int((y0 - gridB) / kCell));
                const int r1 = std::min(rows - 1, int((y1 - gridB) / kCell));
                // The two comparisons with the grid's edges are needed because int() rounds
                // towards zero, which would put a box just outside the left or lower edge into
                // cell 0.
                for (int r = r0; r <= r1 && x1 >= gridL && y1 >= gridB; ++r)
                    for (int c = c0; c <= c1; ++c)
                        for (int f : cells[size_t(r * cols + c)]) {
                            const Feature& m = features[size_t(f)];
                            // Keeps marks whose bounding square meets the pixel's box. The search
                            // drops repeats, as a mark crossing a cell border is listed in several
                            // cells.
                            if (m.x + m.bound >= x0 && m.x - m.bound <= x1 && m.y + m.bound >= y0 &&
                                m.y - m.bound <= y1 &&
                                std::find(near.begin(), near.end(), f) == near.end())
                                near.push_back(f);
                        }
                const bool allIn = x0 >= paperL && x1 <= paperR && y0 >= paperB && y1 <= paperT;
                const bool allOut = x1 < paperL || x0 > paperR || y1 < paperB || y0 > paperT;
                // An even pixel needs no rays of its own. A pixel inside a printed page is sampled
                // all the same, since its ink is known only from the page's greys.
                if (near.empty() && (allOut || (allIn && !printed))) {
                    value = allIn ? kPaperGrey : kSurroundGrey;
                } else {
                    double sum = 0.0;
                    for (int sy = 0; sy < n; ++sy)
                        for (int sx = 0; sx < n; ++sx) {
                            // Samples sit at the centres of an n x n division: for n = 4 at 0.125,
                            // 0.375, 0.625 and 0.875 of the pixel.
                            const double a = (sx + 0.5) / n, b = (sy + 0.5) / n;
                            const double X = (1 - b) * ((1 - a) * cx[k00] + a * cx[k10]) +
                                             b * ((1 - a) * cx[k01] + a * cx[k11]);
                            const double Y = (1 - b) * ((1 - a) * cy[k00] + a * cy[k10]) +
                                             b * ((1 - a) * cy[k01] + a * cy[k11]);
                            bool ink = false;
                            for (int f : near)
                                ink =
                                    ink || Inside(features[size_t(f)], spec.discRadius, half, X, Y);
                            const bool paper =
                                X >= paperL && X <= paperR && Y >= paperB && Y <= paperT;
                            // Ink is tested before paper, so a mark keeps its grey even where it
                            // reaches past the paper's edge.
                            sum += ink       ? kInkGrey
                                   : !paper  ? kSurroundGrey
                                   : printed ? pageGrey(X, Y)
                                             : kPaperGrey;
                        }
                    value = sum / (n * n);
                }
            }
            const double dx = i + 0.5 - W / 2.0, dy = j + 0.5 - H / 2.0;
            grey[size_t(j) * W + i] = value * (1.0 - spec.vignetting * (dx * dx + dy * dy) / rmax2);
        }
    }

    // The blur comes before the noise; the other way round it would smooth the noise and lower its
    // spread.
    GaussianBlur(grey, W, H, spec.blurSigma);
    // Photographs of one sample get different noise, and the same seed and index repeat it.
    // Indices below 7919 cannot run into the next seed's range. The normal distribution's
    // algorithm is left to the standard library, so another library may give other pixels.
    std::mt19937 random(spec.seed * 7919u + unsigned(index));
    std::normal_distribution<double> noise(0.0, 1.0);
    photo.grey.resize(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) {
        const double g = grey[i] + (spec.noiseSigma > 0.0 ? spec.noiseSigma * noise(random) : 0.0);
        // Rounding and limiting come before the cast, which would otherwise wrap a value such as
        // 256 to 0.
        photo.grey[i] = uint8_t(std::clamp(std::lround(g), 0L, 255L));
    }
    return photo;
}

bool WriteSampleJpeg(const std::string& path, const CalibPhoto& photo, double focalLength) {
    CDibEx image;
    if (!image.CreateImage(photo.width, photo.height, 8, 256, true, 0) ||
        !image.SetRect(photo.grey.data(), {0, 0, photo.width, photo.height}, kModeGrey))
        return false;
    // The image is first saved under a second name beside the target, then read back so that the
    // EXIF segment can be inserted into its bytes.
    const std::string plain = path + ".plain.jpg";
    if (!image.SaveJpeg(plain))
        return false;
    std::string bytes;
    {
        std::ifstream in(plain, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Removed before the checks below, so a failure there does not leave it behind.
    std::remove(plain.c_str());
    // The EXIF block goes after the JFIF segment that follows the start of image.
    if (bytes.size() < 6 || uint8_t(bytes[0]) != 0xff || uint8_t(bytes[1]) != 0xd8)
        return false;
    size_t at = 2;
    if (uint8_t(bytes[2]) == 0xff && uint8_t(bytes[3]) == 0xe0)
        at = 4 + ((size_t(uint8_t(bytes[4])) << 8) | uint8_t(bytes[5]));
    if (at > bytes.size())
        return false;
    bytes.insert(at, ExifSegment(focalLength));
    try {
        platform::ReplaceFileContents(path, bytes, false);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

std::string TruthText(const CalibSampleSpec& spec, const CCamera& camera,
                      const std::vector<CalibPose>& poses) {
    std::ostringstream out;
    char line[256];
    // Writes one line. Text without values is passed on unformatted, so a percent sign in it would
    // stay as it is; formatted lines are cut at 255 characters.
    auto put = [&](const char* format, auto... values) {
        if constexpr (sizeof...(values) == 0) {
            out << format << '\n';
        } else {
            std::snprintf(line, sizeof line, format, values...);
            out << line << '\n';
        }
    };
    put("Lensfit calibration sample: the camera that took these photographs");
    put("Images %d x %d pixels, 8-bit grey JPEG, sheet A1", spec.width, spec.height);
    put("Focal length %.6f mm", camera.focalLength);
    put("Principal point x %.6f mm (from the left edge)", camera.principalPoint.x);
    put("Principal point y %.6f mm (from the top edge)", camera.principalPoint.y);
    put("Pixel size %.6f x %.6f mm (sensor %.3f x %.3f mm)", camera.resolution.x,
        camera.resolution.y, spec.width * camera.resolution.x, spec.height * camera.resolution.y);
    put("Distortion model %d (correction added to the measured photo point, mm)",
        camera.distortion.GetModel());
    put("k1 %.6e", camera.distortion.k[0]);
    put("k2 %.6e", camera.distortion.k[1]);
    put("p1 %.6e", camera.distortion.k[2]);
    put("p2 %.6e", camera.distortion.k[3]);
    put("Poses: camera centre (mm, sheet frame: X right, Y up, sheet on Z = 0), roll (deg)");
    // Numbered from 1 to match the file names that WriteCalibSample gives.
    for (size_t i = 0; i < poses.size(); ++i)
        put("IMG_%02d %.1f %.1f %.1f %.0f", int(i + 1), poses[i].centre.x, poses[i].centre.y,
            poses[i].centre.z, poses[i].rollDegrees);
    return out.str();
}

bool WriteCalibSample(const std::string& folder, const CalibSampleSpec& spec) {
    std::error_code error;
    // This overload reports through `error` instead of throwing; success is judged by the writes
    // below.
    std::filesystem::create_directories(folder, error);
    // An empty folder stays empty rather than becoming "/", so the files land in the current
    // directory.
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const CCamera camera = SampleCamera(spec);
    const std::vector<CalibPose> poses = SamplePoses();
    for (size_t i = 0; i < poses.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%02d.JPG", int(i + 1));
        const CalibPhoto photo = RenderPhoto(spec, camera, poses[i], int(i));
        // Stops at the first failure and leaves the photographs already written in place;
        // truth.txt follows only after all of them.
        if (!WriteSampleJpeg(base + name, photo, camera.focalLength))
            return false;
    }
    try {
        platform::ReplaceFileContents(base + "truth.txt", TruthText(spec, camera, poses), true);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

double RayDifference(const CCamera& a, const CCamera& b, int width, int height, double share) {
    std::vector<std::pair<double, double>> d;
    for (int i = -10; i <= 10; ++i)
        for (int j = -10; j <= 10; ++j) {
            // With share 1 the grid runs from edge to edge, with 0.8 from 10 to 90 percent of the
            // frame.
            const double u = width * (0.5 + share * i / 20.0),
                         v = height * (0.5 + share * j / 20.0);
            double dir[2][2];
            const CCamera* cams[2] = {&a, &b};
            for (int k = 0; k < 2; ++k) {
                const CCamera& c = *cams[k];
                const double mx = u * c.resolution.x - c.principalPoint.x;
                const double my = c.principalPoint.y - v * c.resolution.y;
                double dx, dy;
                c.distortion.Compute(mx, my, dx, dy);
                // Dividing by each camera's own focal length gives tangents, which can be compared
                // even when the focal lengths differ.
                dir[k][0] = (mx + dx) / c.focalLength;
                dir[k][1] = (my + dy) / c.focalLength;
            }
            // Back to pixels of the first camera: a difference of 0.001 at 16 mm and 0.006 mm per
            // pixel is about 2.67 pixels.
            d.emplace_back((dir[1][0] - dir[0][0]) * a.focalLength / a.resolution.x,
                           (dir[1][1] - dir[0][1]) * a.focalLength / a.resolution.y);
        }
    // A mere shift of the principal point moves all rays nearly alike and so largely vanishes with
    // the mean.
    double mx = 0.0, my = 0.0;
    for (const auto& [x, y] : d) {
        mx += x / d.size();
        my += y / d.size();
    }
    double worst = 0.0;
    for (const auto& [x, y] : d)
        worst = std::max(worst, std::hypot(x - mx, y - my));
    return worst;
}

}  // namespace lensfit::sample
