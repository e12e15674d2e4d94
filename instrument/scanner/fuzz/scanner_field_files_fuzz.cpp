// Feeds arbitrary bytes to the readers of the scanner's field files: station text, camera
// calibration, angle, rotation and target files and the raw picture; the first byte picks
// the reader, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/raster/dib.h"
#include "instrument/scanner/scan_field_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 6;
    ++data;
    --size;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    switch (kind) {
        case 0: {
            std::string station, backsight;
            double height = 0;
            scan_field::ParseStationText(text, station, backsight, height);
            break;
        }
        case 1: {
            CImage camera, photo;
            if (scan_field::ParseCamCalib(data, size, camera))
                scan_field::MakeScannerImageRecord(camera, 12.5, -30, 600, 800, photo);
            break;
        }
        case 2: {
            int32_t h = 0, v = 0;
            scan_field::ParseAngRecord(data, size, h, v);
            break;
        }
        case 3: {
            CRot r;
            CImage image;
            if (scan_field::ParseRotationRecord(data, size, r))
                scan_field::RotateImageRecord(r, image);
            break;
        }
        case 4: {
            scan_field::ScanTarget target;
            scan_field::ParseTargetText(text, target);
            break;
        }
        default: {
            CDib image;
            scan_field::Decode565(data, size, image);
            break;
        }
    }
    return 0;
}
