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
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "dialogs/meas_cursor.h"
#include "platform/ui/view.h"
#include "views/gdi3d/meas_cursor.h"

class CStereoDoc;
class CTin;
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
    // Edit tools of the frame that the view acts on.
    static constexpr int kToolSelect = 1, kToolSelectSquare = 2, kToolSelectPolygon = 3,
                         kToolPointPlot = 7, kToolPolyline = 8, kToolInsertTinVertex = 11;
    // Snap modes, selection kinds and what a pick found.
    static constexpr int kSnapFree = 0, kSnapPoint = 1, kSnapVertex = 2, kSnapSide = 3,
                         kSnapTinVertex = 4;
    static constexpr int kPickNone = 0, kPickPoint = 1, kPickPolyline = 2, kPickVertex = 3,
                         kPickTin = 4, kPickTinVertex = 5, kPickTriangle = 6;
    // The snap and pick distance: 30 client pixels.
    static constexpr int kPickRadius2 = 900;
    // The mouse pointers of correlation mode: after a match, after none.
    static constexpr unsigned kCursorCorrelated = 258, kCursorNotCorrelated = 259;
    // Private messages of the model's measuring windows.
    static constexpr unsigned kMsgPointPlotted = 0x404, kMsgEndTool = 0x405,
                              kMsgPolylineOpen = 0x40d, kMsgPolylineClose = 0x40e,
                              kMsgPolylineReverse = 0x40f, kMsgEndToolQuiet = 0x410,
                              kMsgSnapDialog = 0x411, kMsgUpdateViews = 0x412;
    // Commands of the view's menu besides the zoom and display ones.
    static constexpr unsigned kIdSelect = 33027, kIdSelectSquare = 33060, kIdSelectPolygon = 33077,
                              kIdSelectAll = 32877, kIdSelectNone = 32878, kIdDelete = 32984,
                              kIdLayerSetting = 32947;
    // Texts the measuring shows.
    static constexpr unsigned kIdsCannotSnap = 10018, kIdsCannotCalculate = 10182,
                              kIdsCannotAddVertex = 10183;
    // What the views draw and read out with; the application fills it from its settings.
    struct Settings {
        platform::ColorRef markColour = platform::Rgb(255, 0, 0);
        int reverseRightLeft = 0;
        int axisOrder = 0;  // 1: Y before X in the readout
        std::string unitText = "m";
        // The point-name font (height in points) with its colour, and the colour of
        // selected items.
        platform::Font pointNameFont = [] {
            platform::Font f;
            f.height = 9;
            return f;
        }();
        platform::ColorRef pointNameColour = platform::Rgb(255, 255, 255);
        platform::ColorRef selectionColour = platform::Rgb(255, 0, 255);
    };
    static Settings& GetSettings();
    // What the views ask of the main frame: its status bar and its snap mode. The program
    // installs its frame's, tests their own; without one nothing is written and the snap is
    // free.
    class Host {
    public:
        virtual ~Host() = default;
        // The status bar: pane 0 the point, 1 the accuracy, 2 the scale.
        virtual void ShowStatusPane(int pane, const std::string& text) = 0;
        // 0 free, 1 point, 2 polyline vertex, 3 polyline side, 4 TIN vertex.
        virtual int SnapMode() const = 0;
        // Stores the reverse-right-and-left switch in the program's settings and saves them.
        virtual void SaveDisplayOddEven(int /*on*/) {}
    };
    // Not owned; nullptr: none.
    static void SetHost(Host* host);
    static Host* GetHost();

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
    // "Stereoscopic Display Setup": the two panes joined, the test colours shown and the
    // set-up dialog run; the panes part again afterwards unless stereoscopic display is on.
    void OnStereoscopicSetup();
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

    // ---- correlation of the mark
    // Matches the right mark for the left one by the model's matching setup; false when it
    // ended early (see CorrelateMarkPair). A match moves the right mark and sets the
    // x-parallax and the document's correlation-found flag.
    bool CorrelateMark();
    // The pointer correlation mode shows: 258 after a match, 259 after none.
    unsigned CorrelationCursor() const;

    // ---- measuring, snapping and selection
    struct SnapResult {
        bool found = false;
        int kind = kPickNone;  // 1 point, 2 polyline side, 3 polyline vertex, 5 TIN vertex
        int index = -1;
        int sub = -1;  // vertex or side; -1 for a point or a smoothed polyline
        CXYZ ground;
    };
    // Measures at the marks (or at the snapped item) and hands the point to the edit tool;
    // true when it was applied and the model's views were updated.
    bool MeasureAtMark();
    SnapResult SnapPick(platform::Point client, int mode) const;
    // The item under the mouse into the model's current item.
    void SelectPick(platform::Point client, int kind);
    void ToggleSelection(int kind, int index, int sub);
    void SelectAt(platform::Point client);
    // First click: the first corner; second click: the opposite one, true.
    bool TrackRectangle(platform::Point client);
    void SelectInRectangle();
    void AddAreaVertex(platform::Point client);
    void SelectInPolygon();
    // Selects (never unselects) the items of the kind whose epipolar pixels lie inside the
    // polygon (epipolar pixels of this view's side).
    void SelectInArea(CPolyline polygon, int kind);
    void EndTool();
    void DeleteSelection();
    // Inserts the measured ground point into the first shown TIN that takes it.
    bool InsertTinVertex(const CXYZ& ground);

    // ---- drawing
    // The level of a pyramid drawn at zoom x below 1: the one whose width is nearest to the
    // displayed width (the later one on a tie).
    static size_t ChoosePyramidLevel(const std::vector<int>& widths, double zoom);
    // The pen width of a layer line width (k the DPI factor), at least the minimum.
    static int LayerPenWidth(int lineWidth, int dpiFactor, int minLineWidth);
    // The row of layer r (0 left, 1 right) that screen row y shows in stereoscopic
    // display: r = (screen y + reverse) mod 2, taken from row y - r.
    static int InterlacedLayer(int screenY, int reverse);
    void ComposeOffscreen(platform::DC& dc);
    void DrawImage(platform::DC& dc);
    void DrawTins(platform::DC& dc);
    void DrawTinWire(platform::DC& dc, const CTin& tin, platform::ColorRef colour);
    void DrawPoints(platform::DC& dc);
    void DrawPolylines(platform::DC& dc);
    void DrawCurrentPolyline(platform::DC& dc, const CPolyline& polyline);
    void DrawSelectedPoints(platform::DC& dc);
    void DrawSelectedPolylines(platform::DC& dc);
    void DrawSelectedVertices(platform::DC& dc);
    void DrawSelectedTins(platform::DC& dc);
    void DrawSelectedTriangles(platform::DC& dc);
    void DrawSelectedTinVertices(platform::DC& dc);
    void DrawPlottedPoint(platform::DC& dc);
    void DrawAreaPolygon(platform::DC& dc);
    void DrawDot(platform::DC& dc, int x, int y, platform::ColorRef colour, int size);
    void DrawBox(platform::DC& dc, int x, int y, platform::ColorRef colour, int half);
    void DrawInterlaced(platform::DC& dc);
    // The tool overlays of the side-by-side display (selection, plotted point, polyline).
    void DrawToolOverlays(platform::DC& dc);
    // The composed picture of the view (scrolled coordinates of its client block).
    const platform::Bitmap& OffscreenPicture() const { return offscreen_; }
    // The rows the last stereoscopic display put on the screen.
    const platform::Bitmap& InterlacedPicture() const { return interlaced_; }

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
    // Area selection: the rectangle (scrolled), its started flag, the polygon (pixels).
    platform::Rect m_areaRect;
    int m_bAreaStarted = 0;
    CPolyline m_areaPolygon;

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

    void BindMeasureCommands();
    // The offscreen DC of the view on its picture, origin at the scroll position.
    void PrepareOffscreen(platform::DC*& dc);
    // The layer's colour, pen and dot size for drawing into dc.
    struct LayerPen {
        platform::ColorRef colour = 0;
        platform::Pen pen;
        int dotSize = 1;
    };
    LayerPen PenOfLayer(platform::DC& dc, const std::string& layer) const;
    bool Place(const CXYZ0& ground, platform::Point& logical) const;
    bool PlaceClient(const CXYZ0& ground, platform::Point& client) const;

    std::string lastReadout_, lastAccuracy_;
    bool marksPending_ = false;
    platform::Bitmap offscreen_;
    platform::Bitmap interlaced_;
    std::unique_ptr<platform::DC> offscreenDc_;
    platform::Point offscreenOrigin_{0, 0};
};
