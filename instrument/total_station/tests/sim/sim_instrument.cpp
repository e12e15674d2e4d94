// The simulated total station's command strings: it checks each command's checksum, keeps the
// telescope's angles within one turn and answers with the reply's checksum.
#include "instrument/total_station/tests/sim/sim_instrument.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace station_sim {

namespace {

// Command strings change one InstrumentState and draw "Q" replies, while camera requests are
// answered with parameters and pictures. The station calls Handle, which passes request 6 to
// Answer and the rest to HandleCamera; nullopt from there leaves the answer to the station. Tick
// sends sweep replies by the test clock, and Pace sends pictures held back by the frame period
// from its own thread. These paths share their state under mutex_, which is released before a
// picture is made or bytes are sent.
int Xor(const std::string& text) {
    int sum = 0;
    for (unsigned char c : text)
        sum ^= c;
    return sum;
}

// fmod keeps the sign of its argument, so a negative rest needs one more turn: -90 becomes 270,
// and 450 becomes 90.
double Fold(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// Degrees as the instrument's integer: DDD MM SS and tenths of seconds, times 100,000.
long Packed(double degrees) {
    // Rounding once, on the total of tenths, lets a carry run through seconds, minutes and
    // degrees. 12.5825 degrees is 452970 tenths, which split into 12, 34 and 570 and give 1234570,
    // that is 12 degrees 34 minutes 57.0 seconds.
    const long tenths = std::lround(Fold(degrees) * 36000.0);
    const long d = tenths / 36000, m = tenths / 600 % 60, s = tenths % 600;
    return d * 100000 + m * 1000 + s;
}

// An instrument integer of packed degrees times 10,000 back to degrees.
double Unpacked(long value) {
    const bool negative = value < 0;
    // The sign is taken off first so that the divisions split a positive number. 123457 gives 12 +
    // 34/60 + 57/3600, and the whole-number division by 10000 is what cuts out the degrees.
    const long v = std::labs(value);
    const double degrees = v / 10000 + (v / 100 % 100) / 60.0 + (v % 100) / 3600.0;
    return negative ? -degrees : degrees;
}

std::string Field(const char* format, long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string CloseReply(const std::string& text) {
    char digits[8];
    // The checksum covers the text alone and is at most 255, so three digits hold it. "Q000" has
    // the XOR 97 and goes out as "Q000097" and ETX.
    std::snprintf(digits, sizeof digits, "%03d", Xor(text));
    return text + digits + '\x03';
}

SimInstrument::SimInstrument(SimStation& station, std::function<int64_t()> clock)
    : station_(station), clock_(std::move(clock)) {
    // The handler keeps a pointer to this object, which is why the destructor has to take it back
    // from the station.
    station_.SetHandler([this](const Received& r) { return Handle(r); });
}

SimInstrument::~SimInstrument() {
    {
        // The flag is set under the lock so that Pace cannot test it, miss the notification and
        // then wait for good.
        std::lock_guard<std::mutex> lock(mutex_);
        stopPacer_ = true;
    }
    paced_.notify_all();
    // The thread exists only if a picture was once asked for before its frame period was over.
    if (pacer_.joinable())
        pacer_.join();
    station_.SetHandler({});
}

InstrumentState SimInstrument::State() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

// The change runs with mutex_ held, so it must not call State, Commands or another method that
// locks it; the mutex is not recursive.
void SimInstrument::Update(const std::function<void(InstrumentState&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(state_);
}

std::vector<std::string> SimInstrument::Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::vector<Bytes> SimInstrument::Wire() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wire_;
}

void SimInstrument::ClearCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
    wire_.clear();
}

namespace {

void PutLE(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetLE32At(const Bytes& p, std::size_t at) {
    uint32_t v = 0;
    // Bytes past the end count as zero, so a short descriptor reads as zeros instead of running
    // over.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | (at + i < p.size() ? p[at + i] : 0);
    return v;
}

Bytes DoubleBytes(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes out;
    PutLE(out, bits, 8);
    return out;
}

}  // namespace

void SimInstrument::SetCamera(CameraConfig camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    camera_ = std::move(camera);
    hasCamera_ = true;
}

void SimInstrument::PausePictures(bool paused) {
    std::function<Bytes(int, int)> make;
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        picturesPaused_ = paused;
        if (paused || !pictureOwed_)
            return;
        // The debt is a flag and not a count: however many requests came during the pause, one
        // picture goes out, at the size last asked for.
        pictureOwed_ = false;
        make = camera_.picture;
        w = pictureWidth_;
        h = pictureHeight_;
    }
    if (!make || w <= 0 || h <= 0)
        return;
    Bytes payload{'I', 'M', 'G', '0'};
    const Bytes picture = make(w, h);
    payload.insert(payload.end(), picture.begin(), picture.end());
    station_.Send(Frame(24, payload));
    ++picturesSent_;
}

std::vector<Bytes> SimInstrument::StreamSettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

std::vector<Bytes> SimInstrument::Descriptors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return descriptors_;
}

std::optional<Chunks> SimInstrument::HandleCamera(const Received& r) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a camera the station's own canned answers stay in force.
    if (!hasCamera_)
        return std::nullopt;
    const Bytes& p = r.payload;
    switch (r.id) {
        case 16:
            settings_.push_back(p);
            return Chunks{Ok(16)};
        case 26: {
            Bytes d;
            PutLE(d, 0, 4);
            PutLE(d, 1280, 4);
            PutLE(d, 1024, 4);
            return Chunks{Ok(26, d)};
        }
        case 19: {
            descriptors_.push_back(p);
            // The corners are signed, so a region turned inside out gives a size of zero or less,
            // and later requests are then acknowledged without a picture.
            const int32_t x0 = static_cast<int32_t>(GetLE32At(p, 4));
            const int32_t y0 = static_cast<int32_t>(GetLE32At(p, 8));
            const int32_t x1 = static_cast<int32_t>(GetLE32At(p, 12));
            const int32_t y1 = static_cast<int32_t>(GetLE32At(p, 16));
            // The scale is a double in bytes 24 to 31, low byte first, put together from two
            // 32-bit halves.
            uint64_t bits = GetLE32At(p, 24) | uint64_t(GetLE32At(p, 28)) << 32;
            double scale;
            std::memcpy(&scale, &bits, 8);
            // The size is cut and not rounded: a width of 333 at a scale of 0.3 gives 99.
            pictureWidth_ = static_cast<int>(std::trunc((x1 - x0) * scale));
            pictureHeight_ = static_cast<int>(std::trunc((y1 - y0) * scale));
            Bytes d{0, 0};
            PutLE(d, 0, 4);
            PutLE(d, 0, 4);
            PutLE(d, static_cast<uint32_t>(pictureWidth_), 4);
            PutLE(d, static_cast<uint32_t>(pictureHeight_), 4);
            PutLE(d, uint32_t(pictureWidth_) * pictureHeight_ * 2, 4);
            // Zeros fill the record to two bytes plus 56, the same length as the station's own
            // answer to request 19.
            d.resize(58, 0);
            return Chunks{Ok(19, d)};
        }
        case 29: {
            // A payload too short for an id gives 0, which matches none of the ranges below and so
            // falls back to the station's answer.
            const uint16_t id = p.size() >= 2 ? uint16_t(p[0] | p[1] << 8) : 0;
            Bytes d;
            const double doubles[] = {camera_.focalLength, camera_.principalX, camera_.principalY};
            if (id >= 80 && id <= 82)
                d = DoubleBytes(doubles[id - 80]);
            else if (id == 83)
                PutLE(d, static_cast<uint32_t>(camera_.distortionType), 4);
            else if (id >= 84 && id <= 87)
                d = DoubleBytes(camera_.coefficients[id - 84]);
            else if (id == 88 || id == 89)
                d = DoubleBytes(id == 88 ? camera_.pixelX : camera_.pixelY);
            else if (id >= 90 && id <= 93) {
                const uint16_t v[] = {camera_.teleCrossX, camera_.teleCrossY, camera_.wideCrossX,
                                      camera_.wideCrossY};
                PutLE(d, v[id - 90], 2);
            } else if (id >= 94 && id <= 99)
                d = DoubleBytes(id < 97 ? camera_.offset[id - 94] : camera_.rotation[id - 97]);
            else
                return std::nullopt;
            return Chunks{Ok(29, d)};
        }
        case 20:
        case 22:
        case 44: {
            Chunks out{Ok(r.id)};
            // The request is still acknowledged during a pause; PausePictures sends the picture
            // when the pause ends.
            if (picturesPaused_)
                pictureOwed_ = true;
            if (picturesPaused_ || !camera_.picture || pictureWidth_ <= 0 || pictureHeight_ <= 0)
                return out;
            const auto now = std::chrono::steady_clock::now();
            if (camera_.framePeriodMs > 0) {
                // With a period of 100 ms and the last picture at 0, a request at 30 ms is
                // acknowledged now and its picture is left to Pace for 100 ms. Further early
                // requests set the same flag again and so still lead to one picture.
                const auto due = lastPicture_ + std::chrono::milliseconds(camera_.framePeriodMs);
                if (now < due) {
                    pacedOwed_ = true;
                    pictureDue_ = due;
                    // The check is made under mutex_, so two connections cannot both start the
                    // thread.
                    if (!pacer_.joinable())
                        pacer_ = std::thread([this] { Pace(); });
                    lock.unlock();
                    paced_.notify_all();
                    return out;
                }
            }
            // The time is taken before the picture is made, so the work of making it counts as
            // part of the period.
            lastPicture_ = now;
            const auto make = camera_.picture;
            const int w = pictureWidth_, h = pictureHeight_;
            // The test's picture function may be slow or call back into this object, so it runs on
            // copies without the lock.
            lock.unlock();
            Bytes payload{'I', 'M', 'G', '0'};
            const Bytes picture = make(w, h);
            payload.insert(payload.end(), picture.begin(), picture.end());
            out.push_back(Frame(24, payload));
            ++picturesSent_;
            return out;
        }
        default:
            return std::nullopt;
    }
}

void SimInstrument::Pace() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each wake-up goes back through all the tests, so a spurious one, a changed due time or the
    // stop flag needs no case of its own.
    while (!stopPacer_) {
        if (!pacedOwed_) {
            paced_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < pictureDue_) {
            paced_.wait_until(lock, pictureDue_);
            continue;
        }
        // This is cleared before the lock is released, so a request that comes while the picture
        // is being made can set it again and is not lost.
        pacedOwed_ = false;
        if (picturesPaused_) {
            // The pause's end sends it.
            pictureOwed_ = true;
            continue;
        }
        lastPicture_ = std::chrono::steady_clock::now();
        const auto make = camera_.picture;
        const int w = pictureWidth_, h = pictureHeight_;
        lock.unlock();
        if (make && w > 0 && h > 0) {
            Bytes payload{'I', 'M', 'G', '0'};
            const Bytes picture = make(w, h);
            payload.insert(payload.end(), picture.begin(), picture.end());
            station_.Send(Frame(24, payload));
            ++picturesSent_;
        }
        lock.lock();
    }
}

std::optional<Chunks> SimInstrument::Handle(const Received& r) {
    if (r.id != 6)
        return HandleCamera(r);
    const std::string wire(r.payload.begin(), r.payload.end());
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wire_.push_back(r.payload);
        // Three digits and ETX make four bytes, the least a framed command can have. "C50" has the
        // XOR 70 and arrives as "C50070" and ETX.
        const bool framed = wire.size() >= 4 && wire.back() == '\x03';
        const std::string text = framed ? wire.substr(0, wire.size() - 4) : wire;
        const std::string digits = framed ? wire.substr(wire.size() - 4, 3) : "";
        // A command that fails the check is logged and acknowledged, but it changes no state and
        // draws no "Q" reply.
        if (!framed || Field("%03ld", Xor(text)) != digits) {
            commands_.push_back("BAD:" + wire);
            return Chunks{Ok(6)};
        }
        commands_.push_back(text);
        // Answer uses state_ without locking, so it must be called with mutex_ held.
        reply = Answer(text);
    }
    Chunks out{Ok(6)};
    // An empty reply means that the command gets its acknowledgement alone. Otherwise the text
    // follows in frame 5, ended by a zero byte.
    if (!reply.empty()) {
        Bytes payload(reply.begin(), reply.end());
        payload.push_back(0);
        out.push_back(Frame(5, payload));
    }
    return out;
}

std::string SimInstrument::Answer(const std::string& c) {
    InstrumentState& s = state_;
    // As an elevation, a zenith angle of 100 degrees is -10, which Packed folds to 350.
    const double v = s.elevation ? 90.0 - s.zenith : s.zenith;
    const std::string angles = Field("%08ld", Packed(v)) + Field("%09ld", Packed(s.horizontal));
    if (c == "C50") {
        // A positive count gives that many "Q500" answers before "Q000": with 2, the third poll is
        // the first to report the end. A negative count is never lowered, so the instrument stays
        // busy.
        std::string reply = busyLeft_ != 0 ? CloseReply("Q500") : CloseReply("Q000");
        if (busyLeft_ > 0)
            --busyLeft_;
        if (s.c50BadChecksum) {
            // ETX is last, so this is the final checksum digit. 9 turns to 0 and other digits go
            // up by one, so the sum is certain to differ.
            char& digit = reply[reply.size() - 2];
            digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
        }
        return reply;
    }
    if (c == "C32")
        return CloseReply("Q" + angles + "000000" + "xxxxxx" + "d" + s.targetStatus + "159" +
                          s.battery);
    if (c == "C31")
        return CloseReply("Q" + angles + "000000" + "d" + "ABC" + s.battery);
    if (c == "C11" && s.c11Silent)
        return {};
    if (c == "C11") {
        const double sd = s.zeroDistances ? 0.0 : s.slope;
        // The zenith angle is measured from straight up, so its sine gives the level part: 10 m at
        // 30 degrees is 5 m, sent as 0000050000 in units of 1/10,000 m.
        const double hd = sd * std::sin(s.zenith * 3.141592653589793 / 180.0);
        const std::string d = Field("%010ld", std::lround(sd * 10000));
        if (s.c11Short)
            return CloseReply("Q" + d + "m" + angles + "d" + s.targetStatus + s.battery + "0" +
                              "x");
        return CloseReply("Q" + d + "m" + angles + "d" + Field("%010ld", std::lround(hd * 10000)) +
                          s.targetStatus + "12" + "3.250" + "0042" + s.battery + "XYZ");
    }
    if (c.rfind("T1a", 0) == 0 && c.size() == 18) {
        // An absolute turn: characters 3 to 9 are the zenith angle and 10 to 16 the horizontal
        // one, so "0900000" is 90 degrees. The state takes the new angles at once; just the
        // answers to "C50" make the turn seem to last.
        s.zenith = Unpacked(std::atol(c.substr(3, 7).c_str())) + s.missZenith;
        s.horizontal = Fold(Unpacked(std::atol(c.substr(10, 7).c_str())) + s.missHorizontal);
        busyLeft_ = s.busyPolls;
        return {};
    }
    if (c.rfind("T10", 0) == 0 && c.size() == 20) {
        // A relative turn: the fields are a character wider, may carry a sign and are added to the
        // present angles. The set misses do not apply here.
        s.zenith += Unpacked(std::atol(c.substr(3, 8).c_str()));
        s.horizontal = Fold(s.horizontal + Unpacked(std::atol(c.substr(11, 8).c_str())));
        busyLeft_ = s.busyPolls;
        return {};
    }
    if (c.rfind("T1C", 0) == 0 && c.size() == 11) {
        // Characters 7 to 10 hold the signed speed. Nothing moves yet; Tick applies it for each
        // sweep reply.
        jogH_ = std::atoi(c.substr(7, 4).c_str());
        return {};
    }
    // This stops the turning but not the sweep replies, which go on with a constant angle until
    // "C4B05".
    if (c == "T30")
        jogH_ = 0;
    else if (c == "C4B15")
        streaming_ = true;
    else if (c == "C4B05")
        streaming_ = false;
    else if (c == "ZB60")
        s.elevation = true;
    else if (c == "ZB61")
        s.elevation = false;
    return {};
}

std::string SimInstrument::Reply38() {
    InstrumentState& s = state_;
    const double v = s.elevation ? 90.0 - s.zenith : s.zenith;
    // The text is 34 characters, and the checksum and ETX bring it to 38. The caller must hold
    // mutex_.
    return CloseReply("Q" + Field("%010ld", std::lround(s.slope * 10000)) + "m" +
                      Field("%08ld", Packed(v)) + Field("%09ld", Packed(s.horizontal)) + "d" +
                      s.targetStatus + s.battery + "0" + "x");
}

bool SimInstrument::Tick() {
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t now = clock_();
        if (!streaming_ || now < nextSweep_ || !station_.NewestAnswers())
            return false;
        // The next reply is due 100 ms from now and not from the last due time, so a clock that
        // jumps by 1000 ms brings one reply and one step of the angle, not ten.
        nextSweep_ = now + 100;
        state_.horizontal = Fold(state_.horizontal + jogH_ * state_.sweepPerSpeed);
        // With dropAfter at 3, three replies go out and the fourth brings the drop instead. The
        // limit is then reset so that this happens once, and a new connection must send "C4B15"
        // again to get replies.
        if (state_.dropAfter >= 0 && swept_ >= state_.dropAfter) {
            state_.dropAfter = -1;
            streaming_ = false;
            jogH_ = 0;
            station_.MuteConnections();
            return false;
        }
        reply = Reply38();
        if (jogH_ != 0)
            ++sweptTurning_;
    }
    ++swept_;
    Bytes payload(reply.begin(), reply.end());
    payload.push_back(0);
    station_.Send(Frame(5, payload));
    return true;
}

}  // namespace station_sim
