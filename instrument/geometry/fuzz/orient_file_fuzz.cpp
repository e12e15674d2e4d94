// Feeds arbitrary bytes to the instrument camera's orientation file reader: it must either
// refuse the file and keep the record, or store finite values only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "instrument/geometry/instrument_camera.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "/orient.txt");
    for (int check = 0; check < 2; ++check) {
        CInstrumentCamera camera;
        const CInstrumentCamera before = camera;
        if (!camera.ReadOrientFile(path, check)) {
            if (camera.width1 != before.width1 || camera.offset.x != before.offset.x ||
                camera.rotation.kappa != before.rotation.kappa)
                std::abort();
            continue;
        }
        if (!std::isfinite(camera.offset.x + camera.offset.y + camera.offset.z +
                           camera.rotation.omega + camera.rotation.phi + camera.rotation.kappa))
            std::abort();
    }
    return 0;
}
