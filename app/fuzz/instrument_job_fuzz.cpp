// Reads an imaging total station's job folder made from arbitrary bytes as a project built
// from it does: the job's coordinate file, image list and observation files, then the
// built-in camera's orientation and camera files and every image's orientation file. The
// input is a series of files, each a kind byte (which file of the folder), a two-byte length
// and the bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/instrument_project.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/fuzz_support.h"

namespace {

const char* const kNames[] = {
    "J.ZT",           "ImageList.txt",   "J.O1T",           "J.O2T",
    "CameraInfo.dat", "CameraInfoT.cmr", "CameraInfoW.cmr",
};
constexpr size_t kKinds = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string folder = fuzzsupport::Folder() + "job/";
    platform::DeleteFolderTree(folder);
    if (!platform::CreateDirectories(folder))
        return 0;
    for (size_t at = 0; at + 3 <= size;) {
        const size_t kind = data[at] % kKinds;
        const size_t length = std::min<size_t>(size - at - 3, data[at + 1] | data[at + 2] << 8);
        const std::string path = folder + kNames[kind];
        if (FILE* f = std::fopen(path.c_str(), "ab")) {
            std::fwrite(data + at + 3, 1, length, f);
            std::fclose(f);
        }
        at += 3 + length;
    }
    CJobDataSet job;
    if (!instrument_project::ReadJob(folder, "J", job))
        return 0;
    std::array<CCamera, 4> cameras;
    instrument_project::ReadCameras(folder, job, cameras);
    return 0;
}
