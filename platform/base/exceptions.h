// Exceptions the platform raises for invalid arguments and exhausted memory.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// An index or argument outside what a container or operation accepts.
class InvalidArgumentException : public std::invalid_argument {
public:
    explicit InvalidArgumentException(const std::string& what = "invalid argument")
        : std::invalid_argument(what) {}
};

// Memory or address space ran out.
class MemoryException : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Out of memory."; }
};

// The framework's standard text for an exception (file, archive, memory, argument or
// other), in UTF-8.
std::string ErrorMessage(const std::exception& error);

// Shows ErrorMessage through the prompt service with the error icon and OK.
void ReportError(const std::exception& error);

// Replaces a user's file with the contents (ReplaceFileContents: beside the target, renamed
// over it); a failure keeps the old file, is shown by ReportError (the file and the cause)
// and gives false.
bool ReplaceFileContentsOrReport(const std::string& path, std::string_view contents, bool text);

}  // namespace platform
