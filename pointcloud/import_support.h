// What the point-cloud imports and exports share: their texts, the progress status lines,
// the removal of what a failed import made, and the number scanner of the point lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/strings.h"

#include "pointcloud/cl3_file.h"

namespace platform {
class ProgressSink;
class StdioFile;
}  // namespace platform

namespace ptcld_import {

inline constexpr unsigned kIdsImporting = 17410;    // "Importing..."
inline constexpr unsigned kIdsExporting = 17411;    // "Exporting..."
inline constexpr unsigned kIdsInvalidZoom = 17413;  // "BLOCK=%d, Zoom=%d\n\nInvalid zoom position."
inline constexpr unsigned kIdsInvalidLength =
    17414;  // "File:%s\n\nInvalid data length (%d) in block %d"

std::string Text(unsigned id);

// "%s (H : %d  V : %d) %s" and "%s (Points : %d) %s" with the file's name and the text.
std::string GridStatus(const std::string& path, std::int64_t h, std::int64_t v, unsigned text);
std::string PointsStatus(const std::string& path, std::int64_t points, unsigned text);
// "%s %s": the file's name with extension and the text.
std::string FileStatus(const std::string& path, unsigned text);

// The message with each "%d" in turn replaced by the next number, "%s" by the texts;
// message texts come from string tables and never reach printf as formats.
std::string FillIntegers(const std::string& text, std::initializer_list<std::int64_t> numbers,
                         std::initializer_list<std::string> texts = {});

bool Cancelled(platform::ProgressSink* progress);

// Removes the files that exist; errors are ignored (a file that stays is no harm to the
// result, which is false already).
void RemoveFiles(const std::vector<std::string>& paths);

// Reads numbers from the text as sscanf would with one conversion per letter of kinds:
// 'f' a floating-point number ("%lf"), 'd' a decimal integer ("%d", clamped to int).
// Blanks are skipped before each; the first text that does not convert ends the scan.
// Returns how many were read; values receives them in order.
int ScanNumbers(std::string_view text, std::string_view kinds, double* values);

// The double as a float the way "%f" stores it: beyond the float range it is infinite.
float ToFloat(double v);

// Leading and trailing blanks (space, tab, CR, LF) removed.
std::string_view Trim(std::string_view text);

// atoi of the text: leading blanks, a sign and digits; 0 without digits; clamped to int.
int ParseInt(std::string_view text);

// The lines of a text file read in pieces of 1 MiB, each line handed out as a view into the
// piece without a copy (a line across two pieces is joined in a buffer of its own); the view
// holds until the next call. A carriage return before the line feed is dropped, as the
// text-mode reads drop it; the last line needs no line feed.
class LineReader {
public:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    explicit LineReader(platform::StdioFile& file);
    // False at the end of the file.
    bool Next(std::string_view& line);
    // The bytes of the file taken by the lines handed out so far.
    std::uint64_t Position() const { return consumed_; }

private:
    platform::StdioFile& file_;
    std::vector<char> piece_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::string carry_;
    bool carry_out_ = false;
    std::uint64_t consumed_ = 0;
};

// Collects the records an import writes one after the other and puts them into the
// block with positioned writes of about 1 MiB: a store through the mapping would fault
// on every new page of the file.
class PointRun {
public:
    static constexpr std::size_t kPoints = 32768;
    PointRun(CPtCldFile& file, std::uint64_t block_offset, std::uint64_t first = 0)
        : file_(file), offset_(block_offset), first_(first) {}
    // The run grows with its points up to kPoints: a file of a few points costs no MiB buffer.
    bool Add(const PTCLD_POINT& p) {
        run_.push_back(p);
        return run_.size() < kPoints || Flush();
    }
    bool Flush() {
        if (run_.empty())
            return true;
        const bool ok = file_.WritePoints(offset_, first_, run_.data(), run_.size(), 0);
        first_ += run_.size();
        run_.clear();
        return ok;
    }

private:
    CPtCldFile& file_;
    std::uint64_t offset_;
    std::uint64_t first_;
    std::vector<PTCLD_POINT> run_;
};

}  // namespace ptcld_import
