// The program file's version block as the About dialog reads it, and the file name a
// chosen file type gives.
#include "app/shell/file_version_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shell/file_type_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// A block as the build writes it, with `pairs` translations and the given values.
std::string MakeBlock(std::uint32_t signature, std::uint16_t pairs, const std::string& values) {
    std::string b = "SWVERBLK";
    auto put = [&b](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t fixed[13] = {signature,  0x10000,    0x00020003,
                                     0x00040005, 0x00060007, 0x00080009};
    const std::size_t size = 12 + 52 + 2 + 4 * size_t(pairs) + values.size();
    put(size, 4);
    for (std::uint32_t v : fixed)
        put(v, 4);
    put(pairs, 2);
    for (int i = 0; i < pairs; ++i) {
        put(0x0407, 2);
        put(0x04e4, 2);
    }
    return b + values;
}

TEST(FileVersionInfo, TheProgramFileCarriesItsBlock) {
    CFileVersionInfo info;
    ASSERT_TRUE(info.Open(CurrentProgramFile()));
    EXPECT_EQ(info.GetPath(), CurrentProgramFile());
    EXPECT_EQ(info.GetString(7), SW_VERSION_TEXT);  // ProductVersion
    EXPECT_EQ(info.GetProductVersionText(), SW_VERSION_TEXT);
    EXPECT_EQ(info.GetString(4), "Copyright (C) Kestra");  // LegalCopyRight
    EXPECT_EQ(info.GetString(6), "Kestra Scene Weaver");
    EXPECT_EQ(info.GetString(8), "");   // Comments: no value
    EXPECT_EQ(info.GetString(12), "");  // beyond the keys
    EXPECT_EQ(info.GetString(-1), "");
    EXPECT_EQ(info.GetFixedInfo().signature, kVersionSignature);
    EXPECT_EQ(info.GetLanguage(), 0x0409);

    // An independent reader of the ELF file finds the same section bytes.
    testsupport::TempDir dir;
    const std::string out = dir.path() + "/section.bin";
    const std::string command =
        "objcopy -O binary --only-section=sw_version '" + CurrentProgramFile() + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CFileVersionInfo fromObjcopy;
    ASSERT_TRUE(fromObjcopy.OpenBlock("x", testsupport::ReadFileBytes(out)));
    EXPECT_EQ(fromObjcopy.GetString(7), SW_VERSION_TEXT);

    // A later failing open discards the block.
    const std::string text = dir.path() + "/plain.txt";
    testsupport::WriteFileBytes(text, "no version block");
    EXPECT_FALSE(info.Open(text));
    EXPECT_FALSE(info.HasBlock());
    EXPECT_EQ(info.GetString(7), "");
    EXPECT_EQ(info.GetProductVersionText(), "");
    EXPECT_FALSE(info.Open(dir.path() + "/missing"));
}

TEST(FileVersionInfo, BlocksWithoutFixedRecordOrTranslationAreRefused) {
    static const char kValues[] = "\\StringFileInfo\\040704e4\\ProductName\0Site\0";
    const std::string values(kValues, sizeof kValues - 1);
    CFileVersionInfo info;
    ASSERT_TRUE(info.OpenBlock("p", MakeBlock(kVersionSignature, 1, values)));
    EXPECT_EQ(info.GetString(6), "Site");
    EXPECT_EQ(info.GetString(0), "");
    EXPECT_EQ(info.GetProductVersionText(), "6.7.8.9");
    EXPECT_FALSE(info.OpenBlock("p", MakeBlock(0x12345678, 1, values)));
    EXPECT_FALSE(info.HasBlock());
    EXPECT_FALSE(info.OpenBlock("p", MakeBlock(kVersionSignature, 0, values)));
    EXPECT_EQ(info.GetPath(), "");
    // Cut short anywhere: refused, or read up to the cut, never beyond.
    const std::string whole = MakeBlock(kVersionSignature, 1, values);
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(info.OpenBlock("p", whole.substr(0, n))) << n;
}

TEST(FileTypeName, TheTypedNameTakesTheTypesExtension) {
    struct Case {
        const char* typed;
        const char* type;
        const char* name;  // null: nothing changes
    };
    const Case cases[] = {
        {"site1.tif", "JPEG Files(*.jpg)", "site1.jpg"},
        {"site1", "TIFF Files(*.tif)", "site1.tif"},
        {"/data/job/site1.tif", "JPEG Files(*.jpg)", "site1.jpg"},  // the folder is dropped
        {"C:\\job\\site1.tif", "JPEG Files(*.jpg)", "site1.jpg"},
        {"site1.tif", "Image Files(*.tif;*.bmp)", "site1.bmp"},  // the last pattern's
        {"", "JPEG Files(*.jpg)", nullptr},
        {"/data/job/", "JPEG Files(*.jpg)", nullptr},
        {"site1.tif", "All Files(*.*)", nullptr},
        {"site1.tif", "", nullptr},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(FileNameForType(c.typed, c.type, out), c.name != nullptr) << c.typed;
        EXPECT_EQ(out, c.name ? c.name : "unchanged") << c.typed;
    }
}

}  // namespace
