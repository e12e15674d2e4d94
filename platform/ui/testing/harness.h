// Drives the framework headless: Qt's offscreen platform, a fixture whose profile and
// runtime folder are private temporary folders, a way to post commands and run the
// event loop until it is idle, and a responder that answers message boxes, file
// dialogs and modal dialogs from a script while recording what was shown.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"

class QDialog;

namespace platform::testing {

// Creates Qt's application object once per test program (offscreen unless the
// environment names another platform).
void EnsureQtApplication();

// Processes posted events, deferred deletions and zero-interval timers until a pass
// finds nothing more to do (at most `max_passes` passes).
void RunUntilIdle(int max_passes = 50);

// Posts command `id` to `window`, as a menu click or a program's own post does.
void PostCommand(MessageWindow& window, unsigned id);

class ScriptedResponder : public PromptService, public DialogService {
public:
    ScriptedResponder();  // installs itself
    ~ScriptedResponder() override;
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    // Answers for the next message boxes, in order; afterwards the first button.
    void AnswerPrompt(PromptAnswer answer) { prompt_answers_.push_back(answer); }
    // Answers for the next file dialogs: a path chooses it, nullopt cancels.
    void AnswerFileDialog(std::optional<std::string> path, int filter_index = 1);
    // Several files chosen at once, in this order.
    void AnswerFileDialogMany(std::vector<std::string> paths);
    void AnswerFolderDialog(std::optional<std::string> folder);
    // Answers for the next font and colour dialogs: a value chooses it, nullopt cancels.
    void AnswerFontDialog(std::optional<FontDialogResult> answer) {
        font_answers_.push_back(std::move(answer));
    }
    void AnswerColorDialog(std::optional<ColorRef> answer) { color_answers_.push_back(answer); }
    // Handlers for the next modal dialogs: each gets the dialog (shown offscreen, so
    // its controls can be set) and returns QDialog::Accepted or Rejected.
    void AnswerModal(std::function<int(QDialog&)> handler) { modal_.push_back(std::move(handler)); }

    const std::vector<PromptRequest>& prompts() const { return prompts_; }
    const std::vector<FileDialogRequest>& file_dialogs() const { return file_requests_; }
    const std::vector<FolderDialogRequest>& folder_dialogs() const { return folder_requests_; }
    const std::vector<FontDialogRequest>& font_dialogs() const { return font_requests_; }
    // The starting colours of the colour dialogs shown.
    const std::vector<ColorRef>& color_dialogs() const { return color_requests_; }
    // Window titles of the modal dialogs run.
    const std::vector<std::string>& modal_titles() const { return modal_titles_; }
    // True when every scripted answer was used.
    bool AllAnswersUsed() const;

    PromptAnswer Show(const PromptRequest& request) override;
    std::optional<FileDialogResult> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override;
    std::optional<FontDialogResult> ShowFontDialog(const FontDialogRequest& request) override;
    std::optional<ColorRef> ShowColorDialog(ColorRef initial) override;
    int RunModal(QDialog& dialog) override;

private:
    std::deque<PromptAnswer> prompt_answers_;
    std::deque<std::optional<FileDialogResult>> file_answers_;
    std::deque<std::optional<std::string>> folder_answers_;
    std::deque<std::function<int(QDialog&)>> modal_;
    std::deque<std::optional<FontDialogResult>> font_answers_;
    std::deque<std::optional<ColorRef>> color_answers_;
    std::vector<FontDialogRequest> font_requests_;
    std::vector<ColorRef> color_requests_;
    std::vector<PromptRequest> prompts_;
    std::vector<FileDialogRequest> file_requests_;
    std::vector<FolderDialogRequest> folder_requests_;
    std::vector<std::string> modal_titles_;
};

// A test fixture for user-interface tests: Qt offscreen, $XDG_CONFIG_HOME and
// $XDG_RUNTIME_DIR pointed at a fresh private folder (removed afterwards), and a
// responder installed for the dialogs.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The private temporary folder, with a trailing '/'.
    const std::string& temp_dir() const { return temp_; }
    ScriptedResponder& responder() { return *responder_; }

private:
    std::string temp_;
    std::string saved_config_, saved_runtime_;
    bool had_config_ = false, had_runtime_ = false;
    std::unique_ptr<ScriptedResponder> responder_;
};

}  // namespace platform::testing
