/*
 * Reads and writes drawings as DXF groups, each a code line followed by a value line. Reading
 * takes two passes over the file: CountData sizes the lists and makes one TIN per face layer, then
 * the section readers fill them. These readers share group_, the current group: a reader stops on
 * the first group it does not own and leaves it there for its caller, so nobody reads on before
 * looking at it. Writing measures the extents first, then sends header, tables, blocks and
 * entities through a buffered CDxfWriter into a replacement file that is committed only after the
 * last group. Progress and cancelling run through Tick in both directions.
 */
#include "exchange/dxf/dxf_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/tin/tin.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace {

// Opens and closes the application groups of layers and polylines.
constexpr const char* kApplicationTag = "{KestraSceneWeaver";
// Only this much of a code line is examined; a line that is blank that far ends the reading.
constexpr size_t kMaxCodeLine = 1023;
// Buffered bytes at which EndLine hands the buffer to the file.
constexpr size_t kWriteChunk = 1 << 20;

constexpr platform::StringEntry kTexts[] = {
    {kIdsDxfReadFailed, "'%s'\nFailed to read file."},
    {kIdsDxfReadFailedAtLine, "Failed to read file. (Line:%d)"},
    {kIdsDxfFailedToSave, "'%s'\nFailed to save file."},
    {kIdsDxfChecking, "Checking file..."},
    {kIdsDxfLoading, "Loading..."},
    {kIdsDxfSaving, "Saving..."},
};

std::string MessageText(unsigned id) {
    return platform::LoadString(id, kTexts);
}

// The message with its first "%d" replaced by the number; message texts come from string
// tables and language files, so they never reach printf as formats.
std::string FillNumber(const std::string& text, int number) {
    const size_t at = text.find("%d");
    if (at == std::string::npos)
        return text;
    // The 2 skips the "%d" itself: "(Line:%d)" with 12 becomes "(Line:12)". Any later "%d" stays
    // as text.
    return text.substr(0, at) + std::to_string(number) + text.substr(at + 2);
}

bool IsAscii(std::string_view text) {
    // The bytes must be taken as unsigned: with a signed char, values from 0x80 up would be
    // negative and pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Names and texts of the file, from the system code page into UTF-8.
std::string ToUtf8(const std::string& bytes) {
    // Pure ASCII bytes are already valid UTF-8, which spares the conversion for the bulk of plain
    // layer names.
    return IsAscii(bytes) ? bytes : platform::CodePageToUtf8(bytes);
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A UTF-8 name cut to at most max bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    // Continuation bytes have the form 10xxxxxx, so the cut moves back until it stands before the
    // first byte of a character. "aé" takes 3 bytes; cut to 2, the byte at index 2 is a
    // continuation, end drops to 1 and "a" remains.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Copied bytewise because a row is raw memory: a cast to double* would break the aliasing rules
// and rely on the alignment of the row.
void StoreDouble(uint8_t* row, size_t offset, double v) {
    std::memcpy(row + offset, &v, sizeof v);
}

double LoadDouble(const uint8_t* row, size_t offset) {
    double v;
    std::memcpy(&v, row + offset, sizeof v);
    return v;
}

}  // namespace

// ---- groups

namespace {

// Any double in "%lf" (1e308 has 309 digits before the point) with its CR LF.
constexpr size_t kMaxNumberLine = 400;
// A code line and a number line.
constexpr size_t kMaxGroup = 32 + kMaxNumberLine;

}  // namespace

// The buffer starts small and grows to a whole piece only for a file that needs one: the
// model's small layer files are written at every save, and zeroing a full piece for each
// cost more than writing them.
constexpr size_t kDxfFirstBuffer = 16 << 10;

CDxfWriter::CDxfWriter(platform::File& file) : file_(file), buffer_(kDxfFirstBuffer + kMaxGroup) {}

// Returns the place for n more bytes without counting them as used; EndLine does that. The pointer
// holds only until the next call, since a resize moves the buffer. The size doubles (16816, 33632,
// ...) up to one chunk plus one group; from then on a full buffer is flushed instead of enlarged.
char* CDxfWriter::Room(size_t n) {
    if (used_ + n > buffer_.size()) {
        if (buffer_.size() < kWriteChunk + kMaxGroup)
            buffer_.resize(
                std::max(used_ + n, std::min(2 * buffer_.size(), kWriteChunk + kMaxGroup)));
        else
            Flush();
        // A single text longer than the whole buffer still needs its room, even after a flush.
        if (used_ + n > buffer_.size())
            buffer_.resize(used_ + n);
    }
    return buffer_.data() + used_;
}

// Right-aligns the code in three characters and ends the line: 8 gives "  8", 62 gives " 62", 102
// gives "102". Returns the position behind the CR LF, where the value starts. The caller must have
// asked Room for the code line as well.
char* CDxfWriter::PutCode(char* p, int code) {
    if (code >= 0 && code < 1000) {
        p[0] = code >= 100 ? static_cast<char>('0' + code / 100) : ' ';
        p[1] = code >= 10 ? static_cast<char>('0' + code / 10 % 10) : ' ';
        p[2] = static_cast<char>('0' + code % 10);
        p[3] = '\r';
        p[4] = '\n';
        return p + 5;
    }
    // Codes of four digits and more, such as 10001, and negative ones take this path; they are
    // written at full width and padded only when shorter than three characters.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, code);
    const size_t n = static_cast<size_t>(r.ptr - digits);
    for (size_t i = n; i < 3; ++i)
        *p++ = ' ';
    std::memcpy(p, digits, n);
    p += n;
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// Expects a pointer into the space Room returned and takes the fill level from it, so whatever was
// written up to p counts. Flushing only here means the buffer holds less than one chunk whenever a
// new line begins.
void CDxfWriter::EndLine(char* p) {
    *p++ = '\r';
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.data());
    if (used_ >= kWriteChunk)
        Flush();
}

void CDxfWriter::Line(std::string_view text) {
    char* p = Room(text.size() + 2);
    std::memcpy(p, text.data(), text.size());
    EndLine(p + text.size());
}

void CDxfWriter::Group(int code, std::string_view value) {
    // The 32 covers the code line, at most 11 characters with its CR LF, and the CR LF of the
    // value.
    char* p = PutCode(Room(32 + value.size()), code);
    std::memcpy(p, value.data(), value.size());
    EndLine(p + value.size());
}

void CDxfWriter::Group(int code, int value) {
    char* p = PutCode(Room(64), code);
    // 16 characters are enough for any int, whose longest form is 11 characters with the sign, so
    // the conversion cannot run out of room.
    EndLine(std::to_chars(p, p + 16, value).ptr);
}

void CDxfWriter::Group(int code, double value) {
    // "%lf": six decimals and never an exponent.
    char* p = PutCode(Room(kMaxGroup), code);
    // The limit leaves two bytes for the CR LF. std::to_chars ignores the locale, so the decimal
    // separator stays a point on systems that use a comma: 2.5 becomes "2.500000".
    EndLine(std::to_chars(p, p + kMaxNumberLine - 2, value, std::chars_format::fixed, 6).ptr);
}

// A caller that finishes the file has to call this itself, because the last piece below one chunk
// is still in the buffer. The fill level is cleared only after the write returned without an
// exception.
void CDxfWriter::Flush() {
    if (used_ != 0)
        file_.Write(buffer_.data(), used_);
    used_ = 0;
}

// Trims the value in place and returns a reference to it, not a copy. The next Read overwrites
// that text, so a caller may not use the reference after moving on to another group.
const std::string& CDxfGroup::GetTrimmed() {
    size_t begin = 0, end = value.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(value[begin])))
        ++begin;
    while (end > begin && IsBlank(static_cast<unsigned char>(value[end - 1])))
        --end;
    if (begin != 0 || end != value.size())
        value = value.substr(begin, end - begin);
    return value;
}

// Takes the leading number and ignores what follows: "12abc" gives 12 and "2.0" gives 2. Text
// without a number gives 0, and values beyond the int range are held at its ends instead of
// wrapping.
int CDxfGroup::GetInt() const {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str())
        return 0;
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

double CDxfGroup::GetDouble() const {
    char* end = nullptr;
    const double v = platform::StrToD(value.c_str(), &end);
    // An unmoved end pointer means that no number was found, and the value then counts as 0.
    return end == value.c_str() ? 0.0 : v;
}

// Reads one code line and one value line. False means the end of the file, a blank code line or a
// missing value line. The counter goes up before each line is read, so after a failure it names
// the line that could not be used.
bool CDxfGroup::Read(platform::StdioFile& file, int* lineCounter) {
    ++*lineCounter;
    if (!file.ReadString(line_))
        return false;
    const size_t length = std::min(line_.size(), kMaxCodeLine);
    size_t first = 0;
    while (first < length && IsBlank(static_cast<unsigned char>(line_[first])))
        ++first;
    if (first == length)
        return false;
    line_.resize(length);
    char* end = nullptr;
    // A code line that does not begin with a number keeps the code of the group before. Both
    // passes therefore set the code to -1 first, so that such a line at the start is not taken for
    // code 0.
    const long v = std::strtol(line_.c_str(), &end, 10);
    if (end != line_.c_str())
        code = static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
    ++*lineCounter;
    return file.ReadString(value);
}

void CDxfGroup::WriteInt(CDxfWriter& out, int code, int value) {
    out.Group(code, value);
}

void CDxfGroup::WriteDouble(CDxfWriter& out, int code, double value) {
    out.Group(code, value);
}

void CDxfGroup::WriteString(CDxfWriter& out, int code, std::string_view value) {
    out.Group(code, value);
}

// ---- the file object

CDxfFile::CDxfFile() {
    pointStore.SetLayout(0, kStoreRowBytes, 0);
}

CDxfFile::~CDxfFile() {
    pointStore.CloseMapping();
}

void CDxfFile::Reset() {
    // Clears what a read fills. The faces and texts are input of the writer only and stay, as do
    // the rows of the point store, which CountData resizes.
    layers.clear();
    points.clear();
    polylines.clear();
    extentMin.Set(0, 0, 0);
    extentMax.Set(0, 0, 0);
    limitsMin.Set(0, 0, 0);
    limitsMax.Set(0, 0, 0);
    layersRead = pointsRead = polylinesRead = facesRead = tinsCreated = 0;
    layerNames_.clear();
    tinIndex_.clear();
}

// Fails unless the store was mapped beforehand; the counting pass then returns -1 and the whole
// read is refused.
bool CDxfFile::StoreRows(uint64_t rows) {
    return pointStore.IsMapped() && pointStore.SetPlaneRows(rows, 0);
}

// A false for a row that cannot be had is also how the loops over the store end. The row holds x,
// y and z at bytes 0, 8 and 16 and the layer from byte 24; it has no place for a name, so
// point.name is left untouched.
bool CDxfFile::GetStorePoint(uint64_t n, CXYZ& point) {
    const uint8_t* row = pointStore.GetRowPtr(n, 0);
    if (!row)
        return false;
    point.Set(LoadDouble(row, 0), LoadDouble(row, 8), LoadDouble(row, 16));
    const char* name = reinterpret_cast<const char*>(row + 24);
    point.layer.assign(name, strnlen(name, kStoreLayerBytes - 1));
    return true;
}

bool CDxfFile::SetStorePoint(uint64_t n, const CXYZ& point) {
    uint8_t* row = pointStore.GetRowPtr(n, 0);
    if (!row)
        return false;
    StoreDouble(row, 0, point.x);
    StoreDouble(row, 8, point.y);
    StoreDouble(row, 16, point.z);
    // One byte fewer than the field, so that a terminating zero remains. The field is cleared
    // before the copy, otherwise the tail of a longer earlier layer name would show behind a
    // shorter one.
    const std::string layer = CutUtf8(point.layer, kStoreLayerBytes - 1);
    std::memset(row + 24, 0, kStoreLayerBytes);
    std::memcpy(row + 24, layer.data(), layer.size());
    return true;
}

// ---- progress

void CDxfFile::StartProgress(int total, unsigned status, bool forRead) {
    if (!progress_)
        return;
    progressCount_ = 0;
    cancelled = false;
    progressDivisor_ = 1;
    // The dialog's range is 16 bits wide.
    while (total / progressDivisor_ > 65535)
        progressDivisor_ *= 10;
    // 200000 steps exceed the range, so the divisor becomes 10 and the dialog runs to 20000. When
    // reading, its position then moves in steps of 200, a hundredth of the range.
    total /= progressDivisor_;
    progressUpper_ = total;
    progress_->SetStatus(MessageText(status));
    progress_->SetRange(0, total);
    if (forRead)
        progressStep_ = std::max(1, total / 100);
}

// Counts one record and returns false only when the user cancels. The dialog is touched only at
// multiples of the step, so the button is not polled for each record. The flag `cancelled` lets
// callers tell this from a broken file, since both travel up as false.
bool CDxfFile::Tick() {
    if (!progress_)
        return true;
    ++progressCount_;
    const int pos = progressCount_ / progressDivisor_;
    if (pos % progressStep_ != 0)
        return true;
    progress_->SetPos(pos);
    if (progress_->CheckCancelButton()) {
        cancelled = true;
        return false;
    }
    return true;
}

// ---- reading

bool CDxfFile::ReadGroup() {
    // A file error is turned into the same false as the end of the file, so the readers above need
    // a single failure path and no handler of their own.
    try {
        return group_.Read(*in_, &lineCounter);
    } catch (const platform::FileException&) {
        return false;
    }
}

bool CDxfFile::IsKeyword(const char* keyword) {
    // Trims the group's value as a side effect; the comparison is exact and case-sensitive.
    return group_.GetTrimmed() == keyword;
}

bool CDxfFile::Read(const std::string& path, platform::ProgressSink* progress) {
    lineCounter = 0;
    cancelled = false;
    Reset();
    progress_ = progress;
    bool result = false;
    platform::StdioFile file;
    if (tinTarget_ && file.Open(path, platform::open_flags::kRead | platform::open_flags::kText)) {
        in_ = &file;
        if (progress_)
            progress_->SetStatus(MessageText(kIdsDxfChecking));
        // The count decides the rest: -1 means the storage could not be prepared, 0 that there is
        // nothing to load, which counts as success. A read that fails later keeps the records
        // loaded up to then.
        const int total = CountData();
        if (total == -1) {
            platform::ShowMessage(platform::FillMessage(MessageText(kIdsDxfReadFailed), path));
        } else if (total == 0) {
            result = true;
        } else {
            StartProgress(total, kIdsDxfLoading, true);
            bool failed = false;
            try {
                file.SeekToBegin();
            } catch (const platform::FileException&) {
                failed = true;
            }
            lineCounter = 0;
            group_.code = -1;
            while (!failed) {
                if (!ReadGroup()) {
                    failed = true;
                    break;
                }
                // Only an EOF group makes the read succeed. A file that just stops fails in
                // ReadGroup, even when its sections were complete.
                if (IsCode0("EOF")) {
                    result = true;
                    break;
                }
                if (IsCode0("SECTION")) {
                    if (!ReadSection()) {
                        failed = true;
                        break;
                    }
                    // ReadSection also stops at EOF when ENDSEC is absent. That group is already
                    // in group_, so it must be tested here; reading on would pass over it and
                    // fail.
                    if (IsCode0("EOF")) {
                        result = true;
                        break;
                    }
                }
            }
            if (failed && !cancelled)
                platform::ShowMessage(
                    FillNumber(MessageText(kIdsDxfReadFailedAtLine), lineCounter));
            if (result && progress_)
                progress_->SetPos(progressUpper_);
        }
        in_ = nullptr;
        file.Abort();
    }
    // The lists hold exactly what was read; the store is cut back the same way.
    if (usePointStore && pointStore.IsMapped())
        pointStore.SetPlaneRows(static_cast<uint64_t>(pointsRead), 0);
    layerNames_.clear();
    tinIndex_.clear();
    progress_ = nullptr;
    return result;
}

// First pass: looks only at code 0 records in the whole file, whatever section they are in, and
// prepares the storage from the counts. A file that breaks off just ends the count; the loading
// pass reports it. The result is the number of progress steps, or -1 when the point store or a TIN
// cannot be prepared.
int CDxfFile::CountData() {
    int64_t layerCount = 0, pointCount = 0, polylineCount = 0, vertexCount = 0, faceCount = 0;
    std::vector<std::string> faceLayers;
    std::unordered_set<std::string> seen;
    int lines = 0;
    group_.code = -1;
    auto next = [&] {
        try {
            return group_.Read(*in_, &lines);
        } catch (const platform::FileException&) {
            return false;
        }
    };
    bool more = next();
    while (more) {
        if (group_.code != 0) {
            more = next();
            continue;
        }
        const std::string& v = group_.GetTrimmed();
        if (v == "EOF")
            break;
        if (v == "LAYER") {
            ++layerCount;
        } else if (v == "POINT") {
            ++pointCount;
        } else if (v == "POLYLINE") {
            ++polylineCount;
        } else if (v == "VERTEX") {
            ++vertexCount;
        } else if (v == "LINE") {
            // A LINE is loaded as a polyline with two vertices, so it counts as three steps here,
            // matching the three Ticks in ReadLine.
            ++polylineCount;
            vertexCount += 2;
        } else if (v == "3DFACE") {
            ++faceCount;
            std::string layer;
            // The layer lies inside the entity, so its groups are read up to the next code 0. That
            // group belongs to the next record and has to go through the loop as it is, hence the
            // continue below without another read.
            while ((more = next()) && group_.code != 0)
                if (group_.code == 8)
                    layer = group_.GetTrimmed();
            // The set finds repeats, the vector keeps the order of first appearance, which becomes
            // the order of the TINs.
            if (seen.insert(layer).second)
                faceLayers.push_back(layer);
            continue;
        }
        more = next();
    }

    // Reserved, not sized: the lists grow to what the loading pass reads.
    auto fit = [](int64_t n) { return static_cast<size_t>(std::min<int64_t>(n, INT_MAX)); };
    if (usePointStore) {
        if (!StoreRows(static_cast<uint64_t>(pointCount)))
            return -1;
    } else {
        points.reserve(fit(pointCount));
    }
    layers.reserve(fit(layerCount));
    polylines.reserve(fit(polylineCount));

    tinsCreated = static_cast<int>(faceLayers.size());
    if (!faceLayers.empty()) {
        // The target is emptied only when the file has faces; a drawing without any leaves the
        // caller's TINs in place.
        tinTarget_->clear();
        // A growth hint from the average face count of a layer plus a fifth: 1000 faces on 3
        // layers give 333, times 1.2 and cut to 399.
        const int growth = static_cast<int>(
            static_cast<double>(faceCount / static_cast<int64_t>(faceLayers.size())) * 1.2);
        for (const std::string& layer : faceLayers)
            if (!AddTin(ToUtf8(layer), growth))
                return -1;
        tinsCreated = static_cast<int>(faceLayers.size());
    }
    const int64_t total = layerCount + pointCount + polylineCount + vertexCount + faceCount;
    // Summed in 64 bits and capped, so a huge file cannot turn the total negative and be mistaken
    // for the -1 of a failure.
    return static_cast<int>(std::min<int64_t>(total, INT_MAX - 1));
}

// Appends an empty TIN and files it under its layer. The index is taken before push_back, so it is
// the position the TIN gets. tinsCreated is left to the caller, and FindTin ignores an index that
// this count does not cover yet.
bool CDxfFile::AddTin(const std::string& layer, int growth) {
    auto tin = std::make_unique<CTin>();
    tin->Clear();
    if (!tin->OpenSearchIndex())
        return false;
    tin->layer = layer;
    if (growth > 0)
        tin->SetSearchIndexGrowth(growth);
    tinIndex_.emplace(layer, static_cast<int>(tinTarget_->size()));
    tinTarget_->push_back(std::move(tin));
    return true;
}

CTin* CDxfFile::FindTin(const std::string& layer) {
    const auto it = tinIndex_.find(layer);
    if (it == tinIndex_.end() || it->second >= tinsCreated)
        return nullptr;
    return (*tinTarget_)[static_cast<size_t>(it->second)].get();
}

// Entered with the SECTION group current and left with ENDSEC or EOF current. The first known name
// in a code 2 group picks the reader; sections without one are skipped group by group.
bool CDxfFile::ReadSection() {
    for (;;) {
        if (!ReadGroup())
            return false;
        if (IsCode0("ENDSEC") || IsCode0("EOF"))
            return true;
        if (group_.code != 2)
            continue;
        const std::string& name = group_.GetTrimmed();
        bool ok;
        if (name == "HEADER")
            ok = ReadHeader();
        else if (name == "TABLES")
            ok = ReadTables();
        else if (name == "BLOCKS")
            ok = ReadBlocks();
        else if (name == "ENTITIES")
            ok = ReadEntityList(false);
        else
            continue;
        if (!ok)
            return false;
        break;
    }
    // A reader may stop before the end of its section, as the entity list does after an incomplete
    // face. The remainder is skipped here, so that the caller goes on at a section boundary.
    while (!IsCode0("ENDSEC") && !IsCode0("EOF"))
        if (!ReadGroup())
            return false;
    return true;
}

// Picks the extents and limits out of the header variables, each of which starts with its name in
// a code 9 group; other variables are passed over.
bool CDxfFile::ReadHeader() {
    if (!ReadGroup())
        return false;
    for (;;) {
        if (IsCode0("ENDSEC") || IsCode0("EOF"))
            return true;
        bool advance = true;
        if (group_.code == 9) {
            const std::string& name = group_.GetTrimmed();
            CXYZ* point = nullptr;
            bool withZ = true;
            if (name == "$EXTMIN")
                point = &extentMin;
            else if (name == "$EXTMAX")
                point = &extentMax;
            else if (name == "$LIMMIN")
                point = &limitsMin, withZ = false;
            else if (name == "$LIMMAX")
                point = &limitsMax, withZ = false;
            if (point) {
                if (!ReadHeaderPoint(*point, withZ))
                    return false;
                // After a complete point the current group is its last coordinate, which is used
                // up. A code 0 group means the point was cut short; it may be ENDSEC and has to be
                // looked at again before anything else is read.
                advance = group_.code != 0;
            }
        }
        if (advance && !ReadGroup())
            return false;
    }
}

// Looks for the coordinates in the order 10, 20, 30 and skips other groups in between. Coordinates
// not found before a code 0 group stay 0. The limits have no z, so without withZ the search ends
// at 20; looking for a 30 would run into the variables that follow.
bool CDxfFile::ReadHeaderPoint(CXYZ& point, bool withZ) {
    point.Set(0, 0, 0);
    double* targets[3] = {&point.x, &point.y, &point.z};
    const int codes[3] = {10, 20, 30};
    for (int i = 0; i < (withZ ? 3 : 2); ++i) {
        for (;;) {
            if (!ReadGroup())
                return false;
            if (group_.code == 0)
                return true;
            if (group_.code == codes[i]) {
                *targets[i] = group_.GetDouble();
                break;
            }
        }
    }
    return true;
}

bool CDxfFile::ReadTables() {
    if (!ReadGroup())
        return false;
    for (;;) {
        if (IsCode0("ENDSEC") || IsCode0("EOF"))
            return true;
        if (group_.code == 2 && IsKeyword("LAYER")) {
            if (!ReadLayerTable())
                return false;
            // ReadLayerTable returns with its end marker current. That may be ENDSEC, so the loop
            // tests it before reading further.
            continue;
        }
        if (!ReadGroup())
            return false;
    }
}

bool CDxfFile::ReadLayerTable() {
    if (!ReadGroup())
        return false;
    for (;;) {
        if (IsCode0("ENDTAB") || IsCode0("ENDSEC") || IsCode0("EOF"))
            return true;
        if (IsCode0("LAYER")) {
            // A cancel and a broken layer both return false; Read tells them apart by `cancelled`
            // and shows no message for the cancel.
            if (!Tick() || !ReadLayer())
                return false;
            continue;
        }
        if (!ReadGroup())
            return false;
    }
}

// Collects one layer up to the next code 0 group, which stays current for ReadLayerTable. Width
// and visibility exist only inside the application's own group, between its tag and "}", where the
// other codes are ignored.
bool CDxfFile::ReadLayer() {
    CLayer layer;
    bool inApplicationData = false;
    for (;;) {
        if (!ReadGroup())
            return false;
        if (inApplicationData) {
            if (group_.code == 10001)
                layer.on = group_.GetInt() == 1 ? 1 : 0;
            else if (group_.code == 10002)
                layer.width = group_.GetInt();
            else if (group_.code == 102 && IsKeyword("}"))
                inApplicationData = false;
            continue;
        }
        if (group_.code == 0)
            break;
        switch (group_.code) {
            case 2:
                layer.name = ToUtf8(group_.GetTrimmed());
                break;
            case 6:
                layer.lineType = ToUtf8(group_.GetTrimmed());
                break;
            case 62: {
                // A negative colour marks a hidden layer in other programs; the index is kept.
                const long c = std::labs(static_cast<long>(group_.GetInt()));
                // Only the indices 0 to 19 are kept: -3 becomes 3, while 62 becomes 7.
                layer.colour = c > 19 ? 7 : static_cast<int>(c);
                break;
            }
            case 102:
                if (IsKeyword(kApplicationTag))
                    inApplicationData = true;
                break;
            default:
                break;
        }
    }
    // The first definition of a name wins; a repeated or nameless layer is read to its end but not
    // stored.
    if (IsNewLayer(layer.name)) {
        layerNames_.insert(layer.name);
        layers.push_back(std::move(layer));
        ++layersRead;
    }
    return true;
}

bool CDxfFile::IsNewLayer(const std::string& name) const {
    return !name.empty() && layerNames_.count(name) == 0;
}

// Entities inside blocks land in the same lists as those of the ENTITIES section, with the
// coordinates they have in the block. The list stops on ENDBLK, which this loop then steps over.
bool CDxfFile::ReadBlocks() {
    if (!ReadGroup())
        return false;
    for (;;) {
        if (IsCode0("ENDSEC") || IsCode0("EOF"))
            return true;
        if (IsCode0("BLOCK")) {
            if (!ReadEntityList(true))
                return false;
            continue;
        }
        if (!ReadGroup())
            return false;
    }
}

// Hands each entity to its reader and returns with ENDSEC, EOF or, in a block, ENDBLK current. An
// entity reader has already moved past its entity, so a handled one goes straight back to the
// test; reading another group there would lose the start of the next entity.
bool CDxfFile::ReadEntityList(bool inBlock) {
    std::string pendingName;
    if (!ReadGroup())
        return false;
    for (;;) {
        if (group_.code == 0) {
            const std::string& kind = group_.GetTrimmed();
            if (kind == "EOF" || kind == "ENDSEC" || (inBlock && kind == "ENDBLK"))
                return true;
            // A name text belongs only to the POINT directly after it. TEXT "P1" then POINT names
            // the point P1; with a LINE in between, the point stays nameless.
            if (kind != "POINT")
                pendingName.clear();
            bool ok = true, handled = true;
            if (kind == "TEXT") {
                ok = ReadText(pendingName);
            } else if (kind == "POINT") {
                ok = usePointStore ? ReadStorePoint() : ReadPoint(pendingName);
                pendingName.clear();
            } else if (kind == "POLYLINE") {
                ok = ReadPolyline();
            } else if (kind == "LINE") {
                ok = ReadLine();
            } else if (kind == "3DFACE" && !inBlock) {
                // Faces are taken only outside blocks. kStop reports success although the list is
                // unfinished, and ReadSection then skips to the end of the section.
                const Step step = ReadFace();
                if (step == Step::kStop)
                    return true;
                ok = step == Step::kOk;
            } else {
                handled = false;
            }
            if (!ok)
                return false;
            if (handled)
                continue;
        }
        if (!ReadGroup())
            return false;
    }
}

// Remembers the text as a point name when it lies on the point name layer. The layer group has to
// come before the text group, because the comparison is made when code 1 arrives. The rest of the
// entity is skipped by ReadEntityList.
bool CDxfFile::ReadText(std::string& pendingName) {
    std::string layer;
    for (;;) {
        if (!ReadGroup())
            return false;
        if (group_.code == 0)
            return true;
        if (group_.code == 8) {
            layer = group_.GetTrimmed();
        } else if (group_.code == 1) {
            if (layer == kPointNameLayer)
                pendingName = ToUtf8(group_.GetTrimmed());
            return true;
        }
    }
}

bool CDxfFile::ReadPoint(std::string& pendingName) {
    CXYZ p;
    // An entity cut off by the end of the file is kept with what it has; the read then fails.
    bool read = true;
    for (;;) {
        if (!(read = ReadGroup()) || group_.code == 0)
            break;
        switch (group_.code) {
            case 8:
                p.layer = ToUtf8(group_.GetTrimmed());
                break;
            case 10:
                p.x = group_.GetDouble();
                break;
            case 20:
                p.y = group_.GetDouble();
                break;
            case 30:
                p.z = group_.GetDouble();
                break;
            default:
                break;
        }
    }
    p.name = std::move(pendingName);
    // A moved-from string has no defined content, so it is cleared before the next entity can look
    // at it.
    pendingName.clear();
    points.push_back(std::move(p));
    ++pointsRead;
    // Tick comes first so that a point cut off by the end of the file is still counted in the
    // progress.
    return Tick() && read;
}

bool CDxfFile::ReadStorePoint() {
    CXYZ p;
    bool read = true;
    for (;;) {
        if (!(read = ReadGroup()) || group_.code == 0)
            break;
        if (group_.code == 8)
            p.layer = ToUtf8(group_.GetTrimmed());
        else if (group_.code == 10)
            p.x = group_.GetDouble();
        else if (group_.code == 20)
            p.y = group_.GetDouble();
        else if (group_.code == 30)
            p.z = group_.GetDouble();
    }
    // The number of points read so far is also the next free row. CountData has sized the store
    // for the POINT records it saw; one row is added should the loading pass find more.
    const uint64_t n = static_cast<uint64_t>(pointsRead);
    if (n >= pointStore.GetRowCount(0) && !StoreRows(n + 1))
        return false;
    if (!SetStorePoint(n, p))
        return false;
    ++pointsRead;
    return Tick() && read;
}

// Collects the polyline's own groups and its vertices until SEQEND. When ENDSEC or EOF comes
// first, the polyline ends there and that group stays current. It is stored even when the reading
// fails inside it.
bool CDxfFile::ReadPolyline() {
    CPolyline polyline;
    bool stationNext = false;
    bool read = ReadGroup();
    while (read) {
        if (group_.code == 0) {
            const std::string& kind = group_.GetTrimmed();
            if (kind == "ENDSEC" || kind == "EOF")
                break;
            if (kind == "SEQEND") {
                // SEQEND may carry groups of its own, such as a layer; they are passed over so
                // that the next entity is current on return.
                while ((read = ReadGroup()) && group_.code != 0) {
                }
                break;
            }
            if (kind == "VERTEX") {
                stationNext = false;
                // ReadVertex ends on the next code 0 group, so the loop continues without a read;
                // usually that group is another VERTEX or SEQEND.
                if (!ReadVertex(polyline)) {
                    read = false;
                    break;
                }
                continue;
            }
            // Another entity before SEQEND: its groups are read as the polyline's own.
            stationNext = false;
            read = ReadGroup();
            continue;
        }
        // Code 100 is also the subclass marker of DXF, so it counts as the station only directly
        // behind the application tag. Any other group in that place drops the expectation and is
        // handled normally.
        if (stationNext) {
            stationNext = false;
            if (group_.code == 100) {
                polyline.station = group_.GetInt();
                read = ReadGroup();
                continue;
            }
        }
        switch (group_.code) {
            case 8:
                polyline.layer = ToUtf8(group_.GetTrimmed());
                break;
            case 30:
                polyline.elevation = group_.GetDouble();
                break;
            case 70:
                polyline.flags = group_.GetInt();
                break;
            case 75:
                polyline.smoothKind = group_.GetInt();
                break;
            case 102:
                stationNext = IsKeyword(kApplicationTag);
                break;
            default:
                break;
        }
        read = ReadGroup();
    }
    polylines.push_back(std::move(polyline));
    ++polylinesRead;
    return Tick() && read && !cancelled;
}

bool CDxfFile::ReadVertex(CPolyline& polyline) {
    CVertex v;
    // A vertex without a code 8 group thus ends up with an empty layer, whatever the constructor
    // gave it.
    v.layer.clear();
    bool read = true;
    for (;;) {
        if (!(read = ReadGroup()) || group_.code == 0)
            break;
        switch (group_.code) {
            case 8:
                v.layer = ToUtf8(group_.GetTrimmed());
                break;
            case 10:
                v.x = group_.GetDouble();
                break;
            case 20:
                v.y = group_.GetDouble();
                break;
            case 30:
                v.z = group_.GetDouble();
                break;
            case 70:
                v.flags = group_.GetInt();
                break;
            default:
                break;
        }
    }
    polyline.AddVertex(v);
    return Tick() && read;
}

// Turns a LINE into an open polyline of two 3D vertices, codes 10 to 30 for the start and 11 to 31
// for the end. Both ends take the layer of the line.
bool CDxfFile::ReadLine() {
    CPolyline polyline;
    CVertex start(CVertex::k3DPolylineVertex), end(CVertex::k3DPolylineVertex);
    bool read = true;
    for (;;) {
        if (!(read = ReadGroup()) || group_.code == 0)
            break;
        switch (group_.code) {
            case 8:
                polyline.layer = ToUtf8(group_.GetTrimmed());
                start.layer = end.layer = polyline.layer;
                break;
            case 10:
                start.x = group_.GetDouble();
                break;
            case 20:
                start.y = group_.GetDouble();
                break;
            case 30:
                start.z = group_.GetDouble();
                break;
            case 11:
                end.x = group_.GetDouble();
                break;
            case 21:
                end.y = group_.GetDouble();
                break;
            case 31:
                end.z = group_.GetDouble();
                break;
            default:
                break;
        }
    }
    polyline.AddVertex(start);
    polyline.AddVertex(end);
    polylines.push_back(std::move(polyline));
    ++polylinesRead;
    // One step for the polyline and two for its vertices, as CountData counted them; a cancel at
    // one of them skips the others.
    return Tick() && Tick() && Tick() && read;
}

// Adds one 3DFACE to the TIN of its layer. kStop means that a coordinate was missing, kFail that
// the file broke off, the user cancelled or no TIN could be made.
CDxfFile::Step CDxfFile::ReadFace() {
    std::string layer;
    double corner[4][3] = {};
    unsigned present = 0;
    bool read = true;
    for (;;) {
        if (!(read = ReadGroup()) || group_.code == 0)
            break;
        const int code = group_.code;
        if (code == 8) {
            layer = group_.GetTrimmed();
        } else if (code >= 10 && code <= 33 && code % 10 <= 3) {
            // The tens digit of the code gives the axis, the units digit the corner: 21 is axis 1
            // of corner 1, the y of the second corner.
            const int axis = code / 10 - 1, k = code % 10;
            corner[k][axis] = group_.GetDouble();
            // One bit for each of the 12 coordinates, so that a missing one can be told from a
            // real 0; code 21 sets bit 4. Only 0xFFF, all twelve, makes a usable face.
            present |= 1u << (k * 3 + axis);
        }
    }
    // An incomplete face ends the section's loading there.
    if (present != 0xFFFu)
        return read ? Step::kStop : Step::kFail;
    const std::string name = ToUtf8(layer);
    CTin* tin = FindTin(name);
    if (!tin) {
        // Covers a layer the counting pass did not file. tinsCreated has to go up with it,
        // otherwise FindTin would not find the new TIN for the next face on this layer.
        if (!AddTin(name, 0))
            return Step::kFail;
        ++tinsCreated;
        tin = tinTarget_->back().get();
    }
    CPolyline face;
    for (const auto& c : corner)
        face.AddVertex(CVertex(c[0], c[1], c[2]));
    face.SetClosed();
    // Equal corners merge: a repeated fourth corner gives one triangle, four corners two.
    tin->AddFace(face);
    ++facesRead;
    return Tick() && read ? Step::kOk : Step::kFail;
}

// ---- writing

bool CDxfFile::GetExtents(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                          double& zmax) {
    // Starts with an inverted box, so the first point sets both ends. Points, polylines and faces
    // count; the texts do not.
    xmin = ymin = zmin = DBL_MAX;
    xmax = ymax = zmax = -DBL_MAX;
    bool any = false;
    auto take = [&](double x, double y, double z) {
        any = true;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    };
    if (usePointStore) {
        CXYZ p;
        for (uint64_t n = 0; GetStorePoint(n, p); ++n)
            take(p.x, p.y, p.z);
    } else {
        for (const CXYZ& p : points)
            take(p.x, p.y, p.z);
    }
    for (const std::vector<CPolyline>* list : {&polylines, &faces})
        for (const CPolyline& pl : *list)
            for (const CVertex& v : pl.vertices)
                take(v.x, v.y, v.z);
    // A coordinate that is not a number leaves its limits unmoved, because comparisons with it are
    // false. An axis with no usable value therefore still has its starting limit, and the extents
    // count as unknown.
    if (any && xmin != DBL_MAX && ymin != DBL_MAX && zmin != DBL_MAX && xmax != -DBL_MAX &&
        ymax != -DBL_MAX && zmax != -DBL_MAX)
        return true;
    xmin = xmax = ymin = ymax = zmin = zmax = 0.0;
    return false;
}

// Converts a text to the system code page. A line break is refused because it would split the
// value line and shift the code and value pairs behind it. The refused text is kept for the
// message in Write.
bool CDxfFile::Encode(const std::string& text, std::string& bytes) {
    if (text.find_first_of("\r\n") == std::string::npos &&
        (IsAscii(text) ? (bytes = text, true) : platform::TryEncodeCodePage(text, bytes)))
        return true;
    unstorable_ = text;
    return false;
}

// Remembers the last text and its bytes, so a run of points or vertices on one layer is converted
// once. The entry is invalid while a conversion runs, so a failure cannot leave old bytes behind
// to be matched later.
bool CDxfFile::Encode(const std::string& text, EncodedText& encoded) {
    if (encoded.valid && text == encoded.text)
        return true;
    encoded.valid = false;
    if (!Encode(text, encoded.bytes))
        return false;
    encoded.text = text;
    encoded.valid = true;
    return true;
}

// Writes into a replacement file and puts it in place at the end. WriteAll returns false only for
// a cancel or a text that cannot be stored; file errors come as exceptions.
bool CDxfFile::Write(const std::string& path, platform::ProgressSink* progress) {
    cancelled = false;
    unstorable_.clear();
    progress_ = progress;
    platform::ReplacementFile file;
    platform::FileException created(platform::FileException::Cause::None, {});
    if (!file.Create(path, &created)) {
        progress_ = nullptr;
        // A folder that does not exist stays quiet, as it always has; anything else is said.
        if (created.cause() != platform::FileException::Cause::NotFound &&
            created.cause() != platform::FileException::Cause::BadPath)
            platform::ReportError(created);
        return false;
    }
    int64_t total = static_cast<int64_t>(layers.size()) + static_cast<int64_t>(polylines.size()) +
                    static_cast<int64_t>(faces.size());
    total += usePointStore ? static_cast<int64_t>(pointStore.GetRowCount(0))
                           : static_cast<int64_t>(points.size());
    // One step for each polyline and one for each of its vertices, the way WritePolylines ticks.
    // The texts are written without steps and are left out of the total.
    for (const CPolyline& pl : polylines)
        total += pl.GetCount();
    progressCount_ = 0;
    progressDivisor_ = 1;
    StartProgress(static_cast<int>(std::min<int64_t>(total, INT_MAX)), kIdsDxfSaving, false);

    bool ok = false;
    try {
        CDxfWriter out(file);
        ok = WriteAll(out);
        if (ok) {
            // The last piece is still in the buffer; committing without this flush would put a
            // file without its end in place.
            out.Flush();
            file.Commit();
        }
    } catch (const platform::FileException& e) {
        file.Discard();
        progress_ = nullptr;
        platform::ReportError(e);
        return false;
    }
    if (!ok) {
        file.Discard();
        // Empty after a cancel, which therefore ends without a message.
        if (!unstorable_.empty())
            platform::ShowMessage(platform::FillMessage(MessageText(kIdsDxfFailedToSave), path) +
                                  "\nThis text cannot be stored in the file: \"" + unstorable_ +
                                  "\"");
        progress_ = nullptr;
        return false;
    }
    if (progress_)
        progress_->SetPos(progressUpper_);
    progress_ = nullptr;
    return true;
}

bool CDxfFile::WriteAll(CDxfWriter& out) {
    // The extents once, for the header and the height of the name texts.
    double e[6];
    // The order is xmin, xmax, ymin, ymax, zmin, zmax. The longest side divided by 200 is the text
    // height: a drawing of 400 by 100 by 10 gets 2.0. It must be set before WriteEntities, because
    // WritePoints uses it.
    const bool any = GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    // Name texts scale with the drawing.
    nameHeight_ = any ? std::max({e[1] - e[0], e[3] - e[2], e[5] - e[4]}) / 200.0 : 0.1;
    WriteHeader(out, any, e);
    if (!WriteTables(out))
        return false;
    WriteBlocks(out);
    if (!WriteEntities(out))
        return false;
    CDxfGroup::WriteString(out, 0, "EOF");
    return true;
}

void CDxfFile::WriteHeader(CDxfWriter& out, bool any, const double (&extents)[6]) {
    double xmin = extents[0], xmax = extents[1], ymin = extents[2], ymax = extents[3],
           zmin = extents[4], zmax = extents[5];
    if (!any) {
        // Minimum above maximum is the usual DXF sign of a drawing without content; the zeros from
        // GetExtents would look like a real point at the origin.
        xmin = ymin = zmin = 1e20;
        xmax = ymax = zmax = -1e20;
    }
    CDxfGroup::WriteString(out, 0, "SECTION");
    CDxfGroup::WriteString(out, 2, "HEADER");
    CDxfGroup::WriteString(out, 9, "$EXTMIN");
    CDxfGroup::WriteDouble(out, 10, xmin);
    CDxfGroup::WriteDouble(out, 20, ymin);
    CDxfGroup::WriteDouble(out, 30, zmin);
    CDxfGroup::WriteString(out, 9, "$EXTMAX");
    CDxfGroup::WriteDouble(out, 10, xmax);
    CDxfGroup::WriteDouble(out, 20, ymax);
    CDxfGroup::WriteDouble(out, 30, zmax);
    // The limits repeat the extents in x and y only, matching ReadHeader, which expects no z here.
    CDxfGroup::WriteString(out, 9, "$LIMMIN");
    CDxfGroup::WriteDouble(out, 10, xmin);
    CDxfGroup::WriteDouble(out, 20, ymin);
    CDxfGroup::WriteString(out, 9, "$LIMMAX");
    CDxfGroup::WriteDouble(out, 10, xmax);
    CDxfGroup::WriteDouble(out, 20, ymax);
    CDxfGroup::WriteString(out, 0, "ENDSEC");
}

bool CDxfFile::WriteTables(CDxfWriter& out) {
    CDxfGroup::WriteString(out, 0, "SECTION");
    CDxfGroup::WriteString(out, 2, "TABLES");
    if (!points.empty() && std::none_of(layers.begin(), layers.end(), [](const CLayer& l) {
            return l.name == kPointNameLayer;
        })) {
        // The layer goes into the object's own list, so it is still there after the write, and a
        // second write finds it and adds no other. It has to be added before the count of the
        // table is written below.
        CLayer nameLayer;
        nameLayer.name = kPointNameLayer;
        layers.push_back(nameLayer);
    }
    CDxfGroup::WriteString(out, 0, "TABLE");
    CDxfGroup::WriteString(out, 2, "LAYER");
    CDxfGroup::WriteInt(out, 70, static_cast<int>(layers.size()));
    std::string bytes;
    for (const CLayer& layer : layers) {
        if (!Tick())
            return false;
        CDxfGroup::WriteString(out, 0, "LAYER");
        if (!Encode(layer.name, bytes))
            return false;
        CDxfGroup::WriteString(out, 2, bytes);
        CDxfGroup::WriteInt(out, 70, 64);
        CDxfGroup::WriteInt(out, 62, layer.colour);
        if (!Encode(layer.lineType, bytes))
            return false;
        CDxfGroup::WriteString(out, 6, bytes);
        if (writeApplicationData == 1) {
            // ReadLayer looks for the two values only between this tag and "}", so the group must
            // be opened first and closed last.
            CDxfGroup::WriteString(out, 102, kApplicationTag);
            CDxfGroup::WriteInt(out, 10001, layer.on ? 1 : 0);
            CDxfGroup::WriteInt(out, 10002, layer.width);
            CDxfGroup::WriteString(out, 102, "}");
        }
    }
    CDxfGroup::WriteString(out, 0, "ENDTAB");
    CDxfGroup::WriteString(out, 0, "ENDSEC");
    return true;
}

void CDxfFile::WriteBlocks(CDxfWriter& out) {
    // The section goes out empty: entities read from blocks are in the common lists and are
    // written with the others.
    CDxfGroup::WriteString(out, 0, "SECTION");
    CDxfGroup::WriteString(out, 2, "BLOCKS");
    CDxfGroup::WriteString(out, 0, "ENDSEC");
}

bool CDxfFile::WriteEntities(CDxfWriter& out) {
    CDxfGroup::WriteString(out, 0, "SECTION");
    CDxfGroup::WriteString(out, 2, "ENTITIES");
    if (!WritePoints(out) || !WritePolylines(out) || !WriteFaces(out) || !WriteTexts(out))
        return false;
    CDxfGroup::WriteString(out, 0, "ENDSEC");
    return true;
}

// Writes the points from the store or from the list. Rows of the store have no names, so the name
// texts exist only for the list.
bool CDxfFile::WritePoints(CDxfWriter& out) {
    EncodedText layer;
    if (usePointStore) {
        CXYZ p;
        for (uint64_t n = 0; GetStorePoint(n, p); ++n) {
            if (!Tick() || !Encode(p.layer, layer))
                return false;
            out.Group(0, std::string_view("POINT"));
            out.Group(8, layer.bytes);
            out.Group(10, p.x);
            out.Group(20, p.y);
            out.Group(30, p.z);
        }
        return true;
    }
    std::string name;
    for (const CXYZ& p : points) {
        if (!Tick())
            return false;
        // The name goes out as a TEXT directly before its POINT, since ReadEntityList gives a name
        // only to the entity that follows. Its layer comes before the text because ReadText
        // compares the layer when it meets code 1.
        if (!p.name.empty()) {
            if (!Encode(p.name, name))
                return false;
            out.Group(0, std::string_view("TEXT"));
            out.Group(8, std::string_view(kPointNameLayer));
            out.Group(62, 0);
            out.Group(10, p.x);
            out.Group(20, p.y);
            out.Group(30, p.z);
            out.Group(40, nameHeight_);
            out.Group(41, 1.0);
            out.Group(1, name);
        }
        if (!Encode(p.layer, layer))
            return false;
        out.Group(0, std::string_view("POINT"));
        out.Group(8, layer.bytes);
        out.Group(10, p.x);
        out.Group(20, p.y);
        out.Group(30, p.z);
    }
    return true;
}

bool CDxfFile::WritePolylines(CDxfWriter& out) {
    // Shared by the polyline and its vertices, so vertices on the polyline's layer reuse the
    // converted bytes.
    EncodedText layer;
    for (const CPolyline& pl : polylines) {
        if (!Tick() || !Encode(pl.layer, layer))
            return false;
        out.Group(0, std::string_view("POLYLINE"));
        out.Group(8, layer.bytes);
        // Code 66 with 1 announces that vertices follow. The point after it carries only the
        // elevation, in its z; x and y are written as 0 and ignored by ReadPolyline.
        out.Group(66, 1);
        out.Group(10, 0.0);
        out.Group(20, 0.0);
        out.Group(30, pl.elevation);
        out.Group(70, pl.flags);
        out.Group(75, pl.smoothKind);
        if (writeApplicationData == 1) {
            // ReadPolyline takes the station only from the group right behind the tag, so nothing
            // may be written between these two.
            out.Group(102, std::string_view(kApplicationTag));
            out.Group(100, pl.station);
            out.Group(102, std::string_view("}"));
        }
        for (const CVertex& v : pl.vertices) {
            if (!Tick() || !Encode(v.layer, layer))
                return false;
            out.Group(0, std::string_view("VERTEX"));
            out.Group(8, layer.bytes);
            out.Group(10, v.x);
            out.Group(20, v.y);
            out.Group(30, v.z);
            out.Group(70, v.flags);
        }
        out.Group(0, std::string_view("SEQEND"));
    }
    return true;
}

bool CDxfFile::WriteFaces(CDxfWriter& out) {
    EncodedText layer;
    for (const CPolyline& face : faces) {
        // Comes before the length test, so a face that is skipped still takes its step of the
        // total.
        if (!Tick())
            return false;
        // A face needs three corners; a shorter polyline has no triangle to write.
        if (face.GetCount() < 3)
            continue;
        if (!Encode(face.layer, layer))
            return false;
        out.Group(0, std::string_view("3DFACE"));
        out.Group(8, layer.bytes);
        for (int k = 0; k < 4; ++k) {
            // 3DFACE has four corners; k % 3 gives 0, 1, 2, 0, so the fourth repeats the first and
            // the face stays a triangle. Vertices beyond the third are not written.
            const CVertex& v = face.vertices[static_cast<size_t>(k % 3)];
            out.Group(10 + k, v.x);
            out.Group(20 + k, v.y);
            out.Group(30 + k, v.z);
        }
    }
    return true;
}

bool CDxfFile::WriteTexts(CDxfWriter& out) {
    std::string layer, text;
    for (const CDxfText& t : texts) {
        // Both texts are converted before the first group goes out, so no part of an entity is
        // written for a text that is refused.
        if (!Encode(t.layer, layer) || !Encode(t.name, text))
            return false;
        const double x = t.x + t.xOffset, y = t.y + t.yOffset;
        CDxfGroup::WriteString(out, 0, "TEXT");
        CDxfGroup::WriteString(out, 8, layer);
        CDxfGroup::WriteInt(out, 62, 0);
        CDxfGroup::WriteDouble(out, 10, x);
        CDxfGroup::WriteDouble(out, 20, y);
        CDxfGroup::WriteDouble(out, 30, t.z);
        CDxfGroup::WriteDouble(out, 40, t.height);
        CDxfGroup::WriteDouble(out, 41, 1.0);
        CDxfGroup::WriteString(out, 1, text);
        CDxfGroup::WriteInt(out, 72, t.horizontalAlignment);
        CDxfGroup::WriteInt(out, 73, t.verticalAlignment);
        // DXF places an aligned text by this second point and a plain one by the first. Both get
        // the shifted position, so the place holds for either: x 10 with offset 2 gives 12 twice.
        CDxfGroup::WriteDouble(out, 11, x);
        CDxfGroup::WriteDouble(out, 21, y);
        CDxfGroup::WriteDouble(out, 31, t.z);
    }
    return true;
}
