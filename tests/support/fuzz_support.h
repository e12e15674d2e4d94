// What every libFuzzer target of a file reader needs: prompts that stay silent, a cap on
// the pixels decoders may allocate for, and the input as a file on disk for readers that
// take a path. Header-only, so the fuzz build (without the test libraries) can use it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"

namespace fuzzsupport {

// Answers every prompt with its first button and shows nothing.
class QuietPrompts : public platform::PromptService {
public:
    QuietPrompts() { platform::SetPromptService(this); }
    platform::PromptAnswer Show(const platform::PromptRequest& request) override {
        switch (request.buttons) {
            case platform::PromptButtons::YesNo:
            case platform::PromptButtons::YesNoCancel:
                return platform::PromptAnswer::Yes;
            case platform::PromptButtons::RetryCancel:
                return platform::PromptAnswer::Retry;
            case platform::PromptButtons::AbortRetryIgnore:
                return platform::PromptAnswer::Abort;
            default:
                return platform::PromptAnswer::Ok;
        }
    }
};

// A private folder of this process, made once (in memory under /dev/shm where there is
// one, so that the writers' fsync costs nothing) and removed at exit.
inline const std::string& Folder() {
    struct Private {
        std::string path = platform::MakeTempFolder("fuzz", "/dev/shm");
        Private() {
            if (path.empty())
                path = platform::MakeTempFolder("fuzz");
            if (path.empty())
                std::abort();
        }
        ~Private() { platform::DeleteFolderTree(path); }
    };
    static Private folder;
    return folder.path;
}

// Points the system's temporary folder (TMPDIR) into the private folder, for readers that
// make their work folders there: in memory, and removed with the private folder. Call it
// before anything asks for the temporary folder.
inline void TempInMemory() {
    static const bool done = [] {
        const std::string path = Folder() + "tmp";
        return platform::CreateDirectories(path) && ::setenv("TMPDIR", path.c_str(), 1) == 0;
    }();
    if (!done)
        std::abort();
}

// Points the system's temporary folder at a private folder on a disk (/var/tmp), for readers
// that reserve large work files and fill little of them (a TIN's search index reserves 52 MB):
// a memory file system allocates and zeroes every reserved page, a disk only books the
// blocks, and a file removed within the input never reaches the disk. Removed at exit; where
// no such folder can be made the temporary folder stays as it was.
inline void TempOnDisk() {
    struct Private {
        std::string path = platform::MakeTempFolder("fuzz", "/var/tmp");
        ~Private() {
            if (!path.empty())
                platform::DeleteFolderTree(path);
        }
    };
    static const bool done = [] {
        static Private folder;
        if (folder.path.empty())
            return false;
        ::unsetenv("XDG_RUNTIME_DIR");
        return ::setenv("TMPDIR", folder.path.c_str(), 1) == 0;
    }();
    (void)done;
}

// Makes the folder at `path` (with its trailing slash) once and then empties it of every file
// and folder in it, so that an input finds it as a new one; whether it stands empty.
inline bool EmptyFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return platform::CreateDirectory(path);
    // Read whole before anything goes: a folder removed from under its reading may skip.
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            entries.emplace_back(path + name, e->d_type);
    }
    ::closedir(dir);
    bool empty = true;
    for (const auto& [entry, type] : entries) {
        // A folder (the save's safety copy, a scan's folder) goes whole; DT_UNKNOWN asks.
        if (type == DT_DIR || (type == DT_UNKNOWN && platform::IsDirectory(entry)))
            empty = platform::DeleteFolderTree(entry) && empty;
        else
            empty = ::unlink(entry.c_str()) == 0 && empty;
    }
    return empty;
}

// Writes the input to a file of that name in the private folder; returns its path.
inline std::string AsFile(const uint8_t* data, size_t size, const std::string& name) {
    const std::string path = Folder() + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

}  // namespace fuzzsupport
