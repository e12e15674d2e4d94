// Feeds arbitrary image sizes, windows, points and pixels to the least-squares and the
// correlation matchers: whatever the caller hands over, every read must stay inside the
// two buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/matching/corr_matcher.h"
#include "image/matching/lsm_matcher.h"

namespace {

// Hands out the fuzz input one byte per value. Once the bytes run out it yields 0, so Next returns
// lo and short inputs still make a full run. For lo -8 and hi 56 there are 65 values, and byte 70
// gives 70 % 65 = 5, hence -3.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int Next(int lo, int hi) {
        const int v = at < size ? data[at++] : 0;
        return lo + v % (hi - lo + 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int w0 = in.Next(1, 48), h0 = in.Next(1, 48);
    const int w1 = in.Next(1, 48), h1 = in.Next(1, 48);
    std::vector<uint8_t> a(static_cast<size_t>(w0) * h0);
    std::vector<uint8_t> b(static_cast<size_t>(w1) * h1);
    for (uint8_t& v : a)
        v = static_cast<uint8_t>(in.Next(0, 255));
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(in.Next(0, 255));
    // Points may fall up to 8 pixels outside the image on each side, so windows that overhang or
    // miss the buffers are exercised too.
    auto point = [&](int w, int h) { return CPoint{in.Next(-8, w + 8), in.Next(-8, h + 8)}; };

    CLsmMatcher lsm;
    lsm.SetImages(a.data(), w0, h0, b.data(), w1, h1);
    lsm.SetMinContrast(in.Next(0, 3));
    if (lsm.SetWindows(CPoint{in.Next(0, 20), in.Next(0, 20)}, in.Next(0, 6), in.Next(0, 6))) {
        lsm.SetInitialAffine(in.Next(1, 30) / 10.0, (in.Next(0, 20) - 10) / 10.0, 0.0,
                             (in.Next(0, 20) - 10) / 10.0, in.Next(1, 30) / 10.0, 0.0);
        double x = 0.0, y = 0.0;
        lsm.SearchAffine(point(w0, h0), point(w1, h1), x, y);
        lsm.SearchAlongRow(point(w0, h0), point(w1, h1), x, y);
        lsm.SearchDifferenceRow(point(w0, h0), point(w1, h1), x, y);
    }

    CCorrMatcher corr;
    // The && chain keeps searches from running after a refused setup. With three windows the
    // largest is four times the first, so a first size of 12 reaches 48, and one larger than an
    // image takes the refusal path.
    if (corr.SetImages(a.data(), w0, h0, b.data(), w1, h1) &&
        corr.SetWindows(in.Next(1, 3), CPoint{in.Next(1, 12), in.Next(1, 12)},
                        CPoint{in.Next(0, 30), in.Next(0, 30)})) {
        corr.SetMinVariance(in.Next(0, 4));
        CPoint p1 = point(w1, h1);
        corr.MatchRowBack(point(w0, h0), p1, 2);
        double offset = 0.0, dy = 0.0;
        corr.RefineRow(1, p1.x, offset);
        CPoint q1 = point(w1, h1);
        corr.MatchAreaBack(point(w0, h0), q1, 2);
        corr.RefineArea(1, q1.x, q1.y, offset, dy);
        // Here the peak position comes from the input and not from a match. Images are at most 48
        // pixels a side, so -3..50 reaches past both borders.
        corr.RefineArea(in.Next(0, 1), in.Next(-3, 50), in.Next(-3, 50), offset, dy);
    }
    return 0;
}
