// Feeds arbitrary bytes to the field-data readers: the first byte picks the reader, the rest
// is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "workspace/lists/field_files.h"

namespace {

// Messages are answered at once and forgotten.
class QuietPrompts : public platform::PromptService {
public:
    platform::PromptAnswer Show(const platform::PromptRequest& r) override {
        return platform::FirstButton(r.buttons);
    }
};

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    try {
        platform::File file(path, platform::open_flags::kCreate | platform::open_flags::kWrite);
        file.Write(data, size);
        file.Close();
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::ScopedTempFolder dir("fuzzfield");
    if (size == 0 || dir.path().empty())
        return 0;
    const std::string path = dir / "input.pln";
    static QuietPrompts quiet;
    platform::SetPromptService(&quiet);
    if (!WriteInput(path, data + 1, size - 1))
        return 0;
    std::vector<CLength> lengths;
    std::vector<CXYZ> points;
    std::vector<CLayer> layers;
    std::vector<CPolyline> polylines;
    CPolyline polyline;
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
            ReadPolylineFolder(dir.path(), polylines);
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
