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
    explicit CAboutDlg(QWidget* parent = nullptr) : Dialog(100, parent) {}

protected:
    bool OnInitDialog() override;
    void mousePressEvent(QMouseEvent* event) override;
};
