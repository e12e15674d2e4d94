#include "instrument/ui/instrument_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "instrument/total_station/net_discovery.h"
#include "instrument/ui/instrument_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "platform/ui/input.h"

// ---------------------------------------------------------------- the program's profile

int CAppDeviceProfile::GetInt(const char* section, const char* key, int fallback) const {
    platform::Application* app = platform::Application::Get();
    return app ? app->GetProfileInt(section, key, fallback) : fallback;
}

std::string CAppDeviceProfile::GetString(const char* section, const char* key) const {
    platform::Application* app = platform::Application::Get();
    return app ? app->GetProfileString(section, key, "") : std::string();
}

void CAppDeviceProfile::WriteInt(const char* section, const char* key, int value) {
    if (platform::Application* app = platform::Application::Get())
        app->WriteProfileInt(section, key, value);
}

void CAppDeviceProfile::WriteString(const char* section, const char* key,
                                    const std::string& value) {
    if (platform::Application* app = platform::Application::Get())
        app->WriteProfileString(section, key, value);
}

// ---------------------------------------------------------------- Device Connection

CDeviceConnectDlg::CDeviceConnectDlg(CMensuraDoc& doc, CDeviceProfile& profile, QWidget* parent)
    : Dialog(kIdd, parent), doc_(doc), profile_(profile) {
    OnNotify(kIdKind, platform::notify::kSelChange, [this] { OnKindOrMethodChanged(); });
    OnClicked(kIdWlan, [this] { OnKindOrMethodChanged(); });
    OnClicked(kIdUsb, [this] { OnKindOrMethodChanged(); });
    OnClicked(kIdSearch, [this] { OnSearch(); });
    OnClicked(kIdNew, [this] { OnNewStation(); });
}

bool CDeviceConnectDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    settings_.Read(profile_);
    state_.Open(settings_, doc_.m_stations, doc_.m_stationModel);
    platform::ComboBox kinds(GetDlgItem(kIdKind));
    kinds.ResetContent();
    for (const std::string& kind : state_.kinds)
        kinds.AddString(kind);
    ShowAddresses();
    ShowState();
    return true;
}

void CDeviceConnectDlg::ReadControls() {
    state_.kindSelection = platform::ComboBox(GetDlgItem(kIdKind)).GetCurSel();
    state_.method = IsDlgButtonChecked(kIdUsb) ? 1 : 0;
    // What the address box shows is the address: a remembered or found entry, or what was
    // typed over it.
    const std::string text = platform::Trim(GetDlgItemText(kIdAddress));
    state_.addressText = text;
    state_.addressSelection = -1;
    for (std::size_t i = 0; i < state_.addresses.size(); ++i)
        if (state_.addresses[i] == text)
            state_.addressSelection = static_cast<int>(i);
    state_.stationSelection = platform::ComboBox(GetDlgItem(kIdStation)).GetCurSel();
}

void CDeviceConnectDlg::ShowAddresses() {
    platform::ComboBox addresses(GetDlgItem(kIdAddress));
    addresses.ResetContent();
    for (const std::string& a : state_.addresses)
        addresses.AddString(a);
    if (state_.addressSelection >= 0)
        addresses.SetCurSel(state_.addressSelection);
    else
        SetDlgItemText(kIdAddress, state_.addressText);
}

void CDeviceConnectDlg::ShowStations() {
    platform::ComboBox stations(GetDlgItem(kIdStation));
    stations.ResetContent();
    for (const std::string& name : state_.stationNames)
        stations.AddString(name);
    stations.SetCurSel(state_.stationSelection);
}

void CDeviceConnectDlg::ShowState() {
    platform::ComboBox(GetDlgItem(kIdKind)).SetCurSel(state_.kindSelection);
    CheckRadioButton(kIdWlan, kIdUsb, state_.method == 1 ? kIdUsb : kIdWlan);
    ShowStations();
    for (int id : {kIdMethodLabel, kIdWlan, kIdUsb})
        ShowDlgItem(id, state_.methodShown);
    for (int id : {kIdStationLabel, kIdStation, kIdNew})
        ShowDlgItem(id, state_.stationShown);
    EnableDlgItem(kIdStation, state_.stationComboEnabled);
    EnableDlgItem(kIdNew, state_.newEnabled);
    EnableDlgItem(kIdSearch, state_.searchEnabled);
    EnableDlgItem(kIdAddress, state_.addressEnabled);
    EnableDlgItem(platform::kIdOk, state_.connectEnabled);
}

void CDeviceConnectDlg::OnKindOrMethodChanged() {
    ReadControls();
    state_.OnKindOrMethodChanged();
    ShowState();
}

void CDeviceConnectDlg::OnSearch() {
    ReadControls();
    if (state_.kindSelection != CDeviceConnectState::kKindRT || !link_)
        return;
    platform::BeginWaitCursor();
    std::vector<std::string> found;
    if (NetLinkDiscovery* discovery = NetLink_StartDiscovery(kSearchMs)) {
        std::string name, address;
        while (NetLink_GetDiscovered(discovery, &name, &address))
            found.push_back(address);
        NetLink_StopDiscovery(discovery);
    }
    platform::EndWaitCursor();
    if (found.empty())
        return;
    state_.OnSearchResult(found);
    ShowAddresses();
}

void CDeviceConnectDlg::OnNewStation() {
    ReadControls();
    CNewStationDlg dialog(doc_, this);
    if (dialog.DoModal() != platform::kIdOk)
        return;
    state_.FillStations(doc_.m_stations);
    // The new station is the one to connect at.
    for (std::size_t i = 0; i < state_.stationNames.size(); ++i)
        if (state_.stationNames[i] == dialog.station_name())
            state_.stationSelection = static_cast<int>(i);
    state_.OnKindOrMethodChanged();
    ShowState();
}

void CDeviceConnectDlg::OnOK() {
    ReadControls();
    record_ = state_.OnOK(settings_, doc_.m_stations);
    settings_.Write(profile_);
    EndDialog(platform::kIdOk);
}

// ---------------------------------------------------------------- New Station

CNewStationDlg::CNewStationDlg(CMensuraDoc& doc, QWidget* parent)
    : Dialog(kIdd, parent), doc_(doc) {}

bool CNewStationDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int id : {kIdOccupied, kIdBacksight}) {
        platform::ComboBox points(GetDlgItem(id));
        points.ResetContent();
        for (const CXYZ& p : doc_.m_points)
            points.AddString(p.name + "(" + p.layer + ")");
    }
    const int count = static_cast<int>(doc_.m_points.size());
    if (count > 0) {
        platform::ComboBox(GetDlgItem(kIdOccupied)).SetCurSel(0);
        platform::ComboBox(GetDlgItem(kIdBacksight)).SetCurSel(count >= 2 ? 1 : 0);
    }
    // Points are measured in the model's views, which a modal dialog keeps out of reach.
    EnableDlgItem(kIdOccupiedNew, false);
    EnableDlgItem(kIdBacksightNew, false);
    SetDlgItemText(kIdName, doc_.ProposeStationName());
    SetDlgItemText(kIdHeight, "0.0");
    SetDlgItemText(kIdUnit, "[" + ModelHost().GetUnitName() + "]");
    if (QWidget* name = GetDlgItem(kIdName))
        name->setFocus();
    return false;
}

void CNewStationDlg::OnOK() {
    const std::string name = GetDlgItemText(kIdName);
    const unsigned refused = doc_.AddNewStation(
        name, platform::ComboBox(GetDlgItem(kIdOccupied)).GetCurSel(),
        platform::ComboBox(GetDlgItem(kIdBacksight)).GetCurSel(), GetDlgItemText(kIdHeight));
    if (refused == CMensuraDoc::kIdsInvalidStationName) {
        if (QWidget* w = GetDlgItem(kIdName))
            w->setFocus();
        return;
    }
    if (refused == CMensuraDoc::kIdsInstrumentHeightNumber) {
        if (QWidget* w = GetDlgItem(kIdHeight))
            w->setFocus();
        return;
    }
    if (refused)
        return;
    name_ = platform::Trim(name);
    EndDialog(platform::kIdOk);
}

// ---------------------------------------------------------------- the password

C4400RXCtrlPswd::~C4400RXCtrlPswd() {
    m_strPassword.assign(m_strPassword.size(), '\0');
}

void C4400RXCtrlPswd::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdPassword, m_strPassword);
}

// ---------------------------------------------------------------- the pages

C4400RXCtrlPageN::C4400RXCtrlPageN(unsigned templateId, C4400RXCtrlSheet& sheet)
    : Dialog(templateId), sheet_(sheet) {}

CMensuraDoc* C4400RXCtrlPageN::GetDocument() const {
    return sheet_.GetDocument();
}

bool C4400RXCtrlPageN::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

C4400RXCtrlPageOCC::C4400RXCtrlPageOCC(C4400RXCtrlSheet& sheet) : C4400RXCtrlPageN(kIdd, sheet) {}

bool C4400RXCtrlPageOCC::OnInitDialog() {
    C4400RXCtrlPageN::OnInitDialog();
    ShowStation();
    return true;
}

void C4400RXCtrlPageOCC::ShowStation() {
    SetDlgItemText(kIdUnit, "[" + ModelHost().GetUnitName() + "]");
    CMensuraDoc* doc = GetDocument();
    const CStation* station = doc ? doc->m_stations.GetCurrentStation() : nullptr;
    if (!station)
        return;
    SetDlgItemText(kIdStation, station->name.empty() ? doc->m_modelName : station->name);
    SetDlgItemText(kIdOccupied, station->occupiedPoint.name);
    SetDlgItemText(kIdBacksight, station->backsightPoint.name);
    char height[64];
    std::snprintf(height, sizeof height, "%.4f", station->instrumentOffsetPoint.z);
    SetDlgItemText(kIdHeight, height);
}

// Az Set needs the live camera view's last vertical reading, which this edition does not
// have; the button does nothing without it.
void C4400RXCtrlPageOCC::OnOK() {}

namespace {

// The codes the instrument takes for "Fine", "Course1" and "Course10".
constexpr int kEdmCodes[] = {1, 2, 4};

std::string FourDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

C4400RXCtrlPagePM::C4400RXCtrlPagePM(C4400RXCtrlSheet& sheet) : C4400RXCtrlPageN(kIdd, sheet) {
    OnNotify(kIdPrismMode, platform::notify::kSelChange, [this] { OnPrismModeChange(); });
    OnNotify(kIdEdmMode, platform::notify::kSelChange, [this] { OnEdmModeChange(); });
}

bool C4400RXCtrlPagePM::OnInitDialog() {
    C4400RXCtrlPageN::OnInitDialog();
    platform::ComboBox prism(GetDlgItem(kIdPrismMode));
    prism.ResetContent();
    for (const char* mode : {"P", "NP", "LNP"})
        prism.AddString(mode);
    prism.SetCurSel(1);
    platform::ComboBox edm(GetDlgItem(kIdEdmMode));
    edm.ResetContent();
    for (const char* mode : {"Fine", "Course1", "Course10"})
        edm.AddString(mode);
    edm.SetCurSel(1);
    SetDlgItemText(kIdUnit, "[" + ModelHost().GetUnitName() + "]");
    if (CMensuraDoc* doc = GetDocument())
        SetDlgItemText(kIdName, doc->GetNextPointName());
    return true;
}

void C4400RXCtrlPagePM::OnPrismModeChange() {
    const int mode = platform::ComboBox(GetDlgItem(kIdPrismMode)).GetCurSel();
    if (mode >= 0 && !sheet_.measure().link().SetPrismMode(mode))
        platform::ShowMessage("Fail to set P/NP/LNP mode.");
}

void C4400RXCtrlPagePM::OnEdmModeChange() {
    const int mode = platform::ComboBox(GetDlgItem(kIdEdmMode)).GetCurSel();
    if (mode >= 0 && mode < 3)
        sheet_.measure().link().SetEdmMode(kEdmCodes[mode]);
}

void C4400RXCtrlPagePM::EnableInputs(bool on) {
    for (int id : {kIdName, kIdTargetHeight, kIdPrismMode, kIdEdmMode})
        EnableDlgItem(id, on);
}

void C4400RXCtrlPagePM::ShowResult(const CXYZ& point, double slope) {
    // The Surveying system shows north first.
    const bool surveying = ModelHost().GetCoordinateSystem() == 1;
    SetDlgItemText(kIdX, FourDecimals(surveying ? point.y : point.x));
    SetDlgItemText(kIdY, FourDecimals(surveying ? point.x : point.y));
    SetDlgItemText(kIdZ, FourDecimals(point.z));
    SetDlgItemText(kIdSlope, FourDecimals(slope));
}

int C4400RXCtrlPagePM::OnMeasure() {
    const std::string heightText = platform::Trim(GetDlgItemText(kIdTargetHeight));
    char* end = nullptr;
    const double targetHeight = heightText.empty() ? 0.0 : std::strtod(heightText.c_str(), &end);
    if (!heightText.empty() && (*end != '\0' || !std::isfinite(targetHeight))) {
        instrument_text::Show(instrument_text::kIdsTargetHeightNumber);
        if (QWidget* w = GetDlgItem(kIdTargetHeight))
            w->setFocus();
        return 0;
    }
    CTSMeasure& measure = sheet_.measure();
    // A second press while the measurement waits gives it up.
    if (GetDlgItemText(kIdMeasure) == platform::LoadTranslatedString(kIdsCancel)) {
        measure.AbortWait();
        return 0;
    }
    if (sheet_.m_nPointMeasurement == 1)
        return 0;
    CMensuraDoc* doc = GetDocument();
    const std::string name = platform::Trim(GetDlgItemText(kIdName));
    if (!doc || name.empty() || measure.busy())
        return 0;

    sheet_.m_nPointMeasurement = 1;
    EnableInputs(false);
    SetDlgItemText(kIdMeasure, platform::LoadTranslatedString(kIdsCancel));
    platform::BeginWaitCursor();
    CTSLink& link = measure.link();
    const int prism = std::max(0, platform::ComboBox(GetDlgItem(kIdPrismMode)).GetCurSel());
    link.SendStreamMode(0);
    link.Pause(100);
    const int started = measure.StartMeasure(prism);
    measure.SetRangeCheck(0, 0.0, 0.0);
    link.Pause(100);
    CXYZ point;
    int r = 0;
    if (started)
        r = measure.MeasurePoint(point, 1, 0);
    link.Pause(100);
    link.SendStreamMode(1);
    platform::EndWaitCursor();

    int stored = 0;
    if (r == 0 || r == -5) {
        platform::ShowMessage(platform::FillMessage(
            instrument_text::Text(instrument_text::kIdsFailedToMeasure), name));
    } else if (r == -7) {
        instrument_text::Show(instrument_text::kIdsTiltError);
    } else if (r == 1 && point.IsNonZero()) {
        const double slope = point.u;
        point.name = name;
        point.SwapXY();
        point.z -= targetHeight;
        EnableDlgItem(kIdMeasure, false);
        if (doc->OnMeasuredPointOK(point)) {
            stored = 1;
            SetDlgItemText(kIdName, doc->GetNextPointName());
        }
        EnableDlgItem(kIdMeasure, true);
        ShowResult(point, slope);
    }
    SetDlgItemText(kIdMeasure, platform::LoadTranslatedString(kIdsMeasure));
    EnableInputs(true);
    sheet_.m_nPointMeasurement = 0;
    return stored;
}

// ---------------------------------------------------------------- the sheet

C4400RXCtrlSheet::C4400RXCtrlSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(platform::LoadTranslatedString(kIdsCaption)));
    setModal(false);
    tabs_ = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    occ_ = std::make_unique<C4400RXCtrlPageOCC>(*this);
    measurement_ = std::make_unique<C4400RXCtrlPagePM>(*this);
    gridScan_ = std::make_unique<C4400RXCtrlPageN>(kIddGridScan, *this);
    featureScan_ = std::make_unique<C4400RXCtrlPageN>(kIddFeatureScan, *this);
    // The waits for the instrument keep the windows alive.
    measure().SetMessagePump([] { QApplication::processEvents(); });
}

C4400RXCtrlSheet::~C4400RXCtrlSheet() {
    Disconnect();
    // The pages are children of the tab widget; they go before it does.
    featureScan_.reset();
    gridScan_.reset();
    measurement_.reset();
    occ_.reset();
}

void C4400RXCtrlSheet::ShowSheet() {
    if (!built_) {
        // The tabs in their order: occupation, point measurement, grid scan, feature scan.
        C4400RXCtrlPageN* const pages[] = {occ_.get(), measurement_.get(), gridScan_.get(),
                                           featureScan_.get()};
        for (C4400RXCtrlPageN* page : pages) {
            page->Create(tabs_);
            tabs_->addTab(page, page->windowTitle());
        }
        TranslateWindowTexts(this);
        built_ = true;
        // At the bottom left of the screen, out of the model view's middle.
        adjustSize();
        if (QScreen* where = screen())
            move(0, std::max(0, where->availableGeometry().bottom() - frameGeometry().height()));
    } else {
        occ_->ShowStation();
    }
    tabs_->setCurrentIndex(kPageOcc);
    show();
    raise();
    shown_ = true;
}

void C4400RXCtrlSheet::DestroySheet() {
    Disconnect();
    hide();
    shown_ = false;
}

int C4400RXCtrlSheet::GetActiveIndex() const {
    return tabs_->currentIndex();
}

bool C4400RXCtrlSheet::SetActivePage(int index) {
    if (index < 0 || index >= tabs_->count())
        return false;
    tabs_->setCurrentIndex(index);
    return true;
}

int C4400RXCtrlSheet::Connect(const DeviceConnectRecord& record, CMensuraDoc* doc) {
    password_ = std::make_unique<C4400RXCtrlPswd>(this);
    const int unit = GetLengthUnit();
    if (unit == kUnitMillimetre || unit == kUnitInch) {
        instrument_text::Show(instrument_text::kIdsChangeUnitType);
        password_.reset();
        return 0;
    }
    SetDocument(doc);
    const int result = C4400RXCtrlSheetCore::Connect(record.address, this);
    password_.reset();
    return result;
}

void C4400RXCtrlSheet::closeEvent(QCloseEvent* event) {
    if (!CanClose()) {
        event->ignore();
        return;
    }
    if (doc_) {
        doc_->CloseLinkedDocument();
        SetDocument(nullptr);
    }
    DestroySheet();
    event->accept();
}

int C4400RXCtrlSheet::GetLengthUnit() const {
    return ModelHost().GetUnit();
}

bool C4400RXCtrlSheet::AskPassword(std::string& password) {
    if (!password_)
        password_ = std::make_unique<C4400RXCtrlPswd>(this);
    password_->m_strPassword = password;
    platform::EndWaitCursor();
    const bool ok = password_->DoModal() == platform::kIdOk;
    platform::BeginWaitCursor();
    if (ok)
        password = password_->m_strPassword;
    return ok;
}

int C4400RXCtrlSheet::GetDocumentVerticalType() const {
    return doc_ ? doc_->m_zenithType : 0;
}

void C4400RXCtrlSheet::SetDocumentVerticalType(int type) {
    if (doc_)
        doc_->m_zenithType = type;
}

int C4400RXCtrlSheet::GetAppVerticalType() const {
    return ModelHost().GetZenithType();
}

void C4400RXCtrlSheet::BeginWaitCursor() {
    platform::BeginWaitCursor();
}

void C4400RXCtrlSheet::EndWaitCursor() {
    platform::EndWaitCursor();
}

int C4400RXCtrlSheet::GetCurrentStation() const {
    return doc_ ? doc_->m_stations.currentId : 0;
}
