// Feeds arbitrary bytes to the field data-set checks and readers: the first byte picks
// one, the rest is the file (or the text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "exchange/field/field_data_set.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size == 0)
        return 0;
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, "input.fsn");
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 8) {
        case 0:
            fielddata::CheckListHeader(path, fielddata::kFoeTag);
            break;
        case 1:
            for (int kind : {0, 2, 5, 7})
                fielddata::CheckFileVersion(path, kind);
            break;
        case 2: {
            int unit = 0, flag = 0, exchange = 0;
            fielddata::ParseUnitCode(text, unit, flag);
            fielddata::ParseAxisOrder(text, exchange);
            fielddata::IsPlainDataSetName(text);
            break;
        }
        case 3: {
            fielddata::CScanStationInfo info;
            fielddata::ReadScanStationInfo(path, info);
            break;
        }
        case 4: {
            std::vector<fielddata::CScanImage> images;
            fielddata::ReadScanImageList(path, images);
            break;
        }
        case 5: {
            std::vector<CXYZ> points;
            fielddata::ReadKeptScanPoints(path, points);
            break;
        }
        default: {
            // The scan points of the file triangulated from a station at the origin; the
            // triangulation is kept small so that one input stays quick.
            std::vector<CXYZ> points;
            if (fielddata::ReadKeptScanPoints(path, points) && points.size() <= 512) {
                CTin tin;
                fielddata::BuildScanAreaTin(CXYZ(), points, tin, nullptr);
            }
            break;
        }
    }
    return 0;
}
