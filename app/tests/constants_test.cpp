// The program's fixed name tables (project elements, job record codes, colours, line types,
// file tags) keep each entry at the position stored files and peers count on.
#include <gtest/gtest.h>

#include <string>

#include "app/constants.h"

namespace {

using namespace constants;

TEST(Constants, TablesKeepTheirPositions) {
    EXPECT_STREQ(kProjectElementNames[0], "Project");
    EXPECT_STREQ(kProjectElementNames[21], "Textures");
    EXPECT_STREQ(kProjectElementNames[34], "Textures");
    EXPECT_STREQ(kProjectElementNames[35], "Child");
    EXPECT_STREQ(kJobRecordCodesA[1], "_t\"");
    EXPECT_STREQ(kJobRecordCodesA[42], "_r ");
    EXPECT_STREQ(kJobRecordCodesA[138], "_ l");
    EXPECT_STREQ(kJobRecordCodesB[0], "t{");
    EXPECT_STREQ(kJobRecordCodesB[42], "_ x");
    EXPECT_STREQ(kJobRecordCodesB[54], "_ x");
    EXPECT_STREQ(kColorNames[19], "MediumGray");
    EXPECT_STREQ(kLineTypes[4], "DIVIDE");
    EXPECT_STREQ(kTinFileTags[3], "TIN_3.00");
    EXPECT_STREQ(kFieldScanTags[1], "RT_FIELD_SCAN_V1");
    // All codes but one begin with an underscore and are 2 to 5 characters long.
    int without = 0;
    for (const char* c : kJobRecordCodesA) {
        std::string s = c;
        EXPECT_GE(s.size(), 2u);
        EXPECT_LE(s.size(), 5u);
        if (s[0] != '_')
            ++without;
    }
    EXPECT_EQ(without, 0);
}

}  // namespace
