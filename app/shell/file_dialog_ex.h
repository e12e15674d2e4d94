// The program's file dialog: the typed name takes the extension of the file type the user
// picks, and the position of the chosen type is kept for the caller.
#pragma once

#include <string>

#include "platform/ui/dialogs.h"

class CFileDialogEx : public platform::FileDialog {
public:
    CFileDialogEx(bool open, const std::string& defaultExt = {}, const std::string& fileName = {},
                  const std::string& filter = {});
    // The dialog's request calls back into this object.
    CFileDialogEx(const CFileDialogEx&) = delete;
    CFileDialogEx& operator=(const CFileDialogEx&) = delete;

    // 1 (OK) when a file was chosen, 2 (Cancel) otherwise; OK records the chosen type.
    int DoModal();
    // The zero-based position of the file type last selected; 0 before any choice.
    int GetSelectedType() const { return m_nSelectedType; }

private:
    bool OnTypeChange(const std::string& typed, const std::string& typeText, std::string& shown);

    int m_nSelectedType = 0;
};
