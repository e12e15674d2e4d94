// Recognition of the calibration sheet without a click: the twenty triangular side marks
// are found by normalised cross-correlation with synthetic triangle templates, numbered
// by their relative position, and the sheet's projective transform is fitted from them
// with outlier elimination.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "calib/measure/auto2d_data.h"
#include "calib/measure/measure_messages.h"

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

// Prefix sums of the grey image's rows y0 .. y0 + n - 1 (each W + 1 entries, the first 0),
// kept as a ring so that moving one row down adds one row.
class RowPrefixRing {
public:
    RowPrefixRing(const std::vector<uint8_t>& grey, int width, int rows)
        : grey_(grey),
          width_(width),
          rows_(rows),
          sums_(static_cast<size_t>(rows) * (static_cast<size_t>(width) + 1), 0) {}

    void Fill(int imageRow, int slot) {
        uint32_t* p = sums_.data() + static_cast<size_t>(slot) * (width_ + 1);
        const uint8_t* g = grey_.data() + static_cast<size_t>(imageRow) * width_;
        p[0] = 0;
        for (int x = 0; x < width_; ++x)
            p[x + 1] = p[x] + g[x];
    }
    // Row i of the window whose first image row is `first`.
    const uint32_t* Row(int first, int i) const {
        return sums_.data() + static_cast<size_t>((first + i) % rows_) * (width_ + 1);
    }

private:
    const std::vector<uint8_t>& grey_;
    int width_, rows_;
    std::vector<uint32_t> sums_;
};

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
        const double N = double(n) * n;
        for (int v = 0; v < 4; ++v) {
            DrawTriangleTemplate(n, v, tpl);
            double s = 0.0, q = 0.0, d = 0.0;
            TemplateStatistics(tpl, n, s, q, d);
            std::array<Peak, 5> peaks{};
            const std::vector<TemplateRun> runs = TemplateRuns(tpl, n);
            RowPrefixRing prefix(grey, W, n);
            for (int i = 0; i + 1 < n && i < H; ++i)
                prefix.Fill(i, i);
            for (int y = h; y < H - h; ++y) {
                const uint8_t* top = grey.data() + static_cast<size_t>(y - h) * W;
                prefix.Fill(y + h, (y + h) % n);
                double sw = 0.0, sww = 0.0;
                for (int x = h; x < W - h; ++x) {
                    const int left = x - h;
                    if (x == h) {
                        sw = sww = 0.0;
                        for (int i = 0; i < n; ++i)
                            for (int j = 0; j < n; ++j) {
                                const double g = top[static_cast<size_t>(i) * W + left + j];
                                sw += g;
                                sww += g * g;
                            }
                    } else {
                        for (int i = 0; i < n; ++i) {
                            const double out = top[static_cast<size_t>(i) * W + left - 1];
                            const double in = top[static_cast<size_t>(i) * W + left + n - 1];
                            sw += in - out;
                            sww += in * in - out * out;
                        }
                    }
                    uint32_t cross = 0;
                    for (const TemplateRun& run : runs) {
                        const uint32_t* p = prefix.Row(y - h, run.row) + left;
                        cross += run.value * (p[run.end] - p[run.begin]);
                    }
                    double var = N * sww - sw * sw;
                    if (std::fabs(var) < 1e-6)
                        var = 1e-6;
                    const double r = (N * cross - sw * s) / (d * std::sqrt(var));
                    if (!(r > peaks[4].score))
                        continue;
                    const int j = FindPeakZone(x, y, peaks);
                    int k = 0;
                    while (k < 5 && !(r > peaks[static_cast<size_t>(k)].score))
                        ++k;
                    if (j >= 0 && j < k)
                        continue;  // inside the zone of a better peak
                    for (int m = j < 0 ? 4 : j; m > k; --m)
                        peaks[static_cast<size_t>(m)] = peaks[static_cast<size_t>(m - 1)];
                    peaks[static_cast<size_t>(k)] = {
                        r, x, y, {x - W / 40, y - H / 40, x + W / 40, y + H / 40}};
                }
                ProgressPos(++progress);
                if (ProgressCancelled()) {
                    DeleteAllPoints();
                    return 2;
                }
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
