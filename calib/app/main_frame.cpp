/*
 * Builds the main window and supplies its texts. One translated string serves each command twice:
 * the part before the first line break is the status-bar prompt, the part after it the tool tip.
 * LoadFrame loads the base frame and then runs OnCreate, which needs the tool bar in place before
 * it can give the buttons their tips and command ids. Later tool tip events use those ids to look
 * the tip up again, and a change of the active child swaps the menu bar.
 */
#include "calib/app/main_frame.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QHelpEvent>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <filesystem>

#include "calib/app/bundle_app.h"
#include "dialogs/splash_wnd.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/document.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"

namespace lensfit {

namespace {

constexpr int kShellFileNotFound = 2;
constexpr int kShellIncompleteAssociation = 27;
constexpr int kShellNoAssociation = 31;
// The smallest value that OnOpenManual takes as success, since it tests for a result above 32.
constexpr int kShellSuccess = 33;

// The desktop's opener: a missing file is told apart; a file nobody would open is the
// only other cause the desktop reports.
int DesktopOpen(const std::string& path) {
    // With an error_code the test doesn't throw; a folder or a path that can't be examined counts
    // as not found.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return kShellFileNotFound;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(platform::ToQt(path)))
               ? kShellSuccess
               : kShellNoAssociation;
}

}  // namespace

CMainFrame::CMainFrame() : shellOpen_(DesktopOpen) {
    setObjectName("LensfitMainFrame");
    OnCommand(kIdOpenManual, [this] { OnOpenManual(); });
    // The low bit is the toggle state, as in Win32's GetKeyState, so the indicator follows the
    // kana lock and not the key being held down.
    OnUpdateCommand(kIndicatorKana, [](platform::CmdUI& ui) {
        ui.Enable((platform::GetKeyState(platform::VK_KANA) & 1) != 0);
    });
}

bool CMainFrame::LoadFrame(unsigned resourceId) {
    if (!MdiFrame::LoadFrame(resourceId))
        return false;
    return OnCreate();
}

bool CMainFrame::OnCreate() {
    QToolBar* bar = LoadToolbar(kIdToolbar);
    if (!bar)
        return false;
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    ApplyToolTips();
    SetIndicators({0, kIndicatorKana, platform::cmd::kIndicatorCaps, platform::cmd::kIndicatorNum,
                   platform::cmd::kIndicatorScrl});
    statusBar()->setObjectName("statusBar59393");
    CSplashWnd::ShowSplash(this);
    return true;
}

std::optional<std::string> CMainFrame::OnToolTipText(unsigned id) const {
    if (id == 0)
        return std::string();
    const std::string full = platform::LoadTranslatedString(id);
    if (full.empty())
        return std::nullopt;
    // "Open a file\nOpen" gives the tip "Open". A string without a line break gives an empty tip,
    // which differs from the nullopt of an id that has no string.
    const size_t nl = full.find('\n');
    const std::string tip = nl == std::string::npos ? std::string() : full.substr(nl + 1);
    return platform::CutToCodePageLength(tip, kMaxTipBytes);
}

// A given text wins over the string of `id`, but the id is recorded either way and comes back from
// the next call. Id 0 without a text clears the pane.
unsigned CMainFrame::OnSetMessageString(unsigned id, const std::string* text) {
    std::string shown;
    if (text) {
        shown = *text;
    } else if (id != 0) {
        shown = platform::LoadTranslatedString(id);
        shown = shown.substr(0, shown.find('\n'));
    }
    SetMessageText(shown);
    const unsigned previous = lastMessageId_;
    lastMessageId_ = id;
    return previous;
}

void CMainFrame::ApplyToolTips() {
    QToolBar* bar = FindToolbar(kIdToolbar);
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        const unsigned id = a->property("commandId").toUInt();
        std::optional<std::string> tip = OnToolTipText(id);
        a->setToolTip(tip ? platform::ToQt(*tip) : QString());
        if (QWidget* button = bar->widgetForAction(a)) {
            // Qt sends tool tip events to the button, not to its action, so the button carries the
            // id itself and this frame filters its events.
            button->setProperty("commandId", id);
            button->installEventFilter(this);
        }
    }
}

// Answers tool tip events of buttons that carry a command id, and returns true so that Qt doesn't
// go on to show the tip stored in the widget. Other events go on to the base class.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* button = qobject_cast<QToolButton*>(watched);
        if (button && button->property("commandId").isValid()) {
            std::optional<std::string> tip = OnToolTipText(button->property("commandId").toUInt());
            if (!tip || tip->empty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   platform::ToQt(*tip), button);
            return true;
        }
    }
    return MdiFrame::eventFilter(watched, event);
}

void CMainFrame::OnChildActivated(platform::MdiChildFrame* child) {
    // The active document's menu, as every MDI program shows it; the frame's own
    // without one.
    unsigned menu = CBundleApp::kIdrMainFrame;
    if (child && child->doc_template())
        menu = child->doc_template()->resource_id();
    // Switching between two children of the same kind leaves the menu bar as it is, because both
    // have the same resource id.
    if (menu != menu_id())
        LoadMenuBar(menu);
    MdiFrame::OnChildActivated(child);
}

void CMainFrame::OnOpenManual() {
    CBundleApp* app = GetBundleApp();
    const std::string folder = app ? app->m_programFolder : platform::Application::ProgramFolder();
    const int result = shellOpen_(folder + kManualName);
    if (result > 32)
        return;
    // The general message stands for a failure code that none of the branches below names, such as
    // 5.
    unsigned message = kIdsPdfNotOpened;
    if (result == kShellFileNotFound)
        message = kIdsPdfNotFound;
    else if (result == kShellIncompleteAssociation)
        message = kIdsPdfInvalid;
    else if (result == kShellNoAssociation)
        message = kIdsPdfNoApplication;
    platform::ShowMessage(platform::LoadTranslatedString(message), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Error);
}

}  // namespace lensfit
