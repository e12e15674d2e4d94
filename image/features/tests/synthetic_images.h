// Generated grey images with known geometry for the analysis tests. A pixel (j, i)
// covers the square [j, j+1) x [i, i+1); shapes are anti-aliased by supersampling, so an
// edge at a fractional position shows as a partial grey value.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace synth {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Image() = default;
    Image(int w, int h, uint8_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t* data() { return pixels.data(); }
    const uint8_t* data() const { return pixels.data(); }
};

// Background bg, foreground fg where inside(x, y) holds (continuous coordinates), with
// samples x samples subsamples a pixel.
Image Render(int width, int height, const std::function<bool(double, double)>& inside, uint8_t bg,
             uint8_t fg, int samples = 8);

// A disc of the given centre and radius.
Image Disc(int width, int height, double cx, double cy, double radius, uint8_t bg, uint8_t fg);

// Adds Gaussian noise of the given standard deviation (values clamped to 0..255).
void AddNoise(Image& image, double sigma, unsigned seed);

// Box blur of the given radius (edge pixels replicated), to soften edges.
void Blur(Image& image, int radius);

// Repeats every pixel factor x factor times.
Image Enlarge(const Image& image, int factor);

// A vertical step edge whose lower right half is a third grey (a T junction), with four
// small brighter specks, lightly blurred.
Image TJunctionWithSpecks();

}  // namespace synth
