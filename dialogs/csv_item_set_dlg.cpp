/*
 * Lets the user say what each column of a text file holds, with a live preview, for import and
 * export. The list shows the column kinds at the top and sample rows below; a drop-down laid over
 * a cell of the first row changes that column's kind. Changes of delimiter, count or kind lead to
 * RefreshPreview, which rebuilds the rows from m_arItemKind and from the file or the sample
 * records. Kinds picked in the list must therefore be read back before a rebuild. OK reads them
 * once more, checks them and saves the settings.
 */
#include "dialogs/csv_item_set_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

#include <fstream>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace {

// String-table numbers of the dialog's texts.
constexpr unsigned kIdsCancel = 17390, kIdsHeaderLines = 17391, kIdsDelimiter = 17392,
                   kIdsSavePattern = 17393, kIdsImport = 17394, kIdsSpace = 17395,
                   kIdsComma = 17396, kIdsTab = 17397, kIdsExport = 17399, kIdsCsvExport = 17400,
                   kIdsItemCount = 17401, kIdsTextExport = 17493, kIdsCsvImport = 17494,
                   kIdsTextImport = 17495, kIdsMathematical = 19008, kIdsSurveying = 19009;
constexpr int kColumnWidth = 75;

// The kinds R, G and B of the 3D export, whose sample fields hold the point's own colour and
// the texture's.
bool IsColourKind(int code) {
    return code >= 6 && code <= 8;
}

}  // namespace

// Routes the list's and the drop-down's window input to the list's handlers.
class CsvListInput : public QObject {
public:
    explicit CsvListInput(CListCtrlForCSVItemSet& list) : list_(list) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        // The list's filter is installed before the drop-down is created, so events can arrive
        // while there is none.
        QComboBox* combo = list_.m_pItemCombo ? list_.m_pItemCombo->combo() : nullptr;
        if (combo && watched == combo) {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(e)->key();
                // A true result consumes the key, so the drop-down does not also change its own
                // selection. At the first or last column OnArrowKey returns false and the
                // drop-down gets the key.
                if (key == Qt::Key_Left || key == Qt::Key_Right)
                    return list_.OnArrowKey(key == Qt::Key_Right);
            } else if (e->type() == QEvent::FocusOut) {
                // The drop-down's own pop-up takes the focus while it is open.
                if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                    QWidget* next = QApplication::focusWidget();
                    // Focus moving to the list itself keeps the drop-down; focus going to another
                    // control, or to none, hides it.
                    if (!next || platform::ControlId(next) != platform::ControlId(list_.widget()))
                        list_.HideItemCombo();
                }
            }
            return false;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            // The filter sits on the table's viewport, so the position is already in the
            // coordinates that indexAt expects.
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            return list_.OnLButtonDown(p.x(), p.y());
        }
        // The wheel event is passed on after hiding, so the list still scrolls.
        if (e->type() == QEvent::Wheel)
            list_.HideItemCombo();
        return false;
    }

private:
    CListCtrlForCSVItemSet& list_;
};

CListCtrlForCSVItemSet::CListCtrlForCSVItemSet() = default;

CListCtrlForCSVItemSet::~CListCtrlForCSVItemSet() {
    if (m_pItemCombo && m_pItemCombo->widget())
        delete m_pItemCombo->widget();
}

void CListCtrlForCSVItemSet::Attach(QWidget* w) {
    // A data exchange can attach the same widget again, as when OnTextureColor calls UpdateData;
    // without this test the connections below would be made twice.
    if (w == widget())
        return;
    ListCtrl::Attach(w);
    QTableWidget* t = table();
    if (!t)
        return;
    input_ = std::make_unique<CsvListInput>(*this);
    t->viewport()->installEventFilter(input_.get());
    // Scrolling and resizing columns move the cells away from under the drop-down.
    auto hide = [this] { HideItemCombo(); };
    QObject::connect(t->horizontalScrollBar(), &QScrollBar::valueChanged, t, hide);
    QObject::connect(t->verticalScrollBar(), &QScrollBar::valueChanged, t, hide);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionResized, t, hide);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, t, hide);
}

// Builds the drop-down anew, deleting an earlier one. Attach must have run, since the table is the
// parent and input_ the event filter, and m_nVocabulary must be set, since it picks the labels.
bool CListCtrlForCSVItemSet::CreateItemCombo() {
    QTableWidget* t = table();
    if (!t)
        return false;
    if (m_pItemCombo && m_pItemCombo->widget())
        delete m_pItemCombo->widget();
    m_pItemCombo = std::make_unique<CComboBoxForCSVItemSet>();
    auto* box = new QComboBox(t);
    platform::SetControlId(box, kIdItemCombo);
    box->setGeometry(0, 0, 100, 100);
    box->hide();
    QFont font = t->font();
    // One unit smaller than the list's font, in whichever unit that font is set: 12 pixels become
    // 11. In Qt a font sized in points reports a pixel size of -1.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() - 1);
    else if (font.pointSizeF() > 1)
        font.setPointSizeF(font.pointSizeF() - 1);
    box->setFont(font);
    m_pItemCombo->Attach(box);
    for (const std::string& label : CsvKindLabels(m_nVocabulary))
        m_pItemCombo->AddString(label);
    CComboBoxForCSVItemSet* item = m_pItemCombo.get();
    // The box is the connection's context, so the connection ends with the box. That matters
    // because `item` is a raw pointer to the wrapper, which is replaced only after its box is
    // deleted. The activated signal follows the user's choice, not the SetCurSel call in
    // BeginEdit.
    QObject::connect(box, &QComboBox::activated, box, [this, item](int index) {
        item->m_strSelected = item->GetLBText(index);
        OnItemSelected();
    });
    box->installEventFilter(input_.get());
    return true;
}

bool CListCtrlForCSVItemSet::BeginEdit(int row, int column) {
    // Only row 0 can be edited; the rows below it are not offered a drop-down.
    if (!m_pItemCombo || !m_pItemCombo->widget() || GetItemCount() == 0 || row != 0)
        return false;
    platform::Rect r;
    if (!GetSubItemRect(row, column, r))
        return false;
    QWidget* box = m_pItemCombo->widget();
    box->hide();
    // Placed over the cell; the drop-down opens below it by itself.
    box->setGeometry(r.left, r.top, r.right - r.left, std::max(r.bottom - r.top, 20));
    const std::string text = GetItemText(row, column);
    // An empty cell opens with nothing selected instead of showing the previous cell's kind.
    m_pItemCombo->SetCurSel(text.empty() ? -1 : m_pItemCombo->FindStringExact(-1, text));
    box->show();
    box->setFocus(Qt::OtherFocusReason);
    // OnArrowKey and OnItemSelected work from this stored cell, not from the list's selection.
    m_pItemCombo->m_nRow = row;
    m_pItemCombo->m_nColumn = column;
    return true;
}

void CListCtrlForCSVItemSet::HideItemCombo() {
    if (m_pItemCombo && m_pItemCombo->widget())
        m_pItemCombo->widget()->hide();
}

bool CListCtrlForCSVItemSet::IsEditing() const {
    return m_pItemCombo && m_pItemCombo->widget() && m_pItemCombo->widget()->isVisible();
}

bool CListCtrlForCSVItemSet::OnLButtonDown(int x, int y) {
    // Comes first, so a click on a sample row or outside the cells also closes an open drop-down.
    HideItemCombo();
    QTableWidget* t = table();
    if (!t)
        return false;
    const QModelIndex cell = t->indexAt(QPoint(x, y));
    return cell.isValid() && BeginEdit(cell.row(), cell.column());
}

bool CListCtrlForCSVItemSet::OnArrowKey(bool right) {
    if (!IsEditing())
        return false;
    const int column = m_pItemCombo->m_nColumn + (right ? 1 : -1);
    // No wrap-around: with 5 columns, Right in column 4 would give 5 and is turned down.
    if (column < 0 || column >= GetColumnCount())
        return false;
    return BeginEdit(0, column);
}

void CListCtrlForCSVItemSet::OnItemSelected() {
    if (GetItemCount() == 0 || !m_pItemCombo || m_pItemCombo->m_nRow != 0 ||
        m_pItemCombo->m_nColumn < 0)
        return;
    const int column = m_pItemCombo->m_nColumn;
    SetItemText(0, column, m_pItemCombo->m_strSelected);
    // The cell is written before the callback, because the dialog reads the kinds back from the
    // list's cells.
    if (onKindChanged)
        onKindChanged(column);
}

CCSVItemSetDlg::CCSVItemSetDlg(CSettingProfile profile, QWidget* parent)
    : Dialog(kIdd, parent), profile_(profile) {
    OnNotify(kIdItemCount, platform::notify::kSelChange, [this] { OnSelchangeItemCount(); });
    OnClicked(kIdSpace, [this] { OnSpace(); });
    OnClicked(kIdComma, [this] { OnComma(); });
    OnClicked(kIdTab, [this] { OnTab(); });
    OnClicked(kIdConsecutive, [this] { OnConsecutive(); });
    OnClicked(kIdTextureColor, [this] { OnTextureColor(); });
    // The list knows nothing of the dialog; this callback is how a chosen kind reaches it.
    m_listCtrl.onKindChanged = [this](int column) { OnItemKindChanged(column); };
}

void CCSVItemSetDlg::OnSpace() {
    OnDelimiterBox(kIdSpace, m_bDelimSpace);
}

void CCSVItemSetDlg::OnComma() {
    OnDelimiterBox(kIdComma, m_bDelimComma);
}

void CCSVItemSetDlg::OnTab() {
    OnDelimiterBox(kIdTab, m_bDelimTab);
}

void CCSVItemSetDlg::OnConsecutive() {
    OnDelimiterBox(kIdConsecutive, m_bConsecutive);
}

void CCSVItemSetDlg::OnTextureColor() {
    // Fetches the box into m_bTextureColor, which SampleText uses to choose the half of a colour
    // field to show.
    UpdateData(true);
    RefreshPreview();
}

void CCSVItemSetDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Control(dx, kIdList, m_listCtrl);
    DDX_Control(dx, kIdItemCount, countCombo_);
    DDX_Control(dx, kIdSpace, spaceBox_);
    DDX_Control(dx, kIdComma, commaBox_);
    DDX_Control(dx, kIdTab, tabBox_);
    DDX_Control(dx, kIdConsecutive, consecutiveBox_);
    DDX_Radio(dx, kIdExportComma, m_nExportDelimiter);
    DDX_Check(dx, kIdTextureColor, m_bTextureColor);
}

bool CCSVItemSetDlg::OnInitDialog() {
    // The base class comes first: its exchange attaches the list, combo and box members used
    // below.
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_arKindLabel = CsvKindLabels(m_nSettingKind);
    SetDlgItemText(kIdCountLabel, platform::LoadTranslatedString(kIdsHeaderLines));
    SetDlgItemText(kIdDelimiterLabel, platform::LoadTranslatedString(kIdsDelimiter));
    SetDlgItemText(kIdSavePattern, platform::LoadTranslatedString(kIdsSavePattern));
    SetDlgItemText(platform::kIdOk, platform::LoadTranslatedString(kIdsImport));
    SetDlgItemText(platform::kIdCancel, platform::LoadTranslatedString(kIdsCancel));
    SetDlgItemText(kIdSpace, platform::LoadTranslatedString(kIdsSpace));
    SetDlgItemText(kIdComma, platform::LoadTranslatedString(kIdsComma));
    SetDlgItemText(kIdTab, platform::LoadTranslatedString(kIdsTab));
    EnableDlgItem(kIdSavePattern, false);
    SetDlgItemText(kIdFileName, m_strFileName);

    // Items are added in counting order from 0, so an item's index equals its number and SetCurSel
    // below can take the count directly.
    for (int i = 0; i <= kMaxCount; ++i)
        countCombo_.AddString(std::to_string(i));
    // Loaded before the controls are set, which then show the stored values. The comma-only branch
    // further down overrides the stored delimiters.
    LoadSettings(profile_);
    countCombo_.SetCurSel(IsExport() ? m_nColumnNum : m_nHeaderLines);

    consecutiveBox_.SetCheck(m_bConsecutive == 1 ? 1 : 0);
    consecutiveBox_.EnableWindow(false);
    ShowDlgItem(kIdTextureColor, m_nSettingKind == kCsv3DExport);
    commaBox_.SetCheck(m_bDelimComma == 1 ? 1 : 0);
    spaceBox_.SetCheck(m_bDelimSpace == 1 ? 1 : 0);
    tabBox_.SetCheck(m_bDelimTab == 1 ? 1 : 0);

    if (!IsExport()) {
        if (m_bCommaOnly) {
            setWindowTitle(QString::fromStdString(platform::LoadTranslatedString(kIdsCsvImport)));
            // Boxes and members are both forced to comma: the preview reads the boxes, while the
            // members hold the dialog's settings.
            commaBox_.SetCheck(1);
            spaceBox_.SetCheck(0);
            tabBox_.SetCheck(0);
            spaceBox_.EnableWindow(false);
            tabBox_.EnableWindow(false);
            m_bDelimComma = 1;
            m_bDelimSpace = 0;
            m_bDelimTab = 0;
        } else {
            setWindowTitle(QString::fromStdString(platform::LoadTranslatedString(kIdsTextImport)));
        }
        for (int id : {kIdExportComma, kIdExportSpace, kIdExportTab})
            ShowDlgItem(id, false);
    } else {
        // Export reuses the controls labelled for import: the count now means columns instead of
        // header lines, and OK gets its own text.
        SetDlgItemText(kIdCountLabel, platform::LoadTranslatedString(kIdsItemCount));
        SetDlgItemText(platform::kIdOk, platform::LoadTranslatedString(kIdsExport));
        SetDlgItemText(platform::kIdCancel, platform::LoadTranslatedString(kIdsCancel));
        if (m_bCommaOnly) {
            setWindowTitle(QString::fromStdString(platform::LoadTranslatedString(kIdsCsvExport)));
            // The export delimiter is set anew at each opening: comma when only commas are
            // allowed, otherwise space. The member and the radio button are changed together to
            // stay in step.
            m_nExportDelimiter = 0;
            CheckRadioButton(kIdExportComma, kIdExportTab, kIdExportComma);
            EnableDlgItem(kIdExportSpace, false);
            EnableDlgItem(kIdExportTab, false);
        } else {
            setWindowTitle(QString::fromStdString(platform::LoadTranslatedString(kIdsTextExport)));
            m_nExportDelimiter = 1;
            CheckRadioButton(kIdExportComma, kIdExportTab, kIdExportSpace);
        }
        for (int id : {kIdSpace, kIdComma, kIdTab})
            ShowDlgItem(id, false);
        for (int id : {kIdExportComma, kIdExportSpace, kIdExportTab})
            ShowDlgItem(id, true);
    }

    // Must precede CreateItemCombo, which fills the drop-down from this vocabulary.
    m_listCtrl.m_nVocabulary = m_nSettingKind;
    m_listCtrl.CreateItemCombo();
    m_listCtrl.SetExtendedStyle(platform::LVS_EX_FULLROWSELECT | platform::LVS_EX_GRIDLINES);
    // Needs the settings and the boxes in their final state, since the delimiters are read from
    // the boxes.
    RefreshPreview();
    SetDlgItemText(kIdCoordinateSystem,
                   platform::LoadTranslatedString(
                       CurrentCoordinateSystem() != 0 ? kIdsSurveying : kIdsMathematical));
    return true;
}

// Collects the delimiters from the boxes themselves and returns how many are ticked, 0 to 3. With
// none ticked the list is empty.
int CCSVItemSetDlg::BuildDelimiterList() {
    m_arDelimiter.clear();
    if (spaceBox_.GetCheck() == 1)
        m_arDelimiter.emplace_back(" ");
    if (commaBox_.GetCheck() == 1)
        m_arDelimiter.emplace_back(",");
    if (tabBox_.GetCheck() == 1)
        m_arDelimiter.emplace_back("\t");
    return static_cast<int>(m_arDelimiter.size());
}

void CCSVItemSetDlg::ReadItemKindsFromList() {
    std::vector<std::string> labels;
    if (m_listCtrl.GetItemCount() > 0)
        for (int i = 0; i < m_nColumnNum && i < m_listCtrl.GetColumnCount(); ++i)
            labels.push_back(m_listCtrl.GetItemText(0, i));
    ReadItemKindsFromLabels(labels);
}

std::string CCSVItemSetDlg::SampleText(const std::vector<std::string>& fields, int column) const {
    // Import shows the fields in file order; a line with fewer fields than columns gives empty
    // cells.
    if (!IsExport())
        return column < static_cast<int>(fields.size()) ? fields[column] : std::string();
    if (column >= static_cast<int>(m_arItemKind.size()))
        return {};
    // In export the column's kind is the index into the record: with kind 2 in column 0, the first
    // column shows fields[2].
    const int code = m_arItemKind[column];
    if (code < 0 || code >= static_cast<int>(fields.size()))
        return {};
    if (m_nSettingKind != kCsv3DExport || !IsColourKind(code))
        return fields[code];
    // "own texture": the point's colour value, or the texture's.
    const std::string& both = fields[code];
    // The two values are split at the first blank: "120 200" shows 120, or 200 when the texture
    // colour is chosen. A lone "120" has no texture value, so that choice shows an empty cell.
    const size_t blank = both.find(' ');
    if (blank == std::string::npos)
        return m_bTextureColor ? std::string() : both;
    return m_bTextureColor ? both.substr(blank + 1) : both.substr(0, blank);
}

void CCSVItemSetDlg::RefreshPreview() {
    // The cell under the drop-down may move or vanish in the rebuild.
    m_listCtrl.HideItemCombo();
    std::ifstream file;
    if (!IsExport()) {
        if (m_strFileName.empty())
            return;
        file.open(m_strFileName, std::ios::binary);
        if (!file)
            return;
        std::string line;
        int lines = 0;
        // Tries to read one line more than the header: with 2 header lines the loop ends at lines
        // = 3 if a data line exists. A file of 2 lines ends at 2, and the old preview stays.
        while (lines <= m_nHeaderLines && std::getline(file, line))
            ++lines;
        if (lines <= m_nHeaderLines)
            return;  // no line after the header lines
        // Reading to the end may have set the fail state, in which seekg would do nothing;
        // clearing has to come first.
        file.clear();
        file.seekg(0);
    }
    auto skipHeader = [&] {
        std::string line;
        for (int i = 0; i < m_nHeaderLines && std::getline(file, line); ++i) {
        }
    };
    auto nextLine = [&](std::string& line) {
        if (!std::getline(file, line))
            return false;
        // The file is opened in binary mode, so a CR LF ending leaves the CR on the line, where it
        // would become part of the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    // Has to precede SplitLine, both for counting the columns and for filling the rows.
    BuildDelimiterList();

    int n = m_nColumnNum;
    if (!IsExport()) {
        skipHeader();
        std::string line;
        // In import the first data line fixes the number of columns; if that line is empty there
        // are none. In export the user's count stands.
        n = 0;
        if (nextLine(line) && !line.empty()) {
            std::vector<std::string> fields;
            SplitLine(line, m_arDelimiter, fields);
            n = static_cast<int>(fields.size());
        }
        m_nColumnNum = n;
        // Counting consumed the first data line, so the file is rewound and the header skipped
        // again to show that line in the preview.
        file.clear();
        file.seekg(0);
        skipHeader();
    }

    // Columns are rebuilt only when their number changes, which leaves widths the user has dragged
    // alone otherwise. Deleting from the last to the first keeps the remaining indexes valid.
    if (n != m_listCtrl.GetColumnCount()) {
        for (int c = m_listCtrl.GetColumnCount() - 1; c >= 0; --c)
            if (!m_listCtrl.DeleteColumn(c))
                return;
        for (int c = 0; c < n; ++c) {
            char title[16];
            std::snprintf(title, sizeof title, "%02d", c + 1);
            m_listCtrl.InsertColumn(c, title, platform::LVCFMT_LEFT, kColumnWidth);
        }
    }
    if (!m_listCtrl.DeleteAllItems())
        return;

    const std::vector<std::string>& labels = CsvKindLabels(m_nSettingKind);
    // The kind rows come first, so row r shows sample number r - m_nKindRows.
    const int rows = m_nKindRows + m_nPreviewRows;
    for (int r = 0; r < rows; ++r) {
        m_listCtrl.InsertItem(r, "");
        std::vector<std::string> fields;
        if (r >= m_nKindRows) {
            if (IsExport()) {
                const size_t record = static_cast<size_t>(r - m_nKindRows);
                // Fewer records than preview rows end the filling early.
                if (!m_pSampleRecords || record >= m_pSampleRecords->size())
                    return;
                fields = (*m_pSampleRecords)[record];
            } else {
                std::string line;
                if (!nextLine(line))
                    return;
                // An empty line keeps its row, blank, so the rows stay in step with the lines of
                // the file.
                if (line.empty())
                    continue;
                SplitLine(line, m_arDelimiter, fields);
            }
        }
        for (int k = 0; k < n; ++k) {
            std::string text;
            if (r < m_nKindRows) {
                // A column without a stored kind, or with a code outside the vocabulary, gets the
                // last label.
                const bool known = k < static_cast<int>(m_arItemKind.size()) &&
                                   m_arItemKind[k] >= 0 &&
                                   m_arItemKind[k] < static_cast<int>(labels.size());
                text = known ? labels[m_arItemKind[k]] : labels.back();
            } else {
                text = SampleText(fields, k);
            }
            m_listCtrl.SetItemText(r, k, text);
        }
    }
}

void CCSVItemSetDlg::UpdatePreview() {
    // Import does not store a kind when it is picked, so the choices are fetched here before the
    // rebuild deletes the rows. Export has stored them already in OnItemKindChanged.
    if (!IsExport())
        ReadItemKindsFromList();
    RefreshPreview();
}

void CCSVItemSetDlg::OnSelchangeItemCount() {
    const int index = countCombo_.GetCurSel();
    if (index < 0)
        return;
    // The items are the numbers written by OnInitDialog, so the conversion finds digits.
    const int value = std::stoi(countCombo_.GetLBText(index));
    if (value < 0)
        return;
    if (IsExport())
        m_nColumnNum = value;
    else
        m_nHeaderLines = value;
    UpdatePreview();
}

void CCSVItemSetDlg::OnDelimiterBox(int id, int& member) {
    // `member` is the flag that belongs to the box. It is stored for the settings, while the
    // preview's delimiters come from the box.
    member = IsDlgButtonChecked(id) == 1 ? 1 : 0;
    UpdatePreview();
}

void CCSVItemSetDlg::OnItemKindChanged(int /*column*/) {
    if (!IsExport())
        return;  // the samples stay in file order
    // In export the kind decides which field the column shows, so the new kinds are stored first
    // and the samples redrawn from them.
    ReadItemKindsFromList();
    RefreshPreview();
}

void CCSVItemSetDlg::OnBnClickedOk() {
    // Fetches the kinds picked since the last rebuild; in import nothing else has stored them.
    ReadItemKindsFromList();
    // Without the coordinate columns the dialog stays open and nothing is saved.
    if (!HasXYZ()) {
        platform::ShowMessage(platform::LoadTranslatedString(kCsvNeedsXyz));
        return;
    }
    SaveSettings(profile_);
    // Gives the caller exactly one kind per column: with 5 columns and 3 kinds, two NoneCode
    // entries are added, and surplus kinds are cut off. The lower limit of 0 keeps a negative
    // count from turning into a huge size. The settings are saved before this adjustment.
    m_arItemKind.resize(static_cast<size_t>(std::max(m_nColumnNum, 0)), NoneCode());
    Dialog::OnOK();
}
