// The TB01 picture block against the simulated station's encoder: the table of codes, bit eleven
// kept clear, other blocks passed through and headers that lie refused.
#include "instrument/total_station/tb01.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "instrument/total_station/tests/sim/sim_station.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a block by hand: 16 bytes of header, the commands, then the bit stream. The little-endian
// number at byte 8 says where the bit stream starts, so a single command byte makes it 17. The 9s
// and 7s put nonzero bytes in the other header fields, which must not change the result.
Bytes Block(const Bytes& commands, const Bytes& bits) {
    Bytes b{'T', 'B', '0', '1', 9, 9, 9, 9};
    const uint32_t at = static_cast<uint32_t>(16 + commands.size());
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(at >> (8 * i)));
    b.insert(b.end(), {7, 7, 7, 7});
    b.insert(b.end(), commands.begin(), commands.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// Decodes into eight pixels set to `fill` beforehand, so that a pixel the decoder left alone can
// be told from one it wrote as zero. `bound` is the pixel limit handed to the decoder, apart from
// the size of the output.
std::vector<uint16_t> Decode(const Bytes& block, std::size_t bound, int* ok,
                             uint16_t fill = 0xAAAA) {
    std::vector<uint16_t> px(8, fill);
    *ok = NetLink_DecodeTB01(block.data(), block.size(), reinterpret_cast<uint8_t*>(px.data()),
                             px.size() * 2, bound);
    return px;
}

constexpr uint16_t kFill = 0xAAAA;

TEST(TB01, CaseTableOfCodes) {
    // Component values after each pixel come from subtracting the deltas (mod 256).
    // Pixel = ((c0 & 0x1E) << 11) | ((c1 & 0x3F) << 5) | (c2 & 0x1F).
    const auto P = [](int c0, int c1, int c2) {
        return static_cast<uint16_t>((c0 & 0x1E) << 11 | (c1 & 0x3F) << 5 | (c2 & 0x1F));
    };
    struct Case {
        const char* name;
        // In the coded and constant runs the count is in components, three to a pixel: 6 covers
        // two pixels, and 27 makes nine, one more than the bound of 8 allows.
        Bytes commands, bits;
        std::vector<uint16_t> want;  // first pixels
        int ok;
    } cases[] = {
        // "10" = 0xFF: +1; "110" = 0x01: -1; "0" = 0; "1110" = 0xFE: +2.
        {"bit codes", {6}, {0b10110011, 0b10000000}, {P(1, 0xFF, 0), P(3, 0xFF, 0)}, 1},
        // "1111" then 8 bits, first bit least significant: 0b10100000 -> 0x05, c0 = -5.
        {"escaped delta", {3}, {0b11111010, 0b00000000}, {P(0xFB, 0, 0)}, 1},
        {"constant zero run", {0xC6}, {}, {0, 0}, 1},
        {"constant run with delta", {0x86, 0xFC}, {}, {P(4, 4, 4), P(8, 8, 8)}, 1},
        {"skip keeps pixels", {0x82, 0x88, 0xC3}, {}, {kFill, kFill, 0}, 1},
        {"extended 16-bit count", {0xC0, 0x00, 0x06}, {}, {0, 0}, 1},
        {"extended 32-bit count", {0xC0, 0xFF, 0, 0, 0, 6}, {}, {0, 0}, 1},
        {"cut extended count", {0xC0, 0xFF, 0, 0}, {}, {}, 0},
        {"bit stream runs out", {3}, {0b11110000}, {}, 0},
        {"beyond the bound", {0xC0, 0x00, 27}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        int ok = -1;
        auto px = Decode(Block(c.commands, c.bits), 8, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        for (std::size_t i = 0; ok && i < c.want.size(); ++i)
            EXPECT_EQ(px[i], c.want[i]) << c.name << " pixel " << i;
    }
}

TEST(TB01, BitElevenIsAlwaysClear) {
    int ok = 0;
    // Subtracting 0x01 takes each component from 0 to 0xFF. Masked and shifted they give 0xF000,
    // 0x07E0 and 0x001F, together 0xF7FF.
    auto px = Decode(Block({0x83, 0x01}, {}), 8, &ok);  // all components 0xFF
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(px[0], 0xF7FF);
}

TEST(TB01, OtherBlocksPassThroughUnchanged) {
    Bytes raw{'J', 'P', 'G', 1, 2, 3, 4, 5};
    std::vector<uint8_t> out(8, 0);
    // The bound is 0, yet the block is accepted: without the TB01 mark the bytes are copied as
    // they are, and it is the room in the output that decides.
    ASSERT_EQ(NetLink_DecodeTB01(raw.data(), raw.size(), out.data(), out.size(), 0), 1);
    EXPECT_EQ(out, raw);
    EXPECT_EQ(NetLink_DecodeTB01(raw.data(), raw.size(), out.data(), 4, 0), 0) << "no room";
}

TEST(TB01, HeadersThatLieAreRefused) {
    // The true offset is 17, so changing its low byte b[8] is enough to move it.
    Bytes b = Block({0xC3}, {});
    b[8] = 200;  // bit stream beyond the block
    int ok = 1;
    Decode(b, 8, &ok);
    EXPECT_EQ(ok, 0);
    b[8] = 4;  // inside the header
    Decode(b, 8, &ok);
    EXPECT_EQ(ok, 0);
    // The mark is right, but the block ends before the offset can be read.
    Decode(Bytes{'T', 'B', '0', '1', 0}, 8, &ok);
    EXPECT_EQ(ok, 0);
}

TEST(TB01, TheStationsEncoderRoundTrips) {
    std::mt19937 random(7);
    // Of each 200 pixels the first 120 share one value and the rest are random, so long repeats
    // and pixels without a pattern both occur. Bit 11 is clear in both kinds, as the decoder could
    // not give it back.
    std::vector<uint16_t> pixels(64 * 48);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 200 < 120 ? 0x1234 : static_cast<uint16_t>(random() & 0xF7FF);
    auto block = station_sim::EncodeTB01(pixels);
    std::vector<uint16_t> out(pixels.size());
    ASSERT_EQ(NetLink_DecodeTB01(block.data(), block.size(), reinterpret_cast<uint8_t*>(out.data()),
                                 out.size() * 2, out.size()),
              1);
    EXPECT_EQ(out, pixels);
    EXPECT_EQ(NetLink_DecodeTB01(block.data(), block.size(), reinterpret_cast<uint8_t*>(out.data()),
                                 out.size() * 2, out.size() - 1),
              0)
        << "one pixel beyond the bound";
}

}  // namespace
