/*
 * Reads and writes the image list, and checks or builds the names and folders of a project.
 * Parsing runs in stages: the bytes are split into lines, the first line gives the count, and the
 * count decides how many path lines are taken. The folder functions share one test for plain file
 * names, so checking an entry and moving it follow the same rule. The name and directory checks
 * return a message number from project_texts.h, or 0 when there is nothing to report.
 */
#include "calib/project/project_files.h"

#include <cstdlib>
#include <filesystem>

#include "calib/project/project_texts.h"
#include "calib/sheet/path_parts.h"
#include "platform/base/text.h"

namespace lensfit {

namespace {

// The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 text, do not turn
// negative and fall below 0x20.
bool HasControlChar(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The lines of a text, without their line ends (LF or CR LF).
std::vector<std::string_view> SplitLines(std::string_view bytes, size_t maxLines) {
    // Only the LF is cut off; the CR of a CR LF pair stays at the end of the line. ParseCount
    // stops at it, and the paths go through Trim later. Empty lines between others are kept, but a
    // final LF opens no further line: "a\n" gives one line.
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < bytes.size() && lines.size() < maxLines) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(pos, end - pos));
        // Without a last LF this moves pos beyond the end, which ends the loop.
        pos = end + 1;
    }
    return lines;
}

// "%d": leading white space, an optional sign and at least one digit; what follows is
// ignored. Values beyond int32 count as unreadable.
bool ParseCount(std::string_view line, int& out) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';
    long long value = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (line[i] - '0');
        // Checked after each digit, so value cannot overflow however long the number is.
        // "2147483648" is refused at its last digit, and out is then left as it was.
        if (value > 0x7FFFFFFFLL)
            return false;
    }
    if (digits == 0)
        return false;
    out = static_cast<int>(negative ? -value : value);
    return true;
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && !HasControlChar(name);
}

// The comparison is exact, so the folder must be given with its closing separator.
bool LiesInFolder(const std::string& folder, const std::string& path) {
    return SplitPath(path, kPathFolder) == folder && IsPlainFileName(SplitPath(path, kPathNameExt));
}

// Nothing is put between the two parts, so folder has to end in its separator: "/project/" and the
// file name a.jpg give "/project/a.jpg".
std::optional<std::string> MoveIntoFolder(const std::string& folder, const std::string& path) {
    std::string name = SplitPath(path, kPathNameExt);
    if (!IsPlainFileName(name))
        return std::nullopt;
    return folder + name;
}

ImageListContents ParseImageList(std::string_view bytes) {
    ImageListContents out;
    // The count line and at most the 50 path lines it may announce.
    std::vector<std::string_view> lines = SplitLines(bytes, kImageListMaxCount + 1);
    if (lines.empty() || !ParseCount(lines[0], out.count)) {
        out.status = ImageListContents::kNoCount;
        return out;
    }
    // The limits are checked before a path is read, so a refused count leaves paths empty;
    // out.count still holds the number found.
    if (out.count > kImageListMaxCount) {
        out.status = ImageListContents::kTooMany;
        return out;
    }
    if (out.count < 1) {
        out.status = ImageListContents::kTooFew;
        return out;
    }
    for (int i = 1; i <= out.count; ++i) {
        // lines[0] is the count, so path i is lines[i]. For "3\na\nb" there are three lines: a and
        // b are read, then i = 3 reports kMissingLine with two paths kept. Lines after the
        // announced ones are ignored, and an empty line counts as an empty path.
        if (i >= static_cast<int>(lines.size())) {
            out.status = ImageListContents::kMissingLine;
            return out;
        }
        out.paths.push_back(platform::Trim(platform::CodePageToUtf8(lines[i])));
    }
    out.status = ImageListContents::kOk;
    return out;
}

// The count comes from the vector itself, so it matches the lines that follow. The limit of 50 is
// not applied here.
std::string FormatImageList(const std::vector<std::string>& paths) {
    std::string out = std::to_string(paths.size()) + "\n";
    for (const std::string& p : paths)
        out += platform::EncodeCodePage(p) + "\n";
    return out;
}

unsigned CheckProjectName(const std::string& name) {
    size_t chars = 0;
    // Steps by whole characters, so one that takes several bytes counts once towards the 100.
    for (size_t i = 0; i < name.size(); i = platform::NextChar(name, i))
        ++chars;
    if (chars > kMaxProjectNameLength)
        return project_text::kNameTooLong;
    // Length is tested first, so a name that is both too long and misspelt reports kNameTooLong.
    if (name.find_first_of("\\/:;,*?\"<>|") != std::string::npos || HasControlChar(name) ||
        name == "." || name == "..")
        return project_text::kInvalidName;
    return 0;
}

// Unlike in a name, '/' and ':' are allowed. "/a//b" gives kInvalidDirectory and "/a/ b" gives
// kSpaceInDirectory.
unsigned CheckProjectDirectory(const std::string& directory) {
    if (directory.find_first_of("\\;,*?\"<>|") != std::string::npos ||
        directory.find("//") != std::string::npos || HasControlChar(directory))
        return project_text::kInvalidDirectory;
    if (directory.find("/ ") != std::string::npos)
        return project_text::kSpaceInDirectory;
    return 0;
}

std::string ProjectFolderFor(const std::string& directory, const std::string& name) {
    std::string folder = directory;
    // The empty test must come first, as back() may not be called on an empty string.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + name + '/';
}

std::string ProposeProjectName(const std::string& directory, const std::string& pattern,
                               const std::string& fallback) {
    // With an error code the folder tests report failure as false instead of throwing.
    std::error_code ec;
    if (directory.empty() || !std::filesystem::is_directory(directory, ec))
        return fallback;
    // A translated pattern without "%d" names one folder only; stop rather than loop.
    for (int i = 1; i <= 100000; ++i) {
        std::string candidate = platform::Replace(pattern, "%d", std::to_string(i));
        // Only a folder makes a number taken; a plain file of that name does not. With "Project%d"
        // and folders Project1 and Project2 the result is Project3.
        if (!std::filesystem::is_directory(std::filesystem::path(directory) / candidate, ec))
            return candidate;
    }
    return fallback;
}

}  // namespace lensfit
