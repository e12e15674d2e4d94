// The networked link to an imaging total station: one TCP connection framed by
// net_frame.h, a receiver thread that routes frames by message id, a keep-alive thread,
// requests with retries, two command channels, parameter reads and the text display;
// discovery by UDP broadcast and the camera picture stream (net_stream.h) sit on it.
//
// Every function takes the handle first and returns 1 for success and 0 for failure; a
// null handle gives 0 (or a null result) and does nothing else. Nothing here logs, and
// the password never stays in memory in the clear.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "instrument/total_station/link_clock.h"

// Ports, addresses, waits and the protocol's password constant. The program uses the
// defaults; tests aim everything at loopback and install a manual clock.
struct NetLinkSettings {
    uint16_t port = 38208;
    // Discovery: where the request goes and where the replies are received.
    std::string broadcast_address = "255.255.255.255";
    uint16_t broadcast_port = 38208;
    std::string discovery_bind_address = "0.0.0.0";
    uint16_t discovery_port = 38208;  // 0 lets the system choose (tests)
    // The fixed one-byte addend of the password scramble; the instrument uses the same.
    uint8_t password_constant = 0x5A;
    // Null: the system clock.
    std::shared_ptr<total_station::LinkClock> clock;
    // Real-time bounds of the socket work, which no clock can stand in for.
    std::chrono::milliseconds connect_wait{10000};
    std::chrono::milliseconds send_deadline{120000};  // 12 idle waits of 10 s
    // How often a receiving thread looks at the clock and its stop flag.
    std::chrono::milliseconds poll_slice{200};
};
void SetNetLinkSettings(const NetLinkSettings& settings);
NetLinkSettings GetNetLinkSettings();

struct NetLink;
struct NetLinkChannel;

// Message ids of the link.
enum NetLinkMessage : int32_t {
    kMsgHandshake = 0,
    kMsgClose = 1,
    kMsgPassword = 2,
    kMsgOpenChannel0 = 3,
    kMsgCloseChannel0 = 4,
    kMsgChannel0Reply = 5,
    kMsgCommand0 = 6,
    kMsgOpenChannel1 = 7,
    kMsgCloseChannel1 = 8,
    kMsgChannel1Reply = 9,
    kMsgCommand1 = 10,
    kMsgKeepAlive = 11,
    kMsgDiscoveryReply = 12,
    kMsgQuery13 = 13,
    kMsgRequest14 = 14,
    kMsgCheckConnection = 15,
    kMsgRequest16 = 16,
    kMsgBulkEnd = 18,
    kMsgRequest19 = 19,
    kMsgOpenStream = 20,
    kMsgStopStream = 21,
    kMsgNextImage = 22,
    kMsgImage = 24,
    kMsgReadInfo26 = 26,
    kMsgSetSwitch = 27,
    kMsgReadParameter = 29,
    kMsgRequest37 = 37,
    kMsgRequest38 = 38,
    kMsgSetText = 39,
    kMsgClearText = 40,
    kMsgGetSwitch = 41,
    kMsgSetLevel = 43,
    kMsgOpenRawStream = 44,
    kMsgBulkEndRaw = 45,
};

// The longest text display message, in UTF-16 bytes without the terminator.
inline constexpr std::size_t kNetLinkTextLimitBytes = 16350;

NetLink* NetLink_Connect(const char* host, int* password_needed);
int NetLink_SendPassword(NetLink* link, const char* password);
int NetLink_IsConnected(const NetLink* link);
int NetLink_Close(NetLink* link);
NetLink* NetLink_Duplicate(NetLink* link);

// The reply time-out in clock milliseconds (4,000 after connecting).
int64_t NetLink_GetReplyTimeout(const NetLink* link);
void NetLink_SetReplyTimeout(NetLink* link, int64_t ms);

void NetLink_SendFrame(NetLink* link, int32_t id, const void* payload, std::size_t length);
std::size_t NetLink_WaitReply(NetLink* link, void* buffer, std::size_t capacity);
std::size_t NetLink_WaitReplyMs(NetLink* link, void* buffer, std::size_t capacity, int64_t ms);
int NetLink_Request(NetLink* link, int32_t id, const void* payload, std::size_t length);
int NetLink_RequestMs(NetLink* link, int32_t id, const void* payload, std::size_t length,
                      int64_t ms);

NetLinkChannel* NetLink_OpenChannel(NetLink* link, int mode);
int NetLink_CloseChannel(NetLinkChannel* channel);
// Copies one queued reply (its payload and a terminating NUL) into `buffer`; 257 bytes
// always suffice.
int NetLink_ReadChannel(NetLinkChannel* channel, char* buffer, std::size_t capacity, int64_t ms);
int NetLink_SendCommandString(NetLinkChannel* channel, std::string_view text);

int NetLink_Query13(NetLink* link, int32_t* a, int32_t* b, char text[8]);
int NetLink_Request14(NetLink* link);
int NetLink_CheckConnection(NetLink* link);
int NetLink_Request16(NetLink* link, const uint8_t block[16]);
int NetLink_Request19(NetLink* link, const uint8_t block[32], uint8_t result[56]);
int NetLink_ReadInfo26(NetLink* link, int32_t values[3]);
int NetLink_SetSwitch(NetLink* link, uint16_t value);
int NetLink_GetSwitch(NetLink* link, uint16_t* value);
int NetLink_SetLevel(NetLink* link, uint16_t value);
int NetLink_ReadParameter(NetLink* link, uint16_t parameter, uint16_t length, void* data);
int NetLink_Request37(NetLink* link, uint16_t key, uint16_t* value);
int NetLink_Request38(NetLink* link, uint16_t key, uint16_t value);
int NetLink_SetText(NetLink* link, int has_text, std::u16string_view text);
