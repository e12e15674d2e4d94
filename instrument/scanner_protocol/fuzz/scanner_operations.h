// The operations the scanner reply fuzz targets run, and what each must leave behind: every
// operation ends with a status, never touches memory it does not own, and leaves the outputs
// of a failed operation as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instrument/scanner_protocol/scanner_protocol.h"

namespace scanner_fuzz {

// Each operation consumes one control byte, and the eight run in turn on the same handle, so what
// one leaves unread in the replies is what the next one sees. Both targets reject inputs shorter
// than 1 + kOps bytes.
inline constexpr size_t kOps = 8;
// Limits the reply bytes alone; the targets add 1 + kOps for the control bytes. The socket target
// queues the whole reply before anything reads it, so a limit beyond the socket's buffer would
// block its write.
inline constexpr int32_t kMaxFuzzLength = 4096;

// Traps instead of using assert, so the checks also hold in builds that define NDEBUG.
inline void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Words a failed operation must leave alone.
struct Outputs {
    // Room for more than the five words SCN_GetStatus takes, the most that an operation here
    // stores in it; each word starts as 0x5A5A5A5A.
    int32_t w[8];
    Outputs() { std::memset(w, 0x5A, sizeof w); }
    bool Untouched() const {
        Outputs fresh;
        return std::memcmp(w, fresh.w, sizeof w) == 0;
    }
};

// Byte `op`: bits 0 to 4 the operation, bits 5 to 7 its counts and sizes.
inline void RunOperation(SCN_HANDLE h, uint8_t op) {
    // For example 0xE7 has low bits 7 and high bits 7: SCN_GetRanges with size 1 + 7 * 37 = 260.
    const int32_t size = 1 + (op >> 5) * 37;  // 1 .. 260: counts, buffer and line sizes
    Outputs o;
    int r = 0;
    switch (op & 0x1F) {
        case 0:
            r = SCN_GetVersion(h, &o.w[0], &o.w[1]);
            break;
        case 1:
            r = SCN_GetAngles(h, &o.w[0], &o.w[1]);
            break;
        case 2:
            r = SCN_GetStatus(h, &o.w[0], &o.w[1], &o.w[2], &o.w[3], &o.w[4]);
            break;
        case 3:
            r = SCN_Handshake(h, &o.w[0]);
            break;
        case 4:
            r = SCN_GetFireFreq(h, &o.w[0]);
            break;
        case 5:
            r = SCN_GetFirmwareVersion(h, op >> 5, &o.w[0], &o.w[1]);
            break;
        case 6:
            r = SCN_SetRecalState(h, op >> 7);
            break;
        case 7: {
            std::vector<int32_t> ranges(static_cast<size_t>(size), 0x5A5A5A5A);
            r = SCN_GetRanges(h, size, ranges.data());
            for (int32_t v : ranges)
                Check(r == 0 || v == 0x5A5A5A5A);
            break;
        }
        case 8: {
            std::vector<int32_t> samples(static_cast<size_t>(3 * size), 0x5A5A5A5A);
            r = SCN_GetRawSamples(h, size, samples.data());
            for (int32_t v : samples)
                Check(r == 0 || v == 0x5A5A5A5A);
            break;
        }
        case 9: {
            // A converted matrix element lies within about -1 to 1, so 7 cannot be mistaken for a
            // stored result.
            double m[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
            r = SCN_GetRotationMatrix(h, m);
            for (double v : m)
                Check(r == 0 || v == 7);
            break;
        }
        case 10: {
            uint8_t record[104];
            std::memset(record, 0x5A, sizeof record);
            r = SCN_GetKinematics(h, record);
            for (uint8_t b : record)
                Check(r == 0 || b == 0x5A);
            break;
        }
        case 11: {
            std::vector<uint8_t> frame(static_cast<size_t>(size), 0x5A);
            r = SCN_CameraGetData(h, size, frame.data());
            for (uint8_t b : frame)
                Check(r == 0 || b == 0x5A);
            break;
        }
        case 12: {
            int32_t n = -1;
            uint8_t* image = nullptr;
            r = SCN_GetCameraImage(h, &n, &image);
            Check(r == 0 || (image == nullptr && n == -1));
            // An empty image still comes with a block to free, since SCN_GetCameraImage allocates
            // at least one byte.
            Check(r != 0 || (n >= 0 && image != nullptr));
            std::free(image);
            break;
        }
        case 13: {
            int32_t n = -1;
            uint8_t* file = nullptr;
            r = SCN_GetFile(h, "/f", &file, &n);
            Check(r == 0 || (file == nullptr && n == -1));
            std::free(file);
            break;
        }
        case 14: {
            // Sized for the larger record; SCN_GetCamCalib fills the first 128 bytes.
            uint8_t record[272];
            std::memset(record, 0x5A, sizeof record);
            r = (op >> 7) ? SCN_GetCamCalibEx(h, record) : SCN_GetCamCalib(h, record);
            for (uint8_t b : record)
                Check(r == 0 || b == 0x5A);
            break;
        }
        case 15: {
            std::vector<char> log(static_cast<size_t>(size), 'Z');
            int32_t n = -1;
            r = SCN_ReadLog(h, size, log.data(), &n);
            // SCN_ERR_MEMORY is excepted because a log cut to fit returns it and still stores the
            // length.
            Check(r == 0 || r == SCN_ERR_MEMORY || n == -1);
            Check(n <= size);
            break;
        }
        case 16:
        case 17: {
            // A scan of two lines, then its lines until one fails, then stop.
            const int32_t per_line = size * ((op & 1) ? 3 : 1);  // up to 780: several chunks
            r = SCN_ScanStart(h, 0, 0, 1, 1, 2, per_line);
            std::vector<uint8_t> line(static_cast<size_t>(per_line) * SCN_POINT_BYTES);
            uint8_t trailer[SCN_TRAILER_BYTES];
            // Asks for one line more than the scan has, to exercise a request past its end.
            for (int i = 0; i < 3 && r == 0; ++i)
                r = SCN_ScanGetLine(h, line.data(), trailer);
            if (r == 1)
                r = SCN_ScanResume(h);
            // Runs even when the start or a line failed, and its own result is not checked.
            SCN_ScanStop(h);
            break;
        }
        default:
            r = SCN_GetTemperature(h, &o.w[0]);
            break;
    }
    // Cases 7 to 17 compare their own buffers above; this covers the low-numbered operations that
    // write into o.
    Check(r == 0 || (op & 0x1F) >= 7 || o.Untouched());
}

}  // namespace scanner_fuzz
