// A walk over the menu bar that a document window in front of the main window shows: every
// item of the resources' menu held against a table of what it gives there, the grey ones
// judged in one opening of their pop-up, each enabled one chosen with the keys and its
// dialog, message, check mark, picture or screen asserted.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/menu_resources.h"

namespace journeys {

// What an item of the menu gives the user with the window in front.
enum class MenuGives {
    kDialog,    // a window titled `caption` whose controls' texts hold `texts`, closed with Escape
    kMessage,   // a message box whose texts hold `texts`; with a `caption`, the box has OK
                // alone, which Escape takes, and the dialog titled `caption` whose texts hold
                // `fields` follows, closed with Escape in turn
    kChecked,   // the reopened menu shows the item checked
    kToggles,   // the reopened menu shows its check mark flipped; a second choice flips it back
    kPicture,   // the window in front shows another picture
    kStatus,    // a pane of the status bar comes to read `caption` (a tool's prompt)
    kWrites,    // the file `caption` of the model's folder is written anew
    kCreates,   // the files `caption` and `texts` of the model's folder, not there before, are
                // written, none of them empty
    kScreen,    // another screen (other menu and tool bars); F4 brings the model's back
    kStays,     // no window opens, the window in front stays in front
    kArranges,  // the document windows are arranged as `caption` says ("cascade": each one
                // down and right of the one before; "rows": one above another across the
                // whole width; "columns": side by side over the whole height), none maximised
    kFields,    // the window titled `caption`, standing before, reads `texts` and its edit
                // fields come to read `fields`
    kFront,     // another document window comes in front: the main window's title comes to
                // hold `caption`; the walk then takes the road back to its own window
    kGrey,      // disabled here
    kWithheld,  // a command this edition withholds: not on the menu at all
    kLeftOut,   // enabled, not walked: it ends the program or the window the walk stands on
};

struct FrameMenuRow {
    const char* popup;  // the pop-up's path in plain words, "File" or "File/Import"
    unsigned id;        // the command
    MenuGives gives;
    const char* caption = "";
    std::vector<std::string> texts = {};
    std::vector<std::string> fields = {};
};

// The rows of the model menu (129) that the map and the section windows answer alike: the
// TIN pop-up past Delete All up to Mode's Model Mode, and Settings, Help and Window.
std::vector<FrameMenuRow> ModelMenuTinRows();
std::vector<FrameMenuRow> ModelMenuSettingsHelpWindowRows();
// One table out of its parts, in their order.
std::vector<FrameMenuRow> JoinRows(std::initializer_list<std::vector<FrameMenuRow>> parts);

// LeakSanitizer's exit code, as the Exit cases set it: the software renderer's blocks that
// outlive the program, which no module of ours owns.
constexpr int kLeaksFound = 23;

// What an item that ends the window the walk stands on gives.
enum class Ending {
    kModelCloses,    // the document windows go; the project stays open
    kProjectCloses,  // the document windows go and the bar is the one without a project
    kProgramEnds,    // the program ends cleanly
};

class FrameMenuWalk : public Journey {
protected:
    void WriteSettings();
    // Chooses the item `id` of `popup` that ends the window the walk stands on, answers the
    // questions it asks (Yes to closing the project for a recent one, No to saving the
    // changed model) and asserts what `how` says.
    void WalkEnding(unsigned number, const std::vector<FrameMenuRow>& table,
                    const std::string& popup, unsigned id, Ending how);
    // Walks the pop-ups `tops` (plain words, "File") of menu `number` with `table`, the main
    // window's title holding `front` (the window in front) throughout.
    void WalkMenus(unsigned number, const std::vector<FrameMenuRow>& table,
                   const std::vector<std::string>& tops, const std::string& front);
    // Chooses the item `id` of pop-up `popup` (plain words, "Data/Cross Section") of menu
    // `number`, whose items `table` gives, with the keys; false (the journey failed) when it
    // is not there or disabled.
    bool ChooseFromResourceMenu(unsigned number, const std::vector<FrameMenuRow>& table,
                                const std::string& popup, unsigned id);
    // Brings the window the walk stands on to the front again after an item that put
    // another in front (another screen, then the model's again); false when it did not come.
    virtual bool RestoreFront() = 0;

    std::string model_;  // the model's folder, with a trailing slash
    // Variables added to the program's environment at its start.
    std::vector<std::string> launchEnvironment_;
    // The captions of the document windows inside the main window that the arrangements
    // move, as a screen reader reads them.
    std::vector<std::string> documentFrames_;

private:
    struct Level {
        const RcMenuEntry* popup;
        std::string plain;   // "File/Import"
        std::string reader;  // "File(F)/Import(I)"
    };
    const FrameMenuRow* Row(const std::string& popup, unsigned id) const;
    // The entries of a pop-up a user sees: its items and pop-ups, the withheld ones dropped.
    std::vector<const RcMenuEntry*> Shown(const Level& level) const;
    // Opens the menus down to the chain's last pop-up and reads its items with their states
    // as the program updated them on opening; the menus stay open. Nullopt (the journey
    // failed) when a level did not open.
    std::optional<std::vector<AccessibleMenuItem>> OpenChain(const std::vector<Level>& chain);
    bool OpenTop(size_t index);
    void CloseMenus();
    void WalkLevel(std::vector<Level>& chain);
    // Opens the item's menus and chooses it with the keys (Down over the enabled entries
    // before it, Return); false (the journey failed) when it is not there or disabled.
    bool ChooseItem(const std::vector<Level>& chain, const RcMenuEntry& item,
                    bool* checked = nullptr);
    // The item's check mark on its reopened menu.
    std::optional<bool> CheckMark(const std::vector<Level>& chain, const RcMenuEntry& item);
    void WalkItem(const std::vector<Level>& chain, const RcMenuEntry& item,
                  const FrameMenuRow& row);
    std::optional<WindowInfo> NewWindow(const std::vector<WindowInfo>& before);
    void CloseStrayWindows(const std::string& name);
    std::optional<WindowInfo> Main();
    void ReadMenu(unsigned number);

    std::vector<FrameMenuRow> table_;
    unsigned number_ = 0;
    std::vector<RcMenuEntry> menu_;
    std::vector<std::string> letters_;
    std::string front_;
    std::vector<WindowInfo> base_;
};

}  // namespace journeys
