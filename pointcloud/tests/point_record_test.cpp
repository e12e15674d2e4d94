// Cloud point records: defaults, packed bytes, validity and scan records.
#include "pointcloud/point_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Checks how cloud point records hold their fields and how they turn into bytes and back. Small
// records are filled by hand, passed through the encode, decode, validity and scan conversion
// calls, and compared exactly with literal values and byte tables. The records are local to their
// test, so the tests share no state and can run in any order.
TEST(PtCldPoint, DefaultRecordAndColourWord) {
    PTCLD_POINT p;
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.intensity, 0.0f);
    EXPECT_EQ(p.R, 0x33);
    EXPECT_EQ(p.G, 0x99);
    EXPECT_EQ(p.B, 0xCC);
    EXPECT_EQ(p.GetColor(), kPtCldDefaultColor);

    // Red sits in the low byte and blue in the third, so 0x00112233 gives R 0x33, G 0x22 and B
    // 0x11.
    p.SetColor(0x00112233);
    EXPECT_EQ(p.R, 0x33);
    EXPECT_EQ(p.G, 0x22);
    EXPECT_EQ(p.B, 0x11);
    p.SetColor(0xFF0000FF);  // the high byte is not a colour
    EXPECT_EQ(p.R, 0xFF);
    EXPECT_EQ(p.G, 0x00);
    EXPECT_EQ(p.B, 0x00);
}

TEST(PtCldPoint, PackedRecordBytes) {
    PTCLD_POINT p;
    p.x = 1.0;
    p.y = -2.0;
    p.z = 0.5;
    p.intensity = 300.0f;
    std::array<unsigned char, 31> bytes{};
    // The 31 bytes are three 8-byte doubles, a 4-byte float and three colour bytes, with no
    // padding between them.
    p.EncodeTo(bytes.data(), kPtCldRecordSizeColor);
    // 1.0 = 3FF0000000000000, -2.0 = C000000000000000, 0.5 = 3FE0..., 300.0f = 43960000.
    const std::array<unsigned char, 31> expected = {
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0,    0,    0,    0,    0,   0xC0,
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0x96, 0x43, 0x33, 0x99, 0xCC};
    EXPECT_EQ(bytes, expected);

    std::array<unsigned char, 31> plain{};
    plain.fill(0xEE);
    p.EncodeTo(plain.data(), kPtCldRecordSizeNoColor);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 28, expected.begin()));
    EXPECT_EQ(plain[28], 0xEE);  // a 28-byte record writes nothing beyond its end

    PTCLD_POINT back;
    // Black replaces the default colour first; otherwise a decode that skipped the colour bytes
    // would still pass the last check below.
    back.SetColor(0);
    back.DecodeFrom(bytes.data(), kPtCldRecordSizeColor);
    EXPECT_EQ(back.x, 1.0);
    EXPECT_EQ(back.y, -2.0);
    EXPECT_EQ(back.z, 0.5);
    EXPECT_EQ(back.intensity, 300.0f);
    EXPECT_EQ(back.GetColor(), kPtCldDefaultColor);
}

TEST(PtCldPoint, IsValidCloudPoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y, z;
        float intensity;
        bool valid;
    };
    // The bound of 1e12 is itself valid on both sides of zero, and NaN fails, in the intensity
    // too. A negative intensity such as -1 does not make a point invalid.
    const Case cases[] = {
        {0, 0, 0, 0, true},       {2e12, 0, 0, 1, false},
        {0, -2e12, 0, 1, false},  {0, 0, 1e12, 1, true},
        {0, 0, -1e12, 1, true},   {nan, 0, 0, 1, false},
        {0, 0, nan, 1, false},    {0, 0, 0, std::numeric_limits<float>::quiet_NaN(), false},
        {1.5, -3, 700, -1, true},
    };
    for (const auto& c : cases) {
        PTCLD_POINT p;
        p.x = c.x;
        p.y = c.y;
        p.z = c.z;
        p.intensity = c.intensity;
        EXPECT_EQ(IsValidCloudPoint(&p), c.valid) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_FALSE(IsValidCloudPoint(nullptr));
}

TEST(PtCldPoint, ScanRecordToPoint) {
    PTCLD_POINT p;
    p.SetColor(0x010203);
    SCAN_BLOCK_INFO rec;
    rec.x = 12345;
    rec.y = -200;
    rec.z = 5;
    rec.start_intensity = 99;
    rec.return_intensity = 0;
    // A return intensity of 0 or below refuses the record and leaves x untouched; the start
    // intensity of 99 does not rescue it.
    EXPECT_FALSE(ScanRecordToPoint(rec, p));
    EXPECT_EQ(p.x, 0.0);
    rec.return_intensity = -4;
    EXPECT_FALSE(ScanRecordToPoint(rec, p));
    rec.return_intensity = 300;
    ASSERT_TRUE(ScanRecordToPoint(rec, p));
    // Scan coordinates count ten-thousandths, so 12345 becomes 1.2345. The comparison is exact, so
    // a scaling that rounds differently in the last bit fails here.
    EXPECT_EQ(p.x, 1.2345);
    EXPECT_EQ(p.y, -0.02);
    EXPECT_EQ(p.z, 0.0005);
    EXPECT_EQ(p.intensity, 300.0f);
    EXPECT_EQ(p.GetColor(), 0x010203u);
}

TEST(PtCldPoint, RawRecordAndBlockStateBytes) {
    // Five little-endian 32-bit integers: 39 30 00 00 is 0x3039 = 12345, 38 FF FF FF is -200 and
    // 2C 01 00 00 is 300.
    const unsigned char raw[20] = {0x39, 0x30, 0, 0, 0x38, 0xFF, 0xFF, 0xFF, 5, 0,
                                   0,    0,    1, 0, 0,    0,    0x2C, 1,    0, 0};
    SCAN_BLOCK_INFO rec;
    rec.DecodeFrom(raw);
    EXPECT_EQ(rec.x, 12345);
    EXPECT_EQ(rec.y, -200);
    EXPECT_EQ(rec.z, 5);
    EXPECT_EQ(rec.start_intensity, 1);
    EXPECT_EQ(rec.return_intensity, 300);
    unsigned char again[20];
    rec.EncodeTo(again);
    EXPECT_TRUE(std::equal(raw, raw + 20, again));

    PTCLD_BLOCK_STATE state;
    state.count = 0x01020304;
    unsigned char bytes[5];
    state.EncodeTo(bytes);
    const unsigned char expected[5] = {4, 3, 2, 1, 0};
    EXPECT_TRUE(std::equal(bytes, bytes + 5, expected));
    // Clearing in between proves that the decoded count comes from the bytes and not from the
    // earlier assignment.
    state.Clear();
    EXPECT_EQ(state.count, 0u);
    state.DecodeFrom(expected);
    EXPECT_EQ(state.count, 0x01020304u);
    EXPECT_EQ(state.reserved, 0);
}

}  // namespace
