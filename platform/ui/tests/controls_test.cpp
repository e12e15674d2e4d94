// The common controls from a dialog template: report lists with columns, data, sorting and
// in-place editing, trees with checks and label edits, sliders, spins, progress bars, tabs and
// list boxes.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include "platform/ui/dialog.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"

namespace platform {
namespace {

// Drives the control wrappers against live Qt widgets built from one dialog template. The fixture
// parses and registers the template before it creates the dialog, because ListsDlg finds its
// layout by the number 9101. Tests wrap a control found by id and change it either through the
// wrapper, as the program would, or on the Qt widget itself or with Choose, as a user would.
// ListsDlg records the notifications, which is how the two kinds of change are told apart: only
// the user's kind is expected to notify.
constexpr const char* kTemplate = R"(
DIALOG 9101 240 160 "Lists"
  LISTVIEW 2001 "" 5 5 150 80 report fullrow gridlines checkboxes
  TREEVIEW 2002 "" 160 5 75 80 checkboxes editlabels hasbuttons
  SLIDER 2003 "" 5 90 100 12
  SPIN 2004 "" 110 90 30 12
  PROGRESS 2005 "" 5 105 100 8
  TAB 2006 "" 5 115 100 14
  LISTBOX 2007 "" 150 90 80 40 sort
END
)";

// Records every notification by control id.
class ListsDlg : public Dialog {
public:
    ListsDlg() : Dialog(9101) {}
    std::vector<NotifyInfo> seen;
    bool refuse_edits = false;
    // `info` is passed by reference, so setting `refuse` here is the answer the control gets. The
    // copy goes into `seen` after that and before the base class runs, so it holds the answer but
    // nothing the base might change.
    void Notify(NotifyInfo& info) override {
        if (info.code == notify::kEndLabelEdit)
            info.refuse = refuse_edits;
        seen.push_back(info);
        Dialog::Notify(info);
    }
    int Count(int id, unsigned code) const {
        int n = 0;
        // The comparison yields 0 or 1, so adding it counts the entries where both id and code
        // match.
        for (const auto& i : seen)
            n += i.id == id && i.code == code;
        return n;
    }
};

class ControlsTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResourceSet set;
        ParseResources(kTemplate, "controls.rc", set);
        RegisterDialogTemplates(set);
        owned_ = std::make_unique<ListsDlg>();
        ASSERT_TRUE(owned_->Create());
        owned_->show();
    }
    void TearDown() override {
        // Destroys the dialog and its controls while the harness is still up.
        owned_.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<ListsDlg> owned_;
    // Valid only between SetUp and TearDown, while owned_ holds a dialog.
    ListsDlg& dialog() { return *owned_; }
};

TEST_F(ControlsTest, ReportListColumnsDataSortingAndStyles) {
    ListCtrl list(dialog().GetDlgItem(2001));
    // The template words fullrow, gridlines and checkboxes arrive as these three style bits.
    EXPECT_EQ(list.GetExtendedStyle(),
              unsigned(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES));
    EXPECT_TRUE(list.table()->showGrid());
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "X", LVCFMT_RIGHT, 50);
    for (int i = 0; i < 3; ++i) {
        // The rows go in as P3, P2, P1 with data 30, 20, 10, and column 1 holds the insertion
        // index. Sorting by data has to reverse them, which puts P1 with data 10 and text "2" in
        // row 0.
        int r = list.InsertItem(i, "P" + std::to_string(3 - i), 30 - 10 * i);
        list.SetItemText(r, 1, std::to_string(i));
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetColumnText(1), "X");
    list.SetColumnWidth(1, 0);
    EXPECT_EQ(list.GetColumnWidth(1), 0);  // width 0 hides
    list.SetSelected(2);
    list.SortItems([](ItemData a, ItemData b, ItemData) { return int(a - b); }, 0);
    EXPECT_EQ(list.GetItemText(0, 0), "P1");
    EXPECT_EQ(list.GetItemData(0), 10);
    EXPECT_EQ(list.GetItemText(0, 1), "2");
    EXPECT_TRUE(list.IsSelected(0));  // the selection moves with its row
    // Starting from -1 makes the search begin at the first row.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(dialog().Count(2001, notify::kItemChanged), 0);  // the program's changes are silent
    list.table()->item(1, 0)->setCheckState(Qt::Checked);      // the user ticks
    EXPECT_EQ(dialog().Count(2001, notify::kItemChanged), 1);
    EXPECT_TRUE(list.GetCheck(1));
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not stop the painting.
        return false;
    }
};

// Invalidate repaints what the list shows: its rows are painted in its viewport, which a
// repaint of the list's frame alone leaves as it was.
TEST_F(ControlsTest, InvalidateRepaintsTheRowsOfAList) {
    ListCtrl list(dialog().GetDlgItem(2001));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 60);
    list.InsertItem(0, "P1", 1);
    // Lets the paints caused by showing and filling the list happen first, so the counter sees
    // only what Invalidate brings about.
    testing::RunUntilIdle();
    PaintCounter counter;
    list.table()->viewport()->installEventFilter(&counter);
    list.Invalidate();
    testing::RunUntilIdle();
    EXPECT_GT(counter.paints, 0);
    list.table()->viewport()->removeEventFilter(&counter);
}

TEST_F(ControlsTest, InPlaceEditingCanBeRefused) {
    ListCtrl list(dialog().GetDlgItem(2001));
    list.InsertColumn(0, "Name");
    list.InsertColumn(1, "Code");
    list.InsertItem(0, "A");
    list.SetItemText(0, 1, "old");
    dialog().refuse_edits = true;
    // Setting the text on the Qt item counts as the user's edit, unlike SetItemText. The refusal
    // makes the list put "old" back.
    list.table()->item(0, 1)->setText("typed");
    EXPECT_EQ(list.GetItemText(0, 1), "old");
    dialog().refuse_edits = false;
    list.table()->item(0, 1)->setText("kept");
    EXPECT_EQ(list.GetItemText(0, 1), "kept");
    // Two edits, the refused and the kept one. Neither the first SetItemText nor putting "old"
    // back adds a notification.
    ASSERT_EQ(dialog().Count(2001, notify::kEndLabelEdit), 2);
    EXPECT_EQ(dialog().seen.back().item, 0);
    EXPECT_EQ(dialog().seen.back().sub_item, 1);
    EXPECT_EQ(dialog().seen.back().text, "kept");
    EXPECT_TRUE(list.EditSubItem(0, 1));
}

TEST_F(ControlsTest, TreeChecksBoldDataAndLabelEdits) {
    TreeCtrl tree(dialog().GetDlgItem(2002));
    TreeItem root = tree.InsertItem("Project");
    TreeItem b = tree.InsertItem("B", root);
    // TreeFirst places A ahead of B although B was inserted earlier, so the sibling order is A, B.
    TreeItem a = tree.InsertItem("A", root, TreeFirst());
    tree.SetItemData(b, 42);
    tree.SetBold(a, true);
    tree.SetCheck(b, true);
    EXPECT_EQ(tree.GetChildItem(root), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetParentItem(b), root);
    EXPECT_EQ(tree.GetItemData(b), 42);
    EXPECT_TRUE(tree.IsBold(a));
    EXPECT_TRUE(tree.GetCheck(b));
    EXPECT_EQ(tree.GetCount(), 3);
    EXPECT_TRUE(dialog().seen.empty());
    dialog().refuse_edits = true;
    // A change on the tree item itself is taken as the user's rename; refused, the label returns
    // to "A".
    a->setText(0, "Renamed");
    EXPECT_EQ(tree.GetItemText(a), "A");
    // refuse_edits is still set, but ListsDlg applies it to label edits only, so the tick goes
    // through and is reported once.
    a->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog().Count(2002, notify::kItemChanged), 1);
}

TEST_F(ControlsTest, SliderSpinProgressTabAndListBox) {
    SliderCtrl slider(dialog().GetDlgItem(2003));
    slider.SetRange(0, 50);
    slider.SetPos(20);
    EXPECT_EQ(slider.GetPos(), 20);
    EXPECT_EQ(dialog().Count(2003, notify::kScroll), 0);
    // Moving the Qt slider directly plays the user's drag and notifies, while SetPos above stayed
    // silent.
    static_cast<QAbstractSlider*>(slider.widget())->setValue(30);
    EXPECT_EQ(dialog().Count(2003, notify::kScroll), 1);
    SpinButtonCtrl spin(dialog().GetDlgItem(2004));
    spin.SetRange(1, 30);
    // 40 is above the range of 1 to 30, so the spin settles on 30.
    spin.SetPos(40);
    EXPECT_EQ(spin.GetPos(), 30);
    ProgressCtrl bar(dialog().GetDlgItem(2005));
    bar.SetRange32(0, 10);
    // SetPos returns the previous position, here the initial 0. The next call gives back 15
    // although the range ends at 10, so unlike the spin the bar reports the value it was given.
    EXPECT_EQ(bar.SetPos(15), 0);
    EXPECT_EQ(bar.SetPos(4), 15);
    bar.SetStep(3);
    // One step of 3 from 4 gives 7.
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 7);
    TabCtrl tabs(dialog().GetDlgItem(2006));
    tabs.InsertItem(0, "One");
    tabs.InsertItem(1, "Two");
    testing::Choose(dialog(), 2006, 1);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // Just one notification, from Choose; inserting the tabs and showing the first made none.
    EXPECT_EQ(dialog().Count(2006, notify::kSelChange), 1);
    ListBox box(dialog().GetDlgItem(2007));
    box.AddString("pear");
    box.AddString("Apple");
    box.AddString("fig");
    EXPECT_EQ(box.GetText(0), "Apple");  // sorted, case ignored
    // Indexes follow the sorted order Apple, fig, pear, so 2 is "pear", the string added first.
    testing::Choose(dialog(), 2007, 2);
    EXPECT_EQ(box.GetCurSel(), 2);
    EXPECT_EQ(dialog().Count(2007, notify::kSelChange), 1);
}

}  // namespace
}  // namespace platform
