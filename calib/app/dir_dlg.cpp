/*
 * Runs the platform's folder picker and keeps the chosen folder in a form to which a file name can
 * be appended directly.
 */
#include "calib/app/dir_dlg.h"

#include "calib/app/bundle_app.h"
#include "platform/base/strings.h"

namespace lensfit {

CDirDlg::CDirDlg(bool, const std::string&, const std::string&, unsigned, const std::string&,
                 QWidget*) {}

int CDirDlg::DoModal() {
    // A text without fillers: "%%" in a translation stands for one percent sign.
    request_.accept_label = platform::FillMessage(platform::LoadTranslatedString(kIdsSelect),
                                                  std::initializer_list<std::string>{});
    std::optional<std::string> chosen = platform::Dialogs().ShowFolderDialog(request_);
    if (!chosen || chosen->empty())
        return platform::kIdCancel;
    std::string folder = *chosen;
    // Trailing slashes are all stripped before one is put back, so "/data//" ends as "/data/"; the
    // size test keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    folder_ = folder;
    return platform::kIdOk;
}

}  // namespace lensfit
