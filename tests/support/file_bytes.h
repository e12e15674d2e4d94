// Whole-file byte access for tests that compare what was written byte for byte.
#pragma once

#include <string>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Replaces the file with the bytes; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// A fixture file under tests/fixtures of the source tree.
std::string FixturePath(const std::string& relative);

}  // namespace testsupport
