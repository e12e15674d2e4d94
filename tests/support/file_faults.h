// A scope in which the file layer fakes failures: full disks, failing devices, file systems
// without chmod or hard links. Everything armed is cleared when the scope ends, so a failing
// test cannot leave faults behind for the next one.
#pragma once

#include <string>

#include "platform/base/file_faults.h"

namespace testsupport {

class FileFaults {
public:
    using Op = platform::file_faults::Op;

    FileFaults() { platform::file_faults::Reset(); }
    ~FileFaults() { platform::file_faults::Reset(); }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // The nth call of op from now (1 = the next) fails with err; with `within`, the nth
    // call on a file whose path holds that text.
    FileFaults& FailNth(Op op, int nth, int err, const std::string& within = {}) {
        platform::file_faults::FailNth(op, nth, err, within);
        return *this;
    }
    // Every call of op fails with err, as a FAT stick refuses every chmod and link.
    FileFaults& FailAlways(Op op, int err, const std::string& within = {}) {
        platform::file_faults::FailAlways(op, err, within);
        return *this;
    }
    // Counts calls without failing any.
    FileFaults& Watch() {
        platform::file_faults::Watch();
        return *this;
    }
    int Calls(Op op) const { return platform::file_faults::Calls(op); }
    // Ends every failure early (the destructor does it anyway).
    void Reset() { platform::file_faults::Reset(); }
};

}  // namespace testsupport
