// Writing and reading a cloud of 50 million points through the mapped .cl3 and .ij files,
// point by point and in runs of a block, against two references in the same run: a plain
// sequential write and read of the same number of bytes, and a sequential pass that does
// the same record work (every record encoded or decoded, every cell written or read) on
// both files' bytes with 1 MiB write and read calls. The files go in a private temporary
// folder that is deleted afterwards. The peak resident memory of the process is reported
// as a counter: it must stay far below the 1.5 GB the points take.
//
// Run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true so that
// the mapped and the reference passes alternate, and compare the medians.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/pointcloud/bench_cloud.h"
#include "platform/base/temp.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"

namespace {

using namespace benchcloud;

// Walks the blocks in file order and, within each block, looks up every point through its cell in
// the .ij file, so each point costs one GetCell and one ReadPoint call. ReadCloudRuns does the
// same sum with one call per block for the points and one for the cells.
double ReadCloud(const std::string& cl3_path, const std::string& ij_path) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    if (!cl3.Open(cl3_path) || !ij.Open(ij_path))
        std::abort();
    double sum = 0;
    // The first block starts right behind the file header; later offsets can only be found by
    // stepping over the blocks before them.
    std::uint64_t offset = CL3_HEADER::kSize;
    std::uint64_t points = 0;
    for (std::int32_t b = 0; b < cl3.header().block_count; ++b) {
        PTCLD_BLOCK_STATE state;
        if (!cl3.ReadBlockHeader(offset, state))
            std::abort();
        for (std::uint32_t c = 0; c < kPointsPerBlock; ++c) {
            const std::int32_t* cell = ij.GetCell(b, c, 0);
            // A cell holding 0 has no point. Cells count from 1, so a cell of 1 names record 0 of
            // the block and a cell of 65,536 names record 65,535.
            if (cell == nullptr || *cell == 0)
                continue;
            PTCLD_POINT p;
            if (!cl3.ReadPoint(offset, static_cast<std::uint64_t>(*cell - 1), p, 0))
                std::abort();
            sum += p.x + p.intensity;
            ++points;
        }
        // The step uses the count stored in this block, not kPointsPerBlock, so a block with fewer
        // points still leads to the right start of the next one; a block with no points advances
        // by its header alone.
        offset += PTCLD_BLOCK_STATE::kSize + std::uint64_t{state.count} * cl3.RecordSize();
    }
    // The sum alone would not reveal a lost point, so a pass that did not reach all points ends
    // the run instead of reporting a time for less work.
    if (points != kPoints)
        std::abort();
    return sum;
}

// The same cloud as WriteCloud, a block's points and cells at a time.
void WriteCloudRuns(const std::string& cl3_path, const std::string& ij_path) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    CreateCloudFiles(cl3, ij, cl3_path, ij_path);
    // Both buffers are allocated once and refilled for each block, so the memory used here is one
    // block's worth, however many blocks are written.
    std::vector<PTCLD_POINT> points(kPointsPerBlock);
    std::vector<std::int32_t> cells(kPointsPerBlock);
    // Runs on across the blocks while the cell numbers restart in each: in block 2, i = 5 gives
    // point 131,077 and cell 6.
    std::uint64_t n = 0;
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        // Taken before GrowForBlock, while the length is still the end of the previous block and
        // so the start of this one. Read after the growth, it would point past the new block.
        const std::uint64_t offset = cl3.GetLength();
        if (!cl3.GrowForBlock(kPointsPerBlock) || !cl3.WriteBlockCount(offset, kPointsPerBlock))
            std::abort();
        // Blocks lie 28 to a row: block 30 goes to row 1, column 2, and block 762 to row 27,
        // column 6.
        ij.WriteBlockRecord(
            static_cast<std::int32_t>(b),
            PTCLD_IJ_BLOCK{static_cast<std::int32_t>(b / 28), static_cast<std::int32_t>(b % 28),
                           static_cast<std::int32_t>(kPointsPerBlock)});
        for (std::uint32_t i = 0; i < kPointsPerBlock; ++i, ++n) {
            points[i] = MakePoint(n);
            cells[i] = static_cast<std::int32_t>(i + 1);
        }
        if (!cl3.WritePoints(offset, 0, points.data(), points.size(), 0) ||
            !ij.WriteCells(static_cast<std::int32_t>(b), 0, cells.data(), cells.size(), 0)) {
            std::abort();
        }
    }
}

// Fetches a block's points and cells in two calls, then visits the points in cell order. The
// additions come in the same order as in ReadCloud and RecordPassRead, so the three do the same
// arithmetic and differ only in how the bytes arrive.
double ReadCloudRuns(const std::string& cl3_path, const std::string& ij_path) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    if (!cl3.Open(cl3_path) || !ij.Open(ij_path))
        std::abort();
    std::vector<PTCLD_POINT> points(kPointsPerBlock);
    std::vector<std::int32_t> cells(kPointsPerBlock);
    double sum = 0;
    std::uint64_t offset = CL3_HEADER::kSize;
    std::uint64_t count = 0;
    for (std::int32_t b = 0; b < cl3.header().block_count; ++b) {
        PTCLD_BLOCK_STATE state;
        // The count is tested before ReadPoints because points has room for kPointsPerBlock
        // records; the order of the conditions keeps a larger stored count from running past the
        // buffer.
        if (!cl3.ReadBlockHeader(offset, state) || state.count > kPointsPerBlock ||
            !cl3.ReadPoints(offset, 0, points.data(), state.count, 0) ||
            !ij.ReadCells(b, 0, cells.data(), cells.size(), 0)) {
            std::abort();
        }
        for (std::uint32_t c = 0; c < kPointsPerBlock; ++c) {
            const std::int32_t cell = cells[c];
            // Only cells from 1 to the block's count are followed. The buffer is reused, so
            // records beyond the count would be left over from an earlier block. A cell skipped
            // here is missing from count, and the check after the loop notices it.
            if (cell <= 0 || static_cast<std::uint32_t>(cell) > state.count)
                continue;
            const PTCLD_POINT& p = points[static_cast<std::uint32_t>(cell - 1)];
            sum += p.x + p.intensity;
            ++count;
        }
        offset += PTCLD_BLOCK_STATE::kSize + std::uint64_t{state.count} * cl3.RecordSize();
    }
    if (count != kPoints)
        std::abort();
    return sum;
}

// ---- the record-work reference: both files' bytes through 1 MiB write and read calls

constexpr std::size_t kRunChunk = 1 << 20;
// Size of the .ij file: its header, then for each block a record and 4 bytes per cell. The cells
// alone take 763 x 65,536 x 4 = 200,015,872 bytes. The multiplication is done in 64 bits from its
// first factor.
constexpr std::uint64_t kIjBytes =
    PTCLD_IJ_HEADER::kSize +
    std::uint64_t{kBlocks} * (PTCLD_IJ_BLOCK::kSize + std::uint64_t{kPointsPerBlock} * 4);

// Gathers bytes into a 1 MiB buffer and writes it out whenever it is full.
class ChunkWriter {
public:
    explicit ChunkWriter(const std::string& path)
        : fd_(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600)),
          buffer_(kRunChunk) {
        if (fd_ < 0)
            std::abort();
    }
    ~ChunkWriter() {
        // Writes the last, partly filled chunk, which no later Take would push out; it has to
        // happen before the descriptor is closed.
        Flush();
        ::close(fd_);
    }
    // Room for n more bytes (n at most a chunk), flushing first when needed.
    unsigned char* Take(std::size_t n) {
        // A request is never split over two chunks. With 1,048,570 bytes used, a request for 12
        // does not fit, so those 1,048,570 are written and the 12 start at the front; writes can
        // therefore be slightly shorter than 1 MiB.
        if (used_ + n > buffer_.size())
            Flush();
        // The bytes count as used at once, but the caller still has to fill them. That must happen
        // before the next Take or Flush on the same writer, which may write them out and hand the
        // same place to someone else.
        unsigned char* at = buffer_.data() + used_;
        used_ += n;
        return at;
    }
    void Flush() {
        // An empty buffer makes no call. A short write is treated like a failed one and ends the
        // run, so the buffer is only reset once all of it has been accepted.
        if (used_ != 0 && ::write(fd_, buffer_.data(), used_) != static_cast<ssize_t>(used_))
            std::abort();
        used_ = 0;
    }

private:
    int fd_;
    std::vector<unsigned char> buffer_;
    // Bytes handed out since the last flush; never above the buffer's size as long as no request
    // exceeds a chunk.
    std::size_t used_ = 0;
};

// Produces both files front to back, with the headers first and then block by block, so no seek is
// needed. Each file has its own writer, which lets the cells be written between the points without
// disturbing the other buffer. The writers' destructors flush the tails on return, so that work
// falls inside the caller's timed loop too.
void RecordPassWrite(const std::string& cl3_path, const std::string& ij_path) {
    ChunkWriter cl3(cl3_path);
    ChunkWriter ij(ij_path);
    CL3_HEADER header;
    header.block_count = kBlocks;
    const auto head = header.Encode();
    std::memcpy(cl3.Take(head.size()), head.data(), head.size());
    PTCLD_IJ_HEADER ij_header;
    ij_header.block_size = kBlockSize;
    // A grid of 28 x 28 blocks has 784 places, of which the 763 blocks fill all but the last 21.
    ij_header.rows = 28 * kBlockSize;
    ij_header.columns = 28 * kBlockSize;
    ij_header.block_count = kBlocks;
    const auto ij_head = ij_header.Encode();
    std::memcpy(ij.Take(ij_head.size()), ij_head.data(), ij_head.size());
    std::uint64_t n = 0;
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        PTCLD_BLOCK_STATE state;
        state.count = kPointsPerBlock;
        state.EncodeTo(cl3.Take(PTCLD_BLOCK_STATE::kSize));
        // Row, column and point count, in the same order as the PTCLD_IJ_BLOCK that WriteCloudRuns
        // passes for this block.
        const std::int32_t record[3] = {static_cast<std::int32_t>(b / 28),
                                        static_cast<std::int32_t>(b % 28),
                                        static_cast<std::int32_t>(kPointsPerBlock)};
        std::memcpy(ij.Take(sizeof record), record, sizeof record);
        for (std::uint32_t i = 0; i < kPointsPerBlock; ++i, ++n) {
            // The record is encoded straight into the chunk, without a copy in between; the
            // pointer from Take is used up before the next call on this writer.
            MakePoint(n).EncodeTo(cl3.Take(kPtCldRecordSizeColor), kPtCldRecordSizeColor);
            const std::int32_t cell = static_cast<std::int32_t>(i + 1);
            std::memcpy(ij.Take(4), &cell, 4);
        }
    }
}

// Reads a file front to back in 1 MiB calls, handing each whole chunk to the consumer.
class ChunkReader {
public:
    explicit ChunkReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), buffer_(kRunChunk) {
        if (fd_ < 0)
            std::abort();
    }
    ~ChunkReader() { ::close(fd_); }
    // Copies the next n bytes (at most a chunk) out; false at the end of the file.
    bool Get(void* out, std::size_t n) {
        const unsigned char* p = Peek(n);
        if (p == nullptr)
            return false;
        // Copying makes the result independent of the buffer, unlike the pointer from Peek, which
        // the next call can overwrite.
        std::memcpy(out, p, n);
        return true;
    }
    // The next n bytes in place (at most a chunk); null at the end of the file.
    const unsigned char* Peek(std::size_t n) {
        // When the wanted bytes are not all buffered, the unread tail moves to the front and the
        // rest is refilled behind it. With 6 bytes left and 12 wanted, the 6 move to offset 0 and
        // the next read asks for 1,048,570 bytes. memmove is used because the two ranges may
        // overlap.
        if (at_ + n > have_) {
            std::memmove(buffer_.data(), buffer_.data() + at_, have_ - at_);
            have_ -= at_;
            at_ = 0;
            // A read may return less than asked, so it repeats until n bytes are there. Running
            // out of file or a read error gives null, also when a few bytes, but fewer than n,
            // remain.
            while (have_ < n) {
                const ssize_t got = ::read(fd_, buffer_.data() + have_, buffer_.size() - have_);
                if (got <= 0)
                    return nullptr;
                have_ += static_cast<std::size_t>(got);
            }
        }
        const unsigned char* p = buffer_.data() + at_;
        // Despite its name, the call consumes the bytes: the next call continues behind them. The
        // returned pointer holds only until that call, which may shift the buffer.
        at_ += n;
        return p;
    }

private:
    int fd_;
    std::vector<unsigned char> buffer_;
    // Unread bytes lie from at_ up to have_; at_ never passes have_.
    std::size_t at_ = 0;
    std::size_t have_ = 0;
};

// Decodes all of a block's records first and only then follows its cells, since a cell may name
// any record of the block. The two readers advance independently, each strictly forward through
// its own file.
double RecordPassRead(const std::string& cl3_path, const std::string& ij_path) {
    ChunkReader cl3(cl3_path);
    ChunkReader ij(ij_path);
    unsigned char head[CL3_HEADER::kSize];
    unsigned char ij_head[PTCLD_IJ_HEADER::kSize];
    if (!cl3.Get(head, sizeof head) || !ij.Get(ij_head, sizeof ij_head))
        std::abort();
    CL3_HEADER header;
    header.Decode(head);
    std::vector<PTCLD_POINT> points(kPointsPerBlock);
    std::vector<std::int32_t> cells(kPointsPerBlock);
    double sum = 0;
    std::uint64_t count = 0;
    for (std::int32_t b = 0; b < header.block_count; ++b) {
        unsigned char block[PTCLD_BLOCK_STATE::kSize];
        std::int32_t record[3];
        if (!cl3.Get(block, sizeof block) || !ij.Get(record, sizeof record))
            std::abort();
        PTCLD_BLOCK_STATE state;
        state.DecodeFrom(block);
        // Checked before decoding, because points holds only kPointsPerBlock records.
        if (state.count > kPointsPerBlock)
            std::abort();
        for (std::uint32_t i = 0; i < state.count; ++i) {
            // Decoded in place from the reader's buffer, which saves a copy per record; the
            // pointer is finished with before the next Peek.
            const unsigned char* at = cl3.Peek(kPtCldRecordSizeColor);
            if (at == nullptr)
                std::abort();
            points[i].DecodeFrom(at, kPtCldRecordSizeColor);
        }
        for (std::uint32_t c = 0; c < kPointsPerBlock; ++c) {
            if (!ij.Get(&cells[c], 4))
                std::abort();
        }
        for (std::uint32_t c = 0; c < kPointsPerBlock; ++c) {
            const std::int32_t cell = cells[c];
            if (cell <= 0 || static_cast<std::uint32_t>(cell) > state.count)
                continue;
            const PTCLD_POINT& p = points[static_cast<std::uint32_t>(cell - 1)];
            sum += p.x + p.intensity;
            ++count;
        }
    }
    if (count != kPoints)
        std::abort();
    return sum;
}

void BM_MappedCloudWriteRuns(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    for (auto _ : state)
        WriteCloudRuns(folder / "big.cl3", folder / "big.ij");
    // Counts the bytes of both files, as BM_RecordPassWrite does, so these two rates compare
    // directly. The point by point benchmarks count the .cl3 bytes alone and belong beside the
    // plain sequential ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kCl3Bytes + kIjBytes)));
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

void BM_RecordPassWrite(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    for (auto _ : state)
        RecordPassWrite(folder / "plain.cl3", folder / "plain.ij");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kCl3Bytes + kIjBytes)));
}

// One cloud for every read benchmark, written once through the mapped files.
struct ReadFixture {
    // Must stay the first member: members are initialised in the order of declaration, and both
    // paths are built from the folder.
    platform::ScopedTempFolder folder{"swbench"};
    std::string cl3 = folder / "big.cl3";
    std::string ij = folder / "big.ij";
    ReadFixture() { WriteCloudRuns(cl3, ij); }
};

// Built on the first call and kept until the process exits. The read benchmarks call it before
// their timed loop, so writing the cloud does not count towards the time of whichever runs first.
ReadFixture& Fixture() {
    static ReadFixture fixture;
    return fixture;
}

void BM_MappedCloudReadRuns(benchmark::State& state) {
    ReadFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadCloudRuns(f.cl3, f.ij));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kCl3Bytes + kIjBytes)));
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

void BM_RecordPassRead(benchmark::State& state) {
    ReadFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordPassRead(f.cl3, f.ij));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kCl3Bytes + kIjBytes)));
}

void BM_MappedCloudWrite(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    for (auto _ : state) {
        WriteCloud(folder / "big.cl3", folder / "big.ij");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

void BM_MappedCloudRead(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    // The cloud is written before the loop, so only the reading is timed.
    WriteCloud(folder / "big.cl3", folder / "big.ij");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadCloud(folder / "big.cl3", folder / "big.ij"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
    state.counters["peak_rss_MiB"] = benchmeasure::PeakRssMiB();
}

// The reference: the same number of bytes as the .cl3 file, written and read with plain
// sequential write and read calls of 1 MiB.
constexpr std::size_t kChunk = 1 << 20;

void BM_SequentialWrite(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    std::vector<char> buffer(kChunk, 7);
    for (auto _ : state) {
        const int fd = ::open((folder / "plain.bin").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        for (std::uint64_t done = 0; done < kCl3Bytes;) {
            // The last piece is cut to what remains, so exactly kCl3Bytes are written.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kCl3Bytes - done));
            if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n))
                std::abort();
            done += n;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
}

void BM_SequentialRead(benchmark::State& state) {
    platform::ScopedTempFolder folder("swbench");
    std::vector<char> buffer(kChunk, 7);
    {
        const int fd = ::open((folder / "plain.bin").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        for (std::uint64_t done = 0; done < kCl3Bytes;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kCl3Bytes - done));
            if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n))
                std::abort();
            done += n;
        }
        ::close(fd);
    }
    for (auto _ : state) {
        const int fd = ::open((folder / "plain.bin").c_str(), O_RDONLY);
        // Only the first byte of each piece is added, so the time is that of the read calls and
        // not of work on the data.
        std::uint64_t sum = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), kChunk)) > 0)
            sum += static_cast<unsigned char>(buffer[0]);
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCl3Bytes));
}

// Wall time is used for the rates because waiting for the disk does not show up as CPU time. The
// iteration counts are fixed, since a single pass already handles the whole cloud.
BENCHMARK(BM_MappedCloudWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MappedCloudRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MappedCloudWriteRuns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordPassWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MappedCloudReadRuns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordPassRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
