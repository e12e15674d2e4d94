// The calculation of camera parameters of a calibration project: the check of every
// image-coordinate file, the calculation passes (set-up, self-calibrating bundle
// adjustment, result files, judgement, removal of the worst point) and the automatic
// pixel-size search.
//
// The steps that need only files are plain functions. The steps that read and write the
// project run over a `CCalculationHost`: the project's values, by reference under the
// document's names, and the project's own steps. The project's calculation command is one
// such host over the document; tests run the steps over small stand-ins.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "calib/calc/calc_messages.h"
#include "calib/calc/result_files.h"
#include "calib/core/orientation.h"
#include "calib/core/serial_points.h"
#include "calib/core/text_io.h"
#include "platform/base/progress.h"

namespace lensfit {

inline constexpr int kMaxCalculationPasses = 40;
// Flag of a point removed as the worst point of a pass.
inline constexpr int kFlagRemovedWorst = 6;

// Share rule of a usable photograph: valid points / (sheet targets - 20 side marks) >= 0.75.
bool EnoughValidPoints(int validPoints, int sheetTargetCount);

// The pre-check of every coordinate file: fewer than 5 files (2168), a file that cannot be
// read (2189), one without a valid point (2188) or with too few (2185) stop it with the
// message; true when every file passes.
bool CheckImageCoordinates(const std::vector<std::string>& swcPaths, int sheetTargetCount);

enum class RemoveResult { Removed, TooFewLeft, Failed };
// Gives the valid point of that index (flags 0 only, in file order) flag 6 and writes the
// file again. Failed after 2037 (a missing or empty line), 2042 (cannot open), 2055 (no
// point of that index); TooFewLeft after 2056 when the share rule fails with it removed.
RemoveResult RemoveWorstPointInFile(const std::string& path, int worstPoint, int sheetTargetCount);

// Empties the point list of every coordinate file (name, size, count 0). An empty path
// (2039), a missing header line (2037) or a file that cannot be written (2042) stop it.
// Files that cannot be opened for reading are skipped.
bool ClearImageCoordinates(const std::vector<std::string>& swcPaths);

// The adjustment mode of a distortion model: 1 and 2 as they are, 0 for any other.
inline int DistortionMode(int model) {
    return model == 1 || model == 2 ? model : 0;
}

// --- Steps over the project -----------------------------------------------------------------

// The project's values that the calculation reads and changes: references into whoever
// holds them, under the project document's names.
struct CCalculationValues {
    int& m_nImageCount;
    std::vector<std::string>& m_aSwcPaths;
    std::vector<std::unique_ptr<CPoint3D>>& m_aControlPoints;  // numbered, x y z in metres
    std::array<double, 3>& m_dCtrlAccuracy;                    // m
    int& m_nDistortionModel;
    double& m_dInitFocal;
    double& m_dPixelSizeX;
    double& m_dPixelSizeY;
    double& m_dStartFocal;
    int& m_nRound;
    int& m_nMaxRounds;
    int& m_nResultState;
    int& m_bBadPoint;
    double& m_dWorstResidual;
    int& m_nWorstImage;
    int& m_nWorstPoint;
    std::string& m_strProjectFolder;
    std::string& m_strProjectName;
    COrientation& m_orientation;
    CResultValues& m_dAccuracy;  // the application's results of the last pass
};

// What the calculation asks of the project it runs over: its values and its own steps.
// The calculation's steps are virtual as well, so that a host may watch or script them;
// by default they are the functions below.
class CCalculationHost : public CCalculationValues {
public:
    explicit CCalculationHost(const CCalculationValues& values) : CCalculationValues(values) {}
    virtual ~CCalculationHost() = default;
    CCalculationHost(const CCalculationHost&) = delete;
    CCalculationHost& operator=(const CCalculationHost&) = delete;

    // --- the project's steps ---
    virtual bool HasInitialValues() const = 0;
    virtual bool BuildCoordinateFileList() = 0;
    virtual bool LoadOrientation(const std::vector<CXYZ>& controls, COrientation& o) = 0;
    virtual void SetModifiedFlag(bool on) = 0;
    virtual bool OnSaveDocument(const std::string& path) = 0;
    virtual void UpdateAllViews() = 0;

    // --- the calculation's steps ---
    virtual bool SetUpOrientation(COrientation& o);
    virtual int CalculateOnce();
    virtual bool RemoveWorstPoint();
    virtual int RunStartAdjustment();
    virtual int TryPixelSize();
};

std::vector<std::string> SwcPathsOf(const CCalculationHost& doc);
int SheetTargetCountOf(const CCalculationHost& doc);
// One control point per sheet target, named with its number; false when there is none.
bool GetControlPointsOf(const CCalculationHost& doc, std::vector<CXYZ>& out);
bool SetUpOrientationOf(CCalculationHost& doc, COrientation& o);
CXYZ ControlAccuracyOf(const CCalculationHost& doc);
bool WriteCameraFileOf(const CCalculationHost& doc);
// Writes "Bundle.dat" and takes its judgement into the project.
bool WriteBundleDatOf(CCalculationHost& doc, const COrientation& o, int bundleResult,
                      const CResultValues& values);
// One pass: set-up, adjustment, the three result files and the judgement, the results in
// m_dAccuracy; the bundle result (0 also when a step before the judgement failed).
int CalculateOnceOf(CCalculationHost& doc);
// The coordinate file of an orientation image: the one named after it (the orientation
// leaves unreadable files out, so positions may differ), else the one at its position.
std::string SwcPathOfImage(const CCalculationHost& doc, int image);
bool RemoveWorstPointOf(CCalculationHost& doc);
// The calculation passes behind the progress window (range 0 .. 2 x passes + 2). True when
// the passes ended normally (OK, or NG at the pass limit); false when a step failed or the
// user cancelled (result state 10).
bool RunCalculationOf(CCalculationHost& doc, platform::ProgressSink& progress);
// The short adjustment of the pixel-size search; the start focal length is the first
// image's after it, 0 when it failed (unchanged when the set-up failed).
int RunStartAdjustmentOf(CCalculationHost& doc);
int TryPixelSizeOf(CCalculationHost& doc);
// The automatic pixel-size search: square sizes from 0.001 to 0.02 mm in steps of 0.0005,
// then +-0.0005 about the best in steps of 0.0001, keeping the size whose start adjustment
// gives the focal length nearest the initial one; the project is saved with it.
bool SearchPixelSizeOf(CCalculationHost& doc, platform::ProgressSink& progress);

}  // namespace lensfit
