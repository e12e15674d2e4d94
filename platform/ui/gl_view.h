// The OpenGL view base: a view whose client area is an OpenGL surface with true front
// and back buffers and a compatibility-profile context, so views call OpenGL 1.x and
// GLU directly (selection picking and display lists included). The view draws in
// OnDraw between MakeCurrent and SwapBuffers, as the programs' views do; pixels are
// read back for printing, screenshots and tests.
#pragma once

#include <QImage>

#include <memory>

#include "platform/ui/view.h"

class QOpenGLContext;
class QWindow;

namespace platform {

class GLView : public View {
public:
    explicit GLView(QWidget* parent = nullptr);
    ~GLView() override;

    // True once the surface is shown and its context made (OnGLCreate has run).
    bool IsGLReady() const;
    // Makes the view's context current on its surface unless it already is; false
    // while the surface does not exist yet.
    bool MakeCurrent();
    void DoneCurrent();
    // Shows the back buffer.
    void SwapBuffers();
    // The surface's pixels in device pixels, from the back (default) or front buffer.
    QImage ReadPixels(bool front_buffer = false);
    // Draws the view now (OnPrepareDC, OnDraw) when the surface is ready.
    void Render();
    QOpenGLContext* context() const;
    QWindow* surface() const;
    // The surface's size in device pixels.
    Size SurfaceSize() const;

protected:
    // Once the context exists and is current: display lists, fonts, states.
    virtual void OnGLCreate() {}
    // Before the context goes, current.
    virtual void OnGLDestroy() {}
    void OnInvalidated() override;

private:
    class Surface;
    bool CreateContext();
    Surface* surface_;
    QWidget* container_;
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace platform
