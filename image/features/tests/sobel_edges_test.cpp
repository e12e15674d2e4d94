// The one-pass gradient stage against its definition pixel by pixel (the extractor's
// CalcDeg4d / CalcDeg4dIs, rounded roots and NeighboursAcrossEdge), on every width from 1
// to 40 so that each vector block and remainder is met, and on images whose magnitudes tie.
#include "image/features/sobel_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/features/feature_extractor.h"
#include "image/features/gradient_direction.h"

namespace {

// Four planes in row-major order, one entry a pixel. The outermost rows and columns keep their
// initial 0.
struct PlainSobel {
    std::vector<uint16_t> magnitude;
    std::vector<uint8_t> maxima, edge, classes;
};

// Works in two passes, since the maximum test needs the finished magnitudes on both sides of a
// pixel. The threshold affects the edge plane alone.
PlainSobel PlainSobelEdges(const std::vector<uint8_t>& image, int w, int h, bool integer,
                           int threshold) {
    const size_t n = static_cast<size_t>(w) * h;
    PlainSobel r{std::vector<uint16_t>(n, 0), std::vector<uint8_t>(n, 0),
                 std::vector<uint8_t>(n, 0), std::vector<uint8_t>(n, 0)};
    std::vector<int> direction(n, 0);
    // With a width or height below 3 this loop does not run, and all four planes stay 0.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            auto at = [&](int dx, int dy) { return image[(y + dy) * w + x + dx]; };
            // Top row minus bottom row, and for gx left column minus right column, so gy is
            // positive when the upper side is brighter. The bytes are promoted to int, so the
            // differences may go negative.
            const int gy =
                (at(-1, -1) + 2 * at(0, -1) + at(1, -1)) - (at(-1, 1) + 2 * at(0, 1) + at(1, 1));
            const int gx =
                (at(-1, -1) + 2 * at(-1, 0) + at(-1, 1)) - (at(1, -1) + 2 * at(1, 0) + at(1, 1));
            const size_t p = static_cast<size_t>(y) * w + x;
            // The double variant adds 0.5 before truncating: (2, 2) has root 2.83, becomes 3.33
            // and is stored as 3. Each component is at most 1020 in size, so the root fits in 16
            // bits.
            r.magnitude[p] = static_cast<uint16_t>(
                integer ? CExtractFP::sqrt2(gx * gx + gy * gy)
                        : static_cast<int>(std::sqrt(gx * gx + gy * gy) + 0.5));
            direction[p] =
                integer ? CExtractFP::CalcDeg4dIs(gx, gy) : CExtractFP::CalcDeg4d(gx, gy);
            // The direction itself is kept in degrees for the second pass; only its quotient by 45
            // is compared as the class.
            r.classes[p] = static_cast<uint8_t>(direction[p] / 45);
        }
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + x;
            ptrdiff_t ob = 0, oc = 0;
            // The offsets are index distances from p, one to each side across the edge. They may
            // point at border pixels, whose magnitude is 0.
            if (!NeighboursAcrossEdge(direction[p], w, ob, oc))
                continue;
            const int a = r.magnitude[p], b = r.magnitude[p + ob], c = r.magnitude[p + oc];
            // A pixel passes if it is below neither neighbour and above at least one. With a = 10,
            // the pairs (b, c) = (8, 10) and (10, 8) both pass, while (10, 10) fails, so flat
            // areas give no maxima.
            const bool isMax = (a > c && a >= b) || (a == c && a > b);
            r.maxima[p] = isMax;
            // The threshold is exclusive. A maximum exceeds some neighbour and so is at least 1,
            // hence thresholds -5 and 0 both make edge equal to maxima, while 5000 is beyond the
            // largest possible magnitude and leaves edge empty.
            r.edge[p] = isMax && a > threshold;
        }
    return r;
}

void ExpectSameAsPlain(const std::vector<uint8_t>& image, int w, int h, const char* what) {
    const size_t n = static_cast<size_t>(w) * h;
    for (bool integer : {false, true})
        for (int threshold : {-5, 0, 20, 700, 5000}) {
            const PlainSobel plain = PlainSobelEdges(image, w, h, integer, threshold);
            // The output buffers start at 7, so a border pixel or remainder column that SobelEdges
            // does not write differs from the reference's 0.
            std::vector<uint16_t> magnitude(n, 7);
            std::vector<uint8_t> maxima(n, 7), edge(n, 7), classes(n, 7);
            SobelEdges(image.data(), w, h, integer, threshold, magnitude.data(), maxima.data(),
                       edge.data(), classes.data());
            ASSERT_EQ(classes, plain.classes)
                << what << " " << w << "x" << h << " integer " << integer;
            ASSERT_EQ(magnitude, plain.magnitude) << what << " " << w << "x" << h;
            ASSERT_EQ(maxima, plain.maxima)
                << what << " " << w << "x" << h << " integer " << integer;
            ASSERT_EQ(edge, plain.edge)
                << what << " " << w << "x" << h << " threshold " << threshold;
        }
}

}  // namespace

TEST(SobelEdges, EveryWidthAgreesWithThePixelByPixelDefinition) {
    // The fixed seed repeats the same images in each run.
    std::mt19937 rng(5);
    for (int w = 1; w <= 40; ++w)
        for (int h : {1, 2, 3, 4, 7}) {
            const size_t n = static_cast<size_t>(w) * h;
            std::vector<uint8_t> noise(n), levels(n), extremes(n);
            for (size_t p = 0; p < n; ++p) {
                // The generator gives 32 bits; the shift keeps the top 8, so values range over 0
                // to 255.
                noise[p] = static_cast<uint8_t>(rng() >> 24);
                // Three grey levels: many equal magnitudes, so the tie rule decides.
                levels[p] = static_cast<uint8_t>(100 + (rng() % 3));
                // 0 and 255 only: the largest gradients.
                extremes[p] = (rng() & 1) ? 255 : 0;
            }
            ExpectSameAsPlain(noise, w, h, "noise");
            ExpectSameAsPlain(levels, w, h, "levels");
            ExpectSameAsPlain(extremes, w, h, "extremes");
        }
}

// Blocks of three columns whose centre pixel has the gradient (gx, gy) asked: every pair up
// to 64 and the pairs beside the two angle bounds (0.4142 and 2.4142, where the double and
// integer classes differ) up to 510. gx and gy of a 3 x 3 window always have the same parity.
TEST(SobelEdges, GradientsAtTheAngleBoundsAgreeWithTheDefinition) {
    std::vector<std::pair<int, int>> pairs;
    for (int gx = -64; gx <= 64; ++gx)
        for (int gy = -64; gy <= 64; ++gy)
            if ((gx - gy) % 2 == 0)
                pairs.emplace_back(gx, gy);
    // For ax = 100 and bound 0.4142, the product truncates to 41 and d tries 38 to 44. Only 38,
    // 40, 42 and 44 share the parity of ax and are kept.
    for (int ax = 1; ax <= 510; ++ax)
        for (double bound : {0.4142, 2.4142})
            for (int d = -3; d <= 3; ++d) {
                const int ay = static_cast<int>(bound * ax) + d;
                // 510 is the limit because a byte of at most 255 with weight 2 has to produce the
                // gradient.
                if (ay < 0 || ay > 510 || (ax - ay) % 2 != 0)
                    continue;
                for (int sx : {-1, 1})
                    for (int sy : {-1, 1})
                        pairs.emplace_back(sx * ax, sy * ay);
            }
    // With three rows only the middle one is interior, and pair k has its centre at column 3k + 1.
    // The columns between two centres mix neighbouring blocks and are compared as well.
    const int w = 3 * static_cast<int>(pairs.size()), h = 3;
    std::vector<uint8_t> image(static_cast<size_t>(w) * h, 0);
    for (size_t k = 0; k < pairs.size(); ++k) {
        // Rows (t, r, v), (p, -, q), (0, s, 0): gx = 2 (p - q) + t - v, gy = 2 (r - s) + t + v.
        const auto [gx, gy] = pairs[k];
        // An odd gradient needs one corner of weight 1, which adds 1 to both gx and gy. For (5,
        // -3): t = 1, dx = 2, dy = -2, giving 2 * 2 + 1 = 5 and 2 * -2 + 1 = -3. Comparing with 0
        // also catches negative odd values, whose remainder is -1.
        const int t = (gx % 2 != 0) ? 1 : 0;
        const int dx = (gx - t) / 2, dy = (gy - t) / 2;
        uint8_t* a = &image[3 * k];
        uint8_t* b = a + w;
        uint8_t* c = b + w;
        a[0] = static_cast<uint8_t>(t);
        // Bytes cannot be negative, so a positive half goes to one side of the centre and a
        // negative one to the opposite side.
        a[1] = static_cast<uint8_t>(std::max(dy, 0));
        c[1] = static_cast<uint8_t>(std::max(-dy, 0));
        b[0] = static_cast<uint8_t>(std::max(dx, 0));
        b[2] = static_cast<uint8_t>(std::max(-dx, 0));
        // The centre has weight 0 in its own window, so this value does not change the gradient
        // asked for.
        b[1] = 128;
    }
    ExpectSameAsPlain(image, w, h, "angle bounds");
}

TEST(SobelEdges, RampsOfEveryDirectionAndFlatImages) {
    const int w = 37, h = 29;
    for (int angle = 0; angle < 360; angle += 5) {
        std::vector<uint8_t> ramp(static_cast<size_t>(w) * h);
        const double c = std::cos(angle * 0.0174532925199433),
                     s = std::sin(angle * 0.0174532925199433);
        // The tanh keeps the grey within 128 - 40 and 128 + 40, so the cast cannot wrap. The slope
        // passes through (18, 14), the middle of the image.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ramp[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
                    128 + std::lround(40 * std::tanh(0.3 * ((x - 18) * c + (y - 14) * s))));
        ExpectSameAsPlain(ramp, w, h, "ramp");
    }
    // All gradients are 0 here, so every neighbour ties and no pixel may become a maximum.
    for (int v : {0, 77, 255})
        ExpectSameAsPlain(std::vector<uint8_t>(static_cast<size_t>(w) * h, static_cast<uint8_t>(v)),
                          w, h, "flat");
}
