// The device context: drawing with pens, brushes and fonts in logical coordinates
// that a mapping mode turns into device pixels, over a QPainter on an image (a
// window's backing image, a memory bitmap) or on a printer. Coordinates are integers
// as the drawing code of the programs computes them; every primitive is mapped to
// device pixels here and drawn without anti-aliasing, so results are exact pixels.
#pragma once

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/bitmap_header.h"

class QPainter;
class QPaintDevice;

namespace platform {

using ColorRef = std::uint32_t;  // 0x00BBGGRR
constexpr ColorRef Rgb(int r, int g, int b) {
    return ColorRef(r & 0xFF) | ColorRef(g & 0xFF) << 8 | ColorRef(b & 0xFF) << 16;
}
constexpr int GetRValue(ColorRef c) {
    return int(c & 0xFF);
}
constexpr int GetGValue(ColorRef c) {
    return int(c >> 8 & 0xFF);
}
constexpr int GetBValue(ColorRef c) {
    return int(c >> 16 & 0xFF);
}

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Size {
    int cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    void Deflate(int dx, int dy) { left += dx, right -= dx, top += dy, bottom -= dy; }
    void Offset(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void Normalize();
    bool operator==(const Rect&) const = default;
};

// Pen styles; a pen wider than one device pixel draws solid, as the stored drawings expect.
enum PenStyle {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5
};

struct Pen {
    int style = PS_SOLID;
    int width = 0;  // logical units; 0: one device pixel whatever the mapping
    ColorRef color = 0;
    Pen() = default;
    Pen(int style_, int width_, ColorRef color_) : style(style_), width(width_), color(color_) {}
};

enum HatchStyle { HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS };

struct Brush {
    enum Kind { Solid, Hatched, Hollow };
    Kind kind = Solid;
    ColorRef color = Rgb(255, 255, 255);
    int hatch = HS_HORIZONTAL;
    static Brush MakeSolid(ColorRef c) { return Brush{Solid, c, 0}; }
    static Brush MakeHatch(int hatch, ColorRef c) { return Brush{Hatched, c, hatch}; }
    static Brush MakeHollow() { return Brush{Hollow, 0, 0}; }
};

// A font as the programs store it: height in logical units (negative: character
// height, positive: cell height), escapement in tenths of a degree, weight 100-900.
struct Font {
    int height = -12;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    int char_set = 128;
    int pitch_and_family = 0;
    std::string face = "MS Shell Dlg";

    // From any stored font record with the usual field names (lfHeight ... lfFaceName).
    template <typename Record>
    static Font FromRecord(const Record& r) {
        Font f;
        f.height = r.lfHeight;
        f.width = r.lfWidth;
        f.escapement = r.lfEscapement;
        f.orientation = r.lfOrientation;
        f.weight = r.lfWeight;
        f.italic = r.lfItalic != 0;
        f.underline = r.lfUnderline != 0;
        f.strike_out = r.lfStrikeOut != 0;
        f.char_set = r.lfCharSet;
        f.pitch_and_family = r.lfPitchAndFamily;
        f.face = r.lfFaceName;
        return f;
    }
};

// A device-dependent bitmap: 32-bit pixels in an image.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, ColorRef fill = Rgb(0, 0, 0));
    explicit Bitmap(QImage image);
    bool IsNull() const { return image_.isNull(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    QImage& image() { return image_; }
    const QImage& image() const { return image_; }

    // A bitmap the program registered under resource number `id`; null when none.
    static Bitmap Load(unsigned id);

private:
    QImage image_;
};

// Images that stand for the bitmap resources of a program.
void RegisterBitmapResource(unsigned id, const QImage& image);

// The image of a device-independent bitmap: rows padded to 4 bytes, blue-green-red
// order, `palette` (blue, green, red, reserved quads) for 8 bits. Null for other formats.
QImage DibToImage(const BitmapInfoHeader& header, const void* bits,
                  const std::uint8_t* palette = nullptr);

enum PolyFillMode { ALTERNATE = 1, WINDING = 2 };
enum RegionCombine { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

// A region in device pixels.
class Region {
public:
    Region() = default;
    static Region FromRect(const Rect& r);
    static Region FromPolygon(const std::vector<Point>& points, int fill_mode);
    void Combine(const Region& a, const Region& b, int mode);
    bool Contains(Point p) const { return region_.contains(QPoint(p.x, p.y)); }
    bool IsEmpty() const { return region_.isEmpty(); }
    Rect Box() const;
    const QRegion& qt() const { return region_; }

private:
    QRegion region_;
};

// Mapping modes.
enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8
};
// Binary raster operations of pens and brushes.
enum Rop2 {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16
};
// Ternary raster operations of block transfers (the ones the programs use).
enum BlitRop : std::uint32_t {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    NOTSRCCOPY = 0x00330008,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
    PATCOPY = 0x00F00021
};
enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };
enum TextAlign {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24
};
enum DrawTextFormat {
    DT_LEFT = 0,
    DT_CENTER = 1,
    DT_RIGHT = 2,
    DT_VCENTER = 4,
    DT_BOTTOM = 8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400
};
enum ExtTextOutOption { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum ArcDirection { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum StockObject {
    WHITE_BRUSH,
    LTGRAY_BRUSH,
    GRAY_BRUSH,
    BLACK_BRUSH,
    NULL_BRUSH,
    WHITE_PEN,
    BLACK_PEN,
    NULL_PEN
};
enum DeviceCap {
    HORZSIZE = 4,
    VERTSIZE = 6,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113
};

// The screen's resolution for every screen context: fixed, so drawings repeat.
constexpr int kScreenDpi = 96;

class DC {
public:
    // A memory context with no bitmap yet (select one before drawing).
    DC();
    // Draws on `device` (an image or a printer); `dpi` 0 takes the device's own.
    explicit DC(QPaintDevice* device, int dpi = 0);
    virtual ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    // A memory context compatible with `other` (its resolution).
    static std::unique_ptr<DC> CreateCompatibleDC(const DC* other);
    // A bitmap of the context's kind, black.
    static Bitmap CreateCompatibleBitmap(const DC* dc, int width, int height);

    bool IsPrinting() const { return printing_; }
    void set_printing(bool on) { printing_ = on; }

    // Objects: each returns the previous one, which the caller may select back.
    Pen SelectObject(const Pen& pen);
    Brush SelectObject(const Brush& brush);
    Font SelectObject(const Font& font);
    // Memory contexts draw into the selected bitmap (not owned); returns the previous.
    Bitmap* SelectObject(Bitmap* bitmap);
    void SelectStockObject(int stock);
    const Pen& pen() const { return pen_; }
    const Brush& brush() const { return brush_; }
    const Font& font() const { return font_; }

    int SetROP2(int rop);
    int GetROP2() const { return rop2_; }
    int SetBkMode(int mode);
    ColorRef SetBkColor(ColorRef c);
    ColorRef SetTextColor(ColorRef c);
    unsigned SetTextAlign(unsigned align);
    int SetArcDirection(int dir);
    int SetPolyFillMode(int mode);
    int SetStretchBltMode(int) { return 3; }  // always colour-on-colour (nearest)

    // Mapping: device = (logical - window origin) * viewport extent / window extent
    // + viewport origin. Extents only change in the isotropic and anisotropic modes;
    // isotropic shrinks the viewport extent so both axes keep one scale.
    int SetMapMode(int mode);
    int GetMapMode() const { return map_mode_; }
    Point SetWindowOrg(int x, int y);
    Point SetViewportOrg(int x, int y);
    Point OffsetViewportOrg(int dx, int dy);
    Point OffsetWindowOrg(int dx, int dy);
    Size SetWindowExt(int cx, int cy);
    Size SetViewportExt(int cx, int cy);
    Point GetWindowOrg() const { return window_org_; }
    Point GetViewportOrg() const { return viewport_org_; }
    Size GetWindowExt() const { return window_ext_; }
    Size GetViewportExt() const { return viewport_ext_; }
    Point LPtoDP(Point p) const;
    Point DPtoLP(Point p) const;
    Rect LPtoDP(const Rect& r) const;
    Rect DPtoLP(const Rect& r) const;
    Size LPtoDP(Size s) const;  // magnitudes
    Size DPtoLP(Size s) const;

    // Lines exclude their end pixel; a polyline excludes its last point.
    Point MoveTo(int x, int y);
    void LineTo(int x, int y);
    Point GetCurrentPosition() const { return pos_; }
    void Polyline(const std::vector<Point>& points);
    void Polygon(const std::vector<Point>& points);
    // Rectangle and ellipse cover left..right-1, top..bottom-1 (one less each way with
    // the null pen), outlined with the pen and filled with the brush.
    void Rectangle(int l, int t, int r, int b);
    void Rectangle(const Rect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int l, int t, int r, int b);
    // An arc of the ellipse in the box from the radial through `start` to the radial
    // through `end`, in the arc direction (counter-clockwise by default).
    void Arc(const Rect& box, Point start, Point end);
    ColorRef SetPixel(int x, int y, ColorRef c);
    ColorRef GetPixel(int x, int y) const;  // 0xFFFFFFFF outside the device
    void FillRect(const Rect& r, const Brush& brush);
    void FillSolidRect(const Rect& r, ColorRef c);
    void FrameRect(const Rect& r, const Brush& brush);
    void InvertRect(const Rect& r);

    // Text at a reference point per the text alignment, in the selected font and text
    // colour; opaque mode fills the text box with the background colour first.
    void TextOut(int x, int y, const std::string& text);
    int DrawText(const std::string& text, Rect& r, unsigned format);
    // TextOut with a rectangle: ETO_OPAQUE fills it with the background colour first,
    // whatever the background mode; ETO_CLIPPED keeps the text inside it.
    void ExtTextOut(int x, int y, unsigned options, const Rect* rect, const std::string& text);
    Size GetTextExtent(const std::string& text) const;  // logical units

    // Block transfers from another context's pixels (its logical coordinates).
    bool BitBlt(int x, int y, int w, int h, const DC* src, int sx, int sy, std::uint32_t rop);
    bool StretchBlt(int x, int y, int w, int h, const DC* src, int sx, int sy, int sw, int sh,
                    std::uint32_t rop);
    // Draws rows/columns of a device-independent bitmap, stretched to the destination;
    // a destination whose mapped extents are negative is mirrored. Source y counts
    // from the bottom row for bottom-up bitmaps, as the format does. Returns the
    // number of rows drawn, 0 on a bad format.
    int StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                      const BitmapInfoHeader& header, const std::uint8_t* palette,
                      std::uint32_t rop);
    // Draws an image (already in memory) stretched into the logical rectangle.
    void DrawImage(const Rect& dest, const QImage& image);

    // Clipping, in device pixels; null removes it.
    void SelectClipRgn(const Region* region);
    void IntersectClipRect(const Rect& logical);
    Rect GetClipBox() const;  // logical

    int GetDeviceCaps(int index) const;

    int SaveDC();
    bool RestoreDC(int saved);  // -1: the most recent

    // The image a memory or window context draws on; null for printers.
    QImage* image() const;
    QPainter* painter();

protected:
    void Begin(QPaintDevice* device);
    void End();
    void RefreshTarget();

private:
    struct State;
    void ApplyPen(QPainter& p, const Pen& pen) const;
    void ApplyComposition(QPainter& p) const;
    int DevicePenWidth() const;
    bool UseOwnLine() const;
    void PlotLine(Point a, Point b);  // device, end excluded
    void FillPolygonDevice(const std::vector<QPoint>& pts);
    QFont MakeQFont() const;
    double ScaleX() const;
    double ScaleY() const;
    void Isotropic();

    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    Bitmap* bitmap_ = nullptr;
    int dpi_ = kScreenDpi;
    bool printing_ = false;

    Pen pen_;
    Brush brush_;
    Font font_;
    int rop2_ = R2_COPYPEN;
    int bk_mode_ = OPAQUE;
    ColorRef bk_color_ = Rgb(255, 255, 255);
    ColorRef text_color_ = Rgb(0, 0, 0);
    unsigned text_align_ = 0;
    int arc_direction_ = AD_COUNTERCLOCKWISE;
    int poly_fill_mode_ = ALTERNATE;
    int map_mode_ = MM_TEXT;
    Point window_org_, viewport_org_;
    Size window_ext_{1, 1}, viewport_ext_{1, 1};
    Point pos_;
    bool has_clip_ = false;
    QRegion clip_;
    std::vector<std::unique_ptr<State>> saved_;
};

QColor ToQColor(ColorRef c);
ColorRef FromQColor(const QColor& c);

}  // namespace platform
