// The .cl3 header: default bytes, versions and the colour flag, fields at their offsets.
#include "pointcloud/cl3_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the header by encoding it and comparing bytes at fixed offsets, then decoding it back.
// StampDateTime gets a fixed time from Moment, which converts to the tm convention of years since
// 1900 and months from 0, so the expected bytes do not depend on the clock. The colour flag
// matters beyond its own byte, since RecordSize follows it.
std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string Bytes(const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

TEST(Cl3Header, DefaultHeaderBytes) {
    CL3_HEADER h;
    h.StampDateTime(Moment(2009, 3, 7, 8, 5, 9));
    const auto b = h.Encode();
    ASSERT_EQ(b.size(), 115u);
    EXPECT_EQ(Bytes(b.data(), 32), std::string("CL3_0.7") + std::string(25, '\0'));
    EXPECT_EQ(Bytes(b.data() + 32, 12), std::string("VSR2000") + std::string(5, '\0'));
    EXPECT_EQ(Bytes(b.data() + 44, 8), "1.001.00");
    EXPECT_EQ(Bytes(b.data() + 52, 12), std::string("000001") + std::string(6, '\0'));
    EXPECT_EQ(Bytes(b.data() + 64, 14), "20090307080509");
    EXPECT_EQ(Bytes(b.data() + 78, 36), std::string(36, '\0'));  // floats and block count
    EXPECT_EQ(b[114], 1);
    EXPECT_EQ(h.RecordSize(), 31u);
}

TEST(Cl3Header, InitV04KeepsTheColourFlagAndV07SetsIt) {
    CL3_HEADER h;
    h.color = 0;
    h.block_count = 9;
    h.params[3] = 1.5f;
    // Clears the block count and parameters but leaves colour at 0, hence 28-byte records; InitV07
    // below turns the flag on again.
    h.InitV04();
    EXPECT_EQ(h.GetVersion(), "CL3_0.4");
    EXPECT_EQ(h.color, 0);
    EXPECT_EQ(h.block_count, 0);
    EXPECT_EQ(h.params[3], 0.0f);
    EXPECT_EQ(h.RecordSize(), 28u);
    h.InitV07();
    EXPECT_EQ(h.GetVersion(), "CL3_0.7");
    EXPECT_EQ(h.color, 1);
}

TEST(Cl3Header, FieldsRoundTripAtTheirOffsets) {
    CL3_HEADER h;
    h.StampDateTime(Moment(1999, 12, 31, 23, 59, 58));
    std::memcpy(h.model, "ABCDEFGHIJKL", 12);  // a full field has no terminator
    std::memcpy(h.version1, "2.10", 4);
    for (int i = 0; i < 8; ++i)
        h.params[i] = 0.25f * static_cast<float>(i);
    // Four different bytes make the order visible: the lowest, 4, comes first at 110 and the
    // highest, 1, last at 113.
    h.block_count = 0x01020304;
    h.color = 0;
    const auto b = h.Encode();
    EXPECT_EQ(Bytes(b.data() + 32, 12), "ABCDEFGHIJKL");
    EXPECT_EQ(Bytes(b.data() + 44, 4), "2.10");
    EXPECT_EQ(Bytes(b.data() + 64, 14), "19991231235958");
    float f2 = 0;
    // params[2] sits two floats into the block at 78 and holds 0.25 x 2.
    std::memcpy(&f2, b.data() + 78 + 8, 4);
    EXPECT_EQ(f2, 0.5f);
    EXPECT_EQ(b[110], 4);
    EXPECT_EQ(b[113], 1);
    EXPECT_EQ(b[114], 0);

    CL3_HEADER back;
    back.Decode(b.data());
    // Comparing whole encodings covers the fields that are not checked one by one.
    EXPECT_EQ(back.Encode(), b);
    EXPECT_EQ(back.block_count, 0x01020304);
    EXPECT_EQ(back.params[7], 1.75f);
}

TEST(Cl3Header, VersionTextIsCutToItsField) {
    CL3_HEADER h;
    h.SetVersion(std::string(40, 'V'));
    // All 32 bytes are in use, so GetVersion must stop at the field's end without a terminator.
    EXPECT_EQ(h.GetVersion(), std::string(32, 'V'));
    h.SetVersion("CL3_0.4");
    // Nothing of the longer text before it may remain behind the shorter one.
    EXPECT_EQ(h.GetVersion(), "CL3_0.4");
}

}  // namespace
