// Helpers of the model data tests: archive bytes made by hand, a model in a private
// temporary tree, and archives read from or written to files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "model/data/model_data.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/temp_dir.h"

namespace model_test {

// The archive's encodings, written out by hand.
class Bytes {
public:
    Bytes& Int(int32_t v) { return Raw(&v, 4); }
    Bytes& U16(uint16_t v) { return Raw(&v, 2); }
    Bytes& Double(double v) { return Raw(&v, 8); }
    // Short strings only: a one-byte length.
    Bytes& Str(const std::string& s) {
        bytes_ += static_cast<char>(s.size());
        bytes_ += s;
        return *this;
    }
    Bytes& Count(uint16_t n) { return U16(n); }
    Bytes& Append(const std::string& more) {
        bytes_ += more;
        return *this;
    }
    const std::string& str() const { return bytes_; }

private:
    Bytes& Raw(const void* p, size_t n) {
        bytes_.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string bytes_;
};

// Settings whose temporary tree lies in the test's folder.
inline CModelSettings Settings(const testsupport::TempDir& dir) {
    CModelSettings s;
    s.tempFolder = dir.File("kestra");
    return s;
}

// Loads the file through SerializeModel; false when the archive raised.
inline bool LoadFile(CModelData& model, const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        return false;
    try {
        platform::Archive ar(file, platform::Archive::Mode::Load);
        model.SerializeModel(ar);
        ar.Close();
        return true;
    } catch (const platform::ArchiveException&) {
        return false;
    }
}

inline void StoreFile(CModelData& model, const std::string& path) {
    platform::File file;
    file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite);
    platform::Archive ar(file, platform::Archive::Mode::Store);
    model.SerializeModel(ar);
    ar.Close();
}

}  // namespace model_test
