// The OpenGL view base on a real X display (Xvfb with Mesa): a compatibility context,
// GL 1.x drawing in OnDraw, swap, and pixels read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/gl_view.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/harness.h"

namespace platform {
namespace {

// Clears to dark blue and draws a red triangle over the lower-left half of the view.
class TriangleView : public GLView {
public:
    void OnGLCreate() override { ++creates; }
    void OnDraw(DC&) override {
        if (!MakeCurrent())
            return;
        const Size s = SurfaceSize();
        glViewport(0, 0, s.cx, s.cy);
        glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3f(1.0f, 0.0f, 0.0f);
        glBegin(GL_TRIANGLES);
        glVertex2f(0, 0);
        glVertex2f(1, 0);
        glVertex2f(0, 1);
        glEnd();
        glFinish();
        back = ReadPixels();
        SwapBuffers();
        ++draws;
    }
    int creates = 0;
    int draws = 0;
    QImage back;
};

class GLViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        testing::EnsureQtApplication();
    }
};

TEST_F(GLViewTest, ClearsDrawsATriangleAndReadsThePixelsBack) {
    TriangleView view;
    view.resize(64, 64);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.surface()));
    // The first frame makes the context; software OpenGL under the sanitizers on a loaded
    // machine may take far longer than the half second these waits once allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.draws > 0; }, 5000));
    ASSERT_TRUE(view.IsGLReady());
    EXPECT_EQ(view.creates, 1);
    const QSurfaceFormat format = view.context()->format();
    EXPECT_TRUE(format.profile() == QSurfaceFormat::CompatibilityProfile ||
                format.profile() == QSurfaceFormat::NoProfile);
    EXPECT_FALSE(view.context()->isOpenGLES());

    const QImage& img = view.back;
    ASSERT_EQ(img.size(), QSize(64, 64));
    // Lower-left half red, upper-right half the clear colour (OpenGL's y runs up, the
    // image's down).
    EXPECT_EQ(img.pixel(8, 56) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(20, 40) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(56, 8) & 0xFFFFFF, 0x000080u);
    EXPECT_EQ(img.pixel(40, 20) & 0xFFFFFF, 0x000080u);

    // An invalidation draws again through OnDraw.
    const int before = view.draws;
    view.Invalidate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.draws > before; }, 5000));
}

// Counts the input the framework hands the view, as a view with navigation would take it.
class CountingView : public TriangleView {
public:
    void OnLButtonDown(unsigned, Point p) override {
        ++downs;
        last = p;
    }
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
    Point last{};
    std::vector<unsigned> keys;
};

// The window system delivers the view's mouse, wheel and keys to the native surface
// that covers it; the view must get them all the same.
TEST_F(GLViewTest, InputOnTheNativeSurfaceReachesTheView) {
    CountingView view;
    view.resize(80, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.surface()));
    QWindow* surface = view.surface();

    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseMove(surface, QPoint(30, 25));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(30, 25));
    EXPECT_EQ(view.downs, 1);
    EXPECT_EQ(view.ups, 1);
    EXPECT_GE(view.drags, 1);
    EXPECT_EQ(view.last.x, 10);
    EXPECT_EQ(view.last.y, 20);
    // A press gives the view the keyboard, as a click in any view does.
    EXPECT_EQ(view.window()->focusWidget(), &view);

    QWheelEvent wheel(QPointF(40, 30), surface->mapToGlobal(QPointF(40, 30)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &wheel);
    EXPECT_EQ(view.wheel, 120);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &key);
    ASSERT_EQ(view.keys.size(), 1u);
    EXPECT_EQ(view.keys[0], unsigned(VK_LEFT));
}

}  // namespace
}  // namespace platform
