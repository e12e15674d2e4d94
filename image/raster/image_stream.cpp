#include "image/raster/image_stream.h"

#include <algorithm>
#include <cstring>

size_t MemoryImageStream::Read(void* buffer, size_t n) {
    if (position_ >= data_.size()) return 0;
    size_t count = std::min<uint64_t>(n, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return count;
}

bool MemoryImageStream::Write(const void* buffer, size_t n) {
    if (position_ + n > data_.size()) data_.resize(position_ + n);
    std::memcpy(data_.data() + position_, buffer, n);
    position_ += n;
    return true;
}

bool MemoryImageStream::Seek(uint64_t position) {
    position_ = position;
    return true;
}
