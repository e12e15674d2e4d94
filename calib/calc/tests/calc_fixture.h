// A generated calibration project on disk and a stand-in for the project document that the
// calculation's templates run over: the document's values and its set-up steps as the
// project document has them, and the calculation steps as its members call them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "calib/calc/calculation.h"
#include "calib/core/serial_points.h"
#include "calib/core/tests/calib_project.h"

namespace lensfit::testing {

// The sheet's targets by number (mm, on Z = 0): standard marks 1-4, the centre mark 5,
// the 20 side marks -(10j + k) and the 10 x 10 grid 101-200; 125 in all.
std::vector<CXYZ> NumberedSheet();

// Writes an image-coordinate file in the measurement's form (tab separated, a flag per
// point); flags[i] for point i, 0 where the list is short.
void WriteSwcFile(const std::string& path, const CImage& image, const std::vector<int>& flags = {});

// Flags of the point lines of a coordinate file, in file order.
std::vector<int> SwcFlags(const std::string& path);

class FakeDoc {
public:
    // --- the document's values ---
    int m_nImageCount = 0;
    std::vector<std::string> m_lstImageNames;
    std::vector<std::string> m_aSwcPaths;
    std::vector<std::unique_ptr<CPoint3D>> m_aControlPoints;
    double m_dCtrlAccuracy[3] = {0.001, 0.001, 0.001};  // m
    int m_nDistortionModel = 2;
    double m_dInitFocal = 0.0;
    double m_dPrincipalX = 0.0;
    double m_dPrincipalY = 0.0;
    double m_dPixelSizeX = 0.0;
    double m_dPixelSizeY = 0.0;
    double m_dStartFocal = 0.0;
    int m_nRound = 0;
    int m_nMaxRounds = 1;
    int m_nResultState = 0;
    int m_bBadPoint = 0;
    double m_dWorstResidual = -1.0;
    int m_nWorstImage = -1;
    int m_nWorstPoint = -1;
    std::string m_strProjectFolder;
    std::string m_strProjectName = "Sheet";
    COrientation m_orientation;
    // of the application object
    int imageWidth = 0;
    int imageHeight = 0;
    CResultValues results = kNoResultValues;

    // --- the set-up of the project document ---
    bool HasInitialValues() const {
        return m_dInitFocal > 0 && m_dPixelSizeX > 0 && m_dPixelSizeY > 0;
    }
    bool BuildCoordinateFileList();
    bool LoadOrientation(const std::vector<CXYZ>& controls, COrientation& o);

    // --- the calculation ---
    bool SetUpOrientation(COrientation& o) { return SetUpOrientationOf(*this, o); }
    int CalculateOnce() { return CalculateOnceOf(*this, results); }
    bool RemoveWorstPoint() { return RemoveWorstPointOf(*this); }
    int RunStartAdjustment() { return RunStartAdjustmentOf(*this); }
    int TryPixelSize() {
        ++trials;
        return TryPixelSizeOf(*this);
    }

    // --- document services ---
    void SetModifiedFlag(bool on) { modified = on; }
    bool OnSaveDocument(const std::string& path) {
        savedTo = path;
        return saveSucceeds;
    }
    void UpdateAllViews(void*) { ++viewUpdates; }

    bool modified = false;
    bool saveSucceeds = true;
    std::string savedTo;
    int viewUpdates = 0;
    int trials = 0;
};

// A project of `images` photographs of the numbered sheet taken with the true camera of
// model 2 (calib_project's), pixel noise `noise`, written as .swc files into the folder;
// the document gets the sheet as control points (metres), the image list, the image size
// and the start values (initial focal length, pixel size of the camera unless zero).
struct GeneratedProject {
    SheetProject scene;
    std::string folder;
};
GeneratedProject MakeGeneratedProject(const std::string& folder, FakeDoc& doc, int images,
                                      double noise, double initFocal, bool knownPixelSize);

}  // namespace lensfit::testing
