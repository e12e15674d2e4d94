/*
 * Turns the lines of a text file into strings and numbers, and writes text back as a whole file.
 * The reading path opens a StdioFile, collects its lines into a vector and lets a LineCursor walk
 * over that vector, so parsing does no file access. The Read methods share one position, and those
 * that demand a line move past it before they judge its content. Parsed values go into locals
 * first, so a refused number leaves the caller's variable as it was.
 */
#include "orientation/camera/text_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/exceptions.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"

namespace orientation {

namespace {

constexpr const char* kWhite = " \t\r\n\f\v";
constexpr size_t kMaxNameBytes = 255;

// Moves past white space; returns the position of the next other byte.
const char* SkipWhite(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')
        ++p;
    return p;
}

}  // namespace

void ShowPathMessage(unsigned id, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(platform::LoadString(id, kTexts), path));
}

bool OpenTextFile(platform::StdioFile& file, const std::string& path) {
    using namespace platform::open_flags;
    using Cause = platform::FileException::Cause;
    const unsigned flags = kRead | kText;
    platform::FileException error(Cause::None, path);
    if (file.Open(path, flags, &error))
        return true;
    // Only these two causes get a message; for the others, such as a missing file, the false
    // result is all the caller gets.
    if (error.cause() == Cause::AccessDenied || error.cause() == Cause::SharingViolation)
        ShowPathMessage(kMsgCannotOpenFile, path);
    return false;
}

bool ReadAllLines(platform::StdioFile& file, std::vector<std::string>& lines) {
    try {
        std::string line;
        while (file.ReadString(line))
            lines.push_back(platform::CodePageToUtf8(line));
    } catch (const platform::FileException&) {
        // Lines are appended as they are read, so those before the error stay in the vector, as
        // does anything it held on entry.
        return false;
    }
    return true;
}

bool IsBlankLine(const std::string& line) {
    // An empty line counts as blank too, since the search finds nothing in it.
    return line.find_first_not_of(kWhite) == std::string::npos;
}

bool LineCursor::ReadLine(std::string& line) {
    if (AtEnd())
        return false;
    // Hands out a copy and advances, so a caller that then rejects the text cannot read the same
    // line again.
    line = lines_[next_++];
    return true;
}

bool LineCursor::ReadDouble(double& value) {
    std::string line;
    double v = 0.0;
    // The finite test is needed because a scanned floating-point number may be an infinity or a
    // NaN.
    if (!ReadLine(line) || platform::ScanF(line.c_str(), "%lf", &v) != 1 || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool LineCursor::ReadInt(int& value) {
    std::string line;
    int v = 0;
    if (!ReadLine(line) || platform::ScanF(line.c_str(), "%d", &v) != 1)
        return false;
    value = v;
    return true;
}

bool LineCursor::ReadCount(int& value) {
    int v = 0;
    if (!ReadInt(v) || v < 0)
        return false;
    value = v;
    return true;
}

bool LineCursor::ReadBareCount(int& value) {
    std::string line;
    int v = 0;
    int used = 0;
    // %n stores how many bytes the number took and is not counted in the result, hence the
    // comparison with 1. "12 " gives used = 2 and only white space after it, so it passes; "12.5"
    // also gives 12, but ".5" remains and the line is refused.
    if (!ReadLine(line) || platform::ScanF(line.c_str(), "%d%n", &v, &used) != 1 || v < 0 ||
        *SkipWhite(line.c_str() + used) != '\0')
        return false;
    value = v;
    return true;
}

bool LineCursor::ReadTwoBareInts(int& a, int& b) {
    std::string line;
    int va = 0, vb = 0;
    int used = 0;
    if (!ReadLine(line) || platform::ScanF(line.c_str(), "%d %d%n", &va, &vb, &used) != 2 ||
        *SkipWhite(line.c_str() + used) != '\0')
        return false;
    a = va;
    b = vb;
    return true;
}

bool LineCursor::ReadNameAndNumbers(std::string& name, double* numbers, int wanted, int& read) {
    std::string line;
    if (!ReadLine(line))
        return false;
    // The name is the first word, at most 255 bytes of the file's code page; the numbers
    // follow where the name ends, so a longer word leaves no number to read.
    const size_t start = line.find_first_not_of(kWhite);
    if (start == std::string::npos)
        return false;
    // A name that runs to the end of the line has no white space after it; the minimum then turns
    // npos into the line length.
    const size_t end = std::min(line.find_first_of(kWhite, start), line.size());
    const std::string token = platform::CutToCodePageLength(
        std::string_view(line).substr(start, end - start), kMaxNameBytes);
    if (token.empty())
        return false;
    const char* p = line.c_str() + start + token.size();
    read = 0;
    for (int i = 0; i < wanted; ++i) {
        double v = 0.0;
        int n = 0;
        // Each scan starts where the last one stopped. For "P1 10.5 20 x" with three wanted, 10.5
        // and 20 are stored, "x" ends the loop, and the call succeeds with read = 2 and the third
        // element untouched.
        if (platform::ScanF(p, "%lf%n", &v, &n) != 1 || !std::isfinite(v))
            break;
        numbers[i] = v;
        p += n;
        ++read;
    }
    name = token;
    return true;
}

bool LineCursor::ReadOptionalCount(int& value, bool bare) {
    value = 0;
    if (AtEnd())
        return true;
    // Looks at the line without taking it; the position moves only once a count is accepted.
    const char* line = lines_[next_].c_str();
    int v = 0;
    int used = 0;
    // This test comes before the sign test, so with bare set "-3 x" counts as no count line and
    // succeeds with 0, while "-3" alone fails.
    if (platform::ScanF(line, "%d%n", &v, &used) != 1 || (bare && *SkipWhite(line + used) != '\0'))
        return true;
    if (v < 0)
        return false;
    ++next_;
    value = v;
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    using Cause = platform::FileException::Cause;
    if (path.empty())
        return false;
    Cause cause = Cause::None;
    const platform::TextFileWrite written = platform::WriteCodePageTextFile(path, text, &cause);
    if (cause == Cause::AccessDenied || cause == Cause::SharingViolation)
        ShowPathMessage(kMsgCannotOpenFile, path);
    else if (written == platform::TextFileWrite::Failed && cause != Cause::NotFound &&
             cause != Cause::BadPath)  // a full disk was silent; a missing folder stays quiet
        platform::ReportError(platform::FileException(cause, path));
    return written == platform::TextFileWrite::Written;
}

}  // namespace orientation
