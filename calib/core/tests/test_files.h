// Small file helpers of the core's tests.
#pragma once

#include <string>

#include "tests/support/file_bytes.h"

namespace lensfit::testing {

using testsupport::FixturePath;

inline std::string ReadBytes(const std::string& path) { return testsupport::ReadFileBytes(path); }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    testsupport::WriteFileBytes(path, bytes);
}

}  // namespace lensfit::testing
