// The records behind the link's handles, shared by the link, its channels and its
// picture stream. Not for callers of the link.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instrument/total_station/link_clock.h"
#include "instrument/total_station/net_frame.h"
#include "instrument/total_station/net_link.h"
#include "platform/net/tcp.h"

struct NetLinkStream;

namespace total_station {

// A secret kept only masked with a random pad of the same length, and wiped when it is
// replaced or dropped, so that no dump or stray copy shows it in the clear.
class MaskedSecret {
public:
    ~MaskedSecret() { Clear(); }
    void Set(const uint8_t* data, std::size_t size);
    bool Empty() const { return masked_.empty(); }
    // The clear bytes into `out` (at least size() bytes); the caller wipes them.
    void Reveal(uint8_t* out) const;
    std::size_t size() const { return masked_.size(); }
    void Clear();

private:
    std::vector<uint8_t> masked_, pad_;
};

// Zeroes memory in a way the compiler cannot drop.
void Wipe(void* data, std::size_t size);

}  // namespace total_station

struct NetLinkChannel {
    NetLinkChannel(NetLink* owner, int channel_mode, std::shared_ptr<total_station::LinkClock> c)
        : link(owner), mode(channel_mode), event(std::move(c), true) {}
    NetLink* link;
    int mode;
    total_station::ChannelRing ring;  // guarded by the link's reply section
    total_station::LinkEvent event;   // set while the ring holds data
    std::atomic<int> open{0};
    std::atomic<int> reader_busy{0};
};

struct NetLink {
    explicit NetLink(const NetLinkSettings& s)
        : settings(s),
          clock(s.clock ? s.clock : total_station::SystemClock()),
          reply_event(clock, false),
          activity_event(clock, false) {}

    NetLinkSettings settings;
    std::shared_ptr<total_station::LinkClock> clock;
    platform::net::TcpStream socket;
    std::atomic<int> connected{0};
    std::atomic<int> closing{0};

    std::mutex send_section;
    std::mutex reply_section;
    std::mutex receive_section;
    std::mutex request_section;

    uint8_t challenge[2] = {0, 0};

    total_station::FrameReceiveBuffer receive;  // receive section
    std::vector<uint8_t> reply = std::vector<uint8_t>(total_station::kReceiveBufferBytes);
    std::size_t reply_length = 0;  // reply section; 0 = none

    // Picture stream: the receive section guards the switch, the reply section the rest.
    bool bulk_mode = false;
    std::size_t bulk_frame_length = 0;
    uint8_t* image_buffer = nullptr;
    std::size_t image_capacity = 0;
    std::size_t image_length = 0;
    total_station::LinkEvent* image_event = nullptr;
    NetLinkStream* stream = nullptr;
    std::atomic<int> image_in_progress{0};
    std::atomic<int> image_request_pending{0};

    total_station::LinkEvent reply_event;
    total_station::LinkEvent activity_event;
    std::thread receiver;
    std::thread keep_alive;

    NetLinkChannel* channels[2] = {nullptr, nullptr};  // reply section
    std::atomic<int64_t> reply_timeout{4000};

    std::string host;
    total_station::MaskedSecret password;
    std::atomic<int64_t> last_receive{0};
};

// A request with `attempts` tries of `ms` each whose reply (the whole frame, at most
// `capacity` bytes) is kept in `reply`; 1 when an "OK" reply of the same id came.
int NetLink_Exchange(NetLink* link, int32_t id, const void* payload, std::size_t length,
                     int attempts, int64_t ms, uint8_t* reply, std::size_t capacity,
                     std::size_t* got);
// After a failed request while the link closes: a peer silent for more than 10 s gets
// its socket closed at once, so the rest of the close does not wait on it.
void NetLink_GiveUpOnSilentPeer(NetLink* link);
// Ends the stream of the link, if any (net_stream.cpp).
void NetLink_CloseStreamOf(NetLink* link);
