/*
 * Translates survey points to and from 256-byte records and keeps an open record file, its list of
 * free slots and its header in step. Open has to come first: it scans the records in chunks,
 * turning live ones into points and deleted ones into free numbers. An append then takes a free
 * number or the end of the file, while a delete marks the record and lists its number. SaveAs goes
 * another way: it writes the whole list to a sibling file and renames that over the target, with a
 * journal entry around the rename. Platform file exceptions become negative result codes in the
 * CSFile methods that touch the file.
 */
#include "exchange/survey_db/survey_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "exchange/survey_db/survey_db.h"
#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/base/time_stamp.h"

namespace {

namespace off {
// Each offset is the one before plus that field's width, so widening a field moves all that
// follow: 56 + 64 = 120, 120 + 64 = 184, 185 + 32 = 217. The value ends at byte 220, and bytes 221
// to 255 stay zero.
constexpr size_t kName = 0;
constexpr size_t kX = 32;
constexpr size_t kY = 40;
constexpr size_t kZ = 48;
constexpr size_t kText1 = 56;
constexpr size_t kText2 = 120;
constexpr size_t kState = 184;
constexpr size_t kCode = 185;
constexpr size_t kValue = 217;
}  // namespace off

// Shifts the bit pattern out lowest byte first, so the file is little-endian on any host: 1.0 is
// 0x3FF0000000000000 and is stored as six zero bytes, F0, 3F.
void PutDouble(uint8_t* p, double d) {
    uint64_t v;
    // Copying the bytes is the defined way to get at the bits; reading the double through an
    // integer pointer would break the aliasing rules.
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
double GetDouble(const uint8_t* p) {
    uint64_t v = 0;
    // The cast must come before the shift: a uint8_t alone is promoted to int, and shifting that
    // by 32 or more is undefined.
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// The code-page bytes of a text that fit a field of width bytes with its NUL, cut before a
// character that would not fit; a character the code page lacks becomes '?'.
void PutText(uint8_t* field, size_t width, const std::string& text) {
    // Converted before measuring because the width counts code-page bytes: "東京" takes 6 bytes in
    // UTF-8 but 4 in CP932.
    const std::string bytes =
        platform::ConvertEncoding(text, "UTF-8", platform::SystemCodePage().c_str());
    size_t end = 0;
    while (end < bytes.size()) {
        const size_t next = platform::NextCodePageChar(bytes, end);
        // One byte is kept for the NUL. In a field of 32, a two-byte character starting at byte 30
        // would end at 32, past the limit of 31, so the text stops at 30 instead of keeping half
        // of it.
        if (next > width - 1)
            break;
        end = next;
    }
    // No NUL is written here; the field must have been zeroed beforehand, as BuildSurveyRecord
    // does.
    std::memcpy(field, bytes.data(), end);
}

// The scan stops at width - 1 even without a NUL, so a damaged field cannot run on into its
// neighbour.
std::string GetText(const uint8_t* field, size_t width) {
    size_t n = 0;
    while (n < width - 1 && field[n] != 0)
        ++n;
    return platform::CodePageToUtf8(std::string(reinterpret_cast<const char*>(field), n));
}

// Records count from 1: record 1 starts at 32, record 2 at 288, record 3 at 544. The number must
// be at least 1, since 0 would wrap around in the unsigned product. Seek checks this for single
// records.
uint64_t RecordOffset(long number) {
    return kSurveyHeaderSize +
           static_cast<uint64_t>(kSurveyRecordSize) * static_cast<uint64_t>(number - 1);
}

bool IsErrno(const platform::FileException& e, int err) {
    return e.os_error() == err;
}

}  // namespace

void CSPoint::TruncateToWidths() {
    // Each limit is one below the field width, the same room PutText leaves for the NUL, so the
    // later encoding has nothing more to cut.
    name = platform::CutToCodePageLength(name, kSurveyNameWidth - 1);
    text1 = platform::CutToCodePageLength(text1, kSurveyTextWidth - 1);
    text2 = platform::CutToCodePageLength(text2, kSurveyTextWidth - 1);
    code = platform::CutToCodePageLength(code, kSurveyCodeWidth - 1);
}

void CSPoint::ToXYZ(CXYZ* out) const {
    out->name = name;
    out->x = x;
    out->y = y;
    out->z = z;
    out->layer = code;
    out->off = value;
}

// The state byte comes from the argument and point.state is ignored, which lets AppendRecord and
// SaveAs write a live record whatever the point says.
void BuildSurveyRecord(const CSPoint& point, uint8_t state, uint8_t* record) {
    // Zeroing first supplies the NUL after each text and gives the unused tail a fixed content
    // instead of stray stack bytes.
    std::memset(record, 0, kSurveyRecordSize);
    PutText(record + off::kName, kSurveyNameWidth, point.name);
    PutDouble(record + off::kX, point.x);
    PutDouble(record + off::kY, point.y);
    PutDouble(record + off::kZ, point.z);
    PutText(record + off::kText1, kSurveyTextWidth, point.text1);
    PutText(record + off::kText2, kSurveyTextWidth, point.text2);
    record[off::kState] = state;
    PutText(record + off::kCode, kSurveyCodeWidth, point.code);
    platform::PutLE32(record + off::kValue, static_cast<uint32_t>(point.value));
}

// Fills just what the record holds; position and recordNumber keep their -1 until Open sets them,
// because they follow from where the record lies.
CSPoint ParseSurveyRecord(const uint8_t* record) {
    CSPoint p;
    p.name = GetText(record + off::kName, kSurveyNameWidth);
    p.x = GetDouble(record + off::kX);
    p.y = GetDouble(record + off::kY);
    p.z = GetDouble(record + off::kZ);
    p.text1 = GetText(record + off::kText1, kSurveyTextWidth);
    p.text2 = GetText(record + off::kText2, kSurveyTextWidth);
    p.state = record[off::kState];
    p.code = GetText(record + off::kCode, kSurveyCodeWidth);
    p.value = static_cast<int32_t>(platform::GetLE32(record + off::kValue));
    return p;
}

// The signature starts at 0, the record size is at 16 and the header size at 20. Bytes 24 to 31
// stay zero until WriteStamps puts the date and time there.
void BuildSurveyHeader(uint8_t* header) {
    std::memset(header, 0, kSurveyHeaderSize);
    std::memcpy(header, kSurveySignature, std::strlen(kSurveySignature));
    platform::PutLE32(header + 16, kSurveyRecordSize);
    platform::PutLE32(header + 20, kSurveyHeaderSize);
}

// ---- disk -----------------------------------------------------------------------------

std::unique_ptr<platform::File> CSDBDisk::NewFile() {
    return std::make_unique<platform::File>();
}

void CSDBDisk::Rename(const std::string& from, const std::string& to) {
    try {
        platform::File::Rename(from, to);
    } catch (const platform::FileException& e) {
        // The work folder may lie on another file system than the database. Any other
        // failure names the database being put back, not the work file.
        if (!IsErrno(e, EXDEV))
            throw platform::FileException(e.cause(), to, e.os_error());
        platform::FileException error(platform::FileException::Cause::None, to);
        if (!platform::CopyFile(from, to, true, &error))
            throw error;
        // The source goes last, once the copy has succeeded; a failed copy throws above and leaves
        // it in place.
        platform::File::Remove(from);
    }
}

void CSDBDisk::Remove(const std::string& path) {
    platform::File::Remove(path);
}

bool CSDBDisk::Exists(const std::string& path) {
    return platform::PathExists(path);
}

CSDBDisk& CSDBDisk::Default() {
    // Built on the first call and alive until the program ends, so a CSFile can hold the plain
    // pointer without owning it.
    static CSDBDisk disk;
    return disk;
}

std::string DefaultSurveyWorkFolder() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // The XDG base directory rules ask for an absolute path, so a relative or empty value falls
    // through to HOME, and without HOME to the current directory.
    if (state && *state == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/state";
    }
    const std::string folder = base + "/Kestra/temp/";
    if (!platform::IsDirectory(folder)) {
        // The parents come from the helper, but the last folder is made by mkdir itself so that it
        // is created with mode 0700.
        platform::CreateDirectories(base + "/Kestra");
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

// ---- free list ------------------------------------------------------------------------

long CSDBFat::TakeFirst(bool peek) {
    if (numbers_.empty())
        return -1;
    const long first = numbers_.front();
    if (!peek)
        numbers_.erase(numbers_.begin());
    return first;
}

int CSDBFat::Add(unsigned number) {
    // A number listed twice would be handed out twice, and the second append would overwrite the
    // live record written by the first.
    if (Find(number) >= 0)
        return -1;
    numbers_.push_back(number);
    return 0;
}

void CSDBFat::Restore(unsigned number) {
    if (Find(number) < 0)
        numbers_.insert(numbers_.begin(), number);
}

int CSDBFat::Find(unsigned number) const {
    for (size_t i = 0; i < numbers_.size(); ++i)
        if (numbers_[i] == number)
            return static_cast<int>(i);
    return -1;
}

// ---- record file ----------------------------------------------------------------------

CSFile::CSFile(const CSDBPlace& place)
    : workFolder_(place.workFolder.empty() ? DefaultSurveyWorkFolder() : place.workFolder),
      disk_(place.disk ? place.disk : &CSDBDisk::Default()) {
    // WorkFile and DeletedWorkFile append the file name directly, so the separator has to be
    // there. The string is not empty at this point, because the default folder ends in '/'.
    if (workFolder_.back() != '/')
        workFolder_ += '/';
}

CSFile::~CSFile() {
    if (file_)
        file_->Abort();
}

bool CSFile::IsOpen() const {
    // Both checks are needed: file_ is null before Open, while after SaveAs has replaced the open
    // file it is still set but closed.
    return file_ && file_->IsOpen();
}

int CSFile::Fail(const platform::FileException& error, int code) {
    platform::ReportError(error);
    return code;
}

int CSFile::Open(std::vector<CSPoint>* points, bool mustExist, const std::string* path) {
    // A path must be given exactly when none is known yet. After a successful Open, path_ is set,
    // so calling again with a path gives -1 and without one gives -3 below.
    if (!points || (!path && path_.empty()) || (path && !path_.empty()))
        return -1;
    const std::string target = path ? *path : path_;
    if (file_ || fat_)
        return -3;
    try {
        file_ = disk_->NewFile();
        fat_ = std::make_unique<CSDBFat>();
    } catch (const std::bad_alloc&) {
        // Both members go back to null, or the check above would turn down the next attempt as
        // already open.
        file_.reset();
        fat_.reset();
        return -2;
    }
    // Undoes a half-finished Open so that the object can try again, and hands the code through so
    // that each refusal is a single return.
    auto refuse = [this](int code) {
        if (file_)
            file_->Abort();
        file_.reset();
        fat_.reset();
        return code;
    };
    namespace of = platform::open_flags;
    try {
        // A missing file is first made as a bare header and closed, then opened by the same path
        // as an existing one, so both pass the same checks.
        if (!disk_->Exists(target)) {
            if (mustExist)
                return refuse(-3);
            uint8_t header[kSurveyHeaderSize];
            BuildSurveyHeader(header);
            if (!file_->Open(target, of::kCreate | of::kReadWrite | of::kBinary))
                return refuse(-3);
            file_->Write(header, sizeof header);
            file_->Flush();
            file_->Close();
        }
        if (!file_->Open(target, of::kReadWrite | of::kBinary))
            return refuse(-3);
        points->clear();
        // Requiring a full header also protects the subtraction below: for a file shorter than 32
        // bytes the unsigned length would wrap to a huge value.
        if (file_->Read(header_, kSurveyHeaderSize) < kSurveyHeaderSize ||
            std::memcmp(header_, kSurveySignature, std::strlen(kSurveySignature)) != 0)
            return refuse(-3);
        const uint64_t length = file_->GetLength();
        // The records must fill the rest exactly: 800 bytes are 32 + 3 * 256 and give 3 records,
        // while 801 bytes are refused.
        if ((length - kSurveyHeaderSize) % kSurveyRecordSize != 0)
            return refuse(-3);
        records_ = static_cast<long>((length - kSurveyHeaderSize) / kSurveyRecordSize);

        points->reserve(static_cast<size_t>(records_) + 100);
        std::vector<uint8_t> buffer(static_cast<size_t>(kSurveyChunkRecords) * kSurveyRecordSize);
        for (long first = 1; first <= records_; first += kSurveyChunkRecords) {
            // The last chunk may be short: 5000 records are read as 1 to 4096 and then 4097 to
            // 5000, a count of 904.
            const long count = std::min<long>(kSurveyChunkRecords, records_ - first + 1);
            const size_t bytes = static_cast<size_t>(count) * kSurveyRecordSize;
            std::memset(buffer.data(), 0, bytes);
            file_->Seek(static_cast<int64_t>(RecordOffset(first)), platform::SeekFrom::Begin);
            if (file_->Read(buffer.data(), bytes) < bytes)
                return refuse(-3);  // the file shrank while it was read
            for (long k = 0; k < count; ++k) {
                const uint8_t* record = buffer.data() + static_cast<size_t>(k) * kSurveyRecordSize;
                const long number = first + k;
                // Byte 184 is off::kState. Just 'D' makes a slot free; a record with another state
                // byte is loaded as a point and keeps that byte.
                if (record[184] == kSurveyDeleted) {
                    fat_->Add(static_cast<unsigned>(number));
                    continue;
                }
                // Tested before the point is added, so 65535 live points still load and one more
                // refuses the file. Deleted records do not count towards the limit.
                if (points->size() >= static_cast<size_t>(kSurveyMaxPoints)) {
                    points->clear();
                    return refuse(-2);
                }
                CSPoint p = ParseSurveyRecord(record);
                // The two numbers drift apart after a deleted record: if record 1 is deleted, the
                // point in record 2 gets position 1 and recordNumber 2.
                p.recordNumber = static_cast<int>(number);
                p.position = static_cast<int>(points->size()) + 1;
                points->push_back(std::move(p));
            }
        }
        points->shrink_to_fit();
    } catch (const std::bad_alloc&) {
        points->clear();
        return refuse(-2);
    } catch (const platform::FileException& e) {
        points->clear();
        refuse(-3);
        return Fail(e, -3);
    }
    // Set only once all has been read, so that after a failed Open the caller may pass a path
    // again.
    path_ = target;
    return static_cast<int>(points->size());
}

// Callers must have checked IsOpen and must catch the file exceptions. The upper bound keeps a
// write from landing beyond the last record and leaving a gap.
int CSFile::Seek(int recordNumber) {
    if (recordNumber < 1 || recordNumber > records_)
        return -6;
    file_->Seek(static_cast<int64_t>(RecordOffset(recordNumber)), platform::SeekFrom::Begin);
    return 0;
}

int CSFile::WriteRecord(const CSPoint& point) {
    if (!IsOpen())
        return -4;
    uint8_t record[kSurveyRecordSize];
    // The point's own state is written, which is how DeleteRecord marks a record through this
    // method.
    BuildSurveyRecord(point, point.state, record);
    try {
        if (Seek(point.recordNumber) < 0)
            return -6;
        file_->Write(record, sizeof record);
        file_->Flush();
        written_ = 1;
    } catch (const platform::FileException& e) {
        return Fail(e, -3);
    }
    return point.recordNumber;
}

int CSFile::AppendRecord(CSPoint& point) {
    if (!IsOpen())
        return -4;
    uint8_t record[kSurveyRecordSize];
    BuildSurveyRecord(point, kSurveyLive, record);
    const long free = fat_->TakeFirst(false);
    uint64_t oldEnd = 0;
    try {
        if (free < 0) {
            // The end before the write is remembered so that a failed append can be cut back to
            // it.
            oldEnd = file_->SeekToEnd();
        } else if (Seek(static_cast<int>(free)) < 0) {
            return -6;
        }
        file_->Write(record, sizeof record);
        file_->Flush();
        written_ = 1;
        // The number follows from where the write ended, for a reused slot and an append alike:
        // after record 3 the position is 800, and (800 - 32) / 256 = 3.
        const long number =
            static_cast<long>((file_->GetPosition() - kSurveyHeaderSize) / kSurveyRecordSize);
        // A reused slot lies within the file, so its number must not lower the count.
        records_ = std::max(records_, number);
        point.recordNumber = static_cast<int>(number);
        point.state = kSurveyLive;
        return point.recordNumber;
    } catch (const platform::FileException& e) {
        // A torn record would leave a length no longer a whole number of records, which
        // Open refuses: the file is cut back to its old end, or a reused slot marked free.
        try {
            if (free >= 0) {
                BuildSurveyRecord(point, kSurveyDeleted, record);
                if (Seek(static_cast<int>(free)) == 0)
                    file_->Write(record, sizeof record);
            } else {
                file_->SetLength(oldEnd);
            }
        } catch (const platform::FileException&) {
            // The journal stays pending, so the next start repairs the file.
        }
        if (free >= 0)
            fat_->Restore(static_cast<unsigned>(free));
        point.recordNumber = -3;
        return Fail(e, -3);
    }
}

int CSFile::DeleteRecord(const CSPoint& point) {
    // Works on a copy, so the caller's point keeps its state even when the write fails.
    CSPoint deleted = point;
    deleted.state = kSurveyDeleted;
    const int result = WriteRecord(deleted);
    // The number becomes free only after the mark is in the file; freeing it earlier would let an
    // append overwrite a record that is still live.
    if (result == point.recordNumber && result > 0)
        fat_->Add(static_cast<unsigned>(result));
    return result;
}

int CSFile::WriteStamps(int date, int time) {
    if (!IsOpen())
        return -4;
    uint8_t stamps[8];
    platform::PutLE32(stamps, static_cast<uint32_t>(date));
    platform::PutLE32(stamps + 4, static_cast<uint32_t>(time));
    try {
        file_->Seek(24, platform::SeekFrom::Begin);
        file_->Write(stamps, sizeof stamps);
        file_->Flush();
    } catch (const platform::FileException& e) {
        return Fail(e, -3);
    }
    // The copy in memory follows the file only after the write succeeded. ReadStamps answers from
    // it, and SaveAs carries it into the new file.
    std::memcpy(header_ + 24, stamps, sizeof stamps);
    return 0;
}

int CSFile::ReadStamps(int* date, int* time) const {
    if (!IsOpen())
        return -4;
    *date = static_cast<int>(platform::GetLE32(header_ + 24));
    *time = static_cast<int>(platform::GetLE32(header_ + 28));
    return 0;
}

int CSFile::SaveAs(const std::vector<CSPoint>& points, const std::string* path) {
    std::string target;
    if (path) {
        // Saving over the own file is asked for by passing no path; naming that same path is
        // refused.
        if (!path_.empty() && *path == path_)
            return -8;
        target = *path;
    } else {
        if (path_.empty())
            return -9;
        target = path_;
    }
    // The new file is written beside the target with its permissions, flushed to disk and
    // renamed over it in one step: a failure or a crash leaves the old file or the new one.
    platform::SiblingFile side(target);
    if (side.path().empty())
        return -3;
    namespace of = platform::open_flags;
    std::unique_ptr<platform::File> out;
    try {
        out = disk_->NewFile();
        if (!out->OpenSide(side, of::kCreate | of::kWrite | of::kBinary))
            return -3;
    } catch (const std::bad_alloc&) {
        return -2;
    } catch (const platform::FileException&) {
        return -3;
    }
    try {
        static const uint8_t kEmpty[kSurveyHeaderSize] = {};
        // An all-zero header means that none was read from a file yet, so a fresh one is built
        // before writing.
        if (std::memcmp(header_, kEmpty, sizeof header_) == 0)
            BuildSurveyHeader(header_);
        out->Write(header_, sizeof header_);
        std::vector<uint8_t> chunk;
        chunk.reserve(static_cast<size_t>(kSurveyChunkRecords) * kSurveyRecordSize);
        for (size_t i = 0; i < points.size(); ++i) {
            const CSPoint& p = points[i];
            const size_t at = chunk.size();
            chunk.resize(at + kSurveyRecordSize);
            // The new file has no free slots: a point marked deleted is written as live, and
            // records are numbered by list order, so points from records 1 and 3 become records 1
            // and 2.
            BuildSurveyRecord(p, p.state == kSurveyDeleted ? kSurveyLive : p.state,
                              chunk.data() + at);
            // Writes when the buffer is full or the list ends, the latter for the short remainder.
            // Clearing keeps the capacity, and an empty list leaves just the header.
            if (chunk.size() == chunk.capacity() || i + 1 == points.size()) {
                out->Write(chunk.data(), chunk.size());
                chunk.clear();
            }
        }
        out->Flush();
        out->Close();

        const bool replacing = disk_->Exists(target);
        // Replacing the open file closes it: its record numbers no longer hold.
        if (replacing && IsOpen() && (target == path_ || platform::IsSameFile(target, path_))) {
            file_->Close();
            written_ = 0;
        }
        // The entry is begun before the rename and finished after it, so a stop in between leaves
        // it pending for the next start. A target that did not exist has nothing to replace and
        // gets no entry.
        if (replacing && journal_) {
            int date = 0, time = 0;
            SurveyStamps(platform::TimeMilliseconds(), &date, &time);
            journal_->Begin(kSurveyOpReplaceFile, target, date, time, "");
        }
        if (!side.Commit())
            throw platform::FileException(platform::FileException::CauseFromErrno(side.error()),
                                          target, side.error());
        if (replacing && journal_)
            journal_->SetState(1);
    } catch (const std::bad_alloc&) {
        out->Abort();
        return -2;
    } catch (const platform::FileException& e) {
        out->Abort();
        platform::ReportError(e);
        return -7;
    }
    return static_cast<int>(points.size());
}
