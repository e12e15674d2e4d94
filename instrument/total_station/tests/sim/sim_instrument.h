// The command strings of a simulated imaging total station on a SimStation: it checks each
// command's checksum, keeps the telescope's angles, answers "C50", "C11", "C31" and "C32"
// with "Q" replies on the command channel, turns, jogs, and while "C4B15" is in force sends
// a 38-character reply for every 100 ms of the test clock as the telescope sweeps (the test's
// clock driver calls Tick after each step). Its own reply encoder is written apart from the
// parsers it tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instrument/total_station/tests/sim/sim_station.h"

namespace station_sim {

// The reply text followed by its checksum digits and ETX.
std::string CloseReply(const std::string& text);

struct InstrumentState {
    double zenith = 90.0;     // degrees
    double horizontal = 0.0;  // degrees, counter-clockwise as the instrument counts
    // Busy answers to "C50" after a turn before the position is confirmed; negative: never.
    int busyPolls = 2;
    // Answers "C50" with a checksum one off, as a line fault would leave it.
    bool c50BadChecksum = false;
    // Where a turn really ends, relative to where it was sent.
    double missZenith = 0.0, missHorizontal = 0.0;
    char targetStatus = 't';
    char battery = '4';
    double slope = 10.0;         // metres
    bool c11Short = false;       // answer "C11" with the 38-character form
    bool zeroDistances = false;  // "C11" measures nothing
    bool c11Silent = false;      // "C11" is never answered
    bool elevation = false;      // set by "ZB60", cleared by "ZB61"
    // Degrees per 100 ms of the test clock for each unit of jog speed.
    double sweepPerSpeed = 0.05;
    // The number of sweep replies after which the connection drops (negative: never).
    int dropAfter = -1;
};

// The station's camera: its parameters (80 to 99, as the instrument keeps them) and the
// picture it sends for each request of the stream, made at the size the last descriptor
// asked for (the descriptor's region times its scale).
struct CameraConfig {
    double focalLength = 8.0, principalX = 3.584, principalY = 2.8672;
    double pixelX = 0.0056, pixelY = 0.0056;
    int32_t distortionType = 0;
    double coefficients[4] = {0, 0, 0, 0};
    uint16_t teleCrossX = 640, teleCrossY = 512, wideCrossX = 640, wideCrossY = 512;
    double offset[3] = {0, 0, 0}, rotation[3] = {0, 0, 0};
    // The picture (JPEG in the raw stream mode) for a width and height.
    std::function<Bytes(int width, int height)> picture;
    // The camera's frame period in real time: a picture asked for sooner after the last one
    // is acknowledged at once and sent when it is due, as an instrument's camera delivers
    // them; 0 sends each at once (tests that count pictures on their own clock).
    int framePeriodMs = 0;
};

class SimInstrument {
public:
    SimInstrument(SimStation& station, std::function<int64_t()> clock);
    ~SimInstrument();

    InstrumentState State();
    void Update(const std::function<void(InstrumentState&)>& change);

    // Every command text in order, without checksum and ETX; a command with a wrong
    // checksum appears as "BAD:" and its text.
    std::vector<std::string> Commands();
    // The payloads as they came on the wire.
    std::vector<Bytes> Wire();
    void ClearCommands();
    int sweep_replies() const { return swept_; }
    // The sweep replies sent while the instrument turned: each shows a new angle.
    int turning_sweep_replies() const { return sweptTurning_; }
    // Sends the sweep reply that is due at the clock's time; true when one was sent.
    bool Tick();

    // Gives the station a camera: parameters, picture sizes and a picture for each request.
    void SetCamera(CameraConfig camera);
    // While paused, picture requests are answered without a picture; the picture last
    // asked for is sent when the pause ends.
    void PausePictures(bool paused);
    int pictures_sent() const { return picturesSent_; }
    // The stream settings records (request 16) and descriptors (request 19) received.
    std::vector<Bytes> StreamSettings();
    std::vector<Bytes> Descriptors();

private:
    std::optional<Chunks> Handle(const Received& frame);
    std::string Answer(const std::string& command);
    std::string Reply38();
    std::optional<Chunks> HandleCamera(const Received& frame);
    // The paced camera's thread: sends the owed picture when it is due.
    void Pace();

    SimStation& station_;
    std::function<int64_t()> clock_;
    std::mutex mutex_;
    InstrumentState state_;
    std::vector<std::string> commands_;
    std::vector<Bytes> wire_;
    int busyLeft_ = 0;
    bool streaming_ = false;
    int jogH_ = 0;
    int64_t nextSweep_ = 0;
    std::atomic<int> swept_{0};
    std::atomic<int> sweptTurning_{0};
    bool hasCamera_ = false;
    CameraConfig camera_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    std::vector<Bytes> settings_, descriptors_;
    std::atomic<bool> picturesPaused_{false};
    bool pictureOwed_ = false;
    std::atomic<int> picturesSent_{0};
    // The paced camera: when the last picture went out, when the owed one is due, and the
    // thread that sends it then (started with the first paced camera).
    std::chrono::steady_clock::time_point lastPicture_{};
    std::chrono::steady_clock::time_point pictureDue_{};
    bool pacedOwed_ = false;
    bool stopPacer_ = false;
    std::condition_variable paced_;
    std::thread pacer_;
};

}  // namespace station_sim
