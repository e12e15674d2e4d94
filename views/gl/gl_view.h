// The OpenGL view of a model document: its state with the initial values the other
// drawing and interaction code relies on, creation and destruction, the document's
// rebuild message and the private messages of the modeless windows, the five view modes
// with their projections, the fit to the data, one frame in its fixed order (background,
// corner axis cross, lights, model transform, content, overlays), the GL bitmap-font text,
// the status panes, and the 10 ms timer (first display, inertia, still point size).
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/geometry/mouse_button_state.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "core/tin/tin.h"
#include "core/tin/tin_traverse.h"
#include "orientation/rot/double_rect.h"
#include "orientation/state/single_image.h"
#include "views/geometry/axis_grid.h"
#include "views/geometry/sphere_guide.h"
#include "views/gl/cloud_set.h"
#include "views/gl/gl_base_view.h"
#include "views/gl/interaction.h"
#include "views/gl/model_draw.h"
#include "views/gl/view_math.h"

class CClipAreaDlg;
class CClipSliceDlg;
class CDib;
class CDibEx;
class CImgFeatureList;
class COrthoImage;

class CMensuraDoc;
class CScanComm;
class CTSMeasure;
struct GLUquadric;

// What the device view's clicks use of the laser-scanner control sheet: its four one-shot
// pick flags, the page fields they fill and its scanner link.
struct CScanSheetClicks {
    int pickCorners = 0;      // the next clicks set the scan area's corners
    int turning = 0;          // the next click turns the scanner
    int pickAngles = 0;       // the next click fills the angle boxes
    int measureDistance = 0;  // the next click measures the distance in that direction
    int cornersSet = 0;       // corners set since the picking began (0 or 1)
    // The first and second corner (horizontal, vertical) in degrees.
    std::array<std::array<double, 2>, 2> corners{};
    double angleH = 0.0, angleV = 0.0;  // the page's angle boxes
    double lastTurnedH = 0.0, lastTurnedV = 0.0;
    double distance = 0.0;  // the distance the sheet shows
    CScanComm* scanner = nullptr;
    bool liveView = false;  // the model has a scanner live view
    // Writes the page's controls after a change.
    std::function<void()> pageChanged;
};

// What the device view's clicks use of the imaging-station control sheet.
struct CStationSheetClicks {
    CTSMeasure* measure = nullptr;
    // The station's horizontal reference angle, degrees.
    double horizontalReference = 0.0;
    // The live camera view's refresh timer, stopped while the station turns.
    std::function<void()> stopLiveView, startLiveView;
    // The sheet's feature list is shown: a plot click in the camera view picks a point of
    // the camera image (the document's picked image point) instead of a model point, and the
    // select tools draw a pick of the shown image's features instead of selecting.
    bool featureListShown = false;
    CImgFeatureList* features = nullptr;
    // Called after a click picked an image point or changed the pick.
    std::function<void()> picked;
};

// A photograph placed in the model view: a camera frame at its projection centre or a
// panorama on the sphere guide.
struct CScanImg {
    // Corners (left, bottom), (right, bottom), (right, top), (left, top) of the image, with
    // texture coordinates (0, 0), (1, 0), (1, 1), (0, 1).
    CPolyline outline;
    int loaded = 0;        // 1 when the texture was made
    unsigned texture = 0;  // GL texture name, owned by the view
    CXYZ position;         // the camera's projection centre
    std::string name;      // file title of the image
    CXYZ direction;        // unit viewing direction
    double radius = 0.0;   // panoramas: the principal distance; camera frames 0
    std::string label;     // the image list's label the record was made for
};

class CGLView : public CGLBaseView {
public:
    // Private messages (all answer 0).
    static constexpr unsigned kMsgRebuild = 0x417;      // the document's data changed
    static constexpr unsigned kMsgClipChanged = 0x41b;  // clip box or slice moved
    static constexpr unsigned kMsgClipClosed = 0x41c;
    static constexpr unsigned kMsgSnapRadius = 0x422;
    static constexpr unsigned kTimerId = 1;
    static constexpr int kTimerMs = 10;
    // Commands of the view modes and rotations.
    static constexpr unsigned kIdKappaMinus = 32817, kIdKappaPlus = 32818, kIdOmegaMinus = 32819,
                              kIdOmegaPlus = 32820, kIdPhiMinus = 33056, kIdPhiPlus = 33058,
                              kIdResetAngles = 32821, kIdRotationAxis = 33257,
                              kIdProjectionCycle = 33608, kIdMap2D = 33705, kIdPerspective = 33706,
                              kIdParallel = 33707, kIdDeviceView = 33708, kIdCameraView = 33809,
                              kIdFullDisplay = 32774;
    // The dialogs of the view: typed angles and scale, displayed items, preview limits.
    static constexpr unsigned kIdAngles = 32996, kIdInputScale = 34013, kIdDisplayedItems = 32985,
                              kIdPreviewSettings = 33731;
    // Preview of the ortho-image menu: the model's coarse ortho image of this view's direction.
    static constexpr unsigned kIdPreviewOrtho = 33019;
    // Point-cloud colour modes (in mode order) and the colour button; display steps.
    static constexpr unsigned kIdColorTexture = 33689, kIdColorGray = 33691,
                              kIdColorIntensity = 33693, kIdColorElevation = 33696,
                              kIdColorDistance = 33697, kIdColorLayer = 33698,
                              kIdCycleColorMode = 33359;
    static constexpr unsigned kIdStep1 = 33563, kIdStep2 = 33564, kIdStep4 = 33565,
                              kIdStep8 = 33566, kIdStep16 = 33575, kIdStep32 = 33576,
                              kIdStep64 = 33986;
    static constexpr int kColorModes = 6;
    // The display switches of the view.
    static constexpr unsigned kIdTextureShading = 33255, kIdSmoothShading = 33256,
                              kIdLighting = 33258, kIdHideBackFaces = 33260,
                              kIdHiddenLineRemoval = 33284, kIdTinRendering = 33012,
                              kIdModelScreenButton = 33261;
    // Strings.
    static constexpr unsigned kIdsAnglePane = 15000;  // "ANGLE %.3lf, %.3lf, %.3lf"
    // Menu of the station mode (the device view opens there).
    static constexpr unsigned kStationMenu = 470;
    // Font slots of the GL text.
    static constexpr int kFontSlots = 4;
    static constexpr unsigned kFontListBase = 1000;
    static constexpr unsigned kWideListBase = 2000;

    // What the view asks of the application: its settings, the main frame's tool, its
    // interaction state and its modeless windows, the instrument sheets. The program
    // installs its own, tests a fake; the default bodies are the answers without one (the
    // defaults of the settings, no tool, no window shown).
    class Host {
    public:
        virtual ~Host() = default;
        // Null: the defaults of the settings apply.
        virtual const AppSettings* Settings() const { return nullptr; }
        // The main frame's current model document (null to clear).
        virtual void SetCurrentDocument(CMensuraDoc* /*doc*/) {}
        // Switches the main frame's focus-to-object mode off.
        virtual void EndFocusToObject() {}
        // True while a mouse button is down over any view.
        virtual bool MouseButtonDown() const { return false; }
        // The main frame's current tool (0 without a tool).
        virtual int ToolMode() const { return 0; }
        // Sets the main frame's tool; by default the model host's.
        virtual void SetToolMode(int mode);
        // The main frame's interaction state that the view reads and changes; by default
        // one copy all views share.
        virtual CGLInteraction& Interaction();
        // Whether one of the two volume result windows is visible, and whether it shows the
        // reference plane; without them no volume elements are drawn.
        virtual bool VolumeWindowOpen() const { return false; }
        virtual bool ReferencePlaneShown() const { return false; }
        // ---- the main frame's modeless windows that the point tools' clicks feed; by
        // default none is shown.
        // The distance window takes points alternately as first and second point.
        virtual bool DistanceShown() const { return false; }
        virtual void DistancePoint(const CXYZ& /*p*/) {}
        // The cross-section window: whether it takes points from the mouse, and the two
        // points (rounded) with the second flag; it answers its section type (0 elevation,
        // 1 arbitrary).
        virtual bool SectionAcceptsInput() const { return false; }
        virtual int SectionPoints(const CXYZ& /*a*/, const CXYZ& /*b*/, bool /*second*/) {
            return 0;
        }
        // The elevation-text window shows the point (rounded) and reports its Input to the
        // view; by default the point becomes the document's elevation text at once. The
        // point the window enters then (false without one).
        virtual void ElevationPoint(CGLView& view, const CXYZ& p);
        virtual bool ElevationInput(CXYZ& /*p*/) { return false; }
        // The tie-point measuring window: shown with the points of one layer listed, in
        // name mode, taking the name of a point, focusing its input.
        virtual bool MeasureListsLayerPoints() const { return false; }
        virtual bool MeasureNameMode() const { return false; }
        virtual void MeasurePointName(const std::string& /*name*/) {}
        virtual void MeasureFocusInput() {}
        // The instrument sheets while they are shown (null otherwise), and whether a scan
        // runs.
        virtual CScanSheetClicks* ScannerSheet() { return nullptr; }
        virtual CStationSheetClicks* StationSheet() { return nullptr; }
        virtual bool IsScanning() const { return false; }
        // The first open image document of the model starts its tie-point measurement (the
        // tool 5 the view's clicks then serve); false when the model has none open.
        virtual bool BeginTiePointMeasuring(CMensuraDoc& /*doc*/) { return false; }
        // Stores the three point sizes of point clouds (still, moving, selected) in the
        // application's settings and writes them.
        virtual void StorePointSizes(int /*size*/, int /*previewSize*/, int /*selectedSize*/) {}
    };
    // Not owned; nullptr: the default answers.
    static void SetHost(Host* host);
    static Host& GetHost();

    CGLView();
    ~CGLView() override;

    CMensuraDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnActivateView(bool activate, platform::View* activated,
                        platform::View* deactivated) override;
    void OnTimer(unsigned id) override;

    // ---- camera, projection and view modes
    void SetViewMode(int mode);
    void SetupProjection(int width, int height, int mode);
    void SetClearColor();
    void SetupDeviceView(bool recomputeExtent);
    void DeviceViewLookAt();
    // Where the device view looks out from: the instrument on the model's current station
    // (its occupied point raised by the instrument height), else the model origin.
    CXYZ0 DeviceViewOrigin() const;
    bool IsCameraView() const;
    bool IsModelView() const { return m_viewMode != kDeviceView && !IsCameraView(); }
    bool ComputeDataExtent(CXYZ0& min, CXYZ0& max);
    // The extent of the shown data turned by the view rotation r.
    void ComputeRotatedExtent(const CRot& r, CXYZ& lo, CXYZ& hi) const;
    void FitScaleToExtent();
    // The rotation commands: adds to an angle (0 omega, 1 phi, 2 kappa) or resets them.
    void RotateBy(int axis, double degrees);
    void ResetAngles();
    // Command 33608: 0 -> 1 -> 2 -> 0; from the device or camera view to perspective.
    void CycleProjection();
    // Command 32774: recentre on the data and fit again.
    void OnFullDisplay();
    // Commands 32996, 34013, 32985, 33731: the typed angles and scale, what is shown, and
    // how much is drawn while moving.
    void OnAngles();
    void OnInputScale();
    void OnDisplayedItems();
    void OnPreviewSettings();
    // Command 33019: the document previews its ortho image at the view's angles (a second
    // Preview ends it); the view repaints over what it showed.
    void OnPreviewOrtho();
    // Command 33257: angles back to 0, the other axis turns with a horizontal drag.
    void OnRotationAxis();

    // ---- helpers of the drawing code
    void ContrastColor(COLORREF& c) const;
    void ContrastColorNonBlack(COLORREF& c) const;
    COLORREF BackgroundColor() const;
    bool ProjectToWindow(double& x, double& y, double& z) const;
    bool UnProject(double& x, double& y, double& z) const;
    void WindowToCentred(double& x, double& y) const;
    // The text primitive of the overlays: `align` & 7 is 2 right, 6 centred, else left;
    // `align` >> 3 is 1 baseline, 3 centred, else top.
    void DrawText(const std::string& text, double x, double y, COLORREF color, int slot, int align,
                  bool boxed);
    void BuildFonts(int slot, bool force);
    void DeleteFontLists(int slot);
    void UpdateAnglePane();
    void UpdateScalePane();
    // The pane texts: string 15000 with the three angles, "SCALE %g".
    static std::string FormatAnglePane(const std::array<double, 3>& angles);
    static std::string FormatScalePane(double scale);

    // ---- drawing of the model's data (every routine needs a current context)
    // The layer test with the layer's colour and width; `refuse` refuses every layer while
    // the view is edit-locked.
    bool LayerDrawInfo(const std::string& layer, int station, bool refuse,
                       CLayerDrawInfo& info) const;
    // The single-image camera view locks the model's data against edits.
    bool IsEditLocked() const { return IsCameraView() && m_cameraImage->IsTelephoto(); }
    int ToolMode() const;
    // The document's area-clip state (0 off); the per-item flags are the `shown` fields.
    int AreaClipState() const;
    // The clip volume and area-clip tests of an item with that area-clip flag.
    bool PassesClip(const CXYZ0& p, int areaFlag) const;
    // The overlay position of a model point: false unless it projects into the depth range.
    bool OverlayPosition(const CXYZ0& p, double& x, double& y) const;
    // The current colour from a palette colour (0x00BBGGRR).
    static void GlColor(COLORREF c);
    // A polyline as one overlay line strip through its projecting vertices, back to the
    // first when it is closed.
    void DrawOverlayStrip(const CPolyline& line) const;

    // Points, elevation texts and their labels.
    void DrawPointMarkers();
    void DrawSelectedPointMarkers();
    void DrawPointLabels();
    // The laser scanner's approximate targets (layer "TARGET_INI") in the target view, the
    // position the point-plot tools picked before it is named, and the names of the cross
    // section's two ends.
    void DrawTargetMarkers();
    void DrawPointCrosses(bool targets);
    void DrawTargetLabels();
    void DrawLabelsOf(bool targets);
    void DrawPlotPositionMarker();
    void DrawSectionEndLabels();
    void DrawElevationTextPoints();
    void DrawSelectedElevationTexts();
    void DrawElevationTextLabels();
    // Polylines and the overlays of the polyline and area tools.
    void DrawPolylines();
    void DrawEditPolyline();
    void DrawRubberPolygon();
    void DrawSelectedVertices(bool wholePolylines);
    void DrawSelectedPolylines();
    void DrawSectionPolylines();
    void DrawDistanceLine();
    void DrawProjectedArea();
    bool BuildOverlayTin();
    // TINs: the preview step of a frame, its point preview, the budgeted interleaved
    // drawing the timer continues, and the selections.
    void ComputeTinPreviewStep();
    void DrawTinPreview(int step);
    void DrawTins(bool restart);
    void DrawSelectedTriangles();
    void DrawSelectedTinVertices();
    // The display data derived from the document, rebuilt when `m_bRebuild` is set.
    void RebuildDisplayData(bool refreshSmoothing);
    // The TIN textures and the camera frames brought up to date with the document.
    void UpdateImageDisplays();
    // The volume cells or prisms of the volume result while a volume window is open, before
    // and after the TINs (the compared TIN drawn translucently between them).
    bool IsVolumeShown() const;
    void DrawVolumeCellsBefore();
    void DrawVolumeCellsAfter(bool restart);
    void DrawVolumeElements(size_t from, size_t to, float alpha);

    // Reference graphics (gl_view_guides.cpp): the grid box (a plane grid in the 2D map),
    // the clip outline, the screen grid of a TIN made on the screen plane, the colour bar.
    void UpdateGuides(bool force);
    void DrawGridLines(bool firstPlaneOnly);
    void DrawGridLabels();
    // The device view's sphere guide around the station: sized to enclose the data seen
    // from there and built with the automatic or the set step; its lines and labels.
    void SetupSphereGuide();
    void DrawSphereGuideLines();
    void DrawSphereGuideLabels();
    // The scan area the instrument pages show, laid onto the sphere guide, and its outline.
    void SetSphereOutline(const CPolyline& outline);
    void DrawSphereOutline();
    CPolyline m_sphereOutline;
    // The dynamic-interpolation snap of the plot and polyline tools: the local surface
    // found round the click with the snapped point, or the search sphere without one.
    void DrawSnapFeedback();
    void DrawClipOutline();
    // The plane a TIN would be built on, shown while the TIN dialog is open: a translucent
    // rectangle over the data's extent, level at its lowest point (mode 1) or facing the
    // viewer through its centre (mode 2).
    void DrawReferencePlanePreview();
    // 0 none, 1 the X-Y plane, 2 the screen plane; the view repaints.
    void SetReferencePlanePreview(int mode);
    int GetReferencePlanePreview() const { return m_nPlanePreview; }
    // The window-pixel bounds (y down, depth in z) of the clipped data, or of the grid
    // without clipping; false when nothing projects.
    bool GetClipScreenRect(CXYZ0& max, CXYZ0& min) const;
    void DrawScreenGrid();
    void DrawColorLegend();

    // Camera frames (gl_view_images.cpp): one record per tile of the image list, in its
    // order; a frame that cannot be built is kept, not loaded.
    void UpdateCameraFrames();
    bool BuildCameraFrame(const std::string& path, unsigned texture, int i, CScanImg& record);
    bool BuildCameraFrameGeometry(const std::string& path, CScanImg& record);
    void DrawCameraFrames();
    void DrawSelectedCameraFrames();
    void ReleaseCameraFrames();
    // The folder of the current orientation snapshot, with its '/'.
    std::string OrientationFolder();
    std::vector<CScanImg> m_scanImages;
    // Panoramas: the images of the current station on the sphere guide, drawn from a station
    // within a metre of the view origin.
    bool LoadTextureImage(const std::string& path, int maxWidth, int maxHeight, CDibEx& dib);
    bool BuildPanorama(int i);
    void UpdatePanoramas();
    void DrawPanoramas();
    // The selected images among them, outlined while the imaging station's sheet shows its
    // feature list.
    void DrawSelectedPanoramaOutlines();
    void ReleasePanoramas();
    double MetresPerUnit() const;
    std::vector<CScanImg> m_panoImages;
    bool m_bExtentWithoutFrames = false;

    // The image behind the model (gl_view_background.cpp): the ortho image in the 2D map
    // while the map looks along its angles, placed where its frame projects; a reduced
    // whole-image texture and, zoomed in, a texture of the part on screen.
    const COrthoImage* ShownOrthoImage() const;
    bool IsOrthoBackground() const;
    bool BuildOrthoImageFrame();
    bool PlaceOrthoImage();
    bool UpdateBackgroundTextures();
    void DrawBackgroundImage();
    void ReleaseCameraTextures();
    void DrawOrthoBackground();
    CPolyline m_orthoFrame;  // the ortho image's corners in the model, texture coordinates
    GLuint m_imageTexture = 0, m_detailTexture = 0;
    int m_bImageTexture = 0, m_bDetailTexture = 0, m_bImageDetail = 0, m_bReloadImage = 0;
    CDRect m_detailRect;
    double m_detailScale = 0.0;

    // Point clouds: the full frame at the automatic step, the timer's batches and passes,
    // the colour of a point in the colour mode and the commands of mode and step.
    void DrawPointClouds();
    void DrawCloudBatch(bool first);
    // A timer step draws its batch of cloud points in slices, each sized by the rate the
    // slices before it were drawn at, and stops once the step has used its time: a click
    // waits for one step at most, and the batch goes on at the next tick. The clock
    // (seconds, any origin) is the steady clock unless a test sets its own (an empty
    // function restores it).
    static constexpr double kCloudStepSeconds = 0.025;
    static constexpr std::uint64_t kFirstCloudSlice = 5000;  // while no rate is known
    static constexpr std::uint64_t kLeastCloudSlice = 500;
    static void SetStepClock(std::function<double()> clock);
    static double StepClock();
    // The points of the current pass drawn so far, and the drawing rate last measured.
    std::uint64_t CloudPassPoints() const { return m_cloudBatchNext; }
    double CloudPointsPerSecond() const { return m_cloudPointsPerSecond; }
    // The timer's pending work belongs to the frame that started it. It is dropped when a
    // repaint is pending (what is displayed changed: items, clouds, view or model), when the
    // view was given other clouds, or when the model shows other clouds than the view read;
    // the next frame starts it again from what is displayed then (true: dropped).
    bool DropStalePendingWork();
    void DrawSelectedCloudPoints(bool first);
    void RefineStep();
    void GetPointColor(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    void ColorByTexture(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    void GrayByIntensity(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    void ColorByIntensity(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    void ColorByElevation(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    void ColorByDistance(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    void ColorByLayer(const PTCLD_POINT& p, int& r, int& g, int& b) const;
    // The ranges of the elevation and distance modes from the view extent; false when the
    // mode needs none.
    bool UpdateColorRange();
    void SetElevationRange(double range, double minimum);
    void SetDistanceRange(const CXYZ0& min, const CXYZ0& max);
    void OnPointCloudColor(unsigned id);
    void OnCycleColorMode(bool backwards);
    void OnPointCloudResolution(unsigned id);
    // The step of a display-step command (0 for another id).
    static int StepOfCommand(unsigned id);

    // Textures: the one routine that makes a texture of an image or part of it, and the
    // upkeep of the TINs' textures.
    platform::Size GetTextureSizeLimit() const;
    int MakeTexture(const CDib& image, GLuint name, bool linear, int x0, int y0, double scale,
                    int width, int height);
    void UpdateTinTextures();
    void ClearTinTextureRequests();
    void ReleaseTinTextures();
    // The texture state of a TIN of the document (null for a TIN the view does not know).
    struct TinTexture {
        int name = -1;    // GL texture name shown on the TIN; -1 for none
        int loaded = 0;   // 1 when the texture holds the TIN's image
        int request = 1;  // 1 asks for a (re)load
    };
    TinTexture* GetTinTexture(const CTin* tin);
    // Asks for the texture of that TIN to be made again (the document made or changed its
    // texture image).
    void RequestTinTexture(const CTin* tin);

    // The triangles of a TIN as the view draws them, in one GL buffer object kept between
    // frames: texture coordinates, normal and origin-relative vertex per corner, the
    // triangles of each pass of the interleaved walk together. It is made again when the
    // display data are rebuilt, the TIN asks for it, or what its content depends on changed.
    struct TinBuffer {
        unsigned name = 0;  // GL buffer object; 0 before it was made
        bool stale = true;
        int period = 0, smooth = -1, normals = -1, areaClip = -1;
        int triangles = -1, points = -1;
        CXYZ base;                    // the origin the vertices were taken from
        std::vector<int> phaseStart;  // first buffered triangle of each pass, then the count
        std::vector<int> order;       // the TIN's triangle index of each buffered triangle
    };
    // The buffer of a shown TIN made for the walk's period (0: any period it has), made or
    // brought up to date first; null when none could be made. Needs a current context.
    const TinBuffer* UpdateTinBuffer(CTin& tin, int period);
    // Buffer objects of TINs the document no longer holds go; all of them with `all`.
    void ReleaseTinBuffers(bool all);
    int TinBufferBuilds() const { return m_tinBufferBuilds; }

    // The point clouds the view shows (not owned); null shows the model's own clouds, read
    // from its cloud list at the first display.
    void SetCloudSet(CGLCloudSet* set) { m_pCloudSet = set; }
    CGLCloudSet* GetCloudSet() const { return m_pCloudSet; }

    // ---- printing and screenshots (gl_view_print.cpp)
    static constexpr unsigned kIdSaveScreenshot = 33861, kIdPrintChoice = 33164,
                              kIdPrintPreviewChoice = 57609, kIdImagePrint = 57607;
    static constexpr unsigned kIdsSwitchTo2DMap = 10414, kIdsJpegFilter = 17357,
                              kIdsBmpFilter = 17358;
    // The scene drawn once more with every point and triangle into the back buffer (not
    // shown) and read back as a 24-bit image of the viewport's size.
    bool RenderToImage(CDib& image);
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    void OnPrint(platform::DC& dc, platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    // Where the captured image goes on a page of that size, above a title line.
    struct PrintPlacement {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static PrintPlacement PlacePrintImage(int pageWidth, int pageHeight, int titleHeight,
                                          bool withTitle, int imageWidth, int imageHeight);
    // Commands 33164 and 57609: the print set-up dialog, then the print.
    void OnFilePrintChoice();
    void OnFilePrintPreviewChoice();
    // The print dialog, then printing or its preview to the target chosen there.
    void RunPrintChoice(bool preview);
    // The screen through the framework's printing, or the 2D map through the map views.
    void PrintToTarget(bool preview);
    // Command 33861: the picture saved in the model's "Screenshot" folder.
    void OnSaveScreenshot();
    // The first "screen%03d.bmp" of `folder` (with its '/') that does not exist.
    static std::string ProposeScreenshotName(const std::string& folder);
    // JPEG (quality 100) for a ".jpg" name in any case, BMP for every other.
    static bool WriteScreenshot(const CDib& image, const std::string& path);
    std::unique_ptr<CDib> m_printImage;
    int m_savedMaxMoving = 0, m_savedMaxTriangles = 0;
    // What the print commands print: 0 the screen, 1 the 2D map (the last choice).
    int m_printTarget = 0;
    // The map view's print area, taken before one print command (in the map view's frame
    // of its viewing angles, ground units); it goes back to the map view when that command
    // prints the 2D map, so that the map keeps it. Empty outside a print command.
    CPolyline m_printArea;
    void SetPrintArea(const CPolyline& area);
    static constexpr unsigned kIdsMapBusyPrinting = 10416;

    // ---- navigation by mouse, wheel and keys (gl_view_navigation.cpp)
    static constexpr unsigned kIdTopView = 33586, kIdFrontView = 33443, kIdRightView = 33444,
                              kIdLeftView = 33445, kIdBackView = 33591, kIdBottomView = 33592,
                              kIdPan = 33168, kIdFocusToObject = 33585, kIdZoomTool = 33052;
    static constexpr unsigned kCursorFocus = 479, kCursorZoom = 319, kCursorPan = 323,
                              kCursorMiddle = 480, kCursorDrag = 481, kCursorClipArea = 478,
                              kCursorCutLine = 482;
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonUp(unsigned flags, platform::Point point) override;
    void OnMButtonDown(unsigned flags, platform::Point point) override;
    void OnMButtonUp(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    bool OnMouseWheel(unsigned flags, int delta, platform::Point point) override;
    void OnMouseLeave() override;
    bool OnSetCursor(unsigned hitTest) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnKillFocus() override;
    bool IsAreaToolActive() const;
    void ClampZoom(double& zoom) const;
    void ZoomInStep();
    void ZoomOutStep();
    bool FocusToObjectAt(platform::Point point);
    bool CanChangeView();
    void GetViewAngles(std::vector<double>& angles) const;
    void SetStandardView(double x, double y, double z);
    // The cursor resource the view shows now (0: the framework's default).
    unsigned CursorResource() const;
    CGLInteraction& UI() const;
    // The zoom tools of the View menu: Zoom (1) and Zoom Area (2) toggle with 0.
    static constexpr unsigned kIdZoomArea = 32998;
    void ToggleZoomTool(int tool);

    // ---- editing tools that change the document's polylines (gl_view_edit.cpp)
    // Tool 8: the snapped point under the click becomes the next vertex of the polyline
    // being drawn; false when none was added.
    bool AddPolylineVertexAt(platform::Point point);
    // Backspace in tool 8: the last vertex goes again.
    void RemoveLastPolylineVertex();
    // Tool 14: the polyline picked before is divided at the side or vertex under the click
    // (the document's divide kind), then the tool ends.
    static constexpr int kDivideTool = 14, kMoveVertexTool = 15, kTriangleDeleteTool = 16,
                         kTinCutTool = 17;
    static constexpr unsigned kIdsSpecifySide = 10020, kIdsSpecifyVertex = 10021,
                              kIdsSpecifyPolyline = 10022, kIdsCutQuestion = 10363;
    void DividePolylineAt(platform::Point point);
    // Tool 15: a click picks a vertex of a selected polyline (or picks the polyline), the
    // mouse drags the copy in `m_editPolyline`, the next click puts it into the document.
    void PickVertexForMove(platform::Point point);
    bool PickPolylineForEdit(platform::Point point);
    void SetEditVertex(platform::Point point);
    void DropMovedVertex(platform::Point point);
    // Tool 17: clicks draw the cut line in `m_rubberPolygon`; the right button marks the
    // triangles it crosses and, once confirmed, deletes them.
    void MarkTrianglesCrossingLine(const CPolyline& line);
    void EndTinCut();

    // ---- the point tools (gl_view_tools.cpp): each click gives its snapped point to the
    // tool's window or to the document.
    static constexpr int kTiePointTool = 5, kElevationTextTool = 6, kPlotTool = 7,
                         kDistanceTool = 18, kSectionTool = 19;
    static constexpr unsigned kMsgElevationInput = 0x403;
    // Command 33106 "Measure Tie Point": ends tool 5, or starts it in an open image.
    static constexpr unsigned kIdMeasureTiePoint = 33106, kIdsOpenImages = 10401;
    void OnMeasureTiePoint();
    void BindToolCommands();
    // The left click of a tool after the navigation tools had their say (the dispatch over
    // the tool modes); false when no tool took it.
    bool DispatchToolClick(unsigned flags, platform::Point point);
    void MeasurePointAt(platform::Point point);
    void PlaceElevationTextAt(platform::Point point);
    void PlotGcpPointAt(platform::Point point);
    void MeasureDistancePointAt(platform::Point point);
    void SectionPointAt(platform::Point point);
    void SelectListPointAt(platform::Point point);
    // The two-point rule of the distance and section tools: the first click sets both
    // points, the second the end; true when this point was the second.
    bool TakeMeasurePoint(const CXYZ& p);
    // The device view's click with no tool: the shown instrument sheet's picks and turns.
    void InstrumentClickAt(unsigned flags, platform::Point point);
    // The direction of a window point from the eye: horizontal angle from +Y toward +X and
    // elevation, degrees in [0, 360), seen from `from` (model coordinates); false when the
    // point cannot be unprojected.
    bool ClickDirection(platform::Point point, const CXYZ0& from, double& h, double& e) const;
    // The area drawn on the screen (`m_rubberPolygon`) laid onto the ortho image's plane, in
    // its frame; false without an ortho image or with fewer than 4 points. The same onto the
    // plane of the view's own angles over the data's extent (more than 3 points).
    bool MapAreaToOrthoPlane(CPolyline& out);
    bool MapAreaToViewPlane(CPolyline& out);
    // Clear Inside (33081) and Clear Outside (33082) of the ortho image.
    static constexpr unsigned kIdClearOrthoInside = 33081, kIdClearOrthoOutside = 33082;
    void OnClearOrthoArea(bool inside);

    // ---- picking and snapping (gl_view_picking.cpp)
    static constexpr unsigned kIdsCannotSnap = 10018;  // "Cannot snap."
    void PickObject(int x, int y, int kind, int& type, int& object, int& part, int& further1,
                    int& further2, bool selectedPolylinesOnly = false);
    void SetPickProjection(int x, int y, int box);
    double ProcessHits(int hits, const unsigned* buffer, int kind, int& type, int& object,
                       int& part);
    int SnapToObject(platform::Point point, int snapKind, int& type, int& object, int& part,
                     int& further1, int& further2, CXYZ& out);
    int PickToolPoint(platform::Point point);
    int FindNearestLayerPoint(platform::Point point, const std::string& layer);
    // Projection of an origin-relative point with y upward.
    bool ProjectToWindowUp(double& x, double& y, double& z) const;
    // The window box of a cloud block; false when it does not project.
    bool BlockWindowBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const;
    // The projector of model points (origin taken off) for the cloud searches.
    CloudProjector ModelProjector() const;
    CXYZ m_snapCloudPoint;
    int m_localTinState = 0;
    int m_localTinTriangle = -1;
    CTin m_workTin;
    // The document's current point: what the last tool click snapped to.
    CXYZ m_currentPoint;
    int m_currentPointValid = 0;
    float m_currentIntensity = 0.0f;
    // The last pick of a click selection: type, object, part, further indices.
    std::array<int, 5> m_lastPick{0, -1, -1, -1, -1};

    // ---- selection and clipping (gl_view_selection.cpp)
    static constexpr unsigned kIdClipOnOff = 33616, kIdClipSquare = 33379, kIdClipPolygon = 33381,
                              kIdClipAreaClear = 33382, kIdClip3DArea = 33385, kIdClipSlice = 33632;
    bool IsInsideClip(double x, double y, double z) const;
    void UpdateClipPlanes();
    void SetClipExtent(const CXYZ0& min, const CXYZ0& max);
    void SelectAt(platform::Point point);
    void SelectByArea(CPolyline polygon, int filter);
    void ClipByArea(CPolyline polygon);
    void ToggleSelection(int type, int object, int part, int further1, int further2);
    void ClearEditSelection();
    // The inside test of a model point against a window polygon (y down).
    bool IsInsideWindowPolygon(const CPolyline& polygon, const CXYZ0& p) const;
    void OnClipArea(int state);
    void OnClipOnOff();
    void OnClipAreaClear();
    // Clip 3D Area (mode 1) and Clip Slice (mode 2): on, or off when on already.
    void OnClipVolume(int mode);

    // ---- state (names and initial values shared by all drawing and interaction code)
    std::array<double, 3> m_viewAngles{0.0, 0.0, 0.0};
    std::array<double, 16> m_modelView{};
    std::array<double, 16> m_projection{};
    std::array<int, 4> m_viewport{0, 0, 1, 1};
    double m_modelScale = 1.0;
    CXYZ m_extentMin, m_extentMax;
    CXYZ m_origin;
    CXYZ m_eyeOffset;
    CAxisGrid m_axisGrid;
    CSphereGuide m_sphereGuide;
    CDRect m_imageRect;
    double m_imageZoom = 1.0;
    CDRect m_viewRect;
    int m_bFitImage = 0;
    CXYZ m_savedOrigin;
    int m_bTextureShading = 0;
    int m_bSmoothShading = 1;
    int m_bHideBackFaces = 0;
    int m_nRotationAxis = 1;
    int m_bHiddenLineRemoval = 0;
    int m_bFitPending = 1;
    double m_nearPlane = 1.0;
    double m_farPlane = 5000.0;
    int m_bInRender = 0;
    int m_bInertia = 0;
    float m_inertiaDx = 0.0f, m_inertiaDy = 0.0f;
    int m_bMeasureStarted = 0;
    int m_bAutoGridStep = 1;
    double m_gridStep = 0.0;
    int m_gridDivisions = 1;
    double m_sphereStep = 10.0;
    int m_sphereLabelEvery = 1;
    double m_sphereRadius = 10.0;
    int m_bToolClick = 0;
    int m_stillState = 0;
    CTinIterator m_tinIterator;
    int m_tinPreviewStep = 1;  // the preview step the iterator was last reset for
    int m_bTinRestart = 1, m_bTinPending = 0;
    int m_bRebuild = 1;
    int m_bRebuildExtent = 1;
    int m_displayState = 0;
    int m_nLightMode = 0;
    int m_nSectionMarker = 0;
    int m_nPlanePreview = 0;
    CPolyline m_rubberPolygon;
    CXYZ m_measureStart, m_measureEnd;
    int m_colorMode = 0;
    using ColorFunc = void (CGLView::*)(const PTCLD_POINT&, int&, int&, int&) const;
    std::array<ColorFunc, kColorModes> m_colorFuncs{};
    std::vector<COLORREF> m_cloudColors;
    double m_colorRange = 1.0;
    double m_distanceMin = 0.0;
    double m_elevationMin = 0.0;
    CXYZ m_distanceCentre;
    std::vector<GLuint> m_tinTextures;
    CXYZ m_clipExtentMin, m_clipExtentMax;
    double m_zoom = 1.0;
    double m_fitScale = 1.0;
    double m_rebuildScale = 1.0;
    int m_viewMode = kPerspective;
    int m_prevViewMode = kPerspective;
    GLUquadric* m_quadric = nullptr;
    int m_bFirstBatch = 1;
    int m_bRefining = 0;
    int m_bSelectionPending = 1;
    int m_bBusy = 0;
    int m_displayStep = 1;
    int m_autoStep = 1;
    int m_paintStep = 1;
    int m_maxMovingPoints = 200000;
    int m_maxMovingTriangles = 200000;
    std::array<LogFont, kFontSlots> m_fonts{};
    std::array<std::vector<char32_t>, kFontSlots> m_wideGlyphs;
    std::array<std::array<double, 4>, 6> m_clipPlanes{};
    int m_editPolylineIndex = -1;
    int m_editVertexIndex = -1;
    CPolyline m_editPolyline;
    int m_bOverlayTin = 0;
    CTin m_overlayTin;
    int m_bTinsDone = 0;
    MouseButtonState m_mouse;

protected:
    // The overlay routines' state for a scope: matrix, lighting, line, point and colour
    // state saved, depth test and lighting off; the depth test back on at the end.
    struct OverlayState {
        OverlayState() {
            glPushMatrix();
            glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_LIGHTING);
            glLineWidth(1.0f);
            glPointSize(1.0f);
        }
        ~OverlayState() {
            glLineWidth(1.0f);
            glPointSize(1.0f);
            glPopAttrib();
            glPopMatrix();
            glEnable(GL_DEPTH_TEST);
        }
        OverlayState(const OverlayState&) = delete;
        OverlayState& operator=(const OverlayState&) = delete;
    };

    void InitGL() override;
    void ResizeGL(int cx, int cy) override;
    void RenderScene(platform::DC* dc) override;
    void OnGLDestroy() override;

    // Timer 1 (a test drives the ticks itself instead).
    virtual void StartTimer();
    virtual void StopTimer();

    // The parts of a frame.
    void DrawLoading();
    void DrawCornerAxes();
    void ApplyModelTransform();
    void SetupLights();
    void SetMaterial();
    void DrawAxes(bool withCones);
    void EnableClipPlanes(bool on);
    void DrawOverlays(bool fromTimer);
    void DrawIncrement();
    // The timer's steps add to the frame in the front buffer. Where a swap leaves the front
    // buffer stale (Mesa's software rasteriser keeps a copy of it) but the back buffer still
    // holds the frame, the frame is copied over first. Every pixel tells the cases: frames
    // that differ only in thin lines (the station view's guide) agree on any few samples.
    std::vector<std::uint32_t> ReadBuffer(unsigned buffer) const;
    void CopyFrameToFront();
    bool CloudsShown() const;

private:
    void ApplyProjection(const GLProjection& p);
    void ReadBackMatrices();
    // The LOGFONT of slot `slot` in the current mode, from the settings.
    LogFont SlotFont(int slot) const;
    // The display list of a character in a slot; builds a double-byte list on first use.
    unsigned GlyphList(int slot, char32_t c);
    void Repaint() { Invalidate(true); }
    void BindCommands();
    void BindInteractionCommands();
    void BindPrintCommands();
    void BindDisplayCommands();
    void BindViewDialogCommands();
    void BindOrthoAreaCommands();
    // The mapping of both: the rectangle (x0..x1, y0..y1) of the frame of `angles`, at the
    // depth half the data's diagonal below the view origin, under the drawn area.
    bool MapAreaToPlane(const std::array<double, 3>& angles, double x0, double x1, double y0,
                        double y1, CPolyline& out);
    // The buttons of the polyline measuring window, which sends them to this view.
    void BindPolylineWindowMessages();
    void SetToolMode(int mode);
    // The drag step of a move; zoom, pan or rotation by the buttons held.
    void DragNavigate(unsigned flags, platform::Point point);
    // The rubber rectangle and polygon of the area tools.
    void RubberPress(platform::Point point);
    void RubberRelease(platform::Point point);
    void RubberFinishPolygon();
    int AreaTool() const;  // 2 square select, 3 polygon select, 11 square clip, 12 polygon clip
    void ApplyRubberArea(bool polygon);
    bool SnapCloud(platform::Point point, int snapKind, int& type, int& object, int& part,
                   int& further1, int& further2, CXYZ& out);
    bool DynamicInterpolation(platform::Point point, double radius2, CXYZ& out);
    // The windows of the clip box and the clip slice, made on first use.
    void ShowClipWindow(int mode, bool show);
    void TakeClipWindowVolume();
    std::unique_ptr<CClipAreaDlg> m_clipAreaDlg;
    std::unique_ptr<CClipSliceDlg> m_clipSliceDlg;

    // Lighting, shade model and polygon mode of the TIN drawing; false without a document.
    // The point preview omits the camera-view test.
    bool SetupTinShading(bool preview);
    // Binds the TIN's texture when it is shown textured; false (texturing off) otherwise.
    bool BindTinTexture(const CTin& tin, bool preview);
    // Draws and empties the batch of texture coordinates, normals and vertices.
    void FlushTinBatch(GLenum mode);
    // One walk of the budgeted interleaved passes over the TINs, only those on the layer
    // `onlyLayer` when it is set, without those on `skipLayer`; false when a continued walk
    // found its TINs gone.
    bool WalkTins(bool restart, int onlyLayer, int skipLayer, float alpha);
    // The layer index of the compared TIN of an open volume window, -1 otherwise.
    int ComparedTinLayer() const;
    bool IsOnLayer(const CTin& tin, int layerIndex) const;
    // The diffuse colour of a TIN's layer on front faces, with alpha `a`.
    void SetTinMaterial(COLORREF color, float a, bool textured);
    // Normals stale against the counts are computed again.
    static void EnsureNormals(CTin& tin);
    bool IsTinShown(const CTin& tin) const;

    // The colours the cloud points were last given, and what they depend on.
    struct CloudColorKey {
        const CGLCloudSet* set = nullptr;
        std::uint64_t points = 0;
        int mode = -1;
        double range = 0.0, elevationMin = 0.0, distanceMin = 0.0;
        CXYZ0 centre;
        std::vector<COLORREF> cloudColors;
        COLORREF background = 0;
        bool operator==(const CloudColorKey& o) const;
    };
    void UpdateCloudColors();

    CGLCloudSet* m_pCloudSet = nullptr;
    std::unique_ptr<CGLPointArray> m_modelClouds;
    bool m_bModelCloudsRead = false;
    // What the model's clouds were read at: each cloud's alignment, point count and whether
    // it is shown. A change (a transformation, an undo, a cloud shown or hidden) makes the
    // view read them again at its next rebuild.
    std::vector<double> m_modelCloudsKey;
    static std::vector<double> CloudSetKey(CPtCldSet& set);
    // Which of the model's clouds were shown when the view read them (none: read from the
    // cloud list). Unlike a point count, a cloud hidden, shown or removed makes the view read
    // them again at its next frame, rebuild or not: nothing hidden is drawn.
    std::vector<int> m_modelCloudsShown;
    static std::vector<int> CloudShownKey(CPtCldSet& set);
    // The clouds the last frame drew, which its timer steps go on drawing.
    const CGLCloudSet* m_frameCloudSet = nullptr;
    double m_stepStart = 0.0;             // the clock at the start of the timer step
    double m_cloudPointsPerSecond = 0.0;  // 0 until a slice has been timed
    CloudColorKey m_cloudColorKey;
    int m_walkCloud = 0;  // the cloud of the point being coloured
    std::uint64_t m_cloudBatchNext = 0, m_selectedBatchNext = 0;
    std::vector<std::pair<const CTin*, TinTexture>> m_tinTextureState;
    std::vector<std::uint32_t> m_frame;
    bool m_bCheckFront = false;
    std::vector<float> m_tinBatch;  // texture coordinates, normal and vertex of the point preview
    // Draws `count` buffered triangles from `from`.
    void DrawTinBuffer(const TinBuffer& buffer, int from, int count);
    std::vector<std::pair<const CTin*, TinBuffer>> m_tinBuffers;
    int m_tinBufferBuilds = 0;
    std::array<int, kFontSlots> m_fontListsBuilt{};
    bool m_timerRunning = false;

    // ---- the camera view
public:
    void OnCameraView();
    void SetCameraImage();
    void FitCameraImage();
    void ZoomCameraImage(double factor, bool reset);
    void RotateToCameraImage();
    void ImageToWindow(CXYZ0& p) const;
    const CSingleImage* CameraImage() const { return m_cameraImage.get(); }
    // The camera view with the imaging station's feature list shown: its select tools (1 to
    // 3) collect a pick in `m_rubberPolygon` for the sheet to apply.
    bool IsFeaturePicking() const;
    // That pick in the shown image's pixels, the image's name and the image pixels of one
    // window pixel; false outside the camera view.
    bool GetFeaturePick(CPolyline& pick, std::string& image, double& perWindowPixel) const;
    // The feature list's points of the shown image over the photograph, by their state.
    void DrawFeatureScanOverlay();

private:
    void BindCameraCommands();
    // The camera view's frustum for the window; false (nothing done) outside it.
    bool ApplyCameraProjection(int width, int height);
    // A newly opened photograph fitted into the window before the frame is drawn.
    void PrepareCameraFrame();
    // The photograph behind the model.
    void DrawCameraPhoto();
    void ReleaseCameraPhoto();
    std::unique_ptr<CSingleImage> m_cameraImage;
    std::unique_ptr<CSingleImageDocument> m_cameraDocument;
    unsigned m_cameraTexture = 0;
    int m_cameraTextureIndex = -1;
};
