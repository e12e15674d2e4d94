// Small modal dialogs that ask one question for a command: which layers to delete, what to
// print or export, how to divide a polyline, which spline kind or display scale, which two
// TINs, which points of a coordinate file. The caller fills the members, runs the dialog and
// reads the members after OK.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "platform/ui/dialog.h"

// Asked once per selected layer before its drawings go.
class CSelectDelLayerDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 282;
    static constexpr int kIdMessage = 1252;
    static constexpr int kIdDeleteAll = 1185;
    static constexpr int kIdNo = 1327;
    // String-table number of the question ("%s": the layer).
    static constexpr unsigned kIdsQuestion = 10310;
    // The answers: this layer, this and every further layer, not this layer.
    static constexpr int kYes = 0, kDeleteAll = 1, kNo = 2;

    explicit CSelectDelLayerDlg(QWidget* parent = nullptr);
    std::string m_strMessage;
    int m_nAnswer = kNo;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void Answer(int answer);
};

// A dialog whose only question is one radio group.
class CRadioChoiceDlg : public platform::Dialog {
public:
    CRadioChoiceDlg(unsigned idd, int firstRadio, int initial, QWidget* parent);
    int m_nChoice;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    int firstRadio_;
};

class CSelectPrintAreaDlg : public CRadioChoiceDlg {
public:
    static constexpr unsigned kIdd = 317;
    static constexpr int kIdFullRange = 1471;
    static constexpr int kIdSelectedRange = 1079;
    explicit CSelectPrintAreaDlg(QWidget* parent = nullptr)
        : CRadioChoiceDlg(kIdd, kIdFullRange, -1, parent) {}
};

class CSelectSaveSecDlg : public CRadioChoiceDlg {
public:
    static constexpr unsigned kIdd = 285;
    static constexpr int kId3D = 1379;
    static constexpr int kIdPaper = 1079;
    explicit CSelectSaveSecDlg(QWidget* parent = nullptr)
        : CRadioChoiceDlg(kIdd, kId3D, 0, parent) {}
};

class CDevidePolylineDlg : public CRadioChoiceDlg {
public:
    static constexpr unsigned kIdd = 299;
    static constexpr int kIdVertex = 1427;
    static constexpr int kIdSide = 1079;
    explicit CDevidePolylineDlg(QWidget* parent = nullptr)
        : CRadioChoiceDlg(kIdd, kIdVertex, 0, parent) {}
};

class CSplineOnOffDlg : public CRadioChoiceDlg {
public:
    static constexpr unsigned kIdd = 297;
    static constexpr int kIdOff = 1421;
    static constexpr int kIdApproximating = 1026;
    static constexpr int kIdInterpolating = 1083;
    explicit CSplineOnOffDlg(QWidget* parent = nullptr)
        : CRadioChoiceDlg(kIdd, kIdOff, 0, parent) {}
};

class CDispScaleDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 609;
    static constexpr int kIdScale = 1236;
    static constexpr double kMinScale = 1e-6, kMaxScale = 1000000.0;

    explicit CDispScaleDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dScale = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CPrintTypeDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 577;
    static constexpr int kIdScreen = 2088;
    static constexpr int kIdMap = 1079;
    static constexpr int kIdTitle = 1877;

    explicit CPrintTypeDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nTarget = 0;  // 0 the screen, 1 the 2D map
    std::string m_strTitle;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// What a DXF or shape export writes; the controls of data that is not offered stay disabled.
class CSelectSaveDxfDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 207;
    static constexpr int kIdPoint = 1641;
    static constexpr int kIdPolyline = 1642;
    static constexpr int kIdAllDrawings = 1644;
    static constexpr int kIdShownDrawings = 1026;
    static constexpr int kIdPlainPolyline = 1423;
    static constexpr int kIdSplinePolyline = 1426;
    static constexpr int kIdTin = 1698;
    static constexpr int kIdTexture = 1699;

    explicit CSelectSaveDxfDlg(QWidget* parent = nullptr);
    int m_bSplineOffered = 1;
    int m_bPointOffered = 1;
    int m_bPolylineOffered = 1;
    int m_bTinOffered = 1;
    int m_bTextureAvailable = 0;
    int m_bPoint = 0;
    int m_bPolyline = 0;
    int m_nDisplayScope = -1;  // 0 all drawings, 1 only those displayed
    int m_nSplineFormat = -1;  // 0 plain polylines, 1 with the spline attribute
    int m_bTin = 0;
    int m_bTexture = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void UpdateControls();
};

// The reference and object surfaces of a volume difference, and the grid interval.
class CSelect2TinDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 409;
    static constexpr int kIdReference = 1726;
    static constexpr int kIdObject = 1727;
    static constexpr int kIdInterval = 1877;
    static constexpr unsigned kIdsIncorrect = 10327;  // "Selection of TINs is incorrect"

    explicit CSelect2TinDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    void SetSelection(const std::string& reference, const std::string& object,
                      const std::string& interval);
    // All empty without TINs or without a choice in either list.
    void GetSelection(std::string& reference, std::string& object, std::string& interval) const;

    // The names of the model's TINs in their order; not owned.
    const std::vector<std::string>* m_pTinNames = nullptr;
    std::string m_strReference;
    std::string m_strObject;
    int m_nReference = -1;
    int m_nObject = -1;
    std::string m_strInterval = "1.0";

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
};

// The points of a coordinate file to load or save, and the coordinate system they are in.
class CSelectApaDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 218;
    static constexpr int kIdSelectAll = 1171;
    static constexpr int kIdSelectNone = 1268;
    static constexpr int kIdPoints = 1269;
    static constexpr int kIdMathematical = 1355;
    static constexpr int kIdSurveying = 1627;
    static constexpr int kIdFileName = 1628;
    static constexpr int kIdUnitX = 1759, kIdUnitY = 1760, kIdUnitZ = 1761;
    static constexpr unsigned kIdsNoneSelected = 10301;  // "No coordinate is selected."
    static constexpr unsigned kIdsLoad = 17286, kIdsSave = 17287;

    explicit CSelectApaDlg(QWidget* parent = nullptr);

    void SetPoints(const std::vector<CXYZ>& points) { m_arPoints = points; }
    // Copies of the chosen points in order, their selection flags cleared.
    void GetSelectedPoints(std::vector<CXYZ>& out) const;
    // One line per point, selected as its flag says.
    void FillList();
    // Copies the selection between the lines and the points' flags; the number of chosen
    // points, or -1 when the list does not hold one line per point.
    int SyncSelection(bool toPoints);

    int m_nCoordinateSystem = -1;  // 0 mathematical, 1 surveying
    std::string m_strFileName;
    std::vector<CXYZ> m_arPoints;
    int m_bCoordinateChoice = 1;
    int m_nLoadMode = 1;  // 1 loading, 0 saving

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void SelectAll(bool on);
    void OnCoordinateSystem();

    platform::ListBox list_;
};
