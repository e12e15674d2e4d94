// What the views draw and how: the displayed items of the 3D, stereo and OpenGL views
// with their layer switches, the displayed items of the image view, the preview limits
// of the OpenGL view while it moves, the stereoscopic display set-up and the colour page
// of the fonts-and-colours sheet.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/geometry/layer.h"
#include "dialogs/color_controls.h"
#include "dialogs/point_list_ctrl.h"
#include "platform/ui/dialog.h"

class CSetDisp3DViewDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 189;
    static constexpr int kIdPointName = 1196, kIdPoint = 1485, kIdPolyline = 1412, kIdTin = 1189,
                         kIdTexture = 1657, kIdOrtho = 1190, kIdElevation = 1243, kIdAxes = 1204,
                         kIdGrid = 1191, kIdCameras = 1192, kIdPanorama = 2019, kIdLayerList = 1122;
    static constexpr int kGdi3D = 0, kStereo = 1, kOpenGL = 2;  // m_nViewKind
    static constexpr int kDisplayColumn = 1;

    explicit CSetDisp3DViewDlg(QWidget* parent = nullptr);

    std::vector<CLayer> m_arLayer;
    int m_nViewKind = kGdi3D;
    int m_bPointName = 0, m_bPoint = 0, m_bPolyline = 0, m_bTin = 0, m_bTexture = 0, m_bOrtho = 0,
        m_bElevation = 0, m_bAxes = 0, m_bGrid = 0, m_bCameras = 0, m_bPanorama = 0;

    // A click on a list cell: only the display column of a selected row switches the
    // selected layers, each to the opposite of its own state.
    void OnListClick(int row, int column);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnPoint();
    void WriteLayerRow(int row);
    CPointListCtrl m_list;
};

class CSetDispImageviewDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 348;
    static constexpr int kIdFiducial = 1538, kIdImageCoordinates = 1202, kIdPointName = 1196;

    explicit CSetDispImageviewDlg(QWidget* parent = nullptr);

    int m_bFiducial = 0, m_bImageCoordinates = 0, m_bPointName = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnItemCheck();
};

class CSetDispLargeDataDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 543;
    static constexpr int kIdPointSlider = 2030, kIdTriangleSlider = 2031, kIdPointText = 1877,
                         kIdTriangleText = 1878;
    static constexpr std::array<int, 11> kLimits = {
        1000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000, 2000000, 10000000, 100000000};

    explicit CSetDispLargeDataDlg(QWidget* parent = nullptr);

    // Select the entry equal to the limit; a limit not in the table selects the middle one.
    void SetPointLimit(int limit) { m_nPointIndex = IndexOf(limit); }
    void SetTriangleLimit(int limit) { m_nTriangleIndex = IndexOf(limit); }
    int GetPointLimit() const { return kLimits[size_t(m_nPointIndex)]; }
    int GetTriangleLimit() const { return kLimits[size_t(m_nTriangleIndex)]; }
    static int IndexOf(int limit);

    int m_nPointIndex = int(kLimits.size()) / 2;
    int m_nTriangleIndex = int(kLimits.size()) / 2;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnSliderMoved();
    void ShowLimits();
};

// The stereo view's set-up of the stereoscopic display. The switch acts at once, so the
// dialog has only Close.
class CSet3DDispDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 366;
    static constexpr int kIdReverse = 1604;

    // What the switch changes: the setting (saved at once) and the document's views.
    class Target {
    public:
        virtual ~Target() = default;
        virtual int DisplayOddEven() const = 0;
        virtual void SetDisplayOddEven(int on) = 0;  // stores and saves the settings
        virtual void UpdateAllViews() {}
    };

    explicit CSet3DDispDlg(Target& target, QWidget* parent = nullptr);
    // The document whose views follow the switch; null: none.
    void SetDocument(Target* document) { m_pDoc = document; }

    int m_bReverse = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnReverse();
    Target& m_settings;
    Target* m_pDoc = nullptr;
};

// The "Colors" page of the fonts-and-colours sheet: the program's ten display colours.
class CSetColorPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 225;
    static constexpr int kIdList = 1277, kIdChange = 1278;
    static constexpr int kColorCount = 10;

    CSetColorPage();

    // Copy min(count, 10) colours in or out; return that number.
    int SetColors(const std::uint32_t* colors, int count);
    int GetColors(std::uint32_t* colors, int count) const;

    void OnChangeColor();

protected:
    bool OnInitDialog() override;

private:
    std::array<std::uint32_t, kColorCount> m_arColor{};
    CColorListCtrl m_list;
};

// "Set Point Mark": whether points are marked by a circle, and the mark's size.
class CPointMarkSetDialog2 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 431;
    static constexpr int kIdCircle = 1654, kIdSize = 1655;
    static constexpr int kMinSize = 1, kMaxSize = 30;

    explicit CPointMarkSetDialog2(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    int m_bCircle = 0;
    int m_nSize = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The three point sizes of point clouds in the OpenGL view (still, while it moves, and of
// selected points), each chosen from 1 to 10.
class CPtSizeDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 500;
    static constexpr int kIdSize = 1908, kIdPreviewSize = 1909, kIdSelectedSize = 1910;
    static constexpr int kMinSize = 1, kMaxSize = 10;
    static constexpr int kDefaultSize = 2, kDefaultPreviewSize = 2, kDefaultSelectedSize = 5;

    explicit CPtSizeDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    int m_nSize = kDefaultSize;
    int m_nPreviewSize = kDefaultPreviewSize;
    int m_nSelectedSize = kDefaultSelectedSize;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
