/*
 * Hosts a native OpenGL window inside a widget view and joins the two: input that reaches the
 * window is sent on to the view, and redraws the view asks for are scheduled on the window. The
 * context is made lazily, by the first MakeCurrent after the native surface exists. A frame goes
 * from an expose or update request through Render to OnPrepareDC and OnDraw; Render does not swap
 * the buffers, so the drawing code calls SwapBuffers itself. The free functions at the end measure
 * text and turn characters into bitmap display lists.
 */
#include "platform/ui/gl_view.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "platform/ui/device_context.h"

namespace platform {

// The native window the context draws on; it asks its view to draw when exposed.
class GLView::Surface : public QWindow {
public:
    explicit Surface(GLView* view) : view_(view) {
        setSurfaceType(QSurface::OpenGLSurface);
        // OpenGL 2.1 still has the display lists and glBitmap that later core profiles dropped.
        // CreateContext takes this same format for the context, so that context and window match.
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        format.setRedBufferSize(8);
        format.setGreenBufferSize(8);
        format.setBlueBufferSize(8);
        setFormat(format);
        // The keyboard stays with the frame's window, so accelerators keep working and the
        // view takes keys as its focus widget.
        setFlag(Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        // Expose events also arrive when the window becomes hidden, and then there is nothing to
        // draw on.
        if (isExposed())
            view_->Render();
    }
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::UpdateRequest:
                if (isExposed())
                    view_->Render();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                return ForwardMouse(static_cast<QMouseEvent*>(e));
            case QEvent::Wheel:
                return ForwardWheel(static_cast<QWheelEvent*>(e));
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                return Forward(e);
            default:
                return QWindow::event(e);
        }
    }

private:
    // The native surface is where the window system delivers the view's input; the view
    // widget, through the application's filters, is where the program handles it.
    QPointF ViewPoint(QPointF p) const { return p + QPointF(view_->container_->pos()); }

    // Goes through sendEvent so that application-wide filters run with the view as target; the
    // filter in input.cpp skips targets that are not widgets, such as this window. The call is
    // synchronous, so callers may pass an event on their stack.
    bool Forward(QEvent* e) {
        QCoreApplication::sendEvent(view_, e);
        return e->isAccepted();
    }

    // Rebuilds the event because its positions are relative to this window. With the container at
    // (2, 3) in the view, a press at (10, 5) reaches the view as (12, 8); the global position
    // stays as it was.
    bool ForwardMouse(QMouseEvent* e) {
        const QPointF local = ViewPoint(e->position());
        const QPointF scene = view_->mapTo(view_->window(), local);
        QMouseEvent copy(e->type(), local, scene, e->globalPosition(), e->button(), e->buttons(),
                         e->modifiers(), e->pointingDevice());
        // The constructor takes no timestamp, so it is carried over separately.
        copy.setTimestamp(e->timestamp());
        return Forward(&copy);
    }

    bool ForwardWheel(QWheelEvent* e) {
        QWheelEvent copy(ViewPoint(e->position()), e->globalPosition(), e->pixelDelta(),
                         e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(),
                         e->source(), e->pointingDevice());
        copy.setTimestamp(e->timestamp());
        return Forward(&copy);
    }

private:
    GLView* view_;
};

GLView::GLView(QWidget* parent) : View(parent), surface_(new Surface(this)) {
    // The container takes ownership of the surface and is itself a child of the view, so neither
    // is deleted by hand.
    container_ = QWidget::createWindowContainer(surface_, this);
    container_->setFocusPolicy(Qt::NoFocus);
    // Input reaches the view itself: the container passes mouse events through, and the
    // surface hands on what the window system gives it.
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
}

GLView::~GLView() {
    // The test of context_ comes first because MakeCurrent would otherwise create a context just
    // to tear it down.
    if (context_ && MakeCurrent()) {
        OnGLDestroy();
        DoneCurrent();
    }
    // The context goes while its surface still exists; the container and the surface are deleted
    // later, by the base class destructor.
    context_.reset();
}

bool GLView::CreateContext() {
    if (context_)
        return true;
    // There is no platform window yet. This is not final: the next MakeCurrent tries again.
    if (!surface_->handle())
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(surface_->requestedFormat());
    if (!context->create())
        return false;
    // Stored before OnGLCreate runs, so a MakeCurrent call from that override finds the context
    // instead of making a second one.
    context_ = std::move(context);
    if (!context_->makeCurrent(surface_))
        return false;
    OnGLCreate();
    return true;
}

bool GLView::IsGLReady() const {
    return context_ != nullptr && surface_->isExposed();
}

bool GLView::MakeCurrent() {
    if (!CreateContext())
        return false;
    // Both are compared, since a context may be current on a different surface.
    if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == surface_)
        return true;
    return context_->makeCurrent(surface_);
}

// Releases only this view's context; one that another view has made current is left alone.
void GLView::DoneCurrent() {
    if (context_ && QOpenGLContext::currentContext() == context_.get())
        context_->doneCurrent();
}

void GLView::SwapBuffers() {
    if (context_ && surface_->isExposed())
        context_->swapBuffers(surface_);
}

// Qt gives the window size in logical pixels. At ratio 1.25 a width of 401 becomes 501.25 and is
// cut to 501.
Size GLView::SurfaceSize() const {
    const qreal ratio = surface_->devicePixelRatio();
    return Size{int(surface_->width() * ratio), int(surface_->height() * ratio)};
}

// Returns a null image when the context cannot be made current or the surface has no area. The
// context stays current afterwards, with the read buffer and pack alignment set here.
QImage GLView::ReadPixels(bool front_buffer) {
    if (!MakeCurrent())
        return {};
    const Size size = SurfaceSize();
    if (size.cx <= 0 || size.cy <= 0)
        return {};
    std::vector<unsigned char> rgba(size_t(size.cx) * size_t(size.cy) * 4);
    glReadBuffer(front_buffer ? GL_FRONT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.cx, size.cy, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    QImage image(size.cx, size.cy, QImage::Format_RGB32);
    for (int y = 0; y < size.cy; ++y) {
        // OpenGL's rows run bottom-up.
        const unsigned char* row = rgba.data() + size_t(size.cy - 1 - y) * size_t(size.cx) * 4;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.cx; ++x)
            out[x] = qRgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    }
    return image;
}

void GLView::Render() {
    if (!surface_->isExposed() || !MakeCurrent())
        return;
    // The DC works on backing(), not on the OpenGL surface; OpenGL calls made in OnDraw reach the
    // surface through the context made current above.
    DC dc(&backing(), kScreenDpi);
    OnPrepareDC(dc, nullptr);
    OnDraw(dc);
    // Clears the pending region that paintEvent tests, so a later widget repaint does not ask for
    // the same frame again.
    ValidateRect(nullptr);
}

// Only schedules a frame: requests made before the update event is delivered merge into one
// Render.
void GLView::OnInvalidated() {
    surface_->requestUpdate();
}

void GLView::paintEvent(QPaintEvent*) {
    if (!GetUpdateRect().IsEmpty())
        surface_->requestUpdate();
}

QOpenGLContext* GLView::context() const {
    return context_.get();
}

QWindow* GLView::surface() const {
    return surface_;
}

namespace {

// Encodes one code point as one to four bytes. U+20AC takes the third branch and gives E2 82 AC.
// Surrogates and values above U+10FFFF are not checked for.
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

Size MeasureScreenText(const Font& font, const std::string& text) {
    // Nothing is drawn; the one-pixel image only gives the DC something to measure on.
    QImage scratch(1, 1, QImage::Format_RGB32);
    DC dc(&scratch, kScreenDpi);
    dc.SelectObject(font);
    return dc.GetTextExtent(text);
}

void UseFontBitmaps(const Font& font, const std::vector<char32_t>& chars, unsigned list_base) {
    // Each glyph is drawn white on black with the framework's own text drawing, so GL
    // text looks like the views' other text, and thresholded into a 1-bit bitmap.
    const Size cell = MeasureScreenText(font, "Wg");
    const int height = std::max(1, cell.cy);
    // The rows built below have no padding, while OpenGL expects rows aligned to 4 bytes by
    // default.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string text = chars[i] ? Utf8Of(chars[i]) : std::string();
        // An empty text advances by 0, so its list draws a blank bitmap and leaves the raster
        // position where it was.
        const int advance = text.empty() ? 0 : MeasureScreenText(font, text).cx;
        const int width = std::max(1, advance + height / 2);  // room for overhangs
        QImage glyph(width, height * 2, QImage::Format_RGB32);
        glyph.fill(Qt::black);
        // The image is two cells high with the baseline at one and a half, which leaves half a
        // cell below it for descenders. For a height of 16 the image has 32 rows and the baseline
        // is at 24.
        const int baseline = height + height / 2;
        if (!text.empty()) {
            DC dc(&glyph, kScreenDpi);
            dc.SelectObject(font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(Rgb(255, 255, 255));
            dc.SetTextAlign(TA_BASELINE);
            dc.TextOut(0, baseline, text);
        }
        const int rowBytes = (width + 7) / 8;
        std::vector<GLubyte> bits(size_t(rowBytes) * size_t(glyph.height()), 0);
        for (int y = 0; y < glyph.height(); ++y) {
            // glBitmap rows run bottom-up.
            GLubyte* row = bits.data() + size_t(glyph.height() - 1 - y) * size_t(rowBytes);
            const auto* in = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            for (int x = 0; x < width; ++x)
                if (qGreen(in[x]) >= 128)
                    row[x / 8] |= GLubyte(0x80 >> (x % 8));
        }
        // The caller must own the numbers from list_base on, one per character, because a list
        // that already has the number is replaced. glBitmap's data is copied while the list
        // compiles, so the local buffer may go afterwards.
        glNewList(list_base + unsigned(i), GL_COMPILE);
        // The origin lifts the raster position to the baseline: with 32 rows and the baseline at
        // 24 it lies 8 rows above the bitmap's bottom.
        glBitmap(width, glyph.height(), 0.0f, float(glyph.height() - baseline), float(advance),
                 0.0f, bits.data());
        glEndList();
    }
}

}  // namespace platform
