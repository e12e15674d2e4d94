/*
 * Draws colours in three controls. The drop-down and the list keep an entry's colour in its item
 * data, and their painting code reads it back from there, so no text is needed. The list draws its
 * swatches in an after-paint callback, while the label draws through an event filter that replaces
 * the widget's own painting. Both hooks point back at their control and are taken off when it is
 * destroyed.
 */
#include "dialogs/color_controls.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>

#include <cmath>

#include "dialogs/layer_colors.h"
#include "platform/ui/text.h"

using platform::ColorRef;
using platform::DC;

void CColorCombo::AddColors(int first, int last) {
    // The range is cut to the 20 table entries: AddColors(-2, 30) adds the colours 0 to 19.
    for (int i = first; i <= last && i < 20; ++i) {
        if (i < 0)
            continue;
        int item = AddString("");
        SetItemData(item, platform::ItemData(kLayerColors[i]));
    }
}

int CColorCombo::MeasureItem(int) {
    return 18;
}

void CColorCombo::DrawItem(platform::DrawItemInfo& info) {
    if (!info.dc)
        return;
    const ColorRef c = ColorRef(info.item_data);
    platform::Rect inner = info.rect;
    // A tenth stays free on each side, rounded down: a rectangle 18 high loses 1 pixel at the top
    // and 1 at the bottom.
    const int dx = int(std::trunc(0.1 * inner.Width()));
    const int dy = int(std::trunc(0.1 * inner.Height()));
    inner.Deflate(dx, dy);
    if (info.action & platform::ODA_DRAWENTIRE)
        info.dc->FillRect(inner, platform::Brush::MakeSolid(c));
    if (info.state & platform::ODS_SELECTED) {
        if (info.action & (platform::ODA_DRAWENTIRE | platform::ODA_SELECT)) {
            // The complement differs from the fill for any colour: red (255, 0, 0) gets a frame of
            // (0, 255, 255).
            const ColorRef inverse =
                platform::Rgb(255 - platform::GetRValue(c), 255 - platform::GetGValue(c),
                              255 - platform::GetBValue(c));
            info.dc->FrameRect(inner, platform::Brush::MakeSolid(inverse));
        }
        return;
    }
    // On losing the selection only the frame is redrawn, in the item's own colour, which covers
    // the inverse frame.
    if (info.action & platform::ODA_SELECT)
        info.dc->FrameRect(inner, platform::Brush::MakeSolid(c));
}

CColorListCtrl::~CColorListCtrl() {
    // The callback captures this object, so it must not outlive it.
    SetAfterPaint(nullptr);
}

void CColorListCtrl::SetColorColumn(int column) {
    m_nColorColumn = column;
    if (column < 0)
        SetAfterPaint(nullptr);
    else
        SetAfterPaint([this](DC& dc) { PaintSwatches(dc); });
}

void CColorListCtrl::PaintSwatches(DC& dc) {
    if (m_nColorColumn < 0)
        return;
    platform::Rect client = GetClientRect();
    // Without the clip, swatches of rows scrolled up could cover the header. The clip region is in
    // device coordinates, hence LPtoDP.
    client.top = HeaderHeight();
    platform::Region clip = platform::Region::FromRect(dc.LPtoDP(client));
    dc.SelectClipRgn(&clip);
    for (int row = 0; row < GetItemCount(); ++row) {
        platform::Rect cell;
        if (!GetSubItemRect(row, m_nColorColumn, cell))
            continue;
        platform::Brush old =
            dc.SelectObject(platform::Brush::MakeSolid(ColorRef(GetItemData(row))));
        dc.Rectangle(cell);
        dc.SelectObject(old);
    }
    dc.SelectClipRgn(nullptr);
}

namespace {

class StaticExFilter : public QObject {
public:
    explicit StaticExFilter(CStaticEx* owner) : owner_(owner) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Paint)
            return false;
        DC dc(static_cast<QWidget*>(obj), platform::kScreenDpi);
        owner_->Paint(dc);
        // Returning true keeps the event from the label, whose own painting would otherwise
        // follow.
        return true;
    }

private:
    CStaticEx* owner_;
};

}  // namespace

CStaticEx::CStaticEx()
    : m_crText(platform::FromQColor(QApplication::palette().color(QPalette::ButtonText))),
      m_crBack(platform::FromQColor(QApplication::palette().color(QPalette::Button))) {}

CStaticEx::~CStaticEx() {
    if (w_ && filter_)
        w_->removeEventFilter(filter_.get());
}

void CStaticEx::Attach(QWidget* w) {
    // Done before the base class takes the new widget; after that w_ no longer leads to the old
    // one, which would keep this filter.
    if (w_ && filter_)
        w_->removeEventFilter(filter_.get());
    Static::Attach(w);
    if (!filter_)
        filter_ = std::make_unique<StaticExFilter>(this);
    if (w)
        w->installEventFilter(filter_.get());
}

void CStaticEx::SetColors(ColorRef text, ColorRef background) {
    m_crText = text;
    m_crBack = background;
    Invalidate(true);
}

void CStaticEx::Paint(DC& dc) {
    auto* label = qobject_cast<QLabel*>(w_.data());
    if (!label)
        return;
    platform::Rect r = GetClientRect();
    dc.FillSolidRect(r, m_crBack);
    platform::Font font;
    font.height = -label->font().pixelSize();
    if (font.height == 0)
        font.height = -int(std::lround(label->font().pointSizeF() * 96 / 72));
    font.face = platform::FromQt(label->font().family());
    dc.SelectObject(font);
    unsigned format = platform::DT_SINGLELINE;
    const Qt::Alignment a = label->alignment();
    if (a & Qt::AlignHCenter)
        format |= platform::DT_CENTER;
    else if (a & Qt::AlignRight)
        format |= platform::DT_RIGHT;
    if (a & Qt::AlignVCenter)
        format |= platform::DT_VCENTER;
    dc.SetTextColor(m_crText);
    dc.SetBkColor(m_crBack);
    dc.SetBkMode(platform::OPAQUE);
    dc.DrawText(platform::FromQt(label->text()), r, format);
}
