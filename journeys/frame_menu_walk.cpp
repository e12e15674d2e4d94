/*
 * Drives the menus of a running Scene Weaver by keyboard and checks that each walked item does
 * what its table row promises. The menu resource gives the entries and their order, a screen
 * reader's view gives the visible items and their state, and the two are matched by position.
 * WalkMenus goes down through WalkLevel to WalkItem, which chooses by way of ChooseItem, OpenChain
 * and OpenTop. They share the table, the menu read and the title letters, so the table is set and
 * ReadMenu run before a menu is opened. Failures are mostly added without stopping, so one bad
 * item does not end the walk.
 */
#include "journeys/frame_menu_walk.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

namespace journeys {

using namespace std::chrono_literals;

namespace {

// An item's text as read, before its key.
std::string BeforeKey(const AccessibleMenuItem& item) {
    // Without a tab, find gives npos and substr returns the whole text, so items with no shortcut
    // key pass through unchanged.
    return item.text.substr(0, item.text.find('\t'));
}

// The entries whose running text may differ from the resources' text: IsEntry compares the last
// two by their first word alone, and PlacedEntries lets the first stand for a run of items.
constexpr unsigned kRecentFileItem = 57616, kUndoItem = 57643, kRedoItem = 57644;

// Whether a read item is the resources' entry: Undo and Redo name the change they take back
// after their word ("Undo - Move Point(U)").
bool IsEntry(const RcMenuEntry& e, const std::string& read) {
    // The resources' text is turned into the form a reader gives, so that the two can be compared
    // letter for letter.
    const std::string text = RcReaderText(e.text);
    // Only the first four letters count here, "Undo" or "Redo", and rfind from position 0 makes it
    // a test of the beginning. "Undo - Move Point(U)" therefore matches, whatever change it names.
    if (e.id == kUndoItem || e.id == kRedoItem)
        return read.rfind(text.substr(0, 4), 0) == 0;
    return read == text;
}

// A recent file's item: its number, a blank and the file's path.
bool IsRecentFile(const std::string& read) {
    // The cast keeps isdigit defined for bytes above 127, which a plain char may hold as negative
    // values. The blank may stand anywhere after the digit, so numbers of two digits pass too.
    return read.size() > 2 && std::isdigit(static_cast<unsigned char>(read[0])) &&
           read.find(' ') != std::string::npos;
}

// Names built from menu paths hold slashes: "TIN/Texture > Clear Texture" becomes "TIN Texture >
// Clear Texture" before it goes into the name of a shot.
std::string Label(std::string name) {
    std::replace(name.begin(), name.end(), '/', ' ');
    return name;
}

// Where each entry the resources show stands among the items read (visible ones only), or
// empty when the items are not the resources' entries.
std::vector<size_t> PlacedEntries(const std::vector<const RcMenuEntry*>& shown,
                                  const std::vector<AccessibleMenuItem>& items) {
    // Runs through both lists at once: the result has one index into items for each entry of
    // shown, in the same order. With entries A, the recent file and B, and items A, "1 x", "2 y"
    // and B, it is 0, 1, 3. Callers find an entry's place in shown and take the same place here;
    // an empty result makes that place out of range, which is how they notice a mismatch.
    std::vector<size_t> placed;
    size_t at = 0;
    for (const RcMenuEntry* e : shown) {
        if (e->id == kRecentFileItem && e->kind == RcMenuEntry::Item) {
            // The list of recent files stands in its place, or the item itself while the
            // list is empty.
            placed.push_back(at);
            // While the list is empty the menu still shows the resources' own text, which takes up
            // exactly one item.
            if (at < items.size() && BeforeKey(items[at]) == RcReaderText(e->text)) {
                ++at;
                continue;
            }
            // Takes every numbered item in a row, so the entry after the list is compared with the
            // first item that is no recent file.
            while (at < items.size() && IsRecentFile(BeforeKey(items[at])))
                ++at;
            continue;
        }
        // One entry missing, added or out of order spoils the whole result, because the places
        // after it could no longer be trusted for counting key presses.
        if (at >= items.size() || !IsEntry(*e, BeforeKey(items[at])))
            return {};
        placed.push_back(at++);
    }
    // Items left over at the end are entries the resources do not know, so the menu counts as not
    // matching.
    if (at != items.size())
        return {};
    return placed;
}

}  // namespace

void FrameMenuWalk::WriteSettings() {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
}

// Finds a row by the pop-up's plain path and the item's id; the first match wins if a pair stands
// twice. The pointer leads into table_ and holds only until the table is set again, and WalkLevel
// relies on its address to sort items in the table's order.
const FrameMenuRow* FrameMenuWalk::Row(const std::string& popup, unsigned id) const {
    for (const FrameMenuRow& row : table_)
        if (row.popup == popup && row.id == id)
            return &row;
    return nullptr;
}

// Gives the entries that should be visible on a level, as pointers into the menu read, so callers
// can look up an entry by its address. Separators are passed over, since they take no part in the
// matching by position. Changing what is dropped here shifts the places that ChooseItem, CheckMark
// and OpenChain count by.
std::vector<const RcMenuEntry*> FrameMenuWalk::Shown(const Level& level) const {
    std::vector<const RcMenuEntry*> shown;
    for (const RcMenuEntry& e : level.popup->items) {
        if (e.kind == RcMenuEntry::Separator)
            continue;
        if (e.kind == RcMenuEntry::Item) {
            const FrameMenuRow* row = Row(level.plain, e.id);
            // An item without a row is still expected on the menu; only a row marked withheld
            // takes it off.
            if (!row || row->gives != MenuGives::kWithheld)
                shown.push_back(&e);
            continue;
        }
        // The reader's path stays empty because this search looks up rows by the plain path alone.
        const Level sub{&e, level.plain + "/" + RcPlainText(e.text), ""};
        // A sub-menu with nothing to show is not expected either, which reaches upwards through
        // any depth by the recursion.
        if (!Shown(sub).empty())
            shown.push_back(&e);
    }
    return shown;
}

std::optional<WindowInfo> FrameMenuWalk::Main() {
    return screen().FindWindow(kSceneWeaverTitle);
}

// Opens the title at the given index of menu_ and leaves its menu open. With the letters F, D, V,
// D, W, index 1 opens V and goes Left once, and index 3 opens W and goes Left once. A title whose
// letter is its own is opened directly, with no Left.
bool FrameMenuWalk::OpenTop(size_t index) {
    // Two titles share a letter (Data and Mode): the later one is reached from the nearest
    // title after it with a letter of its own, by Left once for each title between.
    const auto own = [&](size_t i) {
        return std::count(letters_.begin(), letters_.end(), letters_[i]) == 1;
    };
    // The search ends at the last title even if that one shares its letter, so the index stays
    // within letters_.
    size_t from = index;
    while (from + 1 < letters_.size() && !own(from))
        ++from;
    // Each try starts afresh: a step that fails closes the menus first, since a half-opened menu
    // would take the next try's keys. The tries go on for up to 30 seconds.
    return WaitUntil(
        [&] {
            const std::optional<WindowInfo> main = Main();
            if (!main)
                return false;
            screen().Focus(*main);
            screen().WaitForFocus(*main, 2s);
            screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
            if (!screen().OpenMenuByKey(letters_[from], 4s)) {
                CloseMenus();
                return false;
            }
            // Runs from - index times, once for each title to step back over.
            for (size_t i = index; i < from; ++i) {
                // The windows are noted before the key, because the step is recognised by a
                // different window standing last in the list. Sending the next Left before that
                // could lose a step and end on the wrong title.
                const std::vector<WindowInfo> was = screen().Windows();
                const unsigned long top = was.empty() ? 0 : was.back().id;
                screen().Key("Left");
                if (!WaitUntil(
                        [&] {
                            const std::vector<WindowInfo> now = screen().Windows();
                            return !now.empty() && now.back().id != top;
                        },
                        4s)) {
                    CloseMenus();
                    return false;
                }
            }
            return true;
        },
        30s);
}

// Sends Escape until no menu window is left, at most four times. Untitled windows and those titled
// "sceneweaver" count as menus, the same ones NewWindow passes over. With no menu open it sends no
// key, so calling it again does no harm.
void FrameMenuWalk::CloseMenus() {
    for (int i = 0; i < 4; ++i) {
        const std::vector<WindowInfo> windows = screen().Windows();
        if (std::none_of(windows.begin(), windows.end(), [](const WindowInfo& w) {
                return w.title.empty() || w.title == "sceneweaver";
            }))
            return;
        screen().Key("Escape");
        // Waits up to a second for a window to go before looking again, so a slow menu is not sent
        // an Escape too many.
        WaitUntil([&] { return screen().Windows().size() < windows.size(); }, 1s);
    }
}

// Opens the pop-ups of a chain one inside the other and returns the visible items of the last one.
// On success the menus stay open for the caller, who either sends keys to them or closes them.
// Without a value a failure has been added already.
std::optional<std::vector<AccessibleMenuItem>> FrameMenuWalk::OpenChain(
    const std::vector<Level>& chain) {
    // The title's index comes from subtracting addresses, so the first level must point at an
    // element of menu_ itself; a copied entry would give a meaningless index.
    const size_t top = size_t(chain.front().popup - menu_.data());
    if (!OpenTop(top)) {
        ADD_FAILURE() << "the menu " << chain.front().plain << " did not open";
        return std::nullopt;
    }
    std::optional<WindowInfo> main = Main();
    if (!main) {
        ADD_FAILURE() << "the main window went";
        return std::nullopt;
    }
    // Invisible items are taken out at once, so an index into the result is a place on the menu as
    // it is shown, which PlacedEntries and the counting of keys depend on.
    const auto read = [&](const std::string& menu) {
        std::vector<AccessibleMenuItem> items = MenuItems(*main, menu, 5s);
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const AccessibleMenuItem& i) { return !i.visible; }),
                    items.end());
        return items;
    };
    std::vector<AccessibleMenuItem> items = read(chain.front().reader);
    for (size_t depth = 1; depth < chain.size(); ++depth) {
        const std::vector<const RcMenuEntry*> shown = Shown(chain[depth - 1]);
        const std::vector<size_t> placed = PlacedEntries(shown, items);
        // If the sub-menu is not among the shown entries, pos is shown.size(), which is never
        // below placed.size(), so the check after it catches both this and a menu that did not
        // match.
        const size_t pos =
            size_t(std::find(shown.begin(), shown.end(), chain[depth].popup) - shown.begin());
        if (pos >= placed.size()) {
            ADD_FAILURE() << chain[depth - 1].plain << " reads no entry for " << chain[depth].plain;
            CloseMenus();
            return std::nullopt;
        }
        const size_t at = placed[pos];
        // Counts on the first enabled item being selected as the menu opens and on Down skipping
        // grey ones. With A enabled, B grey, C enabled and then the target, two presses go from A
        // to C to the target.
        for (size_t k = 0; k < at; ++k)
            if (items[k].enabled)
                screen().Key("Down");
        // The count is taken before the key, so that the sub-menu's own window is what makes it
        // rise.
        const size_t windows = screen().Windows().size();
        screen().Key("Right");
        if (!WaitUntil([&] { return screen().Windows().size() > windows; }, 5s)) {
            ADD_FAILURE() << "the sub-menu " << chain[depth].plain << " did not open";
            CloseMenus();
            return std::nullopt;
        }
        items = read(chain[depth].reader);
    }
    return items;
}

// Gives the first window that was not there before, compared by id because titles may repeat.
// Untitled windows and those titled "sceneweaver" are left out: CloseMenus treats them as menus,
// not as something an item opened.
std::optional<WindowInfo> FrameMenuWalk::NewWindow(const std::vector<WindowInfo>& before) {
    for (const WindowInfo& w : screen().Windows()) {
        const bool old = std::any_of(before.begin(), before.end(),
                                     [&](const WindowInfo& b) { return b.id == w.id; });
        if (!old && !w.title.empty() && w.title != "sceneweaver")
            return w;
    }
    return std::nullopt;
}

// Clears away what an item left open, measured against the windows present when WalkMenus began,
// so it does not cover the next item. Each try adds a failure, so a window that will not go is
// reported up to four times.
void FrameMenuWalk::CloseStrayWindows(const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::optional<WindowInfo> stray = NewWindow(base_);
        if (!stray)
            return;
        ADD_FAILURE() << name << " left the window \"" << stray->title << "\" standing";
        Shot("stray after " + Label(name));
        screen().Focus(*stray);
        // Escape comes first; a window that ignores it gets Return on the next try, and so on in
        // turn.
        screen().Key(attempt % 2 == 0 ? "Escape" : "Return");
        WaitUntil([&] { return !NewWindow(base_).has_value(); }, 5s);
    }
}

// Opens the chain's menu, goes down to the item and presses Return. The item must be an entry of
// the menu read, not a copy, since it is found by its address. False means a failure was added and
// nothing was chosen. What the item then does is left to the caller.
bool FrameMenuWalk::ChooseItem(const std::vector<Level>& chain, const RcMenuEntry& item,
                               bool* checked) {
    const std::string name = chain.back().plain + " > " + RcPlainText(item.text);
    const std::vector<const RcMenuEntry*> shown = Shown(chain.back());
    const size_t pos = size_t(std::find(shown.begin(), shown.end(), &item) - shown.begin());
    std::optional<std::vector<AccessibleMenuItem>> items;
    std::vector<size_t> placed;
    // A menu read while the program still updates its items may read short: read it again.
    for (int attempt = 0; attempt < 3 && pos >= placed.size(); ++attempt) {
        if (attempt > 0)
            CloseMenus();
        items = OpenChain(chain);
        if (!items)
            return false;
        placed = PlacedEntries(shown, *items);
    }
    if (pos >= placed.size()) {
        std::vector<std::string> read;
        for (const AccessibleMenuItem& i : *items)
            read.push_back(BeforeKey(i));
        ADD_FAILURE() << name << " is not where the resources put it; the menu reads "
                      << ::testing::PrintToString(read);
        CloseMenus();
        return false;
    }
    const size_t at = placed[pos];
    if (!(*items)[at].enabled) {
        ADD_FAILURE() << name << " is disabled";
        CloseMenus();
        return false;
    }
    // Taken before Return, so it holds the mark as it was before the choice; WalkItem compares a
    // toggle's new mark with it.
    if (checked)
        *checked = (*items)[at].checked;
    for (size_t k = 0; k < at; ++k)
        if ((*items)[k].enabled)
            screen().Key("Down");
    screen().Key("Return");
    return true;
}

// Reads an item's mark on a freshly opened menu without choosing it. No value means the menu could
// not be opened or matched, which the callers' polling takes as not yet settled.
std::optional<bool> FrameMenuWalk::CheckMark(const std::vector<Level>& chain,
                                             const RcMenuEntry& item) {
    std::optional<std::vector<AccessibleMenuItem>> items = OpenChain(chain);
    // Closed before the result is looked at, so no way out of here leaves a menu open to take the
    // next keys.
    CloseMenus();
    if (!items)
        return std::nullopt;
    const std::vector<const RcMenuEntry*> shown = Shown(chain.back());
    const std::vector<size_t> placed = PlacedEntries(shown, *items);
    const size_t pos = size_t(std::find(shown.begin(), shown.end(), &item) - shown.begin());
    if (pos >= placed.size())
        return std::nullopt;
    return (*items)[placed[pos]].checked;
}

// Chooses one item and checks its effect against the row. The screen, the windows and the files
// are recorded first, because afterwards there would be nothing to compare with. If the choice
// fails it returns at once; otherwise it closes what was left open and checks that the program
// runs and, for most kinds, that the walked window is in front again.
void FrameMenuWalk::WalkItem(const std::vector<Level>& chain, const RcMenuEntry& item,
                             const FrameMenuRow& row) {
    const std::string name = chain.back().plain + " > " + RcPlainText(item.text);
    SCOPED_TRACE(name);
    const std::optional<WindowInfo> mainBefore = Main();
    if (!mainBefore) {
        ADD_FAILURE() << "the main window went";
        return;
    }
    const Image before = screen().Capture();
    const std::vector<WindowInfo> windows = screen().Windows();
    bool wasChecked = false;
    std::error_code error;
    // For rows that write or create, the caption is the end of a file name put after model_. For
    // the other kinds this path means nothing, which is why an error in reading its time counts
    // only for kWrites.
    const std::string written = model_ + row.caption;
    const auto writtenAt = std::filesystem::last_write_time(written, error);
    if (row.gives == MenuGives::kWrites && error)
        ADD_FAILURE() << written << " is not there to be written anew";
    std::vector<std::string> created;
    if (row.gives == MenuGives::kCreates) {
        created.push_back(written);
        for (const std::string& other : row.texts)
            created.push_back(model_ + other);
        // A file already there would satisfy the size check later without the item having written
        // a byte.
        for (const std::string& file : created)
            if (std::filesystem::exists(file, error))
                ADD_FAILURE() << file << " is there before " << name;
    }
    if (!ChooseItem(chain, item, &wasChecked))
        return;
    const auto frontTitle = [&] {
        const std::optional<WindowInfo> main = Main();
        return main ? main->title : std::string("(gone)");
    };
    switch (row.gives) {
        case MenuGives::kDialog:
        case MenuGives::kMessage: {
            // The window that opened: its title and its controls' texts (the file type a file
            // dialog offers among them), then Escape until it has gone.
            const auto answered = [&](const std::string& title,
                                      const std::vector<std::string>& expected) {
                std::optional<WindowInfo> dialog;
                WaitUntil(
                    [&] {
                        // Compared with the windows from before the choice, not from before this
                        // dialog. A box answered earlier must therefore be gone before the next
                        // one can be found.
                        dialog = NewWindow(windows);
                        return dialog.has_value();
                    },
                    15s);
                if (!dialog) {
                    ADD_FAILURE() << name << " opened nothing titled \"" << title << "\"";
                    Shot("nothing from " + Label(name));
                    return;
                }
                EXPECT_EQ(dialog->title, title);
                std::vector<std::string> texts;
                for (const AccessibleControl& c : DialogControls(*dialog, 10s))
                    if (!c.text.empty())
                        texts.push_back(c.text);
                for (const std::string& want : expected)
                    EXPECT_TRUE(std::any_of(
                        texts.begin(), texts.end(),
                        [&](const std::string& t) { return t.find(want) != std::string::npos; }))
                        << dialog->title << " does not read \"" << want
                        << "\"; it reads: " << ::testing::PrintToString(texts);
                // A row that lists no texts fails and prints what the dialog reads, so a dialog
                // cannot pass with its contents unchecked.
                if (expected.empty())
                    ADD_FAILURE() << dialog->title << " reads " << ::testing::PrintToString(texts);
                Shot(Label(name) + " " + title);
                // Escape is sent again every three seconds for up to 20. The window is followed by
                // its id, since another one with the same title may take its place.
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        screen().Focus(*dialog);
                        screen().Key("Escape");
                        return WaitUntil(
                            [&] {
                                const std::vector<WindowInfo> now = screen().Windows();
                                return std::none_of(
                                    now.begin(), now.end(),
                                    [&](const WindowInfo& w) { return w.id == dialog->id; });
                            },
                            3s);
                    },
                    20s))
                    << dialog->title << " stayed after Escape";
            };
            if (row.gives == MenuGives::kDialog) {
                answered(row.caption, row.texts);
                break;
            }
            // For a message the caption is not the box's own title but that of the dialog after
            // it, and fields holds that dialog's texts. An empty caption means the box stands
            // alone.
            answered(kSceneWeaverBoxTitle, row.texts);
            // A box with OK alone takes Escape as its OK: the dialog it leads to follows.
            if (*row.caption)
                answered(row.caption, row.fields);
            break;
        }
        case MenuGives::kChecked: {
            // Each look opens and closes the menu anew through CheckMark, as the marks are read
            // from an open menu.
            std::optional<bool> checked;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    checked = CheckMark(chain, item);
                    return checked.value_or(false);
                },
                15s))
                << name << " is not checked on the reopened menu";
            break;
        }
        case MenuGives::kToggles: {
            std::optional<bool> checked;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    checked = CheckMark(chain, item);
                    return checked && *checked != wasChecked;
                },
                15s))
                << name << " did not flip its check mark";
            // Chosen a second time to put the setting back, so the items walked after it meet the
            // state they would have met without it. The second flip is also checked.
            if (ChooseItem(chain, item)) {
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        checked = CheckMark(chain, item);
                        return checked && *checked == wasChecked;
                    },
                    15s))
                    << name << " did not flip its check mark back";
            }
            break;
        }
        case MenuGives::kPicture: {
            // The window in front lies below the bars; the menu that covered it has closed.
            const int top = mainBefore->y + 140, height = mainBefore->height - 200;
            const Image view = before.Crop(0, top, ScreenWidth(), height);
            EXPECT_TRUE(screen().WaitForScreen(
                [&](const Image& s) {
                    return s.Crop(0, top, ScreenWidth(), height).CountDifferent(view) > 5000;
                },
                15s))
                << name << " left the picture as it was";
            break;
        }
        case MenuGives::kStatus: {
            // The status bar's panes are labels of the main window, as a reader reads them;
            // a tool writes its prompt as the mouse moves over the window in front.
            std::vector<std::string> texts;
            int nudge = 0;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const std::optional<WindowInfo> main = Main();
                    if (!main)
                        return false;
                    // Runs 7, 14, 21, 28, 35, 2, 9 and so on, so the pointer really moves on each
                    // look while staying within 40 pixels of the middle.
                    nudge = (nudge + 7) % 40;
                    screen().MoveTo(main->x + main->width / 2 + nudge,
                                    main->y + main->height / 2 + nudge);
                    texts = DialogTexts(*main, 10s);
                    return std::find(texts.begin(), texts.end(), row.caption) != texts.end();
                },
                20s))
                << "the status bar does not read \"" << row.caption << "\"; the main window reads "
                << ::testing::PrintToString(texts);
            break;
        }
        case MenuGives::kWrites:
            EXPECT_TRUE(WaitUntil(
                [&] {
                    std::error_code e;
                    // Both error checks are needed: a failed last_write_time gives the smallest
                    // time, which differs from the old one, and a failed file_size gives the
                    // largest number, which is above 0.
                    return std::filesystem::last_write_time(written, e) != writtenAt && !e &&
                           std::filesystem::file_size(written, e) > 0 && !e;
                },
                20s))
                << name << " did not write " << written;
            break;
        case MenuGives::kCreates:
            // The files are waited for one after another, each with its own 30 seconds. An empty
            // file does not count yet, since it may have been made but not filled.
            for (const std::string& file : created)
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        std::error_code e;
                        return std::filesystem::file_size(file, e) > 0 && !e;
                    },
                    30s))
                    << name << " did not write " << file;
            break;
        case MenuGives::kScreen: {
            const Image bars = before.Crop(0, 0, ScreenWidth(), 60);
            EXPECT_TRUE(screen().WaitForScreen(
                [&](const Image& s) {
                    return s.Crop(0, 0, ScreenWidth(), 60).CountDifferent(bars) > 50;
                },
                10s))
                << name << " did not change the menu and tool bars";
            // The new bars must have settled before they are captured. Otherwise the rest of their
            // own drawing would differ from the capture and pass for the change that F4 is to
            // bring.
            screen().WaitForStill(0, 0, ScreenWidth(), 60, 5s);
            const Image other = screen().Capture(0, 0, ScreenWidth(), 60);
            screen().Focus(*mainBefore);
            screen().MoveTo(mainBefore->x + mainBefore->width / 2,
                            mainBefore->y + mainBefore->height / 2);
            screen().Key("F4");
            EXPECT_TRUE(screen().WaitForScreen(
                [&](const Image& s) {
                    return s.Crop(0, 0, ScreenWidth(), 60).CountDifferent(other) > 50;
                },
                15s))
                << "F4 did not bring the model's screen back";
            screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
            break;
        }
        case MenuGives::kArranges: {
            // The answer is empty when the document windows stand as the caption asks; otherwise
            // its text shows up in the failure.
            const std::string wrong = FramesNotArranged(documentFrames_, row.caption, 15s);
            EXPECT_EQ(wrong, "") << name << ": the windows are not arranged as \"" << row.caption
                                 << "\"";
            break;
        }
        case MenuGives::kFields: {
            const std::optional<WindowInfo> window = screen().WaitForTitle(row.caption, 5s);
            if (!window) {
                ADD_FAILURE() << name << " left no window titled \"" << row.caption << "\"";
                break;
            }
            const std::vector<std::string> texts = DialogTexts(*window, 10s);
            // These texts must match in full, unlike a dialog's, where a part is enough.
            for (const std::string& expected : row.texts)
                EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end())
                    << window->title << " does not read \"" << expected
                    << "\"; it reads: " << ::testing::PrintToString(texts);
            std::vector<std::string> fields;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    fields = DialogFieldValues(*window, 10s);
                    // The whole list must agree in number, order and value. It is read again on
                    // each look, as the fields may be filled after the window appears.
                    return fields == row.fields;
                },
                15s))
                << name << ": " << window->title << "'s fields read "
                << ::testing::PrintToString(fields);
            break;
        }
        case MenuGives::kFront:
            EXPECT_TRUE(
                WaitUntil([&] { return frontTitle().find(row.caption) != std::string::npos; }, 20s))
                << name << " brought no window \"" << row.caption << "\" in front; the main window "
                << "reads " << frontTitle();
            Shot(Label(name));
            break;
        case MenuGives::kStays:
            // The screen must come to rest first, or a window still on its way would be missed and
            // the item pass as doing nothing.
            screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
            if (const std::optional<WindowInfo> opened = NewWindow(windows))
                ADD_FAILURE() << name << " opened \"" << opened->title << "\"";
            break;
        default:
            break;
    }
    // The menus go first, then the stray windows, and only then is the title judged, because an
    // open dialog or menu would disturb the checks that follow.
    CloseMenus();
    CloseStrayWindows(name);
    ASSERT_TRUE(program().Running()) << name << " ended the program";
    // Three cases: these two kinds may change the window in front, so it is brought back if need
    // be; kArranges is not judged; after any other kind the walked window must still be in front.
    if (row.gives == MenuGives::kScreen || row.gives == MenuGives::kFront) {
        // The model's screen comes back with the model's window in front; another document
        // window stands in front of the one walked.
        if (frontTitle().find(front_) == std::string::npos) {
            EXPECT_TRUE(RestoreFront()) << "the window in front did not come back after " << name;
        }
    } else if (row.gives != MenuGives::kArranges) {
        EXPECT_NE(frontTitle().find(front_), std::string::npos)
            << "after " << name << " the main window reads " << frontTitle();
    }
}

// Judges one menu from a single reading, then walks its enabled items and after them its
// sub-menus, by recursion. Reading first matters, since the items chosen later may change what is
// enabled.
void FrameMenuWalk::WalkLevel(std::vector<Level>& chain) {
    const Level& level = chain.back();
    SCOPED_TRACE(level.plain);
    ASSERT_TRUE(program().Running()) << "the program ended before " << level.plain;
    // One opening judges every entry: the grey rows grey, the others enabled.
    std::optional<std::vector<AccessibleMenuItem>> items = OpenChain(chain);
    CloseMenus();
    if (!items)
        return;
    const std::vector<const RcMenuEntry*> shown = Shown(level);
    const std::vector<size_t> placed = PlacedEntries(shown, *items);
    if (placed.empty()) {
        std::vector<std::string> expected, read;
        for (const RcMenuEntry* e : shown)
            expected.push_back(RcReaderText(e->text));
        for (const AccessibleMenuItem& i : *items)
            read.push_back(BeforeKey(i));
        ADD_FAILURE() << level.plain << " reads " << ::testing::PrintToString(read)
                      << ", the resources give " << ::testing::PrintToString(expected);
        return;
    }
    std::vector<const RcMenuEntry*> walk, subs;
    for (size_t n = 0; n < shown.size(); ++n) {
        const RcMenuEntry& e = *shown[n];
        const size_t i = placed[n];
        if (e.kind == RcMenuEntry::Popup) {
            // A grey sub-menu cannot be opened, so its items are not walked. Instead each item in
            // it whose row expects more than grey or withheld is reported here by name.
            if ((*items)[i].enabled)
                subs.push_back(&e);
            else
                for (const RcMenuEntry& inner : e.items)
                    if (const FrameMenuRow* row =
                            Row(level.plain + "/" + RcPlainText(e.text), inner.id);
                        row && row->gives != MenuGives::kGrey && row->gives != MenuGives::kWithheld)
                        ADD_FAILURE() << level.plain << " > " << RcPlainText(e.text) << " > "
                                      << RcPlainText(inner.text) << " is in a grey sub-menu";
            continue;
        }
        const FrameMenuRow* row = Row(level.plain, e.id);
        if (!row)
            continue;  // the table's gaps are a failure of their own
        const std::string name = level.plain + " > " + RcPlainText(e.text);
        // A grey row must be disabled and is not walked. A row left out is neither judged nor
        // chosen. The rest must be enabled, and one that is grey is reported and passed over, so
        // that ChooseItem does not fail on it again.
        if (row->gives == MenuGives::kGrey) {
            EXPECT_FALSE((*items)[i].enabled) << name << " is enabled where it should be grey";
        } else if (row->gives != MenuGives::kLeftOut) {
            EXPECT_TRUE((*items)[i].enabled) << name << " is grey";
            if ((*items)[i].enabled)
                walk.push_back(&e);
        }
    }
    // In the table's order: an item that the tools of its neighbours disable (Select All
    // while a selection tool is on) comes before them.
    std::stable_sort(walk.begin(), walk.end(), [&](const RcMenuEntry* a, const RcMenuEntry* b) {
        // Both rows lie in table_, so comparing their addresses compares their places in the
        // table. Items without a row never got into walk, so neither pointer is null.
        return Row(level.plain, a->id) < Row(level.plain, b->id);
    });
    for (const RcMenuEntry* e : walk)
        WalkItem(chain, *e, *Row(level.plain, e->id));
    for (const RcMenuEntry* sub : subs) {
        // The deeper chain is a copy: level refers to the last element of chain, and adding to
        // chain itself could move its elements and leave that reference dangling.
        std::vector<Level> deeper = chain;
        deeper.push_back({sub, level.plain + "/" + RcPlainText(sub->text),
                          level.reader + "/" + RcReaderText(sub->text)});
        WalkLevel(deeper);
    }
}

// Reads the menu resource, unless the same number is already held, and takes one letter for each
// title. OpenTop uses the same index for both lists, so they must be filled together. Reading
// another number makes every chain and entry pointer taken before it invalid.
void FrameMenuWalk::ReadMenu(unsigned number) {
    // A walk holds places in the menu read: it is read once.
    if (number == number_ && !menu_.empty())
        return;
    number_ = number;
    menu_ = ReadRcMenuResource(number);
    letters_.clear();
    for (const RcMenuEntry& top : menu_)
        letters_.push_back(RcKeyLetter(top.text));
}

// Chooses a single item given by the plain path of its pop-up and its id, outside a full walk. The
// path is followed through the menu read to build the chain that ChooseItem needs. The table is
// set too, because withheld rows decide which entries are expected on the way.
bool FrameMenuWalk::ChooseFromResourceMenu(unsigned number, const std::vector<FrameMenuRow>& table,
                                           const std::string& popup, unsigned id) {
    table_ = table;
    ReadMenu(number);
    std::vector<Level> chain;
    const std::vector<RcMenuEntry>* entries = &menu_;
    // For "TIN/Texture" the first round takes "TIN" and sets from to 4; the second finds no slash,
    // takes "Texture" and sets from to 12, past the length of 11, which ends the loop.
    for (size_t from = 0; from <= popup.size();) {
        const size_t slash = std::min(popup.find('/', from), popup.size());
        const std::string name = popup.substr(from, slash - from);
        from = slash + 1;
        const auto e = std::find_if(entries->begin(), entries->end(), [&](const RcMenuEntry& x) {
            return x.kind == RcMenuEntry::Popup && RcPlainText(x.text) == name;
        });
        if (e == entries->end()) {
            ADD_FAILURE() << "menu " << number << " has no pop-up " << popup;
            return false;
        }
        // Keeps the address of the entry inside menu_, not of a copy, as OpenTop's index and the
        // search among shown entries both depend on it. The plain path serves the table and the
        // messages, the other one the reader.
        chain.push_back({&*e, chain.empty() ? name : chain.back().plain + "/" + name,
                         chain.empty() ? RcReaderText(e->text)
                                       : chain.back().reader + "/" + RcReaderText(e->text)});
        entries = &e->items;
    }
    // Looks only in the pop-up named, not in the sub-menus below it.
    const auto item = std::find_if(entries->begin(), entries->end(), [&](const RcMenuEntry& x) {
        return x.kind == RcMenuEntry::Item && x.id == id;
    });
    if (item == entries->end()) {
        ADD_FAILURE() << popup << " has no item " << id;
        return false;
    }
    return ChooseItem(chain, *item);
}

// Checks an item that closes documents or ends the program, which WalkItem cannot do since it
// expects the program and the walked window to remain. documentFrames_ must be filled beforehand:
// it tells which windows have to vanish.
void FrameMenuWalk::WalkEnding(unsigned number, const std::vector<FrameMenuRow>& table,
                               const std::string& popup, unsigned id, Ending how) {
    ASSERT_EQ(DocumentFrames(documentFrames_).size(), documentFrames_.size())
        << "the document windows were not read before the item";
    ASSERT_TRUE(ChooseFromResourceMenu(number, table, popup, id));
    // A recent project asks first whether to close the open one; a changed model whether to
    // save it.
    for (int question = 0; question < 3; ++question) {
        const std::optional<WindowInfo> box =
            screen().WaitForTitle(kSceneWeaverBoxTitle, question == 0 ? 10s : 5s);
        if (!box)
            break;
        const std::vector<std::string> texts = DialogTexts(*box, 10s);
        const bool closing = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("close current project") != std::string::npos;
        });
        if (!AnswerMessageBox("question " + std::to_string(question), 10s, closing ? "y" : "n"))
            break;
    }
    if (how == Ending::kProgramEnds) {
        // The program has a minute to end. Besides 0, the status kLeaksFound counts as a clean
        // end.
        const std::optional<int> status = WaitExit(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(*status == 0 || *status == kLeaksFound)
            << "the program did not end cleanly: its status is " << *status;
        return;
    }
    // Every document window gone, as a reader reads the main window.
    std::vector<std::string> left;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::optional<WindowInfo> main = Main();
            if (!main)
                return false;
            // Emptied on each look, so a failure names only the windows that the last reading
            // still found.
            left.clear();
            for (const AccessibleArea& a : WindowAreas(kSceneWeaverTitle, "frame", 30s))
                if (std::find(documentFrames_.begin(), documentFrames_.end(), a.text) !=
                    documentFrames_.end())
                    left.push_back(a.text);
            return left.empty();
        },
        30s))
        << "the windows " << ::testing::PrintToString(left) << " stayed";
    ASSERT_TRUE(program().Running()) << "the program ended";
    // The bar's titles tell the project's menu (with Data) from the one without a project.
    std::vector<std::string> titles;
    if (const std::optional<WindowInfo> main = Main())
        for (const AccessibleControl& c : DialogControls(*main, 10s))
            if (c.role == "menu item")
                titles.push_back(c.text);
    // With Ending::kModelCloses the Data title must still be on the bar; with the other ending
    // that gets this far it must be gone. Either mismatch fails.
    const bool project = std::find(titles.begin(), titles.end(), "Data(D)") != titles.end();
    EXPECT_EQ(project, how == Ending::kModelCloses)
        << "the menu bar reads " << ::testing::PrintToString(titles);
    Shot("ended");
}

// Walks the named top menus in the order given. The table and the front title are set before the
// first level, since matching the entries and judging each item use them. A name the menu lacks is
// reported and the others are still walked.
void FrameMenuWalk::WalkMenus(unsigned number, const std::vector<FrameMenuRow>& table,
                              const std::vector<std::string>& tops, const std::string& front) {
    table_ = table;
    front_ = front;
    ReadMenu(number);
    // Taken before any item is chosen: these are the windows that may stay, and CloseStrayWindows
    // closes whatever titled window appears beyond them.
    base_ = screen().Windows();
    for (const std::string& name : tops) {
        const auto top = std::find_if(menu_.begin(), menu_.end(), [&](const RcMenuEntry& e) {
            return RcPlainText(e.text) == name;
        });
        if (top == menu_.end()) {
            ADD_FAILURE() << "the menu has no pop-up " << name;
            continue;
        }
        std::vector<Level> chain{{&*top, name, RcReaderText(top->text)}};
        WalkLevel(chain);
    }
}

// Expected results for the TIN menu and its Texture sub-menu, whose path is written with a slash
// as WalkLevel builds it. Within one pop-up the order of the rows is the order of walking. The
// message rows have an empty caption, so WalkItem expects the box alone and no dialog after it. It
// answers every box with Escape, which is Cancel where a box offers that, as the one for clearing
// all textures does.
std::vector<FrameMenuRow> ModelMenuTinRows() {
    return {
        {"TIN",
         33634,
         MenuGives::kDialog,
         "Select Triangle",
         {"Acute Triangles on Screen",
          "Acute triangles on outlines of TINs will be selected."}},  // Select Triangle
        {"TIN",
         33084,
         MenuGives::kDialog,
         "Delete Triangle by Angle",
         {"Angle", "deg", "Close"}},  // Delete Triangle by Angle
        {"TIN",
         33085,
         MenuGives::kDialog,
         "Delete Triangles by Length",
         {"Length", "m", "Close"}},  // Delete Triangle by Length
        {"TIN",
         33298,
         MenuGives::kMessage,
         "",
         {"Please draw the line intersecting with triangles which has to be deleted."}},  // Cut
        {"TIN",
         33315,
         MenuGives::kMessage,
         "",
         {"Please select triangles and retry this command."}},  // Reverse Triangle
        {"TIN",
         33279,
         MenuGives::kMessage,
         "",
         {"Please select TIN vertices, and retry this command."}},  // Offset Elevations
        {"TIN",
         33282,
         MenuGives::kMessage,
         "",
         {"Please select TIN vertices, and retry this command."}},  // Make Elevations Even
        {"TIN", 33012, MenuGives::kToggles},                        // Rendering
        {"TIN/Texture",
         33275,
         MenuGives::kMessage,
         "",
         {"Please select TINs or Point clouds, then retry this command."}},  // Texture Mapping
        {"TIN/Texture",
         33287,
         MenuGives::kMessage,
         "",
         {"No point and no TINs are selected."}},  // Clear Texture
        {"TIN/Texture",
         33288,
         MenuGives::kMessage,
         "",
         {"All textures will be deleted.", "OK", "Cancel"}},  // Clear All Textures
    };
}

// Expected results for the Settings, Window and Help menus. The dialogs are closed with Escape, so
// these rows check what they show and set nothing. For the Window rows the caption is not a title
// but the arrangement handed to FramesNotArranged. A row that is left out still gives its item a
// place in the table, while WalkLevel neither judges nor chooses it.
std::vector<FrameMenuRow> ModelMenuSettingsHelpWindowRows() {
    return {
        {"Settings",
         32773,
         MenuGives::kDialog,
         "Fonts and Colors",
         {"Grid Text ( 2D Map )", "Point Name ( 2D Map )",
          "Elevation Texts ( 2D Map )"}},  // Fonts and Colors
        {"Settings",
         33108,
         MenuGives::kDialog,
         "Coordinate System Setting",
         {"Please select coordinate system for work of this software.",
          "Mathematical ( XYZ : ENH )", "Surveying ( XYZ : NEH )"}},  // Coordinate System
        {"Settings",
         33312,
         MenuGives::kDialog,
         "Unit Setting",
         {"Please select unit of 3D data for work of this software.", "[ m ]", "[ mm ]", "[ ft ]",
          "[ in ]"}},  // Unit
        {"Settings",
         33712,
         MenuGives::kDialog,
         "Vertical Angle Setting",
         {"Please select vertical angle type for work of this software.", "Zenith = 0",
          "Horizon = 0"}},  // Vertical Angle Type
        {"Settings",
         33857,
         MenuGives::kDialog,
         "Auto Save Setting",
         {"The auto saving of data for the recovery is done at the following intervals.",
          "minute"}},  // Auto Save
        {"Settings",
         33671,
         MenuGives::kDialog,
         "Undo Settings",
         {"Please select enable or disable of undoing.", "Enable", "Disable",
          "Maximum times of undoing:", "Clear History"}},  // Undo Setup
        {"Settings",
         33319,
         MenuGives::kDialog,
         "Point Mark",
         {"Circle Mark", "Size ( 1 - 30 )"}},                // Set Point Mark
        {"Settings", 33614, MenuGives::kGrey},               // Point Size
        {"Window", 57650, MenuGives::kArranges, "cascade"},  // Cascade
        // The system's horizontal tiling under the item's name, and the other way round.
        {"Window", 57651, MenuGives::kArranges, "rows"},     // Tile Vertically
        {"Window", 57652, MenuGives::kArranges, "columns"},  // Tile Horizontally
        // Closes every window, the one the walk stands on too: the map window has a case of
        // its own for it.
        {"Window", 33841, MenuGives::kLeftOut},  // Close All
        {"Help",
         57667,
         MenuGives::kMessage,
         "",
         {"SceneWeaver_Manual.PDF", "Cannot open file."}},  // Help Topics
        {"Help",
         57664,
         MenuGives::kDialog,
         "About Scene Weaver",
         {"Kestra Scene Weaver Std", "Copyright (C) Kestra", "OK"}},  // About Scene Weaver
    };
}

// Puts several tables together in the order given. That order carries meaning: within a pop-up it
// is the order of walking, and if two parts hold the same pop-up and id, Row finds the earlier
// one.
std::vector<FrameMenuRow> JoinRows(std::initializer_list<std::vector<FrameMenuRow>> parts) {
    std::vector<FrameMenuRow> rows;
    // The elements of an initializer_list are const, so the rows are copied from each part, not
    // moved.
    for (const std::vector<FrameMenuRow>& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

}  // namespace journeys
