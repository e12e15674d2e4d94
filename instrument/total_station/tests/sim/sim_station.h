// A simulated imaging total station for tests: serves the link's frames on 127.0.0.1
// with a port the system chooses, answers discovery on a loopback address, and encodes
// camera pictures. It keeps its own frame and picture encoders so that a fault of the
// link's code cannot hide in a shared one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp.h"
#include "platform/net/udp.h"

namespace station_sim {

using Bytes = std::vector<uint8_t>;

// length (payload + 9), id, payload, sum, all little-endian.
Bytes Frame(int32_t id, const Bytes& payload);
Bytes Frame(int32_t id, const std::string& payload);
Bytes Ok(int32_t id, const Bytes& data = {});

struct Received {
    int32_t id = 0;
    Bytes payload;
    std::size_t connection = 0;  // 0 for the first connection accepted, and so on
};

struct Config {
    std::string password;  // empty: no password asked
    uint8_t password_constant = 0;
    uint8_t challenge[2] = {0x3C, 0xA5};
};

// What the station sends for one frame: each chunk is written by itself, in order.
using Chunks = std::vector<Bytes>;
// Returns the chunks to send, or nothing for the station's own answer.
using Handler = std::function<std::optional<Chunks>(const Received&)>;

class SimStation {
public:
    explicit SimStation(Config config = {});
    ~SimStation();
    uint16_t port() const { return listener_.port(); }

    void SetHandler(Handler handler);
    // The picture block sent (after 4 bytes of its own) in reply to 20, 44 and 22.
    void SetPicture(Bytes block);

    std::vector<Received> Frames();
    std::size_t Count(int32_t id);
    // Waits in real time, at most `limit`, until `n` frames of `id` came.
    bool AwaitCount(int32_t id, std::size_t n,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Writes raw bytes to the newest connection.
    void Send(const Bytes& bytes);
    std::size_t Connections();
    // The connections made so far stay open but go silent: frames are still recorded, and
    // nothing is answered or sent on them, as when the network drops without a word.
    // Connections made later answer again.
    void MuteConnections();
    // The station goes away: every connection is shut down and new ones are refused, as
    // when the instrument is switched off.
    void GoAway();
    // Whether the newest connection answers.
    bool NewestAnswers();
    // Whether every frame that reached the station has been read and answered: nothing
    // waits unread on a connection and no answer is being made.
    bool Idle();

private:
    void Serve(std::shared_ptr<platform::net::TcpStream> socket, std::size_t index);
    Chunks Answer(const Received& frame);

    Config config_;
    platform::net::TcpListener listener_;
    std::atomic<bool> running_{true};
    std::atomic<bool> gone_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::thread> servers_;
    std::vector<std::shared_ptr<platform::net::TcpStream>> sockets_;
    std::vector<Received> frames_;
    Handler handler_;
    Bytes picture_;
    uint16_t switch_state_ = 0;
    std::atomic<std::size_t> muted_below_{0};
    std::atomic<int> handling_{0};  // frames being read or answered
    std::vector<bool> ended_;       // per connection: its server stopped reading
    std::mutex send_mutex_;
};

// Answers "LRemoteDS" from `host` (a loopback address) with its name, to the sender's
// address and `reply_port`.
class SimDiscoveryResponder {
public:
    SimDiscoveryResponder(const std::string& host, std::string name,
                          std::function<int64_t()> clock);
    ~SimDiscoveryResponder();
    uint16_t port() const { return socket_.port(); }
    void SetReplyPort(uint16_t port) { reply_port_ = port; }
    // Replies with these bytes instead of the station's own frame (when not empty).
    void SetReply(Bytes reply);
    // Answers each request this many times.
    void SetRepeats(int n) { repeats_ = n; }
    std::vector<int64_t> Stamps();  // clock time of each request
    bool AwaitRequests(std::size_t n,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

private:
    platform::net::UdpSocket socket_;
    std::string host_, name_;
    std::function<int64_t()> clock_;
    std::atomic<uint16_t> reply_port_{0};
    std::atomic<int> repeats_{1};
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<int64_t> stamps_;
    Bytes reply_;
    std::thread thread_;
};

// Encodes 16-bit pixels (bit 11 clear) as a "TB01" block of coded and constant runs.
Bytes EncodeTB01(const std::vector<uint16_t>& pixels);

}  // namespace station_sim
