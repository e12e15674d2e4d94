// The OpenGL view and the key states under real X input: events made by the X server's
// XTest extension, as a keyboard and a mouse make them, not Qt events sent to widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ui/gl_view.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/x_server.h"
// Xlib last: its macros (None, Bool, KeyPress) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace platform {
namespace {

class CountingInputView : public GLView {
public:
    void OnDraw(DC&) override {}
    void OnLButtonDown(unsigned, Point) override { ++downs; }
    void OnLButtonUp(unsigned, Point) override { ++ups; }
    void OnMouseMove(unsigned flags, Point) override {
        if (flags & MK_LBUTTON)
            ++drags;
    }
    bool OnMouseWheel(unsigned, int delta, Point) override {
        wheel += delta;
        return true;
    }
    void OnKeyDown(unsigned key, unsigned, unsigned) override { keys.push_back(key); }
    int downs = 0, ups = 0, drags = 0, wheel = 0;
    std::vector<unsigned> keys;
};

// The test's Qt on an X server of its own (the suite's shared display must not see this
// test's pointer and Caps Lock), and a second connection to it that plays the user. Each
// test runs in a process of its own, before any Qt application exists.
class XInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "a Qt application already runs on another display";
        server_ = std::make_unique<testsupport::XServer>(1024, 768, true);
        if (!server_->ok())
            GTEST_SKIP() << "Xvfb did not start";
        ::setenv("DISPLAY", server_->name().c_str(), 1);
        testing::EnsureQtApplication();
        user_ = XOpenDisplay(server_->name().c_str());
        int a = 0, b = 0, c = 0, d = 0;
        ASSERT_TRUE(user_ && XTestQueryExtension(user_, &a, &b, &c, &d))
            << "no XTest on " << server_->name();
    }
    void TearDown() override {
        if (user_)
            XCloseDisplay(user_);
        // Qt keeps its connection until the process ends; the server goes after it.
        if (server_ && QCoreApplication::instance())
            server_->Detach();
    }
    void Key(KeySym sym) {
        const unsigned code = XKeysymToKeycode(user_, sym);
        XTestFakeKeyEvent(user_, code, True, CurrentTime);
        XTestFakeKeyEvent(user_, code, False, CurrentTime);
        XSync(user_, False);
    }
    void Move(QPoint p) {
        XTestFakeMotionEvent(user_, -1, p.x(), p.y(), CurrentTime);
        XSync(user_, False);
    }
    void Button(unsigned button, bool down) {
        XTestFakeButtonEvent(user_, button, down, CurrentTime);
        XSync(user_, False);
    }
    // Ends as soon as `done` holds; the limit only stops a wait for what never comes, and
    // the X server and the sanitized toolkit share a loaded machine.
    template <typename F>
    static bool WaitFor(F done) {
        return QTest::qWaitFor(done, 5000);
    }
    std::unique_ptr<testsupport::XServer> server_;
    Display* user_ = nullptr;
};

TEST_F(XInputTest, ClicksDragsWheelAndKeysReachTheGLView) {
    CountingInputView view;
    view.setGeometry(50, 50, 200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.surface()));
    view.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &view; }));
    const QPoint at = view.mapToGlobal(QPoint(100, 75));

    Move(at);
    Button(1, true);
    for (int i = 1; i <= 5; ++i)
        Move(at + QPoint(4 * i, 2 * i));
    Button(1, false);
    ASSERT_TRUE(WaitFor([&] { return view.ups == 1; }));
    EXPECT_EQ(view.downs, 1);
    EXPECT_GE(view.drags, 1);

    Button(4, true);
    Button(4, false);
    EXPECT_TRUE(WaitFor([&] { return view.wheel > 0; }));

    Key(XK_Left);
    ASSERT_TRUE(WaitFor([&] { return !view.keys.empty(); }));
    EXPECT_EQ(view.keys.front(), unsigned(VK_LEFT));
}

// The lock state is the keyboard's, also when the press went to another window.
TEST_F(XInputTest, CapsLockStateIsReadFromTheKeyboard) {
    const bool before = (GetKeyState(VK_CAPITAL) & 1) != 0;
    Key(XK_Caps_Lock);
    EXPECT_NE((GetKeyState(VK_CAPITAL) & 1) != 0, before);
    Key(XK_Caps_Lock);
    EXPECT_EQ((GetKeyState(VK_CAPITAL) & 1) != 0, before);
}

}  // namespace
}  // namespace platform
