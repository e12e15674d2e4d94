// The splash window: nothing shown when disabled, a click that only closes it, the timer that
// hides it and a missing picture that leaves nothing behind.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "dialogs/splash_wnd.h"
#include "dialogs_fixture.h"

namespace {

// Drives the splash window through its static interface: it is enabled, shown, and then closed by
// a click or by its timer. The current window, the enabled flag and the picture id are shared by
// the whole process, so each test sets what it needs and cleans up behind it. Input events are
// passed straight to PreTranslateStartupMessage, whose result tells whether the splash swallowed
// them.
class SplashTest : public DialogsTest {
protected:
    void TearDown() override {
        // A failed check may leave a splash open, so it is hidden here, and pending events are run
        // before the base fixture is taken down.
        if (CSplashWnd::Current())
            CSplashWnd::Current()->HideSplash();
        CSplashWnd::EnableSplashScreen(false);
        platform::testing::RunUntilIdle();
        DialogsTest::TearDown();
    }
};

TEST_F(SplashTest, DisabledShowsNothingAndSwallowsNothing) {
    platform::RegisterBitmapResource(CSplashWnd::kIdbSceneWeaver,
                                     QImage(35, 35, QImage::Format_RGB32));
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplash(nullptr);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(CSplashWnd::PreTranslateStartupMessage(&key));
}

TEST_F(SplashTest, AClickOnlyClosesTheSplash) {
    QImage picture(35, 35, QImage::Format_RGB32);
    picture.fill(Qt::red);
    platform::RegisterBitmapResource(CSplashWnd::kIdbSceneWeaver, picture);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplash(nullptr);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(35, 35));
    EXPECT_TRUE(splash->HasTimer(1));
    EXPECT_EQ(splash->TimerInterval(1), 4000);
    CSplashWnd::ShowSplash(nullptr);  // at most one
    EXPECT_EQ(CSplashWnd::Current(), splash);
    // Moving the mouse must neither close the splash nor be swallowed; only the press below does
    // both.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    EXPECT_FALSE(CSplashWnd::PreTranslateStartupMessage(&move));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(CSplashWnd::PreTranslateStartupMessage(&click));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(CSplashWnd::PreTranslateStartupMessage(&click));  // the next click goes through
}

TEST_F(SplashTest, TheTimerHidesItAndAMissingPictureLeavesNothing) {
    platform::RegisterBitmapResource(CSplashWnd::kIdbSceneWeaver,
                                     QImage(35, 35, QImage::Format_RGB32));
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplash(nullptr);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    // The timer message is sent directly, which spares the test the wait of 4000 ms.
    CSplashWnd::Current()->SendMessage(platform::msg::kTimer, 1);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    // No picture is registered here under this id, so showing must fail without leaving a current
    // window.
    CSplashWnd::SetBitmapResource(4711);
    CSplashWnd::ShowSplash(nullptr);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    // TearDown does not reset the picture id, so it is put back here for the tests that follow.
    CSplashWnd::SetBitmapResource(CSplashWnd::kIdbSceneWeaver);
}

}  // namespace
