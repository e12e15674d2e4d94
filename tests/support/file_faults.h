// A scope in which the file layer fakes failures: full disks, failing devices, file systems
// without chmod or hard links. Everything armed is cleared when the scope ends, so a failing
// test cannot leave faults behind for the next one.
#pragma once

#include "platform/base/file_faults.h"

namespace testsupport {

class FileFaults {
public:
    using Op = platform::file_faults::Op;

    FileFaults() { platform::file_faults::Reset(); }
    ~FileFaults() { platform::file_faults::Reset(); }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // The nth call of op from now (1 = the next) fails with err.
    FileFaults& FailNth(Op op, int nth, int err) {
        platform::file_faults::FailNth(op, nth, err);
        return *this;
    }
    // Every call of op fails with err, as a FAT stick refuses every chmod and link.
    FileFaults& FailAlways(Op op, int err) {
        platform::file_faults::FailAlways(op, err);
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
