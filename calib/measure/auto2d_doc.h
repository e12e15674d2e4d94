// The image measurement document of one photograph, its frame and its view. The data and
// the measurement are CAuto2DData's; the document adds the framework's life: the .aut
// archive through Serialize, opening and saving both files, the modified flag, views,
// storing and closing an image that the measurement gives up, its commands, and the image
// side of continuous measurement (closing a document opens the next image).
#pragma once

#include <QPointer>

#include <memory>

#include "calib/measure/auto2d_data.h"
#include "platform/ui/document.h"

namespace lensfit {

class CAuto2DView;
class CBundleDoc;

class CAuto2DDoc : public platform::Document, public CAuto2DData {
public:
    // Commands of menu 12 and the tool bar.
    static constexpr unsigned kIdDeleteAllPoints = 701;
    static constexpr unsigned kIdCancelContinuousMode = 714;
    static constexpr unsigned kIdSaveImageData = 725;
    static constexpr unsigned kIdSaveImageDataButton = 1009;

    CAuto2DDoc();
    ~CAuto2DDoc() override;

    // The project whose image list opened this image (not owned; null without one); the
    // measurement then takes its control points from it.
    void SetProjectDocument(CBundleDoc* project);
    CBundleDoc* GetProjectDocument() const { return bundleDoc_; }
    // The image calibration list that opened this image (not owned; null otherwise).
    void SetCalibImageDocument(platform::Document* list) { calibImageDoc_ = list; }
    platform::Document* GetCalibImageDocument() const { return calibImageDoc_; }

    // Image documents never enter the recent-file list.
    void SetPathName(const std::string& path, bool addToMru = true) override;
    void Serialize(platform::Archive& ar) override;
    // Reads the archive, moves its paths into the .aut's folder when the project moved,
    // loads the image and the .swc, and rewrites the .swc sorted.
    bool OnOpenDocument(const std::string& path) override;
    // Writes the .swc, then the archive.
    bool OnSaveDocument(const std::string& path) override;
    // Clears the project's image marks; in continuous measurement it advances the mode:
    // the next image opens, or after the last one the measurement of all images runs.
    void OnCloseDocument() override;

    // 701: asks (dialog 203) and deletes every point.
    void OnDeleteAllPoints();
    // 714: asks (message 2050); Yes ends continuous measurement, empties every image's
    // point list and closes this document without asking to save.
    void OnCancelContinuousMode();
    // 725 and 1009: writes the current image as JPEG or BMP under a chosen name.
    void OnSaveImageData();
    void OnSaveImageDataButton();
    // Delete All Points: some point and not calibrating an image. Save and Save As: not
    // calibrating an image. Cancel Continuous Mode: continuous measurement running and not
    // calibrating an image. Save Image Data: an image loaded; its tool-bar button also
    // only while calibrating an image.
    void OnUpdateDeleteAllPoints(platform::CmdUI& ui);
    void OnUpdateFileSave(platform::CmdUI& ui);
    void OnUpdateFileSaveAs(platform::CmdUI& ui);
    void OnUpdateCancelContinuousMode(platform::CmdUI& ui);
    void OnUpdateSaveImageData(platform::CmdUI& ui);
    void OnUpdateSaveImageDataButton(platform::CmdUI& ui);

    // Loads the photograph and takes the .aut path in the project folder as its path.
    bool OpenImage(const std::string& path);
    // Image calibration: replaces the image by its distortion-free copy with the camera's
    // values (pixel offsets and sizes in mm, four coefficients of model 1 or 2), behind the
    // progress dialog. False after a message (2096 for another model), on Cancel (the old
    // image kept) or when the thumbnail fails (the image replaced already).
    bool CreateCalibratedImage(const std::string& cameraFile, double x0, double px, double y0,
                               double py, double c1, double c2, double c3, double c4, int model);

    // After the four marks: projects the sheet's targets, asks to confirm their rough
    // location (dialog 211, or 210 in continuous measurement) and measures them (OK) or
    // deletes all points for the marks to be measured again (Retry).
    void MeasureFromStandardMarks();
    // Measures all targets; an image given up or cancelled is stored and closed. 1 when
    // the image is measured and left open for review, 0 otherwise.
    int MeasureAllTargets();
    // 1 recognised; 0 otherwise (a cancelled run stores and closes the image).
    int RecognizeForFullAuto();
    // Stores the document to the project folder + image title + ".aut"; message 2015
    // with that path (error icon) on failure.
    bool StoreInProject();

    void MarkModified() override { SetModifiedFlag(true); }
    void UpdateViews() override { UpdateAllViews(nullptr); }
    // The measurement view fits the image to its window and resets its scroll sizes.
    void FitViewToImage() override;

    // The view that registered itself at its first update (not owned; null without one).
    void SetView(CAuto2DView* view);
    CAuto2DView* GetView() const;

    // The application's values in and out of the measurement's copy.
    void TakeApplicationState();
    void GiveApplicationState() const;

    bool imageCalibrationMode = false;

private:
    // The project as the measurement sees it.
    class ProjectLink : public CMeasureProject {
    public:
        explicit ProjectLink(CBundleDoc& doc) : doc_(doc) {}
        const std::vector<CPoint3D>& GetControlPoints() const override;
        int GetImageCount() const override;
        void SetResultState(int state) override;

    private:
        CBundleDoc& doc_;
        mutable std::vector<CPoint3D> points_;
    };

    // The mode's step when this document closes while the counter runs; false when the
    // end-of-mode run took over (this document is then closed by that run or left open).
    bool AdvanceContinuousMeasurement();

    CBundleDoc* bundleDoc_ = nullptr;
    QPointer<CAuto2DView> view_;
    platform::Document* calibImageDoc_ = nullptr;
    std::unique_ptr<ProjectLink> projectLink_;
    // Cleared when the document goes, so a close that runs the whole end of continuous
    // measurement knows whether this document is still there afterwards.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lensfit
