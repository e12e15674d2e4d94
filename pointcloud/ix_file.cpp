/*
 * Keeps lists of int32 values, the sub-blocks, in a mapped file: a header with version text and
 * sub-block count, then for each sub-block a count word n followed by n values. Open walks these
 * count words once to build sub_blocks_, through which GetValue and SetValue find a value
 * directly. AppendEntry adds a sub-block at the end of the file, and ReadIXMapping turns a whole
 * file round into a table from value to place.
 */
#include "pointcloud/ix_file.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/base/exceptions.h"
#include "pointcloud/mapped_file_io.h"

bool CreateMappedFile(CMappedImageFile& file, const std::string& path, std::uint64_t length) {
    return file.CreateFile(path, length);
}

// A missing path ends here, before OpenFile is tried.
bool OpenExistingMappedFile(CMappedImageFile& file, const std::string& path) {
    return platform::PathExists(path) && file.OpenFile(path);
}

// After the header each row of the mapping is one 4-byte word, so row numbers and word numbers are
// the same.
CPtCldIXFile::CPtCldIXFile() {
    mapped_.SetLayout(kHeaderSize, 4, 0);
}

std::uint64_t CPtCldIXFile::WordCount() const {
    return mapped_.GetRowCount(0);
}

std::int32_t* CPtCldIXFile::Word(std::uint64_t w) {
    return reinterpret_cast<std::int32_t*>(mapped_.GetRowPtr(w, 0));
}

// Writes the whole header anew: version text, zeros up to byte 32, the count there, and zeros in
// whatever follows.
bool CPtCldIXFile::WriteCount(std::int32_t count) {
    unsigned char header[kHeaderSize] = {};
    std::memcpy(header, kIXVersion, sizeof kIXVersion - 1);
    std::memcpy(header + 32, &count, 4);
    return ptcld_io::WriteAt(mapped_, 0, header, sizeof header);
}

bool CPtCldIXFile::ReadHeaderSilently(unsigned char* header) {
    // Open shows no message whatever fails.
    try {
        mapped_.SeekToBegin();
        return mapped_.Read(header, kHeaderSize) == kHeaderSize;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool CPtCldIXFile::Create(const std::string& path) {
    Close();
    if (!CreateMappedFile(mapped_, path, kHeaderSize) || !WriteCount(0))
        return false;
    path_ = path;
    return true;
}

bool CPtCldIXFile::Open(const std::string& path) {
    Close();
    if (!OpenExistingMappedFile(mapped_, path))
        return false;
    unsigned char header[kHeaderSize];
    // The length is compared too, since memcmp alone would accept a longer version text that
    // merely starts with this one.
    if (!ReadHeaderSilently(header) ||
        strnlen(reinterpret_cast<const char*>(header), 32) != sizeof kIXVersion - 1 ||
        std::memcmp(header, kIXVersion, sizeof kIXVersion - 1) != 0) {
        Close();
        return false;
    }
    std::int32_t count = 0;
    std::memcpy(&count, header + 32, 4);
    // Every sub-block takes at least its count word: a larger count is a damaged file.
    const std::uint64_t words = WordCount();
    if (count < 0 || std::uint64_t(count) > words) {
        Close();
        return false;
    }
    sub_blocks_.resize(static_cast<std::size_t>(count));
    std::uint64_t w = 0;
    for (auto& sub : sub_blocks_) {
        const std::int32_t* n = w < words ? Word(w) : nullptr;
        // The null test comes first, so w is below words and the subtraction cannot wrap. With 10
        // words and w = 4, five words follow and a count of up to 5 passes. The last test keeps w
        // within the int32 of sub.word.
        if (n == nullptr || *n < 0 || std::uint64_t(*n) > words - w - 1 || w > INT32_MAX) {
            Close();
            return false;
        }
        sub.count = *n;
        sub.word = static_cast<std::int32_t>(w);
        // Steps over the count word and its values: counts 3 and 2 put the sub-blocks at words 0
        // and 4, and w ends at 7.
        w += std::uint64_t(*n) + 1;
    }
    path_ = path;
    return true;
}

// The table goes with the mapping, so GetValue and SetValue throw for any k until a file is opened
// or a sub-block appended.
void CPtCldIXFile::Close() {
    mapped_.CloseMapping();
    sub_blocks_.clear();
}

bool CPtCldIXFile::GetValue(std::int32_t k, std::int32_t i, std::int32_t& value) {
    if (k < 0 || std::size_t(k) >= sub_blocks_.size()) {
        throw platform::InvalidArgumentException("sub-block index out of range");
    }
    // The 1 skips the count word: in a sub-block at word 4, value 0 is word 5. Expects i from 0 to
    // count - 1.
    const std::int32_t* word = Word(std::uint64_t(sub_blocks_[k].word) + i + 1);
    if (word == nullptr)
        return false;
    value = *word;
    return true;
}

bool CPtCldIXFile::SetValue(std::int32_t k, std::int32_t i, std::int32_t value) {
    if (k < 0 || std::size_t(k) >= sub_blocks_.size()) {
        throw platform::InvalidArgumentException("sub-block index out of range");
    }
    std::int32_t* word = Word(std::uint64_t(sub_blocks_[k].word) + i + 1);
    if (word == nullptr)
        return false;
    *word = value;
    return true;
}

std::int64_t CPtCldIXFile::GetTotalValues() const {
    std::int64_t total = 0;
    for (const auto& sub : sub_blocks_)
        total += sub.count;
    return total;
}

// The new sub-block starts at the old end of the file, so the word count is taken before the file
// grows. With 7 words and n = 2 it starts at word 7 and the file becomes 10 words long. Only the
// count word is written here; the values are left to SetValue.
bool CPtCldIXFile::AppendEntry(std::int32_t n) {
    if (n < 0)
        return false;
    const std::uint64_t w = WordCount();
    sub_blocks_.push_back({n, static_cast<std::int32_t>(w)});
    if (!WriteCount(static_cast<std::int32_t>(sub_blocks_.size())))
        return false;
    if (!ptcld_io::SetFileLength(mapped_, kHeaderSize + (w + std::uint64_t(n) + 1) * 4)) {
        return false;
    }
    // The word can be addressed only now, as it lay beyond the end before the file was lengthened.
    std::int32_t* count = Word(w);
    if (count == nullptr)
        return false;
    *count = n;
    return true;
}

bool ReadIXMapping(const std::string& path, std::int64_t point_count,
                   std::vector<std::pair<std::int32_t, std::int32_t>>& table) {
    CPtCldIXFile file;
    if (!file.Open(path))
        return false;
    // The total is a sum of counts that Open found not negative, so a negative point_count also
    // ends here, before the cast to size_t.
    if (file.GetTotalValues() != point_count)
        return false;
    try {
        table.assign(static_cast<std::size_t>(point_count), {0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto& subs = file.sub_blocks();
    for (std::size_t k = 0; k < subs.size(); ++k) {
        for (std::int32_t i = 0; i < subs[k].count; ++i) {
            std::int32_t v = 0;
            if (!file.GetValue(static_cast<std::int32_t>(k), i, v))
                return false;
            if (v < 1 || v > point_count)
                return false;
            // Values are 1-based, and so are both parts of the place: a 5 found first in the
            // second sub-block gives table[4] = {2, 1}. If a value occurs twice the later place
            // wins, and some other entry keeps {0, 0}.
            table[static_cast<std::size_t>(v - 1)] = {static_cast<std::int32_t>(k + 1), i + 1};
        }
    }
    return true;
}
