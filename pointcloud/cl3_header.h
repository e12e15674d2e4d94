// The 115-byte header of a .cl3 point file.
//
// Layout (little-endian, no padding): version text 32 (NUL-padded), instrument model 12,
// two 4-character version fields, serial number 12, date "YYYYMMDD" 8 and time "hhmmss" 6
// (no terminators), eight float32 scan parameters, block count int32, colour flag uint8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

inline constexpr char kCl3Version[] = "CL3_0.7";

struct CL3_HEADER {
    static constexpr std::size_t kSize = 115;

    char version[32] = {};
    char model[12] = {};
    char version1[4] = {};
    char version2[4] = {};
    char serial[12] = {};
    char date[8] = {};
    char time[6] = {};
    // 0, 1 from the scan file; 2 and 4 horizontal start and end angle, 3 and 5 the
    // vertical limits (degrees); 6 and 7 the horizontal and vertical steps.
    float params[8] = {};
    std::int32_t block_count = 0;
    std::uint8_t color = 1;  // 1: 31-byte records with colour, 0: 28-byte records

    // The defaults: version "CL3_0.7", colour flag 1, stamped with the local clock.
    CL3_HEADER();

    // Version "CL3_0.4", model "VSR2000", version fields "1.00", serial "000001", date and
    // time now, parameters and block count 0; the colour flag is not touched.
    void InitV04();
    // InitV04, then version "CL3_0.7" and colour flag 1. Only such headers are written.
    void InitV07();
    // Date and time fields from the local clock, or from the given broken-down time.
    void StampDateTime();
    void StampDateTime(const std::tm& local);
    void CopyFrom(const CL3_HEADER& other) { *this = other; }

    // The version text up to its first NUL.
    std::string GetVersion() const;
    void SetVersion(const std::string& text);
    // Record size in bytes that the colour flag selects.
    std::size_t RecordSize() const;

    std::array<unsigned char, kSize> Encode() const;
    void Decode(const unsigned char* bytes);
};
