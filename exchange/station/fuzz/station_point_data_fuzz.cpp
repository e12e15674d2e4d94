// Feeds arbitrary bytes to the station point data reader.
#include <cstddef>
#include <cstdint>

#include "exchange/station/fuzz/scratch_file.h"
#include "exchange/station/station_point_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = station_fuzz::ScratchFolder() + "/KestraData.txt";
    if (!station_fuzz::WriteBytes(path, data, size))
        return 0;
    CStationObservationSet set;
    set.Read(path);
    return 0;
}
