// The command-string link to an imaging total station: one networked link (net_link.h)
// with its command channel of mode 0, short ASCII commands closed by a three-digit
// exclusive-or checksum and ETX, the instrument's "Q" replies parsed into angles, distances
// and status characters, and the link's message services (settings words, the text display,
// camera parameters, the picture stream).
//
// Operations return 1 on success and 0 on failure; each first checks the connection and
// sends nothing while it is down. Pauses between messages run on the link's clock
// (NetLinkSettings::clock), so tests on a manual clock wait for nothing.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/total_station/net_link.h"
#include "instrument/total_station/net_stream.h"

class CCamera;
class CInstrumentCamera;

// One parsed reply. The angles are in the link's angle unit, the distances in the
// instrument's distance unit.
struct _RECEIVE_ITEM {
    double slopeDistance = 0.0;
    double horizontalAngle = 0.0;
    double verticalAngle = 0.0;
    double horizontalDistance = 0.0;
    double unused = 0.0;
    char targetStatus = 0;     // 't' or '*' while the target is followed, '?' out of level
    double thirdAngle = 0.0;   // the 33-character reply's third field, as the digits say
    double fourthAngle = 0.0;  // the 40-character reply's third field (angle flag 1)
    int8_t count2 = 0;         // 60-character reply: the 2-digit integer
    float value5 = 0.0f;       // the 5-character number
    int16_t count4 = 0;        // the 4-digit integer
    char battery = 0;          // '3' when the battery is low
    char status[3] = {0, 0, 0};
    char motion = 0;  // 38-character reply: '0', 'Z' or 'Y'
};

namespace ts_reply {

inline constexpr char kEtx = 0x03;
inline constexpr std::size_t kMaxCommandChars = 250;

// The exclusive-or of the character codes.
int Checksum(std::string_view text);
// The command as it goes on the wire: text, "%03d" checksum, ETX; empty for a text longer
// than 250 characters.
std::string Frame(std::string_view text);
// The reply text (from the "Q" to the checksum digits) when the reply ends in three digits
// and ETX whose number is the checksum of what precedes them.
bool CheckReply(std::string_view reply);
// The whole field as a decimal number (leading blanks and a sign allowed); false when
// characters remain, nothing was read or the value is not finite.
bool ParseNumber(std::string_view field, double* value);
// An instrument angle (integer with unit letter 'd' packed DDD.MMSS x 100,000, 'g' gon x
// 100,000, 'm' mil x 10,000) in the angle unit (0 degrees, 1 gon, 2 mil); 0 for any other
// letter or unit.
double ConvertAngle(double value, char letter, int unit);

// 1 when the reply is the 8-character busy answer to "C50" ('5' after the "Q").
bool IsBusyReply(std::string_view reply);
// The parsers of the reply forms of 33, 38, 40 and 60 characters; false (the item
// untouched) unless the length, the checksum, the leading "Q" and the numeric fields are
// right. The 40-character form reads its third angle when `angleFlag` is 1; the
// 60-character form needs a positive distance.
bool ParseReply33(std::string_view reply, int unit, _RECEIVE_ITEM* item);
bool ParseReply38(std::string_view reply, int unit, _RECEIVE_ITEM* item);
bool ParseReply40(std::string_view reply, int unit, int angleFlag, _RECEIVE_ITEM* item);
bool ParseReply60(std::string_view reply, int unit, _RECEIVE_ITEM* item);

}  // namespace ts_reply

class CTSLink {
public:
    CTSLink();
    ~CTSLink();
    CTSLink(const CTSLink&) = delete;
    CTSLink& operator=(const CTSLink&) = delete;

    // The socket library needs no start on this system; the flag keeps the rule that
    // nothing connects before Startup.
    int Startup();
    int Cleanup();

    int Connect(const std::string& address, const std::string& password, int* passwordAsked);
    int SendPassword(const std::string& password);
    int Disconnect();
    int Shutdown();
    int IsConnected() const;
    int IsLinkConnected() const;
    // Shares the other link's connection for the message services and the stream.
    int Duplicate(CTSLink& other);

    // Sends the text framed with its checksum; 0 for a text over 250 characters.
    int SendCommand(std::string_view text);
    // The next reply on the command channel, empty when none came within `ms`.
    std::string ReadReply(int64_t ms);
    // Reads replies (500 ms each, 100 ms apart) until none comes.
    void Drain();

    // Broadcasts for instruments for `timeoutMs`; 1 when at least one answered, with the
    // names and dotted addresses in the order found.
    static int EnumerateDevices(int64_t timeoutMs, std::vector<std::string>* names,
                                std::vector<std::string>* addresses);

    int SetUnits(int angleUnit, int distanceKind);
    void SetAngleUnitField(int unit) { angleUnit_ = unit; }
    int angle_unit() const { return angleUnit_; }
    int distance_index() const { return distanceIndex_; }
    int ReadAngleFlag();

    bool ParseReply33(std::string_view reply, _RECEIVE_ITEM* item) const {
        return ts_reply::ParseReply33(reply, angleUnit_, item);
    }
    bool ParseReply38(std::string_view reply, _RECEIVE_ITEM* item) const {
        return ts_reply::ParseReply38(reply, angleUnit_, item);
    }
    // Asks the instrument for its angle flag while it parses.
    bool ParseReply40(std::string_view reply, _RECEIVE_ITEM* item);
    bool ParseReply60(std::string_view reply, _RECEIVE_ITEM* item) const {
        return ts_reply::ParseReply60(reply, angleUnit_, item);
    }

    // Command strings. Angles are in the link's unit, degrees as packed DDD.MMSS.
    int SetHorizontalAngle(double angle);
    int SetEdmMode(int mode);
    int SetVerticalConvention(int on);
    int SetPrismMode(int mode);
    int TurnRelative(double h, double v);
    int TurnAbsolute(double h, double v);
    int Jog(int v, int h);
    int Stop();
    int SendT31();
    int SendT34();
    int SendT40();
    int MeasureDistance();
    int SendC11();
    int SendC31();
    int SendC32();
    int SetC4B(int on);
    int SendC66();
    int SetZC3(int value);
    int SetZC4(int a, int b, int c, int unit);
    int SetZD2(int value);
    int SetZD3(int value);
    int SetZD6(int value);
    void SendN078();
    int SendStreamMode(int mode);

    // Message services.
    int Request14();
    int CheckConnection();
    int Request16(const uint8_t block[16]);
    int Request19(const uint8_t block[32], uint8_t result[56]);
    int ReadInfo26(int32_t values[3]);
    int SetSwitch(uint16_t value);
    int GetSwitch(uint16_t* value);
    int SetLevel(uint16_t value);
    int ReadSetting(uint16_t key, uint16_t* value);
    int WriteSetting(uint16_t key, uint16_t value);
    int SetText(const std::string& text);
    int Query13(int32_t* a, int32_t* b, char text[8]);
    // Parameters 80 to 89 into the camera, named "RT"; stops at the first refused read.
    int ReadParameters(CCamera& camera);
    // Parameters 90 to 99 into the instrument camera record.
    int ReadParameterBlock(CInstrumentCamera& camera);
    int SetDefaultCameraParams(CInstrumentCamera& camera);

    int OpenStream(NetLinkStreamDesc desc);
    int ReadStream(void* buffer, std::size_t capacity, int64_t ms);
    int CloseStream();
    void SetStreamMode(int mode) { streamMode_ = mode; }
    // 1 raw (JPEG pictures), 0 decoded 16-bit pictures.
    int stream_mode() const { return streamMode_; }

    // Pauses on the link's clock.
    void Pause(int64_t ms) const;
    // Held by callers around a measuring cycle.
    std::mutex& section() { return section_; }

private:
    int SendAngles(const char* format, bool sign, double h, double v);

    int angleUnit_ = 0;
    int distanceIndex_ = 0;
    int reserved_ = 0;
    int duplicate_ = 0;
    NetLink* link_ = nullptr;
    NetLinkChannel* channel_ = nullptr;
    int channelMode_ = 0;
    int winsockStarted_ = 0;
    NetLinkStream* stream_ = nullptr;
    int streamMode_ = 1;
    std::mutex section_;
    int shutdown_ = 0;
};
