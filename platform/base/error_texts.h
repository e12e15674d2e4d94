// The framework's texts for failed file and archive operations and other exceptions, by
// their string-table numbers, with their English forms; the program's tables and the
// language file replace them (platform::LoadString). The exceptions' what() keeps the
// English form, for logs.
#pragma once

#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"

namespace platform {

namespace ids {
// ErrorMessage: "%s" is the file's name.
inline constexpr unsigned kErrFileNotFound = 61465;      // "%s was not found."
inline constexpr unsigned kErrFileBadPath = 61466;       // "%s contains an invalid path."
inline constexpr unsigned kErrFileTooManyOpen = 61467;   // "%s could not be opened ..."
inline constexpr unsigned kErrFileAccessDenied = 61468;  // "Access to %s was denied."
inline constexpr unsigned kErrFileSharing = 61469;       // "Sharing violation in accessing %s."
inline constexpr unsigned kErrFileDiskFull = 61470;      // "Disk full while accessing %s."
inline constexpr unsigned kErrFileEndOfFile = 61471;     // "An attempt was made to access ..."
inline constexpr unsigned kErrFileHardIO = 61472;        // "A hardware I/O error was ..."
inline constexpr unsigned kErrFileUnexpected = 61473;    // "An unexpected error occurred ..."
inline constexpr unsigned kErrArchiveEndOfFile = 61474;  // "Unexpected end of file while ..."
inline constexpr unsigned kErrArchiveBadFormat = 61475;  // "Unexpected file format."
inline constexpr unsigned kErrArchiveBadSchema = 61476;  // "Unable to read %s: it contains ..."
inline constexpr unsigned kErrOutOfMemory = 61477;       // "Out of memory."
inline constexpr unsigned kErrInvalidArgument = 61478;   // "Encountered an improper argument."
inline constexpr unsigned kErrUnsupported = 61479;       // "An unsupported operation ..."
// FileException::CauseText, one a cause in the order of FileException::Cause.
inline constexpr unsigned kFileCauseFirst = 61480;  // 61480 (None) to 61493 (EndOfFile)
// ArchiveException::CauseText, one a cause in the order of ArchiveException::Cause.
inline constexpr unsigned kArchiveCauseFirst = 61494;  // 61494 (None) to 61501 (BadSchema)
}  // namespace ids

inline constexpr StringEntry kErrorTexts[] = {
    {ids::kErrFileNotFound, "%s was not found."},
    {ids::kErrFileBadPath, "%s contains an invalid path."},
    {ids::kErrFileTooManyOpen, "%s could not be opened because there are too many open files."},
    {ids::kErrFileAccessDenied, "Access to %s was denied."},
    {ids::kErrFileSharing, "Sharing violation in accessing %s."},
    {ids::kErrFileDiskFull, "Disk full while accessing %s."},
    {ids::kErrFileEndOfFile, "An attempt was made to access %s past its end."},
    {ids::kErrFileHardIO, "A hardware I/O error was reported while accessing %s."},
    {ids::kErrFileUnexpected, "An unexpected error occurred while accessing %s."},
    {ids::kErrArchiveEndOfFile, "Unexpected end of file while reading %s."},
    {ids::kErrArchiveBadFormat, "Unexpected file format."},
    {ids::kErrArchiveBadSchema,
     "Unable to read %s: it contains an unexpected version of an object."},
    {ids::kErrOutOfMemory, "Out of memory."},
    {ids::kErrInvalidArgument, "Encountered an improper argument."},
    {ids::kErrUnsupported, "An unsupported operation was attempted."},
};

inline constexpr StringEntry kFileCauseTexts[] = {
    {ids::kFileCauseFirst + 0, "No error"},
    {ids::kFileCauseFirst + 1, "File error"},
    {ids::kFileCauseFirst + 2, "File not found"},
    {ids::kFileCauseFirst + 3, "Invalid path"},
    {ids::kFileCauseFirst + 4, "Too many open files"},
    {ids::kFileCauseFirst + 5, "Access denied"},
    {ids::kFileCauseFirst + 6, "Invalid file handle"},
    {ids::kFileCauseFirst + 7, "Directory full"},
    {ids::kFileCauseFirst + 8, "Seek failed"},
    {ids::kFileCauseFirst + 9, "Hardware input/output error"},
    {ids::kFileCauseFirst + 10, "Sharing violation"},
    {ids::kFileCauseFirst + 11, "Lock violation"},
    {ids::kFileCauseFirst + 12, "Disk full"},
    {ids::kFileCauseFirst + 13, "End of file"},
};

inline constexpr StringEntry kArchiveCauseTexts[] = {
    {ids::kArchiveCauseFirst + 0, "No error"},
    {ids::kArchiveCauseFirst + 1, "Archive error"},
    {ids::kArchiveCauseFirst + 2, "Tried to write to an archive opened for loading"},
    {ids::kArchiveCauseFirst + 3, "Unexpected end of file while reading an archive"},
    {ids::kArchiveCauseFirst + 4, "Tried to read from an archive opened for storing"},
    {ids::kArchiveCauseFirst + 5, "Invalid file format"},
    {ids::kArchiveCauseFirst + 6, "Unexpected object in archive"},
    {ids::kArchiveCauseFirst + 7, "Unexpected version of object in archive"},
};

// The shown (translated) text of a cause, as CauseText gives its English form.
std::string ShownCauseText(FileException::Cause cause);
std::string ShownCauseText(ArchiveException::Cause cause);

}  // namespace platform
