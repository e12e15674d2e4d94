// A private temporary folder for one test, removed with everything in it at the end, and
// the running of an independent tool with its output captured.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Made under $XDG_RUNTIME_DIR when it is writable, else under the system temp folder.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // The names of what the folder holds, sorted: what a test left or wrote there.
    std::vector<std::string> FileNames() const;

private:
    std::string path_;
};

// Runs argv[0] with the arguments (no shell) and gives its standard output; the exit status
// (-1 when it could not be started or was killed).
int RunCapture(const std::vector<std::string>& argv, std::string& output);

}  // namespace testsupport
