// TIN files and TIN lists.
//
// Four generations of binary TIN files and a text-headed list. Integers are little-endian
// int32, coordinates little-endian doubles, texture coordinates floats.
//
//   header (versions 1-3, list): 32-byte zero-padded tag, int32 count          (36 bytes)
//   points:    int32 n, n x (x, y, z double)
//   triangles: int32 m, m x (corner 0..2, neighbour 0..2 int32; -1 at the border)
//   border:    int32 b, b x int32
//   texture:   int32 c (<= n), c x (u, v float)
//   string field: 256 bytes, at most 255 bytes of the system code page then zeros
//
//   version 0 (no header, one TIN):  points, triangles, border, 24 zero bytes
//   "TIN_1.00" record: layer field, int32 7, points, triangles, border, 24 zero bytes
//   "TIN_2.00" record: layer field, points, triangles, border, texture
//   "TIN_3.00" record: layer field, name field, points, triangles, border, texture
//   "TINLIST_1.00":    header, 0x0A, then per TIN "<name>.t1$,<list tag>" and 0x0A
//
// A model keeps each TIN in "<name>.t1$" beside its list. Names that become file names
// (list entries when read, TIN names when written) must be plain names: no separator, no
// "..", nothing that would step out of the list's folder. Files are written beside their
// target under a temporary name and renamed over it once complete, so an existing file is
// never lost to a failed write. Layers, names and list entries are UTF-8 inside and the
// system code page (CP932) in the files; a text that code page cannot hold is refused with a
// message before anything is written. Paths are resolved against the list's folder; the
// process's current directory is never changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "workspace/history/history.h"

namespace platform {
class File;
class FileException;
}  // namespace platform

// The TINs of a model, owned.
using CTinArray = std::vector<std::unique_ptr<CTin>>;

// The model's undo histories of TIN files (or of their textures), one per tracked file. The
// TIN list reads each one's path at its current index, its document path and its state
// (4 added, 8 removed, 15 replaced, 16 saved).
using CTinFileHistory = std::vector<CHistoryUndo>;

// String-table numbers of the texts shown here.
inline constexpr unsigned kIdsTinReadFailed = 10028;  // "'%s'\nFailed to read file."
inline constexpr unsigned kIdsTinSaveFailed = 10080;  // "'%s'\nFailed to save file."
inline constexpr unsigned kIdsTinDiskFull = 10390;    // "Disk free space is insufficient."

enum TinFileKind : int { kTinFileNone = -1, kTinFileSingle = 1, kTinFileList = 2 };

// kind, version, count := -1; then kind 2 version 1 for a list, kind 1 with version 4..1
// for the tags "TIN_4.00".."TIN_1.00" (count from the header), or kind 1 version 0 for any
// other content (count -1). False when the file cannot be opened, is shorter than 32
// bytes, or than 36 with a tag.
bool ProbeTinFile(const std::string& path, int& kind, int& version, int& count);

// Loads a TIN file or list, appending to tins. A failed probe fails silently; a failed load
// shows message 10028 with the path. The histories may be null.
bool LoadTinFile(const std::string& path, CTinArray& tins, const CTinFileHistory* fileHistory,
                 const CTinFileHistory* textureHistory);
// By the probed version; "TIN_4.00" is accepted without adding a TIN.
bool LoadTinsByVersion(const std::string& path, CTinArray& tins);
// Each reader appends the file's TINs; on failure every TIN it added is dropped again.
bool ReadTinFileV0(const std::string& path, CTinArray& tins);
bool ReadTinFileV1(const std::string& path, CTinArray& tins);
bool ReadTinFileV2(const std::string& path, CTinArray& tins);
// Also drops invalid triangles of each TIN and TINs left without triangles.
bool ReadTinFileV3(const std::string& path, CTinArray& tins);

// Writes the TINs in a version 0..3 file; false for another version. Each writer puts the
// file beside the target and renames it over it, so a failure keeps the old file; a
// failure of the file fills `error` (when given) with the target's name and the cause.
bool WriteTinFile(const std::string& path, const std::vector<CTin*>& tins, int version,
                  platform::FileException* error = nullptr);
// Writes only the last TIN; false for none.
bool WriteTinFileV0(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error = nullptr);
bool WriteTinFileV1(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error = nullptr);
bool WriteTinFileV2(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error = nullptr);
// A full disk shows message 10390 (warning, OK and Cancel) and fails.
bool WriteTinFileV3(const std::string& path, const std::vector<CTin*>& tins,
                    platform::FileException* error = nullptr);

// Writes the list, then each TIN's "<name>.t1$" beside it: always without a history, with
// one only for a TIN whose history record has a current path and kind 16. False, with
// nothing written, when a TIN's name is no plain file name (or holds a comma or a line
// break, which the list's lines cannot carry); false when a TIN file fails, with `error`
// (when given) naming the file that failed and the cause.
bool WriteTinList(const std::string& path, const std::vector<CTin*>& tins,
                  const CTinFileHistory* fileHistory, platform::FileException* error = nullptr);
// The single byte 0x0A.
void WriteNewline(platform::File& file);

// A list file: through the history when one is given, else entry by entry.
bool ReadTinList(const std::string& path, CTinArray& tins, const CTinFileHistory* fileHistory,
                 const CTinFileHistory* textureHistory);
// Reads each entry's file from the list's folder; entries that are no plain file name,
// whose file is missing or unreadable, or whose TIN has no triangle are skipped.
bool ReadTinListEntries(const std::string& path, CTinArray& tins);
// Applies the history's records to tins: kind 4 reads and appends a TIN, 8 removes the
// TIN of that record, 15 replaces it by the file read.
bool ReadTinListFromHistory(CTinArray& tins, const CTinFileHistory& fileHistory,
                            const CTinFileHistory* textureHistory);

// kind 1: WriteTinFile with version; kind 2: WriteTinList when listVersion is 1. A failure
// shows message 10080 with the path (the file that failed, with the cause, when a file
// failed).
bool SaveTinFiles(const std::string& path, const std::vector<CTin*>& tins, int kind,
                  const CTinFileHistory* fileHistory, int version, int listVersion);
