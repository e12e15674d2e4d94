// Feeds arbitrary bytes to the field-data readers: the first byte picks the reader, the rest
// is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_support.h"
#include "workspace/lists/field_files.h"

// Runs one field-data reader on a file made from the input and drops its result, so only a crash,
// a hang or a sanitizer report counts as a finding. The first byte modulo 10 chooses the reader:
// 16 gives 6, the folder reader. An input without bytes is passed over because there is no byte to
// choose by.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size == 0)
        return 0;
    // The .pln ending matches the pattern ReadPolylineFolder searches for in case 6.
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, "input.pln");
    std::vector<CLength> lengths;
    std::vector<CXYZ> points;
    std::vector<CLayer> layers;
    std::vector<CPolyline> polylines;
    CPolyline polyline;
    // Left unset, since a reader that cannot open its file returns before writing them; nothing
    // here reads them.
    int columns, rows;
    double x, y, z;
    std::vector<double> d1, d2, d3, d4;
    std::vector<int> i1, i2, i3, i4;
    std::vector<std::string> names;
    switch (data[0] % 10) {
        case 0:
            ReadFieldOriPairFile(path, lengths);
            break;
        case 1:
            ReadFieldOriOccFile(path, points);
            break;
        case 2:
            ReadFieldOriMptFile(path, points);
            break;
        case 3:
            ReadFieldOriSubptFile(path, points);
            break;
        case 4:
            ReadFieldOriLayerFile(path, layers);
            break;
        case 5:
            ReadFieldOriPolylineFile(path, polyline);
            break;
        case 6:
            ReadPolylineFolder(fuzzsupport::Folder(), polylines);
            break;
        case 7:
            ReadFieldScanArea(path, columns, rows, d1, d2, d3, d4, names);
            break;
        case 8:
            ReadOccupationInfo(path, points, x, y, z, names);
            break;
        default:
            ReadScanPointRecords(path, points, d1, d2, i1, i2, i3, i4);
            break;
    }
    return 0;
}
