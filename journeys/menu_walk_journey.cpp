// Every item of every menu of the screens without a project, with a project, and of the model,
// registration (F6) and orientation (F7) screens, clicked as a user clicks it: each table below
// says what the item gives there (a dialog by its title, a message box, a change of screen, a
// check mark that the reopened menu shows, the model's files written anew, a pane that comes
// or goes, or "grey here" where the item is disabled and a click leaves its menu open). A
// pop-up's rows are read from one shot of an opening, its grey items clicked there in turn;
// it is opened again only after an enabled item has acted. Items whose
// dialogs ModelScreenJourney opens and closes are listed as covered there. Each screen's
// table is held against the menu the resources give that screen: an item in neither is a
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/menu_resources.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverBoxTitle;
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;
using journeys::RcKeyLetter;
using journeys::RcMenuEntry;
using journeys::RcMenuTableGaps;
using journeys::RcPlainText;
using journeys::ReadRcMenuResource;
using journeys::WindowInfo;

// The program's pop-up menus carry its executable's name as their window's.
constexpr const char* kMenuWindowName = "sceneweaver";

// The width of a menu's check-box column, from the window's left edge to its texts.
constexpr int kMenuCheckColumn = 27;

// What an item gives the user on a screen.
enum class Gives {
    Dialog,    // a dialog or message box whose title is `what`, closed again with Escape
    Screen,    // the menu and tool bars change (another screen); `what` is the key back
    Check,     // the reopened menu shows its check mark flipped; a second click flips it back
    Choice,    // one of a set: the reopened menu shows its mark set, and stays so on a click again
    Marks,     // the reopened menu shows the mark of the item `what` of the same pop-up set
    Clears,    // the reopened menu shows the item grey (nothing left to clear), then the item
               // `what` of the same pop-up is clicked to end the tool the clearing leaves on
    Saves,     // the model's file is written anew (its time changes)
    Window,    // a window comes in front of the model's view: its item `what` goes grey
    Stays,     // the screen's own mode: a click keeps the menu and tool bars as they are
    Pane,      // a docking pane goes (or comes) and a second click brings it back
    Quiet,     // the menu closes and no window opens, and nothing else shows here
    Arranges,  // the document windows `frames_` come to stand as `what` says ("cascade",
               // "rows", "columns": see ArrangedAs), none maximised
    Opens,     // the document windows captioned `what` ("a|b") come
    Creates,   // the files `what` ("a|b") of the model's folder, not there before, are written
    Covered,   // enabled, and walked by a journey of its own (ModelScreenJourney opens its
               // dialog by menu and item key; ProjectTreeJourney sorts the models)
    Grey,      // disabled here: a click leaves the menu open and opens nothing
    Hidden,    // a command this edition leaves out: not on the menu at all
    Unwalked,  // enabled, left alone here: it ends the program or what the walk stands on
};

struct MenuWalkItem {
    const char* popup;  // the pop-up's path, "File" or "File/Import"
    unsigned id;        // the command
    Gives gives;
    const char* what = "";
};

// The rows of an open menu window: bands of text at least a line high (separators are thin),
// in screen coordinates; a disabled item's text is a light grey. Only the texts' columns are read:
// check boxes and the window's edges run from row to row.
std::vector<journeys::Band> MenuRows(const journeys::Image& face, const WindowInfo& menu) {
    const int left = kMenuCheckColumn, top = 3;
    const journeys::Image inner =
        face.Crop(left, top, face.width() - left - 8, face.height() - 2 * top);
    std::vector<journeys::Band> rows;
    for (journeys::Band b :
         journeys::FindBands(inner, [](journeys::Rgb p) { return p.r + p.g + p.b < 690; })) {
        if (b.bottom - b.top < 6)
            continue;
        b.top += menu.y + top;
        b.bottom += menu.y + top;
        b.left += menu.x + left;
        b.right += menu.x + left;
        rows.push_back(b);
    }
    return rows;
}

// The darkest pixel's channel sum of a row's text (right of the check column): black text
// for an enabled item, grey for a disabled one.
int RowDarkest(const journeys::Image& shot, const journeys::Band& row, int textLeft) {
    int darkest = 3 * 255;
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = textLeft; x < row.right; ++x) {
            const journeys::Rgb p = shot.at(x, y);
            darkest = std::min(darkest, p.r + p.g + p.b);
        }
    return darkest;
}

// Whether a row is the menu's current one, drawn on the highlight's blue (an enabled item:
// the keyboard's choice skips disabled ones).
bool RowHighlighted(const journeys::Image& shot, const journeys::Band& row) {
    int blue = 0, all = 0;
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = row.left; x < row.right; ++x, ++all) {
            const journeys::Rgb p = shot.at(x, y);
            if (p.b > p.r + 60)
                ++blue;
        }
    return all > 0 && blue * 3 > all;
}

// Whether a row's item is enabled: black text, or, on the highlight (the menu's current row,
// which may be a disabled one the pointer last rested on), no grey text: an enabled item's
// text is white there, while a disabled item's grey is darker than the highlight and,
// unlike the highlight's own edge, not blue.
bool RowEnabled(const journeys::Image& shot, const journeys::Band& row, int textLeft) {
    if (!RowHighlighted(shot, row))
        return RowDarkest(shot, row, textLeft) < 200;
    int grey = 0;
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = textLeft; x < row.right; ++x) {
            const journeys::Rgb p = shot.at(x, y);
            if (p.r + p.g + p.b < 360 && p.b - p.r < 40)
                ++grey;
        }
    return grey < 4;
}

// The dark pixels of a row's check column (left of the text).
int RowCheckDarkness(const journeys::Image& shot, const journeys::Band& row, int menuLeft,
                     int textLeft) {
    int dark = 0;
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = menuLeft + 4; x < textLeft - 1; ++x) {
            const journeys::Rgb p = shot.at(x, y);
            if (p.r + p.g + p.b < 300)
                ++dark;
        }
    return dark;
}

class MenuWalkJourney : public Journey {
protected:
    void WriteSettings() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    }

    // The demonstration model open and the screen of `key` (F6, F7) entered.
    std::optional<WindowInfo> OpenScreen(const std::string& key) {
        std::optional<WindowInfo> main =
            OpenDemonstrationModel(kSceneWeaverProgram, &modelFolder_, AccessibilityEnvironment());
        if (!main)
            return std::nullopt;
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        const journeys::Image bars = Bars();
        screen().Focus(*main);
        screen().MoveTo(main->x + main->width - 300, main->y + main->height / 2);
        screen().Key(key);
        if (!screen().WaitForScreen(
                [&](const journeys::Image& shot) {
                    return shot.Crop(0, 0, ScreenWidth(), 60).CountDifferent(bars) > 50;
                },
                10s)) {
            ADD_FAILURE() << key << " did not change the menu and tool bars";
            return std::nullopt;
        }
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        return main;
    }

    bool WindowTitled(const std::string& title) {
        for (const WindowInfo& w : screen().Windows())
            if (w.title == title)
                return true;
        return false;
    }

    // The bars of the main window, to see a change of screen.
    journeys::Image Bars() { return screen().Capture(0, 0, ScreenWidth(), 60); }

    // The menu windows open now (untitled windows over the main window), topmost last.
    std::vector<WindowInfo> MenuWindows() {
        std::vector<WindowInfo> menus;
        for (const WindowInfo& w : screen().Windows())
            if ((w.title.empty() || w.title == kMenuWindowName) && w.width < ScreenWidth() / 2 &&
                w.height > 20)
                menus.push_back(w);
        return menus;
    }

    // The main window below its bars (where the panes are), the menu's own rows left out.
    journeys::Image Below(const journeys::Image& shot) {
        return shot.Crop(main_.x, main_.y + 130, main_.width, main_.height - 140);
    }
    // Pixels that change when a docking pane comes or goes.
    static constexpr long kPaneChange = 400;

    // A screenshot's label for a menu path: no folder separators.
    static std::string Label(std::string path) {
        std::replace(path.begin(), path.end(), '/', ' ');
        return path;
    }

    // A window left standing after an item's walk (a dialog that a message led to, say)
    // fails the item and is closed, so that the next item finds the main window free.
    void CloseStrayWindows(const std::string& name) {
        for (int attempt = 0; attempt < 4 && OtherWindows() > baseWindows_; ++attempt) {
            WindowInfo stray = screen().Windows().back();
            for (const WindowInfo& w : screen().Windows())
                if (std::none_of(baseIds_.begin(), baseIds_.end(),
                                 [&](unsigned long id) { return id == w.id; }) &&
                    w.title != kMenuWindowName)
                    stray = w;
            ADD_FAILURE() << name << " left the window \"" << stray.title << "\" standing";
            Shot("stray after " + Label(name));
            screen().Focus(stray);
            screen().Key(attempt % 2 == 0 ? "Escape" : "Return");
            journeys::WaitUntil([&] { return OtherWindows() <= baseWindows_; }, 5s);
        }
        RecoverMain();
    }

    // Whether the `index`-th title's key letter is its own on the bar.
    bool LetterIsOwn(size_t index) const {
        return std::count(topLetters_.begin(), topLetters_.end(), topLetters_[index]) == 1;
    }

    // The windows open now that are not menus.
    size_t OtherWindows() { return screen().Windows().size() - MenuWindows().size(); }

    // Closes every open menu and gives the main window the keyboard again.
    void RecoverMain() {
        for (int i = 0; i < 4 && !MenuWindows().empty(); ++i) {
            screen().Key("Escape");
            journeys::WaitUntil([&] { return MenuWindows().empty(); }, 2s);
        }
        screen().Focus(main_);
        screen().MoveTo(main_.x + main_.width - 300, main_.y + main_.height / 2);
    }

    // An opened menu level: its window, its shot and its visible rows.
    struct OpenLevel {
        WindowInfo window;
        journeys::Image shot;
        std::vector<journeys::Band> rows;
        int textLeft = 0;
    };

    // Waits until the menu window's own face stays the same over three looks in a row (a
    // menu is small: its region alone is read, at the quick pace of a wait).
    void MenuStill(const WindowInfo& w) {
        journeys::Image last;
        int alike = 0;
        journeys::WaitUntil(
            [&] {
                journeys::Image now = screen().Capture(w.x, w.y, w.width, w.height);
                alike = !last.empty() && now.CountDifferent(last, 8) < 20 ? alike + 1 : 0;
                last = std::move(now);
                return alike >= 2;
            },
            3s);
    }

    // Captures the menu window `id` (the topmost when 0) once it is painted and still.
    std::optional<OpenLevel> ReadLevel(size_t depth, unsigned long id = 0) {
        std::optional<OpenLevel> level;
        journeys::WaitUntil(
            [&] {
                const std::vector<WindowInfo> menus = MenuWindows();
                if (menus.size() < depth)
                    return false;
                WindowInfo w = menus.back();
                for (const WindowInfo& m : menus)
                    if (m.id == id)
                        w = m;
                // Mapped is not painted: until then the window shows what lay below it.
                if (!journeys::WaitUntil(
                        [&] {
                            return screen()
                                       .Capture(w.x, w.y, w.width, w.height)
                                       .ShareOf(journeys::Rgb{255, 255, 255}, 9) > 0.3;
                        },
                        3s))
                    return false;
                OpenLevel l;
                l.window = w;
                MenuStill(w);
                l.shot = screen().Capture();
                l.rows = MenuRows(l.shot.Crop(w.x, w.y, w.width, w.height), w);
                if (l.rows.empty())
                    return false;
                // The style draws check boxes in a column of its own left of the texts.
                l.textLeft = w.x + kMenuCheckColumn;
                level = std::move(l);
                return true;
            },
            8s);
        return level;
    }

    // Reads `level` again until it shows `count` rows (a loaded program may stop painting a
    // menu for a while part-way, which looks still); whether it came to show them.
    bool SettleRows(OpenLevel& level, size_t count) {
        return level.rows.size() == count ||
               journeys::WaitUntil(
                   [&] {
                       const WindowInfo& w = level.window;
                       MenuStill(w);
                       level.shot = screen().Capture();
                       level.rows = MenuRows(level.shot.Crop(w.x, w.y, w.width, w.height), w);
                       return level.rows.size() == count;
                   },
                   5s);
    }

    // The visible entries of a pop-up: its items and pop-ups, the ones this edition leaves
    // out (every command hidden) dropped.
    std::vector<const RcMenuEntry*> VisibleEntries(const std::vector<RcMenuEntry>& entries,
                                                   const std::string& path) {
        std::vector<const RcMenuEntry*> shown;
        for (const RcMenuEntry& e : entries) {
            if (e.kind == RcMenuEntry::Separator)
                continue;
            if (e.kind == RcMenuEntry::Item) {
                const MenuWalkItem* row = Lookup(path, e.id);
                if (row && row->gives == Gives::Hidden)
                    continue;
                shown.push_back(&e);
                continue;
            }
            const std::string sub = path + "/" + RcPlainText(e.text);
            if (!VisibleEntries(e.items, sub).empty())
                shown.push_back(&e);
        }
        return shown;
    }

    const MenuWalkItem* Lookup(const std::string& popup, unsigned id) {
        for (const MenuWalkItem& item : table_)
            if (item.popup == popup && item.id == id)
                return &item;
        return nullptr;
    }

    // The screen coordinates of a menu row's point to click: the middle of its text line.
    static std::pair<int, int> RowPoint(const OpenLevel& level, size_t row) {
        const journeys::Band& b = level.rows[row];
        return {level.window.x + level.window.width / 2, b.MiddleY()};
    }

    // Opens the menus down to the pop-up that holds the item and reads that level, or
    // nullopt (the journey failed) when a level did not open or showed other rows than the
    // resources give it.
    std::optional<OpenLevel> OpenDownTo(
        const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain) {
        RecoverMain();
        greySubMenu_ = false;
        // The top pop-up by Alt and its letter. Should two titles share a letter, the later
        // one is reached from the nearest title after it with a letter of its own,
        // by Left once for each title between (Left on an item that is no sub-menu moves to
        // the title before; the first enabled row of a menu may be a sub-menu, its last
        // title's is not).
        std::optional<OpenLevel> level;
        size_t from = topIndex_;
        while (from + 1 < topLetters_.size() && !LetterIsOwn(from))
            ++from;
        for (int attempt = 0; attempt < 3 && !level; ++attempt) {
            RecoverMain();
            if (!screen().OpenMenuByKey(topLetters_[from], 6s))
                continue;
            for (size_t i = topIndex_; i < from; ++i) {
                const WindowInfo was = MenuWindows().empty() ? WindowInfo{} : MenuWindows().back();
                screen().Key("Left");
                journeys::WaitUntil(
                    [&] {
                        const std::vector<WindowInfo> now = MenuWindows();
                        return !now.empty() && now.back().x != was.x;
                    },
                    5s);
            }
            level = ReadLevel(1);
            // Only the top pop-up may stand now: a stray sub-menu would hide the next one.
            if (level && MenuWindows().size() != 1)
                level.reset();
        }
        if (!level) {
            ADD_FAILURE() << "the menu " << chain.front().second << " did not open";
            return std::nullopt;
        }
        for (size_t depth = 0; depth + 1 < chain.size(); ++depth) {
            const std::string& path = chain[depth].second;
            const std::vector<const RcMenuEntry*> shown =
                VisibleEntries(chain[depth].first->items, path);
            if (!SettleRows(*level, shown.size())) {
                ADD_FAILURE() << path << " shows " << level->rows.size() << " rows, the resources "
                              << shown.size();
                Shot("rows of " + Label(path));
                return std::nullopt;
            }
            const size_t at = size_t(std::find(shown.begin(), shown.end(), chain[depth + 1].first) -
                                     shown.begin());
            const auto [x, y] = RowPoint(*level, at);
            // A sub-menu whose row is grey does not open: its items are grey with it.
            if (!RowEnabled(level->shot, level->rows[at], level->textLeft)) {
                greySubMenu_ = true;
                return std::nullopt;
            }
            const size_t before = MenuWindows().size();
            const std::vector<WindowInfo> shownBefore = MenuWindows();
            screen().MoveTo(x, y);
            if (!journeys::WaitUntil([&] { return MenuWindows().size() > before; }, 3s))
                screen().Click(x, y);
            if (!journeys::WaitUntil([&] { return MenuWindows().size() > before; }, 5s)) {
                ADD_FAILURE() << "the sub-menu " << chain[depth + 1].second << " did not open"
                              << " (row " << at << " darkest "
                              << RowDarkest(level->shot, level->rows[at], level->textLeft)
                              << " highlighted " << RowHighlighted(level->shot, level->rows[at])
                              << ")";
                Shot("sub-menu " + Label(chain[depth + 1].second));
                return std::nullopt;
            }
            unsigned long fresh = 0;
            for (const WindowInfo& m : MenuWindows())
                if (std::none_of(shownBefore.begin(), shownBefore.end(),
                                 [&](const WindowInfo& b) { return b.id == m.id; }))
                    fresh = m.id;
            level = ReadLevel(before + 1, fresh);
            if (!level) {
                ADD_FAILURE() << "the sub-menu " << chain[depth + 1].second << " showed no rows";
                return std::nullopt;
            }
        }
        const std::vector<const RcMenuEntry*> shown =
            VisibleEntries(chain.back().first->items, chain.back().second);
        if (!SettleRows(*level, shown.size())) {
            ADD_FAILURE() << chain.back().second << " shows " << level->rows.size()
                          << " rows, the resources " << shown.size() << " (its window at "
                          << level->window.x << "," << level->window.y << ", "
                          << level->window.width << "x" << level->window.height << ")";
            Shot("rows of " + Label(chain.back().second));
            return std::nullopt;
        }
        return level;
    }

    // A row's state as its menu shows it.
    struct RowState {
        bool enabled = false;
        bool marked = false;
    };
    RowState StateOf(const OpenLevel& level, const journeys::Image& shot, size_t at) const {
        return {RowEnabled(shot, level.rows[at], level.textLeft),
                RowCheckDarkness(shot, level.rows[at], level.window.x, level.textLeft) > 4};
    }

    // The row of `item` among the visible entries of its pop-up.
    size_t RowOf(const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain,
                 const RcMenuEntry& item) {
        const std::vector<const RcMenuEntry*> shown =
            VisibleEntries(chain.back().first->items, chain.back().second);
        return size_t(std::find(shown.begin(), shown.end(), &item) - shown.begin());
    }

    // The item of the pop-up whose text reads `text`.
    const RcMenuEntry* Sibling(const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain,
                               const std::string& text) {
        for (const RcMenuEntry& e : chain.back().first->items)
            if (e.kind == RcMenuEntry::Item && RcPlainText(e.text) == text)
                return &e;
        ADD_FAILURE() << "no item \"" << text << "\" in " << chain.back().second;
        return nullptr;
    }

    // Reopens the item's menu and reads its row.
    std::optional<RowState> RowStateOf(
        const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain,
        const RcMenuEntry& item) {
        std::optional<OpenLevel> level = OpenDownTo(chain);
        if (!level)
            return std::nullopt;
        const RowState state = StateOf(*level, screen().Capture(), RowOf(chain, item));
        RecoverMain();
        return state;
    }
    std::optional<bool> CheckMarkOf(
        const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain,
        const RcMenuEntry& item) {
        const std::optional<RowState> state = RowStateOf(chain, item);
        return state ? std::optional<bool>(state->marked) : std::nullopt;
    }

    // Clicks the item's row in its reopened menu; false when its menu did not open.
    bool ClickItem(const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain,
                   const RcMenuEntry& item) {
        std::optional<OpenLevel> level = OpenDownTo(chain);
        if (!level)
            return false;
        const auto [x, y] = RowPoint(*level, RowOf(chain, item));
        screen().Click(x, y);
        return true;
    }

    // The newest time of the files of the model's folder.
    std::filesystem::file_time_type NewestModelFile() const {
        auto newest = std::filesystem::file_time_type::min();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(modelFolder_, ec))
            if (e.is_regular_file(ec))
                newest = std::max(newest, e.last_write_time(ec));
        return newest;
    }
    // Dates every file of the model's folder an hour back, so that a file written now shows.
    void AgeModelFiles() const {
        std::error_code ec;
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& e : std::filesystem::directory_iterator(modelFolder_, ec))
            if (e.is_regular_file(ec))
                std::filesystem::last_write_time(e.path(), past, ec);
    }

    // Walks one enabled item in `level`, the opening of its menu (its rows read): clicks it
    // and checks what it gives.
    void WalkItem(const std::vector<std::pair<const RcMenuEntry*, std::string>>& chain,
                  const RcMenuEntry& item, const MenuWalkItem& row, const OpenLevel& level,
                  const journeys::Image& below, const journeys::Image& bars) {
        const std::string name = chain.back().second + " > " + RcPlainText(item.text);
        SCOPED_TRACE(name);
        const size_t at = RowOf(chain, item);
        const RowState was = StateOf(level, screen().Capture(), at);
        EXPECT_TRUE(was.enabled) << name << " is grey";
        if (row.gives == Gives::Saves)
            AgeModelFiles();
        const auto aged =
            row.gives == Gives::Saves ? NewestModelFile() : std::filesystem::file_time_type::min();
        if (row.gives == Gives::Creates) {
            for (const std::string& file : Split(row.what)) {
                EXPECT_FALSE(std::filesystem::exists(modelFolder_ + file))
                    << modelFolder_ + file << " is there before " << name;
            }
        }
        const auto [x, y] = RowPoint(level, at);
        const size_t windowsBefore = OtherWindows();
        screen().Click(x, y);
        switch (row.gives) {
            case Gives::Dialog: {
                std::optional<WindowInfo> dialog = screen().WaitForTitle(row.what, 15s);
                if (!dialog) {
                    ADD_FAILURE() << name << " opened no window titled \"" << row.what << "\"";
                    Shot("no dialog from " + Label(name));
                    break;
                }
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        screen().Focus(*dialog);
                        screen().Key("Escape");
                        return journeys::WaitUntil([&] { return !WindowTitled(row.what); }, 3s);
                    },
                    20s))
                    << row.what << " stayed after Escape";
                break;
            }
            case Gives::Screen: {
                EXPECT_TRUE(screen().WaitForScreen(
                    [&](const journeys::Image& shot) {
                        return shot.Crop(0, 0, ScreenWidth(), 60).CountDifferent(bars) > 50;
                    },
                    10s))
                    << name << " did not change the menu and tool bars";
                // The key of the screen the walk stands on changes the bars again (back to
                // that screen's, which may show a tool in another state than before).
                screen().WaitForStill(0, 0, ScreenWidth(), 60, 5s);
                const journeys::Image other = Bars();
                screen().Focus(main_);
                screen().MoveTo(main_.x + main_.width - 300, main_.y + main_.height / 2);
                screen().Key(row.what);
                EXPECT_TRUE(
                    journeys::WaitUntil([&] { return Bars().CountDifferent(other) > 50; }, 15s))
                    << row.what << " did not bring the screen back";
                screen().WaitForStill(main_.x, main_.y, main_.width, main_.height, 10s);
                break;
            }
            case Gives::Check: {
                // A tool that computes first (Preview's coarse image) takes the menus only
                // once it has drawn: the menu read before would show a part of its rows.
                screen().WaitForStill(main_.x, main_.y, main_.width, main_.height, 20s);
                const std::optional<bool> after = CheckMarkOf(chain, item);
                EXPECT_EQ(after, !was.marked) << name << " did not flip its check mark";
                // Back as it was for the next item.
                if (ClickItem(chain, item)) {
                    const std::optional<bool> back = CheckMarkOf(chain, item);
                    EXPECT_EQ(back, was.marked) << name << " did not flip its check mark back";
                }
                break;
            }
            case Gives::Choice: {
                EXPECT_EQ(CheckMarkOf(chain, item), true) << name << " did not set its mark";
                // A choice chosen again stays chosen.
                if (ClickItem(chain, item)) {
                    EXPECT_EQ(CheckMarkOf(chain, item), true) << name << " lost its mark";
                }
                break;
            }
            case Gives::Marks: {
                if (const RcMenuEntry* other = Sibling(chain, row.what)) {
                    EXPECT_EQ(CheckMarkOf(chain, *other), true)
                        << name << " did not set the mark of " << row.what;
                }
                break;
            }
            case Gives::Clears: {
                const std::optional<RowState> after = RowStateOf(chain, item);
                EXPECT_TRUE(after && !after->enabled) << name << " left something to clear";
                if (const RcMenuEntry* tool = Sibling(chain, row.what)) {
                    ClickItem(chain, *tool);
                    EXPECT_EQ(CheckMarkOf(chain, *tool), false) << row.what << " stayed on";
                }
                break;
            }
            case Gives::Saves: {
                EXPECT_TRUE(journeys::WaitUntil([&] { return NewestModelFile() > aged; }, 15s))
                    << name << " wrote no file of the model";
                break;
            }
            case Gives::Window: {
                // The new window takes the front from the model's view: the commands that
                // only that view takes go grey.
                if (const RcMenuEntry* other = Sibling(chain, row.what)) {
                    const std::optional<RowState> after = RowStateOf(chain, *other);
                    EXPECT_TRUE(after && !after->enabled)
                        << name << " left the model's view in front (" << row.what << " is live)";
                }
                break;
            }
            case Gives::Pane: {
                // The pane goes (or comes): the window below the bars changes, and a second
                // click brings it back as it was.
                EXPECT_TRUE(screen().WaitForScreen(
                    [&](const journeys::Image& shot) {
                        return Below(shot).CountDifferent(below) > kPaneChange;
                    },
                    10s))
                    << name << " left the panes as they were";
                // The pane may come back elsewhere than it stood: the second click changes the
                // window again.
                screen().WaitForStill(main_.x, main_.y, main_.width, main_.height, 5s);
                const journeys::Image gone = Below(screen().Capture());
                if (ClickItem(chain, item)) {
                    EXPECT_TRUE(screen().WaitForScreen(
                        [&](const journeys::Image& shot) {
                            return Below(shot).CountDifferent(gone) > kPaneChange;
                        },
                        10s))
                        << name << " did not bring the pane back";
                }
                break;
            }
            case Gives::Stays: {
                EXPECT_TRUE(journeys::WaitUntil([&] { return MenuWindows().empty(); }, 5s));
                // The bar's title drawn open lets go once the menu has closed.
                EXPECT_TRUE(
                    journeys::WaitUntil([&] { return Bars().CountDifferent(bars) < 50; }, 5s))
                    << name << " changed the screen";
                break;
            }
            case Gives::Quiet: {
                EXPECT_TRUE(journeys::WaitUntil([&] { return MenuWindows().empty(); }, 5s))
                    << name << " left its menu open";
                EXPECT_LE(OtherWindows(), windowsBefore) << name << " opened a window";
                break;
            }
            case Gives::Arranges: {
                EXPECT_TRUE(journeys::WaitUntil([&] { return MenuWindows().empty(); }, 5s))
                    << name << " left its menu open";
                EXPECT_EQ(FramesNotArranged(frames_, row.what, 15s), "")
                    << name << ": the windows " << ::testing::PrintToString(frames_)
                    << " are not arranged as \"" << row.what << "\"";
                break;
            }
            case Gives::Opens: {
                const std::vector<std::string> captions = Split(row.what);
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] { return DocumentFrames(captions).size() == captions.size(); }, 60s))
                    << name << " opened no windows captioned " << ::testing::PrintToString(captions)
                    << "; the main window holds:"
                    << journeys::AreaPlaces(WindowAreas(kSceneWeaverTitle, "frame", 10s));
                break;
            }
            case Gives::Creates:
                for (const std::string& file : Split(row.what))
                    EXPECT_TRUE(journeys::WaitUntil(
                        [&] {
                            std::error_code e;
                            return std::filesystem::file_size(modelFolder_ + file, e) > 0 && !e;
                        },
                        30s))
                        << name << " did not write " << modelFolder_ + file;
                break;
            default:
                break;
        }
        RecoverMain();
        CloseStrayWindows(name);
        EXPECT_TRUE(program().Running()) << name << " ended the program";
    }

    static std::vector<std::string> Split(const std::string& joined) {
        std::vector<std::string> parts;
        std::istringstream in(joined);
        for (std::string part; std::getline(in, part, '|');)
            parts.push_back(part);
        return parts;
    }
    // Every item under a pop-up whose row is grey is grey with it.
    void ExpectAllGrey(const std::vector<RcMenuEntry>& entries, const std::string& path) {
        for (const RcMenuEntry& e : entries) {
            if (e.kind == RcMenuEntry::Popup) {
                ExpectAllGrey(e.items, path + "/" + RcPlainText(e.text));
            } else if (e.kind == RcMenuEntry::Item) {
                const MenuWalkItem* row = Lookup(path, e.id);
                if (row && row->gives != Gives::Hidden) {
                    EXPECT_EQ(row->gives, Gives::Grey)
                        << path << " > " << RcPlainText(e.text) << " is in a grey sub-menu";
                }
            }
        }
    }

    // Walks one pop-up in openings: each opening reads every row from one shot, judges the
    // items up to the next one that acts (each after the items above it have acted, as a
    // user meets them), clicks the grey ones among them in turn (a disabled item leaves its
    // menu open), sees the menu still open once, and then lets the acting item act from the
    // same opening. The pop-up is opened again only after an item has acted; a sub-menu is
    // walked in its place.
    void WalkLevel(std::vector<std::pair<const RcMenuEntry*, std::string>>& chain) {
        const std::string path = chain.back().second;
        const std::vector<const RcMenuEntry*> shown =
            VisibleEntries(chain.back().first->items, path);
        if (shown.empty())
            return;
        size_t next = 0;  // the first row not judged yet
        // The shot of the last opening whose rows nothing has acted on since.
        std::optional<OpenLevel> still;
        while (next < shown.size()) {
            if (shown[next]->kind == RcMenuEntry::Popup) {
                const std::string sub = path + "/" + RcPlainText(shown[next]->text);
                // A sub-menu that row shows grey is grey with all its items.
                if (still && !RowEnabled(still->shot, still->rows[next], still->textLeft)) {
                    ExpectAllGrey(shown[next]->items, sub);
                } else {
                    chain.emplace_back(shown[next], sub);
                    WalkLevel(chain);
                    chain.pop_back();
                    still.reset();
                }
                ++next;
                continue;
            }
            // The rows of this opening: up to and with the next acting item, or up to the
            // next sub-menu (walked in its place, after the items above it).
            size_t end = next;
            const MenuWalkItem* acting = nullptr;
            for (; end < shown.size() && !acting; ++end) {
                if (shown[end]->kind == RcMenuEntry::Popup)
                    break;
                const MenuWalkItem* row = Lookup(path, shown[end]->id);
                if (row && row->gives != Gives::Grey && row->gives != Gives::Covered &&
                    row->gives != Gives::Unwalked)
                    acting = row;
            }
            RecoverMain();
            const journeys::Image below = Below(screen().Capture());
            const journeys::Image bars = Bars();
            const size_t windowsBefore = OtherWindows();
            std::optional<OpenLevel> level = OpenDownTo(chain);
            if (!level) {
                if (greySubMenu_)
                    ExpectAllGrey(chain.back().first->items, path);
                RecoverMain();
                return;
            }
            std::vector<size_t> greyRows;
            std::optional<size_t> enabledRow;
            for (size_t i = 0; i < shown.size(); ++i) {
                const RowState state = StateOf(*level, level->shot, i);
                if (state.enabled && !enabledRow)
                    enabledRow = i;
                if (i < next || i >= end || shown[i]->kind != RcMenuEntry::Item)
                    continue;
                const MenuWalkItem* row = Lookup(path, shown[i]->id);
                if (!row || row == acting)
                    continue;  // RcMenuTableGaps names a missing one; the acting one follows
                const std::string name = path + " > " + RcPlainText(shown[i]->text);
                if (row->gives == Gives::Grey) {
                    EXPECT_FALSE(state.enabled) << name << " is enabled where it should be grey";
                    if (!state.enabled)
                        greyRows.push_back(i);
                } else if (row->gives == Gives::Covered) {
                    EXPECT_TRUE(state.enabled) << name << " is grey";
                }
            }
            if (!greyRows.empty()) {
                std::string names;
                for (size_t i : greyRows) {
                    names += " " + RcPlainText(shown[i]->text) + ";";
                    const auto [x, y] = RowPoint(*level, i);
                    screen().Click(x, y);
                }
                // The clicks are taken in turn: the menu that then answers the pointer over an
                // enabled row (its highlight) took them all and stayed open. A pop-up of grey
                // rows only has no such row: a short look must do.
                if (enabledRow) {
                    const auto [x, y] = RowPoint(*level, *enabledRow);
                    screen().MoveTo(x, y);
                    EXPECT_TRUE(journeys::WaitUntil(
                        [&] {
                            return !MenuWindows().empty() &&
                                   RowHighlighted(screen().Capture(), level->rows[*enabledRow]);
                        },
                        5s))
                        << path << ": a click on a grey item closed the menu (" << names << " )";
                    // A sub-menu's row opens its menu a moment after the pointer rests on it;
                    // one that opened only after the walk closed the menus would stay
                    // standing, orphaned, and be taken for the next opening's sub-menu.
                    if (shown[*enabledRow]->kind == RcMenuEntry::Popup)
                        journeys::WaitUntil([&] { return MenuWindows().size() > chain.size(); },
                                            5s);
                } else {
                    EXPECT_FALSE(journeys::WaitUntil([&] { return MenuWindows().empty(); }, 400ms))
                        << path << ": a click on a grey item closed the menu (" << names << " )";
                }
                EXPECT_EQ(OtherWindows(), windowsBefore)
                    << path << ": a grey item opened a window (" << names << " )";
                if (OtherWindows() > windowsBefore)
                    CloseStrayWindows(path + " grey items");
                // A menu that a click closed is opened again for the acting item.
                if (acting && MenuWindows().empty())
                    level = OpenDownTo(chain);
            }
            if (!acting && level)
                still = level;
            else
                still.reset();
            if (acting && level)
                WalkItem(chain, *shown[end - 1], *acting, *level, below, bars);
            else if (acting)
                ADD_FAILURE() << path << " did not open again for "
                              << RcPlainText(shown[end - 1]->text);
            RecoverMain();
            next = end;
        }
    }

    // Walks menu `number` pop-up by pop-up with `table`, from the screen `origin` (its key).
    template <size_t N>
    void WalkMenu(unsigned number, const MenuWalkItem (&table)[N], const WindowInfo& main,
                  const std::string& origin) {
        table_.assign(std::begin(table), std::end(table));
        main_ = main;
        origin_ = origin;
        const std::vector<RcMenuEntry> menu = ReadRcMenuResource(number);
        baseWindows_ = OtherWindows();
        baseIds_.clear();
        for (const WindowInfo& w : screen().Windows())
            baseIds_.push_back(w.id);
        topLetters_.clear();
        for (const RcMenuEntry& top : menu)
            topLetters_.push_back(RcKeyLetter(top.text));
        for (const RcMenuEntry& top : menu) {
            topIndex_ = size_t(&top - menu.data());
            std::vector<std::pair<const RcMenuEntry*, std::string>> chain{
                {&top, RcPlainText(top.text)}};
            WalkLevel(chain);
        }
    }

    std::vector<MenuWalkItem> table_;
    WindowInfo main_;
    std::string origin_;
    std::string modelFolder_;  // the open model's folder, with a trailing slash
    // The captions of the document windows that the arrangements move, as a reader reads them.
    std::vector<std::string> frames_;
    bool greySubMenu_ = false;             // the last level opened lay under a grey sub-menu
    size_t baseWindows_ = 0;               // the windows standing when the walk began
    std::vector<unsigned long> baseIds_;   // and their X windows
    std::vector<std::string> topLetters_;  // the key letters of the menu bar's pop-ups
    size_t topIndex_ = 0;                  // the one walked now
};

// The screen without a project (menu 128).
constexpr MenuWalkItem kNoProjectWalk[] = {
    {"File", 33600, Gives::Covered},                         // New Project
    {"File", 33883, Gives::Hidden},                          // New Project(Kestra Data)
    {"File", 33601, Gives::Dialog, "Open"},                  // Open Project
    {"File", 33599, Gives::Unwalked},                        // Close Project
    {"File", 33848, Gives::Hidden},                          // Save Project
    {"File", 57616, Gives::Grey},                            // Recent File
    {"File", 57665, Gives::Unwalked},                        // Exit
    {"View", 33868, Gives::Pane},                            // Project Tree View
    {"View", 33869, Gives::Pane},                            // Object Tree View
    {"View", 33870, Gives::Pane},                            // Image Tree View
    {"View", 33871, Gives::Pane},                            // Image List View
    {"View", 33872, Gives::Pane},                            // Stereo List View
    {"Mode", 33411, Gives::Grey},                            // Model Mode
    {"Mode", 33413, Gives::Grey},                            // Remote Mode
    {"Mode", 33414, Gives::Grey},                            // Registration Mode
    {"Mode", 33415, Gives::Grey},                            // Orientation Mode
    {"Mode", 33416, Gives::Hidden},                          // Stereo Mode
    {"Settings", 32773, Gives::Dialog, "Fonts and Colors"},  // Fonts and Colors
    {"Settings", 33108, Gives::Covered},                     // Coordinate System
    {"Settings", 33312, Gives::Covered},                     // Unit
    {"Settings", 33712, Gives::Covered},                     // Vertical Angle Type
    {"Settings", 33857, Gives::Covered},                     // Auto Save
    {"Window", 57650, Gives::Quiet},                         // Cascade
    {"Window", 57651, Gives::Quiet},                         // Tile Vertically
    {"Window", 57652, Gives::Quiet},                         // Tile Horizontally
    {"Window", 33841, Gives::Unwalked},                      // Close All
    {"Help", 57667, Gives::Dialog, "Scene Weaver"},          // Help Topics
    {"Help", 57664, Gives::Covered},                         // About Scene Weaver
};

// A project open and none of its models: the model menus, most of them grey.
constexpr MenuWalkItem kProjectWalk[] = {
    {"File", 33600, Gives::Covered},            // New Project
    {"File", 33883, Gives::Hidden},             // New Project(Kestra Data)
    {"File", 33601, Gives::Dialog, "Open"},     // Open Project
    {"File", 33599, Gives::Unwalked},           // Close Project
    {"File", 33848, Gives::Hidden},             // Save Project
    {"File", 57602, Gives::Unwalked},           // Close Model
    {"File", 57603, Gives::Grey},               // Save
    {"File", 57604, Gives::Grey},               // Save As
    {"File", 33164, Gives::Grey},               // Print
    {"File", 57609, Gives::Grey},               // Print Preview
    {"File/Import", 33752, Gives::Grey},        // Point File
    {"File/Import", 33753, Gives::Grey},        // Shape File
    {"File/Import", 33132, Gives::Grey},        // Elevation Text File
    {"File/Import", 32973, Gives::Grey},        // Ortho-image File
    {"File/Import", 33852, Gives::Hidden},      // Point File
    {"File/Import", 33296, Gives::Hidden},      // Field-Orientation File
    {"File/Import", 33297, Gives::Grey},        // Field-Scan File
    {"File/Import", 33845, Gives::Grey},        // GeoNOTE Scanning File
    {"File/Import", 33352, Gives::Grey},        // Point Cloud File
    {"File/Export", 33754, Gives::Grey},        // Point File
    {"File/Export", 33755, Gives::Grey},        // Shape File
    {"File/Export", 33133, Gives::Grey},        // Elevation Text File
    {"File/Export", 32974, Gives::Grey},        // Ortho-image File
    {"File/Export", 33897, Gives::Hidden},      // SITE Artifact File
    {"File/Export", 33899, Gives::Hidden},      // SITE Feature File
    {"File/Export", 33611, Gives::Grey},        // Point Cloud File
    {"File/Export", 33673, Gives::Grey},        // Random to IJ
    {"File", 57616, Gives::Unwalked},           // Recent File
    {"File", 57665, Gives::Unwalked},           // Exit
    {"Project", 33623, Gives::Covered},         // New Model
    {"Project", 33620, Gives::Grey},            // Open Model
    {"Project", 33622, Gives::Dialog, "Open"},  // Add Model
    {"Project", 33627, Gives::Grey},            // Copy Model
    {"Project", 33618, Gives::Grey},            // Delete Model
    {"Project", 33652, Gives::Grey},            // Rename Model
    // Sorted, with two models out of order, by ProjectTreeJourney.
    {"Project", 33628, Gives::Covered},           // Sort Model
    {"Edit", 57643, Gives::Grey},                 // Undo
    {"Edit", 57644, Gives::Grey},                 // Redo
    {"Edit", 33027, Gives::Grey},                 // Select
    {"Edit", 33060, Gives::Grey},                 // Select Square Area
    {"Edit", 33077, Gives::Grey},                 // Select Polygonal Area
    {"Edit", 32877, Gives::Grey},                 // Select All
    {"Edit", 32878, Gives::Grey},                 // Select None
    {"Edit", 32984, Gives::Grey},                 // Delete
    {"Data", 32947, Gives::Grey},                 // Layer Setting
    {"Data", 33230, Gives::Grey},                 // Add Layer
    {"Data", 33254, Gives::Grey},                 // Change Layer
    {"Data", 32814, Gives::Grey},                 // Point
    {"Data", 33101, Gives::Grey},                 // Input Coordinates
    {"Data", 33059, Gives::Grey},                 // Coordinate List
    {"Data", 33129, Gives::Grey},                 // Snap
    {"Data/Polyline", 32966, Gives::Grey},        // Polyline
    {"Data/Polyline", 32967, Gives::Grey},        // Open
    {"Data/Polyline", 32968, Gives::Grey},        // Close
    {"Data/Polyline", 33037, Gives::Grey},        // Switch Direction
    {"Data/Polyline", 33148, Gives::Grey},        // Spline
    {"Data/Polyline", 33146, Gives::Grey},        // Divide
    {"Data/Polyline", 33147, Gives::Grey},        // Combine
    {"Data/Polyline", 33149, Gives::Grey},        // Move Vertex
    {"Data/Contour Lines", 33039, Gives::Grey},   // Create
    {"Data/Contour Lines", 33062, Gives::Grey},   // Delete All
    {"Data/Elevation Text", 33252, Gives::Grey},  // Plot
    {"Data/Elevation Text", 33040, Gives::Grey},  // Delete All
    {"Data/Cross Section", 33024, Gives::Grey},   // Create
    {"Data/Cross Section", 33063, Gives::Grey},   // Delete All
    {"Data/Ortho-image", 33019, Gives::Grey},     // Preview
    {"Data/Ortho-image", 32946, Gives::Grey},     // Create
    {"Data/Ortho-image", 33080, Gives::Grey},     // Remake Inside
    {"Data/Ortho-image", 33081, Gives::Grey},     // Clear Inside
    {"Data/Ortho-image", 33082, Gives::Grey},     // Clear Outside
    {"Data/Ortho-image", 32999, Gives::Grey},     // Delete Ortho-image
    {"Data", 33044, Gives::Grey},                 // Parallel Translation
    {"Data", 33046, Gives::Grey},                 // Rotational Transformation
    {"Data", 33061, Gives::Grey},                 // Scale Transformation
    {"Data", 32956, Gives::Grey},                 // Scale Transformation - Two Points Specified
    {"Data", 33984, Gives::Hidden},               // Transformation Matrix
    {"Data", 33045, Gives::Grey},                 // Axis Conversion
    {"Data", 33289, Gives::Grey},                 // Adjust Level Plane
    {"Data", 33290, Gives::Grey},                 // Adjust Vertical Axis
    {"Data", 33014, Gives::Grey},                 // Data Information
    {"Measure/Distance", 32944, Gives::Grey},     // Specify Point Name
    {"Measure/Distance", 33026, Gives::Grey},     // Plot on Screen
    {"Measure/Area", 33029, Gives::Grey},         // Polygon (Projected Area)
    {"Measure/Area", 33030, Gives::Grey},         // TIN (Surface Area)
    {"Measure", 33028, Gives::Grey},              // Polyline Length
    {"Measure", 33291, Gives::Grey},              // Upper/Lower Volume
    {"Measure", 33292, Gives::Hidden},            // Volume Difference
    {"View", 33052, Gives::Grey},                 // Zoom
    {"View", 32998, Gives::Grey},                 // Zoom Area
    {"View", 33168, Gives::Grey},                 // Pan
    {"View", 33667, Gives::Grey},                 // Open Map Window
    {"View", 33443, Gives::Grey},                 // Front View
    {"View", 33444, Gives::Grey},                 // Right Side View
    {"View", 33445, Gives::Grey},                 // Left Side View
    {"View", 33586, Gives::Grey},                 // Top View
    {"View", 32997, Gives::Grey},                 // Interval
    {"View", 33115, Gives::Grey},                 // Elevation View - Two Points Specified
    {"View", 33033, Gives::Grey},                 // Grid Setup
    {"View/Point Cloud Resolution", 33563, Gives::Grey},  // 1/1
    {"View/Point Cloud Resolution", 33564, Gives::Grey},  // 1/2
    {"View/Point Cloud Resolution", 33565, Gives::Grey},  // 1/4
    {"View/Point Cloud Resolution", 33566, Gives::Grey},  // 1/8
    {"View/Point Cloud Resolution", 33575, Gives::Grey},  // 1/16
    {"View/Point Cloud Resolution", 33576, Gives::Grey},  // 1/32
    {"View/Point Cloud Resolution", 33986, Gives::Grey},  // 1/64
    {"View", 33034, Gives::Grey},                         // Update Display
    {"View", 33616, Gives::Grey},                         // Clip On/Off
    {"View", 33379, Gives::Grey},                         // Clip Square Area
    {"View", 33381, Gives::Grey},                         // Clip Polygonal Area
    {"View", 33382, Gives::Grey},                         // Clip Area Clear
    {"View", 33385, Gives::Grey},                         // Clip 3D Area
    {"View", 33632, Gives::Grey},                         // Clip Slice
    {"View", 33868, Gives::Pane},                         // Project Tree View
    {"View", 33869, Gives::Pane},                         // Object Tree View
    {"View", 33870, Gives::Pane},                         // Image Tree View
    {"View", 33871, Gives::Pane},                         // Image List View
    {"View", 33872, Gives::Pane},                         // Stereo List View
    {"View/Thumbnail Size", 33891, Gives::Grey},          // Large
    {"View/Thumbnail Size", 33893, Gives::Grey},          // Middle
    {"View/Thumbnail Size", 33892, Gives::Grey},          // Small
    {"View", 32996, Gives::Grey},                         // Angles
    {"View", 34013, Gives::Grey},                         // Input Scale
    {"View", 32985, Gives::Grey},                         // Displayed Items
    {"View", 33731, Gives::Grey},                         // Preview Settings
    {"View", 33255, Gives::Grey},                         // Texture Shading ( On / Off )
    {"View", 33256, Gives::Grey},                         // Shading ( Smooth / Flat )
    {"View", 33257, Gives::Grey},          // Rotation Axis ( Fix Z Axis / Fix Y(X) Axis )
    {"View", 33258, Gives::Grey},          // Lighting ( From Viewpoint / From Above )
    {"View", 33260, Gives::Grey},          // Hide Back Side ( On / Off )
    {"View", 33284, Gives::Grey},          // Hidden Line Removal ( On / Off )
    {"View", 33608, Gives::Grey},          // Projection ( Perspective / Parallel / 2D Map )
    {"View", 33809, Gives::Grey},          // Camera View
    {"View", 33861, Gives::Grey},          // Save Screenshot
    {"TIN", 32970, Gives::Grey},           // Create
    {"TIN", 33200, Gives::Grey},           // Merge
    {"TIN", 32972, Gives::Grey},           // Delete All
    {"TIN", 33634, Gives::Grey},           // Select Triangle
    {"TIN", 33084, Gives::Grey},           // Delete Triangle by Angle
    {"TIN", 33085, Gives::Grey},           // Delete Triangle by Length
    {"TIN", 33298, Gives::Grey},           // Cut
    {"TIN", 33315, Gives::Grey},           // Reverse Triangle
    {"TIN", 33279, Gives::Grey},           // Offset Elevations
    {"TIN", 33282, Gives::Grey},           // Make Elevations Even
    {"TIN", 33012, Gives::Grey},           // Rendering
    {"TIN/Texture", 33275, Gives::Grey},   // Texture Mapping
    {"TIN/Texture", 33287, Gives::Grey},   // Clear Texture
    {"TIN/Texture", 33288, Gives::Grey},   // Clear All Textures
    {"Mode", 33411, Gives::Stays},         // Model Mode
    {"Mode", 33413, Gives::Screen, "F4"},  // Remote Mode
    {"Mode", 33414, Gives::Screen, "F4"},  // Registration Mode
    {"Mode", 33415, Gives::Screen, "F4"},  // Orientation Mode
    {"Mode", 33416, Gives::Hidden},        // Stereo Mode
    {"Settings", 32773, Gives::Dialog, "Fonts and Colors"},        // Fonts and Colors
    {"Settings", 33108, Gives::Covered},                           // Coordinate System
    {"Settings", 33312, Gives::Covered},                           // Unit
    {"Settings", 33712, Gives::Dialog, "Vertical Angle Setting"},  // Vertical Angle Type
    {"Settings", 33857, Gives::Dialog, "Auto Save Setting"},       // Auto Save
    {"Settings", 33671, Gives::Grey},                              // Undo Setup
    {"Settings", 33319, Gives::Grey},                              // Set Point Mark
    {"Settings", 33614, Gives::Grey},                              // Point Size
    {"Window", 57650, Gives::Quiet},                               // Cascade
    {"Window", 57651, Gives::Quiet},                               // Tile Vertically
    {"Window", 57652, Gives::Quiet},                               // Tile Horizontally
    {"Window", 33841, Gives::Unwalked},                            // Close All
    {"Help", 57667, Gives::Dialog, "Scene Weaver"},                // Help Topics
    {"Help", 57664, Gives::Covered},                               // About Scene Weaver
};

// The model screen with the demonstration model open. Update Display flags every TIN and
// image of the model for rebuilding its display data and draws the views again from it: the
// same picture and no window, so here it is seen to stay quiet (so on F7).
constexpr MenuWalkItem kModelWalk[] = {
    {"File", 33600, Gives::Dialog, "Scene Weaver"},                     // New Project
    {"File", 33883, Gives::Hidden},                                     // New Project(Kestra Data)
    {"File", 33601, Gives::Dialog, "Open"},                             // Open Project
    {"File", 33599, Gives::Unwalked},                                   // Close Project
    {"File", 33848, Gives::Hidden},                                     // Save Project
    {"File", 57602, Gives::Unwalked},                                   // Close Model
    {"File", 57603, Gives::Saves},                                      // Save
    {"File", 57604, Gives::Dialog, "Save Model"},                       // Save As
    {"File", 33164, Gives::Dialog, "Print Setup"},                      // Print
    {"File", 57609, Gives::Dialog, "Print Setup"},                      // Print Preview
    {"File/Import", 33752, Gives::Dialog, "Open"},                      // Point File
    {"File/Import", 33753, Gives::Dialog, "Open"},                      // Shape File
    {"File/Import", 33132, Gives::Dialog, "Open"},                      // Elevation Text File
    {"File/Import", 32973, Gives::Dialog, "Open"},                      // Ortho-image File
    {"File/Import", 33852, Gives::Hidden},                              // Point File
    {"File/Import", 33296, Gives::Hidden},                              // Field-Orientation File
    {"File/Import", 33297, Gives::Dialog, "Open"},                      // Field-Scan File
    {"File/Import", 33845, Gives::Dialog, "Open"},                      // GeoNOTE Scanning File
    {"File/Import", 33352, Gives::Dialog, "Open"},                      // Point Cloud File
    {"File/Export", 33754, Gives::Dialog, "Save As"},                   // Point File
    {"File/Export", 33755, Gives::Dialog, "Save As"},                   // Shape File
    {"File/Export", 33133, Gives::Dialog, "Save As"},                   // Elevation Text File
    {"File/Export", 32974, Gives::Grey},                                // Ortho-image File
    {"File/Export", 33897, Gives::Hidden},                              // SITE Artifact File
    {"File/Export", 33899, Gives::Hidden},                              // SITE Feature File
    {"File/Export", 33611, Gives::Dialog, "Export Point Cloud Files"},  // Point Cloud File
    {"File/Export", 33673, Gives::Creates, "ptcld-1.cl3|ptcld-1.ij"},   // Random to IJ
    {"File", 57616, Gives::Unwalked},                                   // Recent File
    {"File", 57665, Gives::Unwalked},                                   // Exit
    {"Project", 33623, Gives::Dialog, "New Model"},                     // New Model
    {"Project", 33620, Gives::Grey},                                    // Open Model
    {"Project", 33622, Gives::Dialog, "Open"},                          // Add Model
    {"Project", 33627, Gives::Grey},                                    // Copy Model
    {"Project", 33618, Gives::Grey},                                    // Delete Model
    {"Project", 33652, Gives::Grey},                                    // Rename Model
    {"Project", 33628, Gives::Covered},                                 // Sort Model
    {"Edit", 57643, Gives::Grey},                                       // Undo
    {"Edit", 57644, Gives::Grey},                                       // Redo
    {"Edit", 33027, Gives::Check},                                      // Select
    {"Edit", 33060, Gives::Check},                                      // Select Square Area
    {"Edit", 33077, Gives::Check},                                      // Select Polygonal Area
    {"Edit", 32877, Gives::Marks, "Select"},                            // Select All
    {"Edit", 32878, Gives::Clears, "Select"},                           // Select None
    {"Edit", 32984, Gives::Unwalked},                                   // Delete
    {"Data", 32947, Gives::Covered},                                    // Layer Setting
    {"Data", 33230, Gives::Dialog, "Layer Information"},                // Add Layer
    {"Data", 33254, Gives::Grey},                                       // Change Layer
    {"Data", 32814, Gives::Dialog, "Point Measurement"},                // Point
    {"Data", 33101, Gives::Dialog, "Input Coordinates"},                // Input Coordinates
    {"Data", 33059, Gives::Dialog, "Coordinate List"},                  // Coordinate List
    {"Data", 33129, Gives::Covered},                                    // Snap
    {"Data/Polyline", 32966, Gives::Dialog, "Polyline Measurement"},    // Polyline
    {"Data/Polyline", 32967, Gives::Dialog, "Scene Weaver"},            // Open
    {"Data/Polyline", 32968, Gives::Dialog, "Scene Weaver"},            // Close
    {"Data/Polyline", 33037, Gives::Grey},                              // Switch Direction
    {"Data/Polyline", 33148, Gives::Dialog, "Scene Weaver"},            // Spline
    {"Data/Polyline", 33146, Gives::Dialog, "Scene Weaver"},            // Divide
    {"Data/Polyline", 33147, Gives::Dialog, "Scene Weaver"},            // Combine
    {"Data/Polyline", 33149, Gives::Dialog, "Move Vertex Settings"},    // Move Vertex
    {"Data/Contour Lines", 33039, Gives::Dialog, "Creation of Contour Lines"},  // Create
    {"Data/Contour Lines", 33062, Gives::Grey},                                 // Delete All
    {"Data/Elevation Text", 33252, Gives::Dialog, "Input Elevation Text"},      // Plot
    {"Data/Elevation Text", 33040, Gives::Grey},                                // Delete All
    {"Data/Cross Section", 33024, Gives::Dialog, "Cross Section"},              // Create
    {"Data/Cross Section", 33063, Gives::Grey},                                 // Delete All
    {"Data/Ortho-image", 33019, Gives::Check},                                  // Preview
    {"Data/Ortho-image", 32946, Gives::Dialog, "Ortho-image Creation"},         // Create
    {"Data/Ortho-image", 33080, Gives::Grey},                                   // Remake Inside
    {"Data/Ortho-image", 33081, Gives::Grey},                                   // Clear Inside
    {"Data/Ortho-image", 33082, Gives::Grey},                                   // Clear Outside
    {"Data/Ortho-image", 32999, Gives::Grey},                // Delete Ortho-image
    {"Data", 33044, Gives::Covered},                         // Parallel Translation
    {"Data", 33046, Gives::Dialog, "Rotation Angles"},       // Rotational Transformation
    {"Data", 33061, Gives::Dialog, "Scale Transformation"},  // Scale Transformation
    {"Data", 32956, Gives::Dialog,
     "Distance Setting"},                            // Scale Transformation - Two Points Specified
    {"Data", 33984, Gives::Hidden},                  // Transformation Matrix
    {"Data", 33045, Gives::Covered},                 // Axis Conversion
    {"Data", 33289, Gives::Dialog, "Scene Weaver"},  // Adjust Level Plane
    {"Data", 33290, Gives::Dialog, "Scene Weaver"},  // Adjust Vertical Axis
    {"Data", 33014, Gives::Dialog, "Scene Weaver"},  // Data Information
    {"Measure/Distance", 32944, Gives::Dialog,
     "Distance ( Point Name Specified )"},  // Specify Point Name
    {"Measure/Distance", 33026, Gives::Dialog,
     "Distance ( Specified by Mouse )"},                     // Plot on Screen
    {"Measure/Area", 33029, Gives::Dialog, "Scene Weaver"},  // Polygon (Projected Area)
    {"Measure/Area", 33030, Gives::Dialog, "Scene Weaver"},  // TIN (Surface Area)
    {"Measure", 33028, Gives::Covered},                      // Polyline Length
    {"Measure", 33291, Gives::Dialog, "Scene Weaver"},       // Upper/Lower Volume
    {"Measure", 33292, Gives::Hidden},                       // Volume Difference
    {"View", 33052, Gives::Check},                           // Zoom
    {"View", 32998, Gives::Check},                           // Zoom Area
    {"View", 33168, Gives::Check},                           // Pan
    {"View", 33667, Gives::Window, "Clip On/Off"},           // Open Map Window
    // Open Map Window put the map window in front: the model view's own commands (the
    // standard views, cloud resolutions, clipping, display switches) do not reach it.
    {"View", 33443, Gives::Grey},     // Front View
    {"View", 33444, Gives::Grey},     // Right Side View
    {"View", 33445, Gives::Grey},     // Left Side View
    {"View", 33586, Gives::Grey},     // Top View
    {"View", 32997, Gives::Covered},  // Interval
    {"View", 33115, Gives::Dialog,
     "Elevation View Setup"},                             // Elevation View - Two Points Specified
    {"View", 33033, Gives::Covered},                      // Grid Setup
    {"View/Point Cloud Resolution", 33563, Gives::Grey},  // 1/1
    {"View/Point Cloud Resolution", 33564, Gives::Grey},  // 1/2
    {"View/Point Cloud Resolution", 33565, Gives::Grey},  // 1/4
    {"View/Point Cloud Resolution", 33566, Gives::Grey},  // 1/8
    {"View/Point Cloud Resolution", 33575, Gives::Grey},  // 1/16
    {"View/Point Cloud Resolution", 33576, Gives::Grey},  // 1/32
    {"View/Point Cloud Resolution", 33986, Gives::Grey},  // 1/64
    {"View", 33034, Gives::Quiet},                        // Update Display
    {"View", 33616, Gives::Grey},                         // Clip On/Off
    {"View", 33379, Gives::Grey},                         // Clip Square Area
    {"View", 33381, Gives::Grey},                         // Clip Polygonal Area
    {"View", 33382, Gives::Grey},                         // Clip Area Clear
    {"View", 33385, Gives::Grey},                         // Clip 3D Area
    {"View", 33632, Gives::Grey},                         // Clip Slice
    {"View", 33868, Gives::Pane},                         // Project Tree View
    {"View", 33869, Gives::Pane},                         // Object Tree View
    {"View", 33870, Gives::Pane},                         // Image Tree View
    {"View", 33871, Gives::Pane},                         // Image List View
    {"View", 33872, Gives::Pane},                         // Stereo List View
    {"View/Thumbnail Size", 33891, Gives::Choice},        // Large
    {"View/Thumbnail Size", 33893, Gives::Choice},        // Middle
    {"View/Thumbnail Size", 33892, Gives::Choice},        // Small
    {"View", 32996, Gives::Dialog, "Rotation Angles"},    // Angles
    {"View", 34013, Gives::Grey},                         // Input Scale
    {"View", 32985, Gives::Dialog, "Displayed Items"},    // Displayed Items
    {"View", 33731, Gives::Grey},                         // Preview Settings
    {"View", 33255, Gives::Grey},                         // Texture Shading ( On / Off )
    {"View", 33256, Gives::Grey},                         // Shading ( Smooth / Flat )
    {"View", 33257, Gives::Grey},     // Rotation Axis ( Fix Z Axis / Fix Y(X) Axis )
    {"View", 33258, Gives::Grey},     // Lighting ( From Viewpoint / From Above )
    {"View", 33260, Gives::Grey},     // Hide Back Side ( On / Off )
    {"View", 33284, Gives::Grey},     // Hidden Line Removal ( On / Off )
    {"View", 33608, Gives::Grey},     // Projection ( Perspective / Parallel / 2D Map )
    {"View", 33809, Gives::Grey},     // Camera View
    {"View", 33861, Gives::Grey},     // Save Screenshot
    {"TIN", 32970, Gives::Unwalked},  // Create
    {"TIN", 33200, Gives::Grey},      // Merge
    {"TIN", 32972, Gives::Dialog, "Scene Weaver"},                // Delete All
    {"TIN", 33634, Gives::Dialog, "Select Triangle"},             // Select Triangle
    {"TIN", 33084, Gives::Dialog, "Delete Triangle by Angle"},    // Delete Triangle by Angle
    {"TIN", 33085, Gives::Dialog, "Delete Triangles by Length"},  // Delete Triangle by Length
    {"TIN", 33298, Gives::Dialog, "Scene Weaver"},                // Cut
    {"TIN", 33315, Gives::Dialog, "Scene Weaver"},                // Reverse Triangle
    {"TIN", 33279, Gives::Dialog, "Scene Weaver"},                // Offset Elevations
    {"TIN", 33282, Gives::Dialog, "Scene Weaver"},                // Make Elevations Even
    {"TIN", 33012, Gives::Check},                                 // Rendering
    // Texture Mapping and the two clearings work on every scan point the walk's selection
    // holds, long runs of their own: ScanColourJourney walks the colouring, the map and
    // section walks the clearings with nothing selected.
    {"TIN/Texture", 33275, Gives::Unwalked},                 // Texture Mapping
    {"TIN/Texture", 33287, Gives::Unwalked},                 // Clear Texture
    {"TIN/Texture", 33288, Gives::Unwalked},                 // Clear All Textures
    {"Mode", 33411, Gives::Stays},                           // Model Mode
    {"Mode", 33413, Gives::Screen, "F4"},                    // Remote Mode
    {"Mode", 33414, Gives::Screen, "F4"},                    // Registration Mode
    {"Mode", 33415, Gives::Screen, "F4"},                    // Orientation Mode
    {"Mode", 33416, Gives::Hidden},                          // Stereo Mode
    {"Settings", 32773, Gives::Dialog, "Fonts and Colors"},  // Fonts and Colors
    {"Settings", 33108, Gives::Covered},                     // Coordinate System
    {"Settings", 33312, Gives::Covered},                     // Unit
    {"Settings", 33712, Gives::Covered},                     // Vertical Angle Type
    {"Settings", 33857, Gives::Covered},                     // Auto Save
    {"Settings", 33671, Gives::Covered},                     // Undo Setup
    {"Settings", 33319, Gives::Dialog, "Point Mark"},        // Set Point Mark
    {"Settings", 33614, Gives::Covered},                     // Point Size
    // The model's window and the map's, which Open Map Window opened.
    {"Window", 57650, Gives::Arranges, "cascade"},   // Cascade
    {"Window", 57651, Gives::Arranges, "rows"},      // Tile Vertically
    {"Window", 57652, Gives::Arranges, "columns"},   // Tile Horizontally
    {"Window", 33841, Gives::Unwalked},              // Close All
    {"Help", 57667, Gives::Dialog, "Scene Weaver"},  // Help Topics
    {"Help", 57664, Gives::Covered},                 // About Scene Weaver
};

// The registration screen (F6) with the demonstration model open.
constexpr MenuWalkItem kRegistrationWalk[] = {
    {"File", 33601, Gives::Dialog, "Open"},                       // Open Project
    {"File", 33599, Gives::Unwalked},                             // Close Project
    {"File", 57602, Gives::Unwalked},                             // Close Model
    {"File", 57603, Gives::Saves},                                // Save
    {"File", 57665, Gives::Unwalked},                             // Exit
    {"Registration", 33744, Gives::Dialog, "Point Measurement"},  // Add Tie Point
    {"Registration", 33758, Gives::Dialog, "Scene Weaver"},       // Delete All Tie Points
    {"Registration", 33760, Gives::Covered},                      // Register Models with OCC/BS
    {"Registration", 33761, Gives::Covered},                      // Register Models with Tie Points
    {"Registration", 33759, Gives::Dialog,
     "Registration"},                                // Register Models without Transformation
    {"Registration", 33844, Gives::Grey},            // Registration Results
    {"Registration", 33984, Gives::Hidden},          // Transformation Matrix
    {"View", 33052, Gives::Check},                   // Zoom
    {"View", 33168, Gives::Check},                   // Pan
    {"View", 33868, Gives::Pane},                    // Project Tree View
    {"View", 33869, Gives::Pane},                    // Object Tree View
    {"Mode", 33411, Gives::Screen, "F6"},            // Model Mode
    {"Mode", 33413, Gives::Screen, "F6"},            // Remote Mode
    {"Mode", 33414, Gives::Stays},                   // Registration Mode
    {"Mode", 33415, Gives::Screen, "F6"},            // Orientation Mode
    {"Mode", 33416, Gives::Hidden},                  // Stereo Mode
    {"Settings", 33108, Gives::Covered},             // Coordinate System
    {"Settings", 33312, Gives::Covered},             // Unit
    {"Settings", 33857, Gives::Covered},             // Auto Save
    {"Window", 57650, Gives::Quiet},                 // Cascade
    {"Window", 57651, Gives::Quiet},                 // Tile Vertically
    {"Window", 57652, Gives::Quiet},                 // Tile Horizontally
    {"Window", 33841, Gives::Unwalked},              // Close All
    {"Help", 57667, Gives::Dialog, "Scene Weaver"},  // Help Topics
    {"Help", 57664, Gives::Covered},                 // About Scene Weaver
};

// The windows of the demonstration model's selected photographs, as a reader reads them.
constexpr const char* kPhotographs = "Image ( img_1 )|Image ( img_2 )|Image ( img_3 )";

// The orientation screen (F7) with the demonstration model open.
constexpr MenuWalkItem kOrientationWalk[] = {
    {"File", 33601, Gives::Dialog, "Open"},                           // Open Project
    {"File", 33599, Gives::Unwalked},                                 // Close Project
    {"File", 57602, Gives::Unwalked},                                 // Close Model
    {"File", 57603, Gives::Saves},                                    // Save
    {"File", 57604, Gives::Dialog, "Save Model"},                     // Save As
    {"File", 33848, Gives::Hidden},                                   // Image Coordinate File
    {"File/Import", 33214, Gives::Grey},                              // Image Coordinate File
    {"File/Export", 34011, Gives::Grey},                              // Image Coordinate File
    {"File", 33851, Gives::Hidden},                                   // Close Image
    {"File", 57607, Gives::Dialog, "Print"},                          // Print
    {"File", 57609, Gives::Dialog, "Print Setup"},                    // Print Preview
    {"File", 57665, Gives::Unwalked},                                 // Exit
    {"Edit", 57643, Gives::Grey},                                     // Undo
    {"Edit", 57644, Gives::Grey},                                     // Redo
    {"Edit", 33027, Gives::Check},                                    // Select
    {"Edit", 33060, Gives::Check},                                    // Select Square Area
    {"Edit", 32877, Gives::Marks, "Select"},                          // Select All
    {"Edit", 32878, Gives::Clears, "Select"},                         // Select None
    {"Edit", 32984, Gives::Grey},                                     // Delete
    {"Orientation", 32952, Gives::Dialog, "Specify Place"},           // Add Images
    {"Orientation", 33846, Gives::Hidden},                            // Add Image Files
    {"Orientation/Camera", 32977, Gives::Dialog, "Add Camera"},       // Add Camera
    {"Orientation/Camera", 32975, Gives::Dialog, "Camera Setup"},     // Change Camera
    {"Orientation/Camera", 33097, Gives::Dialog, "Scene Weaver"},     // Delete Camera
    {"Orientation", 33265, Gives::Hidden},                            // Add Stereo Pair
    {"Orientation", 33639, Gives::Opens, kPhotographs},               // Open Image
    {"Orientation", 33851, Gives::Hidden},                            // Close Image
    {"Orientation", 33195, Gives::Dialog, "Scene Weaver"},            // Stereo Screen
    {"Orientation", 33197, Gives::Dialog, "Orientation Results"},     // Calculate Orientation
    {"Orientation", 33227, Gives::Dialog, "Orientation Settings"},    // Orientation Settings
    {"Orientation", 33102, Gives::Grey},                              // Measure Fiducial Mark
    {"Orientation", 33106, Gives::Dialog, "Scene Weaver"},            // Measure Tie Point
    {"Orientation", 33173, Gives::Grey},                              // Remeasure
    {"Orientation", 33223, Gives::Grey},                              // Rename
    {"Orientation", 33749, Gives::Hidden},                            // Tie Point Matching
    {"Orientation", 33278, Gives::Hidden},                            // Matching Setup
    {"Orientation", 33307, Gives::Dialog, "Scene Weaver"},            // Control Point Image
    {"Orientation", 33299, Gives::Dialog, "Camera Location List"},    // Camera Location List
    {"Orientation", 33540, Gives::Dialog, "Tie Point List (Image)"},  // Tie Point List
    {"View", 32775, Gives::Grey},                                     // Image Information
    {"View", 32813, Gives::Grey},                                     // Histogram
    {"View", 33034, Gives::Quiet},                                    // Update Display
    {"View", 32985, Gives::Dialog, "Displayed Items"},                // Displayed Items
    {"View/Scale", 33052, Gives::Check},                              // Zoom
    {"View/Scale", 33226, Gives::Grey},                               // x1
    {"View/Scale", 33180, Gives::Grey},                               // x2
    {"View/Scale", 33181, Gives::Grey},                               // x3
    {"View/Scale", 33182, Gives::Grey},                               // x4
    {"View", 33168, Gives::Check},                                    // Pan
    {"View", 33868, Gives::Pane},                                     // Project Tree View
    {"View", 33869, Gives::Pane},                                     // Object Tree View
    {"View", 33870, Gives::Pane},                                     // Image Tree View
    {"View", 33871, Gives::Pane},                                     // Image List View
    {"View/Thumbnail Size", 33891, Gives::Choice},                    // Large
    {"View/Thumbnail Size", 33893, Gives::Choice},                    // Middle
    {"View/Thumbnail Size", 33892, Gives::Choice},                    // Small
    {"Mode", 33411, Gives::Screen, "F7"},                             // Model Mode
    {"Mode", 33413, Gives::Screen, "F7"},                             // Remote Mode
    {"Mode", 33414, Gives::Screen, "F7"},                             // Registration Mode
    {"Mode", 33415, Gives::Stays},                                    // Orientation Mode
    {"Mode", 33416, Gives::Hidden},                                   // Stereo Mode
    {"Settings", 32773, Gives::Dialog, "Fonts and Colors"},           // Fonts and Colors
    {"Settings", 33108, Gives::Covered},                              // Coordinate System
    {"Settings", 33312, Gives::Covered},                              // Unit
    {"Settings", 33857, Gives::Covered},                              // Auto Save
    {"Settings", 33671, Gives::Covered},                              // Undo Setup
    {"Window", 57650, Gives::Quiet},                                  // Cascade
    {"Window", 57651, Gives::Quiet},                                  // Tile Vertically
    {"Window", 57652, Gives::Quiet},                                  // Tile Horizontally
    {"Window", 32837, Gives::Grey},                  // Split - Left:Full/Right:Zoom
    {"Window", 32836, Gives::Grey},                  // Split - Top:Full/Bottom:Zoom
    {"Window", 33841, Gives::Unwalked},              // Close All
    {"Help", 57667, Gives::Dialog, "Scene Weaver"},  // Help Topics
    {"Help", 57664, Gives::Covered},                 // About Scene Weaver
};

TEST_F(MenuWalkJourney, EveryItemOfTheScreenWithoutAProject) {
    EXPECT_EQ(RcMenuTableGaps(128, kNoProjectWalk), std::vector<std::string>{});
    WriteSettings();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    WalkMenu(128, kNoProjectWalk, *main, "F4");
    // File > Exit last: the program ends by itself, and well.
    screen().Focus(*main);
    EXPECT_TRUE(screen().ChooseFromMenu(
        "f", "x", [&] { return !screen().FindWindow(kSceneWeaverTitle).has_value(); }, 30s))
        << "Exit left the main window";
    EXPECT_EQ(WaitExit(30s), 0) << "Exit did not end the program cleanly";
}

TEST_F(MenuWalkJourney, EveryItemOfTheProjectScreen) {
    EXPECT_EQ(RcMenuTableGaps(129, kProjectWalk), std::vector<std::string>{});
    WriteSettings();
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    WalkMenu(129, kProjectWalk, *main, "F4");
}

TEST_F(MenuWalkJourney, EveryItemOfTheModelScreen) {
    EXPECT_EQ(RcMenuTableGaps(129, kModelWalk), std::vector<std::string>{});
    frames_ = {"Model ( Monument )", "Monument"};
    const std::optional<WindowInfo> main =
        OpenDemonstrationModel(kSceneWeaverProgram, &modelFolder_, AccessibilityEnvironment());
    ASSERT_TRUE(main);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    WalkMenu(129, kModelWalk, *main, "F4");
}

TEST_F(MenuWalkJourney, EveryItemOfTheRegistrationScreen) {
    EXPECT_EQ(RcMenuTableGaps(471, kRegistrationWalk), std::vector<std::string>{});
    const std::optional<WindowInfo> main = OpenScreen("F6");
    ASSERT_TRUE(main);
    WalkMenu(471, kRegistrationWalk, *main, "F6");
}

TEST_F(MenuWalkJourney, EveryItemOfTheOrientationScreen) {
    EXPECT_EQ(RcMenuTableGaps(130, kOrientationWalk), std::vector<std::string>{});
    const std::optional<WindowInfo> main = OpenScreen("F7");
    ASSERT_TRUE(main);
    WalkMenu(130, kOrientationWalk, *main, "F7");
}

}  // namespace
