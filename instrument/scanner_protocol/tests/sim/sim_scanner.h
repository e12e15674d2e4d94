// A simulated laser scanner for tests. It speaks the scanner's command protocol as the
// instrument does, written without the host library's code: command word, acceptance
// (or refusal with a detail word), argument words, replies; line streams with trailers
// and packed chunks. It serves one connection at a time over loopback TCP or over a
// simulated USB device, records every request it understood, and can be told to
// misbehave.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp.h"
#include "platform/usb/sim_usb_device.h"

namespace scanner_sim {

// One request as the scanner understood it.
struct Request {
    int32_t command = 0;
    std::vector<int32_t> words;  // argument words after the command, and answers
    std::vector<uint8_t> block;  // byte blocks the host sent, joined
    bool operator==(const Request&) const = default;
};

inline void PrintTo(const Request& r, std::ostream* os) {
    *os << "{" << r.command << ":";
    for (int32_t w : r.words)
        *os << " " << w;
    *os << " | " << r.block.size() << " bytes}";
}

// The point the simulated scan delivers at (line, index): five values chosen so that
// packing needs every field width.
struct Point {
    int32_t v[5];
};
Point ScanPoint(int line, int index);

// What the simulated scanner answers as value `index` of a query `command`.
int32_t ReplyValue(int32_t command, int index);

struct Faults {
    // Refuse the next `refuse_times` requests with this command: status and detail word.
    std::optional<int32_t> refuse_command;
    int32_t refuse_status = -514;
    int32_t refuse_detail = 77;
    int refuse_times = 1;
    // The first `refuse_skip` requests with that command are served before the refusals.
    int refuse_skip = 0;
    // Refuse every request with this status (and `refuse_detail`): a scanner that says no.
    std::optional<int32_t> refuse_all;
    // Answer no request at all (until the scanner is stopped): a scanner gone silent.
    bool silent_all = false;
    // After accepting this command, send only `cut_bytes` more bytes, then hang up; the
    // first `cut_skip` requests with it are served in full.
    std::optional<int32_t> cut_command;
    std::size_t cut_bytes = 0;
    int cut_skip = 0;
    // Added to the horizontal angle word that the head reports: a head that never settles.
    int32_t angle_error = 0;
    // Never answer this command (until the scanner is stopped).
    std::optional<int32_t> silent_command;
    // Answer this command slowly: over TCP one byte at a time, over USB one transfer at
    // a time, each after `trickle_delay`.
    std::optional<int32_t> trickle_command;
    std::chrono::milliseconds trickle_delay{10};
    // Final status word of GetFile.
    int32_t file_status = 0;
    // Announced lengths that differ from what is really there.
    std::optional<int32_t> file_length;   // GetFile length word
    std::optional<int32_t> image_size;    // GetCameraImage size word
    std::optional<int32_t> log_length;    // ReadLog length word (that many bytes follow)
    std::optional<int32_t> log_block;     // ReadLog block size word
    std::optional<int32_t> scan_count;    // scan start word count
    std::optional<int32_t> chunk_bytes;   // byte count of the first packed chunk
    bool chunk_short = false;             // first packed chunk loses its last byte
    std::optional<int32_t> range_echo;    // GetRanges count echo
    std::optional<int32_t> sample_count;  // GetRawSamples count word
    std::optional<int32_t> kinematics_length;
    // Line `repeat_line` first comes with status 150, then again with 0.
    int repeat_line = -1;
    // Line `error_line` comes with status `error_status`.
    int error_line = -1;
    int32_t error_status = -3;
    // Before sending line `gate_line`, wait for a data-stream word from the host.
    int gate_line = -1;
    // Line `silent_line` never comes: the scanner falls silent (until it is stopped).
    int silent_line = -1;
    // Line `garble_line`'s first packed chunk announces more bytes than any chunk holds.
    int garble_line = -1;
    // Half of line `drop_line` comes, then the scanner hangs up.
    int drop_line = -1;
};

struct Settings {
    int32_t hardware_kind = 2;
    int32_t software_revision = 5;
    int32_t handshake_reply = 0x4321;
    bool big_endian = true;  // TCP; USB is little-endian
};

// The connection the scanner talks over.
class Wire {
public:
    virtual ~Wire() = default;
    virtual bool Read(uint8_t* data, std::size_t size) = 0;
    // One transfer to the host.
    virtual bool Write(const uint8_t* data, std::size_t size) = 0;
    virtual bool InputWaiting() = 0;
    virtual void Hangup() = 0;
    // True when the host sees a byte stream rather than separate transfers.
    virtual bool IsStream() const = 0;
};

class SimScanner {
public:
    explicit SimScanner(Settings settings = {}) : settings_(settings) {}

    Faults& faults() { return faults_; }
    Settings& settings() { return settings_; }
    void SetFile(const std::string& path, std::vector<uint8_t> contents);
    std::vector<uint8_t> File(const std::string& path);
    void SetLog(std::string text) { log_text_ = std::move(text); }
    void SetCameraImage(std::vector<uint8_t> image) { camera_image_ = std::move(image); }
    // Stills (command 21) made for the head-angle words the head stands at, in place of
    // the one camera image.
    void SetCameraImageSource(
        std::function<std::vector<uint8_t>(int32_t hWord, int32_t vWord)> make) {
        camera_source_ = std::move(make);
    }
    // The log is handed out in pieces of at most the size asked for, each piece once.
    void SetLogPieces(std::string text) {
        log_text_ = std::move(text);
        log_pieces_ = true;
    }
    // Reply values of a query without arguments (tilt 63, battery 41, temperature 43,
    // status 49, ...) in place of ReplyValue.
    void SetReply(int32_t command, std::vector<int32_t> values) {
        replies_[command] = std::move(values);
    }
    // Value of scanner parameter `parameter` (commands 51 and 52) on the next connection.
    void SetParam(int32_t parameter, int32_t value) { params_[parameter] = value; }
    // Raw samples (command 6): 3 n words for the attenuator (receive, motor 51, or the fibre's
    // variable shutter, motor 50) last set with mode 2.
    void SetRawSamples(std::function<std::vector<int32_t>(int32_t attenuator, int32_t n)> make) {
        raw_samples_ = std::move(make);
    }
    // Range words (command 38), repeated as often as asked for.
    void SetRanges(std::vector<int32_t> ranges) { ranges_ = std::move(ranges); }
    // The points a scan delivers, in place of ScanPoint.
    void SetScanPoints(std::function<Point(int line, int index)> make) {
        scan_points_ = std::move(make);
    }
    // A scene in place of the points: each point of a scan comes from the scene at its own
    // head-angle words, spread evenly from the scan's first corner over `lines` steps of the
    // horizontal word and `points` steps of the vertical word (odd lines run backwards).
    void SetScanScene(std::function<Point(int32_t hWord, int32_t vWord)> scene) {
        scan_scene_ = std::move(scene);
    }
    // The 104-byte kinematic record (command 62).
    void SetKinematics(std::vector<uint8_t> record) { kinematics_ = std::move(record); }

    // Serves requests until the host goes away or Stop() is called.
    void Serve(Wire& wire);
    void Stop();

    // The requests so far; waits until the request under way (if any) is complete.
    std::vector<Request> requests();
    void ClearRequests();
    // Host bytes of every request so far, as they came over the wire.
    std::vector<uint8_t> raw_input();
    // Data-stream words received during scans (1 stop, 2 pause).
    std::vector<int32_t> stream_words();
    // The pieces of a slow answer (bytes over TCP, transfers over USB) sent so far.
    int trickled() const { return trickled_; }

private:
    class Session;
    Settings settings_;
    Faults faults_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::string log_text_ = "scanner log";
    std::vector<uint8_t> camera_image_;
    std::function<std::vector<uint8_t>(int32_t, int32_t)> camera_source_;
    bool log_pieces_ = false;
    std::map<int32_t, std::vector<int32_t>> replies_;
    std::map<int32_t, int32_t> params_;
    std::function<std::vector<int32_t>(int32_t, int32_t)> raw_samples_;
    std::vector<int32_t> ranges_;
    std::vector<uint8_t> kinematics_;
    std::function<Point(int, int)> scan_points_;
    std::function<Point(int32_t, int32_t)> scan_scene_;
    std::mutex mu_;
    std::condition_variable stop_cv_;
    bool stopped_ = false;
    std::atomic<int> trickled_{0};
    bool busy_ = false;
    std::condition_variable idle_cv_;
    std::vector<Request> requests_;
    std::vector<uint8_t> raw_;
    std::vector<int32_t> stream_words_;
    friend class Session;
};

// Serves a SimScanner on 127.0.0.1 at a free port.
class TcpScannerServer {
public:
    explicit TcpScannerServer(SimScanner& scanner);
    ~TcpScannerServer();
    uint16_t port() const { return listener_.port(); }

private:
    SimScanner& scanner_;
    platform::net::TcpListener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Serves a SimScanner as a simulated USB device (vendor 0x11D0, product 0x0001, bulk
// endpoints 0x86 and 0x02) on a bus of its own.
class UsbScannerDevice {
public:
    explicit UsbScannerDevice(SimScanner& scanner);
    ~UsbScannerDevice();
    std::shared_ptr<platform::usb::SimUsbFunction> function() { return function_; }
    // A bus holding this device, for the host's USB transport.
    std::unique_ptr<platform::usb::UsbBus> MakeBus();

private:
    SimScanner& scanner_;
    std::shared_ptr<platform::usb::SimUsbFunction> function_;
    std::thread thread_;
};

}  // namespace scanner_sim
