// The .ix sub-block file of a cloud in the random layout: sub-blocks without files of
// their own, each a list of 1-based point numbers counted through the cloud's blocks.
//
// Layout (little-endian): version text 32 ("CL3_IX_0.1"), sub-block count int32, then int32
// words: per sub-block its point count n followed by n point numbers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/raster/mapped_image_file.h"

inline constexpr char kIXVersion[] = "CL3_IX_0.1";

// One sub-block in memory: its point count and the index of its count word.
struct CPtCldNoFileSubBlk {
    std::int32_t count = 0;
    std::int32_t word = 0;
};

class CPtCldIXFile {
public:
    static constexpr std::uint64_t kHeaderSize = 36;

    CPtCldIXFile();

    // Creates or truncates the file with an empty header and remembers the path.
    bool Create(const std::string& path);
    // Opens the file and walks its sub-blocks. Fails silently when the file is missing or
    // cannot be mapped, its version text is not "CL3_IX_0.1", or its count or a sub-block's
    // length runs past the end of the file.
    bool Open(const std::string& path);
    void Close();

    // The i-th (0-based) point number of sub-block k. A sub-block index outside the array
    // raises platform::InvalidArgumentException; a word beyond the mapped file gives
    // false, and the caller's operation must fail.
    bool GetValue(std::int32_t k, std::int32_t i, std::int32_t& value);
    bool SetValue(std::int32_t k, std::int32_t i, std::int32_t value);
    // The sum of the sub-blocks' point counts.
    std::int64_t GetTotalValues() const;
    // Appends a sub-block of n points at the end of the file (its numbers still to be set
    // with SetValue); false when the file cannot be lengthened.
    bool AppendEntry(std::int32_t n);

    const std::vector<CPtCldNoFileSubBlk>& sub_blocks() const { return sub_blocks_; }
    const std::string& path() const { return path_; }
    void set_path(const std::string& path) { path_ = path; }

private:
    std::uint64_t WordCount() const;
    std::int32_t* Word(std::uint64_t w);
    bool WriteCount(std::int32_t count);
    bool ReadHeaderSilently(unsigned char* header);

    CMappedImageFile mapped_;
    std::string path_;
    std::vector<CPtCldNoFileSubBlk> sub_blocks_;
};

// Create and open wrappers of the mapped file: read/write, others may not write; create
// sets the initial length and is false when plane 0 starts beyond it. Open fails silently
// on a missing file.
bool CreateMappedFile(CMappedImageFile& file, const std::string& path, std::uint64_t length);
bool OpenExistingMappedFile(CMappedImageFile& file, const std::string& path);

// The point-to-sub-block table of a cloud in the random layout with point_count points:
// entry v - 1 is (sub-block, position) of point number v, both 1-based. Fails when the
// file cannot be opened, its values do not count the cloud's points, or a value lies
// outside 1 to point_count.
bool ReadIXMapping(const std::string& path, std::int64_t point_count,
                   std::vector<std::pair<std::int32_t, std::int32_t>>& table);
