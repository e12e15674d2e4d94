/*
 * Builds outgoing frames, moves the receiver's held bytes between its two buffers, and runs the
 * ring in which channel frames wait for a reader. The ring stores frames back to back and finds
 * the next one by the length word at its read index, so both indexes must sit on frame boundaries.
 * Nothing here locks; callers must serialize access to a buffer or ring.
 */
#include "instrument/total_station/net_frame.h"

namespace total_station {

uint8_t FrameSum(const uint8_t* data, std::size_t size) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    return static_cast<uint8_t>(sum);
}

// A 4-byte payload gives length 13: the words at 0 and 4, the payload at 8, and at 12 the sum of
// the 12 bytes before it. The sum is written last because it covers all the rest.
std::size_t BuildFrame(int32_t id, const void* payload, std::size_t size, uint8_t* out) {
    const std::size_t length = size + kFrameOverhead;
    platform::PutLE32(out, static_cast<uint32_t>(length));
    platform::PutLE32(out + 4, static_cast<uint32_t>(id));
    if (size > 0)
        std::memcpy(out + 8, payload, size);
    out[length - 1] = FrameSum(out, length - 1);
    return length;
}

std::vector<uint8_t> BuildFrame(int32_t id, const void* payload, std::size_t size) {
    std::vector<uint8_t> frame(size + kFrameOverhead);
    BuildFrame(id, payload, size, frame.data());
    return frame;
}

void FrameReceiveBuffer::UseBulk(uint8_t* bulk, std::size_t capacity) {
    const std::size_t keep = fill_ <= capacity ? fill_ : 0;
    // The held bytes are copied before current_ changes, as they are still reached through it.
    std::memmove(bulk, current_, keep);
    current_ = bulk;
    capacity_ = capacity;
    fill_ = keep;
}

void FrameReceiveBuffer::UseNormal() {
    if (!in_bulk())
        return;
    const std::size_t keep = fill_ < normal_.size() ? fill_ : 0;
    std::memmove(normal_.data(), current_, keep);
    current_ = normal_.data();
    capacity_ = normal_.size();
    fill_ = keep;
}

std::size_t ChannelRing::Free() const {
    // An empty ring has all of its bytes free; the write index never catches up with
    // the read index from behind, so equal indexes always mean empty.
    if (read_ == write_)
        return kChannelRingBytes;
    return (read_ + kChannelRingBytes - write_) % kChannelRingBytes;
}

uint32_t ChannelRing::LengthAt(std::size_t index) const {
    uint8_t word[4];
    for (std::size_t i = 0; i < 4; ++i)
        word[i] = ring_[(index + i) % kChannelRingBytes];
    return platform::GetLE32(word);
}

bool ChannelRing::Push(const uint8_t* frame, std::size_t length) {
    if (length < kFrameOverhead || length >= kChannelFrameLimit)
        return false;
    // Free() must stay above the frame's length: filling the last free byte would make the indexes
    // equal and the ring look empty. With read 0 and write 8000, 192 bytes are free, so a 200-byte
    // frame first evicts the oldest.
    while (!Empty() && Free() <= length) {
        const uint32_t oldest = LengthAt(read_);
        if (oldest < kFrameOverhead || oldest >= kChannelFrameLimit) {
            Clear();
            break;
        }
        read_ = (read_ + oldest) % kChannelRingBytes;
    }
    for (std::size_t i = 0; i < length; ++i)
        ring_[(write_ + i) % kChannelRingBytes] = i + 1 == length ? 0 : frame[i];
    write_ = (write_ + length) % kChannelRingBytes;
    return true;
}

int ChannelRing::Pop(uint8_t* out, std::size_t capacity) {
    if (Empty())
        return -1;
    const uint32_t length = LengthAt(read_);
    if (length < kFrameOverhead || length > kChannelFrameLimit) {
        Clear();
        return -1;
    }
    const std::size_t payload = length - 8;
    // A frame too long for the caller stays queued, so a call with a larger buffer can still take
    // it.
    if (payload > capacity)
        return -1;
    for (std::size_t i = 0; i < payload; ++i)
        out[i] = ring_[(read_ + 8 + i) % kChannelRingBytes];
    read_ = (read_ + length) % kChannelRingBytes;
    return static_cast<int>(payload);
}

}  // namespace total_station
