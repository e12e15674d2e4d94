// The device view's clicks that reach the connected instrument: with the laser-scanner
// sheet shown they pick the scan area's corners or the angle boxes, turn the scanner toward
// the clicked direction or measure the distance there; with the imaging-station sheet a
// Ctrl-click turns the station. The turns and range readings block, under the wait cursor.
#include <cmath>

#include "core/geometry/tolerance.h"
#include "instrument/geometry/angles.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/total_station/ts_measure.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/input.h"
#include "views/geometry/sphere_guide.h"
#include "views/gl/gl_view.h"

namespace {

// Ranges read for one distance.
constexpr int kDistanceReads = 3000;

}  // namespace

bool CGLView::ClickDirection(platform::Point point, const CXYZ0& from, double& h, double& e) const {
    // A point of the ray under the cursor: on the near plane, in front of the eye.
    double x = point.x, y = m_viewport[3] - point.y, z = 0.0;
    if (!UnProject(x, y, z))
        return false;
    DirectionOf(CXYZ0(x + m_origin.x, y + m_origin.y, z + m_origin.z), from, e, h);
    return true;
}

void CGLView::InstrumentClickAt(unsigned flags, platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || m_viewMode != kDeviceView)
        return;
    Host& host = GetHost();
    const bool ctrl = (flags & platform::MK_CONTROL) != 0;
    if (CScanSheetClicks* sheet = host.ScannerSheet()) {
        double h = 0.0, e = 0.0;
        if (!ClickDirection(point, CXYZ0(m_origin.x, m_origin.y, m_origin.z), h, e))
            return;
        // The scanner counts horizontal angles both ways from +Y and vertical angles
        // downward.
        if (h > 180.0)
            h -= 360.0;
        const double v = -(e > 180.0 ? e - 360.0 : e);
        if (sheet->pickCorners) {
            const int k = sheet->cornersSet ? 1 : 0;
            sheet->corners[size_t(k)] = {RoundTo(h, 4), RoundTo(v, 4)};
            if (k == 1) {
                sheet->pickCorners = 0;
                sheet->cornersSet = 0;
            } else {
                sheet->cornersSet = 1;
            }
            if (sheet->pageChanged)
                sheet->pageChanged();
        }
        if ((sheet->turning || ctrl) && sheet->scanner) {
            platform::WaitCursor wait;
            if (sheet->liveView) {
                sheet->scanner->SetTelescopeAnglesAlt(h, v);
                sheet->lastTurnedH = h;
                sheet->lastTurnedV = v;
            } else {
                sheet->scanner->SetAnglesFolded(h, v);
            }
            // The sheet's request ends with the turn.
            sheet->turning = 0;
            if (sheet->pageChanged)
                sheet->pageChanged();
        }
        if (sheet->pickAngles) {
            sheet->pickAngles = 0;
            sheet->angleH = RoundTo(h, 4);
            sheet->angleV = RoundTo(v, 4);
            if (sheet->pageChanged)
                sheet->pageChanged();
        }
        if (sheet->measureDistance) {
            platform::WaitCursor wait;
            double distance = 0.0;
            if (sheet->scanner && sheet->scanner->SetAnglesWrapped(h, v)) {
                double mean = 0.0, sd = 0.0, maxDev = 0.0;
                int32_t valid = 0;
                if (sheet->scanner->GetRangeStats(kDistanceReads, mean, sd, maxDev, valid, 0))
                    distance = RoundTo(mean, 3);
            }
            sheet->distance = distance;
            sheet->measureDistance = 0;
            if (sheet->pageChanged)
                sheet->pageChanged();
        }
        return;
    }
    CStationSheetClicks* station = host.StationSheet();
    if (!station || !ctrl)
        return;
    // A running scan owns the station.
    if (host.IsScanning())
        return;
    double h = 0.0, e = 0.0;
    if (!station->measure || !ClickDirection(point, CXYZ0(0.0, 0.0, 0.0), h, e))
        return;
    if (station->stopLiveView)
        station->stopLiveView();
    station->measure->link().Stop();
    const double vertical = doc->m_zenithType != 0 ? e : ComplementAngle90(e);
    station->measure->TurnToPoint(vertical, h - station->horizontalReference, 0);
    if (station->startLiveView)
        station->startLiveView();
}
