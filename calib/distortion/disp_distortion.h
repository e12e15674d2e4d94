// Lens Distortion (dialog 206): the interior orientation of a camera file and its
// distortion plot - the ideal grid in white, the grid as the lens images it in red,
// enlarged by the display scale - with the largest distortion in µm, pixels and percent.
// Print closes the dialog with the application's lens-distortion print flag set; the
// caller reads the values back and carries the printout out.
#pragma once

#include <string>

#include "calib/distortion/distortion_plot.h"
#include "calib/distortion/plot_drawing.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialog.h"

namespace lensfit {

class CDispDistortion : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 206;
    static constexpr int kIdFocalLength = 509;
    static constexpr int kIdPrincipalX = 510;
    static constexpr int kIdPrincipalY = 511;
    static constexpr int kIdK1 = 515;
    static constexpr int kIdK2 = 516;
    static constexpr int kIdP1 = 517;
    static constexpr int kIdP2 = 518;
    static constexpr int kIdPixelSizeX = 519;
    static constexpr int kIdPixelSizeY = 520;
    static constexpr int kIdOtherCameraFile = 521;
    static constexpr int kIdPrint = 522;
    static constexpr int kIdCameraFileName = 529;
    static constexpr int kIdCurrentCameraFile = 530;
    static constexpr int kIdMaxMicrometres = 531;
    static constexpr int kIdMaxPixels = 532;
    static constexpr int kIdIdealValue = 535;
    static constexpr int kIdBeforeCorrection = 537;
    static constexpr int kIdDisplayScale = 541;
    static constexpr int kIdMaxPercent = 546;
    static constexpr int kIdParameterGroup = 601;
    static constexpr int kIdScaleLabel = 602;

    static constexpr platform::ColorRef kMarkerColor = 0xFFFF00;     // cyan
    static constexpr platform::ColorRef kDistortedColor = 0x0000FF;  // red
    static constexpr platform::ColorRef kIdealColor = 0xFFFFFF;      // the white stock pen

    explicit CDispDistortion(QWidget* parent = nullptr);

    // 1 on success: the members take the file's values and the error flag is cleared.
    // Failures show their message and leave the members as they were.
    int ReadCameraFile(const std::string& path);
    // The corrected and the displayed point of image point (x, y) [mm]; raises the maxima.
    void ComputeDistortion(double x, double y, PlotPoint& corrected, PlotPoint& displayed);
    void ResetValues();

    // The camera's values as the members hold them now.
    DistortionCamera Camera() const;
    // The values the dialog leaves behind, as the print page takes them.
    LensDistortionPage PageValues() const;

    // Plot placement (logical units, MM_LOMETRIC) and size of the last drawing.
    int m_nX0 = 0, m_nY0 = 0, m_nSide = 0;
    int m_nWidth = 0, m_nHeight = 0;
    double m_dPixelDiagonal = 0.0;  // µm
    platform::ColorRef m_crMarker = kMarkerColor;
    std::string m_strCurrentCameraFile;
    int m_nError = 0;  // 1: no valid camera file; nothing drawn, no printing

    std::string m_strCameraFileName;
    double m_dFocalLength = 0.0;
    double m_dPrincipalX = 0.0;
    double m_dPixelSizeX = 0.0;  // µm
    double m_dPrincipalY = 0.0;
    double m_dPixelSizeY = 0.0;  // µm
    double m_dK1 = 0.0, m_dK2 = 0.0, m_dP1 = 0.0, m_dP2 = 0.0;
    double m_dDisplayScale = 4.0;
    double m_dMaxDistortion = 0.0;       // µm
    double m_dMaxDistortionPixel = 0.0;  // pixel diagonals
    int m_nIdealValue = 1;
    int m_nBeforeCorrection = 1;
    double m_dMaxDistortionPercent = 0.0;

    void OnCurrentCameraFile();
    void OnOtherCameraFile();
    void OnPrint();
    void OnSelchangeDisplayScale();
    void OnIdealValue();
    void OnBeforeCorrection();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnPaint(platform::DC& dc) override;

    // The three steps of the plot; false when a step found nothing to draw.
    bool DrawPlotFrame(platform::DC& dc);
    void DrawIdealGrid(platform::DC& dc);
    void DrawDistortedGrid(platform::DC& dc);

private:
    PlotPlace Place() const;
    // After new values or controls: checks what the plot needs (its message shown once
    // while the fault lasts), finds the maxima, refreshes the controls and repaints.
    void Replot();
    void LoadCameraFile();
    void Refuse(unsigned message);
    void ShowPlotMessage(unsigned message);

    unsigned m_nShownPlotMessage = 0;  // the plot fault already reported, 0: none
};

}  // namespace lensfit
