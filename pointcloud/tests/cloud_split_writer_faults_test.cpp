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
    for (const char* site : sites) {
        for (const SplitFault& fault : faults) {
            const std::string what =
                std::string(site) + ", " + platform::file_faults::Describe(fault.op, 1, fault.err);
            testsupport::TempDir dir;
            testsupport::TempDir work;
            const std::string folder = dir.path() + "/";
            const std::string cl3 = folder + "S.cl3", ij = folder + "S.ij";
            std::string ix, alg;
            ASSERT_TRUE(cloudtest::WriteGridSet(cl3, ij, 300, 20, 300,
                                                [](int r, int c) { return (r + c) % 3 != 0; }));
            const std::string before = SetPrint(folder);
            platform::RecordingPrompts prompts;
            int result = 1;
            {
                testsupport::FileFaults armed;
                armed.FailNth(fault.op, 1, fault.err, folder);
                armed.Watch();
                CPtCldEx cloud;
                EXPECT_NO_THROW(
                    result = cloud.OpenAndSplitBlocks(work.path(), cl3, ij, ix, alg, true, nullptr))
                    << what;
                EXPECT_GT(armed.Calls(fault.op), 0) << what << ": the cut wrote nothing";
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
            EXPECT_TRUE(named) << what << ": no message named a file of the scan and the cause"
                               << (prompts.shown().empty() ? "" : ": " + prompts.shown()[0].text);
        }
    }
}

}  // namespace
