// Feeds arbitrary text to the camera orientation file's reader, then writes what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instrument/scanner/scan_maintenance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CamCalib272 record;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (scan_maintenance::ParseOriText(text, record) == scan_maintenance::OriParse::Ok)
        (void)scan_maintenance::FormatOriText(record);
    return 0;
}
