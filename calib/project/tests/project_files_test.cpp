// Project paths and the image list file: entries kept inside the folder, untrusted counts, the
// code page and the new-project rules.
#include "calib/project/project_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/text.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

// Being inside takes more than a matching prefix: "/p/Project1/../etc/passwd" begins with the
// folder and is still outside. Moving keeps only the part after the last slash or backslash, and
// refuses it when it is empty, "." or "..", or holds a control character.
TEST(ProjectPaths, EntriesStayInsideTheProjectFolder) {
    struct Case {
        const char* path;
        bool inside;
        const char* moved;  // nullptr: refused
    } cases[] = {
        {"/p/Project1/IMG1.JPG", true, "/q/IMG1.JPG"},
        {"/old/place/IMG1.JPG", false, "/q/IMG1.JPG"},
        {"C:\\Calib\\Project1\\img01.jpg", false, "/q/img01.jpg"},
        {"/p/Project1/../etc/passwd", false, "/q/passwd"},
        {"/p/Project1/..", false, nullptr},
        {"/p/Project1/.", false, nullptr},
        {"/p/Project1/", false, nullptr},
        {"", false, nullptr},
        {"/p/Project1/a\x01.jpg", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiesInFolder("/p/Project1/", c.path), c.inside) << c.path;
        auto moved = MoveIntoFolder("/q/", c.path);
        EXPECT_EQ(moved.has_value(), c.moved != nullptr) << c.path;
        // The line above already reports a mismatch; this guard keeps an empty optional from being
        // dereferenced.
        if (moved && c.moved) {
            EXPECT_EQ(*moved, c.moved);
        }
    }
}

TEST(ImageListFile, ReadsCountAndTrimmedPaths) {
    // Mixes both line endings with spaces and a tab around the paths. The fourth path lies beyond
    // the count of 3 and is left out.
    ImageListContents l = ParseImageList("3\r\n /p/a.jpg \r\n/p/b.jpg\n\t/p/c.tif\n/p/extra.jpg\n");
    ASSERT_EQ(l.status, ImageListContents::kOk);
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.paths, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.tif"}));
    // A path longer than a line buffer stays whole.
    const std::string longPath = "/p/" + std::string(400, 'n') + ".jpg";
    l = ParseImageList("1\n" + longPath + "\n");
    // Stops the test here on failure, since paths[0] on an empty list would be undefined.
    ASSERT_EQ(l.status, ImageListContents::kOk);
    EXPECT_EQ(l.paths[0], longPath);
    // "%d" reads the leading number and ignores the rest of the line.
    EXPECT_EQ(ParseImageList("  2 images\na\nb").status, ImageListContents::kOk);
}

// A number too large for a 32-bit int counts as no count at all, not as too many. Zero and
// negative counts are too few, and a count of 3 with two paths is refused rather than shortened.
TEST(ImageListFile, RefusesWhatItCannotTrust) {
    struct Case {
        const char* text;
        ImageListContents::Status status;
    } cases[] = {
        {"", ImageListContents::kNoCount},
        {"images\n/p/a.jpg\n", ImageListContents::kNoCount},
        {"99999999999\n", ImageListContents::kNoCount},
        {"0\n", ImageListContents::kTooFew},
        {"-3\n", ImageListContents::kTooFew},
        {"51\n", ImageListContents::kTooMany},
        {"3\n/p/a.jpg\n/p/b.jpg\n", ImageListContents::kMissingLine},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseImageList(c.text).status, c.status) << c.text;
}

TEST(ImageListFile, WritesCountAndPathsInTheCodePage) {
    const std::vector<std::string> paths = {"/p/写真1.jpg", "/p/b.jpg"};
    const std::string bytes = FormatImageList(paths);
    // The count and each path end in a plain line feed, the last one included. Parsing the bytes
    // gives the UTF-8 paths back.
    EXPECT_EQ(bytes, "2\n" + platform::EncodeCodePage("/p/写真1.jpg") + "\n/p/b.jpg\n");
    EXPECT_EQ(ParseImageList(bytes).paths, paths);
    // The four bytes are one emoji in UTF-8, which the code page cannot hold. Formatting throws
    // instead of writing a substitute character that would name another file.
    EXPECT_THROW(FormatImageList({"/p/\xF0\x9F\x98\x80.jpg"}), platform::CodePageException);
}

// Each text goes through both checks, and 0 means accepted. The name limit is 100 characters, not
// bytes: 99 letters plus one three-byte character pass at 102 bytes. A directory may contain
// slashes, a colon or dots that a name may not. A space right after a slash gives 2167, while one
// inside a folder name is accepted.
TEST(NewProjectRules, NameAndDirectory) {
    struct Case {
        std::string text;
        unsigned name;       // CheckProjectName
        unsigned directory;  // CheckProjectDirectory
    } cases[] = {
        {"Project1", 0, 0},
        {std::string(100, 'n'), 0, 0},
        {std::string(101, 'n'), 2164, 0},
        {std::string(100, 'n') + "\xE5\x86\x99", 2164, 0},
        {std::string(99, 'n') + "\xE5\x86\x99", 0, 0},  // counted in characters
        {"C:", 2165, 0},                                // a drive letter is a directory
        {"a/b", 2165, 0},
        {"a\\b", 2165, 2166},
        {"a;b", 2165, 2166},
        {"a,b", 2165, 2166},
        {"a*b", 2165, 2166},
        {"a?b", 2165, 2166},
        {"a\"b", 2165, 2166},
        {"a<b", 2165, 2166},
        {"a>b", 2165, 2166},
        {"a|b", 2165, 2166},
        {"a\nb", 2165, 2166},
        {"..", 2165, 0},
        {".", 2165, 0},
        {"/home//calib", 2165, 2166},
        {"/home/ calib", 2165, 2167},
        {"/home/my calib/", 2165, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckProjectName(c.text), c.name) << c.text;
        EXPECT_EQ(CheckProjectDirectory(c.text), c.directory) << c.text;
    }
    // The separator is added only when the directory lacks one, and the result ends in a slash
    // either way.
    EXPECT_EQ(ProjectFolderFor("/home/calib", "P1"), "/home/calib/P1/");
    EXPECT_EQ(ProjectFolderFor("/home/calib/", "P1"), "/home/calib/P1/");
}

// The numbers 1, 2 and 4 are taken, so the gap at 3 is proposed rather than 5. A directory that
// does not exist gives the fallback name.
TEST(NewProjectRules, ProposedNameIsTheFirstFreeNumber) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("Project1"));
    std::filesystem::create_directories(dir.File("Project2"));
    std::filesystem::create_directories(dir.File("Project4"));
    EXPECT_EQ(ProposeProjectName(dir.path(), "Project%d", "New Project"), "Project3");
    EXPECT_EQ(ProposeProjectName(dir.File("missing"), "Project%d", "New Project"), "New Project");
    // A file of that name is no folder: the name is proposed (its creation then fails).
    EXPECT_EQ(ProposeProjectName(dir.path(), "Projekt", "New Project"), "Projekt");
    // Without %d there is no number to count up, so once the folder exists only the fallback name
    // is left.
    std::filesystem::create_directories(dir.File("Projekt"));
    EXPECT_EQ(ProposeProjectName(dir.path(), "Projekt", "New Project"), "New Project");
}

}  // namespace
}  // namespace lensfit
