// UDP datagrams over POSIX sockets, with broadcast for instrument discovery. The
// broadcast address is always the caller's: tests aim it at loopback.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/tcp.h"

namespace platform::net {

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    // Allows sending to broadcast addresses.
    bool EnableBroadcast();
    bool BroadcastEnabled() const;
    // Binds host:port ("0.0.0.0" for any address; port 0 picks a free one).
    bool Bind(const std::string& host, uint16_t port);
    uint16_t port() const;

    // Sends one datagram to host:port; the whole datagram or a failure.
    IoStatus SendTo(const std::string& host, uint16_t port, const void* data, std::size_t size);

    struct Datagram {
        std::size_t size = 0;
        std::string sender;  // dotted IPv4
        uint16_t sender_port = 0;
    };
    // Waits at most `wait` for one datagram of at most `capacity` bytes (longer ones are cut).
    IoStatus RecvFrom(void* buffer, std::size_t capacity, Datagram* got,
                      std::chrono::milliseconds wait);

    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform::net
