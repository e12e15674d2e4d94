// The document of one image of an open model: the picture with its reduced copies (the
// pyramid), the image record with the points and fiducial marks measured in it, and the
// interaction state that the image views and the measuring dialogs share. Its file is the
// image's point file (".swc"); the picture itself is only read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "image/raster/dib.h"
#include "orientation/camera/image.h"
#include "platform/ui/document.h"
#include "views/image/image_files.h"

class CMensuraDoc;
class CHistgramDlg;
class CImageView;

class CImageDoc : public platform::Document {
public:
    static constexpr unsigned kIdImportImageCoordinates = 33214;
    static constexpr unsigned kIdEditUndo = 57643;
    static constexpr unsigned kIdEditRedo = 57644;
    static constexpr unsigned kIdImageInformation = 32775, kIdHistogram = 32813,
                              kIdRefreshDisplay = 33034, kIdFileSave = 57603,
                              kIdSaveImageCoordinates = 33848, kIdExportImageCoordinates = 34011,
                              kIdFileSaveAs = 57604, kIdCloseImage = 33851,
                              kIdCalculateOrientation = 33197, kIdOrientationSettings = 33227,
                              kIdDisplayedItems = 32985, kIdControlPointImage = 33307,
                              kIdCameraLocationList = 33299;
    static constexpr int kMarkSize = 30;  // image pixels
    static constexpr int kMaxPyramidLevels = 32;
    static constexpr platform::ColorRef kSearchFrameColor = platform::Rgb(0, 255, 255);

    CImageDoc();
    ~CImageDoc() override;

    // ---- life cycle
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    // Loads a picture into the document and builds its pyramid; true when it was decoded.
    // With `showMessage` a picture that cannot be decoded is reported.
    bool LoadImage(const std::string& path, bool showMessage);
    bool BuildPyramid();
    // Writes the point file; the modified flag is cleared even when writing failed.
    bool OnSaveDocument(const std::string& path) override;
    // The title is the file title of the document path, whatever is asked.
    void SetTitle(const std::string& title) override;
    void DeleteContents() override;

    // The model folder; a document without model takes the current model first.
    std::string GetModelFolder();
    // Updates every open image document of this model, then refreshes the model.
    void UpdateModelImageViews();
    // Centres the last image view on the image position at its current zoom.
    void CenterViewOn(double x, double y);
    // The last image view of the document, or null.
    CImageView* GetLastImageView() const;
    // A relative image file name resolved against the model folder.
    std::string ResolveImagePath(const std::string& name) const;

    static int CountImageDocs();
    // Every open image document, in the order they were created.
    static const std::vector<CImageDoc*>& OpenImageDocs();
    // The rectangle of integer size (w, h) centred on the point (halves by integer division).
    static platform::Rect CenteredRect(platform::Point p, platform::Size s);

    // ---- measurements (image points and fiducial marks work alike)
    int GetImagePointCount() const { return int(m_image.imagePoints.size()); }
    int GetFiducialMarkCount() const { return int(m_image.fiducialMarks.size()); }
    CXYZ* GetImagePoint(int i);
    CXYZ* GetFiducialMark(int i);
    int FindImagePoint(const std::string& name) const;
    int FindFiducialMark(const std::string& name) const;
    bool AddImagePoint(const CXYZ& record);
    bool AddFiducialMark(const CXYZ& record);
    bool ReplaceImagePoint(int i, const CXYZ& record);
    bool ReplaceFiducialMark(int i, const CXYZ& record);
    void RemoveImagePoint(int i);
    void RemoveFiducialMark(int i);
    void DeleteSelectedImagePoints();
    void DeleteSelectedFiducialMarks();
    void SelectImagePointsInRect(const platform::Rect& rect);
    void SelectFiducialMarksInRect(const platform::Rect& rect);
    void SelectAllImagePoints();
    void SelectAllFiducialMarks();
    void DeselectImagePoints();
    void DeselectFiducialMarks();
    void ShowPointByName(const std::string& name);
    void ShowFiducialMarkByName(const std::string& name);
    void ClearImagePoints() { m_image.imagePoints.clear(); }
    void ClearSelection();

    // ---- the image in its model
    bool IsControlPoint(const std::string& name) const;
    int CountPointInOtherImages(const std::string& name) const;
    bool GetCamera(CCamera& camera) const;
    bool GetCameraFiducialMarks(std::vector<CXYZ>& list) const;

    // ---- pending positions of all open images; kind 1 fiducial marks, else image points
    int AddPendingPoints(const std::string& name, int kind);
    int StorePendingPoints(const std::string& name, int kind);
    void ClearPendingPoints();
    void SetPending(double x, double y);

    // ---- automatic measuring (image_measuring.cpp); positions in pixels of the picture,
    // results rounded to two decimals
    static constexpr int kMinCentringSize = 3, kMaxCentringSize = 127;
    // One moment run in the window of `size` around p; the window goes to m_rcCentring.
    bool CentreTargetInWindow(const CXYZ& p, platform::Size size, int unitWeight, int percentage,
                              int unused, CXYZ& result);
    // The centre of a dot or ring near p, the window growing until nine shifted runs agree.
    bool CentreTarget(const CXYZ& p, CXYZ& result);
    // The crossing of two straight edges nearest to p.
    bool DetectCorner(const CXYZ& p, CXYZ& result);
    // Finds the reference image's pending position in every other open image.
    // A match counts only strictly inside the search area: on its border the search ran out.
    static bool InsideSearchArea(const CXYZ area[2], double x, double y);
    void MatchTiePoint(int centre, int corner);
    // Matches the control point's instrument photographs (wide, then tele) into this image.
    bool MatchControlPointImages(int startKind, int stage1, int stage2, int stage3,
                                 const CXYZ& point, CXYZ& result);
    // The scales (focal length over pixel size) of the model's camera, the wide camera of
    // the control-point photographs (null: its file is missing) and the tele camera.
    static void ControlPointScales(const CCamera& model, const CCamera* wide, double& sM,
                                   double& sW, double& sT);

    // ---- commands (image_doc_commands.cpp)
    bool HasPicture() const;
    // Saves the model's modified images, then runs its orientation calculation.
    void CalculateOrientation();
    // The text of Image Information: file, size, time, dimensions and colour mode.
    std::string GetImageInformation() const;
    void OnImageInformation();
    void OnUpdateImageInformation(platform::CmdUI& ui);
    void OnHistogram();
    // Update Display: the model's views and the image views drawn again.
    void OnRefreshDisplay();
    // Save: the image views reset, then the coordinate file written; Save As asks a path.
    void OnSaveImageCoordinates();
    void OnSaveImageCoordinatesAs();
    void OnCloseImage();
    void OnOrientationScreen();
    // The orientation commands: enabled while the model measures by hand.
    void OnUpdateOrientationCommand(platform::CmdUI& ui);
    void OnUpdateControlPointImage(platform::CmdUI& ui);
    void OnDisplayedItems();
    void OnControlPointImage();
    // The measuring window set up for fiducial marks or for tie and control points.
    void BeginFiducialMarkMeasuring();
    void BeginTiePointMeasuring();
    // The n-th image view, or null.
    CImageView* GetImageView(int n) const;

    // ---- import and the one-level undo
    void OnImportImageCoordinates();
    void DeleteUndoCopies();
    // save 1: copies the measurements aside; otherwise restores that copy.
    void CoordinateUndoCopy(int save);
    void OnEditUndo();
    void OnUpdateEditUndo(platform::CmdUI& ui);
    void OnUpdateEditRedo(platform::CmdUI& ui);
    // The temporary copy of the measurements: "<title>.sw$" in the model's temporary tree
    // (without model, in "kestra/" of the temporary folder).
    std::string UndoCopyPath() const;

    CMensuraDoc* m_pModelDoc = nullptr;
    std::vector<CDibEx> m_pyramid;
    CImage m_image;
    CXYZ m_ptPending;
    int m_bPending = 0;
    platform::Rect m_rcSelect{};
    CXYZ m_ptSearch[2];
    CHistgramDlg* m_pHistogramDlg = nullptr;
    int m_bMenuShown = 0;
    int m_bSelecting = 0;
    platform::Rect m_rcCentring{};
    int m_nCentringSize = 30;
    int m_nUndoState = 0;
    // Display options of the views, on from construction.
    int m_bShowSelectedArea = 1;
    int m_bShowSearchFrame = 1;

private:
    void BindCommands();
    bool AddEntry(std::vector<CXYZ>& list, const CXYZ& record);
    bool ReplaceEntry(std::vector<CXYZ>& list, int i, const CXYZ& record);
    // Asks for the folder of a missing picture; false when the user cancels.
    bool AskPictureFolder(const std::string& name, std::string& folder);
    template <typename Visit>
    int VisitPending(const std::string& name, int kind, Visit visit);
};
