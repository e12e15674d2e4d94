// The point commands of the model: naming, plotting with the mouse, typed coordinates,
// the coordinate list, the checks against duplicate names, the merge of imported point
// sets and the measuring values of a picked position.
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/geometry/angles.h"
#include "core/geometry/point_name.h"
#include "core/geometry/tolerance.h"
#include "core/tin/tin.h"
#include "dialogs/app_link.h"
#include "dialogs/point_dlgs.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/plot_gcp_dlg.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"

namespace {

// BeginPointPlot and OnViewPointPicked compare this with the host's current mode. In that mode
// points are named and stored on the tie point layer instead of the user's current layer.
constexpr int kRegistrationMode = 471;
constexpr size_t kTiePointLayer = 5;
// GetNextPointName hands a last name of this length or longer back unchanged instead of counting
// it up.
constexpr size_t kMaxNameForIncrement = 100;
// Both the incoming set and the model must hold more points than this before MergeOrAppend asks
// for a progress display.
constexpr size_t kLargeMerge = 500;

void ShowSamePoint(const std::string& layer) {
    platform::ShowMessage(platform::FillMessage(CommandText(model_text::kSamePointInLayer), layer));
}

// -0 is stored as +0, so that files and lists never show "-0.000".
double PlusZero(double v) {
    return std::fabs(v) == 0.0 ? 0.0 : v;
}

// The angle in degrees folded into [0, 360), then into (-180, 180].
double FoldDegrees(double a) {
    while (a < 0.0)
        a += 360.0;
    while (a >= 360.0)
        a -= 360.0;
    // Here 270 becomes -90, while exactly 180 stays as it is, so the upper end belongs to the
    // range and the lower end does not.
    if (a > 180.0)
        a -= 360.0;
    return a;
}

}  // namespace

// ---------------------------------------------------------------- names

std::string CMensuraDoc::GetNextPointName() const {
    // The suggestion follows the point stored last, not the highest name in the model. It is not
    // guaranteed to be free, because a name that cannot be counted up is returned as it stands, so
    // the commands that store a point check it again.
    if (m_points.empty())
        return "P01";
    const std::string& last = m_points.back().name;
    if (last.empty() || last.size() >= kMaxNameForIncrement)
        return last;
    std::string name = IncrementName(last);
    if (name == last)
        return last;
    // The empty layer makes FindPoint search all layers, so a suggested name is skipped even when
    // it is used on a layer other than the current one.
    while (FindPoint(name, {}) >= 0) {
        const std::string next = IncrementName(name);
        // IncrementName returning its own input means there is no further name. Without this exit
        // the loop would test the same used name forever.
        if (next == name)
            return name;
        name = next;
    }
    return name;
}

// Returns the index of the first match in storage order, or -1. An empty layer matches every
// layer. An empty name would match any unnamed point, so commands that allow unnamed points test
// for that before they call.
int CMensuraDoc::FindPoint(const std::string& name, const std::string& layer) const {
    for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].name == name && (layer.empty() || m_points[i].layer == layer))
            return static_cast<int>(i);
    return -1;
}

// Trims the name in the caller's point, so the text that was checked is also the text that gets
// stored. An empty name passes without a search, which lets a layer hold several unnamed points.
// showMessage governs the duplicate message and is not passed on to the reserved layer check.
bool CMensuraDoc::CheckNewPointName(CXYZ& point, bool showMessage) {
    if (!CheckReservedLayerName(m_currentLayer, true))
        return false;
    point.name = platform::Trim(point.name);
    if (point.name.empty())
        return true;
    if (FindPoint(point.name, m_currentLayer) >= 0) {
        if (showMessage)
            ShowSamePoint(m_currentLayer);
        return false;
    }
    return true;
}

// The name check and the undo state come before the first change to the list, so a refusal by
// either leaves the stored points as they were. The layer and the off mark are written into the
// caller's point as well.
bool CMensuraDoc::AddPointToCurrentLayer(CXYZ& point, bool showMessage) {
    if (!CheckNewPointName(point, showMessage) || !SaveUndoState(true, 2, {}))
        return false;
    point.layer = m_currentLayer;
    // OnInputCoordinates writes the same 0 when the TIN vertex box is ticked, and 1 when it is
    // not.
    point.off = 0;
    m_points.push_back(point);
    SetModifiedFlag(true);
    // Point display and the layer are both switched on, otherwise a point added to a hidden layer
    // would not show.
    m_showPoints = 1;
    if (CLayer* layer = FindLayer(m_currentLayer))
        layer->on = 1;
    RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

// Compares with the layer stored in the point, not the current layer. Two empty names on one layer
// count as equal here, unlike in CheckNewPointName. No undo state is taken and no view is redrawn,
// so a caller that needs either has to do it.
bool CMensuraDoc::AddPointIfUnique(const CXYZ& point) {
    for (const CXYZ& p : m_points) {
        if (p.layer == point.layer && p.name == point.name) {
            ShowSamePoint(point.layer);
            return false;
        }
    }
    m_points.push_back(point);
    SetModifiedFlag(true);
    return true;
}

// ---------------------------------------------------------------- merging point sets

int CMensuraDoc::MergePoints(std::vector<CXYZ>& points, int swap) {
    return MergeOrAppend(points, swap, true);
}

int CMensuraDoc::AppendPoints(std::vector<CXYZ>& points, int swap) {
    return MergeOrAppend(points, swap, false);
}

// Returns the number of points appended plus the number replaced. The caller's vector is changed
// in place: x and y are exchanged when swap is set, and with merge an empty layer becomes "0".
// Unnamed points are appended without any comparison.
int CMensuraDoc::MergeOrAppend(std::vector<CXYZ>& points, int swap, bool merge) {
    BeginWaitCursor();
    if (swap)
        for (CXYZ& p : points)
            std::swap(p.x, p.y);
    std::unique_ptr<platform::ProgressSink> progress;
    const int total = static_cast<int>(points.size());
    if (points.size() > kLargeMerge && m_points.size() > kLargeMerge) {
        progress = CreateProgress();
        if (progress) {
            progress->SetStatus(CommandText(model_text::kUpdating));
            progress->SetRange(0, total);
        }
    }
    // With 250000 points the step is 2500, so the display moves 100 times rather than once for
    // each point.
    const int step = std::max(1, total / 100);
    if (merge)
        m_points.reserve(m_points.size() + points.size());
    bool updateAll = false;
    int count = 0;
    // The first point of each layer and name, so that a file of a million points is not
    // compared with every point before it.
    std::unordered_map<std::string, int> named;
    // The zero character keeps the two parts apart: layer "A" with name "B1" and layer "AB" with
    // name "1" would otherwise give the same key.
    auto key = [](const CXYZ& p) { return p.layer + '\0' + p.name; };
    // emplace leaves an existing key alone, so the lowest index wins, the same point FindPoint
    // would return.
    for (size_t i = 0; i < m_points.size(); ++i)
        if (!m_points[i].name.empty())
            named.emplace(key(m_points[i]), static_cast<int>(i));
    std::string lastLayer;
    for (int k = 0; k < total; ++k) {
        CXYZ& p = points[static_cast<size_t>(k)];
        if (progress && k % step == 0)
            progress->SetPos(k);
        if (merge && p.layer.empty())
            p.layer = "0";
        // Points usually come in runs of one layer, so remembering the previous layer saves an
        // EnsureLayer call for each point of a run.
        if (!p.layer.empty() && p.layer != lastLayer) {
            EnsureLayer(p.layer);
            lastLayer = p.layer;
        }
        int clash = -1;
        if (!p.name.empty())
            if (const auto it = named.find(key(p)); it != named.end())
                clash = it->second;
        if (clash < 0) {
            m_points.push_back(p);
            // New points enter the map too, so a name repeated inside the incoming set also leads
            // to the question. The stored indices stay right because this loop appends or
            // overwrites but never removes.
            if (!p.name.empty())
                named.emplace(key(p), static_cast<int>(m_points.size()) - 1);
            ++count;
            continue;
        }
        if (!updateAll) {
            // The wait cursor is taken off while the user has to answer and put back straight
            // after, which keeps the Begin and End calls paired on every way out of the loop.
            EndWaitCursor();
            platform::PromptRequest request;
            request.text = platform::FillMessage(CommandText(model_text::kPointExistsUpdate),
                                                 {p.name, p.layer});
            request.caption = kUpdateDataTitle;
            request.buttons = platform::PromptButtons::YesAllNoCancel;
            request.all_text = kUpdateAllText;
            const platform::PromptAnswer answer = platform::Prompts().Show(request);
            BeginWaitCursor();
            // No skips this one point and the next clash asks again. An answer that is neither No
            // nor one of the two Yes answers ends the loop, but the points taken over so far stay
            // and are counted.
            if (answer == platform::PromptAnswer::No)
                continue;
            if (answer != platform::PromptAnswer::Yes && answer != platform::PromptAnswer::YesToAll)
                break;
            updateAll = answer == platform::PromptAnswer::YesToAll;
        }
        // The replacement has the same layer and name as the old point, so its key in the map
        // still leads to this index.
        m_points[static_cast<size_t>(clash)] = p;
        ++count;
    }
    if (merge)
        m_points.shrink_to_fit();
    if (count > 0)
        SetModifiedFlag(true);
    EndWaitCursor();
    return count;
}

// ---------------------------------------------------------------- plotting

void CMensuraDoc::BeginPointPlot() {
    // Works as a switch: called while the plot tool is active, it ends the tool and does nothing
    // else.
    CModelHost& host = ModelHost();
    if (host.GetToolMode() == CMensuraDoc::kPlotToolMode) {
        EndCurrentTool();
        return;
    }
    // Clearing the pick makes OnViewPointPicked return early until a new position has been picked.
    m_pickedPoint.Clear();
    m_pickCount = 0;
    EndCurrentTool();
    InvalidateViews();
    CPlotGcpDlg* dlg = host.GetPlotGcpDlg();
    if (dlg)
        dlg->Clear();
    std::string name;
    // Tie points count from T01 and are compared with their own layer alone, whereas
    // GetNextPointName looks through all layers.
    if (host.GetCurrentMode() == kRegistrationMode) {
        const std::string tieLayer = TiePointLayerName();
        name = "T01";
        while (FindPoint(name, tieLayer) >= 0) {
            const std::string next = IncrementName(name);
            if (next == name)
                break;
            name = next;
        }
    } else {
        name = GetNextPointName();
    }
    if (dlg) {
        dlg->SetName(name);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dlg->move(screen->geometry().width() - 1 - dlg->width(), 0);
        dlg->ShowWindow(true);
        dlg->update();
    }
    host.SetToolMode(CMensuraDoc::kPlotToolMode);
    // Collects whether the layer or the point display had to be switched on, so the views are
    // updated once and only when something became visible.
    bool changed = false;
    if (CLayer* layer = FindLayer(m_currentLayer); layer && layer->on == 0) {
        layer->on = 1;
        changed = true;
    }
    if (!m_showPoints) {
        m_showPoints = 1;
        Invalidate3DViewData();
        changed = true;
    }
    if (changed)
        UpdateAllViews(nullptr);
}

std::string CMensuraDoc::TiePointLayerName() const {
    // A settings list with fewer than six names has no entry at this index, so the fixed name is
    // used.
    const auto& reserved = GetSettings().reservedLayerNames;
    return reserved.size() > kTiePointLayer ? reserved[kTiePointLayer] : "TiePoint";
}

// Stores the picked position as a point. True also covers the case that nothing was picked, and
// false means the point was refused or no undo state could be saved. After a refusal m_pickCount
// keeps its value, so the same position can be stored once the name is corrected.
bool CMensuraDoc::OnViewPointPicked() {
    if (m_pickCount <= 0)
        return true;
    CModelHost& host = ModelHost();
    if (host.GetCurrentMode() == kRegistrationMode) {
        const std::string tieLayer = TiePointLayerName();
        // The tie point layer is created when it is missing, and an existing one is set back to
        // the default attributes. It then becomes the current layer, which the name check and the
        // stored point below rely on.
        CLayer defaults;
        defaults.name = tieLayer;
        if (CLayer* layer = FindLayer(tieLayer))
            *layer = defaults;
        else
            m_layers.push_back(defaults);
        m_currentLayer = tieLayer;
    } else if (!CheckNotControlPointLayer(m_currentLayer, true) ||
               !CheckReservedLayerName(m_currentLayer, true)) {
        return false;
    }
    CPlotGcpDlg* dlg = host.GetPlotGcpDlg();
    const std::string name = platform::Trim(dlg ? dlg->GetNameText() : m_pickedPoint.name);
    if (!name.empty() && FindPoint(name, m_currentLayer) >= 0) {
        ShowSamePoint(m_currentLayer);
        if (dlg) {
            dlg->SetName(name);
            dlg->SelectNameText();
        }
        return false;
    }
    if (!SaveUndoState(true, 2, {}))
        return false;
    CXYZ point = m_pickedPoint;
    point.layer = m_currentLayer;
    point.name = name;
    m_points.push_back(point);
    SetModifiedFlag(true);
    m_pickCount = 0;
    m_showPoints = 1;
    if (CLayer* layer = FindLayer(m_currentLayer))
        layer->on = 1;
    Invalidate3DViewData();
    host.MarkStereoViewsDirty(true, false, false);
    RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

// ---------------------------------------------------------------- typed coordinates

void CMensuraDoc::OnInputCoordinates(int repeat) {
    // Each turn of the loop shows the same dialog object, so after a duplicate name or a failed
    // undo state the user gets the typed values back. With repeat set, the dialog returns after
    // each stored point until it is cancelled.
    EndCurrentTool();
    InvalidateViews();
    CModelHost& host = ModelHost();
    CInputPointDlg dlg(host.GetDialogParent());
    dlg.m_strName = GetNextPointName();
    dlg.m_bTinVertex = m_pointInputFlag;
    while (dlg.DoModal() == platform::kIdOk) {
        const std::string name = platform::Trim(dlg.m_strName);
        if (!name.empty() && FindPoint(name, m_currentLayer) >= 0) {
            ShowSamePoint(m_currentLayer);
            continue;
        }
        CXYZ point(name, PlusZero(dlg.m_dX), PlusZero(dlg.m_dY), PlusZero(dlg.m_dZ));
        // In this system the two typed values are in the opposite order to the model's x and y.
        // PlotGcpAt makes the same exchange the other way for display.
        if (CurrentCoordinateSystem() != 0)
            std::swap(point.x, point.y);
        point.off = dlg.m_bTinVertex ? 0 : 1;
        if (!SaveUndoState(true, 2, {}))
            continue;
        point.layer = m_currentLayer;
        m_points.push_back(point);
        Invalidate3DViewData();
        m_showPoints = 1;
        InvalidateGLViewData();
        host.MarkStereoViewsDirty(true, false, false);
        SetModifiedFlag(true);
        if (CPointListDlg* list = host.GetPointListDlg(); list && list->IsWindowVisible())
            list->FillList();
        UpdateAllViews(nullptr);
        dlg.m_strName = GetNextPointName();
        if (!repeat)
            break;
    }
    // Reached after a cancel as well, so the box is preset with its last state at the next call.
    m_pointInputFlag = dlg.m_bTinVertex;
    InvalidateGLViewData();
    Invalidate3DViewData();
    host.MarkStereoViewsDirty(true, false, false);
}

void CMensuraDoc::OnCoordinateList() {
    EndCurrentTool();
    InvalidateViews();
    BeginWaitCursor();
    if (CPointListDlg* list = ModelHost().GetPointListDlg()) {
        list->SetDocument(this);
        list->FillList();
        list->ShowWindow(true);
    }
    EndWaitCursor();
}

void CMensuraDoc::OnSnapSetting() {
    ModelHost().ShowSnapWindow();
}

// ---------------------------------------------------------------- the measuring values

CXYZ CMensuraDoc::GetStationOrigin() const {
    // The coordinates come from the model point with the station's name and layer, so a later
    // change of that point counts. The copy kept in the station serves when no such point exists,
    // and without a station the default point is returned. A point at height 100 with an offset of
    // 1.5 gives 101.5.
    CXYZ origin;
    const CStation* station = const_cast<CStationList&>(m_stations).GetCurrentStation();
    if (!station)
        return origin;
    origin = station->occupiedPoint;
    for (const CXYZ& p : m_points) {
        if (p.name == station->occupiedPoint.name && p.layer == station->occupiedPoint.layer) {
            origin.Set(p.x, p.y, p.z);
            break;
        }
    }
    origin.z += station->instrumentOffsetPoint.z;
    return origin;
}

// atan2 gets dx first, so the horizontal angle starts at the y axis and grows towards x. Offsets
// of 3, 4 and 5 give a horizontal distance of 5, a horizontal angle of 0.643501 radians and a
// slope distance of 7.0711. The vertical angle has its sign turned, so this higher position gives
// -0.785398.
CMensuraDoc::CGcpMeasure CMensuraDoc::MeasureFromStation(const CXYZ0& position) const {
    const CXYZ s = GetStationOrigin();
    const double dx = position.x - s.x, dy = position.y - s.y, dz = position.z - s.z;
    const double horizontal = std::sqrt(dx * dx + dy * dy);
    CGcpMeasure m;
    m.horizontal = RoundTo(FoldDegrees(std::atan2(dx, dy) / kDegToRad) * kDegToRad, 6);
    m.vertical = RoundTo(-FoldDegrees(std::atan2(dz, horizontal) / kDegToRad) * kDegToRad, 6);
    m.slope = RoundTo(std::sqrt(dx * dx + dy * dy + dz * dz), 4);
    m.horizontalDistance = RoundTo(horizontal, 4);
    m.height = RoundTo(dz, 4);
    char text[128];
    std::snprintf(text, sizeof text, "(%.4lf,%.4lf,%.4lf)", s.x, s.y, s.z);
    m.origin = text;
    return m;
}

void CMensuraDoc::PlotGcpAt(const CXYZ& position, platform::MessageWindow* view) {
    CPlotGcpDlg* dlg = ModelHost().GetPlotGcpDlg();
    if (!dlg)
        return;
    dlg->SetView(view);
    // The name in the window is read first and put back with the new position, so a name the user
    // has typed survives each pick.
    const std::string name = dlg->GetNameText();
    const CGcpMeasure m = MeasureFromStation(position);
    dlg->m_dHorizontalAngle = m.horizontal;
    dlg->m_dVerticalAngle = m.vertical;
    dlg->m_dPickValue = m_lastPickValue;
    dlg->m_dSlopeDistance = m.slope;
    dlg->m_dHorizontalDistance = m.horizontalDistance;
    dlg->m_dHeightDifference = m.height;
    dlg->m_strOrigin = m.origin;
    // The measuring is done in model coordinates, and just this copy for display has x and y
    // exchanged.
    CXYZ shown = position;
    shown.name = name;
    if (CurrentCoordinateSystem() != 0)
        std::swap(shown.x, shown.y);
    dlg->SetPoint(shown);
    if (!dlg->IsWindowVisible())
        dlg->ShowWindow(true);
    dlg->SelectNameText();
}

int CMensuraDoc::GetActivationFlag() const {
    return ModelHost().GetActivationFlag();
}

// ---------------------------------------------------------------- image measuring

bool CMensuraDoc::AddPointUnique(const CXYZ& record) {
    // Keeps the rule of AddPointIfUnique: the same layer and name refuse the record, even when
    // both names are empty.
    for (const CXYZ& p : m_points)
        if (p.layer == record.layer && p.name == record.name) {
            ShowSamePoint(record.layer);
            return false;
        }
    m_points.push_back(record);
    SetModifiedFlag(true);
    return true;
}
