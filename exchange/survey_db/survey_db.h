// Access to a survey database: the point table with its sorted projections, the journal
// that records each change before it is made, and the repair of a change that a crash
// left unfinished. Results are 0 or a count on success and negative codes on failure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/survey_db/survey_file.h"

// Journal operations.
inline constexpr int kSurveyOpAdd = 1;
inline constexpr int kSurveyOpUpdate = 2;
inline constexpr int kSurveyOpDelete = 3;
inline constexpr int kSurveyOpReplaceFile = 4;

inline constexpr int kSurveyJournalSize = 768;
inline constexpr const char* kSurveyJournalSignature = "SDBLOG_VER01";

// Stamps of a moment in milliseconds since 1970 (UTC): date (month + 12 year) 31 + day, time
// of day in milliseconds.
void SurveyStamps(int64_t milliseconds, int* date, int* time);

// The journal "SDB.log" of the work folder: three 256-byte blocks (header, point, state).
// A database path longer than the header's 63 bytes is kept whole after the blocks.
class CSDBLog {
public:
    // Opens the journal (created when missing) when on; off touches no file.
    CSDBLog(bool on, const CSDBPlace& place = {});
    ~CSDBLog();
    CSDBLog(const CSDBLog&) = delete;
    CSDBLog& operator=(const CSDBLog&) = delete;

    bool IsOn() const { return on_; }
    // Writes state 0, then the header. 0; -3 file error (shown).
    int Begin(int operation, const std::string& databasePath, int date, int time,
              const std::string& keyName);
    int WritePoint(const CSPoint& point);
    int SetState(int state);
    // Nonzero when on, the header is valid and the state is not 1.
    int IsPending();
    // 0; negative when the header is invalid or a block cannot be read.
    int ReadEntry(std::string* databasePath, int* operation, int* date, int* time,
                  std::string* keyName, CSPoint* point);
    const std::string& GetPath() const { return path_; }

private:
    int WriteAt(uint64_t offset, const void* bytes, size_t count);

    std::unique_ptr<platform::File> file_;
    std::string path_;
    bool on_ = false;
    CSDBDisk* disk_;
};

// The point table and its sorted projections along X, Y and Z.
class CSProjection {
public:
    explicit CSProjection(int mode) : mode_(mode) { points_.reserve(100); }

    int GetMode() const { return mode_; }
    std::vector<CSPoint>& Points() { return points_; }
    const std::vector<CSPoint>& Points() const { return points_; }
    int GetCount() const { return static_cast<int>(points_.size()); }
    // Appends; the point's position becomes its 1-based place. False when the table is full.
    bool Insert(const CSPoint& point);
    // Removes the point at a 0-based index and renumbers the ones after it.
    void Remove(size_t index);
    // Puts a removed point back at its 0-based index.
    void Reinsert(size_t index, const CSPoint& point);
    // Re-sorts; 0, -2 out of memory.
    int BuildProjections();
    // 1-based position of the name; -1 not found or longer than 31 bytes; -2 empty table.
    int FindByName(const std::string& name) const;

    // 0-based in and out; -1 for an axis outside 0..2 or a position outside the table.
    int GetSortedPoint(int axis, int position);
    int GetSortedPosition(int axis, int point);
    double GetSortedValue(int axis, int position);
    // The last sorted position whose coordinate is not above c (direction 0) or the first
    // whose coordinate is not below it (direction 1), with tolerance 2^-52; -1 when c lies
    // outside the axis on the searched side; -2 for an empty table.
    int SearchSorted(int axis, int direction, double coordinate);

    // Sorted position k -> 1-based table position; 1-based table position - 1 -> 1-based
    // sorted position.
    const std::vector<uint16_t>& PositionArray(int axis);
    const std::vector<uint16_t>& RankArray(int axis);

private:
    bool Ready();
    double Coordinate(size_t index, int axis) const;

    std::vector<CSPoint> points_;
    int mode_;
    std::vector<uint16_t> position_[3];
    std::vector<uint16_t> rank_[3];
    bool sorted_ = false;  // the arrays match the table
};

class CSurveyDB {
public:
    // mode 1 builds no projections at opening. With the journal on, an unfinished change it
    // records is offered for repair (a question through the prompt service).
    CSurveyDB(int mode, bool journalOn, const CSDBPlace& place = {});
    ~CSurveyDB();
    CSurveyDB(const CSurveyDB&) = delete;
    CSurveyDB& operator=(const CSurveyDB&) = delete;

    // Mode 1: the number of points; other modes 0. -1 path empty or 260 bytes or longer;
    // -2 out of memory; the codes of CSFile::Open.
    int Open(const std::string& path, bool mustExist);
    int GetCount() const;
    // 0; -1 index outside the table; -3 not open.
    int GetPoint(int index, CSPoint* out) const;
    // The new number of points; -3 not open, -5 name exists, -4 record not written, -1 table
    // full.
    int AddPoint(const CSPoint& point);
    // Fields given are overwritten (the coordinates cannot be changed). The record number;
    // -3 not open, -1 a text too long for its field or one the code page cannot hold, -2
    // empty table, -1 name not found, -3 new name in use, record-write codes.
    int UpdatePoint(const std::string& name, const std::optional<std::string>& newName,
                    const std::optional<std::string>& text1 = std::nullopt,
                    const std::optional<std::string>& text2 = std::nullopt,
                    const std::optional<std::string>& code = std::nullopt,
                    const std::optional<int32_t>& value = std::nullopt);
    // The record number; -3 not open, -2 empty table, -1 name not found, record-write codes.
    int DeletePoint(const std::string& name);
    // Codes of CSFile::SaveAs; -3 not open.
    int Save(const std::string* path = nullptr);
    // -3 not open; with save: Save to the own path, whose failure keeps the database open.
    int Close(bool save);

    bool IsOpen() const { return state_ == 1; }
    const std::string& GetPath() const { return path_; }
    CSProjection* GetTable() { return table_.get(); }
    CSFile* GetRecordFile() { return file_.get(); }
    CSDBLog& GetJournal() { return *journal_; }
    // What the repair at construction ended with: 0 none needed or done, -4 the database
    // could not be matched or redone, -6 the journal could not be read.
    int GetRepairResult() const { return repair_; }

private:
    template <typename Write>
    int Journaled(int operation, const CSPoint& point, const std::string& keyName, Write write);
    void NextStamps(int* date, int* time) const;
    int Repair();
    int Redo(int operation, const std::string& keyName, const CSPoint& point);
    void Discard();

    std::unique_ptr<CSProjection> table_;
    std::unique_ptr<CSDBLog> journal_;
    int mode_;
    std::string path_;
    int state_ = 0;
    std::unique_ptr<CSFile> file_;
    CSDBPlace place_;
    int repair_ = 0;
};
