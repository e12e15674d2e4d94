// The model's volume commands: "Upper/Lower Volume" of the selected TIN against a level
// plane, a plane through three points or a reference TIN, and "Volume Difference" of two
// TINs. The commands ask and check; the computations are the surface library's; the
// results go to the main frame's two result windows.
#include <cfloat>
#include <cmath>

#include "core/tin/tin.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/progress_dlg.h"
#include "dialogs/volume_dlgs.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/command.h"

namespace {

constexpr unsigned kIdsTinsIncorrect = 10327;
constexpr unsigned kIdsInvalidPlane = 15022;
constexpr unsigned kIdsUseClip = 15025;

constexpr platform::StringEntry kVolumeTexts[] = {
    {model_text::kSelectTin, "Please select a TIN and retry this command."},
    {kIdsTinsIncorrect, "Selection of TINs is incorrect"},
    {kIdsInvalidPlane, "Invalid Plane is Selected."},
    {kIdsUseClip, "Is clipping area taken into consideration to calculation?"},
};

// For the ids listed in kVolumeTexts. The ids of volume_text go through VolumeMessage.
void TableMessage(unsigned id) {
    platform::ShowMessage(platform::LoadString(id, kVolumeTexts));
}

void VolumeMessage(unsigned id) {
    platform::ShowMessage(volume_text::Load(id));
}

std::string ClipRange(const char* axis, double lower, double upper) {
    return std::string("3D Clip Area ") + axis + " : " + platform::Format("%.6lf", lower) + " - " +
           platform::Format("%.6lf", upper);
}

// Called at the start of each command, so that figures of an earlier run do not stay on the screen
// when the new one is cancelled or fails. Either window may be missing.
void HideResults() {
    if (CVolumeDlg3* d = ModelHost().GetVolumeDlg3())
        d->ShowWindow(false);
    if (CVolumeDlg4* d = ModelHost().GetVolumeDlg4())
        d->ShowWindow(false);
}

}  // namespace

// Hands the dialog over to the caller, which closes its life by dropping the pointer. Null means
// that the dialog could not be created. The commands pass this on as a function, so the
// computation decides when to call it.
std::unique_ptr<platform::ProgressSink> CModelHost::CreateVolumeProgress() {
    auto dlg = std::make_unique<CProgressDlg>();
    if (!dlg->Create(nullptr))
        return nullptr;
    return dlg;
}

void CMensuraDoc::BindVolumeCommands() {
    auto hasTin = [this](platform::CmdUI& ui) { ui.Enable(!m_tins.empty()); };
    OnCommand(kIdUpperLowerVolume, [this] { OnUpperLowerVolume(); });
    OnUpdateCommand(kIdUpperLowerVolume, hasTin);
    OnCommand(kIdVolumeDifference, [this] { OnVolumeDifference(); });
    OnUpdateCommand(kIdVolumeDifference, hasTin);
}

// Mode 1 gives the clip box and mode 2 the slice. In other modes the corners stay as the caller
// had them, so their values mean nothing unless the mode is checked too.
void CMensuraDoc::GetClipArea(CXYZ0 corners[2]) const {
    if (m_clipVolumeMode == 1) {
        corners[0] = CXYZ0(m_clipBoxMin.x, m_clipBoxMin.y, m_clipBoxMin.z);
        corners[1] = CXYZ0(m_clipBoxMax.x, m_clipBoxMax.y, m_clipBoxMax.z);
    } else if (m_clipVolumeMode == 2) {
        corners[0] = CXYZ0(m_clipSliceMin.x, m_clipSliceMin.y, m_clipSliceMin.z);
        corners[1] = CXYZ0(m_clipSliceMax.x, m_clipSliceMax.y, m_clipSliceMax.z);
    }
}

bool CMensuraDoc::AskUseClip() const {
    // There are two separate clips, the 3D clip volume and the area clip. With neither of them set
    // the question is left out and the answer is no.
    if (m_clipVolumeMode == 0 && m_areaClipState == 0)
        return false;
    return platform::ShowMessage(platform::LoadString(kIdsUseClip, kVolumeTexts), {},
                                 platform::PromptButtons::YesNo,
                                 platform::PromptIcon::Question) == platform::PromptAnswer::Yes;
}

void CMensuraDoc::ShowVolumeResult(bool tinAgainstTin, const std::string& upper,
                                   const std::string& lower, const std::string& total,
                                   const std::string& interval, const std::string& reference,
                                   const std::string& object, bool useClip) {
    CVolumeResultDlg* window = nullptr;
    // The kind of comparison picks the window, and each window takes its own heading texts before
    // the shared part below fills in the figures. Without a window the results are not shown, but
    // the views are still redrawn.
    if (tinAgainstTin) {
        if (CVolumeDlg3* d = ModelHost().GetVolumeDlg3()) {
            d->SetGridAndTins(interval, reference, object);
            window = d;
        }
    } else if (CVolumeDlg4* d = ModelHost().GetVolumeDlg4()) {
        d->SetGridPlaneAndTin(interval, reference, object);
        window = d;
    }
    if (window) {
        std::string folder = m_modelFolder;
        // Takes off one closing slash, so "/data/site/" is handed on as "/data/site".
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        window->m_strReportFolder = folder;
        window->SetVolumes(upper, lower, total);
        // useClip can be true because of the area clip alone. There is then no box to print, and
        // the dashes are shown as if no clip were used.
        if (useClip && m_clipVolumeMode != 0) {
            CXYZ0 box[2];
            GetClipArea(box);
            // Outside coordinate system 0 the displayed X is the stored y and the other way round.
            // A stored y range of 20 to 30 is then printed on the X line, while Z is the same in
            // both cases.
            const bool swap = ModelHost().GetCoordinateSystem() != 0;
            const std::string xs = ClipRange("X", box[0].x, box[1].x);
            const std::string ys = ClipRange("Y", box[0].y, box[1].y);
            window->SetClipTexts(swap ? ClipRange("X", box[0].y, box[1].y) : xs,
                                 swap ? ClipRange("Y", box[0].x, box[1].x) : ys,
                                 ClipRange("Z", box[0].z, box[1].z));
        } else {
            window->SetClipTexts("---", "---", "---");
        }
        window->ShowWindow(true);
    }
    if (!tinAgainstTin)
        ClearSelection();
    RedrawViews();
}

void CMensuraDoc::ShowGridResult(bool tinAgainstTin, const surface::CGridVolumeResult& result,
                                 bool useClip, const std::string& reference,
                                 const std::string& object) {
    // The message and the done flag are independent: a run can report something and still deliver
    // figures, or end without any.
    if (result.message)
        VolumeMessage(result.message);
    if (!result.done)
        return;
    // Parsed again from the stored text, which the calling command has already accepted, so the
    // window shows the interval as a number and not as it was typed.
    double g = 0.0;
    surface::ParseGridInterval(m_volume.gridIntervalText, g);
    // The total is the difference of the two parts: 12 above and 5 below give 7.
    ShowVolumeResult(tinAgainstTin, platform::Format("%.6lf", result.upper),
                     platform::Format("%.6lf", result.lower),
                     platform::Format("%.6lf", result.upper - result.lower),
                     platform::Format("%.6lf", g), reference, object, useClip);
}

namespace {

// The plan extent and clip state of a grid run, from the document.
surface::CGridVolumeRun GridRun(CMensuraDoc& doc, surface::CGridVolumeRun::Case kind, double g,
                                bool useClip) {
    // Fills in what the three kinds of run share. The TIN name, its extent and the plane are left
    // unset here; ComputeClippedPlaneVolume adds them for its own kind.
    surface::CGridVolumeRun run;
    run.kind = kind;
    run.interval = g;
    run.useClip = useClip;
    run.clipMode = doc.m_clipVolumeMode;
    CXYZ0 box[2];
    doc.GetClipArea(box);
    run.clipMin = box[0];
    run.clipMax = box[1];
    run.sliceAxis = doc.m_clipSliceAxis;
    run.clipSwitch = doc.m_areaClipState != 0;
    // If the view cannot give an extent, limits at the ends of the double range stand in, so the
    // model extent cuts nothing off.
    if (!ModelHost().GetModelViewExtent(doc, run.modelMin, run.modelMax)) {
        run.modelMin = CXYZ0(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        run.modelMax = CXYZ0(DBL_MAX, DBL_MAX, DBL_MAX);
    }
    return run;
}

}  // namespace

void CMensuraDoc::OnUpperLowerVolume() {
    CModelHost& host = ModelHost();
    HideResults();
    host.PrepareModelViewForVolume(*this, false);
    // The command works on one object TIN. With none or several selected it asks for a selection
    // and stops, so `selected` is a valid index from here on.
    int selected = -1, count = 0;
    for (size_t i = 0; i < m_tins.size(); ++i)
        if (m_tins[i]->selected) {
            selected = static_cast<int>(i);
            ++count;
        }
    if (count != 1) {
        TableMessage(model_text::kSelectTin);
        return;
    }
    CTin& tin = *m_tins[selected];
    CXYZ0 lo, hi;
    if (!tin.ComputeExtent() || !tin.GetExtent(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z))
        return;

    // The names keep the order of m_tins, so the dialog's reference index can be compared with
    // `selected` and used on m_tins directly.
    std::vector<std::string> names;
    for (const auto& t : m_tins)
        names.push_back(t->name);
    CVolumeCalcDlg dlg;
    dlg.SetTinRange(lo, hi);
    dlg.m_nReferenceKind = m_volumeSetting;
    dlg.m_dLevelHeight = m_volumeValue;
    dlg.SetPointList(m_points);
    dlg.SetPlanePoints(m_volume.referencePoints[0], m_volume.referencePoints[1],
                       m_volume.referencePoints[2]);
    dlg.SetTinArray(&names);
    dlg.SetReferenceTinName(m_volume.referenceTinName);
    if (dlg.DoModal() != platform::kIdOk) {
        EndCurrentTool();
        RedrawViews();
        return;
    }
    // The dialog's choices reach the document only after OK; a cancelled dialog leaves the
    // previous settings for next time.
    m_volumeSetting = dlg.m_nReferenceKind;
    m_volumeValue = dlg.m_dLevelHeight;
    dlg.GetPlanePoints(m_volume.referencePoints[0], m_volume.referencePoints[1],
                       m_volume.referencePoints[2]);
    m_volume.secondLayerIndex = FindLayerIndex(tin.layer);
    host.PrepareModelViewForVolume(*this, true);

    CXYZ0 points[3];
    std::string reference;
    switch (m_volumeSetting) {
        case 0: {
            const double h = m_volumeValue;
            // Three points at height h that do not lie on one line, so they fix the level plane z
            // = h. Their x and y are arbitrary.
            points[0] = CXYZ0(0, 0, h);
            points[1] = CXYZ0(1, 0, h);
            points[2] = CXYZ0(0, 1, h);
            reference = platform::Format("z = %.6lf", h);
            break;
        }
        case 1:
            for (int k = 0; k < 3; ++k) {
                const CXYZ& p = m_volume.referencePoints[k];
                points[k] = CXYZ0(p.x, p.y, p.z);
            }
            reference =
                platform::FillMessage("3 Points (%s, %s, %s)", {m_volume.referencePoints[0].name,
                                                                m_volume.referencePoints[1].name,
                                                                m_volume.referencePoints[2].name});
            break;
        case 2:
            dlg.GetReferenceTinName(m_volume.referenceTinName);
            // A TIN measured against itself is refused. Any other choice goes to the grid
            // computation, which needs no plane, so the code after the switch is for cases 0 and
            // 1.
            if (dlg.m_nReferenceTin == selected) {
                TableMessage(kIdsTinsIncorrect);
                EndCurrentTool();
                RedrawViews();
                return;
            }
            ComputeTinToTinVolume(dlg.m_nReferenceTin, selected);
            return;
        default:
            return;
    }
    CReferencePlane plane;
    plane.SetPoints(points);
    plane.Compute();
    surface::SetReferenceCorners(m_volume, plane, lo, hi);
    if (plane.IsValid() == -1) {
        TableMessage(kIdsInvalidPlane);
        return;
    }
    const bool useClip = AskUseClip();
    EndCurrentTool();
    // With the clip the volume is computed on a grid and an interval is asked for. Without it the
    // whole TIN is measured directly against the plane, with no grid.
    if (useClip) {
        ComputeClippedPlaneVolume(plane, selected, lo, hi);
        m_volume.gridMode = 1;
        return;
    }
    double upper = 0.0, lower = 0.0;
    tin.ComputePlaneVolumes(upper, lower, plane.Coefficients());
    // The volumes are already known here, but they are shown only if the prisms could be built
    // too; otherwise the command ends without a result.
    if (!surface::BuildPlanePrisms(m_volume, plane, tin, lo, hi,
                                   [&host] { return host.CreateVolumeProgress(); }))
        return;
    // The parts are shown without their signs, while the total adds them as they came: 12 and -5
    // are shown as 12, 5 and 7. The grid results subtract instead. The dashes stand where a grid
    // run shows its interval.
    ShowVolumeResult(false, platform::Format("%.6lf", std::fabs(upper)),
                     platform::Format("%.6lf", std::fabs(lower)),
                     platform::Format("%.6lf", upper + lower), "---", reference, tin.name, false);
    m_volume.gridMode = 0;
}

void CMensuraDoc::ComputeTinToTinVolume(int referenceTin, int objectTin) {
    HideResults();
    // The reference index comes straight from the dialog, so both are checked before m_tins is
    // indexed.
    if (referenceTin < 0 || objectTin < 0 || referenceTin >= static_cast<int>(m_tins.size()) ||
        objectTin >= static_cast<int>(m_tins.size()))
        return;
    m_volume.referenceTinName = m_tins[referenceTin]->name;
    m_volume.objectTinName = m_tins[objectTin]->name;
    m_volume.gridMode = 1;
    const bool useClip = AskUseClip();
    CSetVolumeResolutionDlg dlg;
    dlg.SetInterval(m_volume.gridIntervalText);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // The text is stored before it is parsed, so a refused entry is offered again for correction
    // the next time.
    m_volume.gridIntervalText = dlg.GetInterval();
    double g = 0.0;
    if (!surface::ParseGridInterval(m_volume.gridIntervalText, g)) {
        VolumeMessage(volume_text::kInvalidValue);
        return;
    }
    EndCurrentTool();
    // This limit also stops zero and negative intervals, which could not step over a grid.
    if (g < 0.001) {
        VolumeMessage(volume_text::kIntervalTooSmall);
        return;
    }
    CModelHost& host = ModelHost();
    // The run holds the interval, clip and view extent, while the names of the two TINs travel in
    // m_volume. They must be set there before this call.
    const surface::CGridVolumeResult result = surface::ComputeGridVolume(
        *this, m_volume, GridRun(*this, surface::CGridVolumeRun::kTinToReferenceTin, g, useClip),
        [&host] { return host.CreateVolumeProgress(); });
    ShowGridResult(true, result, useClip, m_volume.referenceTinName, m_volume.objectTinName);
}

void CMensuraDoc::ComputeClippedPlaneVolume(const CReferencePlane& plane, int tin,
                                            const CXYZ0& lower, const CXYZ0& upper) {
    // Here `lower` and `upper` are the corners of the TIN's extent, not volumes. The caller has
    // checked the plane and the TIN index, and the user has agreed to the clip.
    surface::ResetVolumeParameters(m_volume);
    CSetVolumeResolutionDlg dlg;
    dlg.SetInterval(m_volume.gridIntervalText);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_volume.gridIntervalText = dlg.GetInterval();
    double g = 0.0;
    if (!surface::ParseGridInterval(m_volume.gridIntervalText, g)) {
        VolumeMessage(volume_text::kInvalidValue);
        return;
    }
    if (g < 0.001) {
        VolumeMessage(volume_text::kIntervalTooSmall);
        return;
    }
    surface::CGridVolumeRun run =
        GridRun(*this, surface::CGridVolumeRun::kPlaneInClip, g, /*useClip=*/true);
    run.tinName = m_tins[tin]->name;
    run.extentMin = lower;
    run.extentMax = upper;
    run.plane = plane;
    // Repeats the wording that OnUpperLowerVolume uses for its direct result. Case 2 does not come
    // this way, so anything but setting 0 means three points. Both places need the same change if
    // the text is altered.
    const std::string reference =
        m_volumeSetting == 0
            ? platform::Format("z = %.6lf", m_volumeValue)
            : platform::FillMessage("3 Points (%s, %s, %s)", {m_volume.referencePoints[0].name,
                                                              m_volume.referencePoints[1].name,
                                                              m_volume.referencePoints[2].name});
    CModelHost& host = ModelHost();
    const surface::CGridVolumeResult result = surface::ComputeGridVolume(
        *this, m_volume, run, [&host] { return host.CreateVolumeProgress(); });
    ShowGridResult(false, result, true, reference, run.tinName);
}

void CMensuraDoc::OnVolumeDifference() {
    HideResults();
    ModelHost().PrepareModelViewForVolume(*this, false);
    m_volume.gridMode = 1;
    // The clip question comes before the choice of TINs here, so it is asked even if the dialog is
    // then cancelled.
    const bool useClip = AskUseClip();
    std::vector<std::string> names;
    for (const auto& t : m_tins)
        names.push_back(t->name);
    CSelect2TinDlg dlg;
    dlg.m_pTinNames = &names;
    // The TINs are remembered by name, not by index, so the preset does not depend on their place
    // in the list.
    dlg.SetSelection(m_volume.referenceTinName, m_volume.objectTinName, m_volume.gridIntervalText);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    dlg.GetSelection(m_volume.referenceTinName, m_volume.objectTinName, m_volume.gridIntervalText);
    double g = 0.0;
    if (!surface::ParseGridInterval(m_volume.gridIntervalText, g)) {
        VolumeMessage(volume_text::kInvalidValue);
        return;
    }
    EndCurrentTool();
    CModelHost& host = ModelHost();
    // GridRun names no TIN. The two chosen names are in m_volume, which is passed along with the
    // document.
    const surface::CGridVolumeResult result = surface::ComputeGridVolume(
        *this, m_volume, GridRun(*this, surface::CGridVolumeRun::kTinToTin, g, useClip),
        [&host] { return host.CreateVolumeProgress(); });
    ShowGridResult(true, result, useClip, m_volume.referenceTinName, m_volume.objectTinName);
}
