// A walk over the menu bar that a document window in front of the main window shows: every
// item of the resources' menu held against a table of what it gives there, the grey ones
// judged in one opening of their pop-up, each enabled one chosen with the keys and its
// dialog, message, check mark, picture or screen asserted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace journeys {

// What an item of the menu gives the user with the window in front.
enum class MenuGives {
    kDialog,    // a window titled `caption` whose controls' texts hold `texts`, closed with Escape
    kMessage,   // a message box whose texts hold `texts`
    kChecked,   // the reopened menu shows the item checked
    kToggles,   // the reopened menu shows its check mark flipped; a second choice flips it back
    kPicture,   // the window in front shows another picture
    kStatus,    // a pane of the status bar comes to read `caption` (a tool's prompt)
    kWrites,    // the file `caption` of the model's folder is written anew
    kScreen,    // another screen (other menu and tool bars); F4 brings the model's back
    kStays,     // no window opens, the window in front stays in front
    kArranges,  // the windows are arranged anew and none stays maximised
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
};

// A menu of res/sceneweaver/menus.rc as the frame loads it.
struct ResourceMenuEntry {
    enum Kind { kItem, kPopup, kSeparator } kind = kItem;
    unsigned id = 0;
    std::string text;  // as the resource writes it: "Zoom(&Z)\tZ"
    std::vector<ResourceMenuEntry> items;
};
// The top-level pop-ups of menu `number`; empty when the file or the menu is missing.
std::vector<ResourceMenuEntry> ReadResourceMenu(unsigned number);
// A resource text in plain words: no key letter, key or dots ("Zoom(&Z)\tZ" gives "Zoom").
std::string PlainMenuText(std::string text);
// A resource text as a screen reader reads it before its key ("Zoom(&Z)\tZ" gives "Zoom(Z)").
std::string ReaderMenuText(const std::string& text);

// The items of menu `number` that `table` lacks and the rows of `table` that the menu has
// not: empty when the table is whole.
std::vector<std::string> FrameMenuGaps(unsigned number, const std::vector<FrameMenuRow>& table);

class FrameMenuWalk : public Journey {
protected:
    void WriteSettings();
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

private:
    struct Level {
        const ResourceMenuEntry* popup;
        std::string plain;   // "File/Import"
        std::string reader;  // "File(F)/Import(I)"
    };
    const FrameMenuRow* Row(const std::string& popup, unsigned id) const;
    // The entries of a pop-up a user sees: its items and pop-ups, the withheld ones dropped.
    std::vector<const ResourceMenuEntry*> Shown(const Level& level) const;
    // Opens the menus down to the chain's last pop-up and reads its items with their states
    // as the program updated them on opening; the menus stay open. Nullopt (the journey
    // failed) when a level did not open.
    std::optional<std::vector<AccessibleMenuItem>> OpenChain(const std::vector<Level>& chain);
    bool OpenTop(size_t index);
    void CloseMenus();
    void WalkLevel(std::vector<Level>& chain);
    // Opens the item's menus and chooses it with the keys (Down over the enabled entries
    // before it, Return); false (the journey failed) when it is not there or disabled.
    bool ChooseItem(const std::vector<Level>& chain, const ResourceMenuEntry& item,
                    bool* checked = nullptr);
    // The item's check mark on its reopened menu.
    std::optional<bool> CheckMark(const std::vector<Level>& chain, const ResourceMenuEntry& item);
    void WalkItem(const std::vector<Level>& chain, const ResourceMenuEntry& item,
                  const FrameMenuRow& row);
    std::optional<WindowInfo> NewWindow(const std::vector<WindowInfo>& before);
    void CloseStrayWindows(const std::string& name);
    std::optional<WindowInfo> Main();
    void ReadMenu(unsigned number);

    std::vector<FrameMenuRow> table_;
    unsigned number_ = 0;
    std::vector<ResourceMenuEntry> menu_;
    std::vector<std::string> letters_;
    std::string front_;
    std::vector<WindowInfo> base_;
};

}  // namespace journeys
