// The stereo window as a user reaches it on the demonstration model: the orientation screen
// opens the photographs and calculates the orientation, Orientation > Stereo Screen opens the
// first pair in its two views, the mouse moves the mark over the left view and the wheel
// changes the parallax, which the status bar's 3D readout follows. The pair's epipolar images
// hold each detail of the scene on the same row in both.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// A grey picture read from an uncompressed BMP of 8 (palette), 24 or 32 bits, top row first;
// empty when the file is not one. The journey's own reader, sharing nothing with the writer.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<double> grey;
    double at(int x, int y) const { return grey[size_t(y) * width + x]; }
};
GreyPicture ReadBmpGrey(const std::string& path) {
    const std::string b = journeys::ReadFile(path);
    const auto u32 = [&](size_t at) {
        return at + 4 <= b.size() ? std::uint32_t(std::uint8_t(b[at])) |
                                        std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
                                        std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
                                        std::uint32_t(std::uint8_t(b[at + 3])) << 24
                                  : 0u;
    };
    GreyPicture p;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return p;
    const std::uint32_t offset = u32(10), header = u32(14);
    const std::int32_t width = std::int32_t(u32(18)), height = std::int32_t(u32(22));
    const int bits = std::uint8_t(b[28]) | std::uint8_t(b[29]) << 8;
    if (u32(30) != 0 || width <= 0 || width > 20000 || height == 0 || std::abs(height) > 20000 ||
        (bits != 8 && bits != 24 && bits != 32))
        return p;
    const size_t stride = (size_t(width) * bits / 8 + 3) / 4 * 4;
    const int rows = std::abs(height);
    if (offset + stride * rows > b.size())
        return p;
    p.width = width;
    p.height = rows;
    p.grey.resize(size_t(width) * rows);
    for (int y = 0; y < rows; ++y) {
        const size_t row = offset + stride * size_t(height > 0 ? rows - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const auto byte = [&](size_t at) { return double(std::uint8_t(b[at])); };
            double v = 0;
            if (bits == 8) {
                const size_t entry = 14 + header + 4 * size_t(std::uint8_t(b[row + x]));
                v = entry + 3 <= offset ? (byte(entry) + byte(entry + 1) + byte(entry + 2)) / 3 : 0;
            } else {
                const size_t at = row + size_t(x) * (bits / 8);
                v = (byte(at) + byte(at + 1) + byte(at + 2)) / 3;
            }
            p.grey[size_t(y) * width + x] = v;
        }
    }
    return p;
}

// The rows between the two pictures of an epipolar pair: for textured patches of the left
// picture on a grid, the best match of normalised cross-correlation in the right one within
// a few rows of its own, the row offset refined to a part of a pixel. The bricks repeat along
// the rows, so the columns are searched first along the whole row, then again within 30
// pixels of the median shift of those first matches. The offsets of matches better than 0.9
// that fall off clearly two rows away.
std::vector<double> RowOffsets(const GreyPicture& left, const GreyPicture& right) {
    constexpr int kHalf = 6, kSearch = 4, kNear = 30;
    const auto ncc = [&](int lx, int ly, int rx, int ry) {
        double sl = 0, sr = 0, sll = 0, srr = 0, slr = 0;
        const int n = (2 * kHalf + 1) * (2 * kHalf + 1);
        for (int dy = -kHalf; dy <= kHalf; ++dy)
            for (int dx = -kHalf; dx <= kHalf; ++dx) {
                const double a = left.at(lx + dx, ly + dy), c = right.at(rx + dx, ry + dy);
                sl += a, sr += c, sll += a * a, srr += c * c, slr += a * c;
            }
        const double vl = sll - sl * sl / n, vr = srr - sr * sr / n;
        return vl > 1e-9 && vr > 1e-9 ? (slr - sl * sr / n) / std::sqrt(vl * vr) : -1.0;
    };
    struct Patch {
        int x, y;
    };
    std::vector<Patch> patches;
    const int margin = kHalf + kSearch + 1;
    for (int ly = margin; ly < left.height - margin; ly += 12)
        for (int lx = kHalf; lx < left.width - kHalf; lx += 12) {
            double mean = 0, sq = 0;
            for (int dy = -kHalf; dy <= kHalf; ++dy)
                for (int dx = -kHalf; dx <= kHalf; ++dx) {
                    mean += left.at(lx + dx, ly + dy);
                    sq += left.at(lx + dx, ly + dy) * left.at(lx + dx, ly + dy);
                }
            const int n = (2 * kHalf + 1) * (2 * kHalf + 1);
            if (sq / n - (mean / n) * (mean / n) >= 200.0)  // textured enough to match
                patches.push_back({lx, ly});
        }
    // The best match of a patch with columns from..to; false when none is good or it lies on
    // the edge of the rows searched.
    const auto match = [&](const Patch& p, int from, int to, int& x, double& dy) {
        double best = -2;
        int bestY = 0;
        for (int ry = p.y - kSearch; ry <= p.y + kSearch; ++ry)
            for (int rx = std::max(kHalf, from); rx <= std::min(right.width - kHalf - 1, to); ++rx)
                if (const double c = ncc(p.x, p.y, rx, ry); c > best)
                    best = c, x = rx, bestY = ry;
        if (best < 0.9 || bestY == p.y - kSearch || bestY == p.y + kSearch)
            return false;
        // A detail drawn along the columns (a joint, a brick's end) matches any row as well;
        // only those whose match falls off two rows away tell the row.
        if (best - std::max(ncc(p.x, p.y, x, bestY - 2), ncc(p.x, p.y, x, bestY + 2)) < 0.2)
            return false;
        const double up = ncc(p.x, p.y, x, bestY - 1), down = ncc(p.x, p.y, x, bestY + 1);
        const double curve = up - 2 * best + down;
        dy = bestY - p.y + (curve < 0 ? 0.5 * (up - down) / curve : 0.0);
        return true;
    };
    std::vector<int> shifts;
    for (const Patch& p : patches) {
        int x = 0;
        double dy = 0;
        if (match(p, 0, right.width, x, dy))
            shifts.push_back(x - p.x);
    }
    std::vector<double> offsets;
    if (shifts.empty())
        return offsets;
    std::sort(shifts.begin(), shifts.end());
    const int shift = shifts[shifts.size() / 2];
    for (const Patch& p : patches) {
        int x = 0;
        double dy = 0;
        if (match(p, p.x + shift - kNear, p.x + shift + kNear, x, dy))
            offsets.push_back(dy);
    }
    return offsets;
}

class StereoJourney : public Journey {
protected:
    // A project that lists a copy of the demonstration model, so that the stereo model the
    // pair writes stays out of the source tree.
    std::string MakeProject() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
    }
    bool WaitForChange(const journeys::Image& before, int x, int y, int w, int h, long pixels,
                       std::chrono::milliseconds deadline) {
        return screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return shot.Crop(x, y, w, h).CountDifferent(before) > pixels;
            },
            deadline);
    }
    std::string model_;
};

TEST_F(StereoJourney, OpenAPairMoveTheMarkAndTurnTheParallax) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(screen().WaitForWindow("Monument", 30s)) << "the model did not open";
    screen().Focus(*main);

    // The orientation screen, its photographs and the orientation of the cameras.
    const journeys::Image before = screen().Capture();
    screen().MoveTo(main->width / 2, main->height / 2);
    screen().Key("F7");
    ASSERT_TRUE(
        WaitForChange(before.Crop(0, 0, main->width, 120), 0, 0, main->width, 120, 200, 10s))
        << "F7 did not change the screen";
    // Orientation > Open Image.
    ASSERT_TRUE(screen().ChooseFromMenu(
        "o", "o", [&] { return std::filesystem::exists(model_ + "Pyramid/~img_1.1.tmp"); }, 90s))
        << "the photographs did not open";
    screen().Click(main->width * 3 / 4, 250);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("c");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(model_ + "BundleResult.txt"); }, 60s))
        << "Calculate Orientation wrote no result";
    // The orientation's result sheet comes up over the views: it is closed (Esc, else its
    // Close button at the bottom right).
    if (auto sheet = screen().WaitForWindow("Orientation Result", 10s)) {
        screen().Focus(*sheet);
        screen().Key("Escape");
        if (!screen().WaitForNoWindow("Orientation Result", 3s))
            screen().Click(sheet->x + sheet->width - 86, sheet->y + sheet->height - 34);
        EXPECT_TRUE(screen().WaitForNoWindow("Orientation Result", 5s))
            << "the result sheet stayed open";
        screen().Focus(*main);
    }

    // Orientation > Stereo Screen: the first pair's epipolar images are made and shown.
    const journeys::Image oriented = Shot("oriented");
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("e");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string pair = model_ + "img_1_img_2/";
            return (std::filesystem::exists(pair + "L0.bmp") &&
                    std::filesystem::exists(pair + "R0.bmp")) ||
                   (std::filesystem::exists(pair + "L1.bmp") &&
                    std::filesystem::exists(pair + "R1.bmp"));
        },
        60s))
        << "the pair's epipolar images were not made";
    ASSERT_TRUE(screen().WaitForWindow("Stereo ( img_1 - img_2 )", 30s))
        << "the stereo window did not open";
    // The epipolar pair: what the left picture shows, the right shows on the same row.
    {
        const std::string pair = model_ + "img_1_img_2/";
        const bool first = std::filesystem::exists(pair + "L0.bmp");
        const GreyPicture left = ReadBmpGrey(pair + (first ? "L0.bmp" : "L1.bmp"));
        const GreyPicture right = ReadBmpGrey(pair + (first ? "R0.bmp" : "R1.bmp"));
        ASSERT_GT(left.width, 40) << "the left epipolar image cannot be read";
        ASSERT_GT(right.width, 40) << "the right epipolar image cannot be read";
        std::vector<double> offsets = RowOffsets(left, right);
        ASSERT_GE(offsets.size(), 10u) << "too few details matched between the pictures";
        std::sort(offsets.begin(), offsets.end());
        std::string listed;
        for (double d : offsets)
            listed += " " + std::to_string(d).substr(0, 5);
        // Bricks and joints repeat every row or two, so some details match a row or two off;
        // the same row is the one most of them agree on, and the median.
        int counts[7] = {};
        for (double d : offsets)
            if (const long k = std::lround(d); k >= -3 && k <= 3 && std::fabs(d - k) < 0.3)
                ++counts[k + 3];
        const double median = offsets[offsets.size() / 2];
        EXPECT_LT(std::fabs(median), 0.25) << "the rows of the pair differ:" << listed;
        for (int k = -3; k <= 3; ++k) {
            if (k == 0)
                continue;
            EXPECT_GT(counts[3], counts[k + 3])
                << "more details " << k << " rows off than on the same row:" << listed;
        }
    }
    // Both columns show their picture (not the black of an empty view).
    const int top = 140, height = 300, half = (main->width - 210) / 2;
    const auto shows = [&](const journeys::Image& shot, int x) {
        return 1.0 - shot.Crop(x, top, half - 20, height).ShareOf({0, 0, 0}, 10) > 0.5;
    };
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) { return shows(shot, 215) && shows(shot, 215 + half); },
        20s))
        << "the two views do not show the pair";
    const journeys::Image opened = Shot("pair opened");

    // The mark follows the mouse over the left view; the readout shows its ground point.
    const int barY = main->height - 24;
    const journeys::Image bar = opened.Crop(0, barY, main->width / 2, 24);
    screen().MoveTo(215 + half / 2, top + 120);
    screen().MoveTo(215 + half / 2 + 10, top + 130);
    EXPECT_TRUE(WaitForChange(bar, 0, barY, main->width / 2, 24, 20, 10s))
        << "the readout did not follow the mark";
    const journeys::Image moved = Shot("mark moved");
    // Ten notches toward the user with Ctrl: the right mark moves, the height changes.
    const journeys::Image readout = moved.Crop(0, barY, main->width / 2, 24);
    screen().KeyDown("Control_L");
    screen().Wheel(215 + half / 2 + 10, top + 130, -3);
    screen().KeyUp("Control_L");
    EXPECT_TRUE(WaitForChange(readout, 0, barY, main->width / 2, 24, 20, 10s))
        << "the wheel did not change the readout";
    EXPECT_TRUE(
        WaitForChange(moved.Crop(215 + half, top, half, 400), 215 + half, top, half, 400, 20, 10s))
        << "the right mark did not move";
    Shot("parallax changed");
}

}  // namespace
