// Commands by number: every menu item, tool button and accelerator carries a numeric
// command id; targets bind ids to handlers in their command maps, and update handlers
// decide whether an item is enabled, checked and what it reads.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;

namespace platform {

// Window messages and ids of the framework that the programs post or compare with.
namespace msg {
constexpr unsigned kCommand = 0x0111;  // wparam: command id
constexpr unsigned kTimer = 0x0113;    // wparam: timer id
constexpr unsigned kUser = 0x0400;     // first private message
constexpr unsigned kApp = 0x8000;      // first application message
}  // namespace msg

namespace cmd {
constexpr unsigned kFileNew = 57600;
constexpr unsigned kFileOpen = 57601;
constexpr unsigned kFileClose = 57602;
constexpr unsigned kFileSave = 57603;
constexpr unsigned kFileSaveAs = 57604;
constexpr unsigned kFilePrintSetup = 57606;
constexpr unsigned kFilePrint = 57607;
constexpr unsigned kFilePrintDirect = 57608;
constexpr unsigned kFilePrintPreview = 57609;
constexpr unsigned kPreviewClose = 0xE300;
constexpr unsigned kFileMru1 = 57616;  // 57616-57631: recent files
constexpr unsigned kFileMruLast = 57631;
constexpr unsigned kWindowArrange = 57649;
constexpr unsigned kWindowCascade = 57650;
constexpr unsigned kWindowTileHorz = 57651;
constexpr unsigned kWindowTileVert = 57652;
constexpr unsigned kAppAbout = 57664;
constexpr unsigned kAppExit = 57665;
constexpr unsigned kViewToolbar = 59392;
constexpr unsigned kViewStatusBar = 59393;
constexpr unsigned kFileSaveAll = 57700;  // our own: saves every modified document
constexpr unsigned kWindowSplit = 57653;
// Status-bar key indicators.
constexpr unsigned kIndicatorCaps = 59137;
constexpr unsigned kIndicatorNum = 59138;
constexpr unsigned kIndicatorScrl = 59139;
constexpr unsigned kIndicatorKana = 59141;
}  // namespace cmd

// The state of one menu item or tool button while its update handler runs. Menu items
// and tool buttons are Qt actions; a CmdUI without action records what it was told,
// which is how tests and accelerator filters ask.
class CmdUI {
public:
    explicit CmdUI(unsigned id, QAction* action = nullptr) : id_(id), action_(action) {}
    virtual ~CmdUI() = default;

    unsigned id() const { return id_; }
    virtual void Enable(bool on = true);
    virtual void SetCheck(int check = 1);  // 0 off, 1 on
    // Replaces the item's text; for a menu item "\t" separates the shortcut text.
    virtual void SetText(const std::string& text);

    bool enabled() const { return enabled_; }
    int checked() const { return checked_; }
    const std::string& text() const { return text_; }
    bool text_set() const { return text_set_; }
    bool handled() const { return handled_; }
    void set_handled(bool on) { handled_ = on; }
    // For a pop-up menu item: the pop-up (the id is its first command's); a handler may
    // update the pop-up's own items through the main frame's UpdateMenu.
    QMenu* sub_menu() const { return sub_menu_; }
    void set_sub_menu(QMenu* menu) { sub_menu_ = menu; }

private:
    unsigned id_;
    QAction* action_;
    bool enabled_ = true;
    int checked_ = 0;
    std::string text_;
    bool text_set_ = false;
    bool handled_ = false;
    QMenu* sub_menu_ = nullptr;
};

// An object with a command map. `OnCmdMsg` is the routing step: command targets that
// forward (a view to its document, a frame to its view) override it.
class CommandTarget {
public:
    CommandTarget() = default;
    virtual ~CommandTarget() = default;
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;

    // With `ui` null: runs the command handler of `id` when this target has one.
    // With `ui`: runs the update handler; a target with only a command handler enables
    // the item. True when this target took the id.
    virtual bool OnCmdMsg(unsigned id, CmdUI* ui);

    bool HasCommand(unsigned id) const { return commands_.count(id) != 0; }

    // While a probe is installed, a command that reaches a handler is handed to the probe
    // instead of running, so that a test can walk every command's route without its effects.
    static void SetCommandProbe(std::function<void(unsigned)> probe);
    // Hands `id` to the installed probe; false when there is none. A target that acts on
    // a command before its command map asks this first.
    static bool ProbeCommand(unsigned id);

protected:
    // Command-map entries. When an id is bound twice, the first binding stands.
    void OnCommand(unsigned id, std::function<void()> handler);
    void OnCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void OnUpdateCommand(unsigned id, std::function<void(CmdUI&)> handler);
    void OnUpdateCommandRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler);

    // The handlers of this target alone, without forwarding.
    bool DispatchOwn(unsigned id, CmdUI* ui);

private:
    struct Range {
        unsigned first, last;
        std::function<void(unsigned)> command;
        std::function<void(CmdUI&)> update;
    };
    std::unordered_map<unsigned, std::function<void()>> commands_;
    std::unordered_map<unsigned, std::function<void(CmdUI&)>> updates_;
    std::vector<Range> ranges_;
};

}  // namespace platform
