// Files in a temporary folder: open failures with their cause, sharing, 64-bit positions, text
// mode, buffered positions, wildcards, private temporary folders, whole-file replacement that
// keeps the old file and its permissions, copies and tree deletion that refuses the root;
// stored paths' backslashes and drive letters.
#include "platform/base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using namespace open_flags;

// The File constructor throws on a failed open, so reading a missing file ends the calling test
// with an exception. A short read fails the expectation but still returns a string of the full
// length, with zero bytes where nothing was read.
std::string ReadAll(const std::string& path) {
    File f(path, kRead);
    std::string bytes(f.GetLength(), '\0');
    EXPECT_EQ(f.Read(bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// Goes through File and not StdioFile, so no line end is changed: the bytes given are the bytes on
// disk, which the text-mode tests rely on.
void WriteAll(const std::string& path, const std::string& bytes) {
    File f(path, kWrite | kCreate);
    f.Write(bytes.data(), bytes.size());
    f.Close();
}

class FileTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one starts in an empty folder of its own,
    // removed with its contents at the end. path() ends in a slash, and "/" with a name gives the
    // joined path.
    ScopedTempFolder dir_{"filetest"};
};

TEST_F(FileTest, OpenFailuresCarryTheirCause) {
    ASSERT_FALSE(dir_.path().empty());
    // Serves two cases below: as a file standing where a folder is needed (ro.txt/a), and, once
    // its mode is 0444, as a file that may not be written.
    WriteAll(dir_ / "ro.txt", "x");
    ::chmod((dir_ / "ro.txt").c_str(), 0444);
    ::mkdir((dir_ / "sub").c_str(), 0700);
    struct Case {
        std::string path;
        unsigned flags;
        FileException::Cause cause;
    };
    // A missing file and a missing parent folder both count as NotFound, while a plain file used
    // as a folder is BadPath. The system's open accepts a folder for reading, so the AccessDenied
    // for "sub" has to come from File itself.
    std::vector<Case> cases = {
        {dir_ / "missing.bin", kRead, FileException::Cause::NotFound},
        {dir_ / "nofolder/a.bin", kWrite | kCreate, FileException::Cause::NotFound},
        {dir_ / "ro.txt/a", kRead, FileException::Cause::BadPath},
        {dir_ / "sub", kRead, FileException::Cause::AccessDenied},
        {"", kRead, FileException::Cause::NotFound},
    };
    // Root passes over permission bits, so for root the 0444 file would open for writing and this
    // case would fail.
    if (::geteuid() != 0)
        cases.push_back({dir_ / "ro.txt", kWrite, FileException::Cause::AccessDenied});
    for (const auto& c : cases) {
        File f;
        // Starts as None, so a matching cause proves that Open filled it in and that nothing
        // carried over from the case before.
        FileException e(FileException::Cause::None, {});
        EXPECT_FALSE(f.Open(c.path, c.flags, &e)) << c.path;
        EXPECT_EQ(e.cause(), c.cause) << c.path;
        // The error carries the path exactly as the caller gave it, including the empty one.
        EXPECT_EQ(e.file_name(), c.path);
        EXPECT_FALSE(f.IsOpen());
    }
    // The constructor has nowhere to return a failure, so the same missing file that makes Open
    // return false is reported here by a throw.
    try {
        File f(dir_ / "missing.bin", kRead);
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.cause(), FileException::Cause::NotFound);
    }
}

TEST_F(FileTest, DenyWriteGivesSharingViolationWithoutTruncating) {
    std::string path = dir_ / "locked.bin";
    WriteAll(path, "keep");
    // The holder lets others read but not write. The first attempt below conflicts because it
    // wants to write, the second because exclusive use cannot be had while anyone holds the file.
    File holder(path, kReadWrite | kShareDenyWrite);
    File other;
    FileException e(FileException::Cause::None, {});
    EXPECT_FALSE(other.Open(path, kWrite | kCreate | kShareDenyWrite, &e));
    EXPECT_EQ(e.cause(), FileException::Cause::SharingViolation);
    EXPECT_FALSE(other.Open(path, kRead | kShareExclusive, &e));
    EXPECT_EQ(e.cause(), FileException::Cause::SharingViolation);
    holder.Close();
    // The refused open asked for kCreate, which empties an existing file. The four bytes survive
    // only if the sharing check comes before the truncation, so the two must not be merged into
    // one truncating open.
    EXPECT_EQ(ReadAll(path), "keep");
    // The same File object that was refused twice opens normally once the holder is gone: a failed
    // Open leaves it reusable.
    EXPECT_TRUE(other.Open(path, kRead | kShareExclusive, &e));
}

TEST_F(FileTest, SeekLengthAndSixtyFourBitPositions) {
    std::string path = dir_ / "big.bin";
    File f(path, kReadWrite | kCreate);
    // 5 * 2^30 + 3 is 5368709123. A position squeezed into 32 bits would come out as 1073741827,
    // so a narrowing anywhere in Seek, GetLength or GetPosition shows up.
    const uint64_t far = (uint64_t{5} << 30) + 3;  // past 4 GiB, sparse
    EXPECT_EQ(f.Seek(static_cast<int64_t>(far), SeekFrom::Begin), far);
    f.Write("abc", 3);
    EXPECT_EQ(f.GetLength(), far + 3);
    EXPECT_EQ(f.GetPosition(), far + 3);
    // The length is far + 3, so three bytes back from the end is where "abc" begins.
    EXPECT_EQ(f.Seek(-3, SeekFrom::End), far);
    char buf[8] = {};
    // Asking for 8 bytes with 3 left returns 3: the end of the file gives a short count, not an
    // exception.
    EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    f.SetLength(10);
    EXPECT_EQ(f.GetLength(), 10u);
    // Cutting the file to 10 bytes left the position far beyond its end, so the next read needs
    // this seek to find any data.
    EXPECT_EQ(f.SeekToBegin(), 0u);
    EXPECT_EQ(f.Read(buf, 8), 8u);
    // These bytes lie in the hole before the first write and read as zeros. buf still held "abc",
    // so the zeros must have come from the file.
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
    // A target before the start is an error, not a position clamped to 0.
    EXPECT_THROW(f.Seek(-1, SeekFrom::Begin), FileException);
    EXPECT_EQ(f.GetFileName(), "big.bin");
    EXPECT_EQ(f.GetFileTitle(), "big");
}

TEST_F(FileTest, TextModeWritesCrLfAndReadsBothLineEnds) {
    std::string path = dir_ / "report.txt";
    {
        // With kText each "\n" goes out as "\r\n", and text without a final line end gets none
        // added.
        StdioFile out(path, kWrite | kCreate | kText);
        out.WriteString("first line\n");
        out.WriteString("second\n\nlast without end");
        out.Close();
    }
    EXPECT_EQ(ReadAll(path), "first line\r\nsecond\r\n\r\nlast without end");
    // The blank line is kept as an empty string, and a final line end does not add a fifth, empty
    // line: lf.txt and lf_end.txt must give the same four.
    const std::vector<std::string> want = {"first line", "second", "", "last without end"};
    WriteAll(dir_ / "lf.txt", "first line\nsecond\n\nlast without end");
    WriteAll(dir_ / "lf_end.txt", "first line\nsecond\n\nlast without end\n");
    // The first file has CR LF ends as written above, the other two bare LF. Text mode must strip
    // either kind, so the lines come out equal.
    for (const std::string name : {"report.txt", "lf.txt", "lf_end.txt"}) {
        StdioFile in(dir_ / name, kRead | kText);
        std::vector<std::string> lines;
        std::string line;
        while (in.ReadString(line))
            lines.push_back(line);
        EXPECT_EQ(lines, want) << name;
    }
    // Binary mode keeps the CR, as byte-exact readers expect.
    StdioFile bin(path, kRead | kBinary);
    std::string line;
    ASSERT_TRUE(bin.ReadString(line));
    EXPECT_EQ(line, "first line\r");
}

TEST_F(FileTest, ReadsAFileOfSeveralBuffersWholeByLinesAndByBytes) {
    // Lines of every length up to 300 bytes across more than three 64 KiB buffers, the last
    // one short: each refill, full or short, hands out exactly the file's bytes.
    std::string text;
    std::vector<std::string> want;
    // Lengths run 0, 37, 74 ... 296, 32 and so on. 37 and 301 share no factor, so all 301 lengths
    // come up before one repeats. One round takes 45451 bytes, so the file holds over four rounds
    // and the line ends fall at varied places around the buffer edges.
    for (size_t n = 0; text.size() < 3 * 65536 + 17; n = (n + 37) % 301) {
        std::string line;
        // Each letter depends on its offset in the file. 65536 leaves 16 when divided by 26, so a
        // buffer repeated or skipped by mistake gives wrong letters and not just a wrong length.
        for (size_t i = 0; i < n; ++i)
            line.push_back(static_cast<char>('a' + (text.size() + i) % 26));
        want.push_back(line);
        text += line + "\n";
    }
    const std::string path = dir_ / "lines.txt";
    WriteAll(path, text);
    StdioFile lines(path, kRead | kBinary);
    std::vector<std::string> got;
    std::string line;
    while (lines.ReadString(line))
        got.push_back(line);
    EXPECT_EQ(got, want);
    StdioFile bytes(path, kRead | kBinary);
    std::string back;
    char c = 0;
    // One byte at a time, so the reader crosses each buffer edge exactly at the edge, which line
    // reads seldom do.
    while (bytes.Read(&c, 1) == 1)
        back.push_back(c);
    EXPECT_EQ(back, text);
    // Reads after the end and after a seek back into a consumed buffer.
    EXPECT_EQ(bytes.Read(&c, 1), 0u);
    // Two reads have already met the end. The seek must clear that state as well as move, or the
    // read below would return 0.
    bytes.Seek(-5, SeekFrom::End);
    char tail[8] = {};
    EXPECT_EQ(bytes.Read(tail, sizeof tail), 5u);
    EXPECT_EQ(std::string(tail, 5), text.substr(text.size() - 5));
}

TEST_F(FileTest, BufferedPositionFollowsReadsSeeksAndWrites) {
    std::string path = dir_ / "mixed.bin";
    WriteAll(path, "line1\nline2\nline3\n");
    StdioFile f(path, kReadWrite | kBinary);
    std::string line;
    // Takes the 6 bytes of "line1\n", although filling the buffer may have moved the descriptor to
    // the end of this 18-byte file. The position reported next is the reader's, not the
    // descriptor's.
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(f.GetPosition(), 6u);
    f.Write("LINE2", 5);  // overwrites at the logical position, not the buffer's end
    EXPECT_EQ(f.GetPosition(), 11u);
    // The write ended at 11, just before the newline of the second line, so the rest of that line
    // is empty. Bytes buffered before the write must not be handed out from a stale position.
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "");
    // 18 - 6 = 12, the start of "line3".
    f.Seek(-6, SeekFrom::End);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "line3");
    EXPECT_FALSE(f.ReadString(line));
    f.Close();
    // The length is unchanged and only the five overwritten bytes differ, so the write neither
    // inserted nor appended.
    EXPECT_EQ(ReadAll(path), "line1\nLINE2\nline3\n");
}

TEST_F(FileTest, StatusTimesAndFolders) {
    std::string path = dir_ / "stamp.bin";
    WriteAll(path, "12345");
    // A time far in the past, in seconds since 1970. The check on the copy below can then tell a
    // carried-over time from the moment of copying.
    File::SetModifiedTime(path, 1000000000);
    FileStatus st;
    ASSERT_TRUE(File::GetStatus(path, st));
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(st.modified, 1000000000);
    EXPECT_FALSE(st.is_directory);
    // A missing file is an ordinary answer for GetStatus, returned as false without a throw.
    EXPECT_FALSE(File::GetStatus(dir_ / "nope", st));

    EXPECT_TRUE(CreateDirectories(dir_ / "a/b/c"));
    EXPECT_TRUE(IsDirectory(dir_ / "a/b/c"));
    EXPECT_FALSE(CreateDirectory(dir_ / "a"));  // exists already
    // The last argument decides about an existing target: with true the first copy succeeds and
    // the second is refused, with false the third overwrites.
    EXPECT_TRUE(CopyFile(path, dir_ / "a/copy.bin", true));
    EXPECT_FALSE(CopyFile(path, dir_ / "a/copy.bin", true));
    EXPECT_TRUE(CopyFile(path, dir_ / "a/copy.bin", false));
    ASSERT_TRUE(File::GetStatus(dir_ / "a/copy.bin", st));
    // CopyFile brings the modification time along with the bytes.
    EXPECT_EQ(st.modified, 1000000000);
    File::Rename(dir_ / "a/copy.bin", dir_ / "a/moved.bin");
    EXPECT_FALSE(PathExists(dir_ / "a/copy.bin"));
    File::Remove(dir_ / "a/moved.bin");
    // Remove throws for a file that is gone, while RemoveDirectory below answers with false.
    // Callers have to handle the two differently.
    EXPECT_THROW(File::Remove(dir_ / "a/moved.bin"), FileException);
    // moved.bin is gone but b/c is still inside, which is enough for the refusal.
    EXPECT_FALSE(RemoveDirectory(dir_ / "a"));  // not empty
}

TEST(Wildcard, CaseInsensitiveMatches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A final ".*" also matches a name with no dot ("noext", "file"), yet "*." does not match
    // "file". "$" is an ordinary character, "?" takes exactly one, and "a*b*c" must reach the end
    // of the name, so "aXXbYY" fails.
    const Case cases[] = {
        {"*.*", "noext", true},         {"*", "a.b.c", true},
        {"*.cmr", "A.CMR", true},       {"*.cmr", "a.cmrx", false},
        {"*.t1$", "x.T1$", true},       {"?.pln", "a.pln", true},
        {"?.pln", "ab.pln", false},     {"img*.jpg", "IMG_01.JPG", true},
        {"img*.jpg", "pic.jpg", false}, {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},     {"*.", "file", false},
        {"file.*", "file", true},       {"Exact.Txt", "exact.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(FileTest, FindFileListsMatchesInNameOrder) {
    // Created out of order and in mixed case, so the sorted list below cannot come from the order
    // of creation.
    for (const char* name : {"b.CMR", "a.cmr", "c.cmrx", "d.txt"})
        WriteAll(dir_ / name, "z");
    CreateDirectory(dir_ / "e.cmr");
    FileFind find;
    // FindFile only starts the search. The first match becomes current with the first
    // FindNextFile, so reading a name before that call would be too early.
    ASSERT_TRUE(find.FindFile(dir_ / "*.cmr"));
    std::vector<std::string> names;
    while (find.FindNextFile()) {
        names.push_back(find.GetFileName() + (find.IsDirectory() ? "/" : ""));
        EXPECT_EQ(find.GetFilePath(), dir_.path() + find.GetFileName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.cmr", "b.CMR", "e.cmr/"}));
    // No match and a missing folder give the same false; a caller that must tell them apart has to
    // check the folder itself.
    EXPECT_FALSE(find.FindFile(dir_ / "*.none"));
    EXPECT_FALSE(find.FindFile(dir_ / "nofolder/*.*"));
}

// The folder search's own answer for links, which the model folder's save asks of every
// entry: a link to a file or to a folder is one, whatever it points to.
TEST_F(FileTest, FindFileTellsSymbolicLinksFromWhatTheyPointTo) {
    WriteAll(dir_ / "plain.txt", "p");
    ASSERT_TRUE(CreateDirectory(dir_ / "sub"));
    ASSERT_EQ(::symlink((dir_ / "plain.txt").c_str(), (dir_ / "to_file").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "sub").c_str(), (dir_ / "to_folder").c_str()), 0);
    FileFind find;
    ASSERT_TRUE(find.FindFile(dir_ / "*"));
    std::vector<std::string> seen;
    // The marks record both answers for each entry: "/" for IsDirectory, "@" for IsSymbolicLink.
    while (find.FindNextFile())
        seen.push_back(find.GetFileName() + (find.IsDirectory() ? "/" : "") +
                       (find.IsSymbolicLink() ? "@" : ""));
    // IsDirectory follows a link and IsSymbolicLink does not, so "to_folder" answers yes to both.
    // Code that walks a tree must ask about the link first or it will leave the tree. The entries
    // "." and ".." are not listed.
    EXPECT_EQ(seen, (std::vector<std::string>{"plain.txt", "sub/", "to_file@", "to_folder/@"}));
}

// A tree goes with every folder level, and a link in it goes as a link: what it points to
// outside the tree stays.
TEST_F(FileTest, DeleteFolderTreeRemovesLinksWithoutFollowingThem) {
    const std::string outside = dir_ / "outside";
    ASSERT_TRUE(CreateDirectory(outside));
    WriteAll(outside + "/kept.txt", "k");
    const std::string tree = dir_ / "tree";
    ASSERT_TRUE(CreateDirectories(tree + "/a/b"));
    WriteAll(tree + "/a/b/deep.txt", "d");
    WriteAll(tree + "/top.txt", "t");
    // One link leads to a folder and sits deep in the tree, the other leads to a file and sits at
    // the top, so both kinds are met at different levels.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/to_outside").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/kept.txt").c_str(), (tree + "/to_kept").c_str()), 0);
    // The trailing slash is accepted and the folder itself goes too, not just its contents.
    EXPECT_TRUE(DeleteFolderTree(tree + "/"));
    EXPECT_FALSE(PathExists(tree));
    EXPECT_EQ(ReadAll(outside + "/kept.txt"), "k");
}

TEST(TempFolder, PrivateAndRemovedWithContents) {
    std::string kept;
    {
        ScopedTempFolder dir("unit");
        ASSERT_FALSE(dir.path().empty());
        kept = dir.path();
        struct stat st {};
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        // No bits for group or others: nobody but the owner can list or enter the folder.
        EXPECT_EQ(st.st_mode & 077, 0u);
        // Nested content, so the removal at the end of this scope has to go down through the
        // levels; removing a single empty folder would fail.
        CreateDirectories(dir / "x/y");
        WriteAll(dir / "x/y/z.bin", "1");
        // A number other than 0 goes straight into the name, QXA + 1 + .tmp, and no file is made.
        std::string named = GetTempFileName(dir.path(), "QXA", 1);
        EXPECT_EQ(named, dir.path() + "QXA1.tmp");
        EXPECT_FALSE(PathExists(named));
        // With 0 the function finds a free name and creates the file to claim it. The prefix is
        // cut to three characters, so TINXYZ becomes TIN.
        std::string made = GetTempFileName(dir.path(), "TINXYZ", 0);
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(PathExists(made));
        EXPECT_EQ(made.rfind(dir.path() + "TIN", 0), 0u);
        // The file made above holds its name, so the same prefix must lead to another one.
        EXPECT_NE(made, GetTempFileName(dir.path(), "TIN", 0));
    }
    EXPECT_FALSE(PathExists(kept));
    std::string base = GetTempPath();
    ASSERT_FALSE(base.empty());
    // Callers append a file name directly to the result, so the slash is part of the contract.
    EXPECT_EQ(base.back(), '/');
    EXPECT_NE(base, "/tmp/");
    struct stat st {};
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Run alone in a fresh process by the test below: makes the fallback folder and a file in it.
TEST(TempFolder, DISABLED_MakeFallbackFolder) {
    // The DISABLED_ prefix keeps gtest from running this in an ordinary run; the parent test below
    // passes the flag that allows it.
    std::string base = GetTempPath();
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(tmp);
    // TMPDIR holds the parent's folder, which already ends in a slash, so the new folder's name
    // follows without another. rfind from position 0 tests for a prefix.
    ASSERT_EQ(base.rfind(std::string(tmp) + "kestra-", 0), 0u) << base;
    // The file is left behind on purpose: the folder is then not empty when the process ends, and
    // its removal has to take the contents too.
    EXPECT_FALSE(GetTempFileName(base, "QX", 0).empty());
}

// Without $XDG_RUNTIME_DIR the private folder is made under $TMPDIR; the process that made
// it takes it away when it ends, with what was left in it.
TEST(TempFolder, FallbackFolderGoesWithTheProcess) {
    ScopedTempFolder tmp("tmpdir");
    ASSERT_FALSE(tmp.path().empty());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The exec starts the program afresh, so no temporary folder already chosen in this process
    // can be reused. If it fails, _exit keeps the child from running on through the parent's
    // tests, and 127 fails the status check below.
    if (child == 0) {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ::execl("/proc/self/exe", "file_test",
                "--gtest_filter=TempFolder.DISABLED_MakeFallbackFolder",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // The folder is taken away when the child ends, so looking before the wait returns could still
    // find it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's folder remains, since the parent owns it; being empty shows that the child
    // removed all it made there.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(StoredPaths, BackslashesDriveLettersAndAbsoluteness) {
    struct Case {
        const char* path;
        const char* forward;
        bool drive;
        bool absolute;  // as written, before ForwardSlashes
    };
    // "d:photo.jpg" counts as absolute because any drive letter does. A leading backslash alone
    // does not, so "\\share" is judged relative until its slashes are turned. A digit before the
    // colon is no drive.
    const Case cases[] = {
        {"C:\\Survey\\IMG_1.jpg", "C:/Survey/IMG_1.jpg", true, true},
        {"d:photo.jpg", "d:photo.jpg", true, true},
        {"/home/a/b.jpg", "/home/a/b.jpg", false, true},
        {"\\share\\b.jpg", "/share/b.jpg", false, false},
        {"Images\\b.jpg", "Images/b.jpg", false, false},
        {"1:x", "1:x", false, false},
        {"\xE8\xA1\xA8\\a", "\xE8\xA1\xA8/a", false, false},  // "表" stays whole
        {"\xC3\xA9:a", "\xC3\xA9:a", false, false},           // a letter outside ASCII is no drive
        {"", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ForwardSlashes(c.path), c.forward) << c.path;
        EXPECT_EQ(HasDriveLetter(c.path), c.drive) << c.path;
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    }
    // Order matters for stored paths: convert the slashes first, then ask whether the path is
    // absolute. The same text gave false in the table above.
    EXPECT_TRUE(IsAbsolutePath(ForwardSlashes("\\share\\b.jpg")));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(FileTest, ReplaceFileContentsSwapsWholeFilesAndKeepsTheOldOneOnFailure) {
    const std::string path = dir_ / "camera.cmr";
    WriteAll(path, "old\r\n");
    // The last argument asks for CR LF line ends. With false, as in the next call, the bytes are
    // stored unchanged.
    ReplaceFileContents(path, "a\nb\n", true);
    EXPECT_EQ(ReadAll(path), "a\r\nb\r\n");
    ReplaceFileContents(path, "a\nb", false);
    EXPECT_EQ(ReadAll(path), "a\nb");

    // No side file can be made in a missing folder; the error names the target.
    const std::string lost = (dir_ / "missing") + "/x.txt";
    try {
        ReplaceFileContents(lost, "new", false);
        ADD_FAILURE() << "a missing folder must fail";
    } catch (const FileException& e) {
        EXPECT_EQ(e.cause(), FileException::Cause::NotFound);
        // The caller sees the path it asked for, not the name of a side file it knows nothing
        // about.
        EXPECT_EQ(e.file_name(), lost);
    }

    // The rename cannot replace a folder: the folder stays and the side file is removed.
    const std::string folder = dir_ / "folder";
    ASSERT_TRUE(CreateDirectory(folder));
    EXPECT_THROW(ReplaceFileContents(folder, "new", false), FileException);
    EXPECT_EQ(ReadAll(path), "a\nb");
    // Counting the entries is how a forgotten side file is found, since its name is not known
    // here: one left by any call above would be a third entry.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // camera.cmr and folder
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(FileTest, ReplacementFileTakesTheTargetsPlaceOnlyOnCommit) {
    const std::string path = dir_ / "drawing.dxf";
    WriteAll(path, "old");
    {
        // The inner scope makes the destructor run before the check; giving up on a replacement
        // takes no call of its own.
        ReplacementFile out;
        ASSERT_TRUE(out.Create(path));
        out.Write("half", 4);
        // Abandoned without Commit: the side file goes, the old file stays.
    }
    EXPECT_EQ(ReadAll(path), "old");
    ReplacementFile out;
    ASSERT_TRUE(out.Create(path));
    out.Write("new", 3);
    // The new bytes are in the side file until Commit, so anyone reading the target meanwhile gets
    // the complete old contents.
    EXPECT_EQ(ReadAll(path), "old");
    out.Commit();
    EXPECT_EQ(ReadAll(path), "new");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        (void)entry;
        ++entries;
    }
    // Just the target is left: the abandoned side file was deleted and the committed one became
    // the target.
    EXPECT_EQ(entries, 1);

    FileException error(FileException::Cause::None, "");
    ReplacementFile lost;
    // With an error object passed in, Create reports by returning false and filling it, where
    // ReplaceFileContents throws for the same missing folder.
    EXPECT_FALSE(lost.Create((dir_ / "missing") + "/x.dxf", &error));
    EXPECT_EQ(error.cause(), FileException::Cause::NotFound);
}

TEST_F(FileTest, CopyFileRefusesTheSameFileUnderAnySpelling) {
    const std::string path = dir_ / "scan.bin";
    WriteAll(path, "survey data");
    // A hard link is a second name for the same inode and has no path to resolve, so comparing
    // cleaned-up paths would miss it. The check has to compare the files' identities.
    ASSERT_EQ(::link(path.c_str(), (dir_ / "hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(path.c_str(), (dir_ / "soft.bin").c_str()), 0);
    const std::string spellings[] = {path, dir_ / "./scan.bin", dir_ / "hard.bin",
                                     dir_ / "soft.bin"};
    for (const std::string& to : spellings) {
        // With false the danger is greatest: opening the target for overwriting would empty the
        // source before a byte was copied. Hence the contents are read again after each attempt.
        for (bool fail_if_exists : {false, true}) {
            FileException error(FileException::Cause::None, {});
            EXPECT_FALSE(CopyFile(path, to, fail_if_exists, &error)) << to;
            EXPECT_EQ(error.cause(), FileException::Cause::AccessDenied) << to;
            EXPECT_EQ(ReadAll(path), "survey data") << to;
        }
        EXPECT_TRUE(IsSameFile(path, to)) << to;
    }
    EXPECT_FALSE(IsSameFile(path, dir_ / "missing.bin"));
    // Equal strings are not enough: names that lead to no file are not the same file.
    EXPECT_FALSE(IsSameFile("", ""));
}

TEST_F(FileTest, CopyFileFailIfExistsDecidesInTheCreatingStep) {
    // A dangling link is an existing name: an exclusive create refuses it instead of
    // writing through it to wherever it points.
    WriteAll(dir_ / "a.bin", "A");
    // The folder the link points into exists, so writing through the link would succeed and leave
    // new.bin there; the check on the pointee below can therefore really fail.
    ASSERT_TRUE(CreateDirectory(dir_ / "elsewhere"));
    const std::string pointee = dir_ / "elsewhere/new.bin";
    ASSERT_EQ(::symlink(pointee.c_str(), (dir_ / "link.bin").c_str()), 0);
    FileException error(FileException::Cause::None, {});
    EXPECT_FALSE(CopyFile(dir_ / "a.bin", dir_ / "link.bin", true, &error));
    EXPECT_EQ(error.cause(), FileException::Cause::AccessDenied);
    // The cause is a broad class, and os_error keeps the system's own number. EEXIST tells an
    // occupied name from a true lack of permission, since both appear as AccessDenied.
    EXPECT_EQ(error.os_error(), EEXIST);
    EXPECT_FALSE(PathExists(pointee));

    File exclusive;
    // kCreateNew turns kCreate from "empty what is there" into "refuse what is there", so a.bin
    // keeps its byte.
    EXPECT_FALSE(exclusive.Open(dir_ / "a.bin", kWrite | kCreate | kCreateNew, &error));
    EXPECT_EQ(error.os_error(), EEXIST);
    EXPECT_EQ(ReadAll(dir_ / "a.bin"), "A");
    EXPECT_TRUE(exclusive.Open(dir_ / "b.bin", kWrite | kCreate | kCreateNew, &error));
}

TEST_F(FileTest, ReplaceFileContentsKeepsTheOldFilesPermissions) {
    const std::string path = dir_ / "private.ini";
    WriteAll(path, "secret=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ReplaceFileContents(path, "secret=2\n", false);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement is a new file under the old name, so the mode has to be carried over. Under
    // the common umask of 022 a plain new file would be 0644 and open this one to all readers.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadAll(path), "secret=2\n");

    // A new file gets what the umask gives any new file.
    const mode_t mask = ::umask(022);
    ReplaceFileContents(dir_ / "new.ini", "x", false);
    ::umask(mask);
    ASSERT_EQ(::stat((dir_ / "new.ini").c_str(), &st), 0);
    // 0666 with the bits of 022 removed is 0644. The umask belongs to the whole process, so the
    // test puts the old one back right after the call.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FileTest, StdioFileReadRefillsItsBufferInsteadOfReadingByteByByte) {
    std::string bytes;
    // 200000 bytes are three buffers of 64 KiB and 3392 more, so reading to the end needs several
    // refills and a short last one.
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    const std::string path = dir_ / "lines.txt";
    WriteAll(path, bytes);

    StdioFile empty(path, kRead | kBinary);
    EXPECT_EQ(empty.Read(nullptr, 0), 0u);  // nothing buffered yet: no copy from null

    StdioFile f(path, kRead | kBinary);
    char c = 0;
    ASSERT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'a');
    // One system call filled the buffer: the descriptor stands far beyond the byte read.
    EXPECT_GT(::lseek(f.Handle(), 0, SEEK_CUR), 4096);
    // The caller's position counts the bytes handed out, one so far, whatever the descriptor has
    // run ahead to.
    EXPECT_EQ(f.GetPosition(), 1u);
    std::string back(1, c);
    while (f.Read(&c, 1) == 1)
        back += c;
    EXPECT_EQ(back, bytes);

    // Mixed sizes, a read larger than the buffer, and a seek between reads.
    f.SeekToBegin();
    std::string head(10, '\0');
    ASSERT_EQ(f.Read(head.data(), head.size()), 10u);
    std::string rest(bytes.size(), '\0');
    // Ten bytes are gone, so a request for 200000 gets 199990. They come partly from the buffer
    // and partly from the file, and the joined string shows that nothing is lost or doubled at the
    // seam.
    ASSERT_EQ(f.Read(rest.data(), rest.size()), bytes.size() - 10);
    EXPECT_EQ(head + rest.substr(0, bytes.size() - 10), bytes);
    f.Seek(150000, SeekFrom::Begin);
    ASSERT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, bytes[150000]);
    // Relative to the caller's position of 150001, so the same byte is read again. Measured from
    // the descriptor, which has run ahead, it would land elsewhere.
    f.Seek(-1, SeekFrom::Current);
    ASSERT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, bytes[150000]);
}

TEST_F(FileTest, DeleteFolderTreeRefusesEmptyNamesAndTheRoot) {
    WriteAll(dir_ / "keep.txt", "k");
    // Should an empty name ever be taken as the current folder, this test's own folder is what
    // would be lost. The old folder is restored before the result is checked, so a failure does
    // not leave later tests in a folder about to vanish.
    const std::string cwd = GetCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(dir_.path()));
    const bool removed = DeleteFolderTree("");
    ASSERT_TRUE(SetCurrentDirectory(cwd));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(PathExists(dir_ / "keep.txt"));

    // "/" as the child sees it is this test's folder, so a wrong answer costs nothing.
    const auto result = testsupport::RunChrooted(dir_.path(), [] {
        // Four spellings of the root: a doubled slash, a "." step, and "..", which at the root
        // leads back to the root. Stripping trailing slashes alone would not recognise the last
        // two.
        for (const char* root : {"/", "//", "/./", "/.."}) {
            if (DeleteFolderTree(root))
                return 1;
        }
        // The verdict travels as the exit code: 1 for a deletion that claimed success, 2 for a
        // lost file, 0 when all is well.
        return PathExists("/keep.txt") ? 0 : 2;
    });
    if (!result.ran)
        GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(PathExists(dir_ / "keep.txt"));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The part of the tests below that runs under the system-call tracer: with the variable set
// it writes a file and flushes it, or ("reserve" in the second) grows and trims it with
// reserved lengths; otherwise it does nothing.
TEST(FileFlush, TracedWriteAndFlush) {
    const char* path = std::getenv("SW_FLUSH_TEST_FILE");
    // In an ordinary run the variable is unset and the test passes without touching a file.
    if (!path)
        return;
    const char* mode = std::getenv("SW_FLUSH_TEST_MODE");
    File f(path, open_flags::kWrite | open_flags::kCreate);
    f.Write("journal", 7);
    if (mode != nullptr && std::string(mode) == "reserve") {
        // Grows to 1048576 bytes, then trims to 100, still more than the 7 written, so both
        // directions are traced.
        f.SetLengthReserved(1 << 20);
        EXPECT_EQ(f.GetLength(), 1u << 20);
        f.SetLengthReserved(100);
        EXPECT_EQ(f.GetLength(), 100u);
    } else {
        f.Flush();
    }
    f.Close();
}

// The synchronising calls the traced part makes in the mode.
std::string TracedSyncCalls(const char* mode) {
    testsupport::TempDir dir;
    const std::string trace = dir.File("trace.txt");
    ::setenv("SW_FLUSH_TEST_FILE", dir.File("flushed").c_str(), 1);
    ::setenv("SW_FLUSH_TEST_MODE", mode, 1);
    // Resolved here because the link means whichever process reads it: passed on as it stands, it
    // would name strace and not this program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string output;
    const int status = testsupport::RunCapture(
        {"/usr/bin/strace", "-f", "-qq", "-e", "trace=fsync,fdatasync", "-e", "signal=none", "-o",
         trace, self, "--gtest_filter=FileFlush.TracedWriteAndFlush"},
        output);
    ::unsetenv("SW_FLUSH_TEST_FILE");
    ::unsetenv("SW_FLUSH_TEST_MODE");
    // Callers must compare with this word before searching the text. It contains no "sync(", so
    // the test for absent calls would otherwise pass without a trace.
    if (status != 0)
        return "untraced";
    return testsupport::ReadFileBytes(trace);
}

TEST(FileFlush, FlushReachesTheDisk) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "no strace to watch the system calls";
    const std::string calls = TracedSyncCalls("flush");
    if (calls == "untraced")
        GTEST_SKIP() << "strace cannot trace here";
    // fdatasync is required by name: handing the data to the system with write alone leaves no
    // such line in the trace.
    EXPECT_NE(calls.find("fdatasync("), std::string::npos) << calls;
}

// Growing or trimming a large file must not wait for all its data to reach the disk.
TEST(FileFlush, AReservedLengthChangeDoesNotSynchronise) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "no strace to watch the system calls";
    const std::string calls = TracedSyncCalls("reserve");
    if (calls == "untraced")
        GTEST_SKIP() << "strace cannot trace here";
    // "sync(" is the tail of both "fsync(" and "fdatasync(", so one search rules out either. The
    // trace covers Close as well, which must not synchronise here.
    EXPECT_EQ(calls.find("sync("), std::string::npos) << calls;
}

}  // namespace
}  // namespace platform
