// Feeds arbitrary bytes as the records of scanned lines (3D records and angle-scan records,
// as a scanner sends them) to the line stores of the scan worker, into a grid cloud of 3 lines
// of 8 points in the fuzzers' private folder in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "pointcloud/cloud_set.h"
#include "tests/support/fuzz_support.h"

namespace {

class Document : public CPtCldSetDocument {
public:
    bool IsLayerShown(const std::string&, std::int32_t, const CPtCldSetDocument*) const override {
        return true;
    }
    std::int32_t GetCurrentStationId() const override { return 0; }
    int GetUndoDepth() const override { return 1; }
    std::string GetCurrentLayerName() const override { return "0"; }
    void ShowCannotOpen(const std::string&) override {}
};

constexpr int kLines = 3, kPerLine = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    static const std::string folder = fuzzsupport::Folder();
    if (size < 1)
        return 0;
    const bool angles = data[0] & 1;
    ++data, --size;
    Document doc;
    CPtCldSet set;
    set.SetDocument(&doc);
    std::filesystem::create_directories(folder + "work");
    set.SetFolder(folder + "work/");
    if (!set.AddScanCloud(folder + "scan", kLines, kPerLine))
        return 0;
    CScanComm comm;
    std::vector<int32_t> records(5 * kPerLine);
    for (int line = 0; line < kLines && size > 0; ++line) {
        std::fill(records.begin(), records.end(), 0);
        const size_t n = std::min(size, records.size() * 4);
        std::memcpy(records.data(), data, n);
        data += n, size -= n;
        SCAN_STATUS status;
        if (angles)
            comm.PostAngleScanLine(line, records.data(), kPerLine, status, set);
        else
            comm.PostScanLine(line, records.data(), kPerLine, status, set);
    }
    CL3_HEADER header;
    set.FinishLastCloud(header);
    set.RemoveCloud(0, true);
    return 0;
}
