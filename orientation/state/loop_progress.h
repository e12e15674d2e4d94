// The progress of the state's loops over images, pairs and chains, shared by the files that
// hold them.
#pragma once

#include <string>

#include "orientation/state/orientation.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"

namespace orientation_detail {

// The progress of one loop over items: range 0 to the count and a title, then before each
// item its text, a cancel check and the advanced position. Without a sink it never cancels.
class LoopProgress {
public:
    LoopProgress(platform::ProgressSink* sink, int count, unsigned title) : sink_(sink) {
        if (sink_) {
            sink_->SetRange(0, count);
            sink_->SetStatus(platform::LoadString(title, orientation_text::kTexts));
        }
    }
    // False when the user cancelled.
    bool Item(int index, const std::string& status) {
        if (!sink_)
            return true;
        sink_->SetStatus(status);
        if (sink_->CheckCancelButton())
            return false;
        sink_->SetPos(index + 1);
        return true;
    }
    bool Active() const { return sink_ != nullptr; }

private:
    platform::ProgressSink* sink_;
};

}  // namespace orientation_detail
