// The menus of SceneWeaver's resource file as the frame loads them (key letters, accelerators,
// sub-menus and commands), read by every journey that walks a screen's menus and holds its
// table of the items against the menu the resources give that screen.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <istream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/source_dir.h"

namespace journeys {

// An entry of a menu of res/sceneweaver/menus.rc.
struct RcMenuEntry {
    enum Kind { Item, Popup, Separator } kind = Item;
    unsigned id = 0;
    std::string text;
    std::vector<RcMenuEntry> items;
};

// A menu text as a user reads it: without its key letter's mark, its accelerator and dots.
inline std::string RcPlainText(std::string text) {
    if (size_t tab = text.find("\\t"); tab != std::string::npos)
        text.erase(tab);
    if (size_t mark = text.find("(&");
        mark != std::string::npos && mark + 3 < text.size() && text[mark + 3] == ')')
        text.erase(mark, 4);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A menu text as a screen reader reads it: the key letter's mark taken out, the letter kept
// ("Save(&S)\tCtrl+S" gives "Save(S)"), its accelerator left off.
inline std::string RcReaderText(std::string text) {
    if (size_t tab = text.find("\\t"); tab != std::string::npos)
        text.erase(tab);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// The key letter of a menu text ("File(&F)" gives "f").
inline std::string RcKeyLetter(const std::string& text) {
    const size_t amp = text.find('&');
    if (amp == std::string::npos || amp + 1 >= text.size())
        return "";
    return std::string(1, char(std::tolower(static_cast<unsigned char>(text[amp + 1]))));
}

// The entries of one pop-up, read up to its END.
inline std::vector<RcMenuEntry> ReadRcMenuEntries(std::istream& in) {
    const auto quoted = [](const std::string& line) {
        const size_t open = line.find('"'), close = line.rfind('"');
        return open == std::string::npos || close <= open ? std::string()
                                                          : line.substr(open + 1, close - open - 1);
    };
    std::vector<RcMenuEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "END")
            break;
        RcMenuEntry e;
        if (word == "POPUP") {
            e.kind = RcMenuEntry::Popup;
            e.text = quoted(line);
            e.items = ReadRcMenuEntries(in);
        } else if (word == "SEPARATOR") {
            e.kind = RcMenuEntry::Separator;
        } else if (word == "ITEM") {
            words >> e.id;
            e.text = quoted(line);
        } else {
            continue;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The top-level pop-ups of menu `number` in res/sceneweaver/menus.rc; empty when the file or
// the menu is missing.
inline std::vector<RcMenuEntry> ReadRcMenuResource(unsigned number) {
    std::ifstream in(testsupport::SourceDir() + "/res/sceneweaver/menus.rc");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        unsigned n = 0;
        if ((words >> word) && word == "MENU" && (words >> n) && n == number)
            return ReadRcMenuEntries(in);
    }
    return {};
}

// An item of a menu with the pop-ups above it, top first.
struct RcMenuItem {
    std::vector<const RcMenuEntry*> popups;
    const RcMenuEntry* item = nullptr;
    // The pop-ups' plain texts joined with slashes ("File/Import").
    std::string PopupPath() const {
        std::string path;
        for (const RcMenuEntry* p : popups)
            path += (path.empty() ? "" : "/") + RcPlainText(p->text);
        return path;
    }
};

// Every command item of `entries`, depth first in the menu's order.
inline void ListRcMenuItems(const std::vector<RcMenuEntry>& entries,
                            std::vector<const RcMenuEntry*>& above, std::vector<RcMenuItem>& out) {
    for (const RcMenuEntry& e : entries) {
        if (e.kind == RcMenuEntry::Popup) {
            above.push_back(&e);
            ListRcMenuItems(e.items, above, out);
            above.pop_back();
        } else if (e.kind == RcMenuEntry::Item) {
            out.push_back(RcMenuItem{above, &e});
        }
    }
}
inline std::vector<RcMenuItem> ListRcMenuItems(const std::vector<RcMenuEntry>& menu) {
    std::vector<RcMenuItem> out;
    std::vector<const RcMenuEntry*> above;
    ListRcMenuItems(menu, above, out);
    return out;
}

// The items of menu `number` that `table` lacks and the table's rows that no item of the menu
// has, a row known by its pop-up path (`popup`, "File/Import") and command (`id`): both empty
// when the table is whole.
template <typename Table>
std::vector<std::string> RcMenuTableGaps(unsigned number, const Table& table) {
    const std::vector<RcMenuEntry> menu = ReadRcMenuResource(number);
    const std::vector<RcMenuItem> items = ListRcMenuItems(menu);
    std::vector<std::string> gaps;
    if (items.empty())
        gaps.push_back("menu " + std::to_string(number) + " was not found in the resources");
    for (const RcMenuItem& item : items) {
        const std::string path = item.PopupPath();
        if (std::none_of(std::begin(table), std::end(table), [&](const auto& row) {
                return path == row.popup && item.item->id == row.id;
            }))
            gaps.push_back("not in the table: " + path + " > " + RcPlainText(item.item->text) +
                           " (" + std::to_string(item.item->id) + ")");
    }
    for (const auto& row : table)
        if (std::none_of(items.begin(), items.end(), [&](const RcMenuItem& item) {
                return item.PopupPath() == row.popup && item.item->id == row.id;
            }))
            gaps.push_back("not on the menu: " + std::string(row.popup) + " (" +
                           std::to_string(row.id) + ")");
    return gaps;
}

}  // namespace journeys
