// The coordinate transformations of the whole model (parallel translation, rotation, scale by
// a factor or by two points, a free matrix, the exchange of axes) and the levelling by
// selected points (level plane, vertical axis). Every one changes all kinds of coordinate
// data together, so that points, polylines, TINs, clouds, image orientations and stations
// stay consistent; each is one undo step of all kinds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialogs/param_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/transform_dlgs.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/time_stamp.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/view.h"
#include "pointcloud/cloud.h"
#include "surface/tin_commands.h"
#include "workspace/lists/model_lists.h"

namespace {

// Image centres and the orientation origin are held in thousandths of a model unit.
// TransformImageOrientations divides by this on the way in and multiplies on the way out.
constexpr double kThousand = 1000.0;
constexpr int kSurveyingSystem = 1;
constexpr int kSecondOrthoToolMode = 12;

bool AskOkCancel(unsigned id) {
    return platform::ShowMessage(CommandText(id), {}, platform::PromptButtons::OkCancel) ==
           platform::PromptAnswer::Ok;
}

void Tell(unsigned id) {
    platform::ShowMessage(CommandText(id));
}

// Copies the nine named members into a plain array, row by row, which is the form RotateMatrix4
// takes.
void RowsOf(const CRot& r, double rows[3][3]) {
    const double m[3][3] = {{r.r11, r.r12, r.r13}, {r.r21, r.r22, r.r23}, {r.r31, r.r32, r.r33}};
    std::copy(&m[0][0], &m[0][0] + 9, &rows[0][0]);
}

CXYZ0 Cross(const CXYZ0& a, const CXYZ0& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The smallest rotation that turns the unit direction `from` into the unit direction `to`
// (Rodrigues' form); a half turn about the x axis when they are opposite.
CRot TurnOnto(const CXYZ0& from, const CXYZ0& to) {
    // Both directions must have length 1: the cross product's length is then the sine of the angle
    // and the dot product its cosine. For `from` (1, 0, 0) and `to` (0, 0, 1), k is (0, -1, 0), c
    // is 0 and f is 1. The first column becomes (0, 0, 1), which is `to`.
    const CXYZ0 k = Cross(from, to);
    const double c = from.Dot(to);
    CRot r;
    // Near a half turn 1 + c goes to zero, so f below would blow up, and k shrinks to nothing and
    // gives no axis. Both callers pass a vertical `to`, which a half turn about x does reverse.
    if (c <= -1.0 + 1e-15) {
        r.r22 = r.r33 = -1.0;
        return r;
    }
    // This factor needs no division by the sine, so equal directions are no special case: k is
    // zero and the matrix comes out as the identity.
    const double f = 1.0 / (1.0 + c);
    r.r11 = 1.0 - f * (k.y * k.y + k.z * k.z);
    r.r12 = -k.z + f * k.x * k.y;
    r.r13 = k.y + f * k.x * k.z;
    r.r21 = k.z + f * k.x * k.y;
    r.r22 = 1.0 - f * (k.x * k.x + k.z * k.z);
    r.r23 = -k.x + f * k.y * k.z;
    r.r31 = -k.y + f * k.x * k.z;
    r.r32 = k.x + f * k.y * k.z;
    r.r33 = 1.0 - f * (k.x * k.x + k.y * k.y);
    return r;
}

}  // namespace

// ---------------------------------------------------------------- the command map

void CMensuraDoc::BindTransformCommands() {
    // Makes the update handler for one command. The flag is captured by value because the handler
    // is called after this function has returned. Rotation and the exchange of axes pass false:
    // they drop the ortho image, so an image alone gives them nothing to work on.
    const auto dataRule = [this](bool withOrtho) {
        return
            [this, withOrtho](platform::CmdUI& ui) { ui.Enable(HasTransformableData(withOrtho)); };
    };
    OnCommand(kIdParallelTranslation, [this] { OnParallelTranslation(); });
    OnUpdateCommand(kIdParallelTranslation, dataRule(true));
    OnCommand(kIdAxisConversion, [this] { OnAxisConversion(); });
    OnUpdateCommand(kIdAxisConversion, dataRule(false));
    OnCommand(kIdRotationalTransformation, [this] { OnRotationalTransformation(); });
    OnUpdateCommand(kIdRotationalTransformation, dataRule(false));
    OnCommand(kIdScaleTransformation, [this] { OnScaleTransformation(); });
    OnUpdateCommand(kIdScaleTransformation, dataRule(true));
    OnCommand(kIdTransformationMatrix, [this] { OnTransformationMatrix(); });
    OnUpdateCommand(kIdTransformationMatrix, dataRule(true));
    OnCommand(kIdScaleTwoPoints, [this] { OnScaleTwoPoints(); });
    OnUpdateCommand(kIdScaleTwoPoints,
                    [this](platform::CmdUI& ui) { ui.Enable(m_points.size() >= 2); });
    // The two levelling commands have no update rule. Their Compute methods check the selected
    // points when the command runs and hand back the message to show.
    OnCommand(kIdAdjustLevelPlane, [this] { OnAdjustLevelPlane(); });
    OnCommand(kIdAdjustVerticalAxis, [this] { OnAdjustVerticalAxis(); });
}

// Image orientations are changed with the rest but are not counted here, so oriented images alone
// do not enable a command.
bool CMensuraDoc::HasTransformableData(bool withOrtho) const {
    const size_t count = static_cast<size_t>(CountClouds()) + m_elevationTexts.size() +
                         m_tins.size() + m_polylines.size() + m_points.size();
    return count > 0 || (withOrtho && HasOrthoImage());
}

int CMensuraDoc::CountClouds() const {
    return m_ptCldSet.GetCloudCount();
}

bool CMensuraDoc::HasOrthoImage() const {
    // An image with no width or no height counts as none, so the callers that shift, scale or
    // clear it skip it.
    COrthoInfo info;
    return GetDisplayedOrthoInfo(info) && info.width > 0 && info.height > 0;
}

// ---------------------------------------------------------------- the common frame

bool CMensuraDoc::BeginTransform(bool recheckOrientation) {
    // The opening of each command here. It must run before any coordinate is touched and after the
    // last question to the user, since a stored undo step is not taken back on a later Cancel. On
    // false the callers return without changing coordinates.
    SetAllTinsChangeState4();
    if (!SaveUndoState(true, kUndoAllKinds, ""))
        return false;
    // The recheck comes after the undo step is stored, so whatever it alters lies behind the saved
    // state. OnAxisConversion passes false because it resets the orientation itself.
    if (recheckOrientation)
        RecheckOrientationAfterTransform(1);
    return true;
}

void CMensuraDoc::FinishTransform(bool markStereoViews) {
    // The closing of each command. What is derived from the coordinates is declared stale first
    // and the views are refreshed last, so that they do not redraw from old data.
    SetModifiedFlag(true);
    CModelHost& host = ModelHost();
    host.RebuildImageTree(*this);
    Invalidate3DViewData();
    InvalidateGLViewData();
    if (markStereoViews)
        host.MarkStereoViewsDirty(true, true, true);
    RefreshAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- the six commands

void CMensuraDoc::OnParallelTranslation() {
    EndCurrentTool();
    InvalidateViews();
    CSetOffsetDlg dlg(ModelHost().GetDialogParent());
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // Leaving here, before BeginTransform, keeps a zero shift from costing an undo step or marking
    // the document as modified.
    if (dlg.m_dShiftX == 0.0 && dlg.m_dShiftY == 0.0 && dlg.m_dShiftZ == 0.0)
        return;
    // In the surveying system the X and Y the user enters are the stored y and x. An entry of X =
    // 5 and Y = 2 gives dx = 2 and dy = 5.
    const bool surveying = ModelHost().GetCoordinateSystem() == kSurveyingSystem;
    const double dx = surveying ? dlg.m_dShiftY : dlg.m_dShiftX;
    const double dy = surveying ? dlg.m_dShiftX : dlg.m_dShiftY;
    if (!BeginTransform(true))
        return;
    TranslateModel(dx, dy, dlg.m_dShiftZ);
    FinishTransform(true);
}

void CMensuraDoc::OnRotationalTransformation() {
    EndCurrentTool();
    InvalidateViews();
    CModelHost& host = ModelHost();
    double angles[3] = {0.0, 0.0, 0.0};
    if (!host.GetModelViewAngles(*this, angles))
        return;
    CSetAngleDlg dlg(host.GetDialogParent());
    // The dialog starts from the view's present angles, so accepting them unchanged builds the
    // turn seen on the screen into the coordinates.
    dlg.m_dOmega = angles[0];
    dlg.m_dPhi = angles[1];
    dlg.m_dKappa = angles[2];
    if (dlg.DoModal() != platform::kIdOk)
        return;
    if (dlg.m_dOmega == 0.0 && dlg.m_dPhi == 0.0 && dlg.m_dKappa == 0.0)
        return;
    // RotateModel drops the ortho image, so the user is asked while Cancel can still leave
    // everything as it was.
    if (HasOrthoImage() && !AskOkCancel(model_text::kOrthoWillBeInitialised))
        return;
    if (!BeginTransform(true))
        return;
    CRot r;
    r.FromAnglesDeg(CWPK(dlg.m_dOmega, dlg.m_dPhi, dlg.m_dKappa));
    RotateModel(r);
    // The view shows the turned model as it showed the model before.
    const double zero[3] = {0.0, 0.0, 0.0};
    host.SetModelViewAngles(*this, zero);
    FinishTransform(true);
}

void CMensuraDoc::OnScaleTransformation() {
    EndCurrentTool();
    InvalidateViews();
    CChangeDataScaleDlg dlg(ModelHost().GetDialogParent());
    // A factor of 1 changes nothing, zero would collapse the model into the origin, and a negative
    // one would mirror it.
    if (dlg.DoModal() != platform::kIdOk || dlg.m_dScale == 1.0 || dlg.m_dScale <= 0.0)
        return;
    if (!BeginTransform(true))
        return;
    ScaleModel(dlg.m_dScale);
    FinishTransform(true);
}

void CMensuraDoc::OnScaleTwoPoints() {
    EndCurrentTool();
    InvalidateViews();
    CSetDistanceDlg dlg(ModelHost().GetDialogParent());
    // The dialog gets copies of the named points. Its two indices therefore count within m_arPoint
    // and must not be used on m_points.
    for (const CXYZ& p : m_points)
        if (!p.name.empty())
            dlg.m_arPoint.push_back(p);
    dlg.SelectPoints(m_scalePoint1, m_scalePoint2);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // The chosen points are remembered for the next time the dialog opens, even when the factor is
    // refused below.
    const int count = static_cast<int>(dlg.m_arPoint.size());
    if (dlg.m_nPoint1 >= 0 && dlg.m_nPoint1 < count)
        m_scalePoint1 = dlg.m_arPoint[static_cast<size_t>(dlg.m_nPoint1)];
    if (dlg.m_nPoint2 >= 0 && dlg.m_nPoint2 < count)
        m_scalePoint2 = dlg.m_arPoint[static_cast<size_t>(dlg.m_nPoint2)];
    // The factor from the distance as entered: the dialog's own follows the field only once
    // it is left, which OK by the Enter key does not do.
    if (dlg.m_nPoint1 < 0 || dlg.m_nPoint1 >= count || dlg.m_nPoint2 < 0 || dlg.m_nPoint2 >= count)
        return;
    const double between = m_scalePoint1.Distance(m_scalePoint2);
    // Two points 4 apart with an entered distance of 10 give a factor of 2.5. Coinciding points
    // give 1, which the next test treats as nothing to do, so there is no division by zero.
    const double f = between > 0.0 ? dlg.m_dDistance / between : 1.0;
    // Written as a negated comparison so that a NaN is refused too.
    if (!(f > 0.0) || f == 1.0 || !std::isfinite(f))
        return;
    if (!BeginTransform(true))
        return;
    ScaleModel(f);
    FinishTransform(true);
}

void CMensuraDoc::OnTransformationMatrix() {
    EndCurrentTool();
    CModelHost& host = ModelHost();
    if (m_p3DView)
        m_p3DView->update();
    CTransformationDlg dlg(host.GetDialogParent());
    if (dlg.DoModal() != platform::kIdOk)
        return;
    if (!BeginTransform(true))
        return;
    TransformModelByMatrix(dlg.m_matrix);
    FinishTransform(false);
}

void CMensuraDoc::OnAxisConversion() {
    EndCurrentTool();
    InvalidateViews();
    CChangeAxisDlg dlg(ModelHost().GetDialogParent());
    if (dlg.DoModal() != platform::kIdOk)
        return;
    CAxisChoices choices{dlg.m_strAxis[0], dlg.m_strAxis[1], dlg.m_strAxis[2]};
    std::array<CAxisChoice, 3> parsed;
    // The choices are tested as entered, before they are changed to the stored axes. An exchange
    // that changes nothing ends here without a question or an undo step.
    if (IsIdentityAxes(choices) || !ParseAxisChoices(choices, parsed))
        return;
    if (!AskOkCancel(model_text::kOrientationWillBeInitialised))
        return;
    if (!BeginTransform(false))
        return;
    // The images are cleared after BeginTransform, so a failed undo save leaves them in place.
    if (HasOrthoImage())
        ClearOrthoImage();
    if (ModelHost().GetToolMode() == kSecondOrthoToolMode) {
        ModelHost().SetToolMode(0);
        ClearSecondOrthoImage();
    }
    // The user names the axes as the surveying system shows them. They are translated to the
    // stored ones here because ConvertModelAxes works on stored axes.
    if (ModelHost().GetCoordinateSystem() == kSurveyingSystem)
        choices = SurveyingToStoredAxes(choices);
    ConvertModelAxes(choices);
    m_orientation.Reset();
    FinishTransform(false);
}

// ---------------------------------------------------------------- the shared operations

void CMensuraDoc::TranslateModel(double dx, double dy, double dz) {
    // Points, cloud matrices, ortho image and image centres all get the same shift. The image
    // orientations come last because their control points are collected again from the model that
    // has already moved.
    const CXYZ0 d(dx, dy, dz);
    TransformCoordinates([&d](CXYZ0& p) { p += d; }, true);
    TransformClouds([&](CPtCldEx& cloud) { ShiftCloudMatrix(dx, dy, dz, cloud); });
    // The ortho image lies in plan, so the height part of the shift does not concern it.
    if (HasOrthoImage())
        ShiftOrthoImage(dx, dy);
    TransformImageOrientations([&d](CXYZ0& p) { p += d; }, nullptr);
}

void CMensuraDoc::ScaleModel(double f) {
    // The scaling is about the coordinate origin, so positions move as well as sizes: with f = 2 a
    // point at x = 100 goes to x = 200. The image attitudes stay, hence the null rotation.
    TransformCoordinates([f](CXYZ0& p) { p *= f; }, true);
    ScaleCloudMatrices(f);
    if (HasOrthoImage())
        ScaleOrthoImage(f);
    TransformImageOrientations([f](CXYZ0& p) { p *= f; }, nullptr);
}

void CMensuraDoc::ScaleCloudMatrices(double f) {
    TransformClouds([f](CPtCldEx& cloud) { ScaleCloudMatrix(f, f, f, cloud); });
}

void CMensuraDoc::RotateModel(const CRot& r) {
    // An image in plan cannot follow a free rotation, so it is dropped rather than turned. Callers
    // that want the user's consent must ask beforehand.
    if (HasOrthoImage()) {
        ClearOrthoImage();
        SetModifiedFlag(true);
    }
    if (ModelHost().GetToolMode() == kSecondOrthoToolMode) {
        ModelHost().SetToolMode(0);
        ClearSecondOrthoImage();
    }
    // The turn is about the coordinate origin, not about the middle of the model. The same
    // function serves points and image centres, and `&r` below turns the image attitudes as well.
    const auto rotate = [&r](CXYZ0& p) {
        double x, y, z;
        r.Transform(p.x, p.y, p.z, x, y, z);
        p.Set(x, y, z);
    };
    TransformCoordinates(rotate, true);
    TransformClouds([&r](CPtCldEx& cloud) { RotateCloudMatrix(r, cloud); });
    TransformImageOrientations(rotate, &r);
}

void CMensuraDoc::TransformModelByMatrix(const double matrix[16]) {
    double m[16];
    std::copy(matrix, matrix + 16, m);
    // The parts are applied as scale, then rotation, then shift, so the shift is neither scaled
    // nor turned. With scale 2 and shift 10, x = 3 becomes 6 and then 16; shifting first would
    // give 26.
    const CMatrixParts parts = SplitTransformMatrix(m);
    CRot r;
    r.r11 = parts.rotation[0][0], r.r12 = parts.rotation[0][1], r.r13 = parts.rotation[0][2];
    r.r21 = parts.rotation[1][0], r.r22 = parts.rotation[1][1], r.r23 = parts.rotation[1][2];
    r.r31 = parts.rotation[2][0], r.r32 = parts.rotation[2][1], r.r33 = parts.rotation[2][2];
    // Steps that change nothing are left out: each one walks every cloud's points.
    if (parts.scale != 1.0 && parts.scale > 0.0)
        ScaleModel(parts.scale);
    // The comparison is bit by bit, so a rounding remainder or a negative zero counts as a turn.
    // It matters because RotateModel drops the ortho image, which a plain scale or shift keeps.
    const CRot identity;
    if (std::memcmp(&r, &identity, sizeof r) != 0)
        RotateModel(r);
    if (parts.shift.x != 0.0 || parts.shift.y != 0.0 || parts.shift.z != 0.0)
        TranslateModel(parts.shift.x, parts.shift.y, parts.shift.z);
}

bool CMensuraDoc::ConvertModelAxes(const CAxisChoices& stored) {
    // Expects stored axes, and returns false with nothing changed if they cannot be parsed. Image
    // orientations are not converted here; the caller resets them.
    std::array<CAxisChoice, 3> axes;
    if (!ParseAxisChoices(stored, axes))
        return false;
    TransformCoordinates([&axes](CXYZ0& p) { p = ConvertPointAxes(p, axes); }, true);
    TransformClouds([&axes](CPtCldEx& cloud) { ConvertCloudAxes(axes, cloud); });
    return true;
}

void CMensuraDoc::ApplySimilarity(double s, const CRot& r, const CXYZ0& shift, const CXYZ0& p0) {
    // Computes s * R * (p - p0) + shift + p0. With a zero shift p0 maps onto itself, so it is the
    // fixed point of the levelling.
    const auto step = [&](CXYZ0& p) {
        double x, y, z;
        r.Transform(p.x - p0.x, p.y - p0.y, p.z - p0.z, x, y, z);
        p.Set(s * x + shift.x + p0.x, s * y + shift.y + p0.y, s * z + shift.z + p0.z);
    };
    // Elevation texts keep their places through a levelling.
    TransformCoordinates(step, false);
    TransformClouds([&](CPtCldEx& cloud) {
        // The same formula as `step`, composed onto the cloud's matrix one part at a time. The
        // order matters: p0 must be taken off before the turn and put back last. A change to one
        // form must be made in the other, or clouds and points drift apart.
        ShiftCloudMatrix(-p0.x, -p0.y, -p0.z, cloud);
        RotateCloudMatrix(r, cloud);
        ScaleCloudMatrix(s, s, s, cloud);
        ShiftCloudMatrix(shift.x, shift.y, shift.z, cloud);
        ShiftCloudMatrix(p0.x, p0.y, p0.z, cloud);
    });
    if (HasOrthoImage())
        ClearOrthoImage();
    TransformImageOrientations(step, &r);
}

// ---------------------------------------------------------------- clouds

void CMensuraDoc::ShiftCloudMatrix(double dx, double dy, double dz, CPtCldEx& cloud) {
    // This and the next three helpers alter the cloud's alignment matrix in memory.
    // TransformClouds recomputes the extents and writes the file, so they are meant to be called
    // through it.
    ShiftMatrix4(cloud.alignment().matrix, dx, dy, dz);
}

void CMensuraDoc::ScaleCloudMatrix(double sx, double sy, double sz, CPtCldEx& cloud) {
    ScaleMatrix4(cloud.alignment().matrix, sx, sy, sz);
}

void CMensuraDoc::RotateCloudMatrix(const CRot& r, CPtCldEx& cloud) {
    double rows[3][3];
    RowsOf(r, rows);
    RotateMatrix4(cloud.alignment().matrix, rows);
}

void CMensuraDoc::ConvertCloudAxes(const std::array<CAxisChoice, 3>& axes, CPtCldEx& cloud) {
    ConvertMatrix4Axes(cloud.alignment().matrix, axes);
}

// Returns the number of clouds whose new alignment was written; skipped clouds and failed writes
// are not counted.
int CMensuraDoc::TransformClouds(const std::function<void(CPtCldEx&)>& change) {
    // The undo step named the versions the clouds are on: the change goes into a new
    // alignment file of each cloud's own, and undo finds the old one where it was. The
    // point files are not touched.
    int changed = 0;
    for (std::int32_t i = 0; i < m_ptCldSet.GetCloudCount(); ++i) {
        CPtCldEx& cloud = m_ptCldSet.GetCloud(i);
        if (cloud.GetFilePath().empty() || !cloud.OwnAlignmentFile())
            continue;  // a listed cloud whose files are gone, or no name for the change
        // The access mode is noted before the change and put back once the extents have been
        // computed, so the cloud is left in the mode it was found in.
        const std::int32_t mode = cloud.GetAccessMode();
        change(cloud);
        cloud.ComputeExtents();
        cloud.SetAccessMode(mode);
        if (cloud.WriteAlgFile())
            ++changed;
    }
    if (changed > 0)
        InvalidateGLViewData();
    return changed;
}

// ---------------------------------------------------------------- image orientations

void CMensuraDoc::TransformImageOrientations(const std::function<void(CXYZ0&)>& position,
                                             const CRot* rotation) {
    // Reloads the orientation from the control points and then puts each old image, moved, into
    // the reloaded one. The callers change the coordinates first, so the reload sees the new
    // control points and may settle on another origin.
    if (m_orientation.images.empty())
        return;
    const COrientation copy = m_orientation;
    std::vector<CXYZ> control;
    m_orientationRun.CollectControlPoints(control);
    m_orientationRun.LoadOrientationData(control, m_orientation);
    // The relative orientations come from the copy, not from the reload.
    m_orientation.relOris = copy.relOris;
    // With M the image's rotation and R the model's, the new rotation is M times R transposed. A
    // direction d that has become R d then still gives M d in the image.
    CRot transposed;
    if (rotation) {
        transposed = *rotation;
        transposed.Transpose();
    }
    const int64_t now = platform::Time64();
    for (size_t i = 0; i < copy.images.size(); ++i) {
        CImage image = copy.images[i];
        // Centres are stored relative to the orientation's origin. A centre of 2500 with an old
        // origin of 10000 is 12.5 in the model; shifted by 1 it is 13.5, stored as 13500 less the
        // new origin. The old origin belongs to the way in and the new one to the way out.
        CXYZ0 p((image.center.x + copy.origin.x) / kThousand,
                (image.center.y + copy.origin.y) / kThousand,
                (image.center.z + copy.origin.z) / kThousand);
        position(p);
        image.center.Set(p.x * kThousand - m_orientation.origin.x,
                         p.y * kThousand - m_orientation.origin.y,
                         p.z * kThousand - m_orientation.origin.z);
        if (rotation) {
            CRot turned;
            image.rotation.Multiply(transposed, turned);
            image.rotation = turned;
            // The angles are derived again from the turned matrix so that the two descriptions of
            // the attitude agree.
            image.rotation.ToAngles(kRotXYZ, image.angles);
        }
        image.timeStamp = now;
        // The reloaded orientation lists the images as the model does; an image found
        // under its name keeps its place even when one before it could not be read.
        int index = m_orientation.FindImage(image.fileName);
        if (index < 0)
            index = static_cast<int>(i);
        m_orientation.SetImage(index, image);
    }
}

// ---------------------------------------------------------------- levelling

bool CMensuraDoc::ComputeLevelPlane(CXYZ& p0, double& s, CRot& r, CXYZ0& shift, unsigned& message) {
    // The selected points are gathered in the order of the point list, not in the order they were
    // picked. The first is the pivot, and the first three span the plane.
    std::vector<CXYZ> sources;
    for (const CXYZ& p : m_points)
        if (p.selected != 0)
            sources.push_back(p);
    if (sources.size() < 3) {
        message = model_text::kSelectThreeOrMore;
        return false;
    }
    p0 = sources.front();
    const CXYZ0 a1 = sources[1] - sources[0], a2 = sources[2] - sources[0];
    const CXYZ0 n = Cross(a1, a2);
    const double length = n.Length();
    // The cross product has no length when the three points coincide or lie on one line, and then
    // there is no plane to level.
    if (!(length > 0.0) || !std::isfinite(length)) {
        message = model_text::kCannotComputeTransformation;
        return false;
    }
    // Up is the side the view looks from, so the side the user sees stays on top.
    CXYZ0 seen;
    // The sign of the normal depends on the order of the points, so it is judged in the view. A
    // normal pointing away from the viewer is sent to -z, which brings the opposite side, the one
    // being seen, to the top.
    GetViewRotation().Transform(n.x, n.y, n.z, seen.x, seen.y, seen.z);
    const CXYZ0 up(0.0, 0.0, seen.z < 0.0 ? -1.0 : 1.0);
    // The plane is turned about the first point onto the horizontal: lengths stay, and the
    // first point with them.
    r = TurnOnto(CXYZ0(n.x / length, n.y / length, n.z / length), up);
    s = 1.0;
    shift.Set(0.0, 0.0, 0.0);
    return true;
}

bool CMensuraDoc::ComputeVerticalAxis(CXYZ& p0, double& s, CRot& r, CXYZ0& shift,
                                      unsigned& message) {
    std::vector<CXYZ> chosen;
    for (const CXYZ& p : m_points)
        if (p.selected != 0)
            chosen.push_back(p);
    if (chosen.size() != 2) {
        message = model_text::kSelectTwo;
        return false;
    }
    const CRot view = GetViewRotation();
    // The view's y is the height on the screen; the other two results are thrown away. Swapping by
    // it makes the point lower on the screen the pivot and lets the line run upwards as the user
    // sees it.
    double y0, y1, ignore;
    view.Transform(chosen[0].x, chosen[0].y, chosen[0].z, ignore, y0, ignore);
    view.Transform(chosen[1].x, chosen[1].y, chosen[1].z, ignore, y1, ignore);
    if (y1 < y0)
        std::swap(chosen[0], chosen[1]);
    p0 = chosen[0];
    const CXYZ0 v = chosen[1] - chosen[0];
    const double length = v.Length();
    // Refuses a horizontal line, and with it two coinciding points, whose zero length would be
    // divided by below.
    if (v.z == 0.0) {
        message = model_text::kCannotComputeTransformation;
        return false;
    }
    // The line is turned about its lower point onto the vertical.
    r = TurnOnto(CXYZ0(v.x / length, v.y / length, v.z / length), CXYZ0(0.0, 0.0, 1.0));
    // A pure turn, with no scale or shift. A line from (0, 0, 0) to (3, 0, 4) has the unit
    // direction (0.6, 0, 0.8) and ends up with its top at (0, 0, 5).
    s = 1.0;
    shift.Set(0.0, 0.0, 0.0);
    return true;
}

void CMensuraDoc::ApplyLevelling(const CXYZ& p0, double s, const CRot& r, const CXYZ0& shift) {
    // ApplySimilarity clears the ortho image, so consent is asked before the undo step is stored.
    if (HasOrthoImage() && !AskOkCancel(model_text::kOrthoWillBeInitialised))
        return;
    if (!BeginTransform(true))
        return;
    ApplySimilarity(s, r, shift, p0);
    // The view's angles go back to zero so that the levelled model is shown upright instead of
    // being turned a second time by the old view.
    const double zero[3] = {0.0, 0.0, 0.0};
    ModelHost().SetModelViewAngles(*this, zero);
    FinishTransform(true);
}

void CMensuraDoc::OnAdjustLevelPlane() {
    double angles[3];
    // The angles themselves are not used further; the call ends the command when the model view
    // cannot give them.
    if (!ModelHost().GetModelViewAngles(*this, angles))
        return;
    CXYZ p0;
    double s = 1.0;
    CRot r;
    CXYZ0 shift;
    unsigned message = 0;
    if (!ComputeLevelPlane(p0, s, r, shift, message)) {
        Tell(message);
        return;
    }
    ApplyLevelling(p0, s, r, shift);
}

void CMensuraDoc::OnAdjustVerticalAxis() {
    double angles[3];
    if (!ModelHost().GetModelViewAngles(*this, angles))
        return;
    CXYZ p0;
    double s = 1.0;
    CRot r;
    CXYZ0 shift;
    unsigned message = 0;
    if (!ComputeVerticalAxis(p0, s, r, shift, message)) {
        Tell(message);
        return;
    }
    ApplyLevelling(p0, s, r, shift);
}
