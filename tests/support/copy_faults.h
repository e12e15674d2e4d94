// A road that copies files into a project or a model, run while the file layer fails a write,
// a flush, a close or a rename (and each write in turn where it copies several files): no
// file is left half-copied under its target name, the list the road keeps names no file
// that is not there, a message names a target and the cause, and nothing raises. Tables of
// copies in several test programs share it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace testsupport {

// A copying road: the function of the tree that copies (as the writer scan names it), each
// source with its target (the target relative to the output folder), the road itself (true
// when it copied everything) and, where the road keeps a list of what it copied, the paths
// that list names afterwards.
struct CopyRow {
    const char* site;
    std::vector<std::pair<std::string, std::string>> copies;
    std::function<bool(const std::string& out)> copy;
    std::function<std::vector<std::string>()> listed = {};
    // Only files whose path holds this text are failed and counted (the output folder when
    // empty), where the road writes other files of its own there as well.
    std::string within = {};
    // False where the road shows messages of its own even when everything is copied (a data
    // set naming a pair it does not hold).
    bool quietWhenWhole = true;
};

inline std::string LowerCopyText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs the row once with nothing failing (every target is written, byte for byte its
// source), then once for each failure, the targets removed before each run. A failure the
// road never reaches (a copy onto a new name makes no rename) is left out; the counts of the
// clean run decide, and every write of the road is failed in turn.
inline void ExpectCopyLeavesNoPartialFile(const CopyRow& row, const std::string& out) {
    namespace fs = std::filesystem;
    using Op = platform::file_faults::Op;
    const std::string within = row.within.empty() ? out : row.within;
    auto clear = [&] {
        for (const auto& c : row.copies)
            fs::remove(out + c.second);
    };
    int calls[platform::file_faults::kOpCount] = {};
    {
        platform::RecordingPrompts prompts;
        clear();
        bool copied = false;
        {
            // Counted, not failed: only calls on files in the output folder.
            FileFaults watch;
            for (int op = 0; op < platform::file_faults::kOpCount; ++op)
                watch.FailAlways(static_cast<Op>(op), 0, within);
            copied = row.copy(out);
            for (int op = 0; op < platform::file_faults::kOpCount; ++op)
                calls[op] = watch.Calls(static_cast<Op>(op));
        }
        ASSERT_TRUE(copied) << row.site;
        for (const auto& c : row.copies)
            ASSERT_EQ(ReadFileBytes(out + c.second), ReadFileBytes(c.first))
                << row.site << ": " << c.second << " was not copied";
        // Questions the road asks are answered with their first button; no message is shown.
        for (const platform::PromptRequest& shown : prompts.shown()) {
            if (row.quietWhenWhole) {
                EXPECT_NE(shown.buttons, platform::PromptButtons::Ok)
                    << row.site << ": " << shown.text;
            }
        }
    }
    struct Fault {
        Op op;
        int nth;
        int err;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> diskFull = {"disk full"};
    const std::vector<std::string> ioError = {"i/o error", "input/output error"};
    std::vector<Fault> faults;
    for (int n = 1; n <= calls[int(Op::Write)]; ++n) {
        faults.push_back({Op::Write, n, ENOSPC, diskFull});
        faults.push_back({Op::Write, n, EIO, ioError});
    }
    if (calls[int(Op::Flush)] > 0)
        faults.push_back({Op::Flush, 1, EIO, ioError});
    if (calls[int(Op::Close)] > 0)
        faults.push_back({Op::Close, 1, ENOSPC, diskFull});
    if (calls[int(Op::Rename)] > 0)
        faults.push_back({Op::Rename, 1, EIO, ioError});
    EXPECT_GT(calls[int(Op::Write)], 0) << row.site << ": the copy wrote nothing the seam saw";
    for (const Fault& fault : faults) {
        const std::string what = std::string(row.site) + ", " +
                                 platform::file_faults::Describe(fault.op, fault.nth, fault.err);
        clear();
        platform::RecordingPrompts prompts;
        bool copied = true;
        {
            FileFaults injected;
            injected.FailNth(fault.op, fault.nth, fault.err, within);
            EXPECT_NO_THROW(copied = row.copy(out)) << what;
        }
        EXPECT_FALSE(copied) << what << ": success after a failure";
        // A target is there whole or not at all.
        for (const auto& c : row.copies) {
            if (fs::exists(out + c.second)) {
                EXPECT_EQ(ReadFileBytes(out + c.second), ReadFileBytes(c.first))
                    << what << ": " << c.second << " is a partial copy";
            }
        }
        if (row.listed) {
            for (const std::string& path : row.listed())
                EXPECT_TRUE(fs::exists(path)) << what << ": the list names " << path;
        }
        bool named = false;
        for (const platform::PromptRequest& shown : prompts.shown()) {
            const bool hasFile =
                std::any_of(row.copies.begin(), row.copies.end(), [&](const auto& c) {
                    return shown.text.find(out + c.second) != std::string::npos;
                });
            const std::string text = LowerCopyText(shown.text);
            named =
                named || (hasFile && std::any_of(fault.shown.begin(), fault.shown.end(),
                                                 [&](const std::string& cause) {
                                                     return text.find(cause) != std::string::npos;
                                                 }));
        }
        std::string said;
        for (const platform::PromptRequest& shown : prompts.shown())
            said += "\n  " + shown.text;
        EXPECT_TRUE(named) << what << ": no message named the file and the cause" << said;
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.path().filename().string().find(".~") != std::string::npos)
                left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << what << ": " << (left.empty() ? "" : left.front());
    }
}

}  // namespace testsupport
