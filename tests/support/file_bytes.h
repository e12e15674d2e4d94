// Whole-file byte access for tests that compare what was written byte for byte. A file that
// cannot be read or written fails the running test with the path, so a missing file never
// passes as an empty one; a test that expects no file checks std::filesystem::exists.
#pragma once

#include "tests/support/source_dir.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The file's bytes; empty, and the test failed, when it cannot be read.
std::string ReadFileBytes(const std::string& path);
std::vector<std::uint8_t> ReadFileByteVector(const std::string& path);
// The file's lines as std::getline splits them: at each "\n", a CR kept, a last line without
// its end included. None, and the test failed, when it cannot be read.
std::vector<std::string> ReadFileLines(const std::string& path);
// The text's lines split the same way.
std::vector<std::string> SplitLines(const std::string& text);

// Replaces the file with the bytes; false, and the test failed, when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Adds the bytes at the file's end, making the file when there is none; false, and the test
// failed, when it cannot be written.
bool AppendFileBytes(const std::string& path, const std::string& bytes);

// Every file below the folder, by its path relative to it ('/'-separated), with its bytes;
// folders appear with the value "<dir>", so an added empty folder shows too.
std::map<std::string, std::string> ReadFolderBytes(const std::string& folder);

// A fixture file under tests/fixtures of the source tree.
std::string FixturePath(const std::string& relative);

// The text with each "\n" turned into CR LF, as the system's text files are stored.
std::string Crlf(const std::string& text);

// Little-endian fields of bytes a writer produced, for tests that check or damage a layout.
// A field reaching past the end fails the test: reads give 0, writes change nothing.
std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at);
void PutLe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

}  // namespace testsupport
