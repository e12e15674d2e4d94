// Splitting Windows and Linux paths into their parts.
#include <gtest/gtest.h>

#include "calib/sheet/path_parts.h"

namespace lensfit {
namespace {

// Parts 3 and 5 expect the same text in every case here: the folder with its drive and closing
// separator.
TEST(SplitPath, GivesEachPartOfWindowsAndLinuxPaths) {
    struct Case {
        const char* path;
        const char* parts[6];  // 0 to 5
    };
    // The extension starts at the last dot after the last separator: "a.b/c.d.e" gives title "c.d"
    // and extension "e", and the dot in the folder "a.b" does not count. A closing dot gives an
    // empty extension and a leading one an empty title. With no slash, the drive's colon ends the
    // folder, as in "C:name.".
    const Case cases[] = {
        {"C:\\Calib\\Project1\\img01.jpg",
         {"img01.jpg", "img01", "jpg", "C:\\Calib\\Project1\\", "C", "C:\\Calib\\Project1\\"}},
        {"/home/kim/Calib/img01.jpg",
         {"img01.jpg", "img01", "jpg", "/home/kim/Calib/", "", "/home/kim/Calib/"}},
        {"img01", {"img01", "img01", "", "", "", ""}},
        {"a.b/c.d.e", {"c.d.e", "c.d", "e", "a.b/", "", "a.b/"}},
        {"/folder.x/name", {"name", "name", "", "/folder.x/", "", "/folder.x/"}},
        {"C:name.", {"name.", "name", "", "C:", "C", "C:"}},
        {"/a\\b/.lng", {".lng", "", "lng", "/a\\b/", "", "/a\\b/"}},
        {"/Kalibrierung/Bild-ä.tif",
         {"Bild-ä.tif", "Bild-ä", "tif", "/Kalibrierung/", "", "/Kalibrierung/"}},
        {"", {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases)
        for (int part = 0; part < 6; ++part)
            EXPECT_EQ(SplitPath(c.path, part), c.parts[part]) << c.path << " part " << part;
}

// The numbers just outside 0 to 5 on either side give empty text.
TEST(SplitPath, OtherPartNumbersGiveNothing) {
    EXPECT_EQ(SplitPath("C:\\a\\b.c", 6), "");
    EXPECT_EQ(SplitPath("C:\\a\\b.c", -1), "");
}

TEST(SplitPath, LongFoldersAreNotCut) {
    // Linux folders run far beyond the old 256-character component limit.
    const std::string folder = "/" + std::string(300, 'f') + "/" + std::string(300, 'g') + "/";
    // The folder has 1 + 300 + 1 + 300 + 1 = 603 characters, so each component alone, and not just
    // the total, is beyond 256.
    EXPECT_EQ(SplitPath(folder + "x.jpg", kPathFolder), folder);
    EXPECT_EQ(SplitPath(folder + "x.jpg", kPathNameExt), "x.jpg");
}

}  // namespace
}  // namespace lensfit
