// Lensfit's application object: start-up, its language table and the translation
// helpers every message box, dialog and menu of the program uses.
#pragma once

#include <QPointer>

#include <string>

#include "app/language_file.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"

class QWidget;

namespace lensfit {

// The shared reader; Lensfit's own copy also reports a missing file.
class CLanguageFile : public ::CLanguageFile {
protected:
    void ReportMissingFile() override;
};

class CMainFrame : public platform::MdiFrame {
public:
    CMainFrame();
};

class CBundleApp : public platform::Application {
public:
    CBundleApp();
    ~CBundleApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // Every item with a text is translated, keeping its id and sub-menu, at any depth.
    void TranslateMenu(int depth, QWidget* menu);

    CLanguageFile m_languageFile;
    std::string m_programFolder;  // with a trailing '/'
    std::string m_currentProjectFolder;
    QPointer<CMainFrame> m_mainFrame;
};

CBundleApp* GetBundleApp();

// String-table entry `id` passed through the language table; empty when unknown.
std::string LoadLangString(unsigned id);
std::string TranslateString(const std::string& text);
// The caption, then each direct child's text, through the language table.
void TranslateDialogTexts(QWidget* window);

}  // namespace lensfit
