// What a model document asks of the main frame and of the windows that work on its
// images: the frame's tool mode and tool windows, the current-layer combo, the extra view
// templates and the image documents. The project part of the host derives from it.
#pragma once

#include <functional>
#include <memory>

#include "model/doc/mensura_doc.h"
#include "views/gdi3d/map_view.h"
#include "views/gl/gl_view.h"

class CMensuraApp;

// What the model views ask of the program: the application's settings and interaction
// state, the main frame's tool and focus mode, its volume result windows and its distance,
// cross-section, elevation-text and tie-point windows as the point tools reach them.
class ModelViewHost : public CGLView::Host {
public:
    explicit ModelViewHost(CMensuraApp& app) : app_(app) {}

    const AppSettings* Settings() const override;
    void SetCurrentDocument(CMensuraDoc* doc) override;
    void EndFocusToObject() override;
    bool MouseButtonDown() const override;
    int ToolMode() const override;
    // Without a main frame the tool stays as it is.
    void SetToolMode(int mode) override;
    CGLInteraction& Interaction() override;
    bool VolumeWindowOpen() const override;
    bool ReferencePlaneShown() const override;
    bool DistanceShown() const override;
    void DistancePoint(const CXYZ& p) override;
    bool SectionAcceptsInput() const override;
    int SectionPoints(const CXYZ& a, const CXYZ& b, bool second) override;
    void ElevationPoint(CGLView& view, const CXYZ& p) override;
    bool ElevationInput(CXYZ& p) override;
    bool MeasureListsLayerPoints() const override;
    bool MeasureNameMode() const override;
    void MeasurePointName(const std::string& name) override;
    void MeasureFocusInput() override;
    // The laser scanner's sheet while it is shown: its one-shot requests for the device
    // view's next click, whose results go back into its pages.
    CScanSheetClicks* ScannerSheet() override;
    // The imaging station's sheet while its feature list is shown: the camera view draws
    // and picks its features, and its clicks bring the feature page up to date.
    CStationSheetClicks* StationSheet() override;
    // The device view's Ctrl-click leaves the station alone while a scan runs.
    bool IsScanning() const override;
    bool BeginTiePointMeasuring(CMensuraDoc& doc) override;
    void StorePointSizes(int size, int previewSize, int selectedSize) override;

private:
    CMensuraApp& app_;
};

// What the map views ask of the program: the application's settings, the main frame's tool,
// zoom tool and snap kind, the document's ortho image, the model view's angles and the close
// of the map views a print run opened. The rest keeps the views' own answers.
class MapViewHost : public C3DView::Host {
public:
    explicit MapViewHost(CMensuraApp& app) : app_(app) {}

    const AppSettings* Settings() const override;
    int ToolMode() const override;
    int ZoomTool(const C3DView& view) const override;
    void SetZoomTool(int tool) override;
    void SetCurrentDocument(CMensuraDoc* doc) override;
    const CMapImage* OrthoImage(CMensuraDoc& doc) override;
    int SnapKind() const override;
    void CloseMapViews(CMensuraDoc* doc) override;
    bool ModelViewAngles(CMensuraDoc& doc, std::array<double, 3>& angles) override;

private:
    CMensuraApp& app_;
    // The ortho image last asked for, placed by its pixel grid.
    CMapImage ortho_;
};

class ModelWindowHost : public CModelHost {
public:
    using ViewKind = CModelHost::ViewKind;
    // The extra view templates of windows whose subsystems register them as they are
    // built (map, section, movie, stereo), with the test that tells their views.
    static void RegisterViewTemplate(ViewKind kind, std::function<platform::DocTemplate*()> get,
                                     std::function<bool(const platform::View&)> isView);
    // The point list and the point measurement window as tool windows of the frame.
    static void RegisterToolWindows();
    // The snap settings window, which sets the frame's snap kind.
    static void RegisterSnapWindow();

    void AddInstrumentMenu(int which) override;
    void RemoveInstrumentMenus() override;
    bool RephotographImage(CMensuraDoc& doc, int index, bool tele) override;
    int GetCurrentMode() const override;
    int GetToolMode() const override;
    void SetToolMode(int mode) override;
    int GetActivationFlag() const override;
    bool IsScanning() const override;
    bool HideToolWindows() override;
    CPointListDlg* GetPointListDlg() override;
    CPlotGcpDlg* GetPlotGcpDlg() override;
    CStereoViewDlg* GetControlPointImageDlg() override;
    void SetReferencePlanePreview(CMensuraDoc& doc, int mode) override;
    bool ShowSnapWindow() override;
    bool ShowTriangleSelection(CMensuraDoc& doc) override;
    QWidget* GetLayerCombo() override;
    QWidget* GetDialogParent() override;
    platform::DocTemplate* GetViewTemplate(ViewKind kind) override;
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override;
    int GetModelViewMode(CMensuraDoc& doc) override;
    bool GetModelViewAngles(CMensuraDoc& doc, double angles[3]) override;
    bool GetModelViewArea(CMensuraDoc& doc, CPolyline& area) override;
    void SetModelViewMode(CMensuraDoc& doc, int mode) override;
    bool GetCameraViewPick(CMensuraDoc& doc, CPolyline& pick, std::string& image,
                           double& perWindowPixel) override;
    void ClearCameraViewPick(CMensuraDoc& doc) override;
    bool OpenImageDocument(CMensuraDoc& doc, const std::string& swcPath,
                           const std::string& imagePath, int mode) override;
    void ShowImagePoint(CMensuraDoc& doc, const std::string& swcPath,
                        const std::string& pointName) override;
    bool CloseImageDocuments(CMensuraDoc& doc, bool staleOnly) override;
    int ActivateImageViews(CMensuraDoc& doc) override;
    bool SaveModifiedImageDocs(CMensuraDoc& doc) override;
    void TileWindows(int flag) override;
    // A closing model leaves no pointer to itself or its views in the tool windows.
    void DetachFromDocument(CMensuraDoc* doc) override;
    void RefreshAfterUndo(CMensuraDoc& doc) override;
    // The instrument's connection and menus through the program's control sheet
    // (instrument_commands.cpp).
    int ConnectInstrument(CMensuraDoc& doc, bool connect) override;
    bool RunInstrumentCommand(CMensuraDoc& doc, unsigned id) override;
    bool UpdateInstrumentCommand(CMensuraDoc& doc, unsigned id, platform::CmdUI& ui) override;
    int GetSelectedWorkspaceItem(int& kind) const override;
    QWidget* GetScanCtrlSheet(bool needWindow) override;
    QWidget* Get4400RXCtrlSheet(bool needWindow) override;
    // The sheets let go of a model that closes.
    static void DetachInstrumentSheets(const CMensuraDoc* doc);
    QWidget* FindToolbarCombo(unsigned toolbar, unsigned id) override;

    // The polyline measuring and distance windows and the model view they report to.
    CMeasurePolylineDlg* GetMeasurePolylineDlg() override;
    CMeasureDistanceDlg2* GetMeasureDistanceDlg() override;
    void HideSnapWindow() override;
    platform::MessageWindow* GetModelViewWindow(CMensuraDoc& doc) override;

    // ---- the stereo document of a model: one at most, kept by the host while the stereo
    // window is not there to own it; opening builds the pair's stereo model on disk.
    int CountStereoDocuments(const CMensuraDoc& doc) const override;
    bool CloseStereoDocuments(CMensuraDoc& doc) override;
    bool OpenStereoPair(CMensuraDoc& doc, int pair, bool show) override;
    int ActivateStereoViews(CMensuraDoc& doc) override;
    // The model's stereo views compose their pictures again when what they show changed.
    void MarkStereoViewsDirty(bool points, bool polylines, bool tins) override;
    static void DropStereoDocument(const CMensuraDoc* doc);
    // ---- the cross-section view (its template on the model documents) and the
    // cross-section dialog as the frame's tool window.
    static void RegisterSectionWindows(
        std::function<std::unique_ptr<platform::Document>()> makeModel);
    bool ShowElevationTextWindow() override;
    void ShowSectionWindow(CMensuraDoc& doc, const CXYZ* a, const CXYZ* b) override;
    void HideSectionWindow() override;
    // The map view prepared for printing from the model view.
    void PrepareMapViewForPrint(platform::View& map, const CPolyline* area, bool created) override;
    bool GetMapViewOutline(const platform::View& map, CPolyline& outline) const override;
    bool IsMapViewPrinting(const platform::View& map) const override;
    void SetModelViewPrintArea(CMensuraDoc& doc, const CPolyline& area) override;

    // ---- the coordinate transformations: the model view keeps showing a turned model.
    void SetModelViewAngles(CMensuraDoc& doc, const double angles[3]) override;
    // The main frame's navigation mode, which the zoom and pan commands toggle.
    int GetNavigationMode() const override;
    void SetNavigationMode(int mode) override;

    // ---- the volume result windows (volume_windows.cpp)
    static void RegisterVolumeWindows();
    CVolumeDlg3* GetVolumeDlg3() override;
    CVolumeDlg4* GetVolumeDlg4() override;
    bool GetModelViewExtent(CMensuraDoc& doc, CXYZ0& lower, CXYZ0& upper) override;
    void PrepareModelViewForVolume(CMensuraDoc& doc, bool hideBackSide) override;
};
