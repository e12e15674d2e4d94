// The model view's left click over the tool modes, and the tools whose click gives a point:
// tie points measured for the measuring window, elevation texts placed, points plotted,
// distances and the ends of a cross section. Each finds the snapped model point under the
// cursor and hands it to the tool's window or to the document; a click no tool takes
// leaves the model alone.
#include <cmath>

#include "core/geometry/tolerance.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/plot_gcp_dlg.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "views/gl/gl_view.h"

namespace {

constexpr int kSelectTool = 1;
constexpr int kPolylineDrawTool = 8;
constexpr const char* kNoControlLayerText = "The control point layer is not set.";
constexpr unsigned kRegistrationScreen = 471;
// The reserved layer of the registration's tie points.
constexpr size_t kTiePointReserved = 5;

constexpr platform::StringEntry kToolTexts[] = {
    {CGLView::kIdsOpenImages, "Please open image(s) and retry this command."},
};
// The orientation method under which tie points are not measured in the images.
constexpr int kNoTiePointMethod = 5;

}  // namespace

void CGLView::BindToolCommands() {
    OnCommand(kIdMeasureTiePoint, [this] { OnMeasureTiePoint(); });
    OnUpdateCommand(kIdMeasureTiePoint, [this](platform::CmdUI& ui) {
        const CMensuraDoc* doc = GetDocument();
        ui.SetCheck(ToolMode() == kTiePointTool ? 1 : 0);
        ui.Enable(doc && doc->m_orientationMethod != kNoTiePointMethod);
    });
}

void CGLView::OnMeasureTiePoint() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (ToolMode() == kTiePointTool) {
        doc->EndCurrentTool();
        doc->RefreshAllViews(nullptr, 0, nullptr);
        return;
    }
    if (!GetHost().BeginTiePointMeasuring(*doc))
        platform::ShowMessage(platform::LoadString(kIdsOpenImages, kToolTexts));
    doc->UpdateAllViews(nullptr);
}

bool CGLView::DispatchToolClick(unsigned flags, platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    Host& host = GetHost();
    const int tool = ToolMode();
    bool handled = true;
    // The tools whose click is a measurement hold the mouse until the button is released,
    // so that the press does not start a navigation drag.
    const auto toolClick = [this] {
        m_mouse.leftDown = 0;
        m_bToolClick = 1;
    };
    if (tool == kSelectTool && IsFeaturePicking()) {
        // The clicks on the station's features are collected; the sheet applies them.
        m_rubberPolygon.SetOpen();
        m_rubberPolygon.AddVertex(CVertex(point.x, point.y, 0.0));
        if (CStationSheetClicks* station = host.StationSheet(); station && station->picked)
            station->picked();
        Repaint();
    } else if (tool == kSelectTool) {
        // A drag that starts with the selecting click still navigates.
        SelectAt(point);
        Repaint();
    } else if (tool == kPlotTool) {
        CStationSheetClicks* station = host.StationSheet();
        if (!station) {
            PlotGcpPointAt(point);
            toolClick();
        } else if (IsCameraView() && station->featureListShown && m_imageZoom > 0.0) {
            // With the imaging station the click picks a point of the camera image.
            doc->m_pickedImagePoint.Set((point.x - m_imageRect.left) / m_imageZoom,
                                        (point.y - m_imageRect.top) / m_imageZoom, 0.0);
            doc->m_pickedImagePointValid = 1;
            if (station->picked)
                station->picked();
            Repaint();
        }
    } else if (tool == kPolylineDrawTool) {
        AddPolylineVertexAt(point);
        toolClick();
    } else if (host.DistanceShown()) {
        // The distance window measures whatever tool runs.
        MeasureDistancePointAt(point);
        toolClick();
        return true;
    } else if (tool == kElevationTextTool) {
        PlaceElevationTextAt(point);
        toolClick();
        return true;
    } else if (tool == kSectionTool && host.SectionAcceptsInput()) {
        SectionPointAt(point);
        toolClick();
        return true;
    } else if (tool == kDivideTool) {
        DividePolylineAt(point);
        toolClick();
    } else if (tool == kMoveVertexTool) {
        if (doc->m_moveVertexState == 1)
            PickVertexForMove(point);
        else
            DropMovedVertex(point);
        m_mouse.leftDown = 0;
        return true;
    } else if (tool == kTinCutTool) {
        m_rubberPolygon.SetOpen();
        m_rubberPolygon.AddVertex(CVertex(point.x, point.y, 0.0));
        toolClick();
        Repaint();
    } else if (tool == kTiePointTool && host.MeasureListsLayerPoints()) {
        MeasurePointAt(point);
        toolClick();
    } else if (m_viewMode == kDeviceView) {
        InstrumentClickAt(flags, point);
        m_mouse.leftDown = 0;
        m_bToolClick = 1;
    } else {
        handled = false;
    }
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible()) {
        SelectListPointAt(point);
        m_mouse.leftDown = 0;
    }
    return handled;
}

bool CGLView::TakeMeasurePoint(const CXYZ& p) {
    if (m_bMeasureStarted) {
        m_measureEnd = p;
        m_bMeasureStarted = 0;
        return true;
    }
    m_measureStart = m_measureEnd = p;
    m_bMeasureStarted = 1;
    return false;
}

void CGLView::MeasurePointAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    Host& host = GetHost();
    m_currentPointValid = 0;
    if (doc->m_controlPointLayer.empty()) {
        platform::ShowMessage(kNoControlLayerText);
        doc->OnOrientationSettings(0);
    }
    if (host.MeasureNameMode()) {
        const int i = FindNearestLayerPoint(point, doc->m_controlPointLayer);
        if (i >= 0) {
            host.MeasurePointName(doc->m_points[size_t(i)].name);
            return;
        }
    }
    // The cloud point first, then a vertex or side of a polyline, then the surface.
    for (int kind : {5, 2, 3, 0}) {
        int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
        CXYZ p;
        if (!SnapToObject(point, kind, type, object, part, f1, f2, p))
            continue;
        m_currentPoint = p;
        m_currentPointValid = 1;
        Repaint();
        host.MeasureFocusInput();
        return;
    }
}

void CGLView::PlaceElevationTextAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !PickToolPoint(point))
        return;
    CXYZ rounded = m_currentPoint;
    rounded.Set(RoundTo(m_currentPoint.x, 4), RoundTo(m_currentPoint.y, 4),
                RoundTo(m_currentPoint.z, 4));
    GetHost().ElevationPoint(*this, rounded);
}

void CGLView::PlotGcpPointAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CPlotGcpDlg* dlg = ModelHost().GetPlotGcpDlg();
    // In registration the click names a tie point already there.
    const std::vector<std::string>& reserved = doc->GetSettings().reservedLayerNames;
    const platform::Application* app = platform::Application::Get();
    const platform::MdiFrame* frame = app ? app->main_window() : nullptr;
    if (frame && frame->menu_id() == kRegistrationScreen && reserved.size() > kTiePointReserved) {
        const int i = FindNearestLayerPoint(point, reserved[kTiePointReserved]);
        if (i >= 0) {
            if (dlg && dlg->IsWindowVisible()) {
                dlg->SetName(doc->m_points[size_t(i)].name);
                dlg->SelectNameText();
            }
            return;
        }
    }
    if (!PickToolPoint(point)) {
        if (dlg && dlg->IsWindowVisible())
            dlg->SelectNameText();
        return;
    }
    doc->m_pickedPoint = m_currentPoint;
    doc->m_pickCount = 1;
    doc->PlotGcpAt(m_currentPoint, this);
    doc->MarkStereoViewsDirty(true, false, false);
}

void CGLView::MeasureDistancePointAt(platform::Point point) {
    if (!GetDocument() || !PickToolPoint(point))
        return;
    GetHost().DistancePoint(m_currentPoint);
    TakeMeasurePoint(m_currentPoint);
    Repaint();
}

void CGLView::SectionPointAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !PickToolPoint(point))
        return;
    const bool second = TakeMeasurePoint(m_currentPoint);
    CXYZ a = m_measureStart, b = m_measureEnd;
    for (CXYZ* c : {&a, &b})
        c->Set(RoundTo(c->x, 6), RoundTo(c->y, 6), RoundTo(c->z, 6));
    const int type = GetHost().SectionPoints(a, b, second);
    if (second) {
        doc->ComputeCrossSections(a, b, type == 1 ? 1 : 0);
        Repaint();
    }
}

void CGLView::SelectListPointAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    CPointListDlg* list = ModelHost().GetPointListDlg();
    if (!doc || !list)
        return;
    for (CXYZ& p : doc->m_points)
        p.selected = 0;
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    PickObject(point.x, point.y, 1, type, object, part, f1, f2);
    if (type != 1 || object < 0 || object >= int(doc->m_points.size()))
        return;
    doc->m_points[size_t(object)].selected = 1;
    list->SelectPointRow(object);
    list->FocusList();
}
