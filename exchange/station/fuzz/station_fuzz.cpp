// Feeds arbitrary bytes to the station file reader through a file: it must read or refuse,
// never touch memory outside what it allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "exchange/station/fuzz/scratch_file.h"
#include "exchange/station/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = station_fuzz::ScratchFolder() + "/S.stn";
    if (!station_fuzz::WriteBytes(path, data, size))
        return 0;
    CStation station;
    station.Read(path);
    return 0;
}
