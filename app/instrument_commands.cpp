// The model's instrument commands handed to the program's instrument session.
#include "app/main_frame.h"
#include "app/model_windows.h"
#include "app/object_tree.h"
#include "instrument/ui/instrument_session.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "instrument/ui/scanner_camera_window.h"
#include "instrument/ui/scanner_service_windows.h"
#include "instrument/ui/target_scan_commands.h"
#include "instrument/ui/target_scan_page.h"

// Joins the model windows to the single instrument session. For the view, the two sheet methods
// copy the state of a visible control sheet into a static click record, and callbacks in that
// record carry the result of a click back to the sheet. Menu and instrument commands take the
// other direction, from the model's window to the main frame or the session. The sheets keep a
// pointer to their model, so DetachInstrumentSheets has to run before that model goes away.
CScanSheetClicks* ModelViewHost::ScannerSheet() {
    CInstrumentSession& session = CInstrumentSession::Get();
    if (!session.HasScannerSheet())
        return nullptr;
    CScanCtrlSheet& sheet = session.scannerSheet();
    if (!sheet.HasWindow() || !sheet.isVisible())
        return nullptr;
    // The view works on a copy of the sheet's requests; each write hands back what the click
    // consumed and the page fields of the requests that were pending when it came.
    static CScanSheetClicks clicks;
    // The record is static, so every call refills the same object. A pointer from an earlier call
    // sees the new state, and picks not yet written back are lost.
    clicks = CScanSheetClicks{};
    clicks.pickCorners = sheet.m_bRegionPlotting;
    // The sheet's flag means the upper left corner is still awaited, so set gives 0 corners and
    // clear gives 1.
    clicks.cornersSet = sheet.m_bUpperLeftCorner ? 0 : 1;
    clicks.turning = sheet.m_bSetAngleWithPlotting;
    clicks.pickAngles = sheet.m_bTargetPlotting;
    clicks.measureDistance = sheet.m_bAimRequest;
    clicks.scanner = sheet.comm().m_hScanner ? &sheet.comm() : nullptr;
    CMensuraDoc* doc = sheet.GetDocument();
    clicks.liveView = doc && FindLSMovieView(*doc);
    // Captured by value below, because the view changes the shared record before it calls
    // pageChanged; comparing the two shows which request the click completed.
    const CScanSheetClicks pending = clicks;
    clicks.pageChanged = [&sheet, pending] {
        sheet.m_bRegionPlotting = clicks.pickCorners;
        sheet.m_bUpperLeftCorner = clicks.cornersSet ? 0 : 1;
        sheet.m_bSetAngleWithPlotting = clicks.turning;
        sheet.m_bTargetPlotting = clicks.pickAngles;
        sheet.m_bAimRequest = clicks.measureDistance;
        CScanCtrlPage1& area = sheet.scanPage();
        // The page is touched only when a corner was taken or the distance request was used up; a
        // click that did neither leaves it alone.
        if ((pending.pickCorners && clicks.cornersSet != pending.cornersSet) ||
            (pending.measureDistance && !clicks.measureDistance)) {
            // Reads the controls into the fields first, so that writing them back below doesn't
            // overwrite values typed into the other boxes.
            area.UpdateData(true);
            if (pending.pickCorners && clicks.cornersSet != pending.cornersSet) {
                // The count before the click is the index of the corner just picked: 0 becoming 1
                // stores corners[0] as upper left, while a click that came at 1 stores corners[1]
                // as lower right.
                const auto& corner = clicks.corners[size_t(pending.cornersSet)];
                (pending.cornersSet ? area.m_core.m_dLowerRightH : area.m_core.m_dUpperLeftH) =
                    corner[0];
                (pending.cornersSet ? area.m_core.m_dLowerRightV : area.m_core.m_dUpperLeftV) =
                    corner[1];
            }
            if (pending.measureDistance && !clicks.measureDistance)
                area.m_core.m_dDistance = clicks.distance;
            area.UpdateData(false);
        }
        if (pending.pickAngles && !clicks.pickAngles) {
            CScanCtrlPage2& target = sheet.targetPage();
            target.UpdateData(true);
            // Starts from the page's present settings, so only the two angles change.
            TargetScanSettings settings = target.Settings();
            settings.h = clicks.angleH;
            settings.v = clicks.angleV;
            target.ShowSettings(settings);
        }
    };
    return &clicks;
}

// Returns null unless the station sheet exists and is visible. The record is static and reset on
// each call, as in ScannerSheet, but only its picked callback reaches back to the sheet, to
// refresh the feature page.
CStationSheetClicks* ModelViewHost::StationSheet() {
    CInstrumentSession& session = CInstrumentSession::Get();
    if (!session.HasSheet())
        return nullptr;
    C4400RXCtrlSheet& sheet = session.sheet();
    if (!sheet.HasWindow() || !sheet.isVisible())
        return nullptr;
    static CStationSheetClicks clicks;
    clicks = CStationSheetClicks{};
    clicks.features = sheet.GetVisibleFeatureScanData();
    clicks.featureListShown = clicks.features != nullptr;
    clicks.picked = [&sheet] { sheet.UpdateFeaturePage(); };
    return &clicks;
}

int ModelWindowHost::ConnectInstrument(CMensuraDoc& doc, bool connect) {
    return CInstrumentSession::Get().ConnectInstrument(doc, connect);
}

void ModelWindowHost::AddInstrumentMenu(int which) {
    if (CMainFrame* frame = GetMainFrame())
        frame->AddInstrumentMenu(which);
}

void ModelWindowHost::RemoveInstrumentMenus() {
    if (CMainFrame* frame = GetMainFrame())
        frame->RemoveInstrumentMenus();
}

bool ModelWindowHost::RephotographImage(CMensuraDoc& /*doc*/, int index, bool tele) {
    return CInstrumentSession::Get().Rephotograph(index, tele);
}

// Offers the command to the scanner service, then to the target scan, and last to the session; the
// first to return true ends the search. UpdateInstrumentCommand asks in the same order, so keep
// the two in step.
bool ModelWindowHost::RunInstrumentCommand(CMensuraDoc& doc, unsigned id) {
    if (RunScannerServiceCommand(doc, id))
        return true;
    if (RunTargetScanCommand(doc, id))
        return true;
    return CInstrumentSession::Get().RunCommand(id);
}

bool ModelWindowHost::UpdateInstrumentCommand(CMensuraDoc& doc, unsigned id, platform::CmdUI& ui) {
    if (UpdateScannerServiceCommand(id, ui))
        return true;
    // The return value says whether the command belongs to the target scan, and enabled says
    // whether it can run now. A disabled one therefore still ends the search here.
    if (bool enabled = false; UpdateTargetScanCommand(doc, id, enabled)) {
        ui.Enable(enabled);
        return true;
    }
    return CInstrumentSession::Get().UpdateCommand(id, GetCurrentMode(), IsScanning(), ui);
}

int ModelWindowHost::GetSelectedWorkspaceItem(int& kind) const {
    // Set before the early return, so a missing frame or pane gives -1 for both kind and position.
    kind = -1;
    CMainFrame* frame = GetMainFrame();
    auto* tree =
        frame ? dynamic_cast<CWorkSpaceView*>(frame->GetPaneView(pane::kObjects)) : nullptr;
    if (!tree)
        return -1;
    std::string text;
    return tree->GetSelectedItem(kind, text);
}

QWidget* ModelWindowHost::GetScanCtrlSheet(bool needWindow) {
    CInstrumentSession& session = CInstrumentSession::Get();
    if (!session.HasScannerSheet())
        return nullptr;
    CScanCtrlSheet& sheet = session.scannerSheet();
    // With needWindow false, a sheet that exists but has no window yet is returned too; with true
    // it gives null.
    return needWindow && !sheet.HasWindow() ? nullptr : &sheet;
}

QWidget* ModelWindowHost::Get4400RXCtrlSheet(bool needWindow) {
    CInstrumentSession& session = CInstrumentSession::Get();
    if (!session.HasSheet())
        return nullptr;
    C4400RXCtrlSheet& sheet = session.sheet();
    return needWindow && !sheet.HasWindow() ? nullptr : &sheet;
}

void ModelWindowHost::DetachInstrumentSheets(const CMensuraDoc* doc) {
    // A sheet keeps the model it works on; a closed model must not stay behind in it.
    CInstrumentSession& session = CInstrumentSession::Get();
    // A sheet working on a different model keeps it.
    if (session.HasScannerSheet() && session.scannerSheet().GetDocument() == doc)
        session.scannerSheet().SetDocument(nullptr);
    if (session.HasSheet() && session.sheet().GetDocument() == doc)
        session.sheet().SetDocument(nullptr);
}
