// Import of instrument raw scan files: every block of the file becomes one grid set.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "pointcloud/cloud.h"
#include "pointcloud/import_support.h"
#include "pointcloud/scan_file.h"
#include "workspace/paths.h"

using namespace ptcld_import;

// Copies each field from its fixed offset, because the file has gaps: bytes 78 and 79 after the
// time and bytes 113 to 115 after the kind are skipped. Numbers are taken as they stand, which
// fits a little-endian host. The texts may fill their arrays without a closing zero.
void SCAN_FILE_HEADER::Decode(const unsigned char* b) {
    std::memcpy(unused, b, 32);
    std::memcpy(model, b + 32, 12);
    std::memcpy(version1, b + 44, 4);
    std::memcpy(version2, b + 48, 4);
    std::memcpy(serial, b + 52, 12);
    std::memcpy(date, b + 64, 8);
    std::memcpy(time, b + 72, 6);
    std::memcpy(params, b + 80, 24);
    std::memcpy(&H, b + 104, 4);
    std::memcpy(&V, b + 108, 4);
    kind = b[112];
    std::memcpy(&block_count, b + 116, 4);
}

// Mirrors Decode offset by offset, so the two must change together. The buffer is zeroed first so
// that the gap bytes come out as 0 and not as whatever the caller's buffer held.
void SCAN_FILE_HEADER::Encode(unsigned char* b) const {
    std::memset(b, 0, kSize);
    std::memcpy(b, unused, 32);
    std::memcpy(b + 32, model, 12);
    std::memcpy(b + 44, version1, 4);
    std::memcpy(b + 48, version2, 4);
    std::memcpy(b + 52, serial, 12);
    std::memcpy(b + 64, date, 8);
    std::memcpy(b + 72, time, 6);
    std::memcpy(b + 80, params, 24);
    std::memcpy(b + 104, &H, 4);
    std::memcpy(b + 108, &V, 4);
    b[112] = kind;
    std::memcpy(b + 116, &block_count, 4);
}

bool ConvertScanHeader(const SCAN_FILE_HEADER& scan, CL3_HEADER& header) {
    header = CL3_HEADER();
    std::memcpy(header.model, scan.model, 12);
    std::memcpy(header.version1, scan.version1, 4);
    std::memcpy(header.version2, scan.version2, 4);
    std::memcpy(header.serial, scan.serial, 12);
    std::memcpy(header.date, scan.date, 8);
    std::memcpy(header.time, scan.time, 6);
    for (int i = 0; i < 6; ++i)
        header.params[i] = scan.params[i];
    // The two steps follow the six copied parameters at indexes 6 and 7. A horizontal range from 0
    // to 360 degrees over 3600 lines gives 0.1 degree.
    header.params[6] =
        scan.H != 0 ? (scan.params[4] - scan.params[2]) / static_cast<float>(scan.H) : 0.0f;
    header.params[7] =
        scan.V != 0 ? (scan.params[3] - scan.params[5]) / static_cast<float>(scan.V) : 0.0f;
    header.block_count = 1;
    header.color = 1;
    return true;
}

// Each point starts with a tag byte giving the byte lengths of its five big-endian values: two
// bits each for x, y and z (1 to 4 bytes), one bit for each intensity (1 or 2 bytes). The longest
// form holds the value itself, the shorter ones a signed difference to the previous point, or to 0
// for the first.
int DecodeScanChunk(int n, const unsigned char* bytes, std::size_t length, std::int32_t* values) {
    static constexpr int kShift[5] = {6, 4, 2, 1, 0};
    static constexpr int kMask[5] = {3, 3, 3, 1, 1};
    std::int32_t previous[5] = {0, 0, 0, 0, 0};
    std::size_t at = 0;
    for (int p = 0; p < n; ++p) {
        if (at >= length)
            return p;
        const unsigned tag = bytes[at++];
        std::int32_t decoded[5];
        for (int i = 0; i < 5; ++i) {
            const int b = static_cast<int>((tag >> kShift[i]) & static_cast<unsigned>(kMask[i]));
            if (length - at < static_cast<std::size_t>(b + 1))
                return p;
            // Sign extension: with the top bit of the first byte set, the bits above the value
            // start as ones. The single byte 0xFF becomes 0xFFFFFFFF, or -1, so a previous 100
            // gives 99; the bytes 0x01 0x2C give +300.
            std::uint32_t u = bytes[at] & 0x80u ? 0xFFFFFFFFu : 0u;
            if (b == 3)
                u = 0;
            for (int k = 0; k <= b; ++k)
                u = (u << 8) | bytes[at++];
            const auto number = static_cast<std::int32_t>(u);
            const bool absolute = (i < 3 && b == 3) || (i >= 3 && b == 1);
            // Differences wrap as the instrument's 32-bit sums do.
            decoded[i] = absolute
                             ? number
                             : static_cast<std::int32_t>(static_cast<std::uint32_t>(previous[i]) +
                                                         static_cast<std::uint32_t>(number));
        }
        for (int i = 0; i < 5; ++i) {
            previous[i] = decoded[i];
            values[5 * p + i] = decoded[i];
        }
    }
    return n;
}

namespace {

// Folds a short read and a read error into one false, so callers treat a cut file and a failing
// drive alike.
bool ReadExactly(platform::File& file, void* buffer, std::size_t count) {
    try {
        return file.Read(buffer, count) == count;
    } catch (const platform::FileException&) {
        return false;
    }
}

// Opens the scan file; an open failure is reported with the standard file-error message.
bool OpenScanFile(platform::File& file, const std::string& path, bool report) {
    platform::FileException error(platform::FileException::Cause::None, path);
    if (file.Open(path, platform::open_flags::kRead | platform::open_flags::kShareDenyWrite,
                  &error)) {
        return true;
    }
    if (report)
        platform::ReportError(error);
    return false;
}

// Raw scans carry no colour, while ConvertScanHeader marks the cloud as coloured, so points get a
// neutral grey.
PTCLD_POINT GreyPoint() {
    PTCLD_POINT p;
    p.R = p.G = p.B = 128;
    return p;
}

}  // namespace

// Turns uncompressed records into one set of three files per block, built through the object's own
// members. The three lists must have equal lengths on entry, as fail() cuts them back to one
// common mark. A block count of 0 or less gives true with nothing added.
bool CPtCldEx::ImportScanFile(const std::string& scan_path, const std::string& base_path,
                              std::vector<std::string>& cl3_names,
                              std::vector<std::string>& ij_names,
                              std::vector<std::string>& alg_names,
                              platform::ProgressSink* progress) {
    platform::File file;
    if (!OpenScanFile(file, scan_path, true))
        return false;
    unsigned char bytes[SCAN_FILE_HEADER::kSize];
    if (!ReadExactly(file, bytes, sizeof bytes))
        return false;
    SCAN_FILE_HEADER scan;
    scan.Decode(bytes);
    if (scan.kind == 2) {
        // Released here because the zoom import opens the path again and reads the header afresh.
        file.Close();
        return ImportZoomScanFile(scan_path, base_path, cl3_names, ij_names, alg_names, progress);
    }
    if (scan.kind > 2)
        return false;
    const std::int32_t H = scan.H;
    const std::int32_t V = scan.V;
    const std::size_t listed = cl3_names.size();
    std::string cl3;
    std::string ij;
    std::string alg;
    // Undoes the whole call, not just the current block. It captures by reference, so it sees the
    // file names as they stand at the failure; closing comes first so that no file is removed
    // while still open here.
    const auto fail = [&] {
        Close();
        RemoveFiles({cl3, ij, alg});
        for (std::size_t k = listed; k < cl3_names.size(); ++k)
            RemoveFiles({cl3_names[k], ij_names[k], alg_names[k]});
        cl3_names.resize(listed);
        ij_names.resize(listed);
        alg_names.resize(listed);
        return false;
    };
    // A grid without lines or positions holds no scan; its square cell table would still
    // take max(H, V) squared cells.
    if (H <= 0 || V <= 0)
        return false;
    const std::uint64_t block_bytes = std::uint64_t(H) * std::uint64_t(V) * SCAN_BLOCK_INFO::kSize;
    // Sized only once the file is known to hold a block's lines: V is not trusted.
    std::vector<unsigned char> line;
    // Cancel and progress are polled at each position of a small grid, otherwise at every
    // hundredth one. As i restarts per line, a line of 250 positions polls at 0, 100 and 200.
    const std::int32_t s = std::int64_t{H} * V <= 1000 ? 1 : 100;
    for (std::int32_t b = 0; b < scan.block_count; ++b) {
        if (progress != nullptr) {
            progress->SetRange(0, H);
            progress->SetStatus(GridStatus(scan_path, H, V, kIdsImporting));
        }
        unsigned char zoom = 0;
        if (!ReadExactly(file, &zoom, 1))
            return fail();
        // The block's lines must be in the file before its files are made: a short file
        // fails on them anyway, and its counts would otherwise size the new files.
        if (block_bytes > file.GetLength() - std::min(file.GetLength(), file.GetPosition()))
            return fail();
        line.resize(static_cast<std::size_t>(V) * SCAN_BLOCK_INFO::kSize);
        cl3.clear();
        ij.clear();
        alg.clear();
        if (!Create(base_path, H, V)) {
            cl3 = ij = alg = "";
            return fail();
        }
        cl3 = m_file.GetFilePath();
        ij = m_ijFile.GetFilePath();
        alg = m_algPath;
        std::uint32_t n = 0;
        // The extent starts inside out, so the first point compared with it supplies both corners;
        // a block without stored points leaves it so.
        CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
        PointRun run(m_file, m_blocks[0].offset);
        std::vector<std::int32_t> cells(static_cast<std::size_t>(V));
        for (std::int32_t l = 0; l < H; ++l) {
            if (!ReadExactly(file, line.data(), line.size()))
                return fail();
            // The row buffer is reused, and a position without a point must not keep the cell of
            // the line before.
            std::fill(cells.begin(), cells.end(), 0);
            for (std::int32_t i = 0; i < V; ++i) {
                if (i % s == 0) {
                    if (Cancelled(progress))
                        return fail();
                    if (progress != nullptr)
                        progress->SetPos(l);
                }
                const std::int32_t k = l % 2 == 0 ? i : V - 1 - i;
                SCAN_BLOCK_INFO record;
                record.DecodeFrom(line.data() + std::size_t(k) * SCAN_BLOCK_INFO::kSize);
                PTCLD_POINT p = GreyPoint();
                bool valid = true;
                // Coordinates come in ten-thousandths of a metre, so 12345 is 1.2345 m. The upper
                // intensity limit of 2200 is not applied to the direction kind.
                if (scan.kind == 0) {
                    p.x = record.x / 10000.0;
                    p.y = record.y / 10000.0;
                    p.z = record.z / 10000.0;
                    valid = record.return_intensity <= 2200;
                } else {
                    // Directions have no distance, so points are put on a sphere of radius 10 m.
                    // The vertical code is negated: x near 1073741824 with y = 0 gives h = 90
                    // degrees and the point (10, 0, 0), while y near -536870912 gives z = 10.
                    const double h = std::numbers::pi * record.x / 2147483647.0;
                    const double v = -2.0 * std::numbers::pi * record.y / 2147483647.0;
                    p.x = 10.0 * std::sin(h) * std::cos(v);
                    p.y = 10.0 * std::cos(h) * std::cos(v);
                    p.z = 10.0 * std::sin(v);
                }
                p.intensity = static_cast<float>(record.return_intensity);
                // Cells of the new grid read as 0 already: an empty cell needs no write.
                if (!valid || record.return_intensity <= 0 || !IsValidCloudPoint(&p))
                    continue;
                if (!StoreGridPoint(p, cells[std::size_t(i)], n, run, max, min))
                    return fail();
            }
            if (!WriteGridRow(l, cells))
                return fail();
        }
        // Stored points may still wait in the run and must reach the file first; the header goes
        // last, when the point count and extent are known.
        if (!run.Flush())
            return fail();
        CL3_HEADER header;
        ConvertScanHeader(scan, header);
        if (!FinishGridImport(header, n, max, min))
            return fail();
        Close();
        cl3_names.push_back(cl3);
        ij_names.push_back(ij);
        alg_names.push_back(alg);
        cl3.clear();
        ij.clear();
        alg.clear();
    }
    return true;
}

// Reads compressed blocks, where each scan line is a series of length-prefixed chunks. Unlike the
// uncompressed import it accepts a file that ends inside the last block's lines: what was read is
// kept and the remaining cells stay empty.
bool CPtCldEx::ImportZoomScanFile(const std::string& scan_path, const std::string& base_path,
                                  std::vector<std::string>& cl3_names,
                                  std::vector<std::string>& ij_names,
                                  std::vector<std::string>& alg_names,
                                  platform::ProgressSink* progress) {
    platform::File file;
    if (!OpenScanFile(file, scan_path, true))
        return false;
    unsigned char bytes[SCAN_FILE_HEADER::kSize];
    if (!ReadExactly(file, bytes, sizeof bytes))
        return false;
    SCAN_FILE_HEADER scan;
    scan.Decode(bytes);
    if (scan.kind != 2 || scan.H <= 0 || scan.V <= 0)
        return false;
    const std::int32_t H = scan.H;
    const std::int32_t V = scan.V;
    const std::size_t listed = cl3_names.size();
    std::string cl3;
    std::string ij;
    std::string alg;
    const auto fail = [&] {
        Close();
        RemoveFiles({cl3, ij, alg});
        for (std::size_t k = listed; k < cl3_names.size(); ++k)
            RemoveFiles({cl3_names[k], ij_names[k], alg_names[k]});
        cl3_names.resize(listed);
        ij_names.resize(listed);
        alg_names.resize(listed);
        return false;
    };
    const std::int64_t cells = std::int64_t{H} * V;
    const std::int64_t s = cells <= 1000 ? 1 : 100;
    std::vector<unsigned char> chunk(kScanChunkMaxBytes);
    std::vector<std::int32_t> values(5 * kScanChunkPoints);
    for (std::int32_t b = 0; b < scan.block_count; ++b) {
        if (progress != nullptr) {
            progress->SetRange(0, H);
            progress->SetStatus(GridStatus(scan_path, H, V, kIdsImporting));
        }
        unsigned char zoom = 0;
        if (!ReadExactly(file, &zoom, 1))
            return fail();
        if (zoom > 5) {
            platform::ShowMessage(FillIntegers(Text(kIdsInvalidZoom), {b, zoom}));
            return fail();
        }
        cl3.clear();
        ij.clear();
        alg.clear();
        // Every point of a chunk takes at least a byte: a grid the rest of the file cannot
        // hold is damaged, and its count would size the new files.
        if (std::uint64_t(cells) >
            file.GetLength() - std::min(file.GetLength(), file.GetPosition()))
            return fail();
        // The zoom level goes into the name: base "scan" with zoom 2 gives "scan(ZOOM2)".
        const std::string zoom_base = base_path + "(ZOOM" + std::to_string(zoom) + ")";
        if (!Create(zoom_base, H, V))
            return fail();
        cl3 = m_file.GetFilePath();
        ij = m_ijFile.GetFilePath();
        alg = m_algPath;
        std::uint32_t n = 0;
        CXYZ0 max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        CXYZ0 min(DBL_MAX, DBL_MAX, DBL_MAX);
        // Counts the block's points across lines and chunks, including those left empty; j / V is
        // the line and j % V the place in it.
        std::int64_t j = 0;
        bool at_end = false;
        PointRun run(m_file, m_blocks[0].offset);
        // Hides the outer cells, the point total, for the rest of the block: from here the name
        // means the row buffer.
        std::vector<std::int32_t> cells(static_cast<std::size_t>(V));
        for (std::int32_t l = 0; l < H && !at_end; ++l) {
            std::fill(cells.begin(), cells.end(), 0);
            std::int64_t left = V;
            // Chunks do not cross into the next line: V = 600 takes chunks of 250, 250 and 100
            // points.
            while (left > 0) {
                std::int32_t L = 0;
                if (!ReadExactly(file, &L, 4)) {
                    at_end = true;
                    break;
                }
                // Checked before L serves as a size: the buffer holds 5000 bytes, and a negative L
                // would turn into a huge unsigned count.
                if (L < 0 || L > kScanChunkMaxBytes) {
                    platform::ShowMessage(
                        FillIntegers(Text(kIdsInvalidLength), {L, b}, {scan_path}));
                    // The blocks finished so far stand; this block's files are not listed.
                    run.Flush();
                    WriteGridRow(l, cells);
                    Close();
                    return true;
                }
                if (!ReadExactly(file, chunk.data(), static_cast<std::size_t>(L))) {
                    at_end = true;
                    break;
                }
                const int want = static_cast<int>(std::min<std::int64_t>(left, kScanChunkPoints));
                const int got =
                    DecodeScanChunk(want, chunk.data(), static_cast<std::size_t>(L), values.data());
                // Runs over the points wanted, not those decoded, so that a short chunk still
                // moves j on and later chunks land in their own cells.
                for (int k = 0; k < want; ++k) {
                    const std::int32_t line = static_cast<std::int32_t>(j / V);
                    std::int32_t c = static_cast<std::int32_t>(j % V);
                    if (line % 2 == 1)
                        c = V - 1 - c;
                    ++j;
                    if (j % s == 0) {
                        if (Cancelled(progress))
                            return fail();
                        if (progress != nullptr)
                            progress->SetPos(line);
                    }
                    // Points the chunk's bytes do not hold stay empty cells.
                    if (k >= got)
                        continue;
                    const std::int32_t* v = values.data() + 5 * k;
                    PTCLD_POINT p = GreyPoint();
                    p.x = v[0] / 10000.0;
                    p.y = v[1] / 10000.0;
                    p.z = v[2] / 10000.0;
                    p.intensity = static_cast<float>(v[4]);
                    if (v[4] > 2200 || v[4] <= 0)
                        continue;
                    if (!StoreGridPoint(p, cells[std::size_t(c)], n, run, max, min))
                        return fail();
                }
                left -= want;
            }
            // A line broken off by the end of the file is written too, with the cells it got.
            if (!WriteGridRow(l, cells))
                return fail();
        }
        if (!run.Flush())
            return fail();
        if (progress != nullptr)
            progress->SetPos(H);
        CL3_HEADER header;
        ConvertScanHeader(scan, header);
        if (!FinishGridImport(header, n, max, min))
            return fail();
        Close();
        cl3_names.push_back(cl3);
        ij_names.push_back(ij);
        alg_names.push_back(alg);
        cl3.clear();
        ij.clear();
        alg.clear();
    }
    return true;
}
