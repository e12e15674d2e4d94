// The image measurement document of one photograph, its frame and its view. The data and
// the measurement are CAuto2DData's; the document adds the framework's life: the .aut
// archive through Serialize, opening and saving both files, the modified flag, views, and
// storing and closing an image that the measurement gives up.
#pragma once

#include "calib/measure/auto2d_data.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace lensfit {

class CAuto2DDoc : public platform::Document, public CAuto2DData {
public:
    CAuto2DDoc();

    // Image documents never enter the recent-file list.
    void SetPathName(const std::string& path, bool addToMru = true) override;
    void Serialize(platform::Archive& ar) override;
    // Reads the archive, moves its paths into the .aut's folder when the project moved,
    // loads the image and the .swc, and rewrites the .swc sorted.
    bool OnOpenDocument(const std::string& path) override;
    // Writes the .swc, then the archive.
    bool OnSaveDocument(const std::string& path) override;

    // Loads the photograph and takes the .aut path in the project folder as its path.
    bool OpenImage(const std::string& path);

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

    // The application's values in and out of the measurement's copy.
    void TakeApplicationState();
    void GiveApplicationState() const;

    bool imageCalibrationMode = false;
};

class CAuto2DFrame : public platform::MdiChildFrame {};

class CAuto2DView : public platform::View {};

}  // namespace lensfit
