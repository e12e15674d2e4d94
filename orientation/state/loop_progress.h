// The progress of the state's loops over images, pairs and chains, shared by the files that
// hold them.
#pragma once

#include <initializer_list>
#include <string>

#include "orientation/state/orientation.h"
#include "platform/base/progress.h"

namespace orientation_detail {

// The text with its "%s" replaced by the arguments in order and "%%" by "%". The text may
// come from a language file, so it is never used as a printf format.
inline std::string FillArguments(const std::string& text, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == 's' && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The progress of one loop over items: range 0 to the count and a title, then before each
// item its text, a cancel check and the advanced position. Without a sink it never cancels.
class LoopProgress {
public:
    LoopProgress(platform::ProgressSink* sink, int count, unsigned title) : sink_(sink) {
        if (sink_) {
            sink_->SetRange(0, count);
            sink_->SetStatus(orientation_text::Load(title));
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
