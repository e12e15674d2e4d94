/*
 * Implements the codecs' byte stream over a growable buffer and over a platform file. The file
 * stream turns each platform::FileException into 0 or false, so a read error looks like the end of
 * the data.
 */
#include "image/raster/image_stream.h"

#include <algorithm>
#include <cstring>

size_t MemoryImageStream::Read(void* buffer, size_t n) {
    if (position_ >= data_.size())
        return 0;
    // The check above keeps this subtraction from wrapping; with 10 bytes, position 8 and n 4,
    // count is 2.
    size_t count = std::min<uint64_t>(n, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return count;
}

bool MemoryImageStream::Write(const void* buffer, size_t n) {
    if (n == 0)
        return true;
    // Growing fills any gap left by a Seek with zeros: size 4, position 6 and n 2 give size 8,
    // bytes 4 and 5 zero.
    if (position_ + n > data_.size())
        data_.resize(position_ + n);
    std::memcpy(data_.data() + position_, buffer, n);
    position_ += n;
    return true;
}

bool MemoryImageStream::Seek(uint64_t position) {
    // A position past the end is accepted; Read then returns 0 and the buffer grows only on a
    // non-empty Write.
    position_ = position;
    return true;
}

size_t FileImageStream::Read(void* buffer, size_t n) {
    try {
        return file_.Read(buffer, n);
    } catch (const platform::FileException&) {
        return 0;
    }
}

bool FileImageStream::Write(const void* buffer, size_t n) {
    try {
        file_.Write(buffer, n);
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool FileImageStream::Seek(uint64_t position) {
    try {
        file_.Seek(static_cast<int64_t>(position), platform::SeekFrom::Begin);
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

uint64_t FileImageStream::GetPosition() const {
    try {
        return file_.GetPosition();
    } catch (const platform::FileException&) {
        return 0;
    }
}

uint64_t FileImageStream::GetLength() const {
    try {
        return file_.GetLength();
    } catch (const platform::FileException&) {
        return 0;
    }
}

bool FileImageStream::Close() {
    try {
        file_.Close();
        return true;
    } catch (const platform::FileException&) {
        file_.Abort();
        return false;
    }
}
