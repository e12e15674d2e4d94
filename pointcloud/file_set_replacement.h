// New files of a cloud's file set written beside the files they replace, put in their
// places together: each old file first moves to a backup name beside it, so a failure
// part-way puts every old file back and the set stays as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/file.h"

class FileSetReplacement {
public:
    // A new side file beside the target (removed again unless committed); "" when none
    // could be made.
    const std::string& Add(const std::string& target);

    // Puts every side file in its target's place, in the order they were added; false,
    // with every target as it was, when one of them cannot be put there. Afterwards the
    // old files are removed, or with keep_old moved to temporary names (prefix) in the
    // work folder; a failure to keep one is ignored.
    bool Commit(const std::string& work_folder, const std::string& prefix, bool keep_old);
    // After a failed Commit, the target that could not be replaced and the cause.
    const platform::FileException& failure() const { return failure_; }

private:
    std::vector<std::unique_ptr<platform::SiblingFile>> sides_;
    platform::FileException failure_{platform::FileException::Cause::None, {}};
};
