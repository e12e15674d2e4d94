// Feeds arbitrary bytes to the station-list reader. Beside the list lies one good station
// file, "A.stn", so lines naming it reach Add with whatever id the bytes give.
#include <cstddef>
#include <cstdint>

#include "exchange/station/fuzz/scratch_file.h"
#include "exchange/station/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const std::string f = station_fuzz::ScratchFolder();
        CStation a;
        a.Write(f + "/A.stn");
        return f;
    }();
    const std::string path = folder + "/list.stl";
    if (!station_fuzz::WriteBytes(path, data, size))
        return 0;
    CStationList list;
    list.Read(path);
    // The ids read must keep positions rising, so every deletion keeps the others reachable.
    for (size_t id = 1; id < list.idMap.size(); ++id)
        list.Delete(static_cast<int>(id));
    return 0;
}
