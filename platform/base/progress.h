// Progress and cancel for long operations. Algorithms take a sink that may be null;
// the progress dialog implements it in the programs, a recorder in tests.
#pragma once

#include <string>
#include <vector>

namespace platform {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // True once when the user asked to cancel since the last check.
    virtual bool CheckCancelButton() = 0;
};

// Test double: records everything and asks to cancel at the n-th check when told to.
class RecordingProgress : public ProgressSink {
public:
    void SetRange(int lower, int upper) override {
        lower_ = lower;
        upper_ = upper;
        ranges.push_back({lower, upper});
    }
    void SetPos(int pos) override { positions.push_back(pos); }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    bool CheckCancelButton() override {
        ++checks;
        if (cancel_at_check > 0 && checks == cancel_at_check)
            return true;
        return false;
    }

    // The check (1 = the first) that answers "cancel"; 0 never does.
    void CancelAtCheck(int n) { cancel_at_check = n; }
    int lower() const { return lower_; }
    int upper() const { return upper_; }

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    std::vector<std::string> statuses;
    int checks = 0;
    int cancel_at_check = 0;

private:
    int lower_ = 0;
    int upper_ = 0;
};

}  // namespace platform
