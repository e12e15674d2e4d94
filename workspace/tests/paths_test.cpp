// Path and name helpers on Windows and Linux paths (CP932 trail bytes, UTF-8 names), name checks,
// field splitting, and folder operations in a sandbox: finds, copies with roll-back, deletion that
// refuses the root, collisions and names resolved without case.
#include "workspace/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/sandbox.h"
#include "workspace/folder_case.h"

namespace {

using namespace platform::open_flags;

// Each row asks for one numbered part of a path. Results that hold a folder use forward slashes
// and end in one, whichever separator the input had.
TEST(SplitPath, PartsOfWindowsAndLinuxPaths) {
    struct Case {
        std::string path;
        int part;
        std::string want;
    };
    // "表" (its CP932 trail byte is a backslash) and "Jürgen" as UTF-8.
    const std::string hyo = "\xE8\xA1\xA8";
    const std::string jurgen = "J\xC3\xBCrgen";
    // For the first path, 0 is the file name, 1 the name without extension, 2 the extension
    // without its dot, 3 the folder, 4 the drive letter, 6 the parent of that folder and 7 the
    // folder's own name. The text after the last separator counts as the file name, so
    // "C:\Data\Site 1" has "Site 1" as part 1 and "Data" as part 7. A dot in a folder name, as in
    // "a/b.c/d", gives no extension.
    const Case cases[] = {
        {"C:\\Data\\Site 1\\img01.JPG", 0, "img01.JPG"},
        {"C:\\Data\\Site 1\\img01.JPG", 1, "img01"},
        {"C:\\Data\\Site 1\\img01.JPG", 2, "JPG"},
        {"C:\\Data\\Site 1\\img01.JPG", 3, "C:/Data/Site 1/"},
        {"C:\\Data\\Site 1\\img01.JPG", 4, "C"},
        {"C:\\Data\\Site 1\\img01.JPG", 5, "C:/Data/Site 1/"},
        {"C:\\Data\\Site 1\\img01.JPG", 6, "C:/Data/"},
        {"C:\\Data\\Site 1\\img01.JPG", 7, "Site 1"},
        {"C:\\Data\\Site 1\\img01.JPG", 8, ""},
        {"C:\\a\\b\\c.txt", 6, "C:/a/"},
        {"C:\\a\\b\\c.txt", 7, "b"},
        {"C:\\x.txt", 6, ""},
        {"C:\\x.txt", 7, ""},
        {"x.txt", 3, ""},
        {"x.txt", 4, ""},
        {"name.", 2, ""},
        {"C:\\Data\\Site 1", 1, "Site 1"},
        {"C:\\Data\\Site 1", 7, "Data"},
        {"/home/u/Scan.002", 1, "Scan"},
        {"/home/u/Scan.002", 6, "/home/"},
        {"/home/u/Scan.002", 7, "u"},
        {"a/b.c/d", 2, ""},
        {"C:\\" + hyo + "\\f.bmp", 7, hyo},
        {"C:\\" + hyo + "\\f.bmp", 3, "C:/" + hyo + "/"},
        {"/home/" + jurgen + "/" + hyo + "\xE3\x83\x87.swm", 1, hyo + "\xE3\x83\x87"},
        {"/home/" + jurgen + "/" + hyo + ".swm", 3, "/home/" + jurgen + "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitPath(c.path, c.part), c.want) << c.path << " part " << c.part;
}

TEST(PathText, AbsolutePathsAndPrefixes) {
    struct Abs {
        std::string path, base;
        int result;
        std::string out;
    };
    // Result 1 means the base was put in front, 0 that the path was already absolute and is handed
    // back with its separators unchanged. A single leading backslash does not make a path
    // absolute: "\m.swm" lands under the base, while "/abs/m.swm" stays as it is.
    const Abs abs[] = {
        {"D:\\x\\m.swm", "C:\\p\\", 0, "D:\\x\\m.swm"},
        {"m\\m.swm", "C:\\p\\", 1, "C:\\p/m/m.swm"},
        {"\\m.swm", "C:\\p\\", 1, "C:\\p/m.swm"},
        {"m/m.swm", "/data/p/", 1, "/data/p/m/m.swm"},
        {"/abs/m.swm", "/data/p/", 0, "/abs/m.swm"},
    };
    for (const auto& c : abs) {
        std::string out = "untouched";
        EXPECT_EQ(MakeAbsolutePath(c.path, out, c.base), c.result) << c.path;
        EXPECT_EQ(out, c.out) << c.path;
    }
    struct Strip {
        std::string text, prefix;
        int result;
        std::string out;
    };
    // An empty text gives -1 and leaves the output alone, hence "keep". A prefix that does not
    // match gives 0 and the whole text, and a match gives 1 and the remainder. Case counts, and an
    // empty prefix matches without removing anything.
    const Strip strips[] = {
        {"", "a", -1, "keep"}, {"abc", "ab", 1, "c"},  {"abc", "AB", 0, "abc"},
        {"abc", "", 1, "abc"}, {"ab", "abc", 0, "ab"},
    };
    for (const auto& c : strips) {
        std::string out = "keep";
        EXPECT_EQ(StripPrefix(c.text, out, c.prefix), c.result) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(NameChecks, FileNamesAndLabels) {
    platform::RecordingPrompts prompts;
    struct Case {
        std::string name;
        bool ok;
        bool message;
    };
    // There are two kinds of refusal: a blank at either end is refused silently, a forbidden
    // character with a message. An empty name passes here, although IsPlainFileName below refuses
    // it.
    const Case names[] = {
        {"Model 1", true, false},
        {"", true, false},
        {" lead", false, false},
        {"trail ", false, false},
        {"end\xE3\x80\x80", false, false},  // the ideographic blank U+3000
        {"\xE3\x80\x80start", false, false},
        {"a:b", false, true},
        {"a*b", false, true},
        {"q\"", false, true},
        {"\xE8\xA1\xA8", true, false},  // "表": a backslash trail byte in CP932 only
        {"\xE8\xA1\xA8\xE3\x82\xBD\xE8\x83\xBD", true, false},  // "表ソ能"
        {"x\xE3\x80\x80y", true, false},
        {"J\xC3\xBCrgen", true, false},
        {"\xE3\x80\x80", false, false},
        {"x\xE8\x80\x80", true, false},  // ends in the last two bytes of U+3000
        // A raw CP932 "表" is no UTF-8: its 0x5C byte stands alone and is a backslash.
        {"\x95\x5C", false, true},
    };
    for (const auto& c : names) {
        // Cleared for each row, so the count below belongs to this name alone.
        prompts.Clear();
        EXPECT_EQ(CheckFileName(c.name), c.ok) << c.name;
        EXPECT_EQ(prompts.shown().size(), c.message ? 1u : 0u) << c.name;
        if (c.message) {
            EXPECT_EQ(prompts.shown()[0].text,
                      "Cannot use any of the following characters:\n\\/:*?\"");
        }
    }
    struct Label {
        std::string text;
        bool ok;
    };
    // A blank at one end is allowed, but blanks at both ends are not, and neither is a text that
    // is empty or all blanks.
    const Label labels[] = {
        {" begins", true}, {"ends ", true}, {" both ", false}, {"   ", false},
        {"", false},       {"a|b", false},  {"a<b", false},    {"plain", true},
    };
    for (const auto& c : labels)
        EXPECT_EQ(IsValidLabelText(c.text), c.ok) << c.text;
    EXPECT_TRUE(IsPlainFileName("scan.cmr"));
    // The last: UTF-8 "あ" ends in a byte that a double-byte walk takes for a lead byte.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/etc", "\xE3\x81\x82/etc"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(Fields, CommaAndSeparatorSplitting) {
    struct Case {
        std::string line;
        int count;
        int result;
        std::vector<std::string> fields;
    };
    // The second value is how many fields to return, the third how many the line supplied. "a,"
    // supplies two, since the empty text after the comma counts, and the third slot is filled with
    // an empty string. With "a,b,c" and a count of 2, the "c" is dropped.
    const Case cases[] = {
        {" a , b ,c ", 3, 3, {"a", "b", "c"}},
        {"a,b,c", 2, 2, {"a", "b"}},
        {"a,", 3, 2, {"a", "", ""}},
        {"one", 2, 1, {"one", ""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(SplitCommaFields(c.line, c.count, out), c.result) << c.line;
        EXPECT_EQ(out, c.fields) << c.line;
    }
    std::vector<std::string> kept = {"x"};
    // A line of blanks gives 0 and must leave the caller's list as it was, not clear or pad it.
    EXPECT_EQ(SplitCommaFields("  \t ", 3, kept), 0);
    EXPECT_EQ(kept, (std::vector<std::string>{"x"}));

    std::string text = " P1 ; 1.5\t2.5 ;rest";
    std::vector<std::string> out;
    // SplitFields eats its input: the two fields it takes are trimmed and removed from text, so a
    // line can be read in stages with different separators. The tab ends "1.5" here, and the next
    // call goes on at "2.5" with only the semicolon.
    SplitFields(text, out, 2, ";\t");
    EXPECT_EQ(out, (std::vector<std::string>{"P1", "1.5"}));
    EXPECT_EQ(text, "2.5 ;rest");
    // Only two fields are left for four slots, so the rest become empty strings, and the list is
    // replaced, not extended.
    SplitFields(text, out, 4, ";");
    EXPECT_EQ(out, (std::vector<std::string>{"2.5", "rest", "", ""}));
    EXPECT_EQ(text, "");
}

// Gives each test a folder of its own, with helpers that take names relative to it, so the tests
// can write, read and compare without naming the real location.
class FolderTest : public ::testing::Test {
protected:
    void Write(const std::string& rel, const std::string& bytes) {
        std::string path = dir_ / rel;
        size_t slash = path.find_last_of('/');
        // The parent folders come first, so a test can write "src/sub/d.ste" without building the
        // tree itself.
        platform::CreateDirectories(path.substr(0, slash));
        platform::File f(path, kWrite | kCreate);
        f.Write(bytes.data(), bytes.size());
    }
    std::string Read(const std::string& rel) {
        platform::File f(dir_ / rel, kRead);
        std::string s(f.GetLength(), '\0');
        f.Read(s.data(), s.size());
        return s;
    }
    // Cuts by length alone, so each path must begin with the test folder's path.
    std::vector<std::string> Rel(const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths)
            out.push_back(p.substr(dir_.path().size()));
        return out;
    }
    platform::ScopedTempFolder dir_{"paths"};
};

TEST_F(FolderTest, ExistenceAndCreation) {
    Write("Data/file.txt", "x");
    // The second argument tells whether a folder (true) or a file (false) is wanted, and something
    // of the other kind counts as missing. Runs of trailing separators of either sort are ignored,
    // yet "/" itself must still be found.
    EXPECT_TRUE(PathExists(dir_ / "Data///", true));
    EXPECT_TRUE(PathExists(dir_ / "Data\\\\\\", true));
    EXPECT_FALSE(PathExists(dir_ / "Data", false));
    EXPECT_TRUE(PathExists(dir_ / "Data/file.txt", false));
    EXPECT_FALSE(PathExists(dir_ / "Data/file.txt", true));
    EXPECT_FALSE(PathExists("", true));
    EXPECT_TRUE(PathExists("/", true));
    // Missing levels are created together, and a folder that already exists counts as success. The
    // last case fails because "file.txt" is a file and cannot hold a folder.
    EXPECT_TRUE(CreateFolderIfMissing(dir_ / "a/b/c"));
    EXPECT_TRUE(PathExists(dir_ / "a/b/c/", true));
    EXPECT_TRUE(CreateFolderIfMissing(dir_ / "a/b/c/"));
    EXPECT_FALSE(CreateFolderIfMissing(dir_ / "Data/file.txt/sub"));
}

TEST_F(FolderTest, FindFilesFiltersByExtensionAndTitle) {
    for (const char* f :
         {"cam1.cmr", "CAM1.cmr", "a.cmrx", "b.CMR", "cam1.txt", "sub/c.cmr", "sub/deep/cam1.cmr"})
        Write(f, "z");
    // A folder whose name fits the pattern must not be reported as a file.
    platform::CreateDirectories(dir_ / "folder.cmr");
    std::vector<std::string> out = {"kept"};
    FindFilesInFolder(dir_.path(), "*.cmr", out, {}, false);
    EXPECT_EQ(out.front(), "kept");  // appended, not cleared
    out.erase(out.begin());
    // The extension matches whatever its case but must match whole, so "b.CMR" is in and "a.cmrx"
    // is out. The order is by byte value, which puts capitals first.
    EXPECT_EQ(Rel(out), (std::vector<std::string>{"CAM1.cmr", "b.CMR", "cam1.cmr"}));
    out.clear();
    // The title must equal "Cam1" apart from case, and the final true makes the search go into
    // subfolders, which is how "sub/deep/cam1.cmr" is found and "sub/c.cmr" is not.
    FindFilesInFolder(dir_.path(), "*.cmr", out, "Cam1", true);
    EXPECT_EQ(Rel(out), (std::vector<std::string>{"CAM1.cmr", "cam1.cmr", "sub/deep/cam1.cmr"}));
    out.clear();
    // Five are the files directly in the folder: the two cam1 cameras, "a.cmrx", "b.CMR" and
    // "cam1.txt". The folders "sub" and "folder.cmr" are not counted.
    FindFilesInFolder(dir_.path(), "*.*", out, {}, false);
    EXPECT_EQ(out.size(), 5u);
}

TEST_F(FolderTest, CopyAndDeleteTrees) {
    Write("src/a.ste", "new a");
    Write("src/b.ste", "new b");
    Write("src/c.rel", "c");
    Write("src/sub/d.ste", "d");
    Write("dst/a.ste", "old a");
    Write("dst/x.ste", "x");
    EXPECT_TRUE(CopyFilesByExtension(dir_ / "src/", dir_ / "dst/", "ste", false));
    EXPECT_EQ(Read("dst/a.ste"), "old a");  // an existing target keeps its content
    EXPECT_EQ(Read("dst/b.ste"), "new b");
    EXPECT_FALSE(platform::PathExists(dir_ / "dst/c.rel"));
    // With true the target's files of this extension are replaced as a set: "a.ste" is overwritten
    // and "x.ste", which has no source, disappears.
    EXPECT_TRUE(CopyFilesByExtension(dir_ / "src/", dir_ / "dst/", "ste", true));
    EXPECT_EQ(Read("dst/a.ste"), "new a");
    EXPECT_FALSE(platform::PathExists(dir_ / "dst/x.ste"));
    // An empty extension selects files of every extension, and the target may be given without its
    // trailing slash.
    EXPECT_TRUE(CopyFilesByExtension(dir_ / "src/", dir_ / "dst", "", false));
    EXPECT_EQ(Read("dst/c.rel"), "c");
    // A missing target folder is a failure here, whereas CopyFolderContents below creates its
    // target.
    EXPECT_FALSE(CopyFilesByExtension(dir_ / "src/", dir_ / "missing/", "ste", false));

    EXPECT_TRUE(CopyFolderContents(dir_ / "src/", dir_ / "copy/"));
    EXPECT_EQ(Read("copy/sub/d.ste"), "d");
    EXPECT_FALSE(CopyFolderContents(dir_ / "nothing/", dir_ / "copy2/"));

    // A link inside the tree is deleted, and what it points to survives.
    Write("outside/keep.txt", "keep");
    ASSERT_EQ(::symlink((dir_ / "outside").c_str(), (dir_ / "copy/link").c_str()), 0);
    // false empties the folder but keeps it, and true further down removes the folder as well.
    DeleteFolderTree(dir_ / "copy/", false);
    EXPECT_TRUE(PathExists(dir_ / "copy/", true));
    platform::FileFind find;
    EXPECT_FALSE(find.FindFile(dir_ / "copy/*"));
    EXPECT_EQ(Read("outside/keep.txt"), "keep");
    DeleteFolderTree(dir_ / "copy", true);
    EXPECT_FALSE(platform::PathExists(dir_ / "copy"));
}

TEST_F(FolderTest, CopyFilesByExtensionRollsBackOnlyWhatItCreated) {
    Write("src/a.ste", "new a");
    Write("src/b.ste", "new b");
    Write("src/c.ste", std::string(5000, 'c'));  // too large for the limit below
    Write("dst/a.ste", "old a");
    // c fails part-way (the file-size limit stands in for a full disk); a was skipped,
    // so it is not this call's to delete.
    const auto result = testsupport::RunWithFileSizeLimit(1000, [&] {
        return CopyFilesByExtension(dir_ / "src/", dir_ / "dst/", "ste", false) ? 1 : 0;
    });
    ASSERT_TRUE(result.ran);
    // Writing past the file-size limit raises a signal that by default ends the process, so 0
    // shows that the copy lived on to return its result.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);  // the call reported the failure
    EXPECT_EQ(Read("dst/a.ste"), "old a");
    // This copy was complete, but the same call made it, so it goes together with the partial
    // "c.ste".
    EXPECT_FALSE(platform::PathExists(dir_ / "dst/b.ste"));
    EXPECT_FALSE(platform::PathExists(dir_ / "dst/c.ste"));
}

TEST_F(FolderTest, DeleteFolderTreeRefusesAnEmptyNameAndTheRoot) {
    Write("here/keep.txt", "k");
    const std::string cwd = platform::GetCurrentDirectory();
    // The working folder is moved to where a file lies, so that an empty name taken as the current
    // folder would delete "keep.txt". ASSERT stops the test if the move fails, before the
    // deletions could run in another folder.
    ASSERT_TRUE(platform::SetCurrentDirectory(dir_ / "here"));
    DeleteFolderTree("", false);
    DeleteFolderTree("", true);
    ASSERT_TRUE(platform::SetCurrentDirectory(cwd));
    EXPECT_EQ(Read("here/keep.txt"), "k");

    // "/" as the child sees it is this test's folder, so a wrong answer costs nothing.
    const auto result = testsupport::RunChrooted(dir_.path(), [] {
        // All of these lead to the root: the parent of "/" is "/" itself, and the single backslash
        // becomes "/" once separators are converted. Comparing the text with "/" alone would let
        // the others through.
        for (const char* root : {"/", "//", "\\", "/./", "/.."})
            DeleteFolderTree(root, false);
        // The child can answer only through its exit code, so 0 stands for the file having
        // survived.
        return platform::PathExists("/here/keep.txt") ? 0 : 1;
    });
    if (!result.ran)
        GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(Read("here/keep.txt"), "k");
}

TEST_F(FolderTest, ShellOperationsRenameOnCollision) {
    Write("a.txt", "A");
    Write("b.txt", "B");
    std::string source = dir_ / "a.txt";
    std::string target = dir_ / "b.txt";
    // The target string is also an output: as "b.txt" exists, the copy goes to "b (2).txt" and
    // target is changed to that name. Callers must use the changed string afterwards.
    ASSERT_TRUE(ShellFileOperation(kShellCopy, source, target));
    EXPECT_EQ(target, dir_ / "b (2).txt");
    EXPECT_EQ(Read("b (2).txt"), "A");
    EXPECT_EQ(Read("b.txt"), "B");
    // Neither "new" nor "new/folder" exists yet, so the move has to create both, and without a
    // collision target stays as given.
    target = dir_ / "new/folder/moved.txt";
    ASSERT_TRUE(ShellFileOperation(kShellMove, source, target));
    EXPECT_EQ(target, dir_ / "new/folder/moved.txt");
    EXPECT_EQ(Read("new/folder/moved.txt"), "A");
    EXPECT_FALSE(platform::PathExists(source));
    EXPECT_FALSE(ShellFileOperation(kShellCopy, source, target));  // source gone
    std::string folder = dir_ / "new";
    std::string none;
    // Deletion needs no target, and it takes the folder with everything in it.
    ASSERT_TRUE(ShellFileOperation(kShellDelete, folder, none));
    EXPECT_FALSE(platform::PathExists(folder));
}

TEST_F(FolderTest, CopyFileMessagesAndOpenRule) {
    platform::RecordingPrompts prompts;
    Write("a.bin", "1");
    Write("b.bin", "2");
    // The third argument refuses an existing target, and the fourth decides whether a failure is
    // shown, so this first refusal is silent.
    EXPECT_FALSE(CopyFileWithMessage(dir_ / "a.bin", dir_ / "b.bin", true, false));
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(CopyFileWithMessage(dir_ / "a.bin", dir_ / "b.bin", true, true));
    EXPECT_FALSE(CopyFileWithMessage(dir_ / "none.bin", dir_ / "c.bin", false, true));
    ASSERT_EQ(prompts.shown().size(), 2u);
    // The program's text, then the file and the cause.
    EXPECT_EQ(prompts.shown()[0].text.rfind("Failed copy file.\n", 0), 0u)
        << prompts.shown()[0].text;
    // The message names the file that stood in the way: the existing target in the first failure,
    // the missing source in the second.
    EXPECT_NE(prompts.shown()[0].text.find(dir_ / "b.bin"), std::string::npos)
        << prompts.shown()[0].text;
    EXPECT_NE(prompts.shown()[1].text.find(dir_ / "none.bin"), std::string::npos)
        << prompts.shown()[1].text;
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Warning);
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::OkCancel);
    EXPECT_TRUE(CopyFileWithMessage(dir_ / "a.bin", dir_ / "b.bin", false, true));
    EXPECT_EQ(Read("b.bin"), "1");

    prompts.Clear();
    platform::StdioFile f;
    // An empty name and a missing file fail without a message. Only a file that exists but cannot
    // be opened is reported, as the case of the held file below shows.
    EXPECT_FALSE(OpenFileWithRule(f, "", kRead | kText));
    EXPECT_FALSE(OpenFileWithRule(f, dir_ / "missing.txt", kRead | kText));
    EXPECT_TRUE(prompts.shown().empty());
    // Keeps "a.bin" open for exclusive use until the test ends, which is why the successful open
    // further down uses "b.bin".
    platform::File holder(dir_ / "a.bin", kRead | kShareExclusive);
    EXPECT_FALSE(OpenFileWithRule(f, dir_ / "a.bin", kRead | kShareDenyWrite));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + (dir_ / "a.bin") + "'\nCannot open file.");
    EXPECT_TRUE(OpenFileWithRule(f, dir_ / "b.bin", kRead | kText));
    platform::File g;
    EXPECT_TRUE(TryOpenFile(g, dir_ / "w.txt", kCreate | kWrite));
    EXPECT_FALSE(TryOpenFile(g, dir_ / "no/w.txt", kRead));
}

TEST_F(FolderTest, RawLinesKeepCarriageReturns) {
    Write("raw.txt", "first\r\nsecond\nlong line here\nexactly\nlast");
    platform::File f(dir_ / "raw.txt", kRead);
    // Eight bytes hold at most seven of the line, so "long line here" arrives as "long li" and "ne
    // here". "exactly" fills the buffer with its newline still unread, and that newline must not
    // turn into an empty piece.
    char buf[8];
    std::vector<std::string> lines;
    // A result of 0 ends the loop, and the last line is delivered even though no newline follows
    // it.
    while (size_t n = ReadRawLine(f, buf, sizeof buf))
        lines.push_back(std::string(buf, n));
    EXPECT_EQ(lines, (std::vector<std::string>{"first\r", "second", "long li", "ne here", "exactly",
                                               "last"}));
}

TEST_F(FolderTest, ResolvesNamesWithoutRegardToCase) {
    Write("Model/Images/IMG01.JPG", "j");
    EXPECT_EQ(ResolvePathCase(dir_ / "model\\images\\img01.jpg"), dir_ / "Model/Images/IMG01.JPG");
    EXPECT_EQ(ResolvePathCase(dir_ / "Model/Images/IMG01.JPG"), dir_ / "Model/Images/IMG01.JPG");
    // When a part has no match, the other parts are not corrected either: "model" keeps its small
    // letter although "Model" exists, and only the separator changes.
    EXPECT_EQ(ResolvePathCase(dir_ / "model\\none.jpg"), dir_ / "model/none.jpg");
}

// Of names that differ only by case the first by name is taken, and an entry that does not
// open (a link to nothing) is passed over for one that does.
TEST_F(FolderTest, ResolvesToTheFirstNameByNameThatExists) {
    // "B.CMR" sorts before "b.cmr" because capitals have lower byte values, so it is the answer
    // for each spelling asked below.
    Write("Model/b.cmr", "camera");
    Write("Model/B.CMR", "camera");
    Write("Model/d.cmr", "camera");
    // "D.cmr" sorts before "d.cmr" but leads nowhere, so the lookup has to go on to the second
    // name.
    ASSERT_EQ(::symlink((dir_ / "Model/nothing").c_str(), (dir_ / "Model/D.cmr").c_str()), 0);
    struct Case {
        const char* asked;
        const char* resolved;
    };
    for (const Case& c : {Case{"model/B.cmr", "Model/B.CMR"}, Case{"MODEL/b.Cmr", "Model/B.CMR"},
                          Case{"Model/B.cmr", "Model/B.CMR"}, Case{"Model//B.cmr", "Model/B.CMR"},
                          Case{"model/D.CMR", "Model/d.cmr"}, Case{"Model/D.CMR", "Model/d.cmr"},
                          Case{"model/e.cmr", "model/e.cmr"}, Case{"Model/e.cmr", "Model/e.cmr"}})
        EXPECT_EQ(ResolvePathCase(dir_ / c.asked), dir_ / c.resolved) << c.asked;
}

// A list of names beside its folder resolves each as ResolvePathCase would, with the folder read
// once: names of every kind, a folder written with backslashes or one that does not exist.
TEST_F(FolderTest, AFolderReadOnceResolvesItsNamesAsEachAlone) {
    Write("Model/b.cmr", "camera");
    Write("Model/B.CMR", "camera");
    Write("Model/Sub/x.cmr", "camera");
    // Pairs of which one opens, whatever the order the folder lists them in.
    for (const char* pair : {"Dd", "gG", "Hh", "kK", "Mm"}) {
        // In each pair the first letter names a real file and the second a dead link, so "Dd" has
        // the file first in name order and "gG" has the link first.
        Write("Model/" + std::string(1, pair[0]) + ".cmr", "camera");
        ASSERT_EQ(::symlink((dir_ / "Model/nothing").c_str(),
                            (dir_ / "Model/" + std::string(1, pair[1]) + ".cmr").c_str()),
                  0);
    }
    // Covers exact names, names in another case, names without a match, a folder, paths into it
    // with both separators, and the empty name.
    const char* const names[] = {"B.cmr", "b.Cmr",     "B.CMR",      "D.CMR", "d.cmr",
                                 "e.cmr", "G.CMR",     "h.cmr",      "k.cmr", "M.cmr",
                                 "sub",   "SUB/X.CMR", "sub\\x.cmr", "",      "nothing"};
    // The name is appended to the folder text as it stands, so "Model" without a separator asks
    // for "ModelB.cmr", and FolderCase must agree with ResolvePathCase there too.
    for (const char* folder : {"Model/", "model/", "Model", "Model\\", "Model//", "None/"}) {
        FolderCase names_of(dir_ / folder);
        for (const char* name : names)
            EXPECT_EQ(names_of.Resolve(name), ResolvePathCase(dir_ / folder + name))
                << folder << name;
    }
    // The loop above only shows that the two ways agree, so these fixed answers would catch both
    // being wrong alike. For "g.cmr" the dead link "G.cmr" is passed over, and "e.cmr", which
    // matches nothing, comes back as asked.
    FolderCase model(dir_ / "Model/");
    EXPECT_EQ(model.Resolve("b.CMR"), dir_ / "Model/B.CMR");
    EXPECT_EQ(model.Resolve("D.CMR"), dir_ / "Model/D.cmr");
    EXPECT_EQ(model.Resolve("g.cmr"), dir_ / "Model/g.cmr");
    EXPECT_EQ(model.Resolve("e.cmr"), dir_ / "Model/e.cmr");
}

}  // namespace
