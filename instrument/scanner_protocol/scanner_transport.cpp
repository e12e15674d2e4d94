// Connection, framing and the two transports of the scanner command library.
#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "instrument/scanner_protocol/scanner_operation.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/usb/bulk_transfer.h"

namespace {

// Opens a scanner connection and moves words and byte blocks over it. The word and block functions
// check the handle, put words in the byte order of the transport and pass them to the TCP or USB
// primitives; commands, the handshake and the version request are built on top of them. Nested
// calls share the deadline that the outermost operation set on the handle. A failed transfer sets
// link_lost there, after which the word and block functions refuse to go on, and only closing and
// reopening gives a working connection.
constexpr uint8_t kBulkIn = 0x86;
constexpr uint8_t kBulkOut = 0x02;

// One set of settings for the whole program, built on first use. SCN_Open copies the length of a
// second and the USB bound into the handle, so a later change does not reach connections already
// open.
ScnTransportSettings& Settings() {
    static ScnTransportSettings settings;
    return settings;
}

void ReportSystemError(const char* what, int err) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(err));
}

// The null test must come first, as the others read the handle. A lost link gives -516 whichever
// direction failed.
int Usable(SCN_HANDLE h) {
    if (!h)
        return SCN_ERR_NULL;
    if (h->transport != SCN_TRANSPORT_TCP && h->transport != SCN_TRANSPORT_USB)
        return SCN_ERR_NOT_OPEN;
    if (h->link_lost)
        return SCN_ERR_RECV;
    return SCN_OK;
}

// Hands the code back so that the failing call itself reports -516 or -517.
int TransferFailed(SCN_HANDLE h, int code) {
    h->link_lost = 1;
    return code;
}

void ReportUsbFailure(SCN_HANDLE h, const char* error_tag, const char* handle_tag,
                      platform::usb::TransferStatus s, int32_t length) {
    int code = static_cast<int>(s);
    std::printf("%s: %x, %d, len: %d\n", error_tag, code, code, length);
    const void* p = h->usb_device.get();
    std::printf("%s: %px, %pd\n", handle_tag, p, p);
}

// ScnOperation sets the deadline to the largest time point when the handle has no time-out; the
// TCP functions then call the socket without a deadline.
bool Unbounded(SCN_HANDLE h) {
    return h->deadline == std::chrono::steady_clock::time_point::max();
}

}  // namespace

void SetScannerTransportSettings(const ScnTransportSettings& settings) {
    Settings() = settings;
}
const ScnTransportSettings& ScannerTransportSettings() {
    return Settings();
}

// ---- TCP ----

int SCN_TcpConnect(const char* host, int timeout_seconds, platform::net::TcpStream* out) {
    using platform::net::ConnectStatus;
    if (!host || !out)
        return -4;
    const auto& s = Settings();
    // At least two units, even for 0 or a negative time-out, so connecting is never without limit.
    auto wait = s.second * std::max(timeout_seconds, 2);
    ConnectStatus r = out->Connect(host, s.tcp_port, wait);
    switch (r) {
        case ConnectStatus::Ok:
            // Requests are single words, each waiting for the last: do not hold them back.
            out->SetNoDelay(true);
            return 0;
        case ConnectStatus::BadAddress:
            return -4;
        case ConnectStatus::SocketFailed:
            ReportSystemError("socket()", out->last_error());
            return -2;
        case ConnectStatus::ModeFailed:
            ReportSystemError("ioctlsocket", out->last_error());
            return -6;
        case ConnectStatus::TimedOut:
            ReportSystemError("connect()", out->last_error());
            return -5;
        case ConnectStatus::Failed:
            return -8;
    }
    // Reached only if the status is none of those listed above.
    return -8;
}

// Called directly, this starts its own clock; under SCN_SendInt or SCN_SendCommand the depth is
// already above 0 and the outer deadline stands. The handle must not be null and is not checked
// here, nor is link_lost: that is the work of Usable in the word and block functions.
int SCN_TcpSend(SCN_HANDLE h, const void* data, int32_t length) {
    ScnOperation op(h);
    auto n = static_cast<std::size_t>(length);
    auto s = Unbounded(h) ? h->socket.SendAll(data, n) : h->socket.SendAll(data, n, h->deadline);
    return s == platform::net::IoStatus::Ok ? SCN_OK : TransferFailed(h, SCN_ERR_SEND);
}

int SCN_TcpRecv(SCN_HANDLE h, void* buffer, int32_t length) {
    ScnOperation op(h);
    auto n = static_cast<std::size_t>(length);
    auto s =
        Unbounded(h) ? h->socket.RecvAll(buffer, n) : h->socket.RecvAll(buffer, n, h->deadline);
    return s == platform::net::IoStatus::Ok ? SCN_OK : TransferFailed(h, SCN_ERR_RECV);
}

int SCN_TcpSendInt(SCN_HANDLE h, int32_t value) {
    // Big-endian on the wire: 0x1234 goes out as the bytes 00 00 12 34.
    uint32_t net = htonl(static_cast<uint32_t>(value));
    return SCN_TcpSend(h, &net, 4);
}

int SCN_TcpRecvInt(SCN_HANDLE h, int32_t* value) {
    uint32_t net = 0;
    int r = SCN_TcpRecv(h, &net, 4);
    if (r == SCN_OK)
        *value = static_cast<int32_t>(ntohl(net));
    return r;
}

// ---- USB ----

int SCN_UsbOpen(SCN_HANDLE h) {
    const auto& s = Settings();
    // The bus is stored in the handle before the search, because the device found on it must not
    // outlive it.
    h->usb_bus = s.usb_bus ? s.usb_bus() : platform::usb::OpenSystemBus();
    if (!h->usb_bus)
        return -1;
    auto found = platform::usb::OpenFirstMatching(*h->usb_bus, {0x11D0, 0x0001, kBulkIn, kBulkOut});
    if (found.devices_seen > 0)
        std::printf("Found new cypress driver\n");
    if (!found.device) {
        if (found.devices_seen > 0)
            std::printf("Found driver, but no valid device detected.\n");
        h->usb_bus.reset();
        return -1;
    }
    // SCN_Open saves this bound, may replace it during the version request, and puts it back. The
    // transport kind is also set there, so until then Usable answers -501.
    h->operation_timeout = s.usb_timeout;
    h->usb_device = std::move(found.device);
    h->usb_enumerated = 1;
    return 0;
}

int SCN_UsbWrite(SCN_HANDLE h, const void* data, int32_t length) {
    ScnOperation op(h);
    auto s = platform::usb::WriteBulk(*h->usb_device, kBulkOut, static_cast<const uint8_t*>(data),
                                      static_cast<std::size_t>(length), h->deadline);
    if (s == platform::usb::TransferStatus::Ok)
        return SCN_OK;
    ReportUsbFailure(h, "Error", "Handle", s, length);
    return TransferFailed(h, SCN_ERR_SEND);
}

int SCN_UsbRead(SCN_HANDLE h, void* buffer, int32_t length) {
    ScnOperation op(h);
    auto s = platform::usb::ReadBulk(*h->usb_device, kBulkIn, static_cast<uint8_t*>(buffer),
                                     static_cast<std::size_t>(length), h->deadline);
    if (s == platform::usb::TransferStatus::Ok)
        return SCN_OK;
    // Chooses only the tags of the message, by what remains of the length after full-size
    // requests. A remainder of 0 counts as a packet too.
    bool packet = static_cast<std::size_t>(length) % platform::usb::kMaxBulkRequest <=
                  platform::usb::kPacketSize;
    ReportUsbFailure(h, packet ? "Error2" : "Error1", packet ? "Handle2" : "Handle1", s, length);
    return TransferFailed(h, SCN_ERR_RECV);
}

// ---- Words and blocks ----

int SCN_SendInt(SCN_HANDLE h, int32_t value) {
    if (int r = Usable(h))
        return r;
    // Opened before the transport is chosen, so that whatever the primitive does runs on this
    // deadline.
    ScnOperation op(h);
    if (h->transport == SCN_TRANSPORT_TCP)
        return SCN_TcpSendInt(h, value);
    uint8_t le[4];
    platform::PutLE32(le, static_cast<uint32_t>(value));
    return SCN_UsbWrite(h, le, 4);
}

int SCN_RecvInt(SCN_HANDLE h, int32_t* value) {
    if (!value)
        return SCN_ERR_NULL;
    if (int r = Usable(h))
        return r;
    ScnOperation op(h);
    if (h->transport == SCN_TRANSPORT_TCP)
        return SCN_TcpRecvInt(h, value);
    uint8_t le[4];
    // Asks for exactly one word, matching the scanner's habit of sending each reply word as its
    // own packet.
    int r = SCN_UsbRead(h, le, 4);
    if (r == SCN_OK)
        *value = static_cast<int32_t>(platform::GetLE32(le));
    return r;
}

int SCN_SendBytes(SCN_HANDLE h, int32_t length, const void* data) {
    // A zero length is allowed, but the pointer must still be non-null.
    if (!data || length < 0)
        return SCN_ERR_NULL;
    if (int r = Usable(h))
        return r;
    ScnOperation op(h);
    return h->transport == SCN_TRANSPORT_TCP ? SCN_TcpSend(h, data, length)
                                             : SCN_UsbWrite(h, data, length);
}

int SCN_RecvBytes(SCN_HANDLE h, int32_t length, void* buffer) {
    if (!buffer || length < 0)
        return SCN_ERR_NULL;
    if (int r = Usable(h))
        return r;
    ScnOperation op(h);
    return h->transport == SCN_TRANSPORT_TCP ? SCN_TcpRecv(h, buffer, length)
                                             : SCN_UsbRead(h, buffer, length);
}

// A null handle needs no test here: ScnOperation ignores it and SCN_SendInt returns -504.
int SCN_SendCommand(SCN_HANDLE h, int32_t code) {
    ScnOperation op(h);
    if (int r = SCN_SendInt(h, code))
        return r;
    int32_t status = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    // The detail word follows only a non-zero status. Left unread, it would be taken for the
    // status of the next command. If reading it fails, that error replaces the scanner's status.
    if (status != 0) {
        int32_t detail = 0;
        if (int r = SCN_RecvInt(h, &detail))
            return r;
    }
    return status;
}

// ---- Session ----

int SCN_Handshake(SCN_HANDLE h, int32_t* reply) {
    if (!h || !reply)
        return SCN_ERR_NULL;
    // Holds one deadline over the command, the word and the reply, which would otherwise each get
    // the full time-out.
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 0))
        return r;
    if (int r = SCN_SendInt(h, 0x1234))
        return r;
    return SCN_RecvInt(h, reply);
}

int SCN_GetVersion(SCN_HANDLE h, int32_t* hardware_kind, int32_t* software_revision) {
    if (!h || !hardware_kind || !software_revision)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 1))
        return r;
    // A second status follows the one that SCN_SendCommand has read. All three words are read
    // before it is judged, so a refusal leaves nothing behind in the stream.
    int32_t status = 0, kind = 0, revision = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    if (int r = SCN_RecvInt(h, &kind))
        return r;
    if (int r = SCN_RecvInt(h, &revision))
        return r;
    if (status == 0) {
        *hardware_kind = kind;
        *software_revision = revision;
    }
    return status;
}

int SCN_SetAPITimeout(SCN_HANDLE h, int seconds) {
    if (int r = Usable(h))
        return r;
    if (h->transport != SCN_TRANSPORT_TCP)
        return SCN_ERR_UNSUPPORTED;
    // A negative time-out counts as 0, no limit, though api_timeout keeps the number as given.
    auto t = h->second * std::max(seconds, 0);
    int r = h->socket.SetTimeouts(t, t);
    // The handle changes only when the socket has accepted the times. An operation already under
    // way keeps its old deadline.
    if (r == 0) {
        h->api_timeout = seconds;
        h->operation_timeout = t;
    }
    return r;
}

SCN_HANDLE SCN_Open(const char* host, int /*reserved*/, int timeout_seconds) {
    auto* h = new (std::nothrow) ScnConnection;
    if (!h)
        return nullptr;
    h->second = Settings().second;
    // The handshake and the version request each get the open's time-out, so a scanner
    // that answers one but not the other cannot hold the open for ever.
    auto open_timeout = h->second * std::max(timeout_seconds, 0);
    std::chrono::milliseconds link_timeout{0};
    if (host) {
        // Nothing is connected yet, so the handle is simply deleted; the later failures go through
        // SCN_Close.
        if (SCN_TcpConnect(host, timeout_seconds, &h->socket) != 0) {
            delete h;
            return nullptr;
        }
        h->transport = SCN_TRANSPORT_TCP;
        if (h->socket.SetTimeouts(open_timeout, open_timeout) != 0) {
            SCN_Close(h);
            return nullptr;
        }
        h->operation_timeout = open_timeout;
        int32_t reply = 0;
        int r = SCN_Handshake(h, &reply);
        // Only a failed transfer ends the open. A status from the scanner does not, and the reply
        // word is not examined.
        if (r == SCN_ERR_RECV || r == SCN_ERR_SEND) {
            SCN_Close(h);
            return nullptr;
        }
    } else {
        if (SCN_UsbOpen(h) != 0) {
            delete h;
            return nullptr;
        }
        h->transport = SCN_TRANSPORT_USB;
        // For a time-out of 5 the version request gets 5 seconds and the normal USB bound returns
        // afterwards; for 0 the USB bound covers the request as well.
        link_timeout = h->operation_timeout;
        if (open_timeout.count() > 0)
            h->operation_timeout = open_timeout;
    }
    int32_t kind = 0, revision = 0;
    // A failed request or an unknown kind does not fail the open. hardware_kind then stays 0, and
    // SCN_ScanStart asks again.
    if (SCN_GetVersion(h, &kind, &revision) == 0 && (kind == 1 || kind == 2))
        h->hardware_kind = kind;
    // TCP runs without time-outs after open until SCN_SetAPITimeout sets them.
    if (h->transport == SCN_TRANSPORT_TCP &&
        h->socket.SetTimeouts(std::chrono::milliseconds(0), std::chrono::milliseconds(0)) != 0) {
        SCN_Close(h);
        return nullptr;
    }
    // Back to the bound for normal use: none on TCP, the settings' bound on USB.
    h->operation_timeout = link_timeout;
    return h;
}

// Also the way out after a lost link, since it sends nothing to the scanner. The handle is gone
// afterwards and must not be used again.
int SCN_Close(SCN_HANDLE h) {
    if (!h)
        return SCN_ERR_NULL;
    h->socket.Close();
    // The device goes before the bus it was opened on.
    h->usb_device.reset();
    h->usb_bus.reset();
    h->transport = SCN_TRANSPORT_NONE;
    delete h;
    return SCN_OK;
}
