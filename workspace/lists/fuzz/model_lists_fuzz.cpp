// Feeds arbitrary bytes to the list and coordinate readers: the first byte picks the reader,
// the rest is the file. Every reader must refuse or read, never touch memory it does not own
// nor size anything by a count it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orientation/camera/camera.h"
#include "tests/support/fuzz_support.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size == 0)
        return 0;
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, "input");
    std::vector<std::string> a, b;
    std::vector<int> s, f;
    std::vector<CLength> lengths;
    std::vector<CXYZ> points;
    std::vector<CCamera> cameras;
    double h, v;
    switch (data[0] % 11) {
        case 0:
            ReadImageList(path, a, b);
            break;
        case 1:
            ReadStereoPairList(path, a, b);
            break;
        case 2:
            ReadPtCldListFile(path, a, b, s, f);
            break;
        case 3:
            ReadCameraList(path, cameras);
            break;
        case 4:
            ReadLengthList(path, lengths);
            break;
        case 5:
            ReadNameNumberList(path, a, s, data[0] / 11);
            break;
        case 6:
            ReadCsvPointList(path, points);
            break;
        case 7:
            ReadGRecordFile(path, points);
            break;
        case 8:
            ReadSimaFile(path, points);
            break;
        case 9:
            ReadPointTextFile(path, points);
            break;
        default:
            ReadAngleFile(path, h, v);
            break;
    }
    return 0;
}
