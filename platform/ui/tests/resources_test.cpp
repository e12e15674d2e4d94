// The resource script reader: every block with escapes and nesting, UTF-8 texts, syntax errors
// that name the file and line, and registered strings in the string table.
#include <gtest/gtest.h>

#include "platform/base/strings.h"
#include "platform/ui/resources.h"

namespace platform {
namespace {

TEST(Resources, ParsesEveryBlockWithEscapesAndNesting) {
    ResourceSet set;
    ParseResources(R"(
# a comment line
STRINGTABLE
  10030 "'%s'\nCannot open file."   # trailing comment
  0x10 "tab\there \"quoted\" back\\slash"
END
MENU 129
  POPUP "&File"
    ITEM 57600 "&New\tCtrl+N"
    SEPARATOR
    POPUP "&Export"
      ITEM 33001 "DXF..."
    END
  END
  ITEM 33002 "Bare"
END
ACCELERATORS 129
  "Ctrl+Shift+A" 33001
END
TOOLBAR 472 "Standard"
  BUTTON 57600 new
  SEPARATOR
  BUTTON 33001
END
)",
                   "t.rc", set);
    EXPECT_EQ(set.strings.at(10030), "'%s'\nCannot open file.");
    EXPECT_EQ(set.strings.at(16), "tab\there \"quoted\" back\\slash");
    const MenuResource* m = set.FindMenu(129);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 2u);
    const MenuItem& file = m->items[0];
    EXPECT_EQ(file.kind, MenuItem::Popup);
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].text, "&New\tCtrl+N");
    EXPECT_EQ(file.items[1].kind, MenuItem::Separator);
    EXPECT_EQ(file.items[2].items.at(0).id, 33001u);
    EXPECT_EQ(m->items[1].id, 33002u);
    ASSERT_NE(set.FindAccelerators(129), nullptr);
    EXPECT_EQ(set.FindAccelerators(129)->at(0).keys, "Ctrl+Shift+A");
    const ToolbarResource* bar = set.FindToolbar(472);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title, "Standard");
    ASSERT_EQ(bar->buttons.size(), 3u);
    EXPECT_EQ(bar->buttons[0].icon, "new");
    EXPECT_EQ(bar->buttons[1].id, 0u);
    EXPECT_EQ(set.FindMenu(130), nullptr);
}

TEST(Resources, NonAsciiTextStaysUtf8) {
    ResourceSet set;
    ParseResources("STRINGTABLE\n 1 \"\xE6\x97\xA5\xE6\x9C\xAC\"\nEND\n", "jp.rc", set);
    EXPECT_EQ(set.strings.at(1), "\xE6\x97\xA5\xE6\x9C\xAC");  // "Japan"
}

TEST(Resources, SyntaxErrorsNameFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"STRINGTABLE\n  12 \"open\nEND\n", "t.rc:2: unterminated text"},
        {"STRINGTABLE\n  x \"a\"\nEND\n", "t.rc:2: bad number 'x'"},
        {"MENU 1\n  ITEM 5 \"a\"\n", "t.rc:2: END missing at end of file"},
        {"WIDGET 5\nEND\n", "t.rc:1: unknown block 'WIDGET'"},
        {"DIALOG 5\nEND\n", "t.rc:1: number expected"},
        {"DIALOG 5 10 10\n  KNOB 1 \"\" 1 1 1 1\nEND\n",
         "t.rc:2: control kind expected, got 'KNOB'"},
        {"MENU 1\n  BUTTON 3\nEND\n", "t.rc:2: ITEM, SEPARATOR, POPUP or END expected"},
        {"STRINGTABLE\n 1 \"a\\q\"\nEND\n", "t.rc:2: unknown escape \\q"},
        {"STRINGTABLE\n 7 \"a\"\nEND\nSTRINGTABLE\n 7 \"a\"\n 7 \"b\"\nEND\n",
         "t.rc:6: string 7 already has another text"},
    };
    for (const auto& [text, message] : cases) {
        ResourceSet set;
        try {
            ParseResources(text, "t.rc", set);
            ADD_FAILURE() << "no error for " << text;
        } catch (const ResourceError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(Resources, RegisteredStringsReachTheStringTable) {
    ResourceSet set;
    ParseResources("STRINGTABLE\n 59001 \"Registered\"\nEND\n", "t.rc", set);
    RegisterResourceStrings(set);
    EXPECT_EQ(LoadResourceString(59001), "Registered");
}

}  // namespace
}  // namespace platform
