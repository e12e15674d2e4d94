// Child processes for tests that must watch a fault that would kill or harm the test
// process itself: a signal such as SIGBUS, a file-size limit, a full file system, or a
// delete that, were it wrong, must only ever see a private root.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// How a child ended.
struct ChildResult {
    bool ran = false;    // false when the sandbox could not be set up (the test should skip)
    int exit_code = -1;  // the body's result when it returned
    int signal = 0;      // the signal that ended it, 0 when it returned
};

// Runs body in a forked child and reports how it ended; body's result is the exit code.
ChildResult RunInChild(const std::function<int()>& body);

// Runs body in a child with a file-size limit of that many bytes and SIGXFSZ ignored, so
// that writing past the limit fails with EFBIG as a full disk would.
ChildResult RunWithFileSizeLimit(unsigned long long bytes, const std::function<int()>& body);

// Runs body in a child, in its own user and mount namespace, with a fresh tmpfs of that
// many bytes mounted over folder (an existing empty folder). ran is false where the
// system allows no unprivileged namespaces.
ChildResult RunOnTinyFileSystem(const std::string& folder, unsigned long long bytes,
                                const std::function<int()>& body);

// Runs body in a child whose root folder ("/") is folder, in its own user namespace, so
// that a function handed "/" can reach nothing outside folder. ran is false where the
// system allows no unprivileged namespaces.
ChildResult RunChrooted(const std::string& folder, const std::function<int()>& body);

}  // namespace testsupport
