// The OpenGL view base on a real X display (Xvfb with Mesa): a compatibility context,
// GL 1.x drawing in OnDraw, swap, and pixels read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QWindow>

#include <GL/gl.h>

#include <cstdlib>

#include "platform/ui/gl_view.h"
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
    for (int i = 0; i < 50 && view.draws == 0; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(view.IsGLReady());
    ASSERT_GT(view.draws, 0);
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
    for (int i = 0; i < 50 && view.draws == before; ++i)
        QTest::qWait(10);
    EXPECT_GT(view.draws, before);
}

}  // namespace
}  // namespace platform
