// The project folder's paths, "ImageList.dat" and the rules for a new project's name and
// directory. No windows.
//
// A path stored in a project file (image list, archive) is only used inside the project
// folder: an entry is either in the folder under a plain file name, or moved into it by its
// file name; a name that is empty, "." or ".." is refused, so no entry reaches outside.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lensfit {

// Not empty, not "." or "..", no folder separator and no control character.
bool IsPlainFileName(const std::string& name);
// The path's folder (with its separator) is exactly `folder` and its file name is plain.
bool LiesInFolder(const std::string& folder, const std::string& path);
// `folder` + the path's file name; nullopt when that name is not plain.
std::optional<std::string> MoveIntoFolder(const std::string& folder, const std::string& path);

// "ImageList.dat": the image count ("%d"), then one full image path a line.
struct ImageListContents {
    enum Status {
        kOk,
        kNoCount,      // the first line is missing or holds no number
        kTooMany,      // more than 50
        kTooFew,       // fewer than 1
        kMissingLine,  // fewer path lines than the count
    };
    Status status = kNoCount;
    int count = 0;
    std::vector<std::string> paths;  // UTF-8, trimmed; as many as were read
};
inline constexpr int kImageListMaxCount = 50;

// Reads the file's bytes (system code page). Paths are kept whole, however long.
ImageListContents ParseImageList(std::string_view bytes);
// The file's bytes; raises platform::CodePageException for a path the code page cannot hold.
std::string FormatImageList(const std::vector<std::string>& paths);

// New Project's rules. The name: at most 100 characters, none of \ / : ; , * ? " < > | nor a
// control character, not "." or "..": 0, or message 2164 (too long) or 2165. The directory:
// none of \ ; , * ? " < > | nor a control character, no "//", no "/ ": 0, 2166 or 2167.
inline constexpr size_t kMaxProjectNameLength = 100;
unsigned CheckProjectName(const std::string& name);
unsigned CheckProjectDirectory(const std::string& directory);
// directory, a '/' when it does not end with one, name and '/'.
std::string ProjectFolderFor(const std::string& directory, const std::string& name);
// The first of pattern("1"), pattern("2"), ... that is no sub-folder of `directory`, the
// number put where the pattern has "%d"; `fallback` when the directory does not exist.
std::string ProposeProjectName(const std::string& directory, const std::string& pattern,
                               const std::string& fallback);

}  // namespace lensfit
