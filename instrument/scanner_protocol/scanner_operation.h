// The deadline of one scanner operation. The outermost operation on a handle starts
// the clock; the operations it calls share its deadline, so the caller's time-out
// bounds the whole exchange, not each transfer in it.
#pragma once

#include "instrument/scanner_protocol/scanner_protocol.h"

class ScnOperation {
public:
    explicit ScnOperation(SCN_HANDLE h) : h_(h) {
        if (!h_)
            return;
        if (h_->operation_depth++ == 0)
            h_->deadline = h_->operation_timeout.count() > 0
                               ? std::chrono::steady_clock::now() + h_->operation_timeout
                               : std::chrono::steady_clock::time_point::max();
    }
    ~ScnOperation() {
        if (h_)
            --h_->operation_depth;
    }
    ScnOperation(const ScnOperation&) = delete;
    ScnOperation& operator=(const ScnOperation&) = delete;

private:
    SCN_HANDLE h_;
};
