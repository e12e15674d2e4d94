/*
 * Runs two dialogs that let the user pick thumbnails from a strip, one for a single image and one
 * for stereo pairs. A left click goes from the mouse event to ClickStrip, which changes the
 * selection in the strip's tiles, shows the name of the tile hit and repaints the band. The tiles
 * hold the selection; m_nSelected and m_nSelections are refreshed from them after a click.
 */
#include "dialogs/image_selection_dlgs.h"

#include <QMouseEvent>

#include "app/translate.h"

namespace {

QPoint ClickPoint(const QMouseEvent* e) {
    return e->position().toPoint();
}

}  // namespace

// ---------------------------------------------------------------- image selection

bool CSelectDibDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_strip.Create(*this, 0, 75, 275, 11);
    m_strip.UpdateScrollBar();
    SetDlgItemText(kIdName, m_strip.m_tiles.GetLabel(0));
    return true;
}

void CSelectDibDlg::OnPaint(platform::DC& dc) {
    m_strip.Paint(dc);
}

void CSelectDibDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        ClickStrip(ClickPoint(e).x(), ClickPoint(e).y());
    Dialog::mousePressEvent(e);
}

void CSelectDibDlg::ClickStrip(int x, int y) {
    m_strip.ToList(x, y);
    // Clearing first makes the toggle always select, so a second click on the same tile keeps it
    // chosen. A miss leaves nothing selected.
    m_strip.m_tiles.ClearSelection();
    const int hit = m_strip.m_tiles.ToggleSelectionAt(x, y);
    m_nSelected = hit;
    SetDlgItemText(kIdName, hit >= 0 ? TileFileName(m_strip.m_tiles.GetLabel(hit)) : "");
    m_strip.InvalidateBand(20);
}

// ---------------------------------------------------------------- stereo pair selection

bool CSelectPairDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_strip.Create(*this, 0, 75, 330, 11);
    m_strip.UpdateScrollBar();
    // The first selected pair in view.
    const int first = m_strip.m_tiles.GetFirstSelected();
    // Tile 0 supplies the width for the whole strip, so it must exist. Each tile advances by its
    // width plus 10: with tiles 100 wide, a first selection at index 2 scrolls to 220.
    if (m_strip.IsScrollBarVisible() && first >= 0 && m_strip.m_tiles.GetTile(0)) {
        const CDibList::TileRect r = m_strip.m_tiles.GetTileRect(0);
        m_strip.SetPosition(first * (10 + r.right - r.left));
    }
    SetDlgItemText(kIdName, m_strip.m_tiles.GetLabel(0));
    EnableDlgItem(kIdSelectAll, m_bMultiple);
    EnableDlgItem(kIdSelectNone, m_bMultiple);
    OnClicked(kIdSelectAll, [this] { SelectAll(true); });
    OnClicked(kIdSelectNone, [this] { SelectAll(false); });
    ShowCount();
    return true;
}

void CSelectPairDlg::OnPaint(platform::DC& dc) {
    m_strip.Paint(dc);
}

void CSelectPairDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        ClickStrip(ClickPoint(e).x(), ClickPoint(e).y());
    Dialog::mousePressEvent(e);
}

void CSelectPairDlg::ClickStrip(int x, int y) {
    m_strip.ToList(x, y);
    CDibList& tiles = m_strip.m_tiles;
    // A miss empties the name but keeps the selected pairs, unlike in the image dialog.
    if (tiles.HitTest(x, y) < 0) {
        SetDlgItemText(kIdName, {});
    } else {
        // With a single choice the other tiles are cleared first; with several, a click on a
        // selected tile takes it out again.
        if (!m_bMultiple)
            tiles.SelectAll(0);
        const int hit = tiles.ToggleSelectionAt(x, y);
        SetDlgItemText(kIdName, hit >= 0 ? TileFileName(tiles.GetLabel(hit)) : "");
    }
    ShowCount();
    m_strip.InvalidateBand(20);
}

void CSelectPairDlg::SelectAll(bool on) {
    m_strip.m_tiles.SelectAll(on ? 1 : 0);
    SetDlgItemText(kIdName, {});
    ShowCount();
    update();
}

void CSelectPairDlg::ShowCount() {
    // Counted afresh from the tiles, which also covers pairs the caller selected before the dialog
    // opened.
    m_nSelections = m_strip.m_tiles.GetSelectedCount();
    SetDlgItemInt(kIdCount, m_nSelections);
}
