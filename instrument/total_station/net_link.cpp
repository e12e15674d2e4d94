/*
 * Runs the networked link: requests go out as frames over one socket, and a receiver thread cuts
 * the incoming bytes into frames and routes them to the reply slot, a channel's ring or the
 * picture buffer. A request holds the request lock until its reply or time-out, so one reply slot
 * is enough. The receive lock guards reassembly, the reply lock what has been routed; where both
 * are taken, the receive lock comes first. A second thread sends keep-alives when the link is
 * idle. Closing ends channels and stream, then the threads, and frees the handle.
 */
#include "instrument/total_station/net_link.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "instrument/total_station/net_link_internal.h"

using total_station::kFrameOverhead;
using total_station::kMaxPayloadBytes;
using total_station::kReceiveBufferBytes;

namespace {

std::mutex g_settings_mutex;
NetLinkSettings g_settings;

constexpr int64_t kReplyTimeoutMs = 4000;
constexpr int64_t kKeepAliveMs = 75000;
constexpr int64_t kPartialFrameSilenceMs = 2000;  // two silent rounds of 1 s
constexpr int64_t kSilentPeerMs = 10000;
constexpr std::size_t kRequestReplyBytes = 256;
constexpr std::size_t kHandshakeReplyBytes = 1024;
constexpr std::size_t kPasswordLimit = 255;

// Shortens a wait for the closing and checking requests; a reply time-out set below the cap is
// kept.
int64_t Capped(const NetLink* link, int64_t cap) {
    return std::min<int64_t>(link->reply_timeout.load(), cap);
}

// A wait that failed gives n = 0, which ends the test before the unfilled reply buffer is read.
bool IsOkReply(const uint8_t* reply, std::size_t n, int32_t id) {
    return n > kFrameOverhead && static_cast<int32_t>(platform::GetLE32(reply + 4)) == id &&
           reply[8] == 'O' && reply[9] == 'K';
}

// Data of an "OK" reply: the bytes after the status up to the sum byte.
std::size_t DataLength(std::size_t frame_length) {
    return frame_length - kFrameOverhead - 2;
}

using Route = total_station::FrameReceiveBuffer::After;

// Routes one whole frame; called by the receiver under the receive section.
Route RouteFrame(NetLink* link, const uint8_t* frame, std::size_t length) {
    const auto id = static_cast<int32_t>(platform::GetLE32(frame + 4));
    if (id == kMsgChannel0Reply || id == kMsgChannel1Reply) {
        // The length can exceed the link's own buffer while a larger bulk buffer is in use.
        if (length > kReceiveBufferBytes)
            return Route::Next;
        std::lock_guard<std::mutex> reply(link->reply_section);
        NetLinkChannel* channel = link->channels[id == kMsgChannel0Reply ? 0 : 1];
        // Data for a channel that is not registered or is already closing is dropped. The event is
        // set under the reply lock, where NetLink_ReadChannel also brings it in line with the
        // ring. The early return leaves reply_event alone, so channel data wakes no request.
        if (channel && channel->open && channel->ring.Push(frame, length))
            channel->event.Set();
        return Route::Next;
    }
    Route after = Route::Next;
    {
        std::lock_guard<std::mutex> reply(link->reply_section);
        if (id == kMsgBulkEnd || id == kMsgBulkEndRaw) {
            link->bulk_frame_length = length;
            link->bulk_mode = false;
            after = Route::EndBulk;
        } else if (id == kMsgImage) {
            // While a next-picture request is unanswered, an arriving picture belongs to an
            // earlier one and is not stored; the reply to the request clears the flag below.
            if (link->image_buffer && !link->image_request_pending &&
                length <= link->image_capacity) {
                std::memcpy(link->image_buffer, frame, length);
                link->image_length = length;
                link->image_event->Set();
            }
            link->image_in_progress = 0;
        } else if (length > kReceiveBufferBytes) {
            link->reply_length = 0;
        } else {
            std::memcpy(link->reply.data(), frame, length);
            link->reply_length = length;
            if (id == kMsgNextImage)
                link->image_request_pending = 0;
        }
    }
    // Bulk and picture frames get here too, so a waiter must check reply_length and not rely on
    // the event alone.
    link->reply_event.Set();
    return after;
}

// Drops a frame that stopped arriving. A cut image still reaches the stream thread, as
// an empty one, so that it asks for the next.
void DropStalledFrame(NetLink* link) {
    // The id is read before Discard, which leaves nothing to read it from.
    const bool image = link->receive.PartialId() == kMsgImage && link->receive.in_bulk();
    link->receive.Discard();
    if (image) {
        std::lock_guard<std::mutex> reply(link->reply_section);
        link->bulk_frame_length = 0;
        link->reply_length = 0;
        link->image_length = 0;
        if (link->image_event)
            link->image_event->Set();
    }
    link->image_in_progress = 0;
}

// Drops the start of a reply that its waiter gave up on: it must not take in the next
// reply, which may come before the receiver sees the silence that drops it. Channel data
// and pictures, which no request waits for, are left to arrive.
void DropAbandonedReply(NetLink* link) {
    std::lock_guard<std::mutex> receive(link->receive_section);
    const int32_t id = link->receive.PartialId();
    if (link->receive.HoldsPartial() && !link->receive.in_bulk() && id != kMsgChannel0Reply &&
        id != kMsgChannel1Reply && id != kMsgImage)
        link->receive.Discard();
}

// The thread waits for data without the receive lock, so a requester can take that lock to drop an
// abandoned reply. Bytes are then read, committed and routed under it, which keeps the buffer from
// changing halfway through a frame.
void NetLink_ReceiveThread(NetLink* link) {
    while (link->connected && link->socket.IsOpen()) {
        if (!link->socket.Readable(link->settings.poll_slice)) {
            std::lock_guard<std::mutex> receive(link->receive_section);
            // Measured from the last byte received, not from the start of the frame, so a long
            // frame that keeps trickling in is not cut off.
            if (link->receive.HoldsPartial() &&
                link->clock->NowMs() - link->last_receive.load() >= kPartialFrameSilenceMs)
                DropStalledFrame(link);
            continue;
        }
        std::lock_guard<std::mutex> receive(link->receive_section);
        std::size_t got = 0;
        auto status =
            link->socket.RecvSome(link->receive.free_space(), link->receive.free_size(), &got);
        if (status == platform::net::IoStatus::TimedOut)
            continue;
        if (status != platform::net::IoStatus::Ok) {
            link->connected = 0;
            break;
        }
        link->receive.Commit(got);
        link->last_receive = link->clock->NowMs();
        using Held = total_station::FrameReceiveBuffer::Held;
        Held held = link->receive.Drain([link](const uint8_t* frame, std::size_t length) {
            return RouteFrame(link, frame, length);
        });
        if (held == Held::PartialImage)
            link->image_in_progress = 1;
        else if (held == Held::Dropped)
            link->image_in_progress = 0;
    }
    // Wakes a request still waiting, so that it sees the lost connection now and not at its
    // deadline.
    link->reply_event.Set();
}

void NetLink_KeepAliveThread(NetLink* link) {
    while (link->connected) {
        // Every sent frame sets the event, so a wait that runs the full 75 s means that nothing
        // was sent in that time. The request takes its turn behind the request lock like any
        // other.
        if (!link->activity_event.Wait(kKeepAliveMs) && link->connected && !link->closing)
            NetLink_Request(link, kMsgKeepAlive, nullptr, 0);
    }
}

// Ends the threads and frees the handle; the socket is closed first so that both end.
void Release(NetLink* link) {
    link->connected = 0;
    link->socket.Shutdown();
    if (link->receiver.joinable())
        link->receiver.join();
    // The keep-alive thread may be deep in its 75 s wait; the event wakes it, and it finds
    // connected cleared.
    link->activity_event.Set();
    if (link->keep_alive.joinable())
        link->keep_alive.join();
    // Both threads use the socket, so it is closed and the handle freed after both have been
    // joined.
    link->socket.Close();
    delete link;
}

}  // namespace

namespace total_station {

// Writes through a volatile pointer, which the compiler may not leave out even though the memory
// is not read again.
void Wipe(void* data, std::size_t size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

// Keeps the bytes as two halves that mean nothing alone: 0x41 with pad byte 0x5A is stored as
// 0x1B, and 0x1B ^ 0x5A gives 0x41 back. Each call draws a new pad.
void MaskedSecret::Set(const uint8_t* data, std::size_t size) {
    Clear();
    masked_.resize(size);
    pad_.resize(size);
    std::random_device random;
    for (std::size_t i = 0; i < size; ++i) {
        pad_[i] = static_cast<uint8_t>(random());
        masked_[i] = data[i] ^ pad_[i];
    }
}

// Writes as many bytes as were set and no terminator; the caller provides the room and wipes the
// result.
void MaskedSecret::Reveal(uint8_t* out) const {
    for (std::size_t i = 0; i < masked_.size(); ++i)
        out[i] = masked_[i] ^ pad_[i];
}

void MaskedSecret::Clear() {
    // Wiped before clear(), which by itself would leave the old bytes in the storage.
    Wipe(masked_.data(), masked_.size());
    Wipe(pad_.data(), pad_.size());
    masked_.clear();
    pad_.clear();
}

}  // namespace total_station

void SetNetLinkSettings(const NetLinkSettings& settings) {
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    g_settings = settings;
}

// Returns a copy taken under the lock, so a later change of the settings does not reach links that
// are already made.
NetLinkSettings GetNetLinkSettings() {
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    return g_settings;
}

// Reports no result: a failed send clears connected, and the caller learns of it when its wait
// returns 0. The send lock keeps frames of different threads from mixing on the socket.
void NetLink_SendFrame(NetLink* link, int32_t id, const void* payload, std::size_t length) {
    if (!link || length > kMaxPayloadBytes)
        return;
    const std::size_t total = length + kFrameOverhead;
    uint8_t local[256];
    std::vector<uint8_t> heap;
    uint8_t* frame = local;
    // A payload of 246 bytes makes a frame of 255 and stays on the stack; 247 makes 256 and goes
    // to the heap. The largest payload, 16,375 bytes, fills the heap buffer exactly.
    if (total >= sizeof local) {
        heap.resize(kReceiveBufferBytes);
        frame = heap.data();
    }
    total_station::BuildFrame(id, payload, length, frame);
    link->activity_event.Set();
    std::lock_guard<std::mutex> send(link->send_section);
    // Cleared before the bytes go out: clearing it afterwards could erase the signal of a quick
    // reply.
    link->reply_event.Reset();
    if (link->connected && link->socket.IsOpen()) {
        // The send deadline runs in real time, not on the link's clock, so a manual clock does not
        // hold it back.
        auto deadline = std::chrono::steady_clock::now() + link->settings.send_deadline;
        if (link->socket.SendAll(frame, total, deadline) != platform::net::IoStatus::Ok)
            link->connected = 0;
    }
    // The frame carries its own copy of the password bytes, apart from the one its caller wipes.
    if (id == kMsgPassword)
        total_station::Wipe(frame, total);
}

// Returns the length of the whole frame, or 0 on time-out, on a lost connection or when the frame
// exceeds `capacity`. With ms = 4000 and a picture signalling after 1000 ms, the next round waits
// the remaining 3000. A wait of 0 looks once and drops nothing.
std::size_t NetLink_WaitReplyMs(NetLink* link, void* buffer, std::size_t capacity, int64_t ms) {
    if (!link || !link->connected)
        return 0;
    // Picture and bulk frames signal the event too: only a reply ends the wait early.
    const int64_t deadline = link->clock->NowMs() + std::max<int64_t>(ms, 0);
    for (;;) {
        const bool signalled =
            link->reply_event.Wait(std::max<int64_t>(deadline - link->clock->NowMs(), 0));
        {
            std::lock_guard<std::mutex> reply(link->reply_section);
            if (link->reply_length != 0)
                break;
        }
        if (!link->connected || link->clock->NowMs() >= deadline) {
            if (!signalled && ms > 0)
                DropAbandonedReply(link);
            return 0;
        }
    }
    std::lock_guard<std::mutex> reply(link->reply_section);
    // Read again because the lock was released after the loop: the receiver may have reset the
    // length in between.
    const std::size_t n = link->reply_length;
    if (n == 0 || n > capacity)
        return 0;
    std::memcpy(buffer, link->reply.data(), n);
    link->reply_length = 0;
    return n;
}

std::size_t NetLink_WaitReply(NetLink* link, void* buffer, std::size_t capacity) {
    return link ? NetLink_WaitReplyMs(link, buffer, capacity, link->reply_timeout.load()) : 0;
}

// Sends and waits up to `attempts` times, so a silent peer can hold the caller, and others waiting
// for the request lock, for attempts * ms. A reply with another id or without OK uses up an
// attempt as well. `got` is written on success alone.
int NetLink_Exchange(NetLink* link, int32_t id, const void* payload, std::size_t length,
                     int attempts, int64_t ms, uint8_t* reply, std::size_t capacity,
                     std::size_t* got) {
    if (!link)
        return 0;
    std::lock_guard<std::mutex> request(link->request_section);
    for (int attempt = 0; attempt < attempts && link->connected; ++attempt) {
        // Set before the request goes out, so that a picture still on its way is not taken for the
        // new one.
        if (id == kMsgNextImage)
            link->image_request_pending = 1;
        // What is left of an earlier reply is no start of this one, nor is a whole reply
        // that came after its waiter gave up.
        DropAbandonedReply(link);
        {
            std::lock_guard<std::mutex> reply(link->reply_section);
            link->reply_length = 0;
        }
        NetLink_SendFrame(link, id, payload, length);
        const std::size_t n = NetLink_WaitReplyMs(link, reply, capacity, ms);
        if (IsOkReply(reply, n, id)) {
            if (got)
                *got = n;
            return 1;
        }
    }
    return 0;
}

// With the initial time-out of 4000 ms, three tries take up to 12 s. The reply's data is not
// handed out; a reply frame above 256 bytes does not fit and counts as none.
int NetLink_Request(NetLink* link, int32_t id, const void* payload, std::size_t length) {
    if (!link)
        return 0;
    uint8_t reply[kRequestReplyBytes];
    return NetLink_Exchange(link, id, payload, length, 3, link->reply_timeout.load(), reply,
                            sizeof reply, nullptr);
}

int NetLink_RequestMs(NetLink* link, int32_t id, const void* payload, std::size_t length,
                      int64_t ms) {
    uint8_t reply[kRequestReplyBytes];
    return NetLink_Exchange(link, id, payload, length, 2, ms, reply, sizeof reply, nullptr);
}

// Matters during closing: once connected is cleared, NetLink_Exchange makes no further tries, so
// the remaining close requests do not each wait out their time. The link must not be null.
void NetLink_GiveUpOnSilentPeer(NetLink* link) {
    if (link->closing && link->clock->NowMs() - link->last_receive.load() > kSilentPeerMs) {
        link->connected = 0;
        link->socket.Shutdown();
    }
}

// Returns a link with its threads running and the handshake answered, or null with everything
// released. When a password is needed the link is returned all the same, and NetLink_SendPassword
// must follow.
NetLink* NetLink_Connect(const char* host, int* password_needed) {
    if (!host)
        return nullptr;
    auto* link = new NetLink(GetNetLinkSettings());
    link->connected = 1;
    link->reply_timeout = kReplyTimeoutMs;
    std::string address;
    uint32_t unused = 0;
    if (!platform::net::ResolveIPv4(host, &address)) {
        // A name that does not resolve is still accepted when it is itself an IPv4 address; the
        // parsed number is not needed.
        if (!platform::net::ParseIPv4(host, &unused)) {
            delete link;
            return nullptr;
        }
        address = host;
    }
    if (link->socket.Connect(address, link->settings.port, link->settings.connect_wait) !=
        platform::net::ConnectStatus::Ok) {
        delete link;
        return nullptr;
    }
    link->socket.SetNoDelay(true);
    // Set before the receiver starts, so that silence is counted from the connection and not from
    // zero.
    link->last_receive = link->clock->NowMs();
    // The handshake reply comes in through the receiver, so the threads start first. From here on
    // a failure must go through Release, as a plain delete would destroy running threads.
    link->receiver = std::thread(NetLink_ReceiveThread, link);
    link->keep_alive = std::thread(NetLink_KeepAliveThread, link);

    bool answered = false;
    {
        // Keeps a keep-alive from taking the handshake's reply. The block ends before Release
        // below, which destroys this mutex along with the link.
        std::lock_guard<std::mutex> request(link->request_section);
        uint8_t reply[kHandshakeReplyBytes];
        for (int attempt = 0; attempt < 3 && !answered && link->connected; ++attempt) {
            NetLink_SendFrame(link, kMsgHandshake, "LRCW", 4);
            const std::size_t n = NetLink_WaitReply(link, reply, sizeof reply);
            // The handshake answers with a tag in place of the OK status, so NetLink_Exchange
            // cannot serve here. "LRCW" takes at least 9 + 4 = 13 bytes; "LRPW" takes 15, as two
            // challenge bytes follow at 12 and 13.
            if (n >= kFrameOverhead + 4 && std::memcmp(reply + 8, "LRCW", 4) == 0) {
                if (password_needed)
                    *password_needed = 0;
                answered = true;
            } else if (n >= kFrameOverhead + 6 && std::memcmp(reply + 8, "LRPW", 4) == 0) {
                link->challenge[0] = reply[12];
                link->challenge[1] = reply[13];
                if (password_needed)
                    *password_needed = 1;
                answered = true;
            }
        }
    }
    if (!answered || !link->connected) {
        Release(link);
        return nullptr;
    }
    link->host = host;
    return link;
}

int NetLink_SendPassword(NetLink* link, const char* password) {
    if (!link || !password)
        return 0;
    // Bytes beyond the first 255 are ignored, both for sending and for the stored copy.
    const std::size_t size = std::min(std::strlen(password), kPasswordLimit);
    uint8_t scrambled[kPasswordLimit];
    // Challenge bytes 0x12 and 0x34 give 0x26; the settings' constant is added to that, and the
    // sum to each password byte, all modulo 256.
    const uint8_t add = static_cast<uint8_t>((link->challenge[0] ^ link->challenge[1]) +
                                             link->settings.password_constant);
    for (std::size_t i = 0; i < size; ++i)
        scrambled[i] = static_cast<uint8_t>(static_cast<uint8_t>(password[i]) + add);
    // One try: a refused password is refused again, and each try counts against the user.
    uint8_t reply[kRequestReplyBytes];
    const int ok = NetLink_Exchange(link, kMsgPassword, scrambled, size, 1,
                                    link->reply_timeout.load(), reply, sizeof reply, nullptr);
    total_station::Wipe(scrambled, sizeof scrambled);
    // Kept after an accepted login alone, for NetLink_Duplicate to log in again.
    if (ok)
        link->password.Set(reinterpret_cast<const uint8_t*>(password), size);
    return ok;
}

int NetLink_IsConnected(const NetLink* link) {
    return link ? link->connected.load() : 0;
}

int64_t NetLink_GetReplyTimeout(const NetLink* link) {
    return link ? link->reply_timeout.load() : 0;
}

void NetLink_SetReplyTimeout(NetLink* link, int64_t ms) {
    if (link)
        link->reply_timeout = ms;
}

// Frees the channels along with the link, so the caller must use neither afterwards. The peer's
// answer to the close request does not matter: the handle is released in any case.
int NetLink_Close(NetLink* link) {
    if (!link)
        return 0;
    // Set first: it stops new keep-alives and lets NetLink_GiveUpOnSilentPeer cut the connection.
    link->closing = 1;
    for (int mode = 0; mode < 2; ++mode) {
        NetLinkChannel* channel;
        {
            // The lock covers just the read of the pointer. NetLink_CloseChannel takes the same
            // lock and waits for a reply that the receiver stores under it, so holding it across
            // the call would deadlock.
            std::lock_guard<std::mutex> reply(link->reply_section);
            channel = link->channels[mode];
        }
        if (channel)
            NetLink_CloseChannel(channel);
    }
    NetLink_CloseStreamOf(link);
    NetLink_RequestMs(link, kMsgClose, nullptr, 0, Capped(link, 2000));
    link->password.Clear();
    Release(link);
    return 1;
}

// Opens a second, independent connection to the same host. The handshake runs with the default
// time-out, and the original's is copied afterwards.
NetLink* NetLink_Duplicate(NetLink* link) {
    if (!link || !link->connected)
        return nullptr;
    int needs_password = 0;
    NetLink* copy = NetLink_Connect(link->host.c_str(), &needs_password);
    if (!copy)
        return nullptr;
    copy->reply_timeout = link->reply_timeout.load();
    if (needs_password) {
        if (link->password.Empty()) {
            NetLink_Close(copy);
            return nullptr;
        }
        // One byte longer than the limit and zeroed, since Reveal writes no terminator and
        // NetLink_SendPassword measures the text with strlen.
        char clear[kPasswordLimit + 1] = {};
        link->password.Reveal(reinterpret_cast<uint8_t*>(clear));
        const int ok = NetLink_SendPassword(copy, clear);
        total_station::Wipe(clear, sizeof clear);
        if (!ok) {
            NetLink_Close(copy);
            return nullptr;
        }
    }
    return copy;
}

// One channel per mode: a second open returns null. The caller owns the result and ends it with
// NetLink_CloseChannel or by closing the link, which keeps a plain pointer for routing.
NetLinkChannel* NetLink_OpenChannel(NetLink* link, int mode) {
    if (!link || (mode != 0 && mode != 1))
        return nullptr;
    {
        std::lock_guard<std::mutex> reply(link->reply_section);
        if (link->channels[mode])
            return nullptr;
    }
    auto channel = std::make_unique<NetLinkChannel>(link, mode, link->clock);
    // Sent without the reply lock, which the receiver needs to store the answer.
    if (!NetLink_Request(link, mode == 0 ? kMsgOpenChannel0 : kMsgOpenChannel1, nullptr, 0))
        return nullptr;
    std::lock_guard<std::mutex> reply(link->reply_section);
    // Checked again because another thread may have opened the same mode while the request ran.
    if (link->channels[mode])
        return nullptr;
    channel->open = 1;
    link->channels[mode] = channel.get();
    return channel.release();
}

int NetLink_CloseChannel(NetLinkChannel* channel) {
    if (!channel)
        return 0;
    NetLink* link = channel->link;
    // Cleared before the event is set, so that a woken reader finds the channel closed and leaves
    // its loop; reader_busy then tells when it has.
    channel->open = 0;
    channel->event.Set();
    while (channel->reader_busy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!NetLink_RequestMs(link, channel->mode == 1 ? kMsgCloseChannel1 : kMsgCloseChannel0,
                           nullptr, 0, Capped(link, 1000)))
        NetLink_GiveUpOnSilentPeer(link);
    {
        // Taken out of the link under the reply lock before the delete, so that RouteFrame cannot
        // push into a freed channel.
        std::lock_guard<std::mutex> reply(link->reply_section);
        if (link->channels[channel->mode] == channel)
            link->channels[channel->mode] = nullptr;
    }
    delete channel;
    return 1;
}

// Looks in the ring, waits up to `ms` if it finds nothing, and looks once more. Returns 1 with one
// frame's payload and its NUL in `buffer`, else 0. A frame larger than `capacity` stays queued and
// keeps the event set, so the wait ends at once and the call returns 0.
int NetLink_ReadChannel(NetLinkChannel* channel, char* buffer, std::size_t capacity, int64_t ms) {
    if (!channel || !buffer)
        return 0;
    NetLink* link = channel->link;
    if (!link->connected || !channel->open) {
        // Slows down a caller that polls in a loop after the link or channel has closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    channel->reader_busy = 1;
    int result = 0;
    for (int look = 0; look < 2 && channel->open; ++look) {
        {
            std::lock_guard<std::mutex> reply(link->reply_section);
            const int n = channel->ring.Pop(reinterpret_cast<uint8_t*>(buffer), capacity);
            // The event follows the state of the ring, under the lock that also covers the push:
            // it stays set while frames remain, so the next wait returns at once.
            if (channel->ring.Empty())
                channel->event.Reset();
            else
                channel->event.Set();
            if (n > 0) {
                result = 1;
                break;
            }
        }
        if (look == 0 && (ms <= 0 || !channel->event.Wait(ms)))
            break;
    }
    channel->reader_busy = 0;
    return result;
}

// The result tells whether the instrument accepted the command. Channel data comes separately
// through the ring and is read with NetLink_ReadChannel.
int NetLink_SendCommandString(NetLinkChannel* channel, std::string_view text) {
    if (!channel || text.size() > kMaxPayloadBytes)
        return 0;
    return NetLink_Request(channel->link, channel->mode == 1 ? kMsgCommand1 : kMsgCommand0,
                           text.data(), text.size());
}

namespace {

// A request whose reply carries data; `data_bytes` of them must follow the status.
bool DataRequest(NetLink* link, int32_t id, const void* payload, std::size_t length,
                 std::size_t data_bytes, std::vector<uint8_t>* reply) {
    // As large as the reply slot, so a stored reply of any length fits. On success the vector
    // shrinks to the frame with its sum byte: id at 4, status at 8, data from 10. Callers check
    // the link for null first, as its time-out is read here.
    reply->resize(kReceiveBufferBytes);
    std::size_t n = 0;
    if (!NetLink_Exchange(link, id, payload, length, 3, link->reply_timeout.load(), reply->data(),
                          reply->size(), &n))
        return false;
    if (DataLength(n) < data_bytes)
        return false;
    reply->resize(n);
    return true;
}

int SimpleRequest(NetLink* link, int32_t id) {
    return NetLink_Request(link, id, nullptr, 0);
}

}  // namespace

int NetLink_Query13(NetLink* link, int32_t* a, int32_t* b, char text[8]) {
    std::vector<uint8_t> r;
    // Ten data bytes make a frame of at least 21, so both numbers, at 12 and 16, lie within it
    // ahead of the sum byte.
    if (!link || !DataRequest(link, kMsgQuery13, nullptr, 0, 10, &r))
        return 0;
    if (a)
        *a = static_cast<int32_t>(platform::GetLE32(&r[12]));
    if (b)
        *b = static_cast<int32_t>(platform::GetLE32(&r[16]));
    if (text) {
        // The text runs from 20 up to the sum byte: a 21-byte frame has none and gives an empty
        // string, a 25-byte frame has up to 4 characters. At most 7 are copied, which leaves room
        // for the NUL.
        const std::size_t available = r.size() - 1 - 20;
        std::size_t n = 0;
        while (n < 7 && n < available && r[20 + n] != 0) {
            text[n] = static_cast<char>(r[20 + n]);
            ++n;
        }
        text[n] = 0;
    }
    return 1;
}

int NetLink_Request14(NetLink* link) {
    return SimpleRequest(link, kMsgRequest14);
}

// Two tries of at most 1 s each, so a check on a dead link returns within about 2 s.
int NetLink_CheckConnection(NetLink* link) {
    if (!link)
        return 0;
    const int ok = NetLink_RequestMs(link, kMsgCheckConnection, nullptr, 0, Capped(link, 1000));
    if (!ok)
        NetLink_GiveUpOnSilentPeer(link);
    return ok;
}

int NetLink_Request16(NetLink* link, const uint8_t block[16]) {
    return link && block ? NetLink_Request(link, kMsgRequest16, block, 16) : 0;
}

int NetLink_Request19(NetLink* link, const uint8_t block[32], uint8_t result[56]) {
    std::vector<uint8_t> r;
    // The 58 data bytes are 2 that are skipped and the 56 copied from offset 12.
    if (!link || !block || !DataRequest(link, kMsgRequest19, block, 32, 58, &r))
        return 0;
    if (result)
        std::memcpy(result, &r[12], 56);
    return 1;
}

int NetLink_ReadInfo26(NetLink* link, int32_t values[3]) {
    std::vector<uint8_t> r;
    if (!link || !DataRequest(link, kMsgReadInfo26, nullptr, 0, 12, &r))
        return 0;
    // Reads the three numbers at 10, 14 and 18, the 12 data bytes asked for above; a null `values`
    // skips the loop.
    for (int i = 0; values && i < 3; ++i)
        values[i] = static_cast<int32_t>(platform::GetLE32(&r[10 + 4 * i]));
    return 1;
}

int NetLink_SetSwitch(NetLink* link, uint16_t value) {
    uint8_t p[2];
    platform::PutLE16(p, value);
    return link ? NetLink_Request(link, kMsgSetSwitch, p, 2) : 0;
}

int NetLink_GetSwitch(NetLink* link, uint16_t* value) {
    std::vector<uint8_t> r;
    if (!link || !DataRequest(link, kMsgGetSwitch, nullptr, 0, 2, &r))
        return 0;
    if (value)
        *value = platform::GetLE16(&r[10]);
    return 1;
}

int NetLink_SetLevel(NetLink* link, uint16_t value) {
    if (!link)
        return 0;
    // Starts as 1 so that a failed read does not turn the switch on; it is turned on when the
    // instrument reports 0. The result of that step is ignored, and the return value is that of
    // the level request.
    uint16_t state = 1;
    if (NetLink_GetSwitch(link, &state) && state == 0)
        NetLink_SetSwitch(link, 1);
    uint8_t p[2];
    platform::PutLE16(p, value);
    return NetLink_Request(link, kMsgSetLevel, p, 2);
}

// `length` is both sent to the instrument and required of the reply: for 5 bytes the frame must
// have at least 16. Bytes beyond `length` are ignored, and `data` must have room for `length`
// bytes.
int NetLink_ReadParameter(NetLink* link, uint16_t parameter, uint16_t length, void* data) {
    uint8_t p[4];
    platform::PutLE16(p, parameter);
    platform::PutLE16(p + 2, length);
    std::vector<uint8_t> r;
    if (!link || !DataRequest(link, kMsgReadParameter, p, 4, length, &r))
        return 0;
    if (data && length > 0)
        std::memcpy(data, &r[10], length);
    return 1;
}

int NetLink_Request37(NetLink* link, uint16_t key, uint16_t* value) {
    uint8_t p[2];
    platform::PutLE16(p, key);
    std::vector<uint8_t> r;
    if (!link || !DataRequest(link, kMsgRequest37, p, 2, 2, &r))
        return 0;
    if (value)
        *value = platform::GetLE16(&r[10]);
    return 1;
}

int NetLink_Request38(NetLink* link, uint16_t key, uint16_t value) {
    uint8_t p[4];
    platform::PutLE16(p, key);
    platform::PutLE16(p + 2, value);
    return link ? NetLink_Request(link, kMsgRequest38, p, 4) : 0;
}

// No text, or an empty one, sends the clear request instead. The limit applies to the text without
// its terminator.
int NetLink_SetText(NetLink* link, int has_text, std::u16string_view text) {
    if (!link)
        return 0;
    if (!has_text || text.empty())
        return SimpleRequest(link, kMsgClearText);
    const std::size_t bytes = text.size() * 2;
    if (bytes > kNetLinkTextLimitBytes)
        return 0;
    // Two extra zero bytes end the text: "AB" goes out as 41 00 42 00 00 00, low byte first
    // whatever the host's byte order.
    std::vector<uint8_t> payload(bytes + 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        platform::PutLE16(&payload[2 * i], static_cast<uint16_t>(text[i]));
    return NetLink_Request(link, kMsgSetText, payload.data(), payload.size());
}
