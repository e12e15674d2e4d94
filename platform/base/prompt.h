// User prompts (message boxes) as a service: the user interface installs a window-backed
// implementation, tests install a recorder that also answers.
#pragma once

#include <string>
#include <vector>

namespace platform {

// YesAllNoCancel: Yes, Yes to All (named by the request's `all_text` when it has one), No
// and Cancel.
enum class PromptButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    RetryCancel,
    AbortRetryIgnore,
    YesAllNoCancel
};
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore, YesToAll };

struct PromptRequest {
    std::string text;     // UTF-8
    std::string caption;  // empty: the program's title
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    std::string all_text;  // the Yes to All button's text; empty: the box's own
};

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual PromptAnswer Show(const PromptRequest& request) = 0;
};

// The service in force; without an installed one, prompts go to standard error and
// are answered with their first button.
PromptService& Prompts();
// Installs a service (not owned); nullptr restores the default.
void SetPromptService(PromptService* service);

// Shorthand for the common call.
PromptAnswer ShowMessage(const std::string& text, const std::string& caption = {},
                         PromptButtons buttons = PromptButtons::Ok,
                         PromptIcon icon = PromptIcon::None);

// Test double: records every prompt and answers from a script (then with the first button).
class RecordingPrompts : public PromptService {
public:
    RecordingPrompts();
    ~RecordingPrompts() override;
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    PromptAnswer Show(const PromptRequest& request) override;

    void Answer(PromptAnswer answer) { script_.push_back(answer); }
    const std::vector<PromptRequest>& shown() const { return shown_; }
    void Clear() { shown_.clear(); }

private:
    PromptService* previous_;
    std::vector<PromptRequest> shown_;
    std::vector<PromptAnswer> script_;
    size_t next_ = 0;
};

PromptAnswer FirstButton(PromptButtons buttons);

}  // namespace platform
