/*
 * Fills the About box with translated texts and turns a mouse press into the flag word that opens
 * the version box. A press enters at mousePressEvent, which builds the flags and hands them to
 * OnLButtonDown; on an exact match that method asks the application object for the box, whose text
 * comes from FileVersionText.
 */
#include "calib/app/about_dlg.h"

#include <QMouseEvent>

#include "calib/app/bundle_app.h"
#include "platform/base/text.h"
#include "platform/ui/input.h"

namespace lensfit {

namespace {

// The four parts of the program's file version: major, minor, build, revision.
constexpr int kFileVersion[4] = {2, 11, 0, 0};

}  // namespace

std::string FileVersionText() {
    return "Version " + platform::Format("%d.%d.%d.%d", kFileVersion[0], kFileVersion[1],
                                         kFileVersion[2], kFileVersion[3]);
}

bool CAboutDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    lensfit::TranslateDialogTexts(this);
    return true;
}

void CAboutDlg::OnLButtonDown(unsigned flags) {
    using namespace platform;
    // Equality, not a bit test: a right or middle button held at the same time adds its own flag
    // and the box stays closed.
    if (flags == (MK_LBUTTON | MK_SHIFT | MK_CONTROL))
        if (CBundleApp* app = GetBundleApp())
            app->ShowVersionBox();
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    using namespace platform;
    if (event->button() == Qt::LeftButton) {
        unsigned flags = 0;
        if (event->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (event->buttons() & Qt::RightButton)
            flags |= MK_RBUTTON;
        if (event->buttons() & Qt::MiddleButton)
            flags |= MK_MBUTTON;
        if (event->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (event->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        OnLButtonDown(flags);
    }
    // The base class gets the press whichever button it was.
    Dialog::mousePressEvent(event);
}

}  // namespace lensfit
