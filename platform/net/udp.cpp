/*
 * Sends and receives single IPv4 datagrams over one descriptor that the object owns. Open comes
 * first, since the options, Bind and the transfers act on that descriptor; Bind can follow with
 * port 0, and port() then asks the kernel which one it chose. Host text goes through ParseIPv4, so
 * names are rejected, and outcomes reuse the IoStatus of the stream code.
 */
#include "platform/net/udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::net {

UdpSocket::~UdpSocket() {
    Close();
}

void UdpSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool UdpSocket::Open() {
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

bool UdpSocket::EnableBroadcast() {
    int one = 1;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0;
}

bool UdpSocket::BroadcastEnabled() const {
    int on = 0;
    socklen_t len = sizeof on;
    return ::getsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, &len) == 0 && on != 0;
}

bool UdpSocket::Bind(const std::string& host, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (!ParseIPv4(host, &addr.sin_addr.s_addr))
        return false;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

uint16_t UdpSocket::port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

IoStatus UdpSocket::SendTo(const std::string& host, uint16_t port, const void* data,
                           std::size_t size) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (!ParseIPv4(host, &addr.sin_addr.s_addr))
        return IoStatus::Failed;
    // A datagram goes out whole or not at all, so unlike a stream send there is no remainder to
    // repeat; only an interrupted call is retried.
    ssize_t n;
    do {
        n = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                     sizeof addr);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size) ? IoStatus::Ok : IoStatus::Failed;
}

IoStatus UdpSocket::RecvFrom(void* buffer, std::size_t capacity, Datagram* got,
                             std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, static_cast<int>(wait.count()));
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return IoStatus::TimedOut;
    if (n < 0)
        return IoStatus::Failed;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // A datagram longer than `capacity` is cut to fit and the excess is lost: 300 bytes into a
    // 256-byte buffer report a size of 256.
    ssize_t r = ::recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Zero is a valid empty datagram, not a closed peer, so just negative results fail.
    if (r < 0)
        return IoStatus::Failed;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    got->size = static_cast<std::size_t>(r);
    got->sender = text;
    got->sender_port = ntohs(from.sin_port);
    return IoStatus::Ok;
}

}  // namespace platform::net
