/*
 * Shows one oriented image through a rectified copy cached on disk. Open drives the work: Load
 * fills the record, compares the cached pair's times with the source, rebuilds if needed, then
 * maps the bitmap and reads its geometry. The index is set only after all of that succeeds, so -1
 * means nothing is shown.
 */
#include "orientation/state/single_image.h"

#include "orientation/elements/image_rectifier.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "workspace/paths.h"

namespace {

// Seconds is written only on success; a directory counts as missing.
bool Modified(const std::string& path, int64_t& seconds) {
    platform::FileStatus status;
    if (!platform::File::GetStatus(path, status) || status.is_directory)
        return false;
    seconds = status.modified;
    return true;
}

}  // namespace

void CSingleImage::Reset() {
    index = -1;
    image.Empty();
}

bool CSingleImage::Open(int imageIndex) {
    Reset();
    if (Load(imageIndex)) {
        index = imageIndex;
        return true;
    }
    // Load may fail after the bitmap was mapped, so the mapping is closed again here.
    Reset();
    static constexpr platform::StringEntry kTexts[] = {
        {kMsgCannotShowViewpoint, "Could not display data by viewpoint of camera."}};
    platform::ShowMessage(platform::LoadString(kMsgCannotShowViewpoint, kTexts));
    return false;
}

std::string CSingleImage::GetImagePath(int imageIndex) const {
    if (!document || imageIndex < 0 || imageIndex >= document->GetImageCount())
        return {};
    return document->ResolveModelPath(document->GetImageListName(imageIndex));
}

bool CSingleImage::PrepareImage(int imageIndex, CImage& out) {
    const std::string path = GetImagePath(imageIndex);
    int64_t unused;
    // An empty path also covers a null document, so the call on document is reached only when
    // there is one.
    if (path.empty() || !Modified(path, unused) || !document->GetImageRecord(imageIndex, out))
        return false;
    CImageRectifier rectifier;
    // The rectifier is discarded; only its acceptance of the record matters.
    return rectifier.SetImage(out, out.pixelSize.x, out.pixelSize.y);
}

bool CSingleImage::LoadInfo(const std::string& infoPath) {
    CImageRectifier rectifier;
    if (!rectifier.ReadInfo(infoPath))
        return false;
    // The info file's values are divided by 1000 to give metres: 0.005 becomes 0.000005.
    origin.Set(rectifier.origin.x / 1000.0, rectifier.origin.y / 1000.0, 0.0);
    pixelSize.Set(rectifier.pixelSize.x / 1000.0, rectifier.pixelSize.y / 1000.0, 0.0);
    return true;
}

std::string CSingleImage::CacheFolder() const {
    return document ? document->GetModelFolder() + "SingleImg/" : std::string();
}

std::string CSingleImage::CacheImagePath(const std::string& folder, const std::string& source) {
    return folder + "~" + SplitPath(source, 1) + ".0.tmp";
}

std::string CSingleImage::CacheInfoPath(const std::string& folder, const std::string& source) {
    return folder + "~" + SplitPath(source, 1) + ".0.inf";
}

bool CSingleImage::Load(int imageIndex) {
    if (!PrepareImage(imageIndex, record))
        return false;
    const std::string source = document->ResolveModelPath(record.fileName);
    int64_t sourceTime = 0;
    if (!Modified(source, sourceTime))
        return false;
    const std::string folder = CacheFolder();
    if (!platform::IsDirectory(folder) && !platform::CreateDirectories(folder))
        return false;
    const std::string bmp = CacheImagePath(folder, source);
    const std::string info = CacheInfoPath(folder, source);

    int64_t bmpTime = 0, infoTime = 0;
    // Both files must be at least as new as the source, equal times included: source 100, bitmap
    // 100 and info 99 forces a rebuild.
    const bool reuse = Modified(bmp, bmpTime) && Modified(info, infoTime) &&
                       bmpTime >= sourceTime && infoTime >= sourceTime;
    if (!reuse && !document->BuildSingleImage(record, bmp, info)) {
        // A partial file left behind would be newer than the source and could be reused next time.
        platform::RemoveFileIfPresent(bmp);
        platform::RemoveFileIfPresent(info);
        return false;
    }
    return image.OpenMappedBmp(bmp) && LoadInfo(info);
}
