/*
 * Reads and writes the text file that holds a cloud's alignment matrix, intensity range and block
 * extents. ReadAlgFile and WriteAlgFile drive a CPtCldAlgFile whose file position is the shared
 * state: the header has to be handled first, because the extent lines follow it directly and go in
 * block order. Reading takes bounded lines and hands them to small scanners that ignore what
 * trails the numbers, so the // notes need no parsing. Writing goes to a sibling file, committed
 * only after it has closed without an error.
 */
#include "pointcloud/alg_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/base/exceptions.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace {

constexpr unsigned kStrCannotOpenFile = 10030;

// Parses up to count doubles in the manner of scanf's "%le": leading white space skipped,
// parsing stops at the first text that is no number, leaving the rest unchanged.
int ScanDoubles(const std::string& line, double* const* out, int count) {
    const char* p = line.c_str();
    int done = 0;
    for (; done < count; ++done) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // strtod leaves end at p when nothing converts: "1 0 //matrix 1" stores two values, stops
        // at the slashes and returns 2.
        if (end == p)
            break;
        *out[done] = v;
        p = end;
    }
    return done;
}

bool ScanFloat(const std::string& line, float& out) {
    char* end = nullptr;
    const float v = std::strtof(line.c_str(), &end);
    if (end == line.c_str())
        return false;
    out = v;
    return true;
}

bool ScanInt(const std::string& line, std::int32_t& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long v = std::strtol(line.c_str(), &end, 10);
    // Both range checks are needed: 3000000000 fits a 64-bit long and fails against INT32_MAX,
    // while a 32-bit long reports it through ERANGE.
    if (end == line.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// The first three white-space separated words of a line as numbers; false without a word.
bool ScanThreeWords(const std::string& line, CXYZ0& p) {
    double v[3] = {0, 0, 0};
    int words = 0;
    std::size_t i = 0;
    while (words < 3) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // The note counts as words too: "1.5 2 // max area" gives 1.5, 2 and 0, since atof turns
        // the slashes into 0.
        v[words++] = std::atof(line.substr(start, i - start).c_str());
    }
    if (words == 0)
        return false;
    p.Set(v[0], v[1], v[2]);
    return true;
}

std::string Format(const char* format, double a, double b, double c) {
    char buffer[160];
    // A finite %.12le number takes at most 20 characters, as in -1.234567890123e+308, so three of
    // them with the note stay well below 160 bytes.
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

void ReportOpenFailure(const std::string& path, const platform::FileException& error) {
    using Cause = platform::FileException::Cause;
    if (error.cause() != Cause::AccessDenied && error.cause() != Cause::SharingViolation)
        return;
    static constexpr platform::StringEntry kTexts[] = {
        {kStrCannotOpenFile, "'%s'\nCannot open file."}};
    platform::ShowMessage(
        platform::FillMessage(platform::LoadString(kStrCannotOpenFile, kTexts), path));
}

}  // namespace

bool CPtCldAlgFile::ReadBoundedLine(std::string& line) {
    line.clear();
    bool any = false;
    char c = 0;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        // Bytes past the limit are still consumed, so the next call starts at the next line and
        // not in the middle of this one.
        if (line.size() < kMaxLine)
            line.push_back(c);
    }
    // Without this a file with CRLF line ends would fail the exact version comparison in
    // ReadHeader.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // An empty line returns true with empty text; only a read that gets no byte at all returns
    // false. A last line without a newline still counts.
    return any;
}

bool CPtCldAlgFile::ReadHeader(PTCLD_ALIGNMENT& record) {
    SeekToBegin();
    std::string line;
    if (!ReadBoundedLine(line))
        return false;
    // Stored before the comparison, so a rejected file still leaves its version text in the
    // record. The comparison itself uses the raw bytes.
    record.version = platform::CodePageToUtf8(line);
    if (line != kAlgVersion)
        return false;
    double* m = record.matrix;
    for (int k = 1; k <= 4; ++k) {
        if (!ReadBoundedLine(line))
            return false;
        // Line k fills one column of the row-major matrix: k = 1 goes to elements 0, 4, 8, 12 and
        // k = 4 to 3, 7, 11, 15, which hold the translation. WriteHeader uses the same indices.
        double* column[4] = {&m[k - 1], &m[k + 3], &m[k + 7], &m[k + 11]};
        ScanDoubles(line, column, 4);
    }
    // These lines are known by position only. One that does not parse is still used up and keeps
    // the old value, and the next line is read as the next field.
    if (ReadBoundedLine(line)) {
        ScanFloat(line, record.max_intensity);
        if (ReadBoundedLine(line)) {
            ScanFloat(line, record.min_intensity);
            if (ReadBoundedLine(line))
                ScanInt(line, record.block_count);
        }
    }
    return true;
}

bool CPtCldAlgFile::WriteHeader(const PTCLD_ALIGNMENT& record) {
    SeekToBegin();
    std::string text = platform::EncodeCodePage(record.version) + "\n";
    char buffer[200];
    const double* m = record.matrix;
    for (int k = 1; k <= 4; ++k) {
        std::snprintf(buffer, sizeof buffer, "%.12le %.12le %.12le %.12le //matrix %d\n", m[k - 1],
                      m[k + 3], m[k + 7], m[k + 11], k);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%f // max intensity\n",
                  static_cast<double>(record.max_intensity));
    text += buffer;
    std::snprintf(buffer, sizeof buffer, "%f // min intensity\n",
                  static_cast<double>(record.min_intensity));
    text += buffer;
    std::snprintf(buffer, sizeof buffer, "%d // block size\n", record.block_count);
    text += buffer;
    WriteString(text);
    return true;
}

bool CPtCldAlgFile::ReadBlockExtent(CXYZ0& max, CXYZ0& min) {
    std::string line;
    if (!ReadBoundedLine(line) || !ScanThreeWords(line, max))
        return false;
    if (!ReadBoundedLine(line) || !ScanThreeWords(line, min))
        return false;
    return true;
}

bool CPtCldAlgFile::WriteBlockExtent(const PTCLD_EXTENT& e) {
    // Max comes before min, the order in which ReadBlockExtent takes them.
    WriteString(Format("%.12le %.12le %.12le // max area\n", e.max.x, e.max.y, e.max.z) +
                Format("%.12le %.12le %.12le // min area\n", e.min.x, e.min.y, e.min.z));
    return true;
}

bool ReadAlgFile(const std::string& path, PTCLD_ALIGNMENT& alignment,
                 std::vector<CPtCldBlock>& blocks) {
    CPtCldAlgFile file;
    platform::FileException error(platform::FileException::Cause::None, path);
    using namespace platform::open_flags;
    if (!file.Open(path, kRead | kText, &error)) {
        ReportOpenFailure(path, error);
        return false;
    }
    try {
        if (!file.ReadHeader(alignment))
            return false;
        // With 5 in the file and 3 blocks in memory the extents are skipped. The wider type keeps
        // a large block array from wrapping into a false match.
        if (alignment.block_count == static_cast<std::int64_t>(blocks.size())) {
            for (auto& block : blocks) {
                // A failure here leaves the blocks before this one with their new corners.
                if (!file.ReadBlockExtent(block.max, block.min))
                    return false;
            }
        }
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool WriteAlgFile(const std::string& path, PTCLD_ALIGNMENT& alignment,
                  const std::vector<CPtCldBlock>& blocks) {
    // The version line is the file's only text: refused before the file is touched.
    try {
        // The encoded text is dropped, as WriteHeader encodes it again; the call is made for its
        // exception.
        platform::EncodeCodePage(alignment.version);
    } catch (const platform::CodePageException& e) {
        platform::ShowMessage(platform::CodePageRefusalMessage(path, e));
        return false;
    }
    // The file is written beside the old one and renamed over it when complete: a remnant
    // of a failed write would still read as a valid alignment.
    platform::SiblingFile side(path);
    using Cause = platform::FileException::Cause;
    if (side.path().empty()) {
        ReportOpenFailure(
            path, platform::FileException(platform::FileException::CauseFromErrno(side.error()),
                                          path, side.error()));
        return false;
    }
    CPtCldAlgFile file;
    platform::FileException error(Cause::None, path);
    using namespace platform::open_flags;
    if (!file.OpenSide(side, kWrite | kText, &error)) {
        ReportOpenFailure(path, platform::FileException(error.cause(), path, error.os_error()));
        return false;
    }
    // Set before WriteHeader, which writes this field, and after the open, so a failed open leaves
    // the caller's count alone.
    alignment.block_count = static_cast<std::int32_t>(blocks.size());
    try {
        file.WriteHeader(alignment);
        for (const auto& block : blocks) {
            PTCLD_EXTENT extent;
            extent.max = block.max;
            extent.min = block.min;
            file.WriteBlockExtent(extent);
        }
        // Closing inside the try treats a FileException raised by it as a failed write, before
        // Commit can replace the old file.
        file.Close();
    } catch (const platform::FileException& e) {
        // A full disk must not pass for a written file, nor go without a word.
        file.Abort();
        // Rebuilt with the caller's path, because the file being written is the sibling.
        platform::ReportError(platform::FileException(e.cause(), path, e.os_error()));
        return false;
    }
    if (!side.Commit()) {
        platform::ReportError(platform::FileException(
            platform::FileException::CauseFromErrno(side.error()), path, side.error()));
        return false;
    }
    return true;
}
