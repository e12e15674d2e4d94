/*
 * Routes message boxes to one replaceable service held in a global pointer without a lock.
 * ShowMessage packs its arguments into a request for Prompts(), which is the installed service or,
 * with none, the one that prints to standard error.
 */
#include "platform/base/prompt.h"

#include <cstdio>

namespace platform {

namespace {

class StderrPrompts : public PromptService {
public:
    PromptAnswer Show(const PromptRequest& request) override {
        std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
        return FirstButton(request.buttons);
    }
};

StderrPrompts g_default;
PromptService* g_service = nullptr;

}  // namespace

PromptAnswer FirstButton(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
        case PromptButtons::OkCancel:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel:
        case PromptButtons::YesAllNoCancel:
            return PromptAnswer::Yes;
        case PromptButtons::RetryCancel:
            return PromptAnswer::Retry;
        case PromptButtons::AbortRetryIgnore:
            return PromptAnswer::Abort;
    }
    return PromptAnswer::Ok;
}

PromptService& Prompts() {
    return g_service ? *g_service : g_default;
}

void SetPromptService(PromptService* service) {
    g_service = service;
}

PromptAnswer ShowMessage(const std::string& text, const std::string& caption, PromptButtons buttons,
                         PromptIcon icon) {
    return Prompts().Show(PromptRequest{text, caption, buttons, icon, {}});
}

// Recorders nest: each remembers the service before it, so they must be destroyed in reverse order
// of creation.
RecordingPrompts::RecordingPrompts() : previous_(g_service) {
    SetPromptService(this);
}

RecordingPrompts::~RecordingPrompts() {
    SetPromptService(previous_);
}

PromptAnswer RecordingPrompts::Show(const PromptRequest& request) {
    shown_.push_back(request);
    // next_ moves on with each scripted answer and Clear leaves it alone, so answers added later
    // are still used in order.
    if (next_ < script_.size())
        return script_[next_++];
    return FirstButton(request.buttons);
}

}  // namespace platform
