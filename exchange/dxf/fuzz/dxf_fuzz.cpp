// Feeds arbitrary bytes to the DXF reader through a file: it must read, fail with its message
// or stop, never touch memory outside what it allocated, whatever counts and codes it meets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "platform/base/prompt.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::RecordingPrompts prompts;
    // Each TIN of the drawing reserves its search index in the temporary folder.
    fuzzsupport::TempOnDisk();
    const std::string path = fuzzsupport::AsFile(data, size, "input.dxf");
    prompts.Clear();
    CDxfFile dxf;
    CTinArray tins;
    dxf.SetTinTarget(&tins);
    dxf.Read(path);
    for (auto& tin : tins)
        tin->FlushSearchIndex();
    return 0;
}
