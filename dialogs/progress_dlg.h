// The progress window of every long operation: a modeless dialog with a status line,
// a bar, a percentage and a Cancel button. It disables its owner while it exists and
// handles waiting window messages whenever the operation reports progress or asks
// whether to cancel; there are no worker threads.
#pragma once

#include <QPointer>

#include <string>

#include "platform/base/progress.h"
#include "platform/ui/dialog.h"

class CProgressDlg : public platform::Dialog, public platform::ProgressSink {
public:
    // Template and control ids (res/sceneweaver/dialogs.rc).
    static constexpr unsigned kIdd = 103;
    static constexpr int kIdProgressBar = 1003;
    static constexpr int kIdPercent = 1004;
    static constexpr int kIdStatus = 1005;
    static constexpr unsigned kIdsExecuting = 104;  // the default title, "Executing..."

    // `caption_id`: the string that becomes the title; 0 takes 104 ("Executing...").
    explicit CProgressDlg(unsigned caption_id = 0);
    ~CProgressDlg() override;

    // Disables the owner (the parent's window, or the main window) when it is enabled,
    // leaving its tool windows usable, creates the window above the owner and sets the
    // long-operation switch. False when the window
    // cannot be made; the owner is then enabled again.
    bool Create(QWidget* parent = nullptr) override;
    bool DestroyWindow() override;

    void SetStatus(const std::string& text) override;
    // Stores the bounds and gives them to the bar; no pumping, no percentage.
    void SetRange(int lower, int upper) override;
    // Pumps messages, moves the bar and updates the percentage.
    void SetPos(int pos) override { MovePos(pos); }
    // SetPos with the bar's previous position as result.
    int MovePos(int pos);
    // Pumps messages, then answers and clears the cancel flag.
    bool CheckCancelButton() override;
    // Handles every waiting message without waiting for more.
    void PumpMessages();

    int lower() const { return m_nLower; }
    int upper() const { return m_nUpper; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // Cancel, Escape and the close box raise the flag; the window stays.
    void OnCancel() override;

private:
    void ReEnableOwner();
    void UpdatePercent(int pos);

    platform::ProgressCtrl m_Progress;
    unsigned m_nCaptionID;
    bool m_bCancel = false;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    bool m_bParentDisabled = false;
    QPointer<QWidget> m_pParentWnd;
};
