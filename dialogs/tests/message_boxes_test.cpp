// The modeless warning box and the scan-range box: shown and re-texted only when visible,
// translated, answered by button, key or cancel, and the second choice hidden when both
// directions lie in the back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "dialogs/message_boxes.h"
#include "dialogs_fixture.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::ControlVisible;

TEST_F(DialogsTest, WarningBoxShowsHiddenBoxAndOnlyRetextsAVisibleOne) {
    CModelessMessageBox box;
    ASSERT_TRUE(box.Create());
    EXPECT_FALSE(box.isVisible());  // created hidden
    box.Show("Now upgrading...");
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(ControlText(box, CModelessMessageBox::kIdMessage), "Now upgrading...");
    box.Show("Battery low");
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(ControlText(box, CModelessMessageBox::kIdMessage), "Battery low");
    box.ShowWindow(false);
    // Show on a hidden box must bring it back, whereas the second call above only had to change
    // the text of a box already on screen.
    box.Show("Reconnecting");
    EXPECT_TRUE(box.isVisible());
}

// Both boxes show the language file's texts, caption included.
TEST_F(DialogsTest, WarningAndScanRangeBoxesAreTranslated) {
    // The prefix marks whatever passed through the translator, so no real language file is needed.
    platform::InstallTranslator([](const std::string& t) { return "[ja] " + t; });
    CModelessMessageBox warning;
    ASSERT_TRUE(warning.Create());
    EXPECT_EQ(warning.windowTitle().toStdString(), "[ja] Warning");
    CModelessMessageBox2 range;
    ASSERT_TRUE(range.Create());
    EXPECT_EQ(range.windowTitle().toStdString(), "[ja] 1Line Scan");
    // The translator is installed for the whole program and not per box, so it is removed here to
    // keep later tests in English.
    platform::InstallTranslator({});
}

TEST_F(DialogsTest, ScanRangeBoxChoicesByButtonKeyAndCancel) {
    struct Case {
        // The action works the open box; code is what DoModal returns and choice is what the box
        // stores in m_nChoice.
        std::function<void(QDialog&)> act;
        int code, choice;
    };
    // The first range gives 1 and the second -1, both ending with OK. Cancel gives -4, so the
    // stored choice alone tells a cancelled box from an answered one.
    const std::vector<Case> cases = {
        {[](QDialog& d) { Click(d, CModelessMessageBox2::kIdFirstButton); }, platform::kIdOk, 1},
        {[](QDialog& d) { Click(d, CModelessMessageBox2::kIdSecondButton); }, platform::kIdOk, -1},
        {[](QDialog& d) {
             // The digit 2 comes from the numeric keypad here, and 1 from the main row below, so
             // that both kinds of key press are tried.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier, "2");
             QApplication::sendEvent(&d, &key);
         },
         platform::kIdOk, -1},
        {[](QDialog& d) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
             QApplication::sendEvent(&d, &key);
         },
         platform::kIdOk, 1},
        {[](QDialog& d) { platform::testing::PressCancel(d); }, platform::kIdCancel, -4},
    };
    for (const Case& c : cases) {
        // A new box for each case keeps one case's choice from passing as the next one's.
        CModelessMessageBox2 box;
        box.SetRanges("0.0 - 90.0", 0, 90, 0);
        box.SetText("90.0 - 360.0");
        responder().AnswerModal([&](QDialog& d) {
            EXPECT_EQ(ControlText(d, CModelessMessageBox2::kIdFirstRange), "0.0 - 90.0");
            EXPECT_EQ(ControlText(d, CModelessMessageBox2::kIdSecondRange), "90.0 - 360.0");
            c.act(d);
            return d.result();
        });
        EXPECT_EQ(box.DoModal(), c.code);
        EXPECT_EQ(box.m_nChoice, c.choice);
    }
}

TEST_F(DialogsTest, ScanRangeBoxHidesTheSecondChoiceWhenBothDirectionsAreInTheBack) {
    // The pair 140 and 200 lies wholly in the back, which leaves one choice; 10 and 20 keep both.
    for (auto [a, b, shown] : {std::tuple{140.0, 200.0, false}, std::tuple{10.0, 20.0, true}}) {
        CModelessMessageBox2 box;
        box.SetRanges("r", a, b, 0);
        // The value is captured under its own name explicitly, because C++17 does not let a lambda
        // capture a structured binding by reference.
        responder().AnswerModal([&, shown = shown](QDialog& d) {
            platform::testing::Render(d);  // painting draws the gauge
            EXPECT_EQ(ControlVisible(d, CModelessMessageBox2::kIdSecondButton), shown);
            return int(QDialog::Rejected);
        });
        box.DoModal();
    }
}

}  // namespace
