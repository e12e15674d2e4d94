#include "calib/app/bundle_app.h"

#include <QMenuBar>

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/framework_strings.h"
#include "res/resources.h"

namespace lensfit {

void CLanguageFile::ReportMissingFile() {
    platform::ShowMessage("Language File not found.\n\n- " + GetPath() + " -");
}

CMainFrame::CMainFrame() { setObjectName("LensfitMainFrame"); }

CBundleApp::CBundleApp() {
    LoadResources(res::Lensfit(), "lensfit");
    set_app_name(platform::LoadResourceString(platform::ids::kAppTitle));
    m_programFolder = ProgramFolder();
    m_currentProjectFolder = m_programFolder;
}

CBundleApp::~CBundleApp() { platform::InstallTranslator({}); }

CBundleApp* GetBundleApp() { return dynamic_cast<CBundleApp*>(platform::Application::Get()); }

bool CBundleApp::InitInstance() {
    m_languageFile.SetPath(m_programFolder + "Lensfit.lng");
    if (m_languageFile.Load())
        platform::InstallTranslator(
            [this](const std::string& t) { return m_languageFile.Translate(t); });
    SetRegistryKey("Kestra");
    LoadStdProfileSettings(4);
    m_mainFrame = new CMainFrame;
    if (!m_mainFrame->LoadFrame(10)) {
        delete m_mainFrame.data();
        return false;
    }
    set_main_window(m_mainFrame);
    TranslateMenu(0, m_mainFrame->GetMenuBar());
    // A file named on the command line is not opened.
    platform::CommandLineInfo info;
    ParseCommandLine(info);
    info.shell_command = platform::CommandLineInfo::FileNothing;
    if (!ProcessShellCommand(info)) return false;
    m_mainFrame->showMaximized();
    m_mainFrame->update();
    return true;
}

int CBundleApp::ExitInstance() {
    int code = Application::ExitInstance();
    delete m_mainFrame.data();
    return code;
}

void CBundleApp::TranslateMenu(int, QWidget* menu) { ::TranslateMenu(m_languageFile, menu); }

std::string LoadLangString(unsigned id) {
    return TranslateString(platform::LoadResourceString(id));
}

std::string TranslateString(const std::string& text) {
    CBundleApp* app = GetBundleApp();
    return app ? app->m_languageFile.Translate(text) : text;
}

void TranslateDialogTexts(QWidget* window) {
    if (CBundleApp* app = GetBundleApp()) ::TranslateDialogTexts(app->m_languageFile, window);
}

}  // namespace lensfit
