// File helpers of the camera library's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace orientation::testing {

inline std::string FixturePath(const std::string& name) {
    return std::string(SW_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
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
