// Feeds arbitrary bytes as a target scan's angle-scan cloud: the header's four angle limits,
// the grid size, a byte whose bits choose the analyses, and the scanned records. The
// analyses, in the order the target scan runs them: the detection of the centre by the
// ellipse fits of the steadiest levels (bit 0), the extents of the cloud and of its
// intensity image (bit 1), the segmentation (bit 2) and the moment centre of the intensity
// image (bit 3); all four bits run them all on one cloud, fewer cost each input less. In the
// fuzzers' private folder in memory. A grid of at most 16 x 16 (5 KiB of records) is as large
// as the inputs the fuzzer makes; a larger grid only added lines without records to every
// fit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "instrument/scanner/scan_target.h"
#include "pointcloud/cl3_header.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"
#include "tests/support/fuzz_support.h"

namespace {

class TargetFuzzDocument : public CPtCldSetDocument {
public:
    bool IsLayerShown(const std::string&, std::int32_t, const CPtCldSetDocument*) const override {
        return true;
    }
    std::int32_t GetCurrentStationId() const override { return 0; }
    int GetUndoDepth() const override { return 1; }
    std::string GetCurrentLayerName() const override { return "0"; }
    void ShowCannotOpen(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    static const std::string folder = fuzzsupport::Folder();
    if (size < 19)
        return 0;
    float limits[4];
    std::memcpy(limits, data, sizeof limits);
    const int lines = 1 + data[16] % 16, perLine = 1 + data[17] % 16;
    const uint8_t analyses = data[18];
    data += 19, size -= 19;
    TargetFuzzDocument doc;
    CPtCldSet set;
    set.SetDocument(&doc);
    std::filesystem::create_directories(folder + "work");
    set.SetFolder(folder + "work/");
    if (!set.AddScanCloud(folder + "target", lines, perLine))
        return 0;
    CScanComm comm;
    std::vector<int32_t> records(5 * static_cast<std::size_t>(perLine));
    for (int line = 0; line < lines && size > 0; ++line) {
        std::fill(records.begin(), records.end(), 0);
        const size_t n = std::min(size, records.size() * 4);
        std::memcpy(records.data(), data, n);
        data += n, size -= n;
        SCAN_STATUS status;
        comm.PostAngleScanLine(line, records.data(), perLine, status, set);
    }
    CL3_HEADER header;
    header.params[2] = limits[0], header.params[3] = limits[1];
    header.params[4] = limits[2], header.params[5] = limits[3];
    set.FinishLastCloud(header);
    CPtCldEx& cloud = set.GetCloud(0);
    const CXYZ0 station;
    // The detection fits the nine levels and finds the steadiest of them; fitting them
    // here as well would only double the work.
    if (analyses & 1) {
        TargetCentreDetection detection;
        if (DetectTargetCentre(cloud, station, detection) && detection.best >= 0) {
            CPolyline outline;
            MakeEllipsePolyline(detection.ellipses[detection.best], outline);
        }
    }
    double h0 = 0, h1 = 0, v0 = 0, v1 = 0;
    if (analyses & 2) {
        CScanComm::CloudAngleExtent(cloud, station, 0.5, h0, h1, v0, v1);
        CScanComm::TargetExtentFromImage(cloud, station, limits[0], -limits[1], 0.5, {}, h0, h1, v0,
                                         v1);
    }
    if (analyses & 4)
        SegmentTarget(cloud, station, 0.0, 0.0, 0.5, h0, h1, v0, v1);
    if (analyses & 8) {
        double x, y, h, v;
        FindMomentCentre(cloud, folder + "check.bmp", x, y, h, v);
    }
    set.RemoveCloud(0, true);
    return 0;
}
