/*
 * Talks to a total station over a NetLink connection: it frames command texts, checks and parses
 * the fixed-column replies, and wraps the link, its command channel and its image stream. Startup
 * must come before Connect, which opens the link and then the channel. SendCommand closes a text
 * with checksum and ETX and puts it on the channel; ReadReply returns the raw reply, which the
 * parsers turn into a _RECEIVE_ITEM. Settings and camera parameters travel as requests on the link
 * itself and need no channel. SetUnits stores the angle unit that the angle commands and the
 * member ParseReply40 use later. Teardown goes from stream to channel to link.
 */
#include "instrument/total_station/ts_link.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/geometry/angles.h"
#include "instrument/geometry/instrument_camera.h"
#include "instrument/total_station/net_discovery.h"
#include "orientation/camera/camera.h"
#include "platform/base/text.h"

namespace ts_reply {

// XOR of the bytes. The cast to unsigned keeps bytes from 0x80 up from turning into negative ints,
// so the result stays within 0 to 255 and fits three digits. For "C50" it is 0x43 ^ 0x35 ^ 0x30 =
// 0x46, or 70.
int Checksum(std::string_view text) {
    int sum = 0;
    for (char c : text)
        sum ^= static_cast<unsigned char>(c);
    return sum;
}

std::string Frame(std::string_view text) {
    if (text.size() > kMaxCommandChars)
        return {};
    // Three digits and the terminator; this is enough because the checksum cannot exceed 255.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", Checksum(text));
    std::string wire(text);
    wire += digits;
    wire += kEtx;
    return wire;
}

// The last four bytes are three decimal digits and ETX; the sum runs over what stands before them.
// The size test comes first because the substr offsets would wrap around on a shorter reply.
bool CheckReply(std::string_view reply) {
    if (reply.size() < 4 || reply.back() != kEtx)
        return false;
    const std::string_view digits = reply.substr(reply.size() - 4, 3);
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return Checksum(reply.substr(0, reply.size() - 4)) == number;
}

// Accepts leading blanks, one sign and a number that fills the rest of the field, so a trailing
// blank is refused. The sign is taken off by hand because std::from_chars does not accept a plus.
// On failure *value is left as it was.
bool ParseNumber(std::string_view field, double* value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    // Digits, a point and an exponent only: no "inf", "nan" or hexadecimal from a peer.
    if (i >= field.size() || !((field[i] >= '0' && field[i] <= '9') || field[i] == '.'))
        return false;
    double v = 0.0;
    const auto r = std::from_chars(field.data() + i, field.data() + field.size(), v,
                                   std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != field.data() + field.size() || !std::isfinite(v))
        return false;
    *value = negative ? -v : v;
    return true;
}

// The letter tells how the field is packed, the unit what the caller wants: 0 degrees, 1 gon, 2
// mil. Degrees are the common step in between, except where gon or mil is wanted unchanged; those
// return early and skip the rounding of two conversions.
double ConvertAngle(double value, char letter, int unit) {
    double degrees = 0.0;
    switch (letter) {
        case 'd':
            degrees = PackedDMSToDeg(value / 100000.0, 0);
            break;
        case 'g':
            if (unit == 1)
                return value / 100000.0;
            degrees = GonToDeg(value / 100000.0);
            break;
        case 'm':
            if (unit == 2)
                return value / 10000.0;
            degrees = MilToDeg(value / 10000.0);
            break;
        default:
            return 0.0;
    }
    switch (unit) {
        case 0:
            return degrees;
        case 1:
            return DegToGon(degrees);
        case 2:
            return DegToMil(degrees);
        default:
            return 0.0;
    }
}

namespace {

// The reply text without its checksum and ETX, when the whole reply has `length` bytes, a
// right checksum and a leading "Q".
bool Body(std::string_view reply, std::size_t length, std::string_view* body) {
    // The length is compared first, so reply[0] exists and the fixed column numbers in the parsers
    // stay inside the body. The body is a view into the reply and lives no longer than it does.
    if (reply.size() != length || !CheckReply(reply) || reply[0] != 'Q')
        return false;
    *body = reply.substr(0, length - 4);
    return true;
}

bool Field(std::string_view body, std::size_t at, std::size_t width, double* value) {
    return at + width <= body.size() && ParseNumber(body.substr(at, width), value);
}

bool Angle(std::string_view body, std::size_t at, std::size_t width, char letter, int unit,
           double* value) {
    double raw = 0.0;
    if (!Field(body, at, width, &raw))
        return false;
    *value = ConvertAngle(raw, letter, unit);
    return true;
}

// Distances must exceed this to count as measured; one count of a distance field is 0.0001, far
// above it.
constexpr double kZero = 2.2e-16;

}  // namespace

// Decided by the length and the two leading bytes alone; the checksum plays no part here.
bool IsBusyReply(std::string_view reply) {
    return reply.size() == 8 && reply[0] == 'Q' && reply[1] == '5';
}

bool ParseReply33(std::string_view reply, int unit, _RECEIVE_ITEM* item) {
    std::string_view b;
    if (!Body(reply, 33, &b))
        return false;
    // The work is done on a copy that is stored at the very end, so a refused reply leaves *item
    // untouched and fields this form does not carry keep their earlier values.
    _RECEIVE_ITEM r = *item;
    const char letter = b[24];
    if (!Angle(b, 1, 8, letter, unit, &r.verticalAngle) ||
        !Angle(b, 9, 9, letter, unit, &r.horizontalAngle))
        return false;
    double third = 0.0;
    // The third angle is stored as the plain number, without ConvertAngle. If it cannot be read,
    // the earlier value stays.
    if (Field(b, 18, 6, &third))  // not every instrument fills it
        r.thirdAngle = third;
    r.status[0] = b[25];
    r.status[1] = b[26];
    r.status[2] = b[27];
    r.battery = b[28];
    *item = r;
    return true;
}

// 34 characters of text: the fields below and one the program does not read.
bool ParseReply38(std::string_view reply, int unit, _RECEIVE_ITEM* item) {
    std::string_view b;
    if (!Body(reply, 38, &b))
        return false;
    _RECEIVE_ITEM r = *item;
    const char letter = b[29];
    if (!Angle(b, 12, 8, letter, unit, &r.verticalAngle) ||
        !Angle(b, 20, 9, letter, unit, &r.horizontalAngle))
        return false;
    double distance = 0.0;
    // An unreadable distance becomes 0 and does not keep its old value, so an earlier distance
    // cannot be paired with the new angles. 0000123456 gives 12.3456.
    r.slopeDistance = Field(b, 1, 10, &distance) ? distance / 10000.0 : 0.0;
    r.targetStatus = b[30];
    r.battery = b[31];
    r.motion = b[32];
    *item = r;
    return true;
}

bool ParseReply40(std::string_view reply, int unit, int angleFlag, _RECEIVE_ITEM* item) {
    std::string_view b;
    if (!Body(reply, 40, &b))
        return false;
    _RECEIVE_ITEM r = *item;
    const char letter = b[30];
    if (!Angle(b, 1, 8, letter, unit, &r.verticalAngle) ||
        !Angle(b, 9, 9, letter, unit, &r.horizontalAngle))
        return false;
    // Columns 18-23 matter only when the flag is 1. Then they must parse or the reply is refused;
    // otherwise fourthAngle keeps what the caller had in it.
    if (angleFlag == 1 && !Field(b, 18, 6, &r.fourthAngle))
        return false;
    r.targetStatus = b[31];
    r.status[0] = b[32];
    r.status[1] = b[33];
    r.status[2] = b[34];
    r.battery = b[35];
    *item = r;
    return true;
}

bool ParseReply60(std::string_view reply, int unit, _RECEIVE_ITEM* item) {
    std::string_view b;
    if (!Body(reply, 60, &b))
        return false;
    _RECEIVE_ITEM r = *item;
    double first = 0.0, second = 0.0;
    const bool haveFirst = Field(b, 1, 10, &first);
    const bool haveSecond = Field(b, 30, 10, &second);
    // One readable distance is enough, and the other is set to 0. The next test also refuses a
    // reply in which neither is above zero, before the angles are looked at.
    if (!haveFirst && !haveSecond)
        return false;
    r.slopeDistance = haveFirst ? first / 10000.0 : 0.0;
    r.horizontalDistance = haveSecond ? second / 10000.0 : 0.0;
    if (!(r.slopeDistance > kZero || r.horizontalDistance > kZero))
        return false;
    const char letter = b[29];
    if (!Angle(b, 12, 8, letter, unit, &r.verticalAngle) ||
        !Angle(b, 20, 9, letter, unit, &r.horizontalAngle))
        return false;
    double n2 = 0.0, n5 = 0.0, n4 = 0.0;
    // The counts are optional: an unreadable or out-of-range one keeps its earlier value. The
    // range test must precede the cast, as converting a double that does not fit the integer type
    // is undefined.
    if (Field(b, 41, 2, &n2) && n2 >= -99 && n2 <= 99)
        r.count2 = static_cast<int8_t>(n2);
    if (Field(b, 43, 5, &n5))
        r.value5 = static_cast<float>(n5);
    // Four columns can hold "1e99", which is a valid number for ParseNumber but far outside
    // int16_t.
    if (Field(b, 48, 4, &n4) && n4 >= -9999 && n4 <= 9999)
        r.count4 = static_cast<int16_t>(n4);
    r.targetStatus = b[40];
    r.battery = b[52];
    r.status[0] = b[53];
    r.status[1] = b[54];
    r.status[2] = b[55];
    *item = r;
    return true;
}

}  // namespace ts_reply

namespace {

// Looked up on every call, so a clock put into the settings later is used from the next pause on.
std::shared_ptr<total_station::LinkClock> Clock() {
    auto clock = GetNetLinkSettings().clock;
    return clock ? clock : total_station::SystemClock();
}

// The angle as an instrument integer: packed degrees or gon times 10,000, mil times 1,000,
// cut toward zero. The factor turns 45.3015 into 453014.99999999994 at times, which the cut
// would make one second short: a millionth of the unit is allowed before cutting.
bool InstrumentInteger(double value, int unit, int* out) {
    const double scaled = value * (unit == 2 ? 1000.0 : 10000.0);
    // Written as a negated comparison so that NaN is refused too; the bound also keeps the cast
    // within int.
    if (!(std::fabs(scaled) < 1e8))
        return false;
    *out = static_cast<int>(std::trunc(scaled + std::copysign(1e-6, scaled)));
    return true;
}

// The letter has to match the scale chosen in InstrumentInteger for the same unit; any unit other
// than 1 and 2 counts as degrees in both.
char UnitLetter(int unit) {
    return unit == 1 ? 'g' : unit == 2 ? 'm' : 'd';
}

}  // namespace

CTSLink::CTSLink() = default;

// Disconnect pauses when a channel is open, so with a manual clock something must move that clock
// while the object is destroyed.
CTSLink::~CTSLink() {
    CloseStream();
    Disconnect();
    Cleanup();
}

int CTSLink::Startup() {
    winsockStarted_ = 1;
    return 1;
}

// Closes nothing: it clears the flag that Connect and IsLinkConnected test. Handles still open are
// released by Disconnect.
int CTSLink::Cleanup() {
    winsockStarted_ = 0;
    return 1;
}

// Waits on a local event that nothing sets, so the time passes on the clock from the settings and
// not in a real sleep. With a manual clock another thread has to advance it.
void CTSLink::Pause(int64_t ms) const {
    total_station::LinkEvent never(Clock(), true);
    never.Wait(ms);
}

int CTSLink::Connect(const std::string& address, const std::string& password, int* passwordAsked) {
    if (!winsockStarted_)
        return 0;
    // An existing connection is dropped before the new one is tried, and it stays dropped if the
    // attempt fails.
    Disconnect();
    if (passwordAsked)
        *passwordAsked = 0;
    int needed = 0;
    link_ = NetLink_Connect(address.c_str(), &needed);
    if (!link_)
        return 0;
    if (needed) {
        if (passwordAsked)
            *passwordAsked = 1;
        // With an empty password nothing is sent: the call fails with *passwordAsked at 1, so the
        // caller can ask for one and connect again.
        if (password.empty() || !SendPassword(password)) {
            Disconnect();
            return 0;
        }
    }
    channel_ = NetLink_OpenChannel(link_, 0);
    // Must agree with the mode the channel was opened in, because SendStreamMode picks its command
    // text by it.
    channelMode_ = 0;
    if (!channel_) {
        Disconnect();
        return 0;
    }
    shutdown_ = 0;
    return 1;
}

int CTSLink::SendPassword(const std::string& password) {
    return link_ ? NetLink_SendPassword(link_, password.c_str()) : 0;
}

// Can be called in any state, as each handle is tested and then cleared. Stream and channel go
// first because they were opened on the link; the 100 ms wait applies only if a channel was open.
int CTSLink::Disconnect() {
    CloseStream();
    if (channel_) {
        NetLink_CloseChannel(channel_);
        channel_ = nullptr;
        Pause(100);
    }
    if (link_) {
        NetLink_Close(link_);
        link_ = nullptr;
    }
    duplicate_ = 0;
    return 1;
}

// Differs from Disconnect in that it sets shutdown_, waits 500 ms even without a channel, and
// passes on the result of closing the link, or 1 if there was none.
int CTSLink::Shutdown() {
    CloseStream();
    if (channel_) {
        NetLink_CloseChannel(channel_);
        channel_ = nullptr;
    }
    shutdown_ = 1;
    Pause(500);
    int result = 1;
    if (link_) {
        result = NetLink_Close(link_);
        link_ = nullptr;
    }
    return result;
}

int CTSLink::IsLinkConnected() const {
    return link_ && winsockStarted_ == 1 && NetLink_IsConnected(link_) ? 1 : 0;
}

int CTSLink::IsConnected() const {
    return channel_ && IsLinkConnected() ? 1 : 0;
}

int CTSLink::Duplicate(CTSLink& other) {
    // Disconnect below would close the very link that is to be copied.
    if (&other == this)
        return 0;
    Disconnect();
    winsockStarted_ = other.winsockStarted_;
    // The link alone is duplicated, not the channel, so IsConnected gives 0 on the copy and
    // SendCommand refuses, while requests on the link can still go out. The result is 1 even when
    // there was no link to copy.
    link_ = other.link_ ? NetLink_Duplicate(other.link_) : nullptr;
    duplicate_ = 1;
    return 1;
}

// Takes the bare text, since Frame adds the closing. The length is tested here because Frame would
// answer a longer text with an empty string, which must not be sent.
int CTSLink::SendCommand(std::string_view text) {
    if (!IsConnected() || text.size() > ts_reply::kMaxCommandChars)
        return 0;
    return NetLink_SendCommandString(channel_, ts_reply::Frame(text));
}

std::string CTSLink::ReadReply(int64_t ms) {
    if (!IsConnected())
        return {};
    char buffer[257] = {};
    if (!NetLink_ReadChannel(channel_, buffer, sizeof buffer, ms))
        return {};
    // The text ends at the first zero byte, or after 256 bytes. An empty result stands for no
    // connection and for a failed read alike.
    return std::string(buffer, strnlen(buffer, 256));
}

// Throws away pending replies until a read of 500 ms brings nothing, so on a quiet connection it
// still takes that long.
void CTSLink::Drain() {
    while (!ReadReply(500).empty())
        Pause(100);
}

// The two lists run in parallel, one entry in each per device. The result 0 means that discovery
// did not start or that it found nothing.
int CTSLink::EnumerateDevices(int64_t timeoutMs, std::vector<std::string>* names,
                              std::vector<std::string>* addresses) {
    names->clear();
    addresses->clear();
    NetLinkDiscovery* discovery = NetLink_StartDiscovery(timeoutMs);
    if (!discovery)
        return 0;
    std::string name, address;
    while (NetLink_GetDiscovered(discovery, &name, &address)) {
        names->push_back(name);
        addresses->push_back(address);
    }
    NetLink_StopDiscovery(discovery);
    return names->empty() ? 0 : 1;
}

int CTSLink::ReadSetting(uint16_t key, uint16_t* value) {
    return IsLinkConnected() ? NetLink_Request37(link_, key, value) : 0;
}

int CTSLink::WriteSetting(uint16_t key, uint16_t value) {
    return IsLinkConnected() ? NetLink_Request38(link_, key, value) : 0;
}

// Reads setting 1, changes only the unit bits and writes it back, so the other bits survive. An
// unknown kind or unit returns before anything is written or stored. From a word of 0, kind 3 with
// unit 1 sets bits 9 and 11, giving 0x0A00.
int CTSLink::SetUnits(int angleUnit, int distanceKind) {
    uint16_t word = 0;
    if (!ReadSetting(1, &word))
        return 0;
    auto clear = [&](int bit) { word = static_cast<uint16_t>(word & ~(1u << bit)); };
    auto set = [&](int bit) { word = static_cast<uint16_t>(word | (1u << bit)); };
    int index = 0;
    switch (distanceKind) {
        case 0:
            // Bit 8 is left as it was read, unlike in the other two cases.
            clear(9), clear(10), index = 0;
            break;
        case 2:
            clear(10), set(8), set(9), index = 2;
            break;
        case 3:
            clear(8), clear(10), set(9), index = 1;
            break;
        default:
            return 0;
    }
    switch (angleUnit) {
        case 0:
            clear(11), clear(12);
            break;
        case 1:
            clear(12), set(11);
            break;
        case 2:
            clear(11), set(12);
            break;
        default:
            return 0;
    }
    distanceIndex_ = index;
    angleUnit_ = angleUnit;
    return WriteSetting(1, word);
}

// Either of bits 11 and 12 in setting 0 gives 1. A failed read gives 0, and ParseReply40 then
// skips the fourth angle.
int CTSLink::ReadAngleFlag() {
    uint16_t word = 0;
    if (!ReadSetting(0, &word))
        return 0;
    return (word & ((1u << 11) | (1u << 12))) ? 1 : 0;
}

// Asks the instrument for the flag on each call, so parsing a reply this way involves a request on
// the link.
bool CTSLink::ParseReply40(std::string_view reply, _RECEIVE_ITEM* item) {
    return ts_reply::ParseReply40(reply, angleUnit_, ReadAngleFlag(), item);
}

namespace {

std::string Format(const char* format, auto... values) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, values...);
    return n > 0 && n < int(sizeof text) ? std::string(text, n) : std::string();
}

}  // namespace

int CTSLink::SetHorizontalAngle(double angle) {
    double degrees = angle;
    if (angleUnit_ == 1)
        degrees = GonToDeg(angle);
    else if (angleUnit_ == 2)
        degrees = MilToDeg(angle);
    // The sign is written by the format, so the digits come from the magnitude; the bound is there
    // for the seven-digit field. In unit 0, 12.5 becomes "ZB1+0125000d".
    const double scaled = std::fabs(degrees) * 10000.0;
    if (!(scaled < 1e7))
        return 0;
    const int digits = static_cast<int>(std::trunc(scaled + 1e-6));
    return SendCommand(Format(degrees < 0 ? "ZB1-%07dd" : "ZB1+%07dd", digits));
}

int CTSLink::SetEdmMode(int mode) {
    // The command has room for one digit, hence the range; SetPrismMode follows the same rule.
    return mode >= 0 && mode <= 9 ? SendCommand(Format("ZB2%01d", mode)) : 0;
}

int CTSLink::SetVerticalConvention(int on) {
    return SendCommand(on ? "ZB61" : "ZB60");
}

int CTSLink::SetPrismMode(int mode) {
    return mode >= 0 && mode <= 9 ? SendCommand(Format("ZBA%01d", mode)) : 0;
}

int CTSLink::SendAngles(const char* format, bool sign, double h, double v) {
    int iv = 0, ih = 0;
    if (!InstrumentInteger(v, angleUnit_, &iv) || !InstrumentInteger(h, angleUnit_, &ih))
        return 0;
    // The unsigned format has no column for a minus, which would take the place of a digit.
    if (!sign && (iv < 0 || ih < 0))
        return 0;
    // The vertical angle goes first in the text, although the callers pass h first.
    return SendCommand(Format(format, iv, ih, UnitLetter(angleUnit_)));
}

// In unit 0, h = 1.3 and v = -0.3 send "T10-0003000+0013000d".
int CTSLink::TurnRelative(double h, double v) {
    return SendAngles("T10%+08d%+08d%c", true, h, v);
}

int CTSLink::TurnAbsolute(double h, double v) {
    return SendAngles("T1a%07d%07d%c", false, h, v);
}

// Takes v before h, the reverse of the two turn calls. The limits keep a sign and three digits per
// value: 50 and -7 send "T1C+050-007".
int CTSLink::Jog(int v, int h) {
    if (v < -999 || v > 999 || h < -999 || h > 999)
        return 0;
    return SendCommand(Format("T1C%+04d%+04d", v, h));
}

int CTSLink::Stop() {
    return SendCommand("T30");
}
int CTSLink::SendT31() {
    return SendCommand("T31");
}
int CTSLink::SendT34() {
    return SendCommand("T34");
}
int CTSLink::SendT40() {
    return SendCommand("T40");
}
int CTSLink::MeasureDistance() {
    return SendCommand("C50");
}
int CTSLink::SendC11() {
    return SendCommand("C11");
}
int CTSLink::SendC31() {
    return SendCommand("C31");
}
int CTSLink::SendC32() {
    return SendCommand("C32");
}
int CTSLink::SetC4B(int on) {
    return SendCommand(on ? "C4B15" : "C4B05");
}
int CTSLink::SendC66() {
    return SendCommand("C66");
}

int CTSLink::SetZC3(int value) {
    return value == 0 || value == 1 ? SendCommand(value ? "ZC31" : "ZC30") : 0;
}

int CTSLink::SetZC4(int a, int b, int c, int unit) {
    static const char* const kLetters[] = {"d", "g", "m"};
    if (unit < 0 || unit > 2)
        return 0;
    // The text has b, c, the unit letter and then a, the first two padded with blanks to four
    // columns: a = 1, b = 20, c = 300 in unit 0 gives "ZC4  20 300d1".
    return SendCommand(Format("ZC4%4d%4d%s%d", unsigned(uint16_t(b)), unsigned(uint16_t(c)),
                              kLetters[unit], unsigned(uint16_t(a))));
}

int CTSLink::SetZD2(int value) {
    return value == 0 || value == 1 ? SendCommand(value ? "ZD21" : "ZD20") : 0;
}

int CTSLink::SetZD3(int value) {
    // The precision pads with zeros to at least four digits, so 7 is sent as "ZD30007".
    return SendCommand(Format("ZD3%.4d", value));
}

int CTSLink::SetZD6(int value) {
    return value >= 0 && value <= 5 ? SendCommand(Format("ZD6%d", value)) : 0;
}

void CTSLink::SendN078() {
    SendCommand("N078");
}

int CTSLink::SendStreamMode(int mode) {
    if (mode < 0 || mode > 1)
        return 0;
    std::string text = channelMode_ == 1 ? "REC0" : "ZMR0";
    // Adds the mode to the closing '0', which works because mode is 0 or 1: "ZMR0" becomes "ZMR1".
    text.back() = static_cast<char>(text.back() + mode);
    return SendCommand(text);
}

// This call and those down to Query13 use the link, not the channel. Without a connected link they
// return 0 before any request, and output arguments stay as they were.
int CTSLink::Request14() {
    return IsLinkConnected() ? NetLink_Request14(link_) : 0;
}

int CTSLink::CheckConnection() {
    return IsLinkConnected() ? NetLink_CheckConnection(link_) : 0;
}

int CTSLink::Request16(const uint8_t block[16]) {
    return IsLinkConnected() ? NetLink_Request16(link_, block) : 0;
}

int CTSLink::Request19(const uint8_t block[32], uint8_t result[56]) {
    return IsLinkConnected() ? NetLink_Request19(link_, block, result) : 0;
}

int CTSLink::ReadInfo26(int32_t values[3]) {
    return IsLinkConnected() ? NetLink_ReadInfo26(link_, values) : 0;
}

int CTSLink::SetSwitch(uint16_t value) {
    return IsLinkConnected() ? NetLink_SetSwitch(link_, value) : 0;
}

int CTSLink::GetSwitch(uint16_t* value) {
    return IsLinkConnected() ? NetLink_GetSwitch(link_, value) : 0;
}

int CTSLink::SetLevel(uint16_t value) {
    return IsLinkConnected() ? NetLink_SetLevel(link_, value) : 0;
}

int CTSLink::SetText(const std::string& text) {
    if (!IsLinkConnected())
        return 0;
    const std::u16string wide = platform::Utf8ToUtf16(text);
    // The second argument tells whether there is a text at all: 0 for an empty one, 1 otherwise.
    return NetLink_SetText(link_, wide.empty() ? 0 : 1, wide);
}

int CTSLink::Query13(int32_t* a, int32_t* b, char text[8]) {
    return IsLinkConnected() ? NetLink_Query13(link_, a, b, text) : 0;
}

// Parameters 80 to 89 in order, each size matching the variable it fills: 8 bytes for a double, 4
// for the int32_t model. Values go straight into the camera, so after a result of 0 it may be
// partly overwritten. The nine pauses add up to 900 ms.
int CTSLink::ReadParameters(CCamera& camera) {
    if (!IsLinkConnected())
        return 0;
    camera.name = "RT";
    double* const before[] = {&camera.focalLength, &camera.principalPoint.x,
                              &camera.principalPoint.y};
    for (int i = 0; i < 3; ++i) {
        if (!NetLink_ReadParameter(link_, uint16_t(80 + i), 8, before[i]))
            return 0;
        Pause(100);
    }
    int32_t model = 0;
    if (!NetLink_ReadParameter(link_, 83, 4, &model))
        return 0;
    camera.distortion.SetType(model);
    Pause(100);
    for (int i = 0; i < 4; ++i) {
        double c = 0.0;
        if (!NetLink_ReadParameter(link_, uint16_t(84 + i), 8, &c))
            return 0;
        camera.distortion.coef[i] = c;
        Pause(100);
    }
    if (!NetLink_ReadParameter(link_, 88, 8, &camera.resolution.x))
        return 0;
    Pause(100);
    return NetLink_ReadParameter(link_, 89, 8, &camera.resolution.y);
}

int CTSLink::ReadParameterBlock(CInstrumentCamera& camera) {
    if (!IsLinkConnected())
        return 0;
    // Parameters 90 to 93 hold two bytes each and replace the low half of the int only; the high
    // half stays as the caller passed it. 640 read into 0 gives 640, but into 0x10000 it gives
    // 0x10280.
    int* const sizes[] = {&camera.width1, &camera.height1, &camera.width2, &camera.height2};
    for (int i = 0; i < 4; ++i) {
        Pause(100);
        uint16_t low = 0;
        if (!NetLink_ReadParameter(link_, uint16_t(90 + i), 2, &low))
            return 0;
        *sizes[i] = static_cast<int>((static_cast<uint32_t>(*sizes[i]) & 0xFFFF0000u) | low);
    }
    double* const values[] = {&camera.offset.x,       &camera.offset.y,     &camera.offset.z,
                              &camera.rotation.omega, &camera.rotation.phi, &camera.rotation.kappa};
    for (int i = 0; i < 6; ++i) {
        Pause(100);
        if (!NetLink_ReadParameter(link_, uint16_t(94 + i), 8, values[i]))
            return 0;
    }
    return 1;
}

// Sends no request and needs no link. The principal point equals the size times the resolution:
// 640 * 0.0056 = 3.584 and 512 * 0.0056 = 2.8672.
int CTSLink::SetDefaultCameraParams(CInstrumentCamera& camera) {
    camera.width1 = camera.width2 = 640;
    camera.height1 = camera.height2 = 512;
    camera.camera.focalLength = 8.0;
    camera.camera.principalPoint.x = 3.584;
    camera.camera.principalPoint.y = 2.8672;
    camera.camera.resolution.x = 0.0056;
    camera.camera.resolution.y = 0.0056;
    camera.camera.distortion.SetType(0);
    camera.offset.Set(0, 0, 0);
    camera.rotation.Set(0, 0, 0);
    return 1;
}

int CTSLink::OpenStream(NetLinkStreamDesc desc) {
    if (!IsLinkConnected())
        return 0;
    // One stream at a time: the old one is closed before the new one is opened, and it is gone
    // even if that fails.
    CloseStream();
    if (streamMode_ == 1) {
        // The description is passed by value, so the caller's copy does not change.
        desc.raw90 = 90;
        stream_ = NetLink_OpenRawStream(link_, desc);
    } else {
        stream_ = NetLink_OpenStream(link_, desc);
    }
    return stream_ ? 1 : 0;
}

int CTSLink::ReadStream(void* buffer, std::size_t capacity, int64_t ms) {
    return stream_ ? NetLink_ReadStream(stream_, buffer, capacity, ms) : 0;
}

// Clearing the handle makes repeated calls harmless, which the destructor relies on: it calls this
// itself and again through Disconnect.
int CTSLink::CloseStream() {
    if (stream_) {
        NetLink_CloseStream(stream_);
        stream_ = nullptr;
    }
    return 1;
}
