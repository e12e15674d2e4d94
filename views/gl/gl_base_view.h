// The OpenGL view base of the model views: owns the window's rendering context (through
// the platform's GL view), keeps the aspect ratio, and turns each paint into one OpenGL
// frame: make current, clear, RenderScene, finish, swap. Used alone it draws a small axis
// cross.
#pragma once

#include "platform/ui/gl_view.h"

class CGLBaseView : public platform::GLView {
public:
    CGLBaseView();
    ~CGLBaseView() override;

    void OnDraw(platform::DC& dc) override;

    // Makes the context current unless it already is; code that draws outside OnDraw
    // (the timer, picking, capture) brackets its GL calls with this pair.
    void MakeCurrent();
    void ReleaseCurrent();
    bool MadeCurrent() const { return m_bMadeCurrent != 0; }
    double GetAspect() const { return m_aspect; }

protected:
    // Depth test on, clear to opaque black with depth 1.
    virtual void InitGL();
    // Viewport and a 40-degree perspective looking at the origin from z = 4.
    virtual void ResizeGL(int cx, int cy);
    // The unit axes: X red, Y green, Z blue, each with a two-line arrow head.
    virtual void RenderScene(platform::DC* dc);

    // One frame into the back buffer; `swap` shows it (a printing frame is read back
    // instead).
    void DrawFrame(platform::DC& dc, bool swap);

    void OnGLCreate() override;
    void OnSize(int cx, int cy) override;

    double m_aspect = 1.0;
    int m_bMadeCurrent = 0;
};
