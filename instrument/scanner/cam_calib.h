// Records the scanner keeps for its camera, and the camera's JPEG frames:
//   the kinematic record (104 bytes, 26 little-endian int32) of the head axes and mirror;
//   the camera calibration files "camcal.bin" (128 bytes: pose before the mirror, angles)
//   and "ncamcal.bin" (272 bytes: front and back pose after the mirror, matrices stored by
//   columns), little-endian with IEEE doubles;
//   landscape JPEG frames, stored turned into portrait images.
// Readers take only buffers of the exact record size and trust nothing inside them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/geometry/xyz.h"
#include "image/raster/dib.h"
#include "orientation/rot/rotation.h"

inline constexpr int kKinematicsBytes = 104;
inline constexpr int kCamCalibBytes = 128;
inline constexpr int kCamCalibExBytes = 272;

struct ScanKinematics {
    int32_t words[26] = {};
    // False unless `size` is 104.
    bool Read(const uint8_t* data, std::size_t size);
};

// The record turned into unit directions and points in metres.
struct KinematicAxes {
    CXYZ0 azimuthAxis, azimuthPoint;  // horizontal (azimuth) axis
    CXYZ0 mirrorAxis, mirrorPoint;    // the mirror's axis of rotation
    CXYZ0 mirrorNormal, planePoint;   // the mirror plane
};

// Fields the two calibration files share (offsets 0-79).
struct CamCalibBase {
    double focalLength = 0.0;  // mm
    double principalX = 0.0, principalY = 0.0;
    int32_t distortionModel = 0;
    int32_t coefficientCount = 0;
    double coef[4] = {0, 0, 0, 0};
    double pixelX = 0.0, pixelY = 0.0;  // mm
};

struct CamCalib128 {
    CamCalibBase base;
    CXYZ0 position;  // metres, before the mirror
    CWPK anglesDeg;  // omega, phi, kappa in degrees, axis order 4, before the mirror
    bool Read(const uint8_t* data, std::size_t size);
    void Write(uint8_t out[kCamCalibBytes]) const;
};

struct CamCalib272 {
    CamCalibBase base;
    CXYZ0 frontPosition;  // metres, after the mirror
    CRot frontRotation;
    CXYZ0 backPosition;
    CRot backRotation;
    bool Read(const uint8_t* data, std::size_t size);
    void Write(uint8_t out[kCamCalibExBytes]) const;
};

// Decodes a landscape JPEG of W x H pixels into `image`, which must already be a 24-bit
// image H wide and W high: JPEG row r, column c goes to column r, row W - 1 - c, its
// colours swapped from red-green-blue to blue-green-red. False, silently, for damaged data
// or a JPEG of another size; a frame cut short decodes complete (the rest grey).
bool DecodePortraitJpeg(const uint8_t* data, std::size_t size, CDib& image);
