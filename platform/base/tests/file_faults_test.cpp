// The file layer under faked failures: every write, flush, close and rename of a replacement
// failing in turn keeps the old file whole, names the target and leaves no side file; a file
// system that refuses chmod still takes a save; the seam counts, fires once and resets.
#include "platform/base/file_faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/file_faults.h"

namespace platform {
namespace {

using namespace open_flags;
using Op = file_faults::Op;

// Reads a whole file and flags a short read. The check is an EXPECT because the fatal ASSERT form
// cannot be used in a function that returns a value.
std::string FaultTestRead(const std::string& path) {
    File f(path, kRead);
    std::string bytes(f.GetLength(), '\0');
    EXPECT_EQ(f.Read(bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// Sets up a known starting content. It goes through the same file layer, so the tests call it
// before arming a fault; otherwise the preparation itself could use the fault up.
void FaultTestWrite(const std::string& path, const std::string& bytes) {
    File f(path, kWrite | kCreate);
    f.Write(bytes.data(), bytes.size());
    f.Close();
}

// Lists everything in the folder, so a forgotten side file shows whatever its name. The order is
// unspecified; a caller that expects more than one entry has to sort.
std::vector<std::string> FaultTestEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The three ways the layer replaces a file, each writing several pieces.
struct FaultWriter {
    const char* name;
    // Replaces the file at the given path and throws FileException if any step fails. Returning
    // normally means success, which is how the test below judges it.
    std::function<void(const std::string&)> write;
};

const FaultWriter kFaultWriters[] = {
    {"ReplacementFile",
     [](const std::string& target) {
         ReplacementFile out;
         FileException error(FileException::Cause::None, {});
         // Create reports through its result and the error object; throwing it here makes all
         // writers fail in the same way.
         if (!out.Create(target, &error))
             throw error;
         for (int i = 0; i < 4; ++i)
             out.Write("new piece\n", 10);
         out.Flush();
         out.Commit();
     }},
    {"ReplaceFileContents",
     [](const std::string& target) { ReplaceFileContents(target, "new contents\n", true); }},
    {"StdioFile on a SiblingFile",
     [](const std::string& target) {
         // Declared before the stream, so it is destroyed after it: the stream is gone before the
         // side file is dealt with.
         SiblingFile side(target);
         StdioFile out;
         FileException error(FileException::Cause::None, {});
         if (!out.OpenSide(side, kWrite | kCreate | kText, &error))
             throw error;
         for (int i = 0; i < 3; ++i)
             out.WriteString(std::string(40000, 'n') + "\n");
         // The text has to be completely in the side file before Commit puts that file in the
         // target's place.
         out.Close();
         // Commit only returns false, so the exception is built here from the error number it
         // kept, and with the target's name, which the test compares.
         if (!side.Commit())
             throw FileException(FileException::CauseFromErrno(side.error()), target, side.error());
     }},
};

// Works in two passes for each writer: a run without faults counts the steps, then each counted
// step is made to fail by itself, once per error number. Three writes, for example, give six
// failing runs. A writer that later takes more steps is covered without a change here.
TEST(FileFaults, EveryFailingStepOfAReplacementKeepsTheOldFile) {
    ScopedTempFolder dir("faults");
    const std::string target = dir / "survey.txt";
    for (const FaultWriter& writer : kFaultWriters) {
        // How many of each step the writer takes when nothing fails.
        int steps[file_faults::kOpCount] = {};
        {
            FaultTestWrite(target, "old");
            testsupport::FileFaults watch;
            // Counting has to be switched on, as an idle seam counts nothing. The target was
            // prepared before this, so its own write and close are not in the numbers.
            watch.Watch();
            writer.write(target);
            for (Op op : {Op::Write, Op::Flush, Op::Close, Op::Rename})
                steps[static_cast<int>(op)] = watch.Calls(op);
        }
        // Without these two checks a count of zero would skip the loops below and the test would
        // pass with nothing tried. Flush and close may be zero.
        EXPECT_GE(steps[static_cast<int>(Op::Write)], 1) << writer.name;
        EXPECT_GE(steps[static_cast<int>(Op::Rename)], 1) << writer.name;
        for (Op op : {Op::Write, Op::Flush, Op::Close, Op::Rename}) {
            for (int nth = 1; nth <= steps[static_cast<int>(op)]; ++nth) {
                for (int err : {ENOSPC, EIO}) {
                    const std::string what =
                        std::string(writer.name) + ": " + file_faults::Describe(op, nth, err);
                    // Each run starts from the old content again, so one failure cannot influence
                    // the next.
                    FaultTestWrite(target, "old");
                    testsupport::FileFaults faults;
                    faults.FailNth(op, nth, err);
                    try {
                        writer.write(target);
                        ADD_FAILURE() << what << " reported success";
                    } catch (const FileException& e) {
                        // The user's file has to be named in the error, not the side file on which
                        // the step really failed.
                        EXPECT_EQ(e.file_name(), target) << what;
                        EXPECT_EQ(e.cause(), err == ENOSPC ? FileException::Cause::DiskFull
                                                           : FileException::Cause::HardIO)
                            << what;
                    }
                    // The fault is removed before the checks, which go through the file layer too.
                    faults.Reset();
                    EXPECT_EQ(FaultTestRead(target), "old") << what;
                    EXPECT_EQ(FaultTestEntries(dir.path()), std::vector<std::string>{"survey.txt"})
                        << what;
                }
            }
        }
    }
}

TEST(FileFaults, AFailedCopyKeepsTheOldTargetAndLeavesNoHalfNewOne) {
    ScopedTempFolder dir("faults");
    const std::string from = dir / "texture.jpg";
    // 3 << 20 is 3145728 bytes.
    FaultTestWrite(from, std::string(3 << 20, 'j'));  // several pieces of the copy's buffer
    for (Op op : {Op::Write, Op::Flush, Op::Close, Op::Rename}) {
        // A copy may take fewer than two of some step, and then the fault never fires. The test
        // therefore accepts success or failure, but the result returned has to agree with what is
        // in the folder.
        for (int nth : {1, 2}) {
            const std::string what = file_faults::Describe(op, nth, ENOSPC);
            const std::string old = dir / "old.jpg";
            // Absent at the start of each round, since the end of the loop removes it.
            const std::string fresh = dir / "new.jpg";
            FaultTestWrite(old, "old");
            testsupport::FileFaults faults;
            faults.FailNth(op, nth, ENOSPC, dir.path());
            FileException error(FileException::Cause::None, {});
            const bool replaced = CopyFile(from, old, false, &error);
            // Armed again because a fault fires once and the first copy may have used it.
            faults.FailNth(op, nth, ENOSPC, dir.path());
            const bool made = CopyFile(from, fresh, true, &error);
            faults.Reset();
            // The old content or the full new size; a partly copied file fails in either branch.
            if (!replaced) {
                EXPECT_EQ(FaultTestRead(old), "old") << what;
            } else {
                EXPECT_EQ(FaultTestRead(old).size(), 3u << 20) << what;
            }
            EXPECT_EQ(PathExists(fresh), made) << what;
            if (made) {
                EXPECT_EQ(FaultTestRead(fresh).size(), 3u << 20) << what;
            }
            std::vector<std::string> names = FaultTestEntries(dir.path());
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected = {"old.jpg", "texture.jpg"};
            // "new.jpg" sorts before "old.jpg", so inserting at the front keeps the list in order
            // for the comparison with the sorted names.
            if (made)
                expected.insert(expected.begin(), "new.jpg");
            EXPECT_EQ(names, expected) << what;
            ::unlink(fresh.c_str());
        }
    }
    // The first write of each copy fails: neither can succeed.
    testsupport::FileFaults faults;
    faults.FailAlways(Op::Write, EIO, dir.path());
    FileException error(FileException::Cause::None, {});
    EXPECT_FALSE(CopyFile(from, dir / "old.jpg", false, &error));
    EXPECT_EQ(error.cause(), FileException::Cause::HardIO);
    EXPECT_EQ(error.file_name(), dir / "old.jpg");
    EXPECT_FALSE(CopyFile(from, dir / "new.jpg", true, &error));
    EXPECT_FALSE(PathExists(dir / "new.jpg"));
}

TEST(FileFaults, AFileSystemWithoutChmodStillTakesAReplacement) {
    ScopedTempFolder dir("faults");
    const std::string target = dir / "camera.cmr";
    FaultTestWrite(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    {
        testsupport::FileFaults faults;
        faults.FailAlways(Op::Chmod, EPERM);
        ReplaceFileContents(target, "new", false);
        // Shows that chmod was really tried and refused; otherwise the replacement would prove
        // nothing.
        EXPECT_GE(faults.Calls(Op::Chmod), 1);
        EXPECT_EQ(FaultTestRead(target), "new");

        // The same refusal through ReplacementFile used directly.
        ReplacementFile out;
        ASSERT_TRUE(out.Create(target));
        out.Write("newer", 5);
        out.Commit();
        EXPECT_EQ(FaultTestRead(target), "newer");
    }
    // Where chmod works the permissions are kept.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ReplaceFileContents(target, "newest", false);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits with set-id and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FaultTestEntries(dir.path()), std::vector<std::string>{"camera.cmr"});
}

TEST(FileFaults, TheSeamFiresOnceCountsAndResets) {
    ScopedTempFolder dir("faults");
    const std::string a = dir / "a", b = dir / "b";
    FaultTestWrite(a, "x");
    testsupport::FileFaults faults;
    EXPECT_FALSE(file_faults::Armed());
    // With the seam off the call goes through to the real link. b is removed after each success,
    // since linking to an existing name would fail by itself.
    EXPECT_EQ(file_faults::Link(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(faults.Calls(Op::Link), 0);  // nothing counted while off
    ::unlink(b.c_str());

    // Counting starts at this point, so the second call from here fails; the link made above does
    // not count.
    faults.FailNth(Op::Link, 2, EPERM);
    EXPECT_TRUE(file_faults::Armed());
    EXPECT_EQ(file_faults::Link(a.c_str(), b.c_str()), 0);
    ::unlink(b.c_str());
    // Cleared so that the EPERM below can only come from the faked failure.
    errno = 0;
    EXPECT_EQ(file_faults::Link(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(PathExists(b));
    EXPECT_EQ(file_faults::Link(a.c_str(), b.c_str()), 0);  // only the second failed
    // The failed call counts as well as the two that succeeded.
    EXPECT_EQ(faults.Calls(Op::Link), 3);
    ::unlink(b.c_str());

    // Unlike FailNth this does not wear off, hence the two attempts. Both leave a in place for the
    // real rename further down.
    faults.FailAlways(Op::Rename, EIO);
    EXPECT_THROW(File::Rename(a, b), FileException);
    EXPECT_THROW(File::Rename(a, b), FileException);
    // Disarms the seam and clears the counts together.
    faults.Reset();
    EXPECT_FALSE(file_faults::Armed());
    EXPECT_EQ(faults.Calls(Op::Rename), 0);
    File::Rename(a, b);
    EXPECT_EQ(FaultTestRead(b), "x");
    EXPECT_EQ(file_faults::Describe(Op::Write, 3, ENOSPC), "write 3 ENOSPC");
}

}  // namespace
}  // namespace platform
