// Automatic point measuring of the image document: target centring by moments, corners
// from edge lines, tie points matched between open images and control points matched from
// the instrument's wide-angle and telephoto photographs.
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/geometry/line_helpers.h"
#include "core/geometry/tolerance.h"
#include "image/features/edge_detectors.h"
#include "image/features/target_centring.h"
#include "image/matching/area_matcher.h"
#include "image/matching/pyramid_match.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/ui/input.h"
#include "views/image/image_doc.h"
#include "views/image/image_texts.h"
#include "workspace/paths.h"

namespace {

using image_doc_text::Text;

constexpr int kCornerWindow = 64;
constexpr int kMaxCornerLines = 10;
constexpr double kCornerOffset = 0.5;
// Upper limit, in pixels and per axis, for the mean step between the nine runs of CentreTarget.
constexpr double kCentringAgreement = 0.05;
constexpr double kTeleFocalLength = 248.46;
// This focal length and the pixel size below stand in for the wide camera when its own file cannot
// be read.
constexpr double kWideFocalLength = 8.0;
constexpr double kWidePixelSize = 0.0056;
constexpr char kGcpFolder[] = "GCP_Image/";

CXYZ Rounded(CXYZ p) {
    p.x = RoundTo(p.x, 2);
    p.y = RoundTo(p.y, 2);
    return p;
}

// Copies the rectangle's grey values; false when it leaves the picture.
bool GreyWindow(const CDib& picture, const platform::Rect& r, std::vector<uint8_t>& out) {
    // An empty or inverted rectangle is refused before the buffer is sized, since a negative
    // extent cast to size_t would ask for a huge allocation. The values are stored without row
    // padding, w to a row.
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    out.assign(size_t(w) * size_t(h), 0);
    return picture.GetRect(out.data(), DibRect{r.left, r.top, r.right, r.bottom}, kChannelGrey);
}

// With the built-in wide values this gives 8 / (0.0056 * 10000) = 8 / 56, about 0.143; the tele
// focal length over the same pixel size gives about 4.437.
double Scale(double focalLength, double pixelSize) {
    return focalLength / (pixelSize * 10000.0);
}

// The first image point of a point file, or false.
bool FirstImagePoint(const std::string& path, CXYZ& p) {
    CImage record;
    if (!record.ReadPointFile(path) || record.imagePoints.empty())
        return false;
    p = record.imagePoints.front();
    return true;
}

}  // namespace

bool CImageDoc::CentreTargetInWindow(const CXYZ& p, platform::Size size, int unitWeight,
                                     int percentage, int /*unused*/, CXYZ& result) {
    const CDibEx& picture = m_pyramid[0];
    const int cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
    const platform::Rect window = CenteredRect(platform::Point{cx, cy}, size);
    // The window is recorded before any check, so m_rcCentring shows the last window tried even if
    // the run then fails.
    m_rcCentring = window;
    const int w = window.right - window.left, h = window.bottom - window.top;
    const int width = picture.Width(), height = picture.Height();
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    // The right and bottom limits must themselves be pixels of the picture, so a window whose
    // right edge equals the width is refused.
    if (w <= 0 || h <= 0 || !inside(window.left, window.top) ||
        !inside(window.right, window.bottom))
        return false;
    // The polarity is read from the window itself, so the dark switch is left at 0.
    CMoment moment(w, h, 0, unitWeight, percentage);
    std::vector<uint8_t> grey;
    if (!GreyWindow(picture, window, grey))
        return false;
    std::copy(grey.begin(), grey.end(), moment.GetWindow());
    double x = 0.0, y = 0.0;
    // The moment search works in window coordinates: the start goes in relative to the window's
    // corner, and the centre found is shifted back below.
    if (!moment.FindCentreCircular(cx - window.left, cy - window.top, x, y))
        return false;
    // Copying p first keeps its other fields, such as the name; only x and y are replaced.
    result = p;
    result.x = RoundTo(window.left + x, 2);
    result.y = RoundTo(window.top + y, 2);
    return true;
}

// For each window size, runs CentreTargetInWindow from nine starts in a 3 x 3 grid around the
// current position. If the results agree, a last run gives the answer; if not, the middle result
// becomes the start for the next size. A wrong first click can therefore drift towards the target
// as the window grows.
bool CImageDoc::CentreTarget(const CXYZ& p, CXYZ& result) {
    result = p;
    for (int n = kMinCentringSize; n <= kMaxCentringSize; ++n) {
        std::array<CXYZ, 9> runs;
        bool failed = false;
        for (int row = 0; row < 3 && !failed; ++row)
            for (int col = 0; col < 3 && !failed; ++col) {
                CXYZ start = result;
                // From (50, 40) the starts cover x 49 to 51 and y 39 to 41. The shifts are whole
                // pixels because the window position is truncated to integers.
                start.x = result.x - 1 + col;
                start.y = result.y - 1 + row;
                failed =
                    !CentreTargetInWindow(start, {n, n}, 1, 50, 0, runs[size_t(row * 3 + col)]);
            }
        // One failed run rejects this size only; the next larger size starts from the same
        // position.
        if (failed)
            continue;
        // Steps between successive runs are added up, eight for nine runs, and divided by nine.
        // The limit of 0.05 is thus met while the steps on an axis sum to no more than about 0.45
        // pixel.
        double dx = 0.0, dy = 0.0;
        for (size_t i = 1; i < runs.size(); ++i) {
            dx += std::fabs(runs[i].x - runs[i - 1].x);
            dy += std::fabs(runs[i].y - runs[i - 1].y);
        }
        dx /= double(runs.size());
        dy /= double(runs.size());
        if (dx <= kCentringAgreement && dy <= kCentringAgreement) {
            const CXYZ last = runs.back();
            // The final run starts from the ninth result and also leaves m_rcCentring at the
            // window that belongs to the returned centre.
            if (!CentreTargetInWindow(last, {n, n}, 1, 50, 0, result)) {
                m_rcCentring = {};
                m_nCentringSize = 0;
                result = last;
                return false;
            }
            m_nCentringSize = n;
            result = Rounded(result);
            return true;
        }
        // Index 4 is row 1, column 1, the run that started from the unshifted position.
        result = runs[4];
    }
    // No size gave agreement: the stored window and size are cleared so that no earlier success is
    // shown. By now result may have drifted away from p, so callers must heed the return value.
    m_rcCentring = {};
    m_nCentringSize = 0;
    return false;
}

bool CImageDoc::DetectCorner(const CXYZ& p, CXYZ& result) {
    result = p;
    const CDibEx& picture = m_pyramid[0];
    const int cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
    platform::Rect r = CenteredRect(platform::Point{cx, cy}, {kCornerWindow, kCornerWindow});
    // Near the border the window is cut, not refused. For p.x = 10 it would span -22 to 42, and
    // becomes 0 to 42, so w is 42 instead of 64.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    if (r.right >= picture.Width())
        r.right = picture.Width() - 1;
    if (r.bottom >= picture.Height())
        r.bottom = picture.Height() - 1;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> edges;
    if (w <= 0 || h <= 0 || !GreyWindow(picture, r, edges))
        return false;
    CEdgeDetector detector;
    detector.SetParams(4, 1.0f, 1.0f, 2.0f, 10);
    // The detector works in place: the buffer goes in as grey values and is used afterwards as the
    // edge image, where nonzero means edge.
    if (!detector.Run(edges.data(), w, h, 2, 0))
        return false;

    struct Line {
        double slope, intercept;
    };
    std::vector<Line> lines;
    std::vector<uint8_t> work = edges;
    std::vector<uint8_t> used(edges.size(), 0);
    const auto at = [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };
    // Takes the dominant line, removes its pixels and repeats, for at most ten lines or until no
    // further line is found.
    for (int k = 0; k < kMaxCornerLines; ++k) {
        Line line{};
        if (!HoughDominantLine(work.data(), w, h, line.slope, line.intercept))
            break;
        lines.push_back(line);
        // Pixels still set in work after the search are counted as belonging to a line found. The
        // counter stops at 255 because it would otherwise wrap to 0 and bring the pixel back.
        for (size_t i = 0; i < work.size(); ++i)
            if (work[i] != 0 && used[i] < 255)
                ++used[i];
        // The next line is looked for among the edge pixels not near any line found.
        work = edges;
        // The border is blanked so that the loop below can clear the four neighbours of every
        // inner pixel without leaving the buffer.
        for (int x = 0; x < w; ++x)
            work[at(x, 0)] = work[at(x, h - 1)] = 0;
        for (int y = 0; y < h; ++y)
            work[at(0, y)] = work[at(w - 1, y)] = 0;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                if (used[at(x, y)] != 0)
                    work[at(x, y)] = work[at(x - 1, y)] = work[at(x + 1, y)] = work[at(x, y - 1)] =
                        work[at(x, y + 1)] = 0;
    }

    bool found = false;
    double best = std::numeric_limits<double>::max();
    CXYZ corner = p;
    const int k = int(lines.size());
    // These ranges meet each pair of lines at least once. With three lines the pairs are (0,1),
    // (0,2) and (1,2); with four, some come again in reverse order, which does no harm because
    // only a strictly nearer crossing replaces the best.
    for (int i = 0; i <= k - 2; ++i)
        for (int j = 1; j <= k - 1; ++j) {
            double x = 0.0, y = 0.0;
            if (i == j || !IntersectLinesSlopeIntercept(
                              lines[size_t(i)].slope, lines[size_t(i)].intercept,
                              lines[size_t(j)].slope, lines[size_t(j)].intercept, x, y))
                continue;
            // Nearly parallel lines meet far away: only a crossing inside the window is a
            // corner of what the window shows.
            if (!(x >= 0.0 && x < w && y >= 0.0 && y < h))
                continue;
            x += kCornerOffset;
            y += kCornerOffset;
            // Crossings are relative to the cut window, so its actual corner is added: with r.left
            // = 100, a crossing at 20.25 becomes 120.75 after the half-pixel offset. Squared
            // distances suffice for the comparison.
            const double ax = r.left + x, ay = r.top + y;
            const double d = (ax - p.x) * (ax - p.x) + (ay - p.y) * (ay - p.y);
            if (d < best) {
                best = d;
                corner.x = ax;
                corner.y = ay;
                found = true;
            }
        }
    // Without a crossing, result is the rounded start position, and the views are still redrawn.
    result = Rounded(found ? corner : p);
    UpdateAllViews(nullptr);
    return found;
}

bool CImageDoc::InsideSearchArea(const CXYZ area[2], double x, double y) {
    // For an area from 100 to 150, an x of 150 is refused. An area whose corners coincide has no
    // inside, so no match can count there.
    return area[0].x < x && x < area[1].x && area[0].y < y && y < area[1].y;
}

void CImageDoc::MatchTiePoint(int centre, int corner) {
    CMensuraDoc* model = m_pModelDoc;
    if (model == nullptr)
        return;
    // The reference is found by title among the open documents; if it has been closed, nothing is
    // changed in the other images.
    CImageDoc* reference = nullptr;
    for (CImageDoc* doc : OpenImageDocs())
        if (doc->GetTitle() == model->m_referenceImageName) {
            reference = doc;
            break;
        }
    if (reference == nullptr)
        return;
    platform::BeginWaitCursor();
    // A copy: refining a match refreshes views, which must not change the walk.
    const std::vector<CImageDoc*> docs = OpenImageDocs();
    for (CImageDoc* doc : docs) {
        if (doc == reference)
            continue;
        // The old pending position is dropped before matching, so an image where the match fails
        // does not keep a position from an earlier point.
        doc->m_ptPending.x = doc->m_ptPending.y = -1.0;
        doc->m_bPending = 0;
        const double x1 = doc->m_ptSearch[0].x, y1 = doc->m_ptSearch[0].y;
        const double x2 = doc->m_ptSearch[1].x, y2 = doc->m_ptSearch[1].y;
        // The start is the middle of the area, the search as large as the area.
        double x = static_cast<int>((x1 + x2) / 2), y = static_cast<int>((y1 + y2) / 2);
        const int searchW = static_cast<int>(x2 - x1), searchH = static_cast<int>(y2 - y1);

        CAreaMatcher matcher;
        matcher.Reset();
        matcher.SetMinContrast(model->m_varianceThreshold);
        matcher.SetGreyRange(0, 255);
        matcher.SetRefine(model->m_matchingFlag);
        matcher.SetPyramids(&reference->m_pyramid, &doc->m_pyramid, 0);
        const double refX = reference->m_ptPending.x, refY = reference->m_ptPending.y;
        // Stays 0 for a matching method other than 0 or 1, and the image is then left without a
        // pending position.
        int ok = 0;
        if (model->m_matchingMethod == 0)
            ok = matcher.MatchPointCorr(model->m_templateSizeX, model->m_templateSizeX, searchW,
                                        searchH, refX, refY, x, y);
        else if (model->m_matchingMethod == 1)
            ok = matcher.MatchPointLsm(model->m_templateSizeX, model->m_templateSizeX, searchW,
                                       searchH, refX, refY, x, y, 1);
        if (!ok || !InsideSearchArea(doc->m_ptSearch, x, y))
            continue;
        // The matched position is stored before refining, so it stays pending when the centre or
        // corner cannot be found; the user is then told. If both flags are set, centre wins.
        doc->SetPending(x, y);
        if (centre) {
            CXYZ refined;
            if (doc->CentreTarget(doc->m_ptPending, refined))
                doc->SetPending(refined.x, refined.y);
            else
                platform::ShowMessage(Text(image_doc_text::kCannotDetectCentre));
        } else if (corner) {
            CXYZ refined;
            if (doc->DetectCorner(doc->m_ptPending, refined))
                doc->SetPending(refined.x, refined.y);
            else
                platform::ShowMessage(Text(image_doc_text::kCannotDetectCorner));
        }
    }
    UpdateModelImageViews();
    platform::EndWaitCursor();
}

void CImageDoc::ControlPointScales(const CCamera& model, const CCamera* wide, double& sM,
                                   double& sW, double& sT) {
    sM = Scale(model.focalLength, model.resolution.x);
    const double widePixel = wide != nullptr ? wide->resolution.x : kWidePixelSize;
    sW = wide != nullptr ? Scale(wide->focalLength, widePixel)
                         : Scale(kWideFocalLength, kWidePixelSize);
    // The tele scale uses the wide camera's pixel size, taken from its file when there is one, as
    // no separate tele camera is read.
    sT = Scale(kTeleFocalLength, widePixel);
}

// Works in up to three stages, each feeding the next: tele to wide improves the point in the wide
// photograph, wide to picture finds the approximate position, tele to picture refines it. A
// startKind of 0 searches the whole picture and 1 the search frame; 2 skips to the last stage,
// starting at the given point.
bool CImageDoc::MatchControlPointImages(int startKind, int stage1, int stage2, int stage3,
                                        const CXYZ& point, CXYZ& result) {
    result = point;
    if (m_pModelDoc == nullptr)
        return false;
    // The name becomes part of a path: only a plain file name may.
    if (!IsPlainFileName(point.name))
        return false;
    const std::string base = m_pModelDoc->m_modelFolder + kGcpFolder + point.name;
    CDib wide, tele;
    CXYZ pW, pT;
    // Both photographs and both point files are required; only the wide camera's file is optional.
    if (!wide.LoadJpeg(ResolvePathCase(base + "W.jpg")) ||
        !tele.LoadJpeg(ResolvePathCase(base + "T.jpg")) ||
        !FirstImagePoint(ResolvePathCase(base + "W.swc"), pW) ||
        !FirstImagePoint(ResolvePathCase(base + "T.swc"), pT))
        return false;
    pW.x = static_cast<int>(pW.x);
    pW.y = static_cast<int>(pW.y);
    CCamera wideCamera;
    const bool haveWide = wideCamera.Read(ResolvePathCase(base + "W.cmr"));

    const CDibEx& picture = m_pyramid[0];
    double px = startKind == 0 ? picture.Width() / 2 : point.x;
    double py = startKind == 0 ? picture.Height() / 2 : point.y;
    int cameraIndex = -1, imageIndex = -1;
    // The picture's scale comes from its camera in the model, so an image that is not registered
    // there cannot be matched.
    if (!m_pModelDoc->FindImage(GetTitle(), cameraIndex, imageIndex) || cameraIndex < 0 ||
        cameraIndex >= int(m_pModelDoc->m_cameras.size()))
        return false;
    double sM = 0.0, sW = 0.0, sT = 0.0;
    ControlPointScales(m_pModelDoc->m_cameras[size_t(cameraIndex)],
                       haveWide ? &wideCamera : nullptr, sM, sW, sT);

    CTMatch2 matcher;
    CAffineShape shape0, shape1;
    if (stage1 && (startKind == 0 || startKind == 1)) {
        double x = 0.0, y = 0.0;
        if (!matcher.SetImages(&tele, &wide, sT, sW, 1) ||
            !matcher.Match(0, 0, 11, 11, 50, 50, pT.x, pT.y, pW.x, pW.y, x, y))
            return false;
        pW.x = x;
        pW.y = y;
    }
    if (stage2 && (startKind == 0 || startKind == 1)) {
        // Puts back the initial shapes, so that nothing the matcher kept from stage one influences
        // this stage.
        matcher.SetShapes(shape0, shape1);
        if (!matcher.SetImages(&wide, &picture, sW, sM, 1))
            return false;
        int searchW = 0, searchH = 0;
        if (startKind == 0) {
            // The picture's extent is expressed in pixels of the wide photograph: with sW / sM =
            // 0.125, a width of 4000 becomes a search width of 500.
            searchW = static_cast<int>(sW / sM * picture.Width());
            searchH = static_cast<int>(sW / sM * picture.Height());
        } else {
            px = static_cast<int>((m_ptSearch[0].x + m_ptSearch[1].x) / 2);
            py = static_cast<int>((m_ptSearch[0].y + m_ptSearch[1].y) / 2);
            const double factor = matcher.Factor(1);
            searchW =
                static_cast<int>(static_cast<int>(m_ptSearch[1].x - m_ptSearch[0].x) / factor);
            searchH =
                static_cast<int>(static_cast<int>(m_ptSearch[1].y - m_ptSearch[0].y) / factor);
        }
        double x = 0.0, y = 0.0;
        if (!matcher.Match(1, 1, 15, 15, searchW, searchH, pW.x, pW.y, px, py, x, y))
            return false;
        // The position serves both as the result, in case stage three is not requested, and as the
        // start for stage three.
        px = result.x = x;
        py = result.y = y;
        shape0 = matcher.ForwardShape();
        shape1 = matcher.BackwardShape();
    }
    if (stage3 && startKind >= 0 && startKind <= 2) {
        // If the tele pair cannot be set up, the position from the earlier stages stands.
        if (!matcher.SetImages(&tele, &picture, sT, sM, 0))
            return true;
        // The shapes found in stage two are handed on; when that stage was skipped they are still
        // the initial ones.
        matcher.SetShapes(shape0, shape1);
        double x = 0.0, y = 0.0;
        if (!matcher.Match(1, 0, 15, 15, 30, 30, pT.x, pT.y, px, py, x, y))
            return false;
        result.x = x;
        result.y = y;
        UpdateAllViews(nullptr);
    }
    return true;
}
