// The model archive (.swm) and the legacy model files. Every loader reads into locals and
// takes them over only when the whole archive was read, so a damaged file leaves the
// model as it was.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <utility>

#include "model/data/model_data.h"
#include "model/data/model_messages.h"
#include "orientation/camera/camera_archive.h"
#include "orientation/camera/image.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/paths.h"

namespace {

// The number written on saving. A new version also needs a place in the test in SerializeModel and
// a branch in ReadModelHeader for its added fields.
constexpr int32_t kModelArchiveVersion = 2;

// Holds the values while an archive is read, so a read that throws leaves the model's members
// alone. A reader takes over just the fields its format contains; a default or a value set
// beforehand stands in for a field that an older version lacks.
struct Header {
    int32_t unit = 0;
    int32_t method = 0;
    int32_t zenith = 0;
    int32_t stereoRange = 1;
    std::string layer;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int32_t stationObservations = 0;
};

void ShowUnknownVersion() {
    platform::ShowMessage(kUnknownFileVersionText);
}

// An archive without a file gives an empty path, so the caller finds none of the legacy extensions
// and SerializeModel uses the versioned format.
std::string ArchivePath(platform::Archive& ar) {
    return ar.GetFile() ? ar.GetFile()->GetFilePath() : std::string();
}

// The cameras of a legacy archive: a count, then the records one after another; the array
// grows as records arrive, so a damaged count ends at the end of the file.
std::vector<CCamera> ReadCameraRecords(platform::Archive& ar) {
    const uint64_t count = ar.ReadCount();
    std::vector<CCamera> cameras;
    for (uint64_t i = 0; i < count; ++i) {
        CCamera0 record;
        record.Serialize(ar);
        CCamera camera;
        record.ApplyToCamera(camera);
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

// Gathers the part that three legacy formats share, so that each loader can move it into the model
// in one go after the last read.
struct LegacyTail {
    std::vector<CCamera> cameras;
    std::vector<std::string> left, right;
    CDibList images;
};

// Items 7 to 10: cameras, pair names and the embedded image list.
void ReadLegacyTail(platform::Archive& ar, LegacyTail& tail, bool withImages) {
    // The order of these reads is the layout of the file: cameras, left names, right names,
    // images.
    tail.cameras = ReadCameraRecords(ar);
    ar >> tail.left >> tail.right;
    if (withImages)
        tail.images.SerializeExtra(ar);
}

// Accepts 24-bit images and 256-level grey ones; images with a colour palette are refused.
bool IsTrueColourOrGrey(const CDib& image) {
    return image.GetBitCount() == 24 || image.IsGray256();
}

}  // namespace

// Any setting other than 1 or 2 gives the smallest size. All three sizes have the ratio 3 to 2.
void CModelData::GetThumbnailSize(int setting, int& width, int& height) {
    switch (setting) {
        case 1:
            width = 150, height = 100;
            break;
        case 2:
            width = 192, height = 128;
            break;
        default:
            width = 96, height = 64;
            break;
    }
}

// On loading, the extension of the archive's file, in lower case, picks the reader; any extension
// but the four legacy ones is read as the versioned format.
void CModelData::SerializeModel(platform::Archive& ar) {
    const std::string ext = platform::MakeLower(SplitPath(ArchivePath(ar), 2));
    if (ar.IsStoring()) {
        if (ext == "qxw") {
            model_text::Show(kIdsSavingQxwNotSupported);
            return;
        }
        // The fields must keep the order in which ReadModelHeader reads them. The casts fix each
        // integer at 4 bytes in the file, whatever the type of the member.
        ar << kModelArchiveVersion << static_cast<int32_t>(m_unit)
           << static_cast<int32_t>(m_orientationMethod) << static_cast<int32_t>(m_zenithType)
           << static_cast<int32_t>(m_stereoImageRange) << m_controlPointLayer << m_controlSX
           << m_controlSY << m_controlSZ << static_cast<int32_t>(m_stationObservations);
        return;
    }
    if (ext == "rtv")
        ReadRtvArchive(ar);
    else if (ext == "qxw")
        ReadQxwArchive(ar);
    else if (ext == "qx3")
        ReadQx3Archive(ar);
    else if (ext == "qx4")
        ReadQx4Archive(ar);
    else {
        int32_t version = 0;
        ar >> version;
        if (version != 1 && version != 2) {
            ShowUnknownVersion();
            return;
        }
        ReadModelHeader(ar, version);
    }
}

void CModelData::ReadModelHeader(platform::Archive& ar, int version) {
    Header h;
    // Version 1 ends before this field, so it starts with the model's present value and taking it
    // over below changes nothing.
    h.stationObservations = m_stationObservations;
    ar >> h.unit >> h.method >> h.zenith >> h.stereoRange >> h.layer >> h.sx >> h.sy >> h.sz;
    if (version == 2)
        ar >> h.stationObservations;
    m_unit = h.unit;
    m_orientationMethod = h.method;
    m_zenithType = h.zenith;
    m_stereoImageRange = h.stereoRange;
    m_controlPointLayer = std::move(h.layer);
    m_controlSX = h.sx;
    m_controlSY = h.sy;
    m_controlSZ = h.sz;
    m_stationObservations = h.stationObservations;
}

void CModelData::ReadQx4Archive(platform::Archive& ar) {
    int32_t version = 0;
    ar >> version;
    // Version 3 has no stereo range; it is set from the model first, so it survives the load. The
    // zenith type and station observations are not in this format and stay untouched.
    if (version != 3 && version != 4) {
        ShowUnknownVersion();
        return;
    }
    Header h;
    h.stereoRange = m_stereoImageRange;
    ar >> h.unit >> h.method;
    if (version == 4)
        ar >> h.stereoRange;
    ar >> h.layer >> h.sx >> h.sy >> h.sz;
    LegacyTail tail;
    ReadLegacyTail(ar, tail, true);
    tail.images.ResetMarks();

    // All reads are done by here. The cameras, pair names and images replace the model's own
    // instead of being added to them.
    m_unit = h.unit;
    m_orientationMethod = h.method;
    m_stereoImageRange = h.stereoRange;
    m_controlPointLayer = std::move(h.layer);
    m_controlSX = h.sx;
    m_controlSY = h.sy;
    m_controlSZ = h.sz;
    m_cameras = std::move(tail.cameras);
    m_pairLeftNames = std::move(tail.left);
    m_pairRightNames = std::move(tail.right);
    m_imageList = std::move(tail.images);
}

void CModelData::ReadQx3Archive(platform::Archive& ar) {
    Header h;
    // This format starts without a version number and has the layer ahead of the method. It holds
    // no unit or stereo range, so those members keep their values.
    ar >> h.layer >> h.method >> h.sx >> h.sy >> h.sz;
    LegacyTail tail;
    ReadLegacyTail(ar, tail, true);
    tail.images.ResetMarks();

    m_controlPointLayer = std::move(h.layer);
    m_orientationMethod = h.method;
    m_controlSX = h.sx;
    m_controlSY = h.sy;
    m_controlSZ = h.sz;
    m_cameras = std::move(tail.cameras);
    m_pairLeftNames = std::move(tail.left);
    m_pairRightNames = std::move(tail.right);
    m_imageList = std::move(tail.images);
}

void CModelData::ReadRtvArchive(platform::Archive& ar) {
    Header h;
    std::string discarded;
    // The leading string is read just to move on to the three numbers behind it.
    ar >> discarded >> h.sx >> h.sy >> h.sz;
    LegacyTail tail;
    ReadLegacyTail(ar, tail, true);

    m_controlSX = h.sx;
    m_controlSY = h.sy;
    m_controlSZ = h.sz;
    m_cameras = std::move(tail.cameras);
    m_pairLeftNames = std::move(tail.left);
    m_pairRightNames = std::move(tail.right);
    m_imageList = std::move(tail.images);
    // The format carries no orientation method, so it is set to 0 instead of keeping that of the
    // model before.
    m_orientationMethod = 0;
}

// Finds the two names on the eighth line of the file, separated by white space: "a.cmr b.cmr"
// gives left "a.cmr" and right "b.cmr". False means just that the file did not open; a file of
// fewer than eight lines returns true with both names empty, so callers must test the names.
bool CModelData::ReadSysImagePair(const std::string& path, std::string& left, std::string& right) {
    left.clear();
    right.clear();
    platform::StdioFile file;
    if (!TryOpenFile(file, path, platform::open_flags::kRead | platform::open_flags::kText)) {
        model_text::Show(kIdsCannotOpenFile, path);
        return false;
    }
    std::string line;
    // Each pass overwrites the line, so after eight passes the eighth is left.
    for (int i = 0; i < 8; ++i)
        if (!file.ReadString(line))
            return true;
    std::istringstream fields(line);
    fields >> left >> right;
    return true;
}

// Returns true only with a thumbnail that is 24-bit or grey. An unsupported extension or colour
// format returns false without a message, even when report is set.
bool CModelData::LoadQxwThumbnail(const std::string& imagePath, CDib& thumbnail, bool report) {
    const auto show = [report](unsigned id, const std::string& path) {
        if (report)
            model_text::Show(id, path);
    };
    int width = 0, height = 0;
    GetThumbnailSize(m_settings.thumbnailSize, width, height);
    const std::string ext = platform::MakeLower(SplitPath(imagePath, 2));
    // The paths come from the workspace file: a device or a pipe named there is never read.
    std::error_code error;
    // A path that does not exist passes this test and is reported by the reader further down. The
    // error code keeps the file system calls from throwing.
    if (std::filesystem::exists(imagePath, error) &&
        !std::filesystem::is_regular_file(imagePath, error)) {
        show(kIdsCannotOpenFile, imagePath);
        return false;
    }
    // Read beside an image window that holds the photograph mapped: asking to deny writers
    // failed against its mapping and dropped the tile.
    const unsigned readFlags = platform::open_flags::kRead | platform::open_flags::kShareDenyNone;
    // A TIFF is read straight to thumbnail size, without the whole image in memory. The other
    // formats are decoded in full and then resampled.
    if (ext == "tif") {
        platform::File file;
        if (!TryOpenFile(file, imagePath, readFlags)) {
            show(kIdsCannotOpenFile, imagePath);
            return false;
        }
        if (!thumbnail.ReadTiffToMemory(file, width, height)) {
            show(kIdsFailedToReadFile, imagePath);
            return false;
        }
        return IsTrueColourOrGrey(thumbnail);
    }
    CDib full;
    if (ext == "bmp") {
        platform::File file;
        if (!TryOpenFile(file, imagePath, readFlags)) {
            show(kIdsCannotOpenFile, imagePath);
            return false;
        }
        if (!full.Read(file)) {
            show(kIdsFailedToReadFile, imagePath);
            return false;
        }
    } else if (ext == "jpg") {
        if (!full.LoadJpeg(imagePath)) {
            show(kIdsFailedToReadFile, imagePath);
            return false;
        }
    } else {
        return false;
    }
    // Tested before resampling, so no work goes into an image that is refused anyway.
    if (!IsTrueColourOrGrey(full))
        return false;
    if (!thumbnail.ResampleToSize(&full, width, height)) {
        show(kIdsCannotCreateThumbnail, imagePath);
        return false;
    }
    return true;
}

void CModelData::ReadQxwArchive(platform::Archive& ar) {
    std::string paths[2];
    ar >> paths[0] >> paths[1];
    const std::string folder = SplitPath(ArchivePath(ar), 5);
    const std::string titles[2] = {SplitPath(paths[0], 1), SplitPath(paths[1], 1)};

    const std::string gcpPath = folder + titles[0] + ".gcp";
    // A failure here is reported but does not end the load, unlike a camera file that cannot be
    // read.
    if (!ReadPointTextFile(gcpPath, m_points))
        model_text::Show(kIdsFailedToReadFile, gcpPath);

    std::string cameraFiles[2];
    // The result is not needed: after a failure both names are empty, and the names are tested
    // next.
    ReadSysImagePair(folder + titles[0] + ".sys", cameraFiles[0], cameraFiles[1]);
    // The camera files must lie in the workspace's folder: a name with a folder in it is
    // refused like a missing one.
    if (!IsPlainFileName(cameraFiles[0]) || !IsPlainFileName(cameraFiles[1])) {
        model_text::Show(kIdsInvalidCameraFileName);
        return;
    }

    for (int i = 0; i < 2; ++i) {
        const std::string cameraPath = folder + cameraFiles[i];
        CCamera camera;
        if (!camera.Read(cameraPath)) {
            model_text::Show(kIdsFailedToReadFile, cameraPath);
            return;
        }
        // Cameras are matched by name, so two images taken with one camera share an entry, which
        // then lists both titles. An index is kept because adding a camera may move the others.
        int cameraIndex = FindCamera(camera.name);
        if (cameraIndex < 0) {
            m_cameras.push_back(camera);
            cameraIndex = static_cast<int>(m_cameras.size()) - 1;
        }

        const std::string imagePath = ResolvePathCase(paths[i]);
        CDib thumbnail;
        // Without a thumbnail this image gets no tile, no camera entry for its title and no point
        // file update; the loop goes on with the other image.
        if (!LoadQxwThumbnail(imagePath, thumbnail))
            continue;
        // An image in the archive's own folder is recorded by file name alone, so the folder can
        // be moved; one elsewhere keeps its full path.
        const std::string recorded = platform::EqualsNoCase(SplitPath(imagePath, 5), folder)
                                         ? SplitPath(imagePath, 0)
                                         : imagePath;
        m_cameras[cameraIndex].strings.push_back(titles[i]);
        const std::string pointFile = titles[i] + ".swc";
        if (IsPlainFileName(pointFile)) {
            // The point file is read first and then written back, so that it gains the recorded
            // image name while keeping the points that were read.
            CImage record;
            record.ReadPointFile(folder + pointFile);
            record.fileName = recorded;
            record.WritePointFile(folder + pointFile);
        }
        m_imageList.AddTile(thumbnail, recorded);
    }
    // Both lists grow together, since the same index in each makes up a pair.
    m_pairLeftNames.push_back(titles[0]);
    m_pairRightNames.push_back(titles[1]);
}
