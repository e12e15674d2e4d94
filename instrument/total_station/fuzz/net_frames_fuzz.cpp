// Feeds arbitrary bytes, in chunks the input itself cuts, through the receiver's frame
// reassembly into a channel ring and the discovery reply reader: no frame may be read
// past what is held, and the ring must stay consistent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/total_station/net_discovery.h"
#include "instrument/total_station/net_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace total_station;
    std::string name;
    NetLink_ParseDiscoveryReply(data, size, &name);
    FrameReceiveBuffer buffer;
    ChannelRing ring;
    std::vector<uint8_t> bulk(2048);
    uint8_t out[300];
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t chunk = 1 + data[pos] % 97;
        const std::size_t n = std::min<std::size_t>({chunk, size - pos, buffer.free_size()});
        std::memcpy(buffer.free_space(), data + pos, n);
        buffer.Commit(n);
        pos += n;
        buffer.Drain([&](const uint8_t* frame, std::size_t length) {
            const uint32_t id = platform::GetLE32(frame + 4);
            if (id == 5 || id == 9)
                ring.Push(frame, length);
            if (id == 3)
                ring.Pop(out, sizeof out);
            return id == 18 ? FrameReceiveBuffer::After::EndBulk : FrameReceiveBuffer::After::Next;
        });
        if (data[pos - 1] == 0x77 && !buffer.in_bulk())
            buffer.UseBulk(bulk.data(), bulk.size());
        if (buffer.free_size() == 0)
            buffer.Discard();
    }
    buffer.UseNormal();
    while (ring.Pop(out, sizeof out) > 0) {
    }
    return 0;
}
