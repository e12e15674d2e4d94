// Starts Lensfit headless in a private program folder, with its four document kinds.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "calib/app/bundle_app.h"
#include "calib/app/doc_templates.h"
#include "calib/app/main_frame.h"
#include "dialogs/splash_wnd.h"
#include "platform/base/text.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"

namespace lensfit {

class LensfitTest : public platform::testing::UiTest {
protected:
    void TearDown() override {
        if (app_) {
            app_->ExitInstance();
            app_.reset();
        }
        UiTest::TearDown();
    }
    // Writes the language file of the program folder (CP932): English, translation, ...
    void WriteLanguageFile(std::initializer_list<const char*> pairs) {
        std::string bytes;
        for (const char* text : pairs)
            bytes += "[" + platform::EncodeCodePage(text) + "]\r\n";
        testsupport::WriteFileBytes(temp_dir() + "Lensfit.lng", bytes);
    }
    void WriteFile(const std::string& name, const std::string& text) {
        testsupport::WriteFileBytes(temp_dir() + name, text);
    }
    // Constructs and starts the program; `started` tells how InitInstance answered. An
    // empty language file is written unless the test wrote one or wants none.
    CBundleApp& Start(std::vector<std::string> args = {"/nosplash"}, bool languageFile = true) {
        if (languageFile && !std::filesystem::exists(temp_dir() + "Lensfit.lng"))
            WriteLanguageFile({});
        std::filesystem::create_directories(temp_dir() + "Documents");
        app_ = std::make_unique<CBundleApp>(RegisterDocTemplates);
        app_->m_programFolder = temp_dir();
        app_->m_documentsFolder = temp_dir() + "Documents";
        app_->set_arguments(std::move(args));
        started = app_->InitInstance();
        return *app_;
    }
    CMainFrame& frame() { return *app_->m_mainFrame; }
    // What the update handlers say of command `id` along the frame's route.
    bool Enabled(unsigned id) {
        platform::CmdUI ui(id);
        frame().OnCmdMsg(id, &ui);
        return ui.enabled();
    }

    std::unique_ptr<CBundleApp> app_;
    bool started = false;
};

}  // namespace lensfit
