/*
 * Drives a laser scanner from a modeless window with a scan area tab and a target tab, both
 * sharing the sheet's one scanner control and current document. A button handler on the scan area
 * page gathers and checks the entries, fills a job and hands it to the scanner control, whose
 * worker reports back through static callbacks that get the sheet as user value. Those callbacks
 * post to the page's thread, because widgets and the model may be touched only there. Pause and
 * Stop travel the other way, as request flags on the scanner control. Two timers keep the display
 * current: one refreshes the page's buttons, the other polls the scanner's status. The sheet must
 * be connected before a scan can start, and a running scan must have ended before the sheet
 * closes.
 */
#include "instrument/ui/scan_sheet_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "app/translate.h"
#include "dialogs/message_boxes.h"
#include "instrument/scanner_protocol/scanner_protocol.h"
#include "instrument/ui/instrument_texts.h"
#include "instrument/ui/scan_page.h"
#include "instrument/ui/scanner_camera_window.h"
#include "instrument/ui/target_scan_page.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/instrument_images.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "workspace/paths.h"

namespace {

// This period is also how long a button can stay grey after its handler returned early, since the
// handlers disable their button first and leave it to the next UpdateControls to enable it again.
constexpr int kPageTimerMs = 500;
// The position in this list is the value kept in m_nUnit and m_nUnitV, so reordering it changes
// the meaning of both.
constexpr const char* kUnits[] = {"deg", "mm", "pts"};

// The steady clock never goes back, so elapsed times and waits survive a change of the system
// time.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Four decimals, halves away from zero: 123.45678 becomes 1234567.8, rounds to 1234568 and returns
// 123.4568.
double Round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

// Compares byte by byte under the current C locale. The casts to unsigned char are needed because
// std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
// be.
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the scan area page

CScanCtrlPage1::CScanCtrlPage1(CScanCtrlSheet& sheet) : Dialog(kIdd), sheet_(sheet) {
    OnClicked(kIdScan, [this] { OnScan(); });
    OnClicked(kIdImage, [this] { OnImage(); });
    OnClicked(kIdPause, [this] { OnPause(); });
    OnClicked(kIdStop, [this] { OnStop(); });
    OnClicked(kIdProbe, [this] { OnProbe(); });
    OnClicked(kIdPlot, [this] { OnPlot(); });
    OnClicked(kIdAim, [this] { OnAim(); });
    OnClicked(kIdReadUpperLeft, [this] { OnReadUpperLeft(); });
    OnClicked(kIdReadLowerRight, [this] { OnReadLowerRight(); });
    OnNotify(kIdUnit, platform::notify::kSelChange, [this] { OnUnitChange(); });
}

// Toggles the request, so the same button pauses and resumes. It stays disabled until
// UpdateControls runs, which also sets its label from the flag, so a quick double click cannot
// undo the request.
void CScanCtrlPage1::OnPause() {
    EnableDlgItem(kIdPause, false);
    sheet_.comm().m_bPauseRequest = sheet_.comm().m_bPauseRequest ? 0 : 1;
}

// Unlike Pause this only sets the flag; a second press does not take the request back.
void CScanCtrlPage1::OnStop() {
    EnableDlgItem(kIdStop, false);
    sheet_.comm().m_bStopRequest = 1;
}

// The corner flag is set again on each press, so a plot abandoned after its first corner starts
// over with the upper left one.
void CScanCtrlPage1::OnPlot() {
    sheet_.m_bRegionPlotting = 1;
    sheet_.m_bUpperLeftCorner = 1;
}

void CScanCtrlPage1::OnAim() {
    sheet_.m_bAimRequest = 1;
}

void CScanCtrlPage1::OnReadUpperLeft() {
    OnRead(true);
}

void CScanCtrlPage1::OnReadLowerRight() {
    OnRead(false);
}

CScanCtrlPage1::~CScanCtrlPage1() = default;

// Serves both directions: UpdateData(true) moves the boxes into m_core, UpdateData(false) writes
// m_core to the boxes. A handler that changes one value must therefore read first, or the write
// discards what the user has typed in the other boxes.
void CScanCtrlPage1::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdScanName, m_core.m_strScanName);
    platform::DDX_Text(dx, kIdUpperLeftH, m_core.m_dUpperLeftH);
    platform::DDX_Text(dx, kIdUpperLeftV, m_core.m_dUpperLeftV);
    platform::DDX_Text(dx, kIdLowerRightH, m_core.m_dLowerRightH);
    platform::DDX_Text(dx, kIdLowerRightV, m_core.m_dLowerRightV);
    platform::DDX_Text(dx, kIdDensityH, m_core.m_dDensityH);
    platform::DDX_Text(dx, kIdDensityV, m_core.m_dDensityV);
    platform::DDX_CBIndex(dx, kIdUnit, m_core.m_nUnit);
    platform::DDX_CBIndex(dx, kIdUnitV, m_core.m_nUnitV);
    platform::DDX_Text(dx, kIdDistance, m_core.m_dDistance);
    platform::DDX_Check(dx, kIdBackFace, m_core.m_bBackFace);
    platform::DDX_Check(dx, kIdAngleScanMode, m_core.m_bAngleScanMode);
}

bool CScanCtrlPage1::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // The lists are filled before UpdateData(false) below, because a selection by index needs its
    // entries to exist.
    for (int id : {kIdUnit, kIdUnitV}) {
        platform::ComboBox units(GetDlgItem(id));
        units.ResetContent();
        for (const char* unit : kUnits)
            units.AddString(unit);
    }
    SetDlgItemText(kIdPause, platform::LoadTranslatedString(17403));
    // The defaults come first, then the proposed name, which would otherwise be at the mercy of
    // SetDefaults.
    m_core.SetDefaults();
    ProposeScanName();
    ResetScanStatus();
    UpdateData(false);
    platform::ProgressCtrl(GetDlgItem(kIdProgress)).SetRange32(0, 100);
    platform::ProgressCtrl(GetDlgItem(kIdProgress)).SetPos(0);
    UpdateControls();
    timer_ = new QTimer(this);
    // A hidden page is skipped, and the timer runs on so that the buttons catch up within one
    // period of the page showing again.
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            UpdateControls();
    });
    timer_->start(kPageTimerMs);
    return true;
}

// Builds the name from the last cloud in the set, so a series carries on from the latest scan; an
// empty set starts from SCAN001. Without a document the name from SetDefaults stays.
void CScanCtrlPage1::ProposeScanName() {
    CMensuraDoc* doc = sheet_.GetDocument();
    if (!doc)
        return;
    CPtCldSet& set = doc->m_ptCldSet;
    if (set.GetCloudCount() == 0) {
        m_core.m_strScanName = set.MakeUniqueCloudName("SCAN001", doc->m_modelFolder);
        return;
    }
    const std::string title = SplitPath(set.GetCloud(set.GetCloudCount() - 1).GetFilePath(), 1);
    m_core.m_strScanName = set.MakeUniqueCloudName(title, doc->m_modelFolder);
}

// Called when the page is first built and whenever the sheet is shown again. The name is made
// unique once more because clouds may have been added since, and only its own box is written,
// which leaves the other entries alone.
void CScanCtrlPage1::ResetScanStatus() {
    for (int id : {kIdPercent, kIdRemaining, kIdMeasured, kIdScanSize, kIdTotalPoints})
        SetDlgItemText(id, "");
    platform::ProgressCtrl(GetDlgItem(kIdProgress)).SetPos(0);
    // No real percentage equals -1, so the next progress report writes the label that was just
    // blanked.
    lastPercent_ = -1;
    if (CMensuraDoc* doc = sheet_.GetDocument())
        m_core.m_strScanName =
            doc->m_ptCldSet.MakeUniqueCloudName(m_core.m_strScanName, doc->m_modelFolder);
    SetDlgItemText(kIdScanName, m_core.m_strScanName);
}

// Works in three cases: without a scanner the listed controls are disabled, during calibration
// just the buttons that would use the scanner are, and otherwise the busy state decides. It is
// safe to call repeatedly, since it derives everything from the current state.
void CScanCtrlPage1::UpdateControls() {
    CScanComm& comm = sheet_.comm();
    const int all[] = {kIdScan,        kIdImage,      kIdPause,         kIdStop,
                       kIdProbe,       kIdPlot,       kIdAim,           kIdBackFace,
                       kIdScanName,    kIdUpperLeftH, kIdUpperLeftV,    kIdLowerRightH,
                       kIdLowerRightV, kIdDensityH,   kIdDensityV,      kIdUnit,
                       kIdUnitV,       kIdDistance,   kIdReadUpperLeft, kIdReadLowerRight};
    if (!comm.m_hScanner) {
        for (int id : all)
            EnableDlgItem(id, false);
        return;
    }
    if (comm.m_nStatus == SCN_STATUS_CALIBRATING) {
        for (int id :
             {kIdScan, kIdImage, kIdReadUpperLeft, kIdReadLowerRight, kIdProbe, kIdPause, kIdStop})
            EnableDlgItem(id, false);
        return;
    }
    const bool busy = sheet_.IsScanning();
    // Pause and Stop are enabled exactly when the rest are disabled: busy gives them true and the
    // others false, idle the reverse.
    for (int id : all)
        EnableDlgItem(id, id == kIdPause || id == kIdStop ? busy : !busy);
    SetDlgItemText(kIdPause, platform::LoadTranslatedString(comm.m_bPauseRequest ? 17404 : 17403));
}

// Both directions share one unit. The boxes are read first so that the write back keeps the
// numbers being typed.
void CScanCtrlPage1::OnUnitChange() {
    UpdateData(true);
    m_core.m_nUnitV = m_core.m_nUnit;
    UpdateData(false);
}

// Checks the entries in stages, each of which returns 0 before anything is started: name, number
// texts, then the computed grid. Only then is the job filled and run. The button is disabled at
// once against a second click, and after an early return the page timer enables it again.
int CScanCtrlPage1::OnScan() {
    EnableDlgItem(kIdScan, false);
    CMensuraDoc* doc = sheet_.GetDocument();
    CScanComm& comm = sheet_.comm();
    if (!doc || !comm.m_hScanner)
        return 0;
    // The seven numbers are checked on their own texts, so a number followed by letters is
    // refused rather than read up to the letters.
    ScanAreaTexts texts;
    // This order is a contract: the same index is used for the box, for texts.text and for values
    // below, so index 4 is the horizontal density in all three.
    const int numbers[] = {kIdUpperLeftH, kIdUpperLeftV, kIdLowerRightH, kIdLowerRightV,
                           kIdDensityH,   kIdDensityV,   kIdDistance};
    for (std::size_t i = 0; i < texts.text.size(); ++i)
        texts.text[i] = GetDlgItemText(numbers[i]);
    m_core.m_strScanName = GetDlgItemText(kIdScanName);
    m_core.m_nUnit = platform::ComboBox(GetDlgItem(kIdUnit)).GetCurSel();
    m_core.m_nUnitV = m_core.m_nUnit;
    m_core.m_bBackFace = IsDlgButtonChecked(kIdBackFace);
    if (m_core.m_strScanName.empty())
        return 0;
    // If the name is free it comes back as it was, apart from case, so any other difference means
    // that it is taken. The user is told instead of being given a changed name silently.
    const std::string free =
        doc->m_ptCldSet.MakeUniqueCloudName(m_core.m_strScanName, doc->m_modelFolder);
    if (!SameNoCase(free, m_core.m_strScanName)) {
        platform::ShowMessage(platform::FillMessage(
            "This name overlaps. Please change the name. [%s]", m_core.m_strScanName));
        return 0;
    }
    std::array<double, 7> values{};
    const bool fieldsOk = CheckAreaFields(texts, values);
    // Written back before the result is looked at, so whatever the check left in the texts is
    // shown on a refusal too.
    for (std::size_t i = 0; i < texts.text.size(); ++i)
        SetDlgItemText(numbers[i], texts.text[i]);
    if (!fieldsOk)
        return 0;
    m_core.m_dUpperLeftH = values[0], m_core.m_dUpperLeftV = values[1];
    m_core.m_dLowerRightH = values[2], m_core.m_dLowerRightV = values[3];
    m_core.m_dDensityH = values[4], m_core.m_dDensityV = values[5];
    m_core.m_dDistance = values[6];
    // The grid must be computed before it is validated, and the spans and counts shown below come
    // from this step.
    m_core.ComputeScanGrid();
    UpdateData(false);  // the sorted elevations go to the job and to the boxes
    const std::string refused = m_core.ValidateScanGrid();
    if (!refused.empty()) {
        platform::ShowMessage(refused);
        return 0;
    }
    char text[128];
    std::snprintf(text, sizeof text, "H: %f / V: %f", m_core.m_dSpanH, m_core.m_dSpanV);
    SetDlgItemText(kIdScanSize, text);
    std::snprintf(text, sizeof text, "H: %d / V: %d", m_core.m_nCountH, m_core.m_nCountV);
    SetDlgItemText(kIdTotalPoints, text);

    // The job's name is the cloud's path in the model folder: the raw log lands beside it.
    SCAN_JOB job;
    std::snprintf(job.name, sizeof job.name, "%s", (doc->m_modelFolder + free).c_str());
    job.H1 = m_core.m_dUpperLeftH, job.V1 = m_core.m_dUpperLeftV;
    job.H2 = m_core.m_dLowerRightH, job.V2 = m_core.m_dLowerRightV;
    // One line per horizontal step, each with the vertical count of points: a grid of 300 by 200
    // is 300 lines of 200 points, 60000 in all.
    job.lines = m_core.m_nCountH;
    job.pointsPerLine = m_core.m_nCountV;
    job.backFace = m_core.m_bBackFace;
    job.callback = &CScanCtrlPage1::Scan3DCallback;
    // The callback is static and has no object of its own, so the sheet travels with the job and
    // the page is reached through it.
    job.user = &sheet_;
    // Set right before the start, because OnScanProgress measures the elapsed time from here to
    // estimate what remains.
    startMs_ = NowMs();
    lastPercent_ = -1;
    int result = 0;
    // In target view the points go to the document's separate device set through an angle scan, so
    // the model's own clouds are not the target of that run.
    if (doc->m_bTargetView) {
        job.target = &doc->m_devicePtCldSet;
        result = comm.StartAngleScan(job);
    } else {
        job.target = &doc->m_ptCldSet;
        result = comm.Start3DScan(job);
    }
    // The document is saved whatever the result was.
    doc->OnSaveDocument(doc->GetPathName());
    // After a good run the name has been used, so the box moves on to the next free one; after a
    // failure it stays, ready for another try.
    if (result == 1) {
        m_core.m_strScanName =
            doc->m_ptCldSet.MakeUniqueCloudName(m_core.m_strScanName, doc->m_modelFolder);
        SetDlgItemText(kIdScanName, m_core.m_strScanName);
    }
    doc->UpdateAllData();
    UpdateControls();
    return result;
}

// Returns 0 when there is no sheet or document to report to and 1 otherwise, also for events it
// does nothing with.
int CScanCtrlPage1::Scan3DCallback(void* user, int32_t event, int32_t total, int32_t done) {
    auto* sheet = static_cast<CScanCtrlSheet*>(user);
    if (!sheet || !sheet->GetDocument())
        return 0;
    if (event == 1) {
        // The page is told on its own thread; the cloud set is read by the views only once
        // the worker has let it go.
        CScanCtrlPage1* page = &sheet->scanPage();
        // The numbers are captured by value because the call runs later, when this function has
        // returned. With the page as context, Qt drops the call if the page is destroyed first.
        QMetaObject::invokeMethod(
            page, [page, total, done] { page->OnScanProgress(total, done); }, Qt::QueuedConnection);
    }
    return 1;
}

// The bar moves on every call but the label only on a new percentage: with 1000 lines, many
// successive reports fall on the same percent and cost no text update. The caller owns
// lastPercent, so every page keeps its own.
void ShowScanProgress(platform::Dialog& page, int barId, int percentId, int total, int done,
                      int& lastPercent) {
    platform::ProgressCtrl progress(page.GetDlgItem(barId));
    progress.SetRange32(0, total);
    progress.SetPos(done);
    const int percent = ProgressPercent(done, total);
    if (percent != lastPercent) {
        page.SetDlgItemText(percentId, PercentText(done, total));
        lastPercent = percent;
    }
}

// Reached through the queue from both the scan and the photo callback. A total of zero or less is
// refused here because it gives no range or percentage to show.
void CScanCtrlPage1::OnScanProgress(int total, int done) {
    if (!isVisible() || total <= 0)
        return;
    ShowScanProgress(*this, kIdProgress, kIdPercent, total, done, lastPercent_);
    SetDlgItemText(kIdRemaining,
                   LaserRemainingText(EstimateRemainingMs(total, done, NowMs() - startMs_)));
    SetDlgItemText(kIdMeasured, MeasuredPointsText(done, m_core.m_nCountV, total));
}

// Photographs the region as it stands in the boxes, so the entries are read before the job is
// filled. Scan is disabled as well, since both runs would use the same scanner.
int CScanCtrlPage1::OnImage() {
    EnableDlgItem(kIdImage, false);
    UpdateData(true);
    CMensuraDoc* doc = sheet_.GetDocument();
    if (!doc)
        return 0;
    EnableDlgItem(kIdScan, false);
    PHOTO_JOB job;
    job.H1 = m_core.m_dUpperLeftH, job.V1 = m_core.m_dUpperLeftV;
    job.H2 = m_core.m_dLowerRightH, job.V2 = m_core.m_dLowerRightV;
    job.photoSize = sheet_.comm().m_nPhotoSize;
    job.callback = &CScanCtrlPage1::PhotoCallback;
    job.user = &sheet_;
    const int result = sheet_.comm().StartPhotograph(job);
    ModelHost().RebuildImageTree(*doc);
    doc->OnSaveDocument(doc->GetPathName());
    doc->UpdateAllData();
    UpdateControls();
    return result;
}

// Posts progress without waiting but hands over a picture with a blocking call. It must therefore
// run on a thread other than the page's, where a blocking queued call would deadlock.
int CScanCtrlPage1::PhotoCallback(void* user, int32_t event, int32_t total, int32_t done) {
    auto* sheet = static_cast<CScanCtrlSheet*>(user);
    if (!sheet || !sheet->GetDocument() || event != 3)
        return 0;
    CScanCtrlPage1* page = &sheet->scanPage();
    QMetaObject::invokeMethod(
        page, [page, total, done] { page->OnScanProgress(total, done); }, Qt::QueuedConnection);
    CScanCamImage& photo = sheet->comm().m_photo;
    // The flag marks a picture not yet taken over. Without one, the report was progress alone.
    if (!photo.m_bValid)
        return 1;
    // The model is changed on its own thread; the worker waits, and the starter keeps
    // serving the queue meanwhile.
    QMetaObject::invokeMethod(
        page,
        [sheet, &photo] {
            // Asked for again here, because the document may have changed between the worker's
            // check and the moment this call is served.
            CMensuraDoc* doc = sheet->GetDocument();
            if (!doc)
                return;
            CImage record = photo.m_camera;
            const int r = AddInstrumentImage(*doc, photo.m_image, record, record.camera,
                                             NextInstrumentImageName(*doc), photo.m_dH, photo.m_dV,
                                             doc->m_stations.currentId);
            if (r > 0)
                ModelHost().RebuildImageTree(*doc);
        },
        Qt::BlockingQueuedConnection);
    // Cleared only after the blocking call has returned, so the picture stays untouched while the
    // model reads it by reference, and the next event does not add it twice.
    photo.m_bValid = 0;
    return 1;
}

// Serves both corners. The scanner is asked before the boxes are read, so a failed reading leaves
// the entries as they are.
void CScanCtrlPage1::OnRead(bool upperLeft) {
    const int id = upperLeft ? kIdReadUpperLeft : kIdReadLowerRight;
    EnableDlgItem(id, false);
    CScanComm& comm = sheet_.comm();
    if (!comm.m_hScanner || !sheet_.GetDocument())
        return;
    double h = 0, v = 0;
    if (!comm.GetAnglesWrapped(h, v))
        return;
    // Picks up the other entries, which the write back would otherwise overwrite with older
    // values.
    UpdateData(true);
    (upperLeft ? m_core.m_dUpperLeftH : m_core.m_dLowerRightH) = Round4(h);
    (upperLeft ? m_core.m_dUpperLeftV : m_core.m_dLowerRightV) = Round4(v);
    UpdateData(false);
}

// Measures the distance by setting the attenuator first and then taking the mean of a range run.
// Any failure gives a distance of 0, and the attenuator and the cursor are restored in either
// case.
void CScanCtrlPage1::OnProbe() {
    EnableDlgItem(kIdProbe, false);
    CScanComm& comm = sheet_.comm();
    if (!comm.m_hScanner)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int32_t current = 0, result = 0;
    // The second test, with other settings, runs only if the first returns 0.
    bool ok = comm.RunAttenuatorRangeTest(50, 0, 0, 300, 0, 1700, current, result, "") != 0 ||
              comm.RunAttenuatorRangeTest(50, 60, 60, 300, 0, 1700, current, result, "") != 0;
    double mean = 0, deviation = 0, worst = 0;
    int32_t valid = 0;
    if (!ok || !comm.GetRangeStats(3000, mean, deviation, worst, valid, 0))
        mean = 0;
    UpdateData(true);
    // Kept to three decimals: 12.34567 becomes 12.346.
    m_core.m_dDistance = std::round(mean * 1000.0) / 1000.0;
    UpdateData(false);
    comm.ResetRecvAtten();
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- the sheet

CScanCtrlSheet::CScanCtrlSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle("VSR Control");
    setModal(false);
    tabs_ = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    // The pages get a reference to the sheet, so the sheet must outlive them. Their controls are
    // not built until ShowSheet.
    page1_ = std::make_unique<CScanCtrlPage1>(*this);
    page2_ = std::make_unique<CScanCtrlPage2>(*this);
    box_ = std::make_unique<CModelessMessageBox>();
    statusTimer_ = new QTimer(this);
    // Single shot, so OnStatusTick starts the next period itself when it has finished and slow
    // polls do not pile up.
    statusTimer_->setSingleShot(true);
    QObject::connect(statusTimer_, &QTimer::timeout, this, [this] { OnStatusTick(); });
}

// The scanner is stopped and disconnected before the pages go, because the worker's callbacks
// reach into them. Deleting the pages here also takes them out of the tab widget, so Qt does not
// delete them a second time.
CScanCtrlSheet::~CScanCtrlSheet() {
    comm_.m_bStopRequest = 1;
    comm_.Disconnect();
    page2_.reset();
    page1_.reset();
}

// Handlers, timers and queued callbacks can run inside this call, so the caller's state may have
// changed when it returns.
void CScanCtrlSheet::PumpMessages() {
    QApplication::processEvents();
}

// Waits without freezing the window, in slices of at most 10 ms: with idle events, 25 ms takes
// sleeps of about 10, 10 and 5. If the events ran past the end, the remaining time is negative and
// sleep_for returns at once.
void CScanCtrlSheet::SleepMs(int ms) {
    const int64_t end = NowMs() + ms;
    while (NowMs() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<int64_t>(10, end - NowMs())));
    }
}

int64_t CScanCtrlSheet::TickMs() {
    return NowMs();
}

void CScanCtrlSheet::ScanEnded(CPtCldSet& /*set*/) {
    if (doc_)
        doc_->UpdateAllData();
}

// With a document, a log named after the local time goes into the model folder; without one the
// log path is empty. The sheet's document changes only when the connection succeeds.
int CScanCtrlSheet::Connect(int method, const std::string& address, CMensuraDoc* doc) {
    std::string log;
    if (doc) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[64];
        // tm_year counts from 1900 and tm_mon from 0, hence the additions: 124 and 0 print as
        // 202401.
        std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d.log", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        log = doc->m_modelFolder + name;
    }
    if (!comm_.Connect(method, address, log))
        return 0;
    doc_ = doc;
    return 1;
}

// The pages are built on the first call and kept, so later calls only reset their status. The
// sheet opens on the scan tab each time.
void CScanCtrlSheet::ShowSheet() {
    if (!built_) {
        // The order fixes the tab indexes: the scan page must come first to match kPageScan, the
        // target page second to match kPageTarget.
        for (platform::Dialog* page : {static_cast<platform::Dialog*>(page1_.get()),
                                       static_cast<platform::Dialog*>(page2_.get())}) {
            page->Create(tabs_);
            tabs_->addTab(page, page->windowTitle());
        }
        TranslateWindowTexts(this);
        built_ = true;
        adjustSize();
        // At the bottom left of the screen, out of the model view's middle.
        if (QScreen* where = screen())
            move(0, std::max(0, where->availableGeometry().bottom() - frameGeometry().height()));
    } else {
        page1_->ResetScanStatus();
        page2_->InitTargetPage();
    }
    tabs_->setCurrentIndex(kPageScan);
    show();
    raise();
    // OnStatusTick restarts its timer only while this is set; without it the status would be
    // refreshed once and then stand still.
    shown_ = true;
    StartStatusTimer();
}

void CScanCtrlSheet::ShowTargetPage() {
    if (built_)
        tabs_->setCurrentIndex(kPageTarget);
}

void CScanCtrlSheet::SetScanTabLabel(const char* label) {
    // Skipped before the tabs exist, and when the label is already right.
    if (built_ && tabs_->tabText(kPageScan) != label)
        tabs_->setTabText(kPageScan, label);
}

// Turns the scanner to the image's stored angles, photographs and replaces the image in place. An
// index out of range throws, while a missing connection or an image of another station returns
// false.
bool CScanCtrlSheet::Rephotograph(int index) {
    if (!doc_ || !comm_.m_hScanner)
        return false;
    CMensuraDoc& doc = *doc_;
    if (index < 0 || index >= doc.m_imageList.GetCount())
        throw std::invalid_argument("image index outside the model's image list");
    if (doc.m_imageList.GetMark(index) != doc.m_stations.currentId) {
        instrument_text::Show(instrument_text::kIdsRephotographStation);
        return false;
    }
    CLSMovieView* view = FindLSMovieView(doc);
    // The live view is stopped for the duration and started again at the end, whether or not a
    // picture was taken, so no return may be added in between.
    if (view)
        view->StopStream();
    platform::BeginWaitCursor();
    CDib photo;
    CImage record;
    SCAN_STATUS status;
    bool taken = false;
    double h = 0, v = 0;
    // An image whose angles do not read is left as it is rather than replaced by a picture
    // taken in some other direction.
    bool ready = doc.ReadImageAngles(index, h, v) == 1;
    if (ready) {
        comm_.SetTelescopeAngles(h, v);
        // Each command reports success with 0, and the first failure keeps the later ones from
        // being sent.
        ready = SCN_CameraCmd47(comm_.m_hScanner) == 0 && SCN_CameraCmd48(comm_.m_hScanner) == 0 &&
                SCN_CameraCmd50(comm_.m_hScanner) == 0;
    }
    if (ready) {
        // The first picture after the turn may still show the head moving; the second is kept.
        comm_.TakePhoto(comm_.m_nPhotoSize, photo, record, status);
        int32_t userTilt = 0;
        comm_.CheckTiltStatus(userTilt);
        taken = comm_.TakePhoto(comm_.m_nPhotoSize, photo, record, status) != 0;
    }
    // The return value tells whether a picture was taken; the views and the image tree are
    // refreshed only if the model accepted it.
    if (taken) {
        CCamera camera = record.camera;
        if (doc.ReplaceInstrumentImage(photo, record, camera, index) > 0) {
            doc.UpdateAllData();
            ModelHost().RebuildImageTree(doc);
        }
    }
    platform::EndWaitCursor();
    if (view)
        view->StartStream();
    return taken;
}

// Keeps the pages and their entries for the next ShowSheet. The timer is stopped before
// disconnecting, so no tick polls a closed connection.
bool CScanCtrlSheet::DestroySheet() {
    if (IsScanning())
        return false;
    StopStatusTimer();
    comm_.Disconnect();
    HideBox();
    hide();
    shown_ = false;
    return true;
}

void CScanCtrlSheet::StartStatusTimer() {
    statusTimer_->start(period_);
}

void CScanCtrlSheet::StopStatusTimer() {
    statusTimer_->stop();
}

// The box is created on first use, with the sheet as parent, and reused afterwards with new text.
void CScanCtrlSheet::ShowBox(const std::string& text) {
    if (!box_->IsCreated())
        box_->Create(this);
    box_->Show(text);
}

void CScanCtrlSheet::HideBox() {
    if (box_->IsCreated() && box_->isVisible())
        box_->hide();
}

// Polls first, then formats what the poll brought. A battery warning comes after the error text
// and replaces it in the shared box.
void CScanCtrlSheet::OnStatusTick() {
    statusTimer_->stop();
    comm_.PollStatus();
    std::string tiltX, tiltY, batteryInt, batteryExt;
    comm_.FormatTilt(tiltX, tiltY);
    comm_.FormatBattery(batteryInt, batteryExt);
    if (comm_.GetLastError() != 0)
        ShowBox(CScanComm::ErrorText(comm_.GetLastError()));
    else
        HideBox();
    const BatteryWarning warning = CheckBatteries(comm_.m_bClosing != 0, comm_.m_nBatteryStatus,
                                                  comm_.m_nBatteryInt, comm_.m_nBatteryExt);
    if (warning == BatteryWarning::Low)
        ShowBox(kLowBatteryText);
    if (warning == BatteryWarning::Empty) {
        ShowBox(kEmptyBatteryText);
        // If the request is granted, the tick ends without restarting the timer. If it is refused,
        // the tick goes on and the next one tries again.
        if (comm_.RequestClose()) {
            // The box is the sheet's and goes with it: the reason is said again once the
            // sheet has closed, so the user is not left wondering where the scanner went.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    close();
                    platform::ShowMessage(kEmptyBatteryText);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    // Only the page in front is written; the other gets its values at the first tick after it is
    // shown.
    platform::Dialog* page = page1_->isVisible() ? static_cast<platform::Dialog*>(page1_.get())
                             : page2_ && page2_->isVisible()
                                 ? static_cast<platform::Dialog*>(page2_.get())
                                 : nullptr;
    if (page) {
        page->SetDlgItemText(kIdTiltX, tiltX);
        page->SetDlgItemText(kIdTiltY, tiltY);
        page->SetDlgItemText(kIdBatteryInt, batteryInt);
        page->SetDlgItemText(kIdBatteryExt, batteryExt);
        for (int i = 0; i < 4; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1lf degC", double(comm_.m_fTemperature[i]));
            // Relies on the four temperature labels having consecutive ids, 2107 to 2110.
            page->SetDlgItemText(kIdTemperature0 + i, text);
        }
    }
    if (shown_)
        statusTimer_->start(period_);
}

// A running scan is ended only with the user's consent; answering anything but Yes leaves the
// sheet open and the scan untouched.
void CScanCtrlSheet::closeEvent(QCloseEvent* event) {
    if (IsScanning()) {
        if (platform::ShowMessage(kCancelScanText, {}, platform::PromptButtons::YesNo,
                                  platform::PromptIcon::Question) != platform::PromptAnswer::Yes) {
            event->ignore();
            return;
        }
        // Bounded: each of the worker's calls to the scanner ends within the API time-out.
        while (comm_.m_bScanning || comm_.m_nWorker) {
            comm_.m_bStopRequest = 1;
            // Events must be served while waiting: the worker may be blocked in PhotoCallback
            // until this thread takes its picture, and a plain wait would then never end.
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    StopStatusTimer();
    comm_.Disconnect();
    HideBox();
    // Closing the sheet ends the connection, and with it the instrument's menu.
    ModelHost().RemoveInstrumentMenus();
    // Target view belongs to the scanner session, so the document leaves it here and the views are
    // redrawn.
    if (doc_ && doc_->m_bTargetView) {
        doc_->m_bTargetView = 0;
        doc_->UpdateAllData();
    }
    shown_ = false;
    QDialog::closeEvent(event);
}
