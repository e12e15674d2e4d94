// The survey database file (.dbs): a 32-byte header and fixed 256-byte point records,
// little-endian; a deleted record is marked in place and its slot reused by the next append.
// Texts in the records are in the system code page (CP932); CSPoint holds them as UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"

namespace platform {
class File;
class FileException;
}  // namespace platform

class CSDBLog;

inline constexpr int kSurveyHeaderSize = 32;
inline constexpr int kSurveyRecordSize = 256;
inline constexpr int kSurveyChunkRecords = 4096;  // records read at a time
inline constexpr const char* kSurveySignature = "SFILE_VER01";
// The point table counts positions in 16 bits.
inline constexpr int kSurveyMaxPoints = 65535;

// Widths of the record's text fields in bytes, the terminating NUL included.
inline constexpr size_t kSurveyNameWidth = 32;
inline constexpr size_t kSurveyTextWidth = 64;
inline constexpr size_t kSurveyCodeWidth = 32;

inline constexpr uint8_t kSurveyDeleted = 'D';
inline constexpr uint8_t kSurveyLive = ' ';

// One point of the database.
struct CSPoint {
    std::string name;  // at most 31 bytes in the code page
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::string text1;  // at most 63 bytes
    std::string text2;  // at most 63 bytes
    uint8_t state = 0;
    int position = -1;      // 1-based position in the point table, -1 none
    int recordNumber = -1;  // 1-based record of the file, -1 not stored
    std::string code;       // at most 31 bytes
    int32_t value = 0;

    void Clear() { *this = CSPoint(); }
    // Cuts the texts to what their fields hold.
    void TruncateToWidths();
    // Name, coordinates, code to the layer name and value to the TIN flag; other fields of
    // out stay.
    void ToXYZ(CXYZ* out) const;
};

// The 256 bytes of a record: texts encoded into the code page ('?' for a character it
// lacks) and cut at a character boundary to fit their fields.
void BuildSurveyRecord(const CSPoint& point, uint8_t state, uint8_t* record);
// A record's fields; a text without its NUL ends at its field's last byte but one.
CSPoint ParseSurveyRecord(const uint8_t* record);
// The header of a new file.
void BuildSurveyHeader(uint8_t* header);

// The file operations of the database, its journal and its work files. The default works
// on the disk; tests put one in that stops at any step.
class CSDBDisk {
public:
    virtual ~CSDBDisk() = default;
    virtual std::unique_ptr<platform::File> NewFile();
    // Moves a file; across file systems by a copy and a removal.
    virtual void Rename(const std::string& from, const std::string& to);
    virtual void Remove(const std::string& path);
    virtual bool Exists(const std::string& path);

    static CSDBDisk& Default();
};

// Where the journal and the work files live, and the disk they are reached through.
struct CSDBPlace {
    std::string workFolder;    // ends in '/'; DefaultSurveyWorkFolder() when empty
    CSDBDisk* disk = nullptr;  // CSDBDisk::Default() when null
};

// A private folder of this user that outlives the program, so that an unfinished change
// can be repaired at the next start: $XDG_STATE_HOME/Kestra/temp/ or
// ~/.local/state/Kestra/temp/, made (mode 0700) when missing.
std::string DefaultSurveyWorkFolder();

// The free record numbers in the order they were found or freed.
class CSDBFat {
public:
    CSDBFat() { numbers_.reserve(100); }
    // The first free number (removed unless peeking); -1 when none.
    long TakeFirst(bool peek);
    // 0; -1 when the number is listed already.
    int Add(unsigned number);
    // Puts a number back in front (a write into its slot failed).
    void Restore(unsigned number);
    // Its position; -1 when absent.
    int Find(unsigned number) const;
    size_t GetCount() const { return numbers_.size(); }

private:
    std::vector<unsigned> numbers_;
};

// The open record file.
class CSFile {
public:
    explicit CSFile(const CSDBPlace& place = {});
    ~CSFile();
    CSFile(const CSFile&) = delete;
    CSFile& operator=(const CSFile&) = delete;

    // The number of live points read into *points; -1 bad arguments, -2 out of memory or
    // more points than the table holds, -3 already open, cannot open or not a survey
    // database.
    int Open(std::vector<CSPoint>* points, bool mustExist, const std::string* path = nullptr);
    // Writes the points as a new file through the work file; the number written; -2 out of
    // memory, -3 work file not created, -7 file error, -8 the path is the file's own path,
    // -9 no path known.
    int SaveAs(const std::vector<CSPoint>& points, const std::string* path = nullptr);
    // The record number; -4 not open, -6 seek failed (or no such record), -3 file error.
    int WriteRecord(const CSPoint& point);
    // Writes into the first free slot or at the end; the new record number, also stored in
    // the point; codes as WriteRecord.
    int AppendRecord(CSPoint& point);
    // Marks the point's record deleted and frees its number; codes as WriteRecord.
    int DeleteRecord(const CSPoint& point);
    // 0; -4 not open; -3 file error.
    int WriteStamps(int date, int time);
    int ReadStamps(int* date, int* time) const;

    void SetJournal(CSDBLog* journal) { journal_ = journal; }
    bool IsOpen() const;
    const std::string& GetPath() const { return path_; }
    const CSDBFat* GetFreeList() const { return fat_.get(); }
    // The journal and work files of this record file.
    std::string WorkFile() const { return workFolder_ + "temp.DB"; }
    std::string DeletedWorkFile() const { return workFolder_ + "del_temp.DB"; }

private:
    int Fail(const platform::FileException& error, int code);
    int Seek(int recordNumber);

    int written_ = 0;
    std::unique_ptr<platform::File> file_;
    std::string path_;
    uint8_t header_[kSurveyHeaderSize] = {};
    std::unique_ptr<CSDBFat> fat_;
    CSDBLog* journal_ = nullptr;
    std::string workFolder_;
    CSDBDisk* disk_;
    long records_ = 0;  // records in the file
};
