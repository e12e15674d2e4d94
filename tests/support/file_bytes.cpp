// Whole-file bytes and lines for the tests, failing the test on a file that cannot be read or
// written (file_bytes.h).
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/byte_order.h"

namespace testsupport {

namespace {

// Shared by the three writers below, which differ only in `mode`: trunc replaces the file, app
// adds at its end. Binary is set either way, so a "\n" or CR LF reaches the disk as given.
bool Write(const std::string& path, const char* data, size_t size,
           std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(path, std::ios::binary | mode);
    out.write(data, static_cast<std::streamsize>(size));
    // Closed before the check on purpose: the stream buffers, so a full disk may show only when
    // the last bytes are flushed, and close records that failure in the stream's state.
    out.close();
    if (!out) {
        ADD_FAILURE() << "cannot write '" << path << "'";
        return false;
    }
    return true;
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read '" << path << "'";
        return {};
    }
    // Read in large pieces: a character at a time, through the iterators the unoptimised
    // test programs instantiate, it was half of some test programs' time under the
    // sanitizers.
    std::string bytes;
    char piece[1 << 16];
    // The last piece usually comes up short: read then reports failure although gcount still holds
    // bytes to keep. A file of 70000 bytes gives 65536, then a failed read with 4464, then one
    // with 0, which ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets eof and fail but not bad, so only a real read error counts here.
    if (in.bad())
        ADD_FAILURE() << "reading '" << path << "' failed";
    return bytes;
}

std::map<std::string, std::string> ReadFolderBytes(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const std::string relative =
            std::filesystem::relative(entry.path(), folder, error).generic_string();
        out[relative] =
            entry.is_directory() ? std::string("<dir>") : ReadFileBytes(entry.path().string());
    }
    if (error)
        ADD_FAILURE() << "cannot list '" << folder << "'";
    return out;
}

std::vector<std::uint8_t> ReadFileByteVector(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> ReadFileLines(const std::string& path) {
    return SplitLines(ReadFileBytes(path));
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        // Without a further "\n", find gives npos and min cuts it to the size; `at` then lands one
        // past the size and the loop ends. "a\r\nb" gives "a\r" and "b"; "a\n" gives just "a",
        // with no empty line after it.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    return Write(path, bytes.data(), bytes.size());
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return Write(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool AppendFileBytes(const std::string& path, const std::string& bytes) {
    // Passing app replaces the default trunc; a stream asked for both would not open.
    return Write(path, bytes.data(), bytes.size(), std::ios::app);
}

std::string FixturePath(const std::string& relative) {
    return SourceDir() + "/tests/fixtures/" + relative;
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

namespace {

bool FieldFits(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
    // The first test keeps the subtraction from wrapping below zero, and subtracting avoids a sum
    // that could overflow. With 10 bytes, a field of 4 at 8 fails since 4 > 2, and one at 6 just
    // fits.
    if (at <= bytes.size() && size <= bytes.size() - at)
        return true;
    ADD_FAILURE() << "a field of " << size << " bytes at " << at << " is beyond the "
                  << bytes.size() << " bytes";
    return false;
}

}  // namespace

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return FieldFits(bytes, at, 2) ? platform::GetLE16(bytes.data() + at) : 0;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return FieldFits(bytes, at, 4) ? platform::GetLE32(bytes.data() + at) : 0;
}

void PutLe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    if (FieldFits(bytes, at, 2))
        platform::PutLE16(bytes.data() + at, value);
}

void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    if (FieldFits(bytes, at, 4))
        platform::PutLE32(bytes.data() + at, value);
}

}  // namespace testsupport
