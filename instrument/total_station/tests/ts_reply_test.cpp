// The command frames and the reply parsers, without a station.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "instrument/total_station/ts_link.h"

namespace {

// The reply text closed by its checksum and ETX.
std::string Close(const std::string& text) {
    // The sum is worked out here, not taken from ts_reply::Checksum, so a mistake there makes
    // these replies fail instead of agreeing with itself.
    int sum = 0;
    for (unsigned char c : text)
        sum ^= c;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", sum);
    return text + digits + '\x03';
}

TEST(CommandFrame, ChecksumAndEtx) {
    // 0x54 ^ 0x33 ^ 0x30 is 0x57, which is 87 and goes out as the three digits 087. The explicit
    // length 7 counts three characters of text, three digits and ETX.
    EXPECT_EQ(ts_reply::Frame("T30"), std::string("T30087\x03", 7));
    EXPECT_EQ(ts_reply::Checksum("T30"), 87);
    // 250 characters is the longest text accepted, and the closing adds four bytes. One character
    // more gives an empty string, not a shortened command.
    EXPECT_EQ(ts_reply::Frame(std::string(250, 'A')).size(), 254u);
    EXPECT_TRUE(ts_reply::Frame(std::string(251, 'A')).empty());
    // An empty text is still framed: the XOR over no bytes is 0, so the digits are 000.
    EXPECT_EQ(ts_reply::Frame(""), std::string("000\x03", 4));
}

TEST(ReplyNumbers, WholeFieldOnly) {
    double v = -1;
    EXPECT_TRUE(ts_reply::ParseNumber("0012345", &v));
    EXPECT_EQ(v, 12345);
    EXPECT_TRUE(ts_reply::ParseNumber("-0000123", &v));
    EXPECT_EQ(v, -123);
    // std::from_chars does not take a leading plus, so this passes through the sign step of
    // ParseNumber itself.
    EXPECT_TRUE(ts_reply::ParseNumber("+12.5", &v));
    EXPECT_EQ(v, 12.5);
    // Each entry fails in its own way: "12a" and "0x10" leave characters unread after a valid
    // number, "inf" and "nan" do not start with a digit, "--1" has a second sign, " " holds
    // nothing after the blanks, and "1e999" is beyond a double.
    for (const char* bad : {"", "12a", "inf", "nan", "0x10", "--1", " ", "1e999"})
        EXPECT_FALSE(ts_reply::ParseNumber(bad, &v)) << bad;
}

TEST(ReplyAngles, UnitsAndLetters) {
    // 4530150 / 100000 is 45.30150, read as 45 degrees 30 minutes 15.0 seconds, hence 30.25
    // minutes.
    EXPECT_NEAR(ts_reply::ConvertAngle(4530150, 'd', 0), 45.0 + 30.25 / 60.0, 1e-12);
    EXPECT_NEAR(ts_reply::ConvertAngle(9000000, 'd', 1), 100.0, 1e-12);
    // 10000000 / 100000 is 100 gon, a right angle. Asked for in gon, the same field comes back
    // without passing through degrees.
    EXPECT_NEAR(ts_reply::ConvertAngle(10000000, 'g', 0), 90.0, 1e-12);
    EXPECT_NEAR(ts_reply::ConvertAngle(10000000, 'g', 1), 100.0, 1e-12);
    // Mil fields have four decimals, not five: 16000000 / 10000 is 1600 mil, and with 6400 to the
    // circle that is 90 degrees.
    EXPECT_NEAR(ts_reply::ConvertAngle(16000000, 'm', 0), 90.0, 1e-12);
    EXPECT_NEAR(ts_reply::ConvertAngle(16000000, 'm', 2), 1600.0, 1e-12);
    // An unknown letter and an unknown unit both give exactly 0.
    EXPECT_EQ(ts_reply::ConvertAngle(16000000, 'x', 0), 0.0);
    EXPECT_EQ(ts_reply::ConvertAngle(16000000, 'd', 3), 0.0);
}

// Well-formed replies of every form, built field by field.
const std::string k33 = Close(
    "Q09000000"
    "035959590"
    "000123"
    "d"
    "ABC"
    "4");
// The columns run 0 for Q, 1-10 distance, 11 a letter, 12-19 vertical angle, 20-28 horizontal
// angle, 29 the angle letter, then four single characters: 34 in all, 38 once closed.
const std::string k38 = Close(
    "Q0000123456"
    "m"
    "08512000"
    "012330000"
    "d"
    "t"
    "4"
    "0"
    "x");
// The six x in columns 24-29 stand in a part that ParseReply40 does not read; the angle letter
// follows at 30.
const std::string k40 = Close(
    "Q09000000"
    "001234560"
    "000042"
    "xxxxxx"
    "d"
    "*"
    "159"
    "4");
// Up to column 29 the layout is that of the 38-character form; the second distance starts at 30
// and the target status moves to 40.
const std::string k60 = Close(
    "Q0000123456"
    "m"
    "08512000"
    "012330000"
    "d"
    "0000120000"
    "t"
    "12"
    "3.250"
    "0042"
    "3"
    "XYZ");

TEST(ReplyForms, EveryFormParses) {
    // The lengths come first because the parsers refuse a wrong length outright: a miscounted
    // field above would otherwise look like a parser failure.
    ASSERT_EQ(k33.size(), 33u);
    ASSERT_EQ(k38.size(), 38u);
    ASSERT_EQ(k40.size(), 40u);
    ASSERT_EQ(k60.size(), 60u);
    _RECEIVE_ITEM r;
    ASSERT_TRUE(ts_reply::ParseReply33(k33, 0, &r));
    EXPECT_DOUBLE_EQ(r.verticalAngle, 90.0);
    // 035959590 is 359.59590 packed, so 359 degrees 59 minutes 59.0 seconds.
    EXPECT_NEAR(r.horizontalAngle, 359.0 + 59.0 / 60 + 59.0 / 3600, 1e-12);
    EXPECT_EQ(r.thirdAngle, 123);
    EXPECT_EQ(r.status[0], 'A');
    EXPECT_EQ(r.battery, '4');

    // The item is cleared between forms, since a parser keeps the fields its form does not carry
    // and an old value could satisfy a later check.
    r = {};
    ASSERT_TRUE(ts_reply::ParseReply38(k38, 0, &r));
    EXPECT_DOUBLE_EQ(r.slopeDistance, 12.3456);
    EXPECT_NEAR(r.verticalAngle, 85.2, 1e-12);
    EXPECT_NEAR(r.horizontalAngle, 123.5, 1e-12);
    EXPECT_EQ(r.targetStatus, 't');
    EXPECT_EQ(r.motion, '0');

    r = {};
    // With the flag at 0 columns 18-23 are skipped, so the cleared value stays; with 1 the same
    // reply yields 42.
    ASSERT_TRUE(ts_reply::ParseReply40(k40, 0, 0, &r));
    EXPECT_EQ(r.fourthAngle, 0);
    ASSERT_TRUE(ts_reply::ParseReply40(k40, 0, 1, &r));
    EXPECT_EQ(r.fourthAngle, 42);
    EXPECT_EQ(r.targetStatus, '*');
    EXPECT_EQ(r.status[1], '5');
    EXPECT_NEAR(r.horizontalAngle, 12.0 + 34.0 / 60 + 56.0 / 3600, 1e-12);

    r = {};
    ASSERT_TRUE(ts_reply::ParseReply60(k60, 0, &r));
    EXPECT_DOUBLE_EQ(r.slopeDistance, 12.3456);
    EXPECT_DOUBLE_EQ(r.horizontalDistance, 12.0);
    EXPECT_EQ(r.count2, 12);
    // 3.25 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ(r.value5, 3.25f);
    EXPECT_EQ(r.count4, 42);
    EXPECT_EQ(r.battery, '3');
    EXPECT_EQ(r.status[2], 'Z');

    // A busy reply is four characters of text and four of closing. The other two cases change the
    // second character and the length in turn.
    EXPECT_TRUE(ts_reply::IsBusyReply(Close("Q5xx")));
    EXPECT_FALSE(ts_reply::IsBusyReply(Close("Q0xx")));
    EXPECT_FALSE(ts_reply::IsBusyReply(Close("Q5xxx")));
}

TEST(ReplyForms, RefusedWhole) {
    _RECEIVE_ITEM r;
    r.verticalAngle = -7;
    std::string badSum = k33;
    // The 33 bytes end with the digits at 29-31 and ETX at 32, so 30 is the middle digit; swapping
    // between 9 and 8 makes sure that it really changes.
    badSum[30] = badSum[30] == '9' ? '8' : '9';  // a checksum digit
    EXPECT_FALSE(ts_reply::CheckReply(badSum));
    EXPECT_FALSE(ts_reply::ParseReply33(badSum, 0, &r));
    // Characters 1 to 28 are kept and the checksum is made anew, so the leading letter alone
    // causes the refusal.
    std::string noQ = "R" + k33.substr(1, 28);
    EXPECT_FALSE(ts_reply::ParseReply33(Close(noQ), 0, &r));
    // First a reply that lost its ETX, then an intact reply of another form: the length decides
    // both.
    EXPECT_FALSE(ts_reply::ParseReply33(k33.substr(0, 32), 0, &r));
    EXPECT_FALSE(ts_reply::ParseReply33(k38, 0, &r));
    // A third angle that does not parse does not matter in the 33-character form.
    EXPECT_TRUE(ts_reply::ParseReply33(Close("Q09000000"
                                             "035959590"
                                             "xxxxxx"
                                             "d"
                                             "ABC"
                                             "4"),
                                       0, &r));
    r.verticalAngle = -7;
    // The vertical angle stops being a number at the x. Unlike the third angle it is required, so
    // the whole reply is refused.
    EXPECT_FALSE(ts_reply::ParseReply33(Close("Q0900x000"
                                              "035959590"
                                              "000123"
                                              "d"
                                              "ABC"
                                              "4"),
                                        0, &r));
    // ... but it must parse in the 40-character form when the angle flag asks for it.
    EXPECT_FALSE(ts_reply::ParseReply40(Close("Q09000000"
                                              "012345670"
                                              "00x042"
                                              "xxxxxx"
                                              "d"
                                              "*"
                                              "159"
                                              "4"),
                                        0, 1, &r));
    // Both distances 0: nothing was measured.
    EXPECT_FALSE(ts_reply::ParseReply60(Close("Q0000000000"
                                              "m"
                                              "08512000"
                                              "012330000"
                                              "d"
                                              "0000000000"
                                              "t"
                                              "12"
                                              "3.250"
                                              "0042"
                                              "3"
                                              "XYZ"),
                                        0, &r));
    // One distance suffices, the other may even be unreadable.
    EXPECT_TRUE(ts_reply::ParseReply60(Close("Q----------"
                                             "m"
                                             "08512000"
                                             "012330000"
                                             "d"
                                             "0000120000"
                                             "t"
                                             "12"
                                             "3.250"
                                             "0042"
                                             "3"
                                             "XYZ"),
                                       0, &r));
    // The unreadable first distance is written as 0, while the second, 0000120000, gives 12.0 and
    // carries the reply.
    EXPECT_EQ(r.slopeDistance, 0);
    EXPECT_FALSE(ts_reply::ParseReply60(Close("Q----------"
                                              "m"
                                              "08512000"
                                              "012330000"
                                              "d"
                                              "----------"
                                              "t"
                                              "12"
                                              "3.250"
                                              "0042"
                                              "3"
                                              "XYZ"),
                                        0, &r));
    // A 38-character reply whose distance does not parse still carries the angles.
    EXPECT_TRUE(ts_reply::ParseReply38(Close("Q----------"
                                             "m"
                                             "08512000"
                                             "012330000"
                                             "d"
                                             "t"
                                             "4"
                                             "0"
                                             "x"),
                                       0, &r));
    EXPECT_EQ(r.slopeDistance, 0);
    // Both sides go through the same conversion with the same input, so exact equality holds.
    EXPECT_EQ(r.verticalAngle, ts_reply::ConvertAngle(8512000, 'd', 0));
}

}  // namespace
