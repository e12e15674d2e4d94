// Lensfit's main window: the MDI frame with its tool bar and status bar, translated tool
// tips and status-bar prompts, the PDF manual and the splash window. The menu bar shows
// the active document's menu, or menu 10 while none is active.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/frame.h"

namespace lensfit {

class CMainFrame : public platform::MdiFrame {
public:
    static constexpr unsigned kIdToolbar = 10;
    static constexpr unsigned kIdOpenManual = 728;
    static constexpr unsigned kIndicatorKana = 59142;
    static constexpr unsigned kIdsPdfNotFound = 2248;
    static constexpr unsigned kIdsPdfInvalid = 2249;
    static constexpr unsigned kIdsPdfNoApplication = 2250;
    static constexpr unsigned kIdsPdfNotOpened = 2251;
    static constexpr const char* kManualName = "Lensfit_Manual.PDF";
    // A tip holds at most this many bytes (in the system code page).
    static constexpr size_t kMaxTipBytes = 79;

    // The shell's "open": above 32 is success; 2 file not found, 27 incomplete
    // association, 31 no application for the file type.
    using ShellOpen = std::function<int(const std::string& path)>;

    CMainFrame();

    // The menu bar and accelerators of `resourceId`, then OnCreate.
    bool LoadFrame(unsigned resourceId) override;
    // Tool bar 10 at the top, the status bar with the message pane and the KANA, CAP,
    // NUM and SCRL indicators, and the splash window. False when a bar cannot be made.
    bool OnCreate();

    // The tip of tool `id`: the translated string's part after its first line break,
    // cut to 79 bytes; none when the string does not exist.
    std::optional<std::string> OnToolTipText(unsigned id) const;
    // The status-bar prompt of `id` (translated, up to its first line break; empty
    // without a string), or `text` as it stands, shown in the message pane. Returns the
    // previous prompt id.
    unsigned OnSetMessageString(unsigned id, const std::string* text = nullptr);
    void OnOpenManual();
    void set_shell_open(ShellOpen open) { shellOpen_ = std::move(open); }

protected:
    void OnChildActivated(platform::MdiChildFrame* child) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyToolTips();

    ShellOpen shellOpen_;
    unsigned lastMessageId_ = 0;
};

}  // namespace lensfit
