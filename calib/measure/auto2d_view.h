// The measurement window of one photograph: the frame with its dynamic splitter and the
// view that draws the image at a zoom scale with the measured points, the selection and
// the target windows of the automatic measurement, and that turns mouse clicks into
// measurements: the four standard marks by a left click and dialog 207, a point measured
// again (dialog 204) or deleted (dialog 201) near a right click. With the four marks in
// place the view hands over to the document's automatic target measurement.
#pragma once

#include <functional>

#include "platform/ui/frame.h"
#include "platform/ui/splitter.h"
#include "platform/ui/view.h"

namespace lensfit {

class CAuto2DDoc;
class CPoint2D;

class CAuto2DFrame : public platform::MdiChildFrame {
public:
    // A dynamic splitter of up to 2 x 2 panes, each a view of the document.
    bool OnCreateClient(platform::CreateContext& context) override;
    // Outside image calibration mode: 12/13 of the screen wide, 2/3 high, placed 1/20 in
    // from the left and 1/6 down; in it, cascaded over 3/4 of the window area.
    void PreCreateWindow();
    void ActivateFrame(Show show = kShowNormal) override;
    platform::SplitterWnd* splitter() const { return splitter_; }

private:
    platform::SplitterWnd* splitter_ = nullptr;
    bool placed_ = false;
};

class CAuto2DView : public platform::ScrollView {
public:
    // Commands of menu 12's Measurement/Edit and View pop-ups and of the tool bar.
    static constexpr unsigned kIdScale = 700;
    static constexpr unsigned kIdZoomOut = 704;
    static constexpr unsigned kIdZoomIn = 705;
    static constexpr unsigned kIdDeletePoint = 706;
    static constexpr unsigned kIdRemeasurePoint = 708;
    static constexpr unsigned kIdMeasureStandardMarks = 711;
    static constexpr unsigned kIdContrastAdjustment = 720;
    static constexpr unsigned kIdZoomInButton = 1000;
    static constexpr unsigned kIdZoomOutButton = 1001;
    static constexpr unsigned kIdrMenu = 12;
    static constexpr int kContextPopup = 1;  // "Measurement/Edit(&M)"
    // Half the arm of a drawn cross, in screen pixels.
    static constexpr int kCrossArm = 10;

    CAuto2DView();

    CAuto2DDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;

    // ---- scale, zoom and scrolling
    void FitScaleToWindow();
    void UpdateScrollSizes();
    void ScrollToImagePoint(int x, int y);
    void OnZoomIn();
    void OnZoomOut();
    // 700: dialog 202; a value outside (minimum, maximum] shows 2113 and is not taken.
    void OnScale();

    // ---- commands near a right click
    void OnDeletePoint();
    void OnRemeasurePoint();
    void OnMeasureStandardMarks();
    void OnContrastAdjustment();

    double m_dScale = 1.0;
    double m_dRightClickX = -1.0;
    double m_dRightClickY = -1.0;
    double m_dMaxScale = 1.0;
    double m_dMinScale = 1.0;

protected:
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    void OnContextMenu(platform::Point) override {}

private:
    // Drawing steps, in screen pixels of the scrolled contents.
    void DrawImage(platform::DC& dc);
    void DrawPoints(platform::DC& dc);
    void DrawTemplateFrames(platform::DC& dc);
    void DrawSearchFrames(platform::DC& dc);
    void DrawSelectedPoint(platform::DC& dc);
    void DrawSquare(platform::DC& dc, double x, double y, int side);
    static void DrawCross(platform::DC& dc, int x, int y, platform::ColorRef colour);

    void StartMeasurementOnFirstDraw();
    void MeasureStandardMark(platform::Point click);
    void RemeasurePoint(platform::Point click);
    void FinishStandardMarks(bool flagClosePoints);
    void ShowContextMenu(platform::Point click);
    void CentreOtherPane(const CPoint2D& point);
    // The image position of a client point.
    void ClientToImage(platform::Point client, double& x, double& y) const;
    // Messages and closes that a draw asks for run after the paint.
    void AfterPaint(std::function<void()> step);

    bool noImageShown_ = false;
    bool smallScaleShown_ = false;
};

}  // namespace lensfit
