/*
 * Translates the scanner's camera records between fixed little-endian bytes and structs, and
 * decodes the camera's JPEG frames into portrait bitmaps. Both calibration records open with the
 * same 80 bytes, so they share one base reader and writer and differ only in the poses that
 * follow. The public readers check the pointer and exact size first, which is why the small
 * helpers index without bounds checks. Each writer must keep its reader's offsets. JPEG errors
 * leave by longjmp, so whatever needs cleanup is owned by the caller of the decoding routine.
 */
#include "instrument/scanner/cam_calib.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include "image/raster/jpeg_io.h"
#include "platform/base/byte_order.h"

namespace {

int32_t GetInt(const uint8_t* p) {
    return static_cast<int32_t>(platform::GetLE32(p));
}
void PutInt(uint8_t* p, int32_t v) {
    platform::PutLE32(p, static_cast<uint32_t>(v));
}
// Assembles from p[7] down, so the result does not depend on the host's byte order; memcpy then
// moves the bits into the double without an aliasing violation.
double GetDouble(const uint8_t* p) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = u << 8 | p[i];
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
void PutDouble(uint8_t* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void ReadBase(const uint8_t* p, CamCalibBase& b) {
    b.focalLength = GetDouble(p);
    b.principalX = GetDouble(p + 8);
    b.principalY = GetDouble(p + 16);
    b.distortionModel = GetInt(p + 24);
    b.coefficientCount = GetInt(p + 28);
    // Four coefficients are read whatever coefficientCount says, so a wild count in the record
    // cannot steer this loop.
    for (int i = 0; i < 4; ++i)
        b.coef[i] = GetDouble(p + 32 + 8 * i);
    b.pixelX = GetDouble(p + 64);
    b.pixelY = GetDouble(p + 72);
}
void WriteBase(uint8_t* p, const CamCalibBase& b) {
    PutDouble(p, b.focalLength);
    PutDouble(p + 8, b.principalX);
    PutDouble(p + 16, b.principalY);
    PutInt(p + 24, b.distortionModel);
    PutInt(p + 28, b.coefficientCount);
    for (int i = 0; i < 4; ++i)
        PutDouble(p + 32 + 8 * i, b.coef[i]);
    PutDouble(p + 64, b.pixelX);
    PutDouble(p + 72, b.pixelY);
}

CXYZ0 ReadPoint(const uint8_t* p) {
    CXYZ0 v;
    v.x = GetDouble(p);
    v.y = GetDouble(p + 8);
    v.z = GetDouble(p + 16);
    return v;
}
void WritePoint(uint8_t* p, const CXYZ0& v) {
    PutDouble(p, v.x);
    PutDouble(p + 8, v.y);
    PutDouble(p + 16, v.z);
}

// Element [row i][column j] at index i + 3 j.
CRot ReadMatrix(const uint8_t* p) {
    double e[9];
    for (int i = 0; i < 9; ++i)
        e[i] = GetDouble(p + 8 * i);
    CRot r;
    r.r11 = e[0], r.r21 = e[1], r.r31 = e[2];
    r.r12 = e[3], r.r22 = e[4], r.r32 = e[5];
    r.r13 = e[6], r.r23 = e[7], r.r33 = e[8];
    return r;
}
void WriteMatrix(uint8_t* p, const CRot& r) {
    // Column by column, the order ReadMatrix expects: r32 is e[5], at byte 40 of the matrix.
    const double e[9] = {r.r11, r.r21, r.r31, r.r12, r.r22, r.r32, r.r13, r.r23, r.r33};
    for (int i = 0; i < 9; ++i)
        PutDouble(p + 8 * i, e[i]);
}

// The camera's frames are decoded without any message: a bad frame only counts as failed.
void ScanJpegErrorExit(j_common_ptr cinfo) {
    // libjpeg does not allow error_exit to return. The cast holds only while pub sits at the very
    // start of JpegErrorManager, because cinfo->err points at pub.
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}
void ScanJpegOutputMessage(j_common_ptr) {}

struct Decoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
};

// Kept free of objects with destructors: the error exit jumps back over it.
bool Decode(Decoder& d, const uint8_t* data, std::size_t size, uint8_t* pixels, int stride,
            int width, int height, std::vector<uint8_t>& line) {
    // The handlers go in before jpeg_create_decompress, since that call can itself end in
    // error_exit.
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = ScanJpegErrorExit;
    d.err.pub.output_message = ScanJpegOutputMessage;
    // Returns 0 on the first pass; a libjpeg error in any later call comes back here with 1.
    // Pixels written before the error stay written.
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    JpegMemorySource(&d.cinfo, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    const auto w = static_cast<int>(d.cinfo.output_width);
    const auto h = static_cast<int>(d.cinfo.output_height);
    // The comparison is crosswise: an 800 x 600 frame fits only an image 600 wide and 800 high.
    // The pixel writes below rely on it to stay inside the image.
    if (w != height || h != width || d.cinfo.output_components != 3) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    line.resize(static_cast<std::size_t>(w) * 3);
    JSAMPROW row = line.data();
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const auto r = static_cast<int>(d.cinfo.output_scanline);
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1)
            break;
        // Stored rows run bottom-up: image row W - 1 - c is stored row c.
        for (int c = 0; c < w; ++c) {
            // In an 800 x 600 frame, row 2, column 5 lands at byte 5 * stride + 6, which is column
            // 2 of image row 794.
            uint8_t* dst = pixels + static_cast<std::ptrdiff_t>(c) * stride + 3 * r;
            dst[0] = line[3 * c + 2];
            dst[1] = line[3 * c + 1];
            dst[2] = line[3 * c];
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    jpeg_destroy_decompress(&d.cinfo);
    return true;
}

}  // namespace

bool ScanKinematics::Read(const uint8_t* data, std::size_t size) {
    if (!data || size != kKinematicsBytes)
        return false;
    for (int i = 0; i < 26; ++i)
        words[i] = GetInt(data + 4 * i);
    return true;
}

bool CamCalib128::Read(const uint8_t* data, std::size_t size) {
    if (!data || size != kCamCalibBytes)
        return false;
    ReadBase(data, base);
    position = ReadPoint(data + 80);
    anglesDeg.Set(GetDouble(data + 104), GetDouble(data + 112), GetDouble(data + 120));
    return true;
}

void CamCalib128::Write(uint8_t out[kCamCalibBytes]) const {
    // The fields fill the record exactly: 80 bytes of base, 24 of position and 24 of angles.
    std::memset(out, 0, kCamCalibBytes);
    WriteBase(out, base);
    WritePoint(out + 80, position);
    PutDouble(out + 104, anglesDeg.omega);
    PutDouble(out + 112, anglesDeg.phi);
    PutDouble(out + 120, anglesDeg.kappa);
}

bool CamCalib272::Read(const uint8_t* data, std::size_t size) {
    if (!data || size != kCamCalibExBytes)
        return false;
    ReadBase(data, base);
    frontPosition = ReadPoint(data + 80);
    frontRotation = ReadMatrix(data + 104);
    backPosition = ReadPoint(data + 176);
    backRotation = ReadMatrix(data + 200);
    return true;
}

void CamCalib272::Write(uint8_t out[kCamCalibExBytes]) const {
    std::memset(out, 0, kCamCalibExBytes);
    WriteBase(out, base);
    WritePoint(out + 80, frontPosition);
    WriteMatrix(out + 104, frontRotation);
    WritePoint(out + 176, backPosition);
    WriteMatrix(out + 200, backRotation);
}

bool DecodePortraitJpeg(const uint8_t* data, std::size_t size, CDib& image) {
    uint8_t* pixels = image.GetPixels();
    if (!data || size == 0 || !pixels || image.GetBitCount() != 24)
        return false;
    int width = 0, height = 0;
    image.GetDimensions(width, height);
    std::vector<uint8_t> line;
    // Zeroed so that jpeg_destroy_decompress finds no memory manager if creation fails early. Like
    // line, it lives in this frame and so outlasts the jump inside Decode.
    Decoder d{};
    return Decode(d, data, size, pixels, image.GetRowBytes(), width, height, line);
}
