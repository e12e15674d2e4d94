/*
 * Tests whether an IPv4 host answers, by one ICMP echo or, where no ICMP socket can be opened, by
 * a TCP connect. Echo parses the address, picks the method and records it, then hands an open
 * descriptor to IcmpEcho, which builds the request with Checksum and sifts incoming packets until
 * the matching reply or the deadline. The sequence number held in the object ties a reply to its
 * request.
 */
#include "platform/net/reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/tcp.h"

namespace platform::net {

namespace {

constexpr std::size_t kPayloadSize = 32;

// Internet checksum over big-endian 16-bit words, an odd last byte counting as a high byte. The
// checksum field in the data must still be zero. Bytes 08 00 00 00 00 00 00 01 sum to 0x0801 and
// give 0xf7fe.
uint16_t Checksum(const uint8_t* data, std::size_t size) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += (data[i] << 8) | data[i + 1];
    if (size % 2)
        sum += data[size - 1] << 8;
    // One fold can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// One echo over an ICMP socket; `raw` sockets see the IP header and every echo reply
// of the host, so they match the identifier too.
bool IcmpEcho(int fd, bool raw, const sockaddr_in& to, uint16_t id, uint16_t seq,
              std::chrono::milliseconds wait) {
    uint8_t packet[8 + kPayloadSize] = {};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<uint8_t>(id >> 8);
    packet[5] = static_cast<uint8_t>(id);
    packet[6] = static_cast<uint8_t>(seq >> 8);
    packet[7] = static_cast<uint8_t>(seq);
    std::memcpy(packet + 8, "Data Buffer", 11);
    uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(sizeof packet))
        return false;

    // A fixed deadline, since unrelated packets send the loop round again and must not restart the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        uint8_t reply[128];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t r =
            ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (r <= 0 || from.sin_addr.s_addr != to.sin_addr.s_addr)
            continue;
        // The low four bits of the first IP byte give the header length in 32-bit words: 0x45
        // gives 5 * 4 = 20, so such a raw packet needs at least 28 bytes to hold the ICMP header.
        std::size_t off = raw ? static_cast<std::size_t>(reply[0] & 0x0f) * 4 : 0;
        if (static_cast<std::size_t>(r) < off + 8)
            continue;
        const uint8_t* icmp = reply + off;
        uint16_t rseq = static_cast<uint16_t>((icmp[6] << 8) | icmp[7]);
        uint16_t rid = static_cast<uint16_t>((icmp[4] << 8) | icmp[5]);
        if (icmp[0] == ICMP_ECHOREPLY && rseq == seq && (!raw || rid == id))
            return true;
    }
}

}  // namespace

bool SystemReachability::Echo(const std::string& host, std::chrono::milliseconds wait) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (!ParseIPv4(host, &to.sin_addr.s_addr)) {
        last_method_ = ReachMethod::None;
        return false;
    }
    if (allow_icmp_) {
        ++sequence_;
        // Unprivileged ping sockets first (the kernel sets the identifier), then raw
        // sockets where the process holds the privilege for them.
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        // Only failing to open a socket moves on to the next method; once one opens, a missing
        // reply means false.
        if (fd >= 0) {
            last_method_ = ReachMethod::IcmpDatagram;
            bool ok = IcmpEcho(fd, false, to, 0, sequence_, wait);
            ::close(fd);
            return ok;
        }
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            last_method_ = ReachMethod::IcmpRaw;
            bool ok = IcmpEcho(fd, true, to, static_cast<uint16_t>(::getpid()), sequence_, wait);
            ::close(fd);
            return ok;
        }
    }
    last_method_ = ReachMethod::TcpProbe;
    TcpStream probe;
    ConnectStatus s = probe.Connect(host, probe_port_, wait);
    return s == ConnectStatus::Ok ||
           (s == ConnectStatus::Failed && probe.last_error() == ECONNREFUSED);
}

}  // namespace platform::net
