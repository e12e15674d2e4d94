/*
 * Turns text files into UTF-8 strings and back, and tells the user when a file is refused. A
 * caller opens a file with OpenTextFile and then takes lines from it with ReadTextLine until that
 * returns false; writing takes one call to WriteTextFile with the whole text. The remaining
 * functions work on strings alone, and nothing here keeps state between calls.
 */
#include "calib/core/text_io.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "calib/core/core_messages.h"
#include "platform/base/exceptions.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"

namespace lensfit {

namespace {

// Shared by TrimWhite and IsBlank, so a line is blank exactly when trimming leaves it empty.
constexpr const char* kWhite = " \t\r\n\f\v";

}  // namespace

std::string FormatText(const char* format, ...) {
    if (!format)
        return {};
    va_list args;
    va_start(args, format);
    std::string out = platform::FormatV(format, args);
    va_end(args);
    return out;
}

bool OpenTextFile(platform::StdioFile& file, const std::string& path, unsigned refusedMessage) {
    using namespace platform::open_flags;
    using Cause = platform::FileException::Cause;
    const unsigned flags = kRead | kText;
    platform::FileException error(Cause::None, path);
    if (file.Open(path, flags, &error))
        return true;
    if (error.cause() == Cause::AccessDenied || error.cause() == Cause::SharingViolation) {
        ShowCoreMessage(refusedMessage, path);
    }
    return false;
}

// The folder is cut before the extension, so a dot in a folder name is not taken for one: "a.b/c"
// gives "c". Only the last extension goes, so "C:a.b.jpg" gives "a.b", and ".jpg" gives an empty
// title.
std::string FileTitle(const std::string& path) {
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    } else if (name.size() >= 2 && name[1] == ':') {
        name.erase(0, 2);
    }
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string TrimWhite(const std::string& text) {
    const size_t first = text.find_first_not_of(kWhite);
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(kWhite);
    // For " ab " first is 1 and last is 2, so 2 - 1 + 1 = 2 characters are kept.
    return text.substr(first, last - first + 1);
}

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(kWhite) == std::string::npos;
}

bool ReadTextLine(platform::StdioFile& file, std::string& line) {
    if (!file.ReadString(line))
        return false;
    line = platform::CodePageToUtf8(line);
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text, unsigned refusedMessage,
                   platform::PromptIcon icon) {
    using Cause = platform::FileException::Cause;
    Cause cause = Cause::None;
    const platform::TextFileWrite written = platform::WriteCodePageTextFile(path, text, &cause);
    if (cause == Cause::AccessDenied || cause == Cause::SharingViolation)
        ShowCoreMessage(refusedMessage, path, icon);
    else if (written == platform::TextFileWrite::Failed && cause != Cause::NotFound &&
             cause !=
                 Cause::BadPath)  // a full disk, a failing device: a missing folder stays quiet
        platform::ShowMessage(platform::ErrorMessage(platform::FileException(cause, path)), {},
                              platform::PromptButtons::Ok, icon);
    // Written is the only result that counts as success, whether or not a message was shown.
    return written == platform::TextFileWrite::Written;
}

}  // namespace lensfit
