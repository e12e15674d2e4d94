// Zoom Lens Calibration (dialog 217): the camera files of one zoom lens, listed for the
// open project, fitted as polynomials in the focal length; shows one camera file's
// distortion plot, the camera computed at fo, or graphs of the parameters against f, and
// saves the shown camera as a camera file.
#pragma once

#include <string>
#include <vector>

#include "calib/distortion/plot_drawing.h"
#include "calib/distortion/zoom_fit.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialog.h"

namespace lensfit {

class CSetOnSite : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 217;
    static constexpr int kIdFocalLength = 509;
    static constexpr int kIdPrincipalX = 510;
    static constexpr int kIdPrincipalY = 511;
    static constexpr int kIdK1 = 515;
    static constexpr int kIdK2 = 516;
    static constexpr int kIdP1 = 517;
    static constexpr int kIdP2 = 518;
    static constexpr int kIdPixelSizeX = 519;
    static constexpr int kIdPixelSizeY = 520;
    static constexpr int kIdMaxMicrometres = 531;
    static constexpr int kIdMaxPixels = 532;
    static constexpr int kIdDisplayScale = 541;
    static constexpr int kIdMaxPercent = 546;
    static constexpr int kIdAddCameraFile = 564;
    static constexpr int kIdDeleteCameraFile = 565;
    static constexpr int kIdDegree = 566;
    static constexpr int kIdCameraTree = 567;
    static constexpr int kIdZoomLensCalibration = 568;
    static constexpr int kIdSaveCameraFile = 569;
    static constexpr int kIdDistortionCurve = 570;
    static constexpr int kIdPrincipalPointCurve = 571;
    static constexpr int kIdFo = 572;
    static constexpr int kIdFocalRangeText = 573;
    static constexpr int kIdGraphTitle = 574;
    static constexpr int kIdGraphMemo1 = 575;  // K1 or Xp
    static constexpr int kIdGraphMemo2 = 576;  // K2 or Yp
    static constexpr int kIdGraphMemo3 = 577;  // P1
    static constexpr int kIdGraphMemo4 = 578;  // P2

    enum DisplayMode {
        ModeNone = 0,
        ModeCameraFile = 1,
        ModeDistortionCurves = 2,
        ModePrincipalPointCurves = 3,
        ModeZoomResult = 4,
    };

    // Plot and graph geometry, logical units of MM_LOMETRIC.
    static constexpr int kPlotX0 = 1850;
    static constexpr int kPlotY0 = -1300;
    static constexpr int kPlotSide = 600;
    static constexpr int kGraphLeft = 1850;
    static constexpr int kGraphWidth = 600;
    static constexpr int kGraphHeight = 160;
    static constexpr int kGraphBottoms[4] = {-800, -1000, -1200, -1400};

    static constexpr platform::ColorRef kCurveColor = 0xFF0000;  // blue
    static constexpr platform::ColorRef kFoColor = 0x0000FF;     // red

    explicit CSetOnSite(QWidget* parent = nullptr);

    // 1 on success: the shown camera takes the file's values. Failures show their message.
    int ReadCameraFile(const std::string& path);
    // 1 when the shown camera was written to `path`; else message 2042 (warning icon).
    int WriteCameraFile(const std::string& path);
    // The list's cameras read and checked into the series; 0 (message shown) otherwise.
    int LoadCameraSeries();
    // The series, the six fits, and the shown camera at fo; 0 (message shown) otherwise.
    int Calculate();
    // One parameter's polynomial in f over the read series, in the order Calculate fits
    // them; 0 when the fit fails (its message shown; an unsolvable system empties the
    // series).
    int FitK1();
    int FitK2();
    int FitP1();
    int FitP2();
    int FitXp();
    int FitYp();
    void ResetValues();
    void FillCameraTree();
    platform::TreeItem InsertTreeItem(platform::TreeItem parent, const std::string& text);
    // The series emptied, after a failed read, a pixel-size mismatch or an unsolvable fit.
    void FreeSeries();
    int IsCameraFileListed(const std::string& path) const;
    int RemoveCameraFile(const std::string& title);
    void ClearGraphTexts();
    void SetGraphTexts();

    // The shown camera (one camera file, or the camera computed at fo).
    DistortionCamera m_camera;
    double m_dPixelDiagonal = 0.0;
    double m_dDisplayScale = 4.0;
    double m_dMaxDistortion = 0.0;       // µm
    double m_dMaxDistortionPixel = 0.0;  // pixel diagonals
    double m_dMaxDistortionPercent = 0.0;
    double m_dFo = 0.0;
    std::string m_strDegree = "3";
    int m_nDisplayMode = ModeNone;
    ZoomSeries m_series;
    PlotSize m_plotSize;  // of the last plot

    void OnAddCameraFile();
    void OnDeleteCameraFile();
    // The tree's selection changed: a camera file chosen with the mouse is shown.
    void OnSelchangedCameraTree(platform::NotifyInfo& info);
    void OnSelchangeDisplayScale();
    void OnSelchangeDegree();
    void OnZoomLensCalibration();
    void OnSaveCameraFile();
    void OnDistortionCurve();
    void OnPrincipalPointCurve();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnPaint(platform::DC& dc) override;

    void DrawGraphFrame(platform::DC& dc, int x, int y);
    void DrawParameterGraph(platform::DC& dc, ZoomParameter p, int bottom);
    void DrawK1Graph(platform::DC& dc);
    void DrawK2Graph(platform::DC& dc);
    void DrawP1Graph(platform::DC& dc);
    void DrawP2Graph(platform::DC& dc);
    void DrawXpGraph(platform::DC& dc);
    void DrawYpGraph(platform::DC& dc);

private:
    std::vector<std::string>& List() const;
    std::string ProjectFolder() const;
    platform::TreeCtrl Tree() const;
    // After a change of mode or values: works out what the mode shows (its message shown
    // once for the change), refreshes the controls and repaints.
    void Replot();
    void SetMode(int mode);
    void CurveCommand(int mode);
    void ShowPlotMessage(unsigned id);
    int FitParameter(ZoomParameter p);

    platform::TreeItem m_root = nullptr;
    bool m_bPlotReady = false;    // modes 1 and 4: the plot can be drawn
    bool m_bGraphsReady = false;  // modes 2 and 3: the graphs can be drawn
    unsigned m_nShownPlotMessage = 0;
};

}  // namespace lensfit
