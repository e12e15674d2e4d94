// The byte stream the image codecs read and write: a framework file in the program, a
// memory buffer in tests and for data that arrive in memory. Failures are results, never
// exceptions, so that the codecs' clean-up stays in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/file.h"

class ImageStream {
public:
    virtual ~ImageStream() = default;
    // Reads up to n bytes at the current position; returns how many were read (fewer at
    // the end of the data or on a read error).
    virtual size_t Read(void* buffer, size_t n) = 0;
    // Writes n bytes at the current position; false on a write error.
    virtual bool Write(const void* buffer, size_t n) = 0;
    // Moves to an absolute byte position; false when the stream refuses.
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual uint64_t GetLength() const = 0;
    // Ends the use of the stream; Abort never reports an error.
    virtual bool Close() { return true; }
    virtual void Abort() {}
};

// A stream over a growable byte buffer.
class MemoryImageStream : public ImageStream {
public:
    MemoryImageStream() = default;
    explicit MemoryImageStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

    size_t Read(void* buffer, size_t n) override;
    bool Write(const void* buffer, size_t n) override;
    bool Seek(uint64_t position) override;
    uint64_t GetPosition() const override { return position_; }
    uint64_t GetLength() const override { return data_.size(); }

    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
    uint64_t position_ = 0;
};

// A stream over an open framework file; the file's exceptions become failed results.
class FileImageStream : public ImageStream {
public:
    explicit FileImageStream(platform::File& file) : file_(file) {}

    size_t Read(void* buffer, size_t n) override;
    bool Write(const void* buffer, size_t n) override;
    bool Seek(uint64_t position) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;
    bool Close() override;
    void Abort() override { file_.Abort(); }

    platform::File& file() { return file_; }

private:
    platform::File& file_;
};
