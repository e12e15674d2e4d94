#include "calib/measure/calibrated_image.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "calib/core/distortion.h"
#include "calib/measure/ordered_work.h"
#include "platform/base/memory.h"

namespace lensfit {

namespace {

// Row y (from the top) of a bottom-up image of `height` rows.
uint8_t* RowOf(CDib& dib, int y, int height) {
    return dib.GetPixels() + int64_t{height - 1 - y} * dib.GetRowBytes();
}

CDistortion DistortionOf(const CalibrationCamera& camera) {
    CDistortion distortion;
    distortion.SetModel(camera.model);
    for (int k = 0; k < 4; ++k)
        distortion.k[size_t(k)] = camera.c[k];
    return distortion;
}

// The photo point u whose ideal point u + c(u) is (a, b), from the guess (ux, uy), which
// it replaces. Steps u = (a, b) - c(u) settle a lens's distortion in a few rounds, one
// correction each, each round some ten times closer; the neighbour's point is a guess that
// is close already. They are taken to `limit` (squared), far inside the tolerance, which
// is the search's own and lets sources of neighbours differ by a tenth of a pixel. What
// the steps do not settle is left to the general search, to `tolerance`.
// A hundredth of the tolerance, squared.
double SettledLimit(double tolerance) {
    return tolerance * tolerance * 1e-4;
}

bool PhotoPoint(const CDistortion& d, double a, double b, double limit, double tolerance,
                double& ux, double& uy) {
    for (int round = 0; round < 8; ++round) {
        double cx = 0.0, cy = 0.0;
        d.Compute(ux, uy, cx, cy);
        const double ex = ux + cx - a, ey = uy + cy - b;
        if (ex * ex + ey * ey <= limit)
            return true;
        ux = a - cx;
        uy = b - cy;
    }
    double dx = 0.0, dy = 0.0;
    const bool found = d.Undistort(a, b, tolerance, dx, dy);
    ux = a + dx;
    uy = b + dy;
    return found;
}

// The source of pixel (j, i) searched on its own, from the ideal point's first guess.
void SourceRowPixel(const CDistortion& distortion, const CalibrationCamera& camera, int i, int j,
                    double& sx, double& sy);

// Sources of `count` pixels of row i, at columns 0, step, 2·step, ...: each search starts
// from its left neighbour's point, which a smooth distortion keeps close.
void SourceRow(const CDistortion& distortion, const CalibrationCamera& camera, int count, int i,
               int step, double* sxs, double* sys) {
    const double tolerance = (camera.px + camera.py) / 20.0;
    const double limit = SettledLimit(tolerance);
    const double y = camera.y0 - i * camera.py;
    bool guessed = false;
    double ux = 0.0, uy = 0.0;
    for (int n = 0; n < count; ++n) {
        const double x = double(n) * step * camera.px - camera.x0;
        if (guessed) {
            ux += step * camera.px;
        } else {
            // The first guess: one step from the ideal point itself.
            double cx = 0.0, cy = 0.0;
            distortion.Compute(x, y, cx, cy);
            ux = x - cx;
            uy = y - cy;
        }
        guessed = PhotoPoint(distortion, x, y, limit, tolerance, ux, uy);
        if (!guessed) {
            sxs[n] = sys[n] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        sxs[n] = (ux + camera.x0) / camera.px;
        sys[n] = (camera.y0 - uy) / camera.py;
    }
}

// The sources are searched at every cell-th column of every cell-th row (the nodes, one
// past the image's edge where it does not fall on one) and taken bilinearly between them
// for the pixels inside: a lens's correction is smooth, so at a fraction of the searches
// the interpolated source stays far inside the search's own tolerance. The cell is the
// largest power of two up to 16 whose cells' centres, searched, lie within kGridLimit of
// their interpolation; a cell of 1 searches every pixel. The weights are multiples of a
// power of two, so a correction that is linear, none at all included, is taken exactly. A
// cell with a node whose search failed has every pixel searched on its own.
constexpr int kLargestCell = 16;
constexpr double kGridLimit = 0.005;  // pixels

struct SourceGrid {
    int cell = 1, cols = 0, rows = 0;
    std::vector<double> sx, sy;  // node (r, c) at pixel (c·cell, r·cell)
};

int Nodes(int pixels, int cell) {
    return (pixels - 1 + cell - 1) / cell + 1;
}

// Runs body(first, last) over [0, count) in `workers` parts side by side.
void Split(int count, int workers, const std::function<void(int, int)>& body) {
    if (count <= 0)
        return;
    const int per = (count + workers - 1) / workers;
    // The calling thread takes the first part itself.
    std::vector<std::thread> threads;
    for (int first = per; first < count; first += per)
        threads.emplace_back(body, first, std::min(count, first + per));
    body(0, std::min(count, per));
    for (std::thread& t : threads)
        t.join();
}

// How far, in pixels, the searched centres of the grid's cells lie from their interpolation
// at worst; cells with a failed node or centre do not count.
double GridError(const SourceGrid& grid, const CDistortion& distortion,
                 const CalibrationCamera& camera, int workers) {
    std::vector<double> worst(size_t(std::max(1, grid.rows - 1)), 0.0);
    Split(grid.rows - 1, workers, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const double* a = &grid.sx[size_t(r) * size_t(grid.cols)];
            const double* b = &grid.sy[size_t(r) * size_t(grid.cols)];
            const size_t down = size_t(grid.cols);
            for (int c = 0; c + 1 < grid.cols; ++c) {
                const double ix = (a[c] + a[c + 1] + a[c + down] + a[c + down + 1]) / 4;
                const double iy = (b[c] + b[c + 1] + b[c + down] + b[c + down + 1]) / 4;
                double sx = 0.0, sy = 0.0;
                SourceRowPixel(distortion, camera, r * grid.cell + grid.cell / 2,
                               c * grid.cell + grid.cell / 2, sx, sy);
                const double e = std::hypot(sx - ix, sy - iy);
                if (e > worst[size_t(r)])  // NaN compares false
                    worst[size_t(r)] = e;
            }
        }
    });
    return *std::max_element(worst.begin(), worst.end());
}

SourceGrid MakeGrid(const CDistortion& distortion, const CalibrationCamera& camera, int w, int h,
                    int workers) {
    for (int cell = kLargestCell; cell > 1; cell /= 2) {
        SourceGrid grid;
        grid.cell = cell;
        grid.cols = Nodes(w, cell);
        grid.rows = Nodes(h, cell);
        grid.sx.resize(size_t(grid.cols) * size_t(grid.rows));
        grid.sy.resize(grid.sx.size());
        Split(grid.rows, workers, [&](int first, int last) {
            for (int r = first; r < last; ++r)
                SourceRow(distortion, camera, grid.cols, r * cell, cell,
                          &grid.sx[size_t(r) * size_t(grid.cols)],
                          &grid.sy[size_t(r) * size_t(grid.cols)]);
        });
        if (grid.rows < 2 || grid.cols < 2 ||
            GridError(grid, distortion, camera, workers) <= kGridLimit)
            return grid;
    }
    return SourceGrid{};
}

// The photograph is resampled in fixed point: sources in 1/1024 pixel, the bilinear weights
// integers of as many steps. A source is rounded by at most 1/2048 pixel, far inside the
// search's own tolerance, and a source on a pixel (no distortion at all) takes that pixel's
// value exactly. Rounding to the nearest step also puts a source a rounding error past the
// last row or column on it, so that such a camera gives the photograph back, edges included.
constexpr int kFractionBits = 10;
constexpr int kOne = 1 << kFractionBits;
constexpr int kLargestSide = (std::numeric_limits<int32_t>::max() >> kFractionBits) - 8;

// Sources of one axis in steps: a source in pixels is taken biased, so that the conversion
// only ever truncates positives, and scaled with the half step of the rounding added; one
// more than a step outside [0, last] stays outside, clamped so that it cannot overflow, and
// NaN (a failed search) goes below 0.
struct Steps {
    static constexpr double kBias = 2.0;
    explicit Steps(int last) : hi((last + 2 * kBias) * kOne) {}
    static double Scaled(double pixels) { return (pixels + kBias) * kOne + 0.5; }
    int32_t operator()(double scaled) const {
        scaled = lo < scaled ? scaled : lo;  // maxsd and minsd: no branches
        scaled = scaled < hi ? scaled : hi;
        return int32_t(scaled) - int32_t(kBias * kOne);
    }
    // Truncated, anything below 1 is 0; a bound of 0 itself would be kept as a branch, for
    // the sign of zero.
    double lo = 0.5, hi;
};

// Buffers of one worker, made once: a row's searched sources (when every pixel is
// searched), its interpolated nodes and the sources in steps.
struct RowBuffers {
    RowBuffers(int w, const SourceGrid& grid)
        : sx(grid.cell == 1 ? size_t(w) : 0),
          sy(sx.size()),
          nx(size_t(grid.cols)),
          ny(size_t(grid.cols)),
          fx(size_t(w)),
          fy(size_t(w)) {}
    std::vector<double> sx, sy, nx, ny;
    std::vector<int32_t> fx, fy;
};

// The sources of row i of the new image, `w` pixels, in steps, from the grid; a failed
// node's cells searched pixel by pixel.
void GridSourceRow(const SourceGrid& grid, const CDistortion& distortion,
                   const CalibrationCamera& camera, int w, int h, int i, RowBuffers& buffers) {
    const Steps alongX(w - 1), alongY(h - 1);
    int32_t* fx = buffers.fx.data();
    int32_t* fy = buffers.fy.data();
    if (grid.cell == 1) {
        SourceRow(distortion, camera, w, i, 1, buffers.sx.data(), buffers.sy.data());
        for (int j = 0; j < w; ++j) {
            fx[j] = alongX(Steps::Scaled(buffers.sx[size_t(j)]));
            fy[j] = alongY(Steps::Scaled(buffers.sy[size_t(j)]));
        }
        return;
    }
    double* nx = buffers.nx.data();
    double* ny = buffers.ny.data();
    const int cell = grid.cell;
    const int r = i / cell;
    const double t = double(i - r * cell) / cell;
    const double* ax = &grid.sx[size_t(r) * size_t(grid.cols)];
    const double* ay = &grid.sy[size_t(r) * size_t(grid.cols)];
    // The last node row lies on or past the last pixel row: t is 0 there.
    const size_t below = r + 1 < grid.rows ? size_t(grid.cols) : 0;
    for (int c = 0; c < grid.cols; ++c) {
        nx[c] = (1 - t) * ax[c] + t * ax[c + below];
        ny[c] = (1 - t) * ay[c] + t * ay[c + below];
    }
    const double per = double(kOne) / cell;  // exact: the cell is a power of two
    for (int c0 = 0; c0 < w; c0 += cell) {
        const int c = c0 / cell, end = std::min(w, c0 + cell);
        const int right = c + 1 < grid.cols ? c + 1 : c;
        if (std::isnan(nx[c]) || std::isnan(nx[right])) {
            for (int j = c0; j < end; ++j) {
                double sx = 0.0, sy = 0.0;
                SourceRowPixel(distortion, camera, i, j, sx, sy);
                fx[j] = alongX(Steps::Scaled(sx));
                fy[j] = alongY(Steps::Scaled(sy));
            }
            continue;
        }
        // Steps from the cell's left node: a linear run, exact where the nodes are whole
        // pixels a cell apart (no distortion).
        const double x0 = Steps::Scaled(nx[c]), dx = (nx[right] - nx[c]) * per;
        const double y0 = Steps::Scaled(ny[c]), dy = (ny[right] - ny[c]) * per;
        for (int j = c0; j < end; ++j) {
            const double k = j - c0;
            fx[j] = alongX(x0 + k * dx);
            fy[j] = alongY(y0 + k * dy);
        }
    }
}

// Row `target` of the new image from the photograph (`top`: its top row, rows `stride`
// bytes apart going down, as a bottom-up image stores them), `channels` bytes a pixel; a
// source outside the photograph gives black. Branch-free: a source outside is read at the
// nearest pixel and its value dropped. A source on the last column or row is taken from
// the cell before it at the full weight of its far side, which is the pixel itself, so
// that every neighbour read lies inside; an image one pixel wide or high is its own
// neighbour.
template <int channels>
void ResampleRow(const uint8_t* top, ptrdiff_t stride, int w, int h, const int32_t* __restrict fxs,
                 const int32_t* __restrict fys, uint8_t* __restrict target) {
    const int32_t xmax = (w - 1) * kOne, ymax = (h - 1) * kOne;
    const int xcell = std::max(w - 2, 0), ycell = std::max(h - 2, 0);
    const int right = w > 1 ? channels : 0;
    const ptrdiff_t down = h > 1 ? stride : 0;
    for (int j = 0; j < w; ++j) {
        const int32_t sx = fxs[j], sy = fys[j];
        const int32_t cx = std::min(std::max(sx, 0), xmax), cy = std::min(std::max(sy, 0), ymax);
        const int keep = (cx == sx) & (cy == sy);
        const int ix = std::min(cx >> kFractionBits, xcell);
        const int iy = std::min(cy >> kFractionBits, ycell);
        const int ax = cx - (ix << kFractionBits), ay = cy - (iy << kFractionBits);
        const uint8_t* p0 = top - iy * stride + ix * channels;
        const uint8_t* p1 = p0 - down;
        for (int c = 0; c < channels; ++c) {
            const int32_t a = p0[c], b = p0[c + right], d = p1[c], e = p1[c + right];
            const int32_t upper = (a << kFractionBits) + (b - a) * ax;
            const int32_t lower = (d << kFractionBits) + (e - d) * ax;
            // At most 255 · 2^20: the sum fits, and it is never negative.
            const int32_t v = (upper << kFractionBits) + (lower - upper) * ay;
            target[j * channels + c] = uint8_t(keep * (v >> (2 * kFractionBits)));
        }
    }
}

// Row i of the new image, its padding included.
void CorrectRow(const CDib& photo, const CalibrationCamera& camera, const CDistortion& distortion,
                const SourceGrid& grid, int channels, int i, RowBuffers& buffers, CDib& out) {
    const DibPoint size = photo.GetDimensions();
    const int w = size.x, h = size.y;
    GridSourceRow(grid, distortion, camera, w, h, i, buffers);
    const ptrdiff_t stride = photo.GetRowBytes();
    const uint8_t* top = photo.GetPixels() + (h - 1) * stride;
    uint8_t* target = RowOf(out, i, h);
    if (channels == 1)
        ResampleRow<1>(top, stride, w, h, buffers.fx.data(), buffers.fy.data(), target);
    else
        ResampleRow<3>(top, stride, w, h, buffers.fx.data(), buffers.fy.data(), target);
    std::fill(target + ptrdiff_t{w} * channels, target + out.GetRowBytes(), uint8_t{0});
}

}  // namespace

namespace {

void SourceRowPixel(const CDistortion& distortion, const CalibrationCamera& camera, int i, int j,
                    double& sx, double& sy) {
    const double tolerance = (camera.px + camera.py) / 20.0;
    const double x = j * camera.px - camera.x0, y = camera.y0 - i * camera.py;
    double cx = 0.0, cy = 0.0;
    distortion.Compute(x, y, cx, cy);
    double ux = x - cx, uy = y - cy;
    if (!PhotoPoint(distortion, x, y, SettledLimit(tolerance), tolerance, ux, uy)) {
        sx = sy = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    sx = (ux + camera.x0) / camera.px;
    sy = (camera.y0 - uy) / camera.py;
}

}  // namespace

void CalibratedSourceRow(const CalibrationCamera& camera, int width, int row, double* sx,
                         double* sy) {
    SourceRow(DistortionOf(camera), camera, width, row, 1, sx, sy);
}

CalibratedImageStatus MakeCalibratedImage(const CDib& photo, const CalibrationCamera& camera,
                                          CDib& out, const std::function<bool(int row)>& row) {
    if (camera.model != 1 && camera.model != 2)
        return CalibratedImageStatus::BadModel;
    if (!(camera.px > 0.0) || !(camera.py > 0.0))
        return CalibratedImageStatus::BadPixelSize;
    const DibPoint size = photo.GetDimensions();
    const int w = size.x, h = size.y;
    const int bytes = photo.GetBytesPerPixel();
    const bool grey = bytes == 1 && photo.IsGray256();
    if ((!grey && bytes != 3) || w <= 0 || h <= 0 || !photo.GetPixels())
        return CalibratedImageStatus::UnsupportedImage;
    // Sources in fixed point must hold a side's pixels; no photograph comes near.
    if (std::max(w, h) > kLargestSide)
        return CalibratedImageStatus::UnsupportedImage;
    // The workers write every byte of their rows: the image is not filled beforehand, and
    // each row's memory is first touched by the worker that makes it.
    if (!out.CreateImage(w, h, grey ? 8 : 24, grey ? 256 : 0, true, kDibNoFill) || !out.GetPixels())
        return CalibratedImageStatus::UnsupportedImage;
    // Faults of the new image's pages were most of the work where they were small.
    platform::AdviseLargePages(out.GetPixels(), size_t(out.GetImageSize()));

    const CDistortion distortion = DistortionOf(camera);
    const int channels = grey ? 1 : 3;
    // Rows are independent and go to worker threads in blocks; the calling thread alone
    // tells each row before it is made, a few blocks ahead of the work, and hears a cancel
    // there.
    const int workers = Processors();
    constexpr int kBlock = 16;
    const int ahead = 4 * workers * kBlock;
    const SourceGrid grid = MakeGrid(distortion, camera, w, h, workers);
    if (workers == 1) {
        // One processor: the calling thread makes each row itself once it is told, and
        // no two threads hand rows to each other on it.
        RowBuffers buffers(w, grid);
        for (int i = 0; i < h; ++i) {
            if (row && !row(i))
                return CalibratedImageStatus::Cancelled;
            CorrectRow(photo, camera, distortion, grid, channels, i, buffers, out);
        }
        return CalibratedImageStatus::Ok;
    }
    std::mutex mutex;
    // Workers wait for rows told, the calling thread for rows made: each side wakes only
    // the other.
    std::condition_variable told, made;
    int released = 0, next = 0, done = 0;
    bool stop = false;
    auto work = [&] {
        RowBuffers buffers(w, grid);
        for (;;) {
            int first = 0, last = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                told.wait(lock, [&] {
                    return stop || next >= h || released >= std::min(h, next + kBlock);
                });
                if (stop || next >= h)
                    return;
                first = next;
                last = std::min(h, next + kBlock);
                next = last;
            }
            for (int i = first; i < last; ++i)
                CorrectRow(photo, camera, distortion, grid, channels, i, buffers, out);
            {
                std::lock_guard<std::mutex> lock(mutex);
                done += last - first;
            }
            made.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back(work);
    bool cancelled = false;
    if (!row) {
        // Nobody to tell: every row is free at once.
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = h;
        }
        told.notify_all();
    }
    // Workers take whole blocks, so the rows told are handed over a block at a time.
    for (int i = 0; row && i < h && !cancelled; ++i) {
        if (i % kBlock == 0) {
            std::unique_lock<std::mutex> lock(mutex);
            made.wait(lock, [&] { return i - done < ahead; });
        }
        cancelled = !row(i);
        if (cancelled || (i + 1) % kBlock == 0 || i + 1 == h) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (cancelled)
                    stop = true;
                else
                    released = i + 1;
            }
            told.notify_all();
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (cancelled)
        return CalibratedImageStatus::Cancelled;
    return CalibratedImageStatus::Ok;
}

}  // namespace lensfit
