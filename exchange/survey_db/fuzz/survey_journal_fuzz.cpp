// Feeds arbitrary bytes to the survey database journal and lets the repair act on it. The
// disk refuses every path outside the fuzzer's private folder, whatever the journal names.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "exchange/survey_db/survey_db.h"
#include "platform/base/file.h"
#include "tests/support/fuzz_support.h"

namespace {

bool Inside(const std::string& path) {
    const std::string& folder = fuzzsupport::Folder();
    return path.compare(0, folder.size(), folder) == 0 && path.find("..") == std::string::npos;
}

class PrivateDisk : public CSDBDisk {
    class File : public platform::File {
    public:
        bool Open(const std::string& path, unsigned flags,
                  platform::FileException* error) override {
            if (!Inside(path))
                return false;
            return platform::File::Open(path, flags, error);
        }
    };

public:
    std::unique_ptr<platform::File> NewFile() override { return std::make_unique<File>(); }
    void Rename(const std::string& from, const std::string& to) override {
        if (Inside(from) && Inside(to))
            CSDBDisk::Rename(from, to);
    }
    void Remove(const std::string& path) override {
        if (Inside(path))
            CSDBDisk::Remove(path);
    }
    bool Exists(const std::string& path) override { return Inside(path) && CSDBDisk::Exists(path); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    static PrivateDisk disk;
    // A journal whose path field starts with '@' names a small database of the private
    // folder (stamps 76543, 1234567), so that the repair gets as far as its redo.
    std::string log(reinterpret_cast<const char*>(data), size);
    if (log.size() >= 88 && log[24] == '@') {
        const std::string db = fuzzsupport::Folder() + "db.dbs";
        std::string header("SFILE_VER01\0\0\0\0\0\0\x01\0\0\x20\0\0\0", 24);
        header += std::string("\xff\x2a\x01\x00\x87\xd6\x12\x00", 8);
        std::string record(256, '\0');
        record[0] = 'A';
        record[184] = ' ';
        const std::string bytes = header + record + record.substr(0, 100);
        fuzzsupport::AsFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "db.dbs");
        std::string field = db;
        field.resize(63, '\0');
        log.replace(24, 63, field);
    }
    fuzzsupport::AsFile(reinterpret_cast<const uint8_t*>(log.data()), log.size(), "SDB.log");
    CSurveyDB db(0, true, {fuzzsupport::Folder(), &disk});
    return 0;
}
