// The simulated imaging total station on the loopback: it serves the link's frames, answers
// discovery and encodes pictures with encoders of its own, apart from the link's.
#include "instrument/total_station/tests/sim/sim_station.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

namespace station_sim {

namespace {

using std::chrono::milliseconds;

// The station listens on a free loopback port and runs Serve on a thread of its own for each
// connection it keeps. Serve reads a frame, records it, asks the test's handler and falls back to
// Answer when that gives nothing. Send puts unasked frames on the newest connection; send_mutex_
// keeps them from mixing with Serve's replies, and mutex_ guards the lists and settings. The
// discovery responder works alone on its own socket and thread, and EncodeTB01 builds blocks that
// SetPicture can take.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

Bytes Frame(int32_t id, const Bytes& payload) {
    Bytes f;
    // The length counts the whole frame: four bytes for itself, four for the id, the payload and
    // one for the sum. Ok(6) has the length 11 and is 0B 00 00 00 06 00 00 00 4F 4B AB.
    Put32(f, static_cast<uint32_t>(payload.size() + 9));
    Put32(f, static_cast<uint32_t>(id));
    f.insert(f.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (uint8_t c : f)
        sum += c;
    // Only the low byte of the sum over length, id and payload is sent.
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

Bytes Frame(int32_t id, const std::string& payload) {
    return Frame(id, Bytes(payload.begin(), payload.end()));
}

Bytes Ok(int32_t id, const Bytes& data) {
    Bytes p{'O', 'K'};
    p.insert(p.end(), data.begin(), data.end());
    return Frame(id, p);
}

SimStation::SimStation(Config config) : config_(std::move(config)) {
    listener_.Listen("127.0.0.1", 0);
    acceptor_ = std::thread([this] {
        while (running_) {
            // The short wait lets the loop look at running_ again, so that the destructor's join
            // can return.
            auto s = listener_.Accept(milliseconds(20));
            if (!s.IsOpen())
                continue;
            // After GoAway a connection is still accepted but closed at once, and it gets no
            // index.
            if (gone_) {
                s.Close();
                continue;
            }
            // Replies of a few bytes each go out at once, as an instrument's do.
            s.SetNoDelay(true);
            auto shared = std::make_shared<platform::net::TcpStream>(std::move(s));
            std::lock_guard<std::mutex> lock(mutex_);
            sockets_.push_back(shared);
            // ended_ grows together with sockets_, and neither shrinks, so an index names the same
            // connection for the station's whole life.
            ended_.push_back(false);
            const std::size_t index = sockets_.size() - 1;
            servers_.emplace_back([this, shared, index] { Serve(shared, index); });
        }
    });
}

SimStation::~SimStation() {
    running_ = false;
    // The acceptor adds to servers_, so it must have ended before that list is walked.
    acceptor_.join();
    for (auto& t : servers_)
        t.join();
}

void SimStation::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void SimStation::SetPicture(Bytes block) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = std::move(block);
}

std::vector<Received> SimStation::Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::size_t SimStation::Count(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(frames_.begin(), frames_.end(),
                         [&](const Received& r) { return r.id == id; });
}

bool SimStation::AwaitCount(int32_t id, std::size_t n, milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait and counts from the station's start, so frames
    // that came earlier count too.
    return arrived_.wait_for(lock, limit, [&] {
        return std::size_t(std::count_if(frames_.begin(), frames_.end(),
                                         [&](const Received& r) { return r.id == id; })) >= n;
    });
}

std::size_t SimStation::Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sockets_.size();
}

void SimStation::GoAway() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
    // Shutting a socket down ends the reads in its Serve thread, while the object stays in the
    // list for others that hold it.
    for (auto& socket : sockets_)
        socket->Shutdown();
}

void SimStation::MuteConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    // With two connections, indexes 0 and 1 fall silent and the next one, index 2, is answered.
    // Muted sockets stay open, and their frames are still read and recorded.
    muted_below_ = sockets_.size();
}

bool SimStation::NewestAnswers() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The test for an empty list must come first, because size() - 1 would wrap round to a huge
    // number.
    return !sockets_.empty() && sockets_.size() - 1 >= muted_below_;
}

bool SimStation::Idle() {
    if (handling_ != 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        int unread = 0;
        // FIONREAD gives the number of bytes waiting in the socket; if it cannot be had, the
        // station counts as busy. Connections whose Serve has ended are passed over, since nobody
        // will read their bytes any more.
        if (!ended_[i] && sockets_[i]->IsOpen() &&
            (ioctl(sockets_[i]->fd(), FIONREAD, &unread) != 0 || unread != 0))
            return false;
    }
    // A frame that arrived after the count was read is still unread, or already counted.
    return handling_ == 0;
}

void SimStation::Send(const Bytes& bytes) {
    std::shared_ptr<platform::net::TcpStream> s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sockets_.empty() || sockets_.size() - 1 < muted_below_)
            return;
        // The shared pointer keeps the socket alive after mutex_ is released, so a slow send does
        // not hold up the recording of frames.
        s = sockets_.back();
    }
    std::lock_guard<std::mutex> lock(send_mutex_);
    s->SendAll(bytes.data(), bytes.size());
}

void SimStation::Serve(std::shared_ptr<platform::net::TcpStream> socket, std::size_t index) {
    // Counted from the moment a frame can be read until it is answered (or the connection
    // ends), so that Idle never sees a frame neither unread nor counted.
    struct Handling {
        SimStation& sim;
        std::size_t index;
        bool on = false;
        // The flag lets Begin and End be called in any order and number: the loop calls End on
        // each pass, even when no frame was begun.
        void Begin() {
            if (!on)
                ++sim.handling_;
            on = true;
        }
        void End() {
            if (on)
                --sim.handling_;
            on = false;
        }
        ~Handling() {
            {
                // The connection is marked as ended before the count falls, so when Idle sees the
                // lower count it already skips this socket. As a destructor this covers each
                // return from Serve.
                std::lock_guard<std::mutex> lock(sim.mutex_);
                sim.ended_[index] = true;
            }
            End();
        }
    } handling{*this, index};
    while (running_) {
        // The previous frame is finished only here, after its replies were sent or it was passed
        // over as muted.
        handling.End();
        if (!socket->Readable(milliseconds(20)))
            continue;
        // The bytes are still unread when the count rises, so Idle sees the frame in one way or
        // the other.
        handling.Begin();
        uint8_t head[8];
        // One deadline covers both the head and the rest, so a frame that stops halfway ends the
        // connection after five seconds.
        auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
        if (socket->RecvAll(head, 8, deadline) != platform::net::IoStatus::Ok)
            return;
        const uint32_t length = Get32(head);
        // Nine is a frame with an empty payload; a smaller length would make the size of the rest
        // wrap or leave no sum byte to cut off. Above 1 MiB the connection ends as well.
        if (length < 9 || length > (1u << 20))
            return;
        Bytes rest(length - 8);
        if (socket->RecvAll(rest.data(), rest.size(), deadline) != platform::net::IoStatus::Ok)
            return;
        Received r;
        r.id = static_cast<int32_t>(Get32(head + 4));
        // The last byte is the sum and does not belong to the payload.
        r.payload.assign(rest.begin(), rest.end() - 1);
        r.connection = index;
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(r);
            // The handler is copied here and called without the lock, so it may itself call Send,
            // Count or other methods that take mutex_.
            handler = handler_;
        }
        arrived_.notify_all();
        if (index < muted_below_)
            continue;
        std::optional<Chunks> chunks;
        if (handler)
            chunks = handler(r);
        if (!chunks)
            chunks = Answer(r);
        // All chunks go out under one hold of the lock, so nothing from Send comes between an
        // acknowledgement and its picture.
        std::lock_guard<std::mutex> lock(send_mutex_);
        for (const Bytes& c : *chunks)
            socket->SendAll(c.data(), c.size());
    }
}

Chunks SimStation::Answer(const Received& r) {
    const Bytes& p = r.payload;
    switch (r.id) {
        case 0:
            // With no password the station greets at once; otherwise it sends the two challenge
            // bytes that the client must mix into its answer to request 2.
            if (config_.password.empty())
                return {Frame(0, std::string("LRCW"))};
            return {
                Frame(0, Bytes{'L', 'R', 'P', 'W', config_.challenge[0], config_.challenge[1]})};
        case 2: {
            // This undoes the client's shift, modulo 256. With the challenge bytes 0x12 and 0x34
            // and a constant of 1 the shift is 0x27, so an 'A' arrives as 0x68.
            const uint8_t add = static_cast<uint8_t>((config_.challenge[0] ^ config_.challenge[1]) +
                                                     config_.password_constant);
            std::string clear;
            for (uint8_t c : p)
                clear.push_back(static_cast<char>(static_cast<uint8_t>(c - add)));
            return {clear == config_.password ? Ok(2) : Frame(2, std::string("NG"))};
        }
        case 6:
        case 10: {
            // The command is echoed behind "R:" with a zero byte at the end, in frame 5 for
            // request 6 and in frame 9 for request 10.
            std::string text = "R:" + std::string(p.begin(), p.end());
            Bytes reply(text.begin(), text.end());
            reply.push_back(0);
            return {Ok(r.id), Frame(r.id == 6 ? 5 : 9, reply)};
        }
        case 13: {
            Bytes d{0, 0};
            Put32(d, 123);
            Put32(d, static_cast<uint32_t>(-45));
            // The text runs to the end of the payload with no zero byte after it.
            for (char c : std::string("RT4400X-LONGER"))
                d.push_back(static_cast<uint8_t>(c));
            return {Ok(13, d)};
        }
        case 19: {
            Bytes d{0, 0};
            // The descriptor comes back with its bits inverted, and places beyond it hold their
            // own index. For 32 bytes sent, places 32 to 55 hold 32 to 55.
            for (int i = 0; i < 56; ++i)
                d.push_back(static_cast<uint8_t>(i < int(p.size()) ? p[i] ^ 0xFF : i));
            return {Ok(19, d)};
        }
        case 26: {
            Bytes d;
            Put32(d, 7);
            Put32(d, 8);
            Put32(d, static_cast<uint32_t>(-9));
            return {Ok(26, d)};
        }
        case 27:
            if (p.size() >= 2)
                switch_state_ = Get16(p.data());
            // Request 41 reads this value back; a payload under two bytes leaves it as it was.
            return {Ok(27)};
        case 29: {
            Bytes d;
            const uint16_t id = p.size() >= 4 ? Get16(p.data()) : 0;
            const uint16_t n = p.size() >= 4 ? Get16(p.data() + 2) : 0;
            // Each byte tells its place: id 80 with a length of 4 gives 80, 81, 82, 83. A short
            // payload gives no data.
            for (uint16_t i = 0; i < n; ++i)
                d.push_back(static_cast<uint8_t>(id + i));
            return {Ok(29, d)};
        }
        case 37: {
            Bytes d;
            // The value comes back raised by one, and 65535 wraps to 0.
            Put16(d, static_cast<uint16_t>((p.size() >= 2 ? Get16(p.data()) : 0) + 1));
            return {Ok(37, d)};
        }
        case 41: {
            Bytes d;
            Put16(d, switch_state_);
            return {Ok(41, d)};
        }
        case 20:
        case 22:
        case 44: {
            Chunks out{Ok(r.id)};
            // Serve calls Answer without mutex_, so it can be taken here against a SetPicture from
            // the test's thread.
            std::lock_guard<std::mutex> lock(mutex_);
            // With no picture set the request gets its acknowledgement alone, which is how a test
            // has an instrument that stays silent.
            if (!picture_.empty()) {
                Bytes payload{'I', 'M', 'G', '0'};
                payload.insert(payload.end(), picture_.begin(), picture_.end());
                out.push_back(Frame(24, payload));
            }
            return out;
        }
        default:
            return {Ok(r.id)};
    }
}

SimDiscoveryResponder::SimDiscoveryResponder(const std::string& host, std::string name,
                                             std::function<int64_t()> clock)
    : host_(host), name_(std::move(name)), clock_(std::move(clock)) {
    socket_.Open();
    socket_.Bind(host, 0);
    thread_ = std::thread([this] {
        uint8_t buf[64];
        while (running_) {
            platform::net::UdpSocket::Datagram got;
            if (socket_.RecvFrom(buf, sizeof buf, &got, milliseconds(20)) !=
                platform::net::IoStatus::Ok)
                continue;
            // The datagram must match in full; a longer one with the same beginning is passed
            // over.
            if (std::string(reinterpret_cast<char*>(buf), got.size) != "LRemoteDS")
                continue;
            Bytes reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The stamp comes from the clock the caller gave and is stored before any reply
                // goes out, so a client that has its reply will also find its request counted.
                stamps_.push_back(clock_());
                // Until SetReply gives other bytes, the answer is a well-formed frame 12 with the
                // name.
                reply = reply_.empty() ? Frame(12, name_) : reply_;
            }
            arrived_.notify_all();
            // The replies go to the sender's address at reply_port_, not back to the port the
            // request came from.
            for (int i = 0; i < repeats_; ++i)
                socket_.SendTo(got.sender, reply_port_, reply.data(), reply.size());
        }
    });
}

SimDiscoveryResponder::~SimDiscoveryResponder() {
    running_ = false;
    thread_.join();
}

void SimDiscoveryResponder::SetReply(Bytes reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
}

std::vector<int64_t> SimDiscoveryResponder::Stamps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stamps_;
}

bool SimDiscoveryResponder::AwaitRequests(std::size_t n, milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return stamps_.size() >= n; });
}

namespace {

class BitWriter {
public:
    void Put(uint32_t bits, int count) {  // most significant first
        for (int i = count - 1; i >= 0; --i)
            Bit((bits >> i) & 1);
    }
    void Bit(int b) {
        // A new byte is begun with each eighth bit and starts as zero, so the unused end of the
        // last byte is zero. Writing 110 and then 0 leaves the single byte 0xC0.
        if (used_ % 8 == 0)
            bytes_.push_back(0);
        if (b)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
        ++used_;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

void PutCount(Bytes& cmds, uint8_t kind, std::size_t count) {
    // Short counts sit in the command byte; longer ones follow it, 16 or 32 bits.
    const std::size_t short_limit = (kind & 0x80) ? 0x3F : 0x7F;
    if (count <= short_limit) {
        cmds.push_back(static_cast<uint8_t>(kind | count));
        return;
    }
    // The bare command byte announces a longer count. It cannot be taken for a short count of
    // zero, because EncodeTB01 passes at least 1.
    cmds.push_back(kind);
    // A high byte of 0xFF marks the 32-bit form, so counts from 0xFF00 to 0xFFFF must use that
    // form too. A count of 300 with kind 0xC0 becomes C0 01 2C.
    if (count <= 0xFFFF && (count >> 8) != 0xFF) {
        cmds.push_back(static_cast<uint8_t>(count >> 8));
        cmds.push_back(static_cast<uint8_t>(count));
    } else {
        cmds.push_back(0xFF);
        for (int s = 24; s >= 0; s -= 8)
            cmds.push_back(static_cast<uint8_t>(count >> s));
    }
}

void PutDelta(BitWriter& bits, uint8_t d) {
    switch (d) {
        case 0x00:
            bits.Put(0b0, 1);
            break;
        case 0xFF:
            bits.Put(0b10, 2);
            break;
        case 0x01:
            bits.Put(0b110, 3);
            break;
        case 0xFE:
            bits.Put(0b1110, 4);
            break;
        default:
            // None of the codes begins another, so they need no separators. Other values follow
            // four ones with their lowest bit first: 0x05 is 1111 10100000.
            bits.Put(0b1111, 4);
            for (int i = 0; i < 8; ++i)
                bits.Bit((d >> i) & 1);
    }
}

}  // namespace

Bytes EncodeTB01(const std::vector<uint16_t>& pixels) {
    // The deltas that lead from one component value to the next; the decoder subtracts.
    Bytes deltas;
    uint8_t c[3] = {0, 0, 0};
    for (uint16_t p : pixels) {
        // The components have 5, 6 and 5 bits, and the lowest bit of the first is dropped, so
        // pixels with bit 11 set do not come back unchanged.
        const uint8_t target[3] = {static_cast<uint8_t>((p >> 11) & 0x1E),
                                   static_cast<uint8_t>((p >> 5) & 0x3F),
                                   static_cast<uint8_t>(p & 0x1F)};
        for (int k = 0; k < 3; ++k) {
            // The delta is old minus new, modulo 256: going from 0 to 1 gives 0xFF, and 0 - 0xFF
            // is 1 again in the decoder.
            deltas.push_back(static_cast<uint8_t>(c[k] - target[k]));
            c[k] = target[k];
        }
    }
    Bytes cmds;
    BitWriter bits;
    std::size_t i = 0;
    while (i < deltas.size()) {
        std::size_t same = 1;
        while (i + same < deltas.size() && deltas[i + same] == deltas[i])
            ++same;
        // Eight equal deltas are the least that become a repeat command; 0x88 is not written as a
        // repeat at any length.
        if (same >= 8 && deltas[i] != 0x88) {
            // A run of zeros has a kind of its own and needs no value byte, which other repeats
            // carry after their count.
            if (deltas[i] == 0) {
                PutCount(cmds, 0xC0, same);
            } else {
                PutCount(cmds, 0x80, same);
                cmds.push_back(deltas[i]);
            }
            i += same;
            continue;
        }
        // A coded run up to the next long constant stretch.
        std::size_t end = i;
        while (end < deltas.size()) {
            std::size_t s = 1;
            while (end + s < deltas.size() && deltas[end + s] == deltas[end])
                ++s;
            // This is the same test as above, so the run stops just where the outer loop will
            // write a repeat. The first stretch has already failed it, so at least one delta is
            // taken and the loop moves on.
            if (s >= 8 && deltas[end] != 0x88)
                break;
            end += s;
        }
        // The count goes to the commands and the codes to the separate bit stream, which runs on
        // from one coded run to the next without padding.
        PutCount(cmds, 0x00, end - i);
        for (; i < end; ++i)
            PutDelta(bits, deltas[i]);
    }
    Bytes block{'T', 'B', '0', '1', 0, 0, 0, 0};
    // Bytes 8 to 11 say where the bit stream starts, counted from the block's start: behind 16
    // header bytes and the commands, so at 19 for three command bytes.
    Put32(block, static_cast<uint32_t>(16 + cmds.size()));
    Put32(block, 0);
    block.insert(block.end(), cmds.begin(), cmds.end());
    block.insert(block.end(), bits.bytes().begin(), bits.bytes().end());
    return block;
}

}  // namespace station_sim
