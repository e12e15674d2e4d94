/*
 * Shows the document's points as table rows, where the item data of a row is its point's index in
 * m_points, so that a row still finds its point after sorting. FillList rebuilds the rows from the
 * document; selection changes and the edit commands go the other way, writing the points and then
 * refreshing the views. m_bBusy marks changes the dialog makes itself, so that OnItemChanged does
 * not take them for the user's. Removing points shifts the indexes, so rows that remain must be
 * refilled afterwards.
 */
#include "model/doc/point_list_dlg.h"

#include <QShowEvent>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "dialogs/layer_dlgs.h"
#include "dialogs/point_dlgs.h"
#include "dialogs/progress_dlg.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/input.h"

namespace {

using namespace model_text;

using platform::Format;

// Builds a padded heading in which the current unit replaces %s: axis X with the unit m gives "X
// [m]" between four spaces on either side.
std::string UnitHeader(const char* axis) {
    return platform::FillMessage(std::string("    ") + axis + " [%s]    ", CurrentUnitName());
}

// Negative zero compares equal to 0.0, so it comes back as plain zero and does not print as
// -0.000000; other values pass unchanged.
double ListedValue(double v) {
    return v == 0.0 ? 0.0 : v;
}

}  // namespace

CPointListDlg::CPointListDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdSelectAll, [this] { OnSelectAll(true); });
    OnClicked(kIdSelectNone, [this] { OnSelectAll(false); });
    OnClicked(kIdChange, [this] { OnChange(); });
    OnClicked(kIdDelete, [this] { OnDelete(); });
    OnClicked(kIdChangeLayer, [this] { OnChangeLayer(); });
    OnNotify(kIdList, platform::notify::kItemChanged,
             [this](platform::NotifyInfo& info) { OnItemChanged(info.item); });
    OnNotify(kIdList, platform::notify::kColumnClick,
             [this](platform::NotifyInfo& info) { m_list.SortByColumn(info.sub_item); });
    OnMessage(CPointListCtrl::kMsgClick, [this](platform::WParam w, platform::LParam l) {
        OnListClick(static_cast<int>(w), static_cast<int>(l));
        return platform::LResult{0};
    });
    // OnChange works on the selection, not on the row in w, so the row number serves only to
    // ignore a double click that carries a negative row.
    OnMessage(CPointListCtrl::kMsgDoubleClick, [this](platform::WParam w, platform::LParam) {
        if (static_cast<int>(w) >= 0)
            OnChange();
        return platform::LResult{0};
    });
}

bool CPointListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.Attach(GetDlgItem(kIdList));
    m_list.SetExtendedStyle(platform::LVS_EX_FULLROWSELECT | platform::LVS_EX_GRIDLINES);
    return true;
}

// ---------------------------------------------------------------- filling

void CPointListDlg::BuildColumns() {
    m_bBusy = true;
    m_list.DeleteAllItems();
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    // One sort kind per fixed column, in column order: 1 for the index, 2 for the three
    // coordinates and 0 for name, TIN and layer. A change to the fixed columns below needs the
    // same change here.
    m_list.SetSortKinds({1, 0, 0, 2, 2, 2, 0});
    const std::string unit = CurrentUnitName();
    std::vector<std::pair<std::string, int>> columns = {
        {CommandText(kColumnIndex), 0},
        {CommandText(kColumnPointName), 30},
        {"TIN", 30},
        {UnitHeader("X"), 40},
        {UnitHeader("Y"), 40},
        {UnitHeader("Z"), 40},
        {CommandText(kColumnLayerName), 60},
    };
    // These columns follow the seven fixed ones, 0 to 6, and so take 7 to 12: V, H, SD, VD, HD,
    // image name. FillStationColumns and FindPointByImageName use those numbers directly, so the
    // order must not change here alone.
    if (m_pDoc && m_pDoc->m_stationObservations) {
        columns.push_back({"    V [deg]    ", 40});
        columns.push_back({"    H [deg]    ", 40});
        columns.push_back({UnitHeader("SD"), 40});
        columns.push_back({UnitHeader("VD"), 40});
        columns.push_back({UnitHeader("HD"), 40});
        columns.push_back({platform::TranslateUiText("Image Name"), 40});
    }
    int col = 0;
    for (const auto& [heading, pad] : columns)
        m_list.InsertColumn(col++, heading, platform::LVCFMT_CENTER,
                            m_list.GetStringWidth(heading) + pad);
    m_bBusy = false;
}

// Rewrites the X, Y and Z headings in columns 3 to 5 and refits their widths without touching the
// rows. With fewer than six columns BuildColumns has not run yet, and it takes the current unit
// itself when it does.
void CPointListDlg::UpdateUnitColumns() {
    if (!m_list.IsValid() || m_list.GetColumnCount() < 6)
        return;
    auto* table = m_list.table();
    const char* axes[] = {"X", "Y", "Z"};
    for (int col = 3; col <= 5; ++col) {
        const std::string heading = UnitHeader(axes[col - 3]);
        if (auto* item = table->horizontalHeaderItem(col))
            item->setText(QString::fromStdString(heading));
        m_list.SetColumnWidth(col, m_list.GetStringWidth(heading) + 40);
    }
}

void CPointListDlg::FillList() {
    if (!m_pDoc)
        return;
    // Set before the visibility test, so that a call on a hidden window leaves the request
    // standing for showEvent. It is cleared at the end of a fill that went through.
    m_bRefillPending = true;
    if (!isVisible() || !m_list.IsValid())
        return;
    platform::WaitCursor wait;
    SetDlgItemText(kIdCategory, CommandText(kCategory3D));
    setUpdatesEnabled(false);
    ClearRows();
    BuildColumns();
    if (m_pDoc->m_stationObservations)
        m_pDoc->LoadStationPointData();
    const int count = static_cast<int>(m_pDoc->m_points.size());
    if (!m_bProgress) {
        std::unique_ptr<CProgressDlg> progress;
        if (count > kLargeList) {
            progress = std::make_unique<CProgressDlg>();
            if (progress->Create(this)) {
                // The row loop does not look for a cancel, so the button is hidden.
                progress->ShowDlgItem(platform::kIdCancel, false);
                progress->SetRange(0, count);
                progress->SetStatus(CommandText(kCreatingList));
                m_bProgress = true;
            } else {
                progress.reset();
            }
        }
        // Moves the bar about once per percent: 2000 points give a step of 20 and so 100 updates.
        const int step = std::max(1, count / 100);
        m_bBusy = true;
        for (int i = 0; i < count; ++i) {
            AddPointRow(i);
            if (progress && i % step == 0)
                progress->SetPos(i);
        }
        if (m_pDoc->m_stationObservations)
            FillStationColumns();
        m_bBusy = false;
        if (progress)
            progress->DestroyWindow();
        m_bProgress = false;
    }
    setUpdatesEnabled(true);
    FocusList();
    m_bRefillPending = false;
}

void CPointListDlg::ClearRows() {
    m_bBusy = true;
    // Goes from the last row up, so that a deletion does not shift the rows still to be deleted.
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
        m_list.DeleteItem(row);
    m_bBusy = false;
}

void CPointListDlg::AddPointRow(int index) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), std::to_string(index),
                                      static_cast<platform::ItemData>(index));
    WriteRow(row, index);
}

void CPointListDlg::WriteRow(int row, int index) {
    const CXYZ& p = m_pDoc->m_points[static_cast<size_t>(index)];
    // In the surveying system the model's y stands under the X heading and its x under Y: a point
    // with x = 10 and y = 20 is listed as 20.000000, 10.000000. OnChange and OnDelete swap the
    // same way, so the three must stay in step.
    const bool surveying = CurrentCoordinateSystem() != 0;
    m_list.SetItemText(row, 0, std::to_string(index));
    m_list.SetItemText(row, 1, p.name);
    // Only the value 1 means off; any other value reads as ON.
    m_list.SetItemText(row, 2, p.off == 1 ? "OFF" : "ON");
    m_list.SetItemText(row, 3, Format("%.6lf", surveying ? p.y : p.x));
    m_list.SetItemText(row, 4, Format("%.6lf", surveying ? p.x : p.y));
    m_list.SetItemText(row, 5, Format("%.6lf", p.z));
    m_list.SetItemText(row, 6, p.layer);
}

// Each record goes to the row of the first point of its name; a value shows only where the
// record marks it as measured.
void CPointListDlg::FillStationColumns() {
    // The angles are held in radians, and this is 180 / pi: an angle of pi / 2 is listed as
    // 90.0000.
    constexpr double kDegrees = 57.29577951308232;
    const std::vector<CXYZ>& points = m_pDoc->m_points;
    for (const POINT_DATA& record : m_pDoc->m_stationObservationSet.observations) {
        const auto point = std::find_if(points.begin(), points.end(),
                                        [&](const CXYZ& p) { return p.name == record.point.name; });
        if (point == points.end())
            continue;
        // The point's offset in m_points equals the item data of its row, which finds the row
        // wherever sorting has put it.
        const int row =
            m_list.FindItemByData(static_cast<platform::ItemData>(point - points.begin()));
        if (row < 0)
            continue;
        const auto put = [&](int column, int measured, double value) {
            if (measured)
                m_list.SetItemText(row, column, Format("%.4lf", value));
        };
        put(7, record.verticalAngleMeasured, record.verticalAngle * kDegrees);
        put(8, record.horizontalAngleMeasured, record.horizontalAngle * kDegrees);
        put(9, record.slopeDistanceMeasured, record.slopeDistance);
        put(10, record.heightDifferenceMeasured, record.heightDifference);
        put(11, record.horizontalDistanceMeasured, record.horizontalDistance);
        m_list.SetItemText(row, 12, record.imageFile);
    }
}

void CPointListDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    m_bShown = true;
    SetDlgItemText(kIdSystem,
                   CommandText(CurrentCoordinateSystem() == 0 ? kMathematical : kSurveying));
    // The window already counts as visible here, so the fill that FillList put off now goes
    // through.
    if (m_bRefillPending)
        FillList();
}

void CPointListDlg::FocusList() {
    if (m_list.IsValid())
        m_list.SetFocus();
}

// ---------------------------------------------------------------- selection

int CPointListDlg::PointOfRow(int row) const {
    // The signed type lets one range test cover both ends. It catches an index past the last
    // point, but not an index still in range that has come to mean another point after a removal.
    const auto index = static_cast<long long>(m_list.GetItemData(row));
    if (!m_pDoc || index < 0 || index >= static_cast<long long>(m_pDoc->m_points.size()))
        return -1;
    return static_cast<int>(index);
}

// Carries the points' selected flags to the rows and scrolls to the topmost selected one. The busy
// flag keeps SetSelected from coming back through OnItemChanged, which would redraw the views
// during the loop.
void CPointListDlg::SyncSelection() {
    if (!m_pDoc)
        return;
    m_bBusy = true;
    int first = -1;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const int index = PointOfRow(row);
        if (index < 0) {
            // Cleared before the throw, or OnItemChanged would go on ignoring the user's
            // selections. The exception means the rows no longer match m_points: the list has to
            // be filled from the current points before this call.
            m_bBusy = false;
            throw std::invalid_argument("point list row without its point");
        }
        const bool on = m_pDoc->m_points[static_cast<size_t>(index)].selected != 0;
        m_list.SetSelected(row, on);
        if (on && first < 0)
            first = row;
    }
    m_bBusy = false;
    if (first >= 0)
        m_list.EnsureVisible(first);
}

// Highlights a single row and scrolls to it. Because the busy flag is set, the points' own
// selected flags stay as they were; an index without a row changes nothing.
void CPointListDlg::SelectPointRow(int index) {
    const int row = m_list.FindItemByData(static_cast<platform::ItemData>(index));
    if (row < 0)
        return;
    m_bBusy = true;
    for (int r = 0; r < m_list.GetItemCount(); ++r)
        m_list.SetSelected(r, r == row);
    m_bBusy = false;
    m_list.EnsureVisible(row);
}

int CPointListDlg::FindPointByImageName(const std::string& imageName) const {
    // Column 12 exists only when the list was built with station observations. The rows are
    // searched from the top in their present order, so of several equal image names the uppermost
    // row wins.
    if (m_list.GetColumnCount() <= 12)
        return -1;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetItemText(row, 12) == imageName)
            return PointOfRow(row);
    return -1;
}

void CPointListDlg::OnItemChanged(int row) {
    if (m_bBusy || !m_pDoc || row < 0)
        return;
    const int index = PointOfRow(row);
    if (index < 0)
        return;
    m_pDoc->m_points[static_cast<size_t>(index)].selected = m_list.IsSelected(row) ? 1 : 0;
    m_pDoc->UpdateAllViews(nullptr);
}

void CPointListDlg::OnSelectAll(bool select) {
    if (!m_pDoc || m_list.GetItemCount() == 0)
        return;
    // The busy flag stays off here, unlike in SyncSelection, so that OnItemChanged passes the new
    // selection on to the points.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_list.SetSelected(row, select);
    FocusList();
}

int CPointListDlg::SelectedRowCount() const {
    return m_list.GetSelectedCount();
}

// ---------------------------------------------------------------- the TIN toggle

void CPointListDlg::OnListClick(int row, int column) {
    if (!m_pDoc || column != kColumnTin || row < 0 || !m_list.IsSelected(row))
        return;
    // Keeps the press from the table's own handling, which could otherwise reduce the selection to
    // the pressed row before the loop below reads it.
    m_list.SetPassClick(false);
    // The undo state is saved before the first point changes; if that fails, no flag is flipped.
    if (SelectedRowCount() == 0 || !m_pDoc->SaveUndoState(true, 3, {}))
        return;
    m_pDoc->SetModifiedFlag(true);
    for (int r = m_list.GetNextItem(-1, platform::LVNI_SELECTED); r >= 0;
         r = m_list.GetNextItem(r, platform::LVNI_SELECTED)) {
        const int index = PointOfRow(r);
        if (index < 0)
            continue;
        CXYZ& p = m_pDoc->m_points[static_cast<size_t>(index)];
        // Each point flips by its own state, not to that of the pressed row: two selected points
        // with off at 1 and 0 end with 0 and 1.
        p.off = p.off == 1 ? 0 : 1;
        WriteRow(r, index);
    }
    m_pDoc->Invalidate3DViewData();
    m_pDoc->UpdateAllViews(nullptr);
}

// ---------------------------------------------------------------- editing

void CPointListDlg::OnChange() {
    if (!m_pDoc)
        return;
    if (m_pDoc->m_stationObservations) {
        platform::ShowMessage(CommandText(kStationDataReadOnly));
        return;
    }
    const int selected = SelectedRowCount();
    if (selected == 0) {
        platform::ShowMessage(CommandText(kNoPointSelected));
        return;
    }
    if (selected > 1) {
        platform::ShowMessage(CommandText(kMultiplePointsSelected));
        return;
    }
    const int row = m_list.GetNextItem(-1, platform::LVNI_SELECTED);
    const int index = PointOfRow(row);
    if (index < 0)
        return;
    CXYZ& p = m_pDoc->m_points[static_cast<size_t>(index)];
    const bool surveying = CurrentCoordinateSystem() != 0;
    CChangePointDlg dlg(this);
    dlg.m_strCategory = CommandText(kCategory3D);
    dlg.m_strIndex = std::to_string(index);
    dlg.m_strName = p.name;
    dlg.m_dX = surveying ? p.y : p.x;
    dlg.m_dY = surveying ? p.x : p.y;
    dlg.m_dZ = p.z;
    dlg.m_bUseForTin = p.off != 1 ? 1 : 0;
    std::string name;
    // The dialog comes back after a name clash with the entries still in dlg. Nothing is written
    // to the point inside the loop, so a cancel at any round leaves it untouched.
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return;
        name = platform::Trim(dlg.m_strName);
        bool clash = false;
        // An empty or unchanged name skips the search, so a point that already shares its name can
        // still have its coordinates edited. Otherwise a name is refused only if another point of
        // the same layer has it; the same name in a different layer is accepted.
        if (!name.empty() && name != p.name)
            for (size_t i = 0; i < m_pDoc->m_points.size() && !clash; ++i)
                clash = static_cast<int>(i) != index && m_pDoc->m_points[i].name == name &&
                        m_pDoc->m_points[i].layer == p.layer;
        if (!clash)
            break;
        platform::ShowMessage(platform::FillMessage(CommandText(kSamePointInLayer), p.layer));
    }
    if (!m_pDoc->SaveUndoState(true, 3, {}))
        return;
    p.name = name;
    // a and b are the X and Y fields as shown. In the surveying system they are swapped back:
    // entering 20 and 10 stores x = 10 and y = 20.
    const double a = ListedValue(dlg.m_dX), b = ListedValue(dlg.m_dY);
    p.x = surveying ? b : a;
    p.y = surveying ? a : b;
    p.z = ListedValue(dlg.m_dZ);
    m_pDoc->SetModifiedFlag(true);
    p.off = dlg.m_bUseForTin ? 0 : 1;
    WriteRow(row, index);
    m_pDoc->Invalidate3DViewData();
    ModelHost().MarkStereoViewsDirty(true, true, true);
    m_pDoc->RefreshAllViews(nullptr, 0, nullptr);
}

void CPointListDlg::OnDelete() {
    if (!m_pDoc)
        return;
    if (m_pDoc->m_stationObservations) {
        platform::ShowMessage(CommandText(kStationDataReadOnly));
        return;
    }
    if (SelectedRowCount() == 0) {
        platform::ShowMessage(CommandText(kNoPointSelected));
        return;
    }
    int firstRow = -1, lastRow = -1;
    for (int r = m_list.GetNextItem(-1, platform::LVNI_SELECTED); r >= 0;
         r = m_list.GetNextItem(r, platform::LVNI_SELECTED)) {
        if (firstRow < 0)
            firstRow = r;
        lastRow = r;
    }
    // First and last go by row, not by index, so in a sorted list the dialog may show a falling
    // range such as "7 - 2". The range does not say that the rows between are selected too.
    const int first = PointOfRow(firstRow), last = PointOfRow(lastRow);
    if (first < 0 || last < 0)
        return;
    // A reference into m_points: it serves to fill the dialog and must not be used once points are
    // removed below.
    const CXYZ& p = m_pDoc->m_points[static_cast<size_t>(first)];
    const bool surveying = CurrentCoordinateSystem() != 0;
    CDeletePointDlg dlg(this);
    dlg.m_strCategory = CommandText(kCategory3D);
    dlg.m_strIndex = std::to_string(first);
    dlg.m_strNames = p.name;
    if (firstRow != lastRow) {
        dlg.m_strIndex += platform::Replace(" - %d", "%d", std::to_string(last));
        dlg.m_strNames += " - " + m_pDoc->m_points[static_cast<size_t>(last)].name;
    }
    dlg.m_dX = surveying ? p.y : p.x;
    dlg.m_dY = surveying ? p.x : p.y;
    dlg.m_dZ = p.z;
    if (dlg.DoModal() != platform::kIdOk || !m_pDoc->SaveUndoState(true, 2, {}))
        return;
    // The list's selection is the model's point selection.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (const int index = PointOfRow(row); index >= 0)
            m_pDoc->m_points[static_cast<size_t>(index)].selected = m_list.IsSelected(row);
    // With all rows selected there is nothing left to list, so the rows are simply cleared instead
    // of being rebuilt.
    if (SelectedRowCount() == m_list.GetItemCount()) {
        m_pDoc->m_points.clear();
        ClearRows();
    } else {
        // The remaining points keep their order but move up: removing index 2 of 0 to 4 turns the
        // old 3 and 4 into 2 and 3. FillList then gives the rows their new indexes.
        std::erase_if(m_pDoc->m_points, [](const CXYZ& q) { return q.selected != 0; });
        FillList();
    }
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->ClearSelection();
    m_pDoc->Invalidate3DViewData();
    ModelHost().MarkStereoViewsDirty(true, false, false);
    m_pDoc->RefreshAllViews(nullptr, 0, nullptr);
}

void CPointListDlg::OnChangeLayer() {
    if (!m_pDoc)
        return;
    if (SelectedRowCount() == 0) {
        platform::ShowMessage(CommandText(kNoPointSelected));
        return;
    }
    CSetDataLayerDlg dlg(this);
    dlg.SetLayers(&m_pDoc->m_layers, m_pDoc->m_currentLayer);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    const std::string target = platform::Trim(dlg.GetSelectedLayerName());
    if (target.empty())
        return;
    // Copies the rows' selection to the points first, because the loop that assigns the layer goes
    // by the points' flags and not by the rows.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (const int index = PointOfRow(row); index >= 0)
            m_pDoc->m_points[static_cast<size_t>(index)].selected = m_list.IsSelected(row);
    // Both tests come before the first layer is changed, so a name clash or a failed undo save
    // leaves the points in their old layers.
    if (m_pDoc->HasPointNameClash(target) || !m_pDoc->SaveUndoState(true, 3, {}))
        return;
    for (CXYZ& p : m_pDoc->m_points)
        if (p.selected)
            p.layer = target;
    m_pDoc->FillLayerCombo();
    FillList();
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->ClearSelection();
    m_pDoc->Invalidate3DViewData();
    ModelHost().MarkStereoViewsDirty(true, false, false);
    m_pDoc->RefreshAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- closing

void CPointListDlg::CloseList() {
    // OK and Cancel both end here, and the window is hidden rather than closed through the base
    // class. The rows are dropped without setting m_bRefillPending, so showing the window again
    // does not bring them back by itself: FillList has to be called for that.
    ShowWindow(false);
    m_bShown = false;
    setUpdatesEnabled(false);
    ClearRows();
    setUpdatesEnabled(true);
    if (m_pDoc) {
        m_pDoc->ClearSelection();
        m_pDoc->Invalidate3DViewData();
        m_pDoc->UpdateAllViews(nullptr);
    }
}

void CPointListDlg::OnOK() {
    CloseList();
}

void CPointListDlg::OnCancel() {
    CloseList();
}
