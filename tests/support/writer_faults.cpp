/*
 * Tests a file writer against a table of injected file errors. The writer first runs undisturbed,
 * since one that fails anyway would prove nothing about the faults. Then, for each entry of the
 * table, the target files get known bytes, one failure is armed and the writer runs again. Its
 * return value, the recorded prompts, the bytes of the files and the names left in the folder are
 * then checked.
 */
#include "tests/support/writer_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace testsupport {

namespace {

using Op = platform::file_faults::Op;

// What a message says of the cause, in lower case: the framework's sentence ("A hardware I/O
// error was reported ...") or the cause's own name ("Hardware input/output error").
struct InjectedWriterFault {
    Op op;
    int err;
    // Any one of these phrases in a message is enough.
    std::vector<std::string> shown;
};

const std::vector<InjectedWriterFault>& Faults() {
    static const std::vector<std::string> diskFull = {"disk full"};
    static const std::vector<std::string> ioError = {"i/o error", "input/output error"};
    static const std::vector<InjectedWriterFault> faults = {
        {Op::Write, ENOSPC, diskFull}, {Op::Write, EIO, ioError},  {Op::Flush, EIO, ioError},
        {Op::Close, ENOSPC, diskFull}, {Op::Rename, EIO, ioError},
    };
    return faults;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// A failed ASSERT returns from this function, so a writer that fails the undisturbed run is not
// tried with faults.
void ExpectWriterKeepsOldFiles(const WriterRow& row, const std::string& out) {
    namespace fs = std::filesystem;
    const std::string earlier = "the surveyor's earlier file\r\n";
    {
        // The writer works when nothing fails.
        platform::RecordingPrompts prompts;
        // Old copies go first, so that the existence check below proves this run wrote the files.
        for (const std::string& f : row.files)
            fs::remove(out + f);
        ASSERT_TRUE(row.write(out)) << row.site;
        for (const std::string& f : row.files)
            ASSERT_TRUE(fs::exists(out + f)) << row.site << ": " << f << " was not written";
        EXPECT_TRUE(prompts.shown().empty()) << row.site << ": " << prompts.shown()[0].text;
    }
    for (const InjectedWriterFault& fault : Faults()) {
        const std::string what =
            std::string(row.site) + ", " + platform::file_faults::Describe(fault.op, 1, fault.err);
        // Written afresh for each fault, so damage done under one fault does not show up under the
        // next.
        for (const std::string& f : row.files)
            WriteFileBytes(out + f, earlier);
        platform::RecordingPrompts prompts;
        // Starts as true so that a writer that throws, and so assigns nothing, also fails the
        // check for a reported failure.
        bool written = true;
        {
            // Lives only in this block, which ends before the test reads the files back and lists
            // the folder.
            FileFaults faults;
            faults.FailNth(fault.op, 1, fault.err, out);
            EXPECT_NO_THROW(written = row.write(out)) << what;
        }
        EXPECT_FALSE(written) << what << ": success after a failure";
        for (const std::string& f : row.files)
            EXPECT_EQ(ReadFileBytes(out + f), earlier) << what << ": " << f;
        bool named = false;
        // File and cause must stand in the same message: one prompt with the path and another with
        // "disk full" do not count. The path is compared exactly, the cause in lower case.
        for (const platform::PromptRequest& shown : prompts.shown()) {
            const bool hasFile =
                std::any_of(row.files.begin(), row.files.end(), [&](const std::string& f) {
                    return shown.text.find(out + f) != std::string::npos;
                });
            const std::string text = Lower(shown.text);
            named =
                named || (hasFile && std::any_of(fault.shown.begin(), fault.shown.end(),
                                                 [&](const std::string& cause) {
                                                     return text.find(cause) != std::string::npos;
                                                 }));
        }
        EXPECT_TRUE(named) << what << ": no message named the file and the cause"
                           << (prompts.shown().empty() ? "" : ": " + prompts.shown()[0].text);
        // Collects names containing ".~", the mark of a side file, so that the failure text can
        // show the first.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename().string().find(".~") != std::string::npos)
                left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << what << ": " << (left.empty() ? "" : left.front());
    }
}

}  // namespace testsupport
