/*
 * Draws with a QPainter through a device context of the classic Windows kind: selected pens,
 * brushes, fonts, modes and mapping are plain fields that the drawing calls read when they run.
 * Logical coordinates go through LPtoDP first, so the painter is given device pixels, and changing
 * the mapping or a pen needs no painter call. Begin attaches a painter to a device and End
 * releases it; selecting a bitmap does both. The clip is the exception to reading fields late: it
 * is kept in device pixels and RefreshTarget must push it to the painter after each change.
 * Bitmaps, regions and DIB decoding supply the pictures and clip shapes.
 */
#include "platform/ui/device_context.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/ui/text.h"

namespace platform {

QColor ToQColor(ColorRef c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
ColorRef FromQColor(const QColor& c) {
    return Rgb(c.red(), c.green(), c.blue());
}

// Converted rectangles need this before widths are used: with a y-up mapping, top comes out of
// LPtoDP greater than bottom and Height would be negative.
void Rect::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

// ---- bitmaps and regions ----

Bitmap::Bitmap(int width, int height, ColorRef fill)
    : image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
    // A new QImage has undefined pixels, so the fill gives them a known colour. The size was
    // raised to at least 1 by 1 because an empty QImage is null and cannot be painted on.
    image_.fill(ToQColor(fill));
}

// Whatever format comes in, a bitmap holds 32-bit RGB like the ones created by size, so an alpha
// channel does not survive.
Bitmap::Bitmap(QImage image) : image_(image.convertToFormat(QImage::Format_RGB32)) {}

namespace {
// A function-local static is built on first use, so images can be registered from other static
// initialisers whatever order those run in.
std::map<unsigned, QImage>& BitmapResources() {
    static std::map<unsigned, QImage> images;
    return images;
}
}  // namespace

// Registering an id a second time replaces the earlier image for later loads.
void RegisterBitmapResource(unsigned id, const QImage& image) {
    BitmapResources()[id] = image;
}

// An id that was never registered yields a default-constructed Bitmap rather than an error.
Bitmap Bitmap::Load(unsigned id) {
    auto it = BitmapResources().find(id);
    return it == BitmapResources().end() ? Bitmap() : Bitmap(it->second);
}

// Decodes uncompressed 8, 24 and 32 bit DIBs; anything else, including an 8 bit one without a
// palette, gives a null image, which callers test with isNull. The caller must supply bits for the
// full height, since the buffer's length is not known here.
QImage DibToImage(const BitmapInfoHeader& h, const void* bits, const std::uint8_t* palette) {
    if (h.biCompression != 0 || h.biWidth <= 0 || h.biHeight == 0 || !bits)
        return {};
    if (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)
        return {};
    if (h.biBitCount == 8 && !palette)
        return {};
    const int w = h.biWidth, rows = std::abs(h.biHeight);
    const bool bottom_up = h.biHeight > 0;
    // DIB rows are padded to four bytes. Five pixels of 24 bits are 120 bits, so (120 + 31) / 32 *
    // 4 gives a stride of 16 bytes for 15 bytes of pixels.
    const size_t stride = (size_t(w) * h.biBitCount + 31) / 32 * 4;
    QImage img(w, rows, QImage::Format_RGB32);
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int r = 0; r < rows; ++r) {
        // A positive height means the bottom row is stored first. With 3 rows, output row 0 then
        // reads stored row 2; a negative height reads the rows in the order they are stored.
        const std::uint8_t* line = src + stride * size_t(bottom_up ? rows - 1 - r : r);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px;
            if (h.biBitCount == 8)
                px = palette + 4 * size_t(line[x]);
            else
                px = line + size_t(x) * (h.biBitCount / 8);
            // DIB pixels and palette entries are stored blue, green, red, hence the reversed
            // indexes. The fourth byte of a 32 bit pixel or a palette entry is ignored.
            out[x] = qRgb(px[2], px[1], px[0]);
        }
    }
    return img;
}

// The corners may come in either order. Right and bottom are exclusive, so a rectangle of zero
// width or height gives an empty region.
Region Region::FromRect(const Rect& r) {
    Region g;
    Rect n = r;
    n.Normalize();
    g.region_ = QRegion(n.left, n.top, n.Width(), n.Height());
    return g;
}

// Any fill mode other than WINDING is treated as odd-even.
Region Region::FromPolygon(const std::vector<Point>& points, int fill_mode) {
    Region g;
    QPolygon poly;
    for (const Point& p : points)
        poly << QPoint(p.x, p.y);
    g.region_ = QRegion(poly, fill_mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return g;
}

// The result is computed before it is assigned, so a or b may be this same region. An unlisted
// mode copies a and ignores b.
void Region::Combine(const Region& a, const Region& b, int mode) {
    switch (mode) {
        case RGN_AND:
            region_ = a.region_.intersected(b.region_);
            break;
        case RGN_OR:
            region_ = a.region_.united(b.region_);
            break;
        case RGN_XOR:
            region_ = a.region_.xored(b.region_);
            break;
        case RGN_DIFF:
            region_ = a.region_.subtracted(b.region_);
            break;
        default:
            region_ = a.region_;
            break;
    }
}

Rect Region::Box() const {
    // QRect::right() is left + width - 1, so the exclusive edges are built from the width and
    // height instead: left 10 and width 5 give right 15, not 14.
    QRect b = region_.boundingRect();
    return Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
}

// ---- the context ----

struct DC::State {
    // SaveDC fills this snapshot by position, so the order of the fields must match its
    // initialiser, and a new piece of state must be added here, in SaveDC and in RestoreDC. The
    // device, the selected bitmap and the dpi are not part of it.
    Pen pen;
    Brush brush;
    Font font;
    int rop2, bk_mode;
    ColorRef bk_color, text_color;
    unsigned text_align;
    int arc_direction, poly_fill_mode, map_mode;
    Point window_org, viewport_org;
    Size window_ext, viewport_ext;
    Point pos;
    bool has_clip;
    QRegion clip;
};

DC::DC() = default;

DC::DC(QPaintDevice* device, int dpi) {
    // A positive dpi from the caller wins, then the device's vertical resolution, then the screen
    // default when there is no device.
    dpi_ = dpi > 0 ? dpi : (device ? device->logicalDpiY() : kScreenDpi);
    Begin(device);
}

// The painter has to finish while its device still exists, so the device, which is not owned here,
// must outlive the context or be detached with End first.
DC::~DC() {
    End();
}

void DC::Begin(QPaintDevice* device) {
    // Any earlier painter is closed first, because a paint device accepts one active QPainter at a
    // time. Passing null therefore just detaches.
    End();
    device_ = device;
    if (!device_)
        return;
    painter_ = std::make_unique<QPainter>(device_);
    // Shapes are drawn without antialiasing so that edges fall on whole pixels and an XOR drawn
    // twice restores what was there; text alone is smoothed.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A fresh QPainter has no clip, so a clip set before Begin is handed over here.
    RefreshTarget();
}

void DC::End() {
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    device_ = nullptr;
}

// Must run after each change to has_clip_ or clip_. Without a painter the clip just waits in the
// fields for the next Begin.
void DC::RefreshTarget() {
    if (!painter_)
        return;
    if (has_clip_)
        painter_->setClipRegion(clip_);
    else
        painter_->setClipping(false);
}

QPainter* DC::painter() {
    return painter_.get();
}

// Also serves as the test for whether raster operations and pixel reads are possible: null means a
// printer or another device without a QImage behind it, or no device at all.
QImage* DC::image() const {
    if (bitmap_)
        return &bitmap_->image();
    return device_ && device_->devType() == QInternal::Image ? static_cast<QImage*>(device_)
                                                             : nullptr;
}

// The result takes nothing but the dpi from the other context. It has no painter until a bitmap is
// selected, so drawing before that has no visible effect.
std::unique_ptr<DC> DC::CreateCompatibleDC(const DC* other) {
    auto dc = std::make_unique<DC>();
    if (other)
        dc->dpi_ = other->dpi_;
    return dc;
}

// The context argument is ignored, since bitmaps are 32-bit RGB whatever the device.
Bitmap DC::CreateCompatibleBitmap(const DC*, int width, int height) {
    return Bitmap(width, height, Rgb(0, 0, 0));
}

// Each of these hands back the previous object by value, so a caller restores it by selecting the
// returned one again.
Pen DC::SelectObject(const Pen& pen) {
    return std::exchange(pen_, pen);
}
Brush DC::SelectObject(const Brush& brush) {
    return std::exchange(brush_, brush);
}
Font DC::SelectObject(const Font& font) {
    return std::exchange(font_, font);
}

// The caller keeps ownership, and the bitmap must stay alive while selected because the painter
// draws straight into its image. The old painter is ended before the pointer changes; null leaves
// the context without a device.
Bitmap* DC::SelectObject(Bitmap* bitmap) {
    Bitmap* old = bitmap_;
    int dpi = dpi_;
    End();
    bitmap_ = bitmap;
    if (bitmap_)
        Begin(&bitmap_->image());
    dpi_ = dpi;
    return old;
}

// The stock pens have width 0, which DevicePenWidth turns into one pixel at any scale. An unknown
// number changes nothing.
void DC::SelectStockObject(int stock) {
    switch (stock) {
        case WHITE_BRUSH:
            brush_ = Brush::MakeSolid(Rgb(255, 255, 255));
            break;
        case LTGRAY_BRUSH:
            brush_ = Brush::MakeSolid(Rgb(192, 192, 192));
            break;
        case GRAY_BRUSH:
            brush_ = Brush::MakeSolid(Rgb(128, 128, 128));
            break;
        case BLACK_BRUSH:
            brush_ = Brush::MakeSolid(Rgb(0, 0, 0));
            break;
        case NULL_BRUSH:
            brush_ = Brush::MakeHollow();
            break;
        case WHITE_PEN:
            pen_ = Pen(PS_SOLID, 0, Rgb(255, 255, 255));
            break;
        case BLACK_PEN:
            pen_ = Pen(PS_SOLID, 0, Rgb(0, 0, 0));
            break;
        case NULL_PEN:
            pen_ = Pen(PS_NULL, 0, 0);
            break;
        default:
            break;
    }
}

// This setter and those after it store the value and return the previous one; drawing calls look
// it up when they run, so nothing has to be passed to the painter here.
int DC::SetROP2(int rop) {
    return std::exchange(rop2_, rop);
}
int DC::SetBkMode(int mode) {
    return std::exchange(bk_mode_, mode);
}
ColorRef DC::SetBkColor(ColorRef c) {
    return std::exchange(bk_color_, c);
}
ColorRef DC::SetTextColor(ColorRef c) {
    return std::exchange(text_color_, c);
}
unsigned DC::SetTextAlign(unsigned align) {
    return std::exchange(text_align_, align);
}
int DC::SetArcDirection(int dir) {
    return std::exchange(arc_direction_, dir);
}
int DC::SetPolyFillMode(int mode) {
    return std::exchange(poly_fill_mode_, mode);
}

// ---- mapping ----

int DC::SetMapMode(int mode) {
    int old = map_mode_;
    map_mode_ = mode;
    // Maps one inch of logical units to dpi_ pixels, with a negative vertical extent where y grows
    // upwards. At 96 dpi, MM_LOMETRIC turns 100 units into 100 * 96 / 254, rounded to 38 pixels.
    // The origins are left as they are.
    auto fixed = [&](int units_per_inch, bool y_up) {
        window_ext_ = {units_per_inch, units_per_inch};
        viewport_ext_ = {dpi_, y_up ? -dpi_ : dpi_};
    };
    switch (mode) {
        case MM_TEXT:
            window_ext_ = {1, 1}, viewport_ext_ = {1, 1};
            break;
        case MM_LOMETRIC:
            fixed(254, true);
            break;
        case MM_HIMETRIC:
            fixed(2540, true);
            break;
        case MM_LOENGLISH:
            fixed(100, true);
            break;
        case MM_HIENGLISH:
            fixed(1000, true);
            break;
        case MM_TWIPS:
            fixed(1440, true);
            break;
        case MM_ISOTROPIC:
            fixed(254, true);
            break;  // starts from the 0.1 mm scale
        case MM_ANISOTROPIC:
            break;  // keeps the extents in force
        default:
            // An unknown mode is refused: the old mode is put back, and the extents have not been
            // touched.
            map_mode_ = old;
            break;
    }
    return old;
}

Point DC::SetWindowOrg(int x, int y) {
    return std::exchange(window_org_, Point{x, y});
}
Point DC::SetViewportOrg(int x, int y) {
    return std::exchange(viewport_org_, Point{x, y});
}
Point DC::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(viewport_org_.x + dx, viewport_org_.y + dy);
}
Point DC::OffsetWindowOrg(int dx, int dy) {
    return SetWindowOrg(window_org_.x + dx, window_org_.y + dy);
}

Size DC::SetWindowExt(int cx, int cy) {
    Size old = window_ext_;
    // Extents can be changed in the two free modes alone, and zero is refused because the scales
    // divide by the window extent. The return value is the old extent whether or not the call took
    // effect.
    if ((map_mode_ == MM_ISOTROPIC || map_mode_ == MM_ANISOTROPIC) && cx != 0 && cy != 0) {
        window_ext_ = {cx, cy};
        Isotropic();
    }
    return old;
}

Size DC::SetViewportExt(int cx, int cy) {
    Size old = viewport_ext_;
    if ((map_mode_ == MM_ISOTROPIC || map_mode_ == MM_ANISOTROPIC) && cx != 0 && cy != 0) {
        viewport_ext_ = {cx, cy};
        // In MM_ISOTROPIC the stored extent may come out smaller than the one asked for. Set the
        // window extent first, or the viewport is fitted to the old one and then adjusted a second
        // time.
        Isotropic();
    }
    return old;
}

// Makes both axes use the smaller of the two scales by shrinking the viewport on the other axis,
// so the picture fits the requested box. Window 100 by 100 with viewport 200 by 50 has scales 2
// and 0.5, and the viewport becomes 50 by 50. The signs, and so the axis directions, are kept.
void DC::Isotropic() {
    if (map_mode_ != MM_ISOTROPIC)
        return;
    const double sx = std::abs(double(viewport_ext_.cx) / window_ext_.cx);
    const double sy = std::abs(double(viewport_ext_.cy) / window_ext_.cy);
    auto sign = [](int v) { return v < 0 ? -1 : 1; };
    if (sx < sy)
        viewport_ext_.cy = sign(viewport_ext_.cy) * int(std::lround(std::abs(window_ext_.cy) * sx));
    else if (sy < sx)
        viewport_ext_.cx = sign(viewport_ext_.cx) * int(std::lround(std::abs(window_ext_.cx) * sy));
}

// Pixels per logical unit, negative when the axis runs the other way; code that needs a length
// must take the absolute value.
double DC::ScaleX() const {
    return double(viewport_ext_.cx) / window_ext_.cx;
}
double DC::ScaleY() const {
    return double(viewport_ext_.cy) / window_ext_.cy;
}

// Subtracts the window origin, scales, rounds to the nearest pixel and adds the viewport origin.
// In MM_TWIPS at 96 dpi with both origins at zero, (1440, 1440) becomes (96, -96).
Point DC::LPtoDP(Point p) const {
    return Point{int(std::lround((p.x - window_org_.x) * ScaleX())) + viewport_org_.x,
                 int(std::lround((p.y - window_org_.y) * ScaleY())) + viewport_org_.y};
}

// Reverses LPtoDP up to rounding. Where several logical units share a pixel the trip there and
// back loses detail: 7 twips at 96 dpi land on pixel 0 and come back as 0.
Point DC::DPtoLP(Point p) const {
    return Point{int(std::lround((p.x - viewport_org_.x) / ScaleX())) + window_org_.x,
                 int(std::lround((p.y - viewport_org_.y) / ScaleY())) + window_org_.y};
}

// The corners are converted one by one and not reordered, so callers that need left below right
// call Normalize on the result.
Rect DC::LPtoDP(const Rect& r) const {
    Point a = LPtoDP(Point{r.left, r.top}), b = LPtoDP(Point{r.right, r.bottom});
    return Rect{a.x, a.y, b.x, b.y};
}

Rect DC::DPtoLP(const Rect& r) const {
    Point a = DPtoLP(Point{r.left, r.top}), b = DPtoLP(Point{r.right, r.bottom});
    return Rect{a.x, a.y, b.x, b.y};
}

// Sizes ignore the origins and come out non-negative even when an axis is reversed.
Size DC::LPtoDP(Size s) const {
    return Size{int(std::lround(std::abs(s.cx * ScaleX()))),
                int(std::lround(std::abs(s.cy * ScaleY())))};
}

Size DC::DPtoLP(Size s) const {
    return Size{int(std::lround(std::abs(s.cx / ScaleX()))),
                int(std::lround(std::abs(s.cy / ScaleY())))};
}

// ---- pens, brushes, composition ----

int DC::DevicePenWidth() const {
    // Width 0 or less means one pixel at any scale. Other widths use the horizontal scale and
    // never fall below one pixel: 30 twips at 96 dpi give 30 * 96 / 1440 = 2.
    if (pen_.width <= 0)
        return 1;
    return std::max(1, int(std::lround(pen_.width * std::abs(ScaleX()))));
}

// Solid one-pixel lines go through PlotLine, which controls exactly which pixels are hit. Dashed,
// wide and null pens take the QPainter path.
bool DC::UseOwnLine() const {
    return pen_.style == PS_SOLID && DevicePenWidth() == 1;
}

void DC::ApplyComposition(QPainter& p) const {
    using M = QPainter::CompositionMode;
    M mode = M::CompositionMode_SourceOver;
    // Modes without a case keep plain painting; for R2_BLACK and R2_WHITE the effect comes from
    // RopColor, which replaces the colour.
    switch (rop2_) {
        case R2_XORPEN:
            mode = M::RasterOp_SourceXorDestination;
            break;
        case R2_NOTXORPEN:
            mode = M::RasterOp_NotSourceXorDestination;
            break;
        case R2_NOT:
            mode = M::RasterOp_NotDestination;
            break;
        case R2_MASKPEN:
            mode = M::RasterOp_SourceAndDestination;
            break;
        case R2_MERGEPEN:
            mode = M::RasterOp_SourceOrDestination;
            break;
        case R2_NOTCOPYPEN:
            mode = M::RasterOp_NotSource;
            break;
        // The position of NOT decides which side is inverted: MASKNOTPEN inverts the pen,
        // MASKPENNOT the destination. A leading NOT inverts the whole result, so NOTMASKPEN, not
        // (pen and destination), becomes not pen or not destination.
        case R2_MASKNOTPEN:
            mode = M::RasterOp_NotSourceAndDestination;
            break;
        case R2_MASKPENNOT:
            mode = M::RasterOp_SourceAndNotDestination;
            break;
        case R2_NOTMASKPEN:
            mode = M::RasterOp_NotSourceOrNotDestination;
            break;
        case R2_NOTMERGEPEN:
            mode = M::RasterOp_NotSourceAndNotDestination;
            break;
        case R2_MERGENOTPEN:
            mode = M::RasterOp_NotSourceOrDestination;
            break;
        case R2_MERGEPENNOT:
            mode = M::RasterOp_SourceOrNotDestination;
            break;
        default:
            break;
    }
    // Printers and vector devices know only plain painting.
    if (!image() && mode != M::CompositionMode_SourceOver)
        mode = M::CompositionMode_SourceOver;
    p.setCompositionMode(mode);
}

namespace {

QColor RopColor(int rop2, ColorRef c) {
    if (rop2 == R2_BLACK)
        return Qt::black;
    if (rop2 == R2_WHITE)
        return Qt::white;
    return ToQColor(c);
}

}  // namespace

// Style and colour come from the argument but the width comes from the selected pen, so the
// argument has to be pen_, as the callers here pass it.
void DC::ApplyPen(QPainter& p, const Pen& pen) const {
    if (pen.style == PS_NULL || rop2_ == R2_NOP) {
        p.setPen(Qt::NoPen);
        return;
    }
    QPen q(RopColor(rop2_, pen.color));
    const int w = DevicePenWidth();
    q.setWidth(w);
    // Coordinates and width are already in device pixels, so the painter must not scale the pen
    // again.
    q.setCosmetic(true);
    // Dash patterns are measured in pen widths, which at width 1 means pixels. Wider pens are
    // drawn solid, whatever their style.
    if (w == 1) {
        switch (pen.style) {
            case PS_DASH:
                q.setDashPattern({18, 6});
                break;
            case PS_DOT:
                q.setDashPattern({3, 3});
                break;
            case PS_DASHDOT:
                q.setDashPattern({9, 6, 3, 6});
                break;
            case PS_DASHDOTDOT:
                q.setDashPattern({9, 3, 3, 3, 3, 3});
                break;
            default:
                break;
        }
        // Qt's default square cap would lengthen each dash at both ends and eat into the gaps.
        q.setCapStyle(Qt::FlatCap);
    } else {
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
    }
    p.setPen(q);
}

namespace {

Qt::BrushStyle QtHatch(int hatch) {
    switch (hatch) {
        case HS_VERTICAL:
            return Qt::VerPattern;
        case HS_FDIAGONAL:
            return Qt::FDiagPattern;
        case HS_BDIAGONAL:
            return Qt::BDiagPattern;
        case HS_CROSS:
            return Qt::CrossPattern;
        case HS_DIAGCROSS:
            return Qt::DiagCrossPattern;
        default:
            return Qt::HorPattern;
    }
}

}  // namespace

// Bresenham with the end pixel left out, as the platform's line drawing does.
void DC::PlotLine(Point a, Point b) {
    if (!painter_ || pen_.style == PS_NULL || rop2_ == R2_NOP)
        return;
    std::vector<QPoint> pts;
    // dy is held negative so that one error term serves both axes. From (0,0) to (4,2): dx 4, dy
    // -2, err 2, and the loop collects (0,0), (1,1), (2,1) and (3,2), then stops on reaching
    // (4,2).
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y;
    while (x != b.x || y != b.y) {
        pts.emplace_back(x, y);
        int e2 = 2 * err;
        if (e2 >= dy)
            err += dy, x += sx;
        if (e2 <= dx)
            err += dx, y += sy;
    }
    // A line whose ends fall on the same pixel draws nothing, since the end pixel is left out.
    if (pts.empty())
        return;
    QPainter& p = *painter_;
    p.save();
    ApplyComposition(p);
    QPen q(RopColor(rop2_, pen_.color));
    q.setWidth(1);
    q.setCosmetic(true);
    p.setPen(q);
    p.drawPoints(pts.data(), int(pts.size()));
    p.restore();
}

// ---- primitives ----

Point DC::MoveTo(int x, int y) {
    return std::exchange(pos_, Point{x, y});
}

void DC::LineTo(int x, int y) {
    Point a = LPtoDP(pos_), b = LPtoDP(Point{x, y});
    // The start point has been converted above, so the position can move now. It moves even
    // without a painter, which keeps later LineTo calls starting from the right place.
    pos_ = {x, y};
    if (!painter_)
        return;
    if (UseOwnLine()) {
        PlotLine(a, b);
        return;
    }
    QPainter& p = *painter_;
    p.save();
    ApplyComposition(p);
    ApplyPen(p, pen_);
    p.drawLine(QPoint(a.x, a.y), QPoint(b.x, b.y));
    p.restore();
}

void DC::Polyline(const std::vector<Point>& points) {
    if (points.empty())
        return;
    Point saved = pos_;
    MoveTo(points[0].x, points[0].y);
    if (UseOwnLine()) {
        // Each segment leaves out its last pixel and the next one starts there, so inner corners
        // are painted once, which matters under XOR. The last point of the whole line stays
        // unpainted.
        for (size_t i = 1; i < points.size(); ++i)
            LineTo(points[i].x, points[i].y);
    } else if (painter_) {
        // Wide and dashed lines go out in a single call, so corners are joined and a dash pattern
        // runs on across them.
        QPolygon poly;
        for (const Point& pt : points) {
            Point d = LPtoDP(pt);
            poly << QPoint(d.x, d.y);
        }
        QPainter& p = *painter_;
        p.save();
        ApplyComposition(p);
        ApplyPen(p, pen_);
        p.drawPolyline(poly);
        p.restore();
    }
    pos_ = saved;  // a polyline leaves the current position alone
}

// Takes points already in device pixels. A hollow brush or R2_NOP paints nothing.
void DC::FillPolygonDevice(const std::vector<QPoint>& pts) {
    if (!painter_ || brush_.kind == Brush::Hollow || rop2_ == R2_NOP)
        return;
    QPainter& p = *painter_;
    const Qt::FillRule fill = poly_fill_mode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    // Plain solid fills (shaded surfaces draw millions) skip saving the painter's state:
    // every other primitive sets the pen and brush it uses, and plain painting keeps the
    // composition those restore to.
    if (brush_.kind == Brush::Solid && rop2_ == R2_COPYPEN) {
        // A pen set again still marks the painter's state changed; only change it once.
        if (p.pen().style() != Qt::NoPen)
            p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(brush_.color));
        p.drawPolygon(pts.data(), int(pts.size()), fill);
        return;
    }
    p.save();
    ApplyComposition(p);
    p.setPen(Qt::NoPen);
    // A hatch covers only its lines, so in OPAQUE mode the gaps are first painted with the
    // background colour; in transparent mode they keep what was there.
    if (brush_.kind == Brush::Hatched && bk_mode_ == OPAQUE) {
        p.setBrush(ToQColor(bk_color_));
        p.drawPolygon(pts.data(), int(pts.size()), fill);
    }
    p.setBrush(brush_.kind == Brush::Solid
                   ? QBrush(RopColor(rop2_, brush_.color))
                   : QBrush(RopColor(rop2_, brush_.color), QtHatch(brush_.hatch)));
    p.drawPolygon(pts.data(), int(pts.size()), fill);
    p.restore();
}

void DC::Polygon(const std::vector<Point>& points) {
    if (points.size() < 2)
        return;
    // One buffer for every call: surfaces fill millions of small polygons.
    thread_local std::vector<QPoint> dev;
    // Clearing keeps the buffer's memory, so after the first few calls no allocation is needed.
    dev.clear();
    for (const Point& pt : points) {
        Point d = LPtoDP(pt);
        dev.emplace_back(d.x, d.y);
    }
    FillPolygonDevice(dev);
    if (pen_.style == PS_NULL)
        return;
    if (UseOwnLine()) {
        for (size_t i = 0; i < dev.size(); ++i) {
            const QPoint& a = dev[i];
            // The modulo closes the shape: three points give the edges 0-1, 1-2 and 2-0. As each
            // edge omits its end pixel, every corner is painted once.
            const QPoint& b = dev[(i + 1) % dev.size()];
            PlotLine(Point{a.x(), a.y()}, Point{b.x(), b.y()});
        }
        return;
    }
    QPainter& p = *painter_;
    p.save();
    ApplyComposition(p);
    ApplyPen(p, pen_);
    // The inside has been filled above, and the painter may still hold the brush of an earlier
    // plain fill, which would paint over it again.
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(dev.data(), int(dev.size()));
    p.restore();
}

void DC::Rectangle(int l, int t, int r, int b) {
    Rect d = LPtoDP(Rect{l, t, r, b});
    d.Normalize();
    if (!painter_ || d.IsEmpty())
        return;
    const bool null_pen = pen_.style == PS_NULL;
    // Right and bottom are exclusive. For a 10 by 6 rectangle, a one-pixel pen leaves an inside of
    // 8 by 4 starting at (1,1), while a null pen fills 9 by 5 from the corner.
    const int pw = null_pen ? 0 : DevicePenWidth();
    // Inside the frame only, so that an XOR rectangle's frame is not inverted twice.
    QRect inner = null_pen
                      ? QRect(d.left, d.top, d.Width() - 1, d.Height() - 1)
                      : QRect(d.left + pw, d.top + pw, d.Width() - 2 * pw, d.Height() - 2 * pw);
    if (inner.width() > 0 && inner.height() > 0) {
        // QRect::right() and bottom() name the last pixel, and adding 1 gives the edge where the
        // polygon has to end to cover that pixel.
        std::vector<QPoint> pts = {inner.topLeft(), QPoint(inner.right() + 1, inner.top()),
                                   QPoint(inner.right() + 1, inner.bottom() + 1),
                                   QPoint(inner.left(), inner.bottom() + 1)};
        FillPolygonDevice(pts);
    }
    if (null_pen)
        return;
    if (UseOwnLine()) {
        Point c[4] = {{d.left, d.top},
                      {d.right - 1, d.top},
                      {d.right - 1, d.bottom - 1},
                      {d.left, d.bottom - 1}};
        // Going round a one-pixel-thin frame would hit the same pixels twice and cancel under XOR,
        // so one line is drawn instead, ending a pixel further on because PlotLine omits its end.
        // Width 1 and height 5 run from (0,0) to (0,5) and paint rows 0 to 4.
        if (d.Width() == 1 || d.Height() == 1) {
            PlotLine(c[0],
                     Point{c[2].x + (d.Width() == 1 ? 0 : 1), c[2].y + (d.Width() == 1 ? 1 : 0)});
            return;
        }
        for (int i = 0; i < 4; ++i)
            PlotLine(c[i], c[(i + 1) % 4]);
        return;
    }
    QPainter& p = *painter_;
    p.save();
    ApplyComposition(p);
    ApplyPen(p, pen_);
    p.setBrush(Qt::NoBrush);
    // A wide stroke is centred on its path, so moving the path in by half the width keeps it
    // inside the rectangle: with width 4 and left 0 the path runs at x = 2 and covers 0 to 4.
    const double half = pw / 2.0;
    p.drawRect(QRectF(d.left + half, d.top + half, d.Width() - pw, d.Height() - pw));
    p.restore();
}

void DC::Ellipse(int l, int t, int r, int b) {
    Rect d = LPtoDP(Rect{l, t, r, b});
    d.Normalize();
    if (!painter_ || d.IsEmpty())
        return;
    QPainter& p = *painter_;
    p.save();
    ApplyComposition(p);
    ApplyPen(p, pen_);
    if (brush_.kind == Brush::Hollow)
        p.setBrush(Qt::NoBrush);
    else if (brush_.kind == Brush::Solid)
        p.setBrush(RopColor(rop2_, brush_.color));
    else
        p.setBrush(QBrush(RopColor(rop2_, brush_.color), QtHatch(brush_.hatch)));
    // Without antialiasing, QPainter's one-pixel outline reaches one pixel beyond the given size,
    // so the size is cut by one to stay within the exclusive right and bottom edges.
    p.drawEllipse(QRect(d.left, d.top, d.Width() - 1, d.Height() - 1));
    p.restore();
}

void DC::Arc(const Rect& box, Point start, Point end) {
    Rect d = LPtoDP(box);
    d.Normalize();
    if (!painter_ || d.IsEmpty() || pen_.style == PS_NULL)
        return;
    // The two points need not lie on the curve; just their directions from the centre count.
    Point s = LPtoDP(start), e = LPtoDP(end);
    const double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
    // Angles as seen on the device, counter-clockwise from three o'clock.
    const double as = std::atan2(-(s.y - cy), s.x - cx) * 180.0 / M_PI;
    const double ae = std::atan2(-(e.y - cy), e.x - cx) * 180.0 / M_PI;
    double span;
    if (arc_direction_ == AD_CLOCKWISE) {
        // Adding 720 keeps the fmod argument positive, as the difference of two atan2 angles is at
        // least -360. Clockwise from 90 to 0 degrees gives 810 mod 360 = 90, then a span of -90.
        // Equal angles mean the full ellipse, not an empty arc.
        span = std::fmod(as - ae + 720.0, 360.0);
        if (span == 0)
            span = 360.0;
        span = -span;
    } else {
        span = std::fmod(ae - as + 720.0, 360.0);
        if (span == 0)
            span = 360.0;
    }
    QPainter& p = *painter_;
    p.save();
    ApplyComposition(p);
    ApplyPen(p, pen_);
    // QPainter counts angles in sixteenths of a degree, positive counter-clockwise, so 90 degrees
    // is passed as 1440.
    p.drawArc(QRect(d.left, d.top, d.Width() - 1, d.Height() - 1), int(std::lround(as * 16)),
              int(std::lround(span * 16)));
    p.restore();
}

ColorRef DC::SetPixel(int x, int y, ColorRef c) {
    Point d = LPtoDP(Point{x, y});
    if (!painter_)
        return 0xFFFFFFFF;
    painter_->save();
    // The pixel is replaced outright, whatever drawing mode rop2_ holds.
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->fillRect(QRect(d.x, d.y, 1, 1), ToQColor(c));
    painter_->restore();
    return c;
}

ColorRef DC::GetPixel(int x, int y) const {
    Point d = LPtoDP(Point{x, y});
    const QImage* img = image();
    // A point outside the image, or a device without one, gives 0xFFFFFFFF, which no three-byte
    // colour can equal.
    if (!img || !img->valid(d.x, d.y))
        return 0xFFFFFFFF;
    return FromQColor(QColor(img->pixel(d.x, d.y)));
}

// Uses the brush it is given rather than the selected one and ignores rop2_. A hatch gets its
// background colour under the same bk_mode_ rule as polygons.
void DC::FillRect(const Rect& r, const Brush& brush) {
    Rect d = LPtoDP(r);
    d.Normalize();
    if (!painter_ || d.IsEmpty() || brush.kind == Brush::Hollow)
        return;
    QPainter& p = *painter_;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QRect q(d.left, d.top, d.Width(), d.Height());
    if (brush.kind == Brush::Hatched) {
        if (bk_mode_ == OPAQUE)
            p.fillRect(q, ToQColor(bk_color_));
        p.fillRect(q, QBrush(ToQColor(brush.color), QtHatch(brush.hatch)));
    } else {
        p.fillRect(q, ToQColor(brush.color));
    }
    p.restore();
}

void DC::FillSolidRect(const Rect& r, ColorRef c) {
    FillRect(r, Brush::MakeSolid(c));
    bk_color_ = c;  // as the platform's own helper leaves it
}

// The frame is one device pixel thick at any scale and lies inside the rectangle. It takes just
// the brush's colour, so a hatch has no effect here.
void DC::FrameRect(const Rect& r, const Brush& brush) {
    Rect d = LPtoDP(r);
    d.Normalize();
    if (!painter_ || d.IsEmpty())
        return;
    QPainter& p = *painter_;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor c = ToQColor(brush.color);
    p.fillRect(QRect(d.left, d.top, d.Width(), 1), c);
    p.fillRect(QRect(d.left, d.bottom - 1, d.Width(), 1), c);
    p.fillRect(QRect(d.left, d.top, 1, d.Height()), c);
    p.fillRect(QRect(d.right - 1, d.top, 1, d.Height()), c);
    p.restore();
}

void DC::InvertRect(const Rect& r) {
    Rect d = LPtoDP(r);
    d.Normalize();
    if (!painter_ || d.IsEmpty() || !image())
        return;
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
    // The operation inverts the destination and ignores the source, so the black is arbitrary.
    // Inverting the same rectangle twice restores it.
    painter_->fillRect(QRect(d.left, d.top, d.Width(), d.Height()), Qt::black);
    painter_->restore();
}

// ---- text ----

QFont DC::MakeQFont() const {
    QFont f(ToQt(font_.face));
    f.setStyleHint(QFont::SansSerif);
    // Pixel sizes have no sign; whether the height was positive matters further down. Height 0, or
    // one that rounds to nothing, falls back to 13 pixels at the screen's dpi, scaled to this
    // device's.
    int px = int(std::lround(std::abs(font_.height * ScaleY())));
    if (px <= 0)
        px = int(std::lround(13.0 * dpi_ / kScreenDpi));
    f.setPixelSize(px);
    if (font_.height > 0) {
        // A positive height is the cell (ascent plus descent), not the character height.
        QFontMetrics fm(f);
        // The font is measured at the wanted cell height and shrunk in proportion: for 20 pixels
        // where the metrics report 25, the size becomes 20 * 20 / 25 = 16.
        if (fm.height() > 0)
            f.setPixelSize(std::max(1, int(std::lround(double(px) * px / fm.height()))));
    }
    f.setWeight(QFont::Weight(std::clamp(font_.weight == 0 ? 400 : font_.weight, 100, 900)));
    f.setItalic(font_.italic);
    f.setUnderline(font_.underline);
    f.setStrikeOut(font_.strike_out);
    return f;
}

void DC::ExtTextOut(int x, int y, unsigned options, const Rect* rect, const std::string& text) {
    // This fill depends on the option alone and happens even when bk_mode_ is transparent.
    if (rect != nullptr && (options & ETO_OPAQUE) != 0)
        FillRect(*rect, Brush::MakeSolid(bk_color_));
    if (rect == nullptr || (options & ETO_CLIPPED) == 0) {
        TextOut(x, y, text);
        return;
    }
    // Saving the whole state is how the narrowed clip is undone afterwards.
    const int saved = SaveDC();
    IntersectClipRect(*rect);
    TextOut(x, y, text);
    const Point after = pos_;  // an updated current position outlives the clip
    RestoreDC(saved);
    pos_ = after;
}

void DC::TextOut(int x, int y, const std::string& text) {
    if (!painter_)
        return;
    const bool update_cp = (text_align_ & TA_UPDATECP) != 0;
    Point d = LPtoDP(update_cp ? pos_ : Point{x, y});
    QPainter& p = *painter_;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(MakeQFont());
    QFontMetrics fm = p.fontMetrics();
    const QString s = ToQt(text);
    const int w = fm.horizontalAdvance(s);
    int dx = 0;
    // The alignment codes share bits: TA_CENTER contains TA_RIGHT, and TA_BASELINE contains
    // TA_BOTTOM. The fuller code must be tested first, against all its bits, or centred text would
    // be taken for right-aligned.
    if ((text_align_ & TA_CENTER) == TA_CENTER)
        dx = -w / 2;
    else if (text_align_ & TA_RIGHT)
        dx = -w;
    // The offset from the reference point down to the baseline: the ascent when the point marks
    // the top, 0 when it is the baseline itself, minus the descent when it marks the bottom.
    int baseline = fm.ascent();
    if ((text_align_ & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (text_align_ & TA_BOTTOM)
        baseline = -fm.descent();
    // Moving the origin to the reference point first makes rotated text turn about that point,
    // with its alignment offsets and background turning along.
    p.translate(d.x, d.y);
    if (font_.escapement != 0)
        p.rotate(-font_.escapement / 10.0);
    if (bk_mode_ == OPAQUE)
        p.fillRect(QRect(dx, baseline - fm.ascent(), w, fm.ascent() + fm.descent()),
                   ToQColor(bk_color_));
    p.setPen(ToQColor(text_color_));
    p.drawText(QPoint(dx, baseline), s);
    p.restore();
    if (update_cp) {
        // The advance is turned back into logical units and given the axis direction, because
        // DPtoLP drops the sign. Right-aligned text leaves the position alone, and so does centred
        // text, which shares that bit.
        Size adv = DPtoLP(Size{w, 0});
        pos_.x += (text_align_ & TA_RIGHT) ? 0 : (ScaleX() < 0 ? -adv.cx : adv.cx);
    }
}

int DC::DrawText(const std::string& text, Rect& r, unsigned format) {
    if (!painter_)
        return 0;
    Rect d = LPtoDP(r);
    d.Normalize();
    QPainter& p = *painter_;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(MakeQFont());
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical centring and bottom alignment take effect for single-line text alone; other text
    // starts at the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    const QString s = ToQt(text);
    QRect box(d.left, d.top, d.Width(), d.Height());
    QRect used = p.fontMetrics().boundingRect(box, flags, s);
    // Measures without drawing: right and bottom of r are moved to fit the text, left and top
    // stay. The painter's state is restored before this early return as well.
    if (format & DT_CALCRECT) {
        p.restore();
        Rect lr = DPtoLP(Rect{d.left, d.top, d.left + used.width(), d.top + used.height()});
        r.right = lr.right;
        r.bottom = lr.bottom;
        return DPtoLP(Size{0, used.height()}).cy;
    }
    // The text is cut to the box, combined with the context's clip if there is one; the restore
    // below puts the former clip back.
    if (!(format & DT_NOCLIP))
        p.setClipRect(box, has_clip_ ? Qt::IntersectClip : Qt::ReplaceClip);
    // The background goes behind the measured text, not the whole box.
    if (bk_mode_ == OPAQUE)
        p.fillRect(used, ToQColor(bk_color_));
    p.setPen(ToQColor(text_color_));
    p.drawText(box, flags, s);
    p.restore();
    return DPtoLP(Size{0, used.height()}).cy;
}

Size DC::GetTextExtent(const std::string& text) const {
    // Needs no painter, so text can be measured before a device is attached.
    QFontMetrics fm(MakeQFont(), device_);
    const QString s = ToQt(text);
    return DPtoLP(Size{fm.horizontalAdvance(s), fm.height()});
}

// ---- block transfers ----

namespace {

// False means the operation is not supported, and mode is then left unset, so callers must give up
// without reading it.
bool BlitComposition(std::uint32_t rop, QPainter::CompositionMode& mode) {
    using M = QPainter::CompositionMode;
    switch (rop) {
        case SRCCOPY:
            mode = M::CompositionMode_Source;
            return true;
        case SRCINVERT:
            mode = M::RasterOp_SourceXorDestination;
            return true;
        case SRCAND:
            mode = M::RasterOp_SourceAndDestination;
            return true;
        case SRCPAINT:
            mode = M::RasterOp_SourceOrDestination;
            return true;
        case NOTSRCCOPY:
            mode = M::RasterOp_NotSource;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool DC::BitBlt(int x, int y, int w, int h, const DC* src, int sx, int sy, std::uint32_t rop) {
    // Source and destination have equal logical sizes, but the pixels are still stretched when the
    // two contexts map at different scales.
    return StretchBlt(x, y, w, h, src, sx, sy, w, h, rop);
}

bool DC::StretchBlt(int x, int y, int w, int h, const DC* src, int sx, int sy, int sw, int sh,
                    std::uint32_t rop) {
    if (!painter_)
        return false;
    // Both corners are converted instead of the size, so blits that share a logical edge also
    // share the pixel edge, with no gap from rounding.
    Point a = LPtoDP(Point{x, y}), b = LPtoDP(Point{x + w, y + h});
    Rect dest{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // These operations use no source, so they are handled before src is checked and it may be
    // null.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == DSTINVERT) {
        QPainter& p = *painter_;
        p.save();
        QRect q(dest.left, dest.top, dest.Width(), dest.Height());
        if (rop == DSTINVERT) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(q, Qt::black);
        } else {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            QColor c = rop == BLACKNESS   ? QColor(Qt::black)
                       : rop == WHITENESS ? QColor(Qt::white)
                                          : ToQColor(brush_.color);
            p.fillRect(q, c);
        }
        p.restore();
        return true;
    }
    QPainter::CompositionMode mode;
    if (!src || !BlitComposition(rop, mode))
        return false;
    const QImage* simg = src->image();
    if (!simg)
        return false;
    // The source rectangle goes through the source's own mapping. The copy holds its own pixels,
    // so source and destination may be the same image.
    Point sa = src->LPtoDP(Point{sx, sy}), sb = src->LPtoDP(Point{sx + sw, sy + sh});
    QImage part = simg->copy(std::min(sa.x, sb.x), std::min(sa.y, sb.y), std::abs(sb.x - sa.x),
                             std::abs(sb.y - sa.y));
    // Mirroring is needed when exactly one side runs backwards. Two y-up contexts both reverse
    // their corners, and the picture is copied as it stands.
    const bool flip_x = (b.x < a.x) != (sb.x < sa.x);
    const bool flip_y = (b.y < a.y) != (sb.y < sa.y);
    if (flip_x || flip_y)
        part = part.mirrored(flip_x, flip_y);
    // Printers and vector devices cannot combine with what is already there, so every supported
    // operation becomes plain painting.
    if (!image())
        mode = QPainter::CompositionMode_SourceOver;
    QPainter& p = *painter_;
    p.save();
    p.setCompositionMode(mode);
    p.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), part);
    p.restore();
    return true;
}

int DC::StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                      const BitmapInfoHeader& header, const std::uint8_t* palette,
                      std::uint32_t rop) {
    QImage whole = DibToImage(header, bits, palette);
    if (whole.isNull() || !painter_)
        return 0;
    QPainter::CompositionMode mode;
    if (!BlitComposition(rop, mode))
        return 0;
    const int rows = whole.height();
    // Source y counts from the bottom row of a bottom-up bitmap.
    const int top = header.biHeight > 0 ? rows - sy - sh : sy;
    // The decoded image has its top row first, so a bottom-up source is counted from the other
    // end: of 100 rows, sy 10 and sh 20 select rows 70 to 89.
    QImage part = whole.copy(sx, top, sw, sh);
    Point a = LPtoDP(Point{x, y}), b = LPtoDP(Point{x + w, y + h});
    if (b.x < a.x || b.y < a.y)
        part = part.mirrored(b.x < a.x, b.y < a.y);
    if (!image())
        mode = QPainter::CompositionMode_SourceOver;
    QPainter& p = *painter_;
    p.save();
    p.setCompositionMode(mode);
    p.drawImage(
        QRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)),
        part);
    p.restore();
    // Success is reported as the number of source rows asked for, failure as 0.
    return sh;
}

void DC::DrawImage(const Rect& dest, const QImage& img) {
    if (!painter_)
        return;
    Point a = LPtoDP(Point{dest.left, dest.top}), b = LPtoDP(Point{dest.right, dest.bottom});
    QImage part = img;
    if (b.x < a.x || b.y < a.y)
        part = part.mirrored(b.x < a.x, b.y < a.y);
    // No mode has to be set: the other methods change the composition between save and restore, so
    // the painter is back at plain painting here, whatever rop2_ says.
    painter_->drawImage(
        QRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)),
        part);
}

// ---- clipping, capabilities, saved states ----

void DC::SelectClipRgn(const Region* region) {
    // The region is taken in device pixels, unlike the logical rectangle of IntersectClipRect.
    // Null removes the clip, while an empty region blocks all drawing.
    has_clip_ = region != nullptr;
    clip_ = region ? region->qt() : QRegion();
    RefreshTarget();
}

void DC::IntersectClipRect(const Rect& logical) {
    Rect d = LPtoDP(logical);
    d.Normalize();
    QRegion r(d.left, d.top, d.Width(), d.Height());
    // Without a clip in force the rectangle becomes the clip. The result is in pixels and does not
    // move when the mapping changes later.
    clip_ = has_clip_ ? clip_.intersected(r) : r;
    has_clip_ = true;
    RefreshTarget();
}

Rect DC::GetClipBox() const {
    Rect d;
    // An active clip is reported by its bounding box, otherwise the whole device; with neither,
    // the box is empty before conversion.
    if (has_clip_) {
        QRect b = clip_.boundingRect();
        d = Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    } else if (device_) {
        d = Rect{0, 0, device_->width(), device_->height()};
    }
    Rect l = DPtoLP(d);
    // With a y-up mapping the converted top lies above the bottom in value, so the edges are put
    // in order for the caller.
    l.Normalize();
    return l;
}

int DC::GetDeviceCaps(int index) const {
    const int w = device_ ? device_->width() : 1, h = device_ ? device_->height() : 1;
    switch (index) {
        case HORZRES:
        case PHYSICALWIDTH:
            return w;
        case VERTRES:
        case PHYSICALHEIGHT:
            return h;
        case HORZSIZE:
            // Pixels to millimetres, at 25.4 to the inch: 960 pixels at 96 dpi are 254 mm.
            return int(std::lround(w * 25.4 / dpi_));
        case VERTSIZE:
            return int(std::lround(h * 25.4 / dpi_));
        case LOGPIXELSX:
        case LOGPIXELSY:
            return dpi_;
        case BITSPIXEL:
            return 32;
        default:
            return 0;
    }
}

int DC::SaveDC() {
    auto s = std::make_unique<State>(State{pen_, brush_, font_, rop2_, bk_mode_, bk_color_,
                                           text_color_, text_align_, arc_direction_,
                                           poly_fill_mode_, map_mode_, window_org_, viewport_org_,
                                           window_ext_, viewport_ext_, pos_, has_clip_, clip_});
    saved_.push_back(std::move(s));
    // The returned level counts from 1, so 0 is free to mean no valid level in RestoreDC.
    return int(saved_.size());
}

bool DC::RestoreDC(int saved) {
    // Negative levels count back from the newest: with three saved, -1 gives 3 + 1 - 1 = 3 and -3
    // gives 1.
    if (saved < 0)
        saved = int(saved_.size()) + 1 + saved;
    if (saved <= 0 || saved > int(saved_.size()))
        return false;
    // Copied out first, because the resize destroys this snapshot together with all newer ones;
    // after restoring level 1 of 3, nothing is left on the stack.
    State s = *saved_[size_t(saved - 1)];
    saved_.resize(size_t(saved - 1));
    pen_ = s.pen, brush_ = s.brush, font_ = s.font, rop2_ = s.rop2, bk_mode_ = s.bk_mode;
    bk_color_ = s.bk_color, text_color_ = s.text_color, text_align_ = s.text_align;
    arc_direction_ = s.arc_direction, poly_fill_mode_ = s.poly_fill_mode, map_mode_ = s.map_mode;
    window_org_ = s.window_org, viewport_org_ = s.viewport_org, window_ext_ = s.window_ext;
    viewport_ext_ = s.viewport_ext, pos_ = s.pos, has_clip_ = s.has_clip, clip_ = s.clip;
    // The clip is the one restored field the painter holds a copy of; the others are read at the
    // next drawing call.
    RefreshTarget();
    return true;
}

}  // namespace platform
