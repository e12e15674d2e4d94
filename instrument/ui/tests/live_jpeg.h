// JPEG pictures for the simulated station's camera: a scene of coloured bands whose
// position moves with a frame number, encoded in memory by libjpeg (tests, the journey and
// the benchmark; the view's decoder is the code under test).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace live_jpeg {

// An RGB picture of width x height pixels as JPEG.
inline std::vector<uint8_t> Encode(std::vector<uint8_t>& rgb, int width, int height, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[std::size_t(cinfo.next_scanline) * width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// Bands of red, green, blue and grey across, shifted by `frame` pixels; quality 85.
inline std::vector<uint8_t> Scene(int width, int height, int frame = 0, int quality = 85) {
    std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
    static const uint8_t kBands[4][3] = {
        {200, 40, 40}, {40, 180, 60}, {50, 70, 210}, {128, 128, 128}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = kBands[((x + frame) * 4 / std::max(1, width)) % 4];
            uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = static_cast<uint8_t>((c[2] + y * 40 / std::max(1, height)) & 0xFF);
        }
    return Encode(rgb, width, height, quality);
}

// Dark and light squares of a fifth of the width, whose corners a feature detector
// finds; quality 90.
inline std::vector<uint8_t> Squares(int width, int height) {
    std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
    const int side = std::max(4, width / 5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = ((x / side + y / side) % 2) ? 220 : 30;
            uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = p[1] = p[2] = v;
        }
    return Encode(rgb, width, height, 90);
}

}  // namespace live_jpeg
