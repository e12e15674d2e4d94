// Exceptions the platform raises where the original framework threw its own.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// An index or argument outside what a container or operation accepts.
class InvalidArgumentException : public std::invalid_argument {
public:
    explicit InvalidArgumentException(const std::string& what = "invalid argument")
        : std::invalid_argument(what) {}
};

}  // namespace platform
