// A synthetic oriented strip for the stereo tests: grey pictures rendered in the test from a
// known textured surface seen by cameras of known orientation, with the model data an
// oriented model holds (orientation, pair list, coordinate files, .rel files).
//
// Ground in metres; the orientation's frame in millimetres with origin 0. Camera 0 looks
// straight down, so the model space of the pair (0, 1), whose base lies along ground +X,
// turns like the ground.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "image/raster/dib.h"
#include "model/data/model_data.h"
#include "orientation/rot/rotation.h"

namespace stereotest {

inline constexpr double kFocal = 10.0;  // mm
inline constexpr double kPixel = 0.01;  // mm
inline constexpr int kWidth = 480;      // pixels
inline constexpr int kHeight = 360;
inline constexpr double kFlyingHeight = 10.0;  // metres above the datum
inline constexpr double kBase = 1.6;           // metres between neighbours

// The known surface (metres) and its texture (grey values).
double SurfaceHeight(double x, double y);
double Texture(double x, double y);

struct StripCamera {
    std::string title;
    std::string picture;  // the BMP file
    CXYZ centre;          // metres
    CWPK angles;
    CRot rotation;  // ground differences into the camera frame
};

// Photo coordinates (mm) of a pixel of the pixel-mode camera, and back.
CXYZ0 PixelToPhoto(double column, double row);
CXYZ0 PhotoToPixel(double x, double y);
// The ground point a pixel of a camera sees on the surface; with a radial distortion `k1`
// (mm^-2) the lens bends the ray of the measured photo point u to that of u (1 + k1 |u|^2).
CXYZ0 SeenGround(const StripCamera& camera, double column, double row, double k1 = 0.0);
// The measured photo point whose ray with that distortion is the ideal point (x, y).
CXYZ0 DistortedPhoto(double x, double y, double k1);

class Strip {
public:
    // `count` cameras along ground +X, their pictures and coordinate files in the folder
    // (ending in '/'), pairs of neighbours (and, with `closing`, the first with the last).
    // The data go into `into` when given (a model document), else into a model of its own.
    // With `k1` the camera has that radial distortion (its first coefficient), and the
    // pictures are rendered through it.
    Strip(const std::string& modelFolder, int count, bool closing = false,
          CModelData* into = nullptr, double k1 = 0.0);

    CModelData& model() { return *model_; }
    const StripCamera& camera(int i) const { return cameras_[static_cast<size_t>(i)]; }
    // The picture of a camera as rendered.
    const CDib& picture(int i) const { return pictures_[static_cast<size_t>(i)]; }
    // Rewrites the .rel files of the model folder from the orientation.
    void WriteRelFiles();

private:
    std::unique_ptr<CModelData> own_;
    CModelData* model_ = nullptr;
    std::vector<StripCamera> cameras_;
    std::vector<CDib> pictures_;
};

// Bilinear sample of a grey picture at a pixel position, computed here without the library;
// false when a neighbour lies outside.
bool SampleGrey(const CDib& picture, double x, double y, double& value);

}  // namespace stereotest
