// The number scanner of the point-text imports: every field it reads must hold the bits the
// C library's sscanf stores for the same text, whichever of its two ways of converting
// (the short decimal path or the full conversion) the text takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "pointcloud/import_support.h"

namespace {

// What sscanf reads of one "%lf" or "%d" conversion: its count and value.
int ScanOneWithLibrary(const std::string& text, char kind, double& value) {
    if (kind == 'd') {
        int v = 0;
        const int got = std::sscanf(text.c_str(), "%d", &v);
        value = v;
        return got == 1 ? 1 : 0;
    }
    const int got = std::sscanf(text.c_str(), "%lf", &value);
    return got == 1 ? 1 : 0;
}

void ExpectSameAsLibrary(const std::string& text, char kind) {
    double ours = 0;
    double theirs = 0;
    const int got = ptcld_import::ScanNumbers(text, std::string_view(&kind, 1), &ours);
    ASSERT_EQ(got, ScanOneWithLibrary(text, kind, theirs)) << '"' << text << '"';
    if (got == 1 && !std::isnan(theirs)) {
        EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0)
            << '"' << text << "\" " << ours << " against " << theirs;
    }
}

TEST(PointTextNumbers, EachFieldHoldsWhatTheLibraryReads) {
    // Plain decimals, the edges of the short path (18 digits, 2^53, 22 decimals) and the
    // texts it hands on: exponents, hex, named values, a second point, bare signs.
    const char* const texts[] = {
        "0",
        "-0.000000",
        "12.345678",
        "+7.5",
        ".5",
        "5.",
        ".",
        "-",
        "+-1",
        "1.2.3",
        "1e3",
        "2.5E-2",
        "inf",
        "-nan",
        "9007199254740991",
        "9007199254740993",
        "900719925474099.3",
        "123456789012345678",
        "1234567890123456789",
        "0.1234567890123456789",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1e400",
        "-1e-400",
        "  \t 42 rest",
        "3,5",
    };
    for (const char* text : texts)
        ExpectSameAsLibrary(text, 'f');
    // Integers within int as the library reads them; beyond it the scanner clamps, where
    // the library's own result is unspecified.
    const char* const integers[] = {"0",  "-17", "+255", "2147483647", "-2147483648", "12.9", "1e3",
                                    ".5", "5.",  "-",    "x",          "  \t 42 rest"};
    for (const char* text : integers)
        ExpectSameAsLibrary(text, 'd');
    double v = 0;
    ASSERT_EQ(ptcld_import::ScanNumbers("99999999999999999999", "d", &v), 1);
    EXPECT_EQ(v, 2147483647.0);
    ASSERT_EQ(ptcld_import::ScanNumbers("-2147483649", "d", &v), 1);
    EXPECT_EQ(v, -2147483648.0);
    ASSERT_EQ(ptcld_import::ScanNumbers("9007199254740991", "d", &v), 1);
    EXPECT_EQ(v, 2147483647.0);
}

TEST(PointTextNumbers, RandomDecimalsMatchTheLibraryBitForBit) {
    std::mt19937_64 random(20261216);
    for (int k = 0; k < 200000; ++k) {
        std::string text = random() % 3 == 0 ? "-" : "";
        const int whole = int(random() % 12);
        const int fraction = int(random() % 12);
        for (int i = 0; i < whole; ++i)
            text += char('0' + random() % 10);
        if (fraction > 0 || random() % 2 == 0)
            text += '.';
        for (int i = 0; i < fraction; ++i)
            text += char('0' + random() % 10);
        ExpectSameAsLibrary(text, 'f');
        if (HasFailure())
            return;
    }
}

TEST(PointTextNumbers, ALineReadsItsSevenFieldsAndStopsAtTheFirstThatIsNoNumber) {
    double v[7] = {};
    EXPECT_EQ(ptcld_import::ScanNumbers("1.5 -2.25 3 0.5 255 0 7\r", "ffffddd", v), 7);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.25);
    EXPECT_EQ(v[2], 3.0);
    EXPECT_EQ(v[3], 0.5);
    EXPECT_EQ(v[4], 255.0);
    EXPECT_EQ(v[6], 7.0);
    EXPECT_EQ(ptcld_import::ScanNumbers("1 2 x 4", "ffff", v), 2);
    EXPECT_EQ(ptcld_import::ScanNumbers("1 2 3 4.9 5", "ffffd", v), 5);
    EXPECT_EQ(v[4], 5.0);
}

}  // namespace
