// The stereo model's make, as opening a pair with "make" runs it, while the file layer fails
// a write, a flush, a close or a rename of the pair set's records: the records the set had
// stay byte for byte, a message names the record and the cause, and the make says it failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace stereotest;
using Op = platform::file_faults::Op;

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct PairFault {
    Op op;
    int err;
    std::vector<std::string> shown;
};

// The function of the tree that writes the set's records, as the writer scan names it.
constexpr const char* kSite = "stereo/stereo_pair.cpp:MakeStereoModel";

TEST(StereoModelWriterFaults, TheMakeKeepsTheSetsRecordsAndNamesTheRecordAndTheCause) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/model/";
    platform::CreateDirectories(folder);
    Strip strip(folder, 2);
    CModelData& model = strip.model();
    CStereoPair made;
    ASSERT_TRUE(made.OpenPair(&model, 0, true, true, false, false));
    // The set's records, whatever pair folder the make chose.
    std::string pairFolder;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory() && fs::exists(entry.path() / "L0-R0.ste"))
            pairFolder = entry.path().string() + "/";
    ASSERT_FALSE(pairFolder.empty());
    const std::vector<std::string> records = {pairFolder + "L0-R0.ste", pairFolder + "L0-R0.rel"};

    const std::vector<std::string> diskFull = {"disk full"};
    const std::vector<std::string> ioError = {"i/o error", "input/output error"};
    const std::vector<PairFault> faults = {
        {Op::Write, ENOSPC, diskFull}, {Op::Write, EIO, ioError},  {Op::Flush, EIO, ioError},
        {Op::Close, ENOSPC, diskFull}, {Op::Rename, EIO, ioError},
    };
    // The first record fails, then the second after the first was replaced.
    for (int nth : {1, 2}) {
        for (const PairFault& fault : faults) {
            const std::string what = std::string(kSite) + ", " +
                                     platform::file_faults::Describe(fault.op, nth, fault.err);
            for (const std::string& record : records)
                ASSERT_TRUE(testsupport::WriteFileBytes(record, "an earlier record\r\n"));
            platform::RecordingPrompts prompts;
            bool ok = true;
            {
                testsupport::FileFaults armed;
                armed.FailNth(fault.op, nth, fault.err, pairFolder + "L0-R0.");
                CStereoPair pair;
                EXPECT_NO_THROW(ok = pair.OpenPair(&model, 0, true, true, false, true)) << what;
            }
            EXPECT_FALSE(ok) << what << ": success after a failure";
            const std::string failed = records[static_cast<size_t>(nth - 1)];
            EXPECT_EQ(testsupport::ReadFileBytes(failed), "an earlier record\r\n") << what;
            bool named = false;
            for (const platform::PromptRequest& shown : prompts.shown()) {
                const std::string text = LowerCase(shown.text);
                named = named || (shown.text.find(failed) != std::string::npos &&
                                  std::any_of(fault.shown.begin(), fault.shown.end(),
                                              [&](const std::string& cause) {
                                                  return text.find(cause) != std::string::npos;
                                              }));
            }
            EXPECT_TRUE(named) << what << ": no message named the record and the cause"
                               << (prompts.shown().empty() ? "" : ": " + prompts.shown()[0].text);
            for (const auto& entry : fs::directory_iterator(pairFolder))
                EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
                    << what << ": " << entry.path();
        }
    }
    // Nothing failing, the make works again and the set's records are the made pair's.
    CStereoPair again;
    ASSERT_TRUE(again.OpenPair(&model, 0, true, true, false, false));
    EXPECT_NE(testsupport::ReadFileBytes(records[0]), "an earlier record\r\n");
}

}  // namespace
