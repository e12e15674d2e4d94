// The folder chooser of the new-project dialog: the platform's folder picker with an OK
// button that reads "Select" (translated).
#pragma once

#include <string>

#include "platform/ui/dialogs.h"

class QWidget;

namespace lensfit {

class CDirDlg {
public:
    static constexpr unsigned kIdsSelect = 2190;

    // The file dialog's arguments; only the parent matters to a folder picker, the
    // others are kept for the callers' sake.
    CDirDlg(bool open = true, const std::string& defaultExt = {}, const std::string& fileName = {},
            unsigned flags = 0, const std::string& filter = {}, QWidget* parent = nullptr);

    platform::FolderDialogRequest& request() { return request_; }
    // kIdOk when a folder was chosen, kIdCancel otherwise.
    int DoModal();
    // The chosen folder with exactly one trailing '/'.
    const std::string& GetFolderPath() const { return folder_; }

private:
    platform::FolderDialogRequest request_;
    std::string folder_;
};

}  // namespace lensfit
