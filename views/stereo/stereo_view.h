// One of the two windows of a stereo pair: the left (side 0) or right (side 1) epipolar
// image in a scrolling window, with the floating measuring mark. The document holds all
// that both views share (images, zoom, marks, parallax, display switches); a view holds its
// side, its mark cursors, its last mark position and, on the right, the pixel offset between
// the two marks.
//
// Spaces: client (window pixels), scrolled (client + scroll position), epipolar pixel
// (scrolled / zoom), normal case and ground (the document's conversions).
#pragma once

#include <functional>
#include <string>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "dialogs/meas_cursor.h"
#include "platform/ui/view.h"
#include "views/gdi3d/meas_cursor.h"

class CStereoDoc;
class CMensuraDoc;

// The readout of a ground point: "XYZ=( X, Y, Z )[unit]  SD=D[unit]", Y first when
// `yFirst`; and the expected accuracy "RES: dXY=..[unit] dZ=..[unit]".
std::string FormatStereoReadout(const CXYZ& ground, double distance, const std::string& unit,
                                bool yFirst);
std::string FormatStereoAccuracy(double dXY, double dZ, const std::string& unit);
// The planimetric and height accuracy of a point at `distance` from the left camera: s is
// the larger of the pixel-size length and the y-parallax deviation, dXY = s D / f and
// dZ = dXY D / B.
void StereoAccuracy(const CXYZ& pixelSize, double yParallaxSd, double focal, double base,
                    double distance, double& dXY, double& dZ);
// The zoom of the commands "x1" to "x4": 1, 2, 4 and 8.
double FixedStereoZoom(int command);

class CStereoView : public platform::ScrollView {
public:
    // Commands of the view.
    static constexpr unsigned kIdZoomTool = 33052, kIdPanTool = 33168, kIdZoom1 = 33226,
                              kIdZoom2 = 33180, kIdZoom3 = 33181, kIdZoom4 = 33182,
                              kIdFullDisplay = 32774, kIdInitParallax = 33175,
                              kIdScrollToMarks = 33176, kIdScrollToCursor = 33242,
                              kIdStereoscopic = 33177, kIdStereoscopicSetup = 33178,
                              kIdLineWidth1 = 33183, kIdLineWidth2 = 33184;
    // View tools of the frame, and the tools whose polylines constrain the mark.
    static constexpr int kViewToolZoom = 1, kViewToolPan = 3;
    static constexpr int kToolHorizontalPolyline = 9, kToolVerticalPolyline = 10;
    // What the views draw and read out with; the application fills it from its settings.
    struct Settings {
        platform::ColorRef markColour = platform::Rgb(255, 0, 0);
        int reverseRightLeft = 0;
        int axisOrder = 0;  // 1: Y before X in the readout
        std::string unitText = "m";
        // The status bar: pane 0 the point, 1 the accuracy, 2 the scale; none writes nothing.
        std::function<void(int pane, const std::string& text)> statusPane;
    };
    static Settings& GetSettings();

    CStereoView();
    ~CStereoView() override;

    CStereoDoc* GetDocument() const;
    CMensuraDoc* GetModel() const;
    // The index-th stereo view of the document (0 left, 1 right, negative the last).
    CStereoView* GetSiblingView(int index) const;
    bool HasImage() const;
    int GetSide() const { return m_nSide; }

    // ---- coordinates (false without a document)
    bool ClientToPixel(platform::Point client, CXYZ& pixel) const;
    bool PixelToClient(const CXYZ& pixel, platform::Point& client) const;
    bool LogicalToPixel(platform::Point logical, CXYZ& pixel) const;
    bool PixelToLogical(const CXYZ& pixel, platform::Point& logical) const;
    platform::Point ClientToLogical(platform::Point client) const;
    platform::Point LogicalToClient(platform::Point logical) const;
    bool PixelToNormal(const CXYZ& pixel, CXYZ& normal) const;
    bool NormalToPixel(const CXYZ& normal, CXYZ& pixel) const;
    bool GroundToNormal(const CXYZ& ground, CXYZ& normal) const;
    bool GroundToPixel(const CXYZ& ground, CXYZ& pixel) const;
    bool GroundToLogical(const CXYZ& ground, platform::Point& logical) const;

    // ---- zoom and scrolling
    // The next zoom of the zoom tool's left (in) and right (out) click.
    static double ZoomInStep(double zoom);
    static double ZoomOutStep(double zoom);
    // Sets the zoom of both views; refused with "Magnification is too large." when an image
    // would reach 2147483647 pixels. `centre` centres each view on its mark, otherwise both
    // scroll to the marks. False when refused or without both views and images.
    bool ApplyZoom(double zoom, bool centre);
    void ZoomIn();
    void ZoomOut();
    void CenterOn(const CXYZ& pixel);
    void MoveMouseTo(const CXYZ& pixel);
    void UpdateScrollSizes();
    void ShowScale();
    void ScrollToMarks();
    void FullDisplay();
    // Column 0 of the frame's splitter: the sum of both columns when stereoscopic, else half.
    void ToggleStereoscopic();
    void SetMinLineWidth(int width);

    // ---- the measuring mark and parallax
    bool SetMarksFromMouse(platform::Point client);
    bool MouseMoveMeasure(platform::Point client);
    void ShiftParallax(int step);
    void InitParallax();
    bool ConstrainToHeight();
    bool ConstrainToVertical();
    // The step of a wheel turn or arrow key: 10 with Ctrl, else 5 with Shift, else 1.
    static int ParallaxStep(unsigned flags);
    void DrawMarks();
    void DrawMark(platform::Point client);
    void EraseMark();
    void EraseMarks();
    void DrawStereoMark(platform::Point left, platform::Point right);
    void EraseStereoMark();
    void ShowCoordinates(const CXYZ& ground);
    void ShowNoCoordinates();
    // The texts the readout last wrote (pane 0, pane 1).
    const std::string& LastReadout() const { return lastReadout_; }
    const std::string& LastAccuracy() const { return lastAccuracy_; }

    // ---- framework
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;
    void OnActivateView(bool activate, platform::View* activated,
                        platform::View* deactivated) override;
    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    void OnDraw(platform::DC& dc) override;
    bool OnScroll(unsigned code, unsigned pos, bool doScroll = true) override;
    bool OnScrollBy(platform::Size device, bool doScroll = true) override;

    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    void OnMButtonDown(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    bool OnMouseWheel(unsigned flags, int delta, platform::Point point) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnSetCursor(unsigned hitTest) override;

    CMeasCursor m_markCursor;
    C3DMeasCursor m_stereoCursor;
    int m_bRedraw = 1;
    int m_bErase = 1;
    int m_nSide = 0;
    platform::Point m_ptLastMark{-1, -1};
    int m_bRubberBand = 0;
    int m_rubberBand[4] = {-1, -1, -1, -1};
    int m_nPixelOffset = 0;

private:
    void BindCommands();
    // Both views and both images; the handlers do nothing without them.
    bool Ready() const;
    void RedrawBoth();
    void ComputePixelOffset();
    // The model's current polyline, or null.
    const CPolyline* CurrentPolyline() const;
    int ToolMode() const;
    void PanBy(platform::Point point);

    std::string lastReadout_, lastAccuracy_;
    bool marksPending_ = false;
};
