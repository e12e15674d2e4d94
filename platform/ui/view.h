// The view base: one window class that shows part of a document, draws through the
// device context in `OnDraw`, scrolls in logical units, prints and previews through the
// same `OnDraw`, and takes mouse and key input in the framework's terms.
//
// Each view keeps a backing image that stands for its screen. Painting prepares a
// context on that image (`OnPrepareDC`), lets `OnDraw` draw into the invalid part
// only, and copies the image to the window in one step, so every view is double
// buffered. A `ClientDC` draws into the same image at any time (XOR included) and the
// window shows the change at its next repaint, so rubber bands and progressive drawing
// work as the programs expect.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <string>

#include "platform/ui/device_context.h"
#include "platform/ui/input.h"
#include "platform/ui/printing.h"
#include "platform/ui/window.h"

class QScrollBar;

namespace platform {

class Document;
class MdiChildFrame;

class View : public QWidget, public MessageWindow {
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    Document* GetDocument() const { return document_; }
    // The child frame that holds this view, or null (a view in a docking pane).
    MdiChildFrame* GetParentFrame() const;

    // Called once after the view joined its document and frame; calls OnUpdate(null, 0).
    virtual void OnInitialUpdate();
    // The document changed; `hint` and `object` say what, as the caller chose. The
    // default invalidates the whole view.
    virtual void OnUpdate(View* sender, LParam hint, void* object);
    // The frame made this view active (`activate`) or another one.
    virtual void OnActivateView(bool activate, View* activated, View* deactivated);
    // The document lets go of the view: its frame is being destroyed, and the view is deleted
    // later, when it no longer knows the document. Pointers the document keeps to the view
    // are cleared here.
    virtual void OnRemoveFromDocument(Document& document);

    // Draws the view's contents, on the screen, a printer page or a preview page.
    virtual void OnDraw(DC& dc);
    // Sets up the context before drawing and before converting mouse points; `info`
    // is non-null while printing. The default stops printing after page 1 when the
    // page count is unknown.
    virtual void OnPrepareDC(DC& dc, PrintInfo* info = nullptr);

    // The print cycle: prepare (page count; false cancels), begin, per page
    // OnPrepareDC and OnPrint (the default draws with OnDraw), end.
    virtual bool OnPreparePrinting(PrintInfo& info);
    virtual void OnBeginPrinting(DC& dc, PrintInfo& info);
    virtual void OnPrint(DC& dc, PrintInfo& info);
    virtual void OnEndPrinting(DC& dc, PrintInfo& info);
    virtual void OnEndPrintPreview();
    // File Print (dialog), Print Direct (default printer) and Print Preview; a view
    // binds them with EnablePrintCommands.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();

    // The screen: the backing image of the client area (its size follows the window).
    QImage& backing();
    // Marks the whole client area, a rectangle or a region (device pixels) for
    // redrawing at the next repaint; `erase` fills it with the background first.
    void Invalidate(bool erase = true);
    void InvalidateRect(const Rect* rect, bool erase = true);
    void InvalidateRgn(const Region* region, bool erase = true);
    void ValidateRect(const Rect* rect);
    // The part waiting to be redrawn, in device pixels (empty when none).
    Rect GetUpdateRect() const;
    // Repaints now when a repaint is pending.
    void UpdateWindow();
    Rect GetClientRect() const;
    void set_background(ColorRef c) { background_ = c; }
    ColorRef background() const { return background_; }

    // Input: the cursor shown while the mouse is over the view, unless OnSetCursor
    // sets another; the mouse capture.
    void SetClassCursor(const Cursor& cursor) { class_cursor_ = cursor; }
    void SetCapture();
    static void ReleaseCapture();
    bool HasCapture() const;

    // Commands go to the view first, then its document.
    bool OnCmdMsg(unsigned id, CmdUI* ui) override;

protected:
    void EnablePrintCommands();

    // Mouse messages: `flags` are MK_* bits, `point` in client device pixels.
    virtual void OnLButtonDown(unsigned flags, Point point);
    virtual void OnLButtonUp(unsigned flags, Point point);
    virtual void OnLButtonDblClk(unsigned flags, Point point);
    virtual void OnRButtonDown(unsigned flags, Point point);
    virtual void OnRButtonUp(unsigned flags, Point point);
    virtual void OnRButtonDblClk(unsigned flags, Point point);
    virtual void OnMButtonDown(unsigned flags, Point point);
    virtual void OnMButtonUp(unsigned flags, Point point);
    virtual void OnMButtonDblClk(unsigned flags, Point point);
    virtual void OnMouseMove(unsigned flags, Point point);
    // `delta` in 120ths of a notch; `point` in screen coordinates. True when handled.
    virtual bool OnMouseWheel(unsigned flags, int delta, Point point);
    virtual void OnMouseLeave();
    // Before each mouse move: true when the handler set the cursor itself.
    virtual bool OnSetCursor(unsigned hit_test);
    // Right click or the menu key; `point` in screen coordinates.
    virtual void OnContextMenu(Point point);
    // Keys: virtual-key codes (VK_*), a repeat count, and flags (bit 14 set for a
    // repeated key); characters as Unicode code points.
    virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    virtual void OnKeyUp(unsigned key, unsigned repeat, unsigned flags);
    virtual void OnChar(unsigned ch, unsigned repeat, unsigned flags);
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    virtual void OnSize(int cx, int cy);

    // The client size without scroll bars.
    virtual QSize ClientSize() const { return size(); }
    // Something was invalidated (a view that draws elsewhere asks for its own repaint).
    virtual void OnInvalidated() {}

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    friend class Document;
    friend class ClientDC;
    void Redraw();
    void SyncBacking();
    void RefreshCursor();

    Document* document_ = nullptr;
    QImage backing_;
    ColorRef background_ = Rgb(255, 255, 255);
    QRegion dirty_;  // to redraw
    QRegion erase_;  // to fill with the background first
    Cursor class_cursor_;
};

// A view whose contents are larger than its window: sizes and positions are logical
// units of its mapping mode (text, or a metric or English mode with y up).
class ScrollView : public View {
public:
    explicit ScrollView(QWidget* parent = nullptr);

    // `page` and `line` 0 take a tenth and the whole client area.
    void SetScrollSizes(int map_mode, Size total, Size page = {}, Size line = {});
    int GetMapMode() const { return map_mode_; }
    Size GetTotalSize() const { return total_; }
    // Logical and device positions of the window's top-left corner in the contents.
    Point GetScrollPosition() const;
    Point GetDeviceScrollPosition() const { return device_pos_; }
    // Scrolls so that the logical point is at the top-left, within the range.
    void ScrollToPosition(Point logical);
    QScrollBar* horizontal_bar() const { return hbar_; }
    QScrollBar* vertical_bar() const { return vbar_; }

    // Sets the mapping mode and, on the screen, the viewport origin at the scroll
    // position; then the base's handling.
    void OnPrepareDC(DC& dc, PrintInfo* info = nullptr) override;

    // A scroll-bar action: the low byte of `code` is the horizontal SB_* code, the high
    // byte the vertical one (0xFF: none); `pos` the thumb position in device pixels.
    // True when the view scrolled (with `do_scroll` false: would scroll).
    virtual bool OnScroll(unsigned code, unsigned pos, bool do_scroll = true);
    // Scrolls by device pixels, clamped; true when the position changed.
    virtual bool OnScrollBy(Size device, bool do_scroll = true);

protected:
    bool OnMouseWheel(unsigned flags, int delta, Point point) override;
    QSize ClientSize() const override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void UpdateBars();
    void BarAction(QScrollBar* bar, int action);
    Size DeviceTotal() const;
    Size DevicePage() const;
    Size DeviceLine() const;
    Point MaxPosition() const;

    int map_mode_ = MM_TEXT;
    Size total_, page_, line_;
    Point device_pos_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
};

// Draws on a view's screen outside painting (no OnPrepareDC: the caller prepares);
// the window shows it at its next repaint.
class ClientDC : public DC {
public:
    explicit ClientDC(View* view);
    ~ClientDC() override;

private:
    View* view_;
};

// Scroll-bar codes.
enum ScrollCode {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
    SB_NONE = 0xFF
};
constexpr unsigned MakeScrollCode(unsigned horizontal, unsigned vertical) {
    return (horizontal & 0xFF) | (vertical & 0xFF) << 8;
}

}  // namespace platform
