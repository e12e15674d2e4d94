// The frames of the networked instrument link: little-endian length word (payload + 9),
// message id, payload, one sum byte. The pieces here hold no socket and no thread, so
// the receiver's reassembly and the channel rings are tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"

namespace total_station {

inline constexpr std::size_t kFrameOverhead = 9;
inline constexpr std::size_t kReceiveBufferBytes = 16384;
inline constexpr std::size_t kMaxPayloadBytes = kReceiveBufferBytes - kFrameOverhead;
inline constexpr std::size_t kChannelRingBytes = 8192;
// Channel frames at or above this length are not queued.
inline constexpr std::size_t kChannelFrameLimit = 264;

// The low 8 bits of the sum of `size` bytes.
uint8_t FrameSum(const uint8_t* data, std::size_t size);

// Writes the frame of `id` and `payload` into `out` (payload size + 9 bytes); returns its
// length.
std::size_t BuildFrame(int32_t id, const void* payload, std::size_t size, uint8_t* out);
std::vector<uint8_t> BuildFrame(int32_t id, const void* payload, std::size_t size);

// The receiver's buffer: bytes as they came, cut into whole frames. It is either the
// link's own 16,384-byte buffer or, while a picture stream is open, the stream's bulk
// buffer. A length word below 9 or above the capacity cannot be a frame of this link:
// everything held is dropped, so a lying peer cannot make the receiver read past what
// it holds or stall on a frame that never fits.
class FrameReceiveBuffer {
public:
    FrameReceiveBuffer() : normal_(kReceiveBufferBytes) {}

    uint8_t* free_space() { return current_ + fill_; }
    std::size_t free_size() const { return capacity_ - fill_; }
    void Commit(std::size_t n) { fill_ += n; }
    std::size_t fill() const { return fill_; }
    std::size_t capacity() const { return capacity_; }
    bool in_bulk() const { return current_ != normal_.data(); }
    const uint8_t* data() const { return current_; }

    // True when bytes of an incomplete frame are held.
    bool HoldsPartial() const { return fill_ > 0; }
    // The id of the held partial frame, or -1 when fewer than 8 bytes are held.
    int32_t PartialId() const {
        return fill_ >= 8 ? static_cast<int32_t>(platform::GetLE32(current_ + 4)) : -1;
    }
    void Discard() { fill_ = 0; }

    enum class After { Next, EndBulk };
    enum class Held { Nothing, Partial, PartialImage, Dropped };
    // Hands every complete frame at the head to `route(frame, length)`, which may answer
    // EndBulk to switch back to the link's own buffer. Tells what is left.
    template <class Route>
    Held Drain(Route&& route) {
        for (;;) {
            if (fill_ < 4)
                return fill_ == 0 ? Held::Nothing : Held::Partial;
            const uint32_t length = platform::GetLE32(current_);
            if (length < kFrameOverhead || length > capacity_) {
                fill_ = 0;
                return Held::Dropped;
            }
            if (fill_ < length)
                return PartialId() == 24 ? Held::PartialImage : Held::Partial;
            After after = route(static_cast<const uint8_t*>(current_), std::size_t(length));
            const std::size_t rest = fill_ - length;
            if (after == After::EndBulk && in_bulk()) {
                // What follows the end of the transfer goes on in the link's own buffer.
                const uint8_t* from = current_ + length;
                current_ = normal_.data();
                capacity_ = normal_.size();
                fill_ = rest <= capacity_ ? rest : 0;
                std::memmove(current_, from, fill_);
            } else {
                std::memmove(current_, current_ + length, rest);
                fill_ = rest;
            }
        }
    }

    // Receives into `bulk` from now on; bytes already held move along when they fit.
    void UseBulk(uint8_t* bulk, std::size_t capacity);
    // Back to the link's own buffer; the held bytes move along when there are fewer
    // than 16,384 of them, else they are dropped.
    void UseNormal();

private:
    std::vector<uint8_t> normal_;
    uint8_t* current_ = normal_.data();
    std::size_t capacity_ = kReceiveBufferBytes;
    std::size_t fill_ = 0;
};

// The ring of one command channel: whole frames as received, the sum byte replaced by a
// NUL. A full ring drops its oldest frames, never the newest.
class ChannelRing {
public:
    ChannelRing() : ring_(kChannelRingBytes) {}
    bool Empty() const { return read_ == write_; }
    // Queues a frame of 9 to 263 bytes; others are refused.
    bool Push(const uint8_t* frame, std::size_t length);
    // Takes the oldest frame's payload and its NUL (length - 8 bytes) into `out` when
    // it holds that many; -1 when the ring is empty, does not fit, or held an unusable
    // record (then the ring is emptied).
    int Pop(uint8_t* out, std::size_t capacity);
    void Clear() { read_ = write_ = 0; }

private:
    std::size_t Free() const;
    uint32_t LengthAt(std::size_t index) const;
    std::vector<uint8_t> ring_;
    std::size_t read_ = 0, write_ = 0;
};

}  // namespace total_station
