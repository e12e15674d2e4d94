// The modeless window "The Result of Relative Orientation": the y-parallax of every pass
// point of a stereo pair judged against the mean pixel size, the overall judgement, both
// cameras' angles and the interior orientation under test. The project document keeps one,
// hidden until a result is shown; OK hides it again.
#pragma once

#include <string>
#include <vector>

#include "calib/core/geometry.h"
#include "calib/core/relative_orientation.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace lensfit {

class CRelOriReportDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 218;
    static constexpr int kIdLeftFile = 579;
    static constexpr int kIdRightFile = 580;
    static constexpr int kIdPassList = 581;
    static constexpr int kIdPassCount = 582;
    static constexpr int kIdJudge = 583;
    static constexpr int kIdRmsPixel = 584;
    static constexpr int kIdRmsMicron = 585;
    static constexpr int kIdLeftOmega = 586;
    static constexpr int kIdLeftPhi = 587;
    static constexpr int kIdLeftKappa = 588;
    static constexpr int kIdRightOmega = 589;
    static constexpr int kIdRightPhi = 590;
    static constexpr int kIdRightKappa = 591;
    static constexpr int kIdFocal = 592;
    static constexpr int kIdPixelX = 593;
    static constexpr int kIdPixelY = 594;
    static constexpr int kIdK1 = 595;
    static constexpr int kIdK2 = 596;
    static constexpr int kIdP1 = 597;
    static constexpr int kIdP2 = 598;
    static constexpr int kIdXp = 599;
    static constexpr int kIdYp = 600;
    // Column titles of the pass-point list.
    static constexpr unsigned kIdsPointName = 2230;
    static constexpr unsigned kIdsYParallaxPixel = 2231;
    static constexpr unsigned kIdsYParallaxMicron = 2232;
    static constexpr unsigned kIdsJudge = 2233;

    explicit CRelOriReportDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    // Builds the window hidden; the caller shows it with a result.
    bool CreateModeless();

    // Shows the pass points, angles, y-parallaxes and standard deviation of r (sizes in mm
    // per pixel, interior values as the calibration holds them).
    void SetRelOriResult(const CRelOri& r, double pixelX, double pixelY,
                         const std::string& leftFile, const std::string& rightFile, double focal,
                         double xp, double yp, double k1, double k2, double p1, double p2);
    // Fills every field and the list; a y-parallax list shorter than the pass points
    // shows the missing ones as 0. Does not show the window.
    void SetResultValues(const std::vector<CXYZ>& passPoints, double leftOmega, double leftPhi,
                         double leftKappa, double rightOmega, double rightPhi, double rightKappa,
                         const std::vector<double>& yParallaxes, double sd, double pixelX,
                         double pixelY, const std::string& leftFile, const std::string& rightFile,
                         double focal, double xp, double yp, double k1, double k2, double p1,
                         double p2);

    platform::ListCtrl m_listPassPoints;
    int m_nPassPoints = 0;
    std::string m_strRmsMicron;
    std::string m_strRmsPixel;
    std::string m_strJudge;
    std::string m_strLeftFile;
    std::string m_strRightFile;
    std::string m_strLeftPhi;
    std::string m_strRightPhi;
    std::string m_strLeftKappa;
    std::string m_strRightKappa;
    std::string m_strLeftOmega;
    std::string m_strRightOmega;
    std::string m_strFocal;
    std::string m_strXp;
    std::string m_strYp;
    std::string m_strK1;
    std::string m_strK2;
    std::string m_strP1;
    std::string m_strP2;
    std::string m_strPixelX;
    std::string m_strPixelY;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

}  // namespace lensfit
