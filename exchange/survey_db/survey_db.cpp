/*
 * Keeps a table of survey points in memory in step with a record file, and brackets record changes
 * with journal entries so that an interrupted one can be finished at the next start. An add,
 * update or delete passes through Journaled, which writes the journal entry, stamps the database
 * file, writes the record and then marks the entry done; that order is what the repair relies on.
 * Constructing the database with the journal on looks for a pending entry, compares its stamps
 * with those of the file and redoes the change through the ordinary methods. The sorted orders of
 * the table are rebuilt lazily after points come or go.
 */
#include "exchange/survey_db/survey_db.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "platform/base/time_stamp.h"

namespace {

// The repair's texts, as the program shows them.
constexpr const char* kAskRepair = "前回の処理に失敗しています。修復しますか？";
constexpr const char* kNoRepairInfo = "修復情報が取得できません。修復に失敗しました。";
constexpr const char* kCannotRead = "ファイルが読めません。修復に失敗しました。";
constexpr const char* kNoMatch = "ファイルの一致が確認できません。修復に失敗しました。";
constexpr const char* kRepaired = "ファイルの修復が完了しました。";

// For coordinates of magnitude 4 and more this is less than half the gap between neighbouring
// doubles, so adding it changes nothing and the comparison becomes exact. It matters for small
// values.
constexpr double kSortTolerance = 2.220446049250313e-16;  // 2^-52
constexpr size_t kMaxPathLength = 259;

namespace log {
constexpr uint64_t kHeader = 0;
constexpr uint64_t kPoint = 256;
constexpr uint64_t kState = 512;
// Counts the closing zero, so a path gets 63 bytes; the field runs from 24 to 87 and the date
// follows at 88.
constexpr size_t kPathField = 64;
constexpr uint64_t kLongPath = kSurveyJournalSize;  // length, then the whole path
// Bounds what ReadEntry allocates when the stored length is damaged.
constexpr uint32_t kMaxLongPath = 4096;
}  // namespace log

// The longest start of a UTF-8 path that takes at most n bytes, in whole characters.
std::string CutPath(const std::string& path, size_t n) {
    size_t end = 0;
    while (end < path.size()) {
        // With n = 63 and a three-byte character at bytes 62 to 64, next is 65, so the cut falls
        // at 62 and no half character is kept.
        const size_t next = platform::NextChar(path, end);
        if (next > n)
            break;
        end = next;
    }
    return path.substr(0, end);
}

// Three-way comparison in which values within the tolerance count as equal. The sort and both
// searches share it, so they agree on what a tie is.
int Compare(double a, double b) {
    if (a < b - kSortTolerance)
        return -1;
    if (a > b + kSortTolerance)
        return 1;
    return 0;
}

// The width includes a closing zero, so the encoded text must be at least one byte shorter. Text
// the code page cannot hold does not fit either.
bool Fits(const std::string& text, size_t width) {
    std::string bytes;
    return platform::TryEncodeCodePage(text, bytes) && bytes.size() < width;
}

// An append cut short leaves part of a record at the end, which no reader accepts. When the
// file is the database the journal speaks of (its stamps were written just before the
// append), that part is the record being added, which the redo writes again.
void TrimTornAppend(CSDBDisk& disk, const std::string& path, int date, int time) {
    try {
        std::unique_ptr<platform::File> f = disk.NewFile();
        if (!f->Open(path, platform::open_flags::kReadWrite | platform::open_flags::kBinary))
            return;
        uint8_t header[kSurveyHeaderSize];
        const uint64_t length = f->GetLength();
        // With a 32-byte header and 256-byte records, a length of 388 leaves 356 % 256 = 100 bytes
        // of a torn record, and the file is cut back to 288.
        const uint64_t part =
            length < kSurveyHeaderSize ? 0 : (length - kSurveyHeaderSize) % kSurveyRecordSize;
        // Signature and both stamps must agree before anything is cut; a file that merely has an
        // odd length is left as it is.
        if (part != 0 && f->Read(header, sizeof header) == sizeof header &&
            std::memcmp(header, kSurveySignature, std::strlen(kSurveySignature)) == 0 &&
            static_cast<int>(platform::GetLE32(header + 24)) == date &&
            static_cast<int>(platform::GetLE32(header + 28)) == time)
            f->SetLength(length - part);
        f->Close();
    } catch (const platform::FileException& e) {
        platform::ReportError(e);
    }
}

}  // namespace

// Months count as 31 days, so different days get different, rising numbers. For 90061007 ms, which
// is 2 January 1970 01:01:01.007, the date is (1 + 12 * 1970) * 31 + 2 = 732873 and the time
// 3661007.
void SurveyStamps(int64_t milliseconds, int* date, int* time) {
    const time_t seconds = static_cast<time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const int year = utc.tm_year + 1900;
    const int month = utc.tm_mon + 1;
    *date = (month + 12 * year) * 31 + utc.tm_mday;
    *time = ((utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec) * 1000) +
            static_cast<int>(milliseconds % 1000);
}

// ---- journal --------------------------------------------------------------------------

CSDBLog::CSDBLog(bool on, const CSDBPlace& place)
    : disk_(place.disk ? place.disk : &CSDBDisk::Default()) {
    // With on_ left false, the writing methods return 0 without touching a file, so callers may
    // use the journal without asking whether it is on.
    if (!on)
        return;
    std::string folder = place.workFolder.empty() ? DefaultSurveyWorkFolder() : place.workFolder;
    if (folder.back() != '/')
        folder += '/';
    path_ = folder + "SDB.log";
    namespace of = platform::open_flags;
    try {
        file_ = disk_->NewFile();
        platform::FileException error(platform::FileException::Cause::None, path_);
        // Opening without truncation matters: the entry left by the previous run is what IsPending
        // has to find.
        if (!file_->Open(path_, of::kCreate | of::kNoTruncate | of::kReadWrite | of::kBinary,
                         &error)) {
            platform::ReportError(error);
            file_.reset();
            return;
        }
        // Gives a new or short journal room for its three blocks. Whether they hold an entry is
        // decided by the signature, not by the length.
        if (file_->GetLength() < kSurveyJournalSize)
            file_->SetLength(kSurveyJournalSize);
        // Set last, so a journal that could not be opened or sized stays off and the database
        // works without one.
        on_ = true;
    } catch (const platform::FileException& e) {
        platform::ReportError(e);
        file_.reset();
    }
}

CSDBLog::~CSDBLog() {
    // WriteAt flushed the blocks as they were written, so there is nothing left to write out here.
    if (file_)
        file_->Abort();
}

// Flushing after each block sends the blocks out in the order of the calls, on which the meaning
// of the state block depends.
int CSDBLog::WriteAt(uint64_t offset, const void* bytes, size_t count) {
    if (!on_)
        return 0;
    try {
        file_->Seek(static_cast<int64_t>(offset), platform::SeekFrom::Begin);
        file_->Write(bytes, count);
        file_->Flush();
    } catch (const platform::FileException& e) {
        platform::ReportError(e);
        return -3;
    }
    return 0;
}

// Starts an entry; WritePoint must follow before the database is touched. The key name is the name
// before an update and is empty for an add or delete, where the point block already identifies the
// record.
int CSDBLog::Begin(int operation, const std::string& databasePath, int date, int time,
                   const std::string& keyName) {
    if (!on_)
        return 0;
    // The state goes first, so the entry counts as pending from its first byte until SetState(1).
    if (SetState(0) < 0)
        return -3;
    uint8_t header[256] = {};
    std::memcpy(header, kSurveyJournalSignature, std::strlen(kSurveyJournalSignature));
    // IsPending and ReadEntry refuse a header with another value here.
    platform::PutLE32(header + 16, 1);
    platform::PutLE32(header + 20, static_cast<uint32_t>(operation));
    // One byte less than the field, so that the zeroed header leaves a zero after the path.
    const std::string field = CutPath(databasePath, log::kPathField - 1);
    std::memcpy(header + 24, field.data(), field.size());
    platform::PutLE32(header + 88, static_cast<uint32_t>(date));
    platform::PutLE32(header + 92, static_cast<uint32_t>(time));
    // The name is encoded by building a whole record and copying its first field, so ReadEntry can
    // decode it with the record parser.
    uint8_t key[kSurveyNameWidth] = {};
    CSPoint named;
    named.name = keyName;
    uint8_t record[kSurveyRecordSize];
    BuildSurveyRecord(named, 0, record);
    std::memcpy(key, record, sizeof key);  // the name field of a record
    std::memcpy(header + 96, key, sizeof key);
    if (WriteAt(log::kHeader, header, sizeof header) < 0)
        return -3;
    // A path the header cannot hold is kept whole behind the three blocks.
    try {
        // A path of 100 bytes puts its first 63 bytes or slightly fewer in the header, the number
        // 100 at offset 768 and the whole path from 772.
        if (field.size() < databasePath.size()) {
            std::string tail(4, '\0');
            platform::PutLE32(reinterpret_cast<uint8_t*>(tail.data()),
                              static_cast<uint32_t>(databasePath.size()));
            tail += databasePath;
            if (WriteAt(log::kLongPath, tail.data(), tail.size()) < 0)
                return -3;
        } else if (file_->GetLength() > kSurveyJournalSize) {
            // Drops the long path of an earlier entry. If it began with the present short path,
            // ReadEntry would otherwise take it for the full form of this one.
            file_->SetLength(kSurveyJournalSize);
        }
    } catch (const platform::FileException& e) {
        platform::ReportError(e);
        return -3;
    }
    return 0;
}

int CSDBLog::WritePoint(const CSPoint& point) {
    uint8_t record[kSurveyRecordSize];
    BuildSurveyRecord(point, point.state, record);
    return WriteAt(log::kPoint, record, sizeof record);
}

// State 0 opens an entry and 1 finishes it.
int CSDBLog::SetState(int state) {
    uint8_t block[4];
    platform::PutLE32(block, static_cast<uint32_t>(state));
    return WriteAt(log::kState, block, sizeof block);
}

// Read errors and short reads count as nothing pending, so a damaged journal does not stop the
// database from being constructed.
int CSDBLog::IsPending() {
    if (!on_)
        return 0;
    try {
        uint8_t header[24];
        uint8_t state[4];
        file_->Seek(log::kHeader, platform::SeekFrom::Begin);
        if (file_->Read(header, sizeof header) < sizeof header)
            return 0;
        // Comparing one byte more than the text includes its closing zero, so a longer signature
        // with the same beginning does not match.
        if (std::memcmp(header, kSurveyJournalSignature,
                        std::strlen(kSurveyJournalSignature) + 1) != 0 ||
            platform::GetLE32(header + 16) != 1)
            return 0;
        file_->Seek(log::kState, platform::SeekFrom::Begin);
        if (file_->Read(state, sizeof state) < sizeof state)
            return 0;
        // Any value other than 1 means unfinished, which also covers a state block that was
        // written in part.
        return platform::GetLE32(state) != 1 ? 1 : 0;
    } catch (const platform::FileException&) {
        return 0;
    }
}

int CSDBLog::ReadEntry(std::string* databasePath, int* operation, int* date, int* time,
                       std::string* keyName, CSPoint* point) {
    if (!on_)
        return -1;
    try {
        // Header and point block; the state has been judged by IsPending.
        uint8_t blocks[512];
        file_->Seek(0, platform::SeekFrom::Begin);
        if (file_->Read(blocks, sizeof blocks) < sizeof blocks)
            return -2;
        if (std::memcmp(blocks, kSurveyJournalSignature,
                        std::strlen(kSurveyJournalSignature) + 1) != 0 ||
            platform::GetLE32(blocks + 16) != 1)
            return -1;
        size_t n = 0;
        // The bound keeps a field without a closing zero from running on into the stamps.
        while (n < log::kPathField - 1 && blocks[24 + n] != 0)
            ++n;
        std::string path(reinterpret_cast<const char*>(blocks + 24), n);
        // The whole path, when one was kept behind the blocks and begins with the field.
        uint8_t length[4];
        file_->Seek(static_cast<int64_t>(log::kLongPath), platform::SeekFrom::Begin);
        if (file_->Read(length, 4) == 4) {
            const uint32_t size = platform::GetLE32(length);
            // The longer path replaces the field only if its length is plausible, it can be read
            // completely and it starts with the field. Otherwise the field stands as the path.
            if (size > path.size() && size <= log::kMaxLongPath) {
                std::string whole(size, '\0');
                if (file_->Read(whole.data(), size) == size &&
                    whole.compare(0, path.size(), path) == 0)
                    path = whole;
            }
        }
        *databasePath = path;
        *operation = static_cast<int>(platform::GetLE32(blocks + 20));
        *date = static_cast<int>(platform::GetLE32(blocks + 88));
        *time = static_cast<int>(platform::GetLE32(blocks + 92));
        // Reverses what Begin did: the name is set into an otherwise zero record and decoded by
        // the record parser.
        uint8_t record[kSurveyRecordSize] = {};
        std::memcpy(record, blocks + 96, kSurveyNameWidth);
        *keyName = ParseSurveyRecord(record).name;
        *point = ParseSurveyRecord(blocks + 256);
    } catch (const platform::FileException&) {
        return -2;
    }
    return 0;
}

// ---- point table ----------------------------------------------------------------------

bool CSProjection::Insert(const CSPoint& point) {
    if (points_.size() >= static_cast<size_t>(kSurveyMaxPoints))
        return false;
    points_.push_back(point);
    // Taken after the append, so the first point gets position 1. The append may move the vector's
    // storage, so references into Points() do not outlive it.
    points_.back().position = static_cast<int>(points_.size());
    sorted_ = false;
    return true;
}

// The index must lie inside the table. Removing index 1 of four points turns the old positions 3
// and 4 into 2 and 3.
void CSProjection::Remove(size_t index) {
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t i = index; i < points_.size(); ++i)
        points_[i].position = static_cast<int>(i) + 1;
    sorted_ = false;
}

// Undoes Remove when DeletePoint could not change the file. Numbering starts at the index itself,
// so the returned point gets its position anew.
void CSProjection::Reinsert(size_t index, const CSPoint& point) {
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), point);
    for (size_t i = index; i < points_.size(); ++i)
        points_[i].position = static_cast<int>(i) + 1;
    sorted_ = false;
}

double CSProjection::Coordinate(size_t index, int axis) const {
    const CSPoint& p = points_[index];
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Builds two inverse arrays per axis. For x = 5, 9, 2 the sorted order is point 3, 1, 2, so
// position_ is {3, 1, 2} and rank_ is {2, 3, 1}. Table positions are stored as 16-bit numbers,
// which limits how many points the arrays can describe.
int CSProjection::BuildProjections() {
    try {
        const size_t n = points_.size();
        std::vector<std::pair<double, uint16_t>> keys(n);
        for (int axis = 0; axis < 3; ++axis) {
            for (size_t i = 0; i < n; ++i)
                keys[i] = {Coordinate(i, axis), static_cast<uint16_t>(i + 1)};
            // A stable sort keeps points with equal coordinates in table order, so results are
            // repeatable.
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                return Compare(a.first, b.first) < 0;
            });
            position_[axis].resize(n);
            rank_[axis].resize(n);
            for (size_t k = 0; k < n; ++k) {
                position_[axis][k] = keys[k].second;
                rank_[axis][keys[k].second - 1] = static_cast<uint16_t>(k + 1);
            }
        }
    } catch (const std::bad_alloc&) {
        // Some axes may already be rebuilt and others not, so none of the arrays may be used until
        // a later build succeeds.
        sorted_ = false;
        return -2;
    }
    sorted_ = true;
    return 0;
}

// Insert, Remove and Reinsert just clear the flag; the sort is paid for by the next query.
// UpdatePoint need not clear it, because it leaves the coordinates alone.
bool CSProjection::Ready() {
    return sorted_ || BuildProjections() == 0;
}

// Scans from the front and compares whole names exactly. Found positions start at 1, so callers
// test for a result above or below 0.
int CSProjection::FindByName(const std::string& name) const {
    if (points_.empty())
        return -2;
    if (platform::CodePageLength(name) > kSurveyNameWidth - 1)
        return -1;
    for (size_t i = 0; i < points_.size(); ++i)
        if (points_[i].name.size() == name.size() && points_[i].name == name)
            return static_cast<int>(i) + 1;
    return -1;
}

const std::vector<uint16_t>& CSProjection::PositionArray(int axis) {
    Ready();
    // A reference has to be returned, so a bad axis is clamped instead of refused: -1 gives X and
    // 7 gives Z. The next rebuild rewrites the array behind the reference.
    return position_[std::clamp(axis, 0, 2)];
}

const std::vector<uint16_t>& CSProjection::RankArray(int axis) {
    Ready();
    return rank_[std::clamp(axis, 0, 2)];
}

int CSProjection::GetSortedPoint(int axis, int position) {
    // Ready comes last, so a refused request does not cause a sort.
    if (axis < 0 || axis > 2 || position < 0 || position >= GetCount() || !Ready())
        return -1;
    return position_[axis][static_cast<size_t>(position)] - 1;
}

// The inverse of GetSortedPoint: it takes a table index and tells where that point stands along
// the axis.
int CSProjection::GetSortedPosition(int axis, int point) {
    if (axis < 0 || axis > 2 || point < 0 || point >= GetCount() || !Ready())
        return -1;
    return rank_[axis][static_cast<size_t>(point)] - 1;
}

double CSProjection::GetSortedValue(int axis, int position) {
    const int point = GetSortedPoint(axis, position);
    if (point < 0)
        return -1;
    return Coordinate(static_cast<size_t>(point), axis);
}

// With sorted coordinates 2, 5, 5, 9, searching 5 gives 2 in direction 0 and 1 in direction 1;
// searching 6 gives 2 and 3. Below 2 direction 0 finds nothing, and above 9 direction 1 finds
// nothing.
int CSProjection::SearchSorted(int axis, int direction, double coordinate) {
    if (axis < 0 || axis > 2)
        return -1;
    if (points_.empty())
        return -2;
    if (!Ready())
        return -1;
    const auto& order = position_[axis];
    // The order array holds 1-based table positions, hence the subtraction.
    auto value = [&](size_t k) { return Coordinate(order[k] - 1u, axis); };
    const size_t n = order.size();
    size_t lo = 0, hi = n;
    if (direction == 0) {
        // The first position whose coordinate is above c; the one before it is the answer.
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (Compare(value(mid), coordinate) > 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        // lo is 0 when even the smallest coordinate lies above the one searched.
        return lo == 0 ? -1 : static_cast<int>(lo - 1);
    }
    // The first position whose coordinate is not below c.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (Compare(value(mid), coordinate) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == n ? -1 : static_cast<int>(lo);
}

// ---- database -------------------------------------------------------------------------

CSurveyDB::CSurveyDB(int mode, bool journalOn, const CSDBPlace& place)
    : mode_(mode), place_(place) {
    // The journal and the database both keep the plain disk pointer of the place, so that disk
    // must outlive this object. A repair runs to its end here, before the caller can open a
    // database.
    journal_ = std::make_unique<CSDBLog>(journalOn, place_);
    if (journal_->IsOn() && journal_->IsPending())
        repair_ = Repair();
}

CSurveyDB::~CSurveyDB() {
    // Nothing is saved here: point changes reach the file when they are made, and a full save
    // needs Save or Close(true).
    if (IsOpen())
        Discard();
}

void CSurveyDB::Discard() {
    // The record file was opened on the table's vector, so it goes before the table.
    file_.reset();
    table_.reset();
    state_ = 0;
}

int CSurveyDB::Open(const std::string& path, bool mustExist) {
    if (path.empty() || path.size() > kMaxPathLength)
        return -1;
    // A rejected path leaves the present database open, but from here on it is gone even if the
    // new one fails to open.
    Discard();
    try {
        file_ = std::make_unique<CSFile>(place_);
        table_ = std::make_unique<CSProjection>(mode_);
    } catch (const std::bad_alloc&) {
        Discard();
        return -2;
    }
    file_->SetJournal(journal_->IsOn() ? journal_.get() : nullptr);
    state_ = 1;
    path_ = path;
    const int read = file_->Open(&table_->Points(), mustExist, &path_);
    if (read < 0) {
        Discard();
        return read;
    }
    // The projections are then built by the first query that needs them.
    if (mode_ == 1)
        return read;
    const int built = table_->BuildProjections();
    if (built < 0) {
        Discard();
        return built;
    }
    return 0;
}

int CSurveyDB::GetCount() const {
    return IsOpen() ? table_->GetCount() : -3;
}

int CSurveyDB::GetPoint(int index, CSPoint* out) const {
    if (!IsOpen())
        return -3;
    if (index < 0 || index >= table_->GetCount())
        return -1;
    *out = table_->Points()[static_cast<size_t>(index)];
    return 0;
}

void CSurveyDB::NextStamps(int* date, int* time) const {
    SurveyStamps(platform::TimeMilliseconds(), date, time);
    // Two changes within one millisecond must still tell their files apart.
    int fileDate = 0, fileTime = 0;
    if (file_ && file_->ReadStamps(&fileDate, &fileTime) == 0 && fileDate == *date &&
        fileTime == *time)
        ++*time;
}

template <typename Write>
int CSurveyDB::Journaled(int operation, const CSPoint& point, const std::string& keyName,
                         Write write) {
    // Entry, stamps, record, state 1, in that order. A crash before the stamps leaves a file that
    // does not match the entry, and the repair rightly leaves its records alone; a crash after
    // them leaves a match, and the change is redone.
    int date = 0, time = 0;
    NextStamps(&date, &time);
    if (journal_->IsOn()) {
        if (journal_->Begin(operation, path_, date, time, keyName) < 0 ||
            journal_->WritePoint(point) < 0)
            return -3;
    }
    const int stamped = file_->WriteStamps(date, time);
    if (stamped < 0) {
        // No record has been written yet, so there is nothing to redo and the entry is closed.
        if (journal_->IsOn())
            journal_->SetState(1);
        return stamped;
    }
    const int result = write();
    // A write that failed part way (-3, a file error) may have left the file changed: the
    // journal stays pending so that the next start puts it right.
    if (journal_->IsOn() && result != -3)
        journal_->SetState(1);
    return result;
}

int CSurveyDB::AddPoint(const CSPoint& point) {
    if (!IsOpen())
        return -3;
    if (!file_)
        return -2;
    CSPoint p = point;
    // Truncating before the search compares names as they will be stored: two names that differ
    // only beyond the field width count as the same.
    p.TruncateToWidths();
    if (table_->GetCount() > 0 && table_->FindByName(p.name) > 0)
        return -5;
    if (table_->GetCount() >= kSurveyMaxPoints)
        return -1;
    // The journal entry and the record both carry this number, and Insert later gives the table's
    // copy the same one.
    p.position = table_->GetCount() + 1;
    const int written = Journaled(kSurveyOpAdd, p, "", [&] { return file_->AppendRecord(p); });
    // The table grows after the record is in the file, so a failed write needs no undoing here.
    if (written < 0)
        return -4;
    const int before = table_->GetCount();
    if (!table_->Insert(p) || table_->GetCount() != before + 1)
        return -1;
    return table_->GetCount();
}

int CSurveyDB::UpdatePoint(const std::string& name, const std::optional<std::string>& newName,
                           const std::optional<std::string>& text1,
                           const std::optional<std::string>& text2,
                           const std::optional<std::string>& code,
                           const std::optional<int32_t>& value) {
    if (!IsOpen())
        return -3;
    // Texts are refused rather than cut, and before anything changes, so a bad one leaves both
    // table and file as they were.
    if ((newName && !Fits(*newName, kSurveyNameWidth)) ||
        (text1 && !Fits(*text1, kSurveyTextWidth)) || (text2 && !Fits(*text2, kSurveyTextWidth)) ||
        (code && !Fits(*code, kSurveyCodeWidth)))
        return -1;
    if (table_->GetCount() == 0)
        return -2;
    const int position = table_->FindByName(name);
    if (position < 0)
        return -1;
    // A point's own present name is refused as well, since the search finds the point itself; pass
    // no new name to keep it.
    if (newName && table_->FindByName(*newName) > 0)
        return -3;
    // The table is edited in place, so the old copy is needed to take the change back if the file
    // refuses it.
    CSPoint& p = table_->Points()[static_cast<size_t>(position - 1)];
    const CSPoint old = p;
    if (newName)
        p.name = *newName;
    if (text1)
        p.text1 = *text1;
    if (text2)
        p.text2 = *text2;
    if (code)
        p.code = *code;
    if (value)
        p.value = *value;
    const CSPoint changed = p;
    const int result =
        Journaled(kSurveyOpUpdate, changed, name, [&] { return file_->WriteRecord(changed); });
    if (result < 0) {
        // A write that failed part way is undone with the old record; should that fail too,
        // the pending journal repairs the file at the next start.
        if (result == -3)
            file_->WriteRecord(old);
        table_->Points()[static_cast<size_t>(position - 1)] = old;
    }
    return result;
}

int CSurveyDB::DeletePoint(const std::string& name) {
    if (!IsOpen())
        return -3;
    if (!table_ || table_->GetCount() == 0)
        return -2;
    const int position = table_->FindByName(name);
    if (position < 0)
        return -1;
    const size_t index = static_cast<size_t>(position - 1);
    // Copied before the removal because the journal, the file and a possible Reinsert all need the
    // record with its old position.
    const CSPoint removed = table_->Points()[index];
    const int before = table_->GetCount();
    table_->Remove(index);
    if (table_->GetCount() != before - 1)
        return -4;
    const int result =
        Journaled(kSurveyOpDelete, removed, "", [&] { return file_->DeleteRecord(removed); });
    if (result < 0) {
        if (result == -3)
            file_->WriteRecord(removed);  // the record as it was, should the write be torn
        table_->Reinsert(index, removed);
    }
    return result;
}

int CSurveyDB::Save(const std::string* path) {
    if (!IsOpen())
        return -3;
    if (!file_)
        return -2;
    return file_->SaveAs(table_->Points(), path);
}

int CSurveyDB::Close(bool save) {
    if (!IsOpen())
        return -3;
    int result = 0;
    if (save) {
        result = Save();
        // Returns before Discard, so the points stay in memory and the caller can try again.
        if (result < 0)
            return result;
    }
    Discard();
    return result;
}

// Expects the matched database to be open. Changes go through the journal again with new stamps,
// so a crash during the repair leaves an entry that can itself be repaired. Finding the change
// already made counts as success for an add or delete.
int CSurveyDB::Redo(int operation, const std::string& keyName, const CSPoint& point) {
    switch (operation) {
        case kSurveyOpAdd: {
            const int r = AddPoint(point);
            // Already in the file: the change was made before the journal was finished.
            if (r == -5) {
                // AddPoint returned before it reached Journaled, so the entry has to be closed
                // here.
                journal_->SetState(1);
                return 0;
            }
            return r;
        }
        case kSurveyOpUpdate: {
            // For a rename from A to B, finding A means the record was not yet changed and the
            // update runs as usual; finding just B means it was at least partly written.
            const int at = table_->FindByName(keyName);
            if (at < 0) {
                // The record was written before the crash, perhaps only in part: write
                // the whole of it again under its new name.
                const int done = table_->FindByName(point.name);
                // With neither name in the table there is no record to finish, and the entry is
                // closed so that it is not offered again.
                if (done < 0) {
                    journal_->SetState(1);
                    return -1;
                }
                // Name and coordinates stay as read: the name has just matched, and an update does
                // not alter coordinates.
                CSPoint& p = table_->Points()[static_cast<size_t>(done - 1)];
                p.text1 = point.text1;
                p.text2 = point.text2;
                p.code = point.code;
                p.value = point.value;
                const CSPoint changed = p;
                return Journaled(kSurveyOpUpdate, changed, keyName,
                                 [&] { return file_->WriteRecord(changed); });
            }
            // UpdatePoint would refuse an unchanged name as already in use, so it is passed only
            // when it differs.
            const std::optional<std::string> newName =
                point.name != keyName ? std::optional<std::string>(point.name) : std::nullopt;
            return UpdatePoint(keyName, newName, point.text1, point.text2, point.code, point.value);
        }
        case kSurveyOpDelete: {
            const int r = DeletePoint(point.name);
            if (r == -1 || r == -2) {  // deleted already
                journal_->SetState(1);
                return 0;
            }
            return r;
        }
        default:
            return -4;
    }
}

// Runs from the constructor. A file replacement is finished by moving files, the other operations
// by reopening the database and redoing the change.
int CSurveyDB::Repair() {
    using platform::PromptButtons;
    using platform::PromptIcon;
    if (platform::ShowMessage(kAskRepair, {}, PromptButtons::YesNo, PromptIcon::Question) !=
        platform::PromptAnswer::Yes) {
        // Declining closes the entry, so the question does not come back at the next start and the
        // database stays as it is.
        journal_->SetState(1);
        return 0;
    }
    std::string path, keyName;
    int operation = 0, date = 0, time = 0;
    CSPoint point;
    if (journal_->ReadEntry(&path, &operation, &date, &time, &keyName, &point) < 0 ||
        operation < kSurveyOpAdd || operation > kSurveyOpReplaceFile) {
        platform::ShowMessage(kNoRepairInfo, {}, PromptButtons::Ok, PromptIcon::Error);
        journal_->SetState(1);
        return -6;
    }
    CSDBDisk& disk = place_.disk ? *place_.disk : CSDBDisk::Default();
    int result = 0;
    if (operation == kSurveyOpReplaceFile) {
        // Not opened; it just supplies the work file names for this place.
        CSFile names(place_);
        try {
            // If the database is in its place, no move is needed. If not, the work file is
            // preferred to the deleted one, which is then removed; with neither of them left the
            // result is -4.
            if (!disk.Exists(path)) {
                if (disk.Exists(names.WorkFile())) {
                    disk.Rename(names.WorkFile(), path);
                    if (disk.Exists(names.DeletedWorkFile()))
                        disk.Remove(names.DeletedWorkFile());
                } else if (disk.Exists(names.DeletedWorkFile())) {
                    disk.Rename(names.DeletedWorkFile(), path);
                } else {
                    result = -4;
                }
            }
        } catch (const platform::FileException& e) {
            // The work file still holds the database: the journal stays pending, so that the
            // next start repairs it once the disk allows, and nothing is called repaired.
            platform::ReportError(e);
            return -4;
        }
        journal_->SetState(1);
    } else {
        // Must come before Open, which would reject a file with part of a record at its end.
        if (operation == kSurveyOpAdd)
            TrimTornAppend(disk, path, date, time);
        int fileDate = 0, fileTime = 0;
        if (Open(path, true) < 0) {
            platform::ShowMessage(kCannotRead, {}, PromptButtons::Ok, PromptIcon::Error);
            journal_->SetState(1);
            return -4;
        }
        if (file_->ReadStamps(&fileDate, &fileTime) < 0) {
            platform::ShowMessage(kNoRepairInfo, {}, PromptButtons::Ok, PromptIcon::Error);
            journal_->SetState(1);
            Discard();
            return -4;
        }
        // Different stamps mean that the change had not reached the file or that the file was
        // changed since, so the entry must not be applied to it.
        if (fileDate != date || fileTime != time) {
            platform::ShowMessage(kNoMatch, {}, PromptButtons::Ok, PromptIcon::Error);
            journal_->SetState(1);
            Discard();
            return -4;
        }
        result = Redo(operation, keyName, point) < 0 ? -4 : 0;
    }
    platform::ShowMessage(kRepaired, {}, PromptButtons::Ok, PromptIcon::Information);
    // The repair does not leave its database open; the caller starts with a closed one and opens
    // what it needs.
    if (IsOpen())
        Discard();
    return result;
}
