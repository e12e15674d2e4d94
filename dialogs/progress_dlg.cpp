/*
 * Reports a long operation's progress on the calling thread, handling waiting events when the bar
 * moves or the cancel flag is asked for. Create disables an owner and turns the busy state on;
 * ending the window enables that owner again. Cancel only raises a flag, so the operation has to
 * poll CheckCancelButton to stop.
 */
#include "dialogs/progress_dlg.h"

#include <QApplication>

#include <cstdio>

#include "app/translate.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/text.h"

namespace {

bool HasMainWindow() {
    return platform::Application::Get() && platform::Application::Get()->main_window();
}

// The parent's window; without a parent the active modal window or the main window.
QWidget* SafeOwner(QWidget* parent) {
    if (parent)
        return parent->window();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (HasMainWindow())
        return platform::Application::Get()->main_window();
    return nullptr;
}

}  // namespace

CProgressDlg::CProgressDlg(unsigned caption_id)
    : Dialog(kIdd), m_nCaptionID(caption_id != 0 ? caption_id : kIdsExecuting) {}

CProgressDlg::~CProgressDlg() {
    // The busy state ends here and not in DestroyWindow, so it can last as long as the object.
    if (HasMainWindow())
        platform::SetLongOperationBusy(false);
    if (IsCreated())
        DestroyWindow();
}

bool CProgressDlg::Create(QWidget* parent) {
    m_pParentWnd = SafeOwner(parent);
    // An owner that is already disabled, as by an outer dialog, is left alone, and the flag stays
    // false so that this dialog does not enable it too early.
    if (m_pParentWnd && m_pParentWnd->isEnabled()) {
        platform::EnableOwnerWindow(m_pParentWnd, false);
        m_bParentDisabled = true;
    }
    // Above the owner but not its Qt child, which would be disabled along with it.
    platform::SetWindowOwner(this, m_pParentWnd);
    if (!Dialog::Create(nullptr)) {
        ReEnableOwner();
        return false;
    }
    if (HasMainWindow())
        platform::SetLongOperationBusy(true);
    return true;
}

bool CProgressDlg::DestroyWindow() {
    // The owner is enabled while this window still exists, so that activation can return to it.
    ReEnableOwner();
    return Dialog::DestroyWindow();
}

void CProgressDlg::ReEnableOwner() {
    // The QPointer reads null once the owner is deleted, and the cleared flag makes a second call
    // harmless, as when the destructor follows DestroyWindow.
    if (m_bParentDisabled && m_pParentWnd)
        platform::EnableOwnerWindow(m_pParentWnd, true);
    m_bParentDisabled = false;
}

bool CProgressDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Uses the stored bounds, so a range set before the window was created takes effect.
    m_Progress.SetRange32(m_nLower, m_nUpper);
    m_Progress.SetStep(m_nStep);
    m_Progress.SetPos(m_nLower);
    setWindowTitle(platform::ToQt(platform::LoadTranslatedString(m_nCaptionID)));
    return true;
}

void CProgressDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Control(dx, kIdProgressBar, m_Progress);
}

void CProgressDlg::OnCancel() {
    m_bCancel = true;
}

void CProgressDlg::SetStatus(const std::string& text) {
    SetDlgItemText(kIdStatus, text);
}

void CProgressDlg::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_Progress.SetRange32(lower, upper);
}

int CProgressDlg::MovePos(int pos) {
    PumpMessages();
    int previous = m_Progress.SetPos(pos);
    UpdatePercent(pos);
    return previous;
}

bool CProgressDlg::CheckCancelButton() {
    // A waiting Cancel press is handled inside this call and sets the flag before it is read.
    PumpMessages();
    bool cancel = m_bCancel;
    m_bCancel = false;
    return cancel;
}

void CProgressDlg::PumpMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::UpdatePercent(int pos) {
    int divisor = m_nUpper - m_nLower;
    // An empty or reversed range would divide by zero or turn the sign.
    if (divisor <= 0)
        divisor = 1;
    // The product is formed in 64 bits, since a position above about 21 million times 100
    // overflows an int. Position 50 in 0 to 200 gives 25.
    int percent = int((long long)(pos - m_nLower) * 100 / divisor);
    // Exactly 100 is kept; a position past the end wraps, 250 of 200 giving 125 and then 25.
    if (percent != 100)
        percent %= 100;
    char text[32];
    std::snprintf(text, sizeof text, "%d%c", percent, '%');
    if (GetDlgItemText(kIdPercent) != text)
        SetDlgItemText(kIdPercent, text);
}
