// Feeds arbitrary scanner replies to the reading of the camera records the maintenance
// procedures start from, over a connected socket pair: byte 0 sets the hardware kind the
// handle believes in, the rest is what the scanner answers (words big-endian, as on TCP) to
// the requests for the 272-byte record, then the 128-byte one and the kinematic record. Both
// records that come out are mirrored and turned back into the scanner's record fields.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "orientation/camera/image.h"
#include "tests/support/fuzz_support.h"

namespace {

// The clock moves only when the control sleeps: a busy reply costs no real time.
class InstantHost final : public ScanCommHost {
public:
    void PumpMessages() override {}
    void SleepMs(int ms) override { now_ += ms; }
    int64_t TickMs() override { return now_; }

private:
    int64_t now_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 1 || size > 8192)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    // The whole reply is queued before the library reads, then the scanner stops talking:
    // reading past it ends with an error, never a wait.
    for (size_t at = 1; at < size;) {
        const ssize_t n = ::write(fds[1], data + at, size - at);
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    auto* h = new ScnConnection;
    h->transport = SCN_TRANSPORT_TCP;
    h->socket = platform::net::TcpStream(fds[0]);
    h->hardware_kind = 1 + (data[0] & 1);
    h->software_revision = 1 + ((data[0] >> 1) & 3);
    InstantHost host;
    {
        CScanComm scanner(&host);
        scanner.m_hScanner = h;
        CImage records[2];
        scan_maintenance::LoadCameraRecords(scanner, records);
        const ScanKinematics kinematics = CScanComm::DefaultKinematics();
        for (CImage& record : records) {
            (void)CScanComm::CamCalibBaseOf(record);
            CScanComm::MirrorCamera(kinematics, -1.3700834628155485, record);
        }
        scanner.m_hScanner = nullptr;
    }
    SCN_Close(h);
    ::close(fds[1]);
    return 0;
}
