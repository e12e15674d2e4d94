// The list sorter orders a list control's rows by text, number or date, either way.
#include <gtest/gtest.h>

#include "dialogs/list_sorter.h"
#include "dialogs_fixture.h"

namespace {

// Each test gets a fresh parent widget and list; the list itself is created by the first Fill.
class ListSorterTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        parent = std::make_unique<QWidget>();
    }
    // The parent widget goes before the base fixture is torn down, the reverse of SetUp.
    void TearDown() override {
        parent.reset();
        DialogsTest::TearDown();
    }
    // Appends one row per text: column 0 keeps the original index and the item data is 100 plus
    // it, so a sorted row can still be traced to where it began.
    void Fill(const std::vector<std::string>& texts) {
        if (!list.IsValid()) {
            list.Create(parent.get(), 100);
            list.InsertColumn(0, "No");
            list.InsertColumn(1, "Key");
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            int row = list.InsertItem(int(i), std::to_string(i), platform::ItemData(100 + i));
            list.SetItemText(row, 1, texts[i]);
        }
    }
    std::vector<std::string> Column(int col) {
        std::vector<std::string> out;
        for (int r = 0; r < list.GetItemCount(); ++r)
            out.push_back(list.GetItemText(r, col));
        return out;
    }
    std::unique_ptr<QWidget> parent;
    platform::ListCtrl list;
};

TEST_F(ListSorterTest, SortsByKindAndDirection) {
    struct Case {
        std::vector<std::string> texts;
        int kind;
        bool ascending;
        std::vector<std::string> sorted;
    };
    // Kind 0 compares texts. Kind 1 compares whole numbers: "x" counts as 0 and so precedes 9, and
    // "12abc" counts as 12. Kind 2 reads decimals with exponents, so "1e1" is 10 and beats 1.5.
    const std::vector<Case> cases = {
        {{"b", "A", "c"}, 0, true, {"A", "b", "c"}},
        {{"b", "A", "c"}, 0, false, {"c", "b", "A"}},
        {{"10", "9", "x"}, 1, true, {"x", "9", "10"}},
        {{"12abc", "-3", "5"}, 1, false, {"12abc", "5", "-3"}},
        {{"1.5", "-2", "1e1"}, 2, false, {"1e1", "1.5", "-2"}},
        {{}, 0, true, {}},
    };
    for (const Case& c : cases) {
        list.DeleteAllItems();
        Fill(c.texts);
        {
            CSortListCtrl sorter(&list, 1, c.kind);
            // While the sorter lives, row 0 no longer holds its own 100, so callers must not read
            // item data inside this scope.
            EXPECT_NE(list.GetItemCount() ? list.GetItemData(0) : 0, c.texts.empty() ? 1 : 100);
            sorter.Sort(c.ascending);
        }
        EXPECT_EQ(Column(1), c.sorted);
        // Every row carries its own item data again, in the new order.
        for (int r = 0; r < list.GetItemCount(); ++r)
            EXPECT_EQ(list.GetItemData(r),
                      platform::ItemData(100 + std::stoi(list.GetItemText(r, 0))));
    }
}

}  // namespace
