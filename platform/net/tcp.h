// TCP client and listener over POSIX sockets, with the time-outs the instrument links
// need. Addresses are dotted IPv4 text; no name lookup happens here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::net {

enum class ConnectStatus {
    Ok,
    BadAddress,    // the host text is not a dotted IPv4 address; nothing was sent
    SocketFailed,  // the socket could not be created
    ModeFailed,    // switching between non-blocking and blocking mode failed
    TimedOut,      // the connection did not complete within the wait
    Failed,        // refused, unreachable or any other connect error
};

enum class IoStatus {
    Ok,
    Closed,    // the peer closed the connection before the count was complete
    TimedOut,  // the send or receive time-out expired
    Failed,    // any other socket error, or a send that moved no bytes
};

// The moment by which a whole transfer must be complete.
using Deadline = std::chrono::steady_clock::time_point;

// Parses dotted IPv4 text into an address in network byte order.
bool ParseIPv4(const std::string& text, uint32_t* address);

// Resolves a host name to dotted IPv4 text (the first IPv4 address of the name).
bool ResolveIPv4(const std::string& host, std::string* dotted);

class TcpStream {
public:
    TcpStream() = default;
    explicit TcpStream(int fd) : fd_(fd) {}
    ~TcpStream();
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Connects to host:port, waiting at most `wait` for the connection to complete.
    // The stream is blocking afterwards and has no time-outs.
    ConnectStatus Connect(const std::string& host, uint16_t port, std::chrono::milliseconds wait);

    // Send and receive time-outs of later transfers; zero means none. Returns 0 or errno.
    int SetTimeouts(std::chrono::milliseconds send, std::chrono::milliseconds receive);

    // Sends small writes at once instead of gathering them (Nagle's algorithm), for
    // protocols that exchange single words. Returns 0 or errno.
    int SetNoDelay(bool on);

    // Sends all bytes, repeating partial sends. Never raises SIGPIPE.
    IoStatus SendAll(const void* data, std::size_t size);
    // Receives exactly `size` bytes, repeating partial receives.
    IoStatus RecvAll(void* data, std::size_t size);
    // The same, but the whole transfer ends with TimedOut at `deadline`, however slowly
    // the bytes move; a socket time-out still bounds each single call.
    IoStatus SendAll(const void* data, std::size_t size, Deadline deadline);
    IoStatus RecvAll(void* data, std::size_t size, Deadline deadline);
    // True when a receive would not block within `wait` (data waiting or the peer closed).
    bool Readable(std::chrono::milliseconds wait) const;
    // One receive of at most `capacity` bytes that never blocks: Ok with `*got` > 0,
    // TimedOut when nothing is waiting, Closed when the peer closed.
    IoStatus RecvSome(void* data, std::size_t capacity, std::size_t* got);
    // Ends both directions so that a thread waiting in Readable or RecvAll returns; the
    // descriptor stays open until Close.
    void Shutdown();

    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The errno of the last failure, for diagnostics.
    int last_error() const { return last_error_; }

private:
    int fd_ = -1;
    int last_error_ = 0;
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds host:port (port 0 picks a free one) and listens with the given backlog.
    bool Listen(const std::string& host, uint16_t port, int backlog = 4);
    // The bound port.
    uint16_t port() const { return port_; }
    // Waits at most `wait` for one connection; a closed stream when none came.
    TcpStream Accept(std::chrono::milliseconds wait);
    void Close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace platform::net
