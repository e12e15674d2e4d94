// The texture images of the model's TINs on disk, and the colours of cloud points.
//
// A TIN's texture is the JPEG file "<TIN file name>.jpg". While the model is open all work
// happens in the texture work folder of its temporary tree; the model folder's "texture/"
// holds the saved state, filled on every save and read when the model is opened. Cloud
// points carry their colour themselves (red in the low byte, blue in the high one; white,
// 0xFFFFFF, is a point without texture).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "image/raster/dib.h"
#include "model/data/model_data.h"

class COrientation;
class CSurfaceClouds;

inline constexpr uint32_t kNoTextureColour = 0xFFFFFF;

// One oriented image as the point colouring samples it: the colour (red in the low byte)
// of the pixel a model point falls on; false when the point lies behind the camera or off
// the picture.
class CColourImage {
public:
    virtual ~CColourImage() = default;
    virtual bool Sample(const CXYZ0& point, uint32_t& colour) const = 0;
};

// An oriented photograph of the model: a model point (metres) is taken into orientation
// coordinates, projected into the photograph and read at the pixel it falls on, the lens
// distortion applied.
class COrientedColourImage : public CColourImage {
public:
    // The orientation image k and its loaded picture (8 or 24 bits).
    COrientedColourImage(const COrientation& orientation, int k, CDib picture);
    bool Sample(const CXYZ0& point, uint32_t& colour) const override;

private:
    const COrientation& orientation_;
    int k_;
    CDib picture_;
    double tolerance_;
};

// One image of the model's list as the point colouring meets it: the name its progress
// shows, and the sampler, made only when its turn comes (null: the image is not used).
struct CColourSource {
    std::string name;
    std::function<std::unique_ptr<CColourImage>()> open;
};

namespace surface {

// The model texture folder's textures of every TIN copied into the work folder (made
// when missing); a TIN without a saved texture is skipped. False, after a message naming
// the texture and the cause, when one cannot be copied.
bool LoadTextureImages(CModelData& model);
// Brings the model texture folder into step with the work folder: each TIN's texture
// copied, or removed when the TIN has none, and every file the work folder does not hold
// deleted. Nothing happens without a work folder. False, after a message naming the file
// and the cause, when a texture could not be copied.
bool CopyTextureImages(CModelData& model);

// The colours of the selected cloud points from the images, in list order, so that a
// later image overwrites what an earlier one gave; a source without `open`, or whose
// sampler cannot be made, is passed over. The progress (may be null) is moved and asked
// for a cancel every kPointsPerTick points. 1 when done, 0 after a cancel (the colours
// given so far stay).
int MapPointColors(CModelData& model, CSurfaceClouds& clouds,
                   const std::vector<CColourSource>& images,
                   platform::ProgressSink* progress = nullptr);
// Told the number of points walked every kPointsPerTick points; false stops the work.
using CPointTicker = std::function<bool(int64_t visited)>;
inline constexpr int64_t kPointsPerTick = 4096;
// The selected cloud points the image sees take its colour; 0 without an image, without a
// selected point or when the ticker stopped it.
int MapPointColorsFromImage(CSurfaceClouds& clouds, const CColourImage* image,
                            const CPointTicker& tick = {});

// "Clear Texture" after its checks: the selected TINs lose their textures and the selected
// cloud points their colours, behind an undo step of exactly those kinds; false when there
// is nothing selected (message shown) or the step failed.
bool ClearSelectedTextures(CModelData& model, CSurfaceClouds* clouds);
// "Clear All Textures" after its question: every TIN's texture and every cloud point's
// colour; false when the undo step failed.
bool ClearAllTextures(CModelData& model, CSurfaceClouds* clouds);

}  // namespace surface
