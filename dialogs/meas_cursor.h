// The full-window cross-hair of the stereo view: one horizontal and one vertical line
// through the cursor, drawn over the picture. The pixels under both lines are kept in
// two one-pixel strips, so the cross-hair is taken away without redrawing the picture.
#pragma once

#include <memory>

#include "platform/ui/device_context.h"

namespace platform {
class View;
}

class CMeasCursor {
public:
    CMeasCursor() = default;
    ~CMeasCursor();
    CMeasCursor(const CMeasCursor&) = delete;
    CMeasCursor& operator=(const CMeasCursor&) = delete;

    // Makes the two strips (full-screen width by 1, 1 by full-screen height) for
    // `window`; false for a null window.
    bool Attach(platform::View* window);
    // Erases the cross-hair shown, saves the pixels under the new one and draws it at `p`
    // (client pixels) across the whole client area.
    void Draw(platform::Point p, platform::ColorRef colour);
    // Puts the saved pixels back when a cross-hair is shown.
    void Erase();
    void SaveBackground(platform::Point p);
    void RestoreBackground();
    void ReleaseStrips();

    bool IsShown() const { return m_bShown; }

private:
    platform::View* m_pWnd = nullptr;
    bool m_bShown = false;
    platform::Point m_last;
    std::unique_ptr<platform::DC> m_rowDC, m_columnDC;
    platform::Bitmap m_rowBitmap, m_columnBitmap;
    platform::Bitmap* m_oldRowBitmap = nullptr;
    platform::Bitmap* m_oldColumnBitmap = nullptr;
};
