/*
 * Opens, accepts and drives IPv4 stream sockets, turning errno results into status codes and
 * keeping the last errno beside the descriptor. A stream gets its descriptor from Connect or from
 * TcpListener::Accept and owns it until Close, a move or destruction; -1 means closed. Connecting
 * runs non-blocking so that poll can bound it, then the socket goes back to blocking for the plain
 * transfers. The overloads with a deadline wait through WaitUntil before each non-blocking call
 * instead.
 */
#include "platform/net/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::net {

namespace {

// Converts a wait for poll, whose time-out is an int: a negative wait becomes -1, which blocks
// without limit, and a wait beyond 0x7fffffff ms is cut to that value.
int PollMs(std::chrono::milliseconds wait) {
    auto ms = wait.count();
    if (ms < 0)
        return -1;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

bool SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits until `fd` is ready for `events` or the deadline passes: 1 ready, 0 timed out,
// -1 failed.
int WaitUntil(int fd, short events, Deadline deadline) {
    for (;;) {
        // Rounding up keeps the last fraction of a millisecond from becoming zero: 0.4 ms left
        // polls for 1 ms, where truncation would report a time-out early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, PollMs(left));
        if (n > 0)
            return 1;
        if (n < 0 && errno != EINTR)
            return -1;
    }
}

// 1500 ms becomes 1 s and 500000 us; the remainder is split off because tv_usec must stay below
// one million.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

bool ParseIPv4(const std::string& text, uint32_t* address) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    *address = a.s_addr;
    return true;
}

bool ResolveIPv4(const std::string& host, std::string* dotted) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    // The text is made before the list is freed, since `a` points into it.
    auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    bool ok = inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (ok)
        *dotted = text;
    return ok;
}

TcpStream::~TcpStream() {
    Close();
}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_error_(other.last_error_) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far would leak if it were overwritten without closing; the check
        // above keeps a self-move from closing the live one.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        last_error_ = other.last_error_;
    }
    return *this;
}

void TcpStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Works on a local descriptor and stores it in fd_ only after every step succeeds, so a failure
// leaves the stream closed. A previous connection is closed first, even when the address turns out
// bad; BadAddress leaves last_error_ as it was.
ConnectStatus TcpStream::Connect(const std::string& host, uint16_t port,
                                 std::chrono::milliseconds wait) {
    Close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (!ParseIPv4(host, &addr.sin_addr.s_addr))
        return ConnectStatus::BadAddress;

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        last_error_ = errno;
        return ConnectStatus::SocketFailed;
    }
    // The errno arrives by value, so it is saved before close can change it.
    auto fail = [&](ConnectStatus s, int err) {
        last_error_ = err;
        ::close(fd);
        return s;
    };
    if (!SetNonBlocking(fd, true))
        return fail(ConnectStatus::ModeFailed, errno);

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // EINPROGRESS is the normal answer while a non-blocking connect is under way; a connect
        // that completes at once skips the poll.
        if (errno != EINPROGRESS)
            return fail(ConnectStatus::Failed, errno);
        pollfd p{fd, POLLOUT, 0};
        int n;
        do {
            n = ::poll(&p, 1, PollMs(wait));
        } while (n < 0 && errno == EINTR);
        if (n == 0)
            return fail(ConnectStatus::TimedOut, ETIMEDOUT);
        if (n < 0)
            return fail(ConnectStatus::Failed, errno);
        // Writability only says that the attempt is over. SO_ERROR tells how it ended: zero for
        // connected, or an errno such as ECONNREFUSED.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0)
            return fail(ConnectStatus::Failed, err);
    }
    if (!SetNonBlocking(fd, false))
        return fail(ConnectStatus::ModeFailed, errno);
    fd_ = fd;
    last_error_ = 0;
    return ConnectStatus::Ok;
}

int TcpStream::SetTimeouts(std::chrono::milliseconds send, std::chrono::milliseconds receive) {
    timeval s = ToTimeval(send), r = ToTimeval(receive);
    if (::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0) {
        last_error_ = errno;
        return last_error_;
    }
    return 0;
}

int TcpStream::SetNoDelay(bool on) {
    int v = on ? 1 : 0;
    if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0) {
        last_error_ = errno;
        return last_error_;
    }
    return 0;
}

// Advances by what each call took: of 300000 bytes, a call that moves 100000 leaves 200000 for the
// next round. A time-out or failure does not report how many bytes had already gone, so the caller
// cannot resume the transfer from the status alone.
IoStatus TcpStream::SendAll(const void* data, std::size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            last_error_ = errno;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? IoStatus::TimedOut
                                                             : IoStatus::Failed;
        }
        if (n == 0) {
            // A send that moves nothing would otherwise repeat forever.
            last_error_ = EIO;
            return IoStatus::Failed;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoStatus::Ok;
}

IoStatus TcpStream::RecvAll(void* data, std::size_t size) {
    auto p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd_, p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            last_error_ = errno;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? IoStatus::TimedOut
                                                             : IoStatus::Failed;
        }
        // Zero is the peer's orderly close, which sets no errno, so ECONNRESET is recorded for
        // diagnostics. Bytes already received remain in the buffer.
        if (n == 0) {
            last_error_ = ECONNRESET;
            return IoStatus::Closed;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoStatus::Ok;
}

// WaitUntil looks at the deadline first, so one already past gives TimedOut without sending,
// unless the size is zero.
IoStatus TcpStream::SendAll(const void* data, std::size_t size, Deadline deadline) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        int w = WaitUntil(fd_, POLLOUT, deadline);
        if (w <= 0) {
            last_error_ = w == 0 ? ETIMEDOUT : errno;
            return w == 0 ? IoStatus::TimedOut : IoStatus::Failed;
        }
        // MSG_DONTWAIT matters because the socket is blocking: readiness promises room for some
        // bytes, and a blocking send of a larger block could wait past the deadline for the rest.
        ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            last_error_ = errno;
            return IoStatus::Failed;
        }
        if (n == 0) {
            last_error_ = EIO;
            return IoStatus::Failed;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoStatus::Ok;
}

IoStatus TcpStream::RecvAll(void* data, std::size_t size, Deadline deadline) {
    auto p = static_cast<char*>(data);
    while (size > 0) {
        int w = WaitUntil(fd_, POLLIN, deadline);
        if (w <= 0) {
            last_error_ = w == 0 ? ETIMEDOUT : errno;
            return w == 0 ? IoStatus::TimedOut : IoStatus::Failed;
        }
        ssize_t n = ::recv(fd_, p, size, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            last_error_ = errno;
            return IoStatus::Failed;
        }
        if (n == 0) {
            last_error_ = ECONNRESET;
            return IoStatus::Closed;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return IoStatus::Ok;
}

bool TcpStream::Readable(std::chrono::milliseconds wait) const {
    // poll ignores a negative descriptor and would sit out the whole wait.
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, PollMs(wait));
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

IoStatus TcpStream::RecvSome(void* data, std::size_t capacity, std::size_t* got) {
    *got = 0;
    // A zero-length recv returns 0, which would be mistaken below for a closed peer.
    if (capacity == 0)
        return IoStatus::Ok;
    for (;;) {
        ssize_t n = ::recv(fd_, data, capacity, MSG_DONTWAIT);
        if (n > 0) {
            *got = static_cast<std::size_t>(n);
            return IoStatus::Ok;
        }
        if (n == 0) {
            last_error_ = ECONNRESET;
            return IoStatus::Closed;
        }
        if (errno == EINTR)
            continue;
        last_error_ = errno;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? IoStatus::TimedOut : IoStatus::Failed;
    }
}

void TcpStream::Shutdown() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

TcpListener::~TcpListener() {
    Close();
}

void TcpListener::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TcpListener::Listen(const std::string& host, uint16_t port, int backlog) {
    Close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (!ParseIPv4(host, &addr.sin_addr.s_addr))
        return false;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // getsockname overwrites addr with the bound address, which is how a request for port 0 learns
    // the real port.
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Close();
        return false;
    }
    port_ = ntohs(addr.sin_port);
    return true;
}

// A time-out, a poll error and a failed accept all come back as a closed stream, so the caller
// tells success by IsOpen.
TcpStream TcpListener::Accept(std::chrono::milliseconds wait) {
    if (fd_ < 0)
        return TcpStream();
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, PollMs(wait));
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return TcpStream();
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd >= 0 ? TcpStream(fd) : TcpStream();
}

}  // namespace platform::net
