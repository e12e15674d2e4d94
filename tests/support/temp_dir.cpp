// A test's private temporary folder and the running of an independent tool (temp_dir.h).
#include "tests/support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    const std::string root = base && *base && ::access(base, W_OK) == 0
                                 ? base
                                 : std::filesystem::temp_directory_path().string();
    // mkdtemp writes the unique name over the X's in this buffer and makes the folder accessible
    // to its owner only.
    std::string templ = root + "/sw_test_XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so tests could not compare the list unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

// argv[0] must be a path, since execv does not search PATH. Standard error is not captured. If
// execv fails, the child's 127 comes back as the status.
int RunCapture(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty())
        return -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[65536];
    // Reads to the end before waiting: a child with more output than the pipe holds would block
    // for ever if the parent waited first. The end is seen only because the parent has closed its
    // own write end.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
