// Resources of a program in our compact text format (see res/README.md): string
// tables, menus, accelerator tables and tool bars. Texts are held in the system code
// page; the resource files themselves are UTF-8.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MenuItem {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    unsigned id = 0;       // command id; 0 for separators and pop-ups
    std::string text;      // "\t" separates the shortcut text
    std::vector<MenuItem> items;  // pop-up contents
};

struct MenuResource {
    unsigned id = 0;
    std::vector<MenuItem> items;  // the bar's items
};

struct Accelerator {
    std::string keys;  // "Ctrl+Shift+A", "F2", "Del", ... (Qt's portable key text)
    unsigned command = 0;
};

struct ToolbarButton {
    unsigned id = 0;   // 0: separator
    std::string icon;  // icon name in the program's icon set; may be empty
};

struct ToolbarResource {
    unsigned id = 0;
    std::string title;
    std::vector<ToolbarButton> buttons;
};

struct ResourceSet {
    std::map<unsigned, std::string> strings;
    std::map<unsigned, MenuResource> menus;
    std::map<unsigned, std::vector<Accelerator>> accelerators;
    std::map<unsigned, ToolbarResource> toolbars;

    const MenuResource* FindMenu(unsigned id) const;
    const std::vector<Accelerator>* FindAccelerators(unsigned id) const;
    const ToolbarResource* FindToolbar(unsigned id) const;
};

class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses resource text into `set` (later definitions of a number replace earlier
// ones). Throws ResourceError naming `source` and the line on a syntax error.
void ParseResources(std::string_view text, const std::string& source, ResourceSet& set);

// Adds the string table of `set` to the program's string table.
void RegisterResourceStrings(const ResourceSet& set);

}  // namespace platform
