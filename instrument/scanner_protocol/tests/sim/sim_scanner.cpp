// A simulated scanner for the protocol tests: it answers the commands, streams packed points as
// the firmware does, and misbehaves on request.
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace scanner_sim {

namespace {

// More than the host's unpacking buffer of 20,000 bytes can hold.
constexpr int32_t kGarbledChunkBytes = 30000;

// Scan points and trailers use this order on both links, whatever big_endian says; only single
// words follow the link's order. 0x01020304 is appended as 04 03 02 01.
void Append32LE(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Packs points the way the instrument's firmware does: a size byte, then per field the
// fewest bytes that carry the difference to the previous point (or the value itself).
std::vector<uint8_t> Pack(const std::vector<Point>& pts) {
    std::vector<uint8_t> out;
    // Starting from zero in each call makes a chunk decodable alone, because SendLine packs every
    // chunk separately.
    int64_t prev[5] = {0, 0, 0, 0, 0};
    for (const Point& p : pts) {
        uint8_t size = 0;
        std::vector<uint8_t> fields;
        for (int k = 0; k < 5; ++k) {
            // The 64-bit type holds the difference of any two 32-bit values without overflow.
            int64_t d = int64_t(p.v[k]) - prev[k];
            int bytes;
            bool absolute;
            // The first three fields have a 2-bit width code. Widths 1 to 3 carry a signed
            // difference, and width 4 carries the value itself, so a jump of 40000 takes 3 bytes
            // and one of 9000000 is sent as an absolute value.
            if (k < 3) {
                if (d >= -128 && d <= 127)
                    bytes = 1, absolute = false;
                else if (d >= -32768 && d <= 32767)
                    bytes = 2, absolute = false;
                else if (d >= -8388608 && d <= 8388607)
                    bytes = 3, absolute = false;
                else
                    bytes = 4, absolute = true;
            } else {
                // The last two fields have a single width bit: a 1-byte difference or a 2-byte
                // absolute value. The value must fit 16 bits; from 255 to 4 the difference is
                // -251, so 00 04 is sent.
                if (d >= -128 && d <= 127)
                    bytes = 1, absolute = false;
                else
                    bytes = 2, absolute = true;
            }
            int64_t value = absolute ? p.v[k] : d;
            // Field bytes go out highest first.
            for (int b = bytes - 1; b >= 0; --b)
                fields.push_back(static_cast<uint8_t>(value >> (8 * b)));
            // The shifts for the five fields are 6, 4, 2, 1 and 0. Widths 2, 3, 2, 1, 1 give 0x40
            // + 0x20 + 0x04 = 0x64.
            int shift = k < 3 ? 6 - 2 * k : (k == 3 ? 1 : 0);
            size |= static_cast<uint8_t>((bytes - 1) << shift);
            prev[k] = p.v[k];
        }
        out.push_back(size);
        out.insert(out.end(), fields.begin(), fields.end());
    }
    return out;
}

// This set and the cases in Handle must agree. A command missing here is answered with -99 and its
// own number, while one listed here without a case gets status 0 and then ends the session.
const std::set<int32_t> kKnown = {0,  1,  6,  7,  10, 11, 13, 15, 16, 17, 18, 19, 21,
                                  22, 25, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                  39, 41, 42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 54,
                                  55, 56, 57, 58, 59, 60, 61, 62, 63, 64};

}  // namespace

// A predictable answer lets a test work out the expected value without a table: command 49, index
// 1 gives 49000 - 37 - 500 = 48463.
int32_t ReplyValue(int32_t command, int index) {
    return command * 1000 - index * 37 - 500;
}

// Tests and simulator both call this, so it must depend on nothing but its arguments. The fields
// step and wrap at different rates, which makes Pack use several widths: the first field falls by
// 3 per point, while the last jumps from 255 to 4. index * index * 13 stays within an int up to
// index 12852.
Point ScanPoint(int line, int index) {
    Point p;
    p.v[0] = 100000 + line * 37 - index * 3;
    p.v[1] = (index * index * 13) % 70001 - 35000;
    p.v[2] = ((line * 1009 + index * 7919) % 4000000) - 2000000;
    p.v[3] = (index * 11 + line) % 3000;
    p.v[4] = (index * 5) % 256;
    return p;
}

// Serves one connection. Run reads a command word, Dispatch applies the faults and sends the first
// status, and Handle reads the arguments and answers. Any step that returns false ends the
// session. Angles, modes and the scan position live here and start afresh with the next
// connection, while faults, settings, files and the request log belong to the SimScanner and are
// shared with the test thread.
class SimScanner::Session {
public:
    // Faults and settings are references, so a test can change them between commands. The
    // parameters are copied, so what command 51 sets lasts only for this session.
    Session(SimScanner& s, Wire& w)
        : s_(s), w_(w), f_(s.faults_), cfg_(s.settings_), params_(s.params_) {}

    void Run() {
        for (;;) {
            int32_t cmd;
            if (!ReadWord(&cmd))
                return;
            {
                // The flag goes up once a command word is in, and requests() and ClearRequests()
                // wait for it to drop.
                std::lock_guard lock(s_.mu_);
                s_.busy_ = true;
            }
            Request req;
            req.command = cmd;
            // Arg and ReadBlock add to this request while Dispatch runs.
            req_ = &req;
            bool ok = Dispatch(cmd);
            {
                // The request is stored and the flag cleared under one lock, so a waiting test
                // that wakes up finds the request in the list. A command that failed midway is
                // stored too.
                std::lock_guard lock(s_.mu_);
                s_.requests_.push_back(req);
                s_.busy_ = false;
                s_.idle_cv_.notify_all();
            }
            if (!ok)
                return;
        }
    }

private:
    // The order of the checks matters: total silence and refusals come before the known-command
    // check and the status 0, so a refused command has none of its arguments read.
    bool Dispatch(int32_t cmd) {
        trickle_ = f_.trickle_command == cmd;
        if (f_.silent_all) {
            std::unique_lock lock(s_.mu_);
            // Says nothing until Stop() is called, so that the host runs into its own time-out;
            // the session then ends.
            s_.stop_cv_.wait(lock, [&] { return s_.stopped_; });
            return false;
        }
        if (f_.refuse_all)
            return Word(*f_.refuse_all) && Word(f_.refuse_detail);
        // Lets the first refuse_skip matching commands through to normal handling before refusals
        // start.
        if (f_.refuse_command == cmd && f_.refuse_skip > 0) {
            --f_.refuse_skip;
        } else if (f_.refuse_command == cmd) {
            // The refusal clears itself after refuse_times matches: with 2, the first leaves 1 and
            // the second removes the fault.
            if (--f_.refuse_times <= 0)
                f_.refuse_command.reset();
            return Word(f_.refuse_status) && Word(f_.refuse_detail);
        }
        if (!kKnown.count(cmd))
            return Word(-99) && Word(cmd);
        if (f_.silent_command == cmd) {
            std::unique_lock lock(s_.mu_);
            s_.stop_cv_.wait(lock, [&] { return s_.stopped_; });
            return false;
        }
        // Status 0 accepts the command before any argument is read; the host sends its arguments
        // after this word.
        if (!Word(0))
            return false;
        // The byte budget starts after the status word above and covers everything sent from then
        // on. With cut_skip at 1, the first match passes and the second is cut.
        if (f_.cut_command == cmd && f_.cut_skip-- <= 0) {
            budget_ = f_.cut_bytes;
            f_.cut_command.reset();
        }
        return Handle(cmd);
    }

    // Each case reads its arguments and replies in the order the host expects. The && chains rely
    // on evaluation from left to right, and a failed read or write stops the chain and ends the
    // session.
    bool Handle(int32_t cmd) {
        int32_t a, b, c, d;
        switch (cmd) {
            case 0:
                return Arg(&a) && Word(cfg_.handshake_reply);
            case 1:
                return Words({0, cfg_.hardware_kind, cfg_.software_revision});
            case 7:
            case 30:
                if (!Arg(&a) || !Arg(&b))
                    return false;
                angles_[0] = a, angles_[1] = b;
                return Word(0);
            case 10:
            case 25:
                // The error is added only when angles are read back, so the stored angles stay as
                // set. Adding as unsigned makes an overflow wrap instead of being undefined.
                return Words({0,
                              static_cast<int32_t>(static_cast<uint32_t>(angles_[0]) +
                                                   static_cast<uint32_t>(f_.angle_error)),
                              angles_[1]});
            case 53:
                if (!Arg(&a) || !Arg(&b))
                    return false;
                peep_[0] = a, peep_[1] = b;
                return Word(0);
            case 54:
                return Words({0, peep_[0], peep_[1]});
            case 16:
                if (!Arg(&a) || !Arg(&b))
                    return false;
                modes_[a] = b;
                return Word(0);
            case 17:
                if (!Arg(&a))
                    return false;
                // A mode that was never set in this session answers with its ReplyValue.
                return Words({0, modes_.count(a) ? modes_[a] : ReplyValue(17, a)});
            case 13:
                if (!Arg(&a) || !Arg(&b) || !Arg(&c) || !Arg(&d))
                    return false;
                // The receive attenuator (51) and the fibre's variable shutter (50) both
                // dim the return the samples see.
                if (a == 51 || a == 50)
                    attenuator_ = b == 2 ? c : 0;
                return Word(0);
            case 57:
                // Both arguments go into the index: 1 and 2 give index 12, so the reply is 57000 -
                // 444 - 500 = 56056.
                return Arg(&a) && Arg(&b) && Words({0, ReplyValue(57, a * 10 + b)});
            case 11:
            case 19:
            case 22:
                return Arg(&a) && Arg(&b) && Word(0);
            case 51:
                if (!Arg(&a) || !Arg(&b))
                    return false;
                params_[a] = b;
                return Word(0);
            case 52:
                if (!Arg(&a))
                    return false;
                return Words({0, params_.count(a) ? params_[a] : ReplyValue(52, a)});
            case 39:
            case 42:
                return Arg(&a) && Word(0);
            case 59:
                if (!Arg(&a))
                    return false;
                distance_offset_ = a;
                return Word(0);
            case 60:
                return Words({0, distance_offset_});
            case 43:
                return Values(cmd, 1);
            case 15:
            case 41:
            case 63:
                return Values(cmd, 2);
            case 49:
                return Values(cmd, 5);
            case 31:
                return Arg(&a) && Words({0, ReplyValue(31, a)});
            case 56:
                // Indexes 2a and 2a + 1 keep the value pairs of neighbouring arguments apart.
                return Arg(&a) && Words({0, ReplyValue(56, 2 * a), ReplyValue(56, 2 * a + 1)});
            case 37:
                return Arg(&a) && Arg(&b) && Arg(&c) &&
                       Words({0, ReplyValue(37, 0), ReplyValue(37, 1), ReplyValue(37, 2)});
            case 36:
                return Arg(&a) && Arg(&b) && Arg(&c) && Arg(&d) &&
                       Words({0, ReplyValue(36, 0), ReplyValue(36, 1), ReplyValue(36, 2)});
            case 38: {
                if (!Arg(&a))
                    return false;
                // range_echo changes only the announced count; the number of values sent is still
                // the one asked for.
                if (!Word(f_.range_echo.value_or(a)))
                    return false;
                // A list set by the test is repeated when it is too short: with three ranges, the
                // fourth value is the first again.
                for (int i = 0; i < a; ++i)
                    if (!Word(s_.ranges_.empty() ? ReplyValue(38, i)
                                                 : s_.ranges_[i % s_.ranges_.size()]))
                        return false;
                return true;
            }
            case 6: {
                if (!Arg(&a))
                    return false;
                // Three words are due per requested sample, so 10 samples make a count of 30.
                int32_t count = f_.sample_count.value_or(3 * a);
                if (!Word(count))
                    return false;
                // After a wrong count nothing more is sent, which keeps the connection in step for
                // a host that gives up at that point.
                if (count != 3 * a)
                    return true;
                std::vector<int32_t> samples;
                if (s_.raw_samples_)
                    samples = s_.raw_samples_(attenuator_, a);
                // The source may return fewer values than announced; the missing ones become zero,
                // so the loop below stays inside the vector.
                samples.resize(static_cast<std::size_t>(std::max(count, 0)));
                for (int i = 0; i < count; ++i)
                    if (!Word(s_.raw_samples_ ? samples[i] : ReplyValue(6, i)))
                        return false;
                return true;
            }
            case 55: {
                if (!Word(0))
                    return false;
                for (int i = 0; i < 9; ++i)
                    if (!Word(ReplyValue(55, i)))
                        return false;
                return true;
            }
            case 62: {
                // The length is announced first and the host then answers with a word: 0 asks for
                // the record, anything else declines it and no data follows.
                int32_t length = f_.kinematics_length.value_or(104);
                if (!Word(length) || !Arg(&a))
                    return false;
                if (a != 0)
                    return true;
                std::vector<uint8_t> rec(104);
                for (int i = 0; i < 104; ++i)
                    rec[i] = static_cast<uint8_t>(i * 3);
                // A record set by the test replaces the pattern whole, with its own size.
                if (!s_.kinematics_.empty())
                    rec = s_.kinematics_;
                return Block(rec);
            }
            case 32:
            case 47:
            case 48:
            case 50:
                return Word(0);
            case 33:
                return Words({0, static_cast<int32_t>(s_.camera_image_.size())});
            case 34: {
                if (!Arg(&a) || !Word(0))
                    return false;
                std::vector<uint8_t> frame(s_.camera_image_);
                // The frame has exactly the length the host asked for, cut short or filled up with
                // zeros.
                frame.resize(static_cast<std::size_t>(std::max(a, 0)));
                return Block(frame);
            }
            case 21: {
                // The source is called with the current angles, so the picture can depend on where
                // the scanner points.
                const std::vector<uint8_t> still = s_.camera_source_
                                                       ? s_.camera_source_(angles_[0], angles_[1])
                                                       : s_.camera_image_;
                // image_size changes the announced size only; the block that follows keeps its
                // true length.
                int32_t size = f_.image_size.value_or(static_cast<int32_t>(still.size()));
                return Word(0) && Word(size) && Block(still);
            }
            case 28:
                return PutFile();
            case 29:
                return GetFile();
            case 18: {
                std::string path;
                // The path is read only after both length words have been acknowledged, each with
                // its own status 0.
                if (!Arg(&a) || !Word(0) || !Arg(&b) || !Word(0) || !ReadBlock(b, &path))
                    return false;
                return Word(0);
            }
            case 58:
                return ReadLog();
            case 44:
            case 61:
                return StartScan();
            case 35:
            case 64: {
                int32_t left = (lines_ - next_line_) * per_line_;
                if (!Words({0, left, 0, 0}))
                    return false;
                paused_ = false;
                return Stream();
            }
        }
        return false;
    }

    bool PutFile() {
        int32_t length, size;
        std::string path, data;
        // Each part is acknowledged before the next is read: path length, then path, then size and
        // data, with one final status once the file is stored.
        if (!Arg(&length) || !Word(0) || !ReadBlock(length, &path) || !Word(0))
            return false;
        if (!Arg(&size) || !ReadBlock(size, &data))
            return false;
        // One closing zero byte is dropped, so a path sent with its terminator finds the same file
        // as one without.
        if (!path.empty() && path.back() == '\0')
            path.pop_back();
        s_.SetFile(path, std::vector<uint8_t>(data.begin(), data.end()));
        return Word(0);
    }

    bool GetFile() {
        int32_t length, answer;
        std::string path;
        if (!Arg(&length) || !Word(0) || !ReadBlock(length, &path))
            return false;
        if (!path.empty() && path.back() == '\0')
            path.pop_back();
        std::vector<uint8_t> data = s_.File(path);
        if (!Word(0))
            return false;
        // An unknown path yields empty data and hence a length of 0. The host answers the length
        // with 0 to receive the file; any other answer ends the exchange without data or final
        // status.
        if (!Word(f_.file_length.value_or(static_cast<int32_t>(data.size()))) || !Arg(&answer))
            return false;
        if (answer != 0)
            return true;
        // Kind 2 sends blocks of 512 bytes and other kinds single bytes, so 1300 bytes go out as
        // 512, 512 and 276 on kind 2. Each block is a write of its own, which on USB makes it a
        // separate device send.
        std::size_t block = cfg_.hardware_kind == 2 ? 512 : 1;
        std::size_t pos = 0;
        for (; pos + block <= data.size(); pos += block)
            if (!Block({data.begin() + pos, data.begin() + pos + block}))
                return false;
        if (pos < data.size() && !Block({data.begin() + pos, data.end()}))
            return false;
        return Word(f_.file_status);
    }

    bool ReadLog() {
        int32_t maximum;
        if (!Arg(&maximum))
            return false;
        std::string text = s_.log_text_;
        // In pieces mode each call removes what it hands out, at most maximum characters, so
        // repeated reads walk through the log until it is empty.
        if (s_.log_pieces_) {
            std::lock_guard lock(s_.mu_);
            text = s_.log_text_.substr(0, static_cast<std::size_t>(std::max(maximum, 0)));
            s_.log_text_.erase(0, text.size());
        }
        int32_t length = f_.log_length.value_or(static_cast<int32_t>(text.size()));
        // The body is made as long as the announced length, filled up with x or cut, so log_length
        // alone does not put the stream out of step.
        text.resize(static_cast<std::size_t>(std::max(length, 0)), 'x');
        int32_t block = f_.log_block.value_or(256);
        if (!Words({0, length, block}))
            return false;
        // A block size that is not positive or exceeds the length sends the text in one go. With
        // length 600 and block 256 the pieces are 256, 256 and 88.
        std::size_t step =
            block > 0 && block <= length ? static_cast<std::size_t>(block) : text.size();
        std::size_t pos = 0;
        // An empty text makes the step 0, and without the first test the loop would never advance.
        for (; step > 0 && pos + step <= text.size(); pos += step)
            if (!Block({text.begin() + pos, text.begin() + pos + step}))
                return false;
        if (pos < text.size() && !Block({text.begin() + pos, text.end()}))
            return false;
        return true;
    }

    bool StartScan() {
        // The words are two starting corner values, two ending ones, the number of lines and the
        // points per line.
        int32_t w[6];
        for (int32_t& x : w)
            if (!Arg(&x))
                return false;
        lines_ = w[4];
        per_line_ = w[5];
        std::copy(w, w + 4, corners_);
        // Position and one-time flags are reset here and not on resume, so a resumed scan neither
        // repeats its line again nor treats its next chunk as the first.
        next_line_ = 0;
        repeated_ = false;
        first_chunk_ = true;
        // Five words are announced per point, so 100 lines of 1000 points give 500000.
        int32_t count = f_.scan_count.value_or(5 * lines_ * per_line_);
        if (!Words({0, count}))
            return false;
        // With a false count the scan is never streamed, and the session goes back to waiting for
        // commands.
        if (count != 5 * lines_ * per_line_)
            return true;
        return Stream();
    }

    // Sends lines until the scan ends, pauses or stops.
    bool Stream() {
        while (next_line_ < lines_) {
            int line = next_line_;
            int32_t word = 0;
            // The gate blocks until the host sends a word, which makes the moment of a pause or
            // stop exact. It is cleared first, so the same line does not wait again after a
            // resume.
            if (line == f_.gate_line) {
                f_.gate_line = -1;
                if (!ReadWord(&word))
                    return false;
            } else if (w_.InputWaiting()) {
                if (!ReadWord(&word))
                    return false;
            }
            // Host words are looked at only between lines, so a line is never broken off halfway.
            // The word is recorded before the closing line goes out, so a test that has read that
            // line finds it in stream_words().
            if (word != 0) {
                {
                    std::lock_guard lock(s_.mu_);
                    s_.stream_words_.push_back(word);
                }
                // Stop (1) or pause (2): one empty line with status 1 ends the stream.
                if (!SendLine(line, 1, true))
                    return false;
                // Stop moves the position to the end, so nothing is left to resume. A pause leaves
                // next_line_ at the line not yet sent.
                if (word == 1)
                    next_line_ = lines_;
                paused_ = word == 2;
                return true;
            }
            if (line == f_.silent_line) {
                std::unique_lock lock(s_.mu_);
                s_.stop_cv_.wait(lock, [&] { return s_.stopped_; });
                return false;
            }
            // The extra copy has status 150 and the normal one follows directly below. The flag
            // limits this to once per scan.
            if (line == f_.repeat_line && !repeated_) {
                repeated_ = true;
                if (!SendLine(line, 150, false))
                    return false;
            }
            if (!SendLine(line, line == f_.error_line ? f_.error_status : 0, false))
                return false;
            // The position advances only after the line is fully sent.
            next_line_ = line + 1;
        }
        return true;
    }

    Point ScenePoint(int line, int i) const {
        const int index = line % 2 == 0 ? i : per_line_ - 1 - i;
        const int64_t h =
            corners_[0] + (int64_t(corners_[2]) - corners_[0]) * line / std::max(lines_, 1);
        const int64_t v =
            corners_[1] + (int64_t(corners_[3]) - corners_[1]) * index / std::max(per_line_, 1);
        return s_.scan_scene_(static_cast<int32_t>(h), static_cast<int32_t>(v));
    }

    bool SendLine(int line, int32_t status, bool empty) {
        // The first source that applies supplies the points: zeros for a closing line, then the
        // scene, then the point function, then ScanPoint. A closing line has the full number of
        // points, so the host reads it like any other.
        std::vector<Point> pts(static_cast<std::size_t>(per_line_));
        for (int i = 0; i < per_line_; ++i)
            pts[i] = empty             ? Point{{0, 0, 0, 0, 0}}
                     : s_.scan_scene_  ? ScenePoint(line, i)
                     : s_.scan_points_ ? s_.scan_points_(line, i)
                                       : ScanPoint(line, i);
        auto raw = [&](std::size_t from, std::size_t to) {
            std::vector<uint8_t> out;
            for (std::size_t i = from; i < to; ++i)
                for (int k = 0; k < 5; ++k)
                    Append32LE(out, pts[i].v[k]);
            return out;
        };
        // Revision 2 sends the whole line as one raw block with no byte counts, whatever the
        // hardware kind.
        if (cfg_.software_revision == 2) {
            if (!Block(raw(0, pts.size())))
                return false;
        } else {
            // Chunks hold at most 250 points: 260 points make one of 250 and one of 10.
            for (std::size_t from = 0; from < pts.size(); from += 250) {
                std::size_t to = std::min(pts.size(), from + 250);
                // Raw chunks have no count in front, since the host can work out their size: 250 *
                // 20 = 5000 bytes.
                if (cfg_.hardware_kind == 1) {
                    if (!Block(raw(from, to)))
                        return false;
                    continue;
                }
                std::vector<uint8_t> packed =
                    Pack(std::vector<Point>(pts.begin() + from, pts.begin() + to));
                int32_t count = static_cast<int32_t>(packed.size());
                // Only the announced size is false here; the bytes that follow are the real ones.
                if (line == f_.garble_line && from == 0)
                    count = kGarbledChunkBytes;
                // Announces the full chunk, sends half and hangs up, so the host loses the
                // connection in the middle of a chunk. The results of the two sends do not matter
                // because the session ends either way.
                if (line == f_.drop_line) {
                    packed.resize(packed.size() / 2);
                    Word(count);
                    Block(packed);
                    w_.Hangup();
                    return false;
                }
                if (first_chunk_) {
                    first_chunk_ = false;
                    // Count and data shrink together, so the framing stays right and only the
                    // decoder can notice the missing byte.
                    if (f_.chunk_short)
                        packed.pop_back(), count -= 1;
                    if (f_.chunk_bytes) {
                        // Any size can be forced; the data is cut or filled with zeros to match,
                        // and a negative count is sent with no data.
                        count = *f_.chunk_bytes;
                        packed.resize(static_cast<std::size_t>(std::max(count, 0)));
                    }
                }
                if (!Word(count) || !Block(packed))
                    return false;
            }
        }
        std::vector<uint8_t> trailer;
        // The line status is the sixth of the eight words, at byte 20.
        for (int32_t v : {0, ReplyValue(49, 1), ReplyValue(49, 2), 90, 80, status, 0, 0})
            Append32LE(trailer, v);
        return Block(trailer);
    }

    // ---- Wire helpers ----

    bool ReadRaw(uint8_t* p, std::size_t n) {
        if (!w_.Read(p, n))
            return false;
        // Bytes are logged as they come off the wire, before any byte order is applied, which is
        // what raw_input() returns.
        std::lock_guard lock(s_.mu_);
        s_.raw_.insert(s_.raw_.end(), p, p + n);
        return true;
    }

    bool ReadWord(int32_t* v) {
        uint8_t b[4];
        if (!ReadRaw(b, 4))
            return false;
        // The bytes 00 00 00 07 read as 7 in big-endian order, and 07 00 00 00 do so otherwise.
        uint32_t u = cfg_.big_endian ? (uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3])
                                     : (uint32_t(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0]);
        *v = static_cast<int32_t>(u);
        return true;
    }

    // Unlike ReadWord, this also records the word as an argument of the current request. Command
    // words and stop or pause words are read with ReadWord and so stay out of that list.
    bool Arg(int32_t* v) {
        if (!ReadWord(v))
            return false;
        req_->words.push_back(*v);
        return true;
    }

    bool ReadBlock(int32_t n, std::string* out) {
        // A negative length or one above 64 MiB is refused before any memory is taken, and the
        // session ends. Length 0 is accepted and reads nothing.
        if (n < 0 || n > (64 << 20))
            return false;
        std::vector<uint8_t> buf(static_cast<std::size_t>(n));
        if (n > 0 && !ReadRaw(buf.data(), buf.size()))
            return false;
        req_->block.insert(req_->block.end(), buf.begin(), buf.end());
        out->assign(buf.begin(), buf.end());
        return true;
    }

    bool Send(const std::vector<uint8_t>& bytes) {
        // All replies pass through here, so the budget counts every byte after a cut begins. With
        // 6 bytes left, the first word leaves 2, and the next word is sent half before the line
        // drops.
        if (budget_) {
            if (*budget_ < bytes.size()) {
                if (*budget_ > 0)
                    w_.Write(bytes.data(), *budget_);
                w_.Hangup();
                return false;
            }
            *budget_ -= bytes.size();
        }
        if (trickle_)
            return Trickle(bytes);
        return w_.Write(bytes.data(), bytes.size());
    }

    bool Trickle(const std::vector<uint8_t>& bytes) {
        // A stream link gets one byte at a time. USB gets the block whole, because splitting it
        // would change the transfers the host sees.
        std::size_t step = w_.IsStream() ? 1 : bytes.size();
        for (std::size_t pos = 0; pos < bytes.size(); pos += step) {
            {
                std::unique_lock lock(s_.mu_);
                // The delay is a wait on the stop signal, so a slow reply does not hold up the
                // shutdown.
                if (s_.stop_cv_.wait_for(lock, f_.trickle_delay, [&] { return s_.stopped_; }))
                    return false;
            }
            if (!w_.Write(bytes.data() + pos, std::min(step, bytes.size() - pos)))
                return false;
            ++s_.trickled_;
        }
        return true;
    }

    // Sends one word in the link's byte order. On USB each word is a separate device send, which
    // matches a host that reads every reply word as its own packet.
    bool Word(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        std::vector<uint8_t> b(4);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(cfg_.big_endian ? u >> (24 - 8 * i) : u >> (8 * i));
        return Send(b);
    }

    bool Words(std::initializer_list<int32_t> vs) {
        for (int32_t v : vs)
            if (!Word(v))
                return false;
        return true;
    }

    bool Block(const std::vector<uint8_t>& bytes) { return Send(bytes); }

    // Status 0 and `count` values of a query: those set with SetReply, else ReplyValue.
    bool Values(int32_t cmd, int count) {
        if (!Word(0))
            return false;
        auto it = s_.replies_.find(cmd);
        for (int i = 0; i < count; ++i) {
            // A list from SetReply may be shorter than the reply: if two values are set for a
            // command with five, the other three come from ReplyValue.
            bool set = it != s_.replies_.end() && i < static_cast<int>(it->second.size());
            if (!Word(set ? it->second[i] : ReplyValue(cmd, i)))
                return false;
        }
        return true;
    }

    SimScanner& s_;
    Wire& w_;
    Faults& f_;
    Settings& cfg_;
    // Points to the local request in Run and is valid only while Dispatch is running.
    Request* req_ = nullptr;
    // Empty means no limit; once set, it lasts for the rest of the session.
    std::optional<std::size_t> budget_;
    // Set anew for each command, so only the chosen command is slowed down.
    bool trickle_ = false;
    int32_t angles_[2] = {0, 0}, peep_[2] = {0, 0};
    int32_t distance_offset_ = 0;
    std::map<int32_t, int32_t> params_, modes_;
    int32_t attenuator_ = 0;
    // next_line_ is the first line not yet sent. These values outlive the start command because a
    // resume needs them.
    int lines_ = 0, per_line_ = 0, next_line_ = 0;
    int32_t corners_[4] = {0, 0, 0, 0};
    bool repeated_ = false, paused_ = false, first_chunk_ = true;
};

void SimScanner::SetFile(const std::string& path, std::vector<uint8_t> contents) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(contents);
}

// Returns a copy, so the caller holds no reference once the lock is gone. A missing file looks the
// same as an empty one.
std::vector<uint8_t> SimScanner::File(const std::string& path) {
    std::lock_guard lock(mu_);
    auto it = files_.find(path);
    return it == files_.end() ? std::vector<uint8_t>{} : it->second;
}

// Blocks the calling thread until the connection ends or the simulator is stopped.
void SimScanner::Serve(Wire& wire) {
    Session session(*this, wire);
    session.Run();
}

// The flag is set under the lock that the waiting sessions use, so none can miss the wake-up.
// Nothing here resets it, so later waits return at once.
void SimScanner::Stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    stop_cv_.notify_all();
}

// The host can have its reply before Run has stored the request, so this waits until the current
// command is done. After two seconds it returns what is there, which keeps a stuck command from
// hanging the test.
std::vector<Request> SimScanner::requests() {
    std::unique_lock lock(mu_);
    idle_cv_.wait_for(lock, std::chrono::seconds(2), [&] { return !busy_; });
    return requests_;
}

// The same wait keeps an earlier command from being logged after the lists were emptied.
void SimScanner::ClearRequests() {
    std::unique_lock lock(mu_);
    idle_cv_.wait_for(lock, std::chrono::seconds(2), [&] { return !busy_; });
    requests_.clear();
    raw_.clear();
    stream_words_.clear();
}

// Does not wait for the command to finish: bytes are logged when they are read, so whatever was
// read before a reply is already here when the host has that reply.
std::vector<uint8_t> SimScanner::raw_input() {
    std::lock_guard lock(mu_);
    return raw_;
}

std::vector<int32_t> SimScanner::stream_words() {
    std::lock_guard lock(mu_);
    return stream_words_;
}

// ---- TCP ----

namespace {

// Borrows the stream and the stop flag from the server thread, and both must outlive it.
class TcpWire : public Wire {
public:
    TcpWire(platform::net::TcpStream& s, std::atomic<bool>& stop) : s_(s), stop_(stop) {}
    bool Read(uint8_t* data, std::size_t size) override {
        // Short polls so that stopping the server never waits on an idle host.
        while (!s_.Readable(std::chrono::milliseconds(20)))
            if (stop_)
                return false;
        // The stop flag is watched only until the first bytes arrive; the rest of the request is
        // then received in one call.
        return s_.RecvAll(data, size) == platform::net::IoStatus::Ok;
    }
    bool Write(const uint8_t* data, std::size_t size) override {
        return s_.SendAll(data, size) == platform::net::IoStatus::Ok;
    }
    // A wait of zero makes this a pure check, so the scan stream is not slowed down between lines.
    bool InputWaiting() override { return s_.Readable(std::chrono::milliseconds(0)); }
    void Hangup() override { s_.Close(); }
    bool IsStream() const override { return true; }

private:
    platform::net::TcpStream& s_;
    std::atomic<bool>& stop_;
};

// Sends each write to the host as a transfer of its own, so the block boundaries chosen by the
// session are visible on the bus.
class UsbWire : public Wire {
public:
    explicit UsbWire(platform::usb::SimUsbFunction& f) : f_(f) {}
    bool Read(uint8_t* data, std::size_t size) override { return f_.DeviceRead(data, size); }
    bool Write(const uint8_t* data, std::size_t size) override {
        f_.DeviceSend(data, size);
        // The host closes a transfer whose last packet holds 511 bytes with a
        // zero-length read, so one follows it.
        if (size % 512 == 511)
            f_.DeviceSend(nullptr, 0);
        return true;
    }
    bool InputWaiting() override { return f_.DeviceReadable(); }
    // Unplugging the device is the USB counterpart of closing the socket.
    void Hangup() override { f_.Disconnect(); }
    bool IsStream() const override { return false; }

private:
    platform::usb::SimUsbFunction& f_;
};

}  // namespace

TcpScannerServer::TcpScannerServer(SimScanner& scanner) : scanner_(scanner) {
    // Port 0 lets the system choose a free port, so parallel test runs do not collide; the host
    // learns it through port().
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this] {
        while (!stop_) {
            // The short wait lets the loop look at the stop flag. Connections are served one after
            // another, and a new one is accepted when the previous session has ended.
            platform::net::TcpStream s = listener_.Accept(std::chrono::milliseconds(20));
            if (!s.IsOpen())
                continue;
            // Replies are many 4-byte writes, which the socket could otherwise hold back to merge
            // them.
            s.SetNoDelay(true);
            TcpWire wire(s, stop_);
            scanner_.Serve(wire);
        }
    });
}

TcpScannerServer::~TcpScannerServer() {
    // Both signals are needed before the join: the flag ends the accept loop and idle reads, and
    // Stop() wakes a session that is silent or trickling.
    stop_ = true;
    scanner_.Stop();
    thread_.join();
}

UsbScannerDevice::UsbScannerDevice(SimScanner& scanner)
    : scanner_(scanner),
      function_(std::make_shared<platform::usb::SimUsbFunction>(
          platform::usb::DeviceInfo{0x11D0, 0x0001, {0x86, 0x02}})) {
    // The USB link uses little-endian words. This is set before the thread starts, so the session
    // sees it from its first word.
    scanner_.settings().big_endian = false;
    // A single session serves the device for its whole life, so angles and parameters survive when
    // the host closes and opens it again.
    thread_ = std::thread([this] {
        UsbWire wire(*function_);
        scanner_.Serve(wire);
    });
}

UsbScannerDevice::~UsbScannerDevice() {
    scanner_.Stop();
    // Disconnecting ends a read that waits for the host, which Stop() alone does not reach; the
    // join would otherwise never return.
    function_->Disconnect();
    thread_.join();
}

// Every call gives a new bus holding the same shared device, so a second open reaches the same
// simulated scanner.
std::unique_ptr<platform::usb::UsbBus> UsbScannerDevice::MakeBus() {
    auto bus = std::make_unique<platform::usb::SimUsbBus>();
    bus->Add(function_);
    return bus;
}

}  // namespace scanner_sim
