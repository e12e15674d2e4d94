// Texts that the image library shows: string-table numbers with the library's own
// default texts, which the program's tables and the language file may replace.
#pragma once

#include <string>

#include "platform/base/file.h"
#include "platform/base/strings.h"

namespace image_text {

constexpr unsigned kFailedToReadFile = 10028;  // "'%s'\nFailed to read file."
constexpr unsigned kFileAccessRefused = 121;   // "FileName:%s\n\nFile access was refused..."
constexpr unsigned kInvalidTiff = 10245;       // "'%s'\nInvalid tiff file."
constexpr unsigned kUnsupportedTiff = 10246;   // "'%s'\nUnsupported tiff format."
constexpr unsigned kUnsupportedPhotometric = 10247;
constexpr unsigned kUnsupportedBitsPerSample = 10248;
constexpr unsigned kCannotAllocate = 10249;     // "Cannot allocate memory."
constexpr unsigned kFailedToSaveImage = 10250;  // "Failed to save image."
constexpr unsigned kIntermediateFile = 10454;   // "Intermediate file creating..."

// The library's own texts for those numbers (platform::LoadString).
inline constexpr platform::StringEntry kTexts[] = {
    {kFailedToReadFile, "'%s'\nFailed to read file."},
    {kFileAccessRefused,
     "FileName:%s\n\nFile access was refused.\t\nThere is possibility that the "
     "picture is opening.\nPlease work after closing a file."},
    {kInvalidTiff, "'%s'\nInvalid tiff file."},
    {kUnsupportedTiff, "'%s'\nUnsupported tiff format."},
    {kUnsupportedPhotometric, "'%s'\nUnsupported color mode."},
    {kUnsupportedBitsPerSample, "'%s'\nUnsupported color mode."},
    {kCannotAllocate, "Cannot allocate memory."},
    {kFailedToSaveImage, "Failed to save image."},
    {kIntermediateFile, "Intermediate file creating..."},
};

// Fixed texts that do not come from the string table.
extern const char* const kInvalidBitmapFile;  // "Invalid bitmap file"
extern const char* const kJpegFatalError;     // caption of the JPEG library's error box
extern const char* const kWrongFileFormat;    // the BMP size probe's refusal (Japanese)

// Shows the text of a number with "%s" replaced by the path.
void ShowWithPath(unsigned id, const std::string& path, bool error_icon = false);

// Shows a text of the table without argument.
void Show(unsigned id, bool error_icon = false);

// The framework's report of an exhausted memory allocation.
void ReportOutOfMemory();

// The framework's report of a failed file operation: the file and the cause.
void ReportFileException(const platform::FileException& e);

// While one lives, this thread's reports of failed file operations are counted instead of
// shown: a cache the layer writes for itself is no file of the user's, and a read that then
// falls back to memory has nothing to say.
class HeldFileReports {
public:
    HeldFileReports();
    ~HeldFileReports();
    HeldFileReports(const HeldFileReports&) = delete;
    HeldFileReports& operator=(const HeldFileReports&) = delete;
    int count() const { return count_; }

private:
    friend void ReportFileException(const platform::FileException& e);
    HeldFileReports* previous_;
    int count_ = 0;
};

}  // namespace image_text
