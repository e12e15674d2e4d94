// The ortho-image commands of a model without windows, after their dialogs: creating an
// ortho image into the model's ortho set, clearing inside or outside an area, deleting one,
// the size rules of the creation dialog; and the texture of a TIN rendered from the view
// direction with the ortho generator, with its size rules and texture coordinates.
//
// Every command that changes an ortho image takes the undo step of the ortho kind first and
// changes nothing when it cannot be stored. Lengths are in the model's ground unit (m).
#pragma once

#include <string>
#include <vector>

#include "orientation/rot/rotation.h"

class CDib;
class CModelData;
class COrientation;
class COrthoImage;
class COrthoImageSet;
class CPolyline;
class CTin;
namespace platform {
class ProgressSink;
}

namespace surface {

// The largest pixel size, of the two axes, that NiceTickStep gives the extent in n steps.
double DefaultOrthoResolution(double xmin, double xmax, double ymin, double ymax, int n);

// Every vertex of the TIN turned by the rotation of the angles (degrees): the TIN in the
// frame of a view looking along them.
void RotateTin(CTin& tin, const CWPK& angles);

// The size check of the creation dialog for width x height pixels: above 2048 MB refused
// ("Image size is too large..."), above 1024 MB the 1 GB question (Yes goes on). True when
// the creation may go on, false back to the dialog.
bool AcceptOrthoSize(int width, int height, bool grey);

// The photograph file of every orientation image that the model's image list names (its
// label, relative to the model folder or absolute), by orientation index: the generator
// reads the photographs from these.
std::vector<std::string> PhotoFilesOf(const CModelData& model, const COrientation& orientation);

struct COrthoCreateRequest {
    std::string name;  // the dialog's image name
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double resolution = 0;
    int fullColour = 1;
    int outside = 0;
    int colourAdjust = 0;
    int reference = 0;  // orientation index of the reference image
    double rot0 = 0, rot1 = 0, rot2 = 0;
    int distanceMode = 0;  // 1 for a model oriented image by image with DLT
};

// Creation after the dialog: the undo step, generation into "ortho_tmp/<name>.bm$" as a
// mapped file with its geo-reference and world file, the thumbnail tile
// "OrthoImg\<name>.bm$" as the only selected tile, the new set entry. `merged` is the shown
// TINs merged and rotated into the view's frame. False after the message (10064) or when the
// undo step failed; a failed generation deletes its image file. A name that is no plain file
// name (a separator, "." or "..") is refused with 10064 before anything changes.
bool CreateOrthoImage(CModelData& model, COrthoImageSet& set, COrthoImage& displayed,
                      COrientation& orientation, CTin& merged, const COrthoCreateRequest& request,
                      platform::ProgressSink* progress = nullptr);

// The preview's coarse image of the request's range, angles and resolution, in memory: no
// file, no set entry, no undo step. "Cannot preview ortho-image." when it cannot be made.
bool PreviewOrthoImage(CModelData& model, COrthoImage& preview, COrientation& orientation,
                       CTin& merged, const COrthoCreateRequest& request);

// Clear Inside / Clear Outside after the question: the undo step, a new version of the
// entry written from the displayed image, read back as the displayed (mapped) image, and
// white written into it inside or outside the area.
bool ClearOrthoArea(CModelData& model, COrthoImageSet& set, COrthoImage& displayed, int entry,
                    const CPolyline& area, bool inside);

// Remake Inside after the read-only dialog: the undo step, a new version of the entry read
// back as the displayed (mapped) image, and its pixels inside the area generated again from
// the photographs over `merged` (rotated with the image's own angles); pixels outside stay.
// False after the message (10064) or when the undo step failed; a failed remake leaves the
// new version with the pixels changed so far.
bool RemakeOrthoArea(CModelData& model, COrthoImageSet& set, COrthoImage& displayed, int entry,
                     COrientation& orientation, CTin& merged, const CPolyline& area, int outside,
                     int colourAdjust, int reference, platform::ProgressSink* progress = nullptr);

// Delete after the question: the undo step, the displayed image cleared when it is the
// tile's, the entry cleared and the tile removed.
bool DeleteOrthoImage(CModelData& model, COrthoImageSet& set, COrthoImage& displayed, int tile,
                      bool tileShown);

// The thumbnail of an ortho image file (96 x 64) and its list label relative to the model
// folder; false when the image cannot be read with its geo-reference.
bool MakeOrthoThumbnail(const std::string& imagePath, const std::string& extension,
                        const std::string& workFolder, COrthoImage& thumbnail);

// ---- TIN textures

inline constexpr int kMaxTextureSide = 5000;
inline constexpr int kMaxTexturePixels = 10000;

// The default texture resolution (m per pixel) from the selected oriented images of the
// orientation: mean pixel size x mean distance to the TIN's centre / mean focal length /
// 1000, rounded to 4 decimals; 0 when no image qualifies.
double DefaultTextureResolution(const COrientation& orientation, const CTin& tin);
// The resolution raised to the larger NiceTickStep of the two axes in 5000 steps when the
// extent would need more than 5000 pixels on a side.
double LimitTextureResolution(double resolution, double xmin, double xmax, double ymin,
                              double ymax);
// The texture dialog's check: both pixel sizes (truncated extent / resolution) within 1 to
// 10000, else message 10356 and false.
bool AcceptTextureSize(double width, double height, double resolution);

// The TIN Texture Mapping works on: the only TIN of the model (it becomes selected), else the
// one selected TIN; -1 after message 10173 when there is none or more than one selected.
int ChooseTextureTin(CModelData& model);

// Renders the texture of TIN `tin` of the model from the viewing angles (degrees) with the
// ortho generator over the rotated copy, writes "<texture work folder><file name>.jpg"
// (quality 100) and gives every vertex its texture coordinates; the TIN's change state 4
// and texture-changed flag 1, behind an undo step of TINs and textures. 1 when written.
int MapTinTexture(CModelData& model, COrientation& orientation, int tin, const CWPK& angles,
                  double resolution, int colourAdjust, int reference, int distanceMode,
                  platform::ProgressSink* progress = nullptr);

// "Create TIN texture": the footprint of TIN `tin` cut out of photograph `image` of the
// orientation (its picture loaded, 8 or 24 bits) through the image's DLT, one texture pixel
// per photograph pixel; written as "<texture work folder><file name>.jpg" behind an undo
// step of TINs and textures (none with `ownUndoStep` false: the caller's holds them), the
// vertices given their texture coordinates. 1 when written; 0 after a cancel, which leaves
// no texture file behind.
int CutTinTexture(CModelData& model, const COrientation& orientation, int tin, int image,
                  const CDib& picture, bool ownUndoStep,
                  platform::ProgressSink* progress = nullptr);

}  // namespace surface
