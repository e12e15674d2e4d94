// The scanner's operations besides transport and scan stream: each one request of a
// command word, its status, argument words and reply words.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "instrument/scanner_protocol/scanner_operation.h"
#include "instrument/scanner_protocol/scanner_protocol.h"

namespace {

// Words go out in list order and the first failure ends the sending, with the earlier words
// already sent.
int SendWords(SCN_HANDLE h, std::initializer_list<int32_t> words) {
    for (int32_t w : words)
        if (int r = SCN_SendInt(h, w))
            return r;
    return SCN_OK;
}

// Command, argument words, one reply word that is the result.
int Exchange(SCN_HANDLE h, int32_t code, std::initializer_list<int32_t> args) {
    if (!h)
        return SCN_ERR_NULL;
    // Operations nest on one handle: SCN_SetRecalState and GetRecord hold one of these while
    // calling functions that open another. ScnOperation has to allow that.
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, code))
        return r;
    if (int r = SendWords(h, args))
        return r;
    int32_t reply = 0;
    if (int r = SCN_RecvInt(h, &reply))
        return r;
    // The scanner's reply and a transport error share this one return value, so a caller cannot
    // tell a nonzero reply from a failed send or receive by the call alone.
    return reply;
}

// Command, argument words, then a status word and values: all are read and the status
// is the result; the values are stored only when it is 0.
int Query(SCN_HANDLE h, int32_t code, std::initializer_list<int32_t> args,
          std::initializer_list<int32_t*> outs) {
    if (!h)
        return SCN_ERR_NULL;
    // Checked before anything is sent: finding a null pointer later would leave a reply on the
    // connection for the next request to misread.
    for (int32_t* p : outs)
        if (!p)
            return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, code))
        return r;
    if (int r = SendWords(h, args))
        return r;
    int32_t status = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    // Nine is the longest list passed, by SCN_GetRotationMatrix. A query with more outputs needs a
    // larger array, as the loop below does not check.
    int32_t values[9] = {};
    int n = 0;
    // The values are read even when the status is nonzero, because the scanner sends them either
    // way here; stopping early would put the next request out of step.
    for (std::size_t i = 0; i < outs.size(); ++i)
        if (int r = SCN_RecvInt(h, &values[n++]))
            return r;
    if (status != 0)
        return status;
    n = 0;
    for (int32_t* p : outs)
        *p = values[n++];
    return SCN_OK;
}

// Command 52 reads the parameters that SCN_SetParam writes with command 51, under the same
// numbers.
int GetParam(SCN_HANDLE h, int32_t parameter, int32_t* value) {
    return Query(h, 52, {parameter}, {value});
}

// Sends a length word and reads a status word; then the block and another status word.
int SendPathStep(SCN_HANDLE h, const char* path) {
    // The length counts the terminating zero, which is sent too: "/f" goes as length 3 and three
    // bytes.
    auto length = static_cast<int32_t>(std::strlen(path) + 1);
    if (int r = SCN_SendInt(h, length))
        return r;
    int32_t status = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    // A nonzero status here refuses the length, so the path itself is not sent.
    if (status != 0)
        return status;
    if (int r = SCN_SendBytes(h, length, path))
        return r;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    return status;
}

// Reads `length` bytes in blocks of `block` bytes, then the remainder, so that each
// read matches one transfer of the scanner.
int RecvBlocks(SCN_HANDLE h, uint8_t* data, int32_t length, int32_t block) {
    // A block size that is zero, negative or larger than the data becomes one read of the whole
    // length. With length 1300 and block 512 the reads are 512, 512 and 276 bytes.
    if (block <= 0 || block > length)
        block = length;
    int32_t done = 0;
    // The test for block > 0 matters when length is 0: block has then been set to 0, and the loop
    // would otherwise never end.
    while (block > 0 && length - done >= block) {
        if (int r = SCN_RecvBytes(h, block, data + done))
            return r;
        done += block;
    }
    if (done < length)
        if (int r = SCN_RecvBytes(h, length - done, data + done))
            return r;
    return SCN_OK;
}

// `count` words into `out`, which the caller's array takes only when all arrived.
int RecvWords(SCN_HANDLE h, int32_t count, std::vector<int32_t>* out) {
    try {
        // The callers have already rejected negative counts, so the cast cannot turn one into a
        // huge size.
        out->resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return SCN_ERR_MEMORY;
    }
    for (int32_t& w : *out)
        if (int r = SCN_RecvInt(h, &w))
            return r;
    return SCN_OK;
}

// Converting an out-of-range float to an integer is undefined in C++, so such values saturate
// instead.
int32_t TruncateToInt(float f) {
    // INT32_MAX becomes 2147483648.0 as a float, so the >= test catches the first value that does
    // not fit. NaN fails the first comparison and yields the minimum.
    if (!(f >= static_cast<float>(std::numeric_limits<int32_t>::min())) ||
        f >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return f > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

// Indexed by the component number of SCN_UpgradeFirmware, whose check for 0 to 5 must change along
// with this table.
const char* const kFirmwareFiles[6] = {"/tmp/basefpga.bin", "/tmp/turfpga.bin", "/tmp/basefw.bin",
                                       "/tmp/turfw.bin",    "/tmp/srvfw.bin",   "/tmp/lsrfw.bin"};

// Fetches a whole file and copies it out only if its length is exactly `size`; on a failure or
// another length, `record` is not written.
int GetRecord(SCN_HANDLE h, const char* path, void* record, int32_t size) {
    if (!h || !record)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    uint8_t* data = nullptr;
    int32_t length = 0;
    int r = SCN_GetFile(h, path, &data, &length);
    if (r != 0) {
        // SCN_GetFile stores the pointer only on success, so data is still null here and the free
        // does nothing.
        std::free(data);
        return r;
    }
    if (length != size) {
        std::free(data);
        return -1;
    }
    std::memcpy(record, data, static_cast<std::size_t>(size));
    std::free(data);
    return SCN_OK;
}

}  // namespace

// ---- Motion and angles ----

int SCN_SetAngles(SCN_HANDLE h, int32_t hz, int32_t v) {
    return Exchange(h, 7, {hz, v});
}
int SCN_MoveHead(SCN_HANDLE h, int32_t hz, int32_t v) {
    return Exchange(h, 30, {hz, v});
}
int SCN_GetAngles(SCN_HANDLE h, int32_t* hz, int32_t* v) {
    return Query(h, 10, {}, {hz, v});
}
// The same request as SCN_SetMode(h, 1, 1). SCN_AngleReadStop sets mode 1 back to 0, while
// SCN_AngleReadPoll reads a pair of angles with its own command.
int SCN_AngleReadStart(SCN_HANDLE h) {
    return Exchange(h, 16, {1, 1});
}
int SCN_AngleReadStop(SCN_HANDLE h) {
    return Exchange(h, 16, {1, 0});
}
int SCN_AngleReadPoll(SCN_HANDLE h, int32_t* hz, int32_t* v) {
    return Query(h, 25, {}, {hz, v});
}
int SCN_SetPeepOffset(SCN_HANDLE h, int32_t hz, int32_t v) {
    return Exchange(h, 53, {hz, v});
}
int SCN_GetPeepOffset(SCN_HANDLE h, int32_t* hz, int32_t* v) {
    return Query(h, 54, {}, {hz, v});
}
// Command 16 writes a mode and command 17 reads it. The angle reading, angle scan and servo
// velocity functions are fixed uses of this pair with modes 1, 2, 4 and 5.
int SCN_SetMode(SCN_HANDLE h, int32_t mode, int32_t value) {
    return Exchange(h, 16, {mode, value});
}
// The output comes before the mode number, the reverse of SCN_SetMode; both are integers or
// pointers to them, so check the order in new calls.
int SCN_GetMode(SCN_HANDLE h, int32_t* value, int32_t mode) {
    return Query(h, 17, {mode}, {value});
}
int SCN_SelectAngleScan(SCN_HANDLE h) {
    return Exchange(h, 16, {2, 1});
}
int SCN_SetAzimuthServoVel(SCN_HANDLE h, int32_t v) {
    return Exchange(h, 16, {4, v});
}
int SCN_SetElevationServoVel(SCN_HANDLE h, int32_t v) {
    return Exchange(h, 16, {5, v});
}
int SCN_GetAzimuthServoVel(SCN_HANDLE h, int32_t* v) {
    return Query(h, 17, {4}, {v});
}
int SCN_GetElevationServoVel(SCN_HANDLE h, int32_t* v) {
    return Query(h, 17, {5}, {v});
}

// ---- Optics, laser and parameters ----

int SCN_ShutterCtl(SCN_HANDLE h, int32_t device, int32_t mode, int32_t v1, int32_t v2) {
    return Exchange(h, 13, {device, mode, v1, v2});
}
// Goes through the same command 13 as SCN_ShutterCtl, with device 48, mode 2 and an unused last
// word of 0. SCN_SetRecvAtten does likewise with device 51.
int SCN_SetStepZoom(SCN_HANDLE h, int32_t value) {
    return Exchange(h, 13, {48, 2, value, 0});
}
int SCN_SetRecvAtten(SCN_HANDLE h, int32_t mode, int32_t value) {
    return Exchange(h, 13, {51, mode, value, 0});
}
int SCN_ShutterQuery(SCN_HANDLE h, int32_t device, int32_t selector, int32_t* value) {
    return Query(h, 57, {device, selector}, {value});
}
int SCN_SetHoldoff(SCN_HANDLE h, int32_t value) {
    return Exchange(h, 11, {10, value});
}
// The numbered settings below are wrappers over this and GetParam. A setter and its getter must
// use the same number, as 7 does for the laser state.
int SCN_SetParam(SCN_HANDLE h, int32_t p, int32_t value) {
    return Exchange(h, 51, {p, value});
}
int SCN_SetScannerTimeout(SCN_HANDLE h, int32_t seconds) {
    return SCN_SetParam(h, 0, seconds);
}
int SCN_TiltCorrectionOn(SCN_HANDLE h) {
    return SCN_SetParam(h, 1, 1);
}
int SCN_TiltCorrectionOff(SCN_HANDLE h) {
    return SCN_SetParam(h, 1, 0);
}
int SCN_GetTiltCorrection(SCN_HANDLE h, int32_t* state) {
    return GetParam(h, 1, state);
}
int SCN_GetRecalState(SCN_HANDLE h, int32_t* state) {
    return GetParam(h, 2, state);
}
int SCN_SetLaserState(SCN_HANDLE h, int32_t state) {
    return SCN_SetParam(h, 7, state);
}
int SCN_GetLaserState(SCN_HANDLE h, int32_t* state) {
    return GetParam(h, 7, state);
}
int SCN_GetTemperature2(SCN_HANDLE h, int32_t* value) {
    return GetParam(h, 8, value);
}
int SCN_GetUserTilt(SCN_HANDLE h, int32_t* value) {
    return GetParam(h, 9, value);
}
int SCN_GetTemperature3(SCN_HANDLE h, int32_t* value) {
    return GetParam(h, 10, value);
}
int SCN_GetTemperature4(SCN_HANDLE h, int32_t* value) {
    return GetParam(h, 11, value);
}

// Revisions from 4 on take this as parameter 2; earlier ones have command 42 for it. The revision
// is asked for once and kept on the handle.
int SCN_SetRecalState(SCN_HANDLE h, int32_t state) {
    if (!h)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    // Revision 0 stands for not yet known. If the version query fails, its error is returned and
    // no state is sent.
    if (h->software_revision == 0) {
        int32_t kind = 0, revision = 0;
        if (int r = SCN_GetVersion(h, &kind, &revision))
            return r;
        h->software_revision = revision;
    }
    if (h->software_revision >= 4)
        return SCN_SetParam(h, 2, state);
    return Exchange(h, 42, {state});
}

// The scanner's own conversions round through 32-bit floats at each step; truncating
// the double product instead would give 49 for 20000 Hz.
int32_t ScnFirePeriodFromHertz(uint32_t hertz) {
    // For 20000 Hz the float period is slightly below 0.00005; times 1e6 that is about 49.9999987,
    // which rounds to 50.0 as a float before the truncation. A frequency of 0 gives infinity and
    // so the largest int32.
    float period = 1.0f / static_cast<float>(hertz);
    return TruncateToInt(static_cast<float>(static_cast<double>(period) * 1e6));
}

int32_t ScnHertzFromFirePeriod(uint32_t period) {
    // Without this a period of 0 would divide to infinity and be reported as the largest int32.
    if (period == 0)
        return 0;
    // The period is in whole microseconds, so a round trip can change the frequency: 20000 Hz
    // gives 50 and comes back as 20000, but 30000 Hz gives 33 and comes back as 30303.
    float seconds = static_cast<float>(static_cast<double>(period) * 1e-6);
    return TruncateToInt(1.0f / seconds);
}

// Parameter 13 holds the period, not the frequency. A frequency of 0 has no period and is refused
// with the same code as a null handle.
int SCN_SetFireFreq(SCN_HANDLE h, int32_t hertz) {
    if (!h || hertz == 0)
        return SCN_ERR_NULL;
    return SCN_SetParam(h, 13, ScnFirePeriodFromHertz(static_cast<uint32_t>(hertz)));
}

int SCN_GetFireFreq(SCN_HANDLE h, int32_t* hertz) {
    if (!h || !hertz)
        return SCN_ERR_NULL;
    int32_t period = 0;
    int r = GetParam(h, 13, &period);
    // Converted only on success, so a failed query leaves *hertz as it was.
    if (r == 0)
        *hertz = ScnHertzFromFirePeriod(static_cast<uint32_t>(period));
    return r;
}

int SCN_GetTemperature(SCN_HANDLE h, int32_t* value) {
    return Query(h, 43, {}, {value});
}
int SCN_GetTilt(SCN_HANDLE h, int32_t* x, int32_t* y) {
    return Query(h, 63, {}, {x, y});
}
int SCN_GetBattery(SCN_HANDLE h, int32_t* internal, int32_t* external) {
    return Query(h, 41, {}, {internal, external});
}
// The pointers are listed in the order the words arrive. Swapping two of them would mix up the
// values with no error.
int SCN_GetStatus(SCN_HANDLE h, int32_t* tilt_status, int32_t* tilt_x, int32_t* tilt_y,
                  int32_t* internal_battery, int32_t* external_battery) {
    return Query(h, 49, {}, {tilt_status, tilt_x, tilt_y, internal_battery, external_battery});
}
int SCN_QueryCapability(SCN_HANDLE h, int32_t index, int32_t* value) {
    return Query(h, 31, {index}, {value});
}
int SCN_GetFirmwareVersion(SCN_HANDLE h, int32_t component, int32_t* major, int32_t* minor) {
    return Query(h, 56, {component}, {major, minor});
}

// ---- Measurement and calibration ----

int SCN_MeasureAngles(SCN_HANDLE h, int32_t hz, int32_t v, int32_t range_hint, int32_t* a,
                      int32_t* b, int32_t* c) {
    return Query(h, 37, {hz, v, range_hint}, {a, b, c});
}

int SCN_ConvertXYZ(SCN_HANDLE h, int32_t x, int32_t y, int32_t z, int32_t w, int32_t* a, int32_t* b,
                   int32_t* c) {
    return Query(h, 36, {x, y, z, w}, {a, b, c});
}

// The scanner answers with the count itself in place of a status, and the range words follow.
int SCN_GetRanges(SCN_HANDLE h, int32_t count, int32_t* ranges) {
    if (!h || !ranges || count < 0)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 38))
        return r;
    if (int r = SCN_SendInt(h, count))
        return r;
    int32_t echo = 0;
    if (int r = SCN_RecvInt(h, &echo))
        return r;
    // Any other number, an error code included, ends the operation here without reading range
    // words.
    if (echo != count)
        return SCN_ERR_RANGE_COUNT;
    std::vector<int32_t> got;
    if (int r = RecvWords(h, count, &got))
        return r;
    std::copy(got.begin(), got.end(), ranges);
    return SCN_OK;
}

int SCN_GetRawSamples(SCN_HANDLE h, int32_t n, int32_t* samples) {
    // Keeps 3 * n within int32: the largest n accepted is 715827882, which gives 2147483646 words.
    if (!h || !samples || n < 0 || n > std::numeric_limits<int32_t>::max() / 3)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 6))
        return r;
    if (int r = SCN_SendInt(h, n))
        return r;
    int32_t count = 0;
    if (int r = SCN_RecvInt(h, &count))
        return r;
    // The reply counts words, three to a sample, so a request for 10 samples must be answered with
    // 30.
    if (count != 3 * n)
        return SCN_ERR_SAMPLE_COUNT;
    std::vector<int32_t> got;
    if (int r = RecvWords(h, count, &got))
        return r;
    std::copy(got.begin(), got.end(), samples);
    return SCN_OK;
}

int SCN_GetRotationMatrix(SCN_HANDLE h, double matrix[9]) {
    if (!h || !matrix)
        return SCN_ERR_NULL;
    int32_t w[9];
    int r = Query(h, 55, {}, {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8]});
    // Query has filled w only when it returns 0, so the conversion must not run after a failure.
    if (r != 0)
        return r;
    // The elements arrive as signed fractions scaled by the largest int32: 2147483647 becomes 1.0
    // and 0 becomes 0.0.
    for (int i = 0; i < 9; ++i)
        matrix[i] = w[i] / 2147483647.0;
    return SCN_OK;
}

int SCN_SetDistanceOffset(SCN_HANDLE h, int32_t value) {
    return Exchange(h, 59, {value});
}
int SCN_GetDistanceOffset(SCN_HANDLE h, int32_t* value) {
    return Query(h, 60, {}, {value});
}
int SCN_FiberCalibrate(SCN_HANDLE h, int32_t* length1, int32_t* length2) {
    return Query(h, 15, {}, {length1, length2});
}
int SCN_TiltCalibrate(SCN_HANDLE h, int32_t step) {
    return Exchange(h, 39, {step});
}

// The scanner announces the record's length and then takes a verdict word, 0 to go on or -1 to
// decline, before the bytes are read.
int SCN_GetKinematics(SCN_HANDLE h, void* record) {
    if (!h || !record)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 62))
        return r;
    int32_t length = 0;
    if (int r = SCN_RecvInt(h, &length))
        return r;
    if (length != 104) {
        // The refusal is sent so that the exchange is completed; if sending it fails, that error
        // is returned instead of -1.
        if (int r = SCN_SendInt(h, -1))
            return r;
        return -1;
    }
    if (int r = SCN_SendInt(h, 0))
        return r;
    // Received into a local array, so a transfer cut short leaves the caller's record unchanged.
    uint8_t got[104];
    if (int r = SCN_RecvBytes(h, 104, got))
        return r;
    // The bytes are handed over as received, with no conversion of fields in this function.
    std::memcpy(record, got, sizeof got);
    return SCN_OK;
}

// ---- Camera ----

int SCN_SetCamParam(SCN_HANDLE h, int32_t id, int32_t value) {
    return Exchange(h, 22, {id, value});
}
int SCN_SetCamRegister(SCN_HANDLE h, int32_t reg, int32_t value) {
    return Exchange(h, 19, {reg, value});
}
int SCN_CameraCmd32(SCN_HANDLE h) {
    return Exchange(h, 32, {});
}
int SCN_CameraCmd47(SCN_HANDLE h) {
    return Exchange(h, 47, {});
}
int SCN_CameraCmd48(SCN_HANDLE h) {
    return Exchange(h, 48, {});
}
int SCN_CameraCmd50(SCN_HANDLE h) {
    return Exchange(h, 50, {});
}
int SCN_CameraReady(SCN_HANDLE h, int32_t* size) {
    return Query(h, 33, {}, {size});
}

// The caller states the size and must supply a buffer that large; SCN_GetCameraImage instead
// learns the size from the scanner and allocates.
int SCN_CameraGetData(SCN_HANDLE h, int32_t size, void* buffer) {
    if (!h || !buffer || size < 0)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 34))
        return r;
    if (int r = SCN_SendInt(h, size))
        return r;
    int32_t status = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    // After a nonzero status no frame bytes are read.
    if (status != 0)
        return status;
    // Into a buffer of our own first: a frame cut short leaves the caller's untouched.
    std::vector<uint8_t> frame;
    try {
        frame.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return SCN_ERR_MEMORY;
    }
    if (int r = SCN_RecvBytes(h, size, frame.data()))
        return r;
    std::copy(frame.begin(), frame.end(), static_cast<uint8_t*>(buffer));
    return SCN_OK;
}

// On success the caller owns *buffer and releases it with std::free. On failure neither output is
// written.
int SCN_GetCameraImage(SCN_HANDLE h, int32_t* size, uint8_t** buffer) {
    if (!h || !size || !buffer)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 21))
        return r;
    int32_t status = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    // Unlike in Query, the word after the status is read only when the status is 0.
    if (status != 0)
        return status;
    int32_t n = 0;
    if (int r = SCN_RecvInt(h, &n))
        return r;
    // A size no camera image can have means the reply is not one.
    if (n < 0 || n > SCN_MAX_FILE_BYTES)
        return SCN_ERR_MEMORY;
    // An empty image still gets one byte, because malloc(0) may return null and would look like a
    // lack of memory.
    auto* data = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<std::size_t>(n) : 1));
    if (!data)
        return SCN_ERR_MEMORY;
    if (int r = SCN_RecvBytes(h, n, data)) {
        std::free(data);
        return r;
    }
    *size = n;
    *buffer = data;
    return SCN_OK;
}

// ---- Files and firmware ----

int SCN_PutFile(SCN_HANDLE h, const char* path, const void* data, int32_t length) {
    // A length of 0 is accepted, but data must not be null even then.
    if (!h || !path || !data || length < 0)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 28))
        return r;
    // Either a transport error or the scanner's refusal of the path ends the upload before the
    // length and contents are sent.
    if (int r = SendPathStep(h, path))
        return r;
    if (int r = SCN_SendInt(h, length))
        return r;
    if (int r = SCN_SendBytes(h, length, data))
        return r;
    int32_t status = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    return status;
}

int SCN_GetFile(SCN_HANDLE h, const char* path, uint8_t** buffer, int32_t* length) {
    if (!h || !path || !buffer || !length)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    // The hardware kind decides the size of the reads below, so it has to be known before the
    // contents arrive.
    if (h->hardware_kind == 0) {
        int32_t kind = 0, revision = 0;
        // A failed version query is not fatal: the kind stays 0, the file is still requested, and
        // the next call asks again. A kind other than 1 or 2 is refused without being stored.
        if (SCN_GetVersion(h, &kind, &revision) == 0) {
            if (kind != 1 && kind != 2)
                return SCN_ERR_UNSUPPORTED;
            h->hardware_kind = kind;
            // A revision already on the handle is kept, since SCN_SetRecalState chooses its
            // command by it.
            if (h->software_revision == 0)
                h->software_revision = revision;
        }
    }
    if (int r = SCN_SendCommand(h, 29))
        return r;
    if (int r = SendPathStep(h, path))
        return r;
    int32_t n = 0;
    if (int r = SCN_RecvInt(h, &n))
        return r;

    // The scanner takes a verdict on the length it announced, 0 to accept. Memory is allocated
    // before answering so that a lack of it can still be reported as a refusal.
    int32_t answer = 0;
    uint8_t* data = nullptr;
    if (n < 0 || n > SCN_MAX_FILE_BYTES) {
        answer = -1;
    } else {
        data = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<std::size_t>(n) : 1));
        if (!data)
            answer = SCN_ERR_MEMORY;
    }
    if (int r = SCN_SendInt(h, answer)) {
        std::free(data);
        return r;
    }
    // In each refused case data is null, so there is nothing to free.
    if (answer != 0)
        return answer;

    // Kind 2 is read in blocks of 512 bytes and any other kind one byte at a time. A file of 1300
    // bytes takes three reads on kind 2 and 1300 on kind 1.
    int r = RecvBlocks(h, data, n, h->hardware_kind == 2 ? 512 : 1);
    int32_t status = 0;
    // A status word follows the contents, and the file is handed to the caller only if that is 0
    // too. Up to this point the outputs are unwritten.
    if (r == SCN_OK)
        r = SCN_RecvInt(h, &status);
    if (r == SCN_OK)
        r = status;
    if (r != SCN_OK) {
        std::free(data);
        return r;
    }
    *buffer = data;
    *length = n;
    return SCN_OK;
}

int SCN_GetCamCalib(SCN_HANDLE h, void* record) {
    return GetRecord(h, "/usr/local/cfg/camcal.bin", record, 128);
}
// Reads 128 bytes from `record` whatever it points to, so the caller must supply that many; the Ex
// form reads 272.
int SCN_SetCamCalib(SCN_HANDLE h, const void* record) {
    return SCN_PutFile(h, "/usr/local/cfg/camcal.bin", record, 128);
}
int SCN_GetCamCalibEx(SCN_HANDLE h, void* record) {
    return GetRecord(h, "/usr/local/cfg/ncamcal.bin", record, 272);
}
int SCN_SetCamCalibEx(SCN_HANDLE h, const void* record) {
    return SCN_PutFile(h, "/usr/local/cfg/ncamcal.bin", record, 272);
}

// Reads the local file whole, uploads it with SCN_PutFile, then sends command 18 with the
// component and the remote path. Local failures have their own codes: -2 if the file cannot be
// examined, -1 if it cannot be opened, -3 if it cannot be read in full.
int SCN_UpgradeFirmware(SCN_HANDLE h, int32_t component, const char* local_path) {
    if (!h || !local_path)
        return SCN_ERR_NULL;
    if (component < 0 || component > 5)
        return SCN_ERR_COMPONENT;
    // Held over both the upload and the command that follows, while SCN_PutFile opens its own
    // inside it.
    ScnOperation op(h);
    struct stat info {};
    if (::stat(local_path, &info) != 0)
        return -2;
    // The length travels as one int32, so a larger file cannot be announced.
    if (info.st_size > std::numeric_limits<int32_t>::max())
        return SCN_ERR_MEMORY;
    std::FILE* f = std::fopen(local_path, "rb");
    if (!f)
        return -1;
    auto size = static_cast<long>(info.st_size);
    std::vector<uint8_t> contents;
    try {
        contents.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return SCN_ERR_MEMORY;
    }
    std::rewind(f);
    std::size_t got = contents.empty() ? 0 : std::fread(contents.data(), 1, contents.size(), f);
    std::fclose(f);
    // A file that shrank after stat, or a read error, is caught here, before the upload starts.
    if (got != contents.size())
        return -3;

    const char* remote = kFirmwareFiles[component];
    // SCN_PutFile refuses null data, and an empty vector's data() may be null, so an empty file is
    // sent as this byte's address with length 0.
    uint8_t none = 0;
    int r = SCN_PutFile(h, remote, contents.empty() ? &none : contents.data(),
                        static_cast<int32_t>(contents.size()));
    if (r != 0)
        return r;
    // Reached only once the upload has ended with status 0, so the scanner is not told to use a
    // file it did not accept.
    if ((r = SCN_SendCommand(h, 18)))
        return r;
    if ((r = SCN_SendInt(h, component)))
        return r;
    int32_t status = 0;
    if ((r = SCN_RecvInt(h, &status)))
        return r;
    if (status != 0)
        return status;
    // The path goes a second time, in the same two steps as for the upload, and the scanner's last
    // status is the result.
    return SendPathStep(h, remote);
}

// The scanner's answer is a status, then the log's length and the block size it sends in. *length
// gives the bytes stored and must be used instead of searching for a zero, which is missing when
// the buffer is full.
int SCN_ReadLog(SCN_HANDLE h, int32_t maximum, char* buffer, int32_t* length) {
    if (!h || !buffer || !length || maximum < 0)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    if (int r = SCN_SendCommand(h, 58))
        return r;
    if (int r = SCN_SendInt(h, maximum))
        return r;
    int32_t status = 0, n = 0, block = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    if (status != 0)
        return status;
    if (int r = SCN_RecvInt(h, &n))
        return r;
    if (int r = SCN_RecvInt(h, &block))
        return r;
    // Returns the same code as a log cut to fit, but here *length is not written; a caller can set
    // it to -1 beforehand to tell the two apart.
    if (n < 0 || n > SCN_MAX_FILE_BYTES)
        return SCN_ERR_MEMORY;
    // Read whole before the caller's buffer is touched. A log longer than asked for is
    // read to its end, so the next request starts in step, and cut to fit.
    // Not cleared first: the length is the scanner's word, and the bytes come next anyway.
    std::unique_ptr<uint8_t[]> all(new (std::nothrow) uint8_t[static_cast<std::size_t>(n)]);
    if (!all)
        return SCN_ERR_MEMORY;
    // The block size is the scanner's word as well; RecvBlocks turns one that is zero, negative or
    // too large into a single read.
    if (int r = RecvBlocks(h, all.get(), n, block))
        return r;
    // With maximum 100 and a log of 250 bytes, all 250 are read, 100 are copied, *length is 100
    // and the result is SCN_ERR_MEMORY.
    int32_t kept = std::min(n, maximum);
    std::copy(all.get(), all.get() + kept, buffer);
    // The terminating zero is added only where there is room: a log of 60 bytes with maximum 100
    // gets one at index 60, a log of 100 gets none.
    if (kept < maximum)
        buffer[kept] = 0;
    *length = kept;
    return n > maximum ? SCN_ERR_MEMORY : SCN_OK;
}
