/*
 * Steps through a list of control points and shows the current one's data and two photographs. The
 * buttons and the name box all end in ShowControlPoint, which stores the index, fills the fields,
 * reads the target marks and hands the pictures to the panels; the user's moves are then reported
 * to the owner view by NotifyView. Points, unit and matching flag may be set before the window
 * exists: the setters store them and OnInitDialog applies them.
 */
#include "dialogs/control_point_image_dlg.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

#include "app/translate.h"
#include "platform/ui/resources.h"

namespace {

// The zoom buttons show their pictures; their texts become their tips.
void SetButtonBitmap(platform::Dialog& dlg, int id, unsigned bitmap) {
    auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
    // The resource's own image keeps its transparent ground.
    const QImage glyph = platform::LoadImageResource(platform::ImageResource::Bitmap, bitmap);
    // Without a button or a picture nothing is changed, so the button keeps its readable text.
    if (!button || glyph.isNull())
        return;
    // The tip has to be taken before the text is cleared on the next line.
    button->setToolTip(button->text());
    button->setText(QString());
    button->setIcon(QPixmap::fromImage(glyph));
    button->setIconSize(glyph.size());
}

}  // namespace

CStereoViewDlg::CStereoViewDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdNext, [this] { OnNext(); });
    OnClicked(kIdPrevious, [this] { OnPrevious(); });
    // Zooming acts on the wide-angle panel alone. The panel is tested because it exists only once
    // ShowControlPoint has made it.
    OnClicked(kIdBig, [this] {
        if (widePanel_)
            widePanel_->Zoom(1.5);
    });
    OnClicked(kIdSmall, [this] {
        if (widePanel_)
            widePanel_->Zoom(0.75);
    });
    OnClicked(kIdInit, [this] {
        if (widePanel_)
            widePanel_->ResetZoom();
    });
    // Choosing a name from the list also changes the edit's text; whichever of the two
    // notifications comes second finds the point current already and tells nobody again.
    OnNotify(kIdName, platform::notify::kSelChange, [this] {
        const int i = m_nameCombo.GetCurSel();
        if (i < 0 || i == m_nCurrent)
            return;
        ShowControlPoint(i, false);
        NotifyView();
    });
    OnNotify(kIdName, platform::notify::kEditChange, [this] {
        // Runs for edits of the name; until the text names a listed point, FindPoint's negative
        // result leaves the display as it is.
        const int i = points_.FindPoint(GetDlgItemText(kIdName));
        if (i < 0 || i == m_nCurrent)
            return;
        ShowControlPoint(i, false);
        NotifyView();
    });
}

CStereoViewDlg::~CStereoViewDlg() = default;

void CStereoViewDlg::SetPoints(const std::vector<CXYZ>& points, const std::string& layer,
                               const std::string& folder) {
    points_.SetPoints(points, layer, folder);
    FillNames();
}

void CStereoViewDlg::FillNames() {
    // Before OnInitDialog attaches the combo there is nothing to fill; it calls this again once
    // the combo is there.
    if (!m_nameCombo.IsValid())
        return;
    m_nameCombo.ResetContent();
    for (const CXYZ& p : points_.GetPoints())
        m_nameCombo.AddString(p.name);
}

void CStereoViewDlg::EnableControlPointMatching(int flag) {
    m_bMatchingAllowed = flag;
    if (IsCreated())
        EnableDlgItem(kIdMatching, flag != 0);
}

void CStereoViewDlg::SetCoordinateDisplay(int displayMode, const std::string& unitName) {
    displayMode_ = displayMode;
    unitName_ = unitName;
    if (IsCreated())
        for (int id : {kIdUnitX, kIdUnitY, kIdUnitZ})
            SetDlgItemText(id, "[" + unitName_ + "]");
}

void CStereoViewDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Check(dx, kIdMatching, m_bControlPointMatching);
}

bool CStereoViewDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    if (!m_strTitle.empty())
        setWindowTitle(QString::fromStdString(m_strTitle));
    m_nameCombo.Attach(GetDlgItem(kIdName));
    FillNames();
    SetCoordinateDisplay(displayMode_, unitName_);
    SetButtonBitmap(*this, kIdBig, kBitmapBig);
    SetButtonBitmap(*this, kIdSmall, kBitmapSmall);
    SetButtonBitmap(*this, kIdInit, kBitmapInit);
    EnableDlgItem(kIdMatching, m_bMatchingAllowed != 0);
    // Comes last because it selects in the name list filled above and, given a point 0, makes the
    // panels.
    ShowControlPoint(0, true);
    return true;
}

void CStereoViewDlg::LayoutPanels() {
    const platform::Rect client = GetClientRect();
    // Two squares side by side, each half the width: a client area 801 wide gives a = 400, so the
    // right panel is 401 wide and both are 400 high.
    const int a = (client.right - client.left) / 2;
    if (widePanel_)
        widePanel_->Place({client.left, client.top, client.left + a, client.top + a});
    if (telePanel_)
        telePanel_->Place({client.left + a, client.top, client.right, client.top + a});
}

void CStereoViewDlg::ShowControlPoint(int index, bool setUpPanels) {
    const CXYZ* p = points_.GetPoint(index);
    // An index without a point changes nothing, not even m_nCurrent.
    if (!p)
        return;
    if (!m_strTitle.empty())
        setWindowTitle(QString::fromStdString(m_strTitle));
    // Set before the combo's selection, so that a notification raised by that selection would find
    // the point current and stop.
    m_nCurrent = index;
    if (m_nameCombo.IsValid())
        m_nameCombo.SetCurSel(index);
    SetDlgItemText(kIdIndex, points_.CounterText(index));
    SetDlgItemText(kIdLayer, p->layer);
    const auto xyz = CControlPointImages::CoordinateTexts(*p, displayMode_);
    SetDlgItemText(kIdX, xyz[0]);
    SetDlgItemText(kIdY, xyz[1]);
    SetDlgItemText(kIdZ, xyz[2]);
    SetShown(1);

    // The paths go in first because the target marks are read through these two members.
    SetImagePaths(points_.WidePath(index), points_.TelePath(index));
    m_wideTargets = CControlPointImages::ReadTargets(m_strWideImage);
    m_teleTargets = CControlPointImages::ReadTargets(m_strTeleImage);
    // The panels are made once and then reused. The maker may return null, so each panel is tested
    // separately wherever it is used.
    if (setUpPanels && panelMaker_ && !widePanel_) {
        widePanel_ = panelMaker_(this, kIdWidePanel);
        telePanel_ = panelMaker_(this, kIdTelePanel);
        LayoutPanels();
    }
    if (widePanel_)
        widePanel_->ShowPhotograph(m_strWideImage, m_wideTargets);
    if (telePanel_)
        telePanel_->ShowPhotograph(m_strTeleImage, m_teleTargets);
}

bool CStereoViewDlg::GetCurrentPointName(std::string& name) const {
    const CXYZ* p = points_.GetPoint(m_nCurrent);
    // With no current point `name` is left untouched; m_nCurrent starts at -1.
    if (!p)
        return false;
    name = p->name;
    return true;
}

void CStereoViewDlg::OnNext() {
    // An empty list has no neighbour to step to, and the view is not notified.
    if (points_.GetCount() == 0)
        return;
    ShowControlPoint(points_.Next(m_nCurrent), false);
    NotifyView();
}

void CStereoViewDlg::OnPrevious() {
    if (points_.GetCount() == 0)
        return;
    ShowControlPoint(points_.Previous(m_nCurrent), false);
    NotifyView();
}

void CStereoViewDlg::NotifyView() {
    // The message is posted, so the view handles it later; lParam is a plain pointer to this
    // dialog and is usable only while the dialog lives.
    if (m_pView)
        m_pView->PostMessage(kMsgCurrentPoint, static_cast<platform::WParam>(m_nCurrent),
                             reinterpret_cast<platform::LParam>(this));
}
