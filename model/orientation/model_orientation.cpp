/*
 * Runs the orientation of a model's photographs and keeps the outcome in the model's one
 * COrientation, which the report, texture and image-record services read afterwards. A calculation
 * gathers the named points of the control-point layer, empties the orientation, loads it again
 * from the model's cameras, coordinate files, stereo pairs and known lengths, and then starts the
 * solver of the chosen method. Since loading begins with a reset, earlier results are gone once it
 * starts, whether or not the solver succeeds. Questions and report windows go through host_, which
 * is never null.
 */
#include "model/orientation/model_orientation.h"

#include <algorithm>
#include <utility>

#include "app/settings.h"
#include "model/data/model_data.h"
#include "model/orientation/orientation_texts.h"
#include "orientation/rot/projection.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "workspace/paths.h"

namespace text = model_orientation_text;

namespace {

constexpr double kThousand = 1000.0;

std::string Load(unsigned id) {
    return platform::LoadString(id, text::kTexts);
}

platform::PromptAnswer Show(const std::string& message,
                            platform::PromptButtons buttons = platform::PromptButtons::Ok) {
    return platform::ShowMessage(message, {}, buttons);
}

// The wait cursor from construction to the end of the scope, on every path.
class WaitCursor {
public:
    explicit WaitCursor(CModelData& model) : model_(model) { model_.BeginWaitCursor(); }
    ~WaitCursor() { model_.EndWaitCursor(); }
    // A copy would end the wait cursor a second time for a single begin.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    CModelData& model_;
};

// The DLT types the orientation knows; any other value runs the plain DLT.
int DltVariant(int type) {
    // So 3 passes through, while 4 and -1 both become 0.
    return type >= 1 && type <= 3 ? type : 0;
}

// The sheet's bundle adjustment type is the camera model of the adjustment: 0 keeps the
// cameras, 1-4 self-calibrate them with that distortion model. A type the sheet does not
// offer must not reach the solver as a camera model (the sheet's choice was once ignored).
int BundleCameraModel(int type) {
    return type >= 1 && type <= 4 ? type : 0;
}

using platform::WithTrailingSlash;

// The coordinate file of an image title in a folder. A title is a plain file name; one
// that would leave the folder gives an empty path, which no file has.
std::string CoordinateFile(const std::string& folder, const std::string& title) {
    // The title must equal its own file-name part: "A1" gives folder + "A1.swc", while "sub/A1"
    // shrinks to "A1", differs and is refused. The two dot names are tested by name as well. No
    // separator is inserted, so the folder has to end in a slash.
    const std::string plain = SplitPath(title, 0);
    if (plain.empty() || plain != title || plain == "." || plain == "..")
        return {};
    return folder + plain + ".swc";
}

// Takes the place of a null host, so that calls through host_ need no null test. Every
// CModelOrientation without a host shares this one object.
COrientationHost g_noWindows;

}  // namespace

// Exact comparison from the front, so the first of two equal titles wins. Callers must test for -1
// before they index with the result.
int FindImageByTitle(const COrientation& orientation, const std::string& title) {
    for (size_t i = 0; i < orientation.images.size(); ++i)
        if (orientation.images[i].name == title)
            return static_cast<int>(i);
    return -1;
}

CModelOrientation::CModelOrientation(CModelData& model, COrientationHost* host)
    : model_(model), host_(host ? host : &g_noWindows) {}

// The former host is not deleted, and the new one has to stay alive until it is replaced here or
// this object is gone.
void CModelOrientation::SetHost(COrientationHost* host) {
    host_ = host ? host : &g_noWindows;
}

std::string CModelOrientation::UnitName() const {
    return GetUnitName(model_.GetSettings().unit);
}

// ---------------------------------------------------------------- the calculation

int CModelOrientation::OnCalculateOrientation(int interactive, int showReport, int takeUndo) {
    // The report windows go first, because they show results that the run is about to replace.
    if (host_->HasDltReport())
        host_->HideDltReport();
    if (host_->HasReportSheet())
        host_->DestroyReportSheet();
    // The undo step has to be taken before the grades and the orientation change. A refusal
    // returns here, before the flags are cleared and the model is marked modified.
    if (takeUndo && !model_.SaveUndoState(true, kUndoOrientation, std::string()))
        return 0;
    model_.m_imageList.ClearTileFlags();
    model_.m_stereoImageList.ClearTileFlags();
    host_->RepaintImagePanes();

    int result = 0;
    switch (model_.m_orientationMethod) {
        case kMethodDlt:
            result = RunDltOrientation(interactive, showReport) ? 1 : 0;
            break;
        case kMethodRelative:
            // The relative run reports success as 0, the reverse of the other two, hence the
            // comparison that turns it into 1.
            result =
                RunRelativeOrientation(model_.m_orientation, interactive, showReport) == 0 ? 1 : 0;
            break;
        case kMethodBundle:
            result = RunBundleOrientation(interactive, showReport) ? 1 : 0;
            break;
        // Any other method, the instrument method among them, has nothing to calculate and gives
        // 0.
        default:
            result = 0;
            break;
    }
    // Set after a failed run too, since the run may already have emptied and reloaded the
    // orientation.
    model_.SetModifiedFlag(true);
    return result;
}

bool CModelOrientation::RunDltOrientation(int interactive, int showReport) {
    // The image documents are saved first because LoadOrientationData reads the coordinate files
    // from disk; edits still open in a window would otherwise be missing from the run.
    if (!host_->SaveModifiedImageDocs() || !CheckCameras())
        return false;
    WaitCursor wait(model_);
    std::vector<CXYZ> control;
    if (interactive) {
        // Each pass checks everything from the start, because the settings sheet opened below may
        // change the method and the layer. The loop is left with a layer that is set and at least
        // one control point on it, or by returning false.
        for (;;) {
            if (model_.m_orientationMethod != kMethodDlt) {
                Show(Load(text::kMethodChanged));
                return false;
            }
            if (!CollectControlPoints(control))
                return false;
            if (model_.m_controlPointLayer.empty()) {
                if (Show(Load(text::kLayerNotSet), platform::PromptButtons::OkCancel) !=
                    platform::PromptAnswer::Ok)
                    return false;
                host_->OpenOrientationSettings(1);
                continue;
            }
            if (control.empty()) {
                if (Show(platform::FillMessage(Load(text::kNoControlPointInLayer),
                                               model_.m_controlPointLayer),
                         platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
                    return false;
                host_->OpenOrientationSettings(1);
                continue;
            }
            break;
        }
    } else if (!CollectControlPoints(control)) {
        return false;
    }

    COrientation& orientation = model_.m_orientation;
    if (!LoadOrientationData(control, orientation))
        return false;
    // How far the DLT got is read from AllImagesOriented afterwards. Images left without
    // orientation bring up a message in an interactive run, but the result file is still written
    // and the run still returns true.
    orientation.OrientImagesByDlt(DltVariant(m_dltType));
    if (interactive && !orientation.AllImagesOriented())
        Show(Load(text::kOrientationNotCompleted));
    WriteDltResultFile(orientation);
    if (showReport && host_->HasDltReport())
        host_->ShowDltReport(orientation, model_.m_controlPointLayer);
    return true;
}

int CModelOrientation::RunRelativeOrientation(COrientation& target, int interactive,
                                              int showReport) {
    std::vector<CXYZ> control;
    if (interactive) {
        // The dialog works on a copy, so a cancelled one leaves the remembered answer as it was;
        // m_checkChoice takes the new value only after the loop.
        int choice = m_checkChoice;
        for (;;) {
            if (model_.m_orientationMethod != kMethodRelative &&
                model_.m_orientationMethod != kMethodBundle) {
                Show(Load(text::kMethodChanged));
                return -2;
            }
            if (!CollectControlPoints(control))
                return -2;
            // Known lengths are enough to go on without any control point. Otherwise the layer
            // must hold at least one, or the user is asked what to do.
            if (!model_.m_knownLengths.empty())
                break;
            std::string message;
            if (model_.m_controlPointLayer.empty())
                message = Load(text::kCheckLayerNotSet);
            else if (!control.empty())
                break;
            else
                message = platform::FillMessage(Load(text::kCheckNoControlPoint),
                                                model_.m_controlPointLayer);
            if (!host_->AskControlPointCheck(message, choice))
                return -2;
            // Choice 0 opens page 1 for the control points and choice 1 opens page 2 for the known
            // lengths; both then repeat all the checks. Any other choice goes ahead with neither
            // control points nor lengths.
            if (choice == 0 || choice == 1) {
                host_->OpenOrientationSettings(choice == 0 ? 1 : 2);
                continue;
            }
            break;
        }
        m_checkChoice = choice;
    } else if (!CollectControlPoints(control)) {
        return -2;
    }

    LoadOrientationData(control, target);
    bool ok = false;
    if (!target.controlPoints.empty()) {
        // With control points there are two ways to start. Value 1 orients the images by DLT
        // alone; any other value builds models, resects all images and lets the final
        // OrientAllImages decide success.
        if (m_initialParameterMethod == 1) {
            ok = target.OrientImagesByDlt(DltVariant(m_dltType));
        } else {
            target.OrientByModels();
            target.OrientAllImagesByResection();
            ok = target.OrientAllImages();
        }
    } else {
        // Without control points OrientAllImages runs only when the first step has succeeded, as
        // it builds on that step's result.
        ok = target.OrientWithoutControl() && target.OrientAllImages();
    }
    if (!ok) {
        if (interactive)
            Show(Load(text::kCannotExecute));
        // Kept apart from -2, so that a caller can tell a failed calculation from one that was
        // cancelled or not set up.
        return -1;
    }
    if (showReport) {
        host_->DestroyReportSheet();
        host_->ShowReportSheet(kReportRelative, target, model_.m_controlPointLayer, false);
    }
    return 0;
}

int CModelOrientation::RunBundleOrientation(int interactive, int showReport) {
    return RunBundleAdjustment(interactive, showReport);
}

int CModelOrientation::RunBundleAdjustment(int interactive, int showReport) {
    // Preparation comes before either solver: it reloads the orientation and resects the images,
    // which gives the adjustment its starting values.
    if (!host_->SaveModifiedImageDocs())
        return 0;
    COrientation& orientation = model_.m_orientation;
    if (!PrepareBundleAdjustment(orientation))
        return 0;
    bool ok;
    // Only the first value decides whether a-priori accuracies are in force.
    if (model_.m_controlSX > 0.0) {
        orientation.SetControlPointPrecision(
            CXYZ(model_.m_controlSX, model_.m_controlSY, model_.m_controlSZ), kThousand);
        ok = orientation.RunBundleAdjustment(BundleCameraModel(m_bundleType));
    } else {
        ok = orientation.RunBundleAdjustmentWithPrior(BundleCameraModel(m_bundleType));
    }
    // A self-calibrating run adjusts the images' cameras; the orientation's cameras take
    // them over so that the result file reports the calibrated camera, not the one it
    // started from.
    if (ok && BundleCameraModel(m_bundleType) != 0)
        for (CCamera& camera : orientation.cameras)
            for (const CImage& image : orientation.images)
                if (image.oriented > 0 && image.camera.name == camera.name) {
                    // Each image carries its own copy of its camera, matched here by name. The
                    // first oriented image with that name supplies the values, and a camera
                    // without any oriented image keeps those it was loaded with.
                    camera = image.camera;
                    break;
                }
    // The pairs' relative orientations follow from the adjusted images, for the stereo
    // section of the result file and the report.
    if (ok && orientation.BuildRelOriFromPairs())
        for (CRelOri& rel : orientation.relOris)
            if (rel.result != 0)
                rel.ComputeModelPoints();
    if (!ok && interactive)
        Show(Load(text::kCannotExecute));
    // Comes after the cameras and relative orientations have been brought up to date, because the
    // file reports from them. The call is made after a failed adjustment as well.
    WriteBundleResultFile(orientation);
    if (showReport && host_->HasReportSheet()) {
        // Becomes true as soon as one camera has fiducial marks.
        bool fiducialPages = false;
        for (const CCamera& camera : orientation.cameras)
            fiducialPages = fiducialPages || !camera.fiducialMarks.empty();
        host_->DestroyReportSheet();
        host_->ShowReportSheet(kReportBundle, orientation, model_.m_controlPointLayer,
                               fiducialPages);
    }
    // Called whatever the outcome, so that the precision of an earlier run does not remain.
    ComputeStereoPrecision();
    return ok ? 1 : 0;
}

// Averages the expected precision over the pairs whose two images are both in the orientation and
// for which an estimate can be made; other pairs are neither summed nor counted. Two pairs with z
// values of 4 and 8 give 12 / 2 / 1000 = 0.006 model units.
void CModelOrientation::ComputeStereoPrecision() {
    m_stereoPrecisionSum.Clear();
    m_stereoPrecision.Clear();
    const COrientation& orientation = model_.m_orientation;
    int counted = 0;
    // The left and right names are separate lists; the shorter one sets the limit, so neither is
    // read past its end.
    const size_t pairs = std::min(model_.m_pairLeftNames.size(), model_.m_pairRightNames.size());
    for (size_t p = 0; p < pairs; ++p) {
        const int a = FindImageByTitle(orientation, model_.m_pairLeftNames[p]);
        const int b = FindImageByTitle(orientation, model_.m_pairRightNames[p]);
        CXYZ precision;
        if (a < 0 || b < 0 || !orientation.EstimatePairPrecision(a, b, precision))
            continue;
        m_stereoPrecisionSum.Set(m_stereoPrecisionSum.x + precision.x,
                                 m_stereoPrecisionSum.y + precision.y,
                                 m_stereoPrecisionSum.z + precision.z);
        ++counted;
    }
    // Without a usable pair both fields stay cleared, and the division by zero below is avoided.
    if (counted == 0)
        return;
    m_stereoPrecisionSum.Set(m_stereoPrecisionSum.x / counted / kThousand,
                             m_stereoPrecisionSum.y / counted / kThousand,
                             m_stereoPrecisionSum.z / counted / kThousand);
    // From here on both fields hold the mean, including the one that served as the running sum.
    m_stereoPrecision = m_stereoPrecisionSum;
}

bool CModelOrientation::PrepareBundleAdjustment(COrientation& target) {
    if (!host_->SaveModifiedImageDocs() || !CheckCameras())
        return false;
    WaitCursor wait(model_);
    std::vector<CXYZ> control;
    if (!CollectControlPoints(control))
        return false;
    if (!LoadOrientationData(control, target))
        return false;
    // Resection needs the control points and image points that were just loaded, so it cannot move
    // ahead of LoadOrientationData.
    target.OrientAllImagesByResection();
    // Only a warning: true is returned even when some images could not be oriented.
    if (!target.AllImagesOriented())
        Show(Load(text::kOrientationNotCompleted));
    return true;
}

bool CModelOrientation::CollectControlPoints(std::vector<CXYZ>& out) const {
    out.clear();
    out.reserve(model_.m_points.size());
    for (const CXYZ& p : model_.m_points)
        if (!p.name.empty() && p.layer == model_.m_controlPointLayer)
            out.push_back(p);
    // Compares each point with all later ones and stops at the first equal pair of names. `out`
    // stays filled when false is returned, and RecheckOrientationAfterTransform makes use of that:
    // it ignores the result and looks only at whether points exist.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size(); ++j)
            if (out[i].name == out[j].name) {
                Show(platform::FillMessage(Load(text::kPointExistsInLayer),
                                           {out[i].name, out[i].layer}));
                return false;
            }
    return true;
}

bool CModelOrientation::LoadOrientationData(const std::vector<CXYZ>& controlPoints,
                                            COrientation& target) const {
    // Starting from an empty target keeps cameras, images and results of an earlier load from
    // mixing with the new ones.
    target.Reset();
    target.name = model_.m_modelName;
    const std::vector<CCamera> cameras = model_.m_cameras;
    for (const CCamera& camera : cameras) {
        // The index ties each image read below to its camera, so the camera has to be added before
        // its images.
        const int index = target.AddCamera(camera);
        for (const std::string& title : camera.strings) {
            const std::string path = CoordinateFile(model_.m_modelFolder, title);
            CImage record;
            if (path.empty() || !record.ReadPointFile(path)) {
                Show(platform::FillMessage(Load(text::kFailedToReadFile),
                                           model_.m_modelFolder + title + ".swc"));
                continue;
            }
            // The orientation knows its images, and names their .ext and .rel files, by
            // title.
            record.fileName = title;
            target.AddImage(index, record);
        }
    }
    // Names without a counterpart in the other list are left out.
    const size_t pairs = std::min(model_.m_pairLeftNames.size(), model_.m_pairRightNames.size());
    for (size_t p = 0; p < pairs; ++p) {
        CPair pair;
        pair.imageName0 = model_.m_pairLeftNames[p];
        pair.imageName1 = model_.m_pairRightNames[p];
        target.pairs.push_back(pair);
    }
    target.SetControlPoints(
        controlPoints, CXYZ(model_.m_controlSX, model_.m_controlSY, model_.m_controlSZ), kThousand);
    for (const CLength& length : model_.m_knownLengths)
        target.AddLength(length, kThousand);
    // Comes after everything has been added, so that it covers the cameras, images, pairs, control
    // points and lengths together.
    const bool ok = target.UpdateAll();
    // One empty relative orientation for each pair, so that both lists have the same length and an
    // index means the same pair in both. This is done even when UpdateAll fails.
    target.relOris.assign(target.pairs.size(), CRelOri());
    return ok;
}

// ---------------------------------------------------------------- services

void CModelOrientation::RefreshOrientation(const std::string& folder) {
    if (model_.m_orientationMethod == kMethodDlt)
        return;
    std::vector<CXYZ> control;
    if (!CollectControlPoints(control))
        return;
    COrientation& orientation = model_.m_orientation;
    // Has to come before the files are read, as it resets the orientation and supplies the images
    // and pairs that the files belong to.
    LoadOrientationData(control, orientation);
    orientation.ReadAllRelOriFiles(folder, "rel");
    orientation.ReadAllExtFiles(folder, "ext");
    // The points measured in images oriented by the files get their coordinates.
    orientation.IntersectUnmarkedPoints();
}

bool CModelOrientation::SaveOrientationFiles(const std::string& folder) {
    if (model_.m_orientationMethod == kMethodDlt)
        return false;
    COrientation& orientation = model_.m_orientation;
    // Both kinds are written before the results are combined, so a failure with the .rel files
    // does not keep the .ext files from being written.
    const bool rel = orientation.WriteAllRelOriFiles(folder, "rel");
    const bool ext = orientation.WriteAllExtFiles(folder, "ext");
    return rel && ext;
}

void CModelOrientation::ResetOrientationResults() {
    // Instrument images are not calculated by OnCalculateOrientation, so their orientation is read
    // back from the files of the model folder. For the other methods the results are simply
    // dropped.
    if (model_.m_orientationMethod == kMethodInstrument)
        RefreshOrientation(model_.m_modelFolder);
    else
        model_.m_orientation.Reset();
}

// Acts only on a model that has oriented images but no control points, and is not of the
// instrument method. With the user's consent it calculates again and makes the computed points the
// control points.
void CModelOrientation::RecheckOrientationAfterTransform(int takeUndo) {
    std::vector<CXYZ> control;
    CollectControlPoints(control);
    if (model_.m_orientationMethod == kMethodInstrument || !control.empty() ||
        CountOrientedImages() == 0)
        return;
    if (Show(Load(text::kRegisterCalculatedAsControl), platform::PromptButtons::YesNo) !=
        platform::PromptAnswer::Yes)
        return;
    // The two zeros keep the run free of dialogs of its own and of a report. The points are
    // registered only after success, since they are taken from the orientation just calculated.
    if (OnCalculateOrientation(0, 0, takeUndo))
        RegisterCalculatedCoordinates();
    else
        Show(Load(text::kCannotExecuteLater));
}

bool CModelOrientation::GetImageOrientation(int image, CProjection& projection) const {
    CImage record;
    if (!model_.m_orientation.GetImage(image, record) || record.oriented < 1)
        return false;
    projection.LoadIdentity(1);
    projection.LoadIdentity(0);
    // As an example, 4000 by 3000 pixels of size 0.005 with the principal point at 10, 7.5 give a
    // window from -10 to 10 in x, and from 7.5 at the top row down to 7.5 - 15 = -7.5 in y.
    const double w = record.width, h = record.height;
    const double sx = record.pixelSize.x, sy = record.pixelSize.y;
    const double cx = record.camera.principalPoint.x, cy = record.camera.principalPoint.y;
    const double f = record.camera.focalLength;
    // The photo window: x from the left edge, y from the top row (photo y is up).
    projection.SetFrustum(-cx, w * sx - cx, cy, cy - h * sy, f, 1000000.0);
    // The centre is used as stored, in thousandths and relative to the orientation's origin;
    // GetImageRecord, by contrast, converts it to model units. Points to be projected must
    // therefore be in the orientation's own coordinates. The calls depend on their order:
    // translation first, then kappa, phi and omega.
    projection.Translate(-record.center.x, -record.center.y, -record.center.z);
    projection.RotateZ(record.angles.kappa);
    projection.RotateY(record.angles.phi);
    projection.RotateX(record.angles.omega);
    // A zero here gives false although the projection has been changed by then, unlike the early
    // return above.
    return projection.UpdateCombined(true) != 0;
}

// Marks the images selected in the model's image list with state 1 and all others with 0, and
// returns how many list entries were matched. Selected entries that the orientation does not know
// are passed over.
int CModelOrientation::ApplyTextureImages(COrientation& orientation) const {
    orientation.SetAllImagesState(0);
    int count = 0;
    for (int i = 0; i < model_.m_imageList.GetCount(); ++i) {
        if (!model_.m_imageList.IsSelected(i))
            continue;
        const int image =
            FindImageByTitle(orientation, SplitPath(model_.m_imageList.GetLabel(i), 1));
        if (image < 0)
            continue;
        orientation.images[image].state = 1;
        ++count;
    }
    return count;
}

int CModelOrientation::CountOrientedImages() const {
    int count = 0;
    for (const CImage& image : model_.m_orientation.images)
        count += image.oriented > 0 ? 1 : 0;
    return count;
}

void CModelOrientation::OnCameraLocationList() {
    host_->DestroyReportSheet();
    host_->ShowReportSheet(kReportCameraLocations, model_.m_orientation, model_.m_controlPointLayer,
                           false);
}

// ---------------------------------------------------------------- image records

int CModelOrientation::GetImageRecord(const std::string& title, CImage& record) {
    // Looks in the orientation first and falls back to the coordinate file on disk, so a record
    // can be had before any calculation has loaded the images.
    const COrientation& orientation = model_.m_orientation;
    const int index = FindImageByTitle(orientation, title);
    if (index >= 0) {
        orientation.GetImage(index, record);
        // Back to model units: a stored x of 1500 with an origin x of 500000 gives 501500 / 1000 =
        // 501.5.
        record.center.Set((record.center.x + orientation.origin.x) / kThousand,
                          (record.center.y + orientation.origin.y) / kThousand,
                          (record.center.z + orientation.origin.z) / kThousand);
    } else {
        // Read into a local record, so that the caller's stays untouched when the function returns
        // 0.
        CImage read;
        int camera = -1, entry = -1;
        const std::string path = CoordinateFile(model_.m_modelFolder, title);
        if (path.empty() || !read.ReadPointFile(path) || !model_.FindImage(title, camera, entry))
            return 0;
        // Camera and pixel size come from the model's camera list, in place of whatever the file
        // reading left there. FindImage has set the index, which is why it must succeed first.
        read.camera = model_.m_cameras[camera];
        read.pixelSize.Set(read.camera.resolution.x, read.camera.resolution.y, 0.0);
        record = std::move(read);
    }
    if (record.oriented < 1) {
        // The current entry of the orientation history: a folder of .ext files.
        const CHistoryFileEx& history = model_.m_orientationHistory;
        const std::string entry = history.GetEntryPath(history.GetCurrentIndex());
        const std::string ext = WithTrailingSlash(entry) + title + ".ext";
        // Tried only for an image not yet oriented. An empty entry path means there is no history
        // folder to look in.
        if (!entry.empty() && platform::PathExists(ext) && record.ReadExtFile(ext))
            record.oriented = 1;
    }
    // Also 1 for an image that is still not oriented; a caller who needs the pose has to test
    // record.oriented.
    return 1;
}

int CModelOrientation::GetImageRecordAt(int position, CImage& record) {
    if (position < 0 || position >= model_.m_imageList.GetCount())
        return 0;
    return GetImageRecord(SplitPath(model_.m_imageList.GetLabel(position), 1), record);
}

int CModelOrientation::CheckCameras() const {
    for (const CCamera& camera : model_.m_cameras) {
        // Written as "not greater than zero" so that a NaN is refused along with zero and negative
        // values; "<= 0" would let it pass.
        if (!(camera.focalLength > 0.0)) {
            Show(platform::FillNumbers(
                platform::FillMessage(Load(text::kFocalLengthIncorrect), camera.name),
                {camera.focalLength}));
            return 0;
        }
        if (!(camera.resolution.x > 0.0) || !(camera.resolution.y > 0.0)) {
            Show(platform::FillNumbers(
                platform::FillMessage(Load(text::kResolutionIncorrect), camera.name),
                {camera.resolution.x, camera.resolution.y}));
            return 0;
        }
    }
    return 1;
}

int CModelOrientation::LocateImageCoordinateFiles() {
    const std::string folder = model_.m_modelFolder;
    // Holds the folder chosen last, so that the search for the next missing file starts there.
    std::string searchFolder = folder;
    for (CCamera& camera : model_.m_cameras) {
        for (std::string& title : camera.strings) {
            std::string path = CoordinateFile(folder, title);
            // A title that is not a plain file name has no path to look for and is passed over
            // without a question.
            if (path.empty())
                continue;
            bool relocated = false;
            // Repeats until the file can be read or the user gives up on it. Each folder chosen
            // leads to another attempt, and a file that still cannot be read there brings the
            // question up again.
            for (;;) {
                CImage record;
                if (record.ReadPointFile(path)) {
                    if (relocated) {
                        const std::string copyTitle = SplitPath(path, 1);
                        // The title and the modified flag change only after the copy has been
                        // written, because LoadOrientationData looks for the title in the model
                        // folder alone.
                        if (record.WritePointFile(folder + copyTitle + ".swc")) {
                            title = copyTitle;
                            model_.SetModifiedFlag(true);
                        }
                    }
                    break;
                }
                Show(platform::FillMessage(Load(text::kFileNotFound), path));
                const std::string fileName = SplitPath(path, 0);
                const std::string filter =
                    Load(text::kSwcFilesFilter) + Load(text::kAllFilesFilter) + "|";
                std::string reached;
                if (host_->ChooseFolder(searchFolder, fileName, filter,
                                        platform::FillMessage(Load(text::kSpecifyPlace), fileName),
                                        reached)) {
                    searchFolder = WithTrailingSlash(reached);
                    path = searchFolder + fileName;
                    // Tells the next successful read that the file lies outside its place and has
                    // to be copied.
                    relocated = true;
                    continue;
                }
                // Reached when the chooser is cancelled. Yes gives up this image and goes on with
                // the next; any other answer ends the whole check with 0.
                if (Show(platform::FillMessage(Load(text::kImageCannotBeUsed), title),
                         platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
                    return 0;
                break;
            }
        }
    }
    return 1;
}

// ---- the report pages' points

void CModelOrientation::SaveBundlePointsFile() {
    // In this command and the three that follow, false asks the host for the calculated points and
    // true for the camera positions. The pointer is null without a report sheet, and then nothing
    // happens.
    if (const std::vector<CXYZ>* records = host_->GetReportRecords(false))
        SaveReportPoints(model_, *records, "-bundle.csv", *host_);
}

void CModelOrientation::SaveCameraPositionFile() {
    if (const std::vector<CXYZ>* records = host_->GetReportRecords(true))
        SaveReportPoints(model_, *records, "-camerapos.csv", *host_);
}

void CModelOrientation::RegisterBundlePoints() {
    if (const std::vector<CXYZ>* records = host_->GetReportRecords(false))
        RegisterReportPoints(
            model_, *records,
            platform::LoadString(report_points_text::kCalculatedLayer, report_points_text::kTexts),
            kCalculatedLayerColour, *host_);
}

void CModelOrientation::RegisterCameraPositions() {
    if (const std::vector<CXYZ>* records = host_->GetReportRecords(true))
        RegisterReportPoints(
            model_, *records,
            platform::LoadString(report_points_text::kCameraLayer, report_points_text::kTexts),
            kCameraLayerColour, *host_);
}

// The leading :: calls the free function of the same name; without it the name would mean this
// method.
void CModelOrientation::RegisterCalculatedCoordinates() {
    ::RegisterCalculatedCoordinates(model_, *host_);
}

// ---- the orientation settings

COrientationSettings CModelOrientation::GetOrientationSettings() const {
    COrientationSettings s;
    s.method = model_.m_orientationMethod;
    s.controlLayer = model_.m_controlPointLayer;
    // The accuracies are all in force or all off: one of them 0 shows "Unknown".
    s.unknownAccuracy =
        model_.m_controlSX == 0.0 || model_.m_controlSY == 0.0 || model_.m_controlSZ == 0.0;
    // When one accuracy is 0 the others are not passed on either: 0.002, 0 and 0.003 leave all
    // three at their default of 0 in the sheet.
    if (!s.unknownAccuracy) {
        s.sx = model_.m_controlSX;
        s.sy = model_.m_controlSY;
        s.sz = model_.m_controlSZ;
    }
    s.lengths = model_.m_knownLengths;
    s.bundleType = m_bundleType;
    s.initialParameterMethod = m_initialParameterMethod;
    s.dltType = m_dltType;
    return s;
}

void CModelOrientation::OnOrientationSettings(int page) {
    if (model_.m_orientationMethod != kMethodDlt && model_.m_orientationMethod != kMethodBundle)
        return;
    // The sheet edits a copy, so cancelling it or the question after it leaves the model
    // unchanged.
    COrientationSettings s = GetOrientationSettings();
    if (!host_->EditOrientationSettings(s, page >= 0 && page <= 2 ? page : -1))
        return;
    // Asked only when there are oriented images, whose results the reset below would discard.
    if (CountOrientedImages() > 0 &&
        Show(Load(text::kResultsInitialized), platform::PromptButtons::OkCancel) !=
            platform::PromptAnswer::Ok)
        return;
    host_->CloseStereoDocuments();
    // Only the DLT and bundle methods are accepted from the sheet; another value ends here before
    // any setting is stored.
    if (s.method != kMethodDlt && s.method != kMethodBundle)
        return;
    model_.m_orientationMethod = s.method;
    model_.m_controlPointLayer = s.controlLayer;
    if (s.unknownAccuracy) {
        model_.m_controlSX = model_.m_controlSY = model_.m_controlSZ = 0.0;
    } else {
        model_.m_controlSX = s.sx;
        model_.m_controlSY = s.sy;
        model_.m_controlSZ = s.sz;
    }
    model_.m_knownLengths = s.lengths;
    m_bundleType = s.bundleType;
    m_initialParameterMethod = s.initialParameterMethod;
    m_dltType = s.dltType;
    // The reports, the orientation and the thumbnail grades all belong to the old settings, so
    // they are cleared together. The views are refreshed last, when the model is in its new state.
    host_->HideDltReport();
    host_->DestroyReportSheet();
    model_.m_orientation.Reset();
    model_.SetModifiedFlag(true);
    model_.m_imageList.ClearTileFlags();
    model_.m_stereoImageList.ClearTileFlags();
    host_->RefreshViews();
}
