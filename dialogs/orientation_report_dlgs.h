// The orientation report windows: the modeless DLT report dialog and the modeless report
// sheet with its eight pages (Result List, Camera Locations, Fiducial Mark, Y-Parallax,
// Calculated Coordinates, Image Coordinates, Ground Resolution, Distance). They show the
// rows orientation_report.h builds from a COrientation and hand every action on the
// model (recalculating, opening images, saving and registering points) to the
// ReportActions the program gives them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "dialogs/point_list_ctrl.h"
#include "model/orientation/orientation_report.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class COrientation;

// Messages the point pages post to the model view (wParam 1568).
inline constexpr unsigned kMsgRegisterBundlePoints = 0x40B;
inline constexpr unsigned kMsgSaveBundlePoints = 0x40C;
inline constexpr unsigned kMsgRegisterCameraPositions = 0x414;
inline constexpr unsigned kMsgSaveCameraPositions = 0x415;

// What the report windows ask of the model: the program implements it, tests answer with a
// fake. Windows without one do nothing on their buttons.
class ReportActions {
public:
    virtual ~ReportActions() = default;
    virtual void RunBundle() = 0;  // the report pages' Calculate
    virtual void RunDlt() = 0;     // the DLT dialog's Calculate
    // The image windows' arrangement before a Remeasure opens images.
    virtual void OpenScreens() = 0;
    // Selects only the named images in the model's image list and closes the image
    // documents of the others (the DLT dialog's Remeasure).
    virtual void SelectOnlyImage(const std::string& image) = 0;
    // Opens the image's document in an arrangement (running number, name, arrangement);
    // true when a document came back.
    virtual bool OpenImage(int running, const std::string& image, int arrangement) = 0;
    // Moves the opened document of the image to the named point (or fiducial mark).
    virtual void ShowPoint(const std::string& image, const std::string& point, bool fiducial) = 0;
    // Posts one of the kMsg messages to the model view (after the handler returns).
    virtual void Post(unsigned message) = 0;
};

// "Orientation Results ( DLT )".
class CReportDltDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 215;
    static constexpr int kIdResultList = 1248, kIdResidualList = 1249, kIdCalculate = 1250,
                         kIdRemeasure = 1253, kIdMessage = 1252, kIdLayer = 1137;

    explicit CReportDltDlg(QWidget* parent = nullptr);

    void SetOrientation(const COrientation* orientation);
    void SelectImageByName(const std::string& name);
    // Not owned; nullptr: the buttons do nothing.
    void SetActions(ReportActions* actions) { actions_ = actions; }
    void OnCalculate();
    void OnRemeasure();

    int m_nCurrentRow = 0;
    std::string m_strMessage;
    std::string m_strLayer;
    platform::ListCtrl m_residualList;
    platform::ListCtrl m_resultList;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillResultList();
    void FillResidualList(int row);

    const COrientation* orientation_ = nullptr;
    ReportActions* actions_ = nullptr;
};

class CReportOriSheet;

// The common behaviour of the sheet's pages: the orientation, the sheet found as the page's
// owner, Close and Calculate.
class CReportOriPage : public platform::PropertyPage {
public:
    static constexpr int kIdClose = 1401, kIdCalculate = 1592, kIdRemeasure = 1591;

    CReportOriPage(unsigned templateId, CReportOriSheet* sheet);
    void SetOrientation(const COrientation* orientation) { m_pOrientation = orientation; }

protected:
    bool OnInitDialog() override;
    // Fills a list's columns: header text width + margin, or the fixed width; "%s" in a
    // header is the unit text.
    void InsertColumns(platform::ListCtrl& list,
                       const std::vector<orientation_report::Column>& columns);
    static void FillRows(platform::ListCtrl& list,
                         const std::vector<orientation_report::Row>& rows);
    // Selects one row alone and brings it into view; a row outside the list selects none.
    static void SelectOneRow(platform::ListCtrl& list, int row);
    static int SelectedRowCount(const platform::ListCtrl& list) { return list.GetSelectedCount(); }
    // The page's Remeasure refusal shown (plain box); true when it goes on.
    static bool CheckRemeasure(orientation_report::Remeasure page, int selected);
    void OnClose();
    void OnCalculate();

    const COrientation* m_pOrientation = nullptr;
    CReportOriSheet* sheet_;
};

class CReportOriPage1 : public CReportOriPage {  // Result List
public:
    static constexpr unsigned kIdd = 349;
    static constexpr int kIdList = 1545, kIdMessage = 1252, kIdLayer = 1137;
    explicit CReportOriPage1(CReportOriSheet* sheet);
    bool OnSetActive() override;
    void OnRemeasure();
    platform::ListCtrl m_list;
    std::string m_strLayer;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Camera Locations and Calculated Coordinates: a list with point records.
class CReportPointPage : public CReportOriPage {
public:
    static constexpr int kIdSelectAll = 1171, kIdSelectNone = 1571, kIdRegist = 1568,
                         kIdSaveFile = 1638;
    CReportPointPage(unsigned templateId, CReportOriSheet* sheet, int listId,
                     unsigned registerMessage, unsigned saveMessage);
    const std::vector<CXYZ>& Records() const { return m_records; }
    void OnSelectAll(bool select);
    void OnRegistCoord();
    void OnSaveFile();
    platform::ListCtrl m_list;
    std::vector<CXYZ> m_records;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    int listId_;
    unsigned registerMessage_, saveMessage_;
};

class CReportOriPage2 : public CReportPointPage {  // Camera Locations
public:
    static constexpr unsigned kIdd = 350;
    static constexpr int kIdList = 1546;
    explicit CReportOriPage2(CReportOriSheet* sheet);

protected:
    bool OnInitDialog() override;
};

class CReportOriPage3 : public CReportOriPage {  // Fiducial Mark
public:
    static constexpr unsigned kIdd = 351;
    static constexpr int kIdImageList = 1544, kIdMarkList = 1549;
    explicit CReportOriPage3(CReportOriSheet* sheet);
    bool OnSetActive() override;
    void OnRemeasure();
    platform::ListCtrl m_imageList, m_markList;
    std::vector<int> m_rowImages;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CReportOriPage4 : public CReportOriPage {  // Y-Parallax
public:
    static constexpr unsigned kIdd = 352;
    static constexpr int kIdPairList = 1545, kIdTieList = 1551;
    explicit CReportOriPage4(CReportOriSheet* sheet);
    bool OnSetActive() override;
    void OnRemeasure();
    platform::ListCtrl m_tieList, m_pairList;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CReportOriPage9 : public CReportPointPage {  // Calculated Coordinates
public:
    static constexpr unsigned kIdd = 357;
    static constexpr int kIdList = 1557, kIdSX = 1597, kIdSY = 1598, kIdSZ = 1599, kIdDX = 1600,
                         kIdDY = 1601, kIdDZ = 1602, kIdCount = 1514, kIdUnit1 = 1776,
                         kIdUnit2 = 1777;
    explicit CReportOriPage9(CReportOriSheet* sheet);
    std::string m_strDX, m_strDY, m_strDZ, m_strSX, m_strSY, m_strSZ;
    int m_nControlPoints = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CReportOriPage11 : public CReportOriPage {  // Image Coordinates
public:
    static constexpr unsigned kIdd = 364;
    static constexpr int kIdList = 1560;
    explicit CReportOriPage11(CReportOriSheet* sheet);
    void OnRemeasure();
    CPointListCtrl m_list;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The shooting height of the Ground Resolution page's height button, in the working unit.
class CInputHeightDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 567;
    static constexpr int kIdHeight = 1239, kIdUnit = 2064;
    static constexpr double kMaxHeight = 9999999.9999;

    explicit CInputHeightDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dHeight = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CReportOriPage12 : public CReportOriPage {  // Ground Resolution
public:
    static constexpr unsigned kIdd = 410;
    static constexpr int kIdList = 1547, kIdShootHeight = 1240;
    explicit CReportOriPage12(CReportOriSheet* sheet);
    bool OnSetActive() override;
    // The height button (hidden while the page is shown): asks for the shooting height.
    void OnShootHeight();
    platform::ListCtrl m_list;
    double m_dShootHeight = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CReportOriPage13 : public CReportOriPage {  // Distance
public:
    static constexpr unsigned kIdd = 422;
    static constexpr int kIdList = 1756;
    explicit CReportOriPage13(CReportOriSheet* sheet);
    platform::ListCtrl m_list;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The report sheet the main frame keeps: the choice of pages, the orientation shown and
// the selection the pages share. Its window is destroyed and created again for every
// report; the pages are made anew with it, so each shows the orientation as it is then.
class CReportOriSheet {
public:
    CReportOriSheet();
    ~CReportOriSheet();

    // Stores the kind; the pages are chosen when the window is created.
    void SetPages(int kind);
    void SetReportOrientation(const COrientation* orientation) { m_pOrientation = orientation; }
    void SetCurrentRow(int row) { m_nCurrentRow = row; }
    // Not owned; nullptr: the buttons do nothing.
    void SetActions(ReportActions* actions) { actions_ = actions; }
    // Builds the window with the kind's title and pages and shows it modeless.
    bool Create(QWidget* parent);
    void DestroyWindow();
    bool HasWindow() const;
    bool IsWindowVisible() const;
    platform::PropertySheet* window() const;
    // The records of the Camera Locations (true) or Calculated Coordinates page; null when
    // the window does not hold that page.
    const std::vector<CXYZ>* Records(bool cameraPositions) const;
    // The page of a kind's page number in the window; null when not shown.
    CReportOriPage* FindPage(orientation_report::Page page) const;

    const COrientation* m_pOrientation = nullptr;
    int m_nCurrentRow = -1;
    int m_nCurrentImage = -1;
    int m_nReportKind = 0;
    int m_bFiducialPages = 0;
    std::string m_strControlLayer;
    ReportActions* actions() const { return actions_; }

private:
    struct Window;
    std::unique_ptr<Window> window_;
    // Windows ended while a handler of theirs may still run: they go on the next turn of the
    // event loop, or with the sheet when no turn comes (at the end of the program).
    std::vector<std::unique_ptr<Window>> retired_;
    // The context of the delayed deletes, so that none runs after the sheet has gone.
    std::unique_ptr<QObject> retiring_;
    ReportActions* actions_ = nullptr;
};
