// File helpers of the camera library's tests.
#pragma once

#include <string>

#include "tests/support/file_bytes.h"

namespace orientation::testing {

using testsupport::FixturePath;

inline std::string ReadBytes(const std::string& path) {
    return testsupport::ReadFileBytes(path);
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    testsupport::WriteFileBytes(path, bytes);
}

// The text with each "\n" turned into CR LF, as the text files are stored.
inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace orientation::testing
