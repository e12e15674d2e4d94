/*
 * Takes colours for cloud points from oriented photographs and keeps the per-TIN JPEG textures of
 * the work folder and the model folder in step. The cloud walk hands out each colour by reference,
 * so what a sampler returns is written straight into the cloud. When textures are saved, the work
 * folder decides which of them survive. The two clearing commands save an undo step before they
 * touch a file or a colour, and stop if that step fails.
 */
#include "surface/texture_files.h"

#include <algorithm>
#include <cstdio>

#include "model/data/model_messages.h"
#include "orientation/state/orientation.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "surface/surface_texts.h"
#include "surface/tin_commands.h"
#include "workspace/paths.h"

// The orientation is kept by reference and must outlive the sampler; the picture is moved in and
// owned here. k must be a valid index into the orientation's images.
COrientedColourImage::COrientedColourImage(const COrientation& orientation, int k, CDib picture)
    : orientation_(orientation), k_(k), picture_(std::move(picture)) {
    // A tenth of the camera's pixel: the distortion's search ends well inside the pixel.
    tolerance_ = orientation.images[static_cast<size_t>(k)].camera.resolution.x / 10.0;
}

// Projects twice: without distortion to refuse points outside the frame, then with it to find the
// pixel to read. `colour` is written only on success.
bool COrientedColourImage::Sample(const CXYZ0& point, uint32_t& colour) const {
    const CImage& image = orientation_.images[static_cast<size_t>(k_)];
    const CXYZ& origin = orientation_.origin;
    CXYZ ground;
    // The orientation works in thousandths of a metre from its own origin: 12.5 m with an origin
    // at 10000 becomes 12500 - 10000 = 2500.
    ground.Set(point.x * 1000.0 - origin.x, point.y * 1000.0 - origin.y,
               point.z * 1000.0 - origin.z);
    CXYZ photo, pixel;
    if (!orientation_.ProjectToImage(k_, ground, photo) ||
        !image.PhotoToPixel(photo, pixel, false, 1e-12))
        return false;
    // Written as a negated range test so that a NaN coordinate, which fails each comparison, is
    // refused too.
    if (!(pixel.x >= 0 && pixel.x <= image.width && pixel.y >= 0 && pixel.y <= image.height))
        return false;
    if (!image.PhotoToPixel(photo, pixel, true, tolerance_))
        return false;
    uint8_t bgr[3] = {0, 0, 0};
    if (!picture_.GetPixel(bgr, static_cast<int>(pixel.x), static_cast<int>(pixel.y), kChannelBgr))
        return false;
    // A grey picture gives one byte: it is the point's grey, not a blue alone.
    if (picture_.GetBitCount() == 8)
        bgr[1] = bgr[2] = bgr[0];
    // Blue 10, green 20 and red 30 pack to 0x0A141E.
    colour = uint32_t(bgr[2]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]) << 16;
    return true;
}

namespace surface {
namespace {

using platform::IsFile;

// A texture is named only by a plain TIN name: no name leads a copy out of its folder.
std::string TextureIn(const std::string& folder, const std::string& tinName) {
    if (folder.empty() || !IsPlainFileName(tinName + ".jpg"))
        return {};
    return folder + tinName + ".jpg";
}

std::string ModelTextureFolder(const CModelData& model) {
    return model.m_modelFolder.empty() ? std::string()
                                       : model.m_modelFolder + model.m_textureFolderName;
}

// The mode goes to the walk as it is: the callers pass 2 for the selected points and 0 for all of
// them.
void WhitenPoints(CSurfaceClouds* clouds, int mode) {
    if (!clouds)
        return;
    clouds->Walk(1, mode, [](const CXYZ0&, uint32_t& colour) { colour = kNoTextureColour; });
}

}  // namespace

bool LoadTextureImages(CModelData& model) {
    if (model.m_textureTempFolder.empty())
        return true;
    // Made before the saved folder is looked at, so a model with no saved textures still gets its
    // work folder.
    CreateFolderIfMissing(model.m_textureTempFolder);
    const std::string saved = ModelTextureFolder(model);
    if (saved.empty() || !platform::IsDirectory(saved))
        return true;
    for (const auto& tin : model.m_tins) {
        const std::string from = TextureIn(saved, tin->name);
        if (!IsFile(from))
            continue;
        // A texture missing from the work folder is removed from the model's by the next
        // save: one that cannot be copied ends the open instead of losing it silently.
        platform::FileException error(platform::FileException::Cause::None, from);
        if (!platform::CopyFile(from, TextureIn(model.m_textureTempFolder, tin->name), false,
                                &error)) {
            platform::ReportError(platform::FileException(error.cause(), from, error.os_error()));
            return false;
        }
    }
    return true;
}

bool CopyTextureImages(CModelData& model) {
    const std::string work = model.m_textureTempFolder;
    const std::string saved = ModelTextureFolder(model);
    // A missing work folder must end the call here: further on it would look like a folder without
    // textures, and the saved ones would be deleted.
    if (work.empty() || saved.empty() || !platform::IsDirectory(work))
        return true;
    if (!CreateFolderIfMissing(saved)) {
        model_text::Show(kIdsFailedToSaveFile, saved);
        return false;
    }
    for (const auto& tin : model.m_tins) {
        const std::string from = TextureIn(work, tin->name), to = TextureIn(saved, tin->name);
        if (to.empty())
            continue;
        if (IsFile(from)) {
            // A texture that was not copied failed the save: it passed for saved before.
            platform::FileException error(platform::FileException::Cause::None, to);
            if (!platform::CopyFile(from, to, false, &error)) {
                platform::ReportError(platform::FileException(error.cause(), to, error.os_error()));
                return false;
            }
        } else if (IsFile(to)) {
            std::remove(to.c_str());
        }
    }
    // A texture whose TIN went since the last save goes from the saved folder too.
    std::vector<std::string> savedFiles, workFiles, workNames;
    FindFilesInFolder(saved, "*.jpg", savedFiles, "", false);
    FindFilesInFolder(work, "*.jpg", workFiles, "", false);
    for (const std::string& file : workFiles)
        workNames.push_back(SplitPath(file, 0));
    // The comparison is with the files of the work folder, not with the TIN list: with a.jpg in
    // work and a.jpg and b.jpg saved, b.jpg goes.
    for (const std::string& file : savedFiles)
        if (std::find(workNames.begin(), workNames.end(), SplitPath(file, 0)) == workNames.end())
            std::remove(file.c_str());
    return true;
}

int MapPointColorsFromImage(CSurfaceClouds& clouds, const CColourImage* image,
                            const CPointTicker& tick) {
    if (!image || clouds.CountSelected() == 0)
        return 0;
    int64_t visited = 0;
    bool stopped = false;
    clouds.Walk(1, 2, [&](const CXYZ0& point, uint32_t& colour) {
        // After a cancel the walk runs out without sampling: nothing more changes.
        if (stopped)
            return;
        // The ticker is asked before the point is sampled: with 10000 points it runs at 4096 and
        // 8192, and a refusal at 4096 leaves 4095 points treated.
        if (tick && ++visited % kPointsPerTick == 0 && !tick(visited)) {
            stopped = true;
            return;
        }
        // A separate variable keeps the point's former colour, perhaps from an earlier image, when
        // the sample fails.
        uint32_t sampled = 0;
        if (image->Sample(point, sampled))
            colour = sampled;
    });
    return stopped ? 0 : 1;
}

int MapPointColors(CModelData& model, CSurfaceClouds& clouds,
                   const std::vector<CColourSource>& images, platform::ProgressSink* progress) {
    model.SetModifiedFlag(true);
    // Cloud display is off while the colours change and is put back near the end. A cancel
    // therefore leaves the loop by `result` and `break`; a return from inside it would leave the
    // clouds hidden.
    const int shown = model.m_showPointClouds;
    model.m_showPointClouds = 0;
    // The bar runs over the selected points of every chosen image, a thousand steps an
    // image; the window is looked at every few thousand points, so that the interface
    // answers and a cancel is seen while millions of points are coloured.
    constexpr int kStepsPerImage = 1000;
    // At least 1, because the ticker divides by it.
    const int64_t selected = std::max<int64_t>(1, clouds.CountSelected());
    int chosen = 0;
    for (const CColourSource& source : images)
        chosen += source.open ? 1 : 0;
    if (progress) {
        progress->SetRange(0, std::max(1, chosen) * kStepsPerImage);
        progress->SetStatus(surface_text::Load(surface_text::kMappingRgb));
    }
    int result = 1;
    int done = 0;
    for (size_t i = 0; i < images.size() && result; ++i) {
        if (!images[i].open)
            continue;
        if (progress) {
            progress->SetPos(done * kStepsPerImage);
            if (progress->CheckCancelButton()) {
                result = 0;
                break;
            }
            progress->SetStatus(platform::FillMessage(
                surface_text::Load(surface_text::kMappingRgbFrom), images[i].name));
        }
        // The sampler lives for one pass of the loop, so the picture it owns is released before
        // the next source is opened.
        const std::unique_ptr<CColourImage> image = images[i].open();
        CPointTicker tick;
        // `base` is captured by value as this image's start on the bar. For the second chosen
        // image, 4096 of 8192 points visited gives 1000 + 4096 * 1000 / 8192 = 1500.
        if (progress)
            tick = [&, base = done * kStepsPerImage](int64_t visited) {
                progress->SetPos(base + static_cast<int>(std::min<int64_t>(
                                            kStepsPerImage, visited * kStepsPerImage / selected)));
                return !progress->CheckCancelButton();
            };
        // A 0 counts as a cancel only while points are selected; with none selected there was
        // nothing to colour and the run still succeeds. A null image passes too, and still
        // advances the bar.
        if (image && !MapPointColorsFromImage(clouds, image.get(), tick) && clouds.CountSelected())
            result = 0;
        ++done;
    }
    if (progress && result)
        progress->SetPos(std::max(1, chosen) * kStepsPerImage);
    model.m_showPointClouds = shown;
    model.SetModifiedFlag(true);
    return result;
}

bool ClearSelectedTextures(CModelData& model, CSurfaceClouds* clouds) {
    int tins = 0;
    for (const auto& tin : model.m_tins)
        tins += tin->selected ? 1 : 0;
    const int64_t points = clouds ? clouds->CountSelected() : 0;
    if (tins == 0 && points == 0) {
        platform::ShowMessage(surface_text::kNoPointNoTinSelected);
        return false;
    }
    int kinds = 0;
    if (tins > 0)
        kinds |= kUndoTextures;
    if (points > 0)
        kinds |= kUndoPointClouds;
    for (auto& tin : model.m_tins)
        if (tin->selected)
            tin->stateCode = kTinChanged;
    // Has to precede the deletions below, or the step would be taken from a model whose textures
    // are already gone.
    if (!model.SaveUndoState(true, kinds, "", 1))
        return false;
    for (auto& tin : model.m_tins)
        if (tin->selected) {
            model.DeleteTextureFile(tin->name);
            tin->textureChanged = 1;
        }
    if (points > 0)
        WhitenPoints(clouds, 2);
    model.SetModifiedFlag(true);
    model.InvalidateGLViewData();
    model.RedrawViews();
    return true;
}

bool ClearAllTextures(CModelData& model, CSurfaceClouds* clouds) {
    model.SetAllTinsChangeState4();
    if (!model.SaveUndoState(true, kUndoTextures | kUndoPointClouds, "", 0))
        return false;
    for (auto& tin : model.m_tins) {
        model.DeleteTextureFile(tin->name);
        tin->textureChanged = 1;
    }
    WhitenPoints(clouds, 0);
    model.SetModifiedFlag(true);
    model.InvalidateGLViewData();
    model.RedrawViews();
    return true;
}

}  // namespace surface
