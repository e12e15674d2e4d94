/*
 * Estimates a camera's focal length and two radial distortion terms from the pass points of a
 * stereo pair, by orienting the pair with many trial values and keeping the one with the smallest
 * y-parallax error. Run fixes the order: orient, optionally add points, search the focal length
 * and K1, then repeat with corrected coordinates and finer steps. State carries the values between
 * the steps: the best terms are results, the work terms are what Working applies to coordinates
 * now. Checks of added points read the pair's files again, so measurements must be saved before
 * they are judged. A Host receives progress and reports and can stop a search.
 */
#include "calib/calc/auto_focus.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <thread>

#include "calib/calc/calc_messages.h"
#include "calib/core/camera.h"
#include "calib/core/obeq.h"
#include "calib/core/text_io.h"
#include "calib/image/moravec.h"
#include "calib/measure/auto2d_data.h"
#include "platform/base/file.h"

namespace lensfit::autofocus {

namespace {

constexpr const char* kLeftName = "LeftImage";
constexpr const char* kRightName = "RightImage";

// The shift grows with the distance from the principal point: k1 and k2 act along the radius, p1
// and p2 add the decentring part. With k1 = 0.0001 and the other terms 0, the point (3, 4) has r2
// = 25 and dr = 0.0025, so the shift is (0.0075, 0.01).
void Correction(const Interior& io, double x, double y, double& cx, double& cy) {
    const double r2 = x * x + y * y;
    const double dr = io.k1 * r2 + io.k2 * r2 * r2;
    cx = x * dr + io.p1 * (r2 + 2.0 * x * x) + 2.0 * io.p2 * x * y;
    cy = y * dr + io.p2 * (r2 + 2.0 * y * y) + 2.0 * io.p1 * x * y;
}

// Loads a pair into r without the message of a short pairing (checked once up front).
void LoadPair(CRelOri& r, double f, const std::vector<CXYZ>& left, const std::vector<CXYZ>& right) {
    r.Reset();
    r.leftName = kLeftName;
    r.rightName = kRightName;
    // Both photographs and the normal distance take the same f, since it is the one unknown under
    // trial.
    r.leftFocal = f;
    r.rightFocal = f;
    r.normalDistance = f;
    r.MatchPassPoints(left, right);
}

// The pair's y-parallax standard error with focal length f; false when it cannot be
// oriented.
bool TrialError(double f, const std::vector<CXYZ>& left, const std::vector<CXYZ>& right,
                double& error) {
    CRelOri r;
    LoadPair(r, f, left, right);
    if (r.FindStartAngles() == 0)
        return false;
    // The sign is dropped because the searches look for the smallest value, which must mean the
    // one nearest to zero.
    error = std::fabs(r.yParallaxSd);
    return true;
}

// A request of 0 or less takes the processor's count, which the standard library may report as 0,
// so at least one thread results. There are no more threads than items: 16 asked for 5 items gives
// 5.
int ThreadCount(int asked, size_t work) {
    int n = asked > 0 ? asked : static_cast<int>(std::thread::hardware_concurrency());
    n = std::max(1, n);
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(n), std::max<size_t>(work, 1)));
}

// fn(i) for i in [0, n) on `threads` threads; every i is done exactly once.
template <class Fn>
void ParallelFor(size_t n, int threads, Fn fn) {
    const int count = ThreadCount(threads, n);
    if (count <= 1) {
        for (size_t i = 0; i < n; ++i)
            fn(i);
        return;
    }
    // Threads draw the next index from one atomic counter, so no index is handed out twice and a
    // thread with quick trials simply takes more of them.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < n; i = next++)
            fn(i);
    };
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread works too. The joins must come before the
    // return, as the threads use locals of this function by reference.
    for (int t = 1; t < count; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

// Errors of a batch of trials; NaN where a trial was skipped or failed.
std::vector<double> BatchErrors(const std::vector<double>& fs,
                                const std::vector<std::vector<CXYZ>>& lefts,
                                const std::vector<std::vector<CXYZ>>& rights, int threads) {
    // Each trial writes just its own element, so the threads need no lock.
    std::vector<double> errors(fs.size(), std::nan(""));
    ParallelFor(fs.size(), threads, [&](size_t i) {
        // Written as a negation so that a NaN focal length is skipped as well.
        if (!(fs[i] > 0.0))
            return;
        // A list with one entry is shared by all trials, as in the focal search. Otherwise entry i
        // belongs to trial i, as in the distortion search, where each trial corrects the points
        // differently.
        const std::vector<CXYZ>& l = lefts.size() == 1 ? lefts[0] : lefts[i];
        const std::vector<CXYZ>& r = rights.size() == 1 ? rights[0] : rights[i];
        double e = 0.0;
        if (TrialError(fs[i], l, r, e))
            errors[i] = e;
    });
    return errors;
}

bool EnoughPairs(const std::vector<CXYZ>& left, const std::vector<CXYZ>& right) {
    CRelOri r;
    // The count is taken without a message first. Just a short pairing goes on to SetStereoPair,
    // whose result is dropped; the focal lengths of 1.0 are fillers.
    if (r.MatchPassPoints(left, right) >= 6)
        return true;
    // The orientation's own refusal, with its message.
    r.SetStereoPair(kLeftName, kRightName, 1.0, 1.0, left, right);
    return false;
}

// Pixel size and principal point come from s.pixel, the distortion from the work terms. Changing
// workK1 or workK2 therefore changes every later conversion, while s.pixel itself stays as it was.
Interior Working(const State& s) {
    Interior io = s.pixel;
    io.k1 = s.workK1;
    io.k2 = s.workK2;
    io.p1 = 0.0;
    io.p2 = 0.0;
    return io;
}

// Trials per progress step: large enough to keep every core busy.
constexpr size_t kBatch = 64;

// Both files of the pair, the second stage corrected with the working terms.
bool ReadPair(const State& s, int stage, bool turned, std::vector<CXYZ>& left,
              std::vector<CXYZ>& right) {
    // Stage 1 takes the coordinates uncorrected. The second file is not opened when the first
    // fails, so one failure brings no second message.
    const bool correct = stage == 2;
    const Interior io = Working(s);
    if (turned)
        return ReadPassPointsTurned(left, s.leftFile, io, correct) &&
               ReadPassPointsTurned(right, s.rightFile, io, correct);
    return ReadPassPoints(left, s.leftFile, io, correct) &&
           ReadPassPoints(right, s.rightFile, io, correct);
}

// Stage 1 stays with the initial value even though s.focal may hold another; stage 2 works with
// the value found by the first search.
double StageFocal(const State& s, int stage) {
    return stage == 1 ? s.initialFocal : s.focal;
}

// The pair of the stage read and paired with the stage's focal length in r; false when a
// file cannot be read or the pairing is refused (their messages shown).
bool LoadStagePair(const State& s, int stage, bool turned, CRelOri& r) {
    std::vector<CXYZ> left;
    std::vector<CXYZ> right;
    const double f = StageFocal(s, stage);
    return ReadPair(s, stage, turned, left, right) &&
           r.SetStereoPair(kLeftName, kRightName, f, f, left, right);
}

// The host's progress of one stage, ended on every way out.
class HostStage {
public:
    // Copying is deleted because a copy would end the stage a second time. The host is held by
    // reference and has to outlive this object.
    HostStage(Host& host, int range, unsigned message) : host_(host) {
        host_.BeginStage(range, message);
    }
    ~HostStage() { host_.EndStage(); }
    HostStage(const HostStage&) = delete;
    HostStage& operator=(const HostStage&) = delete;

private:
    Host& host_;
};

}  // namespace

// Pixel rows run down from the corner, image y runs up from the principal point. With 0.01 per
// pixel, xp = 12 and yp = 9, the pixel (1500, 500) becomes (15 - 12, 9 - 5) = (3, 4); the
// correction of the example above makes it (3.0075, 4.01).
void PixelToImage(const Interior& io, double& x, double& y, bool correct) {
    const double ix = io.pixelX * x - io.xp;
    const double iy = io.yp - io.pixelY * y;
    x = ix;
    y = iy;
    if (correct) {
        double cx = 0.0;
        double cy = 0.0;
        Correction(io, ix, iy, cx, cy);
        x = ix + cx;
        y = iy + cy;
    }
}

// Reverses PixelToImage, but takes the correction at the position given, which is already
// corrected. The way back is therefore a close approximation: 3.0075 from the example returns to
// column 1499.994 instead of 1500. pixelX and pixelY must not be 0.
void ImageToPixel(const Interior& io, double& x, double& y, bool correct) {
    double ux = x;
    double uy = y;
    if (correct) {
        double cx = 0.0;
        double cy = 0.0;
        Correction(io, x, y, cx, cy);
        ux = x - cx;
        uy = y - cy;
    }
    x = (ux + io.xp) / io.pixelX;
    y = (io.yp - uy) / io.pixelY;
}

// Expects a first line that is read but not used, the picture size, the number of points, and then
// one line per point. The list is emptied at the start and may be partly filled when the answer is
// false, so callers use it after success.
bool ReadPassPixels(const std::string& path, bool turned, std::vector<PassPixel>& out) {
    out.clear();
    platform::StdioFile file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText)) {
        ShowCalcMessage(kMsgCannotOpen, path, platform::PromptIcon::Warning);
        return false;
    }
    auto missing = [&] {
        ShowCalcMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
        return false;
    };
    // A line without a number: the plain reader says so, the turned one fails quietly.
    auto unreadable = [&] {
        if (!turned)
            ShowCalcMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
        return false;
    };
    try {
        std::string line;
        if (!ReadTextLine(file, line))
            return missing();
        int w = 0;
        int h = 0;
        if (!ReadTextLine(file, line))
            return missing();
        // One number is enough here; neither w nor h is used later.
        if (std::sscanf(line.c_str(), "%d %d", &w, &h) < 1)
            return unreadable();
        int count = 0;
        if (!ReadTextLine(file, line))
            return missing();
        if (std::sscanf(line.c_str(), "%d", &count) < 1)
            return unreadable();
        // This tests the announced count. Points left out below for their flag can still bring the
        // list under 6, which the pairing has to notice.
        if (count < 6) {
            ShowCalcMessage(kMsgPassPointsInFile, path, platform::PromptIcon::Warning);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (!ReadTextLine(file, line))
                return missing();
            long number = 0;
            long flag = 0;
            double column = 0.0;
            double row = 0.0;
            // A point line must hold all four numbers: a part of one is no position.
            if (std::sscanf(line.c_str(), "%ld%lf%lf%ld", &number, &column, &row, &flag) < 4)
                return unreadable();
            if (flag != 0)
                continue;
            PassPixel p;
            p.number = static_cast<int>(number);
            // A quarter turn about the corner: column 100, row 40 becomes column 40, row -100.
            p.column = turned ? row : column;
            p.row = turned ? -column : row;
            out.push_back(p);
        }
    } catch (const platform::FileException&) {
        return missing();
    }
    return true;
}

// The pixels stay unchanged, so one reading can be converted again and again with other terms, as
// SearchDistortionTerm does. The point number becomes the name as text, and z stays 0.
std::vector<CXYZ> ToImage(const std::vector<PassPixel>& pixels, const Interior& io, bool correct) {
    std::vector<CXYZ> points;
    points.reserve(pixels.size());
    for (const PassPixel& p : pixels) {
        double x = p.column;
        double y = p.row;
        PixelToImage(io, x, y, correct);
        points.emplace_back(std::to_string(p.number), x, y, 0.0);
    }
    return points;
}

// Points are appended to what the list already holds, and that happens after the whole file was
// read, so a failure leaves the list as it was.
bool ReadPassPoints(std::vector<CXYZ>& points, const std::string& path, const Interior& io,
                    bool correct, bool turned) {
    std::vector<PassPixel> pixels;
    if (!ReadPassPixels(path, turned, pixels))
        return false;
    const std::vector<CXYZ> read = ToImage(pixels, io, correct);
    points.insert(points.end(), read.begin(), read.end());
    return true;
}

// The turned reading of the file alone turns the pixels about the image's corner, which
// moves every point by the principal point's offset as well; a pair read that way is no
// longer the same photograph turned, and no pass point would pass its check. So the
// points are turned about the principal point: (x, y) becomes (-y, x).
bool ReadPassPointsTurned(std::vector<CXYZ>& points, const std::string& path, const Interior& io,
                          bool correct) {
    std::vector<PassPixel> pixels;
    if (!ReadPassPixels(path, true, pixels))  // its quiet refusals
        return false;
    // Undoes the turn that the quiet reading made: (40, -100) becomes (100, 40) again. The
    // correction is then computed for the unturned picture, and the image coordinates are turned
    // last.
    for (PassPixel& p : pixels) {
        const double column = -p.row;
        p.row = p.column;
        p.column = column;
    }
    for (const CXYZ& q : ToImage(pixels, io, correct))
        points.emplace_back(q.name, -q.y, q.x, 0.0);
    return true;
}

// Fits the eight coefficients that map left image coordinates to right ones as a quotient with a
// common denominator. Multiplying X = (a0 x + a1 y + a2) / (a6 x + a7 y + 1) by its denominator
// makes it linear, so each pair gives one row for X and one for Y, with the known value in the
// ninth column.
bool FitPairTransform(const CRelOri& pair, std::vector<double>& transform) {
    const size_t n = std::min(pair.leftPoints.size(), pair.rightPoints.size());
    // A failed fit keeps the coefficients the densification predicts with.
    transform.resize(9, 0.0);
    CObeq eq(static_cast<int>(2 * n), 9);
    for (size_t i = 0; i < n; ++i) {
        const double x = pair.leftPoints[i].x;
        const double y = pair.leftPoints[i].y;
        const double X = pair.rightPoints[i].x;
        const double Y = pair.rightPoints[i].y;
        const int r = static_cast<int>(2 * i);
        const double row0[9] = {x, y, 1.0, 0.0, 0.0, 0.0, -X * x, -X * y, X};
        const double row1[9] = {0.0, 0.0, 0.0, x, y, 1.0, -Y * x, -Y * y, Y};
        for (int c = 0; c < 9; ++c) {
            eq.SetCoef(r, c, row0[c]);
            eq.SetCoef(r + 1, c, row1[c]);
        }
    }
    if (!eq.Solve())
        return false;
    // Eight values are written; the ninth element of the vector is left alone.
    for (int k = 0; k < 8; ++k)
        transform[static_cast<size_t>(k)] = eq.GetSolution(k);
    return true;
}

// With a = (1, 0, 5, 0, 1, 0, 0.01, 0), the point (100, 0) has d = 2 and X = 105 / 2 = 52.5. A
// denominator of exactly 0 is replaced by the smallest normal number, which avoids dividing by
// zero; DensifyPassPoints drops results that are not finite.
void ApplyPairTransform(const std::vector<double>& a, double x, double y, double& X, double& Y) {
    double d = a[6] * x + a[7] * y + 1.0;
    if (d == 0.0)
        d = DBL_MIN;
    X = (a[0] * x + a[1] * y + a[2]) / d;
    Y = (a[3] * x + a[4] * y + a[5]) / d;
}

// The centre is rounded to a whole number, for positive starts the nearest: 49.7 gives 50, and a
// half width of 10 makes the grid run from 40 to 60. At a step of 0.02 these are 1001 trials.
std::vector<double> FocalTrials(double start, double half, double step) {
    const double centre = std::trunc(start + 0.5);
    std::vector<double> trials;
    // Repeated addition drifts above the exact grid; the bound carries the same small
    // margin as the distortion passes, so the last grid value is tried.
    const double end = centre + half + step * 1e-6;
    for (double f = centre - half; f <= end; f += step)
        trials.push_back(f);
    return trials;
}

// The values come from repeated addition, so callers pass an end slightly above the last value
// they want; otherwise rounding could lose it.
std::vector<double> DistortionPass(double first, double step, double end) {
    std::vector<double> values;
    for (double v = first; v <= end; v += step)
        values.push_back(v);
    return values;
}

// The limit is one pixel, taken as the mean of both pixel sizes: 0.005 and 0.007 allow an error up
// to 0.006. A mean of 0 refuses everything, so callers tell that case apart for their message.
bool JudgedOk(double sigma, double pixelX, double pixelY) {
    const double m = (pixelX + pixelY) * 0.5;
    return m > 0.0 && std::fabs(sigma) <= m;
}

// Answers 0 to keep the point and 1 to drop it. All limits count in pixels: with m = 0.006 and a
// reference error of 0.2, the standard error may reach 0.0036, the last parallax, taken as that of
// the new point, must stay below 0.0042, and the largest one below 0.006.
int JudgeAddedPoint(const CRelOri& pair, double pixelX, double pixelY, double referenceError) {
    const double m = (pixelX + pixelY) * 0.5;
    if (!JudgedOk(pair.yParallaxSd, pixelX, pixelY) || pair.yParallaxes.empty())
        return 1;
    if (std::fabs(pair.yParallaxSd) / m > 3.0 * referenceError)
        return 1;
    if (std::fabs(pair.yParallaxes.back()) / m >= 0.7)
        return 1;
    if (std::fabs(pair.maxYParallax) / m >= 1.0)
        return 1;
    return 0;
}

// A number counts as used when either side has it: with 10000 on the left and 10001 on the right,
// a start at 10000 gives 10002.
int NextFreeNumber(int first, const std::vector<CXYZ>& left, const std::vector<CXYZ>& right) {
    auto used = [&](int n) {
        const std::string name = std::to_string(n);
        for (const CXYZ& p : left)
            if (p.name == name)
                return true;
        for (const CXYZ& p : right)
            if (p.name == name)
                return true;
        return false;
    };
    int n = first;
    while (used(n))
        ++n;
    return n;
}

bool OrientStereoPair(State& s, int stage, std::vector<double>& transform, CRelOri* out,
                      Host* host) {
    const double f = StageFocal(s, stage);
    CRelOri r;
    if (!LoadStagePair(s, stage, false, r))
        return false;
    if (r.FindStartAngles() == 0) {
        ShowCalcMessage(kMsgRelOriFailed);
        return false;
    }
    // The report and the copy into out come before the accuracy test, so the caller gets the
    // orientation even when the answer is false.
    if (host)
        host->Report(r, f, s.bestK1, s.bestK2);
    if (out)
        *out = r;
    const double m = (s.pixel.pixelX + s.pixel.pixelY) * 0.5;
    if (!JudgedOk(r.yParallaxSd, s.pixel.pixelX, s.pixel.pixelY)) {
        ShowCalcMessage(m == 0.0 ? kMsgPixelSizeIncorrect : kMsgRelOriNotAccurate);
        return false;
    }
    // Kept in pixels as the yardstick by which JudgeAddedPoint measures each added point, so this
    // function has to run before the densification of its stage.
    s.referenceError = std::fabs(r.yParallaxSd) / m;
    return FitPairTransform(r, transform);
}

// Tells whether a row of trial errors fails to single out a value. For errors 5, 1, 4 the winner
// lies inside and the two ends decide; for 1, 2, 3 it is the first trial, and the true minimum may
// lie outside the grid.
bool GridLeavesValueOpen(const std::vector<double>& errors) {
    size_t winner = errors.size();
    for (size_t i = 0; i < errors.size(); ++i)
        if (!std::isnan(errors[i]) && (winner == errors.size() || errors[i] < errors[winner]))
            winner = i;
    if (winner == errors.size())
        return false;  // no orientation at all: the final one decides
    if (winner == 0 || winner + 1 == errors.size())
        return true;
    // Both ends must be clearly worse than the winner; a failed orientation is.
    auto clearlyWorse = [&](double e) {
        return std::isnan(e) || e >= kOpenGridRatio * errors[winner];
    };
    return !(clearlyWorse(errors.front()) && clearlyWorse(errors.back()));
}

bool SearchFocalLength(State& s, int stage, Host& host) {
    std::vector<CXYZ> left;
    std::vector<CXYZ> right;
    if (!ReadPair(s, stage, false, left, right))
        return false;
    const HostStage progress(host, 1000, kIdsCalculatingFocal);
    const double startValue = s.focal;
    // s.focal is overwritten while the search runs, so each failure from here on puts this value
    // back: the initial one in stage 1, the one found earlier in stage 2.
    const double fallback = stage == 1 ? s.initialFocal : startValue;
    const std::vector<double> trials =
        stage == 1 ? FocalTrials(s.initialFocal, 10.0, 0.02) : FocalTrials(s.focal, 5.0, 0.01);
    if (!EnoughPairs(left, right)) {
        s.focal = fallback;
        return false;
    }
    double best = DBL_MAX;
    std::vector<double> all;
    all.reserve(trials.size());
    // Cancelling is possible between batches. The winner is picked after each batch in grid order
    // and with a strict comparison, so of equal errors the smaller f wins, whatever order the
    // threads finished in.
    for (size_t begin = 0; begin < trials.size(); begin += kBatch) {
        const size_t end = std::min(trials.size(), begin + kBatch);
        const std::vector<double> fs(trials.begin() + static_cast<long>(begin),
                                     trials.begin() + static_cast<long>(end));
        const std::vector<double> errors = BatchErrors(fs, {left}, {right}, s.threads);
        all.insert(all.end(), errors.begin(), errors.end());
        for (size_t i = 0; i < fs.size(); ++i)
            if (errors[i] < best) {  // NaN never is
                best = errors[i];
                s.focal = fs[i];
            }
        if (!host.Progress(static_cast<int>(end))) {
            s.focal = fallback;
            return false;
        }
    }
    // A pair that does not fix f (a flat sheet) has its smallest error at an end of the
    // grid, or no clear minimum; that value was written as the camera's focal length.
    // The trials with f <= 0 were skipped, not refused: the grid starts after them.
    const auto firstTrial =
        std::find_if(trials.begin(), trials.end(), [](double f) { return f > 0.0; });
    if (GridLeavesValueOpen(
            std::vector<double>(all.begin() + (firstTrial - trials.begin()), all.end()))) {
        s.focal = fallback;
        ShowCalcMessage(kMsgFocalUndetermined, platform::PromptIcon::Warning);
        return false;
    }
    // The trials kept nothing but their error, so the pair is oriented once more with the winner
    // to have a complete result to report.
    CRelOri r;
    LoadPair(r, s.focal, left, right);
    if (r.FindStartAngles() == 0) {
        s.focal = fallback;
        ShowCalcMessage(kMsgRelOriFailed);
        return false;
    }
    host.Report(r, s.focal, s.bestK1, s.bestK2);
    return true;
}

bool SearchDistortionTerm(State& s, int term, Host& host) {
    // These are references into the state: writing work changes what Working returns, and writing
    // best changes the result itself.
    double& best = term == 1 ? s.bestK1 : s.bestK2;
    double& work = term == 1 ? s.workK1 : s.workK2;
    if (term == 1) {
        s.workK1 = 0.0;
        s.workK2 = 0.0;
    } else {
        // K2 is searched with K1 held at its result, so the search for term 1 has to come first.
        s.workK1 = s.bestK1;
        s.workK2 = 0.0;
    }
    // The files are read once: a search changes only how their pixels are corrected.
    std::vector<PassPixel> leftPixels;
    std::vector<PassPixel> rightPixels;
    if (!ReadPassPixels(s.leftFile, false, leftPixels) ||
        !ReadPassPixels(s.rightFile, false, rightPixels)) {
        // Each failure of this search leaves the term at 0, which means no correction by it,
        // rather than a half-refined value.
        best = 0.0;
        return false;
    }
    if (!EnoughPairs(ToImage(leftPixels, Working(s), true),
                     ToImage(rightPixels, Working(s), true))) {
        best = 0.0;
        return false;
    }
    // Six passes of 21 values each make the range of 126.
    const HostStage progress(host, 126, term == 1 ? kIdsCalculatingK1 : kIdsCalculatingK2);
    const double firstStep = term == 1 ? 0.001 : 0.0001;
    const double first = term == 1 ? -0.01 : -0.001;
    const double firstEnd = term == 1 ? 0.0100001 : 0.00100001;
    int counter = 0;
    double step = firstStep;
    // Each later pass covers one step to either side of the winner at a tenth of the spacing. If
    // K1 = 0.003 wins the first pass, the second tries 0.002 to 0.004 in steps of 0.0001; the
    // sixth pass has a spacing of 1e-8 for K1 and 1e-9 for K2.
    for (int pass = 1; pass <= 6; ++pass) {
        std::vector<double> values;
        if (pass == 1) {
            values = DistortionPass(first, firstStep, firstEnd);
        } else {
            const double b = best;
            values = DistortionPass(b - step, step / 10.0, b + 1.000001 * step);
            step /= 10.0;
        }
        // Adding steps from -0.01 upwards leaves a tiny remainder where zero is meant; it is set
        // to exactly 0.
        for (double& v : values)
            if (std::fabs(v) < 1e-13)
                v = 0.0;
        std::vector<std::vector<CXYZ>> lefts(values.size());
        std::vector<std::vector<CXYZ>> rights(values.size());
        // The corrected points of all trials are made here, before the threads start, because
        // Working reads the shared work term. The threads then read nothing but finished lists.
        for (size_t i = 0; i < values.size(); ++i) {
            work = values[i];
            lefts[i] = ToImage(leftPixels, Working(s), true);
            rights[i] = ToImage(rightPixels, Working(s), true);
        }
        const std::vector<double> fs(values.size(), s.focal);
        const std::vector<double> errors = BatchErrors(fs, lefts, rights, s.threads);
        // Each pass is judged by its own errors. If none of its trials can be oriented, the winner
        // of the pass before stays.
        double bestError = DBL_MAX;
        for (size_t i = 0; i < values.size(); ++i)
            if (errors[i] < bestError) {
                bestError = errors[i];
                best = values[i];
            }
        counter += static_cast<int>(values.size());
        if (!host.Progress(counter)) {
            best = 0.0;
            return false;
        }
        // The later passes refine around the first pass's winner: at an end of its range
        // the term is not fixed by the pair.
        if (pass == 1 && GridLeavesValueOpen(errors)) {
            best = 0.0;
            ShowCalcMessage(kMsgDistortionUndetermined, platform::PromptIcon::Warning);
            return false;
        }
    }
    // The work term still holds the last trial value, so it is set to the winner before the final
    // orientation reads it.
    work = best;
    CRelOri r;
    LoadPair(r, s.focal, ToImage(leftPixels, Working(s), true),
             ToImage(rightPixels, Working(s), true));
    if (r.FindStartAngles() == 0) {
        best = 0.0;
        ShowCalcMessage(kMsgRelOriFailed);
        return false;
    }
    host.Report(r, s.focal, s.bestK1, s.bestK2);
    return true;
}

// Refits the transform after a point was accepted. Unlike OrientStereoPair it applies no accuracy
// limit and leaves the reference error alone, so the yardstick stays the same for the whole
// densification.
bool ComputePairTransform(const State& s, int stage, std::vector<double>& transform) {
    CRelOri r;
    return LoadStagePair(s, stage, false, r) && r.FindStartAngles() != 0 &&
           FitPairTransform(r, transform);
}

// Answers 0 when the point may stay, 1 when it must go, and 2 when the whole run must stop. It
// judges what the files hold, so both measurements have to be saved first.
int CheckAddedPassPoint(const State& s, int stage, bool turned, Host* host) {
    const double f = StageFocal(s, stage);
    CRelOri r;
    if (!LoadStagePair(s, stage, turned, r))
        return 2;
    if (r.FindStartAngles() == 0)
        return 1;
    if (host)
        host->Report(r, f, s.bestK1, s.bestK2);
    if (!JudgedOk(r.yParallaxSd, s.pixel.pixelX, s.pixel.pixelY)) {
        // An orientation that is merely inaccurate is blamed on the point. With a pixel size of 0
        // no point could pass, so that ends the run.
        if ((s.pixel.pixelX + s.pixel.pixelY) * 0.5 != 0.0)
            return 1;
        ShowCalcMessage(kMsgPixelSizeIncorrect);
        return 2;
    }
    return JudgeAddedPoint(r, s.pixel.pixelX, s.pixel.pixelY, s.referenceError);
}

int ExtractFeaturePoints(const uint8_t* grey, int w, int h, int threshold, int radius,
                         int minDistance, int maxCount, int* xs, int* ys, int* values) {
    if (!grey || w <= 0 || h <= 0 || maxCount <= 0) {
        ShowCalcMessage(kMsgFeaturePointsFailed);
        return 0;
    }
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint8_t> interest;
    std::vector<uint8_t> work;
    std::vector<int> v;
    std::vector<int> x;
    std::vector<int> y;
    try {
        interest.resize(plane);
        // Four bytes of working space for each pixel.
        work.resize(4 * plane);
        CMorabec::ComputeInterest(grey, work.data(), interest.data(), w, h, 0, 0, w, h, threshold);
        // The count returned here sizes the three lists that CollectPoints fills, so both calls
        // must use the same area and radius.
        const int n = CMorabec::SuppressNonMaxima(interest.data(), w, h, 0, 0, w, h, radius);
        if (n <= 0) {
            ShowCalcMessage(kMsgFeaturePointsFailed);
            return 0;
        }
        v.resize(static_cast<size_t>(n));
        x.resize(static_cast<size_t>(n));
        y.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        ShowCalcMessage(kMsgFeaturePointsFailed);
        return 0;
    }
    CMorabec::CollectPoints(interest.data(), w, h, 0, 0, w, h, v.data(), x.data(), y.data(),
                            radius);
    const int n = static_cast<int>(v.size());
    // Ranked by value first, so that SelectSeparated considers the points in that order. The
    // caller's three arrays need room for maxCount entries.
    CMorabec::SortByValue(v.data(), x.data(), y.data(), n);
    return CMorabec::SelectSeparated(v.data(), x.data(), y.data(), values, xs, ys, n, maxCount,
                                     minDistance);
}

// The window side is a sixtieth of the picture's diagonal, cut to a whole number: 4000 x 3000 has
// a diagonal of 5000 and gives 83. Tiny pictures would give 0 and take 3 instead. Multiplying as
// double keeps the squares from overflowing.
int MatchWindowSize(int w, int h) {
    const int t = static_cast<int>(std::sqrt(double(w) * w + double(h) * h) / 60.0);
    return t == 0 ? 3 : t;
}

// A fortieth of the diagonal, in pixels: 125 for a picture of 4000 x 3000.
double AcceptanceRadius(int w, int h) {
    return std::sqrt(double(w) * w + double(h) * h) / 40.0;
}

namespace {

constexpr int kFeatureThreshold = 7;
constexpr int kFeatureRadius = 3;
constexpr int kFeatureDistance = 15;
constexpr int kFeatureCount = 200;

// A save function given by the caller replaces the writing to the coordinate file; an empty one
// means the ordinary writing.
bool SaveMeasurement(CAuto2DData& doc, const std::function<bool(CAuto2DData&)>& save) {
    const bool saved = save ? save(doc) : doc.WriteImageCoordinates(doc.coordinatePath_);
    if (!saved)
        ShowCalcMessage(kMsgWriteFileFailed, doc.coordinatePath_, platform::PromptIcon::Error);
    return saved;
}

void RemoveNumber(CAuto2DData& doc, int number) {
    const int i = doc.IndexOfPoint(number);
    if (i >= 0)
        doc.RemovePointAt(i);
}

}  // namespace

// Adds pass points by itself: each feature of the left picture is predicted in the right one
// through the transform, tracked there, numbered on both sides, saved, and kept if the orientation
// still holds. Points accepted before a cancel or failure stay in both documents, and the
// transform is updated in place.
bool DensifyPassPoints(State& s, int stage, std::vector<double>& transform, CAuto2DData& left,
                       CAuto2DData& right, Host& host,
                       const std::function<bool(CAuto2DData&)>& save) {
    if (transform.size() < 8 || !left.HasImage() || !right.HasImage()) {
        ShowCalcMessage(kMsgTransformFailed);
        return false;
    }
    const DibPoint size = left.image_.GetDimensions();
    const int w = size.x;
    const int h = size.y;
    std::vector<uint8_t> grey;
    try {
        grey.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
        ShowCalcMessage(kMsgFeaturePointsFailed);
        return false;
    }
    if (!left.image_.GetRect(grey.data(), DibRect{0, 0, w, h}, kModeGrey)) {
        ShowCalcMessage(kMsgFeaturePointsFailed);
        return false;
    }
    const int t = MatchWindowSize(w, h);
    const double radius = AcceptanceRadius(w, h);
    std::vector<int> xs(kFeatureCount);
    std::vector<int> ys(kFeatureCount);
    std::vector<int> values(kFeatureCount);
    const int count =
        ExtractFeaturePoints(grey.data(), w, h, kFeatureThreshold, kFeatureRadius, kFeatureDistance,
                             kFeatureCount, xs.data(), ys.data(), values.data());
    if (count <= 0)
        return false;
    const HostStage progress(host, count, kIdsIncreasingPassPoints);
    const bool correct = stage == 2;
    const Interior io = Working(s);
    const int half = t / 2;
    // The stages number from different starts, which keeps their points apart.
    int number = stage == 1 ? 10000 : 20000;
    std::vector<uint8_t> tpl(static_cast<size_t>(t) * static_cast<size_t>(t));
    for (int k = 0; k < count; ++k) {
        if (!host.Progress(k + 1)) {
            // The check is repeated for its report, so that the host shows the pair as it stands;
            // its verdict is not needed.
            CheckAddedPassPoint(s, stage, false, &host);
            return false;
        }
        const int x = xs[static_cast<size_t>(k)];
        const int y = ys[static_cast<size_t>(k)];
        // Keeps the whole window inside the picture: for t = 83, half is 41 and the window covers
        // x - 41 to x + 41.
        if (x < half || y < half || x >= w - half || y >= h - half)
            continue;
        // A whole t x t template, also for an odd t (the centred rectangle of half widths
        // would be one pixel short and the match would read past it).
        if (!left.image_.GetRect(
                tpl.data(), DibRect{x - half, y - half, x - half + t, y - half + t}, kModeGrey))
            continue;
        double px = x;
        double py = y;
        // The transform was fitted in image coordinates, so the pixel is converted, mapped, and
        // converted back with the same terms and the same choice of correction.
        PixelToImage(io, px, py, correct);
        double X = 0.0;
        double Y = 0.0;
        ApplyPairTransform(transform, px, py, X, Y);
        ImageToPixel(io, X, Y, correct);
        if (!std::isfinite(X) || !std::isfinite(Y))
            continue;
        // TrackTemplate replaces X and Y by the position found, so the prediction is set aside to
        // measure how far the match moved.
        const double predictedX = X;
        const double predictedY = Y;
        const int tracked = right.TrackTemplate(tpl, t, X, Y);
        // The answer 4 ends the run; other answers than 0 just give up this feature.
        if (tracked == 4)
            return false;
        if (tracked != 0)
            continue;
        if (!right.IsPositionFree(X, Y) || !left.IsPositionFree(x, y) ||
            std::hypot(X - predictedX, Y - predictedY) > radius)
            continue;
        // Both sides must carry the point under the same number. If the right accepts 10000 but
        // the left refuses it, the right gives it up again and both try 10001.
        for (;;) {
            if (!right.AddPoint(number, X, Y, 0, 0.0)) {
                ++number;
                continue;
            }
            if (!left.AddPoint(number, x, y, 0, 0.0)) {
                RemoveNumber(right, number);
                ++number;
                continue;
            }
            break;
        }
        // The check below reads the files, not the documents, so both must be written first.
        if (!SaveMeasurement(left, save) || !SaveMeasurement(right, save))
            return false;
        // A point has to hold for the pair as it is and for the pair turned by a quarter; the
        // second test is spared when the first already fails.
        int verdict = CheckAddedPassPoint(s, stage, false, &host);
        if (verdict == 0)
            verdict = CheckAddedPassPoint(s, stage, true, &host);
        if (verdict == 2)
            return false;
        // The point is taken out of both documents and both files are written again, or the next
        // check would still read it. Its number stays unused and serves the next candidate.
        if (verdict == 1) {
            RemoveNumber(left, number);
            RemoveNumber(right, number);
            if (!SaveMeasurement(left, save) || !SaveMeasurement(right, save))
                return false;
            continue;
        }
        // Each accepted point sharpens the prediction for the features that follow.
        if (!ComputePairTransform(s, stage, transform)) {
            ShowCalcMessage(kMsgTransformFailed);
            return false;
        }
        ++number;
    }
    // The last report may have included a point that was then dropped; this one describes the
    // final pair.
    CheckAddedPassPoint(s, stage, false, &host);
    return true;
}

// Takes the results, not the work terms, so a value left over from a trial cannot reach the camera
// file.
bool WriteAutoFocusCameraFile(const State& s, int distortionModel, const std::string& path) {
    CCamera camera;
    camera.focalLength = s.focal;
    camera.principalPoint = CXYZ(s.pixel.xp, s.pixel.yp, 0.0);
    camera.resolution = CXYZ(s.pixel.pixelX, s.pixel.pixelY, 0.0);
    camera.distortion.k[0] = s.bestK1;
    camera.distortion.k[1] = s.bestK2;
    camera.distortion.k[2] = 0.0;  // P1 and P2: the searches never move them
    camera.distortion.k[3] = 0.0;
    return WriteTextFile(path, camera.FormatResultFile(distortionModel), kMsgFileAccessError);
}

// Stops at the first step that fails. The densify function may be empty, in which case the
// measured points are used as they are.
bool Run(State& s, Host& host,
         const std::function<bool(int stage, std::vector<double>& transform)>& densify) {
    std::vector<double> transform;
    if (!OrientStereoPair(s, 1, transform, nullptr, &host))
        return false;
    if (densify && !densify(1, transform))
        return false;
    if (!SearchFocalLength(s, 1, host) || !SearchDistortionTerm(s, 1, host))
        return false;
    // From here on readings of stage 2 are corrected with the K1 just found, so this has to come
    // before the second orientation.
    s.workK1 = s.bestK1;
    s.workK2 = s.bestK2;
    if (!OrientStereoPair(s, 2, transform, nullptr, &host))
        return false;
    if (densify && !densify(2, transform))
        return false;
    transform.clear();
    if (!SearchFocalLength(s, 2, host))
        return false;
    // The first K1 served to find the second focal length. Both terms are now searched anew from 0
    // with that focal length, K1 first because the search for K2 builds on it.
    s.bestK1 = s.bestK2 = s.workK1 = s.workK2 = 0.0;
    return SearchDistortionTerm(s, 1, host) && SearchDistortionTerm(s, 2, host);
}

}  // namespace lensfit::autofocus
