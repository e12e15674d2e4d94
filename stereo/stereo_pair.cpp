/*
 * Opens a stereo pair, converts coordinates between its images, its model and the ground, and
 * turns image matches into trimmed and filtered surface TINs. OpenPair comes first: it copies
 * origins, resolutions, outlines and the relative orientation into members that the conversions,
 * matching and trimming read. Matches arrive as pixel triples (left column, row, right column),
 * become normal triples (left x, y, right x) for triangulating, trimming and filtering, and then
 * go through model coordinates to the ground. Most conversions work in place, so callers copy what
 * they need to keep. The closing part decides which pairs see a polyline or TIN and outlines the
 * range of the shown data.
 */
#include "stereo/stereo_pair.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tin/tin.h"
#include "image/raster/dib.h"
#include "model/data/model_data.h"
#include "orientation/camera/text_files.h"
#include "orientation/state/orientation.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "stereo/stereo_texts.h"
#include "views/geometry/axis_grid.h"
#include "views/image/image_files.h"
#include "workspace/paths.h"

namespace {

using stereo_text::Load;

// An empty folder stays empty; adding a slash would turn a relative path into one from the root.
std::string WithSlash(const std::string& folder) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder;
    return folder + "/";
}

// A file whose status cannot be read gets time 0 and so compares as older than a real file.
int64_t ModifiedTime(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.modified : 0;
}

// For a TIN in normal triples the result is a triple as well: x and y place the centroid in the
// left image, z and y in the right one, which is how TrimSurfaceTin tests both outlines.
CXYZ0 TriangleCentroid(const CTin& tin, int t) {
    CXYZ0 c;
    for (int k = 0; k < 3; ++k) {
        const CXYZTin* p = tin.GetTriangleCorner(t, k);
        if (p)
            c += *p;
    }
    c *= 1.0 / 3.0;
    return c;
}

// In a normal triple this trades left x for right x, so that code working on x and y sees the
// right image. A second call restores the TIN.
void SwapXZ(CTin& tin) {
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        CXYZTin& p = tin.points[i];
        std::swap(p.x, p.z);
    }
}

}  // namespace

// ================================================================ model building

// Removes the triangles whose flag is set, keeping the neighbour links of the rest.
int CStereoPair::RemoveFlaggedTriangles(CTin& tin, const std::vector<char>& remove) {
    // The first pass numbers the survivors and the second moves them down in place. A new index is
    // never above the old one, so no triangle is overwritten before it is read. With flags 0, 1, 0
    // the new indices are 0, -1, 1: triangle 2 moves to slot 1, and links to triangle 1 become -1.
    // The points are not touched, so some may end without a triangle.
    const int count = tin.triangles.GetSize();
    std::vector<int> newIndex(static_cast<size_t>(count), -1);
    int kept = 0;
    for (int t = 0; t < count; ++t) {
        if (!remove[static_cast<size_t>(t)])
            newIndex[static_cast<size_t>(t)] = kept++;
    }
    if (kept == count)
        return 0;
    // The normals are moved along only when there is one for each triangle; otherwise their
    // indices mean nothing here.
    const bool withNormals = tin.triangleNormals.GetSize() == count;
    for (int t = 0; t < count; ++t) {
        const int n = newIndex[static_cast<size_t>(t)];
        if (n < 0)
            continue;
        CTriInfo tri = tin.triangles[t];
        for (int& nb : tri.neighbour)
            nb = nb >= 0 && nb < count ? newIndex[static_cast<size_t>(nb)] : -1;
        tin.triangles.SetAt(n, tri);
        if (withNormals)
            tin.triangleNormals.SetAt(n, tin.triangleNormals[t]);
    }
    tin.triangles.SetSize(kept);
    if (withNormals)
        tin.triangleNormals.SetSize(kept);
    // The triangle numbers have changed, so the height list goes too; ParallaxFilter sorts its own
    // copy before it looks heights up.
    tin.heightList.clear();
    // The count of removed triangles lets TrimSurfaceTin stop once a round removes nothing.
    return count - kept;
}

int CStereoPair::PairCount() const {
    return m_pModel ? static_cast<int>(m_pModel->m_pairLeftNames.size()) : 0;
}

std::string CStereoPair::PairFolderName(const std::string& left, const std::string& right) {
    return left + "_" + right;
}

// The first set is numbered 0 and the second 1, so both can lie in one folder. For folder "m/a_b"
// the first set is L0.bmp, R0.bmp, L0-R0.ste and L0-R0.rel, all under "m/a_b/".
CStereoPair::SetFiles CStereoPair::PairSetFiles(const std::string& pairFolder, bool secondSet) {
    const std::string folder = WithSlash(pairFolder);
    const std::string l = secondSet ? "L1" : "L0", r = secondSet ? "R1" : "R0";
    return {folder + l + ".bmp", folder + r + ".bmp", folder + l + "-" + r + ".ste",
            folder + l + "-" + r + ".rel"};
}

// Names the folder whose orientation files describe the present state: the history's current entry
// when there is a history in use, otherwise the model folder.
std::string CStereoPair::OrientationFolder(CModelData& model) {
    if (model.m_undoOff || model.m_orientationHistory.GetFolder().empty())
        return model.m_modelFolder;
    // A history that holds no entry yet (nothing calculated since the model was opened)
    // has no current folder: the files are the model folder's.
    const std::string current = model.m_orientationHistory.GetCurrentFolderPath();
    return current.empty() ? model.m_modelFolder : WithSlash(current);
}

std::string CStereoPair::ImageTitle(const CImage& image) {
    return image.name.empty() ? SplitPath(image.fileName, 1) : image.name;
}

// Prefers the path stored with the image. If no file is there, the image's point file in the model
// folder may name another path, which is returned without a check that it exists; failing that,
// the stored path comes back. It reads m_pModel, so a model has to be set for the second step.
std::string CStereoPair::SourceImagePath(const CImage& image) const {
    if (platform::IsFile(image.fileName) || !m_pModel)
        return image.fileName;
    CImage record;
    const std::string swc = WithSlash(m_pModel->m_modelFolder) + ImageTitle(image) + ".swc";
    if (platform::IsFile(swc) && record.ReadPointFile(swc) && !record.fileName.empty())
        return record.fileName;
    return image.fileName;
}

// Counts the full image plus each halving that leaves the smaller side at 32 pixels or more. For m
// = 1000 the halves 500, 250, 125 and 62 count and 31 does not, giving 5 levels; for m = 63 there
// is just one.
int CStereoPair::PyramidLevelCount(int m) {
    int n = 1;
    for (int t = m / 2; t >= 32; t /= 2)
        ++n;
    return n;
}

// Tells whether two files hold the same text apart from blanks at line ends and blank lines at the
// end of the file. A file that is missing or cannot be read counts as different, which makes
// MakeStereoModel treat the images as outdated.
bool CStereoPair::CompareTextFiles(const std::string& a, const std::string& b) {
    platform::StdioFile fa, fb;
    if (!platform::IsFile(a) || !platform::IsFile(b) || !orientation::OpenTextFile(fa, a) ||
        !orientation::OpenTextFile(fb, b))
        return false;
    std::vector<std::string> la, lb;
    if (!orientation::ReadAllLines(fa, la) || !orientation::ReadAllLines(fb, lb))
        return false;
    const size_t n = std::max(la.size(), lb.size());
    // Runs to the longer file's length and reads missing lines as empty, so an extra line matters
    // only if it holds text.
    for (size_t i = 0; i < n; ++i) {
        const std::string x = i < la.size() ? platform::Trim(la[i]) : std::string();
        const std::string y = i < lb.size() ? platform::Trim(lb[i]) : std::string();
        if (x != y)
            return false;
    }
    return true;
}

// Compares the geometry the epipolar images were made with: sizes exactly, origins and resolution
// within a tolerance, because the values have been through a file. An unreadable record counts as
// different.
bool CStereoPair::CompareSteFiles(const std::string& a, const std::string& b) {
    CStImage x, y;
    if (!x.ReadSteFile(a) || !y.ReadSteFile(b))
        return false;
    constexpr double kTolerance = 1e-5;
    // The origin tests are written as "not within tolerance" so that a NaN, which fails each
    // comparison, counts as a difference.
    for (int s = 0; s < 2; ++s) {
        if (x.m_width[s] != y.m_width[s] || x.m_height[s] != y.m_height[s] ||
            !(std::fabs(x.m_origin[s].x - y.m_origin[s].x) <= kTolerance) ||
            !(std::fabs(x.m_origin[s].y - y.m_origin[s].y) <= kTolerance))
            return false;
    }
    return std::fabs(x.m_resolution.x - y.m_resolution.x) <= kTolerance &&
           std::fabs(x.m_resolution.y - y.m_resolution.y) <= kTolerance;
}

// Checks that the pair can be used and fills record, left and right, without changing the open
// pair. The outputs are reset first, and left and right are set at the very end, so they stay -1
// on failure. OpenPair, PairCoversVertices and InitAreaSurface all rely on it.
bool CStereoPair::PreparePair(CModelData* model, int pair, bool interactive, CStImage& record,
                              int& left, int& right) {
    record.Clear();
    left = right = -1;
    if (!model || !CheckModelCameras())
        return false;
    const int pairs =
        static_cast<int>(std::min(model->m_pairLeftNames.size(), model->m_pairRightNames.size()));
    if (pair < 0 || pair >= pairs)
        return false;
    constexpr int kMethodInstrument = 5;
    // This orientation method works with range 0 alone. The model is marked as modified only when
    // the value really changes, so repeated calls do not mark it again.
    if (model->m_orientationMethod == kMethodInstrument && model->m_stereoImageRange != 0) {
        model->m_stereoImageRange = 0;
        model->SetModifiedFlag(true);
    }
    const COrientation& orientation = model->m_orientation;
    if (model->m_imageList.GetCount() != static_cast<int>(orientation.images.size())) {
        stereo_text::Show(stereo_text::kOrientationNotCompleted);
        return false;
    }
    CImage image[2];
    int index[2] = {-1, -1};
    const std::string* names[2] = {&model->m_pairLeftNames[static_cast<size_t>(pair)],
                                   &model->m_pairRightNames[static_cast<size_t>(pair)]};
    for (int s = 0; s < 2; ++s) {
        index[s] = orientation.FindImage(*names[s]);
        if (index[s] < 0 || !orientation.GetImage(index[s], image[s]) || image[s].oriented < 1) {
            if (interactive)
                stereo_text::Show(stereo_text::kOrientationNotCompleted);
            return false;
        }
    }
    // Relative orientations are looked up by pair index, so the list must be as long as the pair
    // list, or the entry could belong to another pair. A result of 0 is refused as not oriented.
    if (orientation.relOris.size() != static_cast<size_t>(pairs) ||
        pair >= static_cast<int>(orientation.relOris.size()) ||
        orientation.relOris[static_cast<size_t>(pair)].result == 0) {
        stereo_text::Show(stereo_text::kOrientationNotCompleted);
        return false;
    }
    const CRelOri& relOri = orientation.relOris[static_cast<size_t>(pair)];
    const double f0 = image[0].camera.focalLength, f1 = image[1].camera.focalLength;
    const double fmin = std::min(f0, f1);
    double r = 0.0;
    if (f0 > 0.0 && f1 > 0.0) {
        // Both epipolar images share one resolution: each pixel size is scaled to the shorter
        // focal length and the coarsest is taken. With focal lengths 50 and 100 and pixels of
        // 0.005 and 0.008, the scaled sizes are 0.005 and 0.004, so r is 0.005.
        r = std::max({image[0].pixelSize.x * fmin / f0, image[0].pixelSize.y * fmin / f0,
                      image[1].pixelSize.x * fmin / f1, image[1].pixelSize.y * fmin / f1, 0.0});
    }
    // A focal length of zero or less leaves r at 0 and ends here. The negated comparison also
    // catches a NaN.
    if (!(r > 0.0) || r >= DBL_MAX || !std::isfinite(r)) {
        if (interactive)
            stereo_text::Show(stereo_text::kResolutionIncorrect);
        return false;
    }
    // SourceImagePath reads the model folder through m_pModel, so the member is lent the new model
    // for this loop. There must be no return before it is put back, or a failed check would switch
    // the open model.
    CModelData* previous = m_pModel;
    m_pModel = model;
    for (CImage& i : image) {
        if (i.name.empty())
            i.name = ImageTitle(i);
        i.fileName = SourceImagePath(i);
    }
    m_pModel = previous;
    if (!record.Setup(image[0], image[1], relOri, r, r, model->m_stereoImageRange)) {
        if (interactive)
            stereo_text::Show(stereo_text::kFailedToInitStereo);
        return false;
    }
    left = index[0];
    right = index[1];
    return true;
}

// Brings the pair's epipolar images on disk up to date. It writes a fresh record of the geometry,
// compares it with the record stored beside the images, and remakes them when they differ, are
// missing or force is set. It returns true without work when the images still fit or the user
// chooses to keep them.
bool CStereoPair::MakeStereoModel(CModelData* model, const CStImage& record, int left, int right,
                                  bool force, bool interactive) {
    if (!model)
        return false;
    CImage image[2];
    if (!model->m_orientation.GetImage(left, image[0]) ||
        !model->m_orientation.GetImage(right, image[1]))
        return false;
    const std::string modelFolder = WithSlash(model->m_modelFolder);
    const std::string titles[2] = {ImageTitle(image[0]), ImageTitle(image[1])};
    const std::string name = PairFolderName(titles[0], titles[1]);
    const std::string pairFolder = modelFolder + name;
    if (!platform::IsDirectory(pairFolder) && !platform::CreateDirectory(pairFolder)) {
        if (interactive)
            platform::ShowMessage(
                platform::FillMessage(Load(stereo_text::kFailedToCreateFolder), name));
        return false;
    }
    GetPyramidFolder(*model);
    // Written under the pair's name, not the set's, so the record of the existing images stays
    // intact for the comparison.
    const std::string newSte = pairFolder + "/" + name + ".ste";
    // The records are compared with the set's below: a record not written would judge the
    // images by an older one.
    if (!record.WriteSteFile(newSte))
        return false;

    const std::string oriFolder = OrientationFolder(*model);
    if (oriFolder.empty())
        return false;
    // An orientation folder that is missing is created and filled at once, since the .rel file
    // looked for next is expected inside it.
    if (!platform::IsDirectory(oriFolder)) {
        if (!CreateFolderIfMissing(oriFolder))
            return false;
        model->SaveOrientationFiles(oriFolder);
    }
    std::string rel = WithSlash(oriFolder) + titles[0] + "-" + titles[1] + ".rel";
    // A model oriented since its folder was last written holds no .rel of the pair there:
    // the pair's own is written beside the new .ste, so that a pair just made is not asked
    // to be remade when it comes back (the model's orientation files wait for its save).
    if (!platform::IsFile(rel)) {
        const std::vector<CRelOri>& relOris = model->m_orientation.relOris;
        for (size_t i = 0; i < relOris.size(); ++i) {
            // Found by both image names in order, as the record does not carry the pair's index.
            const CRelOri& r = relOris[i];
            if (r.imageNames[0] != record.m_relOri.imageNames[0] ||
                r.imageNames[1] != record.m_relOri.imageNames[1])
                continue;
            const std::string own = pairFolder + "/" + name + ".rel";
            // If the write fails, rel still names a missing file, and CompareTextFiles then
            // reports a difference.
            if (model->m_orientation.WriteRelOriFile(static_cast<int>(i), own))
                rel = own;
            break;
        }
    }
    const SetFiles set = PairSetFiles(pairFolder, record.m_rangeMode != 0);
    const bool imagesExist = platform::IsFile(set.left) && platform::IsFile(set.right);
    // With force set or an image missing there is nothing to decide, so the comparison and the
    // question are skipped.
    bool remake = force || !imagesExist;
    if (!remake) {
        const bool same = CompareSteFiles(newSte, set.ste) && CompareTextFiles(rel, set.rel);
        if (!same) {
            if (interactive) {
                // Yes remakes the images, No keeps the old ones and still succeeds, and Cancel
                // makes the call fail.
                const platform::PromptAnswer answer =
                    platform::ShowMessage(Load(stereo_text::kOrientationChanged), {},
                                          platform::PromptButtons::YesNoCancel);
                if (answer == platform::PromptAnswer::Cancel)
                    return false;
                remake = answer == platform::PromptAnswer::Yes;
            } else {
                // With nobody to ask, outdated images are remade.
                remake = true;
            }
        }
    }
    if (!remake)
        return true;

    // Each way out after this point has to call EndWait, so the failure branches below do so
    // before they return.
    BeginWait();
    const std::string paths[2] = {set.left, set.right};
    for (int s = 0; s < 2; ++s) {
        const std::string cache = GetPyramidFileName(*model, record.m_image[s].fileName, 0);
        if (!record.MakeEpipolarImage(s, paths[s], cache, m_progress)) {
            if (interactive)
                stereo_text::Show(stereo_text::kFailedToCreateStereo);
            // Both images go, even if the first was finished: with one missing, the next call sees
            // an incomplete set and starts again.
            for (const std::string& p : paths)
                platform::RemoveFileIfPresent(p);
            EndWait();
            return false;
        }
    }
    // The set's records name what its images were made from; one that failed to copy
    // passed for made before, and the next open judged the new images by the old records.
    for (const auto& [from, to] : {std::pair{newSte, set.ste}, std::pair{rel, set.rel}}) {
        platform::FileException error(platform::FileException::Cause::None, to);
        if (!platform::CopyFile(from, to, false, &error)) {
            if (interactive)
                platform::ReportError(platform::FileException(error.cause(), to, error.os_error()));
            // Images without matching records could be taken for current ones later, so they are
            // removed and the next call has to make them anew.
            for (const std::string& p : paths)
                platform::RemoveFileIfPresent(p);
            EndWait();
            return false;
        }
    }
    EndWait();
    return true;
}

// Maps both level 0 images into memory and then builds or reopens the smaller levels. The files
// must exist already, which is why OpenPair runs MakeStereoModel first when asked to make them.
bool CStereoPair::LoadEpipolarImages(bool interactive) {
    BeginWait();
    struct Done {
        CStereoPair* self;
        // Ends the wait state on whichever return is taken, including the early failures.
        ~Done() { self->EndWait(); }
    } done{this};
    if (!m_pModel)
        return false;
    CImage image[2];
    if (!m_pModel->m_orientation.GetImage(m_nLeftImage, image[0]) ||
        !m_pModel->m_orientation.GetImage(m_nRightImage, image[1]))
        return false;
    const std::string pairFolder = WithSlash(m_pModel->m_modelFolder) +
                                   PairFolderName(ImageTitle(image[0]), ImageTitle(image[1]));
    const SetFiles set = PairSetFiles(pairFolder, m_stImage.m_rangeMode != 0);
    // Mapped levels must never move: room for every level is made before the first maps.
    m_leftPyramid.assign(1, CDibEx());
    // The assignment drops the levels of a former pair and leaves one empty image on each side to
    // map into.
    m_rightPyramid.assign(1, CDibEx());
    m_leftPyramid.reserve(CAreaMatcher::kMaxLevels);
    m_rightPyramid.reserve(CAreaMatcher::kMaxLevels);
    const std::string paths[2] = {set.left, set.right};
    CImagePyramid* pyramids[2] = {&m_leftPyramid, &m_rightPyramid};
    for (int s = 0; s < 2; ++s) {
        if (!(*pyramids[s])[0].OpenMappedBmp(paths[s])) {
            if (interactive)
                platform::ShowMessage(
                    platform::FillMessage(Load(stereo_text::kFailedToReadFile), paths[s]));
            return false;
        }
    }
    BuildPyramids();
    return true;
}

// Fills levels 1 and up beside the mapped level 0, keeping each as a file in the pair's folder so
// that a later open can map it again. It returns quietly when something needed is missing, leaving
// just the full-size level.
void CStereoPair::BuildPyramids() {
    if (m_leftPyramid.empty() || m_rightPyramid.empty() || !m_pModel)
        return;
    const CDib& l = m_leftPyramid[0];
    const CDib& r = m_rightPyramid[0];
    const int m = std::min({l.Width(), l.Height(), r.Width(), r.Height()});
    // The smallest of the four sides sets the number, so both pyramids have the same levels. The
    // capacity reserved by LoadEpipolarImages caps it, which keeps the resize below from moving a
    // mapped level.
    const int n = std::min(PyramidLevelCount(m), static_cast<int>(m_leftPyramid.capacity()));
    CImage image[2];
    if (!m_pModel->m_orientation.GetImage(m_nLeftImage, image[0]) ||
        !m_pModel->m_orientation.GetImage(m_nRightImage, image[1]))
        return;
    const std::string pairFolder =
        WithSlash(WithSlash(m_pModel->m_modelFolder) +
                  PairFolderName(ImageTitle(image[0]), ImageTitle(image[1])));
    const bool second = m_stImage.m_rangeMode != 0;
    const SetFiles set = PairSetFiles(pairFolder, second);
    if (!platform::IsFile(set.left) || !platform::IsFile(set.right))
        return;
    m_leftPyramid.resize(static_cast<size_t>(n));
    m_rightPyramid.resize(static_cast<size_t>(n));
    const std::string sideNames[2] = {second ? "L1" : "L0", second ? "R1" : "R0"};
    const std::string levelZero[2] = {set.left, set.right};
    CImagePyramid* pyramids[2] = {&m_leftPyramid, &m_rightPyramid};
    // Levels are made in rising order because each one is shrunk by 2 from the one before it.
    for (int k = 1; k < n; ++k) {
        for (int s = 0; s < 2; ++s) {
            CImagePyramid& p = *pyramids[s];
            // The folder already ends in a slash, so for pair a_b the first left level is
            // "a_b/~L0.1.tmp" inside the model folder.
            const std::string file =
                platform::Format("%s~%s.%d.tmp", pairFolder.c_str(), sideNames[s].c_str(), k);
            // A level at least as new as its full-size image is reused. Remaking the epipolar
            // images gives them a later time, and all older levels are then rebuilt.
            const bool fresh =
                platform::IsFile(file) && ModifiedTime(file) >= ModifiedTime(levelZero[s]);
            // A fresh file that cannot be mapped falls through and is written again.
            if (fresh && p[static_cast<size_t>(k)].OpenMappedBmp(file))
                continue;
            p[static_cast<size_t>(k)].ShrinkToBmpFile(&p[static_cast<size_t>(k - 1)], file, 2,
                                                      m_progress);
        }
    }
}

// Estimates the starting x parallax, left minus right in normal coordinates, from the points
// measured for the relative orientation. Without such points it takes the distance between the
// middles of the two images.
void CStereoPair::ComputeInitialParallax() {
    if (m_leftPyramid.empty() || m_rightPyramid.empty() || m_leftPyramid[0].IsEmpty() ||
        m_rightPyramid[0].IsEmpty())
        return;
    double sum = 0.0;
    int count = 0;
    // Points correspond by index, so a surplus on one side has no partner and is ignored.
    const size_t n = std::min(m_relOri.photoPoints[0].size(), m_relOri.photoPoints[1].size());
    for (size_t j = 0; j < n; ++j) {
        CXYZ a, b;
        if (m_relOri.PhotoToNormal(0, m_relOri.photoPoints[0][j], a) &&
            m_relOri.PhotoToNormal(1, m_relOri.photoPoints[1][j], b)) {
            sum += a.x - b.x;
            ++count;
        }
    }
    if (count > 0) {
        m_parallax = sum / count;
        return;
    }
    // With widths 2000 and 1800, resolution 0.01 and origins -8 and -12, the middles lie at 2 and
    // -3, and the parallax is 5.
    const double l = m_leftPyramid[0].Width() * m_resolution[0].x * 0.5 + m_origin[0].x;
    const double r = m_rightPyramid[0].Width() * m_resolution[1].x * 0.5 + m_origin[1].x;
    m_parallax = l - r;
}

// Makes a pair the current one. With load false it stops once the geometry members are set, which
// is enough for conversions and trimming; with load true it also maps the images and estimates the
// parallax. make remakes the images if they are outdated, force in any case.
bool CStereoPair::OpenPair(CModelData* model, int pair, bool make, bool force, bool load,
                           bool interactive) {
    if (!model)
        return false;
    CStImage record;
    int left = -1, right = -1;
    // Checked before a member changes, so a pair that cannot be used leaves the current one as it
    // was. A failure further down leaves the new pair's geometry in place without images.
    if (!PreparePair(model, pair, interactive, record, left, right))
        return false;
    m_pModel = model;
    m_nPair = pair;
    m_pOrientation = &model->m_orientation;
    m_bOpening = 1;
    m_nLeftImage = left;
    m_nRightImage = right;
    m_stImage = record;
    for (int s = 0; s < 2; ++s) {
        m_origin[s] = CXYZ(record.m_origin[s].x, record.m_origin[s].y, 0.0);
        m_resolution[s] = CXYZ(record.m_resolution.x, record.m_resolution.y, 0.0);
        m_outline[s] = record.m_outline[s];
    }
    m_relOri = record.m_relOri;
    // The old pyramids are released before the files are made, because they may be mapped from the
    // very images about to be replaced.
    m_leftPyramid.clear();
    m_rightPyramid.clear();
    if ((make || force) && !MakeStereoModel(model, record, left, right, force, interactive))
        return false;
    if (!load)
        return true;
    SetPairTitle();
    if (!LoadEpipolarImages(interactive))
        return false;
    // Has to follow the loading, as it gives up when level 0 is empty.
    ComputeInitialParallax();
    OnPairLoaded();
    m_bOpening = 0;
    return true;
}

// ================================================================ conversions

CXYZ CStereoPair::GroundToOrientation(const CXYZ& ground) const {
    // Starting from a copy keeps the point's other fields; the three coordinates are scaled by
    // 1000 and shifted by the origin. m_pOrientation is used without a test, so callers check it
    // first.
    CXYZ p = ground;
    p.x = ground.x * 1000.0 - m_pOrientation->origin.x;
    p.y = ground.y * 1000.0 - m_pOrientation->origin.y;
    p.z = ground.z * 1000.0 - m_pOrientation->origin.z;
    return p;
}

// Undoes GroundToOrientation: an internal x of 2500 with origin.x 10000 gives 12.5. It cannot
// fail, and returns true so that PhotoPairToGround can pass its result straight on.
bool CStereoPair::OrientationToGround(CXYZ internal, CXYZ& ground) const {
    ground.x = (internal.x + m_pOrientation->origin.x) / 1000.0;
    ground.y = (internal.y + m_pOrientation->origin.y) / 1000.0;
    ground.z = (internal.z + m_pOrientation->origin.z) / 1000.0;
    return true;
}

// Normal y grows upward and pixel rows grow downward, hence the sign. With origin (-10, 8) and
// resolution 0.01, the point (-9.5, 7.8) falls on column 50, row 20. A zero resolution, as before
// a pair is opened, is refused instead of divided by.
bool CStereoPair::NormalToPixel(int side, const CXYZ& normal, CXYZ& pixel) const {
    if (side < 0 || side > 1 || m_resolution[side].x == 0.0 || m_resolution[side].y == 0.0)
        return false;
    pixel = normal;
    pixel.x = (normal.x - m_origin[side].x) / m_resolution[side].x;
    pixel.y = -(normal.y - m_origin[side].y) / m_resolution[side].y;
    pixel.z = 0.0;
    return true;
}

// Undoes NormalToPixel: row 20 with origin.y 8 and resolution 0.01 gives y 7.8. No division takes
// place, so the resolution needs no test.
bool CStereoPair::PixelToNormal(int side, const CXYZ& pixel, CXYZ& normal) const {
    if (side < 0 || side > 1)
        return false;
    normal = pixel;
    normal.x = pixel.x * m_resolution[side].x + m_origin[side].x;
    normal.y = m_origin[side].y - pixel.y * m_resolution[side].y;
    normal.z = 0.0;
    return true;
}

// Intersects the two rays in the orientation's own units and then converts to ground coordinates.
// ground is written only if the rays give a point.
bool CStereoPair::PhotoPairToGround(const CXYZ& leftPhoto, const CXYZ& rightPhoto,
                                    CXYZ& ground) const {
    if (!m_pOrientation)
        return false;
    CXYZ internal;
    if (!m_pOrientation->IntersectPair(m_nLeftImage, m_nRightImage, leftPhoto, rightPhoto,
                                       internal))
        return false;
    return OrientationToGround(internal, ground);
}

// Takes each pixel back through its normal image to the original photograph, because the
// intersection works with photo coordinates.
bool CStereoPair::PixelPairToGround(const CXYZ& leftPixel, const CXYZ& rightPixel,
                                    CXYZ& ground) const {
    if (!m_pOrientation)
        return false;
    CXYZ normal[2], photo[2];
    const CXYZ* pixels[2] = {&leftPixel, &rightPixel};
    for (int s = 0; s < 2; ++s) {
        if (!PixelToNormal(s, *pixels[s], normal[s]) ||
            !m_relOri.NormalToPhoto(s, normal[s], photo[s]))
            return false;
    }
    return PhotoPairToGround(photo[0], photo[1], ground);
}

// Both images must see the point. On false leftPhoto may already be written, so neither output
// should be used.
bool CStereoPair::GroundToPhotoPair(const CXYZ& ground, CXYZ& leftPhoto, CXYZ& rightPhoto) const {
    if (!m_pOrientation)
        return false;
    const CXYZ internal = GroundToOrientation(ground);
    return m_pOrientation->ProjectToImage(m_nLeftImage, internal, leftPhoto) &&
           m_pOrientation->ProjectToImage(m_nRightImage, internal, rightPhoto);
}

// Passes through the photo coordinates of both images, which link the relative and the full
// orientation. The point changes only when every step succeeds, and ConvertVertices and ConvertTin
// count on that.
bool CStereoPair::ModelToGround(CXYZ& point) const {
    CXYZ p0, p1, ground;
    if (!m_relOri.ModelToPhotoPair(point, p0, p1) || !PhotoPairToGround(p0, p1, ground))
        return false;
    point.Set(ground.x, ground.y, ground.z);
    return true;
}

// The reverse of ModelToGround, by the same photo coordinates. The remaining y parallax is
// computed but not judged here.
bool CStereoPair::GroundToModel(CXYZ& point) const {
    CXYZ p0, p1, model;
    double yParallax = 0.0;
    if (!GroundToPhotoPair(point, p0, p1) || !m_relOri.IntersectPhotoPair(p0, p1, model, yParallax))
        return false;
    point.Set(model.x, model.y, model.z);
    return true;
}

// One y is enough for both sides because matching points share a row in normal images; the left
// value is kept. The z of the result is the right image's x, not a height.
bool CStereoPair::ModelToNormalTriple(CXYZ& point) const {
    CXYZ left, right;
    if (!m_relOri.ModelToNormal(point, left, right))
        return false;
    point.Set(left.x, left.y, right.x);
    return true;
}

// Rebuilds the two normal points from (left x, y, right x) and intersects them.
// TinNormalTripleToModel asks more of the result than this does.
bool CStereoPair::NormalTripleToModel(CXYZ& point) const {
    CXYZ model;
    double yParallax = 0.0;
    if (!m_relOri.ParallaxToModel(CXYZ(point.x, point.y, 0.0), CXYZ(point.z, point.y, 0.0), model,
                                  yParallax))
        return false;
    point.Set(model.x, model.y, model.z);
    return true;
}

// The row belongs to the left image, so y uses side 0, while the third value is a right column and
// uses side 1. With resolution 0.01 and origins (-10, 8) and (-12, 8), the triple (50, 20, 240)
// becomes (-9.5, 7.8, -9.6).
void CStereoPair::PixelTriplesToNormalTriples(std::vector<CXYZ>& points) const {
    for (CXYZ& p : points) {
        const double row = p.y;
        p.x = p.x * m_resolution[0].x + m_origin[0].x;
        p.y = m_origin[0].y - row * m_resolution[0].y;
        p.z = p.z * m_resolution[1].x + m_origin[1].x;
    }
}

namespace {

// Converts every vertex by `convert`; true when all converted. `any` tells whether one did.
template <typename Convert>
bool ConvertVertices(CPolyline& polyline, Convert convert, bool* any = nullptr) {
    // A vertex that fails keeps its old coordinates while the others move on, so after a false
    // return the polyline may mix two systems and callers have to drop it or restore it.
    bool all = true;
    bool one = false;
    for (CVertex& v : polyline.vertices) {
        CXYZ p(v.x, v.y, v.z);
        if (convert(p)) {
            v.Set(p.x, p.y, p.z);
            one = true;
        } else {
            all = false;
        }
    }
    if (any)
        *any = one;
    return all;
}

// Does for the vertices of a TIN what ConvertVertices does for a polyline, with the same mixture
// after a partial failure. Triangles are not touched.
template <typename Convert>
bool ConvertTin(CTin& tin, Convert convert, bool* any = nullptr) {
    bool all = true;
    bool one = false;
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        CXYZTin& v = tin.points[i];
        CXYZ p(v.x, v.y, v.z);
        if (convert(p)) {
            v.Set(p.x, p.y, p.z);
            one = true;
        } else {
            all = false;
        }
    }
    if (any)
        *any = one;
    return all;
}

}  // namespace

// An empty polyline fails here, since no vertex was converted; the conversions that pass no any
// flag return true for one.
bool CStereoPair::PolylineGroundToModel(CPolyline& polyline) const {
    if (!m_pOrientation)
        return false;
    bool any = false;
    const bool all = ConvertVertices(
        polyline, [this](CXYZ& p) { return GroundToModel(p); }, &any);
    // Going to model coordinates can reverse the sense of rotation, so the outline is turned
    // counter-clockwise again.
    if (any)
        polyline.MakeCounterClockwise();
    return all && any;
}

bool CStereoPair::PolylineModelToGround(CPolyline& polyline) const {
    if (!m_pOrientation)
        return false;
    return ConvertVertices(polyline, [this](CXYZ& p) { return ModelToGround(p); });
}

bool CStereoPair::PolylineModelToNormalTriple(CPolyline& polyline) const {
    return ConvertVertices(polyline, [this](CXYZ& p) { return ModelToNormalTriple(p); });
}

bool CStereoPair::PolylineNormalTripleToModel(CPolyline& polyline) const {
    return ConvertVertices(polyline, [this](CXYZ& p) { return NormalTripleToModel(p); });
}

// A vertex that cannot reach both images is reported, so that callers drop the polyline
// instead of mixing model and pixel coordinates in one outline.
bool CStereoPair::PolylineModelToPixelTriple(CPolyline& polyline) const {
    // Each vertex becomes (left column, row, right column), the form the matcher takes its region
    // and polylines in.
    return ConvertVertices(polyline, [this](CXYZ& p) {
        CXYZ left, right, lp, rp;
        if (!m_relOri.ModelToNormal(p, left, right) || !NormalToPixel(0, left, lp) ||
            !NormalToPixel(1, right, rp))
            return false;
        p.Set(lp.x, lp.y, rp.x);
        return true;
    });
}

bool CStereoPair::TinModelToGround(CTin& tin) const {
    if (!m_pOrientation)
        return false;
    return ConvertTin(tin, [this](CXYZ& p) { return ModelToGround(p); });
}

// Like the polyline version it fails for a TIN without points, so MeasureSurfaceOverPairs drops a
// pair it cannot convert for.
bool CStereoPair::TinGroundToModel(CTin& tin) const {
    if (!m_pOrientation)
        return false;
    bool any = false;
    const bool all = ConvertTin(
        tin, [this](CXYZ& p) { return GroundToModel(p); }, &any);
    return all && any;
}

bool CStereoPair::TinModelToNormalTriple(CTin& tin) const {
    return ConvertTin(tin, [this](CXYZ& p) { return ModelToNormalTriple(p); });
}

// Stricter than NormalTripleToModel: a vertex is converted only if its model z is below zero and
// no y parallax remains. Both sides are given the same y, so the test for exactly 0 is meant
// literally. The negated comparison also turns away a NaN.
bool CStereoPair::TinNormalTripleToModel(CTin& tin) const {
    return ConvertTin(tin, [this](CXYZ& p) {
        CXYZ model;
        double yParallax = 0.0;
        if (!m_relOri.ParallaxToModel(CXYZ(p.x, p.y, 0.0), CXYZ(p.z, p.y, 0.0), model, yParallax) ||
            !(model.z < 0.0) || yParallax != 0.0)
            return false;
        p.Set(model.x, model.y, model.z);
        return true;
    });
}

// ================================================================ surface core

bool CStereoPair::UsablePoint(const CXYZ& point) const {
    // Points switched off or on a hidden layer take no part in matching or triangulating. m_pModel
    // must be set.
    return point.off != 1 && m_pModel->IsLayerShown(point.layer, point.station);
}

// The area is excluded because its outline is handled separately, as the region or as a break line
// of its own.
bool CStereoPair::UsablePolyline(int index, int area) const {
    if (index == area)
        return false;
    const CPolyline& p = m_pModel->m_polylines[static_cast<size_t>(index)];
    return m_pModel->IsLayerShown(p.layer, p.station);
}

// Accepts exactly one selected polyline with at least three vertices; a second selected one makes
// the choice unclear and gives -1.
int CStereoPair::GetSelectedAreaPolyline() const {
    if (!m_pModel)
        return -1;
    int found = -1;
    for (size_t i = 0; i < m_pModel->m_polylines.size(); ++i) {
        if (!m_pModel->m_polylines[i].selected)
            continue;
        if (found >= 0)
            return -1;
        found = static_cast<int>(i);
    }
    if (found < 0 || m_pModel->m_polylines[static_cast<size_t>(found)].GetCount() <= 2)
        return -1;
    return found;
}

// The distance between the two camera centres, in ground units. Model coordinates are measured in
// base lengths, so this is the factor between model and ground sizes. Two equal centres give
// false, which protects callers that divide by it.
bool CStereoPair::GetBaseLength(double& base) const {
    if (!m_pOrientation)
        return false;
    CImage a, b;
    if (!m_pOrientation->GetImage(m_nLeftImage, a) || !m_pOrientation->GetImage(m_nRightImage, b))
        return false;
    // The orientation keeps its centres in millimetres.
    const double d = CXYZ0(a.center.x, a.center.y, a.center.z)
                         .Distance(CXYZ0(b.center.x, b.center.y, b.center.z));
    base = d / 1000.0;
    return d > 0.0;
}

// The plain mean of the vertices, not the centre of the enclosed surface, so closely spaced
// vertices pull it towards them. An empty polyline is refused before the division.
bool CStereoPair::GetPolylineCentroid(const CPolyline& polyline, CXYZ& centre) {
    const int n = polyline.GetCount();
    if (n == 0)
        return false;
    CXYZ0 sum;
    for (const CVertex& v : polyline.vertices)
        sum += v;
    centre.Set(sum.x / n, sum.y / n, sum.z / n);
    return true;
}

// Proposes a round ground interval that splits the area's extent into about n steps. The area is
// passed by value because it is converted to model coordinates; multiplying by the base brings the
// extent back to ground size. The larger of the two directions wins, giving the coarser mesh.
bool CStereoPair::GetDefaultMeshInterval(CPolyline area, int n, double& interval) const {
    double base = 0.0;
    if (n < 1 || !PolylineGroundToModel(area) || !GetBaseLength(base))
        return false;
    double x0, x1, y0, y1, z0, z1;
    if (!area.GetExtent(x0, x1, y0, y1, z0, z1))
        return false;
    const double ix = NiceTickStep(x0 * base, x1 * base, n);
    const double iy = NiceTickStep(y0 * base, y1 * base, n);
    interval = std::max(ix, iy);
    return interval > 0.0;
}

// Converts a ground interval to left image pixels at the area's mean depth: divided by the base it
// is in model units, times principal distance over z it is in the normal image, divided by the
// resolution it is in pixels. With interval 0.5, base 10, principal distance 50, z -5 and
// resolution 0.01 that is 0.05 * 10 / 0.01 = 50.
bool CStereoPair::GetGridStepPixels(int area, double interval, double& step) const {
    if (!m_pModel || area < 0 || area >= static_cast<int>(m_pModel->m_polylines.size()))
        return false;
    CPolyline outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    double base = 0.0;
    CXYZ centre;
    if (!PolylineGroundToModel(outline) || !GetBaseLength(base) ||
        !GetPolylineCentroid(outline, centre) || centre.z == 0.0 || !(m_resolution[0].x > 0.0))
        return false;
    step = std::fabs(interval / base * m_relOri.normalPrincipalDistance / centre.z) /
           m_resolution[0].x;
    // A grid finer than one pixel is raised to one. With step as the first argument a NaN passes
    // through max and is caught by the test after it.
    step = std::max(step, 1.0);
    return std::isfinite(step);
}

// Gathers what the matcher may lean on, all as pixel triples of the open pair. The lists are
// cleared first, and an outline that cannot be converted is emptied, so a failed call leaves no
// half-converted data.
bool CStereoPair::CollectAreaConstraints(int area, CPolyline& outline, std::vector<CXYZ>& tiePoints,
                                         std::vector<CXYZ>& modelPoints,
                                         std::vector<CPolyline>& polylines) const {
    tiePoints.clear();
    modelPoints.clear();
    polylines.clear();
    if (!m_pModel || area < 0 || area >= static_cast<int>(m_pModel->m_polylines.size()))
        return false;
    outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    if (!PolylineGroundToModel(outline) || !PolylineModelToPixelTriple(outline)) {
        outline.RemoveAll();
        return false;
    }
    double bx0, bx1, by0, by1, bz0, bz1;
    // The box is in left image columns and rows, because x and y of a pixel triple belong to the
    // left image.
    outline.GetExtent(bx0, bx1, by0, by1, bz0, bz1);
    // Points of the relative orientation are taken wherever they lie, while the model's own points
    // below must fall in the area's box.
    for (const CXYZ& model : m_relOri.modelPoints) {
        CXYZ left, right, lp, rp;
        if (m_relOri.ModelToNormal(model, left, right) && NormalToPixel(0, left, lp) &&
            NormalToPixel(1, right, rp))
            tiePoints.push_back(CXYZ(model.name, lp.x, lp.y, rp.x));
    }
    // The display switches for points and polylines also decide whether these guide the matching.
    if (m_bShowPoints) {
        for (const CXYZ& point : m_pModel->m_points) {
            if (!UsablePoint(point))
                continue;
            CXYZ p0, p1, n0, n1, lp, rp;
            if (!GroundToPhotoPair(point, p0, p1) || !m_relOri.PhotoToNormal(0, p0, n0) ||
                !m_relOri.PhotoToNormal(1, p1, n1) || !NormalToPixel(0, n0, lp) ||
                !NormalToPixel(1, n1, rp))
                continue;
            // The test uses the outline's bounding box, so a point just outside a slanted outline
            // is still used.
            if (lp.x >= bx0 && lp.x <= bx1 && lp.y >= by0 && lp.y <= by1)
                modelPoints.push_back(CXYZ(point.name, lp.x, lp.y, rp.x));
        }
    }
    if (m_bShowPolylines) {
        for (size_t i = 0; i < m_pModel->m_polylines.size(); ++i) {
            if (!UsablePolyline(static_cast<int>(i), area))
                continue;
            // The conversions work in place, so they get a copy and the model's polyline stays in
            // ground coordinates.
            CPolyline p = m_pModel->m_polylines[i];
            if (!PolylineGroundToModel(p) || !PolylineModelToPixelTriple(p))
                continue;
            double x0, x1, y0, y1, z0, z1;
            if (!p.GetExtent(x0, x1, y0, y1, z0, z1))
                continue;
            // Overlap of the two boxes is enough, touching edges included, as a line crossing the
            // area need not have a vertex in it.
            if (x1 >= bx0 && x0 <= bx1 && y1 >= by0 && y0 <= by1)
                polylines.push_back(std::move(p));
        }
    }
    return true;
}

// Matches the area on one regular grid and returns the matcher's result, 0 meaning no surface. The
// points come back as pixel triples. Callers that get 0 look at m_bMatchCancelled to tell a
// cancelled run from one without matches.
int CStereoPair::MatchSurfaceGrid(int area, double interval, bool fitOutline, int reserved1,
                                  int reserved2, bool breakLines, bool flagA, bool flagB,
                                  std::vector<CXYZ>& points) {
    (void)fitOutline;
    (void)reserved1;
    (void)reserved2;
    (void)breakLines;
    if (m_leftPyramid.empty() || m_rightPyramid.empty() || m_leftPyramid[0].IsEmpty() ||
        m_rightPyramid[0].IsEmpty() || !m_pModel)
        return 0;
    m_bMatchCancelled = 0;
    points.clear();
    double step = 0.0;
    if (!GetGridStepPixels(area, interval, step))
        return 0;
    CPolyline outline;
    std::vector<CXYZ> ties, modelPoints;
    std::vector<CPolyline> polylines;
    if (!CollectAreaConstraints(area, outline, ties, modelPoints, polylines))
        return 0;

    CAreaMatcher matcher;
    matcher.Reset();
    matcher.SetPyramids(&m_leftPyramid, &m_rightPyramid, 1);
    for (int level = 0; level < 5; ++level)
        matcher.SetTemplateSize(level, m_pModel->m_templateSizeX, m_pModel->m_templateSizeY);
    matcher.SetMinContrast(m_pModel->m_varianceThreshold);
    matcher.SetRefine(m_pModel->m_matchingFlag);
    matcher.SetProgress(m_progress);
    CAreaMatcher::SurfaceInput in;
    in.modeFlag1 = flagA ? 1 : 0;
    in.modeFlag2 = flagB ? 1 : 0;
    // The fraction is cut off, so 12.7 becomes 12; GetGridStepPixels returns at least 1, so the
    // step cannot become 0.
    in.baseStep = static_cast<int>(step);
    in.region = &outline;
    in.firstPoints = &ties;
    in.secondPoints = &modelPoints;
    in.polylines = &polylines;
    int result = 0;
    if (m_pModel->m_matchingMethod == 0)
        result = matcher.MeasureSurfaceCorr(in, points);
    else if (m_pModel->m_matchingMethod == 1)
        result = matcher.MeasureSurfaceLsm(in, points);
    else
        return 0;
    // A match is kept only if its two pixels also give a ground point; one that does not is marked
    // as selected and leaves with those the matcher had marked.
    for (CXYZ& p : points) {
        if (p.selected != 0)
            continue;
        CXYZ ground;
        if (!IntersectCursors(CXYZ(p.x, p.y, 0.0), CXYZ(p.z, p.y, 0.0), ground))
            p.selected = 1;
    }
    points.erase(
        std::remove_if(points.begin(), points.end(), [](const CXYZ& p) { return p.selected != 0; }),
        points.end());
    if (matcher.Cancelled())
        m_bMatchCancelled = 1;
    return result;
}

// Matches in two passes for pairs whose rows may not line up. The first, on a coarse grid,
// measures the offset between the rows; the second, on the wanted grid, gives the points. Return
// value and cancel flag work as in MatchSurfaceGrid.
int CStereoPair::MatchAreaCoarseToFine(int area, double interval, bool fitOutline, int reserved1,
                                       int reserved2, bool breakLines, bool flagA, bool flagB,
                                       std::vector<CXYZ>& points) {
    (void)fitOutline;
    (void)reserved1;
    (void)reserved2;
    (void)breakLines;
    if (m_leftPyramid.empty() || m_rightPyramid.empty() || m_leftPyramid[0].IsEmpty() ||
        m_rightPyramid[0].IsEmpty() || !m_pModel || area < 0 ||
        area >= static_cast<int>(m_pModel->m_polylines.size()))
        return 0;
    m_bMatchCancelled = 0;
    points.clear();
    double fine = 0.0, coarseInterval = 0.0, coarse = 0.0;
    // The coarse grid comes from the area itself, at about 50 steps across its extent, and does
    // not depend on the interval asked for.
    if (!GetGridStepPixels(area, interval, fine) ||
        !GetDefaultMeshInterval(m_pModel->m_polylines[static_cast<size_t>(area)], 50,
                                coarseInterval) ||
        !GetGridStepPixels(area, coarseInterval, coarse))
        return 0;
    CPolyline outline;
    std::vector<CXYZ> ties, modelPoints;
    std::vector<CPolyline> polylines;
    if (!CollectAreaConstraints(area, outline, ties, modelPoints, polylines))
        return 0;

    CAreaMatcher matcher;
    matcher.Reset();
    matcher.SetPyramids(&m_leftPyramid, &m_rightPyramid, 1);
    for (int level = 0; level < 5; ++level)
        matcher.SetTemplateSize(level, m_pModel->m_templateSizeX, m_pModel->m_templateSizeY);
    matcher.SetRefine(m_pModel->m_matchingFlag);
    matcher.SetProgress(m_progress);
    CAreaMatcher::SurfaceInput in;
    in.modeFlag1 = flagA ? 1 : 0;
    in.modeFlag2 = flagB ? 1 : 0;
    in.region = &outline;
    in.firstPoints = &ties;
    in.secondPoints = &modelPoints;
    in.polylines = &polylines;
    // The coarse pass takes even faint texture: it only has to find the rows.
    constexpr double kCoarseContrast = 5.0;
    matcher.SetMinContrast(kCoarseContrast);
    in.baseStep = static_cast<int>(coarse);
    double rowParallax = 0.0;
    // The row offset found here goes to the least squares matching below; the correlation call has
    // no parameter for it.
    matcher.CheckParallax(in, points, rowParallax);
    // Asked between the passes so that a cancel does not start the longer fine pass; points of the
    // coarse pass are not handed out as a result.
    if (matcher.Cancelled()) {
        m_bMatchCancelled = 1;
        points.clear();
        return 0;
    }
    // Back to the model's own threshold, as faint texture is good enough for finding rows but not
    // for surface points.
    matcher.SetMinContrast(m_pModel->m_varianceThreshold);
    in.baseStep = static_cast<int>(fine);
    int result = 0;
    if (m_pModel->m_matchingMethod == 0)
        result = matcher.MeasureSurfaceCorr(in, points);
    else if (m_pModel->m_matchingMethod == 1)
        result = matcher.MeasureSurfaceLsmY(in, points, rowParallax);
    else
        points.clear();
    // Drops just the points the matcher marked; unlike MatchSurfaceGrid, no ground intersection is
    // tried here.
    points.erase(
        std::remove_if(points.begin(), points.end(), [](const CXYZ& p) { return p.selected != 0; }),
        points.end());
    if (matcher.Cancelled())
        m_bMatchCancelled = 1;
    return result;
}

// Gives an upper limit for AddTinInput: points that are marked or will fail conversion are counted
// too. The conditions have to stay in step with that method, so that it does not add more than was
// counted.
int CStereoPair::CountTinInput(const std::vector<CXYZ>& points, int area, bool withArea,
                               bool withTiePoints, bool withModelPoints, bool withPolylines) const {
    int n = static_cast<int>(points.size());
    if (!m_pModel)
        return n;
    const int polylineCount = static_cast<int>(m_pModel->m_polylines.size());
    if (withArea && area >= 0 && area < polylineCount)
        n += m_pModel->m_polylines[static_cast<size_t>(area)].GetCount();
    if (withPolylines) {
        for (int i = 0; i < polylineCount; ++i) {
            if (UsablePolyline(i, area))
                n += m_pModel->m_polylines[static_cast<size_t>(i)].GetCount();
        }
    }
    if (withTiePoints)
        n += static_cast<int>(m_relOri.modelPoints.size());
    if (withModelPoints) {
        for (const CXYZ& p : m_pModel->m_points)
            n += UsablePoint(p) ? 1 : 0;
    }
    return n;
}

// Puts all input into the TIN as normal triples of the open pair. Break lines go in before the
// single points, and whatever cannot be converted is left out.
void CStereoPair::AddTinInput(const std::vector<CXYZ>& points, int area, bool withArea,
                              bool withTiePoints, bool withModelPoints, bool withPolylines,
                              CTin& tin) const {
    tin.SetPointCount(
        CountTinInput(points, area, withArea, withTiePoints, withModelPoints, withPolylines));
    const int polylineCount = m_pModel ? static_cast<int>(m_pModel->m_polylines.size()) : 0;
    if (withArea && area >= 0 && area < polylineCount) {
        CPolyline p = m_pModel->m_polylines[static_cast<size_t>(area)];
        if (PolylineGroundToModel(p) && PolylineModelToNormalTriple(p))
            tin.AddBreakLine(p, false);
    }
    if (withPolylines) {
        for (int i = 0; i < polylineCount; ++i) {
            if (!UsablePolyline(i, area))
                continue;
            CPolyline p = m_pModel->m_polylines[static_cast<size_t>(i)];
            if (!PolylineGroundToModel(p) || !PolylineModelToNormalTriple(p))
                continue;
            // A polyline must also find its way back to the ground, because the finished surface
            // is converted that way; one that fails would leave vertices in the wrong system.
            CPolyline back = p;
            if (PolylineNormalTripleToModel(back) && PolylineModelToGround(back))
                tin.AddBreakLine(p, false);
        }
    }
    if (withTiePoints) {
        // Taken by value, since the conversion overwrites the point and the orientation's list
        // must stay unchanged.
        for (CXYZ p : m_relOri.modelPoints) {
            if (ModelToNormalTriple(p))
                tin.AddPoint(p.x, p.y, p.z);
        }
    }
    if (withModelPoints && m_pModel) {
        for (CXYZ p : m_pModel->m_points) {
            if (UsablePoint(p) && GroundToModel(p) && ModelToNormalTriple(p))
                tin.AddPoint(p.x, p.y, p.z);
        }
    }
    for (const CXYZ& p : points) {
        if (p.selected == 0)
            tin.AddPoint(p.x, p.y, p.z);
    }
    // The size set at the start was an upper limit, so the unused entries are cut off before the
    // TIN is built.
    tin.TrimPoints();
}

// Triangulates in pixel units and scales the result back to normal coordinates. On false from
// Build the vertices are still in pixels, so the TIN is to be discarded.
bool CStereoPair::BuildSurfaceTin(const std::vector<CXYZ>& points, int area, bool withArea,
                                  bool withTiePoints, bool withModelPoints, bool withPolylines,
                                  CTin& tin) const {
    const double res = m_resolution[0].x;
    if (!(res > 0.0))
        return false;
    tin.Clear();
    AddTinInput(points, area, withArea, withTiePoints, withModelPoints, withPolylines, tin);
    // All three values are divided, z too, since it is the right image's x. At a resolution of
    // 0.01 an x of 2.35 becomes 235.
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        CXYZTin& p = tin.points[i];
        p.Set(p.x / res, p.y / res, p.z / res);
    }
    // In pixel units the tolerance is a thousandth of a pixel.
    tin.SetTolerance(0.001);
    if (!tin.Build(0.0, m_progress))
        return false;
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        CXYZTin& p = tin.points[i];
        p.Set(p.x * res, p.y * res, p.z * res);
    }
    return true;
}

// Removes triangles that are not surface, from a TIN in normal triples of the open pair. With
// trimToArea, triangles whose centroid lies outside the area go; then, unless the outline is
// fitted, sharp triangles go as seen in the left and afterwards in the right image. Points stay,
// even without triangles.
void CStereoPair::TrimSurfaceTin(int area, bool fitOutline, bool trimToArea, bool useOutlines,
                                 CTin& tin) const {
    if (!m_pModel || area < 0 || area >= static_cast<int>(m_pModel->m_polylines.size()))
        return;
    CPolyline outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    PolylineGroundToModel(outline);
    PolylineModelToNormalTriple(outline);
    if (trimToArea) {
        const int count = tin.triangles.GetSize();
        std::vector<char> remove(static_cast<size_t>(count), 0);
        for (int t = 0; t < count; ++t) {
            const CXYZ0 c = TriangleCentroid(tin, t);
            // With useOutlines a triangle this pair does not see in both images is left as it is,
            // for the pair cannot judge it.
            if (useOutlines &&
                !(m_outline[0].ContainsPoint(c.x, c.y) && m_outline[1].ContainsPoint(c.z, c.y)))
                continue;
            remove[static_cast<size_t>(t)] = !outline.ContainsPoint(c.x, c.y);
        }
        RemoveFlaggedTriangles(tin, remove);
    }
    if (fitOutline)
        return;
    constexpr double kSharpAngle = 0.17453292519943295;  // 10 degrees
    auto pass = [&](const CPolyline& side) {
        // Removing triangles can turn others into candidates, so marking is repeated until nothing
        // is marked. Angles below 10 degrees are passed as the limit.
        while (tin.MarkSharpTriangles(kSharpAngle, true, 1, false) > 0) {
            const int count = tin.triangles.GetSize();
            std::vector<char> remove(static_cast<size_t>(count), 0);
            for (int t = 0; t < count; ++t) {
                if (tin.triangles[t].mark != 1)
                    continue;
                // Without outlines each marked triangle goes. With them, one corner inside this
                // side's outline is enough, and a triangle wholly outside is kept.
                bool inside = !useOutlines;
                for (int k = 0; k < 3 && !inside; ++k) {
                    const CXYZTin* p = tin.GetTriangleCorner(t, k);
                    inside = p && side.ContainsPoint(p->x, p->y);
                }
                remove[static_cast<size_t>(t)] = inside;
            }
            // Marked triangles outside the outline stay and would be marked again in each round,
            // so a round that removes nothing has to end the loop.
            if (RemoveFlaggedTriangles(tin, remove) == 0)
                break;
        }
    };
    pass(m_outline[0]);
    // With left and right x exchanged, the same pass measures the angles as the right image shows
    // them. The second swap has to follow, or z would hold the left x.
    SwapXZ(tin);
    pass(m_outline[1]);
    SwapXZ(tin);
    // The marks are for use within this method and are cleared so that later code does not find
    // old ones.
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        tin.triangles[t].mark = 0;
}

// Smooths the right x of each vertex by the parallaxes on a square grid around it, from their
// median or their mean. The area comes in ground coordinates and the TIN in normal triples. A
// vertex whose grid leaves the area or the surface keeps its value, so the border is not smoothed.
bool CStereoPair::ParallaxFilter(CPolyline area, double interval, CTin& tin, bool median) const {
    CXYZ centre;
    double base = 0.0;
    if (!PolylineGroundToModel(area) || !GetPolylineCentroid(area, centre) ||
        !GetBaseLength(base) || centre.z == 0.0)
        return false;
    // The ground interval as a distance in the normal image, used as the spacing of the samples.
    // With principal distance 50, centre z -5, interval 0.5 and base 10 it is 10 * 0.5 / 10 = 0.5.
    const double d = std::fabs(m_relOri.normalPrincipalDistance / centre.z) * interval / base;
    const double res = m_resolution[0].x;
    if (!(res > 0.0) || !(d > 0.0))
        return false;
    // Half the window width in samples, larger when the spacing is small. For |z| 5 and resolution
    // 0.01, d = 0.5 gives 1.1 and so 1, a 3 by 3 window; d = 0.02 gives 3.5 and so 3, or 7 by 7.
    const double hw = std::trunc(std::fabs(centre.z) * res / d + 1.0);
    // Clamped before the cast, since a tiny d could give a value no int can hold; 64 limits the
    // window to 129 by 129 samples.
    const int h = static_cast<int>(std::clamp(hw, 1.0, 64.0));
    PolylineModelToNormalTriple(area);
    area.MakeCounterClockwise();

    // All heights are read from this copy while results go to tin, so a smoothed vertex does not
    // influence its neighbours. Index i must mean the same vertex in both.
    CTin sorted(tin);
    sorted.SortTrianglesByHeight();
    const int count = tin.points.GetSize();
    if (m_progress) {
        m_progress->SetRange(0, count);
        m_progress->SetStatus(Load(stereo_text::kFiltering));
    }
    std::vector<double> values;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        if (m_progress) {
            // A cancel leaves the vertices before i smoothed and the rest as they were.
            if (m_progress->CheckCancelButton())
                return false;
            m_progress->SetPos(i);
        }
        const CXYZTin v = sorted.points[i];
        values.clear();
        bool ok = true;
        for (int j = -h; j <= h && ok; ++j) {
            for (int k = -h; k <= h && ok; ++k) {
                // The mean leaves out the whole middle row and column: with h = 1 it uses the four
                // diagonal samples, the median all nine.
                if (!median && (j == 0 || k == 0))
                    continue;
                const double sx = v.x + k * d, sy = v.y + j * d;
                double z = 0.0;
                int t = -1;
                if (!area.ContainsPoint(sx, sy)) {
                    ok = false;
                    break;
                }
                // Neighbouring samples mostly share or adjoin a triangle, so the search starts
                // from the last one found; the sorted list is the second try.
                if (!sorted.GetHeightAt(last, sx, sy, z, t) &&
                    !sorted.GetHeightFromList(sx, sy, z, t)) {
                    ok = false;
                    break;
                }
                if (!sorted.IsValidTriangle(t)) {
                    ok = false;
                    break;
                }
                last = t;
                // The surface's z is the right x, so this is the x parallax at the sample.
                // Averaging parallaxes instead of z keeps the change of x across the window out of
                // the result.
                values.push_back(sx - z);
            }
        }
        if (!ok)
            continue;
        CXYZTin& out = tin.points[i];
        if (median) {
            if (values.empty())
                continue;
            std::sort(values.begin(), values.end());
            // The upper middle value for an even count. Turning the parallax back into a right x
            // leaves the vertex's place in the left image unchanged.
            out.z = v.x - values[values.size() / 2];
        } else {
            if (values.empty())
                continue;
            double sum = 0.0;
            for (double value : values)
                sum += value;
            // The vertex's own parallax joins the samples as one more value. With samples 2.2,
            // 2.2, 2.4 and 2.2 and an own value of 2.0 the mean is 11.0 / 5 = 2.2.
            out.z = v.x - (sum + (v.x - v.z)) / (static_cast<double>(values.size()) + 1.0);
        }
    }
    return true;
}

bool CStereoPair::MedianFilterTin(CPolyline area, double interval, CTin& tin) const {
    return ParallaxFilter(std::move(area), interval, tin, true);
}

bool CStereoPair::MeanFilterTin(CPolyline area, double interval, CTin& tin) const {
    return ParallaxFilter(std::move(area), interval, tin, false);
}

// Measures the area with the open pair alone and returns the surface in ground coordinates. The
// pair has to be loaded, as the matching needs its pyramids. Unlike the run over several pairs,
// the area's outline is itself a break line when it is to be fitted.
bool CStereoPair::MeasureSurfaceTin(int area, const CSurfaceSettings& settings, CTin& tin) {
    if (!m_pModel)
        return false;
    const int mode = m_pModel->m_surfaceMeasureMode;
    // Mode 0 sets just the first flag, mode 1 just the second, and another value sets both.
    const bool flagA = mode != 1;
    const bool flagB = mode != 0;
    std::vector<CXYZ> points;
    if (MatchSurfaceGrid(area, settings.meshInterval, settings.fitOutline != 0, 0, 0,
                         settings.breakLines != 0, flagA, flagB, points) == 0)
        return false;
    PixelTriplesToNormalTriples(points);
    if (!BuildSurfaceTin(points, area, settings.fitOutline != 0, false, false,
                         settings.breakLines != 0, tin))
        return false;
    TrimSurfaceTin(area, settings.fitOutline != 0, true, false, tin);
    // Passed in ground coordinates, because the filters convert their own copy.
    const CPolyline& outline = m_pModel->m_polylines[static_cast<size_t>(area)];
    if (settings.median)
        MedianFilterTin(outline, settings.meshInterval, tin);
    if (settings.mean)
        MeanFilterTin(outline, settings.meshInterval, tin);
    TinNormalTripleToModel(tin);
    TinModelToGround(tin);
    for (auto& t : m_pModel->m_tins)
        t->stateCode = 2;
    return true;
}

// Returns the first free number for the layer, so gaps are filled: with ".0000" and ".0002" taken
// the result ends in ".0001". Numbers above 9999 simply grow longer.
std::string CStereoPair::MakeUniqueTinName(const CModelData& model, const std::string& layer) {
    for (int k = 0;; ++k) {
        const std::string name = platform::Format("%s.%04d", layer.c_str(), k);
        bool used = false;
        for (const auto& t : model.m_tins)
            used = used || t->name == name;
        if (!used)
            return name;
    }
}

// Takes the TIN by value and gives it a layer and name before it joins the model. The undo state
// is saved before anything changes, and if that fails nothing is stored.
bool CStereoPair::StoreSurfaceTin(CTin tin, const std::string& layer) {
    if (!m_pModel || !m_pModel->SaveUndoState(true, 41, ""))
        return false;
    m_pModel->SetModifiedFlag(true);
    tin.layer = layer;
    tin.name = MakeUniqueTinName(*m_pModel, layer);
    m_pModel->m_tins.push_back(std::make_unique<CTin>(tin));
    return true;
}

// ================================================================ pair selection

bool CStereoPair::BoxSeesImage(double c0, double c1, double r0, double r1, int width, int height,
                               bool contained) {
    // Compares a bounding box with the image's pixel range, borders excluded. For width 100 the
    // limit is 99: columns 10 to 120 overlap the image but are not contained in it.
    const double w1 = width - 1, h1 = height - 1;
    return contained ? (c0 > 0 && c1 < w1 && r0 > 0 && r1 < h1)
                     : (c1 > 0 && c0 < w1 && r1 > 0 && r0 < h1);
}

// Projects the vertices into both original images and tests their bounding box in each. One vertex
// that cannot be projected fails the pair, and so does an empty list. The open pair stays as it
// is, since only PreparePair is used.
bool CStereoPair::PairCoversVertices(int pair, const std::vector<CXYZ0>& vertices, bool contained) {
    CStImage record;
    int index[2] = {-1, -1};
    if (!m_pModel || !PreparePair(m_pModel, pair, false, record, index[0], index[1]))
        return false;
    const COrientation& orientation = m_pModel->m_orientation;
    for (int s = 0; s < 2; ++s) {
        const CImage& image = record.m_image[s];
        // Starting with the limits reversed makes the first vertex set all four.
        double c0 = DBL_MAX, c1 = -DBL_MAX, r0 = DBL_MAX, r1 = -DBL_MAX;
        for (const CXYZ0& v : vertices) {
            CXYZ internal(v.x * 1000.0 - orientation.origin.x, v.y * 1000.0 - orientation.origin.y,
                          v.z * 1000.0 - orientation.origin.z);
            CXYZ photo, pixel;
            if (!orientation.ProjectToImage(index[s], internal, photo) ||
                !image.PhotoToPixel(photo, pixel, false, 1e-12))
                return false;
            c0 = std::min(c0, pixel.x);
            c1 = std::max(c1, pixel.x);
            r0 = std::min(r0, pixel.y);
            r1 = std::max(r1, pixel.y);
        }
        if (vertices.empty() || !BoxSeesImage(c0, c1, r0, r1, image.width, image.height, contained))
            return false;
    }
    return true;
}

// Copies the vertices in ground coordinates, the form PairCoversVertices expects.
bool CStereoPair::PairCoversPolyline(int pair, int polyline, bool contained) {
    if (!m_pModel || polyline < 0 || polyline >= static_cast<int>(m_pModel->m_polylines.size()))
        return false;
    std::vector<CXYZ0> vertices;
    for (const CVertex& v : m_pModel->m_polylines[static_cast<size_t>(polyline)].vertices)
        vertices.push_back(v);
    return PairCoversVertices(pair, vertices, contained);
}

// Uses the points of the TIN, so a point without a triangle also widens the tested box.
bool CStereoPair::PairCoversTin(int pair, int tin, bool contained) {
    if (!m_pModel || tin < 0 || tin >= static_cast<int>(m_pModel->m_tins.size()))
        return false;
    const CTin& t = *m_pModel->m_tins[static_cast<size_t>(tin)];
    std::vector<CXYZ0> vertices;
    for (int i = 0; i < t.points.GetSize(); ++i)
        vertices.push_back(t.points[i]);
    return PairCoversVertices(pair, vertices, contained);
}

// Sets a flag for each pair that at least partly sees the polyline and returns their number. A
// model's single pair is taken without a test, as there is nothing to choose from.
int CStereoPair::SelectPairsForPolyline(int polyline, std::vector<int>& flags) {
    const int n = PairCount();
    if (n == 1) {
        flags.push_back(1);
        return 1;
    }
    flags.assign(static_cast<size_t>(n), 0);
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        flags[static_cast<size_t>(i)] = PairCoversPolyline(i, polyline, false) ? 1 : 0;
        taken += flags[static_cast<size_t>(i)];
    }
    return taken;
}

// Works for a stored TIN as SelectPairsForPolyline does for a polyline, including the untested
// single pair.
int CStereoPair::SelectPairsForTin(int tin, std::vector<int>& flags) {
    const int n = PairCount();
    if (n == 1) {
        flags.push_back(1);
        return 1;
    }
    flags.assign(static_cast<size_t>(n), 0);
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        flags[static_cast<size_t>(i)] = PairCoversTin(i, tin, false) ? 1 : 0;
        taken += flags[static_cast<size_t>(i)];
    }
    return taken;
}

// Returns how many pairs can serve the area, 0 when none does. Flags of this kind are what
// MeasureSurfaceOverPairs takes and thins out.
int CStereoPair::SelectPairsForArea(int area, std::vector<int>& flags) {
    if (!m_pModel || area < 0)
        return 0;
    if (PairCount() == 1) {
        flags.assign(1, 1);
        return 1;
    }
    if (SelectPairsForPolyline(area, flags) == 0)
        return 0;
    return static_cast<int>(std::count_if(flags.begin(), flags.end(), [](int f) { return f; }));
}

// Finds the outline of all shown points and polylines as the left image sees them: project,
// triangulate, take the longest boundary, then replace each vertex by its ground point. A single
// vertex that cannot be projected fails the whole outline and shows a message.
bool CStereoPair::ComputeDataRangeOutline(CPolyline& outline) const {
    // The TIN is built in the left photograph's plane, so that its outline is the one the
    // image sees; each vertex carries the index of its ground point in z.
    bool ok = m_pModel && m_pOrientation;
    std::vector<CXYZ0> ground;
    CTin tin;
    auto project = [&](const CXYZ0& g, CXYZ0& photoPoint) {
        CXYZ internal(g.x * 1000.0 - m_pOrientation->origin.x,
                      g.y * 1000.0 - m_pOrientation->origin.y,
                      g.z * 1000.0 - m_pOrientation->origin.z);
        CXYZ photo;
        if (!m_pOrientation->ProjectToImage(m_nLeftImage, internal, photo))
            return false;
        // The index is the list's size before the point is added, and nothing is added on failure,
        // so index and list stay in step. The third projected point gets z 2.0 and sits at
        // ground[2].
        photoPoint.Set(photo.x, photo.y, static_cast<double>(ground.size()));
        ground.push_back(g);
        return true;
    };
    if (ok) {
        for (const CXYZ& p : m_pModel->m_points) {
            if (!UsablePoint(p))
                continue;
            CXYZ0 q;
            if (!project(p, q)) {
                ok = false;
                break;
            }
            tin.AddPoint(q.x, q.y, q.z);
        }
    }
    if (ok) {
        for (const CPolyline& polyline : m_pModel->m_polylines) {
            // Tested directly instead of by UsablePolyline, as there is no area to leave out.
            if (!m_pModel->IsLayerShown(polyline.layer, polyline.station))
                continue;
            CPolyline projected = polyline;
            for (CVertex& v : projected.vertices) {
                CXYZ0 q;
                if (!project(v, q)) {
                    ok = false;
                    break;
                }
                v.Set(q.x, q.y, q.z);
            }
            if (!ok)
                break;
            tin.AddBreakLine(projected, false);
        }
    }
    if (ok) {
        tin.TrimPoints();
        tin.SetTolerance(1e-6);
        // The order matters: boundary lines come from the built triangles, and the longest is
        // picked among them. A failure skips the steps after it.
        ok = tin.Build(0.0, nullptr) && tin.BuildBoundaryLines() > 0 &&
             tin.FindLongestPolyline(outline);
    }
    if (ok) {
        for (CVertex& v : outline.vertices) {
            // Undoes the index kept in z. Rounding takes up small errors from the way through the
            // TIN, and an index outside the list fails the outline.
            const long k = std::lround(v.z);
            if (k < 0 || k >= static_cast<long>(ground.size())) {
                ok = false;
                break;
            }
            v.Set(ground[static_cast<size_t>(k)].x, ground[static_cast<size_t>(k)].y,
                  ground[static_cast<size_t>(k)].z);
        }
    }
    if (!ok)
        stereo_text::Show(stereo_text::kDataRangeFailed);
    return ok;
}

// Adds the data's outline to the model as a new polyline and returns its index, or -1. The model
// needs no test of its own, as the outline cannot be computed without one.
int CStereoPair::AddDataRangeArea() {
    CPolyline outline;
    if (!ComputeDataRangeOutline(outline)) {
        stereo_text::Show(stereo_text::kCannotCalculateRange);
        return -1;
    }
    outline.layer = "0";
    bool hasLayer = false;
    for (const CLayer& layer : m_pModel->m_layers)
        hasLayer = hasLayer || layer.name == "0";
    // The outline is placed on layer "0", which is created if the model lacks it, so that the
    // polyline does not name a missing layer.
    if (!hasLayer) {
        CLayer layer;
        layer.name = "0";
        m_pModel->m_layers.push_back(layer);
    }
    m_pModel->m_polylines.push_back(outline);
    return static_cast<int>(m_pModel->m_polylines.size()) - 1;
}
