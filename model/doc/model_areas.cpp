// The measuring commands of the model: the area of the polygon a selected polyline gives
// in the plan of the view, the surface area of a selected TIN, and the distance between
// two points chosen by name or picked with the mouse.
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

#include "dialogs/area_dlgs.h"
#include "dialogs/measure_dlgs.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "orientation/rot/rotation.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"

namespace {

// Tool modes given to the host: the first while the polygon area dialog is open, the second for
// measuring on screen, where it also drives the menu's check mark.
constexpr int kAreaTool = 13, kDistanceTool = 18;
constexpr int kMapViewMode = 0;

constexpr unsigned kIdsTooFewVertices = 10171;
constexpr unsigned kIdsCannotCalculateArea = 10172;
constexpr unsigned kIdsSwitchToMap = 10442;

// AreaMessage looks its numbers up here, so a number that ComputePolygonArea hands back through
// message needs an entry in this table.
constexpr platform::StringEntry kAreaTexts[] = {
    {model_text::kSelectPolyline, "Please select a polyline and retry this command."},
    {model_text::kNoPolyline, "There is no polyline."},
    {kIdsTooFewVertices, "Polyline vertices are insufficient."},
    {kIdsCannotCalculateArea, "Cannot calculate area."},
    {model_text::kSelectTin, "Please select a TIN and retry this command."},
    {kIdsSwitchToMap, "Please switch to the 2D Map and adjust angle, then retry this command."},
};

void AreaMessage(unsigned id) {
    platform::ShowMessage(platform::LoadString(id, kAreaTexts));
}

using platform::Format;

// Takes off one trailing slash for display in the dialogs: "work/site/" becomes "work/site". The
// empty test comes first because back() on an empty string is undefined.
std::string FolderWithoutSlash(std::string folder) {
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

// The update handlers enable a command as soon as the model holds something of its kind; whether
// exactly one item is selected is tested by the command itself. Measuring on screen is a toggle,
// so it gets a check mark instead.
void CMensuraDoc::BindAreaCommands() {
    OnCommand(kIdPolygonArea, [this] { OnPolygonArea(); });
    OnUpdateCommand(kIdPolygonArea,
                    [this](platform::CmdUI& ui) { ui.Enable(!m_polylines.empty()); });
    OnCommand(kIdTinSurfaceArea, [this] { OnTinSurfaceArea(); });
    OnUpdateCommand(kIdTinSurfaceArea, [this](platform::CmdUI& ui) { ui.Enable(!m_tins.empty()); });
    OnCommand(kIdDistanceByName, [this] { OnDistanceByName(); });
    OnUpdateCommand(kIdDistanceByName,
                    [this](platform::CmdUI& ui) { ui.Enable(!m_points.empty()); });
    OnCommand(kIdDistanceOnScreen, [this] { OnDistanceOnScreen(); });
    OnUpdateCommand(kIdDistanceOnScreen, [](platform::CmdUI& ui) {
        ui.SetCheck(ModelHost().GetToolMode() == kDistanceTool ? 1 : 0);
    });
}

// ---------------------------------------------------------------- areas

bool CMensuraDoc::ComputePolygonArea(const CPolyline& polyline, double omega, double phi,
                                     double kappa, double& area, unsigned& message) {
    // Works on a rotated copy, so the polyline in the model keeps its coordinates. On success area
    // is set and m_workTin holds the triangles behind it, which OnPolygonArea then displays; on
    // failure message holds the text number and area is left alone.
    CRot rot;
    rot.FromAnglesDegTransposed(CWPK(omega, phi, kappa));
    CPolyline copy;
    copy.Assign(polyline, false);
    copy.MakeCounterClockwise();
    for (CVertex& v : copy.vertices) {
        double x, y, z;
        rot.Transform(v.x, v.y, v.z, x, y, z);
        v.Set(x, y, z);
    }
    // Smoothing follows the rotation, so the curve is computed from vertices already in view
    // coordinates. The kind is read from the original polyline, the vertices from the copy.
    const int steps = GetSettings().polylineSmoothingSteps;
    if (polyline.GetSmoothKind() == CPolyline::kSmoothBSpline)
        copy.SmoothBSpline(steps);
    else if (polyline.GetSmoothKind() == CPolyline::kSmoothCatmullRom)
        copy.SmoothCatmullRom(steps);
    // Counts the vertices after smoothing, since those are the ones that go into the TIN.
    if (copy.GetCount() < 3) {
        message = kIdsTooFewVertices;
        return false;
    }
    // m_workTin is a member reused by each calculation, so the triangles of the previous one have
    // to go first.
    m_workTin.Clear();
    m_workTin.AddBreakLineOnPoints(copy);
    if (!m_workTin.Build(0.0)) {
        message = kIdsCannotCalculateArea;
        return false;
    }
    // The triangulation can also fill hollows outside the outline, so triangles whose centroid
    // lies outside are dropped. Corners (0,0), (3,0) and (0,3) are tested at (1,1). After a
    // removal t stays where it is, so that the triangle now at that index is tested too.
    for (int t = 0; t < m_workTin.triangles.GetSize();) {
        double x0, y0, z0, x1, y1, z1, x2, y2, z2;
        m_workTin.GetTriangleCorners(t, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        if (!copy.ContainsPoint((x0 + x1 + x2) / 3.0, (y0 + y1 + y2) / 3.0))
            m_workTin.RemoveTriangle(t);
        else
            ++t;
    }
    m_workTin.SortTrianglesByHeight();
    // The same call gives the area of a selected TIN in OnTinSurfaceArea.
    area = m_workTin.GetSurfaceArea();
    return true;
}

void CMensuraDoc::OnPolygonArea() {
    CModelHost& host = ModelHost();
    if (m_polylines.empty()) {
        AreaMessage(model_text::kNoPolyline);
        return;
    }
    const int viewMode = host.GetModelViewMode(*this);
    // A negative mode ends the command without a message, unlike a view that is not the map.
    if (viewMode < 0)
        return;
    if (viewMode != kMapViewMode) {
        AreaMessage(kIdsSwitchToMap);
        return;
    }
    // Both conditions are needed: the count makes the choice unique, and the validity test must
    // pass before m_currentItemIndex is used as an index below.
    if (CountSelectedPolylines() != 1 || !IsCurrentPolylineValid()) {
        AreaMessage(model_text::kSelectPolyline);
        EndCurrentTool();
        InvalidateViews();
        return;
    }
    double view[3] = {0.0, 0.0, 0.0};
    host.GetModelViewAngles(*this, view);
    const double omega = view[0], phi = view[1], kappa = view[2];
    const int index = m_currentItemIndex;
    double area = 0.0;
    unsigned message = 0;
    if (!ComputePolygonArea(m_polylines[size_t(index)], omega, phi, kappa, area, message)) {
        AreaMessage(message);
        return;
    }
    // Marked as selected before the refresh, so that the views are updated with the work TIN in
    // this state before the modal dialog opens. The mark is taken back once the dialog closes.
    m_workTin.selected = 1;
    host.SetToolMode(kAreaTool);
    RefreshAllViews(nullptr, 0, nullptr);

    CAreaSizePolygonDlg dlg(host.GetDialogParent());
    dlg.m_strArea = Format("%.6lf", area);
    dlg.m_strFolder = FolderWithoutSlash(m_modelFolder);
    char angles[128];
    // Angles in degrees, as the rotation takes them: 0, 0 and 90 give "0.000000,  0.000000,
    // 90.000000".
    std::snprintf(angles, sizeof angles, "%f,  %f,  %f", omega, phi, kappa);
    dlg.m_strRotation = angles;
    dlg.m_nPolylineIndex = index;
    dlg.DoModal();
    m_workTin.selected = 0;
    EndCurrentTool();
    InvalidateViews();
}

void CMensuraDoc::OnTinSurfaceArea() {
    int count = 0;
    const CTin* selected = nullptr;
    for (const auto& tin : m_tins) {
        if (tin->selected != 0) {
            ++count;
            selected = tin.get();
        }
    }
    // selected holds the last match of the loop, which is the one meant only when count is 1.
    if (count != 1 || !selected) {
        AreaMessage(model_text::kSelectTin);
        return;
    }
    CAreaSizeTinDlg dlg(ModelHost().GetDialogParent());
    dlg.m_strArea = Format("%.6lf", selected->GetSurfaceArea());
    dlg.m_strTinName = selected->name;
    dlg.m_strFolder = FolderWithoutSlash(m_modelFolder);
    dlg.DoModal();
    EndCurrentTool();
    InvalidateViews();
}

// ---------------------------------------------------------------- distances

void CMensuraDoc::OnDistanceByName() {
    EndCurrentTool();
    InvalidateViews();
    CMeasureDistanceDlg dlg(ModelHost().GetDialogParent());
    dlg.m_strFolder = FolderWithoutSlash(m_modelFolder);
    for (const CXYZ& p : m_points) {
        if (p.name.empty())
            continue;
        // k is the position in the dialog's list, not in m_points, because unnamed points are
        // skipped: with "A", an unnamed point and "B", B gets 1. The tests for a negative index
        // keep the first match when name and layer occur twice.
        const int k = static_cast<int>(dlg.m_points.size());
        if (dlg.m_nPoint1 < 0 && p.name == m_distancePoint1.name &&
            p.layer == m_distancePoint1.layer)
            dlg.m_nPoint1 = k;
        if (dlg.m_nPoint2 < 0 && p.name == m_distancePoint2.name &&
            p.layer == m_distancePoint2.layer)
            dlg.m_nPoint2 = k;
        dlg.m_points.push_back(p);
    }
    dlg.DoModal();
    // The pair is kept in the document, so the next call can preselect the same points by name and
    // layer.
    dlg.GetChosenPoints(m_distancePoint1, m_distancePoint2);
}

void CMensuraDoc::OnDistanceOnScreen() {
    CModelHost& host = ModelHost();
    // Choosing the command again while the tool is active switches it off.
    if (host.GetToolMode() == kDistanceTool) {
        EndCurrentTool();
        return;
    }
    EndCurrentTool();
    InvalidateViews();
    if (CMeasureDistanceDlg2* dlg = host.GetMeasureDistanceDlg()) {
        dlg->SetFolder(FolderWithoutSlash(m_modelFolder));
        // These actions capture the document and run later from a window that is not modal, so
        // they must not be called after the document is gone.
        dlg->SetOwnerActions(
            [this] {
                EndCurrentTool();
                UpdateAllViews(nullptr);
            },
            [this] { OnSnapSetting(); });
        dlg->Reset();
        dlg->ShowWindow(true);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dlg->move(screen->geometry().width() - 1 - dlg->width(), 0);
    }
    // Set last, because EndCurrentTool above ends whatever mode was active. The mode is set even
    // when the host has no dialog to offer.
    host.SetToolMode(kDistanceTool);
}
