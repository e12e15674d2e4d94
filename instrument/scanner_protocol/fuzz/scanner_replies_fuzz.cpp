// Feeds arbitrary scanner replies to the command library over a connected socket pair: byte 0
// sets the hardware kind and software revision the handle believes in, bytes 1 to 8 choose
// the operations and their sizes, and the rest is what the scanner answers (words big-endian,
// as on TCP). Every operation must end with a status, never touch memory it does not own,
// and leave the outputs of a failed operation as they were.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instrument/scanner_protocol/scanner_protocol.h"

namespace {

constexpr size_t kOps = 8;
constexpr int32_t kMaxFuzzLength = 4096;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Words a failed operation must leave alone.
struct Outputs {
    int32_t w[8];
    Outputs() { std::memset(w, 0x5A, sizeof w); }
    bool Untouched() const {
        Outputs fresh;
        return std::memcmp(w, fresh.w, sizeof w) == 0;
    }
};

void RunOperation(SCN_HANDLE h, uint8_t op) {
    const int32_t size = 1 + (op >> 5) * 37;  // 1 .. 260: counts, buffer and line sizes
    Outputs o;
    int r = 0;
    switch (op & 0x1F) {
        case 0:
            r = SCN_GetVersion(h, &o.w[0], &o.w[1]);
            break;
        case 1:
            r = SCN_GetAngles(h, &o.w[0], &o.w[1]);
            break;
        case 2:
            r = SCN_GetStatus(h, &o.w[0], &o.w[1], &o.w[2], &o.w[3], &o.w[4]);
            break;
        case 3:
            r = SCN_Handshake(h, &o.w[0]);
            break;
        case 4:
            r = SCN_GetFireFreq(h, &o.w[0]);
            break;
        case 5:
            r = SCN_GetFirmwareVersion(h, op >> 5, &o.w[0], &o.w[1]);
            break;
        case 6:
            r = SCN_SetRecalState(h, op >> 7);
            break;
        case 7: {
            std::vector<int32_t> ranges(static_cast<size_t>(size), 0x5A5A5A5A);
            r = SCN_GetRanges(h, size, ranges.data());
            for (int32_t v : ranges)
                Check(r == 0 || v == 0x5A5A5A5A);
            break;
        }
        case 8: {
            std::vector<int32_t> samples(static_cast<size_t>(3 * size), 0x5A5A5A5A);
            r = SCN_GetRawSamples(h, size, samples.data());
            for (int32_t v : samples)
                Check(r == 0 || v == 0x5A5A5A5A);
            break;
        }
        case 9: {
            double m[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
            r = SCN_GetRotationMatrix(h, m);
            for (double v : m)
                Check(r == 0 || v == 7);
            break;
        }
        case 10: {
            uint8_t record[104];
            std::memset(record, 0x5A, sizeof record);
            r = SCN_GetKinematics(h, record);
            for (uint8_t b : record)
                Check(r == 0 || b == 0x5A);
            break;
        }
        case 11: {
            std::vector<uint8_t> frame(static_cast<size_t>(size), 0x5A);
            r = SCN_CameraGetData(h, size, frame.data());
            for (uint8_t b : frame)
                Check(r == 0 || b == 0x5A);
            break;
        }
        case 12: {
            int32_t n = -1;
            uint8_t* image = nullptr;
            r = SCN_GetCameraImage(h, &n, &image);
            Check(r == 0 || (image == nullptr && n == -1));
            Check(r != 0 || (n >= 0 && image != nullptr));
            std::free(image);
            break;
        }
        case 13: {
            int32_t n = -1;
            uint8_t* file = nullptr;
            r = SCN_GetFile(h, "/f", &file, &n);
            Check(r == 0 || (file == nullptr && n == -1));
            std::free(file);
            break;
        }
        case 14: {
            uint8_t record[272];
            std::memset(record, 0x5A, sizeof record);
            r = (op >> 7) ? SCN_GetCamCalibEx(h, record) : SCN_GetCamCalib(h, record);
            for (uint8_t b : record)
                Check(r == 0 || b == 0x5A);
            break;
        }
        case 15: {
            std::vector<char> log(static_cast<size_t>(size), 'Z');
            int32_t n = -1;
            r = SCN_ReadLog(h, size, log.data(), &n);
            Check(r == 0 || r == SCN_ERR_MEMORY || n == -1);
            Check(n <= size);
            break;
        }
        case 16:
        case 17: {
            // A scan of two lines, then its lines until one fails, then stop.
            const int32_t per_line = size * ((op & 1) ? 3 : 1);  // up to 780: several chunks
            r = SCN_ScanStart(h, 0, 0, 1, 1, 2, per_line);
            std::vector<uint8_t> line(static_cast<size_t>(per_line) * SCN_POINT_BYTES);
            uint8_t trailer[SCN_TRAILER_BYTES];
            for (int i = 0; i < 3 && r == 0; ++i)
                r = SCN_ScanGetLine(h, line.data(), trailer);
            if (r == 1)
                r = SCN_ScanResume(h);
            SCN_ScanStop(h);
            break;
        }
        default:
            r = SCN_GetTemperature(h, &o.w[0]);
            break;
    }
    Check(r == 0 || (op & 0x1F) >= 7 || o.Untouched());
}

}  // namespace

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
        RunOperation(h, data[1 + i]);
    SCN_Close(h);
    ::close(fds[1]);
    return 0;
}
