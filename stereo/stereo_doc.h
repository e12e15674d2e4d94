// The stereo document: one stereo pair of an open model on the framework's document, with
// the pair commands (next, previous, remake, close), the routing of the stereo menu's model
// commands and the automatic surface measurement of the open pair. The pair's data and all
// computation are CStereoPair's; the model's data stay in its model document.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/document.h"
#include "stereo/stereo_pair.h"

class CMensuraDoc;

class CStereoDoc : public platform::Document, public CStereoPair {
public:
    // Command numbers of the stereo menu this document handles.
    static constexpr unsigned kIdRemakeStereoImage = 33152;
    static constexpr unsigned kIdMainScreen = 33193;
    static constexpr unsigned kIdStereoScreen = 33195;
    static constexpr unsigned kIdCorrelationMode = 33206;
    static constexpr unsigned kIdUpdateDisplay = 33034;
    static constexpr unsigned kIdAutoSurface = 33273;
    static constexpr unsigned kIdAutoSurfaceMeasure = 33849;
    static constexpr unsigned kIdNextStereo = 33301;
    static constexpr unsigned kIdPrevStereo = 33303;
    static constexpr unsigned kIdSelectPair = 33316;
    static constexpr unsigned kIdAutoSurfaceBatch = 33317;
    static constexpr unsigned kIdCreateBox = 33311;
    static constexpr unsigned kIdSave = 33848;
    static constexpr unsigned kIdFileSave = 57603;
    static constexpr unsigned kIdFileSaveAs = 57604;
    static constexpr unsigned kIdCloseStereoImage = 33851;
    static constexpr unsigned kIdUndo = 57643;
    static constexpr unsigned kIdRedo = 57644;
    // The measuring commands of the stereo window, handed to the model's drawing tools.
    static constexpr unsigned kIdPointPlot = 32814, kIdPointPlotStereo = 33854, kIdPolyline = 32966,
                              kIdPolylineOpen = 32967, kIdPolylineClose = 32968,
                              kIdPolylineReverse = 33037;
    static constexpr unsigned kIdHorizontalPolyline = 33209, kIdVerticalPolyline = 33208,
                              kIdCreateSurface = 33268;
    // The commands handed to the model, the screens and the pair choices.
    static constexpr unsigned kIdLayerCombo = 1476, kIdDisplayedItems = 32985,
                              kIdDeleteLastVertex = 33007, kIdSnap = 33129, kIdSpline = 33148,
                              kIdStereoImageSetup = 33192, kIdOrientationScreen = 33194,
                              kIdAddLayer = 33230, kIdInsertVertex = 33240, kIdChangeLayer = 33254,
                              kIdModelScreen = 33261, kIdMatchingSetup = 33278,
                              kIdClearTexture = 33287, kIdClearAllTextures = 33288,
                              kIdScrollToNearStereo = 33304;
    // The update hint after which the views scroll to the marks.
    static constexpr long kHintScrollToMarks = 33304;

    CStereoDoc();
    ~CStereoDoc() override;

    bool OnNewDocument() override;
    // Save is the model's; the framework's document binds its own plain Save and Save As
    // first, and that binding would stand.
    bool OnCmdMsg(unsigned id, platform::CmdUI* ui) override;
    void DeleteContents() override;
    void OnCloseDocument() override;

    // Opens the pair of the model document in this document (see CStereoPair::OpenPair).
    bool OpenPair(CMensuraDoc* doc, int pair, bool make, bool force, bool load, bool interactive);
    bool OpenPair(CModelData* model, int pair, bool make, bool force, bool load,
                  bool interactive) override;

    void OnNextStereo();
    void OnPrevStereo();
    void OnRemakeStereoImage();
    void OnStereoImageSetup();
    // Opens the pair that sees the point under the marks best, with the marks on that point
    // and the zoom kept; nothing when no other pair sees it.
    void OnScrollToNearStereo();
    // The pair chosen by its thumbnail in "Select Pair".
    void OnSelectPair();
    void OnDisplayedItems();
    // The model view, turned as the open pair's left photograph looks.
    void OnModelScreen();
    // Ends the tools and brings the model's main view to the front.
    void OnMainScreen();
    // The insert-TIN-vertex tool (edit tool 11), or off when it is on.
    void OnInsertVertex();
    void OnPolylineSpline();
    // The pair other than the open one whose images see the point (orientation units) nearest
    // their centres; false without one.
    bool FindNearStereoPair(const CXYZ& point, int& winner);
    void OnAutoSurfaceMeasurement(int batch);
    // The one-pair run: the area, the settings dialog and its checks, the measurement and
    // the new TIN of the model.
    void MeasureSurfacePair(int pair);
    // The zoom that fits the level-0 images into the views; false without images or views.
    bool ComputeInitialZoom();

    // Point and polyline measuring in the pair: the model's point plot and polyline tool
    // (edit tools 7 and 8) with the left view as the window their dialogs report to.
    void OnPointPlot();
    void OnPolyline();
    void FinishPolylineOpen();
    void ClosePolyline();
    void ReversePolyline();
    void RemoveLastVertex();

    // Horizontal and vertical polylines (edit tools 9 and 10), surfaces and boxes from the
    // measuring area, and the surface over several pairs (stereo_doc_surfaces.cpp).
    void OnHorizontalPolyline();
    void OnVerticalPolyline();
    void ContinuePolylineTool(int tool);
    void OnCreateSurface();
    // Create Box: the next click in the left view measures the box's ground elevation.
    void OnCreateBox();
    // Create Box's ground elevation, measured by the next click in the left view.
    void OnHeightPicked(double elevation);
    bool MakeSurfaceTexture(int tin, bool right, bool combine, const std::vector<int>& flags);
    void MeasureSurfaceMultiPair(std::vector<int> flags);

    CMensuraDoc* m_pModelDoc = nullptr;
    platform::View* m_pLeftView = nullptr;
    platform::View* m_pRightView = nullptr;

protected:
    // The settings dialog of the measurement (dialog 392), filled from the model and the
    // area's layer; false when cancelled.
    virtual bool AskSurfaceSettings(CSurfaceSettings& settings);
    // The same dialog for several pairs, whose "Select Pair" edits the flags.
    virtual bool AskBatchSurfaceSettings(CSurfaceSettings& settings, std::vector<int>& flags);
    // "Surface Setting" (dialog 393): 1 on OK, 0 on Cancel.
    virtual int AskPolygonSurfaceSettings(CSurfaceSettings& settings);
    // "Horizontal Polyline" (dialog 430): the elevation and its source (0 measured on the
    // screen, 1 typed); false on Cancel.
    virtual bool AskHorizontalElevation(double& elevation, int& source);
    bool CheckModelCameras() override;
    void SetPairTitle() override;
    void OnPairLoaded() override;
    void BeginWait() override;
    void EndWait() override;

private:
    void BindCommands();
    void BindModelCommands();
    // The tools of the stereo views end before a command changes the tool or the pair.
    void EndTools();
    void RedrawBothViews();
    // Opens the pair; on failure the current pair again, with the same arguments.
    void MoveToPair(int pair);
    int OrientationPairCount() const;
    bool HasSelectedPolyline() const;
    void StartFixedPolyline(int tool);
    bool BuildPolygonSurface(bool box, double base);
    // Dialog 392 over the settings; with flags, the pairs of a run over several pairs.
    bool RunSurfaceMeasurementDialog(CSurfaceSettings& settings, std::vector<int>* flags);
    void FinishSurfaceCommand(const std::string& layer);
};
