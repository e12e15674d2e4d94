// Progress and cancel for long operations. Algorithms take a sink that may be null;
// the progress dialog implements it in the programs, a recorder in tests.
#pragma once

#include <string>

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

}  // namespace platform
