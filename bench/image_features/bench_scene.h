// A 6000 x 4000 grey test scene for the feature benchmarks: a shaded background with
// rectangles, discs and bars of random grey values, softened edges and sensor noise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace bench_scene {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Pixels are stored row by row from y = 0 with no padding, so pixel (x, y) sits at y * width + x.
inline std::vector<uint8_t> MakeScene(int width = kWidth, int height = kHeight) {
    std::vector<uint8_t> img(static_cast<size_t>(width) * height);
    // Integer division steps the shade from 60 at the first pixel to 60 + 59 + 39 = 158 at the
    // last, within a byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(60 + 60 * x / width + 40 * y / height);
    // The fixed seed repeats the scene on every run; adding or reordering draws changes all later
    // shapes and the noise.
    std::mt19937 rng(20240611u);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 3000; ++n) {
        const int kind = uniform(0, 2);
        const int cx = uniform(0, width - 1), cy = uniform(0, height - 1);
        const int size = uniform(8, 120);
        const uint8_t grey = static_cast<uint8_t>(uniform(0, 255));
        const int x0 = std::max(cx - size, 0), x1 = std::min(cx + size, width - 1);
        // Bars keep the full width but a sixth of the height: size 120 gives up to 241 columns by
        // 41 rows.
        const int y0 = std::max(cy - (kind == 2 ? size / 6 : size), 0);
        const int y1 = std::min(cy + (kind == 2 ? size / 6 : size), height - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const long dx = x - cx, dy = y - cy;
                // Only discs drop their corners; later shapes paint over earlier ones.
                if (kind == 1 && dx * dx + dy * dy > static_cast<long>(size) * size)
                    continue;
                img[static_cast<size_t>(y) * width + x] = grey;
            }
    }
    // Soften the edges (3 x 3 box) and add noise.
    std::vector<uint8_t> copy = img;
    std::normal_distribution<float> noise(0.0f, 3.0f);
    // Sums come from the copy, so softened pixels never feed their neighbours; the outermost
    // pixels stay as drawn because their window would leave the image.
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            int s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += copy[static_cast<size_t>(y + dy) * width + x + dx];
            // Adding 4 rounds to nearest: a sum of 1328 gives 148, not 147.
            int v = (s + 4) / 9 + static_cast<int>(noise(rng));
            img[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return img;
}

// Built on the first call, so call it before timing starts.
inline const std::vector<uint8_t>& Scene() {
    static const std::vector<uint8_t> scene = MakeScene();
    return scene;
}

}  // namespace bench_scene
