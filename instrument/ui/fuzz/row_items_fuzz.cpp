// Feeds arbitrary measurements of a sweep, as the instrument's line job collects them, to
// the tracking scan's row: whatever angles and distances come back (not finite, huge, out
// of order, more or fewer than the columns), the row keeps exactly one point per column
// and reads nothing outside what it was given. The area and pitches come from the input
// too, so the sweep planning and the estimate meet odd areas as well.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/scan_strategy.h"
#include "tests/support/fuzz_support.h"

namespace {

// An instrument whose line job hands back the fuzzer's measurements.
class ScriptedMeasure : public CTSMeasure {
public:
    int TurnTo(double, double, int, int) override { return 1; }
    int StartLineJob(double, double, int, int) override { return -4; }
    std::vector<_RECEIVE_ITEM> ReceivedItems() const override { return items; }
    void ClearReceivedItems() override {}
    void Pause(int64_t) const override {}
    std::vector<_RECEIVE_ITEM> items;
};

double Take(const uint8_t*& data, size_t& size) {
    double value = 0.0;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    return value;
}

// Keeps planned rows and columns to a size a scan could have, so that one input does not
// spend the fuzzer's time on a billion columns.
double Bounded(double v, double lo, double hi) {
    return std::isfinite(v) ? std::fmin(std::fmax(v, lo), hi) : lo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 7 * sizeof(double) + 1)
        return 0;
    const int flags = data[0];
    ++data;
    --size;
    const double vStart = Bounded(Take(data, size), -720, 720);
    const double hStart = Take(data, size);
    const double vEnd = Bounded(Take(data, size), -720, 720);
    const double hEnd = Take(data, size);
    const double vPitch = Bounded(Take(data, size), 0.05, 1e6);
    const double hPitch = Bounded(Take(data, size), 0.05, 1e6);
    const double vertex = Take(data, size);

    static ScriptedMeasure measure;
    measure.items.clear();
    while (size >= 3 * sizeof(double)) {
        _RECEIVE_ITEM item;
        item.horizontalAngle = Take(data, size);
        item.verticalAngle = Take(data, size);
        item.slopeDistance = Take(data, size);
        measure.items.push_back(item);
    }

    CCleverTrkScan scan;
    scan.SetMeasure(&measure);
    scan.SetArea(vStart, hStart, vEnd, hEnd, (flags & 1) ? 1 : 0);
    scan.SetPitch(vPitch, hPitch, 1);
    CPolyline area;
    area.AddVertex(CVertex(hStart, vStart, 0, 32));
    area.AddVertex(CVertex(vertex, vEnd, 0, 32));
    area.AddVertex(CVertex(hEnd, vEnd, 0, 32));
    if (flags & 2)
        area.AddVertex(CVertex(hEnd, vStart, 0, 32));
    area.SetClosed();
    area.scanArea = (flags & 4) ? 1 : 0;
    scan.SetPolygon(area);
    const int sweeps = scan.Build();
    if (sweeps < 0 || sweeps > 1000000)
        std::abort();
    scan.EstimateSeconds();
    if (scan.NextSweep() == 1) {
        std::vector<CXYZ> points;
        scan.RunRow(points, flags >> 4);
        if (points.size() != static_cast<std::size_t>(scan.PointsPerRow()) + 1)
            std::abort();
    }
    return 0;
}
