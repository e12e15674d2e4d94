// The scan data stream: start, line reading with the packed point format of hardware
// kind 2, pause, resume and stop.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "instrument/scanner_protocol/scanner_operation.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "platform/base/byte_order.h"

namespace {

// Carries one scan from its start command to its last line. SCN_ScanStart fixes the line length
// and the number of points to come, and SCN_ScanGetLine then takes one line and its trailer per
// call while scan_remaining counts down. Hardware kind 1 sends points as raw records; kind 2 packs
// them in chunks, which pass through the shared unpacking buffer. A pause is only a request: lines
// must still be read until one comes back with 1, and only then does SCN_ScanResume have a closed
// scan to reopen.
constexpr int kChunkPoints = 250;

// Packed chunks are unpacked through one buffer shared by all handles.
uint8_t g_unpack[SCN_UNPACK_BUFFER_BYTES];
int g_unpack_size = 0;

// Words count from 0, so index 5, the line status, is bytes 20 to 23 of the trailer.
int32_t TrailerWord(const uint8_t* trailer, int index) {
    return static_cast<int32_t>(platform::GetLE32(trailer + 4 * index));
}

// Leaves scan_points_per_line and scan_pause_pending alone, because SCN_ScanResume needs both
// after a pause has closed the scan.
void CloseScan(SCN_HANDLE h) {
    h->scan_open = 0;
    h->scan_remaining = 0;
    h->scan_total = 0;
}

// Whole lines still to come: 1250 points left at 500 per line give 2. The test keeps a line length
// of 0 out of the division.
int LinesLeft(SCN_HANDLE h) {
    return h->scan_points_per_line > 0 ? h->scan_remaining / h->scan_points_per_line : 0;
}

// One chunk of kind 2: its byte count, its bytes, then `count` points into `out`.
int ReadPackedChunk(SCN_HANDLE h, uint8_t* out, int count) {
    int32_t bytes = 0;
    if (int r = SCN_RecvInt(h, &bytes))
        return r;
    // Checked before the read, since the count comes from the scanner and g_unpack has a fixed
    // size. A point packs into at most 17 bytes (a code byte, three values of 4 and two of 2), so
    // a full chunk of 250 points needs no more than 4250.
    if (bytes < 0 || bytes > SCN_UNPACK_BUFFER_BYTES)
        return SCN_ERR_RECV;
    if (int r = SCN_RecvBytes(h, bytes, g_unpack))
        return r;
    g_unpack_size = bytes;
    // Room for kChunkPoints points, so count must not exceed that; ReadLinePoints sees to it.
    // Decoding here first leaves out untouched when the chunk ends early.
    int32_t local[5 * kChunkPoints];
    if (int r = SCN_DecodePoints(local, count))
        return r;
    // Stored little-endian, so that a line looks the same to the caller whichever hardware kind
    // sent it.
    for (int i = 0; i < 5 * count; ++i)
        platform::PutLE32(out + 4 * i, static_cast<uint32_t>(local[i]));
    return SCN_OK;
}

// Reads the points of one line into `points` (step 3 of line reading).
int ReadLinePoints(SCN_HANDLE h, uint8_t* points) {
    int left = h->scan_points_per_line;
    while (left > 0) {
        // A line of 600 points arrives as chunks of 250, 250 and 100. The scanner's stream has the
        // same division, so the chunk size is part of the protocol for packed data.
        int n = left >= kChunkPoints ? kChunkPoints : left;
        int r = h->scan_kind == 1 ? SCN_RecvBytes(h, n * SCN_POINT_BYTES, points)
                                  : ReadPackedChunk(h, points, n);
        if (r)
            return r;
        h->scan_remaining -= n;
        points += n * SCN_POINT_BYTES;
        left -= n;
    }
    return SCN_OK;
}

}  // namespace

// Each point is a code byte followed by five values of varying length. The code byte holds, from
// the top, three 2-bit codes and two 1-bit codes. A code plus 1 is the value's length in bytes,
// and the highest code marks an absolute value instead of a difference from the previous point.
// Code byte 0xC4 thus means a 4-byte absolute value, then differences of 1, 2, 1 and 1 bytes. The
// running values start at 0 in each chunk, so chunks decode independently.
int ScnDecodePackedPoints(const uint8_t* chunk, int size, int32_t* output, int count) {
    static constexpr int kShift[5] = {6, 4, 2, 1, 0};
    static constexpr int kMask[5] = {3, 3, 3, 1, 1};
    static constexpr int kAbsolute[5] = {3, 3, 3, 1, 1};
    uint32_t previous[5] = {};
    int pos = 0;
    for (int p = 0; p < count; ++p) {
        if (pos >= size)
            return SCN_ERR_RECV;
        int codes = chunk[pos++];
        for (int k = 0; k < 5; ++k) {
            int c = (codes >> kShift[k]) & kMask[k];
            int n = c + 1;
            if (pos + n > size)
                return SCN_ERR_RECV;
            // Sign extension: the value comes high byte first, and its top bit fills the bytes not
            // sent. FF 38 becomes 0xFFFFFF38, which is -200.
            uint32_t v = (chunk[pos] & 0x80) ? 0xFFFFFFFFu : 0u;
            for (int b = 0; b < n; ++b)
                v = (v << 8) | chunk[pos + b];
            pos += n;
            // Unsigned arithmetic: a difference wraps like the scanner's 32-bit counters.
            previous[k] = c == kAbsolute[k] ? v : previous[k] + v;
            output[5 * p + k] = static_cast<int32_t>(previous[k]);
        }
    }
    return SCN_OK;
}

// Works on whatever chunk was received last, on any handle, so it must follow that read directly.
int SCN_DecodePoints(int32_t* output, int count) {
    if (!output)
        return SCN_ERR_NULL;
    return ScnDecodePackedPoints(g_unpack, g_unpack_size, output, count);
}

int SCN_ScanStart(SCN_HANDLE h, int32_t h1, int32_t v1, int32_t h2, int32_t v2, int32_t lines,
                  int32_t points_per_line) {
    if (!h)
        return SCN_ERR_NULL;
    ScnOperation op(h);
    // SCN_Open stores the hardware kind but not the revision, so the first start on a handle asks
    // for the version. The kind must be known before the command is chosen.
    if (h->software_revision == 0 || h->hardware_kind == 0) {
        int32_t kind = 0, revision = 0;
        if (int r = SCN_GetVersion(h, &kind, &revision))
            return r;
        h->software_revision = revision;
        if (h->hardware_kind == 0) {
            if (kind != 1 && kind != 2)
                return SCN_ERR_UNSUPPORTED;
            h->hardware_kind = kind;
        }
    }
    if (int r = SCN_SendCommand(h, h->hardware_kind == 1 ? 44 : 61))
        return r;
    for (int32_t w : {h1, v1, h2, v2, lines, points_per_line})
        if (int r = SCN_SendInt(h, w))
            return r;
    int32_t status = 0, count = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    if (status != 0)
        return status;
    if (int r = SCN_RecvInt(h, &count))
        return r;
    // The scanner announces words, five per point: 10 lines of 500 points must give 25000. The
    // scan state below changes only once this agrees.
    int64_t points = int64_t(lines) * points_per_line;
    if (lines < 0 || points_per_line < 0 || int64_t(count) != 5 * points)
        return SCN_ERR_WORD_COUNT;
    h->scan_points_per_line = points_per_line;
    h->scan_total = h->scan_remaining = static_cast<int32_t>(points);
    h->scan_open = 1;
    // Kept apart from hardware_kind because it decides how the lines of this scan are read.
    h->scan_kind = h->hardware_kind;
    h->scan_pause_pending = 0;
    return SCN_OK;
}

int SCN_ScanGetLine(SCN_HANDLE h, void* points, void* trailer) {
    if (!h || !points || !trailer)
        return SCN_ERR_NULL;
    if (!h->scan_open || h->scan_remaining <= 0)
        return SCN_ERR_NO_SCAN;
    ScnOperation op(h);
    // The line comes into buffers of our own, so a transfer that fails half-way leaves
    // the caller's untouched.
    std::vector<uint8_t> line;
    try {
        line.resize(static_cast<std::size_t>(h->scan_points_per_line) * SCN_POINT_BYTES);
    } catch (const std::bad_alloc&) {
        return SCN_ERR_MEMORY;
    }
    uint8_t* out = line.data();
    uint8_t tail[SCN_TRAILER_BYTES];
    int result = SCN_OK;

    // With this revision the whole line comes as one raw block, and its trailer is handed on
    // without a look at the status.
    if (h->software_revision == 2) {
        if (int r = SCN_RecvBytes(h, h->scan_points_per_line * SCN_POINT_BYTES, out))
            return r;
        h->scan_remaining -= h->scan_points_per_line;
        if (int r = SCN_RecvBytes(h, SCN_TRAILER_BYTES, tail))
            return r;
    } else {
        for (;;) {
            if (int r = ReadLinePoints(h, out))
                return r;
            if (int r = SCN_RecvBytes(h, SCN_TRAILER_BYTES, tail))
                return r;
            int32_t status = TrailerWord(tail, 5);
            // Status 1 means a pause only if one was asked for; otherwise the line counts as an
            // ordinary one.
            if (status == 1 && h->scan_pause_pending) {
                CloseScan(h);
                result = 1;
                break;
            }
            // ReadLinePoints has already counted this line off, so its points go back before the
            // repeat. Repeats share the deadline of this one call.
            if (status > 100) {
                // The scanner sends the line again.
                h->scan_remaining += h->scan_points_per_line;
                continue;
            }
            result = status < 0 ? status : SCN_OK;
            break;
        }
    }
    std::memcpy(points, line.data(), line.size());
    std::memcpy(trailer, tail, sizeof tail);
    // A pause keeps the line length for the resumed scan.
    if (result != 1 && h->scan_remaining <= 0) {
        h->scan_open = 0;
        h->scan_total = 0;
        h->scan_points_per_line = 0;
    }
    return result;
}

int SCN_ScanPause(SCN_HANDLE h) {
    if (!h)
        return SCN_ERR_NULL;
    if (!h->scan_open)
        return SCN_ERR_NO_SCAN;
    // With two lines or fewer left nothing is sent and the scan simply runs out. The word goes out
    // bare, with no reply read here, as line data is already on its way.
    if (LinesLeft(h) > 2)
        if (int r = SCN_SendInt(h, 2))
            return r;
    h->scan_pause_pending = 1;
    return SCN_OK;
}

int SCN_ScanResume(SCN_HANDLE h) {
    if (!h)
        return SCN_ERR_NULL;
    if (!h->scan_pause_pending)
        return SCN_ERR_NO_PAUSE;
    ScnOperation op(h);
    int32_t code = h->hardware_kind == 1 ? 35 : h->hardware_kind == 2 ? 64 : 0;
    if (code == 0)
        return SCN_ERR_UNSUPPORTED;
    if (int r = SCN_SendCommand(h, code))
        return r;
    // The reply is a status, the points left, a second status and a word that is read only to keep
    // the stream in step.
    int32_t status = 0, left = 0, unused = 0;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    if (status != 0)
        return status;
    if (int r = SCN_RecvInt(h, &left))
        return r;
    if (int r = SCN_RecvInt(h, &status))
        return r;
    if (status != 0)
        return status;
    if (int r = SCN_RecvInt(h, &unused))
        return r;
    h->scan_pause_pending = 0;
    h->scan_remaining = h->scan_total = left;
    h->scan_open = 1;
    return SCN_OK;
}

int SCN_ScanStop(SCN_HANDLE h) {
    if (!h)
        return SCN_ERR_NULL;
    if (!h->scan_open || h->scan_remaining <= 0)
        return SCN_OK;
    ScnOperation op(h);
    if (LinesLeft(h) > 2)
        if (int r = SCN_SendInt(h, 1))
            return r;
    if (h->scan_kind == 0)
        return -1;
    std::vector<uint8_t> line;
    try {
        line.resize(static_cast<std::size_t>(h->scan_points_per_line) * SCN_POINT_BYTES);
    } catch (const std::bad_alloc&) {
        return SCN_ERR_MEMORY;
    }
    uint8_t trailer[SCN_TRAILER_BYTES] = {};
    int r;
    // Lines already under way must be drained, or their bytes would be taken for the reply to the
    // next command. The whole drain shares one deadline.
    do {
        r = SCN_ScanGetLine(h, line.data(), trailer);
    } while (r == 0 && TrailerWord(trailer, 5) == 0 && h->scan_remaining > 0);
    CloseScan(h);
    return r;
}
