// Image files by type: BMP mapped in place, TIFF and JPEG decoded (into memory or into a
// BMP cache that is reused while newer than its source), BMP output and size probes.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "image/raster/dib.h"
#include "image/raster/image_messages.h"
#include "image/raster/image_stream.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"

namespace {

std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Renames a complete side file over its target; a failure is reported with the target.
bool CommitSibling(platform::SiblingFile& side) {
    if (side.Commit())
        return true;
    image_text::ReportFileException(platform::FileException(
        platform::FileException::CauseFromErrno(side.error()), side.target(), side.error()));
    return false;
}

void RemoveQuietly(const std::string& path) {
    try {
        platform::File::Remove(path);
    } catch (const platform::FileException&) {
    }
}

}  // namespace

int GetImageFileType(const std::string& path) {
    const std::string ext = Extension(path);
    for (const char* e : {"bmp", "dib", "bm$", "tmp"}) {
        if (ext == e)
            return 0;
    }
    for (const char* e : {"jpg", "jpeg", "jpe", "jfif", "jp$"}) {
        if (ext == e)
            return 1;
    }
    for (const char* e : {"tif", "tiff", "ti$"}) {
        if (ext == e)
            return 2;
    }
    return 3;
}

bool Time64IsBefore(int64_t a, int64_t b) {
    const int32_t aHigh = static_cast<int32_t>(static_cast<uint64_t>(a) >> 32);
    const int32_t bHigh = static_cast<int32_t>(static_cast<uint64_t>(b) >> 32);
    if (aHigh != bHigh)
        return aHigh < bHigh;
    return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
}

bool CDib::Load(const std::string& path, const std::string& cachePath,
                platform::ProgressSink* progress) {
    Empty();
    platform::FileStatus source;
    if (!platform::File::GetStatus(path, source) || source.is_directory)
        return false;
    const int type = GetImageFileType(path);
    if (type == 0)
        return OpenMappedBmp(path);
    if (type != 1 && type != 2)
        return false;
    platform::FileStatus cache;
    if (!cachePath.empty() && platform::File::GetStatus(cachePath, cache)) {
        if (Time64IsBefore(source.modified, cache.modified) && OpenMappedBmp(cachePath)) {
            return true;
        }
        Empty();
        RemoveQuietly(cachePath);
    }
    const auto read = [&](const std::string& cache) {
        if (type == 1)
            return LoadJpegCached(path, cache, progress);
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
            return false;
        return ReadTiff(file, cache, progress);
    };
    if (cachePath.empty())
        return read(cachePath);
    // A cache that cannot be written (a full disk, a failing device) does not refuse the
    // picture: it is read into memory instead, and the cache's failure is not the user's.
    bool done = false;
    int cacheFailures = 0;
    {
        image_text::HeldFileReports held;
        done = read(cachePath);
        cacheFailures = held.count();
    }
    if (done || cacheFailures == 0)
        return done;
    Empty();
    RemoveQuietly(cachePath);
    return read({});
}

bool CDib::WriteBmp(const std::string& path) const {
    if (IsMapped())
        return WriteMappedBmp(path);
    // The new file is made beside the target and takes its place only when complete, so a
    // failed save leaves the old file as it was.
    platform::SiblingFile side(path);
    if (side.path().empty())
        return false;
    platform::File file;
    platform::FileException error(platform::FileException::Cause::None, path);
    if (!file.OpenSide(side, platform::open_flags::kWrite | platform::open_flags::kBinary,
                       &error)) {
        image_text::ReportFileException(error);
        return false;
    }
    if (!Write(file)) {
        // A full disk or a failing device was silent before: the stream swallows the failure.
        if (file.FirstFailure().cause() != platform::FileException::Cause::None)
            image_text::ReportFileException(file.FirstFailure());
        file.Abort();
        return false;
    }
    try {
        file.Close();
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
    return CommitSibling(side);
}

bool CDib::WriteMappedBmp(const std::string& path) const {
    if (!IsMapped() || header_ == nullptr)
        return false;
    // Saving onto the mapped file itself (under whatever name) has nothing to do: its rows
    // are the file's. Names that differ only in case are other files here.
    if (platform::IsSameFile(path, mapFile_.GetFilePath()))
        return true;
    platform::SiblingFile side(path);
    if (side.path().empty()) {
        image_text::ShowWithPath(image_text::kFailedToReadFile, path);
        return false;
    }
    {
        platform::File file;
        if (!file.OpenSide(side, platform::open_flags::kWrite | platform::open_flags::kBinary)) {
            image_text::ShowWithPath(image_text::kFailedToReadFile, path);
            return false;
        }
        try {
            const auto fileHeader = BmpFileHeader(colorEntries_, imageSize_);
            file.SetLengthReserved(fileHeader.size() + kBmpInfoHeaderSize + 4 * colorEntries_ +
                                   static_cast<uint64_t>(imageSize_));
            file.Write(fileHeader.data(), fileHeader.size());
            file.Write(header_, kBmpInfoHeaderSize + 4 * colorEntries_);
        } catch (const platform::FileException& e) {
            image_text::ReportFileException(e);
            file.Abort();
            return false;
        }
        // The rows follow the header in the file as in the mapping: written straight from
        // the mapped views in large blocks rather than copied through a second mapping.
        FileImageStream stream(file);
        if (!WriteStoredRows(stream)) {
            file.Abort();
            return false;
        }
        try {
            file.Close();
        } catch (const platform::FileException& e) {
            image_text::ReportFileException(e);
            file.Abort();
            return false;
        }
    }
    return CommitSibling(side);
}

bool GetBmpImageSize(const std::string& path, int& width, int& height) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary)) {
        return false;
    }
    uint8_t head[26] = {};
    size_t n = 0;
    try {
        n = file.Read(head, sizeof head);
    } catch (const platform::FileException&) {
        n = 0;
    }
    if (n < sizeof head || head[0] != 'B' || head[1] != 'M') {
        platform::ShowMessage(image_text::kWrongFileFormat);
        return false;
    }
    int32_t w, h;
    std::memcpy(&w, head + 18, 4);
    std::memcpy(&h, head + 22, 4);
    width = w;
    height = h;
    return true;
}
