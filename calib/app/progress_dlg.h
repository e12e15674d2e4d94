// Lensfit's progress window: a modeless dialog with a message line, a bar, a percentage
// and a Cancel button in front of every long operation. It disables its owner while it
// exists and handles waiting window messages whenever the operation reports progress or
// asks whether to cancel; the operation itself runs on the user-interface thread.
#pragma once

#include <QPointer>

#include <string>

#include "platform/base/progress.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class QKeyEvent;

namespace lensfit {

class CProgressDlg : public platform::Dialog {
public:
    // Template and control ids (res/lensfit/dialogs.rc).
    static constexpr unsigned kIdd = 100;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdProgressBar = 102;
    static constexpr int kIdPercent = 103;
    static constexpr int kIdMessage = 526;
    static constexpr unsigned kIdsCaption = 101;  // "Data Processing"

    // `captionId`: the string that becomes the caption; 0 takes 101.
    explicit CProgressDlg(unsigned captionId = 0);
    ~CProgressDlg() override;

    // Disables the owner (the given window's top-level window, or the main window) when
    // it is enabled, and makes the window above it. False when the window cannot be made;
    // the owner is then enabled again. Callers show the window afterwards.
    bool Create(QWidget* owner = nullptr) override;
    // Gives the owner back its input when this dialog took it, then destroys the window.
    bool DestroyWindow() override;

    // Bounds of the bar, 0 to 65535.
    void SetRange(int lower, int upper);
    int SetStep(int step);
    // Each pumps waiting messages first, moves the bar, shows the percentage of the new
    // position and returns the previous one.
    int SetPos(int pos);
    int OffsetPos(int delta);
    int StepIt();
    bool SetMessage(const std::string& text);
    // Pumps waiting messages, then answers whether Cancel was pressed since the last
    // check, and forgets it.
    bool CheckCancelButton();
    // Handles every waiting message without waiting for more.
    void PumpMessages();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // Enter does nothing; Cancel, Escape and the close box ask to cancel and the window
    // stays.
    void OnOK() override {}
    void OnCancel() override { m_bCancel = true; }
    // Enter would press the default button, which is Cancel here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReEnableParent();
    void UpdatePercent(int pos);

    platform::ProgressCtrl m_Progress;
    unsigned m_nCaptionID;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    bool m_bCancel = false;
    bool m_bParentDisabled = false;
    QPointer<QWidget> m_pParentWnd;
};

// A progress window in front of a loop over `count` items: shown when it can be made (the
// loop runs on without one otherwise) and closed once, on whichever way out.
class CProgressWindow {
public:
    CProgressWindow(QWidget* owner, int count) {
        if (dlg_.Create(owner)) {
            dlg_.ShowWindow(true);
            dlg_.SetRange(0, count);
        }
    }
    ~CProgressWindow() { Close(); }
    CProgressWindow(const CProgressWindow&) = delete;
    CProgressWindow& operator=(const CProgressWindow&) = delete;
    void Close() {
        if (dlg_.IsCreated())
            dlg_.DestroyWindow();
    }
    // Shown at once: the work between two positions may not pump messages by itself.
    void SetMessage(const std::string& message) {
        if (dlg_.IsCreated()) {
            dlg_.SetMessage(message);
            dlg_.PumpMessages();
        }
    }
    void SetPos(int pos) {
        if (dlg_.IsCreated())
            dlg_.SetPos(pos);
    }
    bool Cancelled() { return dlg_.IsCreated() && dlg_.CheckCancelButton(); }

private:
    CProgressDlg dlg_;
};

// The progress window as the progress sink of a computation without windows.
class CProgressDlgSink : public platform::ProgressSink {
public:
    explicit CProgressDlgSink(CProgressDlg& dlg) : dlg_(dlg) {}
    void SetRange(int lower, int upper) override { dlg_.SetRange(lower, upper); }
    void SetPos(int pos) override { dlg_.SetPos(pos); }
    void SetStatus(const std::string& text) override { dlg_.SetMessage(text); }
    bool CheckCancelButton() override { return dlg_.CheckCancelButton(); }

private:
    CProgressDlg& dlg_;
};

}  // namespace lensfit
