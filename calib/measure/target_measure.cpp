// Target measurement: contrast, normalised cross-correlation of the nearest standard
// mark's template, and moment centring in a window that grows until the centre is stable.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calib/measure/auto2d_data.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/ordered_work.h"
#include "calib/measure/tone_curve.h"
#include "image/features/target_centring.h"

namespace lensfit {

namespace {

// Grey bytes of a rectangle, top row first; false when it leaves the image.
bool GreyRect(const CDib& image, const DibRect& r, std::vector<uint8_t>& out) {
    const DibPoint size = image.GetDimensions();
    if (r.left < 0 || r.top < 0 || r.right > size.x || r.bottom > size.y || r.right <= r.left ||
        r.bottom <= r.top)
        return false;
    out.resize(static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top));
    return image.GetRect(out.data(), r, kModeGrey);
}

}  // namespace

DibRect CAuto2DData::CenteredRect(int x, int y, int width, int height) {
    return {x - width / 2, y - height / 2, x + width / 2, y + height / 2};
}

DibRect CAuto2DData::MarkRect(int x, int y, int size, bool withEdge) {
    DibRect r = CenteredRect(x, y, size, size);
    if (withEdge)
        ++r.right, ++r.bottom;
    return r;
}

double CAuto2DData::RoundToDecimals(double value, int n) {
    const double f = std::pow(10.0, n);
    const double v = value * f;
    return (v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)) / f;
}

// ------------------------------------------------------------------ contrast

void CAuto2DData::ApplyLookupTable(const uint8_t table[768]) {
    if (!HasImage())
        return;
    const DibPoint size = image_.GetDimensions();
    // A row at a time: the whole image need not be copied out.
    std::vector<uint8_t> channel(static_cast<size_t>(std::max(size.x, 0)));
    const int channels = image_.GetBytesPerPixel() == 3 ? 3 : 1;
    for (int c = 0; c < channels; ++c) {
        const uint8_t* t = table + 256 * c;
        for (int y = 0; y < size.y; ++y) {
            const DibRect row{0, y, size.x, y + 1};
            if (!image_.GetRect(channel.data(), row, c))
                return;
            for (uint8_t& v : channel)
                v = t[v];
            image_.SetRect(channel.data(), row, c);
        }
    }
    UpdateViews();
}

void CAuto2DData::StretchContrast() {
    CDib::ChannelRange lo, hi;
    if (!HasImage() || !image_.GetValueRange(lo, hi))
        return;
    uint8_t table[768] = {};
    const int mn = std::clamp(lo.all, 0, 255), mx = std::clamp(hi.all, 0, 255);
    for (int v = 0; v < 256; ++v) {
        int out = 0;
        if (mx > mn && v >= mn)
            out = v > mx ? 255 : static_cast<int>(255.0 / (mx - mn) * (v - mn));
        table[v] = table[256 + v] = table[512 + v] = static_cast<uint8_t>(out);
    }
    ApplyLookupTable(table);
}

void CAuto2DData::ApplyContrast(int position) {
    const std::array<uint8_t, 768> table = ToneTable(BuildToneCurve(position));
    ApplyLookupTable(table.data());
}

void CAuto2DData::ChooseContrast() {
    StretchContrast();
    const DibPoint size = image_.GetDimensions();
    double m = 0.0;
    if (!image_.GetMeanInRect({0, 0, size.x, size.y}, m))
        return;
    if (m < 60)
        ApplyContrast(80);
    else if (m < 100)
        ApplyContrast(75);
    else if (m < 140)
        ApplyContrast(70);
    else if (m > 230)
        ApplyContrast(20);
}

// ------------------------------------------------------------------ correlation

void CAuto2DData::TemplateStatistics(const std::vector<uint8_t>& tpl, int t, double& s, double& q,
                                     double& d) {
    s = q = 0.0;
    const size_t n = static_cast<size_t>(t) * static_cast<size_t>(t);
    for (size_t i = 0; i < n && i < tpl.size(); ++i) {
        s += tpl[i];
        q += double(tpl[i]) * tpl[i];
    }
    const double v = static_cast<double>(n) * q - s * s;
    d = v > 0.0 ? std::sqrt(v) : 0.0;
}

double CAuto2DData::CorrelateAt(const uint8_t* tpl, int t, double s, double d,
                                const uint8_t* window, int windowWidth, int ox, int oy) {
    double sw = 0.0, sww = 0.0, swg = 0.0;
    for (int i = 0; i < t; ++i) {
        const uint8_t* w = window + static_cast<size_t>(oy + i) * windowWidth + ox;
        const uint8_t* g = tpl + static_cast<size_t>(i) * t;
        // Integer sums of one row are exact and keep the inner loop simple.
        uint32_t rs = 0, rss = 0, rsg = 0;
        for (int j = 0; j < t; ++j) {
            rs += w[j];
            rss += uint32_t(w[j]) * w[j];
            rsg += uint32_t(w[j]) * g[j];
        }
        sw += rs;
        sww += rss;
        swg += rsg;
    }
    const double n = double(t) * t;
    double v = n * sww - sw * sw;
    if (std::fabs(v) < 1e-6)
        v = 1e-6;
    // A flat template correlates with nothing.
    if (d <= 0.0)
        return 0.0;
    return (n * swg - sw * s) / (d * std::sqrt(v));
}

namespace {

// The buffers of one search, kept from one search to the next of the same thread (the
// measurement searches hundreds of windows of one size).
struct MatchScratch {
    std::vector<uint64_t> sum, sq;
    std::vector<int16_t> window;
    std::vector<uint8_t> grey;
};

// A template as the search uses it: its pixels widened to 16 bits, each row padded with
// zeros to a multiple of 8 (`width`), and its statistics.
struct SearchTemplate {
    int t = 0, width = 0;
    std::vector<int16_t> pixels;
    double s = 0.0, q = 0.0, d = 0.0;
};

SearchTemplate MakeSearchTemplate(const std::vector<uint8_t>& tpl, int t) {
    SearchTemplate m;
    m.t = t;
    m.width = (t + 7) / 8 * 8;
    m.pixels.assign(size_t(m.width) * size_t(t), 0);
    for (int i = 0; i < t; ++i)
        std::copy_n(tpl.begin() + std::ptrdiff_t(i) * t, t,
                    m.pixels.begin() + std::ptrdiff_t(i) * m.width);
    CAuto2DData::TemplateStatistics(tpl, t, m.s, m.q, m.d);
    return m;
}

// Cross sums of a template (rows of `width` 16-bit values, zero beyond its side) with the
// window (rows `stride` apart) at `count` offsets, `step` apart along one row of offsets.
// Each pair of 8-bit products is below 2^17, so a lane sums at most kLaneSums of them in
// 32 bits before it goes into the 64-bit total; the sums are exact.
constexpr int kLaneSums = 16000;

template <int kMaxCount>
void CrossSums(const int16_t* window, size_t stride, const int16_t* g, int rows, int width,
               int step, int count, int64_t* out) {
    for (int k = 0; k < count; ++k)
        out[k] = 0;
    const int chunk = std::max(1, kLaneSums / std::max(1, width / 8));
#if defined(__SSE2__)
    for (int i0 = 0; i0 < rows; i0 += chunk) {
        const int i1 = std::min(rows, i0 + chunk);
        __m128i acc[kMaxCount];
        for (int k = 0; k < kMaxCount; ++k)
            acc[k] = _mm_setzero_si128();
        for (int i = i0; i < i1; ++i) {
            const int16_t* w = window + size_t(i) * stride;
            const int16_t* t = g + size_t(i) * width;
            for (int j = 0; j < width; j += 8) {
                const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + j));
                for (int k = 0; k < kMaxCount; ++k)
                    if (k < count)
                        acc[k] = _mm_add_epi32(
                            acc[k], _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                       w + size_t(k) * step + j)),
                                                   tv));
            }
        }
        for (int k = 0; k < count; ++k) {
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc[k]);
            out[k] += int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
        }
    }
#else
    for (int i0 = 0; i0 < rows; i0 += chunk) {
        const int i1 = std::min(rows, i0 + chunk);
        for (int k = 0; k < count; ++k) {
            int64_t sum = 0;
            for (int i = i0; i < i1; ++i) {
                const int16_t* w = window + size_t(i) * stride + size_t(k) * step;
                const int16_t* t = g + size_t(i) * width;
                int32_t row = 0;
                for (int j = 0; j < width; ++j)
                    row += int32_t(w[j]) * t[j];
                sum += row;
            }
            out[k] += sum;
        }
    }
#endif
}

// Coarse offsets scored by more than this many products share the rows of the coarse grid
// among threads (a large template in a large window: the densification's matching).
constexpr double kThreadedProducts = 2.0e7;

struct Best {
    double score = -10.0;
    int x = 0;
    int y = 0;
};

// The search of SearchBestMatch over a square window of side W: a coarse pass over every
// third offset and a fine pass about its best. `shareRows` lets a large search spread its
// coarse rows over threads (the caller runs no threads of its own).
Best BestMatch(const SearchTemplate& tpl, const uint8_t* window, int W, MatchScratch& scratch,
               bool shareRows) {
    Best best;
    const int t = tpl.t;
    const int range = W - t;
    if (t <= 0 || range < 0)
        return best;
    const double s = tpl.s, d = tpl.d;
    // The window's sums and sums of squares over any t x t square come from two summed-
    // area tables; only the cross sum with the template is formed at each offset. The
    // sums are exact integers, so the score is the one CorrelateAt gives.
    const int S = W + 1;
    scratch.sum.resize(size_t(S) * S);
    scratch.sq.resize(size_t(S) * S);
    // The window's rows as 16-bit values, with room for the template's padding (zeros).
    const size_t stride = size_t(W) + 8;
    scratch.window.assign(stride * size_t(W), 0);
    uint64_t* sum = scratch.sum.data();
    uint64_t* sq = scratch.sq.data();
    int16_t* wide = scratch.window.data();
    for (int x = 0; x < S; ++x)
        sum[size_t(x)] = sq[size_t(x)] = 0;
    for (int y = 0; y < W; ++y) {
        uint64_t rowSum = 0, rowSq = 0;
        const uint8_t* in = window + size_t(y) * W;
        uint64_t* sumRow = sum + size_t(y + 1) * S;
        uint64_t* sqRow = sq + size_t(y + 1) * S;
        const uint64_t* sumAbove = sum + size_t(y) * S;
        const uint64_t* sqAbove = sq + size_t(y) * S;
        sumRow[0] = sqRow[0] = 0;
        for (int x = 0; x < W; ++x) {
            const uint64_t v = in[x];
            wide[size_t(y) * stride + x] = int16_t(v);
            rowSum += v;
            rowSq += v * v;
            sumRow[x + 1] = sumAbove[x + 1] + rowSum;
            sqRow[x + 1] = sqAbove[x + 1] + rowSq;
        }
    }
    const double n = double(t) * t;
    const int16_t* g = tpl.pixels.data();
    auto scoreOf = [&](int ox, int oy, int64_t cross) {
        auto box = [&](const uint64_t* a) {
            return double(a[size_t(oy + t) * S + ox + t] - a[size_t(oy) * S + ox + t] -
                          a[size_t(oy + t) * S + ox] + a[size_t(oy) * S + ox]);
        };
        const double sw = box(sum);
        double v = n * box(sq) - sw * sw;
        if (std::fabs(v) < 1e-6)
            v = 1e-6;
        if (d <= 0.0)
            return 0.0;
        return (n * double(cross) - sw * s) / (d * std::sqrt(v));
    };
    auto score = [&](int ox, int oy) {
        int64_t cross = 0;
        CrossSums<1>(wide + size_t(oy) * stride + ox, stride, g, t, tpl.width, 0, 1, &cross);
        return scoreOf(ox, oy, cross);
    };
    // The coarse pass over every third offset: the first of equal scores in row order wins.
    // Threads take consecutive runs of grid rows, and their winners are compared in that
    // order, so the result is the one a single pass gives.
    const int gridRows = range / 3 + 1;
    auto coarse = [&](int firstRow, int endRow, Best& b) {
        for (int row = firstRow; row < endRow; ++row) {
            const int oy = 3 * row;
            // Four offsets of the row at a time share the template's loads.
            for (int ox0 = 0; ox0 <= range; ox0 += 12) {
                const int count = std::min(4, (range - ox0) / 3 + 1);
                int64_t cross[4];
                CrossSums<4>(wide + size_t(oy) * stride + ox0, stride, g, t, tpl.width, 3, count,
                             cross);
                for (int k = 0; k < count; ++k) {
                    const int ox = ox0 + 3 * k;
                    const double r = scoreOf(ox, oy, cross[k]);
                    if (r > b.score) {
                        b.score = r;
                        b.x = ox;
                        b.y = oy;
                    }
                }
            }
        }
    };
    const double products = double(gridRows) * gridRows * n;
    int threads = 1;
    if (shareRows && products > kThreadedProducts)
        threads = WorkerThreads(gridRows);
    std::vector<Best> parts(static_cast<size_t>(threads));
    if (threads == 1) {
        coarse(0, gridRows, parts[0]);
    } else {
        std::vector<std::thread> pool;
        int started = 1;
        try {
            for (; started < threads; ++started)
                pool.emplace_back(coarse, gridRows * started / threads,
                                  gridRows * (started + 1) / threads,
                                  std::ref(parts[size_t(started)]));
        } catch (const std::system_error&) {
            // No thread to be had: this one takes the runs left over.
        }
        coarse(0, gridRows / threads, parts[0]);
        for (int c = started; c < threads; ++c)
            coarse(gridRows * c / threads, gridRows * (c + 1) / threads, parts[size_t(c)]);
        for (std::thread& th : pool)
            th.join();
    }
    for (const Best& b : parts)
        if (b.score > best.score)
            best = b;
    // The fine pass follows the best offset as it moves; later positions win ties.
    for (int oy = best.y - 5; oy <= best.y + 5; ++oy) {
        for (int ox = best.x - 5; ox <= best.x + 5; ++ox) {
            if (ox < 0 || ox > range || oy < 0 || oy > range)
                continue;
            const double r = score(ox, oy);
            if (r >= best.score) {
                best.score = r;
                best.x = ox;
                best.y = oy;
            }
        }
    }
    return best;
}

}  // namespace

double CAuto2DData::SearchBestMatch(int mark, int side, const std::vector<uint8_t>& tpl,
                                    const std::vector<uint8_t>& window, int windowWidth, int& bestX,
                                    int& bestY) const {
    const int t = mark >= 1 && mark <= 4 ? markTemplateSize_[static_cast<size_t>(mark)] : side;
    bestX = bestY = 0;
    if (t <= 0 || windowWidth - t < 0 || tpl.size() < size_t(t) * t ||
        window.size() < size_t(windowWidth) * windowWidth)
        return -10.0;
    MatchScratch scratch;
    const Best best =
        BestMatch(MakeSearchTemplate(tpl, t), window.data(), windowWidth, scratch, true);
    bestX = best.x;
    bestY = best.y;
    return best.score;
}

int CAuto2DData::MatchFlag(double score, int x, int y, int width, int height) {
    if (score < kMinScore)
        return kFlagWeakMatch;
    if (x < 0 || x >= width || y < 0 || y >= height)
        return kFlagMatchOutside;
    return kFlagValid;
}

int CAuto2DData::NearestMarkTemplate(double x, double y,
                                     const std::array<DibPoint, 5>& marks) const {
    int best = 4;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= 4; ++k) {
        const double d = markTemplateSize_[static_cast<size_t>(k)] > 0
                             ? std::hypot(x - marks[k].x, y - marks[k].y)
                             : std::numeric_limits<double>::infinity();
        if (d <= bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

int CAuto2DData::MatchAllPoints() {
    if (!HasImage()) {
        ShowMeasureMessage(kMsgNoImageProcessing);
        return 1;
    }
    if (points_.empty()) {
        ShowMeasureMessage(kMsgNoMeasuredPoint);
        return 1;
    }
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return 1;
    }
    const DibPoint size = image_.GetDimensions();
    std::array<std::vector<uint8_t>, 5> templates;
    std::array<DibPoint, 5> marks{};
    std::array<bool, 5> usable{};
    for (const CPoint2D& p : points_) {
        if (p.number < 1 || p.number > 4)
            continue;
        const int k = p.number, t = markTemplateSize_[static_cast<size_t>(k)];
        if (t <= 0)
            continue;
        marks[k] = {static_cast<int>(p.x), static_cast<int>(p.y)};
        markTemplateRect_[k] = MarkRect(marks[k].x, marks[k].y, t, true);
        usable[k] = GreyRect(image_, markTemplateRect_[k], templates[k]) &&
                    templates[k].size() == size_t(t) * t;
    }
    // A mark whose template could not be cut has none for this run.
    const std::array<int, 5> savedSizes = markTemplateSize_;
    for (int k = 1; k <= 4; ++k)
        if (!usable[k])
            markTemplateSize_[k] = 0;

    const bool fullAuto = MeasureState().fullAuto;
    const int n = GetPointCount();
    const int images = project_->GetImageCount();
    ProgressStart(fullAuto ? 2 * n * images : n,
                  MeasureText(fullAuto ? kMsgDetectingTargets : kMsgMatchingTargets));
    bool anyTemplate = false;
    for (int k = 1; k <= 4; ++k)
        anyTemplate = anyTemplate || markTemplateSize_[k] > 0;

    // The window (about four templates wide) can hold neighbouring targets as well, and in
    // steep views it does; the search then takes whichever target its coarse grid scores
    // best. A match within half the distance from its start to the nearest other start lies
    // nearer its own start than any other, so the target there is this one's; beyond that it
    // may be a neighbour's, which the neighbour's own search measures, and it counts as a
    // weak match. The starts are projections a few pixels off (the fitted transform has no
    // lens distortion) where even steep views keep neighbours some forty pixels apart: a
    // right match stays well inside the bound, a wrong one lies a whole spacing off.
    std::vector<double> reach(static_cast<size_t>(n), std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < reach.size(); ++i)
        for (size_t j = i + 1; j < reach.size(); ++j) {
            const double half =
                0.5 * std::hypot(points_[i].x - points_[j].x, points_[i].y - points_[j].y);
            reach[i] = std::min(reach[i], half);
            reach[j] = std::min(reach[j], half);
        }

    // The searches are independent and run on worker threads; the points take their
    // results in list order here, with progress and Cancel after each as before.
    std::array<SearchTemplate, 5> search;
    for (int k = 1; k <= 4; ++k)
        if (markTemplateSize_[k] > 0)
            search[k] = MakeSearchTemplate(templates[k], markTemplateSize_[k]);
    struct Found {
        double score = -10.0;
        int x = 0, y = 0;
    };
    std::vector<Found> found(static_cast<size_t>(n));
    const int workers = WorkerThreads(n);
    std::vector<MatchScratch> scratch(static_cast<size_t>(workers));
    auto match = [&](int worker, int i) {
        const CPoint2D& p = points_[static_cast<size_t>(i)];
        Found& f = found[static_cast<size_t>(i)];
        f.x = static_cast<int>(p.x);
        f.y = static_cast<int>(p.y);
        if (p.flag != kFlagValid || !anyTemplate)
            return;
        const int k = NearestMarkTemplate(p.x, p.y, marks);
        const int t = markTemplateSize_[static_cast<size_t>(k)];
        const int ws = t + markSearchSize_[static_cast<size_t>(k)];
        const int h = ws / 2;
        const int cx = std::clamp(f.x, h, std::max(h, size.x - h - 1));
        const int cy = std::clamp(f.y, h, std::max(h, size.y - h - 1));
        const DibRect r = MarkRect(cx, cy, ws, true);
        MatchScratch& buffers = scratch[static_cast<size_t>(worker)];
        if (GreyRect(image_, r, buffers.grey)) {
            const Best best = BestMatch(search[k], buffers.grey.data(), 2 * h + 1, buffers, false);
            f.score = best.score;
            f.x = r.left + best.x + t / 2;
            f.y = r.top + best.y + t / 2;
        }
    };
    int result = 0;
    auto take = [&](int i) {
        CPoint2D& p = points_[static_cast<size_t>(i)];
        if (p.flag == kFlagValid) {
            const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
            const Found& f = found[static_cast<size_t>(i)];
            int nx = f.x, ny = f.y;
            int flag = MatchFlag(f.score, nx, ny, size.x, size.y);
            if (flag == kFlagValid &&
                std::hypot(nx - p.x, ny - p.y) > reach[static_cast<size_t>(i)])
                flag = kFlagWeakMatch;
            if (flag != kFlagValid) {
                nx = px;
                ny = py;
                // A weak match at a start outside the image is outside too.
                if (flag == kFlagWeakMatch)
                    p.flag = MatchFlag(1.0, px, py, size.x, size.y) == kFlagValid
                                 ? kFlagWeakMatch
                                 : kFlagMatchOutside;
            }
            p.x = nx;
            p.y = ny;
            if (flag != kFlagWeakMatch)
                p.flag = flag;
        }
        if (ProgressCancelled()) {
            result = 2;
            return false;
        }
        const int image = MeasureState().fullAutoImage;
        ProgressPos(fullAuto ? n * (2 * image - 2) + i + 1 : i + 1);
        return true;
    };
    RunInOrder(n, workers, 0, match, take);
    markTemplateSize_ = savedSizes;
    return result;
}

int CAuto2DData::TrackTemplate(const std::vector<uint8_t>& tpl, int t, double& x, double& y) {
    if (!HasImage()) {
        ShowMeasureMessage(kMsgNoImageProcessing);
        return 4;
    }
    const DibPoint size = image_.GetDimensions();
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (ix < 0 || ix >= size.x || iy < 0 || iy >= size.y)
        return 1;
    const int f = 5 * t, h = f / 2;
    const int cx = std::clamp(ix, h, std::max(h, size.x - h - 1));
    const int cy = std::clamp(iy, h, std::max(h, size.y - h - 1));
    const DibRect r = MarkRect(cx, cy, f, false);
    std::vector<uint8_t> window;
    int ox = 0, oy = 0;
    if (GreyRect(image_, r, window))
        SearchBestMatch(0, t, tpl, window, 2 * h, ox, oy);
    x = r.left + ox + t / 2;
    y = r.top + oy + t / 2;
    return x >= 0 && x < size.x && y >= 0 && y < size.y ? 0 : 2;
}

// ------------------------------------------------------------------ centring

bool CAuto2DData::CentreInWindow(double sx, double sy, int size, double& cx, double& cy) const {
    const DibPoint dim = image_.GetDimensions();
    const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
    const int h = size / 2;
    const DibRect r = CenteredRect(ix, iy, size, size);
    if (r.left < 0 || r.left >= dim.x || r.top < 0 || r.top >= dim.y || r.right < 0 ||
        r.right >= dim.x || r.bottom < 0 || r.bottom >= dim.y || h < 1)
        return false;
    const int w = 2 * h;
    CMoment moment(w, w, momentParam_, momentBinary_, momentPercentage_);
    if (!image_.GetRect(moment.GetWindow(), r, kModeGrey))
        return false;
    // A grey range below 64 inside the circle holds no target worth centring.
    double mx = 0.0, my = 0.0;
    if (!moment.FindCentreCircular(ix - r.left, iy - r.top, mx, my, 64))
        return false;
    cx = RoundToDecimals(r.left + mx, 2);
    cy = RoundToDecimals(r.top + my, 2);
    return true;
}

bool CAuto2DData::StableCentre(double sx, double sy, double& cx, double& cy, int& size) const {
    double x0 = sx, y0 = sy;
    for (int s = 3; s <= 79; ++s) {
        double rx[9], ry[9];
        bool failed = false;
        for (int dy = -1, n = 0; dy <= 1 && !failed; ++dy)
            for (int dx = -1; dx <= 1 && !failed; ++dx, ++n)
                failed = !CentreInWindow(x0 + dx, y0 + dy, s, rx[n], ry[n]);
        if (failed)
            continue;
        double sumX = 0.0, sumY = 0.0;
        for (int n = 1; n < 9; ++n) {
            sumX += std::fabs(rx[n] - rx[n - 1]);
            sumY += std::fabs(ry[n] - ry[n - 1]);
        }
        if (sumX / 9.0 <= 0.05 && sumY / 9.0 <= 0.05) {
            size = s;
            if (!CentreInWindow(rx[8], ry[8], s, cx, cy)) {
                size = 0;
                return false;
            }
            return true;
        }
        x0 = rx[4];
        y0 = ry[4];
    }
    size = 0;
    return false;
}

bool CAuto2DData::FindTargetCentre(double sx, double sy, double& cx, double& cy) {
    return StableCentre(sx, sy, cx, cy, lastTargetSize_);
}

int CAuto2DData::CentreAllPoints() {
    if (!HasImage()) {
        ShowMeasureMessage(kMsgNoImageProcessing);
        return 0;
    }
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return 0;
    }
    const DibPoint size = image_.GetDimensions();
    const bool fullAuto = MeasureState().fullAuto;
    const int n = GetPointCount();
    ProgressStart(fullAuto ? 2 * n * project_->GetImageCount() : n,
                  MeasureText(fullAuto ? kMsgDetectingTargets : kMsgDetectingCentre));
    // Each point's centring reads only the image; threads centre the points and the list
    // takes the centres in its order, with progress and Cancel after each point.
    struct Centre {
        bool found = false;
        double x = 0.0, y = 0.0;
        int size = 0;
    };
    std::vector<Centre> centres(static_cast<size_t>(n));
    auto centre = [&](int, int i) {
        const CPoint2D& p = points_[static_cast<size_t>(i)];
        if (p.flag != kFlagValid)
            return;
        Centre& c = centres[static_cast<size_t>(i)];
        c.found = StableCentre(static_cast<int>(p.x), static_cast<int>(p.y), c.x, c.y, c.size);
    };
    auto take = [&](int i) {
        CPoint2D& p = points_[static_cast<size_t>(i)];
        if (p.flag == kFlagValid) {
            const Centre& c = centres[static_cast<size_t>(i)];
            // The last target size is the one of the last point centred, as one by one.
            lastTargetSize_ = c.size;
            const double ox = p.x, oy = p.y;
            if (c.found) {
                p.x = c.x;
                p.y = c.y;
                MarkModified();
            } else {
                p.flag = kFlagNoCentre;
            }
            if (p.x < 0 || p.x > size.x || p.y < 0 || p.y > size.y) {
                p.x = ox;
                p.y = oy;
                p.flag = kFlagCentreOutside;
            }
        }
        if (ProgressCancelled())
            return false;
        const int image = MeasureState().fullAutoImage;
        ProgressPos(fullAuto ? n * (2 * image - 1) + i + 1 : i + 1);
        return true;
    };
    if (!RunInOrder(n, 0, 0, centre, take))
        return 0;
    targetsProjected_ = false;
    UpdateViews();
    return 1;
}

void CAuto2DData::FlagClosePoints() {
    bool flagged = false;
    for (CPoint2D& p : points_) {
        if (p.number == 0)
            continue;
        if (p.flag == kFlagDoubled)
            p.flag = kFlagValid;
        for (const CPoint2D& q : points_) {
            if (&q == &p || q.number == 0)
                continue;
            if (p.Distance(q.x, q.y) < kDoubledDistance) {
                p.flag = kFlagDoubled;
                flagged = true;
                break;
            }
        }
    }
    if (flagged)
        MarkModified();
}

MeasureOutcome CAuto2DData::MeasureTargets() {
    const int savedFrame = searchFrame_;
    searchFrame_ = 1;
    UpdateViews();
    if (MeasureState().fullAuto)
        ChooseContrast();
    const int r = MatchAllPoints();
    FlagClosePoints();
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return MeasureOutcome::NoProject;
    }
    if (ValidShare() < kMinValidShare) {
        searchFrame_ = savedFrame;
        return MeasureOutcome::GiveUp;
    }
    auto cancelled = [&] {
        project_->SetResultState(kResultCancelled);
        searchFrame_ = savedFrame;
        FlagClosePoints();
        MarkModified();
        UpdateViews();
        return MeasureOutcome::Cancelled;
    };
    if (r == 1) {
        searchFrame_ = savedFrame;
        UpdateViews();
        return MeasureOutcome::NotPossible;
    }
    if (r == 2)
        return cancelled();
    if (CentreAllPoints() != 1)
        return cancelled();
    MarkModified();
    searchFrame_ = 0;
    FlagClosePoints();
    if (ValidShare() < kMinValidShare) {
        searchFrame_ = savedFrame;
        return MeasureOutcome::GiveUp;
    }
    UpdateViews();
    return MeasureOutcome::Measured;
}

}  // namespace lensfit
