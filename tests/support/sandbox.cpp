// Child processes, file-size limits, tiny file systems and private roots for tests that
// watch a fault that would harm the test process itself (sandbox.h).
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

// Exit code of a child whose sandbox could not be made.
constexpr int kNoSandbox = 125;

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A user namespace in which this process is root, mapped to its own user and group, so
// that files it makes belong to the real user.
bool EnterUserNamespace(int extra_flags) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | extra_flags) != 0)
        return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    return WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
}

ChildResult Run(const std::function<bool()>& setup, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (!setup())
            ::_exit(kNoSandbox);
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code == kNoSandbox ? 1 : code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ChildResult result;
    if (WIFSIGNALED(status)) {
        result.ran = true;
        result.signal = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != kNoSandbox) {
        result.ran = true;
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body) {
    return Run([] { return true; }, body);
}

ChildResult RunWithFileSizeLimit(unsigned long long bytes, const std::function<int()>& body) {
    return Run(
        [bytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        body);
}

ChildResult RunOnTinyFileSystem(const std::string& folder, unsigned long long bytes,
                                const std::function<int()>& body) {
    return Run(
        [&] {
            if (!EnterUserNamespace(CLONE_NEWNS))
                return false;
            // Mounts made here must not travel back to the parent's namespace.
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
            const std::string options = "size=" + std::to_string(bytes);
            return ::mount("sw-test", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        body);
}

ChildResult RunChrooted(const std::string& folder, const std::function<int()>& body) {
    return Run(
        [&] { return EnterUserNamespace(0) && ::chroot(folder.c_str()) == 0 && ::chdir("/") == 0; },
        body);
}

}  // namespace testsupport
