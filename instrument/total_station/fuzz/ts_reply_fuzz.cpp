// Feeds arbitrary replies to the total station's reply parsers: each must accept or refuse
// without reading outside the reply, and what it accepts must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "instrument/total_station/ts_link.h"

namespace {

void Check(const _RECEIVE_ITEM& r) {
    if (!std::isfinite(r.slopeDistance + r.horizontalAngle + r.verticalAngle +
                       r.horizontalDistance + r.thirdAngle + r.fourthAngle + r.value5))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    ts_reply::CheckReply(reply);
    ts_reply::IsBusyReply(reply);
    double number = 0.0;
    if (ts_reply::ParseNumber(reply, &number) && !std::isfinite(number))
        std::abort();
    for (int unit = 0; unit < 3; ++unit) {
        _RECEIVE_ITEM item;
        if (ts_reply::ParseReply33(reply, unit, &item))
            Check(item);
        if (ts_reply::ParseReply38(reply, unit, &item))
            Check(item);
        for (int flag = 0; flag < 2; ++flag)
            if (ts_reply::ParseReply40(reply, unit, flag, &item))
                Check(item);
        if (ts_reply::ParseReply60(reply, unit, &item)) {
            Check(item);
            if (!(item.slopeDistance > 2.2e-16 || item.horizontalDistance > 2.2e-16))
                std::abort();
        }
    }
    return 0;
}
