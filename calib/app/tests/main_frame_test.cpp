// Lensfit's main frame: tool and status bars at start, translated tool tips and prompts, the
// manual opener's messages and the splash window.
#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

#include "calib/calc/project_calculation.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/auto2d_view.h"
#include "calib/project/bundle_doc.h"
#include "calib/views/calib_image_doc.h"
#include "lensfit_fixture.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "platform/ui/command.h"

namespace lensfit {
namespace {

using MainFrameTest = LensfitTest;

// Separators come back as 0, so one comparison with a list of ids checks the order of the buttons
// and their grouping together.
std::vector<unsigned> ButtonIds(QToolBar* bar) {
    std::vector<unsigned> ids;
    for (QAction* a : bar->actions())
        ids.push_back(a->isSeparator() ? 0 : a->property("commandId").toUInt());
    return ids;
}

TEST_F(MainFrameTest, TheToolBarAndStatusBarAreMadeAtStart) {
    Start();
    ASSERT_TRUE(started);
    QToolBar* bar = frame().FindToolbar(CMainFrame::kIdToolbar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(
        ButtonIds(bar),
        (std::vector<unsigned>{
            CBundleApp::kIdPrintSheetButton, platform::cmd::kFileNew, platform::cmd::kFileOpen,
            CBundleApp::kIdImageCalibrationButton, 0, platform::cmd::kFileSave, 0,
            CBundleDoc::kIdFullAutoButton, CBundleDoc::kIdMeasureAllStandardMarksButton,
            kIdCalculateButton, CCalibImageDoc::kIdLensDistortionButton, 0,
            CCalibImageDoc::kIdImageCalibrationButton, CAuto2DDoc::kIdSaveImageDataButton, 0,
            CAuto2DView::kIdZoomInButton, CAuto2DView::kIdZoomOutButton}));
    // The indicators count from 1 because pane 0 holds the message text, which the prompt test
    // below reads with GetPaneText(0).
    EXPECT_EQ(frame().CommandToIndex(CMainFrame::kIndicatorKana), 1);
    EXPECT_EQ(frame().CommandToIndex(platform::cmd::kIndicatorCaps), 2);
    EXPECT_EQ(frame().CommandToIndex(platform::cmd::kIndicatorNum), 3);
    EXPECT_EQ(frame().CommandToIndex(platform::cmd::kIndicatorScrl), 4);
    // The tool bar follows the same enable rules as the menu.
    app_->m_nAppMode = app_mode::kProject;
    // The mode was written straight into the application, so the bar is refreshed by hand before
    // the state of its buttons is read.
    frame().UpdateToolbars();
    for (QAction* a : bar->actions()) {
        const unsigned id = a->property("commandId").toUInt();
        if (id == CBundleApp::kIdPrintSheetButton || id == platform::cmd::kFileNew ||
            id == platform::cmd::kFileOpen || id == CBundleApp::kIdImageCalibrationButton) {
            EXPECT_FALSE(a->isEnabled()) << id;
        }
    }
}

TEST_F(MainFrameTest, ToolTipsAreTranslatedWholeAndCutAt79Bytes) {
    const std::string longTip(100, 'z');
    const std::string longJapanese = [] {
        std::string s;
        for (int i = 0; i < 50; ++i)
            s += "画";  // two bytes each in the code page
        return s;
    }();
    // A key is the whole resource string, prompt and tip with the two characters \n between them;
    // the tip is the part after that mark. The file has to be written before Start, which puts an
    // empty one there if none exists.
    WriteLanguageFile({"\\nZoom In", "\\n拡大", "\\nLens Distortion", ("\\n" + longTip).c_str(),
                       "Save the active document\\nSave", ("保存\\n" + longJapanese).c_str()});
    Start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(frame().OnToolTipText(CAuto2DView::kIdZoomInButton), "拡大");
    EXPECT_EQ(frame().OnToolTipText(CCalibImageDoc::kIdLensDistortionButton), std::string(79, 'z'));
    const std::string cut = *frame().OnToolTipText(platform::cmd::kFileSave);
    // 79 is odd and each character takes two bytes: 39 characters fill 78, and a 40th would need
    // 80.
    EXPECT_EQ(platform::CodePageLength(cut), 78u);  // a character is not split
    // The string itself is UTF-8, where this character takes three bytes, hence 39 * 3.
    EXPECT_EQ(cut, longJapanese.substr(0, 39 * 3));
    // The language file has no entry for this tip, so the English text stays.
    EXPECT_EQ(frame().OnToolTipText(CAuto2DView::kIdZoomOutButton), "Zoom Out");
    EXPECT_EQ(frame().OnToolTipText(4321), std::nullopt);  // no string, no tip
    EXPECT_EQ(frame().OnToolTipText(0), "");

    QToolBar* bar = frame().FindToolbar(CMainFrame::kIdToolbar);
    for (QAction* a : bar->actions())
        if (a->property("commandId").toUInt() == CAuto2DView::kIdZoomInButton) {
            EXPECT_EQ(a->toolTip().toStdString(), "拡大");
        }
}

TEST_F(MainFrameTest, StatusPromptsAreTranslatedUpToTheLineBreak) {
    WriteLanguageFile({"Open the manual\\nOpen Manual", "マニュアルを開く\\nマニュアル"});
    Start();
    // The answer is the id shown before: 0 at first, then kIdOpenManual at the next call, whose
    // unknown id also empties the pane.
    EXPECT_EQ(frame().OnSetMessageString(CMainFrame::kIdOpenManual), 0u);
    EXPECT_EQ(frame().GetPaneText(0), "マニュアルを開く");
    EXPECT_EQ(frame().OnSetMessageString(4321), CMainFrame::kIdOpenManual);
    EXPECT_EQ(frame().GetPaneText(0), "");
    const std::string text = "Measuring 3 / 10";
    // With id 0 the text handed over is shown as it is.
    frame().OnSetMessageString(0, &text);
    EXPECT_EQ(frame().GetPaneText(0), text);
}

TEST_F(MainFrameTest, OpenManualNamesWhatWentWrong) {
    Start();
    std::string opened;
    struct Case {
        int result;
        const char* message;  // null: none
    };
    // 42 passes without a message; 5 has no wording of its own and gets the general one.
    const Case cases[] = {{42, nullptr},
                          {2, "Could not find PDF file."},
                          {27, "Invalid PDF file."},
                          {31, "Could not find application to open PDF file."},
                          {5, "Could not open PDF file."}};
    for (const Case& c : cases) {
        // The replaced opener notes the path and answers with the number of the case, so no
        // desktop program is started.
        frame().set_shell_open([&](const std::string& path) {
            opened = path;
            return c.result;
        });
        // Prompts pile up over the cases, so each case compares with the count taken just before
        // it.
        const size_t before = responder().prompts().size();
        ASSERT_TRUE(frame().ExecuteCommand(CMainFrame::kIdOpenManual));
        EXPECT_EQ(opened, temp_dir() + "Lensfit_Manual.PDF");
        if (!c.message) {
            EXPECT_EQ(responder().prompts().size(), before);
            continue;
        }
        ASSERT_EQ(responder().prompts().size(), before + 1);
        EXPECT_EQ(responder().prompts().back().text, c.message);
        EXPECT_EQ(responder().prompts().back().icon, platform::PromptIcon::Error);
    }
}

TEST_F(MainFrameTest, TheDesktopOpenerReportsAMissingManual) {
    Start();
    // No opener is set here and the private program folder holds no manual, so the built-in opener
    // itself has to find the file missing.
    ASSERT_TRUE(frame().ExecuteCommand(CMainFrame::kIdOpenManual));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Could not find PDF file.");
}

TEST_F(MainFrameTest, TheSplashWindowComesUnlessTheCommandLineSaysNo) {
    // An empty list replaces the fixture's default argument, which would suppress the splash
    // window.
    Start({});
    ASSERT_TRUE(started);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    CSplashWnd::Current()->HideSplash();
    platform::testing::RunUntilIdle();
    // The first program is ended and released by hand, because Start constructs the new one before
    // its assignment would destroy the old, and TearDown ends just the last.
    app_->ExitInstance();
    app_.reset();
    Start({"/nosplash"});
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

}  // namespace
}  // namespace lensfit
