/*
 * Runs user-interface code without a screen or a user. The fixture creates the Qt application,
 * points the profile and runtime folders at a temporary one and installs a responder as prompt and
 * dialog service. A test queues answers, posts commands and runs the event loop; the dialogs that
 * come up take the answers in order, one queue for each kind, and leave a record to check.
 */
#include "platform/ui/testing/harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/application.h"
#include "platform/ui/text.h"

namespace platform::testing {

void EnsureQtApplication() {
    if (QApplication::instance())
        return;
    // Must be set before the application object is built, since Qt picks its platform plugin then.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and the argv pointers for its whole life, so these
    // must be static.
    static int argc = 1;
    static char name[] = "sw_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics must not outlive it at exit.
    MakeQtApplication(argc, argv).release();
}

void RunUntilIdle(int max_passes) {
    // The passes are not cut short when the queue is empty; an event that posts another gets its
    // turn in the same or a later pass.
    for (int i = 0; i < max_passes; ++i) {
        QCoreApplication::sendPostedEvents();
        // processEvents does not carry out deleteLater() requests when called outside a running
        // event loop, so they are sent by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void PostCommand(MessageWindow& window, unsigned id) {
    window.PostMessage(msg::kCommand, id);
}

ScriptedResponder::ScriptedResponder() {
    SetPromptService(this);
    SetDialogService(this);
}

// Leaves no service installed rather than an earlier one, so two responders should not be alive at
// once.
ScriptedResponder::~ScriptedResponder() {
    SetPromptService(nullptr);
    SetDialogService(nullptr);
}

void ScriptedResponder::AnswerFileDialog(std::optional<std::string> path, int filter_index) {
    if (path)
        file_answers_.push_back(FileDialogResult{*path, filter_index});
    else
        file_answers_.push_back(std::nullopt);
}

void ScriptedResponder::AnswerFileDialogMany(std::vector<std::string> paths) {
    FileDialogResult result;
    // Copied before the move below empties the list. An empty list gives an accepted dialog with
    // an empty path, not a cancelled one.
    result.path = paths.empty() ? std::string() : paths.front();
    result.paths = std::move(paths);
    file_answers_.push_back(result);
}

void ScriptedResponder::AnswerFolderDialog(std::optional<std::string> folder) {
    folder_answers_.push_back(std::move(folder));
}

bool ScriptedResponder::AllAnswersUsed() const {
    return prompt_answers_.empty() && file_answers_.empty() && folder_answers_.empty() &&
           modal_.empty() && font_answers_.empty() && color_answers_.empty();
}

// An unscripted message box is no failure, unlike the other dialogs; a test notices it through
// prompts().
PromptAnswer ScriptedResponder::Show(const PromptRequest& request) {
    prompts_.push_back(request);
    if (prompt_answers_.empty())
        return FirstButton(request.buttons);
    PromptAnswer a = prompt_answers_.front();
    prompt_answers_.pop_front();
    return a;
}

// Records the request before looking for an answer, so an unexpected dialog is listed too. It then
// counts as cancelled, and the code under test can carry on.
std::optional<FileDialogResult> ScriptedResponder::ShowFileDialog(const FileDialogRequest& r) {
    file_requests_.push_back(r);
    if (file_answers_.empty()) {
        ADD_FAILURE() << "unexpected file dialog '" << r.title << "'";
        return std::nullopt;
    }
    auto a = file_answers_.front();
    file_answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedResponder::ShowFolderDialog(const FolderDialogRequest& r) {
    folder_requests_.push_back(r);
    if (folder_answers_.empty()) {
        ADD_FAILURE() << "unexpected folder dialog '" << r.title << "'";
        return std::nullopt;
    }
    auto a = folder_answers_.front();
    folder_answers_.pop_front();
    return a;
}

std::optional<FontDialogResult> ScriptedResponder::ShowFontDialog(const FontDialogRequest& r) {
    font_requests_.push_back(r);
    if (font_answers_.empty()) {
        ADD_FAILURE() << "unexpected font dialog for '" << r.font.face << "'";
        return std::nullopt;
    }
    auto a = font_answers_.front();
    font_answers_.pop_front();
    return a;
}

std::optional<ColorRef> ScriptedResponder::ShowColorDialog(ColorRef initial) {
    color_requests_.push_back(initial);
    if (color_answers_.empty()) {
        ADD_FAILURE() << "unexpected colour dialog";
        return std::nullopt;
    }
    auto a = color_answers_.front();
    color_answers_.pop_front();
    return a;
}

int ScriptedResponder::RunModal(QDialog& dialog) {
    modal_titles_.push_back(FromQt(dialog.windowTitle()));
    if (modal_.empty()) {
        ADD_FAILURE() << "unexpected modal dialog '" << modal_titles_.back() << "'";
        return QDialog::Rejected;
    }
    // Taken off the queue before it runs, so a modal dialog opened from inside the handler gets
    // the next handler and not this one again.
    auto handler = std::move(modal_.front());
    modal_.pop_front();
    dialog.show();
    int result = handler(dialog);
    dialog.hide();
    // The handler's return value decides, not the dialog's own result: a handler that presses OK
    // must still return Accepted.
    return result;
}

void UiTest::SetUp() {
    EnsureQtApplication();
    std::string templ = (std::filesystem::temp_directory_path() / "swui-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in templ, which is why the paths below
    // are built after it.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    temp_ = templ + "/";
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
        had_config_ = true;
        saved_config_ = c;
    }
    if (const char* r = std::getenv("XDG_RUNTIME_DIR")) {
        had_runtime_ = true;
        saved_runtime_ = r;
    }
    std::filesystem::create_directories(temp_ + "config");
    ::setenv("XDG_CONFIG_HOME", (temp_ + "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", templ.c_str(), 1);
    responder_ = std::make_unique<ScriptedResponder>();
}

void UiTest::TearDown() {
    // Leftover events and deletions run while the responder and the temporary folders are still in
    // place.
    RunUntilIdle();
    responder_.reset();
    if (had_config_)
        ::setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (had_runtime_)
        ::setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::remove_all(temp_, ec);
}

}  // namespace platform::testing
