// A generated calibration project on disk and a stand-in for the project document that the
// calculation runs over: the document's values and its set-up steps as the project
// document has them, with the calculation's own steps.
#pragma once

#include <array>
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

// The values a stand-in project holds; its host sees them by reference.
struct FakeProjectValues {
    int imageCount = 0;
    std::vector<std::string> swcPaths;
    std::vector<std::unique_ptr<CPoint3D>> controlPoints;
    std::array<double, 3> ctrlAccuracy{0.001, 0.001, 0.001};  // m
    int distortionModel = 2;
    double initFocal = 0.0;
    double pixelSizeX = 0.0;
    double pixelSizeY = 0.0;
    double startFocal = 0.0;
    int round = 0;
    int maxRounds = 1;
    int resultState = 0;
    int badPoint = 0;
    double worstResidual = -1.0;
    int worstImage = -1;
    int worstPoint = -1;
    std::string projectFolder;
    std::string projectName = "Sheet";
    COrientation orientation;
    CResultValues results = kNoResultValues;  // of the application object

    CCalculationValues References() {
        return {imageCount, swcPaths,      controlPoints, ctrlAccuracy,  distortionModel,
                initFocal,  pixelSizeX,    pixelSizeY,    startFocal,    round,
                maxRounds,  resultState,   badPoint,      worstResidual, worstImage,
                worstPoint, projectFolder, projectName,   orientation,   results};
    }
};

class FakeDoc : public FakeProjectValues, public CCalculationHost {
public:
    FakeDoc() : CCalculationHost(References()) {}

    // --- more of the document's values ---
    std::vector<std::string> m_lstImageNames;
    double m_dPrincipalX = 0.0;
    double m_dPrincipalY = 0.0;
    // of the application object
    int imageWidth = 0;
    int imageHeight = 0;

    // --- the set-up of the project document ---
    bool HasInitialValues() const override {
        return m_dInitFocal > 0 && m_dPixelSizeX > 0 && m_dPixelSizeY > 0;
    }
    bool BuildCoordinateFileList() override;
    bool LoadOrientation(const std::vector<CXYZ>& controls, COrientation& o) override;

    // --- the calculation ---
    int TryPixelSize() override {
        ++trials;
        return CCalculationHost::TryPixelSize();
    }

    // --- document services ---
    void SetModifiedFlag(bool on) override { modified = on; }
    bool OnSaveDocument(const std::string& path) override {
        savedTo = path;
        return saveSucceeds;
    }
    void UpdateAllViews() override { ++viewUpdates; }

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
