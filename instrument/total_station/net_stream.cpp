/*
 * Fetches camera pictures one at a time over an open link and hands the newest good one to a
 * reader. The link's receiver leaves a frame in the image buffer; the stream's own thread then
 * checks it, decodes or copies it into the picture buffer, wakes the reader and requests the next
 * picture. The link's reply section guards the picture, its ready flag and the image length.
 * Opening hooks the stream's buffers into the link, and closing joins the thread and unhooks them
 * before the memory is freed.
 */
#include "instrument/total_station/net_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "instrument/total_station/net_link_internal.h"
#include "instrument/total_station/tb01.h"

using total_station::LinkEvent;

// Owns the buffers and the event whose addresses the link holds while the stream is open, so it
// must stay in place until the link has dropped them.
struct NetLinkStream {
    NetLinkStream(NetLink* l, std::shared_ptr<total_station::LinkClock> clock)
        : link(l),
          frame_ready_event(clock, false),
          consumed(clock, true, true),
          image_event(std::move(clock), false) {}
    NetLink* link;
    std::thread thread;
    NetLinkStreamDesc desc;
    bool raw = false;
    uint32_t width = 0, height = 0;
    std::size_t picture_size = 0;
    std::vector<uint8_t> picture;  // reply section
    std::vector<uint8_t> bulk;     // the receiver's buffer while the stream is open
    std::vector<uint8_t> image;    // the last image frame, copied by the receiver
    std::atomic<int> running{0};
    bool frame_ready = false;  // reply section
    LinkEvent frame_ready_event;
    // Set when a reader has taken the picture and reset when a new one is published.
    LinkEvent consumed;
    LinkEvent image_event;  // the link's image event
    std::size_t raw_length = 0;
    std::size_t delivered = 0;
    std::atomic<int> reader_waiting{0};
};

namespace {

constexpr int64_t kImageWaitMs = 6500;
constexpr int64_t kConsumedWaitMs = 2000;
constexpr std::size_t kImageHeaderBytes = 12;  // frame header + 4 bytes before the block
constexpr std::size_t kSmallestImageFrame = 12;

// Subtracting in double keeps extreme coordinates from overflowing int32_t. From 100 to 740 at
// scale 0.5 gives 320; with the ends swapped, -320 fails the test and the limit comes back.
uint32_t Dimension(int32_t from, int32_t to, double scale, uint32_t limit) {
    const double d = std::trunc((double(to) - double(from)) * scale);
    // Taken as unsigned: what is negative, not a number or too large is beyond the limit.
    if (!(d >= 0.0) || d >= double(limit))
        return limit;
    return static_cast<uint32_t>(d);
}

void EncodeDesc(const NetLinkStreamDesc& d, uint8_t out[40]) {
    platform::PutLE32(out, static_cast<uint32_t>(d.passed0));
    platform::PutLE32(out + 4, static_cast<uint32_t>(d.x0));
    platform::PutLE32(out + 8, static_cast<uint32_t>(d.y0));
    platform::PutLE32(out + 12, static_cast<uint32_t>(d.x1));
    platform::PutLE32(out + 16, static_cast<uint32_t>(d.y1));
    platform::PutLE32(out + 20, static_cast<uint32_t>(d.passed20));
    // The double travels as its bit pattern, low word first: scale 1.0 puts zeros in bytes 24 to
    // 29, then F0 and 3F.
    uint64_t bits;
    std::memcpy(&bits, &d.scale, 8);
    platform::PutLE32(out + 24, static_cast<uint32_t>(bits));
    platform::PutLE32(out + 28, static_cast<uint32_t>(bits >> 32));
    platform::PutLE32(out + 32, static_cast<uint32_t>(d.raw90));
    platform::PutLE32(out + 36, static_cast<uint32_t>(d.passed36));
}

// Checks and decodes the image frame the receiver left; under the reply section.
void TakeImage(NetLinkStream* s) {
    NetLink* link = s->link;
    const std::size_t length = link->image_length;
    if (length < kSmallestImageFrame || length > s->image.size())
        return;
    const uint8_t* frame = s->image.data();
    // A frame whose last byte does not match the sum of the bytes before it is dropped; the thread
    // still clears the length and asks for the next picture.
    if (total_station::FrameSum(frame, length - 1) != frame[length - 1])
        return;
    const std::size_t block = length - 13;
    if (s->raw) {
        if (block > s->picture.size())
            return;
        std::memcpy(s->picture.data(), frame + kImageHeaderBytes, block);
        s->raw_length = block;
    } else if (!NetLink_DecodeTB01(frame + kImageHeaderBytes, block, s->picture.data(),
                                   s->picture.size(), std::size_t(s->width) * s->height)) {
        return;
    }
    s->consumed.Reset();
    s->frame_ready = true;
    s->frame_ready_event.Set();
}

void StreamThread(NetLinkStream* s) {
    NetLink* link = s->link;
    while (link->connected) {
        if (s->image_event.Wait(kImageWaitMs)) {
            // Gives a reader 2 s to take the last picture; after that a new one may overwrite it,
            // so a slow reader does not stall the stream.
            s->consumed.Wait(kConsumedWaitMs);
            if (s->running) {
                std::lock_guard<std::mutex> reply(link->reply_section);
                TakeImage(s);
                link->image_length = 0;
            }
        } else if (link->image_in_progress && s->running) {
            // A picture is still arriving, so keep waiting; with none in progress the request
            // below is repeated.
            continue;
        }
        // Ask for the next picture, or tell the instrument that the stream stops.
        const int64_t ms = std::min<int64_t>(link->reply_timeout.load(), 1000);
        // Success, a lost connection or a cleared `running` ends this loop, not a number of tries.
        // The 1 s cap above lets it notice a close sooner than the default 4 s time-out would.
        for (;;) {
            if (!link->connected)
                return;
            if (!s->running) {
                if (!NetLink_RequestMs(link, kMsgStopStream, nullptr, 0, ms))
                    NetLink_GiveUpOnSilentPeer(link);
                return;
            }
            if (NetLink_RequestMs(link, kMsgNextImage, nullptr, 0, ms))
                break;
        }
    }
}

NetLinkStream* Open(NetLink* link, const NetLinkStreamDesc& given, bool raw) {
    if (!link || !link->connected)
        return nullptr;
    {
        std::lock_guard<std::mutex> reply(link->reply_section);
        if (link->stream)
            return nullptr;
    }
    auto s = std::make_unique<NetLinkStream>(link, link->clock);
    s->raw = raw;
    s->desc = given;
    if (raw)
        s->desc.raw90 = 90;
    NetLink_StreamPictureSize(s->desc, &s->width, &s->height);
    // At 1,280 x 1,024 this is 2,621,440 bytes, or 2,622,464 in raw mode. The 32 spare bytes below
    // leave the image buffer room for the 12 bytes before a block and the sum byte after it.
    s->picture_size = std::size_t(s->width) * s->height * 2 + (raw ? kRawExtraBytes : 0);
    s->picture.assign(s->picture_size + 32, 0);
    s->bulk.assign(s->picture_size + 32, 0);
    s->image.assign(s->picture_size + 32, 0);
    s->running = 1;
    NetLinkStream* stream = s.get();
    {
        std::lock_guard<std::mutex> receive(link->receive_section);
        std::lock_guard<std::mutex> reply(link->reply_section);
        // Checked again because another caller may have opened a stream since the first look, when
        // the section was released.
        if (link->stream)
            return nullptr;
        link->stream = stream;
        link->image_buffer = stream->image.data();
        link->image_capacity = stream->image.size();
        link->image_length = 0;
        link->image_event = &stream->image_event;
        link->bulk_mode = true;
        link->image_in_progress = 0;
        link->receive.UseBulk(stream->bulk.data(), stream->bulk.size());
    }
    // The link now points into the stream, so from here it must be freed through
    // NetLink_CloseStream, as after the failed request below.
    s.release();
    stream->thread = std::thread(StreamThread, stream);
    uint8_t desc[40];
    EncodeDesc(stream->desc, desc);
    if (!NetLink_Request(link, raw ? kMsgOpenRawStream : kMsgOpenStream, desc, raw ? 40 : 32)) {
        NetLink_CloseStream(stream);
        return nullptr;
    }
    return stream;
}

}  // namespace

void NetLink_StreamPictureSize(const NetLinkStreamDesc& desc, uint32_t* width, uint32_t* height) {
    if (width)
        *width = Dimension(desc.x0, desc.x1, desc.scale, kStreamMaxWidth);
    if (height)
        *height = Dimension(desc.y0, desc.y1, desc.scale, kStreamMaxHeight);
}

NetLinkStream* NetLink_OpenStream(NetLink* link, const NetLinkStreamDesc& desc) {
    return Open(link, desc, false);
}

NetLinkStream* NetLink_OpenRawStream(NetLink* link, const NetLinkStreamDesc& desc) {
    return Open(link, desc, true);
}

std::size_t NetLink_StreamPictureBytes(const NetLinkStream* stream) {
    return stream ? stream->picture_size : 0;
}

int NetLink_ReadStream(NetLinkStream* s, void* buffer, std::size_t capacity, int64_t ms) {
    if (!s || !buffer)
        return 0;
    NetLink* link = s->link;
    if (!link->connected || !s->running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    {
        std::lock_guard<std::mutex> reply(link->reply_section);
        // An early look only: the raw length is that of the last picture, 0 before the first, so
        // the size is tested again at the copy.
        if (capacity < (s->raw ? s->raw_length : s->picture_size))
            return 0;
    }
    s->reader_waiting = 1;
    int result = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> reply(link->reply_section);
            if (s->frame_ready) {
                const std::size_t n = s->raw ? s->raw_length : s->picture_size;
                if (n <= capacity) {
                    std::memcpy(buffer, s->picture.data(), n);
                    if (s->raw)
                        s->delivered = n;
                    result = 1;
                }
                // A picture too large for the buffer is used up too, and the call returns 0.
                s->frame_ready = false;
                s->consumed.Set();
                break;
            }
            // Reset under the section that also covers the Set in TakeImage, so a picture
            // published after this look still ends the wait.
            s->frame_ready_event.Reset();
        }
        if (!s->running || !s->frame_ready_event.Wait(ms))
            break;
    }
    s->reader_waiting = 0;
    return result;
}

int NetLink_CloseStream(NetLinkStream* s) {
    if (!s)
        return 0;
    NetLink* link = s->link;
    // Cleared before the events are set, so that the woken thread skips the picture and goes on to
    // the stop request.
    s->running = 0;
    s->consumed.Set();
    // Wakes the thread from its picture wait at once instead of after 6.5 s.
    s->image_event.Set();
    if (s->thread.joinable())
        s->thread.join();
    for (int i = 0; i < 200 && s->reader_waiting; ++i) {
        // Set anew in each round because the reader resets the event before it looks at `running`
        // and leaves.
        s->frame_ready_event.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        // Same order of sections as in Open; the reverse order could deadlock against it.
        std::lock_guard<std::mutex> receive(link->receive_section);
        std::lock_guard<std::mutex> reply(link->reply_section);
        if (link->bulk_mode)
            link->receive.UseNormal();
        link->bulk_mode = false;
        link->image_buffer = nullptr;
        link->image_capacity = 0;
        link->image_event = nullptr;
        link->stream = nullptr;
    }
    delete s;
    return 1;
}

// The section is released before the close, which locks it again and joins a thread that may need
// it; holding it would deadlock.
void NetLink_CloseStreamOf(NetLink* link) {
    NetLinkStream* s;
    {
        std::lock_guard<std::mutex> reply(link->reply_section);
        s = link->stream;
    }
    if (s)
        NetLink_CloseStream(s);
}
