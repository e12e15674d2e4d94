/*
 * Smooths grey images and processes 0/255 masks: shrinking or growing them by a pixel, numbering
 * their regions and measuring a region's extent. LabelRegions scans its copy of the mask in raster
 * order and hands each 255 pixel it still finds to FloodFillValue, which turns the whole region
 * into the label, so the scan starts each region once. FindValueBoundingBox can then be given a
 * label. Erode8 and Dilate8 are the same neighbour test in Morph8 with different probe values.
 */
#include "image/features/image_operators.h"
#include "image/features/pixel_index.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

int CGaussFilter::Smooth(uint8_t* image, int width, int height, double sigma) {
    if (image == nullptr || width <= 0 || height <= 0 || !(sigma > 0.0))
        return 0;
    const double extent = std::ceil(2.5 * sigma);
    // Tested while still a double, because converting a value beyond the int range is undefined.
    // Sigma 1.0 gives an extent of 3, so n is 7 and half is 3.
    if (extent > 10000.0)
        return 0;
    const int n = static_cast<int>(extent) * 2 + 1;
    const int half = n / 2;
    size_ = n;
    width_ = width;
    height_ = height;
    sigma_ = sigma;
    std::vector<double> kernel;
    std::vector<uint8_t> copy;
    try {
        kernel.resize(static_cast<size_t>(n) * n);
        // The results go back into image while later sums still need unsmoothed neighbours, so
        // these are read from a copy.
        copy.assign(image, image + static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const double norm = 6.2831852 * sigma * sigma;
    for (int i = -half; i <= half; ++i)
        for (int j = -half; j <= half; ++j)
            kernel[PixelIndex(j + half, i + half, n)] =
                std::exp(-(i * i + j * j) / (2.0 * sigma * sigma)) / norm;

    // If width or height is below n, the kernel fits nowhere: the body does not run and the result
    // is still 1.
    for (int y = half; y < height - half; ++y) {
        for (int x = half; x < width - half; ++x) {
            double sum = 0.0;
            const double* k = kernel.data();
            for (int i = -half; i <= half; ++i) {
                const uint8_t* row = copy.data() + PixelIndex(x - half, y + i, width);
                for (int j = 0; j < n; ++j)
                    sum += row[j] * *k++;
            }
            // The weights are not rescaled to total 1. Sigma 0.3 gives a centre weight of about
            // 1.77, so a pixel of 200 sums past 255 and would wrap in the byte without the clamp.
            uint8_t v;
            if (sum < 0.0)
                v = 0;
            else if (sum > 255.0)
                v = 255;
            else
                v = static_cast<uint8_t>(static_cast<int>(sum + 0.5));
            image[PixelIndex(x, y, width)] = v;
        }
    }
    return 1;
}

void FloodFillValue(uint8_t* image, int width, int height, int x, int y, uint8_t value) {
    if (image == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return;
    image[PixelIndex(x, y, width)] = value;
    // With 255 as the value, a filled pixel would still look unfilled and be queued again without
    // end.
    if (value == 255)
        return;
    // Repeated raster passes end in the 255 pixels 8-connected to any pixel of the value;
    // a breadth-first spread from all such pixels reaches the same set in one sweep.
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<size_t> queue;
    for (size_t p = 0; p < n; ++p)
        if (image[p] == value)
            queue.push_back(p);
    // The queue grows while it is read, hence an index instead of an iterator. A pixel changes
    // from 255 before it is queued, so it enters at most once.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int px = static_cast<int>(queue[head] % width);
        const int py = static_cast<int>(queue[head] / width);
        for (int dy = -1; dy <= 1; ++dy) {
            const int ny = py + dy;
            if (ny < 0 || ny >= height)
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = px + dx;
                if (nx < 0 || nx >= width)
                    continue;
                size_t q = PixelIndex(nx, ny, width);
                if (image[q] == 255) {
                    image[q] = value;
                    queue.push_back(q);
                }
            }
        }
    }
}

int LabelRegions(const uint8_t* source, uint8_t* target, int width, int height, int& count) {
    count = 0;
    if (source == nullptr || target == nullptr || width <= 0 || height <= 0)
        return 0;
    // memmove allows source and target to be the same buffer. The mask should hold no values from
    // 100 to 254, because FloodFillValue would also spread from such pixels once their label comes
    // up.
    std::memmove(target, source, static_cast<size_t>(width) * static_cast<size_t>(height));
    int label = 100;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (target[PixelIndex(x, y, width)] != 255)
                continue;
            // 255 marks pixels still to be labelled and so cannot serve as a label itself; 254 is
            // the last one.
            if (label > 254)
                return -1;
            FloodFillValue(target, width, height, x, y, static_cast<uint8_t>(label));
            ++label;
            count = label - 100;
        }
    }
    return 0;
}

int FindValueBoundingBox(const uint8_t* image, int width, int height, uint8_t value, int& minX,
                         int& maxX, int& minY, int& maxY) {
    // The box starts inside out, so a first match at (4, 7) makes it 4..4 by 7..7 without a
    // special case.
    minX = width;
    maxX = 0;
    minY = height;
    maxY = 0;
    if (image == nullptr)
        return 0;
    int found = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image[PixelIndex(x, y, width)] == value) {
                ++found;
                if (x < minX)
                    minX = x;
                if (x > maxX)
                    maxX = x;
                if (y < minY)
                    minY = y;
                if (y > maxY)
                    maxY = y;
            }
    return found;
}

namespace {

// Source and target must be separate buffers, or pixels already written would count as neighbours
// of the next ones. The border of target keeps what it held, so the caller has to fill it.
void Morph8(const uint8_t* source, uint8_t* target, int width, int height, uint8_t probe) {
    if (source == nullptr || target == nullptr)
        return;
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const uint8_t* s = source + PixelIndex(x, y, width);
            bool hit = s[-w - 1] == probe || s[-w] == probe || s[-w + 1] == probe ||
                       s[-1] == probe || s[1] == probe || s[w - 1] == probe || s[w] == probe ||
                       s[w + 1] == probe;
            target[PixelIndex(x, y, width)] = hit ? probe : *s;
        }
    }
}

}  // namespace

void Erode4(const uint8_t* source, uint8_t* target, int width, int height) {
    if (source == nullptr || target == nullptr)
        return;
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const uint8_t* s = source + PixelIndex(x, y, width);
            // A 0 touching only at a corner does not count, so a 255 pixel survives here where
            // Erode8 would clear it.
            const bool hit = s[-w] == 0 || s[-1] == 0 || s[1] == 0 || s[w] == 0;
            target[PixelIndex(x, y, width)] = hit ? 0 : *s;
        }
    }
}

void Erode8(const uint8_t* source, uint8_t* target, int width, int height) {
    Morph8(source, target, width, height, 0);
}

void Dilate8(const uint8_t* source, uint8_t* target, int width, int height) {
    Morph8(source, target, width, height, 255);
}
