// Instrument raw scan files (little-endian): a 120-byte header, then blocks, each a zoom
// byte and H scan lines of V positions; odd lines are stored in reverse order. Kind 0
// stores SCAN_BLOCK_INFO records of coordinates, kind 1 of direction codes, kind 2
// compressed chunks of up to 250 points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pointcloud/cl3_header.h"

struct SCAN_FILE_HEADER {
    static constexpr std::size_t kSize = 120;
    unsigned char unused[32] = {};
    char model[12] = {};
    char version1[4] = {};
    char version2[4] = {};
    char serial[12] = {};
    char date[8] = {};
    char time[6] = {};
    float params[6] = {};   // degrees; 2 and 4 horizontal start and end, 3 and 5 vertical limits
    std::int32_t H = 0;     // scan lines
    std::int32_t V = 0;     // positions per line
    std::uint8_t kind = 0;  // 0 coordinates, 1 directions only, 2 compressed with zoom
    std::int32_t block_count = 0;

    void Decode(const unsigned char* bytes);
    void Encode(unsigned char* bytes) const;
};

// Largest chunk of a kind 2 line and the points it may hold.
inline constexpr std::int32_t kScanChunkMaxBytes = 5000;
inline constexpr std::int32_t kScanChunkPoints = 250;

// A default .cl3 header carrying the scan's instrument texts, the six parameters and the
// steps (p4 - p2) / H and (p3 - p5) / V (0 for an empty side); block count 1, colour on.
bool ConvertScanHeader(const SCAN_FILE_HEADER& scan, CL3_HEADER& header);

// Decodes up to n points of a compressed chunk of length bytes into 5 x n values (x, y, z,
// start and return intensity per point). Returns the points decoded: fewer than n when
// the bytes end inside a point, whose values are then not produced.
int DecodeScanChunk(int n, const unsigned char* bytes, std::size_t length, std::int32_t* values);
