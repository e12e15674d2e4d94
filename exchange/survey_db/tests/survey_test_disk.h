// A disk for the survey database tests that counts every change it makes and can stop the
// program, as a crash would, at any one of them, or fail that one change and go on, as a
// full disk would; it also records the reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "exchange/survey_db/survey_file.h"
#include "platform/base/file.h"

// Thrown where the program stops; no handler of the program catches it.
struct SimulatedCrash {};

class CrashingDisk : public CSDBDisk {
public:
    // The change (1 = the first) at which the program stops; 0 never. With torn, a write that
    // is stopped puts the first half of its bytes on the disk.
    void CrashAt(long step, bool torn = false) {
        crashAt_ = step;
        torn_ = torn;
        fails_ = false;
        steps_ = 0;
        crashed_ = false;
    }
    // The change at which the disk is full: a write puts the first half of its bytes on the
    // disk and raises a disk-full FileException; every other change goes ahead.
    void FailAt(long step) {
        CrashAt(step, true);
        fails_ = true;
    }
    long steps() const { return steps_; }
    // True when the crash or the failure happened.
    bool crashed() const { return crashed_; }
    std::vector<size_t> reads;

    std::unique_ptr<platform::File> NewFile() override { return std::make_unique<File>(this); }
    void Rename(const std::string& from, const std::string& to) override {
        Step();
        CSDBDisk::Rename(from, to);
    }
    void Remove(const std::string& path) override {
        Step();
        CSDBDisk::Remove(path);
    }

    // True when the change may go ahead; throws at the crash step.
    bool Step(bool* tear = nullptr) {
        if (crashed_ && !fails_)
            throw SimulatedCrash();
        ++steps_;
        if (crashAt_ > 0 && steps_ == crashAt_) {
            crashed_ = true;
            if (tear && torn_) {
                *tear = true;
                return true;
            }
            Stop();
        }
        return true;
    }
    [[noreturn]] void Stop() const {
        if (fails_)
            throw platform::FileException(platform::FileException::Cause::DiskFull, "full", 28);
        throw SimulatedCrash();
    }

private:
    class File : public platform::File {
    public:
        explicit File(CrashingDisk* disk) : disk_(disk) {}
        size_t Read(void* buffer, size_t count) override {
            disk_->reads.push_back(count);
            return platform::File::Read(buffer, count);
        }
        void Write(const void* buffer, size_t count) override {
            bool tear = false;
            disk_->Step(&tear);
            if (tear) {
                platform::File::Write(buffer, count / 2);
                disk_->Stop();
            }
            platform::File::Write(buffer, count);
        }
        void SetLength(uint64_t length) override {
            disk_->Step();
            platform::File::SetLength(length);
        }
        void Flush() override {
            disk_->Step();
            platform::File::Flush();
        }

    private:
        CrashingDisk* disk_;
    };

    long crashAt_ = 0;
    long steps_ = 0;
    bool torn_ = false;
    bool fails_ = false;
    bool crashed_ = false;
};
