/*
 * Decodes a "TB01" block into little-endian 16-bit pixels, and copies a block without that tag as
 * it is. A tagged block has a 16-byte header, then run bytes, then a bit stream whose start the
 * header gives. Runs are counted in steps: a step changes one of three running components by a
 * delta, taken from the bits or shared by the whole run, and every third step writes a pixel.
 */
#include "instrument/total_station/tb01.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr uint8_t kSkipDelta = 0x88;

class BitReader {
public:
    BitReader(const uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
    // -1 when the stream is spent.
    int Bit() {
        if (pos_ >= bits_)
            return -1;
        const int bit = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return bit;
    }
    // The next delta of a coded run, or -1 when the stream ends inside it.
    int Delta() {
        // The ones before the first zero pick the delta: 0 gives 0x00, 10 gives 0xFF, 110 gives
        // 0x01 and 1110 gives 0xFE. Four ones announce a full byte, sent lowest bit first,
        // although Bit() reads each byte from the highest bit down.
        static constexpr int kShort[] = {0x00, 0xFF, 0x01, 0xFE};
        for (int ones = 0; ones < 4; ++ones) {
            const int bit = Bit();
            if (bit < 0)
                return -1;
            if (bit == 0)
                return kShort[ones];
        }
        int value = 0;
        for (int i = 0; i < 8; ++i) {
            const int bit = Bit();
            if (bit < 0)
                return -1;
            value |= bit << i;
        }
        return value;
    }

private:
    const uint8_t* data_;
    std::size_t bits_;
    std::size_t pos_ = 0;
};

struct Pixels {
    uint8_t c[3] = {0, 0, 0};
    int k = 0;
    std::size_t index = 0;
    uint8_t* out;
    std::size_t bound;

    // One step: subtract the delta from the current component; after the third, write.
    bool Step(uint8_t delta) {
        // Wraps modulo 256, so a delta of 0xFF raises the component by 1.
        c[k] = static_cast<uint8_t>(c[k] - delta);
        if (++k < 3)
            return true;
        k = 0;
        if (index >= bound)
            return false;
        const uint16_t pixel =
            static_cast<uint16_t>((c[0] & 0x1E) << 11 | (c[1] & 0x3F) << 5 | (c[2] & 0x1F));
        out[2 * index] = static_cast<uint8_t>(pixel);
        out[2 * index + 1] = static_cast<uint8_t>(pixel >> 8);
        ++index;
        return true;
    }
};

}  // namespace

int NetLink_DecodeTB01(const uint8_t* block, std::size_t length, uint8_t* out,
                       std::size_t out_bytes, std::size_t bound_pixels) {
    if (!block || !out)
        return 0;
    if (length < 4 || std::memcmp(block, "TB01", 4) != 0) {
        if (length > out_bytes)
            return 0;
        std::memcpy(out, block, length);
        return 1;
    }
    if (length < kHeaderBytes)
        return 0;
    const std::size_t stream_at = std::size_t(block[8]) | std::size_t(block[9]) << 8 |
                                  std::size_t(block[10]) << 16 | std::size_t(block[11]) << 24;
    if (stream_at < kHeaderBytes || stream_at > length)
        return 0;
    BitReader bits(block + stream_at, length - stream_at);
    Pixels px;
    px.out = out;
    px.bound = std::min(bound_pixels, out_bytes / 2);
    std::size_t pos = kHeaderBytes;
    while (pos < stream_at) {
        const uint8_t b = block[pos++];
        const bool coded = (b & 0x80) == 0;
        // 0x05 means five coded steps. 0x80 0x01 0x2C 0x05 has a zero count, so the next two bytes
        // give 300 steps, here of delta 5, which make 100 pixels. If the byte after a zero count
        // is 0xFF, four count bytes follow it instead.
        uint64_t count = coded ? b : (b & 0x3F);
        if (count == 0) {
            if (pos >= stream_at)
                return 0;
            if (block[pos] == 0xFF) {
                if (stream_at - pos < 5)
                    return 0;
                count = uint64_t(block[pos + 1]) << 24 | uint64_t(block[pos + 2]) << 16 |
                        uint64_t(block[pos + 3]) << 8 | uint64_t(block[pos + 4]);
                pos += 5;
            } else {
                if (stream_at - pos < 2)
                    return 0;
                count = uint64_t(block[pos]) << 8 | uint64_t(block[pos + 1]);
                pos += 2;
            }
        }
        if (coded) {
            for (uint64_t i = 0; i < count; ++i) {
                const int delta = bits.Delta();
                if (delta < 0 || !px.Step(static_cast<uint8_t>(delta)))
                    return 0;
            }
            continue;
        }
        // With bit 0x40 set the delta stays 0 and the components repeat unchanged.
        uint8_t delta = 0;
        if ((b & 0x40) == 0) {
            if (pos >= stream_at)
                return 0;
            delta = block[pos++];
            if (delta == kSkipDelta) {
                // A skip counts whole pixels, not steps, and leaves them as they are in `out`. The
                // stream passes the same buffer each time, so the earlier picture stays there.
                px.index += count;
                continue;
            }
        }
        for (uint64_t i = 0; i < count; ++i)
            if (!px.Step(delta))
                return 0;
    }
    // Runs that cover fewer pixels than the bound still count as success.
    return 1;
}
