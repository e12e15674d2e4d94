// A scan cut into tiles as its import cuts it, while the file layer fails a write, a flush,
// a close or a rename of the new set: the scan's files stay as they were, a message names a
// file of the scan and the cause, the cut says it failed and no side file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Op = platform::file_faults::Op;

std::string LowerText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string SetPrint(const std::string& folder) {
    std::string text;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        text +=
            name + " " + std::to_string(testsupport::ReadFileBytes(folder + name).size()) + " " +
            std::to_string(std::hash<std::string>()(testsupport::ReadFileBytes(folder + name))) +
            "\n";
    return text;
}

struct SplitFault {
    Op op;
    int err;
    std::vector<std::string> shown;
};

TEST(CloudSplitWriterFaults, TheScansFilesStayAndTheMessageNamesAFileAndTheCause) {
    // Both rows go through the cut: it adds the new set's files, then commits them.
    const std::vector<const char*> sites = {"pointcloud/file_set_replacement.cpp:Add",
                                            "pointcloud/file_set_replacement.cpp:Commit"};
    const std::vector<std::string> diskFull = {"disk full"};
    const std::vector<std::string> ioError = {"i/o error", "input/output error"};
    const std::vector<SplitFault> faults = {
        {Op::Write, ENOSPC, diskFull}, {Op::Write, EIO, ioError},  {Op::Flush, EIO, ioError},
        {Op::Close, ENOSPC, diskFull}, {Op::Rename, EIO, ioError},
    };
    // The scan's files, made anew for each run, with the alignment its first open writes.
    const auto makeScan = [](const std::string& folder) {
        if (!cloudtest::WriteGridSet(folder + "S.cl3", folder + "S.ij", 300, 20, 300,
                                     [](int r, int c) { return (r + c) % 3 != 0; }))
            return false;
        CPtCldEx opened;
        return opened.Open(folder + "S.cl3", folder + "S.ij", "", "", true) &&
               fs::exists(folder + "S.alg");
    };
    const auto cut = [](const std::string& folder, const std::string& work) {
        std::string ix, alg;
        CPtCldEx cloud;
        return cloud.OpenAndSplitBlocks(work, folder + "S.cl3", folder + "S.ij", ix, alg, true,
                                        nullptr);
    };
    for (const char* site : sites) {
        for (const SplitFault& fault : faults) {
            // Every call of the kind the cut makes on the scan's folder fails in turn: the
            // commit of the new set comes after the writes of its files.
            int calls = 0;
            {
                testsupport::TempDir dir;
                testsupport::TempDir work;
                const std::string folder = dir.path() + "/";
                ASSERT_TRUE(makeScan(folder));
                testsupport::FileFaults watch;
                watch.FailNth(fault.op, 0, 0, folder);
                ASSERT_EQ(cut(folder, work.path()), 1) << site;
                calls = watch.Calls(fault.op);
            }
            EXPECT_GT(calls, 0) << site << ": the cut makes no such call";
            for (int nth = 1; nth <= calls; ++nth) {
                const std::string what = std::string(site) + ", " +
                                         platform::file_faults::Describe(fault.op, nth, fault.err);
                testsupport::TempDir dir;
                testsupport::TempDir work;
                const std::string folder = dir.path() + "/";
                ASSERT_TRUE(makeScan(folder));
                const std::string before = SetPrint(folder);
                platform::RecordingPrompts prompts;
                int result = 1;
                {
                    testsupport::FileFaults armed;
                    armed.FailNth(fault.op, nth, fault.err, folder);
                    EXPECT_NO_THROW(result = cut(folder, work.path())) << what;
                }
                EXPECT_EQ(result, 0) << what << ": success after a failure";
                EXPECT_EQ(SetPrint(folder), before) << what << ": the scan's files changed";
                bool named = false;
                for (const platform::PromptRequest& shown : prompts.shown()) {
                    const std::string text = LowerText(shown.text);
                    named = named || (shown.text.find(folder + "S.") != std::string::npos &&
                                      std::any_of(fault.shown.begin(), fault.shown.end(),
                                                  [&](const std::string& cause) {
                                                      return text.find(cause) != std::string::npos;
                                                  }));
                }
                EXPECT_TRUE(named)
                    << what << ": no message named a file of the scan and the cause"
                    << (prompts.shown().empty() ? "" : ": " + prompts.shown()[0].text);
            }
        }
    }
}

}  // namespace
