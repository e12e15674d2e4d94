/*
 * Carries out the ortho-image and TIN-texture commands with the values their dialogs supplied. For
 * ortho images, a request goes through an undo step and the generator in COrthoImage into the
 * image set, which links the stored file to a thumbnail tile; clearing and remaking act on a new
 * version of an entry, read back as the displayed image. For textures, a copy of the TIN is moved
 * into the texture's frame, a picture is made over its extent and saved as JPEG, and the copy's
 * texture coordinates go back to the TIN. Generation makes the model folder current first, because
 * photograph names may be relative to it.
 */
#include "surface/ortho_commands.h"

#include <cmath>
#include <cstdio>

#include "core/geometry/polyline.h"
#include "core/geometry/tolerance.h"
#include "core/tin/tin.h"
#include "model/data/model_data.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "surface/ortho_image.h"
#include "surface/ortho_set.h"
#include "surface/ortho_texts.h"
#include "surface/tin_commands.h"
#include "views/geometry/axis_grid.h"
#include "workspace/paths.h"

namespace surface {
namespace {

constexpr unsigned kCannotCreateOrtho = 10064;
constexpr unsigned kCannotPreviewOrtho = 10094;
constexpr unsigned kSelectTin = 10173;
constexpr unsigned kInvalidTextureSize = 10356;
constexpr unsigned kCannotCreateTexture = 10357;
// ShowText passes this table to LoadString together with an id, so an id shown that way belongs
// here as a row.
constexpr platform::StringEntry kTexts[] = {
    {kCannotCreateOrtho, "Cannot create ortho-image."},
    {kCannotPreviewOrtho, "Cannot preview ortho-image."},
    {kSelectTin, "Please select a TIN and retry this command."},
    {kInvalidTextureSize,
     "Invalid sizes of texture image.\nPlease make sizes of image into 1-10000."},
    {kCannotCreateTexture, "Cannot create texture image."},
};

void ShowText(unsigned id) {
    platform::ShowMessage(platform::LoadString(id, kTexts), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Warning);
}

// Shared by CreateOrthoImage and MakeOrthoThumbnail, so tiles made at creation and thumbnails read
// from a file have the same size.
constexpr int kThumbnailWidth = 96;
constexpr int kThumbnailHeight = 64;

// The photographs' file names are stored relative to the model folder, so the generator
// reads them with that folder current. False when it cannot be made current.
bool EnterModelFolder(const CModelData& model) {
    // A model without a folder counts as success and leaves the current directory as it was.
    return model.m_modelFolder.empty() || platform::SetCurrentDirectory(model.m_modelFolder);
}

// The texture written for `tin`: its vertices take the texture coordinates of `copy`, the
// TIN in the texture's own coordinates, and the model shows the change.
void AdoptTinTexture(CModelData& model, CTin& tin, CTin& copy) {
    // The copy must still be in the frame the picture was made in, since its points determine the
    // coordinates. Both callers get here after the JPEG is saved, so a failed save leaves the
    // TIN's old coordinates in place.
    copy.MakeTextureCoords();
    // Vertices are paired by index, which works because the callers copy this very TIN and then
    // just move its points. The TIN keeps its own ground coordinates; u and v are what it takes
    // over.
    for (int i = 0; i < tin.points.GetSize() && i < copy.points.GetSize(); ++i) {
        tin.points[i].u = copy.points[i].u;
        tin.points[i].v = copy.points[i].v;
    }
    tin.textureChanged = 1;
    model.SetModifiedFlag(true);
    model.InvalidateGLViewData();
}

}  // namespace

double DefaultOrthoResolution(double xmin, double xmax, double ymin, double ymax, int n) {
    // The coarser step wins: with 0.5 for x and 0.2 for y the result is 0.5, so neither axis gets
    // more pixels than its own step would give.
    return std::max(NiceTickStep(xmin, xmax, n), NiceTickStep(ymin, ymax, n));
}

void RotateTin(CTin& tin, const CWPK& angles) {
    CRot rotation;
    rotation.FromAnglesDeg(angles);
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        CXYZTin& p = tin.points[i];
        double x, y, z;
        // The result goes to separate variables, so the point is not overwritten while its old
        // coordinates are still being read.
        rotation.Transform(p.x, p.y, p.z, x, y, z);
        p.x = x;
        p.y = y;
        p.z = z;
    }
}

bool AcceptOrthoSize(int width, int height, bool grey) {
    // One byte per pixel for grey, three for colour; the cast before the multiplication keeps
    // large sizes from overflowing int. 20000 x 20000 in colour is 1,200,000,000 bytes, about
    // 1144.4 MB, and brings up the question below; in grey it is about 381.5 MB and passes without
    // a message.
    const double megabytes = static_cast<double>(width) * height * (grey ? 1 : 3) / 1024.0 / 1024.0;
    // Both texts are the program's own literal formats, not string-table texts.
    if (megabytes > 2048.0) {
        platform::ShowMessage(
            platform::Format("Image size is too large.  Size : %.3lf MB ( Max : %.3lf MB )",
                             megabytes, 2048.0),
            {}, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return false;
    }
    if (megabytes > 1024.0) {
        const auto answer = platform::ShowMessage(
            platform::Format("Warning : Size of image file is over 1 GB. ( file size : %lf MB )"
                             "\n\nDo you continue the processing?",
                             megabytes),
            {}, platform::PromptButtons::YesNo, platform::PromptIcon::Question);
        return answer == platform::PromptAnswer::Yes;
    }
    return true;
}

std::vector<std::string> PhotoFilesOf(const CModelData& model, const COrientation& orientation) {
    // Runs parallel to orientation.images: an image that the model's list does not name keeps an
    // empty string, and when two labels share a title the later one replaces the earlier.
    std::vector<std::string> files(orientation.images.size());
    std::string folder = model.m_modelFolder;
    // An empty folder stays empty, because adding a slash would turn relative names into paths
    // from the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    for (int i = 0; i < model.m_imageList.GetCount(); ++i) {
        const std::string& label = model.m_imageList.GetLabel(i);
        const std::string title = SplitPath(label, 1);
        for (size_t k = 0; k < orientation.images.size(); ++k) {
            if (orientation.images[k].name != title)
                continue;
            // Stored before the file tests, so the label remains the answer when the coordinate
            // file is absent, cannot be read or holds no file name.
            files[k] = label;
            // A list that names its images by title alone finds the photograph through the
            // image's coordinate file.
            if (platform::IsFile(label) || platform::IsFile(folder + label))
                continue;
            CImage record;
            const std::string swc = folder + title + ".swc";
            if (platform::IsFile(swc) && record.ReadPointFile(swc) && !record.fileName.empty())
                files[k] = record.fileName;
        }
    }
    return files;
}

bool MakeOrthoThumbnail(const std::string& imagePath, const std::string& extension,
                        const std::string& workFolder, COrthoImage& thumbnail) {
    COrthoImage source;
    source.SetLoadCacheFolder(workFolder);
    source.workFolder = workFolder;
    // The thumbnail is not touched until the source has been read, so a failed load leaves it as
    // the caller passed it.
    if (!platform::PathExists(imagePath) || !source.LoadWithGeoReference(imagePath, extension))
        return false;
    return thumbnail.ResampleToSize(&source, kThumbnailWidth, kThumbnailHeight);
}

bool CreateOrthoImage(CModelData& model, COrthoImageSet& set, COrthoImage& displayed,
                      COrientation& orientation, CTin& merged, const COrthoCreateRequest& request,
                      platform::ProgressSink* progress) {
    // The dialog's name becomes a file name in the model's folders: a name holding a
    // separator or standing for a folder could place files anywhere.
    if (!request.name.empty() && !IsPlainFileName(request.name)) {
        ShowText(kCannotCreateOrtho);
        return false;
    }
    model.BeginWaitCursor();
    // Stored before the displayed image is cleared, so a failure here leaves that image as it was.
    if (!model.SaveUndoState(true, kUndoOrtho, "")) {
        model.EndWaitCursor();
        return false;
    }
    displayed.Clear();
    EnterModelFolder(model);
    displayed.progress = progress;
    displayed.workFolder = model.m_orthoTempFolder;
    // The image path is not formed until after this step, so this failure has no image file to
    // delete, unlike a failed generation.
    if (!displayed.Prepare(&orientation, request.distanceMode, &merged, 1, request.rot0,
                           request.rot1, request.rot2)) {
        model.EndWaitCursor();
        ShowText(kCannotCreateOrtho);
        return false;
    }
    displayed.photoFiles = PhotoFilesOf(model, orientation);
    const std::string name = set.MakeDefaultName(request.name);
    const std::string path = COrthoImageSet::MakeImagePath(model.m_orthoTempFolder, name);
    // The pixels are generated straight into the file at this path. One resolution serves both
    // axes, which makes the pixels square on the ground.
    if (!displayed.CreateMappedAndGenerate(path, request.xmin, request.xmax, request.ymin,
                                           request.ymax, request.resolution, request.resolution,
                                           request.fullColour ? 1 : 0, request.outside,
                                           request.colourAdjust, request.reference)) {
        ShowText(kCannotCreateOrtho);
        model.EndWaitCursor();
        // Cleared before the delete: the image is a mapped file, and Windows does not delete a
        // file that is still mapped.
        displayed.Clear();
        std::remove(path.c_str());
        return false;
    }
    // The image is the mapped file itself: only the geo-reference and world file are
    // written beside it.
    if (!displayed.SaveWithGeoReference(path, "or$")) {
        model.EndWaitCursor();
        ortho_text::Show(ortho_text::kFailedToSaveFile, path);
        return false;
    }
    CDibEx thumbnail;
    thumbnail.ResampleToSize(&displayed, kThumbnailWidth, kThumbnailHeight);
    CDibList& list = model.m_orthoThumbnails;
    list.ClearSelection();
    // The label places the image under OrthoImg, while the file just written lies in the ortho
    // temp folder; the set entry stored below receives that actual path.
    const int tile = list.AddTile(thumbnail, "OrthoImg\\" + name + ".bm$");
    list.Select(tile, 1);
    // The returned count gives the index of the entry just stored, taken as the last one: a count
    // of 3 links the tile to entry 2.
    const int count = set.StoreImage(name, path);
    set.LinkTile(tile, count - 1);
    model.EndWaitCursor();
    model.SetModifiedFlag(true);
    return true;
}

bool PreviewOrthoImage(CModelData& model, COrthoImage& preview, COrientation& orientation,
                       CTin& merged, const COrthoCreateRequest& request) {
    preview.Clear();
    EnterModelFolder(model);
    preview.SetLoadCacheFolder(model.m_tempBase);
    preview.workFolder = model.m_orthoTempFolder;
    // The wait cursor starts after this step, so the early return has none to end.
    if (!preview.Prepare(&orientation, request.distanceMode, &merged, 1, request.rot0, request.rot1,
                         request.rot2)) {
        ShowText(kCannotPreviewOrtho);
        return false;
    }
    preview.photoFiles = PhotoFilesOf(model, orientation);
    model.BeginWaitCursor();
    // No path is passed, unlike in CreateOrthoImage, so a failure leaves just the image in memory
    // to clear.
    const bool made = preview.CreateAndGenerate(
        request.xmin, request.xmax, request.ymin, request.ymax, request.resolution,
        request.resolution, request.fullColour ? 1 : 0, request.outside, request.colourAdjust,
        request.reference);
    model.EndWaitCursor();
    if (!made) {
        preview.Clear();
        ShowText(kCannotPreviewOrtho);
        return false;
    }
    return true;
}

bool ClearOrthoArea(CModelData& model, COrthoImageSet& set, COrthoImage& displayed, int entry,
                    const CPolyline& area, bool inside) {
    if (!model.SaveUndoState(true, kUndoOrtho, ""))
        return false;
    // Must come after the undo step and before GetImagePath below, so that the path read there is
    // the new version's and the clearing is written into that file.
    if (!set.NewVersion(entry, displayed))
        return false;
    displayed.SetLoadCacheFolder(model.m_tempBase);
    displayed.workFolder = model.m_orthoTempFolder;
    if (!displayed.LoadWithGeoReference(set.GetImagePath(entry), "or$"))
        return false;
    const bool ok = inside ? displayed.ClearInside(area) : displayed.ClearOutside(area);
    // Set even when the clearing failed, because the entry has already moved to a new version.
    model.SetModifiedFlag(true);
    return ok;
}

bool RemakeOrthoArea(CModelData& model, COrthoImageSet& set, COrthoImage& displayed, int entry,
                     COrientation& orientation, CTin& merged, const CPolyline& area, int outside,
                     int colourAdjust, int reference, platform::ProgressSink* progress) {
    if (!model.SaveUndoState(true, kUndoOrtho, ""))
        return false;
    if (!set.NewVersion(entry, displayed))
        return false;
    displayed.SetLoadCacheFolder(model.m_tempBase);
    displayed.workFolder = model.m_orthoTempFolder;
    displayed.progress = progress;
    EnterModelFolder(model);
    model.BeginWaitCursor();
    // The order within the condition matters: PrepareRemake works on the image just loaded and
    // takes no angles, since the image's own ones apply.
    bool ok = displayed.LoadWithGeoReference(set.GetImagePath(entry), "or$") &&
              displayed.PrepareRemake(&orientation, &merged, 1);
    if (ok) {
        displayed.photoFiles = PhotoFilesOf(model, orientation);
        ok = displayed.RemakeInside(&area, outside, colourAdjust, reference);
    }
    model.EndWaitCursor();
    // A failed remake also marks the model modified, as the new version exists by then.
    model.SetModifiedFlag(true);
    if (!ok)
        ShowText(kCannotCreateOrtho);
    return ok;
}

bool DeleteOrthoImage(CModelData& model, COrthoImageSet& set, COrthoImage& displayed, int tile,
                      bool tileShown) {
    // Looked up while the tile still exists, since RemoveTile comes last. A negative result means
    // a tile without an entry; the tile is removed all the same.
    const int entry = set.EntryOfTile(tile);
    if (!model.SaveUndoState(true, kUndoOrtho, ""))
        return false;
    if (!displayed.IsEmpty() && tileShown)
        displayed.Clear();
    model.SetModifiedFlag(true);
    if (entry >= 0)
        set.ClearEntry(entry);
    set.RemoveTile(tile);
    return true;
}

// ---------------------------------------------------------------- TIN textures

double DefaultTextureResolution(const COrientation& orientation, const CTin& tin) {
    CTin copy(tin);
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!copy.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return 0;
    // TIN coordinates are scaled by 1000 and shifted by the origin to match the frame of the image
    // centres, so the distances below are in thousandths of the ground unit.
    const CXYZ centre(((xmin + xmax) / 2) * 1000 - orientation.origin.x,
                      ((ymin + ymax) / 2) * 1000 - orientation.origin.y,
                      ((zmin + zmax) / 2) * 1000 - orientation.origin.z);
    double f = 0, p = 0, d = 0;
    int n = 0;
    for (const CImage& image : orientation.images) {
        // Written as !(x > 0), the tests reject NaN along with zero and negative values; the mean
        // focal length is a divisor below.
        if (image.state <= 0 || image.oriented < 1 || !(image.camera.focalLength > 0) ||
            !(image.pixelSize.x > 0))
            continue;
        f += image.camera.focalLength;
        p += image.pixelSize.x;
        d += image.center.Distance(centre);
        ++n;
    }
    if (n == 0)
        return 0;
    // Pixel size times distance over focal length is the pixel's size on the ground, and the final
    // 1000 brings it back to metres. A pixel of 0.005, a distance of 500000 and a focal length of
    // 50 give 50 / 1000 = 0.05 m.
    return RoundTo((p / n) * (d / n) / (f / n) / 1000.0, 4);
}

double LimitTextureResolution(double resolution, double xmin, double xmax, double ymin,
                              double ymax) {
    // Zero or less cannot be divided by and is returned unchanged; AcceptTextureSize then counts
    // it as a size of 0 and refuses it.
    if (!(resolution > 0))
        return resolution;
    auto tooLarge = [&](double r) {
        return std::trunc((xmax - xmin) / r) > kMaxTextureSide ||
               std::trunc((ymax - ymin) / r) > kMaxTextureSide;
    };
    if (!tooLarge(resolution))
        return resolution;
    // The nearest nice step can still be finer than the limit allows (6000 m in 5000 steps
    // is nearest to 1 m): the next nice steps, 1, 2, 5 times a power of ten, are taken
    // until the texture fits.
    double step = DefaultOrthoResolution(xmin, xmax, ymin, ymax, kMaxTextureSide);
    // For a 6000 m side at 0.5 m, 12000 pixels are too many; step 1 still needs 6000, so it
    // becomes 2, which needs 3000 and is returned. The count of 64 bounds the loop whatever the
    // extent.
    for (int i = 0; i < 64 && step > 0 && tooLarge(step); ++i) {
        // The small addend covers a logarithm that lands just below a whole number. Without it a
        // step of 0.001 could be split into 10 x 0.0001, and the next line but one would give
        // 0.001 again, so the loop would make no progress.
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / power;
        // The thresholds lie between the nice mantissas, so rounding errors do not matter: 1
        // becomes 2, 2 becomes 5 and 5 becomes 10.
        step = power * (mantissa < 1.5 ? 2.0 : mantissa < 3.5 ? 5.0 : 10.0);
    }
    return step;
}

bool AcceptTextureSize(double width, double height, double resolution) {
    // Kept as doubles, because a tiny resolution could give a quotient beyond the range of int. A
    // side of 10.9 pixels counts as 10, and one of 0.9 as 0, which is refused.
    const double w = resolution > 0 ? std::trunc(width / resolution) : 0;
    const double h = resolution > 0 ? std::trunc(height / resolution) : 0;
    if (w < 1 || w > kMaxTexturePixels || h < 1 || h > kMaxTexturePixels) {
        ShowText(kInvalidTextureSize);
        return false;
    }
    return true;
}

int ChooseTextureTin(CModelData& model) {
    // A lone TIN is selected as a lasting side effect, so the count below finds exactly one.
    if (model.m_tins.size() == 1)
        model.m_tins[0]->selected = 1;
    int chosen = -1, selected = 0;
    for (size_t t = 0; t < model.m_tins.size(); ++t)
        if (model.m_tins[t]->selected) {
            chosen = static_cast<int>(t);
            ++selected;
        }
    if (selected != 1) {
        ShowText(kSelectTin);
        return -1;
    }
    return chosen;
}

int MapTinTexture(CModelData& model, COrientation& orientation, int index, const CWPK& angles,
                  double resolution, int colourAdjust, int reference, int distanceMode,
                  platform::ProgressSink* progress) {
    if (index < 0 || index >= static_cast<int>(model.m_tins.size()))
        return 0;
    CTin& tin = *model.m_tins[index];
    // Settled before the copy and the undo step, because the JPEG is named after the TIN.
    if (tin.name.empty())
        tin.name = model.MakeUniqueTinName(tin.layer);
    CTin copy(tin);
    // The extent must be taken after the rotation: it is the range of the picture in the view's
    // frame, not on the ground.
    RotateTin(copy, angles);
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!copy.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return 0;

    // The general state goes to the whole list first and this TIN's own code second, so that its
    // mark is not overwritten; both are in place when the undo state is stored.
    model.SetAllTinsChangeState2();
    tin.stateCode = kTinChanged;
    if (!model.SaveUndoState(true, kUndoTins | kUndoTextures, "") || !EnterModelFolder(model))
        return 0;
    model.BeginWaitCursor();
    COrthoImage texture;
    texture.progress = progress;
    texture.workFolder = model.m_orthoTempFolder;
    CreateFolderIfMissing(texture.workFolder);
    // The angles that turned the copy are passed on here, so the generator and the TIN agree on
    // the view direction.
    const bool prepared = texture.Prepare(&orientation, distanceMode, &copy, 1, angles.omega,
                                          angles.phi, angles.kappa);
    texture.photoFiles = PhotoFilesOf(model, orientation);
    if (!prepared || !texture.CreateAndGenerate(xmin, xmax, ymin, ymax, resolution, resolution, 1,
                                                0, colourAdjust, reference)) {
        model.EndWaitCursor();
        ShowText(kCannotCreateTexture);
        return 0;
    }
    CreateFolderIfMissing(model.m_textureTempFolder);
    const std::string path = model.m_textureTempFolder + tin.name + ".jpg";
    if (!texture.SaveJpeg(path, 100)) {
        model.EndWaitCursor();
        ortho_text::Show(ortho_text::kFailedToSaveFile, path);
        return 0;
    }
    model.EndWaitCursor();
    AdoptTinTexture(model, tin, copy);
    return 1;
}

int CutTinTexture(CModelData& model, const COrientation& orientation, int index, int image,
                  const CDib& picture, bool ownUndoStep, platform::ProgressSink* progress) {
    if (index < 0 || index >= static_cast<int>(model.m_tins.size()) || image < 0 ||
        image >= static_cast<int>(orientation.images.size()))
        return 0;
    CTin& tin = *model.m_tins[index];
    if (tin.name.empty())
        tin.name = model.MakeUniqueTinName(tin.layer);
    const CImage& record = orientation.images[static_cast<size_t>(image)];
    // The TIN in the photograph's own coordinates: the texture is the photograph resampled
    // over the TIN's footprint there.
    CTin copy(tin);
    const CXYZ& origin = orientation.origin;
    for (int i = 0; i < copy.points.GetSize(); ++i) {
        CXYZTin& p = copy.points[i];
        CXYZ ground, photo;
        // From metres to the orientation's frame: scaled by 1000, then taken relative to its
        // origin.
        ground.Set(p.x * 1000.0 - origin.x, p.y * 1000.0 - origin.y, p.z * 1000.0 - origin.z);
        // A single vertex that cannot be projected ends the command, since the footprint and the
        // texture coordinates need the whole TIN.
        if (!orientation.DltGroundToImage(image, ground, photo))
            return 0;
        p.x = photo.x;
        p.y = photo.y;
        p.z = 0;
    }
    double xmin, xmax, ymin, ymax, zmin, zmax;
    const double px = record.pixelSize.x, py = record.pixelSize.y;
    if (!copy.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax) || !(px > 0) || !(py > 0))
        return 0;
    // Rounded to the nearest whole pixel: a footprint 10 wide with a pixel size of 0.005 gives
    // 2000 columns.
    const double cols = std::floor((xmax - xmin) / px + 0.5);
    const double rows = std::floor((ymax - ymin) / py + 0.5);
    // A footprint larger than any picture the image class holds is no texture.
    if (!(cols >= 1 && rows >= 1 && cols <= 30000 && rows <= 30000))
        return 0;
    const int columns = static_cast<int>(cols), height = static_cast<int>(rows);
    const int bits = picture.GetBitCount();
    CDibEx texture;
    // The texture takes the picture's own bit depth, so samples are copied without conversion.
    if ((bits != 24 && bits != 8) ||
        !texture.CreateImage(columns, height, bits, bits == 8 ? 256 : 0, bits == 8, 0))
        return 0;
    if (progress) {
        progress->SetRange(0, height);
        // This text has no number of its own.
        progress->SetStatus(platform::Format("Creating texture...  Size: %dx%d", columns, height));
    }
    const int channel = bits == 24 ? kChannelBgr : kChannelRed;
    CXYZ photo, pixel;
    for (int r = 0; r < height; ++r) {
        if (progress) {
            progress->SetPos(r + 1);
            if (progress->CheckCancelButton())
                return 0;
        }
        for (int k = 0; k < columns; ++k) {
            // Row 0 lies at ymax and the rows run downwards, because photo y grows upwards while
            // image rows grow downwards.
            photo.Set(xmin + k * px, ymax - r * py, 0);
            // A position outside the photograph is skipped and keeps the value CreateImage gave
            // the pixel.
            if (!record.PhotoToPixel(photo, pixel, true, 0.1))
                continue;
            uint8_t sample[3] = {0, 0, 0};
            if (picture.GetPixel(sample, static_cast<int>(pixel.x + 0.5),
                                 static_cast<int>(pixel.y + 0.5), channel))
                texture.SetPixel(sample, k, r, channel);
        }
    }
    // Taken after the sampling loop, so a cancel or an unusable footprint returns before an undo
    // step or a file is made.
    if (ownUndoStep) {
        model.SetAllTinsChangeState2();
        tin.stateCode = kTinChanged;
        if (!model.SaveUndoState(true, kUndoTins | kUndoTextures, ""))
            return 0;
    }
    CreateFolderIfMissing(model.m_textureTempFolder);
    const std::string path = model.m_textureTempFolder + tin.name + ".jpg";
    if (!texture.SaveJpeg(path, 100)) {
        ortho_text::Show(ortho_text::kFailedToSaveFile, path);
        return 0;
    }
    AdoptTinTexture(model, tin, copy);
    return 1;
}

}  // namespace surface
