/*
 * Fills a list with one row per tie point and, after four fixed columns, one column per image or
 * model, taken from whichever source was set last. The table is built when the dialog opens, so
 * SetSource has to come before that. Afterwards the rows are only sorted and the columns resized:
 * the radio buttons and the selection decide which image or model columns are fitted and which
 * shrink to nothing. Because sorting moves the rows, a row's point is read back from its Index
 * cell.
 */
#include "dialogs/tie_point_dlgs.h"

#include <algorithm>
#include <cstdlib>

#include "app/translate.h"
#include "orientation/elements/model_adjust.h"
#include "orientation/state/orientation.h"
#include "platform/base/strings.h"
#include "platform/ui/framework_strings.h"

namespace {

constexpr platform::StringEntry kTiePointTexts[] = {
    {CTiePtListDlg::kHeaderIndex, "Index"},
};

// Room beside the widest text of a fitted column.
constexpr int kFitMargin = 12;

}  // namespace

CTiePtListDlg::CTiePtListDlg(QWidget* parent) : CTiePtListDlg(kIdd, kIdList, parent) {}

CTiePtListDlg::CTiePtListDlg(unsigned idd, int listId, QWidget* parent)
    : Dialog(idd, parent), listId_(listId) {
    // The exchange has to run first: SizeColumns decides by m_nShow, which holds the earlier
    // choice until the radio buttons are read.
    for (int id : {kIdShowAll, kIdShowSharing})
        OnClicked(id, [this] {
            UpdateData(true);
            SizeColumns();
        });
    // The selection affects the columns only while m_nShow is 1, so in the other mode nothing is
    // measured again.
    OnNotify(listId_, platform::notify::kItemChanged, [this] {
        UpdateData(true);
        if (m_nShow == 1)
            SizeColumns();
    });
    OnNotify(listId_, platform::notify::kColumnClick,
             [this](platform::NotifyInfo& info) { m_list.SortByColumn(info.sub_item); });
    OnMessage(CPointListCtrl::kMsgDoubleClick, [this](platform::WParam w, platform::LParam l) {
        OnOpenCell(static_cast<int>(w), static_cast<int>(l));
        return platform::LResult{0};
    });
}

CTiePtListDlg2::CTiePtListDlg2(QWidget* parent) : CTiePtListDlg(kIdd, kIdList, parent) {}

// Clearing the other source leaves at most one set, and FillTable picks the table by that. Only
// pointers are kept, so the source must live as long as the dialog uses it.
void CTiePtListDlg::SetSource(CTiePointHost* document, const COrientation* orientation) {
    document_ = document;
    orientation_ = orientation;
    chain_ = nullptr;
}

void CTiePtListDlg::SetSource(CTiePointHost* document, const CModelChain* chain) {
    document_ = document;
    chain_ = chain;
    orientation_ = nullptr;
}

void CTiePtListDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Control(dx, listId_, m_list);
    DDX_Radio(dx, kIdShowAll, m_nShow);
}

bool CTiePtListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    if (orientation_ || chain_)
        FillTable();
    for (int c = 0; c < m_list.GetColumnCount(); ++c)
        FitColumn(c);
    return true;
}

// Needs one of the two sources: without an orientation, chain_ is dereferenced unchecked.
void CTiePtListDlg::FillTable() {
    table_ = orientation_ ? MakeTiePointTable(*orientation_) : MakeTiePointTable(*chain_);
    const struct {
        std::string title;
        int margin;
    } fixed[] = {{platform::LoadString(kHeaderIndex, kTiePointTexts), 10},
                 {"Pt.Name", 20},
                 {"Ctrl.Pt", 20},
                 {"Tie.Pt Count", 10}};
    int col = 0;
    for (const auto& f : fixed) {
        const std::string title = platform::TranslateUiText(f.title);
        m_list.InsertColumn(col++, title, platform::LVCFMT_LEFT,
                            m_list.GetStringWidth(title) + f.margin);
    }
    for (const std::string& name : table_.columns)
        m_list.InsertColumn(col++, name, platform::LVCFMT_LEFT, m_list.GetStringWidth(name) + 40);
    m_list.InsertColumn(col, "", platform::LVCFMT_LEFT, m_list.GetStringWidth(""));
    // Index and count sort as numbers, the other texts as text; the last column not at all.
    std::vector<int> kinds = {1, 0, 0, 1};
    // With 3 images the kinds become {1, 0, 0, 1, 0, 0, 0} for columns 0 to 6; the empty column 7
    // gets no entry.
    kinds.resize(4 + table_.columns.size(), 0);
    m_list.SetSortKinds(kinds);

    for (size_t r = 0; r < table_.rows.size(); ++r) {
        const std::vector<std::string> cells = table_.Cells(static_cast<int>(r));
        const int row =
            m_list.InsertItem(static_cast<int>(r), cells[0], static_cast<platform::ItemData>(r));
        for (size_t c = 1; c < cells.size(); ++c)
            m_list.SetItemText(row, static_cast<int>(c), cells[c]);
    }
}

void CTiePtListDlg::FitColumn(int column) {
    int width = m_list.GetStringWidth(m_list.GetColumnText(column));
    for (int r = 0; r < m_list.GetItemCount(); ++r)
        width = std::max(width, m_list.GetStringWidth(m_list.GetItemText(r, column)));
    m_list.SetColumnWidth(column, width + kFitMargin);
}

// The whole text must be a number: "12" gives 12, while "12a", "-3" and an empty cell give -1.
int CTiePtListDlg::RowPoint(int row) const {
    const std::string index = m_list.GetItemText(row, 0);
    if (index.empty())
        return -1;
    char* end = nullptr;
    const long point = std::strtol(index.c_str(), &end, 10);
    return end && *end == '\0' && point >= 0 ? static_cast<int>(point) : -1;
}

void CTiePtListDlg::SizeColumns() {
    if (!m_list.IsValid())
        return;
    const int columns = static_cast<int>(table_.columns.size());
    // A fitted width is at least kFitMargin, so this also brings back columns hidden earlier.
    if (m_nShow != 1) {
        for (int c = 0; c < m_list.GetColumnCount(); ++c)
            FitColumn(c);
        return;
    }
    for (int c = 0; c < 4 && c < m_list.GetColumnCount(); ++c)
        FitColumn(c);
    std::vector<int> points;
    for (int r = m_list.GetNextItem(-1, platform::LVNI_SELECTED); r >= 0;
         r = m_list.GetNextItem(r, platform::LVNI_SELECTED))
        points.push_back(RowPoint(r));
    const std::vector<char> shown = table_.SharedColumns(points);
    // Width 0 hides a column without removing it, so image k stays at column 4 + k.
    for (int k = 0; k < columns; ++k) {
        if (shown[static_cast<size_t>(k)])
            FitColumn(4 + k);
        else
            m_list.SetColumnWidth(4 + k, 0);
    }
}

// Works for the image list only; with a model chain orientation_ is null and the double click does
// nothing.
void CTiePtListDlg::OnOpenCell(int row, int column) {
    if (!document_ || !orientation_ || row < 0 || row >= m_list.GetItemCount())
        return;
    const int point = RowPoint(row);
    // Column 6 is image 2; the fixed columns 0 to 3 come out negative.
    const int image = column - 4;
    CImage record;
    CXYZ p;
    if (!orientation_->GetImage(image, record) || !orientation_->GetPoint(point, p) ||
        orientation_->GetObservation(point, image) < 0)
        return;
    document_->OpenImageAtPoint(record, p.name);
}
