/*
 * Lets the user set up, start and watch the search for one survey target, and stores an accepted
 * result as a point in the document. Values pass between the controls and settings_ through
 * DoDataExchange; OnTargetScan reads them back before it fills a job for the sheet's scanner.
 * During the job a callback queues progress onto the page, while Pause and Stop only set request
 * flags on the scanner object. A timer keeps the controls in step with the scanner's state, so a
 * handler may grey its own button and return.
 */
#include "instrument/ui/target_scan_page.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "core/geometry/tolerance.h"
#include "instrument/scanner/scan_target.h"
#include "instrument/scanner/scanner_texts.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/scan_page.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"

namespace {

constexpr int kTargetPageTimerMs = 500;

}  // namespace

// Keeps a reference to the sheet, which must outlive the page: scanner, document and tab label are
// all reached through it.
CScanCtrlPage2::CScanCtrlPage2(CScanCtrlSheet& sheet) : Dialog(kIdd), sheet_(sheet) {
    // Numbers start at zero until the page is initialised; the three switches are on.
    settings_.searchWidth = settings_.initialInterval = 0.0;
    settings_.targetSize = settings_.tolerance = 0.0;
    OnClicked(kIdTargetScan, [this] { OnTargetScan(); });
    OnClicked(kIdRead, [this] { OnRead(); });
    OnClicked(kIdPlot, [this] { OnPlot(); });
    OnClicked(kIdPause, [this] { OnPause(); });
    OnClicked(kIdStop, [this] { OnStop(); });
}

void CScanCtrlPage2::OnPlot() {
    sheet_.m_bTargetPlotting = 1;
}

// A toggle: one click requests the pause, the next withdraws it. The button stays grey until
// UpdateControls runs, so a quick second click can't undo the first; the same call picks the new
// caption from the flag.
void CScanCtrlPage2::OnPause() {
    EnableDlgItem(kIdPause, false);
    sheet_.comm().m_bPauseRequest = sheet_.comm().m_bPauseRequest ? 0 : 1;
}

void CScanCtrlPage2::OnStop() {
    EnableDlgItem(kIdStop, false);
    sheet_.comm().m_bStopRequest = 1;
}

CScanCtrlPage2::~CScanCtrlPage2() = default;

// One list serves both directions: UpdateData(true) fills settings_ from the controls,
// UpdateData(false) writes it back. Typed text is therefore not in settings_ until
// UpdateData(true) has run.
void CScanCtrlPage2::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdTargetName, settings_.name);
    platform::DDX_Text(dx, kIdAzimuth, settings_.h);
    platform::DDX_Text(dx, kIdElevation, settings_.v);
    platform::DDX_Text(dx, kIdSearchSize, settings_.searchWidth);
    platform::DDX_Text(dx, kIdInitialInterval, settings_.initialInterval);
    platform::DDX_Check(dx, kIdCheckTargetSize, settings_.checkSize);
    platform::DDX_Text(dx, kIdTargetSize, settings_.targetSize);
    platform::DDX_Text(dx, kIdTolerance, settings_.tolerance);
    platform::DDX_Check(dx, kIdBackFace, settings_.backFace);
    platform::DDX_Check(dx, kIdAdjustZoom, settings_.adjustZoom);
    platform::DDX_Check(dx, kIdAdjustAttenuator, settings_.adjustAtten);
    platform::DDX_Check(dx, kIdMedianFilter, settings_.medianFilter);
    platform::DDX_Text(dx, kIdScanMargin, settings_.scanMargin);
}

// May run before the dialog window exists; then only settings_ changes. The zoom, attenuator and
// median switches and the scan margin keep their values.
void CScanCtrlPage2::InitTargetPage() {
    if (CMensuraDoc* doc = sheet_.GetDocument())
        settings_.name = NextTargetName(*doc);
    settings_.h = settings_.v = 0.0;
    const std::string width =
        CAppDeviceProfile().GetString(kTargetProfileSection, kTargetSearchWidthKey);
    char* end = nullptr;
    // A missing entry gives 2.0 and "3.5" gives 3.5. Text without a number gives 0.0, which
    // OnTargetScan refuses; infinity or NaN falls back to 2.0 on the next line.
    const double value = width.empty() ? 2.0 : std::strtod(width.c_str(), &end);
    settings_.searchWidth = std::isfinite(value) ? value : 2.0;
    settings_.initialInterval = 0.016;
    settings_.checkSize = 0;
    settings_.targetSize = 0.06;
    settings_.tolerance = 0.01;
    settings_.backFace = 0;
    if (IsCreated()) {
        UpdateData(false);
        platform::ProgressCtrl(GetDlgItem(kIdProgress)).SetRange32(0, 100);
        platform::ProgressCtrl(GetDlgItem(kIdProgress)).SetPos(0);
    }
}

bool CScanCtrlPage2::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdPause, platform::LoadTranslatedString(17403));
    InitTargetPage();
    UpdateControls();
    timer_ = new QTimer(this);
    // The page is both the timer's parent and the connection's context, so the timer is deleted
    // with it and the lambda can't run afterwards.
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        UpdateControls();
        if (CMensuraDoc* doc = sheet_.GetDocument())
            sheet_.SetScanTabLabel(doc->m_bTargetView ? "Prescan" : "Scan");
    });
    timer_->start(kTargetPageTimerMs);
    return true;
}

void CScanCtrlPage2::ShowSettings(const TargetScanSettings& settings) {
    settings_ = settings;
    if (IsCreated())
        UpdateData(false);
}

// Tests three cases in order. Without a scanner everything listed is grey; during calibration only
// the four action buttons are greyed and the rest stay as they were; otherwise the inputs and the
// Pause/Stop pair are enabled in turn, never together.
void CScanCtrlPage2::UpdateControls() {
    CScanComm& comm = sheet_.comm();
    const int inputs[] = {kIdTargetName, kIdAzimuth,          kIdElevation,
                          kIdSearchSize, kIdInitialInterval,  kIdCheckTargetSize,
                          kIdTargetSize, kIdTolerance,        kIdBackFace,
                          kIdAdjustZoom, kIdAdjustAttenuator, kIdMedianFilter,
                          kIdScanMargin, kIdTargetScan,       kIdRead,
                          kIdPlot};
    if (!comm.m_hScanner) {
        for (int id : inputs)
            EnableDlgItem(id, false);
        EnableDlgItem(kIdPause, false);
        EnableDlgItem(kIdStop, false);
        return;
    }
    if (comm.m_nStatus == SCN_STATUS_CALIBRATING) {
        for (int id : {kIdTargetScan, kIdRead, kIdPause, kIdStop})
            EnableDlgItem(id, false);
        return;
    }
    const bool busy = sheet_.IsScanning();
    for (int id : inputs)
        EnableDlgItem(id, !busy);
    EnableDlgItem(kIdPause, busy);
    EnableDlgItem(kIdStop, busy);
    SetDlgItemText(kIdPause, platform::LoadTranslatedString(comm.m_bPauseRequest ? 17404 : 17403));
}

int CScanCtrlPage2::TargetScanCallback(void* user, int32_t event, int32_t total, int32_t done) {
    auto* sheet = static_cast<CScanCtrlSheet*>(user);
    if (!sheet || !sheet->GetDocument() || event != 1)
        return 0;
    CScanCtrlPage2* page = &sheet->targetPage();
    // Queued, so the update runs from the event loop of the page's thread whichever thread
    // reports. The counts are captured by value because the callback has returned by then.
    QMetaObject::invokeMethod(
        page, [page, total, done] { page->OnScanProgress(total, done); }, Qt::QueuedConnection);
    return 1;
}

void CScanCtrlPage2::OnScanProgress(int total, int done) {
    if (!isVisible() || total <= 0)
        return;
    ShowScanProgress(*this, kIdProgress, kIdPercent, total, done, lastPercent_);
}

void CScanCtrlPage2::OnRead() {
    EnableDlgItem(kIdRead, false);
    CScanComm& comm = sheet_.comm();
    if (!comm.m_hScanner || !sheet_.GetDocument())
        return;
    double h = 0, v = 0;
    if (!comm.GetAnglesWrapped(h, v))
        return;
    // Takes over what was typed in the other fields first; otherwise UpdateData(false) below would
    // overwrite it with older settings.
    UpdateData(true);
    settings_.h = RoundTo(h, 4);
    settings_.v = RoundTo(v, 4);
    UpdateData(false);
}

// Checks the fields, scans and stores the point in one call. The early returns leave the button
// grey; the next timer tick on the visible page sets it again.
int CScanCtrlPage2::OnTargetScan() {
    EnableDlgItem(kIdTargetScan, false);
    CMensuraDoc* doc = sheet_.GetDocument();
    CScanComm& comm = sheet_.comm();
    if (!doc || !comm.m_hScanner)
        return 0;
    if (!doc->m_bTargetView) {
        doc->m_bTargetView = 1;
        doc->RefreshAllViews(nullptr, 0, nullptr);
    }
    if (!UpdateData(true))
        return 0;
    char text[256];
    std::snprintf(text, sizeof text, "%lf", settings_.searchWidth);
    CAppDeviceProfile().WriteString(kTargetProfileSection, kTargetSearchWidthKey, text);
    // Trimmed before the check, so the text that is checked is the text the job and the point
    // receive.
    settings_.name = platform::Trim(settings_.name);
    if (!IsSafeTargetName(settings_.name)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsInvalidTargetName));
        return 0;
    }
    // The negated comparison also refuses NaN: NaN > 0.0 is false, while a test for <= 0.0 would
    // let it pass.
    if (!(settings_.searchWidth > 0.0)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsInvalidSearchSize));
        return 0;
    }
    if (!(settings_.initialInterval > 0.0)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsInvalidInterval));
        return 0;
    }
    // The target layer is current only during the scan. The old one is put back before the result
    // is examined, so the failure path restores it too.
    const std::string layerBefore = doc->m_currentLayer;
    EnsureColouredLayer(*doc, kTargetLayer, kTargetLayerColour);
    doc->m_currentLayer = kTargetLayer;

    TARGET_SCAN_JOB job;
    std::snprintf(job.name, sizeof job.name, "%s", settings_.name.c_str());
    std::snprintf(job.folder, sizeof job.folder, "%s", doc->m_modelFolder.c_str());
    job.H = settings_.h, job.V = settings_.v;
    job.searchWidth = settings_.searchWidth;
    job.initialInterval = settings_.initialInterval;
    job.backFace = settings_.backFace;
    job.zoomSwitch = settings_.adjustZoom;
    job.attenSwitch = settings_.adjustAtten;
    job.medianSwitch = settings_.medianFilter;
    job.target = &doc->m_devicePtCldSet;
    job.callback = &CScanCtrlPage2::TargetScanCallback;
    job.user = &sheet_;
    comm.m_dTargetMargin = settings_.scanMargin;
    // No percentage is -1, so the new scan does not start from the last one's final value.
    lastPercent_ = -1;
    TARGET_SCAN_RESULT& r = comm.m_targetResult;
    const int ok = comm.BatchTargetScan(job, r);
    doc->m_currentLayer = layerBefore;
    if (!ok || !r.success) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsCouldNotDetectTarget));
        doc->UpdateAllData();
        UpdateControls();
        return 0;
    }
    CPtCldSet& set = doc->m_devicePtCldSet;
    if (set.GetCloudCount() > 0)
        AttachTargetMarker(set.GetCloud(set.GetCloudCount() - 1), settings_.name,
                           doc->m_stations.currentId, r);
    int accepted = 0;
    // A result outside the limits stores no point and returns 0, but the cloud and the marker
    // attached above remain.
    if (AcceptTargetResult(r, settings_)) {
        EnsureColouredLayer(*doc, kTargetLayer, kTargetLayerColour);
        CXYZ point;
        point.name = settings_.name;
        point.layer = kTargetLayer;
        point.station = doc->m_stations.currentId;
        point.x = r.x, point.y = r.y, point.z = r.z;
        doc->m_points.push_back(point);
        doc->InvalidateViews();
        doc->OnSaveDocument(doc->GetPathName());
        // Asked for after the point was added, so the proposal can take the new name into account.
        settings_.name = NextTargetName(*doc);
        UpdateData(false);
        accepted = 1;
    }
    doc->UpdateAllData();
    UpdateControls();
    return accepted;
}
