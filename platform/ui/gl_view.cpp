#include "platform/ui/gl_view.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QWindow>

#include <GL/gl.h>

#include <vector>

namespace platform {

// The native window the context draws on; it asks its view to draw when exposed.
class GLView::Surface : public QWindow {
public:
    explicit Surface(GLView* view) : view_(view) {
        setSurfaceType(QSurface::OpenGLSurface);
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
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed())
            view_->Render();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) {
            if (isExposed())
                view_->Render();
            return true;
        }
        return QWindow::event(e);
    }

private:
    GLView* view_;
};

GLView::GLView(QWidget* parent) : View(parent), surface_(new Surface(this)) {
    container_ = QWidget::createWindowContainer(surface_, this);
    container_->setFocusPolicy(Qt::NoFocus);
    // Input reaches the view itself: the container passes mouse events through.
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
}

GLView::~GLView() {
    if (context_ && MakeCurrent()) {
        OnGLDestroy();
        DoneCurrent();
    }
    context_.reset();
}

bool GLView::CreateContext() {
    if (context_)
        return true;
    if (!surface_->handle())
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(surface_->requestedFormat());
    if (!context->create())
        return false;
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
    if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == surface_)
        return true;
    return context_->makeCurrent(surface_);
}

void GLView::DoneCurrent() {
    if (context_ && QOpenGLContext::currentContext() == context_.get())
        context_->doneCurrent();
}

void GLView::SwapBuffers() {
    if (context_ && surface_->isExposed())
        context_->swapBuffers(surface_);
}

Size GLView::SurfaceSize() const {
    const qreal ratio = surface_->devicePixelRatio();
    return Size{int(surface_->width() * ratio), int(surface_->height() * ratio)};
}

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
    DC dc(&backing(), kScreenDpi);
    OnPrepareDC(dc, nullptr);
    OnDraw(dc);
    ValidateRect(nullptr);
}

void GLView::OnInvalidated() {
    surface_->requestUpdate();
}

QOpenGLContext* GLView::context() const {
    return context_.get();
}

QWindow* GLView::surface() const {
    return surface_;
}

}  // namespace platform
