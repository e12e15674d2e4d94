// The About dialog: product title, version and copyright; Ctrl+Shift+click shows the
// four version numbers.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

// The program file's version block, as CFileVersionInfo reads it.
struct ProgramVersion {
    bool hasBlock = false;
    int parts[4] = {0, 0, 0, 0};
    std::string productVersion;  // "ProductVersion"
    std::string copyright;       // "LegalCopyRight"
};
const ProgramVersion& GetProgramVersion();

class CAboutDlg : public platform::Dialog {
public:
    // Template and control ids (res/sceneweaver/about_dialog.rc).
    static constexpr unsigned kIdd = 100;
    static constexpr int kIdTitle = 1802, kIdVersion = 1695, kIdCopyright = 1696;

    explicit CAboutDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

protected:
    bool OnInitDialog() override;
    void mousePressEvent(QMouseEvent* event) override;
};
