// Instrument scan imports: each kind, chunk decoding, zoom six refused, and invalid chunks
// keeping the finished blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "pointcloud/cloud.h"
#include "pointcloud/scan_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a scan file byte by byte: the header, then per block the zoom byte and the lines.
struct ScanWriter {
    SCAN_FILE_HEADER header;
    std::string bytes;

    ScanWriter(int kind, int H, int V, int blocks) {
        // The text fields take just the characters, with no terminating zero; the eight of the
        // model are read back later with an explicit length of 8.
        std::memcpy(header.model, "MODEL-77", 8);
        std::memcpy(header.serial, "SN123", 5);
        std::memcpy(header.date, "20260101", 8);
        std::memcpy(header.time, "120000", 6);
        // Entries 2 to 5 are the ones the step checks use: 10 and 50 are divided over the H lines,
        // 30 and -30 over the V positions.
        const float p[6] = {1, 2, 10, 30, 50, -30};
        std::memcpy(header.params, p, sizeof p);
        header.kind = static_cast<std::uint8_t>(kind);
        header.H = H;
        header.V = V;
        header.block_count = blocks;
        // The header goes through its own encoder into a byte buffer, so padding between the
        // struct's members cannot reach the file.
        unsigned char h[SCAN_FILE_HEADER::kSize];
        header.Encode(h);
        bytes.assign(reinterpret_cast<const char*>(h), sizeof h);
    }
    void Byte(unsigned b) { bytes.push_back(static_cast<char>(b)); }
    // The four bytes go out in the byte order of the machine running the test.
    void Int(std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void Record(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t intensity) {
        SCAN_BLOCK_INFO r;
        r.x = x;
        r.y = y;
        r.z = z;
        // The start intensity stays at 1 in every record, so the tests vary the return intensity
        // alone.
        r.start_intensity = 1;
        r.return_intensity = intensity;
        unsigned char out[SCAN_BLOCK_INFO::kSize];
        r.EncodeTo(out);
        bytes.append(reinterpret_cast<const char*>(out), sizeof out);
    }
    // A chunk is its byte count as a 32-bit integer followed by that many bytes. A test that needs
    // an invalid length calls Int by itself instead.
    void Chunk(const std::vector<unsigned char>& data) {
        Int(static_cast<std::int32_t>(data.size()));
        bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    std::string Save(const std::string& path) const {
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }
};

struct Imported {
    bool ok = false;
    std::vector<std::string> cl3, ij, alg;
};

Imported Import(const std::string& scan, const std::string& base,
                platform::ProgressSink* progress = nullptr) {
    Imported r;
    // The importing object is local and gone when the paths come back. Tests that look at points
    // open the written .cl3 with another object, so they check what reached the disk.
    CPtCldEx work;
    r.ok = work.ImportScanFile(scan, base, r.cl3, r.ij, r.alg, progress);
    return r;
}

// The 2 x 3 kind 0 scan: line 0 in order, line 1 stored for positions 2, 1, 0.
ScanWriter TwoByThree(int kind) {
    // H = 2 is the number of lines and V = 3 the positions in a line, so the one block needs 2 x 3
    // = 6 records after its zoom byte.
    ScanWriter w(kind, 2, 3, 1);
    w.Byte(0);
    w.Record(10000, 0, 0, 100);  // line 0, position 0
    w.Record(20000, 0, 0, 100);
    w.Record(30000, 0, 0, 2201);  // position 2: intensity above 2200
    w.Record(60000, 0, 0, 100);   // line 1: the record of position 2
    w.Record(50000, 0, 0, 0);     // position 1: no return
    w.Record(40000, 0, 0, 100);   // position 0
    return w;
}

TEST(ScanImport, KindZeroReversesOddLinesAndDropsBadIntensities) {
    testsupport::TempDir dir;
    const std::string scan = TwoByThree(0).Save(dir.File("scan.raw"));
    const Imported r = Import(scan, dir.File("S"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.cl3.size(), 1u);
    EXPECT_EQ(r.cl3[0], dir.File("S.cl3"));
    EXPECT_EQ(r.ij[0], dir.File("S.ij"));
    EXPECT_EQ(r.alg[0], dir.File("S.alg"));

    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(r.cl3[0]));
    ASSERT_TRUE(cloud.IsGridLayout());
    std::int32_t rows = 0, columns = 0;
    cloud.GetGridSize(rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    // Six records less the one above 2200 and the one with no return leave 4 points.
    EXPECT_EQ(cloud.GetTotalPointCount(UINT32_MAX), 4u);
    const double expected_x[2][3] = {{1, 2, 0}, {4, 0, 6}};  // 0: empty cell
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < 3; ++i) {
            const PTCLD_POINT* p = cloud.GetPointAtGrid(l, i);
            if (expected_x[l][i] == 0) {
                EXPECT_EQ(p, nullptr) << l << "," << i;
                continue;
            }
            ASSERT_NE(p, nullptr) << l << "," << i;
            EXPECT_DOUBLE_EQ(p->x, expected_x[l][i]);
            EXPECT_EQ(p->R, 128);
            EXPECT_FLOAT_EQ(p->intensity, 100.0f);
        }
    }
    // The .cl3 header carries the scan's texts and the steps.
    const CL3_HEADER& h = cloud.file().header();
    EXPECT_EQ(std::string(h.model, 8), "MODEL-77");
    // The steps are derived during the import: (50 - 10) / 2 lines = 20 and (30 - (-30)) / 3
    // positions = 20. They land in entries 6 and 7, after the six values taken from the scan.
    EXPECT_FLOAT_EQ(h.params[6], (50.0f - 10.0f) / 2);
    EXPECT_FLOAT_EQ(h.params[7], (30.0f + 30.0f) / 3);
    EXPECT_EQ(h.block_count, 1);
}

TEST(ScanImport, KindOneTakesDirectionsAndKeepsHighIntensities) {
    testsupport::TempDir dir;
    ScanWriter w(1, 1, 3, 1);
    w.Byte(0);
    w.Record(0, 0, 0, 2201);
    // 1073741824 is 2^30, a quarter of 2^32, and it turns the point a quarter turn: the zero
    // record lies at (0, 10, 0) and this one at (10, 0, 0).
    w.Record(1073741824, 0, 0, 5);
    // A return intensity of 0 means no point in kind 1 as well; just the upper limit of kind 0
    // does not apply.
    w.Record(0, 0, 0, 0);
    const Imported r = Import(w.Save(dir.File("scan.raw")), dir.File("S"));
    ASSERT_TRUE(r.ok);
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(r.cl3[0]));
    const PTCLD_POINT* p = cloud.GetPointAtGrid(0, 0);
    ASSERT_NE(p, nullptr);  // 2201 is a point in kind 1
    EXPECT_NEAR(p->x, 0, 1e-12);
    EXPECT_NEAR(p->y, 10, 1e-12);
    EXPECT_NEAR(p->z, 0, 1e-12);
    p = cloud.GetPointAtGrid(0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->x, 10, 1e-6);
    EXPECT_NEAR(p->y, 0, 1e-6);
    EXPECT_EQ(cloud.GetPointAtGrid(0, 2), nullptr);
}

TEST(ScanImport, ChunkDecodesAbsoluteValuesAndSignExtendedDifferences) {
    // The first point, after its 0xFF byte, holds three 4-byte and two 2-byte values, high byte
    // first: 100, 200, 300, 5, 6. The second, after 0x00, holds five one-byte differences. 0x64
    // adds 100 to give 200, 0xC8 is -56 as a signed byte and gives 200 - 56 = 144, 0x2C adds 44 to
    // give 344, and the last two give 10 and 12.
    const std::vector<unsigned char> chunk = {0xFF, 0, 0, 0, 0x64, 0,    0,    0,    0xC8, 0, 0, 1,
                                              0x2C, 0, 5, 0, 6,    0x00, 0x64, 0xC8, 0x2C, 5, 6};
    // A point takes five values, so two points fill the ten elements.
    std::int32_t values[10] = {};
    EXPECT_EQ(DecodeScanChunk(2, chunk.data(), chunk.size(), values), 2);
    const std::int32_t expected[10] = {100, 200, 300, 5, 6, 200, 144, 344, 10, 12};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    // Cut inside the second point: only the first is decoded.
    EXPECT_EQ(DecodeScanChunk(2, chunk.data(), chunk.size() - 1, values), 1);
    // An empty chunk is no error: it decodes to 0 points.
    EXPECT_EQ(DecodeScanChunk(2, chunk.data(), 0, values), 0);
}

TEST(ScanImport, KindTwoFillsTheGridFromChunksNamedByZoom) {
    testsupport::TempDir dir;
    ScanWriter w(2, 2, 2, 1);
    w.Byte(3);
    // Line 0: the two points of the example; line 1: one chunk whose second point has no
    // bytes (an empty cell), the first going to position 1 (odd line reversed).
    w.Chunk({0xFF, 0, 0, 0, 0x64, 0,    0,    0,    0xC8, 0, 0, 1,
             0x2C, 0, 5, 0, 6,    0x00, 0x64, 0xC8, 0x2C, 5, 6});
    // The chunk opens with differences and has no earlier point, so they count from zero: x = 10,
    // which is 0.001 after the division by 10000. The lone 9 starts a second point that has no
    // bytes and leaves cell (1, 0) empty.
    w.Chunk({0x00, 10, 20, 30, 1, 9});
    CPtCldEx work;
    std::vector<std::string> cl3, ij, alg;
    ASSERT_TRUE(work.ImportScanFile(w.Save(dir.File("z.raw")), dir.File("S"), cl3, ij, alg));
    ASSERT_EQ(cl3.size(), 1u);
    // For kind 2 the block's zoom byte, 3 here, becomes part of the file name.
    EXPECT_EQ(cl3[0], dir.File("S(ZOOM3).cl3"));
    CPtCldEx cloud;
    ASSERT_TRUE(cloud.Open(cl3[0]));
    const PTCLD_POINT* p = cloud.GetPointAtGrid(0, 0);
    ASSERT_NE(p, nullptr);
    // The decoded 100 and 300 become 0.01 and 0.03. The intensity is the fifth value of the point,
    // 6, and is not scaled.
    EXPECT_DOUBLE_EQ(p->x, 0.01);
    EXPECT_DOUBLE_EQ(p->z, 0.03);
    EXPECT_FLOAT_EQ(p->intensity, 6);
    p = cloud.GetPointAtGrid(0, 1);
    ASSERT_NE(p, nullptr);
    // The second point's y is the 144 reached through a negative difference, so a missing sign
    // extension would show here.
    EXPECT_DOUBLE_EQ(p->y, 0.0144);
    EXPECT_FLOAT_EQ(p->intensity, 12);
    p = cloud.GetPointAtGrid(1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->x, 0.001);
    EXPECT_EQ(cloud.GetPointAtGrid(1, 0), nullptr);
}

TEST(ScanImport, ZoomSixShowsTheMessageAndRemovesEveryFile) {
    testsupport::TempDir dir;
    ScanWriter w(2, 1, 1, 2);
    w.Byte(0);
    w.Chunk({0x00, 1, 1, 1, 1, 1});
    // The first block is complete before this zoom byte arrives, so the import already has
    // finished output to remove. No chunk follows, because the zoom byte alone stops it.
    w.Byte(6);
    const std::string scan = w.Save(dir.File("z.raw"));
    // The recorder is not passed to the import; it has to exist beforehand to catch the message.
    platform::RecordingPrompts prompts;
    const Imported r = Import(scan, dir.File("S"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cl3.empty());
    ASSERT_EQ(prompts.shown().size(), 1u);
    // Blocks are numbered from 0 in the message, so BLOCK=1 is the second one.
    EXPECT_EQ(prompts.shown()[0].text, "BLOCK=1, Zoom=6\n\nInvalid zoom position.");
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"z.raw"});
}

TEST(ScanImport, InvalidChunkLengthKeepsTheFinishedBlocks) {
    testsupport::TempDir dir;
    ScanWriter w(2, 1, 1, 2);
    w.Byte(1);
    w.Chunk({0x00, 1, 1, 1, 1, 1});
    w.Byte(2);
    // Just the length is written, with no data behind it; the message must quote this value.
    w.Int(5001);
    const std::string scan = w.Save(dir.File("z.raw"));
    platform::RecordingPrompts prompts;
    const Imported r = Import(scan, dir.File("S"));
    // Unlike zoom 6, a bad chunk length still counts as success when an earlier block was
    // finished: the first block's set stays and is returned, and the user sees one message.
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.cl3.size(), 1u);
    EXPECT_EQ(r.cl3[0], dir.File("S(ZOOM1).cl3"));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "File:" + scan + "\n\nInvalid data length (5001) in block 1");
}

TEST(ScanImport, NumbersSkipSetsThatExistAndCancelRemovesAll) {
    testsupport::TempDir dir;
    // One existing file is enough to make the plain name S taken. The whole set then moves to a
    // numbered name, so the .alg becomes S_2.alg although no S.alg exists.
    testsupport::WriteFileBytes(dir.File("S.cl3"), "x");
    ScanWriter w(0, 1, 1, 2);
    for (int b = 0; b < 2; ++b) {
        w.Byte(0);
        w.Record(10000, 20000, 30000, 7);
    }
    const std::string scan = w.Save(dir.File("scan.raw"));
    const Imported r = Import(scan, dir.File("S"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.cl3, (std::vector<std::string>{dir.File("S_2.cl3"), dir.File("S_3.cl3")}));
    EXPECT_EQ(r.alg, (std::vector<std::string>{dir.File("S_2.alg"), dir.File("S_3.alg")}));

    // A cancel in the second block removes the first block's set too.
    testsupport::TempDir other;
    const std::string scan2 = w.Save(other.File("scan.raw"));
    platform::RecordingProgress progress;
    // The second check falls in the second block, when the first block's files are already on
    // disk.
    progress.CancelAtCheck(2);
    const Imported c = Import(scan2, other.File("S"), &progress);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.cl3.empty());
    EXPECT_EQ(other.FileNames(), std::vector<std::string>{"scan.raw"});
}

TEST(ScanImport, ShortOrUnknownFilesMakeNothing) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Only the kind is wrong here; the header itself is complete.
    ScanWriter kind3(3, 1, 1, 1);
    // The header announces 4 x 4 = 16 records and one is written, so the data ends within the
    // first line.
    ScanWriter lines_missing(0, 4, 4, 1);
    lines_missing.Byte(0);
    lines_missing.Record(1, 1, 1, 1);
    const Case cases[] = {
        {"short header", std::string(119, '\0')},
        {"kind 3", kind3.bytes},
        {"lines missing", lines_missing.bytes},
    };
    for (const Case& c : cases) {
        // A directory for each case keeps files left by one case out of the next one's listing.
        testsupport::TempDir d;
        testsupport::WriteFileBytes(d.File("in.raw"), c.bytes);
        const Imported r = Import(d.File("in.raw"), d.File("S"));
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(d.FileNames(), std::vector<std::string>{"in.raw"}) << c.name;
    }
    // The recorder starts after the loop, so the single report counted below belongs to the
    // missing file and not to the damaged ones.
    platform::RecordingPrompts prompts;
    EXPECT_FALSE(Import(dir.File("missing.raw"), dir.File("S")).ok);
    EXPECT_EQ(prompts.shown().size(), 1u);  // the standard file-error report
}

}  // namespace
