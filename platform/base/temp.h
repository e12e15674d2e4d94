// Private per-user temporary folders. Temporary work never goes under a shared,
// predictable name: the base is $XDG_RUNTIME_DIR when it is a private folder of this
// user, else a folder made by mkdtemp once per process.
#pragma once

#include <string>

namespace platform {

// The system temporary folder of this user, ending in '/'; "" when none can be made.
std::string GetTempPath();

// Makes a new private folder (mode 0700) with a unique name starting with prefix inside
// parent (GetTempPath() when empty); returns its path ending in '/', or "" on failure.
std::string MakeTempFolder(const std::string& prefix, const std::string& parent = {});

// Deletes a folder with everything in it, going on past single failures; true when the
// folder is gone afterwards. Symbolic links are removed, never followed. An empty path and
// the root folder (however spelt) are refused: false, nothing deleted.
bool DeleteFolderTree(const std::string& path);

// Temporary file names in the manner of the system call the programs were written for:
// folder + the first three bytes of prefix + the unique number in upper-case hex (at most
// four digits) + ".tmp". With unique 0 a number is chosen for which no file exists and
// the empty file is created; otherwise the name is only formed. "" on failure.
std::string GetTempFileName(const std::string& folder, const std::string& prefix, unsigned unique);

// A private temporary folder deleted with its contents on destruction.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& prefix = "sw");
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // The folder, ending in '/'; "" when it could not be made.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

}  // namespace platform
