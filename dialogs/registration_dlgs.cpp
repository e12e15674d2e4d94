/*
 * Lets the user pick model files to register, shows registration results and edits the occupied
 * and backsight points of the models. Files move between two vectors, and Fill rebuilds both lists
 * from them. The result pages get their chain before the sheet runs and only display rows made
 * from it. In the settings table an in-place control writes a cell, onCellChanged brings the
 * dependent cells into line, and OnOK reads the table back into the models. With surveying set,
 * the table shows x and y swapped while the models keep their own order.
 */
#include "dialogs/registration_dlgs.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/translate.h"
#include "model/orientation/model_registration.h"
#include "orientation/elements/model_adjust.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"

namespace {

// Compares the spelling of the paths without touching the disk: a/./M.swm equals a/m.SWM, but two
// links to one file count as different.
bool SameModelPath(const std::string& a, const std::string& b) {
    return platform::EqualsNoCase(std::filesystem::path(a).lexically_normal().string(),
                                  std::filesystem::path(b).lexically_normal().string());
}

bool HoldsModelPath(const std::vector<std::string>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& p) { return SameModelPath(p, path); });
}

}  // namespace

// A folder that cannot be opened gives an empty list, and an error while stepping ends the scan
// with the files found so far.
std::vector<std::string> FindModelFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    const std::filesystem::path root(folder);
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        // Entries directly in the folder have depth 0, so root/a/b/x.swm at depth 2 is still
        // found, while root/a/b/c/x.swm is not.
        if (it.depth() >= 2)
            it.disable_recursion_pending();
        if (!it->is_regular_file(error))
            continue;
        if (platform::EqualsNoCase(it->path().extension().string(), ".swm"))
            out.push_back(it->path().lexically_normal().string());
    }
    // Directory iteration has no defined order; sorting keeps the list the same from one scan to
    // the next.
    std::sort(out.begin(), out.end());
    return out;
}

CSetRegistDlg::CSetRegistDlg(QWidget* parent) : Dialog(kIdd, parent) {}

bool CSetRegistDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdCurrent, m_strCurrentModel);
    OnClicked(kIdBrowse, [this] { OnBrowse(); });
    OnClicked(kIdAdd, [this] { OnAdd(); });
    OnClicked(kIdRemove, [this] { OnRemove(); });
    // Comes last because it shows the place in normal form and fills both lists through
    // RefreshSourceList.
    SetPlace(m_strPlace);
    return true;
}

void CSetRegistDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdSources, m_lbSource);
    platform::DDX_Control(dx, kIdRegistered, m_lbRegistered);
}

// An empty folder stays empty, which RefreshSourceList takes as no place and answers with an empty
// source list.
void CSetRegistDlg::SetPlace(const std::string& folder) {
    m_strPlace = folder.empty() ? folder
                                : platform::WithTrailingSlash(
                                      std::filesystem::path(folder).lexically_normal().string());
    SetDlgItemText(kIdPlace, m_strPlace);
    RefreshSourceList();
}

// Leaves out the current model and those already registered, so that a scan offers neither a
// second time. The sources are rebuilt from disk, so an entry returned by OnRemove stays after a
// change of place only if it lies under the new one.
void CSetRegistDlg::RefreshSourceList() {
    m_arSource.clear();
    if (!m_strPlace.empty())
        for (const std::string& p : FindModelFiles(m_strPlace))
            if (!SameModelPath(p, m_strCurrentPath) && !HoldsModelPath(m_arRegistered, p))
                m_arSource.push_back(p);
    Fill();
}

// List rows must match the vector indexes, because OnAdd and OnRemove use a selected row as an
// index into the vector.
void CSetRegistDlg::Fill() {
    m_lbSource.ResetContent();
    for (const std::string& p : m_arSource)
        m_lbSource.AddString(p);
    m_lbRegistered.ResetContent();
    for (const std::string& p : m_arRegistered)
        m_lbRegistered.AddString(p);
}

void CSetRegistDlg::OnBrowse() {
    platform::FileDialog dlg(true, "swm", {}, "Model Files(*.swm)|*.swm|All Files(*.*)|*.*||");
    if (!m_strPlace.empty())
        dlg.request().initial_folder = m_strPlace;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // A model file lies in its own folder: the place is the folder that holds that folder.
    const std::filesystem::path chosen(dlg.GetPathName());
    // Choosing /data/site/m1/m1.swm gives the place /data/site, where the neighbouring model
    // folders are found too.
    SetPlace(chosen.parent_path().parent_path().string());
}

void CSetRegistDlg::OnAdd() {
    std::vector<int> rows = m_lbSource.GetSelItems();
    // Without a multiple selection the current row is taken.
    if (rows.empty() && m_lbSource.GetCurSel() >= 0)
        rows.push_back(m_lbSource.GetCurSel());
    // Sorting through reverse iterators puts the highest row first, so an erase does not shift the
    // rows still to come: with 1 and 3 chosen, 3 goes first and 1 stays valid.
    std::sort(rows.rbegin(), rows.rend());
    std::vector<std::string> moved;
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(m_arSource.size())) {
            // Rows come in descending order, so inserting at the front restores the order they had
            // in the list.
            moved.insert(moved.begin(), m_arSource[static_cast<size_t>(r)]);
            m_arSource.erase(m_arSource.begin() + r);
        }
    m_arRegistered.insert(m_arRegistered.end(), moved.begin(), moved.end());
    Fill();
}

void CSetRegistDlg::OnRemove() {
    std::vector<int> rows = m_lbRegistered.GetSelItems();
    if (rows.empty() && m_lbRegistered.GetCurSel() >= 0)
        rows.push_back(m_lbRegistered.GetCurSel());
    // Highest row first, for the same reason as in OnAdd.
    std::sort(rows.rbegin(), rows.rend());
    // A model taken back joins the end of the sources, not its former place.
    std::vector<std::string> moved;
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(m_arRegistered.size())) {
            moved.insert(moved.begin(), m_arRegistered[static_cast<size_t>(r)]);
            m_arRegistered.erase(m_arRegistered.begin() + r);
        }
    m_arSource.insert(m_arSource.end(), moved.begin(), moved.end());
    Fill();
}

namespace {

class CRegistResultSheet : public platform::PropertySheet {
public:
    // Both pages are members and outlive the modal run; tiePage exists even when it is not added,
    // so the caller can set its chain in either case.
    CRegistResultSheet(const std::string& title, QWidget* parent, bool withTiePoints)
        : PropertySheet(title, parent, 0) {
        AddPage(&page);
        if (withTiePoints)
            AddPage(&tiePage);
    }
    CReportRegistPage3 page;
    CReportRegistPage2 tiePage;

protected:
    bool OnInitDialog() override {
        PropertySheet::OnInitDialog();
        // The pages only display results, which leaves nothing to apply.
        if (apply_button())
            apply_button()->hide();
        TranslateWindowTexts(this);
        return true;
    }
};

struct RegColumn {
    const char* header;
    int margin;
};

// The array length is deduced, so tables of different widths share this code. A column is as wide
// as its header text plus the margin, and the columns after the first are aligned right for
// numbers.
template <size_t N>
void RegInsertColumns(platform::ListCtrl& list, const RegColumn (&columns)[N]) {
    list.SetExtendedStyle(list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                          platform::LVS_EX_GRIDLINES);
    int col = 0;
    for (const RegColumn& c : columns) {
        list.InsertColumn(col, c.header, col == 0 ? platform::LVCFMT_LEFT : platform::LVCFMT_RIGHT,
                          list.GetStringWidth(c.header) + c.margin);
        ++col;
    }
}

// InsertItem creates the row with its first cell and the others are set afterwards. A record
// without cells still takes a row, which keeps the row number equal to the record's index.
void RegFillRows(platform::ListCtrl& list, const std::vector<std::vector<std::string>>& rows) {
    int row = 0;
    for (const std::vector<std::string>& cells : rows) {
        list.InsertItem(row, cells.empty() ? std::string() : cells[0]);
        for (size_t k = 1; k < cells.size(); ++k)
            list.SetItemText(row, static_cast<int>(k), cells[k]);
        ++row;
    }
}

}  // namespace

CReportRegistPage2::CReportRegistPage2() : PropertyPage(kIdd) {
    // The notification can also concern a row that lost its selection; the test lets only a
    // selected row refill the points, its row number serving as the model index.
    OnNotify(kIdModels, platform::notify::kItemChanged, [this](platform::NotifyInfo& info) {
        if (info.item >= 0 && m_models.IsSelected(info.item))
            FillPoints(info.item);
    });
}

bool CReportRegistPage2::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    constexpr RegColumn kModelColumns[] = {{"ModelName", 50}, {"TIE Count", 40}, {"TIE DX[m]", 40},
                                           {"TIE DY[m]", 40}, {"TIE DZ[m]", 40}, {"GCP Count", 40},
                                           {"GCP DX[m]", 40}, {"GCP DY[m]", 40}, {"GCP DZ[m]", 40}};
    constexpr RegColumn kPointColumns[] = {{"Pt.Name", 50},   {"TIE DX[m]", 40}, {"TIE DY[m]", 40},
                                           {"TIE DZ[m]", 40}, {"GCP DX[m]", 40}, {"GCP DY[m]", 40},
                                           {"GCP DZ[m]", 40}};
    RegInsertColumns(m_models, kModelColumns);
    RegInsertColumns(m_points, kPointColumns);
    // Without a chain the page shows its headings alone.
    if (chain_)
        RegFillRows(m_models, RegistrationTieRows(*chain_, surveying_));
    // Shows the points of the first model before any row is selected.
    FillPoints(0);
    return true;
}

// Old rows go first, so a page without a chain ends up empty instead of keeping another model's
// points.
void CReportRegistPage2::FillPoints(int model) {
    m_points.DeleteAllItems();
    if (chain_)
        RegFillRows(m_points, RegistrationTiePointRows(*chain_, model, surveying_));
}

void CReportRegistPage2::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdModels, m_models);
    platform::DDX_Control(dx, kIdPoints, m_points);
}

bool CReportRegistPage3::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    struct Column {
        const char* header;
        int margin;
    };
    constexpr Column kColumns[] = {{"Model Name", 50}, {"Omega[deg]", 40}, {"Phi[deg]", 40},
                                   {"Kappa[deg]", 40}, {"X0[m]", 40},      {"Y0[m]", 40},
                                   {"Z0[m]", 40}};
    int col = 0;
    for (const Column& c : kColumns) {
        m_list.InsertColumn(col, c.header,
                            col == 0 ? platform::LVCFMT_LEFT : platform::LVCFMT_RIGHT,
                            m_list.GetStringWidth(c.header) + c.margin);
        ++col;
    }
    if (!chain_)
        return true;
    int row = 0;
    // Cell 0 makes the row and the rest fill it, in the order of the headings above.
    for (const std::vector<std::string>& cells : RegistrationTransformRows(*chain_, surveying_)) {
        m_list.InsertItem(row, cells.empty() ? std::string() : cells[0]);
        for (size_t k = 1; k < cells.size(); ++k)
            m_list.SetItemText(row, static_cast<int>(k), cells[k]);
        ++row;
    }
    return true;
}

void CReportRegistPage3::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdList, m_list);
}

bool RunRegistrationResults(CModelChain& chain, bool surveying, QWidget* parent,
                            bool withTiePoints) {
    CRegistResultSheet sheet(platform::LoadTranslatedString(registration_text::kResultsTitle),
                             parent, withTiePoints);
    // The pages read the chain in their OnInitDialog, so it must be set before DoModal. They are
    // given its address, and the chain has to live until the sheet closes.
    sheet.page.SetOrientation(&chain, surveying);
    sheet.tiePage.SetOrientation(&chain, surveying);
    return sheet.DoModal() == platform::kIdOk;
}

// ---------------------------------------------------------------- OCC/BS Settings

namespace {

// Adding 0.0 turns a negative zero into a positive one, which would otherwise print as -0.0000.
std::string OccFormat(double v) {
    return platform::Format("%.4lf", v + 0.0);
}

// The text doubles as a key: OnCellChanged finds the point again by comparing a cell with this
// form, so both sides have to build it here.
std::string OccPointEntry(const CXYZ& p) {
    return p.name + " (" + p.layer + ")";
}

// The entry that begins with the text, ignoring case, searched from the second entry on and
// the first last; -1 for none and for an empty text (which would match every entry).
int OccFindEntry(const std::vector<std::string>& entries, const std::string& text) {
    if (text.empty() || entries.empty())
        return -1;
    const size_t n = entries.size();
    // The remainder wraps the search round: with three entries the indexes tried are 1, 2 and 0,
    // and the first match ends it.
    for (size_t k = 1; k <= n; ++k) {
        const std::string& e = entries[k % n];
        if (e.size() >= text.size() && platform::EqualsNoCase(e.substr(0, text.size()), text))
            return static_cast<int>(k % n);
    }
    return -1;
}

// Reads the leading number, so 12.5x gives 12.5, and text without one gives 0. Callers must test
// for an empty cell first where 0 would be wrong.
double OccNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

// Routes the list's and its in-place controls' input to the list's handlers.
class OccListInput : public QObject {
public:
    explicit OccListInput(CSetOccListCtrl& list) : list_(list) {}

    // Returning true keeps the event from its widget. Events of the combo and the edit are handled
    // in the first branch; what remains comes from the table's viewport.
    bool eventFilter(QObject* watched, QEvent* e) override {
        QWidget* combo = list_.m_pCombo ? list_.m_pCombo->widget() : nullptr;
        QWidget* edit = list_.m_pEdit ? list_.m_pEdit->widget() : nullptr;
        if ((combo && watched == combo) || (edit && watched == edit)) {
            const bool fromEdit = watched == edit;
            if (e->type() == QEvent::KeyPress) {
                const auto* k = static_cast<QKeyEvent*>(e);
                const int key = k->key();
                // Alt with an arrow opens the drop-down's list, as usual.
                if (!(k->modifiers() & Qt::AltModifier) &&
                    (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                     key == Qt::Key_Right))
                    return list_.OnMoveKey(key, fromEdit);
            } else if (e->type() == QEvent::FocusOut &&
                       static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                // Focus that stays with the list leaves the control in place, and any other target
                // hides it. Popup focus changes were excluded above, as opening the combo's own
                // drop-down would otherwise hide the combo.
                QWidget* next = QApplication::focusWidget();
                const bool toList =
                    next && platform::ControlId(next) == platform::ControlId(list_.widget());
                if (!toList)
                    static_cast<QWidget*>(watched)->hide();
                // Works after the hide, because OnEditEnded needs only the line's text and the
                // stored row and column.
                if (fromEdit)
                    list_.OnEditEnded();
            }
            return false;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            return list_.OnLButtonDown(p.x(), p.y());
        }
        // Scrolling moves the cells away from under an open control.
        if (e->type() == QEvent::Wheel)
            list_.HideInPlaceControls();
        return false;
    }

private:
    CSetOccListCtrl& list_;
};

CSetOccListCtrl::CSetOccListCtrl() = default;

// The combo's activated handler captures this list; deleting the box ends that connection.
CSetOccListCtrl::~CSetOccListCtrl() {
    if (m_pCombo && m_pCombo->widget())
        delete m_pCombo->widget();
    if (m_pEdit && m_pEdit->widget())
        delete m_pEdit->widget();
}

void CSetOccListCtrl::Attach(QWidget* w) {
    if (w == widget())
        return;
    ListCtrl::Attach(w);
    QTableWidget* t = table();
    if (!t)
        return;
    // Replacing input_ destroys the former filter, and Qt drops a destroyed filter from the
    // objects it watched.
    input_ = std::make_unique<OccListInput>(*this);
    t->viewport()->installEventFilter(input_.get());
    // A control lies over a cell at fixed coordinates, so scrolling or resizing a column would
    // leave it over the wrong one. The table is the context of the connections, which therefore
    // end with it.
    auto hide = [this] { HideInPlaceControls(); };
    QObject::connect(t->horizontalScrollBar(), &QScrollBar::valueChanged, t, hide);
    QObject::connect(t->verticalScrollBar(), &QScrollBar::valueChanged, t, hide);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionResized, t, hide);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, t, hide);
}

// Keeps the order of controlPoints, so an index found in these entries is also an index there, as
// takeName in OnOK requires.
std::vector<std::string> CSetOccListCtrl::PointEntries() const {
    std::vector<std::string> out;
    if (m_pChain)
        for (const CXYZ& p : m_pChain->controlPoints)
            out.push_back(OccPointEntry(p));
    return out;
}

// Needs an attached table, since it uses the filter made in Attach. A second call replaces the
// former controls.
bool CSetOccListCtrl::CreateInPlaceControls() {
    QTableWidget* t = table();
    if (!t)
        return false;
    if (m_pCombo && m_pCombo->widget())
        delete m_pCombo->widget();
    if (m_pEdit && m_pEdit->widget())
        delete m_pEdit->widget();
    // A QFont holds its size either in pixels or in points and gives -1 for the other, so the
    // branches shrink whichever is set.
    QFont font = t->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() - 1);
    else if (font.pointSizeF() > 1)
        font.setPointSizeF(font.pointSizeF() - 1);
    m_pCombo = std::make_unique<CSetOccComboBox>();
    auto* box = new QComboBox(t);
    platform::SetControlId(box, kIdCombo);
    box->setFont(font);
    box->hide();
    m_pCombo->Attach(box);
    CSetOccComboBox* combo = m_pCombo.get();
    // A pick of the entry already shown counts too: the cell may hold the source model's
    // point of that name, whose coordinates the model's own point replaces.
    QObject::connect(box, &QComboBox::activated, box, [this, combo](int index) {
        if (index < 0)
            return;
        // The text is stored first because OnComboSelected writes m_strSelected into the cell.
        combo->m_strSelected = combo->GetLBText(index);
        OnComboSelected();
    });
    box->installEventFilter(input_.get());
    m_pEdit = std::make_unique<CSetOccEditCtrl>();
    auto* line = new QLineEdit(t);
    platform::SetControlId(line, kIdEdit);
    line->setFont(font);
    line->hide();
    m_pEdit->Attach(line);
    line->installEventFilter(input_.get());
    return true;
}

void CSetOccListCtrl::HideInPlaceControls() {
    if (m_pCombo && m_pCombo->widget())
        m_pCombo->widget()->hide();
    if (m_pEdit && m_pEdit->widget())
        m_pEdit->widget()->hide();
}

// Opens the combo on the two point-name columns and the line edit on the others; the model's name
// cannot be edited. False means that no control was opened.
bool CSetOccListCtrl::BeginEdit(int row, int col) {
    if (!m_pCombo || !m_pCombo->widget() || !m_pEdit || !m_pEdit->widget())
        return false;
    HideInPlaceControls();
    platform::Rect r;
    if (col <= kColName || col >= kColumns || row < 0 || row >= GetItemCount() ||
        !GetSubItemRect(row, col, r))
        return false;
    const std::string text = GetItemText(row, col);
    if (col == kColOccName || col == kColBsName) {
        QWidget* box = m_pCombo->widget();
        {
            // Filling and preselecting must not reach listeners of the box as if the user had
            // changed it.
            const QSignalBlocker quiet(box);
            m_pCombo->ResetContent();
            const std::vector<std::string> entries = PointEntries();
            for (const std::string& e : entries)
                m_pCombo->AddString(e);
            // A text that matches no entry gives -1 and leaves the combo without a selection; the
            // cell itself keeps its text.
            m_pCombo->SetCurSel(OccFindEntry(entries, text));
        }
        // The control covers the cell but is at least 20 pixels high, so a 16-pixel row gets a box
        // that reaches below it.
        box->setGeometry(r.left, r.top, r.right - r.left, std::max(r.bottom - r.top, 20));
        box->show();
        box->raise();
        box->setFocus(Qt::OtherFocusReason);
        m_pCombo->m_nRow = row;
        m_pCombo->m_nCol = col;
        return true;
    }
    auto* line = static_cast<QLineEdit*>(m_pEdit->widget());
    line->setGeometry(r.left, r.top, r.right - r.left, std::max(r.bottom - r.top, 18));
    line->setText(QString::fromStdString(text));
    line->selectAll();
    // OnEditEnded writes the line's text to this stored cell, so text and position have to belong
    // together before focus moves.
    m_pEdit->m_nRow = row;
    m_pEdit->m_nCol = col;
    line->show();
    line->raise();
    line->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CSetOccListCtrl::OnLButtonDown(int x, int y) {
    // A click elsewhere ends the edit as the edit's loss of focus does.
    if (m_pEdit && m_pEdit->widget() && m_pEdit->widget()->isVisible())
        OnEditEnded();
    HideInPlaceControls();
    QTableWidget* t = table();
    if (!t)
        return false;
    const QModelIndex cell = t->indexAt(QPoint(x, y));
    // True when a control opened over the cell, which makes the filter keep the press from the
    // table.
    return cell.isValid() && BeginEdit(cell.row(), cell.column());
}

// Moves the editing to the neighbouring cell. False leaves the key to the control, as when the
// caret can still move within the text.
bool CSetOccListCtrl::OnMoveKey(int key, bool fromEdit) {
    int row, col;
    if (fromEdit) {
        auto* line = m_pEdit ? static_cast<QLineEdit*>(m_pEdit->widget()) : nullptr;
        if (!line || !line->isVisible())
            return false;
        row = m_pEdit->m_nRow;
        col = m_pEdit->m_nCol;
        const int length = static_cast<int>(line->text().size());
        const int selectionEnd =
            line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
        // Left leaves the cell only with the caret at the start or a selection that begins there,
        // and Right only at the end of the text. A newly opened edit has all its text selected, so
        // either key leaves at once.
        if (key == Qt::Key_Left && line->cursorPosition() != 0 &&
            !(line->hasSelectedText() && line->selectionStart() == 0))
            return false;
        if (key == Qt::Key_Right && selectionEnd != length)
            return false;
    } else {
        if (!m_pCombo || !m_pCombo->widget() || !m_pCombo->widget()->isVisible())
            return false;
        row = m_pCombo->m_nRow;
        col = m_pCombo->m_nCol;
    }
    switch (key) {
        case Qt::Key_Up:
            --row;
            break;
        case Qt::Key_Down:
            ++row;
            break;
        case Qt::Key_Left:
            --col;
            break;
        default:
            ++col;
            break;
    }
    // At the border of the table the current control stays open and gets the key itself.
    if (row < 0 || row >= GetItemCount() || col < kColOccName || col >= kColumns)
        return false;
    // The typed text belongs to the cell being left.
    if (fromEdit)
        OnEditEnded();
    // Runs after the typed text is stored, so it shows what the change did to other cells, such as
    // a recomputed azimuth.
    return BeginEdit(row, col);
}

// The combo's row is checked again because its stored position may not name a row of the table.
void CSetOccListCtrl::OnComboSelected() {
    if (!m_pCombo || m_pCombo->m_nRow < 0 || m_pCombo->m_nRow >= GetItemCount())
        return;
    SetItemText(m_pCombo->m_nRow, m_pCombo->m_nCol, m_pCombo->m_strSelected);
    if (onCellChanged)
        onCellChanged(m_pCombo->m_nRow, m_pCombo->m_nCol);
}

// Stores the typed text in normal form, 12 as 12.0000; an emptied cell stays empty, which means
// unknown and not 0.
void CSetOccListCtrl::OnEditEnded() {
    if (!m_pEdit || !m_pEdit->widget() || m_pEdit->m_nRow < 0 || m_pEdit->m_nRow >= GetItemCount())
        return;
    std::string text = platform::Trim(m_pEdit->GetWindowText());
    if (!text.empty())
        text = OccFormat(OccNumber(text));
    const int row = m_pEdit->m_nRow, col = m_pEdit->m_nCol;
    // One edit can end twice, by a click and then by the loss of focus. An unchanged cell must not
    // be reported, because OnCellChanged would clear the point name beside an untouched
    // coordinate.
    if (platform::EqualsNoCase(text, GetItemText(row, col)))
        return;
    SetItemText(row, col, text);
    if (onCellChanged)
        onCellChanged(row, col);
}

CSetOccListDlg::CSetOccListDlg(QWidget* parent) : Dialog(kIdd, parent) {}

bool CSetOccListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_ctlList.SetExtendedStyle(m_ctlList.GetExtendedStyle() | platform::LVS_EX_GRIDLINES);
    m_ctlList.SetChain(m_pChain);
    // Needs the list attached to its table by now; otherwise no controls are made and BeginEdit
    // refuses every cell.
    m_ctlList.CreateInPlaceControls();
    m_ctlList.onCellChanged = [this](int row, int col) { OnCellChanged(row, col); };
    auto text = [](unsigned id) { return platform::LoadTranslatedString(id); };
    auto withUnit = [&](unsigned id) { return text(id) + " [" + m_unit + "]"; };
    // The headings must stand in the order of the column constants used to fill and read the
    // cells.
    const std::string headings[] = {
        text(17421),     text(17497), withUnit(17498), withUnit(17499), withUnit(17500),
        withUnit(17487), text(17501), withUnit(17502), withUnit(17503), text(17504) + " [deg]"};
    int col = 0;
    for (const std::string& h : headings) {
        m_ctlList.InsertColumn(col, h, col == 0 ? platform::LVCFMT_LEFT : platform::LVCFMT_RIGHT,
                               m_ctlList.GetStringWidth(h) + 50);
        ++col;
    }
    if (!m_pChain)
        return true;
    int row = 0;
    for (const CMdlSpace& m : m_pChain->models) {
        // Item data 1 marks the row's azimuth as usable; RecomputeAzimuth changes it to 0 on
        // failure, and OnOK refuses such a row.
        m_ctlList.InsertItem(row, m.name, 1);
        // These are copies, so the swap for the surveying order does not touch the model.
        CXYZ occ = m.stationPoint, bs = m.backsightPoint;
        if (m_surveying) {
            occ.SwapXY();
            bs.SwapXY();
        }
        // A point whose mark is not positive has no known coordinates; its cells stay empty
        // instead of showing 0.0000.
        auto known = [](const CXYZ& p, double v) {
            return p.mark > 0 ? OccFormat(v) : std::string();
        };
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColOccName,
                              occ.name.empty() ? std::string() : OccPointEntry(occ));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColOccX, known(occ, occ.x));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColOccY, known(occ, occ.y));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColOccZ, known(occ, occ.z));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColHeight, OccFormat(m.instrumentOffset.z));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColBsName,
                              bs.name.empty() ? std::string() : OccPointEntry(bs));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColBsX, known(bs, bs.x));
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColBsY, known(bs, bs.y));
        // Shows the stored angle without computing it again from the two points.
        m_ctlList.SetItemText(row, CSetOccListCtrl::kColAzimuth, OccFormat(m.backsightAngle));
        ++row;
    }
    return true;
}

void CSetOccListDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdList, m_ctlList);
}

// Only the in-place controls raise onCellChanged, so the SetItemText calls made here do not lead
// back into this method.
void CSetOccListDlg::OnCellChanged(int row, int col) {
    if (row < 0 || row >= m_ctlList.GetItemCount() || !m_pChain)
        return;
    using L = CSetOccListCtrl;
    // Copies the first point whose entry equals the cell, and leaves the coordinates alone when
    // none does. Y and Z must be the columns directly after X. The loop variable is a copy, so
    // swapping it does not alter the chain.
    auto fillFromPoint = [&](int nameCol, int xCol, bool withZ) {
        const std::string cell = m_ctlList.GetItemText(row, nameCol);
        for (CXYZ p : m_pChain->controlPoints)
            if (OccPointEntry(p) == cell) {
                if (m_surveying)
                    p.SwapXY();
                m_ctlList.SetItemText(row, xCol, OccFormat(p.x));
                m_ctlList.SetItemText(row, xCol + 1, OccFormat(p.y));
                if (withZ)
                    m_ctlList.SetItemText(row, xCol + 2, OccFormat(p.z));
                break;
            }
    };
    switch (col) {
        case L::kColOccName:
            fillFromPoint(L::kColOccName, L::kColOccX, true);
            RecomputeAzimuth(row);
            break;
        case L::kColOccX:
        case L::kColOccY:
        case L::kColOccZ:
            // Coordinates typed by hand are no longer those of the named point, so the name goes.
            m_ctlList.SetItemText(row, L::kColOccName, std::string());
            RecomputeAzimuth(row);
            break;
        case L::kColBsName:
            // The backsight has no height column, so z is not written; the next column there is
            // the azimuth's.
            fillFromPoint(L::kColBsName, L::kColBsX, false);
            RecomputeAzimuth(row);
            break;
        case L::kColBsX:
        case L::kColBsY:
            m_ctlList.SetItemText(row, L::kColBsName, std::string());
            RecomputeAzimuth(row);
            break;
        case L::kColAzimuth: {
            // A typed azimuth stands on its own; backsight cells left beside it could contradict
            // it.
            for (int c : {L::kColBsName, L::kColBsX, L::kColBsY})
                m_ctlList.SetItemText(row, c, std::string());
            const std::string cell = platform::Trim(m_ctlList.GetItemText(row, col));
            if (!cell.empty()) {
                double a = OccNumber(cell);
                // fmod keeps the sign, hence the step after it: 725 becomes 5, and -30 stays -30
                // and then becomes 330.
                a = std::fmod(a, 360.0);
                if (a < 0.0)
                    a += 360.0;
                m_ctlList.SetItemText(row, col, OccFormat(a));
            }
            break;
        }
        default:
            break;
    }
}

void CSetOccListDlg::RecomputeAzimuth(int row) {
    using L = CSetOccListCtrl;
    std::string cells[4];
    const int cols[4] = {L::kColOccX, L::kColOccY, L::kColBsX, L::kColBsY};
    // While one of the four plan coordinates is missing there is nothing to compute, and the
    // azimuth cell and its item data stay as they are.
    for (int k = 0; k < 4; ++k) {
        cells[k] = platform::Trim(m_ctlList.GetItemText(row, cols[k]));
        if (cells[k].empty())
            return;
    }
    CXYZ occ(OccNumber(cells[0]), OccNumber(cells[1]), 0.0);
    CXYZ bs(OccNumber(cells[2]), OccNumber(cells[3]), 0.0);
    // Goes back from the table's order to the model's: cells X 100 and Y 50 become x 50 and y 100
    // before the differences are formed.
    if (m_surveying) {
        occ.SwapXY();
        bs.SwapXY();
    }
    double a = 0.0;
    if (PlanAzimuth(bs.x - occ.x, bs.y - occ.y, a)) {
        m_ctlList.SetItemText(row, L::kColAzimuth, OccFormat(a));
        // Clears the mark that an earlier failure left on the row.
        m_ctlList.SetItemData(row, 1);
        return;
    }
    // Without an azimuth the cell gets an error text, and item data 0 keeps OnOK from reading that
    // text as a number.
    platform::ShowMessage(
        platform::LoadString(registration_text::kInvalidValue, registration_text::kTexts));
    m_ctlList.SetItemText(
        row, L::kColAzimuth,
        platform::LoadString(registration_text::kAzimuthError, registration_text::kTexts));
    m_ctlList.SetItemData(row, 0);
}

void CSetOccListDlg::OnOK() {
    using L = CSetOccListCtrl;
    // Text typed into a cell and confirmed with Enter belongs to the list first.
    if (m_ctlList.m_pEdit && m_ctlList.m_pEdit->widget() &&
        m_ctlList.m_pEdit->widget()->isVisible())
        m_ctlList.OnEditEnded();
    m_ctlList.HideInPlaceControls();
    // A row number serves as the index of its model below, so the counts must agree; otherwise the
    // dialog stays open and nothing is taken over.
    if (!m_ctlList.m_pCombo || !m_pChain ||
        m_ctlList.GetItemCount() != static_cast<int>(m_pChain->models.size()))
        return;
    const std::vector<std::string> entries = m_ctlList.PointEntries();
    auto text = [&](int row, int col) { return platform::Trim(m_ctlList.GetItemText(row, col)); };
    auto refuse = [&](unsigned id, const std::string& model) {
        platform::ShowMessage(
            platform::FillMessage(platform::LoadString(id, registration_text::kTexts), model));
    };
    auto takeName = [&](const std::string& cell, CXYZ& p) {
        const int k = OccFindEntry(entries, cell);
        // A text that matches no control point leaves the point's name and layer unchanged, so a
        // point known only to the model keeps them.
        if (k >= 0) {
            p.name = m_pChain->controlPoints[static_cast<size_t>(k)].name;
            p.layer = m_pChain->controlPoints[static_cast<size_t>(k)].layer;
        } else if (cell.empty()) {
            // A cleared name leaves no point behind that the merge would hold in place.
            p.name.clear();
            p.layer.clear();
        }
    };
    for (int row = 0; row < m_ctlList.GetItemCount(); ++row) {
        CMdlSpace& m = m_pChain->models[static_cast<size_t>(row)];
        takeName(text(row, L::kColOccName), m.stationPoint);
        const std::string ox = text(row, L::kColOccX), oy = text(row, L::kColOccY),
                          oz = text(row, L::kColOccZ);
        // The occupied point needs all three coordinates; an empty cell would otherwise be read as
        // 0.
        if (ox.empty() || oy.empty() || oz.empty()) {
            refuse(registration_text::kOccupiedIncorrect, m.name);
            return;
        }
        // The X column holds north (the model's y) in the surveying order.
        m.stationPoint.Set(OccNumber(m_surveying ? oy : ox), OccNumber(m_surveying ? ox : oy),
                           OccNumber(oz));
        // Marks the coordinates as known, the state OnInitDialog tests when it fills the cells.
        m.stationPoint.mark = 1;
        const std::string h = text(row, L::kColHeight);
        if (h.empty()) {
            refuse(registration_text::kHeightIncorrect, m.name);
            return;
        }
        // Only the height is edited here; the plan part of the offset is set to 0.
        m.instrumentOffset.Set(0.0, 0.0, OccNumber(h));
        takeName(text(row, L::kColBsName), m.backsightPoint);
        const std::string bx = text(row, L::kColBsX), by = text(row, L::kColBsY);
        // The backsight may be missing. With X given and Y empty the mark is 0, so its cells come
        // up empty the next time, though x is stored.
        m.backsightPoint.mark = bx.empty() || by.empty() ? 0 : 1;
        const double bsX = bx.empty() ? 0.0 : OccNumber(bx), bsY = by.empty() ? 0.0 : OccNumber(by);
        m.backsightPoint.x = m_surveying ? bsY : bsX;
        m.backsightPoint.y = m_surveying ? bsX : bsY;
        const std::string a = text(row, L::kColAzimuth);
        // Item data 0 means that the last computation failed, so the cell holds an error text and
        // not an angle.
        if (m_ctlList.GetItemData(row) == 0 || a.empty()) {
            refuse(registration_text::kAzimuthIncorrect, m.name);
            return;
        }
        m.backsightAngle = OccNumber(a);
    }
    // Reached only when no row was refused; a refusal returns earlier and leaves the dialog open
    // for correction.
    Dialog::OnOK();
}
