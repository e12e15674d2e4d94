// The laser scanner's command library: one synchronous exchange of 32-bit words and
// raw byte blocks per operation, over TCP (port 4500, words big-endian) or USB (words
// little-endian, each reply word its own packet). Byte blocks are never converted;
// values inside them are little-endian.
//
// Every operation takes the handle first and returns 0, a negative library code
// (below), or the scanner's own non-zero status unchanged; outputs are written only
// when it returns 0. An operation that outlasts its time-out ends with -516 (or -517
// while sending); so does every operation after a transfer failed on the handle. The
// library holds no lock: one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/net/tcp.h"
#include "platform/usb/usb_device.h"

// Library status codes.
inline constexpr int SCN_OK = 0;
inline constexpr int SCN_ERR_NOT_OPEN = -501;        // transport kind neither TCP nor USB
inline constexpr int SCN_ERR_NULL = -504;            // null handle or buffer, unusable argument
inline constexpr int SCN_ERR_SAMPLE_COUNT = -505;    // raw sample count word is not 3 n
inline constexpr int SCN_ERR_WORD_COUNT = -506;      // scan start count is not 5 x lines x points
inline constexpr int SCN_ERR_MEMORY = -507;          // reply too large for memory or the buffer
inline constexpr int SCN_ERR_UNSUPPORTED = -508;     // not on this transport or hardware kind
inline constexpr int SCN_ERR_NO_SCAN = -509;         // no open scan
inline constexpr int SCN_ERR_NO_PAUSE = -510;        // resume without a pending pause
inline constexpr int SCN_ERR_RANGE_COUNT = -511;     // range count echo differs
inline constexpr int SCN_ERR_COMPONENT = -512;       // firmware component outside 0..5
inline constexpr int SCN_STATUS_CALIBRATING = -514;  // scanner status: calibrating itself
inline constexpr int SCN_ERR_RECV = -516;  // receiving failed, or the reply cannot be valid
inline constexpr int SCN_ERR_SEND = -517;  // sending failed

inline constexpr int SCN_TRANSPORT_NONE = 0;
inline constexpr int SCN_TRANSPORT_TCP = 1;
inline constexpr int SCN_TRANSPORT_USB = 2;

// Camera parameter ids of SCN_SetCamParam.
inline constexpr int SCN_CAM_HEIGHT = 0;
inline constexpr int SCN_CAM_WIDTH = 1;
inline constexpr int SCN_CAM_FORMAT = 2;

// Size of one scan point record (five little-endian int32) and of a line trailer.
inline constexpr int SCN_POINT_BYTES = 20;
inline constexpr int SCN_TRAILER_BYTES = 32;
// Capacity of the unpacking buffer of packed scan chunks.
inline constexpr int SCN_UNPACK_BUFFER_BYTES = 20000;
// Largest file, image or log the library accepts from the scanner.
inline constexpr int32_t SCN_MAX_FILE_BYTES = 33554432;

// Where and how the transports connect. Tests shorten the second and point the USB
// transport at a simulated bus.
struct ScnTransportSettings {
    uint16_t tcp_port = 4500;
    // Length of the seconds that time-outs are given in.
    std::chrono::milliseconds second{1000};
    // The bus the USB transport searches; null: the system's bus.
    std::function<std::unique_ptr<platform::usb::UsbBus>()> usb_bus;
    // Bound of one operation on the USB transport, which has no API time-out; zero
    // waits without limit. A stalled scanner must not block the program for ever.
    std::chrono::milliseconds usb_timeout{60000};
};
void SetScannerTransportSettings(const ScnTransportSettings& settings);
const ScnTransportSettings& ScannerTransportSettings();

// One open scanner connection.
struct ScnConnection {
    int32_t transport = SCN_TRANSPORT_NONE;
    platform::net::TcpStream socket;
    std::unique_ptr<platform::usb::UsbBus> usb_bus;  // outlives the device below
    std::unique_ptr<platform::usb::UsbDevice> usb_device;
    int32_t usb_enumerated = 0;  // 1 when the device was found by bus enumeration
    // Scan state.
    int32_t scan_open = 0;
    int32_t scan_total = 0;
    int32_t scan_points_per_line = 0;
    int32_t scan_remaining = 0;
    int32_t scan_pause_pending = 0;
    int32_t scan_kind = 0;          // hardware kind under which the last scan started; 0: none yet
    int32_t software_revision = 0;  // 0 until read
    int32_t api_timeout = 0;        // seconds, as last given to SCN_SetAPITimeout
    int32_t hardware_kind = 0;      // 1 or 2; 0 until read
    std::chrono::milliseconds second{1000};
    // Each operation, however many transfers it makes, ends by its deadline: the API
    // time-out on TCP, the transport settings' bound on USB; zero sets none.
    std::chrono::milliseconds operation_timeout{0};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    int32_t operation_depth = 0;  // operations under way, nested ones included
    // A transfer failed (time-out, hang-up): the words in flight are lost, so a late reply
    // would be read as the answer to the next request. Every later operation fails at once
    // with -516, so a silent scanner costs one time-out, not one per remaining step.
    int32_t link_lost = 0;
};
using SCN_HANDLE = ScnConnection*;

// ---- Connection and transport ----

// A dotted IPv4 host selects TCP (nothing is sent for any other text); a null host
// selects USB. `reserved` is not used. TCP waits max(timeout, 2) seconds to connect;
// the handshake and the version request are each bounded by `timeout` seconds on both
// transports (0: no bound). Null on failure.
SCN_HANDLE SCN_Open(const char* host, int reserved, int timeout_seconds);
// Closes the transport and frees the handle: 0, or -504 for null.
int SCN_Close(SCN_HANDLE h);

// Sends a command word and reads its status; a refusal's detail word is read and dropped.
int SCN_SendCommand(SCN_HANDLE h, int32_t code);
int SCN_SendInt(SCN_HANDLE h, int32_t value);
int SCN_RecvInt(SCN_HANDLE h, int32_t* value);
int SCN_SendBytes(SCN_HANDLE h, int32_t length, const void* data);
int SCN_RecvBytes(SCN_HANDLE h, int32_t length, void* buffer);

// Command 0, the word 0x1234, one reply word into `reply`.
int SCN_Handshake(SCN_HANDLE h, int32_t* reply);
// Command 1; the reply's status, hardware kind and software revision.
int SCN_GetVersion(SCN_HANDLE h, int32_t* hardware_kind, int32_t* software_revision);
// TCP only: send and receive time-outs of `seconds` (0: none), which also bound each
// later operation as a whole. The socket's result; -501 closed, -508 on USB.
int SCN_SetAPITimeout(SCN_HANDLE h, int seconds);

// Transport primitives. SCN_TcpConnect returns 0 or -2 (socket), -4 (address), -5 (no
// connection within the wait), -6/-7 (socket mode), -8 (other connect errors).
int SCN_TcpConnect(const char* host, int timeout_seconds, platform::net::TcpStream* out);
int SCN_TcpSend(SCN_HANDLE h, const void* data, int32_t length);
int SCN_TcpRecv(SCN_HANDLE h, void* buffer, int32_t length);
int SCN_TcpSendInt(SCN_HANDLE h, int32_t value);
int SCN_TcpRecvInt(SCN_HANDLE h, int32_t* value);
// Finds the scanner (vendor 0x11D0, product 0x0001, bulk endpoints 0x86 and 0x02): 0 or -1.
int SCN_UsbOpen(SCN_HANDLE h);
int SCN_UsbWrite(SCN_HANDLE h, const void* data, int32_t length);
int SCN_UsbRead(SCN_HANDLE h, void* buffer, int32_t length);

// ---- Motion and angles (angle words: 2147483647 = 180 degrees) ----
int SCN_SetAngles(SCN_HANDLE h, int32_t horizontal, int32_t vertical);
int SCN_MoveHead(SCN_HANDLE h, int32_t horizontal, int32_t vertical);
int SCN_GetAngles(SCN_HANDLE h, int32_t* horizontal, int32_t* vertical);
int SCN_AngleReadStart(SCN_HANDLE h);
int SCN_AngleReadStop(SCN_HANDLE h);
// Non-zero status while the reading is not ready.
int SCN_AngleReadPoll(SCN_HANDLE h, int32_t* horizontal, int32_t* vertical);
int SCN_SetPeepOffset(SCN_HANDLE h, int32_t horizontal, int32_t vertical);
int SCN_GetPeepOffset(SCN_HANDLE h, int32_t* horizontal, int32_t* vertical);
int SCN_SetMode(SCN_HANDLE h, int32_t mode, int32_t value);
int SCN_GetMode(SCN_HANDLE h, int32_t* value, int32_t mode);
int SCN_SelectAngleScan(SCN_HANDLE h);
int SCN_SetAzimuthServoVel(SCN_HANDLE h, int32_t velocity);
int SCN_SetElevationServoVel(SCN_HANDLE h, int32_t velocity);
int SCN_GetAzimuthServoVel(SCN_HANDLE h, int32_t* velocity);
int SCN_GetElevationServoVel(SCN_HANDLE h, int32_t* velocity);

// ---- Optics, laser and parameters ----
int SCN_ShutterCtl(SCN_HANDLE h, int32_t device, int32_t mode, int32_t value1, int32_t value2);
int SCN_SetStepZoom(SCN_HANDLE h, int32_t value);
int SCN_SetRecvAtten(SCN_HANDLE h, int32_t mode, int32_t value);
int SCN_ShutterQuery(SCN_HANDLE h, int32_t device, int32_t selector, int32_t* value);
int SCN_SetHoldoff(SCN_HANDLE h, int32_t value);
int SCN_SetParam(SCN_HANDLE h, int32_t parameter, int32_t value);
int SCN_SetScannerTimeout(SCN_HANDLE h, int32_t seconds);
int SCN_TiltCorrectionOn(SCN_HANDLE h);
int SCN_TiltCorrectionOff(SCN_HANDLE h);
int SCN_GetTiltCorrection(SCN_HANDLE h, int32_t* state);
int SCN_SetRecalState(SCN_HANDLE h, int32_t state);
int SCN_GetRecalState(SCN_HANDLE h, int32_t* state);
int SCN_SetLaserState(SCN_HANDLE h, int32_t state);
int SCN_GetLaserState(SCN_HANDLE h, int32_t* state);
int SCN_GetTemperature2(SCN_HANDLE h, int32_t* value);
int SCN_GetUserTilt(SCN_HANDLE h, int32_t* value);
int SCN_GetTemperature3(SCN_HANDLE h, int32_t* value);
int SCN_GetTemperature4(SCN_HANDLE h, int32_t* value);
// The scanner keeps the firing period in microseconds; these convert from and to hertz.
// A frequency of 0 is refused with -504.
int SCN_SetFireFreq(SCN_HANDLE h, int32_t hertz);
int SCN_GetFireFreq(SCN_HANDLE h, int32_t* hertz);
// Period in microseconds for a firing frequency, and back, as the scanner counts them.
int32_t ScnFirePeriodFromHertz(uint32_t hertz);
int32_t ScnHertzFromFirePeriod(uint32_t period);
int SCN_GetTemperature(SCN_HANDLE h, int32_t* value);  // tenths of a degree
int SCN_GetTilt(SCN_HANDLE h, int32_t* x, int32_t* y);
int SCN_GetBattery(SCN_HANDLE h, int32_t* internal, int32_t* external);
int SCN_GetStatus(SCN_HANDLE h, int32_t* tilt_status, int32_t* tilt_x, int32_t* tilt_y,
                  int32_t* internal_battery, int32_t* external_battery);
int SCN_QueryCapability(SCN_HANDLE h, int32_t index, int32_t* value);
int SCN_GetFirmwareVersion(SCN_HANDLE h, int32_t component, int32_t* major, int32_t* minor);

// ---- Measurement and calibration (lengths in units of 1e-4 m) ----
int SCN_MeasureAngles(SCN_HANDLE h, int32_t horizontal, int32_t vertical, int32_t range_hint,
                      int32_t* a, int32_t* b, int32_t* c);
int SCN_ConvertXYZ(SCN_HANDLE h, int32_t x, int32_t y, int32_t z, int32_t w, int32_t* a, int32_t* b,
                   int32_t* c);
// `ranges` holds `count` words.
int SCN_GetRanges(SCN_HANDLE h, int32_t count, int32_t* ranges);
// `samples` holds 3 n words: range in picoseconds, start intensity, return intensity.
int SCN_GetRawSamples(SCN_HANDLE h, int32_t n, int32_t* samples);
// Nine words, each divided by 2147483647, in the order received.
int SCN_GetRotationMatrix(SCN_HANDLE h, double matrix[9]);
int SCN_SetDistanceOffset(SCN_HANDLE h, int32_t value);
int SCN_GetDistanceOffset(SCN_HANDLE h, int32_t* value);
int SCN_FiberCalibrate(SCN_HANDLE h, int32_t* length1, int32_t* length2);
int SCN_TiltCalibrate(SCN_HANDLE h, int32_t step);
// `record` holds 104 bytes.
int SCN_GetKinematics(SCN_HANDLE h, void* record);

// ---- Camera ----
int SCN_SetCamParam(SCN_HANDLE h, int32_t id, int32_t value);
int SCN_SetCamRegister(SCN_HANDLE h, int32_t reg, int32_t value);
int SCN_CameraCmd32(SCN_HANDLE h);
int SCN_CameraCmd47(SCN_HANDLE h);
int SCN_CameraCmd48(SCN_HANDLE h);
int SCN_CameraCmd50(SCN_HANDLE h);
int SCN_CameraReady(SCN_HANDLE h, int32_t* size);
// Reads one video frame of `size` bytes into `buffer`.
int SCN_CameraGetData(SCN_HANDLE h, int32_t size, void* buffer);
// One still image in a buffer the library allocates; the caller frees it with std::free.
// Sizes above SCN_MAX_FILE_BYTES are refused with -507.
int SCN_GetCameraImage(SCN_HANDLE h, int32_t* size, uint8_t** buffer);

// ---- Files and firmware ----
int SCN_PutFile(SCN_HANDLE h, const char* path, const void* data, int32_t length);
// The file in a buffer the library allocates; the caller frees it with std::free. A
// transfer that ends with a non-zero status keeps no buffer.
int SCN_GetFile(SCN_HANDLE h, const char* path, uint8_t** buffer, int32_t* length);
int SCN_GetCamCalib(SCN_HANDLE h, void* record128);
int SCN_SetCamCalib(SCN_HANDLE h, const void* record128);
int SCN_GetCamCalibEx(SCN_HANDLE h, void* record272);
int SCN_SetCamCalibEx(SCN_HANDLE h, const void* record272);
// Sends a local file as firmware component 0..5 and installs it.
int SCN_UpgradeFirmware(SCN_HANDLE h, int32_t component, const char* local_path);
// The scanner's device log, at most `maximum` bytes into `buffer`. A longer log fills
// the buffer, is read to its end so that the connection stays in step, and gives -507.
int SCN_ReadLog(SCN_HANDLE h, int32_t maximum, char* buffer, int32_t* length);

// ---- Scan data stream ----
int SCN_ScanStart(SCN_HANDLE h, int32_t h1, int32_t v1, int32_t h2, int32_t v2, int32_t lines,
                  int32_t points_per_line);
// Reads the next line (points per line x 20 bytes) and its 32-byte trailer. 0, 1 when
// the scan paused at this line, a negative line status, or an error; the line and its
// trailer are delivered with 0, 1 and a line status, an error leaves them untouched. A packed chunk
// that announces more than the unpacking buffer, or ends before its points, gives -516.
int SCN_ScanGetLine(SCN_HANDLE h, void* points, void* trailer);
int SCN_ScanPause(SCN_HANDLE h);
int SCN_ScanResume(SCN_HANDLE h);
int SCN_ScanStop(SCN_HANDLE h);
// Unpacks `count` points of the packed chunk in the unpacking buffer into 5 x count
// words: 0, or -516 when the chunk ends before its points.
int SCN_DecodePoints(int32_t* output, int count);
// The same for a chunk in memory of `size` bytes.
int ScnDecodePackedPoints(const uint8_t* chunk, int size, int32_t* output, int count);
