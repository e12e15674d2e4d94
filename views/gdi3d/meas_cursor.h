// The measuring mark of a stereo pair on a line-interleaved stereo display: one window shows
// both images on alternate screen rows, and the mark is two small crosses, the left one on
// rows of one parity and the right one on rows of the other, so each eye sees its own cross.
// Before drawing, the cursor copies the pixels under its crosses into one-pixel strips and
// puts them back when the mark moves or is erased, so the image is never repainted for it.
#pragma once

#include <array>
#include <memory>

#include "platform/ui/device_context.h"

namespace platform {
class View;
}

class C3DMeasCursor {
public:
    C3DMeasCursor() = default;
    // Frees the strips; marks still on the screen stay there.
    virtual ~C3DMeasCursor();
    C3DMeasCursor(const C3DMeasCursor&) = delete;
    C3DMeasCursor& operator=(const C3DMeasCursor&) = delete;

    // Makes the strips for `window` (not owned; it must outlive the cursor's use of it).
    // 0 for a null window.
    int Attach(platform::View* window);

    // Erases the mark drawn before and draws it at leftMark and rightMark (client pixels):
    // the right mark's x is shifted by the scroll difference of the two views less `shift`,
    // its row is the one below the left mark's, and `parity` says which screen rows the left
    // eye sees (0: even rows). Nothing happens before Attach.
    void Draw(const platform::Point& leftRef, const platform::Point& rightRef,
              const platform::Point& shift, const platform::Point& leftMark,
              const platform::Point& rightMark, platform::ColorRef colour, int parity);
    // Puts the pixels under a shown mark back.
    void Erase();

    void SaveBackground(platform::DC& dc, const platform::Point& leftMark,
                        const platform::Point& rightMark);
    void RestoreBackground(platform::DC& dc, const platform::Point& leftMark,
                           const platform::Point& rightMark);
    // Selects the strips' previous bitmaps back into their contexts.
    void ReleaseStrips();

    platform::View* m_pWnd = nullptr;
    int m_nHalfSize = 10;
    int m_bShown = 0;
    platform::Point m_ptLeftMark;
    platform::Point m_ptRightMark;
    // 0 left horizontal, 1 left vertical, 2 right horizontal, 3 right vertical.
    std::array<std::unique_ptr<platform::DC>, 4> m_stripDC;
    std::array<platform::Bitmap, 4> m_stripBitmap;
    std::array<platform::Bitmap*, 4> m_pOldStripBitmap{};

private:
    // Makes the strips at least as long as the screen and the window's client area.
    void SizeStrips(platform::DC& dc);
    // 0 or 1: the eye that sees client row `row` (rows above the screen included).
    int RowParity(int row, int parity) const;
};
