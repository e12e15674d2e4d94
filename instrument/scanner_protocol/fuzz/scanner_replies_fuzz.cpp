// Feeds arbitrary scanner replies to the command library over a connected socket pair: byte 0
// sets the hardware kind and software revision the handle believes in, bytes 1 to 8 choose
// the operations and their sizes, and the rest is what the scanner answers (words big-endian,
// as on TCP). Every operation must end with a status, never touch memory it does not own,
// and leave the outputs of a failed operation as they were.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "instrument/scanner_protocol/fuzz/scanner_operations.h"
#include "instrument/scanner_protocol/scanner_protocol.h"

using scanner_fuzz::kMaxFuzzLength;
using scanner_fuzz::kOps;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kOps || size > kMaxFuzzLength + 1 + kOps)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    // The whole reply is queued before the library reads, then the scanner hangs up: reading
    // past it ends with an error, never a wait.
    const uint8_t* reply = data + 1 + kOps;
    size_t left = size - 1 - kOps;
    while (left > 0) {
        ssize_t n = ::write(fds[1], reply, left);
        if (n <= 0)
            break;
        reply += n;
        left -= static_cast<size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    auto* h = new ScnConnection;
    h->transport = SCN_TRANSPORT_TCP;
    h->socket = platform::net::TcpStream(fds[0]);
    h->hardware_kind = data[0] & 3;  // 0 makes the library ask
    h->software_revision = (data[0] >> 2) & 7;
    for (size_t i = 0; i < kOps; ++i)
        scanner_fuzz::RunOperation(h, data[1 + i]);
    SCN_Close(h);
    ::close(fds[1]);
    return 0;
}
