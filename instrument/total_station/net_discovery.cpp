/*
 * Finds instruments over UDP: one thread broadcasts the request at a fixed interval until the
 * time-out, another records each new sender that answers with a valid reply. Both share one handle
 * with the caller, who takes the entries in order of arrival and may wait for the next. The
 * section mutex guards the list, and an event tells a waiting caller that it grew. Stopping ends
 * both threads before it frees the handle, which must not be used afterwards.
 */
#include "instrument/total_station/net_discovery.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "instrument/total_station/link_clock.h"
#include "instrument/total_station/net_frame.h"
#include "platform/net/udp.h"

namespace {

constexpr int64_t kBroadcastEveryMs = 800;
constexpr std::size_t kReplyBytes = 256;
constexpr uint32_t kReplyLengthLimit = 29;
constexpr char kRequest[] = "LRemoteDS";

struct Entry {
    std::string address;
    std::string name;
    bool returned = false;
};

}  // namespace

struct NetLinkDiscovery {
    explicit NetLinkDiscovery(const NetLinkSettings& s)
        : settings(s),
          clock(s.clock ? s.clock : total_station::SystemClock()),
          new_instrument(clock, false),
          stop(clock, false) {}
    NetLinkSettings settings;
    std::shared_ptr<total_station::LinkClock> clock;
    platform::net::UdpSocket receiving, broadcasting;
    std::atomic<int> running{0};
    // Set while a caller is in the event wait of NetLink_GetDiscovered; Release polls it before it
    // goes on to join and delete.
    std::atomic<int> reader_waiting{0};
    std::thread receiver, broadcaster;
    total_station::LinkEvent new_instrument;
    total_station::LinkEvent stop;
    int64_t timeout = 0;
    int64_t start = 0;
    std::mutex section;
    std::vector<Entry> entries;  // section
    // Index of the next entry to hand out; entries are appended and not erased, so it stays valid
    // as the list grows.
    std::size_t returned = 0;    // section
};

// The header words are read after the size check, so a datagram under 9 bytes is refused unread. A
// length of 9 gives an empty name; 28, the longest accepted, leaves 19 bytes, of which at most 16
// are taken.
bool NetLink_ParseDiscoveryReply(const uint8_t* data, std::size_t size, std::string* name) {
    if (!data || size < total_station::kFrameOverhead)
        return false;
    const uint32_t length = platform::GetLE32(data);
    if (platform::GetLE32(data + 4) != kMsgDiscoveryReply || length >= kReplyLengthLimit ||
        length < total_station::kFrameOverhead || length > size)
        return false;
    std::size_t n = 0;
    const std::size_t end = length - 1;  // the sum byte becomes the terminator
    while (8 + n < end && data[8 + n] != 0 && n < kDiscoveryNameChars)
        ++n;
    if (name)
        name->assign(reinterpret_cast<const char*>(data + 8), n);
    return true;
}

namespace {

// Receives in poll slices, so that a cleared running flag is noticed even when no instrument
// answers.
void ReceiverThread(NetLinkDiscovery* d) {
    uint8_t buffer[kReplyBytes];
    while (d->running) {
        platform::net::UdpSocket::Datagram got;
        if (d->receiving.RecvFrom(buffer, sizeof buffer, &got, d->settings.poll_slice) !=
            platform::net::IoStatus::Ok)
            continue;
        std::string name;
        if (!NetLink_ParseDiscoveryReply(buffer, got.size, &name))
            continue;
        std::lock_guard<std::mutex> lock(d->section);
        // Each round may bring the same answer again. The sender's address decides, so a changed
        // name makes no second entry.
        if (std::any_of(d->entries.begin(), d->entries.end(),
                        [&](const Entry& e) { return e.address == got.sender; }))
            continue;
        d->entries.push_back(Entry{got.sender, name, false});
        d->new_instrument.Set();
    }
}

void BroadcasterThread(NetLinkDiscovery* d) {
    // A time-out of 2000 ms gives 2000 / 800 + 1 = 3 rounds, at about 0, 800 and 1600 ms; a
    // time-out of 0 still sends one.
    const int64_t rounds = d->timeout / kBroadcastEveryMs + 1;
    for (int64_t r = 0; r < rounds && d->running; ++r) {
        d->broadcasting.SendTo(d->settings.broadcast_address, d->settings.broadcast_port, kRequest,
                               sizeof kRequest - 1);
        if (d->stop.Wait(kBroadcastEveryMs))
            break;
    }
}

// Also ends a start that failed halfway: a thread not yet created is not joinable and is skipped.
void Release(NetLinkDiscovery* d) {
    d->running = 0;
    d->stop.Set();
    d->new_instrument.Set();
    while (d->reader_waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (d->receiver.joinable())
        d->receiver.join();
    if (d->broadcaster.joinable())
        d->broadcaster.join();
    d->receiving.Close();
    d->broadcasting.Close();
    delete d;
}

}  // namespace

NetLinkDiscovery* NetLink_StartDiscovery(int64_t timeout_ms) {
    auto* d = new NetLinkDiscovery(GetNetLinkSettings());
    d->running = 1;
    d->timeout = std::max<int64_t>(timeout_ms, 0);
    d->start = d->clock->NowMs();
    if (!d->receiving.Open() ||
        !d->receiving.Bind(d->settings.discovery_bind_address, d->settings.discovery_port)) {
        Release(d);
        return nullptr;
    }
    d->receiver = std::thread(ReceiverThread, d);
    if (!d->broadcasting.Open() || !d->broadcasting.EnableBroadcast()) {
        Release(d);
        return nullptr;
    }
    d->broadcaster = std::thread(BroadcasterThread, d);
    return d;
}

uint16_t NetLink_DiscoveryPort(const NetLinkDiscovery* d) {
    return d ? d->receiving.port() : 0;
}

int NetLink_GetDiscovered(NetLinkDiscovery* d, std::string* name, std::string* address) {
    if (!d)
        return 0;
    std::unique_lock<std::mutex> lock(d->section);
    if (d->returned >= d->entries.size()) {
        // Reset under the section lock, which the receiver holds while it appends and sets the
        // event, so an entry that comes after this look cannot lose its signal.
        d->new_instrument.Reset();
        const int64_t left = d->start + d->timeout - d->clock->NowMs();
        if (left <= 0 || !d->running)
            return 0;
        d->reader_waiting = 1;
        lock.unlock();
        d->new_instrument.Wait(left);
        lock.lock();
        d->reader_waiting = 0;
        if (!d->running || d->returned >= d->entries.size())
            return 0;
    }
    Entry& e = d->entries[d->returned++];
    e.returned = true;
    if (name)
        *name = e.name;
    if (address)
        *address = e.address;
    return 1;
}

int NetLink_StopDiscovery(NetLinkDiscovery* d) {
    if (!d)
        return 0;
    Release(d);
    return 1;
}
