/*
 * Loads and saves TINs in four single-file layouts, versions 0 to 3, and in a list layout that
 * names one version-3 file per TIN. A load enters at LoadTinFile, lets ProbeTinFile choose the
 * layout from the first 36 bytes, and ends in the matching CTin::ReadV method; a save runs from
 * SaveTinFiles down to the matching WriteV method. The section functions work on an abstract
 * Source or Sink, so streamed versions 0 to 2 and memory-mapped version 3 share them. Their call
 * order is the file layout, so a reader and its writer must change together. Single-file writers
 * fill a sibling file that takes the target's place only when complete, and single-file readers
 * leave the caller's array as it was on failure.
 */
#include "core/tin/tin_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "image/raster/mapped_image_file.h"
#include "platform/base/error_texts.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/folder_case.h"
#include "workspace/paths.h"

// ReadI32, WriteI32, Get and Put copy values byte for byte without swapping, so the build stops
// here on any other byte order.
static_assert(std::endian::native == std::endian::little,
              "TIN records are copied as little-endian memory");

namespace {

// The tag field of 32 bytes plus a 4-byte count: 32 + 4 = 36. Versions 1 to 3 and the list start
// with it; version 0 has no header at all.
constexpr size_t kHeaderBytes = 36;
constexpr size_t kTagBytes = 32;
constexpr size_t kFieldBytes = 256;
// The list's text begins after the 36 header bytes and the single newline that WriteTinList puts
// behind them, hence 36 + 1 = 37.
constexpr uint64_t kListEntriesOffset = 37;
constexpr size_t kPointBytes = 24;
constexpr size_t kTriangleBytes = 24;
constexpr size_t kBorderBytes = 4;
constexpr size_t kTextureBytes = 8;
constexpr size_t kTrailerBytes = 24;
constexpr int32_t kVersion1Marker = 7;
// These four values are compared with CHistoryUndo::GetState: the saved one decides in
// WriteTinList which TIN files are written, the other three steer ReadTinListFromHistory.
constexpr int kKindSaved = 16;
constexpr int kKindAdded = 4;
constexpr int kKindRemoved = 8;
constexpr int kKindReplaced = 15;

// A history's path at its current index, without making a new entry name.
std::string CurrentPath(const CHistoryUndo& history) {
    return history.GetEntryPath(history.GetCurrentIndex());
}

const char kTagList[] = "TINLIST_1.00";
// Indexed by version number. Entry 0 only keeps the indices aligned, since version 0 carries no
// tag, and ProbeTinFile stops its search at 1 so that it is never matched.
const char* const kTags[] = {"", "TIN_1.00", "TIN_2.00", "TIN_3.00", "TIN_4.00"};
const char kTinFileSuffix[] = ".t1$";

constexpr platform::StringEntry kTinFileTexts[] = {
    {kIdsTinReadFailed, "'%s'\nFailed to read file."},
    {kIdsTinSaveFailed, "'%s'\nFailed to save file."},
    {kIdsTinDiskFull, "Disk free space is insufficient."},
};

std::string Text(unsigned id) {
    return platform::LoadString(id, kTinFileTexts);
}

void ShowDiskFull() {
    platform::ShowMessage(Text(kIdsTinDiskFull), {}, platform::PromptButtons::OkCancel,
                          platform::PromptIcon::Warning);
}

// The layers (and, for files that store them, the names) of the TINs must have a form in
// the system code page; the first that has none is refused with a message naming it, before
// anything is written.
bool RefuseUnstorableTexts(const std::string& path, const std::vector<CTin*>& tins, bool names) {
    try {
        for (const CTin* tin : tins) {
            // Null entries are passed over here because this check is about texts only; the
            // writers refuse them themselves.
            if (!tin)
                continue;
            platform::EncodeCodePage(tin->layer);
            if (names)
                platform::EncodeCodePage(tin->name);
        }
    } catch (const platform::CodePageException& e) {
        platform::ShowMessage(platform::CodePageRefusalMessage(path, e));
        return true;
    }
    return false;
}

// ---- Record sources and sinks: the same section code reads a stream or a mapping.

class Source {
public:
    virtual ~Source() = default;
    virtual bool ReadBytes(void* buffer, size_t count) = 0;
    // Hands count records of size bytes to fn in order; false when the file is too short.
    virtual bool Records(int64_t count, size_t size,
                         const std::function<void(const uint8_t*, int)>& fn) = 0;
    bool ReadI32(int32_t& value) { return ReadBytes(&value, sizeof value); }
};

// Keeps no read-ahead: it takes exactly the bytes asked for, so the file position after one TIN is
// where the next TIN's StreamSource starts.
class StreamSource : public Source {
public:
    explicit StreamSource(platform::File& file)
        : file_(file), remaining_(file.GetLength() - file.GetPosition()) {}

    bool ReadBytes(void* buffer, size_t count) override {
        // The bytes left are checked before the read, so a request larger than the rest of the
        // file fails without moving the position.
        if (count > remaining_ || file_.Read(buffer, count) != count)
            return false;
        remaining_ -= count;
        return true;
    }
    bool Records(int64_t count, size_t size,
                 const std::function<void(const uint8_t*, int)>& fn) override {
        // Dividing the remaining bytes avoids the overflow that count * size could cause. With 100
        // bytes left and 24-byte records the limit is 100 / 24 = 4, so a count of 5 is refused
        // before anything is read.
        if (count < 0 || static_cast<uint64_t>(count) > remaining_ / size)
            return false;
        // Records are read in blocks of 65536 to bound memory. For 100000 points of 24 bytes, the
        // first block holds 65536 records (1572864 bytes) and the second the remaining 34464.
        constexpr int64_t kChunk = 1 << 16;
        std::vector<uint8_t> chunk;
        for (int64_t first = 0; first < count; first += kChunk) {
            const int64_t n = std::min(kChunk, count - first);
            chunk.resize(static_cast<size_t>(n) * size);
            if (!ReadBytes(chunk.data(), chunk.size()))
                return false;
            for (int64_t i = 0; i < n; ++i)
                fn(chunk.data() + i * size, static_cast<int>(first + i));
        }
        return true;
    }

private:
    platform::File& file_;
    uint64_t remaining_;
};

// Reads from a mapped file while keeping its own offset. The caller fetches that offset afterwards
// to find where the next record begins.
class MappedSource : public Source {
public:
    MappedSource(CMappedImageFile& file, uint64_t offset) : file_(file), offset_(offset) {}

    bool ReadBytes(void* buffer, size_t count) override {
        // The first test guards the subtraction in the second: with unsigned values, an offset
        // past the end would otherwise wrap round to a huge remainder.
        if (offset_ > file_.GetFileSize() || count > file_.GetFileSize() - offset_)
            return false;
        // Records advances offset_ without going through the file position, so each plain read has
        // to seek to offset_ first.
        file_.Seek(static_cast<int64_t>(offset_), platform::SeekFrom::Begin);
        if (file_.Read(buffer, count) != count)
            return false;
        offset_ += count;
        return true;
    }
    bool Records(int64_t count, size_t size,
                 const std::function<void(const uint8_t*, int)>& fn) override {
        const uint64_t size64 = file_.GetFileSize();
        if (count < 0 || offset_ > size64 ||
            static_cast<uint64_t>(count) > (size64 - offset_) / size)
            return false;
        // Lays the run out as rows of one record each, starting at the current offset, so that row
        // i is record i. It must be set again for each run because both the start and the record
        // size change.
        file_.SetLayout(offset_, size, 0);
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* row = file_.GetRowPtr(static_cast<uint64_t>(i), 0);
            if (row == nullptr)
                return false;
            fn(row, static_cast<int>(i));
        }
        // The offset moves only after the whole run has been delivered; a failed run leaves it at
        // the run's start.
        offset_ += static_cast<uint64_t>(count) * size;
        return true;
    }
    uint64_t offset() const { return offset_; }

private:
    CMappedImageFile& file_;
    uint64_t offset_;
};

// The writing counterpart of Source. The callback gets a buffer for one record and its index, and
// the sink decides whether that buffer is temporary memory or the mapped file itself.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool WriteBytes(const void* buffer, size_t count) = 0;
    // Lets fn fill count records of size bytes in order.
    virtual bool Records(int64_t count, size_t size,
                         const std::function<void(uint8_t*, int)>& fn) = 0;
    bool WriteI32(int32_t value) { return WriteBytes(&value, sizeof value); }
};

// Buffers writes to a file; raises the file's exceptions.
class StreamSink : public Sink {
public:
    explicit StreamSink(platform::File& file) : file_(file) {}
    // The destructor does not flush. Whoever owns the sink must call Flush before the sink goes
    // away or before anything else writes to the same file; otherwise the buffered bytes are lost
    // or land in the wrong order.
    ~StreamSink() override = default;

    bool WriteBytes(const void* buffer, size_t count) override {
        const auto* p = static_cast<const uint8_t*>(buffer);
        buffer_.insert(buffer_.end(), p, p + count);
        if (buffer_.size() >= kFlushBytes)
            Flush();
        // The result is true in every case, because file errors leave as exceptions from Flush.
        // WriteStreamed catches them.
        return true;
    }
    bool Records(int64_t count, size_t size,
                 const std::function<void(uint8_t*, int)>& fn) override {
        std::vector<uint8_t> record(size);
        for (int64_t i = 0; i < count; ++i) {
            // The one record buffer serves the whole run, so it is cleared each time; bytes that
            // fn leaves alone are written as zero instead of repeating the previous record.
            std::fill(record.begin(), record.end(), uint8_t{0});
            fn(record.data(), static_cast<int>(i));
            WriteBytes(record.data(), size);
        }
        return true;
    }
    void Flush() {
        if (!buffer_.empty())
            file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushBytes = 1 << 20;
    platform::File& file_;
    std::vector<uint8_t> buffer_;
};

// Writes into a mapping whose size was fixed beforehand. It never grows the file: what does not
// fit is refused, so the size computed by GetV3RecordSize has to cover all that WriteV3 puts out.
class MappedSink : public Sink {
public:
    MappedSink(CMappedImageFile& file, uint64_t offset) : file_(file), offset_(offset) {}

    bool WriteBytes(const void* buffer, size_t count) override {
        if (offset_ > file_.GetFileSize() || count > file_.GetFileSize() - offset_)
            return false;
        file_.Seek(static_cast<int64_t>(offset_), platform::SeekFrom::Begin);
        file_.Write(buffer, count);
        offset_ += count;
        return true;
    }
    bool Records(int64_t count, size_t size,
                 const std::function<void(uint8_t*, int)>& fn) override {
        const uint64_t size64 = file_.GetFileSize();
        if (offset_ > size64 || static_cast<uint64_t>(count) > (size64 - offset_) / size)
            return false;
        file_.SetLayout(offset_, size, 0);
        for (int64_t i = 0; i < count; ++i) {
            uint8_t* row = file_.GetRowPtr(static_cast<uint64_t>(i), 0);
            if (row == nullptr)
                return false;
            // Here fn writes straight into the file's row, which is not cleared first as in
            // StreamSink. Callbacks shared by both sinks should therefore set each byte of the
            // record.
            fn(row, static_cast<int>(i));
        }
        offset_ += static_cast<uint64_t>(count) * size;
        return true;
    }
    uint64_t offset() const { return offset_; }

private:
    CMappedImageFile& file_;
    uint64_t offset_;
};

// ---- Sections

template <class T>
void Put(uint8_t* p, size_t at, T value) {
    // Copying bytes lets a value sit at any address. Rows of a mapped file need not be aligned: a
    // border with an odd number of 4-byte entries shifts the next TIN's doubles off an 8-byte
    // boundary.
    std::memcpy(p + at, &value, sizeof value);
}
template <class T>
T Get(const uint8_t* p, size_t at) {
    T value;
    std::memcpy(&value, p + at, sizeof value);
    return value;
}

// The characters up to the first zero byte, or all 256, decoded from the system code page.
bool ReadField(Source& src, std::string& out) {
    char field[kFieldBytes];
    if (!src.ReadBytes(field, sizeof field))
        return false;
    // strnlen stops at the field's end, so a field filled with 256 non-zero bytes is accepted
    // without a terminator.
    out = platform::CodePageToUtf8(std::string_view(field, strnlen(field, sizeof field)));
    return true;
}

// At most 255 bytes of the system code page, cut before a character that would not fit
// whole. The writers refuse unstorable texts before they start (RefuseUnstorableTexts);
// failing here as well keeps a half-written file from ever replacing the old one.
bool WriteField(Sink& sink, const std::string& text) {
    // Starting from zeros pads the field and, with the text limited to 255 bytes, guarantees a
    // terminating zero in the last byte.
    char field[kFieldBytes] = {};
    try {
        const std::string bytes = platform::EncodeCodePage(text, kFieldBytes - 1);
        std::memcpy(field, bytes.data(), bytes.size());
    } catch (const platform::CodePageException&) {
        return false;
    }
    return sink.WriteBytes(field, sizeof field);
}

// Points, triangles and border. With checkIndices, corners and neighbours must lie inside
// the record; without, the caller drops the triangles whose indices do not.
bool ReadSections(CTin& tin, Source& src, bool checkIndices = true) {
    int32_t n = 0;
    // Emptying the points first means a file with a count of 0 ends with no points, since the
    // callback that sizes the array never runs then.
    if (!src.ReadI32(n) || n < 0 || !tin.points.SetSize(0))
        return false;
    // The size check comes before the allocation: a count the file cannot hold is refused.
    bool allocated = false;
    auto readPoints = [&](const uint8_t* r, int i) {
        // The array is sized by the first record delivered, which happens only after Records has
        // compared the count with the file size. A damaged count of two thousand million in a
        // small file is thus refused without asking for that memory.
        if (!allocated)
            allocated = tin.points.SetSize(n);
        if (allocated)
            tin.points[i] = CXYZTin(Get<double>(r, 0), Get<double>(r, 8), Get<double>(r, 16));
    };
    // With n = 0 the callback never runs and allocated stays false, which is fine; for n > 0 a
    // false value means the array could not be sized.
    if (!src.Records(n, kPointBytes, readPoints) || (n > 0 && !allocated))
        return false;

    int32_t m = 0;
    if (!src.ReadI32(m) || m < 0)
        return false;
    allocated = false;
    bool valid = true;
    auto readTriangles = [&](const uint8_t* r, int i) {
        if (!allocated)
            allocated = tin.triangles.SetSize(m);
        if (!allocated)
            return;
        CTriInfo tri;
        for (int k = 0; k < 3; ++k) {
            tri.corner[k] = Get<int32_t>(r, 4 * k);
            tri.neighbour[k] = Get<int32_t>(r, 12 + 4 * k);
            // Once false, valid stays false for the rest of the run. With n = 4 and m = 2, corners
            // may be 0 to 3 and neighbours -1 to 1; -1 is accepted for a neighbour but not for a
            // corner.
            valid = valid && tri.corner[k] >= 0 && tri.corner[k] < n && tri.neighbour[k] >= -1 &&
                    tri.neighbour[k] < m;
        }
        // The triangle is stored even when its indices are out of range, because with checkIndices
        // false the caller removes such triangles afterwards.
        tin.triangles[i] = tri;
    };
    if (!src.Records(m, kTriangleBytes, readTriangles) || (m > 0 && !allocated) ||
        (checkIndices && !valid))
        return false;

    int32_t b = 0;
    if (!src.ReadI32(b) || b < 0)
        return false;
    // Read into a local vector and moved into the TIN only when complete, so a short border run
    // does not touch the TIN's own border.
    std::vector<int> border;
    auto readBorder = [&](const uint8_t* r, int i) {
        if (border.empty())
            border.resize(static_cast<size_t>(b));
        border[static_cast<size_t>(i)] = Get<int32_t>(r, 0);
    };
    if (!src.Records(b, kBorderBytes, readBorder))
        return false;
    tin.border = std::move(border);
    return true;
}

bool ReadTexture(CTin& tin, Source& src) {
    int32_t c = 0;
    // The points must have been read before this, since the pairs are stored in them by index. A
    // count above the number of points is refused; a smaller one leaves the remaining points' u
    // and v untouched.
    if (!src.ReadI32(c) || c < 0 || c > tin.points.GetSize())
        return false;
    return src.Records(c, kTextureBytes, [&](const uint8_t* r, int i) {
        tin.points[i].u = Get<float>(r, 0);
        tin.points[i].v = Get<float>(r, 4);
    });
}

bool SkipTrailer(Source& src) {
    uint8_t trailer[kTrailerBytes];
    // The 24 bytes are consumed and ignored, yet they must be read: in a version-1 file the next
    // TIN begins right behind them, and a file that lacks them counts as too short.
    return src.ReadBytes(trailer, sizeof trailer);
}

// Closes each reader. It runs after the sections are in and, for version 3, after bad triangles
// are gone, because extent and height order are derived from what the TIN then holds.
void FinishRead(CTin& tin) {
    tin.ComputeExtent();
    tin.SortTrianglesByHeight();
}

// Writes three runs, each led by its own 32-bit count, in the order in which ReadSections expects
// them. The u and v values are left out here and go to WriteTexture.
bool WriteSections(const CTin& tin, Sink& sink) {
    const int n = tin.points.GetSize(), m = tin.triangles.GetSize();
    if (!sink.WriteI32(n) || !sink.Records(n, kPointBytes, [&](uint8_t* r, int i) {
            Put(r, 0, tin.points[i].x);
            Put(r, 8, tin.points[i].y);
            Put(r, 16, tin.points[i].z);
        }))
        return false;
    if (!sink.WriteI32(m) || !sink.Records(m, kTriangleBytes, [&](uint8_t* r, int i) {
            const CTriInfo& tri = tin.triangles[i];
            for (int k = 0; k < 3; ++k) {
                Put<int32_t>(r, 4 * k, tri.corner[k]);
                Put<int32_t>(r, 12 + 4 * k, tri.neighbour[k]);
            }
        }))
        return false;
    const int b = static_cast<int>(tin.border.size());
    return sink.WriteI32(b) && sink.Records(b, kBorderBytes, [&](uint8_t* r, int i) {
        Put<int32_t>(r, 0, tin.border[static_cast<size_t>(i)]);
    });
}

bool WriteTexture(const CTin& tin, Sink& sink) {
    const int n = tin.points.GetSize();
    // One pair is written per point, even if none was ever set, so the count equals the point
    // count and ReadTexture's limit is met on reading back.
    return sink.WriteI32(n) && sink.Records(n, kTextureBytes, [&](uint8_t* r, int i) {
        Put(r, 0, tin.points[i].u);
        Put(r, 4, tin.points[i].v);
    });
}

bool WriteTrailer(Sink& sink) {
    const uint8_t trailer[kTrailerBytes] = {};
    return sink.WriteBytes(trailer, sizeof trailer);
}

void MakeHeader(uint8_t (&header)[kHeaderBytes], const char* tag, size_t count) {
    // The zeros end and pad the tag, which is copied without its terminator. For "TIN_3.00" bytes
    // 0 to 7 hold the text, 8 to 31 stay zero and 32 to 35 take the count.
    std::memset(header, 0, sizeof header);
    std::memcpy(header, tag, std::strlen(tag));
    Put<int32_t>(header, kTagBytes, static_cast<int32_t>(count));
}

// ---- Safe replacement: a new file beside the target, renamed over it when complete.

using platform::SiblingFile;

// Writes header and records with a streamed writer into a sibling file, then replaces path.
// A failure of the file fills `error` (when given) with the target's name and the cause.
bool WriteStreamed(const std::string& path, const std::function<bool(platform::File&)>& write,
                   platform::FileException* error = nullptr) {
    // While write runs, only the sibling is touched. Each failure path leaves before Commit, so
    // the file at path keeps its old content until the new one is complete and closed.
    SiblingFile sibling(path);
    try {
        platform::File file;
        platform::FileException opened(platform::FileException::Cause::None, {});
        if (!file.OpenSide(sibling,
                           platform::open_flags::kWrite | platform::open_flags::kCreate |
                               platform::open_flags::kBinary,
                           &opened))
            throw opened;
        // A false result can hide a file error that was noted but not thrown. Rethrowing the first
        // one sends it through the catch below, so that the caller learns the cause; a false
        // without such an error leaves `error` unchanged.
        if (!write(file)) {
            if (file.FirstFailure().cause() != platform::FileException::Cause::None)
                throw file.FirstFailure();
            return false;
        }
        file.Close();
        if (!sibling.Commit())
            throw platform::FileException(platform::FileException::CauseFromErrno(sibling.error()),
                                          path, sibling.error());
    } catch (const platform::FileException& e) {
        if (error)
            *error = e;
        return false;
    }
    return true;
}

bool WriteHeaderedFile(const std::string& path, const std::vector<CTin*>& tins, int version,
                       platform::FileException* error) {
    return WriteStreamed(
        path,
        [&](platform::File& file) {
            StreamSink sink(file);
            uint8_t header[kHeaderBytes];
            MakeHeader(header, kTags[version], tins.size());
            sink.WriteBytes(header, sizeof header);
            for (CTin* tin : tins) {
                // WriteV1 and WriteV2 set up their own StreamSink on the same file. Without this
                // flush the header would still sit in the outer buffer and end up behind the first
                // TIN.
                sink.Flush();
                // A null entry aborts the whole file, because the header already announces
                // tins.size() records.
                if (!tin || !(version == 1 ? tin->WriteV1(file) : tin->WriteV2(file)))
                    return false;
            }
            sink.Flush();
            return true;
        },
        error);
}

// Reads the headered file's TINs with read; on failure tins is cut back.
bool ReadHeaderedFile(const std::string& path, CTinArray& tins, int version,
                      bool (CTin::*read)(platform::File&)) {
    // The probe must report exactly the version that `read` understands, as the layouts differ
    // after the header. A negative count is refused here because the probe passes it on unchecked.
    int kind, found, count;
    if (!ProbeTinFile(path, kind, found, count) || kind != kTinFileSingle || found != version ||
        count < 0)
        return false;
    // Only TINs added by this call are removed on failure; those the caller already had stay in
    // place.
    const size_t before = tins.size();
    try {
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
            return false;
        file.Seek(kHeaderBytes, platform::SeekFrom::Begin);
        for (int i = 0; i < count; ++i) {
            auto tin = std::make_unique<CTin>();
            if (!((*tin).*read)(file)) {
                tins.resize(before);
                return false;
            }
            tins.push_back(std::move(tin));
        }
    } catch (const std::exception&) {
        // Catching std::exception covers file errors as well as a failed memory allocation, and
        // both end in the same rollback.
        tins.resize(before);
        return false;
    }
    return true;
}

// The lines after offset, trimmed and without empty ones, as (name, number) at the first
// comma. Access refusals show message 10030.
bool ReadListEntries(const std::string& path, std::vector<std::string>& names,
                     std::vector<int>& numbers, uint64_t offset) {
    platform::StdioFile file;
    if (!OpenFileWithRule(file, path, platform::open_flags::kRead | platform::open_flags::kText))
        return false;
    try {
        if (offset != 0)
            file.Seek(static_cast<int64_t>(offset), platform::SeekFrom::Begin);
        std::string line;
        while (file.ReadString(line)) {
            // Decoding comes first, so that trimming and the search for the comma work on UTF-8
            // text.
            const std::string text = platform::Trim(platform::CodePageToUtf8(line));
            if (text.empty())
                continue;
            const size_t comma = text.find(',');
            names.push_back(platform::Trim(text.substr(0, comma)));
            // "Hill.t1$, 5" gives the name "Hill.t1$" and the number 5. A line without a comma is
            // taken whole as the name with number 0, and text that is not a number also gives 0.
            numbers.push_back(comma == std::string::npos ? 0 : std::atoi(text.c_str() + comma + 1));
        }
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // The slash is kept so that a file name can be appended directly: "/a/b/list" gives "/a/b/". A
    // path without a slash gives an empty string, and the appended name stays relative.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TinFileName(const CTin& tin) {
    return tin.name + kTinFileSuffix;
}

// A TIN name may become "<name>.t1$" beside the list and a line of the list.
bool IsListableName(const std::string& name) {
    // A comma would make ReadListEntries cut the name short, and a line break would split it into
    // two entries. The plain-name test is made with the suffix attached because that is the name
    // the file gets.
    return IsPlainFileName(name + kTinFileSuffix) &&
           name.find_first_of(",\r\n") == std::string::npos;
}

// The first TIN of a version-3 file after its invalid triangles are dropped; null when it
// cannot be read or has no triangle left.
std::unique_ptr<CTin> ReadOneTin(const std::string& path) {
    CTinArray read;
    // A version-3 file may hold several TINs; the others are read too and freed with the local
    // array when the function returns.
    if (!ReadTinFileV3(path, read) || read.empty())
        return nullptr;
    std::unique_ptr<CTin> tin = std::move(read.front());
    tin->RemoveInvalidTriangles();
    if (tin->triangles.GetSize() == 0)
        return nullptr;
    return tin;
}

}  // namespace

// ---- CTin records

bool CTin::ReadV0(platform::File& file) {
    // The sections fill the object step by step, so old content has to go first. After a failed
    // read the object is partly filled, and the readers here throw it away.
    Clear();
    StreamSource src(file);
    if (!ReadSections(*this, src) || !SkipTrailer(src))
        return false;
    FinishRead(*this);
    return true;
}

bool CTin::ReadV1(platform::File& file) {
    Clear();
    StreamSource src(file);
    std::string field;
    int32_t marker;
    // The marker is read only to get past its four bytes; its value is not compared with anything.
    if (!ReadField(src, field) || !src.ReadI32(marker) || !ReadSections(*this, src) ||
        !SkipTrailer(src))
        return false;
    // This layout stores one text, which serves as both layer and name. It is assigned only after
    // the whole record was read.
    layer = field;
    name = field;
    FinishRead(*this);
    return true;
}

bool CTin::ReadV2(platform::File& file) {
    Clear();
    StreamSource src(file);
    std::string field;
    if (!ReadField(src, field) || !ReadSections(*this, src) || !ReadTexture(*this, src))
        return false;
    layer = field;
    name = field;
    FinishRead(*this);
    return true;
}

// A record is two text fields, the sections and the texture run. `offset` comes in as the record's
// start and moves to the start of the next one only on success.
bool CTin::ReadV3(CMappedImageFile& file, uint64_t& offset) {
    Clear();
    MappedSource src(file, offset);
    std::string layerField, nameField;
    // Index checking is switched off so that a few bad triangles do not cost the whole TIN;
    // RemoveInvalidTriangles deals with them before FinishRead.
    if (!ReadField(src, layerField) || !ReadField(src, nameField) ||
        !ReadSections(*this, src, false) || !ReadTexture(*this, src))
        return false;
    layer = layerField;
    name = nameField;
    offset = src.offset();
    // Triangles with indices outside the record are dropped, the rest kept and relinked.
    RemoveInvalidTriangles();
    FinishRead(*this);
    return true;
}

bool CTin::WriteV0(platform::File& file) const {
    StreamSink sink(file);
    const bool ok = WriteSections(*this, sink) && WriteTrailer(sink);
    // Needed even for a small TIN, since the sink otherwise writes only once a mebibyte has
    // gathered.
    sink.Flush();
    return ok;
}

bool CTin::WriteV1(platform::File& file) {
    StreamSink sink(file);
    const bool ok = WriteField(sink, layer) && sink.WriteI32(kVersion1Marker) &&
                    WriteSections(*this, sink) && WriteTrailer(sink);
    sink.Flush();
    // Only the layer is stored, so the name is set to what a reader of this file would see. This
    // changes the TIN in memory, which is why WriteV1, unlike the other writers, is not const.
    name = layer;
    return ok;
}

bool CTin::WriteV2(platform::File& file) const {
    StreamSink sink(file);
    const bool ok =
        WriteField(sink, layer) && WriteSections(*this, sink) && WriteTexture(*this, sink);
    sink.Flush();
    return ok;
}

bool CTin::WriteV3(CMappedImageFile& file, uint64_t& offset) const {
    MappedSink sink(file, offset);
    if (!WriteField(sink, layer) || !WriteField(sink, name) || !WriteSections(*this, sink) ||
        !WriteTexture(*this, sink))
        return false;
    offset = sink.offset();
    return true;
}

uint64_t CTin::GetV3RecordSize() const {
    // 528 is two 256-byte fields plus four 4-byte counts: 512 + 16. Each point takes 24 bytes plus
    // 8 for its texture pair. With 4 points, 2 triangles and 4 border entries the record is 528 +
    // 128 + 48 + 16 = 720 bytes. Any change to WriteV3's layout has to be repeated here.
    return 528 + 32 * static_cast<uint64_t>(points.GetSize()) +
           24 * static_cast<uint64_t>(triangles.GetSize()) + 4 * uint64_t{border.size()};
}

// ---- Probe and load

bool ProbeTinFile(const std::string& path, int& kind, int& version, int& count) {
    // Outputs that stay undetermined keep -1; in particular count remains -1 for version 0, which
    // has no header to take it from.
    kind = version = count = -1;
    platform::File file;
    uint8_t header[kHeaderBytes] = {};
    size_t got = 0;
    try {
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
            return false;
        got = file.Read(header, sizeof header);
    } catch (const platform::FileException&) {
        return false;
    }
    // The tag field alone is enough to go on, as a version-0 file has no count in that place. An
    // empty version-0 TIN still has 3 * 4 + 24 = 36 bytes and so passes.
    if (got < kTagBytes)
        return false;
    const char* tag = reinterpret_cast<const char*>(header);
    // For a list only the leading 12 characters have to match, whereas a single-file tag must
    // equal the field's whole text up to its first zero byte.
    if (std::memcmp(tag, kTagList, std::strlen(kTagList)) == 0) {
        kind = kTinFileList;
        version = 1;
    } else {
        const std::string text(tag, strnlen(tag, kTagBytes));
        kind = kTinFileSingle;
        for (int v = 4; v >= 1 && version < 0; --v)
            if (text == kTags[v])
                version = v;
        // Without a known tag the file is taken for version 0, so success here does not prove that
        // it holds a TIN. ReadV0 finds that out from counts, file size and indices.
        if (version < 0) {
            version = 0;
            return true;
        }
    }
    if (got < kHeaderBytes)
        return false;
    count = Get<int32_t>(header, kTagBytes);
    return true;
}

bool LoadTinFile(const std::string& path, CTinArray& tins, const CTinFileHistory* fileHistory,
                 const CTinFileHistory* textureHistory) {
    int kind, version, count;
    // A file that cannot be opened or is shorter than the tag returns false without a message;
    // only a failure after the layout was recognised is shown to the user.
    if (!ProbeTinFile(path, kind, version, count))
        return false;
    bool ok = false;
    if (kind == kTinFileSingle)
        ok = LoadTinsByVersion(path, tins);
    else if (kind == kTinFileList)
        ok = ReadTinList(path, tins, fileHistory, textureHistory);
    else
        return false;
    if (!ok)
        platform::ShowMessage(platform::FillMessage(Text(kIdsTinReadFailed), path));
    return ok;
}

bool LoadTinsByVersion(const std::string& path, CTinArray& tins) {
    int kind, version, count;
    if (!ProbeTinFile(path, kind, version, count) || kind != kTinFileSingle)
        return false;
    switch (version) {
        case 0:
            return ReadTinFileV0(path, tins);
        case 1:
            return ReadTinFileV1(path, tins);
        case 2:
            return ReadTinFileV2(path, tins);
        case 3:
            return ReadTinFileV3(path, tins);
        case 4:
            return true;
        default:
            return false;
    }
}

bool ReadTinFileV0(const std::string& path, CTinArray& tins) {
    try {
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
            return false;
        auto tin = std::make_unique<CTin>();
        // There is no header to skip, so reading starts at byte 0 and the file yields exactly one
        // TIN.
        if (!tin->ReadV0(file))
            return false;
        tins.push_back(std::move(tin));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ReadTinFileV1(const std::string& path, CTinArray& tins) {
    return ReadHeaderedFile(path, tins, 1, &CTin::ReadV1);
}

bool ReadTinFileV2(const std::string& path, CTinArray& tins) {
    return ReadHeaderedFile(path, tins, 2, &CTin::ReadV2);
}

bool ReadTinFileV3(const std::string& path, CTinArray& tins) {
    // Remembered so that a bad record removes the earlier TINs of this file again; a partial load
    // is never left in the array.
    const size_t before = tins.size();
    try {
        // Read-only, so that files on read-only media and without write permission load.
        CMappedImageFile file;
        if (!file.OpenFileReadOnly(path) || file.GetFileSize() < kHeaderBytes)
            return false;
        uint8_t header[kHeaderBytes];
        file.SeekToBegin();
        if (file.Read(header, sizeof header) != sizeof header ||
            std::string(reinterpret_cast<const char*>(header),
                        strnlen(reinterpret_cast<const char*>(header), kTagBytes)) != kTags[3])
            return false;
        const int32_t count = Get<int32_t>(header, kTagBytes);
        if (count < 0)
            return false;
        uint64_t offset = kHeaderBytes;
        for (int32_t i = 0; i < count; ++i) {
            auto tin = std::make_unique<CTin>();
            // ReadV3 moves offset on by the length of the record just read. A count larger than
            // the records present fails here when the next field does not fit into the file.
            if (!tin->ReadV3(file, offset)) {
                tins.resize(before);
                return false;
            }
            tin->RemoveInvalidTriangles();
            // TINs with no triangle left are dropped without failing the load, so fewer TINs than
            // the header's count may be added.
            if (tin->triangles.GetSize() > 0)
                tins.push_back(std::move(tin));
        }
    } catch (const std::exception&) {
        tins.resize(before);
        return false;
    }
    return true;
}

// ---- Write

bool WriteTinFile(const std::string& path, const std::vector<CTin*>& tins, int version,
                  platform::FileException* error) {
    // Only version 3 stores the name next to the layer, so names are checked for that version
    // alone.
    if (RefuseUnstorableTexts(path, tins, version == 3))
        return false;
    switch (version) {
        case 0:
            return WriteTinFileV0(path, tins, error);
        case 1:
            return WriteTinFileV1(path, tins, error);
        case 2:
            return WriteTinFileV2(path, tins, error);
        case 3:
            return WriteTinFileV3(path, tins, error);
        default:
            return false;
    }
}

bool WriteTinFileV0(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error) {
    if (tins.empty() || !tins.back())
        return false;
    // This layout has room for one TIN without a header; of several TINs passed in, only the last
    // is written.
    return WriteStreamed(
        path, [&](platform::File& file) { return tins.back()->WriteV0(file); }, error);
}

bool WriteTinFileV1(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error) {
    // Checked again because this function can be called without WriteTinFile; texts that have
    // already passed produce no second message.
    if (RefuseUnstorableTexts(path, tins, false))
        return false;
    return WriteHeaderedFile(path, tins, 1, error);
}

bool WriteTinFileV2(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error) {
    if (RefuseUnstorableTexts(path, tins, false))
        return false;
    return WriteHeaderedFile(path, tins, 2, error);
}

bool WriteTinFileV3(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error) {
    if (RefuseUnstorableTexts(path, tins, true))
        return false;
    // The mapping needs its final size before the first byte is written, so the record sizes are
    // added up first. Nulls are refused in the same loop, and the write loop below can then
    // dereference each pointer.
    uint64_t size = kHeaderBytes;
    for (const CTin* tin : tins) {
        if (!tin)
            return false;
        size += tin->GetV3RecordSize();
    }
    SiblingFile sibling(path);
    // An empty path signals that no sibling could be set up, with the reason in sibling.error().
    if (sibling.path().empty()) {
        if (error)
            *error = platform::FileException(
                platform::FileException::CauseFromErrno(sibling.error()), path, sibling.error());
        return false;
    }
    try {
        CMappedImageFile file;
        if (!file.CreateFile(sibling.path(), size))
            return false;
        // Reserving the blocks now turns a full disk into a message instead of a fault
        // on a mapped page later.
        const int reserved = ::posix_fallocate(file.Handle(), 0, static_cast<off_t>(size));
        // posix_fallocate returns the error number instead of setting errno. Only a full disk or
        // an exhausted quota stops the save; other results, such as a file system that does not
        // support the call, are ignored and writing goes on.
        if (reserved == ENOSPC || reserved == EDQUOT) {
            file.CloseMapping();
            ShowDiskFull();
            if (error)
                *error = platform::FileException(platform::FileException::Cause::DiskFull, path,
                                                 reserved);
            return false;
        }
        if (file.GetFileSize() < kHeaderBytes)
            return false;
        uint8_t header[kHeaderBytes];
        MakeHeader(header, kTags[3], tins.size());
        file.SeekToBegin();
        file.Write(header, sizeof header);
        uint64_t offset = kHeaderBytes;
        for (const CTin* tin : tins)
            if (!tin->WriteV3(file, offset))
                return false;
        // The mapping is released and the file closed before Commit puts the sibling in the
        // target's place.
        file.ReleaseMapping();
        file.Close();
    } catch (const platform::FileException& e) {
        if (e.cause() == platform::FileException::Cause::DiskFull)
            ShowDiskFull();
        // Rebuilt with the target's path because the exception may name the sibling, which the
        // user does not know.
        if (error)
            *error = platform::FileException(e.cause(), path, e.os_error());
        return false;
    }
    if (!sibling.Commit()) {
        if (error)
            *error = platform::FileException(
                platform::FileException::CauseFromErrno(sibling.error()), path, sibling.error());
        return false;
    }
    return true;
}

void WriteNewline(platform::File& file) {
    const char lf = '\n';
    file.Write(&lf, 1);
}

bool WriteTinList(const std::string& path, const std::vector<CTin*>& tins,
                  const CTinFileHistory* fileHistory, platform::FileException* error) {
    // All names are checked before the first write, so one unusable name leaves the list and each
    // TIN file as they were.
    for (const CTin* tin : tins)
        if (!tin || !IsListableName(tin->name))
            return false;
    if (RefuseUnstorableTexts(path, tins, true))
        return false;
    const bool listed = WriteStreamed(
        path,
        [&](platform::File& file) {
            uint8_t header[kHeaderBytes];
            MakeHeader(header, kTagList, tins.size());
            file.Write(header, sizeof header);
            // This byte is what makes the entries begin at kListEntriesOffset.
            WriteNewline(file);
            std::string entries;
            // A TIN named "Hill" with listTag 3 becomes the line "Hill.t1$,3". EncodeCodePage can
            // throw, but the check above has already turned away texts without a code page form.
            for (const CTin* tin : tins)
                entries += platform::EncodeCodePage(TinFileName(*tin)) + "," +
                           std::to_string(tin->listTag) + "\n";
            file.Write(entries.data(), entries.size());
            return true;
        },
        error);
    // The list is replaced first and the TIN files follow one at a time. A failure among those
    // returns false, while the list and the files finished before it keep their new content.
    if (!listed)
        return false;
    const std::string folder = FolderOf(path);
    for (CTin* tin : tins) {
        if (fileHistory) {
            const int slot = tin->fileHistorySlot;
            // With a history, a TIN file is rewritten only if its slot exists, has a current path
            // and is in the saved state. The others are skipped but still stand in the list.
            // Without a history all of them are written.
            if (slot < 0 || slot >= static_cast<int>(fileHistory->size()) ||
                CurrentPath((*fileHistory)[static_cast<size_t>(slot)]).empty() ||
                (*fileHistory)[static_cast<size_t>(slot)].GetState() != kKindSaved)
                continue;
        }
        if (!WriteTinFileV3(folder + TinFileName(*tin), {tin}, error))
            return false;
    }
    return true;
}

// ---- Lists

bool ReadTinList(const std::string& path, CTinArray& tins, const CTinFileHistory* fileHistory,
                 const CTinFileHistory* textureHistory) {
    int kind, version, count;
    if (!ProbeTinFile(path, kind, version, count) || kind != kTinFileList || version != 1)
        return false;
    // With a history, the file at path serves only for the tag check: the histories decide which
    // TIN files are read, and the list's own entries are not used.
    if (fileHistory)
        return ReadTinListFromHistory(tins, *fileHistory, textureHistory);
    return ReadTinListEntries(path, tins);
}

bool ReadTinListEntries(const std::string& path, CTinArray& tins) {
    std::vector<std::string> names;
    std::vector<int> numbers;
    // A list that cannot be opened or read is a failed load, not an empty one.
    if (!ReadListEntries(path, names, numbers, kListEntriesOffset))
        return false;
    // The list's folder is read once for all its names, not once a name that needs its
    // case resolved.
    FolderCase folder(FolderOf(path));
    for (size_t i = 0; i < names.size(); ++i) {
        // A list entry is a bare name beside the list; anything else could reach other
        // folders and is skipped like a missing file.
        if (!IsPlainFileName(names[i]))
            continue;
        std::unique_ptr<CTin> tin = ReadOneTin(folder.Resolve(names[i]));
        // A missing or unreadable TIN file is skipped, so the load succeeds with the remaining
        // ones and may even add nothing.
        if (!tin)
            continue;
        tin->listTag = numbers[i];
        tins.push_back(std::move(tin));
    }
    return true;
}

// Brings tins into line with the histories in place. The index f of a history is the slot number
// stored in its TIN, and this link is how a later call finds the same TIN again.
bool ReadTinListFromHistory(CTinArray& tins, const CTinFileHistory& fileHistory,
                            const CTinFileHistory* textureHistory) {
    for (int f = 0; f < static_cast<int>(fileHistory.size()); ++f) {
        const CHistoryUndo& history = fileHistory[static_cast<size_t>(f)];
        int i = -1;
        // Searched afresh for each history because an earlier step may have appended or erased a
        // TIN and shifted the positions. i stays -1 if no TIN has this slot.
        for (size_t k = 0; k < tins.size() && i < 0; ++k)
            if (tins[k]->fileHistorySlot == f)
                i = static_cast<int>(k);
        const int kind = history.GetState();
        // With TINs in slots 0 and 2, an added state in history 1 appends a TIN with slot 1, and a
        // removed state in history 2 erases the other one. An added state whose TIN is already
        // loaded changes nothing, so a repeated call does not duplicate it.
        if (kind == kKindAdded && i < 0) {
            std::unique_ptr<CTin> tin = ReadOneTin(CurrentPath(history));
            if (!tin)
                continue;
            tin->fileHistorySlot = f;
            for (int j = 0; textureHistory && j < static_cast<int>(textureHistory->size()); ++j) {
                // The texture belongs to the first texture history whose document path yields the
                // TIN's name through SplitPath; without a match the slot keeps its initial value.
                if (SplitPath((*textureHistory)[static_cast<size_t>(j)].GetDocumentPath(), 1) ==
                    tin->name) {
                    tin->textureHistorySlot = j;
                    break;
                }
            }
            tins.push_back(std::move(tin));
        } else if (kind == kKindRemoved && i >= 0) {
            tins.erase(tins.begin() + i);
        } else if (kind == kKindReplaced && i >= 0) {
            std::unique_ptr<CTin> tin = ReadOneTin(CurrentPath(history));
            // If the replacement cannot be read, the TIN already loaded stays in use.
            if (!tin)
                continue;
            // The new object has no slots of its own yet. They are carried over before the old one
            // is overwritten, or the next pass would no longer find this TIN.
            tin->fileHistorySlot = tins[static_cast<size_t>(i)]->fileHistorySlot;
            tin->textureHistorySlot = tins[static_cast<size_t>(i)]->textureHistorySlot;
            tins[static_cast<size_t>(i)] = std::move(tin);
        }
    }
    return true;
}

bool SaveTinFiles(const std::string& path, const std::vector<CTin*>& tins, int kind,
                  const CTinFileHistory* fileHistory, int version, int listVersion) {
    // A refused text has its own message; the general failure message would only repeat it.
    if (RefuseUnstorableTexts(path, tins, kind == kTinFileList || version == 3))
        return false;
    bool ok = false;
    // A cause of None means that no writer reported a file error, and this decides between the two
    // messages below.
    platform::FileException error(platform::FileException::Cause::None, {});
    if (kind == kTinFileSingle)
        ok = WriteTinFile(path, tins, version, &error);
    else if (kind == kTinFileList && listVersion == 1)
        ok = WriteTinList(path, tins, fileHistory, &error);
    // The file that failed and the cause: a full disk or a failing device said neither.
    if (!ok && error.cause() != platform::FileException::Cause::None)
        platform::ShowMessage(
            platform::FillMessage(Text(kIdsTinSaveFailed),
                                  error.file_name().empty() ? path : error.file_name()) +
            "\n" + platform::ShownCauseText(error.cause()));
    else if (!ok)
        platform::ShowMessage(platform::FillMessage(Text(kIdsTinSaveFailed), path));
    return ok;
}
