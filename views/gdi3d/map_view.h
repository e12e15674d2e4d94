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

    // What the view asks of the program around it: its settings, the main frame's tools,
    // the document's ortho images, its modeless tool windows and its frames. The program
    // installs its own, tests a fake; the default bodies are the answers without one (the
    // defaults of the settings, the model host's tool, the view's own zoom tool, the
    // document's selection filter, no snapping, no image, no window shown).
    class Host {
    public:
        virtual ~Host() = default;
        // Null: the defaults of the settings apply.
        virtual const AppSettings* Settings() const { return nullptr; }
        // The main frame's tool; by default the model host's.
        virtual int ToolMode() const;
        // The main frame's zoom tool; by default the one the view keeps itself. The view
        // keeps every change too and reports it here.
        virtual int ZoomTool(const C3DView& view) const { return view.m_nOwnZoomTool; }
        virtual void SetZoomTool(int /*tool*/) {}
        // The main frame's current model document (null to clear).
        virtual void SetCurrentDocument(CMensuraDoc* /*doc*/) {}
        // The document's ortho image and the ortho tool's preview; null when none.
        virtual const CMapImage* OrthoImage(CMensuraDoc& /*doc*/) { return nullptr; }
        virtual const CMapImage* OrthoPreview(CMensuraDoc& /*doc*/) { return nullptr; }
        // The main frame's snap kind; by default no snapping.
        virtual int SnapKind() const { return 0; }
        // The main frame's selection filter; by default the document's.
        virtual int SelectFilter(const C3DView& view) const;

        // ---- the modeless tool windows the point-giving tools hand their points to; by
        // default none is shown.
        // The distance window takes points alternately as first and second point.
        virtual bool DistanceShown() const { return false; }
        virtual void DistancePoint(const CXYZ& /*p*/) {}
        // The cross-section window: whether it takes mouse input, and the two points
        // (rounded) with the second flag.
        virtual bool SectionAcceptsInput() const { return false; }
        virtual void SectionPoints(const CXYZ& /*a*/, const CXYZ& /*b*/, bool /*second*/) {}
        // The tie-point window lists the points of one layer; it takes a name.
        virtual bool MeasureListsLayerPoints() const { return false; }
        virtual void MeasurePointName(const std::string& /*name*/, const CXYZ& /*point*/) {}
        // The elevation-text window takes the point rounded to 4 decimals; by default the
        // point becomes the document's elevation text at once.
        virtual void ElevationPoint(C3DView& view, const CXYZ& p);
        // The stereo view dialog shows the control point of that index.
        virtual bool StereoShown() const { return false; }
        virtual void StereoControlPoint(int /*index*/) {}
        // The polyline window: the point just taken (x, y, z as shown), the vertex count
        // for its Open, Close and Reverse buttons, and its snap button's focus.
        virtual void PolylinePoint(const CXYZ* /*point*/, int /*vertexCount*/) {}

        // Closes every map view of the document (the main frame's command 33772).
        virtual void CloseMapViews(CMensuraDoc* /*doc*/) {}
        // Hides or shows the model-view frames of other documents (all: this one too).
        virtual void HideModelFrames(CMensuraDoc* /*doc*/, bool /*hide*/, bool /*all*/) {}
        // Locks and unlocks the main frame's command bars and panes around printing.
        virtual void EnableFrameControls(bool /*enable*/) {}
        // The model view's angles (degrees); false when the document has no model view.
        virtual bool ModelViewAngles(CMensuraDoc& /*doc*/, std::array<double, 3>& /*angles*/) {
            return false;
        }
    };
    // Not owned; nullptr: the default answers.
    static void SetHost(Host* host);
    static Host& GetHost();
    // A text of the view's string numbers.
    static std::string LoadText(unsigned id);

    C3DView();
    ~C3DView() override;

    CMensuraDoc* GetDocument() const;

    // ---- framework
    void OnInitialUpdate() override;
    void OnRemoveFromDocument(platform::Document& document) override;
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
    // The font slots of the view settings.
    static constexpr int kFontGridText = 0, kFontPointName = 1, kFontCoordinateValue = 2,
                         kFontPrintTitle = 7, kFontPrintScale = 8;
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

    // ---- tools: mouse, picking and selection (map_view_tools.cpp)
    // Commands and strings of the tools.
    static constexpr unsigned kIdZoom = 33052, kIdZoomArea = 32998, kIdPan = 33168;
    static constexpr unsigned kIdsCannotSnap = 10018,  // "Cannot snap."
        kIdsPromptZoom = 15001, kIdsPromptZoomArea = 15002, kIdsPromptSelect = 15004,
                              kIdsPromptSelectArea = 15005, kIdsPromptDivideVertex = 15009,
                              kIdsPromptDivideSide = 15010, kIdsPromptMoveVertex = 15011,
                              kIdsPromptNewPosition = 15012, kIdsCutQuestion = 10363;
    static constexpr unsigned kMenuContext = 269, kCursorZoom = 319, kCursorZoomArea = 320,
                              kCursorPan = 323;
    static constexpr int kToolPointPlot = 7, kToolElevationText = 6, kToolTiePoint = 5,
                         kToolPolyline = 8, kToolDivide = 14, kToolTinCut = 17, kToolDistance = 18;
    static constexpr int kZoomToolZoom = 1, kZoomToolArea = 2;
    // Pick kinds of the document's current pick.
    static constexpr int kPickPoint = 1, kPickPolylineSide = 2, kPickPolylineVertex = 3,
                         kPickTin = 4, kPickTinVertex = 5, kPickTriangle = 6,
                         kPickElevationText = 7;

    // Mouse and keys (client pixels); public so that tests drive them.
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnSetCursor(unsigned hitTest) override;
    // The right button opens the view's own menu, not the framework's.
    void OnContextMenu(platform::Point) override {}

    int ToolMode() const;
    int ZoomTool() const;
    void SetToolMode(int mode);
    void SetZoomTool(int tool);
    int SnapKind() const;
    int SelectFilter() const;

    // Picking, all at logical positions.
    bool SnapToObject(platform::Point p, int kind, int& pickKind, int& index, int& sub,
                      CXYZ& point);
    bool PickSurfacePoint(platform::Point p, CXYZ& point, int& tin, int& triangle);
    bool PickToolPoint(platform::Point p, CXYZ& point);
    void HitTest(platform::Point p, int filter, int& kind, int& index, int& sub);
    void ToggleSelection(int kind, int index, int sub);
    void SelectAt(platform::Point p);
    bool TrackRectangleClick(platform::Point p);
    void SelectInRectangle();
    void AddToolPolylineVertex(platform::Point p);
    void SelectInToolPolygon();
    void SelectInPolygon(CPolyline polygon, int filter);
    void DrawSelectionMarker(platform::Point logical, bool selected);
    void DrawPointMarker(int index);
    void ShowContextMenu(platform::Point client);
    bool ShowToolPrompt();
    void ShowCursorCoordinates(platform::Point p);
    static std::string FormatCursorCoordinates(const CXYZ* point, bool exchangeXY);

    // Zoom tools.
    void ZoomInAt(platform::Point p);
    void ZoomOutAt(platform::Point p);
    void ZoomToRectangle();
    // Keeps the model point (view plane) at the window's centre after the next zoom.
    void SetZoomCenter(const CXYZ& viewPoint);

    // Rubber figures: drawn over the copy of the back buffer at each paint, so taking one
    // away repaints its place from the back buffer and restores the pixels exactly.
    enum class Rubber { None, Rectangle, Line, PolylineBand, MovedVertex };
    void TrackRubberRectangle(platform::Point p);
    void TrackRubberLine(platform::Point p);
    void TrackPolylineRubberBand(platform::Point p);
    void DrawRubberLine();
    void DrawPolylineRubberBand();
    void DrawRubberFigure(platform::DC& dc);
    // Repaints the figure's place from the back buffer (the figure removed or moved).
    void InvalidateRubber();
    Rubber m_rubber = Rubber::None;
    std::vector<platform::Point> m_rubberPath;  // the moved-vertex preview, logical units

    // ---- tools: editing and measuring (map_view_edit.cpp)
    static constexpr unsigned kIdsSamePoints = 10019, kIdsSpecifySide = 10020,
                              kIdsSpecifyVertex = 10021, kIdsSpecifyPolyline = 10022,
                              kIdsAddVertexQuestion = 10023;
    bool FindPolylineVertex(platform::Point p, int mode, int polyline, int& vertex, CXYZ& point);
    bool PickPolylineBySide(platform::Point p);
    void DrawMarkedPoint(platform::DC& dc);
    void DrawMeasureLine(platform::DC& dc);
    bool AddPolylineVertexAt(platform::Point p);
    void RemoveLastPolylineVertex();
    void DividePolylineAt(platform::Point p);
    void DividePolylineAtVertex(platform::Point p);
    void DividePolylineAtSide(platform::Point p);
    void PickVertexForMove(platform::Point p);
    void DropMovedVertex(platform::Point p);
    void TrackMovedVertex(platform::Point p);
    void MarkTrianglesCrossingLine(const CPolyline& line);
    void EndTinCut();
    void PlotGcpPointAt(platform::Point p);
    void PlaceElevationTextAt(platform::Point p);
    void MeasureDistancePointAt(platform::Point p);
    void SectionPointAt(platform::Point p);
    void PickControlPointName(platform::Point p);
    // The nearest control point within 100 units: its index in the view's points, or -1.
    int FindControlPointNear(platform::Point p) const;
    void SelectListPointAt(platform::Point p);
    void SelectSinglePoint(int index);
    void ShowNearestControlPoint(platform::Point p);
    // The nearest view point to p without a radius (first met on a tie); -1 when none.
    int NearestPoint(platform::Point p, bool namedControlOnly) const;

    // ---- commands and messages (map_view_commands.cpp)
    static constexpr unsigned kIdKappaMinus = 32817, kIdKappaPlus = 32818, kIdOmegaMinus = 32819,
                              kIdOmegaPlus = 32820, kIdPhiMinus = 33056, kIdPhiPlus = 33058,
                              kIdResetAngles = 32821, kIdGroundPlan = 32992, kIdFrontView = 32993,
                              kIdRightSideView = 32994, kIdLeftSideView = 32995, kIdAngles = 32996,
                              kIdElevationView = 33115, kIdGridSetup = 33033,
                              kIdMagnification = 33013, kIdDisplayedItems = 32985,
                              kIdSelectAll = 32877, kIdDelete = 32984, kIdCloseMapViews = 33772;
    static constexpr unsigned kMsgEndTool = 0x405, kMsgRemoveRubber = 0x412, kMsgCopyAngles = 0x426,
                              kMsgPointPicked = 0x404, kMsgSnapDialog = 0x411;
    static constexpr unsigned kIdsScaleRange = 10010;  // "Please input the numbers from ..."
    bool PrepareViewChange();
    static void NormalizeAngle(double& angle);
    void RotateBy(int axis, double step);
    void SetViewAngles(double omega, double phi, double kappa, bool fit);
    void OnAngles();
    void OnElevationView();
    void OnGridSetup();
    bool InputScale();
    // One answer of the Scale Setting dialog: 0 taken, else the message it shows.
    unsigned ApplyScaleEntry(double denominator, double factor);
    void OnDisplayedItems();
    void OnSelectAll();
    void OnUpdateSelectAll(platform::CmdUI& ui);
    void DeleteSelection();
    void OnUpdateDelete(platform::CmdUI& ui);
    void CopyGLViewAngles();
    void ClearToolPolyline();
    bool ChoosePrintArea();
    void SetPrintArea(const CPolyline& polygon);
    void SetCloseAfterPrint(int on) { m_bCloseAfterPrint = on; }
    void SetHideModelFrames(int on) { m_bHideModelFrames = on; }
    int GetHideModelFrames() const { return m_bHideModelFrames; }
    void EndPrintRun();
    // Printing from the model view: lays the map out, locks the frame, takes the model
    // view's angles and its area polygon (more than two vertices) as the print area, and
    // closes the map after printing when it was opened only for it.
    void PrepareForModelViewPrint(const CPolyline* area, bool created);
    void OnEndPrintPreview() override;
    void HideModelFrames(int show, int all);
    void DisableFrameControls();
    void EnableFrameControls();
    int m_bCloseAfterPrint = 0;
    int m_bHideModelFrames = 0;

    void BindToolCommands();

    // Tool members.
    platform::Point m_rubberRectFrom, m_rubberRectTo;
    int m_bRectDrag = 0;
    int m_bLineDrag = 0;
    platform::Point m_rubberCursor;
    std::array<CXYZ, 2> m_rubberPoints;
    std::array<CXYZ, 2> m_sectionPoints;
    platform::Point m_panLast;
    // The zoom tool when the program keeps none.
    int m_nOwnZoomTool = 0;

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
