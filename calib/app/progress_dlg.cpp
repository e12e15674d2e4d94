/*
 * Shows a progress window that blocks its owner while a long run works on the same thread. Create
 * disables the owner and notes that it did; a failed Create, DestroyWindow and the destructor
 * enable it again. The run reports through SetPos, OffsetPos or StepIt, which first let waiting
 * events through so that the window can repaint and take clicks. CheckCancelButton does the same
 * and then reads the cancel flag.
 */
#include "calib/app/progress_dlg.h"

#include <QApplication>
#include <QKeyEvent>

#include "calib/app/bundle_app.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/text.h"

namespace lensfit {

namespace {

// The given window's top-level window; without one the main window.
QWidget* SafeOwner(QWidget* owner) {
    if (owner)
        return owner->window();
    platform::Application* app = platform::Application::Get();
    return app ? app->main_window() : nullptr;
}

}  // namespace

CProgressDlg::CProgressDlg(unsigned captionId)
    : Dialog(kIdd), m_nCaptionID(captionId != 0 ? captionId : kIdsCaption) {}

CProgressDlg::~CProgressDlg() {
    if (IsCreated())
        DestroyWindow();
    ReEnableParent();
}

bool CProgressDlg::Create(QWidget* owner) {
    m_pParentWnd = SafeOwner(owner);
    if (m_pParentWnd && m_pParentWnd->isEnabled()) {
        // Only an owner found enabled is disabled and noted, so one that something else had
        // already disabled stays that way when this window closes.
        platform::EnableOwnerWindow(m_pParentWnd, false);
        m_bParentDisabled = true;
    }
    // Above the owner but not its Qt child, which would be disabled along with it.
    platform::SetWindowOwner(this, m_pParentWnd);
    if (!Dialog::Create(nullptr)) {
        ReEnableParent();
        return false;
    }
    return true;
}

bool CProgressDlg::DestroyWindow() {
    // The owner is enabled before the window goes, so that it can take the focus back.
    ReEnableParent();
    return Dialog::DestroyWindow();
}

void CProgressDlg::ReEnableParent() {
    if (m_bParentDisabled && m_pParentWnd)
        platform::EnableOwnerWindow(m_pParentWnd, true);
    // With the flag cleared a second call does nothing, as when the destructor runs after
    // DestroyWindow.
    m_bParentDisabled = false;
}

bool CProgressDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    lensfit::TranslateDialogTexts(this);
    // The members carry over a range, step or caption chosen before the dialog was created.
    m_Progress.SetRange32(m_nLower, m_nUpper);
    m_Progress.SetStep(m_nStep);
    m_Progress.SetPos(m_nLower);
    setWindowTitle(platform::ToQt(platform::LoadTranslatedString(m_nCaptionID)));
    return true;
}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    Dialog::keyPressEvent(event);
}

void CProgressDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Control(dx, kIdProgressBar, m_Progress);
}

void CProgressDlg::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_Progress.SetRange32(lower, upper);
}

int CProgressDlg::SetStep(int step) {
    m_nStep = step;
    return m_Progress.SetStep(step);
}

int CProgressDlg::SetPos(int pos) {
    PumpMessages();
    int previous = m_Progress.SetPos(pos);
    UpdatePercent(pos);
    return previous;
}

int CProgressDlg::OffsetPos(int delta) {
    PumpMessages();
    int previous = m_Progress.GetPos();
    m_Progress.SetPos(previous + delta);
    UpdatePercent(previous + delta);
    return previous;
}

int CProgressDlg::StepIt() {
    PumpMessages();
    int previous = m_Progress.StepIt();
    // StepIt returns the position before the step, so the step is added here to get the new one.
    UpdatePercent(previous + m_nStep);
    return previous;
}

bool CProgressDlg::SetMessage(const std::string& text) {
    SetDlgItemText(kIdMessage, text);
    return true;
}

bool CProgressDlg::CheckCancelButton() {
    PumpMessages();
    bool cancel = m_bCancel;
    // Reading the flag clears it, so one cancel is reported once and the caller has to act on it.
    m_bCancel = false;
    return cancel;
}

// Handlers run inside this call, so the cancel flag and other state can change before it returns.
void CProgressDlg::PumpMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::UpdatePercent(int pos) {
    // An empty range is never used; it reads as a range of one rather than dividing by 0.
    const long long span = m_nUpper > m_nLower ? m_nUpper - m_nLower : 1;
    // In a range of 0 to 8, position 2 gives 25. Past the end only the remainder shows: position
    // 12 gives 150, shown as 50, while exactly 100 is kept. The product is formed in long long
    // because a large position times 100 could overflow an int.
    int percent = int((long long)(pos - m_nLower) * 100 / span);
    if (percent != 100)
        percent %= 100;
    const std::string text = platform::Format("%d%c", percent, '%');
    // Small steps within the same percent leave the label untouched.
    if (GetDlgItemText(kIdPercent) != text)
        SetDlgItemText(kIdPercent, text);
}

}  // namespace lensfit
