// What the frame tests of the model view share: a view that keeps every frame it draws and
// ticks only when the test calls its timer, and pixel probes of the frames.
#pragma once

#include <QImage>

#include <algorithm>
#include <vector>

#include "views/gl/gl_view.h"

namespace glrender {

// Keeps every frame it draws; its timer ticks only when the test calls OnTimer.
class CapturingView : public CGLView {
public:
    using CGLView::OnTimer;
    std::vector<QImage> frames;
    int invalidations = 0;

protected:
    void StartTimer() override {}
    void StopTimer() override {}
    void OnInvalidated() override {
        ++invalidations;
        CGLView::OnInvalidated();
    }
    void OnDraw(platform::DC& dc) override {
        DrawFrame(dc, false);
        frames.push_back(ReadPixels());
        SwapBuffers();
    }
};

class CapturingBaseView : public CGLBaseView {
public:
    std::vector<QImage> frames;

protected:
    void OnDraw(platform::DC& dc) override {
        DrawFrame(dc, false);
        frames.push_back(ReadPixels());
        SwapBuffers();
    }
};

inline bool IsRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
inline bool IsGreen(QRgb p) {
    return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60;
}
inline bool IsBlue(QRgb p) {
    return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
}

// Pixels of a colour inside a box of the image (top-down coordinates).
inline int CountIn(const QImage& img, int x0, int y0, int x1, int y1, bool (*is)(QRgb)) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x)
            n += is(img.pixel(x, y)) ? 1 : 0;
    return n;
}

inline int CountColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == colour ? 1 : 0;
    return n;
}

}  // namespace glrender
