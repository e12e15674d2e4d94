// The view of an image document: the picture in a scrolling window at a free zoom factor,
// with the measured points and marks and the interaction overlays drawn over it. Three
// coordinate systems meet here: image (doubles, column and row of the picture), logical
// (the zoomed picture as laid out in the scrolled content) and client (the window's pixels).
#pragma once

#include <functional>
#include <string>

#include "core/geometry/xyz.h"
#include "platform/ui/printing.h"
#include "platform/ui/view.h"

class CImageDoc;

// The zoom ladder of the zoom tool: the next power of two above (1/64 .. 128) or below
// (1/128 .. 64) the zoom.
double NextZoomIn(double zoom);
double NextZoomOut(double zoom);

class CDibEx;
// Draws the part of a picture of width x height pixels that a scrolled window at that zoom
// shows (scroll position and client rectangle in device pixels), into the scrolled space, with a
// margin that keeps the right and bottom edges filled while the view scrolls by fractions of a
// source pixel. Only the rows shown are read, so mapped pictures of any size draw.
void DrawVisiblePart(platform::DC& dc, const CDibEx& picture, int width, int height, double zoom,
                     platform::Point scroll, const platform::Rect& client);

class CImageView : public platform::ScrollView {
public:
    // Commands of the view (menu 130, context menu 269).
    static constexpr unsigned kIdSplitSideBySide = 32837, kIdSplitStacked = 32836,
                              kIdFullDisplay = 32774, kIdSelectNone = 32878, kIdSelectAll = 32877,
                              kIdZoomTool = 33052, kIdSelectSquareArea = 33060,
                              kIdFilePrint = 57607, kIdFilePrintDirect = 57608,
                              kIdFilePrintPreview = 57609, kIdRemeasureHere = 33126,
                              kIdMeasureTiePoint = 33106, kIdMeasureFiducialMark = 33102,
                              kIdPanTool = 33168, kIdRemeasure = 33173, kIdSelectTool = 33027,
                              kIdRenameHere = 33225, kIdDelete = 32984, kIdZoom1 = 33226,
                              kIdZoom2 = 33180, kIdZoom4 = 33181, kIdZoom8 = 33182,
                              kIdRename = 33223, kIdCorrelationMode = 33206,
                              kIdTiePointMatching = 33749, kIdMatchingSetup = 33278,
                              kIdSelectPolygonalArea = 33077;
    static constexpr unsigned kContextMenu = 269;
    // The measuring window's messages.
    static constexpr unsigned kMsgStorePoint = 0x401, kMsgCalculate = 0x402,
                              kMsgMeasureClosed = 0x409, kMsgPointNameChanged = 0x416;
    // Zoom tools of the frame.
    static constexpr int kZoomToolZoom = 1, kZoomToolPan = 3;
    // Tool modes of the frame.
    static constexpr int kToolSelect = 1, kToolSquareArea = 2, kToolFiducialMarks = 4,
                         kToolTiePoints = 5;
    // Orientation by the instrument excludes manual measuring.
    static constexpr int kInstrumentOrientation = 5;
    // What the view draws with; the application fills it from its settings.
    struct DrawSettings {
        platform::ColorRef imageCoordinates = platform::Rgb(255, 255, 0);
        platform::ColorRef fiducialMarks = platform::Rgb(255, 0, 0);
        platform::ColorRef selectedObjects = platform::Rgb(255, 0, 0);
        platform::ColorRef measuringMark = platform::Rgb(0, 255, 0);
        platform::Font pointNameFont;  // height in points
        platform::ColorRef pointNameColor = platform::Rgb(0, 0, 0);
        platform::Font printTitleFont;  // height in points
        platform::ColorRef printTitleColor = platform::Rgb(0, 0, 0);
    };
    static DrawSettings& Settings();
    // Ends the measuring state of the first view of every open image document.
    static void ResetAllImageViews();

    CImageView();
    ~CImageView() override;

    CImageDoc* GetDocument() const;
    // The n-th image view of the document (negative: the last); null when none.
    CImageView* GetImageView(int n) const;
    // This view's number among the image views of its document; -1 without document.
    int GetViewIndex() const;

    CXYZ ClientToImage(platform::Point client) const;
    platform::Point ImageToClient(double x, double y) const;
    platform::Point ImageToLogical(double x, double y) const;
    bool SetZoom(double factor);
    double GetFitZoom() const;
    void CenterOn(double x, double y);
    void SetZoomKeepCentre(double factor);
    void ZoomInAt();
    void ZoomOutAt();
    bool HasImage() const;
    // The split arrangements of the image frame: overview and zoom view side by side or
    // one above the other.
    void ArrangeSideBySide();
    void ArrangeStacked();
    void UpdateZoomPanes();
    // The texts of the zoom read-out: "FULL:" with view 0's zoom, "ZOOM:" with view 1's.
    void GetZoomTexts(std::string& full, std::string& zoom) const;

    void OnInitialUpdate() override;
    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    bool OnScroll(unsigned code, unsigned pos, bool doScroll = true) override;
    void OnActivateView(bool activate, platform::View* activated,
                        platform::View* deactivated) override;
    void OnDraw(platform::DC& dc) override;

    // ---- mouse tools and measuring (image_view_tools.cpp)
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    void OnMButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    bool OnSetCursor(unsigned hitTest) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    // The nearest displayed point within the tolerance (screen pixels of the zoomed
    // picture) of the logical point: kind 1 image point, 2 fiducial mark.
    bool PickPoint(platform::Point logical, int& kind, int& index, int tolerance) const;
    void SelectAreaCorner(platform::Point client);
    bool FollowInZoomView(platform::Point client);
    bool PickNameForDialog(platform::Point client);
    bool MeasureAt(platform::Point client);
    void ShowContextMenu(unsigned menuId, int subMenu, platform::Point client);
    // Ends every measuring state of this view's document.
    void ResetMeasuring();
    platform::LResult OnStoreMeasuredPoint();
    platform::LResult OnPointNameChanged(platform::LParam sender);
    // The measuring window's Calculate button, and the window hiding itself.
    platform::LResult OnCalculateRequest();
    platform::LResult OnMeasureDlgClosed();

    // ---- commands and printing
    void OnDeleteSelected();
    void OnRemeasureHere();
    void OnRemeasure();
    void OnRenameHere();
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;

    // ---- drawing layers
    void DrawImage(platform::DC& dc);
    void DrawImagePoints(platform::DC& dc);
    void DrawFiducialMarks(platform::DC& dc);
    void DrawSelectedArea(platform::DC& dc);
    void DrawSearchFrame(platform::DC& dc, bool invalidate);
    void DrawCrossHair(platform::DC& dc);
    void DrawCentringCircle(platform::DC& dc);
    // The pyramid level drawn when the view fits the picture to the window.
    int ChooseFitLevel() const;

    // ---- mark primitives: p logical, s the mark size in logical pixels
    void DrawCross(platform::DC& dc, platform::Point p, double s, platform::ColorRef c) const;
    void DrawDiagonalCross(platform::DC& dc, platform::Point p, double s,
                           platform::ColorRef c) const;
    void DrawCircle(platform::DC& dc, platform::Point p, double s, platform::ColorRef c) const;
    void DrawSelectionSquare(platform::DC& dc, platform::Point p, double s,
                             platform::ColorRef c) const;
    static void DrawRect(platform::DC& dc, const platform::Rect& r, platform::ColorRef c, int style,
                         int width);

    double m_dZoom = 1.0;
    platform::Point m_ptLastClick{-1, -1};
    platform::Point m_ptAreaStart{};
    platform::Point m_ptAreaEnd{};
    platform::Rect m_rcFrame{};
    int m_bFitToWindow = 0;
    double m_dSavedZoom = 1.0;
    int m_bPrinting = 0;

private:
    void BindCommands();
    // Measuring is not offered in a model oriented by the instrument.
    bool CanMeasureManually() const;
    bool HasMeasurements() const;
    // Prepares the measuring window for remeasuring and the control point images beside it.
    void PrepareRemeasure(int fiducial);
    void ShowControlPointImages();
    int PenWidth() const { return m_bPrinting ? 2 : 1; }
    void DrawLabel(platform::DC& dc, platform::Point p, int offset, const std::string& name);
    void RedrawOverviewFrame();
    void Arrange(bool sideBySide);
};
