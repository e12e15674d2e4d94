/*
 * Adapts the main frame's measuring and control point tool windows to the interfaces the image
 * views work with, and gives the views the frame's zoom tool, status panes and active model. Each
 * adapter looks its dialog up in the frame on every call and does nothing, or returns a neutral
 * value, when there is none. Messages travel the other way: a dialog posts to a hidden relay, and
 * the relay passes them to the view last given to SetView. For the measuring window, Forward first
 * copies the dialog's data into the adapter, because the view reads its input from there.
 */
#include "app/image_measure_host.h"

#include <QAbstractButton>
#include <QComboBox>

#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/orientation_windows.h"
#include "dialogs/control_point_image_dlg.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs/orientation_report_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "views/image/image_view.h"

// A window of no size that is never shown: only the owner the measuring window posts to.
class FrameMeasureWindow::Relay : public QWidget, public platform::MessageWindow {
public:
    // Each handler captures its message number by value, because the loop variable is gone when
    // the handler runs. The window is captured by reference, which holds because the window owns
    // its relay.
    explicit Relay(FrameMeasureWindow& window) : MessageWindow(this) {
        for (unsigned message : {CMeasureDlg::kMsgMeasure, CMeasureDlg::kMsgCalculate,
                                 CMeasureDlg::kMsgClosed, CMeasureDlg::kMsgPointChosen})
            OnMessage(message, [&window, message](platform::WParam w, platform::LParam l) {
                return window.Forward(message, w, l);
            });
    }
};

// Constructor and destructor are defined here because Relay is complete only in this file, and the
// unique_ptr needs the complete type to delete it.
FrameMeasureWindow::FrameMeasureWindow() = default;
FrameMeasureWindow::~FrameMeasureWindow() = default;

// The dialog is looked up afresh instead of being stored, so a closed or recreated tool window is
// noticed at the next call. The cast also gives null if the frame returns null or a window of
// another type.
CMeasureDlg* FrameMeasureWindow::Dialog() const {
    CMainFrame* frame = GetMainFrame();
    return frame ? dynamic_cast<CMeasureDlg*>(frame->GetToolWindow(ToolWindow::Measure)) : nullptr;
}

CImageView* FrameMeasureWindow::View() const {
    return view_.data();
}

// Connects the two boxes once per dialog. The watched pointer is a QPointer and turns null when
// the dialog is destroyed, so a new dialog gets its own connections, while repeated calls for the
// same one return at once.
void FrameMeasureWindow::WatchDetectionBoxes(CMeasureDlg& dlg) {
    if (watched_ == &dlg)
        return;
    watched_ = &dlg;
    auto watch = [&](int id, int& member) {
        auto* box = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
        if (!box)
            return;
        // The signal reports changes only, so the state the box already has must be read here.
        member = box->isChecked() ? 1 : 0;
        QObject::connect(box, &QAbstractButton::toggled, &dlg,
                         [&member](bool checked) { member = checked ? 1 : 0; });
    };
    watch(CMeasureDlg::kIdCenter, m_bCenterDetection);
    watch(CMeasureDlg::kIdCorner, m_bCornerDetection);
}

bool FrameMeasureWindow::IsVisible() const {
    CMeasureDlg* dlg = Dialog();
    return dlg && dlg->isVisible();
}

void FrameMeasureWindow::Show() {
    CMeasureDlg* dlg = Dialog();
    if (!dlg)
        return;
    WatchDetectionBoxes(*dlg);
    // Visibility has to be read before show() changes it. The name is taken over only on a change
    // from hidden to shown, so calling this for an open window leaves the views' copy of the name
    // alone.
    const bool wasHidden = !dlg->isVisible();
    dlg->show();
    dlg->raise();
    // Showing empties the window's name; the views' copy follows.
    if (wasHidden)
        m_strPointName = dlg->m_strName;
}

void FrameMeasureWindow::Hide() {
    if (CMeasureDlg* dlg = Dialog())
        dlg->hide();
}

// The view is remembered even when there is no dialog yet. One relay serves all views: switching
// views changes just the pointer that Forward reads, and with a null view Forward drops the
// messages.
void FrameMeasureWindow::SetView(CImageView* view) {
    view_ = view;
    CMeasureDlg* dlg = Dialog();
    if (!dlg)
        return;
    WatchDetectionBoxes(*dlg);
    if (!relay_)
        relay_ = std::make_unique<Relay>(*this);
    dlg->SetOwner(relay_.get());
}

// The base class is called whether or not the dialog exists, and the dialog follows if it is
// there.
void FrameMeasureWindow::EnableNameBox(int enable) {
    CImageMeasureWindow::EnableNameBox(enable);
    if (CMeasureDlg* dlg = Dialog())
        dlg->EnableNameBox(enable);
}

void FrameMeasureWindow::SetUnitLabels(int fiducial) {
    CImageMeasureWindow::SetUnitLabels(fiducial);
    if (CMeasureDlg* dlg = Dialog())
        dlg->SetUnitLabels(fiducial);
}

void FrameMeasureWindow::FillPointNames(const std::vector<CXYZ>& points, const std::string& layer) {
    if (CMeasureDlg* dlg = Dialog())
        dlg->FillPointNames(points, layer);
}

void FrameMeasureWindow::FillPointNamesAll(const std::vector<CXYZ>& points) {
    if (CMeasureDlg* dlg = Dialog())
        dlg->FillPointNamesAll(points);
}

// The flag runs opposite to the dialog's own. True here pushes the adapter's copy into the
// dialog's members and then calls the dialog with false to show them; false here calls the dialog
// with true to read its controls and then copies the members back.
void FrameMeasureWindow::UpdateDataKeepName(bool load) {
    CMeasureDlg* dlg = Dialog();
    if (!dlg)
        return;
    // This comes before the copying: on the first call for a dialog it sets the two detection
    // members from the boxes, so a load then writes back what the boxes show.
    WatchDetectionBoxes(*dlg);
    if (load) {
        dlg->m_strName = m_strPointName;
        dlg->m_dImageX = m_dImageX;
        dlg->m_dImageY = m_dImageY;
        dlg->m_nCenter = m_bCenterDetection;
        dlg->m_nCorner = m_bCornerDetection;
        dlg->UpdateDataKeepName(false);
        return;
    }
    // If the dialog rejects its input, the adapter keeps its previous name, coordinates and
    // detection flags.
    if (!dlg->UpdateDataKeepName(true))
        return;
    m_strPointName = dlg->m_strName;
    m_dImageX = dlg->m_dImageX;
    m_dImageY = dlg->m_dImageY;
    m_bCenterDetection = dlg->m_nCenter;
    m_bCornerDetection = dlg->m_nCorner;
}

void FrameMeasureWindow::ShowPointCoordinates() {
    if (CMeasureDlg* dlg = Dialog())
        dlg->ShowPointCoordinates(m_strPointName);
}

void FrameMeasureWindow::FocusInput() {
    CMeasureDlg* dlg = Dialog();
    if (!dlg)
        return;
    // Enter in the window stores the point: the window takes the keyboard from the view.
    dlg->activateWindow();
    dlg->FocusInput();
}

// Runs when the relay receives a message. With the view or the dialog gone it answers 0. The
// calculate and closed messages pass through unchanged; the other two update the adapter's copy
// first, so the view finds current data when it handles them.
platform::LResult FrameMeasureWindow::Forward(unsigned message, platform::WParam w,
                                              platform::LParam l) {
    CImageView* view = View();
    CMeasureDlg* dlg = Dialog();
    if (!view || !dlg)
        return 0;
    if (message == CMeasureDlg::kMsgMeasure) {
        // "Measure" validated the window's data into its members just before it posted.
        m_strPointName = dlg->m_strName;
        m_dImageX = dlg->m_dImageX;
        m_dImageY = dlg->m_dImageY;
        m_bCenterDetection = dlg->m_nCenter;
        m_bCornerDetection = dlg->m_nCorner;
    } else if (message == CMeasureDlg::kMsgPointChosen) {
        // A newly chosen name is read straight from the combo box, without going through the
        // dialog's validated members.
        if (auto* combo = qobject_cast<QComboBox*>(dlg->GetDlgItem(CMeasureDlg::kIdName)))
            m_strPointName = combo->currentText().toStdString();
        // The cast to the base class comes before the pointer becomes an integer, because the
        // receiver can only turn it back into the exact type that was put in.
        l = reinterpret_cast<platform::LParam>(static_cast<CImageMeasureWindow*>(this));
    }
    return view->SendMessage(message, w, l);
}

// ---------------------------------------------------------------- control point images

class FrameControlPointWindow::Relay : public QWidget, public platform::MessageWindow {
public:
    explicit Relay(FrameControlPointWindow& window) : MessageWindow(this) {
        OnMessage(CStereoViewDlg::kMsgCurrentPoint,
                  [&window](platform::WParam w, platform::LParam) -> platform::LResult {
                      // The view is read when the message arrives, not when the handler is made,
                      // so a later SetView takes effect without a new relay.
                      CImageView* view = window.view_.data();
                      if (!view)
                          return 0;
                      return view->SendMessage(
                          CStereoViewDlg::kMsgCurrentPoint, w,
                          reinterpret_cast<platform::LParam>(
                              static_cast<CControlPointImageWindow*>(&window)));
                  });
    }
};

FrameControlPointWindow::FrameControlPointWindow() = default;
FrameControlPointWindow::~FrameControlPointWindow() = default;

CStereoViewDlg* FrameControlPointWindow::Dialog() const {
    CMainFrame* frame = GetMainFrame();
    return frame ? dynamic_cast<CStereoViewDlg*>(frame->GetToolWindow(ToolWindow::StereoView))
                 : nullptr;
}

bool FrameControlPointWindow::IsVisible() const {
    CStereoViewDlg* dlg = Dialog();
    return dlg && dlg->isVisible();
}

void FrameControlPointWindow::Hide() {
    if (CStereoViewDlg* dlg = Dialog())
        dlg->hide();
}

void FrameControlPointWindow::SaveControls() {
    if (CStereoViewDlg* dlg = Dialog())
        dlg->UpdateData(true);
}

std::string FrameControlPointWindow::GetCurrentPointName() const {
    std::string name;
    if (CStereoViewDlg* dlg = Dialog())
        dlg->GetCurrentPointName(name);
    return name;
}

int FrameControlPointWindow::IsControlPointMatching() const {
    CStereoViewDlg* dlg = Dialog();
    return dlg ? dlg->m_bControlPointMatching : 0;
}

void FrameControlPointWindow::EnableControlPointMatching(int enable) {
    if (CStereoViewDlg* dlg = Dialog())
        dlg->EnableControlPointMatching(enable);
}

// A null view also detaches the dialog from the relay, unlike in the measuring window, where the
// relay stays as owner.
void FrameControlPointWindow::SetView(CImageView* view) {
    view_ = view;
    CStereoViewDlg* dlg = Dialog();
    if (!dlg)
        return;
    if (!view) {
        dlg->SetView(nullptr);
        return;
    }
    if (!relay_)
        relay_ = std::make_unique<Relay>(*this);
    dlg->SetView(relay_.get());
}

// Without a dialog the answer is -1, so callers must test the index before using it.
int FrameControlPointWindow::FindControlPoint(const std::string& name) const {
    CStereoViewDlg* dlg = Dialog();
    return dlg ? dlg->FindPoint(name) : -1;
}

void FrameControlPointWindow::ShowControlPoint(int index) {
    CStereoViewDlg* dlg = Dialog();
    if (dlg && dlg->isVisible())
        dlg->ShowControlPoint(index, false);
}

void FrameControlPointWindow::EnablePointNames(bool enable) {
    if (CStereoViewDlg* dlg = Dialog())
        dlg->EnableDlgItem(CStereoViewDlg::kIdName, enable);
}

// Both tool windows must exist. The frame geometry includes the title bar and borders, and
// QRect::bottom() is the last row inside, hence the added 1: a frame with top 100 and height 200
// has bottom 299, and the dialog goes to 300.
void FrameControlPointWindow::PlaceUnderMeasureWindow() {
    CStereoViewDlg* dlg = Dialog();
    CMainFrame* frame = GetMainFrame();
    QWidget* measure = frame ? frame->GetToolWindow(ToolWindow::Measure) : nullptr;
    if (!dlg || !measure)
        return;
    const QRect outer = measure->frameGeometry();
    dlg->move(outer.left(), outer.bottom() + 1);
    dlg->update();
}

// ---------------------------------------------------------------- host

int FrameImageViewHost::GetZoomTool() const {
    // Getter and setter choose between the frame and the base class in the same way, so without a
    // frame a tool that was set can still be kept by the base class.
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->m_nNavigationMode : CImageViewHost::GetZoomTool();
}

void FrameImageViewHost::SetZoomTool(int tool) {
    if (CMainFrame* frame = GetMainFrame())
        frame->m_nNavigationMode = tool;
    else
        CImageViewHost::SetZoomTool(tool);
}

void FrameImageViewHost::ShowZoomPanes(const std::string& full, const std::string& zoom) {
    CMensuraApp* app = GetMensuraApp();
    if (app && app->m_mainFrame) {
        app->m_mainFrame->SetPaneText(1, full);
        app->m_mainFrame->SetPaneText(2, zoom);
    }
}

CMensuraDoc* FrameImageViewHost::GetCurrentModel() const {
    CMensuraApp* app = GetMensuraApp();
    return app && app->m_mainFrame ? dynamic_cast<CMensuraDoc*>(app->m_mainFrame->m_pActiveModel)
                                   : nullptr;
}

void FrameImageViewHost::OnImageViewActivated(const std::string& imageTitle) {
    if (CReportDltDlg* dlt = GetReportDltDlg())
        dlt->SelectImageByName(imageTitle);
}

// The adapter is handed out only while its dialog exists, so null tells the caller there is no
// window. The pointer refers to a member of the host and must not be deleted.
CImageMeasureWindow* FrameImageViewHost::GetMeasureWindow() {
    return window_.Dialog() ? &window_ : nullptr;
}

CControlPointImageWindow* FrameImageViewHost::GetControlPointWindow() {
    return controlPoints_.Dialog() ? &controlPoints_ : nullptr;
}
