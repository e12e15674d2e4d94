// Rendering, blurring and noising the generated grey images the analysis tests measure.
#include "image/features/tests/synthetic_images.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace synth {

// Tests samples x samples points at the centres of equal subcells and mixes the two greys by the
// share that lies inside. The shape function receives continuous coordinates, not pixel indices.
Image Render(int width, int height, const std::function<bool(double, double)>& inside, uint8_t bg,
             uint8_t fg, int samples) {
    Image image(width, height, bg);
    const double step = 1.0 / samples;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            int hits = 0;
            for (int si = 0; si < samples; ++si)
                for (int sj = 0; sj < samples; ++sj)
                    hits += inside(j + (sj + 0.5) * step, i + (si + 0.5) * step);
            double cover = static_cast<double>(hits) / (samples * samples);
            // The difference is a signed int, so a shape darker than its background works too.
            // With bg 40, fg 200, 8 samples and an edge at x = 48.3, pixel 48 has 6 of 8 sample
            // columns inside and becomes 40 + 0.75 * 160 = 160.
            image.at(j, i) = static_cast<uint8_t>(std::lround(bg + cover * (fg - bg)));
        }
    return image;
}

// Uses 16 x 16 samples, finer than the default of Render, so the rim of the disc follows its true
// area closely.
Image Disc(int width, int height, double cx, double cy, double radius, uint8_t bg, uint8_t fg) {
    return Render(
        width, height,
        [=](double x, double y) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
        },
        bg, fg, 16);
}

void AddNoise(Image& image, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    // Rounds and clamps before the cast; otherwise a value such as 258 would wrap round to 2.
    for (uint8_t& p : image.pixels)
        p = static_cast<uint8_t>(std::clamp<long>(std::lround(p + noise(rng)), 0, 255));
}

void Blur(Image& image, int radius) {
    // The sums must read unblurred pixels, while the image is overwritten in the same loop.
    Image copy = image;
    const int n = 2 * radius + 1;
    for (int i = 0; i < image.height; ++i)
        for (int j = 0; j < image.width; ++j) {
            int sum = 0;
            for (int di = -radius; di <= radius; ++di)
                for (int dj = -radius; dj <= radius; ++dj) {
                    int x = std::clamp(j + dj, 0, image.width - 1);
                    int y = std::clamp(i + di, 0, image.height - 1);
                    sum += copy.at(x, y);
                }
            // Adding half the divisor rounds to nearest: for radius 1 it is (sum + 4) / 9.
            image.at(j, i) = static_cast<uint8_t>((sum + n * n / 2) / (n * n));
        }
}

Image Enlarge(const Image& image, int factor) {
    Image big(image.width * factor, image.height * factor);
    for (int i = 0; i < big.height; ++i)
        for (int j = 0; j < big.width; ++j)
            big.at(j, i) = image.at(j / factor, i / factor);
    return big;
}

Image TJunctionWithSpecks() {
    Image img = Render(
        96, 80, [](double x, double) { return x >= 48.3; }, 40, 200);
    // Starts at column 49, so column 48 keeps its partial grey from the edge at 48.3.
    for (int y = 40; y < 80; ++y)
        for (int x = 49; x < 96; ++x)
            img.at(x, y) = 120;
    for (auto [sx, sy] : {std::pair{12, 12}, {20, 60}, {30, 30}, {70, 20}})
        for (int y = sy; y < sy + 4; ++y)
            for (int x = sx; x < sx + 4; ++x)
                img.at(x, y) = static_cast<uint8_t>(img.at(x, y) + 12);
    // The blur comes last so that it softens the specks and the added grey step as well.
    Blur(img, 1);
    return img;
}

}  // namespace synth
