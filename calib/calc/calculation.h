// The calculation of camera parameters of a calibration project: the check of every
// image-coordinate file, the calculation passes (set-up, self-calibrating bundle
// adjustment, result files, judgement, removal of the worst point) and the automatic
// pixel-size search.
//
// The steps that need only files are plain functions. The steps that read and write the
// project are templates over the project document, so that the document's members are
// one-line calls of them and tests run them over a small stand-in. A document provides:
//   values  m_nImageCount, m_aSwcPaths, m_aControlPoints (pointers to numbered points x, y,
//           z in metres), m_dCtrlAccuracy[3], m_nDistortionModel, m_dInitFocal,
//           m_dPixelSizeX, m_dPixelSizeY, m_dStartFocal, m_nRound, m_nMaxRounds,
//           m_nResultState, m_bBadPoint, m_dWorstResidual, m_nWorstImage, m_nWorstPoint,
//           m_strProjectFolder, m_strProjectName, m_orientation;
//   steps   HasInitialValues(), BuildCoordinateFileList(), LoadOrientation(controls, o),
//           SetUpOrientation(o), CalculateOnce(), RemoveWorstPoint(), RunStartAdjustment(),
//           TryPixelSize(), SetModifiedFlag(bool), OnSaveDocument(path), UpdateAllViews(nullptr).
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "calib/calc/calc_messages.h"
#include "calib/calc/result_files.h"
#include "calib/core/orientation.h"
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

// --- Steps over the project document ------------------------------------------------------

template <class Doc>
std::vector<std::string> SwcPathsOf(const Doc& doc) {
    return std::vector<std::string>(std::begin(doc.m_aSwcPaths), std::end(doc.m_aSwcPaths));
}

template <class Doc>
int SheetTargetCountOf(const Doc& doc) {
    return static_cast<int>(std::size(doc.m_aControlPoints));
}

// One control point per sheet target, named with its number; false when there is none.
template <class Doc>
bool GetControlPointsOf(const Doc& doc, std::vector<CXYZ>& out) {
    out.clear();
    for (const auto& p : doc.m_aControlPoints) {
        if (!p)
            continue;
        out.emplace_back(FormatText("%d", p->number), p->x, p->y, p->z);
    }
    return !out.empty();
}

template <class Doc>
bool SetUpOrientationOf(Doc& doc, COrientation& o) {
    if (!doc.HasInitialValues())
        return false;
    std::vector<CXYZ> controls;
    if (!GetControlPointsOf(doc, controls))
        return false;
    if (!doc.LoadOrientation(controls, o))
        return false;
    return o.InitSingleOrientations() && o.AllImagesOriented();
}

template <class Doc>
CXYZ ControlAccuracyOf(const Doc& doc) {
    return CXYZ(doc.m_dCtrlAccuracy[0], doc.m_dCtrlAccuracy[1], doc.m_dCtrlAccuracy[2]);
}

template <class Doc>
bool WriteCameraFileOf(const Doc& doc) {
    return WriteCalibrationCameraFile(doc.m_strProjectFolder + doc.m_strProjectName + ".cmr",
                                      doc.m_orientation, doc.m_nDistortionModel, doc.m_dPixelSizeX,
                                      doc.m_dPixelSizeY);
}

// Writes "Bundle.dat" and takes its judgement into the document.
template <class Doc>
bool WriteBundleDatOf(Doc& doc, const COrientation& o, int bundleResult,
                      const CResultValues& values) {
    CBundleDatInput in;
    in.bundleResult = bundleResult;
    in.pixelSizeX = doc.m_dPixelSizeX;
    in.pixelSizeY = doc.m_dPixelSizeY;
    in.round = doc.m_nRound;
    in.meanImageRms = values[kResultImageRms];
    CPassJudge judge;
    judge.badPoint = doc.m_bBadPoint;
    judge.resultState = doc.m_nResultState;
    if (!WriteBundleDat(doc.m_strProjectFolder, o, in, judge))
        return false;
    doc.m_bBadPoint = judge.badPoint;
    doc.m_nResultState = judge.resultState;
    doc.m_dWorstResidual = judge.worstResidual;
    doc.m_nWorstImage = judge.worstImage;
    doc.m_nWorstPoint = judge.worstPoint;
    return true;
}

// One pass: set-up, adjustment, the three result files and the judgement; the bundle
// result (0 also when a step before the judgement failed).
template <class Doc>
int CalculateOnceOf(Doc& doc, CResultValues& values) {
    COrientation& o = doc.m_orientation;
    if (!doc.SetUpOrientation(o)) {
        ShowCalcMessage(kMsgInitialValuesFailed);
        return 0;
    }
    const int mode = DistortionMode(doc.m_nDistortionModel);
    o.SetControlAccuracy(ControlAccuracyOf(doc), 1000.0);
    CPointAccuracy accuracy;
    const int result = o.RunBundle(mode, &accuracy) ? 1 : 0;
    if (result == 1) {
        values[0] = accuracy.x;
        values[1] = accuracy.y;
        values[2] = accuracy.z;
        values[3] = accuracy.mean;
    } else {
        ShowCalcMessage(kMsgBundleFailed);
    }
    WriteBundleResult(doc.m_strProjectFolder, o, doc.m_strProjectName, values);
    if (!WriteCameraFileOf(doc)) {
        ShowCalcMessage(kMsgWriteCameraFileFailed);
        return 0;
    }
    if (!WriteBundleDatOf(doc, o, result, values)) {
        ShowCalcMessage(kMsgWriteBundleDatFailed);
        return 0;
    }
    return result;
}

// The coordinate file of an orientation image: the one named after it (the orientation
// leaves unreadable files out, so positions may differ), else the one at its position.
template <class Doc>
std::string SwcPathOfImage(const Doc& doc, int image) {
    const std::vector<std::string> paths = SwcPathsOf(doc);
    const COrientation& o = doc.m_orientation;
    if (image >= 0 && image < static_cast<int>(o.images.size())) {
        const std::string& name = o.images[static_cast<size_t>(image)].name;
        for (const std::string& p : paths)
            if (FileTitle(p) == name)
                return p;
    }
    return image >= 0 && image < static_cast<int>(paths.size()) ? paths[static_cast<size_t>(image)]
                                                                : std::string();
}

template <class Doc>
bool RemoveWorstPointOf(Doc& doc) {
    if (doc.m_dWorstResidual == -1.0 || doc.m_nWorstImage < 0 || doc.m_nWorstPoint < 0) {
        ShowCalcMessage(kMsgCannotRemoveBadPoints);
        return false;
    }
    const std::string path = SwcPathOfImage(doc, doc.m_nWorstImage);
    if (path.empty()) {
        ShowCalcMessage(kMsgCannotRemoveBadPoints);
        return false;
    }
    switch (RemoveWorstPointInFile(path, doc.m_nWorstPoint, SheetTargetCountOf(doc))) {
        case RemoveResult::Removed:
            return true;
        case RemoveResult::TooFewLeft:
            doc.m_nResultState = kStateNg;
            return false;
        case RemoveResult::Failed:
            break;
    }
    return false;
}

// The calculation passes behind the progress window (range 0 .. 2 x passes + 2). True when
// the passes ended normally (OK, or NG at the pass limit); false when a step failed or the
// user cancelled (result state 10).
template <class Doc>
bool RunCalculationOf(Doc& doc, platform::ProgressSink& progress) {
    doc.m_nRound = 0;
    progress.SetRange(0, 2 * doc.m_nMaxRounds + 2);
    progress.SetStatus(CalcText(kIdsCalculatingCamera));
    progress.SetPos(0);
    for (;;) {
        progress.SetPos(2 * doc.m_nRound + 1);
        if (!doc.BuildCoordinateFileList())
            return false;
        progress.SetPos(2 * doc.m_nRound + 2);
        if (doc.CalculateOnce() == 0)
            return false;
        doc.SetModifiedFlag(true);
        if (doc.m_bBadPoint == 1) {
            if (!doc.RemoveWorstPoint())
                return false;
            doc.m_nRound += 1;
        }
        if (progress.CheckCancelButton()) {
            doc.m_nResultState = kStateCancelled;
            return false;
        }
        if (doc.m_bBadPoint == 1 && doc.m_nRound < doc.m_nMaxRounds)
            continue;
        progress.SetPos(2 * doc.m_nMaxRounds + 2);
        doc.SetModifiedFlag(true);
        return true;
    }
}

// The short adjustment of the pixel-size search; the start focal length is the first
// image's after it, 0 when it failed (unchanged when the set-up failed).
template <class Doc>
int RunStartAdjustmentOf(Doc& doc) {
    COrientation& o = doc.m_orientation;
    if (!doc.SetUpOrientation(o))
        return 0;
    o.SetControlAccuracy(ControlAccuracyOf(doc), 1000.0);
    const int result = o.RunBundleStart(DistortionMode(doc.m_nDistortionModel)) ? 1 : 0;
    doc.m_dStartFocal =
        result != 0 && !o.images.empty() ? o.images.front().camera.focalLength : 0.0;
    return result;
}

template <class Doc>
int TryPixelSizeOf(Doc& doc) {
    return doc.BuildCoordinateFileList() && doc.RunStartAdjustment() != 0 ? 1 : 0;
}

// The automatic pixel-size search: square sizes from 0.001 to 0.02 mm in steps of 0.0005,
// then +-0.0005 about the best in steps of 0.0001, keeping the size whose start adjustment
// gives the focal length nearest the initial one; the project is saved with it.
template <class Doc>
bool SearchPixelSizeOf(Doc& doc, platform::ProgressSink& progress) {
    progress.SetRange(0, 50);
    progress.SetStatus(CalcText(kIdsCalculatingPixelSize));
    int steps = 0;
    // One stage: the square sizes from `from` while below `to` in steps of `step`; the
    // best of them goes into the document. A cancel, or a stage whose every trial failed,
    // puts (keepX, keepY) back. False when the search stops.
    auto stage = [&](double from, double to, double step, double keepX, double keepY) {
        double bestDiff = DBL_MAX;
        double best = 0.0;
        int failures = 0, trials = 0;
        for (double s = from; s < to; s += step) {
            doc.m_dPixelSizeX = s;
            doc.m_dPixelSizeY = s;
            // A trial that fails before its adjustment leaves the start focal length alone:
            // a value of an earlier trial or run must not be judged as this size's.
            doc.m_dStartFocal = 0.0;
            if (doc.TryPixelSize() == 0)
                ++failures;
            const double d = std::fabs(doc.m_dInitFocal - doc.m_dStartFocal);
            if (d < bestDiff) {
                bestDiff = d;
                best = s;
            }
            if (progress.CheckCancelButton()) {
                doc.m_dPixelSizeX = keepX;
                doc.m_dPixelSizeY = keepY;
                return false;
            }
            ++trials;
            progress.SetPos(++steps);
        }
        doc.m_dPixelSizeX = best;
        doc.m_dPixelSizeY = best;
        if (failures == trials) {
            ShowCalcMessage(kMsgCannotCalculatePixelSize);
            doc.m_dPixelSizeX = keepX;
            doc.m_dPixelSizeY = keepY;
            return false;
        }
        if (best == 0.0) {
            ShowCalcMessage(kMsgCannotCalculatePixelSize);
            return false;
        }
        return true;
    };

    if (!stage(0.001, 0.0200001, 0.0005, doc.m_dPixelSizeX, doc.m_dPixelSizeY))
        return false;
    const double coarse = doc.m_dPixelSizeX;
    if (!stage(std::max(coarse - 0.0005, 0.0), coarse + 0.0005 + 0.0000001, 0.0001, coarse, coarse))
        return false;
    const std::string path = doc.m_strProjectFolder + doc.m_strProjectName + ".prj";
    if (!doc.OnSaveDocument(path)) {
        ShowCalcMessage(kMsgSaveFailed, path, platform::PromptIcon::Error);
        return false;
    }
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr);
    return true;
}

}  // namespace lensfit
