// The extractor's whole output, pinned on images that reach every branch of its passes:
// noise, flat, steps in every direction, shapes cut by the borders, odd and tiny sizes, a
// low-contrast image that retries, dark and bright images that take the gamma curve, and
// a cluttered scene. Each case's fingerprint (every point of the four arrays in order, the
// edge and mark images, the threshold and retry flag) is the one the straightforward
// pixel-by-pixel passes gave; a faster pass must give them bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/features/feature_extractor.h"
#include "image/features/tests/synthetic_images.h"

namespace {

using synth::Image;

// A running 64-bit hash that takes each byte by xor and then multiplies, so the order of the bytes
// matters as well as their values. The start value and the multiplier are baked into kExpected:
// changing either invalidates the whole table.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(uint64_t v) {
        // Feeds the low byte first by shifting, so the result does not depend on the byte order of
        // the machine.
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    // The length is not hashed; Fingerprint adds the array sizes itself where they can vary.
    void Add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
};

// Adds the run's result code and output to f and its point count to points.
void Fingerprint(const CExtractFP& fp, int rc, Fnv& f, int& points) {
    f.Add(static_cast<uint64_t>(rc));
    // The order of the four arrays is part of the fingerprint, so reordering this list changes
    // every expected value for runs that found points.
    for (const platform::Array<CPoint>* a :
         {&fp.FeaturePoints, &fp.CornerPoints, &fp.EndPoints, &fp.VecPoints}) {
        // The size goes in ahead of the points so that the boundary between arrays counts. Without
        // it, a last corner point that moved to the front of the end points would leave the same
        // sequence of coordinates.
        f.Add(static_cast<uint64_t>(a->GetSize()));
        points += a->GetSize();
        for (int i = 0; i < a->GetSize(); ++i) {
            // Going through uint32_t makes a negative coordinate hash as 32 bits padded with
            // zeros: -1 goes in as 0x00000000ffffffff, not as eight bytes of 0xff.
            f.Add(static_cast<uint64_t>(static_cast<uint32_t>((*a)[i].x)));
            f.Add(static_cast<uint64_t>(static_cast<uint32_t>((*a)[i].y)));
        }
    }
    // The images have the working size, which depends on the reduction, so it is read from the
    // extractor after the run and not taken from the input.
    const size_t n = static_cast<size_t>(fp.WorkWidth()) * static_cast<size_t>(fp.WorkHeight());
    // An image that does not exist adds nothing to the hash, so runs that end early can be
    // fingerprinted too.
    if (fp.EdgeImage() != nullptr)
        f.Add(fp.EdgeImage(), n);
    if (fp.MarkImage() != nullptr)
        f.Add(fp.MarkImage(), n);
    f.Add(static_cast<uint64_t>(fp.GradientThreshold()));
    f.Add(fp.RetryDone() ? 1 : 0);
}

// Takes the top byte of each draw in row order. The C++ standard fixes the sequence of mt19937, so
// a seed gives the same image everywhere.
Image Noise(int w, int h, unsigned seed) {
    Image img(w, h);
    std::mt19937 rng(seed);
    for (uint8_t& p : img.pixels)
        p = static_cast<uint8_t>(rng() >> 24);
    return img;
}

// Rectangles, discs and bars of random grey on a shaded ground, softened, with noise.
Image Clutter(int w, int h, unsigned seed, int shapes, int lo, int hi) {
    // The ground rises along the diagonal from lo at the top left to just under hi at the bottom
    // right: 5 to 69 for the 131 x 97 case with the range 5 to 70.
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = static_cast<uint8_t>(lo + (hi - lo) * (x + y) / (w + h));
    std::mt19937 rng(seed);
    auto uniform = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int n = 0; n < shapes; ++n) {
        // The draws happen in the order kind, cx, cy, size, grey for each shape. Adding, dropping
        // or swapping one shifts all later shapes and with them the expected fingerprints.
        const int kind = uniform(0, 2), cx = uniform(0, w - 1), cy = uniform(0, h - 1);
        const int size = uniform(3, 40);
        const uint8_t grey = static_cast<uint8_t>(uniform(lo, hi));
        // The box is clipped to the image, so shapes centred near a border are cut by it. Kind 0
        // fills the box, 1 the disc in it, and 2 a flat bar of half height size / 5: 17 rows for
        // size 40, a single row for size 3. Later shapes paint over earlier ones.
        for (int y = std::max(cy - size, 0); y <= std::min(cy + size, h - 1); ++y)
            for (int x = std::max(cx - size, 0); x <= std::min(cx + size, w - 1); ++x) {
                const int dx = x - cx, dy = y - cy;
                if ((kind == 1 && dx * dx + dy * dy > size * size) ||
                    (kind == 2 && std::abs(dy) > size / 5))
                    continue;
                img.at(x, y) = grey;
            }
    }
    synth::Blur(img, 1);
    // A seed of its own keeps the noise from replaying the random sequence that placed the shapes.
    synth::AddNoise(img, 2.0, seed + 1);
    return img;
}

// A step of angle degrees through the centre, bright on one side.
Image Step(int w, int h, double angle) {
    // (c, s) is the direction in which the image brightens: at 0 degrees the right half is bright,
    // at 90 degrees the lower half, as y runs downwards.
    const double c = std::cos(angle * 3.14159265358979 / 180.0);
    const double s = std::sin(angle * 3.14159265358979 / 180.0);
    return synth::Render(
        w, h, [=](double x, double y) { return (x - w / 2.0) * c + (y - h / 2.0) * s > 0; }, 50,
        200, 4);
}

struct Case {
    const char* name;
    Image image;
};

// The position in this list is the row in kExpected, so a new case belongs at the end, together
// with its row. The seven steps take rows 4 to 10.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"noise 97x61", Noise(97, 61, 7)});
    cases.push_back({"noise 256x128", Noise(256, 128, 8)});
    cases.push_back({"flat 50x40", Image(50, 40, 128)});
    cases.push_back({"flat black 33x17", Image(33, 17, 0)});
    for (int angle : {0, 30, 45, 60, 90, 135, 160})
        cases.push_back({"step", Step(71, 53, angle)});
    cases.push_back(
        {"square cut by the corner",
         synth::Render(
             64, 48, [](double x, double y) { return x < 20.5 && y < 15.3; }, 30, 220)});
    cases.push_back(
        {"disc cut by the right border", synth::Disc(61, 45, 55.0, 22.0, 14.0, 20, 230)});
    cases.push_back({"checker 5x3", synth::Render(
                                        5, 3,
                                        [](double x, double y) {
                                            return (static_cast<int>(x) + static_cast<int>(y)) % 2;
                                        },
                                        0, 255, 1)});
    // Three pixels is the smallest side that still has an interior, here a single column and in
    // the next case a single row.
    cases.push_back({"noise 3x200", Noise(3, 200, 9)});
    cases.push_back({"noise 200x3", Noise(200, 3, 10)});
    cases.push_back({"T junction", synth::TJunctionWithSpecks()});
    cases.push_back({"dark clutter", Clutter(131, 97, 11, 40, 5, 70)});
    cases.push_back({"bright clutter", Clutter(129, 99, 12, 40, 215, 255)});
    cases.push_back({"clutter 641x479", Clutter(641, 479, 13, 400, 0, 255)});
    cases.push_back({"clutter 1003x17", Clutter(1003, 17, 14, 60, 0, 255)});
    return cases;
}

// One way of running the extractor; colour goes to SetColorRslt, the rest to MainEFP. The first
// run uses minEdge as it stands and the second adds 10 to it.
struct RunSetup {
    int reduce, integer, colour, minEdge;
};
// The position here is the column in kExpected. The first two setups differ only in integer, and
// the table holds the same value for both in every row: on these images that setting must not
// change the result at reduction 1.
constexpr RunSetup kSetups[] = {{1, 0, 0, 50}, {1, 1, 0, 50}, {1, 0, 1, 20},
                                {2, 0, 0, 50}, {2, 1, 1, 50}, {4, 0, 0, 30}};

// The fingerprints of the pixel-by-pixel passes, case by case, setup by setup.
const std::vector<std::vector<uint64_t>> kExpected = {
    {0x549ddc8915ac5140ull, 0x549ddc8915ac5140ull, 0x53723e73217170e1ull, 0x0976df5aefddfd79ull,
     0x12c7090df9393f79ull, 0xa0821b2bf4cedd6full},
    {0xe0570e84e9d2e373ull, 0xe0570e84e9d2e373ull, 0x8654a8efdf80d605ull, 0x7f0ca89585ae9d63ull,
     0x85851833968dcc2full, 0xea1fe0ff2c70aa4cull},
    {0x6c7b2b684f102343ull, 0x6c7b2b684f102343ull, 0x6c7b2b684f102343ull, 0x57bdca3b06dff083ull,
     0x57bdca3b06dff083ull, 0xee42b03500934bc3ull},
    {0xe70c5daa7bee6513ull, 0xe70c5daa7bee6513ull, 0xe70c5daa7bee6513ull, 0xe101fec61d0df243ull,
     0xe101fec61d0df243ull, 0x850fc76017622443ull},
    {0x5d60f4967f6f392bull, 0x5d60f4967f6f392bull, 0xb5ad69257c58d12bull, 0xa334927954ff5073ull,
     0x709e279df0735873ull, 0xbfe9ba6dd2fb8173ull},
    {0x6da0ddff9e0b15b7ull, 0x6da0ddff9e0b15b7ull, 0x952b56f19a7ac2b7ull, 0x3241bde04a0b1853ull,
     0x2afbf4b491939653ull, 0xf5239e9f15f7bfdfull},
    {0xbb53c5a314d5fac7ull, 0xbb53c5a314d5fac7ull, 0x9ee66da7867f6bc7ull, 0x1f8238b4f3bc73e3ull,
     0xeea3b7cbd323ea63ull, 0xf1585d168cee53b3ull},
    {0xc467e7176c50e0ebull, 0xc467e7176c50e0ebull, 0x9e28986b2313ac6bull, 0x48412d49ad68cc43ull,
     0x723dbaf1303bfc43ull, 0x3185e1c5e62582afull},
    {0x1e248b959383351full, 0x1e248b959383351full, 0x31709422414d689full, 0x228ee5b5e7344a53ull,
     0x7ab1fcc5c76782d3ull, 0x11a7a9ba93f2ec2bull},
    {0x2ef1bd2d42bc1d83ull, 0x2ef1bd2d42bc1d83ull, 0xc9cc26fb3753f983ull, 0x6f2a0cf1e1f8ed73ull,
     0x6c31fb8862033073ull, 0x938d5afb958f0a13ull},
    {0x17c8b638d3ad5dffull, 0x17c8b638d3ad5dffull, 0x3e009405327072ffull, 0xe31c35d3e516f9c3ull,
     0xfe25de056fe459c3ull, 0x3f5f9edb096d12e7ull},
    {0x17cc33bae7299887ull, 0x17cc33bae7299887ull, 0x830586c4ba9fb687ull, 0x0e6e6ea545fa031bull,
     0xe7b5d157dc53715bull, 0xdbda05bfa60cc123ull},
    {0x7d17729cf2ca61afull, 0x7d17729cf2ca61afull, 0x571813581b0f5ad7ull, 0x15b229e0871eb9c3ull,
     0x96ac3a3cc5d146c3ull, 0x68c2d6453ff1872full},
    {0x1a4f5efddf169293ull, 0x1a4f5efddf169293ull, 0x1a4f5efddf169293ull, 0x72c8e22e5943adc3ull,
     0x72c8e22e5943adc3ull, 0x596bc0b8fbbbae56ull},
    {0xd756fdc45bc737fdull, 0xd756fdc45bc737fdull, 0xa80d4a04e4e156e3ull, 0x155fd3fbb4476b83ull,
     0x155fd3fbb4476b83ull, 0x596bc0b8fbbbae56ull},
    {0x20c8a87427f7fbd3ull, 0x20c8a87427f7fbd3ull, 0xcb47261198958c82ull, 0x155fd3fbb4476b83ull,
     0x155fd3fbb4476b83ull, 0x596bc0b8fbbbae56ull},
    {0x28eb6aa21c4db0cbull, 0x28eb6aa21c4db0cbull, 0x097733c97a09fa03ull, 0x150891019fc936a0ull,
     0x5238bb0f4a215120ull, 0x95d6af88a0b51b43ull},
    {0xa7063250528d654full, 0xa7063250528d654full, 0xb8f8ba3bc28f5235ull, 0x463a445ba0ee4ed7ull,
     0x22d3b34068f5af63ull, 0x83e605484b316443ull},
    {0x35c295d77dfb3384ull, 0x35c295d77dfb3384ull, 0x00e19f3fdf7e2ca8ull, 0x10b7f60a624058afull,
     0xdefc89dd29a03f8full, 0xd734de79acdd38a6ull},
    {0xc3471ccda4739539ull, 0xc3471ccda4739539ull, 0x8db3718bea64fad0ull, 0x190c0a906a42ca42ull,
     0xf7f6f14c83df34b8ull, 0x29c4edd0ad280e74ull},
    {0x18b6847369a112d8ull, 0x18b6847369a112d8ull, 0x2c727936541f7cfdull, 0x9e5f6d46ee378dd9ull,
     0x8e31c1f6b92281abull, 0x9c5bf3f6759563d8ull},
};

}  // namespace

// Compares every case under every setup with the table and, along the way, writes the values found
// as source text in the layout of kExpected.
TEST(ExtractFPSamePoints, EveryPassGivesWhatThePlainPassesGave) {
    const std::vector<Case> cases = Cases();
    std::string table;
    for (size_t c = 0; c < cases.size(); ++c) {
        const Image& img = cases[c].image;
        table += "    {";
        for (size_t s = 0; s < std::size(kSetups); ++s) {
            const RunSetup& setup = kSetups[s];
            // A new extractor for each setup, so saved edges, thresholds and the colour setting
            // cannot carry over from the one before.
            CExtractFP fp;
            fp.SetColorRslt(setup.colour);
            const int rc = fp.MainEFP(img.data(), img.width, img.height, 0, setup.minEdge,
                                      setup.reduce, setup.integer);
            Fnv f;
            int points = 0;
            Fingerprint(fp, rc, f, points);
            // A second run on the same extractor reuses the saved edges at another factor.
            if (rc == 0) {
                // The fourth argument is 1 here and 0 in the first run; it selects the reuse of
                // the saved edges. The output goes into the same hash, so one table entry covers
                // both runs, and a mismatch does not say which of them changed.
                const int again = fp.MainEFP(img.data(), img.width, img.height, 1,
                                             setup.minEdge + 10, setup.reduce, setup.integer);
                Fingerprint(fp, again, f, points);
            }
            const uint64_t print = f.h;
            // The longest entry is 23 characters, 2 for the prefix, 16 digits, 3 for the suffix
            // and 2 for the separator, plus the final zero.
            char text[40];
            std::snprintf(text, sizeof text, "0x%016llxull%s",
                          static_cast<unsigned long long>(print),
                          s + 1 < std::size(kSetups) ? ", " : "");
            table += text;
            // Lets the loop pass cases that have no row yet instead of indexing past the end of
            // the table; the size check after the loop still fails for them.
            if (c < kExpected.size()) {
                EXPECT_EQ(print, kExpected[c][s])
                    << cases[c].name << ", setup " << s << " (" << points << " points)";
            }
        }
        table += "},\n";
    }
    // Prints the table when the number of rows and cases differ. After an intended change of
    // output, emptying kExpected makes this check fail and print all the rows ready to paste.
    EXPECT_EQ(kExpected.size(), cases.size()) << table;
}

// The working image after the brightness correction and smoothing, made in one pass from a
// single table, against the steps one after another: StretchHist, ConvGamma by the mean it
// gives, then the 3 x 3 binomial filter inside the border.
TEST(ExtractFPSamePoints, WorkingImageIsStretchGammaAndSmoothingInTurn) {
    std::vector<Case> cases = Cases();
    // Added to the local copy and not in Cases(), where it would need a row of fingerprints.
    cases.push_back({"full range", Noise(40, 30, 21)});
    for (const Case& c : cases) {
        for (int reduce : {1, 2}) {
            const Image& img = c.image;
            CExtractFP fp;
            // A run that returns nonzero is left out, as its working image is not one this test
            // can rely on.
            if (fp.MainEFP(img.data(), img.width, img.height, 0, 50, reduce, 0) != 0)
                continue;
            const int w = fp.WorkWidth(), h = fp.WorkHeight();
            std::vector<uint8_t> plain(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int sum = 0;
                    for (int by = 0; by < reduce; ++by)
                        for (int bx = 0; bx < reduce; ++bx)
                            sum += img.at(reduce * x + bx, reduce * y + by);
                    const int n = reduce * reduce;
                    // Block mean rounded half up in integers: four pixels with the sum 10 give (20
                    // + 4) / 8 = 3 for 2.5, and the sum 9 gives 22 / 8 = 2. With reduce 1 the
                    // pixel comes through unchanged.
                    plain[static_cast<size_t>(y) * w + x] =
                        static_cast<uint8_t>((2 * sum + n) / (2 * n));
                }
            uint8_t table[256];
            const int mean = CExtractFP::StretchHist(plain.data(), w, h, table);
            // The bounds are strict: a mean of 60 takes 0.5, and means from 100 to 230 take no
            // curve, for which 0.0 is the marker. The mean must come from the stretch, so the two
            // steps cannot be swapped.
            const double gamma = mean < 60 ? 0.4 : mean < 100 ? 0.5 : mean > 230 ? 1.6 : 0.0;
            if (gamma != 0.0)
                CExtractFP::ConvGamma(plain.data(), w, h, table, gamma);
            // The filter writes to a copy and reads from plain; in place it would mix smoothed
            // pixels into later sums. The copy also gives the border its unsmoothed values.
            std::vector<uint8_t> smooth = plain;
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    auto at = [&](int dx, int dy) {
                        return plain[static_cast<size_t>(y + dy) * w + x + dx];
                    };
                    // The weights 1 2 1, 2 4 2, 1 2 1 add up to 16, so the shift by 4 divides by
                    // their sum and rounds down: a sum of 31 gives 1, and a uniform 255 gives 4080
                    // / 16 = 255.
                    const int sum = at(-1, -1) + 2 * at(0, -1) + at(1, -1) +
                                    2 * (at(-1, 0) + 2 * at(0, 0) + at(1, 0)) + at(-1, 1) +
                                    2 * at(0, 1) + at(1, 1);
                    smooth[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum >> 4);
                }
            // The whole image is compared, border included, and must match exactly; a difference
            // of one grey level from another rounding fails.
            ASSERT_EQ(std::vector<uint8_t>(fp.WorkImage(), fp.WorkImage() + smooth.size()), smooth)
                << c.name << ", reduction " << reduce;
        }
    }
}
