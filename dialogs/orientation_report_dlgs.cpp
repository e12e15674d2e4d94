/*
 * Shows orientation results in lists: one dialog for DLT results and a modeless tabbed sheet whose
 * pages depend on the report kind. The orientation_report functions supply columns, rows and
 * refusals; the code here puts them into list controls, links a selected row to its details and
 * hands commands to a ReportActions object. Pages of the sheet share a current row and current
 * image through it, so a choice made on one page is taken up when another becomes active. Kind and
 * orientation must be set before Create, which builds new pages. The orientation is held by
 * pointer and read again by the handlers, so it must outlive the window.
 */
#include "dialogs/orientation_report_dlgs.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "orientation/state/orientation.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace rep = orientation_report;

namespace {

std::string Text(unsigned id) {
    return platform::LoadString(id, rep::kTexts);
}

// Strips blanks from a list cell before it serves as an image or point name. For " P12 " b is 1
// and e is 3, so three characters from 1 on give "P12"; a cell of blanks gives an empty string.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A column with id 0 carries its heading literally, otherwise it comes from the string table. A
// "%s" in either takes the current unit, so "X[%s]" with unit m would read "X[m]".
std::string HeaderText(const rep::Column& c) {
    std::string text = c.id ? Text(c.id) : std::string(c.text);
    if (text.find("%s") != std::string::npos)
        text = platform::FillMessage(text, CurrentUnitName());
    return text;
}

void InsertColumnsInto(platform::ListCtrl& list, const std::vector<rep::Column>& columns) {
    // Existing columns go first, from the front, so a second call replaces the columns and does
    // not append to them.
    while (list.GetColumnCount() > 0)
        list.DeleteColumn(0);
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string text = HeaderText(columns[i]);
        // For a fixed column the margin is the whole width. With a margin of 15 and a heading 40
        // wide, a fixed column is 15 wide and a free one 55.
        const int width =
            columns[i].fixed ? columns[i].margin : list.GetStringWidth(text) + columns[i].margin;
        list.InsertColumn(static_cast<int>(i), text, platform::LVCFMT_LEFT, width);
    }
}

void FillRowsInto(platform::ListCtrl& list, const std::vector<rep::Row>& rows) {
    list.DeleteAllItems();
    for (size_t r = 0; r < rows.size(); ++r) {
        // The first cell makes the row and the others fill its further columns. An empty entry
        // still gets a row, which keeps row numbers equal to indices into the source rows.
        const int row = list.InsertItem(static_cast<int>(r), rows[r].empty() ? "" : rows[r][0]);
        for (size_t c = 1; c < rows[r].size(); ++c)
            list.SetItemText(row, static_cast<int>(c), rows[r][c]);
    }
}

void SelectOne(platform::ListCtrl& list, int row) {
    // Rows other than the given one are deselected. An index that matches no row, such as -1,
    // therefore clears the selection, and nothing is scrolled.
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetSelected(i, i == row);
    const int first = list.GetNextItem(-1, platform::LVNI_SELECTED);
    if (first >= 0)
        list.EnsureVisible(first);
}

std::vector<int> SelectedRows(const platform::ListCtrl& list) {
    std::vector<int> rows;
    // Starting at -1 includes row 0; each further search begins after the last hit, so the result
    // is in ascending order and is empty when nothing is selected.
    for (int i = list.GetNextItem(-1, platform::LVNI_SELECTED); i >= 0;
         i = list.GetNextItem(i, platform::LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

void StyleList(platform::ListCtrl& list) {
    list.SetExtendedStyle(list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                          platform::LVS_EX_GRIDLINES);
}

}  // namespace

// ---- CReportDltDlg

CReportDltDlg::CReportDltDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdCalculate, [this] { OnCalculate(); });
    OnClicked(kIdRemeasure, [this] { OnRemeasure(); });
    // The row is passed on unchecked because FillResidualList does its own range check.
    OnNotify(kIdResultList, platform::notify::kItemChanged,
             [this](platform::NotifyInfo& info) { FillResidualList(info.item); });
}

bool CReportDltDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    StyleList(m_resultList);
    StyleList(m_residualList);
    // Only the columns are made here. The rows come from SetOrientation, which fills the lists
    // only when the window exists, so it has to be called after creation.
    InsertColumnsInto(m_resultList, rep::DltResultColumns());
    InsertColumnsInto(m_residualList, rep::DltResidualColumns());
    return true;
}

void CReportDltDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Control(dx, kIdResidualList, m_residualList);
    DDX_Control(dx, kIdResultList, m_resultList);
    DDX_Text(dx, kIdMessage, m_strMessage);
    DDX_Text(dx, kIdLayer, m_strLayer);
}

// Keeps the pointer and shows the residuals of the first result. A null orientation empties both
// lists.
void CReportDltDlg::SetOrientation(const COrientation* orientation) {
    orientation_ = orientation;
    FillResultList();
    FillResidualList(0);
    if (IsCreated())
        UpdateData(false);
}

void CReportDltDlg::FillResultList() {
    if (!IsCreated())
        return;
    m_resultList.DeleteAllItems();
    if (orientation_)
        FillRowsInto(m_resultList, rep::DltResultRows(*orientation_));
}

void CReportDltDlg::FillResidualList(int row) {
    if (!IsCreated())
        return;
    m_residualList.DeleteAllItems();
    if (!orientation_)
        return;
    // The rows function gets a copy of the message, so the stored and displayed message changes
    // only when the row belongs to an existing entry of dlts. Otherwise the residual list is left
    // empty and the old message stays.
    std::string message = m_strMessage;
    const std::vector<rep::Row> rows = rep::DltResidualRows(*orientation_, row, message);
    if (orientation_->dlts.empty() || row < 0 || row >= static_cast<int>(orientation_->dlts.size()))
        return;
    FillRowsInto(m_residualList, rows);
    m_strMessage = message;
    SetDlgItemText(kIdMessage, m_strMessage);
}

// Selects the rows whose first column equals the name, ignoring case, and deselects the others.
// With several matches m_nCurrentRow ends at the last one; with none it keeps its value.
void CReportDltDlg::SelectImageByName(const std::string& name) {
    if (!IsCreated())
        return;
    for (int i = 0; i < m_resultList.GetItemCount(); ++i) {
        const bool match = platform::EqualsNoCase(m_resultList.GetItemText(i, 0), name);
        m_resultList.SetSelected(i, match);
        if (match)
            m_nCurrentRow = i;
    }
    const int first = m_resultList.GetNextItem(-1, platform::LVNI_SELECTED);
    if (first >= 0)
        m_resultList.EnsureVisible(first);
}

void CReportDltDlg::OnCalculate() {
    if (!actions_)
        return;
    actions_->RunDlt();
    // A run that refills the result list drops its selection, so the current row is selected again
    // afterwards.
    SelectOne(m_resultList, m_nCurrentRow);
    m_resultList.widget()->setFocus();
}

void CReportDltDlg::OnRemeasure() {
    if (!actions_)
        return;
    const std::vector<int> rows = SelectedRows(m_resultList);
    // A refusal is the number of the message to show, and 0 means go ahead. rows[0] is read below
    // without another check, so the refusal must cover a count of 0.
    if (const unsigned refusal =
            rep::RemeasureRefusal(rep::Remeasure::Dlt, static_cast<int>(rows.size()))) {
        platform::ShowMessage(Text(refusal));
        return;
    }
    const std::string image = Trim(m_resultList.GetItemText(rows[0], 0));
    actions_->SelectOnlyImage(image);
    const bool opened = actions_->OpenImage(0, image, 2);
    // A selected residual row adds the point to show; without one the image is just opened.
    const int point = m_residualList.GetNextItem(-1, platform::LVNI_SELECTED);
    if (opened && point >= 0)
        actions_->ShowPoint(image, Trim(m_residualList.GetItemText(point, 0)), false);
}

// ---- the sheet's window

namespace {

// The modeless sheet: no OK, Cancel or Apply; Escape and the title bar hide it.
class ReportSheetWindow : public platform::PropertySheet {
public:
    using PropertySheet::PropertySheet;
    void HideButtons() {
        ok_button()->hide();
        cancel_button()->hide();
        apply_button()->hide();
    }

protected:
    // Hiding keeps the window object and its pages, so the sheet still counts as existing after
    // Escape.
    void reject() override { hide(); }
};

}  // namespace

struct CReportOriSheet::Window {
    std::unique_ptr<ReportSheetWindow> sheet;
    // The owner window may take the sheet with it (its pages it lets go).
    QPointer<QDialog> alive;
    // Owns the pages in tab order, each with its kind so that FindPage can look it up.
    std::vector<std::pair<rep::Page, std::unique_ptr<CReportOriPage>>> pages;

    // A null `alive` means Qt has already deleted the sheet along with its owner window. The
    // unique_ptr must then give up its pointer, as deleting the sheet a second time would be
    // undefined behaviour.
    ~Window() {
        if (!alive)
            (void)sheet.release();
        // The sheet lets its pages go first.
        sheet.reset();
        pages.clear();
    }
};

CReportOriSheet::CReportOriSheet() = default;

// Windows still waiting for their timer are deleted here. Destroying retiring_, the context object
// of those timers, cancels callbacks that would otherwise use this object after its end.
CReportOriSheet::~CReportOriSheet() {
    window_.reset();
    retired_.clear();
    retiring_.reset();
}

// Must come before Create, which takes the title and the set of pages from the kind. The result
// page reads the kind again when it is initialised.
void CReportOriSheet::SetPages(int kind) {
    m_nReportKind = kind;
}

// Ends an earlier window, then builds the new one in a local object that becomes window_ once its
// pages are complete. The order of PagesOfKind is the order of the tabs.
bool CReportOriSheet::Create(QWidget* parent) {
    DestroyWindow();
    auto w = std::make_unique<Window>();
    const unsigned title = rep::TitleOfKind(m_nReportKind);
    w->sheet = std::make_unique<ReportSheetWindow>(
        title ? Text(title) : Text(rep::kIdsSheetCaption), parent);
    w->alive = w->sheet.get();
    w->sheet->setModal(false);
    w->sheet->HideButtons();
    for (rep::Page page : rep::PagesOfKind(m_nReportKind, m_bFiducialPages != 0, m_pOrientation)) {
        std::unique_ptr<CReportOriPage> p;
        // A new page kind needs a case here, since p would otherwise stay null for the calls after
        // the switch.
        switch (page) {
            case rep::kResultList: {
                auto p1 = std::make_unique<CReportOriPage1>(this);
                // Set while the pointer still has the page's own type, and before the page's first
                // exchange displays the layer.
                p1->m_strLayer = m_strControlLayer;
                p = std::move(p1);
                break;
            }
            case rep::kCameraLocations:
                p = std::make_unique<CReportOriPage2>(this);
                break;
            case rep::kFiducialMark:
                p = std::make_unique<CReportOriPage3>(this);
                break;
            case rep::kYParallax:
                p = std::make_unique<CReportOriPage4>(this);
                break;
            case rep::kCalculatedCoordinates:
                p = std::make_unique<CReportOriPage9>(this);
                break;
            case rep::kImageCoordinates:
                p = std::make_unique<CReportOriPage11>(this);
                break;
            case rep::kGroundResolution:
                p = std::make_unique<CReportOriPage12>(this);
                break;
            case rep::kDistance:
                p = std::make_unique<CReportOriPage13>(this);
                break;
        }
        // Comes before the page is shown, because its OnInitDialog fills the lists from the
        // orientation.
        p->SetOrientation(m_pOrientation);
        w->sheet->AddPage(p.get());
        // Moving the unique_ptr hands over ownership only; the raw pointer given to the sheet
        // above stays valid.
        w->pages.emplace_back(page, std::move(p));
    }
    window_ = std::move(w);
    // Adding the first tab activates it, which builds and fills that page.
    for (auto& [page, p] : window_->pages)
        window_->sheet->tabs()->addTab(p.get(), QString::fromStdString(p->caption()));
    TranslateWindowTexts(window_->sheet.get());
    window_->sheet->show();
    return true;
}

void CReportOriSheet::DestroyWindow() {
    if (!window_)
        return;
    // window_ becomes null at once, so HasWindow is false and Create can build a successor while
    // the old window still waits for its deletion.
    std::unique_ptr<Window> w = std::move(window_);
    // Its widgets went with the owner window: no handler of theirs can be running.
    if (!w->alive)
        return;
    w->sheet->hide();
    // A page's own button may end the window: it goes once that handler has returned. The
    // sheet keeps it meanwhile: a delete left to a timer alone was lost at exit, when the
    // event loop had ended, and the window with its pages stayed held.
    if (!retiring_)
        retiring_ = std::make_unique<QObject>();
    // The address is taken before the move and identifies the entry in retired_. Several windows
    // may be waiting, and each timer removes its own.
    Window* ended = w.get();
    retired_.push_back(std::move(w));
    QTimer::singleShot(0, retiring_.get(), [this, ended] {
        std::erase_if(retired_, [ended](const auto& r) { return r.get() == ended; });
    });
}

// Also true for a sheet that Escape has hidden; IsWindowVisible tells the two apart.
bool CReportOriSheet::HasWindow() const {
    return window_ != nullptr;
}

bool CReportOriSheet::IsWindowVisible() const {
    return window_ && window_->sheet->isVisible();
}

platform::PropertySheet* CReportOriSheet::window() const {
    return window_ ? window_->sheet.get() : nullptr;
}

// Gives null without a window or when the current report kind has no such page. The page belongs
// to the window, so the pointer must not be kept beyond it.
CReportOriPage* CReportOriSheet::FindPage(rep::Page page) const {
    if (!window_)
        return nullptr;
    for (const auto& [kind, p] : window_->pages)
        if (kind == page)
            return p.get();
    return nullptr;
}

// The points live in the page and go with its window. They are filled when the page is
// initialised, so a page that has not been built yet gives an empty vector, while a missing page
// gives null.
const std::vector<CXYZ>* CReportOriSheet::Records(bool cameraPositions) const {
    auto* page = dynamic_cast<CReportPointPage*>(
        FindPage(cameraPositions ? rep::kCameraLocations : rep::kCalculatedCoordinates));
    return page ? &page->Records() : nullptr;
}

// ---- the pages' common behaviour

CReportOriPage::CReportOriPage(unsigned templateId, CReportOriSheet* sheet)
    : PropertyPage(templateId), sheet_(sheet) {
    OnClicked(kIdClose, [this] { OnClose(); });
    OnClicked(kIdCalculate, [this] { OnCalculate(); });
}

bool CReportOriPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CReportOriPage::InsertColumns(platform::ListCtrl& list,
                                   const std::vector<rep::Column>& columns) {
    StyleList(list);
    InsertColumnsInto(list, columns);
}

void CReportOriPage::FillRows(platform::ListCtrl& list, const std::vector<rep::Row>& rows) {
    FillRowsInto(list, rows);
}

void CReportOriPage::SelectOneRow(platform::ListCtrl& list, int row) {
    SelectOne(list, row);
}

// Returns true when the number of selected rows is acceptable, otherwise shows the reason. Callers
// index the selected rows right after a true result.
bool CReportOriPage::CheckRemeasure(rep::Remeasure page, int selected) {
    if (const unsigned refusal = rep::RemeasureRefusal(page, selected)) {
        platform::ShowMessage(Text(refusal));
        return false;
    }
    return true;
}

// DestroyWindow only retires the window, so this page still exists when the click handler returns.
void CReportOriPage::OnClose() {
    if (sheet_)
        sheet_->DestroyWindow();
}

void CReportOriPage::OnCalculate() {
    if (ReportActions* a = sheet_ ? sheet_->actions() : nullptr)
        // The run replaces the sheet's window, this page with it: it runs after the click.
        QTimer::singleShot(0, [a] { a->RunBundle(); });
}

// ---- Result List

CReportOriPage1::CReportOriPage1(CReportOriSheet* sheet) : CReportOriPage(kIdd, sheet) {
    OnClicked(kIdRemeasure, [this] { OnRemeasure(); });
    OnNotify(kIdList, platform::notify::kItemChanged, [this](platform::NotifyInfo& info) {
        const int r = info.item;
        // A change is also reported for rows that are not selected; those must not move the shared
        // position.
        if (r < 0 || !m_list.IsSelected(r))
            return;
        if (sheet_) {
            // The row is shared in any case, the image only for rows that stand for a pair. With 3
            // pairs, row 4 becomes the current row and leaves the current image alone.
            sheet_->m_nCurrentRow = r;
            if (m_pOrientation && r < static_cast<int>(m_pOrientation->pairs.size()))
                sheet_->m_nCurrentImage = rep::CurrentImageOfPairRow(*m_pOrientation, r);
        }
        // The last column holds the row's message, which is repeated in full below the list. With
        // 8 columns its index is 7.
        const int last = m_list.GetColumnCount() - 1;
        SetDlgItemText(kIdMessage, m_list.GetItemText(r, last));
    });
}

void CReportOriPage1::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, kIdList, m_list);
    DDX_Text(dx, kIdLayer, m_strLayer);
}

bool CReportOriPage1::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    const int kind = sheet_ ? sheet_->m_nReportKind : 0;
    const bool fiducial = sheet_ && sheet_->m_bFiducialPages != 0;
    // Columns and rows must be asked for with the same kind and fiducial flag, or the cells would
    // not fit their headings.
    InsertColumns(m_list, rep::ResultListColumns(kind, fiducial));
    if (sheet_ && m_pOrientation)
        FillRows(m_list, rep::ResultListRows(*m_pOrientation, kind, fiducial));
    return true;
}

bool CReportOriPage1::OnSetActive() {
    // Takes up the row last chosen on a page that shares it; a row number beyond this list clears
    // the selection.
    if (sheet_)
        SelectOneRow(m_list, sheet_->m_nCurrentRow);
    return PropertyPage::OnSetActive();
}

// Opens the images behind the selected row. The list starts with one row per pair, and later rows
// name a single image in their first column: with 3 pairs, row 2 opens two images and row 3 opens
// one.
void CReportOriPage1::OnRemeasure() {
    if (!sheet_ || !m_pOrientation || !sheet_->actions())
        return;
    ReportActions& a = *sheet_->actions();
    a.OpenScreens();
    const std::vector<int> rows = SelectedRows(m_list);
    if (!CheckRemeasure(rep::Remeasure::ResultList, static_cast<int>(rows.size())))
        return;
    const int pairs = static_cast<int>(m_pOrientation->pairs.size());
    // Fewer rows than pairs means the list no longer matches the orientation, so row numbers
    // cannot be used as pair indices.
    if (m_list.GetItemCount() < pairs)
        return;
    const int r = rows[0];
    if (r < pairs) {
        const CPair& p = m_pOrientation->pairs[r];
        a.OpenImage(0, rep::ImageTitle(*m_pOrientation, p.imageName0), 0);
        a.OpenImage(1, rep::ImageTitle(*m_pOrientation, p.imageName1), 1);
    } else {
        a.OpenImage(0, Trim(m_list.GetItemText(r, 0)), 2);
    }
}

// ---- the point pages

CReportPointPage::CReportPointPage(unsigned templateId, CReportOriSheet* sheet, int listId,
                                   unsigned registerMessage, unsigned saveMessage)
    : CReportOriPage(templateId, sheet),
      listId_(listId),
      registerMessage_(registerMessage),
      saveMessage_(saveMessage) {
    // The derived pages differ in their list id, their two messages and how they fill m_records.
    // The buttons and their handling are common.
    OnClicked(kIdSelectAll, [this] { OnSelectAll(true); });
    OnClicked(kIdSelectNone, [this] { OnSelectAll(false); });
    OnClicked(kIdRegist, [this] { OnRegistCoord(); });
    OnClicked(kIdSaveFile, [this] { OnSaveFile(); });
}

void CReportPointPage::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, listId_, m_list);
}

void CReportPointPage::OnSelectAll(bool select) {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetSelected(i, select);
    m_list.widget()->setFocus();
}

void CReportPointPage::OnRegistCoord() {
    // Row i stands for record i. If the counts differ, the flags would land on the wrong points,
    // so nothing is done.
    if (m_list.GetItemCount() != static_cast<int>(m_records.size()))
        return;
    int selected = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        // The flags carry the choice: Post passes just a message number, and the points can be
        // fetched through CReportOriSheet::Records. They are set before the question, so they
        // remain after Cancel.
        m_records[i].selected = m_list.IsSelected(static_cast<int>(i)) ? 1 : 0;
        selected += m_records[i].selected;
    }
    if (selected == 0) {
        platform::ShowMessage(Text(rep::kIdsSelectToRegister));
        return;
    }
    if (platform::ShowMessage(Text(rep::kIdsWillRegister), {}, platform::PromptButtons::OkCancel,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Ok)
        return;
    if (ReportActions* a = sheet_ ? sheet_->actions() : nullptr)
        a->Post(registerMessage_);
}

// Works without regard to the selection: it neither reads the selected rows nor changes the flags
// in m_records.
void CReportPointPage::OnSaveFile() {
    if (platform::ShowMessage(Text(rep::kIdsWillSave), {}, platform::PromptButtons::OkCancel,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Ok)
        return;
    if (ReportActions* a = sheet_ ? sheet_->actions() : nullptr)
        a->Post(saveMessage_);
}

CReportOriPage2::CReportOriPage2(CReportOriSheet* sheet)
    : CReportPointPage(kIdd, sheet, kIdList, kMsgRegisterCameraPositions, kMsgSaveCameraPositions) {
}

bool CReportOriPage2::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_list, rep::CameraLocationColumns());
    // The rows function fills the records along with the rows. One record per row in the same
    // order is what OnRegistCoord relies on.
    m_records.clear();
    if (m_pOrientation)
        FillRows(m_list, rep::CameraLocationRows(*m_pOrientation, m_records));
    return true;
}

CReportOriPage9::CReportOriPage9(CReportOriSheet* sheet)
    : CReportPointPage(kIdd, sheet, kIdList, kMsgRegisterBundlePoints, kMsgSaveBundlePoints) {}

// The base call binds the list; the rest shows the statistics that OnInitDialog computes.
void CReportOriPage9::DoDataExchange(platform::DataExchange& dx) {
    CReportPointPage::DoDataExchange(dx);
    DDX_Text(dx, kIdDX, m_strDX);
    DDX_Text(dx, kIdDY, m_strDY);
    DDX_Text(dx, kIdDZ, m_strDZ);
    DDX_Text(dx, kIdSX, m_strSX);
    DDX_Text(dx, kIdSY, m_strSY);
    DDX_Text(dx, kIdSZ, m_strSZ);
    DDX_Text(dx, kIdCount, m_nControlPoints);
}

bool CReportOriPage9::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_list, rep::CalculatedCoordinateColumns());
    m_records.clear();
    if (m_pOrientation) {
        FillRows(m_list, rep::CalculatedCoordinateRows(*m_pOrientation, m_records));
        const rep::ControlStatistics s = rep::CalculatedCoordinateStatistics(*m_pOrientation);
        m_strSX = s.sx;
        m_strSY = s.sy;
        m_strSZ = s.sz;
        m_strDX = s.dx;
        m_strDY = s.dy;
        m_strDZ = s.dz;
        m_nControlPoints = s.count;
    }
    const std::string unit = "[" + CurrentUnitName() + "]";
    SetDlgItemText(kIdUnit1, unit);
    SetDlgItemText(kIdUnit2, unit);
    // The exchange during the base initialisation ran before the statistics were known, so the
    // fields are written once more.
    UpdateData(false);
    return true;
}

// ---- Fiducial Mark

CReportOriPage3::CReportOriPage3(CReportOriSheet* sheet) : CReportOriPage(kIdd, sheet) {
    OnClicked(kIdRemeasure, [this] { OnRemeasure(); });
    OnNotify(kIdImageList, platform::notify::kItemChanged, [this](platform::NotifyInfo& info) {
        const int r = info.item;
        // m_rowImages translates a row into an image index, so a row beyond it has no marks to
        // show.
        if (r < 0 || r >= static_cast<int>(m_rowImages.size()) || !m_imageList.IsSelected(r))
            return;
        if (sheet_)
            sheet_->m_nCurrentImage = m_rowImages[r];
        // FillRows clears the list too, but it runs only with an orientation; without one the
        // marks of the former image must still go.
        m_markList.DeleteAllItems();
        if (m_pOrientation)
            FillRows(m_markList, rep::FiducialMarkRows(*m_pOrientation, m_rowImages[r]));
    });
}

void CReportOriPage3::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, kIdImageList, m_imageList);
    DDX_Control(dx, kIdMarkList, m_markList);
}

bool CReportOriPage3::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_imageList, rep::FiducialImageColumns());
    InsertColumns(m_markList, rep::FiducialMarkColumns());
    if (m_pOrientation)
        FillRows(m_imageList, rep::FiducialImageRows(*m_pOrientation, m_rowImages));
    return true;
}

bool CReportOriPage3::OnSetActive() {
    if (sheet_) {
        // The sheet shares an image index, not a row of this list, so it is searched for. If the
        // rows stand for images 0, 2 and 5, current image 2 selects row 1, while image 3 is not
        // found and clears the selection.
        const auto at = std::find(m_rowImages.begin(), m_rowImages.end(), sheet_->m_nCurrentImage);
        SelectOneRow(m_imageList,
                     at == m_rowImages.end() ? -1 : static_cast<int>(at - m_rowImages.begin()));
    }
    return PropertyPage::OnSetActive();
}

void CReportOriPage3::OnRemeasure() {
    if (!sheet_ || !m_pOrientation || !sheet_->actions())
        return;
    ReportActions& a = *sheet_->actions();
    a.OpenScreens();
    const std::vector<int> rows = SelectedRows(m_imageList);
    if (!CheckRemeasure(rep::Remeasure::FiducialMark, static_cast<int>(rows.size())))
        return;
    const std::string image = Trim(m_imageList.GetItemText(rows[0], 0));
    const bool opened = a.OpenImage(rows[0], image, 2);
    const int mark = m_markList.GetNextItem(-1, platform::LVNI_SELECTED);
    // The last argument is true for fiducial marks; the pages that show measured points pass
    // false.
    if (opened && mark >= 0)
        a.ShowPoint(image, Trim(m_markList.GetItemText(mark, 0)), true);
}

// ---- Y-Parallax

CReportOriPage4::CReportOriPage4(CReportOriSheet* sheet) : CReportOriPage(kIdd, sheet) {
    OnClicked(kIdRemeasure, [this] { OnRemeasure(); });
    // Selecting a pair makes it the sheet's current row and lists its tie points. Rows of the pair
    // list are used as pair indices throughout this page.
    OnNotify(kIdPairList, platform::notify::kItemChanged, [this](platform::NotifyInfo& info) {
        const int r = info.item;
        if (r < 0 || !m_pairList.IsSelected(r))
            return;
        if (sheet_) {
            sheet_->m_nCurrentRow = r;
            if (m_pOrientation && r < static_cast<int>(m_pOrientation->pairs.size()))
                sheet_->m_nCurrentImage = rep::CurrentImageOfPairRow(*m_pOrientation, r);
        }
        m_tieList.DeleteAllItems();
        if (m_pOrientation)
            FillRows(m_tieList, rep::YParallaxTieRows(*m_pOrientation, r));
    });
}

void CReportOriPage4::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, kIdTieList, m_tieList);
    DDX_Control(dx, kIdPairList, m_pairList);
}

bool CReportOriPage4::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_pairList, rep::YParallaxPairColumns());
    InsertColumns(m_tieList, rep::YParallaxTieColumns());
    if (m_pOrientation)
        FillRows(m_pairList, rep::YParallaxPairRows(*m_pOrientation));
    return true;
}

bool CReportOriPage4::OnSetActive() {
    if (sheet_)
        SelectOneRow(m_pairList, sheet_->m_nCurrentRow);
    return PropertyPage::OnSetActive();
}

// Opens both images of the selected pair and then shows the selected tie points in them. With no
// tie point selected the images are opened and nothing more.
void CReportOriPage4::OnRemeasure() {
    if (!sheet_ || !m_pOrientation || !sheet_->actions())
        return;
    ReportActions& a = *sheet_->actions();
    a.OpenScreens();
    const std::vector<int> rows = SelectedRows(m_pairList);
    if (!CheckRemeasure(rep::Remeasure::YParallax, static_cast<int>(rows.size())))
        return;
    const int r = rows[0];
    if (r >= static_cast<int>(m_pOrientation->pairs.size()))
        return;
    const CPair& p = m_pOrientation->pairs[r];
    const std::string left = rep::ImageTitle(*m_pOrientation, p.imageName0);
    const std::string right = rep::ImageTitle(*m_pOrientation, p.imageName1);
    // The two results are kept apart, so if one image fails to open the points are still shown in
    // the other.
    const bool l = a.OpenImage(0, left, 0);
    const bool rr = a.OpenImage(1, right, 1);
    for (int t : SelectedRows(m_tieList)) {
        const std::string point = Trim(m_tieList.GetItemText(t, 0));
        if (l)
            a.ShowPoint(left, point, false);
        if (rr)
            a.ShowPoint(right, point, false);
    }
}

// ---- Image Coordinates

CReportOriPage11::CReportOriPage11(CReportOriSheet* sheet) : CReportOriPage(kIdd, sheet) {
    OnClicked(kIdRemeasure, [this] { OnRemeasure(); });
    // Sorting moves rows away from their original order. OnRemeasure therefore reads image and
    // point names from the cells and never uses a row number as an index into the orientation.
    OnNotify(kIdList, platform::notify::kColumnClick,
             [this](platform::NotifyInfo& info) { m_list.SortByColumn(info.sub_item); });
}

void CReportOriPage11::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, kIdList, m_list);
}

bool CReportOriPage11::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_list, rep::ImageCoordinateColumns());
    m_list.SetSortKinds({0, 0, 2, 0});
    if (m_pOrientation)
        FillRows(m_list, rep::ImageCoordinateRows(*m_pOrientation));
    // The rows come largest first; the list is left sorted descending by dxy, so that a
    // click on that header turns the order.
    m_list.SortByColumn(2);
    // Sorting by the same column again turns the first sort round, which leaves the largest values
    // on top.
    m_list.SortByColumn(2);
    return true;
}

void CReportOriPage11::OnRemeasure() {
    if (!sheet_ || !m_pOrientation || !sheet_->actions())
        return;
    ReportActions& a = *sheet_->actions();
    a.OpenScreens();
    const std::vector<int> rows = SelectedRows(m_list);
    if (!CheckRemeasure(rep::Remeasure::ImageCoordinates, static_cast<int>(rows.size())))
        return;
    // Images are opened in a first pass and points shown in a second, so showing starts when the
    // last image is open. Only rows whose image opened are kept.
    std::vector<std::pair<std::string, std::string>> opened;
    int k = 0;
    for (int r : rows) {
        const std::string image = Trim(m_list.GetItemText(r, 0));
        const std::string point = Trim(m_list.GetItemText(r, 1));
        // The counter advances even when an image fails to open, so the number passed is the
        // position within the selection: rows 4 and 9 give 0 and 1.
        if (a.OpenImage(k++, image, 2))
            opened.emplace_back(image, point);
    }
    for (const auto& [image, point] : opened)
        a.ShowPoint(image, point, false);
}

// ---- Ground Resolution

bool CInputHeightDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdUnit, "[" + CurrentUnitName() + "]");
    return true;
}

void CInputHeightDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdHeight, m_dHeight);
    DDV_MinMaxDouble(dx, m_dHeight, -kMaxHeight, kMaxHeight);
}

CReportOriPage12::CReportOriPage12(CReportOriSheet* sheet) : CReportOriPage(kIdd, sheet) {
    OnClicked(kIdShootHeight, [this] { OnShootHeight(); });
    // Makes the selected pair the sheet's current one, as on the result and parallax pages, so
    // those pages open at the same row.
    OnNotify(kIdList, platform::notify::kItemChanged, [this](platform::NotifyInfo& info) {
        const int r = info.item;
        if (r < 0 || !m_list.IsSelected(r) || !sheet_)
            return;
        sheet_->m_nCurrentRow = r;
        if (m_pOrientation && r < static_cast<int>(m_pOrientation->pairs.size()))
            sheet_->m_nCurrentImage = rep::CurrentImageOfPairRow(*m_pOrientation, r);
    });
}

void CReportOriPage12::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, kIdList, m_list);
}

bool CReportOriPage12::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_list, rep::GroundResolutionColumns());
    if (m_pOrientation)
        FillRows(m_list, rep::GroundResolutionRows(*m_pOrientation));
    ShowDlgItem(kIdShootHeight, false);
    return true;
}

void CReportOriPage12::OnShootHeight() {
    CInputHeightDlg dlg(this);
    // The dialog starts from the height accepted last, and Cancel leaves that height unchanged.
    dlg.m_dHeight = m_dShootHeight;
    if (dlg.DoModal() == platform::kIdOk)
        m_dShootHeight = dlg.m_dHeight;
}

bool CReportOriPage12::OnSetActive() {
    if (sheet_)
        SelectOneRow(m_list, sheet_->m_nCurrentRow);
    return PropertyPage::OnSetActive();
}

// ---- Distance

CReportOriPage13::CReportOriPage13(CReportOriSheet* sheet) : CReportOriPage(kIdd, sheet) {}

void CReportOriPage13::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    DDX_Control(dx, kIdList, m_list);
}

bool CReportOriPage13::OnInitDialog() {
    CReportOriPage::OnInitDialog();
    InsertColumns(m_list, rep::DistanceColumns());
    if (m_pOrientation)
        FillRows(m_list, rep::DistanceRows(*m_pOrientation));
    return true;
}
