// Overlap order and gain/offset colour adjustment of the photographs of an ortho image.
#include <algorithm>
#include <cmath>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/text.h"
#include "surface/ortho_image.h"
#include "surface/ortho_texts.h"

namespace {

// Stores the bare mask bytes with no header, so a reader has to know the cell count. Close stands
// inside the try because it can fail as well; either failure abandons the file.
bool WriteMask(const std::string& path, const std::vector<uint8_t>& mask) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite |
                             platform::open_flags::kBinary))
        return false;
    try {
        file.Write(mask.data(), mask.size());
        file.Close();
    } catch (const platform::FileException&) {
        file.Abort();
        return false;
    }
    return true;
}

// The caller sizes mask to the expected cell count beforehand; a file of any other length is
// refused.
bool ReadMask(const std::string& path, std::vector<uint8_t>& mask) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return false;
    try {
        return file.GetLength() == mask.size() &&
               file.Read(mask.data(), mask.size()) == mask.size();
    } catch (const platform::FileException&) {
        return false;
    }
}

// Pure black and pure white count as no picture. In 24 bit all three channels must agree, so (0,
// 0, 255) is picture content. Here bpp means bytes per pixel.
bool IsEmptyPixel(const uint8_t* p, int bpp) {
    if (bpp == 1)
        return p[0] == 0 || p[0] == 255;
    return (p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 255 && p[1] == 255 && p[2] == 255);
}

}  // namespace

// Starts with the reference and keeps adding the photograph that shares the most cells with the
// area covered so far. With covered cells 1100 and masks A = 0110 and B = 0011, A comes first with
// one common cell; covered becomes 1110, and then B shares one too. A false return may leave order
// partly filled.
bool COrthoImage::GreedyOverlapOrder(
    int reference, const std::vector<int>& selected,
    const std::function<bool(int, std::vector<uint8_t>&)>& readMask, std::vector<int>& order,
    const std::function<bool()>& step) {
    order.clear();
    std::vector<uint8_t> covered;
    if (!readMask(reference, covered))
        return false;
    order.push_back(reference);
    auto inOrder = [&](int k) { return std::find(order.begin(), order.end(), k) != order.end(); };
    std::vector<uint8_t> mask;
    for (size_t round = 0; round < selected.size() && order.size() < selected.size(); ++round) {
        if (step && !step())
            return false;
        int best = -1;
        size_t bestCommon = 0;
        for (const int k : selected) {
            // Masks are read again in each round, which keeps just one candidate in memory. An
            // unreadable or wrongly sized mask takes no part in the choice, but its photograph is
            // still appended at the end.
            if (inOrder(k) || !readMask(k, mask) || mask.size() != covered.size())
                continue;
            size_t common = 0;
            for (size_t c = 0; c < mask.size(); ++c)
                common += (mask[c] && covered[c]) ? 1 : 0;
            // Strictly more: ties keep the lower index, which the ascending walk met first.
            if (common > bestCommon) {
                bestCommon = common;
                best = k;
            }
        }
        // No remaining photograph touches the covered area; the rest follow in their selection
        // order.
        if (best < 0)
            break;
        order.push_back(best);
        // The buffer holds the last candidate read, not necessarily the best one, so the winner is
        // loaded again before it is merged.
        readMask(best, mask);
        for (size_t c = 0; c < mask.size() && c < covered.size(); ++c)
            covered[c] = static_cast<uint8_t>(covered[c] | mask[c]);
    }
    for (const int k : selected)
        if (!inOrder(k))
            order.push_back(k);
    return true;
}

// Works on a coarse grid over the ortho area: ground heights from the TIN first, then one mask per
// selected photograph showing the cells it sees, and finally the greedy order into imageOrder. The
// reference must itself be selected, since otherwise it has no mask file and the ordering returns
// false.
bool COrthoImage::OrderImagesByOverlap(int reference, int outside) {
    if (tin == nullptr || tin->triangles.GetSize() == 0)
        return FailWith(ortho_text::kTinNotCreated);
    const int w = Width(), h = Height();
    // The shorter side gets 256 cells: a 4096 x 2048 image gives u = 8 and a grid of 512 x 256.
    const double u = std::min(w, h) / 256.0;
    const int gw = static_cast<int>(w / u), gh = static_cast<int>(h / u);
    if (gw <= 0 || gh <= 0)
        return false;
    const size_t cells = static_cast<size_t>(gw) * static_cast<size_t>(gh);
    const double dx = (xmax - xmin) / gw, dy = (ymax - ymin) / gh;
    DeleteTempFiles();
    const int n = static_cast<int>(orientation->images.size());
    std::vector<float> heights(cells, kNoHeight);
    std::vector<uint8_t> mask(cells, 0);

    auto insideArea = [&](double x, double y) {
        return area == nullptr || area->ContainsPoint(x, y);
    };
    int position = 0;
    if (progress != nullptr) {
        progress->SetStatus(ortho_text::Load(ortho_text::kAnalyzingOverlap));
        // One step for each mask and one for each ordering round, plus the grid rows when the
        // outside is filled.
        progress->SetRange(0, 2 * n + (outside ? gh : 0));
    }
    const int triangles = tin->triangles.GetSize();
    for (int t = 0; t < triangles; ++t) {
        if (Cancelled())
            return false;
        double tx0, tx1, ty0, ty1, tz0, tz1;
        if (!tin->GetTriangleExtent(t, tx0, tx1, ty0, ty1, tz0, tz1))
            continue;
        if (tx1 < xmin || tx0 > xmax || ty1 < ymin || ty0 > ymax)
            continue;
        // NaN is sorted out first because converting it to int is undefined; other values are
        // clamped into the grid.
        auto cell = [](double v, int limit) {
            return std::isnan(v)
                       ? 0
                       : static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit - 1)));
        };
        // Adding 0.5 rounds to the grid nodes within the triangle's extent: 3.6 to 7.2 gives nodes
        // 4 to 7. Row 0 lies at ymax, so the upper edge ty1 yields the first row.
        const int i0 = cell((tx0 - xmin) / dx + 0.5, gw), i1 = cell((tx1 - xmin) / dx + 0.5, gw);
        const int j0 = cell((ymax - ty1) / dy + 0.5, gh), j1 = cell((ymax - ty0) / dy + 0.5, gh);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const double x = xmin + i * dx, y = ymax - j * dy;
                double z;
                if (insideArea(x, y) && tin->IsInsideTriangleEitherWay(t, x, y) &&
                    tin->GetPlaneHeight(t, x, y, z)) {
                    float& cellHeight = heights[static_cast<size_t>(j) * gw + i];
                    // Where triangles overlap, the highest surface counts. This relies on
                    // kNoHeight lying below real heights.
                    cellHeight = std::max(cellHeight, static_cast<float>(z));
                }
            }
    }
    if (outside) {
        for (int j = 0; j < gh; ++j) {
            SetPos(++position);
            if (Cancelled())
                return false;
            for (int i = 0; i < gw; ++i) {
                float& cellHeight = heights[static_cast<size_t>(j) * gw + i];
                const double x = xmin + i * dx, y = ymax - j * dy;
                // Only cells that no triangle filled, and that lie inside the area, borrow the
                // height of the nearest point on the TIN's border.
                if (cellHeight != kNoHeight || !insideArea(x, y))
                    continue;
                double px, py, pz, d;
                if (tin->NearestBorderPoint(x, y, px, py, pz, d))
                    cellHeight = static_cast<float>(pz);
            }
        }
    }

    std::vector<int> selected;
    // Indexed by image number; the entry of an unselected image stays empty, which readMask below
    // takes as having no mask.
    std::vector<std::string> maskFiles(n);
    for (int k = 0; k < n; ++k) {
        if (!IsImageSelected(k))
            continue;
        SetPos(++position);
        if (Cancelled())
            return false;
        selected.push_back(k);
        std::fill(mask.begin(), mask.end(), 0);
        for (int j = 0; j < gh; ++j)
            for (int i = 0; i < gw; ++i) {
                const size_t c = static_cast<size_t>(j) * gw + i;
                CXYZ photo;
                if (heights[c] != kNoHeight &&
                    ProjectToImage(k, xmin + i * dx, ymax - j * dy, heights[c], photo))
                    mask[c] = 1;
            }
        maskFiles[k] = WorkFolder() + platform::Format("DI%d.lap", k);
        overlapFiles.push_back(maskFiles[k]);
        WriteMask(maskFiles[k], mask);
    }
    auto readMask = [&](int k, std::vector<uint8_t>& out) {
        if (k < 0 || k >= n || maskFiles[k].empty())
            return false;
        out.assign(cells, 0);
        return ReadMask(maskFiles[k], out);
    };
    auto step = [&]() {
        SetPos(++position);
        return !Cancelled();
    };
    return GreedyOverlapOrder(reference, selected, readMask, imageOrder, step);
}

// Walks the pixels where both the tiled photograph and this composite have content, and adds up
// either values or squared deviations. The deviation pass reads the means from stats, so the mean
// pass must run first on the same stats.
bool COrthoImage::OverlapPass(COrthoOverlapStats& stats, bool deviations) {
    const bool colour = GetBitCount() == 24;
    const int bpp = colour ? 3 : 1;
    const int w = Width(), h = Height();
    double sum[3] = {0, 0, 0}, photoSum[3] = {0, 0, 0};
    long long count = 0;
    for (int tile = 0; tile < tileCount; ++tile) {
        // A single tile is expected in tileImage already; with several, each is loaded in turn,
        // and one that cannot be read is left out of the statistics.
        if (tileCount > 1 && !ReadTileBmp(tileImageFiles[tile], tileImage))
            continue;
        const int c0 = (tile % tileColumns) * tileWidth, r0 = (tile / tileColumns) * tileHeight;
        const int cols = std::min(tileWidth, w - c0), rows = std::min(tileHeight, h - r0);
        for (int row = 0; row < rows; ++row) {
            // Row 0 here is the top, while stored rows count from the bottom: in a composite 100
            // rows high, the top row is stored row 99. The tile is flipped by its full tileHeight
            // even where the image border cuts it short.
            const uint8_t* in = tileImage.GetStoredRow(tileHeight - 1 - row);
            const uint8_t* out = GetStoredRow(h - 1 - (r0 + row));
            if (in == nullptr || out == nullptr)
                continue;
            for (int column = 0; column < cols; ++column) {
                const uint8_t* p = in + static_cast<size_t>(column) * bpp;
                const uint8_t* q = out + static_cast<size_t>(c0 + column) * bpp;
                if (IsEmptyPixel(p, bpp) || IsEmptyPixel(q, bpp))
                    continue;
                ++count;
                for (int c = 0; c < bpp; ++c) {
                    if (deviations) {
                        const double a = q[c] - stats.compositeMean[c];
                        const double b = p[c] - stats.photoMean[c];
                        sum[c] += a * a;
                        photoSum[c] += b * b;
                    } else {
                        sum[c] += q[c];
                        photoSum[c] += p[c];
                    }
                }
            }
        }
    }
    // The reported count is capped at the int maximum, while the divisions below use the full
    // count.
    stats.count = static_cast<int>(std::min<long long>(count, 2147483647));
    // Without common pixels the means and deviations in stats keep their earlier values.
    if (count == 0)
        return false;
    for (int c = 0; c < bpp; ++c) {
        if (deviations) {
            // Divides by the count itself, not by one less: values 10 and 20 with mean 15 give a
            // deviation of 5.
            stats.compositeDeviation[c] = std::sqrt(sum[c] / count);
            stats.photoDeviation[c] = std::sqrt(photoSum[c] / count);
        } else {
            stats.compositeMean[c] = sum[c] / count;
            stats.photoMean[c] = photoSum[c] / count;
        }
    }
    return true;
}

bool COrthoImage::ComputeOverlapMeans(COrthoOverlapStats& stats) {
    return OverlapPass(stats, false);
}

bool COrthoImage::ComputeOverlapDeviations(COrthoOverlapStats& stats) {
    return OverlapPass(stats, true);
}

// Finds the line that gives the photograph the composite's mean and spread, and needs both overlap
// passes done. Photograph mean 100 and deviation 20 against composite mean 120 and deviation 30
// give gain 1.5 and offset 120 - 150 = -30, so 100 maps to 120.
void COrthoImage::ComputeGainOffset(bool colour, COrthoOverlapStats& stats) {
    for (int c = 0; c < (colour ? 3 : 1); ++c) {
        const double pd = stats.photoDeviation[c], cd = stats.compositeDeviation[c];
        // A flat photograph has no contrast to scale; it is only shifted onto the mean.
        stats.gain[c] = pd > 0 ? cd / pd : 1.0;
        stats.offset[c] = stats.compositeMean[c] - stats.gain[c] * stats.photoMean[c];
    }
}
