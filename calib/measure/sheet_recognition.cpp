// Recognition of the calibration sheet without a click: the twenty triangular side marks
// are found by normalised cross-correlation with synthetic triangle templates, numbered
// by their relative position, and the sheet's projective transform is fitted from them
// with outlier elimination.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "calib/measure/auto2d_data.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/ordered_work.h"

namespace lensfit {

namespace {

// One row's run of equal non-zero template values: columns [begin, end) of the template.
struct TemplateRun {
    int row, begin, end;
    uint32_t value;
};

// The triangle templates are a few runs a row, so the cross sum with a window is a sum of
// run values times sums of the window's row segments: n terms a pixel instead of n * n. The
// products and sums are the same integers, so the score does not change.
std::vector<TemplateRun> TemplateRuns(const std::vector<uint8_t>& tpl, int n) {
    std::vector<TemplateRun> runs;
    for (int i = 0; i < n; ++i) {
        const uint8_t* row = tpl.data() + static_cast<size_t>(i) * n;
        for (int j = 0; j < n;) {
            if (row[j] == 0) {
                ++j;
                continue;
            }
            int k = j + 1;
            while (k < n && row[k] == row[j])
                ++k;
            runs.push_back({i, j, k, row[j]});
            j = k;
        }
    }
    return runs;
}

// The runs of one template value: the cross sum is that value times the sum of their
// window segments.
struct RunGroup {
    uint32_t value;
    std::vector<TemplateRun> runs;
};

std::vector<RunGroup> GroupRuns(const std::vector<TemplateRun>& runs) {
    std::vector<RunGroup> groups;
    for (const TemplateRun& run : runs) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const RunGroup& g) { return g.value == run.value; });
        if (it == groups.end())
            groups.push_back({run.value, {run}});
        else
            it->runs.push_back(run);
    }
    return groups;
}

// Rows of scores a block of image rows at a time: the correlation of the n x n template at
// every position of a row, in the order of the row. The window's sum and sum of squares come
// from column sums, the cross sum from prefix sums of the window's rows along the template's
// runs; all are the exact integers the running sums along a row give, so every score is the
// same double.
class RowScores {
public:
    RowScores(const std::vector<uint8_t>& grey, int width, int n,
              const std::vector<RunGroup>& groups, double s, double d, int block)
        : grey_(grey),
          width_(width),
          n_(n),
          groups_(groups),
          s_(s),
          d_(d),
          prefix_(size_t(block + n - 1) * (size_t(width) + 1)),
          colSum_(size_t(width)),
          colSq_(size_t(width)),
          sum_(size_t(width) + 1),
          sq_(size_t(width) + 1),
          cross_(size_t(width)),
          part_(size_t(width)) {}

    // Scores of the rows whose windows start at image rows top .. top + rows - 1; row k's
    // W - n + 1 scores go to out + k * (W - n + 1).
    void Score(int top, int rows, double* out) {
        const int W = width_, n = n_, L = W - n + 1;
        if (L <= 0 || rows <= 0)
            return;
        const size_t P = size_t(W) + 1;
        for (int r = 0; r < rows + n - 1; ++r) {
            const uint8_t* g = grey_.data() + size_t(top + r) * W;
            uint32_t* p = prefix_.data() + size_t(r) * P;
            p[0] = 0;
            for (int x = 0; x < W; ++x)
                p[x + 1] = p[x] + g[x];
        }
        std::fill(colSum_.begin(), colSum_.end(), 0u);
        std::fill(colSq_.begin(), colSq_.end(), 0u);
        for (int i = 0; i < n - 1; ++i)
            AddRow(top + i, 1);
        const double N = double(n) * n;
        for (int k = 0; k < rows; ++k) {
            AddRow(top + k + n - 1, 1);
            sum_[0] = sq_[0] = 0;
            for (int x = 0; x < W; ++x) {
                sum_[size_t(x) + 1] = sum_[size_t(x)] + colSum_[size_t(x)];
                sq_[size_t(x) + 1] = sq_[size_t(x)] + colSq_[size_t(x)];
            }
            std::fill(cross_.begin(), cross_.begin() + L, 0u);
            for (const RunGroup& group : groups_) {
                std::fill(part_.begin(), part_.begin() + L, 0u);
                for (const TemplateRun& run : group.runs) {
                    const uint32_t* p = prefix_.data() + size_t(k + run.row) * P;
                    const uint32_t* hi = p + run.end;
                    const uint32_t* lo = p + run.begin;
                    uint32_t* acc = part_.data();
                    for (int x = 0; x < L; ++x)
                        acc[x] += hi[x] - lo[x];
                }
                const uint32_t v = group.value;
                for (int x = 0; x < L; ++x)
                    cross_[size_t(x)] += v * part_[size_t(x)];
            }
            double* row = out + size_t(k) * L;
            for (int x = 0; x < L; ++x) {
                // Window sums below 2^31 (441 pixels of at most 255 squared), so that the
                // conversions to double go in vector instructions too.
                const double sw = double(int32_t(sum_[size_t(x) + n] - sum_[size_t(x)]));
                const double sww = double(int32_t(sq_[size_t(x) + n] - sq_[size_t(x)]));
                double var = N * sww - sw * sw;
                var = std::fabs(var) < 1e-6 ? 1e-6 : var;
                row[x] = (N * double(int32_t(cross_[size_t(x)])) - sw * s_) / (d_ * std::sqrt(var));
            }
            AddRow(top + k, -1);
        }
    }

private:
    void AddRow(int imageRow, int sign) {
        const uint8_t* g = grey_.data() + size_t(imageRow) * width_;
        for (int x = 0; x < width_; ++x) {
            const uint32_t v = g[x];
            if (sign > 0) {
                colSum_[size_t(x)] += v;
                colSq_[size_t(x)] += v * v;
            } else {
                colSum_[size_t(x)] -= v;
                colSq_[size_t(x)] -= v * v;
            }
        }
    }

    const std::vector<uint8_t>& grey_;
    int width_, n_;
    const std::vector<RunGroup>& groups_;
    double s_, d_;
    std::vector<uint32_t> prefix_, colSum_, colSq_;
    std::vector<uint64_t> sum_, sq_;
    std::vector<uint32_t> cross_, part_;
};

// Rows a worker scores at a time, and blocks in flight a worker.
constexpr int kScanBlock = 32;
constexpr int kScanAhead = 2;

}  // namespace

void CAuto2DData::DrawTriangleTemplate(int n, int orientation, std::vector<uint8_t>& tpl) {
    tpl.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    const int h = n / 2;
    auto set = [&](int row, int col) {
        if (row >= 0 && row < n && col >= 0 && col < n)
            tpl[static_cast<size_t>(row) * n + col] = 255;
    };
    switch (orientation) {
        case 0:  // base on the left edge, apex at the centre
        case 1:  // its mirror image, base on the right edge
            for (int i = 0; i < n; ++i) {
                const int count = i < h ? i + 1 : (i == h ? h + 1 : h + 1 - (i - h));
                for (int j = 0; j < count; ++j)
                    set(i, orientation == 0 ? j : n - 1 - j);
            }
            break;
        case 2:  // base on the bottom edge
            for (int k = 0; k <= n - 1 - h; ++k)
                for (int j = h - k; j <= h + k; ++j)
                    set(h + k, j);
            break;
        case 3:  // base on the top edge
            for (int k = 0; k <= h; ++k)
                for (int j = k; j <= 2 * h - k; ++j)
                    set(k, j);
            break;
        default:
            break;
    }
}

int CAuto2DData::FindPeakZone(int x, int y, const std::array<Peak, 5>& peaks) {
    for (int i = 0; i < 5; ++i) {
        const DibRect& z = peaks[static_cast<size_t>(i)].zone;
        if (z.left <= x && x < z.right && z.top <= y && y < z.bottom)
            return i;
    }
    return -1;
}

void CAuto2DData::NumberGroupSequentially(int v) {
    for (int i = 0; i < 5; ++i)
        points_[static_cast<size_t>(5 * v + i)].number = -(10 * v + 11 + i);
    UpdateViews();
}

void CAuto2DData::LabelGroup(int v) {
    if (GetPointCount() < 5 * v + 5)
        return;
    int numbers[5];
    for (int i = 0; i < 5; ++i) {
        const CPoint2D& p = points_[static_cast<size_t>(5 * v + i)];
        int cx = 1, cy = 1;
        for (int j = 0; j < 5; ++j) {
            const CPoint2D& q = points_[static_cast<size_t>(5 * v + j)];
            cx += q.x < p.x ? 1 : 0;
            cy += q.y < p.y ? 1 : 0;
        }
        int place = 0;  // 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5 centre
        if (cx <= 2 && cy <= 2)
            place = 1;
        else if (cx >= 4 && cy <= 2)
            place = 2;
        else if (cx <= 2 && cy >= 4)
            place = 3;
        else if (cx >= 4 && cy >= 4)
            place = 4;
        else if (cx == 3 && cy == 3)
            place = 5;
        numbers[i] = place == 0 ? 0 : -(10 * v + 10 + place);
    }
    bool distinct = true;
    for (int i = 0; i < 5 && distinct; ++i) {
        distinct = numbers[i] != 0;
        for (int j = 0; j < i && distinct; ++j)
            distinct = numbers[i] != numbers[j];
    }
    if (!distinct) {
        NumberGroupSequentially(v);
        return;
    }
    for (int i = 0; i < 5; ++i)
        points_[static_cast<size_t>(5 * v + i)].number = numbers[i];
}

bool CAuto2DData::AcceptProjection(const std::vector<CPoint2D>& projected) {
    const DibPoint size = image_.GetDimensions();
    AddProjectedTargets(size.x, size.y, projected);
    if (ValidShare() < kMinValidShare) {
        ShowMeasureMessage(kMsgContinuousInsufficient);
        return false;
    }
    RefineStandardMarks();
    if (!CheckMarkTemplates())
        return false;
    searchFrame_ = 1;
    FitViewToImage();
    MarkModified();
    UpdateViews();
    FlagClosePoints();
    return true;
}

namespace {

// The preconditions of every fitter: false after deleting all points with the message.
bool FitterReady(CAuto2DData& data, bool hasImage, const CMeasureProject* project) {
    unsigned message = 0;
    if (!hasImage)
        message = kMsgNoImageData;
    else if (!project)
        message = kMsgNoProject;
    else if (project->GetControlPoints().size() <= 3)
        message = kMsgControlPointsInsufficient;
    if (message == 0)
        return true;
    ShowMeasureMessage(message);
    data.DeleteAllPoints();
    return false;
}

}  // namespace

int CAuto2DData::FitFromGroup(int v) {
    if (!FitterReady(*this, HasImage(), project_))
        return 2;
    const DibPoint size = image_.GetDimensions();
    std::vector<CPoint2D> plane, projected;
    std::array<double, 9> a{};
    for (int round = 0; round < 2; ++round) {
        if (PointsToPlane(size.x, size.y, points_, plane) < 5) {
            MarkModified();
            UpdateViews();
            return 1;
        }
        if (!FitProjectiveFive(plane, a, 5 * v) || FoldsTheSheet(a) ||
            !ProjectControlPoints(a, projected))
            return 1;
        if (round == 0 && GroupResidual(size.x, size.y, projected, 5 * v) > 3.0)
            return 1;
    }
    coefficients_ = a;
    return AcceptProjection(projected) ? 0 : 2;
}

// Drops, one at a time, the point whose absence fits the rest best, until the mean
// residual is at most 8 pixels. `giveUp` runs on the failures that return 1: the two
// strategies differ only in what they leave behind then.
int CAuto2DData::EliminateWorstPoints(const std::function<void()>& giveUp) {
    const DibPoint size = image_.GetDimensions();
    for (;;) {
        std::vector<CPoint2D> plane, projected;
        std::array<double, 9> a{};
        double best = std::numeric_limits<double>::infinity();
        int bestNumber = 0;
        const size_t m = points_.size();
        for (size_t i = 0; i < m; ++i) {
            const CPoint2D out = points_.front();
            points_.erase(points_.begin());
            if (PointsToPlane(size.x, size.y, points_, plane) < 5) {
                DeleteAllPoints();
                MarkModified();
                UpdateViews();
                return 2;
            }
            if (!FitProjective(plane, a)) {
                giveUp();
                return 1;
            }
            if (!ProjectControlPoints(a, projected)) {
                DeleteAllPoints();
                return 2;
            }
            const double r = MeanResidual(size.x, size.y, projected);
            if (r <= best) {
                best = r;
                bestNumber = out.number;
            }
            points_.push_back(out);
        }
        RemovePointAt(IndexOfPoint(bestNumber));
        if (PointsToPlane(size.x, size.y, points_, plane) < 5 || !FitProjective(plane, a) ||
            !ProjectControlPoints(a, projected)) {
            giveUp();
            return 1;
        }
        if (MeanResidual(size.x, size.y, projected) <= 8.0 && !FoldsTheSheet(a)) {
            coefficients_ = a;
            return AcceptProjection(projected) ? 0 : 2;
        }
        if (points_.size() < 7) {
            giveUp();
            return 1;
        }
    }
}

int CAuto2DData::FitByElimination() {
    if (!FitterReady(*this, HasImage(), project_))
        return 2;
    const std::vector<CPoint2D> remembered = points_;
    return EliminateWorstPoints([&] { points_ = remembered; });
}

int CAuto2DData::FitByBestEight() {
    if (!FitterReady(*this, HasImage(), project_))
        return 2;
    while (points_.size() > 8) {
        size_t weakest = 0;
        for (size_t i = 1; i < points_.size(); ++i)
            if (points_[i].value < points_[weakest].value)
                weakest = i;
        points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(weakest));
    }
    return EliminateWorstPoints([&] { DeleteAllPoints(); });
}

int CAuto2DData::RecognizeSheet() {
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return 1;
    }
    if (!HasImage()) {
        ShowMeasureMessage(kMsgNoImageProcessing);
        return 1;
    }
    ChooseContrast();  // stretches the contrast first
    const DibPoint size = image_.GetDimensions();
    const int W = size.x, H = size.y;
    std::vector<uint8_t> grey(static_cast<size_t>(W) * static_cast<size_t>(H));
    if (!image_.GetRect(grey.data(), {0, 0, W, H}, kModeGrey)) {
        ShowMeasureMessage(kMsgNoImageProcessing);
        return 1;
    }
    ProgressStart(std::max(0, 12 * H - 168), MeasureText(kMsgRecognizing));
    int progress = 0;
    std::vector<uint8_t> tpl;
    for (const int n : {9, 15, 21}) {
        DeleteAllPoints();
        MarkModified();
        UpdateViews();
        const int h = n / 2;
        for (int v = 0; v < 4; ++v) {
            DrawTriangleTemplate(n, v, tpl);
            double s = 0.0, q = 0.0, d = 0.0;
            TemplateStatistics(tpl, n, s, q, d);
            std::array<Peak, 5> peaks{};
            const std::vector<RunGroup> groups = GroupRuns(TemplateRuns(tpl, n));
            // Threads score blocks of rows; the rows enter the peaks here in their order,
            // with progress and Cancel after each row.
            const int rows = std::max(0, H - 2 * h), L = W - n + 1;
            const int blocks = (rows + kScanBlock - 1) / kScanBlock;
            const int workers = WorkerThreads(blocks);
            const int ahead = kScanAhead * workers;
            std::vector<std::vector<double>> slots(
                size_t(std::min(ahead, std::max(blocks, 1))),
                std::vector<double>(size_t(kScanBlock) * size_t(std::max(L, 0))));
            std::vector<std::unique_ptr<RowScores>> scanners(static_cast<size_t>(workers));
            auto score = [&](int worker, int b) {
                auto& scanner = scanners[size_t(worker)];
                if (!scanner)
                    scanner = std::make_unique<RowScores>(grey, W, n, groups, s, d, kScanBlock);
                const int first = b * kScanBlock;
                scanner->Score(first, std::min(kScanBlock, rows - first),
                               slots[size_t(b) % slots.size()].data());
            };
            bool cancelled = false;
            auto take = [&](int b) {
                const double* scores = slots[size_t(b) % slots.size()].data();
                const int first = b * kScanBlock, count = std::min(kScanBlock, rows - first);
                for (int k = 0; k < count; ++k) {
                    const int y = first + k + h;
                    const double* row = scores + size_t(k) * L;
                    for (int x = h; x < W - h; ++x) {
                        const double r = row[x - h];
                        if (!(r > peaks[4].score))
                            continue;
                        const int j = FindPeakZone(x, y, peaks);
                        int q = 0;
                        while (q < 5 && !(r > peaks[static_cast<size_t>(q)].score))
                            ++q;
                        if (j >= 0 && j < q)
                            continue;  // inside the zone of a better peak
                        for (int m = j < 0 ? 4 : j; m > q; --m)
                            peaks[static_cast<size_t>(m)] = peaks[static_cast<size_t>(m - 1)];
                        peaks[static_cast<size_t>(q)] = {
                            r, x, y, {x - W / 40, y - H / 40, x + W / 40, y + H / 40}};
                    }
                    ProgressPos(++progress);
                    if (ProgressCancelled()) {
                        cancelled = true;
                        return false;
                    }
                }
                return true;
            };
            RunInOrder(blocks, workers, ahead, score, take);
            if (cancelled) {
                DeleteAllPoints();
                return 2;
            }
            for (int place = 0; place < 5; ++place) {
                const Peak& p = peaks[static_cast<size_t>(place)];
                if (!AddPoint(-(10 * v + 11 + place), p.x, p.y, kFlagValid, p.score)) {
                    ShowMeasureMessage(kMsgInvalidPointNumber);
                    return 1;
                }
            }
            LabelGroup(v);
            MarkModified();
            UpdateViews();
            const int fit = FitFromGroup(v);
            if (fit == 0) {
                ProgressPos(12 * H - 168);
                return 0;
            }
            if (fit == 2)
                return 1;
        }
        int fit = FitByElimination();
        if (fit == 1)
            fit = FitByBestEight();
        if (fit == 0) {
            ProgressPos(12 * H - 168);
            return 0;
        }
        if (fit == 2)
            return 1;
    }
    DeleteAllPoints();
    MarkModified();
    UpdateViews();
    ShowMeasureMessage(kMsgCannotRecognize);
    return 1;
}

}  // namespace lensfit
