/*
 * Swaps a group of new files in for their targets, undoing the swap when one fails. The caller
 * fills the path that Add returns, and Commit then takes the files in the order they were added:
 * an existing target moves to a backup, and the side file takes its place. The backups belong to
 * Commit alone, so the old files can be put back or kept only before it returns.
 */
#include "pointcloud/file_set_replacement.h"

#include "platform/base/temp.h"

namespace {

bool Rename(const std::string& from, const std::string& to,
            platform::FileException* failure = nullptr) {
    try {
        platform::File::Rename(from, to);
        return true;
    } catch (const platform::FileException& e) {
        if (failure)
            *failure = platform::FileException(e.cause(), to, e.os_error());
        return false;
    }
}
void Remove(const std::string& path) {
    try {
        platform::File::Remove(path);
    } catch (const platform::FileException&) {
    }
}

}  // namespace

const std::string& FileSetReplacement::Add(const std::string& target) {
    sides_.push_back(std::make_unique<platform::SiblingFile>(target));
    return sides_.back()->path();
}

bool FileSetReplacement::Commit(const std::string& work_folder, const std::string& prefix,
                                bool keep_old) {
    const std::size_t n = sides_.size();
    std::vector<std::unique_ptr<platform::SiblingFile>> backups(n);
    std::vector<bool> moved(n, false);
    std::vector<bool> committed(n, false);
    std::size_t i = 0;
    bool ok = true;
    for (; i < n && ok; ++i) {
        const std::string& target = sides_[i]->target();
        if (platform::PathExists(target)) {
            backups[i] = std::make_unique<platform::SiblingFile>(target);
            ok = !backups[i]->path().empty() && Rename(target, backups[i]->path(), &failure_);
            moved[i] = ok;
        }
        if (ok)
            ok = committed[i] = sides_[i]->Commit();
        // The target and the cause, for the caller's message: the cut failed without one.
        if (ok)
            continue;
        const int err = sides_[i]->error() != 0 ? sides_[i]->error() : failure_.os_error();
        failure_ =
            platform::FileException(platform::FileException::CauseFromErrno(err), target, err);
    }
    if (!ok) {
        // i has already stepped past the file that failed, so this takes that one in too: its
        // target may have been moved away before its own commit failed. If index 2 fails, i is 3
        // and files 0 to 2 are gone through.
        for (std::size_t j = 0; j < i; ++j) {
            if (moved[j]) {
                Rename(backups[j]->path(), sides_[j]->target());
            } else if (committed[j]) {
                Remove(sides_[j]->target());  // there was no file before
            }
        }
        return false;
    }
    if (keep_old) {
        for (std::size_t j = 0; j < n; ++j) {
            if (!moved[j])
                continue;
            const std::string kept = platform::GetTempFileName(work_folder, prefix, 0);
            if (kept.empty())
                continue;
            // A rename cannot cross file systems, so a copy is the second try; the backup then
            // left behind goes with its destructor.
            if (!Rename(backups[j]->path(), kept) &&
                !platform::CopyFile(backups[j]->path(), kept, false)) {
                Remove(kept);
            }
        }
    }
    return true;  // the backups' destructors remove what is left of the old files
}
