// Free room on a file system, for commands that check before writing large files.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The bytes an unprivileged user may still write on the file system that holds the path
// (a file or folder); false when the path is on no file system that answers.
bool GetFreeDiskSpace(const std::string& path, std::uint64_t& bytes);

}  // namespace platform
