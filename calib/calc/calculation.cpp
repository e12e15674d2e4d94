/*
 * Checks and rewrites the coordinate files of the images and runs two loops over the project: the
 * calculation with removal of bad points, and the search for the pixel size. In the first, each
 * round adjusts, writes the results, takes over the judgement on the worst point and flags that
 * point in its file, so that it no longer counts as valid. The second tries square pixel sizes and
 * keeps the one whose start focal length comes nearest to the initial one. The loops reach their
 * steps through CCalculationHost, whose methods call back into the functions here.
 */
#include "calib/calc/calculation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "calib/core/image_record.h"
#include "platform/base/file.h"

namespace lensfit {

namespace {

// Taken off the sheet's target count before the share of valid points is formed.
constexpr int kSideMarks = 20;
// Reaching this share exactly is enough.
constexpr double kUsableShare = 0.75;

// One point line of a coordinate file: parsed when it holds name, x, y and flag as the
// image record reads them, so that the valid points are counted alike; other lines are
// kept as they stand (no reader takes them as valid points).
struct SwcLine {
    // Decides how the line is written back: from its fields when true, from `text` when false. An
    // unparsed line may have only some of its fields filled.
    bool parsed = false;
    std::string name;
    double x = 0.0;
    double y = 0.0;
    int flag = 0;
    std::string text;
};

struct SwcFile {
    std::string name;
    int width = 0;
    int height = 0;
    // The number stated in the header, which need not match `points`: that list stays empty when
    // only the header is read.
    int count = 0;
    std::vector<SwcLine> points;
};

// Kept apart because callers treat them differently: ClearImageCoordinates skips a file it cannot
// open while RemoveWorstPointInFile reports it, and an empty point line fails in both without a
// message here.
enum class ReadResult { Ok, CannotOpen, MissingLine, EmptyField, EmptyPointLine };

// The header (name, size, count) and, when asked, the count point lines. The count is the
// file's: point lines are read as they come, so a count no file backs asks for no memory.
ReadResult ReadSwc(const std::string& path, bool withPoints, SwcFile& out) {
    platform::StdioFile file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText))
        return ReadResult::CannotOpen;
    try {
        std::string line;
        if (!ReadTextLine(file, line))
            return ReadResult::MissingLine;
        out.name = TrimWhite(line);
        if (!ReadTextLine(file, line))
            return ReadResult::MissingLine;
        if (IsBlank(line))
            return ReadResult::EmptyField;
        std::sscanf(line.c_str(), "%d %d", &out.width, &out.height);
        if (!ReadTextLine(file, line))
            return ReadResult::MissingLine;
        if (IsBlank(line))
            return ReadResult::EmptyField;
        std::sscanf(line.c_str(), "%d", &out.count);
        if (!withPoints)
            return ReadResult::Ok;
        // A count of 0 or less reads no point line and still ends in Ok. Fewer lines than the
        // count end in MissingLine.
        for (int i = 0; i < out.count; ++i) {
            if (!ReadTextLine(file, line))
                return ReadResult::MissingLine;
            if (IsBlank(line))
                return ReadResult::EmptyPointLine;
            SwcLine p;
            // The extra byte holds the terminator, so %s fits even when the name fills the whole
            // line.
            std::vector<char> name(line.size() + 1);  // a field is never longer than its line
            // All four fields are required: "P12 10.5 20.25 0" gives 4 and is parsed, "P12 10.5
            // 20.25" gives 3 and is kept as text.
            p.parsed =
                std::sscanf(line.c_str(), "%s %lf %lf %d", name.data(), &p.x, &p.y, &p.flag) == 4;
            p.name = name.data();
            p.text = TrimWhite(line);
            out.points.push_back(std::move(p));
        }
    } catch (const platform::FileException&) {
        // A read error halfway is treated like a line that is not there.
        return ReadResult::MissingLine;
    }
    return ReadResult::Ok;
}

// Writes the three lines in the order ReadSwc expects. The count is a parameter so that a cleared
// file can state 0.
std::string SwcHeader(const SwcFile& f, int count) {
    return FormatText("%s\n", f.name.c_str()) + FormatText("%d\t%d\n", f.width, f.height) +
           FormatText("%d\n", count);
}

// Lines that did not parse count as excluded too, so the file's count less this number gives its
// valid points.
int Excluded(const SwcFile& f) {
    int n = 0;
    for (const SwcLine& p : f.points)
        if (!p.parsed || p.flag != 0)
            ++n;
    return n;
}

}  // namespace

bool EnoughValidPoints(int validPoints, int sheetTargetCount) {
    // A sheet of 120 targets leaves 100: 75 valid points give 0.75 and pass, 74 give 0.74 and
    // fail.
    const int usable = sheetTargetCount - kSideMarks;
    // A sheet of no more targets than side marks gives no share to test against.
    if (usable <= 0)
        return validPoints > 0;
    // Without the cast the integer division would turn 74 / 100 into 0.
    return static_cast<double>(validPoints) / usable >= kUsableShare;
}

// Stops at the first file that fails, after naming it in a message; later files are not looked at.
bool CheckImageCoordinates(const std::vector<std::string>& swcPaths, int sheetTargetCount) {
    if (swcPaths.size() < 5) {
        ShowCalcMessage(kMsgTooFewImages);
        return false;
    }
    for (const std::string& path : swcPaths) {
        CImage image;
        int valid = 0;
        if (!image.ReadPointFile(path, valid)) {
            ShowCalcMessage(kMsgImageWithoutPoints, path);
            return false;
        }
        // Tested before the share so that a file without any valid point gets its own message.
        if (valid == 0) {
            ShowCalcMessage(kMsgNoMeasuredPoint, path);
            return false;
        }
        if (!EnoughValidPoints(valid, sheetTargetCount)) {
            ShowCalcMessage(kMsgValidPointsInsufficient, path);
            return false;
        }
    }
    return true;
}

RemoveResult RemoveWorstPointInFile(const std::string& path, int worstPoint, int sheetTargetCount) {
    // The point is flagged, not deleted, which keeps the header's count and the order of the
    // lines.
    SwcFile f;
    switch (ReadSwc(path, true, f)) {
        case ReadResult::Ok:
            break;
        case ReadResult::CannotOpen:
            ShowCalcMessage(kMsgCannotOpen, path, platform::PromptIcon::Warning);
            return RemoveResult::Failed;
        case ReadResult::MissingLine:
        case ReadResult::EmptyField:
            ShowCalcMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
            return RemoveResult::Failed;
        case ReadResult::EmptyPointLine:
            return RemoveResult::Failed;
    }
    const int before = Excluded(f);
    int index = 0;
    // worstPoint counts from 0 over the valid points only. With the flags 0, 1, 0, 0 and
    // worstPoint 1, the second line is skipped and the third one is flagged.
    for (SwcLine& p : f.points) {
        if (!p.parsed || p.flag != 0)
            continue;
        if (index++ == worstPoint) {
            p.flag = kFlagRemovedWorst;
            break;
        }
    }
    const int after = Excluded(f);
    // An index beyond the valid points flags nothing; the difference is then 0 and the file is
    // left unwritten.
    if (after - before != 1) {
        ShowCalcMessage(kMsgCannotRemoveBadPoints);
        return RemoveResult::Failed;
    }
    // Flagged lines are still lines of the file, so the header repeats the old count.
    std::string text = SwcHeader(f, f.count);
    for (const SwcLine& p : f.points) {
        // Parsed lines are written anew with six decimals; the others go back as their trimmed
        // text.
        if (p.parsed)
            text += FormatText("%s\t\t%lf\t%lf\t%d\n", p.name.c_str(), p.x, p.y, p.flag);
        else
            text += p.text + "\n";
    }
    if (!WriteResultText(path, text))
        return RemoveResult::Failed;
    // Judged after the write, so the point stays flagged in the file even when too few are left.
    if (!EnoughValidPoints(f.count - after, sheetTargetCount)) {
        ShowCalcMessage(kMsgTooFewPointsLeft);
        return RemoveResult::TooFewLeft;
    }
    return RemoveResult::Removed;
}

// Keeps name and size of each file and drops its points by writing a count of 0. Files handled
// before a failure stay cleared.
bool ClearImageCoordinates(const std::vector<std::string>& swcPaths) {
    for (const std::string& path : swcPaths) {
        if (path.empty()) {
            ShowCalcMessage(kMsgSwcReadFailed);
            return false;
        }
        SwcFile f;
        switch (ReadSwc(path, false, f)) {
            case ReadResult::Ok:
                break;
            case ReadResult::CannotOpen:
                // A file that cannot be opened is passed over and does not stop the others.
                continue;
            case ReadResult::MissingLine:
                ShowCalcMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
                return false;
            case ReadResult::EmptyField:
            case ReadResult::EmptyPointLine:
                return false;
        }
        if (!WriteResultText(path, SwcHeader(f, 0)))
            return false;
    }
    return true;
}

// --- Steps over the project -----------------------------------------------------------------

std::vector<std::string> SwcPathsOf(const CCalculationHost& doc) {
    return std::vector<std::string>(std::begin(doc.m_aSwcPaths), std::end(doc.m_aSwcPaths));
}

int SheetTargetCountOf(const CCalculationHost& doc) {
    return static_cast<int>(std::size(doc.m_aControlPoints));
}

bool GetControlPointsOf(const CCalculationHost& doc, std::vector<CXYZ>& out) {
    out.clear();
    for (const auto& p : doc.m_aControlPoints) {
        if (!p)
            continue;
        // The point's number becomes its name, so number 7 is called "7".
        out.emplace_back(FormatText("%d", p->number), p->x, p->y, p->z);
    }
    return !out.empty();
}

// The steps build on each other and the first failure ends them: initial values, at least one
// control point, the loaded images, then an orientation for every image.
bool SetUpOrientationOf(CCalculationHost& doc, COrientation& o) {
    if (!doc.HasInitialValues())
        return false;
    std::vector<CXYZ> controls;
    if (!GetControlPointsOf(doc, controls))
        return false;
    if (!doc.LoadOrientation(controls, o))
        return false;
    return o.InitSingleOrientations() && o.AllImagesOriented();
}

CXYZ ControlAccuracyOf(const CCalculationHost& doc) {
    return CXYZ(doc.m_dCtrlAccuracy[0], doc.m_dCtrlAccuracy[1], doc.m_dCtrlAccuracy[2]);
}

bool WriteCameraFileOf(const CCalculationHost& doc) {
    // The same path that auto focus writes to, so the two results replace each other.
    return WriteCalibrationCameraFile(doc.m_strProjectFolder + doc.m_strProjectName + ".cmr",
                                      doc.m_orientation, doc.m_nDistortionModel, doc.m_dPixelSizeX,
                                      doc.m_dPixelSizeY);
}

bool WriteBundleDatOf(CCalculationHost& doc, const COrientation& o, int bundleResult,
                      const CResultValues& values) {
    CBundleDatInput in;
    in.bundleResult = bundleResult;
    in.pixelSizeX = doc.m_dPixelSizeX;
    in.pixelSizeY = doc.m_dPixelSizeY;
    in.round = doc.m_nRound;
    in.meanImageRms = values[kResultImageRms];
    CPassJudge judge;
    // The judge starts from the document's present values and hands them back changed. If the
    // write fails, the document keeps what it had.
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

// Returns 1 only when the adjustment and both checked writes succeed. After a failed adjustment
// the writers still run, Bundle.dat being given 0 as bundleResult, and the function then returns
// 0.
int CalculateOnceOf(CCalculationHost& doc) {
    CResultValues& values = doc.m_dAccuracy;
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

std::string SwcPathOfImage(const CCalculationHost& doc, int image) {
    const std::vector<std::string> paths = SwcPathsOf(doc);
    const COrientation& o = doc.m_orientation;
    // The index counts the images of the orientation, whose order may differ from that of the path
    // list, so the file is looked for by its title first.
    if (image >= 0 && image < static_cast<int>(o.images.size())) {
        const std::string& name = o.images[static_cast<size_t>(image)].name;
        for (const std::string& p : paths)
            if (FileTitle(p) == name)
                return p;
    }
    // When no title matches, the same position in the path list is used; an index outside it gives
    // an empty string, which RemoveWorstPointOf rejects.
    return image >= 0 && image < static_cast<int>(paths.size()) ? paths[static_cast<size_t>(image)]
                                                                : std::string();
}

bool RemoveWorstPointOf(CCalculationHost& doc) {
    // A residual of -1.0 or a negative index means that no worst point is known.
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
            // Too few points left makes the result NG; a plain failure leaves the result state
            // alone.
            doc.m_nResultState = kStateNg;
            return false;
        case RemoveResult::Failed:
            break;
    }
    return false;
}

bool RunCalculationOf(CCalculationHost& doc, platform::ProgressSink& progress) {
    doc.m_nRound = 0;
    // With 5 as the maximum the range is 12: round 0 sets 1 and 2, round 4 sets 9 and 10, and the
    // end sets 12.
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
        // CalculateOnce has just refreshed this flag from the judgement. Only a removed point
        // counts as a round; without a bad point the loop ends.
        if (doc.m_bBadPoint == 1) {
            if (!doc.RemoveWorstPoint())
                return false;
            doc.m_nRound += 1;
        }
        // Asked once per round, after the files are written, so a cancel does not interrupt a step
        // halfway.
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

int RunStartAdjustmentOf(CCalculationHost& doc) {
    COrientation& o = doc.m_orientation;
    if (!doc.SetUpOrientation(o))
        return 0;
    o.SetControlAccuracy(ControlAccuracyOf(doc), 1000.0);
    const int result = o.RunBundleStart(DistortionMode(doc.m_nDistortionModel)) ? 1 : 0;
    // The focal length of the first image stands for the whole set; 0.0 marks a failed adjustment.
    doc.m_dStartFocal =
        result != 0 && !o.images.empty() ? o.images.front().camera.focalLength : 0.0;
    return result;
}

int TryPixelSizeOf(CCalculationHost& doc) {
    // The file list has to be built first; if that fails, no adjustment is tried.
    return doc.BuildCoordinateFileList() && doc.RunStartAdjustment() != 0 ? 1 : 0;
}

bool SearchPixelSizeOf(CCalculationHost& doc, platform::ProgressSink& progress) {
    // The coarse stage makes 39 trials (0.0010 to 0.0200 by 0.0005) and the fine one 11, which
    // fills the 50 steps.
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
            // With an initial focal length of 35, a start value of 34.2 gives 0.8, while a failed
            // trial gives the full 35. On equal differences the smaller size stays, because the
            // test is strict.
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

    // The upper bound lies a little above 0.02 so that the last size is still tried in spite of
    // rounding in the repeated addition.
    if (!stage(0.001, 0.0200001, 0.0005, doc.m_dPixelSizeX, doc.m_dPixelSizeY))
        return false;
    const double coarse = doc.m_dPixelSizeX;
    // Searches one coarse step to either side: around 0.0050 the sizes run from 0.0045 to 0.0055.
    // A cancel here keeps the coarse result.
    if (!stage(std::max(coarse - 0.0005, 0.0), coarse + 0.0005 + 0.0000001, 0.0001, coarse, coarse))
        return false;
    const std::string path = doc.m_strProjectFolder + doc.m_strProjectName + ".prj";
    // The size found goes into the project file at once; when saving fails, the search counts as
    // failed although the document holds the new size.
    if (!doc.OnSaveDocument(path)) {
        ShowCalcMessage(kMsgSaveFailed, path, platform::PromptIcon::Error);
        return false;
    }
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews();
    return true;
}

// This and the methods below only pass the host on. The loops call the steps through them and not
// the functions directly.
bool CCalculationHost::SetUpOrientation(COrientation& o) {
    return SetUpOrientationOf(*this, o);
}

int CCalculationHost::CalculateOnce() {
    return CalculateOnceOf(*this);
}

bool CCalculationHost::RemoveWorstPoint() {
    return RemoveWorstPointOf(*this);
}

int CCalculationHost::RunStartAdjustment() {
    return RunStartAdjustmentOf(*this);
}

int CCalculationHost::TryPixelSize() {
    return TryPixelSizeOf(*this);
}

}  // namespace lensfit
