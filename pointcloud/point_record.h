// The point record of the clouds, the block header of a .cl3 file and the raw point
// record of instrument scans, with their packed little-endian byte forms.
//
// Coordinates are metres in the scanner's own frame; the alignment of the .alg file maps
// them into the model when points are read through a cloud.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the point-cloud files are little-endian and are mapped as they stand");

// Record sizes in a .cl3 file: without colour (x, y, z, intensity) and with colour.
inline constexpr std::size_t kPtCldRecordSizeNoColor = 28;
inline constexpr std::size_t kPtCldRecordSizeColor = 31;

// Colour word of the default point colour: R 0x33, G 0x99, B 0xCC as 0x00BBGGRR.
inline constexpr std::uint32_t kPtCldDefaultColor = 0xCC9933;

// One point: x, y, z in metres, return intensity, colour. In a file it is stored packed
// as 31 bytes (28 without colour); EncodeTo and DecodeFrom do that conversion.
struct PTCLD_POINT {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float intensity = 0.0f;  // 0 or below marks a missing return wherever points are imported
    std::uint8_t R = 0x33;
    std::uint8_t G = 0x99;
    std::uint8_t B = 0xCC;

    // Colour from a 0x00BBGGRR word: low byte R, next G, third B.
    void SetColor(std::uint32_t color) {
        R = static_cast<std::uint8_t>(color & 0xFF);
        G = static_cast<std::uint8_t>((color >> 8) & 0xFF);
        B = static_cast<std::uint8_t>((color >> 16) & 0xFF);
    }
    // The colour as a 0x00BBGGRR word.
    std::uint32_t GetColor() const {
        return std::uint32_t{R} | (std::uint32_t{G} << 8) | (std::uint32_t{B} << 16);
    }

    // Writes the record's first record_size bytes (28 or 31) to out.
    void EncodeTo(unsigned char* out, std::size_t record_size) const {
        std::memcpy(out, &x, 8);
        std::memcpy(out + 8, &y, 8);
        std::memcpy(out + 16, &z, 8);
        std::memcpy(out + 24, &intensity, 4);
        if (record_size >= kPtCldRecordSizeColor) {
            out[28] = R;
            out[29] = G;
            out[30] = B;
        }
    }
    // Reads a 28- or 31-byte record; a 28-byte record leaves the colour as it is.
    void DecodeFrom(const unsigned char* in, std::size_t record_size) {
        std::memcpy(&x, in, 8);
        std::memcpy(&y, in + 8, 8);
        std::memcpy(&z, in + 16, 8);
        std::memcpy(&intensity, in + 24, 4);
        if (record_size >= kPtCldRecordSizeColor) {
            R = in[28];
            G = in[29];
            B = in[30];
        }
    }
};

// False for a null point, for x, y or z below -1e12 or above 1e12, and for a NaN
// coordinate or intensity. Imports call it before storing a point.
bool IsValidCloudPoint(const PTCLD_POINT* point);

// The 5-byte block header of a .cl3 file: point count, then a byte always written 0.
struct PTCLD_BLOCK_STATE {
    static constexpr std::size_t kSize = 5;
    std::uint32_t count = 0;
    std::uint8_t reserved = 0;

    void Clear() {
        count = 0;
        reserved = 0;
    }
    void EncodeTo(unsigned char* out) const {
        std::memcpy(out, &count, 4);
        out[4] = reserved;
    }
    void DecodeFrom(const unsigned char* in) {
        std::memcpy(&count, in, 4);
        reserved = in[4];
    }
};

// The 20-byte raw point record of a scan line: x, y, z in units of 0.1 mm, start and return
// intensity. Kind 1 scan files carry angle codes in x and y instead.
struct SCAN_BLOCK_INFO {
    static constexpr std::size_t kSize = 20;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::int32_t start_intensity = 0;
    std::int32_t return_intensity = 0;

    void DecodeFrom(const unsigned char* in) {
        std::memcpy(&x, in, 4);
        std::memcpy(&y, in + 4, 4);
        std::memcpy(&z, in + 8, 4);
        std::memcpy(&start_intensity, in + 12, 4);
        std::memcpy(&return_intensity, in + 16, 4);
    }
    void EncodeTo(unsigned char* out) const {
        std::memcpy(out, &x, 4);
        std::memcpy(out + 4, &y, 4);
        std::memcpy(out + 8, &z, 4);
        std::memcpy(out + 12, &start_intensity, 4);
        std::memcpy(out + 16, &return_intensity, 4);
    }
};

// Converts a raw record of live scanning: false when its return intensity is 0 or below;
// otherwise x, y, z become metres (record / 10000) and the intensity the return intensity.
// The colour is left as it was.
bool ScanRecordToPoint(const SCAN_BLOCK_INFO& record, PTCLD_POINT& point);
