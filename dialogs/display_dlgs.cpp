/*
 * Runs the dialogs for what the views display: items and layers, preview limits, stereo order,
 * colours, point marks and point sizes. Each keeps its values in members that DoDataExchange moves
 * to and from the controls, and OnInitDialog prepares lists, ranges and dependent boxes. Handlers
 * that depend on a box or slider call UpdateData(true) first, so that the members match what the
 * user just did. Layer states and colours change in the dialog's own arrays as the user clicks,
 * while the stereo setting goes straight to its target and the views are redrawn.
 */
#include "dialogs/display_dlgs.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr unsigned kIdsLayerName = 17284, kIdsDisplay = 17285;
constexpr unsigned kIdsColorItem = 17312, kIdsColorColumn = 17313;
// Entry i names colour i of m_arColor, so the order here must follow that of the array.
constexpr unsigned kIdsColorNames[CSetColorPage::kColorCount] = {17306, 17307, 17308, 17309, 17310,
                                                                 17496, 17321, 17322, 17326, 17507};
constexpr unsigned kMsgSelectItem = 10300;  // "Please select item to change and retry ..."
constexpr int kColumnMargin = 15;

// The width comes from the title alone; cells with longer text need the column widened afterwards,
// as the colour page does.
int InsertTitledColumn(platform::ListCtrl& list, int col, const std::string& title) {
    return list.InsertColumn(col, title, platform::LVCFMT_LEFT,
                             list.GetStringWidth(title) + kColumnMargin);
}

}  // namespace

// ---- 3D views: displayed items and layers ----

CSetDisp3DViewDlg::CSetDisp3DViewDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdPoint, [this] { OnPoint(); });
    OnMessage(CPointListCtrl::kMsgClick, [this](platform::WParam row, platform::LParam col) {
        OnListClick(int(row), int(col));
        return platform::LResult(0);
    });
}

bool CSetDisp3DViewDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.Attach(GetDlgItem(kIdLayerList));
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    m_list.DeleteAllItems();
    // The remaining columns move down after each deletion, so column 0 is removed until none is
    // left.
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    InsertTitledColumn(m_list, 0, platform::LoadTranslatedString(kIdsLayerName));
    InsertTitledColumn(m_list, 1, platform::LoadTranslatedString(kIdsDisplay));
    for (size_t i = 0; i < m_arLayer.size(); ++i) {
        // The item data holds the layer's index in m_arLayer; WriteLayerRow and OnListClick find
        // the layer through it, not through the row number.
        const int row = m_list.InsertItem(int(i), m_arLayer[i].name, platform::ItemData(i));
        WriteLayerRow(row);
    }
    // The stereo view shows only points, names, polylines and TINs; only the OpenGL view
    // drapes textures.
    const bool stereo = m_nViewKind == kStereo;
    EnableDlgItem(kIdTexture, m_nViewKind == kOpenGL);
    for (int id : {kIdOrtho, kIdElevation, kIdAxes, kIdGrid, kIdCameras, kIdPanorama})
        EnableDlgItem(id, !stereo);
    EnableDlgItem(kIdPointName, m_bPoint != 0);
    return true;
}

void CSetDisp3DViewDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdPointName, m_bPointName);
    DDX_Check(dx, kIdPoint, m_bPoint);
    DDX_Check(dx, kIdPolyline, m_bPolyline);
    DDX_Check(dx, kIdTin, m_bTin);
    DDX_Check(dx, kIdTexture, m_bTexture);
    DDX_Check(dx, kIdOrtho, m_bOrtho);
    DDX_Check(dx, kIdElevation, m_bElevation);
    DDX_Check(dx, kIdAxes, m_bAxes);
    DDX_Check(dx, kIdGrid, m_bGrid);
    DDX_Check(dx, kIdCameras, m_bCameras);
    DDX_Check(dx, kIdPanorama, m_bPanorama);
}

void CSetDisp3DViewDlg::OnPoint() {
    // Brings the new state of the box into m_bPoint before the point name box is enabled or
    // disabled by it.
    UpdateData(true);
    EnableDlgItem(kIdPointName, m_bPoint != 0);
}

void CSetDisp3DViewDlg::WriteLayerRow(int row) {
    const auto index = size_t(m_list.GetItemData(row));
    // An index outside m_arLayer leaves the row's text as it was.
    if (index >= m_arLayer.size())
        return;
    m_list.SetItemText(row, kDisplayColumn, m_arLayer[index].on ? "ON" : "OFF");
}

// A click in the display column of a selected row flips every selected layer by its own state: a
// selection of ON and OFF becomes OFF and ON, not one common value.
void CSetDisp3DViewDlg::OnListClick(int row, int column) {
    if (column != kDisplayColumn || row < 0 || !m_list.IsSelected(row))
        return;
    m_list.SetPassClick(false);  // the selection stays as it is
    // The search starts after the row it is given, so -1 includes row 0, and a negative result
    // ends the loop.
    for (int r = m_list.GetNextItem(-1, platform::LVNI_SELECTED); r >= 0;
         r = m_list.GetNextItem(r, platform::LVNI_SELECTED)) {
        const auto index = size_t(m_list.GetItemData(r));
        if (index >= m_arLayer.size())
            continue;
        m_arLayer[index].on = m_arLayer[index].on ? 0 : 1;
        WriteLayerRow(r);
    }
}

// ---- image view: displayed items ----

CSetDispImageviewDlg::CSetDispImageviewDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdFiducial, [this] { OnItemCheck(); });
    OnClicked(kIdImageCoordinates, [this] { OnItemCheck(); });
}

bool CSetDispImageviewDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Point names belong to either kind of mark, so one of the two is enough to offer them.
    // OnItemCheck repeats this test after each click.
    EnableDlgItem(kIdPointName, m_bFiducial || m_bImageCoordinates);
    return true;
}

void CSetDispImageviewDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdFiducial, m_bFiducial);
    DDX_Check(dx, kIdImageCoordinates, m_bImageCoordinates);
    DDX_Check(dx, kIdPointName, m_bPointName);
}

void CSetDispImageviewDlg::OnItemCheck() {
    UpdateData(true);
    EnableDlgItem(kIdPointName, m_bFiducial || m_bImageCoordinates);
}

// ---- preview limits ----

CSetDispLargeDataDlg::CSetDispLargeDataDlg(QWidget* parent) : Dialog(kIdd, parent) {
    for (int id : {kIdPointSlider, kIdTriangleSlider})
        OnNotify(id, platform::notify::kScroll, [this] { OnSliderMoved(); });
}

// Turns a limit into its slider position. A value that is not exactly in kLimits gets the middle
// one: in a table of seven, index 3.
int CSetDispLargeDataDlg::IndexOf(int limit) {
    const auto it = std::find(kLimits.begin(), kLimits.end(), limit);
    return it == kLimits.end() ? int(kLimits.size()) / 2 : int(it - kLimits.begin());
}

bool CSetDispLargeDataDlg::OnInitDialog() {
    // Set before the base initialisation, so that a position transferred there meets a slider that
    // already spans the whole table.
    for (int id : {kIdPointSlider, kIdTriangleSlider})
        platform::SliderCtrl(GetDlgItem(id)).SetRange(0, int(kLimits.size()) - 1);
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    ShowLimits();
    return true;
}

void CSetDispLargeDataDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Slider(dx, kIdPointSlider, m_nPointIndex);
    DDX_Slider(dx, kIdTriangleSlider, m_nTriangleIndex);
    // The indexes are positions in kLimits, so whatever the sliders return is held between 0 and
    // the last entry.
    if (dx.save()) {
        const int last = int(kLimits.size()) - 1;
        m_nPointIndex = std::clamp(m_nPointIndex, 0, last);
        m_nTriangleIndex = std::clamp(m_nTriangleIndex, 0, last);
    }
}

void CSetDispLargeDataDlg::OnSliderMoved() {
    // The members must take the new positions first, or ShowLimits would print the limits from
    // before the move.
    UpdateData(true);
    ShowLimits();
}

void CSetDispLargeDataDlg::ShowLimits() {
    SetDlgItemText(kIdPointText, std::to_string(GetPointLimit()));
    SetDlgItemText(kIdTriangleText, std::to_string(GetTriangleLimit()));
}

// ---- stereoscopic display ----

CSet3DDispDlg::CSet3DDispDlg(Target& target, QWidget* parent)
    : Dialog(kIdd, parent), m_settings(target) {
    OnClicked(kIdReverse, [this] { OnReverse(); });
}

bool CSet3DDispDlg::OnInitDialog() {
    // Read from the target before the base initialisation, so that a transfer made there shows the
    // current state. Any nonzero value counts as reversed.
    m_bReverse = m_settings.DisplayOddEven() != 0 ? 1 : 0;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSet3DDispDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdReverse, m_bReverse);
}

// Takes effect with the click and does not wait for OK. Without a document the setting still
// changes, but no view is redrawn.
void CSet3DDispDlg::OnReverse() {
    UpdateData(true);
    m_settings.SetDisplayOddEven(m_bReverse ? 1 : 0);
    if (m_pDoc)
        m_pDoc->UpdateAllViews();
}

// ---- colour page ----

CSetColorPage::CSetColorPage() : PropertyPage(kIdd) {
    OnClicked(kIdChange, [this] { OnChangeColor(); });
    OnNotify(kIdList, platform::notify::kDblClk, [this] { OnChangeColor(); });
}

// Copies at most kColorCount colours and returns how many. A smaller count leaves the remaining
// colours as they were, and a negative one copies nothing; the caller's array must hold the number
// copied.
int CSetColorPage::SetColors(const std::uint32_t* colors, int count) {
    const int n = std::clamp(count, 0, kColorCount);
    std::copy(colors, colors + n, m_arColor.begin());
    return n;
}

int CSetColorPage::GetColors(std::uint32_t* colors, int count) const {
    // The same limit as in SetColors, so a larger buffer is filled only up to the returned number.
    const int n = std::clamp(count, 0, kColorCount);
    std::copy(m_arColor.begin(), m_arColor.begin() + n, colors);
    return n;
}

bool CSetColorPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.Attach(GetDlgItem(kIdList));
    m_list.SetColorColumn(1);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT);
    m_list.DeleteAllItems();
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    InsertTitledColumn(m_list, 0, platform::LoadTranslatedString(kIdsColorItem));
    InsertTitledColumn(m_list, 1, platform::LoadTranslatedString(kIdsColorColumn));
    // Row i shows colour i, and OnChangeColor uses the row as the array index, so the rows must
    // stay in this order. The item data is the colour itself, not an index as in the layer list.
    for (int i = 0; i < kColorCount; ++i)
        m_list.InsertItem(
            i, platform::FillMessage("%s", {platform::LoadTranslatedString(kIdsColorNames[i])}),
            platform::ItemData(m_arColor[size_t(i)]));
    // The column also fits its widest name, whatever the blanks of its heading give.
    int names = m_list.GetColumnWidth(0);
    // The width only grows from what the heading gave: with a heading column of 60 and a widest
    // name of 80, the column becomes 95.
    for (int i = 0; i < kColorCount; ++i)
        names = std::max(names, m_list.GetStringWidth(m_list.GetItemText(i, 0)) + kColumnMargin);
    m_list.SetColumnWidth(0, names);
    return true;
}

void CSetColorPage::OnChangeColor() {
    // Takes the first selected row, whether the button or a double click led here.
    const int row = m_list.GetNextItem(-1, platform::LVNI_SELECTED);
    if (row < 0 || row >= kColorCount) {
        platform::ShowMessage(platform::LoadTranslatedString(kMsgSelectItem));
        return;
    }
    platform::ColorDialog dialog(m_arColor[size_t(row)]);
    if (dialog.DoModal() != platform::kIdOk)
        return;
    // The colour is held twice, in the array that GetColors returns and in the row's item data;
    // both must change together.
    m_arColor[size_t(row)] = dialog.GetColor();
    m_list.SetItemData(row, platform::ItemData(dialog.GetColor()));
    // The swatch is painted over the list's rows: the whole list is drawn again.
    m_list.Invalidate();
}

// ---- point marks ----

bool CPointMarkSetDialog2::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CPointMarkSetDialog2::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdCircle, m_bCircle);
    DDX_Text(dx, kIdSize, m_nSize);
    // The check is given no control id, so it stays directly after the exchange of the size it
    // belongs to.
    DDV_MinMaxInt(dx, m_nSize, kMinSize, kMaxSize);
}

// ---- point sizes of point clouds ----

bool CPtSizeDlg::OnInitDialog() {
    // A stored size out of the lists' range shows its default instead.
    const auto sized = [](int size, int fallback) {
        return size >= kMinSize && size <= kMaxSize ? size : fallback;
    };
    // Corrected before the transfer, which turns a size into a list index: a stored 0 would give
    // index -1, which is no entry.
    m_nSize = sized(m_nSize, kDefaultSize);
    m_nPreviewSize = sized(m_nPreviewSize, kDefaultPreviewSize);
    m_nSelectedSize = sized(m_nSelectedSize, kDefaultSelectedSize);
    for (int id : {kIdSize, kIdPreviewSize, kIdSelectedSize}) {
        platform::ComboBox list(GetDlgItem(id));
        list.ResetContent();
        // Added in ascending order without gaps, because DoDataExchange relies on the position. A
        // list that sorts its text would put "10" before "2" and break this.
        for (int size = kMinSize; size <= kMaxSize; ++size)
            list.AddString(std::to_string(size));
    }
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CPtSizeDlg::DoDataExchange(platform::DataExchange& dx) {
    // The lists hold the sizes from 1 up, so a size is its index + 1.
    for (auto [id, size] :
         {std::pair{kIdSize, &m_nSize}, std::pair{kIdPreviewSize, &m_nPreviewSize},
          std::pair{kIdSelectedSize, &m_nSelectedSize}}) {
        // Serves both directions: size 3 selects index 2, and a chosen index 2 is stored as size
        // 3.
        int index = *size - kMinSize;
        DDX_CBIndex(dx, id, index);
        *size = index + kMinSize;
    }
}
