// Paths as stored files give them: backslashes and drive letters of the system that wrote
// them. Inside the program paths use '/'.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The path with each backslash turned into '/' ("C:\\a\\b.jpg" becomes "C:/a/b.jpg").
std::string ForwardSlashes(std::string path);
// True when the path starts with a drive letter and a colon ("C:").
bool HasDriveLetter(std::string_view path);
// True when the path needs no folder before it: a leading '/' or a drive letter. A leading
// backslash is not one until ForwardSlashes has turned it.
bool IsAbsolutePath(std::string_view path);

}  // namespace platform
