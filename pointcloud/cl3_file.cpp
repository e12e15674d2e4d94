#include "pointcloud/cl3_file.h"

#include <algorithm>
#include <system_error>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "pointcloud/mapped_file_io.h"

namespace {

// Views each plane keeps: a block's records (or cells) start a new layout, and the views
// already mapped over the blocks before and after it serve it without a remap; a walk that
// turns between a few blocks far apart does not remap at every turn either.
constexpr int kViewCount = 4;

constexpr unsigned kStrVersionError = 17412;
constexpr int kPlaneReader = 0;

constexpr platform::StringEntry kTexts[] = {{kStrVersionError, "Point Cloud File Version Error"}};

std::string VersionErrorText() {
    return platform::LoadString(kStrVersionError, kTexts);
}

}  // namespace

CPtCldFile::CPtCldFile() = default;

bool CPtCldFile::Create(const std::string& path) {
    DropReadAhead();
    Close();
    mapped_.SetViewCount(kViewCount);
    return mapped_.CreateFile(path, CL3_HEADER::kSize);
}

bool CPtCldFile::Open(const std::string& path) {
    DropReadAhead();
    Close();
    mapped_.SetViewCount(kViewCount);
    if (!platform::PathExists(path) || !mapped_.OpenFile(path))
        return false;
    const std::uint64_t length = mapped_.GetFileSize();
    if (length < CL3_HEADER::kSize || !ReadHeader()) {
        Close();
        return false;
    }
    if (header_.GetVersion() != kCl3Version) {
        const std::string version = header_.GetVersion();
        Close();
        platform::ShowMessage(version + "\n" + VersionErrorText());
        return false;
    }
    // The flag chooses the record size: any value but 0 or 1 would be read as one size by
    // some callers and as the other by the rest, and fail half-way through their work.
    if (header_.color > 1) {
        Close();
        return false;
    }
    // The count sizes the caller's block array: refuse one the file cannot hold.
    if (header_.block_count < 0 || static_cast<std::uint64_t>(header_.block_count) >
                                       (length - CL3_HEADER::kSize) / PTCLD_BLOCK_STATE::kSize) {
        Close();
        return false;
    }
    if (length >= mapped_.GetViewSize()) {
        mapped_.SetViewSize(static_cast<std::uint32_t>(std::min(length, kMaxViewSize)));
    } else {
        mapped_.SetViewSize(static_cast<std::uint32_t>(std::max(length, kMinViewSize)));
    }
    return true;
}

void CPtCldFile::Close() {
    DropReadAhead();
    mapped_.CloseMapping();
    mapped_.SetLayout(0, 1, 0);
}

void CPtCldFile::Unmap() {
    DropReadAhead();
    mapped_.ReleaseMapping();
}

bool CPtCldFile::ReadHeader() {
    if (mapped_.GetDataOffset(kPlaneReader) != CL3_HEADER::kSize ||
        mapped_.GetRowStride(kPlaneReader) != 1) {
        mapped_.SetLayout(CL3_HEADER::kSize, 1, kPlaneReader);
    }
    unsigned char bytes[CL3_HEADER::kSize];
    if (!ptcld_io::ReadAt(mapped_, 0, bytes, sizeof bytes))
        return false;
    header_.Decode(bytes);
    return true;
}

bool CPtCldFile::WriteHeader(const CL3_HEADER* header) {
    DropReadAhead();
    if (header != nullptr)
        header_.CopyFrom(*header);
    const auto bytes = header_.Encode();
    return ptcld_io::WriteAt(mapped_, 0, bytes.data(), bytes.size());
}

bool CPtCldFile::ReadBlockHeader(std::uint64_t offset, PTCLD_BLOCK_STATE& state) {
    unsigned char bytes[PTCLD_BLOCK_STATE::kSize];
    std::uint64_t length = 0;
    if (!ptcld_io::ReadAt(mapped_, offset, bytes, sizeof bytes) ||
        !ptcld_io::FileLength(mapped_, length)) {
        return false;
    }
    PTCLD_BLOCK_STATE read;
    read.DecodeFrom(bytes);
    // A count whose records the file does not hold would have callers size bit sets and
    // grow files for points that are not there.
    const std::uint64_t room = length - (offset + PTCLD_BLOCK_STATE::kSize);
    if (read.count > room / RecordSize())
        return false;
    state = read;
    return true;
}

bool CPtCldFile::WriteBlockHeader(std::uint64_t offset, const PTCLD_BLOCK_STATE& state) {
    DropReadAhead();
    unsigned char bytes[PTCLD_BLOCK_STATE::kSize];
    state.EncodeTo(bytes);
    return ptcld_io::WriteAt(mapped_, offset, bytes, sizeof bytes);
}

bool CPtCldFile::WriteBlockCount(std::uint64_t offset, std::uint32_t count) {
    PTCLD_BLOCK_STATE state;
    state.count = count;
    return WriteBlockHeader(offset, state);
}

bool CPtCldFile::EnsureLength(std::uint64_t offset, std::uint32_t count) {
    if (!WriteBlockCount(offset, count))
        return false;
    const std::uint64_t length = offset + count * RecordSize() + PTCLD_BLOCK_STATE::kSize;
    std::uint64_t current = 0;
    if (!ptcld_io::FileLength(mapped_, current))
        return false;
    return current == length || ptcld_io::SetFileLength(mapped_, length);
}

bool CPtCldFile::SetLength(std::uint64_t length) {
    DropReadAhead();
    return ptcld_io::SetFileLength(mapped_, length);
}

bool CPtCldFile::GrowForBlock(std::uint32_t count) {
    DropReadAhead();
    std::uint64_t current = 0;
    if (!ptcld_io::FileLength(mapped_, current))
        return false;
    return ptcld_io::SetFileLength(mapped_,
                                   current + count * RecordSize() + PTCLD_BLOCK_STATE::kSize);
}

namespace {

// Records a run moves per file call: about 1 MiB of bytes.
constexpr std::uint64_t kRunBytes = 1u << 20;

// The records of count from index first on of the block at block_offset that lie inside
// the mapped length. Counted in records, never as an offset, which a far block or index
// would wrap back into the file.
std::uint64_t RecordsInFile(std::uint64_t block_offset, std::uint64_t first, std::uint64_t count,
                            std::uint64_t r, std::uint64_t length) {
    if (block_offset >= length || length - block_offset < PTCLD_BLOCK_STATE::kSize)
        return 0;
    const std::uint64_t records = (length - block_offset - PTCLD_BLOCK_STATE::kSize) / r;
    if (first >= records)
        return 0;
    return std::min(count, records - first);
}

}  // namespace

// Only as large as the longest run asked so far: a run of a few points costs no zeroed
// mebibyte.
void CPtCldFile::GrowRunBuffer(std::uint64_t bytes) {
    if (run_buffer_.size() < bytes)
        run_buffer_.resize(static_cast<std::size_t>(bytes));
}

bool CPtCldFile::ReadRecordBytes(std::uint64_t block_offset, std::uint64_t first,
                                 unsigned char* bytes, std::size_t count) {
    const std::uint64_t r = RecordSize();
    if (RecordsInFile(block_offset, first, count, r, mapped_.GetFileSize()) != count)
        return false;
    return ptcld_io::ReadAt(mapped_, block_offset + PTCLD_BLOCK_STATE::kSize + first * r, bytes,
                            static_cast<std::size_t>(count * r));
}

const unsigned char* CPtCldFile::ReadAheadRun(std::uint64_t block_offset, std::uint64_t index) {
    const std::uint64_t r = RecordSize();
    const std::uint64_t there =
        RecordsInFile(block_offset, index, UINT64_MAX, r, mapped_.GetFileSize());
    return ahead_.Get(mapped_, block_offset + PTCLD_BLOCK_STATE::kSize, r, index, there);
}

bool CPtCldFile::WriteRecordBytes(std::uint64_t block_offset, std::uint64_t first,
                                  const unsigned char* bytes, std::size_t count) {
    DropReadAhead();
    const std::uint64_t r = RecordSize();
    if (RecordsInFile(block_offset, first, count, r, mapped_.GetFileSize()) != count)
        return false;
    return ptcld_io::WriteAt(mapped_, block_offset + PTCLD_BLOCK_STATE::kSize + first * r, bytes,
                             static_cast<std::size_t>(count * r));
}

bool CPtCldFile::ReadPoints(std::uint64_t block_offset, std::uint64_t first, PTCLD_POINT* points,
                            std::size_t count, int /*plane*/) {
    // Runs go through positioned reads into a staging buffer: the page cache copies them
    // in one call a run, where touching mapped pages faults them in one by one.
    const std::uint64_t r = RecordSize();
    const std::uint64_t base = block_offset + PTCLD_BLOCK_STATE::kSize;
    const std::uint64_t there = RecordsInFile(block_offset, first, count, r, mapped_.GetFileSize());
    const std::uint64_t perRun = kRunBytes / r;
    GrowRunBuffer(std::min(perRun, there) * r);
    for (std::uint64_t done = 0; done < there;) {
        const std::uint64_t n = std::min(perRun, there - done);
        if (!ptcld_io::ReadAt(mapped_, base + (first + done) * r, run_buffer_.data(),
                              static_cast<std::size_t>(n * r))) {
            return false;
        }
        const unsigned char* at = run_buffer_.data();
        for (std::uint64_t i = 0; i < n; ++i, at += r)
            points[done + i].DecodeFrom(at, r);
        done += n;
    }
    return there == count;
}

bool CPtCldFile::WritePoints(std::uint64_t block_offset, std::uint64_t first,
                             const PTCLD_POINT* points, std::size_t count, int /*plane*/) {
    DropReadAhead();
    // Positioned writes, as the reads: the mapped views see the same page cache. The file's
    // blocks were reserved when it was lengthened, so these writes cannot meet a full disk.
    const std::uint64_t r = RecordSize();
    const std::uint64_t base = block_offset + PTCLD_BLOCK_STATE::kSize;
    const std::uint64_t there = RecordsInFile(block_offset, first, count, r, mapped_.GetFileSize());
    const std::uint64_t perRun = kRunBytes / r;
    GrowRunBuffer(std::min(perRun, there) * r);
    for (std::uint64_t done = 0; done < there;) {
        const std::uint64_t n = std::min(perRun, there - done);
        unsigned char* at = run_buffer_.data();
        for (std::uint64_t i = 0; i < n; ++i, at += r)
            points[done + i].EncodeTo(at, r);
        if (!ptcld_io::WriteAt(mapped_, base + (first + done) * r, run_buffer_.data(),
                               static_cast<std::size_t>(n * r))) {
            return false;
        }
        done += n;
    }
    return there == count;
}

bool CPtCldFile::CopyFileTo(const std::string& path) {
    DropReadAhead();
    const std::string source = GetFilePath();
    Close();
    return CopyPointCloudFile(source, path, false);
}

bool CPtCldFile::ConvertToColorRecords(const std::string& source_path, std::string& target_path,
                                       bool copy) {
    CPtCldFile source;
    if (!source.Open(source_path))
        return false;
    if (source.header_.color == 1) {
        if (!copy) {
            target_path = source_path;
            return true;
        }
        return source.CopyFileTo(target_path);
    }
    CPtCldFile target;
    if (!target.Create(target_path))
        return false;
    CL3_HEADER header = source.header_;
    header.color = 1;
    if (!target.WriteHeader(&header))
        return false;

    std::uint64_t s = CL3_HEADER::kSize;
    std::uint64_t t = CL3_HEADER::kSize;
    for (std::int32_t b = 0; b < source.header_.block_count; ++b) {
        PTCLD_BLOCK_STATE state;
        if (!source.ReadBlockHeader(s, state))
            return false;
        if (!target.GrowForBlock(state.count) || !target.WriteBlockHeader(t, state))
            return false;
        std::uint32_t written = 0;
        for (std::uint32_t i = 0; i < state.count; ++i) {
            const unsigned char* in = source.MapPoint(s, i, kPlaneReader);
            if (in == nullptr)
                continue;
            PTCLD_POINT point;
            point.DecodeFrom(in, kPtCldRecordSizeNoColor);
            if (target.WritePoint(t, written, point, kPlaneReader))
                ++written;
        }
        if (written < state.count && !target.WriteBlockCount(t, written))
            return false;
        s += PTCLD_BLOCK_STATE::kSize + std::uint64_t{state.count} * kPtCldRecordSizeNoColor;
        t += PTCLD_BLOCK_STATE::kSize + std::uint64_t{written} * kPtCldRecordSizeColor;
    }
    target.Close();
    return true;
}

bool CopyPointCloudFile(const std::string& source, const std::string& target, bool keep_existing) {
    return CopyMappedImageFile(source, target, keep_existing);
}
