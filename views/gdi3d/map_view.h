// The map view of a model document (the GDI 3D view): a scrolling plan or elevation of the
// model's points, polylines, TINs, elevation texts, ortho image and grid in 0.1 mm logical
// units (MM_LOMETRIC, y up), seen along the direction of its view angles at a map scale.
//
// The view keeps copies of the document's data rotated once into view coordinates, so a
// paint needs only the scale and an integer offset. The scene goes into a back buffer that
// is redrawn only when something it shows changed; every paint copies it to the window and
// draws the selection, tool marks and the axis indicator over the copy. Printing draws the
// same scene at the current scale, tiled over as many pages as it needs, optionally cut to
// a print area, with a title and a scale line. The arithmetic (extent, layout, fit, pages)
// is in views/geometry/map_layout.h.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "core/tin/tin.h"
#include "orientation/rot/rotation.h"
#include "platform/ui/view.h"
#include "views/geometry/axis_grid.h"
#include "views/geometry/map_layout.h"

class CDib;
class CMensuraDoc;

// An image the map shows under the data: the ortho image (placed by its pixel grid) or the
// preview of the ortho tool (stretched over its extent).
struct CMapImage {
    const CDib* dib = nullptr;
    COrthoPlacement placement;
    double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
    // The image's rotation angles (degrees): the map opens looking along them.
    std::array<double, 3> angles{0.0, 0.0, 0.0};
    bool HasPixels() const;
};

// The default printer's paper width and height in millimetres; false without a default
// printer. Shared with the cross-section view.
bool GetPrinterPaperSize(platform::Size& size);

class C3DView : public platform::ScrollView {
public:
    // The document's message: its data changed.
    static constexpr unsigned kMsgInvalidateData = 0x418;
    // Print messages of the model view.
    static constexpr unsigned kMsgPrint = 0x425, kMsgPrintPreview = 0x428;
    // Commands.
    static constexpr unsigned kIdFullDisplay = 32774;
    static constexpr unsigned kIdFilePrint = 57607, kIdFilePrintDirect = 57608,
                              kIdFilePrintPreview = 57609, kIdPrintWithSetup = 33164;
    // Strings.
    static constexpr unsigned kIdsMagnificationTooLarge = 10001,  // "Magnification is too large."
        kIdsNoPrinterInfo = 10002,         // "Cannot get the printer information."
        kIdsOrthoTooLarge = 10006,         // "The display magnification of an ortho-image ..."
        kIdsPrintScale = 10012,            // "SCALE 1:%g"
        kIdsOrthoPreviewTooLarge = 10013,  // "The display magnification of preview ..."
        kIdsAnglePane = 15000,             // "ANGLE %.3lf, %.3lf, %.3lf"
        kIdsScalePane = 15014;             // "SCALE 1/%g"
    // Tool modes and zoom tools of the main frame that the drawing looks at.
    static constexpr int kToolSelect1 = 1, kToolSelect2 = 2, kToolSelect3 = 3,
                         kToolOrthoPreview = 12, kToolAreaTin = 13, kToolMoveVertex = 15,
                         kToolTriangleDelete = 16, kToolSection = 19, kZoomToolPan = 3;
    // The square of the axis indicator in the bottom-right corner, logical units.
    static constexpr int kAxisSquare = 400;

    // What the view reads of the program around it, installed once by the program; tests
    // install their own. Without it the settings' defaults apply and no tool is active.
    struct Host {
        const AppSettings* settings = nullptr;
        std::function<int()> toolMode;
        std::function<int()> zoomTool;
        std::function<void(CMensuraDoc*)> setCurrentDocument;
        // The document's ortho image and the ortho tool's preview; null when none.
        std::function<const CMapImage*(CMensuraDoc&)> orthoImage;
        std::function<const CMapImage*(CMensuraDoc&)> orthoPreview;
    };
    static void SetHost(Host host);
    static const Host& GetHost();
    // A text of the view's string numbers.
    static std::string LoadText(unsigned id);

    C3DView();
    ~C3DView() override;

    CMensuraDoc* GetDocument() const;

    // ---- framework
    void OnInitialUpdate() override;
    // The document changed what the scene shows: the back buffer is drawn again.
    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;
    void OnActivateView(bool activate, platform::View* activated,
                        platform::View* deactivated) override;
    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    void OnDraw(platform::DC& dc) override;
    bool OnScroll(unsigned code, unsigned pos, bool doScroll = true) override;
    // Any change of the scroll position (bars, wheel, keeping a point) redraws the back
    // buffer, which starts at the scroll position.
    bool OnScrollBy(platform::Size device, bool doScroll = true) override;
    void OnHScroll(unsigned code, unsigned pos);
    void OnVScroll(unsigned code, unsigned pos);
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    void OnInvalidateDataMsg();
    // "Full Display": the zoom fits the window again at the next paint.
    void OnFullDisplay();

    // ---- coordinates (logical values are MM_LOMETRIC ints)
    platform::Point ModelToView(double x, double y) const;
    platform::Size ScaleToView(double dx, double dy) const;
    CXYZ ViewToModel(int lx, int ly) const;
    platform::Point ClientToLogical(int px, int py) const;
    platform::Point LogicalToClient(int lx, int ly) const;
    // The view rotation R = Rx(omega) Ry(phi) Rz(kappa) of the view angles.
    CRot ViewRotation() const;

    // ---- data and layout
    void RebuildViewData();
    int ComputeExtent(CXYZ& min, CXYZ& max);
    int ComputeDataExtent(CXYZ& min, CXYZ& max);
    int ComputeLayout(double& zoom, platform::Point& origin, platform::Size& size, bool withTitle,
                      bool mayClamp);
    double ComputeFitZoom(bool withTitle);
    int SetZoom(double zoom, bool withTitle, bool mayClamp);
    void BuildGrid(CAxisGrid& grid);
    void RecomputeLayout();
    void SaveViewCorner();
    void RestoreViewCorner();
    void CenterOnSavedPoint();
    void InvalidateIfOutside(const CXYZ& point);
    void UpdateAngleStatusPane();
    void UpdateScaleStatusPane();
    static std::string FormatAnglePane(const std::array<double, 3>& angles);
    static std::string FormatScalePane(double zoom);

    // ---- drawing
    void RedrawBackBuffer();
    void DrawContent(platform::DC& dc);
    void DrawGrid(platform::DC& dc);
    void DrawOrthoImage(platform::DC& dc);
    void DrawOrthoPreview(platform::DC& dc);
    void DrawTinFaces(platform::DC& dc);
    void DrawTinEdges(platform::DC& dc);
    void DrawTinWireframe(platform::DC& dc, const CTin& tin, platform::ColorRef color);
    void DrawPolylines(platform::DC& dc);
    void DrawPolyline(platform::DC& dc, const CPolyline& polyline);
    void DrawPoints(platform::DC& dc);
    void DrawElevationTexts(platform::DC& dc);
    void DrawSelectedTins(platform::DC& dc);
    void DrawMarkedTriangles(platform::DC& dc);
    void DrawSelectedTinVertices(platform::DC& dc);
    void DrawSelectedPolylines(platform::DC& dc);
    void DrawSelectedVertices(platform::DC& dc);
    void DrawSelectedPoints(platform::DC& dc);
    void DrawSelectedElevationTexts(platform::DC& dc);
    void DrawToolPolyline(platform::DC& dc);
    // Draws on the window's context of the paint: a second context on the same screen
    // image cannot be open while the paint draws.
    void DrawAxisIndicator(platform::DC& dc);
    static void DrawBoxMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int d);
    static void DrawCrossMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int n);
    static void DrawFilledBoxMarker(platform::DC& dc, int x, int y, platform::ColorRef color,
                                    int d);
    static void DrawDotMarker(platform::DC& dc, int x, int y, platform::ColorRef color, int n);
    // A font stored with its height in points, in logical units of the context.
    static int PointsToLogical(const platform::DC& dc, int points);
    platform::Font SettingsFont(const platform::DC& dc, int index) const;
    platform::ColorRef FontColor(int index) const;
    platform::ColorRef SettingsColor(int index) const;

    // ---- printing
    void DrawPrintTitle(platform::DC& dc);
    void DrawPrintScale(platform::DC& dc);
    // The print area: a tool polygon of three or more vertices, and not the whole drawing.
    bool HasPrintArea() const;
    bool IsPrintAreaActive() const { return HasPrintArea() && !m_bWholeDrawing; }
    void OnFilePrintCmd();
    void OnPrintWithSetup();
    void OnFilePrintPreviewCmd();

    // The back buffer, for tests and the benchmark.
    const platform::Bitmap& BackBuffer() const { return m_memBitmap; }

    // ---- state
    std::unique_ptr<platform::DC> m_memDC;
    platform::Bitmap m_memBitmap;
    int m_bRedrawBitmap = 1;
    int m_bRebuildData = 1;
    std::vector<CXYZ> m_points;
    std::vector<CPolyline> m_polylines;
    std::vector<std::unique_ptr<CTin>> m_tins;
    std::vector<CXYZ> m_elevationTexts;
    CAxisGrid m_axisGrid;
    CXYZ m_extMin, m_extMax;
    double m_dScale = 1.0;
    double m_dZoom = 0.01;
    int m_nOriginX = 0, m_nOriginY = 0;
    int m_nMarginX = 50, m_nMarginY = 50;
    std::array<double, 3> m_viewAngles{0.0, 0.0, 0.0};
    CPolyline m_toolPolyline;
    double m_dGridStep = 0.0;
    int m_nGridLabelEvery = 1;
    int m_bGridAuto = 1;
    int m_bFitPending = 1;
    int m_bImageWarningShowing = 0;
    int m_bImageWarningArmed = 1;
    double m_dOrthoFailScale = 0.0, m_dPreviewFailScale = 0.0;
    int m_bPrinting = 0;
    int m_bSuppressDraw = 0;
    CXYZ m_savedCenter;
    int m_bKeepCenter = 0;
    int m_bRubberHidden = 1;
    int m_bWholeDrawing = 1;

private:
    // A shaded face ready to fill; the lists are kept between redraws of the back buffer
    // so that a million faces need no fresh memory each time.
    struct FaceFill {
        platform::Point corner[3];
        platform::ColorRef color;
    };
    std::vector<FaceFill> faces_, sortedFaces_;
    std::vector<double> faceDepths_;
    std::vector<int> faceOrder_;

    int ToolMode() const;
    int ZoomTool() const;
    void EnsureBackBuffer();
    void AddDataExtent(CMapExtent& e) const;
    // The extent, label bands and title band of the layout.
    CMapFrameBands LayoutBands(platform::DC& dc, bool withTitle);
    // The drawing's size for printing (with the title, without clamping; 0 by 0 on failure)
    // or the print area's.
    platform::Size PrintDrawingSize();
    void PreparePrintPage(platform::DC& dc, platform::PrintInfo& info);
    void ImageDrawResult(bool ok, double& failScale, unsigned message);
    platform::ColorRef LayerColor(const std::string& layer, int* width, int* lineType) const;
    // A logical device context of the client area in MM_LOMETRIC at the scroll position.
    std::unique_ptr<platform::DC> MakeClientDC() const;
};
