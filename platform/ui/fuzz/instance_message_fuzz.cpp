// The second instance's message on arbitrary bytes: the decoded arguments are exactly the
// NUL-ended parts of a message within the size limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const std::string& arg : platform::DecodeInstanceMessage(bytes)) {
        if (arg.find('\0') != std::string::npos)
            __builtin_trap();
        total += arg.size() + 1;
    }
    if (total > size)
        __builtin_trap();
    return 0;
}
