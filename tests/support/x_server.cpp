// A private Xvfb on a free display for tests that drive the screen (x_server.h).
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// True means the child has been reaped, so its pid must not be signalled or waited for again. The
// status is asked before the clock, so even a zero deadline checks once.
bool Ended(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

XServer::XServer(int width, int height, bool endWithLastClient) : width_(width), height_(height) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        // The write end stays open across exec, as pipe sets no close-on-exec flag, and the server
        // is told its number as text.
        const std::string fd = std::to_string(fds[1]);
        const char* ending = endWithLastClient ? "-terminate" : "-noreset";
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", ending, "+extension", "XTEST", "+extension", "GLX",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        // The 20 seconds cover the whole number, so the remainder is worked out anew for each
        // byte. It is at least 1 because a negative timeout would make poll wait for ever.
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            break;
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        // A newline completes the number: "103" and a newline give the name ":103".
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty())
        name_ = ":" + number;
}

XServer::~XServer() {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // SIGTERM gives the server time to clean up; SIGKILL follows only after five seconds. Both
        // ways reap the child, so no zombie stays.
        if (!Ended(pid_, std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
}

}  // namespace testsupport
