/*
 * Manages the rendering context and the paint cycle of an OpenGL view. Sizing and drawing outside
 * a paint go through the MakeCurrent and ReleaseCurrent pair, while a paint runs through DrawFrame
 * behind one flag for all views. The aspect ratio is stored before ResizeGL is called, because the
 * projection reads it there.
 */
#include "views/gl/gl_base_view.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

// Shared by all OpenGL views: two views never paint inside each other.
bool g_inDraw = false;

}  // namespace

CGLBaseView::CGLBaseView() {
    SetClassCursor(platform::SizeAllCursor());
}

CGLBaseView::~CGLBaseView() = default;

void CGLBaseView::OnGLCreate() {
    InitGL();
    // A window without area is not sized here; the first OnSize with a positive size does it.
    const platform::Size size = SurfaceSize();
    if (size.cx > 0 && size.cy > 0) {
        m_aspect = double(size.cx) / double(size.cy);
        ResizeGL(size.cx, size.cy);
    }
}

void CGLBaseView::OnSize(int cx, int cy) {
    GLView::OnSize(cx, cy);
    if (cx <= 0 || cy <= 0)
        return;
    m_aspect = double(cx) / double(cy);
    if (!IsGLReady())
        return;  // the context does not exist yet; OnGLCreate sizes it
    MakeCurrent();
    ResizeGL(cx, cy);
    ReleaseCurrent();
    Invalidate(true);
}

void CGLBaseView::MakeCurrent() {
    // A context that something else made current leaves the flag at 0, so ReleaseCurrent then
    // keeps it current. The pair does not count nesting.
    if (context() && QOpenGLContext::currentContext() == context())
        return;
    if (GLView::MakeCurrent())
        m_bMadeCurrent = 1;
}

void CGLBaseView::ReleaseCurrent() {
    if (m_bMadeCurrent)
        DoneCurrent();
    m_bMadeCurrent = 0;
}

void CGLBaseView::InitGL() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
}

void CGLBaseView::ResizeGL(int cx, int cy) {
    glViewport(0, 0, cx, cy);
    // Needs GL_MODELVIEW selected on entry: the pop below runs in that mode and must meet this
    // push.
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, m_aspect, 0.1, 10.0);
    // Puts the origin at depth 4, so the unit axes lie between depths 3 and 4, inside the 0.1 to
    // 10 range.
    glTranslated(0.0, 0.0, -4.0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void CGLBaseView::RenderScene(platform::DC*) {
    glBegin(GL_LINES);
    glColor3d(1.0, 0.0, 0.0);
    glVertex3d(0, 0, 0), glVertex3d(1, 0, 0);
    glVertex3d(1, 0, 0), glVertex3d(0.9, 0.1, 0);
    glVertex3d(1, 0, 0), glVertex3d(0.9, -0.1, 0);
    glColor3d(0.0, 1.0, 0.0);
    glVertex3d(0, 0, 0), glVertex3d(0, 1, 0);
    glVertex3d(0, 1, 0), glVertex3d(0.1, 0.9, 0);
    glVertex3d(0, 1, 0), glVertex3d(-0.1, 0.9, 0);
    glColor3d(0.0, 0.0, 1.0);
    glVertex3d(0, 0, 0), glVertex3d(0, 0, 1);
    glVertex3d(0, 0, 1), glVertex3d(0, 0.1, 0.9);
    glVertex3d(0, 0, 1), glVertex3d(0, -0.1, 0.9);
    glEnd();
}

void CGLBaseView::DrawFrame(platform::DC& dc, bool swap) {
    // A paint that comes while a view is drawing is dropped, not queued.
    if (g_inDraw)
        return;
    g_inDraw = true;
    if (GLView::MakeCurrent()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenderScene(&dc);
        glFinish();
        if (swap)
            SwapBuffers();
    }
    g_inDraw = false;
    DoneCurrent();
}

void CGLBaseView::OnDraw(platform::DC& dc) {
    DrawFrame(dc, !dc.IsPrinting());
}
