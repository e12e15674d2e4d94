// A cloud of 50 million points written straight through the .cl3 and .ij files, shared by
// the point-cloud benchmarks: 763 tiles of 256 x 256 points in a block grid 28 tiles wide.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_measure.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"

namespace benchcloud {

constexpr std::uint32_t kBlockSize = 256;
constexpr std::uint32_t kPointsPerBlock = kBlockSize * kBlockSize;
// 763 blocks of 65,536 points: 50,003,968 points, a 256-cell block grid of 28 x 28 blocks
// less the last 21.
constexpr std::uint32_t kBlocks = 763;
constexpr std::uint64_t kPoints = std::uint64_t{kBlocks} * kPointsPerBlock;
constexpr std::uint64_t kRecordBytes = 31;  // the records carry colour
constexpr std::uint64_t kCl3Bytes =
    CL3_HEADER::kSize +
    kBlocks * (PTCLD_BLOCK_STATE::kSize + std::uint64_t{kPointsPerBlock} * kRecordBytes);

inline PTCLD_POINT MakePoint(std::uint64_t n) {
    PTCLD_POINT p;
    p.x = static_cast<double>(n % 10000) * 0.001;
    p.y = static_cast<double>(n / 10000) * 0.001;
    p.z = 1.5;
    p.intensity = static_cast<float>(n & 1023);
    return p;
}

// Creates both files with the benchmark cloud's headers.
inline void CreateCloudFiles(CPtCldFile& cl3, CPtCldIJFile& ij, const std::string& cl3_path,
                             const std::string& ij_path) {
    if (!cl3.Create(cl3_path) || !ij.Create(ij_path))
        std::abort();
    CL3_HEADER header;
    header.block_count = kBlocks;
    cl3.WriteHeader(&header);
    PTCLD_IJ_HEADER ij_header = ij.header();
    ij_header.block_size = kBlockSize;
    ij_header.rows = 28 * kBlockSize;
    ij_header.columns = 28 * kBlockSize;
    ij_header.block_count = kBlocks;
    if (!ij.Resize(&ij_header))
        std::abort();
}

inline void WriteCloud(const std::string& cl3_path, const std::string& ij_path) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    CreateCloudFiles(cl3, ij, cl3_path, ij_path);

    std::uint64_t n = 0;
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        const std::uint64_t offset = cl3.GetLength();
        if (!cl3.GrowForBlock(kPointsPerBlock) || !cl3.WriteBlockCount(offset, kPointsPerBlock)) {
            std::abort();
        }
        ij.WriteBlockRecord(
            static_cast<std::int32_t>(b),
            PTCLD_IJ_BLOCK{static_cast<std::int32_t>(b / 28), static_cast<std::int32_t>(b % 28),
                           static_cast<std::int32_t>(kPointsPerBlock)});
        for (std::uint32_t i = 0; i < kPointsPerBlock; ++i, ++n) {
            if (!cl3.WritePoint(offset, i, MakePoint(n), 0))
                std::abort();
            std::int32_t* cell = ij.GetCell(static_cast<std::int32_t>(b), i, 0);
            if (cell == nullptr)
                std::abort();
            *cell = static_cast<std::int32_t>(i + 1);
        }
    }
}

}  // namespace benchcloud

namespace benchcloud {

inline volatile unsigned benchmark_sink = 0;

// The reference of the cloud benchmarks: the file's bytes read front to back with plain
// read calls of 1 MiB. Returns the number of bytes read.
inline std::uint64_t SequentialRead(const std::string& path) {
    static char buffer[1 << 20];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    std::uint64_t total = 0;
    unsigned sum = 0;
    for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::uint64_t>(n);
        sum += static_cast<unsigned char>(buffer[n - 1]);
    }
    ::close(fd);
    benchmark_sink = sum;
    return total;
}

// The second reference: a plain pass over the same records, front to back, each block's
// state read and then its records in reads of 32,768 (just under 1 MiB, as the first
// reference's reads), every record's x summed as the walk's consumer does. No cells, no
// alignment: the least any reader of the points does.
inline double SequentialRecordPass(const std::string& path) {
    constexpr std::uint32_t kPerRead = 32768;
    static_assert(kPointsPerBlock % kPerRead == 0);
    static unsigned char buffer[kPerRead * kRecordBytes];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    auto readExactly = [fd](std::size_t bytes) {
        if (::read(fd, buffer, bytes) != static_cast<ssize_t>(bytes))
            std::abort();
    };
    double sum = 0;
    readExactly(CL3_HEADER::kSize);
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        readExactly(PTCLD_BLOCK_STATE::kSize);
        for (std::uint32_t part = 0; part < kPointsPerBlock / kPerRead; ++part) {
            readExactly(sizeof buffer);
            const unsigned char* record = buffer;
            for (std::uint32_t i = 0; i < kPerRead; ++i, record += kRecordBytes) {
                double x = 0;
                std::memcpy(&x, record, 8);
                sum += x;
            }
        }
    }
    ::close(fd);
    return sum;
}

}  // namespace benchcloud
