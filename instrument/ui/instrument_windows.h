// The windows of the imaging station's connection: the device connection dialog, the New
// Station dialog, the password dialog and the modeless control sheet with its four pages.
// Each calls the windowless classes beside it (device_connect.h, station_sheet.h) and the
// model document for what it decides.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "image/matching/img_feature.h"
#include "instrument/ui/device_connect.h"
#include "instrument/ui/scan_page.h"
#include "instrument/ui/scan_runs.h"
#include "instrument/ui/station_sheet.h"
#include "platform/ui/dialog.h"

class CMensuraDoc;
class CModelessMessageBox;
class QTabWidget;

// The program's profile (its values held in memory by the application object).
class CAppDeviceProfile : public CDeviceProfile {
public:
    int GetInt(const char* section, const char* key, int fallback) const override;
    std::string GetString(const char* section, const char* key) const override;
    void WriteInt(const char* section, const char* key, int value) override;
    void WriteString(const char* section, const char* key, const std::string& value) override;
};

// "Device Connection": the kind, the address (typed, remembered or found), the station.
class CDeviceConnectDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 509;
    static constexpr int kIdKind = 2001, kIdWlan = 2065, kIdUsb = 2066, kIdMethodLabel = 2112,
                         kIdAddress = 1983, kIdSearch = 2000, kIdStationLabel = 2113,
                         kIdStation = 33766, kIdNew = 2048;
    // How long a search listens for instruments.
    static constexpr int kSearchMs = 2000;

    CDeviceConnectDlg(CMensuraDoc& doc, CDeviceProfile& profile, QWidget* parent = nullptr);
    // The link whose network the search asks; none disables nothing but finds nothing.
    void SetSearchLink(CTSLink* link) { link_ = link; }
    const DeviceConnectRecord& record() const { return record_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ReadControls();
    void ShowState();
    void ShowAddresses();
    void ShowStations();
    void OnKindOrMethodChanged();
    void OnSearch();
    void OnNewStation();

    CMensuraDoc& doc_;
    CDeviceProfile& profile_;
    CTSLink* link_ = nullptr;
    CDeviceSettings settings_;
    CDeviceConnectState state_;
    DeviceConnectRecord record_;
};

// "New Station": name, occupied and backsight points, instrument height.
class CNewStationDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 460;
    static constexpr int kIdName = 1853, kIdOccupied = 2040, kIdOccupiedNew = 2038,
                         kIdBacksight = 1862, kIdBacksightNew = 2039, kIdHeight = 1877,
                         kIdUnit = 2059;

    explicit CNewStationDlg(CMensuraDoc& doc, QWidget* parent = nullptr);
    const std::string& station_name() const { return name_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CMensuraDoc& doc_;
    std::string name_;
};

// "RT Password Input Dialog": the password typed, masked; wiped with the dialog.
class C4400RXCtrlPswd : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 559;
    static constexpr int kIdPassword = 1877;

    explicit C4400RXCtrlPswd(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    ~C4400RXCtrlPswd() override;
    std::string m_strPassword;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class C4400RXCtrlSheet;

// A page of the control sheet on its own template.
class C4400RXCtrlPageN : public platform::Dialog {
public:
    C4400RXCtrlPageN(unsigned templateId, C4400RXCtrlSheet& sheet);
    CMensuraDoc* GetDocument() const;

protected:
    bool OnInitDialog() override;
    C4400RXCtrlSheet& sheet_;
};

// "OCC/BS": the station the instrument stands at, and Az Set.
class C4400RXCtrlPageOCC : public C4400RXCtrlPageN {
public:
    static constexpr unsigned kIdd = 529;
    static constexpr int kIdStation = 2054, kIdOccupied = 1854, kIdBacksight = 1855,
                         kIdHeight = 1856, kIdUnit = 1758, kIdAzSet = 1;
    explicit C4400RXCtrlPageOCC(C4400RXCtrlSheet& sheet);
    // The station's boxes from the document's current station.
    void ShowStation();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}
};

// "Measurement": a single point measured with the prism and distance modes chosen, stored
// in the model under the name typed, its coordinates shown; optionally a wide and a tele
// image taken through the live view, the point written into a file of its own, and the
// instrument's prism tracking driven (Track, Standby, Setting) in the prism mode "P".
class C4400RXCtrlPagePM : public C4400RXCtrlPageN {
public:
    static constexpr unsigned kIdd = 539;
    static constexpr int kIdMeasure = 1, kIdName = 1880, kIdTargetHeight = 2007,
                         kIdPrismMode = 2006, kIdEdmMode = 2101, kIdX = 1877, kIdY = 1878,
                         kIdZ = 1879, kIdSlope = 1881, kIdUnit = 2042, kIdWideImage = 2068,
                         kIdTeleImage = 2069, kIdPlotMark = 2064, kIdContinue = 1862,
                         kIdStatus = 2091, kIdAutoAim = 1867, kIdSearch = 2089, kIdTrack = 1868,
                         kIdStandby = 2097, kIdSetting = 2098, kIdOutputFile = 2095,
                         kIdFolder = 2099, kIdBrowse = 2096;
    static constexpr unsigned kIdsMeasure = 17279, kIdsCancel = 17390, kIdsStandby = 10458,
                              kIdsSpecifyPlace = 17203;
    explicit C4400RXCtrlPagePM(C4400RXCtrlSheet& sheet);
    // Measure: 1 a point stored, 0 none.
    int OnMeasure();
    // The prism-tracking settings of the application sent to the instrument.
    void SendPrismTrackSettings();
    void EnableTrackingButtons(bool enable);
    // Writes the single-point file; false when none was written (no folder, an overwrite
    // declined, a name leaving the folder or a failed write, each with its message): the run
    // then ends without results.
    bool WritePointFile(const CXYZ& point, double slope);
    bool auto_aim() const { return m_bAutoAim != 0; }
    bool continuing() const { return m_bContinue != 0; }

    int m_bWideImage = 0, m_bTeleImage = 0, m_bPlotMark = 0, m_bAutoAim = 0, m_bContinue = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnMeasure(); }
    void OnCancel() override {}
    void showEvent(QShowEvent* event) override;

private:
    void OnPrismModeChange();
    void OnEdmModeChange();
    void OnSearch();
    // The instrument's motion stopped; the prism search started (false when refused).
    void StopInstrument();
    bool AutoAim();
    void OnAutoAim();
    void OnTrack();
    void OnStandby();
    void OnTrackSetting();
    void OnContinue();
    void OnBrowseFolder();
    void OnTeleImage();
    void OnPlotMark();
    void ReadMembers();
    // The wide and tele images through the live view's capture slots; the tele image's
    // name out.
    void CaptureImages(std::string& teleName);
    // The images the live view holds stored into the model (and the station model).
    void StoreSlotImages();
    void EnableInputs(bool on);
    void ShowResult(const CXYZ& point, double slope);
};

// "Prism Tracking Setting": wait time (or Hold), search pattern and ranges, prediction time
// and tracking speed of the application's prism tracking.
class CPrismTrackSetting : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 581;
    static constexpr int kIdWaitTime = 1880, kIdHold = 2097, kIdPattern1 = 2093, kIdPattern2 = 2094,
                         kIdRangeV = 1877, kIdRangeH = 1878, kIdPrediction = 1862, kIdSurvey = 2098,
                         kIdMc = 2099;
    CPrismTrackSetting(CPrismTrackSettings& settings, CDeviceProfile& profile,
                       QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnHold();
    CPrismTrackSettings& settings_;
    CDeviceProfile& profile_;
};

// What the two scan pages share: the area (five kinds, corners accepted with Set, polygons
// vertex by vertex) in the sheet's one outline, the distance window, the progress labels,
// Pause and Cancel, the name checks and the Scan frame around the page's own run; Image
// photographs the area through the live view.
class C4400RXCtrlPageScan : public C4400RXCtrlPageN {
public:
    static constexpr int kIdScanName = 1882, kIdProgress = 1881, kIdNp = 1988, kIdLnp = 1989,
                         kIdNpLnp = 1990, kIdRectangle = 2028, kIdPolygon = 2029,
                         kIdAllAround = 2030, kIdOneLine = 2031, kIdFullFov = 2094,
                         kIdRangeMin = 2070, kIdRangeMax = 2072, kIdRange = 2069,
                         kIdUpperLeftH = 1877, kIdUpperLeftV = 1878, kIdLowerRightH = 1879,
                         kIdLowerRightV = 1880, kIdUpperLeftSet = 1745, kIdLowerRightSet = 1995,
                         kIdFine = 1991, kIdCrs = 1992, kIdScan = 1868, kIdClear = 2051,
                         kIdPercent = 1971, kIdRemaining = 1973, kIdMeasured = 1975,
                         kIdScanRange = 1976, kIdTotal = 1977, kIdPause = 1870, kIdCancelRun = 1871,
                         kIdImage = 1869, kIdAddVertex = 1019, kIdBackVertex = 2050,
                         kIdCloseArea = 1401, kIdVertexLabel = 2054, kIdUpperLeftLabel = 2052,
                         kIdLowerRightLabel = 2053;
    static constexpr unsigned kIdsInvalidScanName = 10434, kIdsEstimateTitle = 17476,
                              kIdsStop = 17489, kIdsFine = 17469, kIdsCrs = 17470, kIdsNp = 17473,
                              kIdsLnp = 17474, kIdsNpLnp = 17475;

    C4400RXCtrlPageScan(unsigned templateId, C4400RXCtrlSheet& sheet);
    ~C4400RXCtrlPageScan() override;

    // Enables and shows the controls from the page's state and the sheet's busy flag.
    virtual void UpdateControls();
    // The Scan button: the run inside its frame (the tilt check, the busy flag, the
    // instrument's stream mode, the closing message); 1 when a scan completed.
    int OnScan();
    // The page's own run: 1 when the scan completed, 0 otherwise.
    virtual int Run() = 0;
    // The Image button: the directions that cover the area photographed through the live
    // view inside the run frame; 1 when every direction gave an image.
    int OnImage();
    // What the last estimate promised.
    int planned_points() const { return m_nPlannedPoints; }
    int planned_lines() const { return m_nPlannedLines; }
    int estimated_seconds() const { return m_nEstimatedSeconds; }

    C4400RXCtrlPageScanCore m_area;
    double m_dRangeMin = 0.0, m_dRangeMax = 250.0;
    int m_bRangeLimit = 0;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    // The controls both pages exchange: the name, the modes, the distance window, the area
    // kind and its corners.
    void ExchangeArea(platform::DataExchange& dx);
    // After the page's run of the scan `name`: the next free name proposed and shown; 1 when
    // the run (`result`) completed.
    int EndRun(CMensuraDoc& doc, const std::string& name, int result);
    // The area is handed over between the scan pages as the tabs change.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // The page's reading of the boxes; false when a check refused them.
    bool Read();
    // The members written into the boxes (the boxes' own change handlers stay quiet).
    void Write();
    // The controls both pages have, from the area and the sheet's flags.
    void UpdateAreaControls();
    // The percentage label for progress step i, written only when its text changes.
    void ShowPercent(int i);
    // The distance-mode radios and the Range check: the boxes read, the controls updated.
    void OnEdmMode();
    void OnRangeCheck();
    // The area-kind radios and the corners' Set buttons.
    void OnAreaRectangle();
    void OnAreaPolygon();
    void OnAreaAllAround();
    void OnAreaOneLine();
    void OnAreaFullFov();
    void OnAreaKind(int kind);
    void OnSetUpperLeft();
    void OnSetLowerRight();
    void OnSetCorner(bool upperLeft);
    void OnAddVertex();
    void OnBackVertex();
    void OnCloseArea();
    void OnClearArea();
    void OnPause();
    // Cancel: the pending measurement given up and the run told to stop.
    void OnStop();
    // The name checks of a run: false (with the message and a free name in the box) for an
    // empty name or one a cloud of the model or the station model has.
    bool CheckScanName(CMensuraDoc& doc);
    // The reflectorless mode's text for the estimate.
    std::string NpModeText() const;

    class RunHost;
    friend class RunHost;

    // The 1 Line outline as entered, while the arc chosen for a run replaces it.
    bool RestoreOneLineOutline();
    // The arc box of a 1 Line area between the zenith angles vMin <= vMax: the sheet's outline
    // laid along the chosen arc (the entered one kept for RestoreOneLineOutline) and the
    // bounds in the arc's order; false when the box was closed without a choice.
    bool ChooseOneLineArc(double& vMin, double& vMax);
    // The camera directions over the area and their columns and rows; false when the area
    // cannot be photographed (no live view, no bounds, the arc box cancelled).
    bool BuildPanoramaVertices(std::vector<PANORAMA_VERTEX>& list, int* columns, int* rows);
    int RunPanorama();
    // The box that says "Tilt Error." while a panorama waits for the instrument to level.
    std::unique_ptr<CModelessMessageBox> tiltBox_;

    int m_nPlannedLines = 0, m_nPlannedPoints = 0, m_nEstimatedSeconds = 0;
    int m_nProgressMax = 100;
    CPolyline oneLineSaved_;
    bool oneLineChanged_ = false;
    bool updating_ = false;
};

// "Grid Scan": the intervals as angles, as lengths at a distance or as point counts, Stop
// or Non-Stop; Scan checks the input, lets the sheet's strategy build the grid and asks
// with the estimate.
class C4400RXCtrlPageGS : public C4400RXCtrlPageScan {
public:
    static constexpr unsigned kIdd = 530;
    static constexpr int kIdStop = 1993, kIdNonStop = 1994, kIdDetail = 1996, kIdNormal = 1997,
                         kIdIntervalH = 1968, kIdIntervalV = 1970, kIdUnit = 2008,
                         kIdDistance = 1969, kIdDistanceUnit = 2061, kIdProbe = 1886,
                         kIdEdmGroup = 2059, kIdDetailGroup = 2060;
    // Unit combo entries.
    static constexpr int kUnitDegree = 0, kUnitLength = 1, kUnitPoints = 2;
    static constexpr unsigned kIdsDegree = 17482, kIdsPoints = 17483, kIdsInvalidInterval = 10430,
                              kIdsNoPoints = 116, kIdsEstimate = 17477, kIdsNonStop = 17490,
                              kIdsDetail = 17491, kIdsNormal = 17467;

    explicit C4400RXCtrlPageGS(C4400RXCtrlSheet& sheet);
    ~C4400RXCtrlPageGS() override;

    void UpdateControls() override;
    // The run itself: the name and area checked, the grid planned and confirmed, then the
    // points measured into a new cloud of the model and of the station model; 1 when the
    // scan completed, 0 otherwise. The grid it planned stays in the sheet's strategy.
    int Run() override;

    int m_nUnit = kUnitDegree;
    double m_dIntervalV = 0.5, m_dIntervalH = 0.5;
    double m_dSavedDegH = 0.5, m_dSavedLenH = 0.5;
    int m_nSavedPtsH = 100;
    double m_dSavedDegV = 0.5, m_dSavedLenV = 0.5;
    int m_nSavedPtsV = 100;
    double m_dDistance = 50.0;
    int m_nScanMode = 0;
    int m_nDetailMode = 0;
    int m_nLastUnit = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnUnitChange();
    void OnIntervalHChange();
    void OnNonStop();
    // Steps 5 to 11 of a scan on the copy of the area: 1 planned and confirmed, 0 not.
    int PlanAndConfirm(CPolyline& instrumentArea);
    bool PitchInRange(double pitch) const { return pitch >= 0.01 && pitch <= 10.0; }
    void RefuseInterval();
    // Probe: the distance to what the telescope points at, into the distance box.
    void OnProbe();
};

// "Feature Scan": feature points detected in the model's images inside the scan area,
// thinned by the threshold and edited, then each selected one aimed at by the sheet's
// target-aim job and measured into a new cloud of the model and of the station model.
class C4400RXCtrlPageFS : public C4400RXCtrlPageScan {
public:
    static constexpr unsigned kIdd = 569;
    static constexpr int kIdCross = 2074, kIdCorner = 2075, kIdThreshold = 2073,
                         kIdThresholdValue = 2085, kIdApplyToAll = 2087, kIdDetect = 1872,
                         kIdDelete = 2083, kIdPlot = 2077, kIdAddFeature = 2078, kIdCamera = 2079,
                         kIdRect = 2080, kIdSel = 2081, kIdPoly = 2082;
    static constexpr unsigned kIdsEstimate = 17509;
    // The camera view's pick modes.
    static constexpr int kPickSelect = 1, kPickRectangle = 2, kPickPolygon = 3, kPickPlot = 7;
    // A click of the select pick takes the nearest feature within this many screen pixels.
    static constexpr double kClickRadius = 5.0;
    static constexpr int kThresholdMax = 200;

    explicit C4400RXCtrlPageFS(C4400RXCtrlSheet& sheet);
    ~C4400RXCtrlPageFS() override;

    void UpdateControls() override;
    // The name checked, the estimate confirmed, then every selected feature aimed at and
    // measured: 1 when the run returned 1 or more, else 0.
    int Run() override;
    // Detection in the model's images (the first one, or all with "Apply to all images")
    // inside the scan area, with the threshold as the extractor's edge; `forced` keeps the
    // old results unless the area changed since. The features found.
    int DetectFeatures(bool forced);
    // The selected features removed.
    void OnDeleteFeatures();
    // The camera view's tools: "plot" picks an image point that "Add" adds as a feature of
    // the shown image; "sel", "rect" and "poly" (pick modes 1 to 3) start drawing a pick and,
    // pressed again, apply it to the shown image's features.
    void OnPlotButton();
    void OnAddFeature();
    void OnPickModeButton(int mode);
    // Detect starts afresh; the Cross and Corner radios keep the features found unless the
    // area changed.
    void OnDetect();
    void OnFeatureKind();
    // Clear: the features and the area.
    void OnClearFeatures();
    // The threshold bar moved to `position` (clamped to its range).
    void OnThreshold(int position);
    CImgFeatureList& features() { return m_features; }
    // The camera view's pick mode: the main frame's tool.
    int pick_mode() const;

    int m_nFeatureKind = 0;
    int m_bApplyToAllImages = 1;
    int m_nThreshold = 100;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnCameraButton();
    // Ends the model's current tool (the pick mode) and redraws.
    void EndPick(CMensuraDoc& doc);

    CImgFeatureList m_features;
    int m_bDetecting = 0;
};

// The modeless sheet: the connection, the four pages in tab order, closing.
class C4400RXCtrlSheet : public QDialog, public C4400RXCtrlSheetCore, private CStationSheetHost {
public:
    static constexpr unsigned kIdsCaption = 17478;  // "RT Control"
    static constexpr unsigned kIddMeasurement = 539, kIddGridScan = 530, kIddFeatureScan = 569;
    static constexpr int kPageOcc = 0, kPageMeasurement = 1, kPageGridScan = 2,
                         kPageFeatureScan = 3;

    explicit C4400RXCtrlSheet(QWidget* parent = nullptr);
    ~C4400RXCtrlSheet() override;

    void SetDocument(CMensuraDoc* doc) { doc_ = doc; }
    CMensuraDoc* GetDocument() const { return doc_; }
    // Connects to the instrument at `address` for `doc`: 1 connected and set up, 0 not.
    int Connect(const DeviceConnectRecord& record, CMensuraDoc* doc);
    // Shows the sheet with its pages built (the occupation page showing the station).
    void ShowSheet();
    // Hides the sheet after its instrument was disconnected.
    void DestroySheet();
    bool HasWindow() const { return shown_; }
    QTabWidget* tabs() const { return tabs_; }
    int GetActiveIndex() const;
    bool SetActivePage(int index);
    // The live view's photograph at the angles into image `index` (-1 a new image): the
    // 1-based index of the stored image, 0 or less on failure.
    int CaptureImageAt(double h, double v, int index) override;
    // The feature scan page's features while that page is shown, else null: the model view
    // draws and picks them.
    CImgFeatureList* GetVisibleFeatureScanData();
    // The feature scan page's buttons follow a pick made in the model view.
    void UpdateFeaturePage();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // CStationSheetHost
    int GetLengthUnit() const override;
    bool AskPassword(std::string& password) override;
    int GetDocumentVerticalType() const override;
    void SetDocumentVerticalType(int type) override;
    int GetAppVerticalType() const override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int GetCurrentStation() const override;
    void OpenLiveView() override;
    bool HasLiveView() const override;
    int GetImageCount() const override;
    int GetImageStation(int index) const override;
    bool ReadImageAngles(int index, double* h, double* v) override;
    void SelectLiveViewCamera(bool tele) override;

    CMensuraDoc* doc_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::unique_ptr<C4400RXCtrlPageOCC> occ_;
    std::unique_ptr<C4400RXCtrlPagePM> measurement_;
    std::unique_ptr<C4400RXCtrlPageGS> gridScan_;
    std::unique_ptr<C4400RXCtrlPageFS> featureScan_;
    // Lives across the attempts of one connection, so the box shows what was typed.
    std::unique_ptr<C4400RXCtrlPswd> password_;
    bool shown_ = false;
    bool built_ = false;
};
