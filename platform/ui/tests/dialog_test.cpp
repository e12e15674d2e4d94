// Dialogs from templates driven through their controls: values taken on OK, bad values that keep
// the dialog open, text limits, cancel and escape, radio groups, modeless dialogs, template parsing
// and property sheets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <QDialog>
#include <QTabWidget>

#include "platform/ui/dialog.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"

namespace platform {
namespace {

using testing::Choose;
using testing::Click;
using testing::ControlEnabled;
using testing::ControlText;
using testing::PressCancel;
using testing::PressOk;
using testing::Tick;
using testing::TypeText;

// Runs dialogs built from these templates and checks what reaches their member variables. A modal
// test first hands a script to responder().AnswerModal and then calls DoModal; the script receives
// the open dialog, works its controls and gives back the dialog's result. DoDataExchange carries
// values both ways, from members to controls as the dialog opens and back on OK, with range checks
// that can keep it open. Property sheets go through the same steps with pages in place of a single
// dialog. Members are compared after DoModal returns, since that is when OK or Cancel has had its
// effect.
constexpr const char* kTemplates = R"(
DIALOG 9001 200 120 "Settings"
  STYLE center
  LTEXT -1 "Count:" 7 7 40 8
  EDITTEXT 1001 "" 50 5 40 12
  EDITTEXT 1002 "" 50 20 40 12 right
  EDITTEXT 1003 "" 50 35 80 12
  CHECKBOX 1004 "Show" 7 50 60 10
  RADIOBUTTON 1005 "A" 7 62 30 10 group
  RADIOBUTTON 1006 "B" 40 62 30 10
  RADIOBUTTON 1007 "C" 80 62 30 10
  COMBOBOX 1008 "" 7 75 80 60 dropdownlist
  PUSHBUTTON 1010 "Reset" 7 100 50 14
  DEFPUSHBUTTON 1 "OK" 90 100 50 14
  PUSHBUTTON 2 "Cancel" 145 100 50 14
END
DIALOG 9002 150 60 "First"
  STYLE child
  EDITTEXT 1101 "" 10 10 40 12
END
DIALOG 9003 150 60 "Second"
  STYLE child
  CHECKBOX 1201 "Flag" 10 10 60 10
END
DIALOG 9004 120 40 "Floating"
  STYLE visible
  LTEXT 1301 "Message String" 10 10 100 10
END
)";

// Registers the templates before each test, because a Dialog is given only a number and looks its
// layout up by it. The parsing test further down reads the same text into its own ResourceSet and
// does without this fixture.
class DialogTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResourceSet set;
        ParseResources(kTemplates, "dialog_test.rc", set);
        RegisterDialogTemplates(set);
    }
};

// A settings dialog with every kind of data exchange and a range on each value.
class SettingsDlg : public Dialog {
public:
    // Handlers are bound in the constructor, once per object. Bound in OnInitDialog they would be
    // added again on every DoModal of the same object.
    SettingsDlg() : Dialog(9001) {
        OnClicked(1010, [this] {
            ++resets;
            SetDlgItemText(1001, "1");
        });
        OnNotify(1008, notify::kSelChange, [this] { ++selection_changes; });
    }
    int m_count = 5;
    double m_angle = 0.5;
    std::string m_name = "South";
    int m_show = 0;
    // Position within the radio group counted from 0, with -1 for none chosen; not a control id.
    int m_choice = 0;
    // Index into the strings added in OnInitDialog, so 1 shows "Green".
    int m_colour = 1;
    int resets = 0;
    int selection_changes = 0;

protected:
    // The strings go in before the base class runs: an index such as m_colour 1 can select nothing
    // while the list is empty.
    bool OnInitDialog() override {
        ComboBox colours(GetDlgItem(1008));
        for (const char* c : {"Red", "Green", "Blue"})
            colours.AddString(c);
        return Dialog::OnInitDialog();
    }
    // One function serves both directions. Each DDV check follows the DDX_Text of the same member,
    // so it tests the value just read and a failure belongs to that control. A new field needs its
    // pair kept together in the same way.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, 1001, m_count);
        DDV_MinMaxInt(dx, m_count, 1, 120);
        DDX_Text(dx, 1002, m_angle);
        DDV_MinMaxDouble(dx, m_angle, -360.0, 360.0);
        DDX_Text(dx, 1003, m_name);
        DDV_MaxChars(dx, m_name, 8);
        DDX_Check(dx, 1004, m_show);
        // Takes the first button of the group and counts from there: 1005 is 0, 1006 is 1 and 1007
        // is 2.
        DDX_Radio(dx, 1005, m_choice);
        DDX_CBIndex(dx, 1008, m_colour);
    }
};

TEST_F(DialogTest, TypeTickChooseAndOkTakeEveryValue) {
    SettingsDlg dlg;
    std::vector<std::string> shown;
    responder().AnswerModal([&](QDialog& d) {
        // Read before anything is typed, these texts show the members' starting values as the
        // exchange put them into the controls.
        shown = {ControlText(d, 1001), ControlText(d, 1002), ControlText(d, 1003),
                 ControlText(d, 1008)};
        TypeText(d, 1001, "12");
        // The blanks around the number are accepted and dropped.
        TypeText(d, 1002, " -45.25 ");
        TypeText(d, 1003, "North");
        Tick(d, 1004, true);
        Click(d, 1007);
        Choose(d, 1008, 2);
        PressOk(d);
        // The dialog is already hidden here, while the script is still running, so OK takes effect
        // within PressOk.
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "0.5", "South", "Green"}));
    EXPECT_EQ(dlg.m_count, 12);
    EXPECT_DOUBLE_EQ(dlg.m_angle, -45.25);
    EXPECT_EQ(dlg.m_name, "North");
    EXPECT_EQ(dlg.m_show, 1);
    EXPECT_EQ(dlg.m_choice, 2);
    EXPECT_EQ(dlg.m_colour, 2);
    EXPECT_EQ(dlg.selection_changes, 1);  // the user's choice only, not the program's
    EXPECT_EQ(responder().modal_titles(), std::vector<std::string>{"Settings"});
    EXPECT_TRUE(responder().prompts().empty());
}

TEST_F(DialogTest, BadValueKeepsTheDialogOpenWithTheFrameworkMessage) {
    struct Case {
        int id;
        std::string typed;
        std::string message;
    };
    // 121 and 0 lie just outside 1 to 120, and 360.5 just above 360. Text that is no number at
    // all, the empty string included, gets the shorter message without a range.
    const std::vector<Case> cases = {
        {1001, "121", "Please enter an integer between 1 and 120."},
        {1001, "0", "Please enter an integer between 1 and 120."},
        {1001, "12x", "Please enter an integer."},
        {1001, "", "Please enter an integer."},
        {1002, "360.5", "Please enter a number between -360 and 360."},
        {1002, "east", "Please enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SettingsDlg dlg;
        // The responder keeps its prompts across the loop, so each case compares with the count it
        // started from.
        size_t before = responder().prompts().size();
        responder().AnswerModal([&](QDialog& d) {
            TypeText(d, c.id, c.typed);
            PressOk(d);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(responder().prompts().size(), before + 1);
            // The EXPECT above does not stop the script, so this guard keeps back() from being
            // called on an empty list.
            if (responder().prompts().size() > before) {
                EXPECT_EQ(responder().prompts().back().text, c.message);
                EXPECT_EQ(responder().prompts().back().icon, PromptIcon::Warning);
            }
            // A failed check should put the focus on the offending control. Qt gives a widget the
            // focus only in an active window, so a dialog that never became active passes as well.
            EXPECT_TRUE(testing::FindControl(d, c.id)->hasFocus() || !d.isActiveWindow());
            // Mended, the same press closes it.
            TypeText(d, c.id, "7");
            // 7 lies within both ranges, 1 to 120 and -360 to 360, so one value mends every case.
            PressOk(d);
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), kIdOk);
    }
}

TEST_F(DialogTest, TextLimitHoldsTypingToTheMaximum) {
    SettingsDlg dlg;
    responder().AnswerModal([&](QDialog& d) {
        // Nine letters against the limit of 8 that DDV_MaxChars sets: the last one never gets in.
        // Typing thus cannot bring up the length message, so its text is checked directly below.
        TypeText(d, 1003, "Northwest");
        EXPECT_EQ(ControlText(d, 1003), "Northwes");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.m_name, "Northwes");
    EXPECT_EQ(DataExchangeMessage(ids::kStringSize, "8"),
              "Please enter no more than 8 characters.");
}

TEST_F(DialogTest, CancelAndEscapeChangeNothing) {
    // Covers both ways out, the Cancel button and the Escape path through PressCancel. Either must
    // leave the members at their defaults despite the edits.
    for (bool escape : {false, true}) {
        SettingsDlg dlg;
        responder().AnswerModal([&](QDialog& d) {
            TypeText(d, 1001, "99");
            TypeText(d, 1003, "West");
            Tick(d, 1004, true);
            Click(d, 1006);
            if (escape)
                PressCancel(d);
            else
                Click(d, kIdCancel);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), kIdCancel);
        EXPECT_EQ(dlg.m_count, 5);
        EXPECT_EQ(dlg.m_name, "South");
        EXPECT_EQ(dlg.m_show, 0);
        EXPECT_EQ(dlg.m_choice, 0);
    }
}

// A modal dialog lies wholly on the screen: over a parent not yet shown (it takes the
// screen's middle), and over a parent at the screen's corner (it is kept inside the edge).
TEST_F(DialogTest, AModalDialogOpensWhollyOnTheScreen) {
    QScreen* screen = QApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget hidden;
    hidden.setGeometry(0, 0, 4, 4);
    QWidget corner;
    corner.setGeometry(area.left(), area.top(), 20, 20);
    corner.show();
    // The first parent is never shown and the second sits in the top left corner of the usable
    // screen area, where centring over 20 x 20 pixels would push the dialog past the edge.
    for (QWidget* parent : {&hidden, &corner}) {
        Dialog dlg(9001, parent);
        QRect placed;
        responder().AnswerModal([&](QDialog& d) {
            // Taken while the dialog is open, since its place is only settled once it is shown.
            placed = d.geometry();
            PressCancel(d);
            return d.result();
        });
        dlg.DoModal();
        EXPECT_TRUE(area.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        if (parent == &hidden) {
            // One pixel is allowed for rounding when a width is odd. Only the hidden parent is
            // checked for this, as the corner case asks just that the dialog fits.
            EXPECT_LE(std::abs(placed.center().x() - area.center().x()), 1);
        }
    }
}

TEST_F(DialogTest, ButtonHandlersRunAndEachRunStartsAfresh) {
    SettingsDlg dlg;
    for (int run = 0; run < 2; ++run) {
        // A script is set again before each DoModal, one for each run.
        responder().AnswerModal([&](QDialog& d) {
            ComboBox colours(testing::FindControl(d, 1008));
            EXPECT_EQ(colours.GetCount(), 3);  // filled once per run, not piled up
            Click(d, 1010);
            EXPECT_EQ(ControlText(d, 1001), "1");
            PressOk(d);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), kIdOk);
    }
    EXPECT_EQ(dlg.resets, 2);
    // Reset wrote "1" into the control only; it was OK that carried it into the member.
    EXPECT_EQ(dlg.m_count, 1);
}

TEST_F(DialogTest, RadioGroupWithNoneChosenAndControlsEnabledById) {
    SettingsDlg dlg;
    dlg.m_choice = -1;
    responder().AnswerModal([&](QDialog& d) {
        auto& sd = static_cast<SettingsDlg&>(d);
        // The result is a button id, so 0 means none is checked, while m_choice says the same with
        // -1.
        EXPECT_EQ(sd.GetCheckedRadioButton(1005, 1007), 0);
        sd.EnableDlgItem(1004, false);
        EXPECT_FALSE(ControlEnabled(d, 1004));
        // Takes the first and last id of the group, then the one to check. 1006 is the second
        // button, so OK stores 1.
        sd.CheckRadioButton(1005, 1007, 1006);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.m_choice, 1);
}

TEST_F(DialogTest, MissingTemplateRunsNothing) {
    // None of the templates has this number. DoModal answers -1, which is neither OK nor Cancel,
    // and the responder sees no dialog at all.
    Dialog dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(dlg.Create());
    EXPECT_TRUE(responder().modal_titles().empty());
}

TEST_F(DialogTest, ModelessDialogShowsWhenItsTemplateSaysAndGoesOnDestroy) {
    Dialog dlg(9004);
    ASSERT_TRUE(dlg.Create());
    // Create shows the window by itself because template 9004 has the visible style.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.GetDlgItemText(1301), "Message String");
    dlg.SetDlgItemText(1301, "Now upgrading...");
    EXPECT_EQ(dlg.GetDlgItemText(1301), "Now upgrading...");
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(dlg.isVisible());
    // DestroyWindow removes the controls while the Dialog object lives on, so a lookup by id now
    // finds null.
    EXPECT_EQ(dlg.GetDlgItem(1301), nullptr);
}

TEST(DialogTemplates, ParseControlsStylesAndPlaces) {
    ResourceSet set;
    ParseResources(kTemplates, "t.rc", set);
    const DialogTemplate* d = set.FindDialog(9001);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "Settings");
    EXPECT_EQ(d->cx, 200);
    EXPECT_TRUE(d->Has("center"));
    // The STYLE line is not a control and does not count towards the 12.
    ASSERT_EQ(d->controls.size(), 12u);
    EXPECT_EQ(d->controls[0].id, -1);
    const DialogControl* combo = d->FindControl(1008);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->kind, DialogControl::ComboBox);
    EXPECT_TRUE(combo->Has("dropdownlist"));
    EXPECT_EQ((std::vector<int>{combo->x, combo->y, combo->cx, combo->cy}),
              (std::vector<int>{7, 75, 80, 60}));
    ResourceSet bad;
    // Two kinds of bad template must throw: an unknown control word, KNOB, and a control with only
    // two of its four place numbers.
    EXPECT_THROW(
        ParseResources("DIALOG 1 10 10 \"x\"\n  KNOB 5 \"\" 1 1 1 1\nEND\n", "bad.rc", bad),
        ResourceError);
    EXPECT_THROW(ParseResources("DIALOG 1 10 10 \"x\"\n  LTEXT 5 \"\" 1 1\nEND\n", "bad.rc", bad),
                 ResourceError);
}

// Pages: the first refuses to be left while its number is bad, the second refuses to be
// entered while `locked`.
class NumberPage : public PropertyPage {
public:
    NumberPage() : PropertyPage(9002) {}
    int m_value = 3;
    int oks = 0;
    // Counts, then lets the base class do its work. The count shows whether the sheet calls OnOK
    // once for each page, shown or not.
    void OnOK() override {
        ++oks;
        PropertyPage::OnOK();
    }

protected:
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, 1101, m_value);
        DDV_MinMaxInt(dx, m_value, 1, 10);
    }
};

class FlagPage : public PropertyPage {
public:
    FlagPage() : PropertyPage(9003) {}
    int m_flag = 0;
    bool locked = false;
    int oks = 0;
    // Returning false refuses the page, and the sheet stays where it was.
    bool OnSetActive() override { return !locked; }
    void OnOK() override {
        ++oks;
        PropertyPage::OnOK();
    }

protected:
    void DoDataExchange(DataExchange& dx) override { DDX_Check(dx, 1201, m_flag); }
};

TEST_F(DialogTest, PropertySheetPagesRefuseToBeLeftOrEntered) {
    NumberPage first;
    FlagPage second;
    PropertySheet sheet("Options");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    responder().AnswerModal([&](QDialog& d) {
        auto& s = static_cast<PropertySheet&>(d);
        EXPECT_EQ(s.tabs()->tabText(0).toStdString(), "First");
        EXPECT_EQ(ControlText(d, 1101), "3");
        EXPECT_FALSE(second.IsCreated());  // pages are made when first shown
        TypeText(d, 1101, "11");
        // 11 is above the page's maximum of 10, so leaving fails. The sheet's index and the tab
        // bar's are checked separately, since both have to stay on the first page.
        EXPECT_FALSE(s.SetActivePage(1));
        EXPECT_EQ(s.GetActiveIndex(), 0);
        EXPECT_EQ(s.tabs()->currentIndex(), 0);
        EXPECT_EQ(responder().prompts().back().text, "Please enter an integer between 1 and 10.");
        TypeText(d, 1101, "4");
        // The first page's value is good again, so this refusal comes from the second page alone.
        second.locked = true;
        EXPECT_FALSE(s.SetActivePage(1));
        second.locked = false;
        EXPECT_TRUE(s.SetActivePage(1));
        // A page made while the sheet is on screen shows its controls.
        EXPECT_TRUE(second.isVisible());
        EXPECT_TRUE(platform::testing::FindControl(d, 1201)->isVisible());
        Tick(d, 1201, true);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(sheet.DoModal(), kIdOk);
    EXPECT_EQ(first.m_value, 4);
    EXPECT_EQ(second.m_flag, 1);
    // The first page is not the active one when OK is pressed, yet its OnOK runs too, once.
    EXPECT_EQ(first.oks, 1);
    EXPECT_EQ(second.oks, 1);
}

TEST_F(DialogTest, PropertySheetCancelLeavesPagesAlone) {
    NumberPage first;
    FlagPage second;
    // The last argument is the index of the page to open first, so the page at 0 is never created
    // in this run.
    PropertySheet sheet("Options", nullptr, 1);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(static_cast<PropertySheet&>(d).GetActiveIndex(), 1);
        EXPECT_FALSE(first.IsCreated());
        Tick(d, 1201, true);
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(sheet.DoModal(), kIdCancel);
    // The tick stays in the control: on Cancel neither the exchange back to the member nor OnOK
    // takes place.
    EXPECT_EQ(second.m_flag, 0);
    EXPECT_EQ(second.oks, 0);
}

TEST(LongOperationBusy, IsAPlainSwitch) {
    SetLongOperationBusy(true);
    SetLongOperationBusy(true);
    // One false undoes two trues, so calls are not counted and nested users would switch each
    // other off.
    SetLongOperationBusy(false);
    EXPECT_FALSE(LongOperationBusy());
}

}  // namespace
}  // namespace platform
