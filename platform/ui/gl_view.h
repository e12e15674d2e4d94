// The OpenGL view base: a view whose client area is an OpenGL surface with true front
// and back buffers and a compatibility-profile context, so views call OpenGL 1.x and
// GLU directly (selection picking and display lists included). The view draws in
// OnDraw between MakeCurrent and SwapBuffers, as the programs' views do; pixels are
// read back for printing, screenshots and tests.
#pragma once

#include <QImage>

#include <memory>
#include <string>
#include <vector>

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
    // The surface draws the view: a repaint of the widget itself only passes a pending
    // redraw on to it, so one invalidation draws one frame.
    void paintEvent(QPaintEvent* e) override;

private:
    class Surface;
    bool CreateContext();
    Surface* surface_;
    QWidget* container_;
    std::unique_ptr<QOpenGLContext> context_;
};

// GL text as bitmap display lists, one list per character: list `list_base + i` draws
// `chars[i]` at the current raster position (its baseline) and moves the position by
// the character's advance. A code point 0 makes an empty list. Needs a current context.
void UseFontBitmaps(const Font& font, const std::vector<char32_t>& chars, unsigned list_base);
// The extent of `text` (UTF-8) in `font` on the screen, in pixels.
Size MeasureScreenText(const Font& font, const std::string& text);

}  // namespace platform
