// Feeds arbitrary bytes to the DXF reader through a file: it must read, fail with its message
// or stop, never touch memory outside what it allocated, whatever counts and codes it meets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "platform/base/prompt.h"

namespace {

std::string ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/dxf_fuzz_XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0)
        ::close(fd);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchFile();
    static platform::RecordingPrompts prompts;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    prompts.Clear();
    CDxfFile dxf;
    CTinArray tins;
    dxf.SetTinTarget(&tins);
    dxf.Read(path);
    for (auto& tin : tins)
        tin->FlushSearchIndex();
    return 0;
}
