// The instrument menus' enabling rules, connect and disconnect, pages and the live view.
#include "instrument/ui/instrument_menu.h"

#include <gtest/gtest.h>

namespace {

using namespace instrument_menu;

// Each derived state is a copy with a single field changed, so a row that differs from its
// parent's row shows the effect of that field alone.
TEST(InstrumentMenu, EnablingRules) {
    State scanner;
    scanner.scannerSheetWindow = scanner.scannerSheetVisible = scanner.scannerOpen = true;
    State calibrating = scanner;
    calibrating.scannerStatus = kScannerCalibrating;
    State scanning = scanner;
    scanning.scannerScanning = true;
    State sheetClosed = scanner;
    sheetClosed.scannerSheetWindow = false;
    State station;
    station.stationSheetWindow = station.stationSheetVisible = true;
    State stationLive = station;
    stationLive.liveView = true;
    State liveOnly;
    liveOnly.liveView = true;
    State clouds;
    clouds.deviceClouds = 1;
    const State none;

    // The flags stand in the order of the five checks in the loop below; a new column must be
    // added in both places and in every row.
    struct Case {
        const char* what;
        const State& s;
        bool S, I, IV, Q, P;
    };
    const Case cases[] = {
        {"nothing connected", none, false, false, false, false, false},
        {"scanner connected", scanner, true, true, false, true, false},
        {"scanner calibrating itself", calibrating, false, true, false, true, false},
        {"scanner scanning", scanning, false, true, false, true, false},
        {"scanner open, sheet window gone", sheetClosed, false, true, false, true, false},
        {"imaging station", station, false, true, false, true, false},
        {"imaging station with live view", stationLive, false, true, true, true, false},
        {"a live view alone", liveOnly, false, false, false, true, false},
        {"device clouds", clouds, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        // All rows share the same five checks, so the trace is what names the failing row.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RuleS(c.s), c.S);
        EXPECT_EQ(RuleI(c.s), c.I);
        EXPECT_EQ(RuleIV(c.s), c.IV);
        EXPECT_EQ(RuleQ(c.s), c.Q);
        EXPECT_EQ(RuleP(c.s), c.P);
    }
}

// Starts from a state in which Connect is enabled; the copies then each show what takes that away
// or leaves it.
TEST(InstrumentMenu, ConnectAndDisconnect) {
    State remote;
    remote.currentMenu = kRemoteMenu;
    EXPECT_TRUE(UpdateCommand(kIdConnect, remote).enabled);
    EXPECT_FALSE(UpdateCommand(kIdDisconnect, remote).enabled);
    State other = remote;
    other.currentMenu = 129;
    EXPECT_FALSE(UpdateCommand(kIdConnect, other).enabled) << "Connect only in the remote menu";
    State project = remote;
    project.projectFlag = true;
    EXPECT_FALSE(UpdateCommand(kIdConnect, project).enabled);
    // With a visible station sheet the two commands change places: Connect goes off as Disconnect
    // comes on.
    State connected = remote;
    connected.stationSheetWindow = connected.stationSheetVisible = true;
    EXPECT_FALSE(UpdateCommand(kIdConnect, connected).enabled);
    EXPECT_TRUE(UpdateCommand(kIdDisconnect, connected).enabled);
    // A hidden scanner sheet without its scanner is no connection.
    State hidden = remote;
    // The window exists and the scanner is open, but scannerSheetVisible is still false, and
    // Connect stays available.
    hidden.scannerSheetWindow = true;
    hidden.scannerOpen = true;
    EXPECT_TRUE(UpdateCommand(kIdConnect, hidden).enabled);
}

// Works on one state that is changed step by step, so the order matters: each check also depends
// on the values set further up.
TEST(InstrumentMenu, PagesAndLiveViewEntries) {
    State s;
    s.stationSheetWindow = s.stationSheetVisible = true;
    s.activePage = 2;
    EXPECT_TRUE(UpdateCommand(kIdOccBs, s).enabled);
    EXPECT_EQ(UpdateCommand(kIdGridScan, s).check, 1);
    EXPECT_EQ(UpdateCommand(kIdOccBs, s).check, 0);
    // While a frame scan runs, the entry of the active page stays enabled and the entries of the
    // other pages go off.
    s.frameScanning = true;
    EXPECT_FALSE(UpdateCommand(kIdOccBs, s).enabled);
    EXPECT_FALSE(UpdateCommand(kIdMeasurement, s).enabled);
    EXPECT_TRUE(UpdateCommand(kIdGridScan, s).enabled);
    EXPECT_FALSE(UpdateCommand(kIdRephotograph, s).enabled);
    // The live view is still off here: Rephotograph needs none, Capture does.
    s.frameScanning = false;
    EXPECT_TRUE(UpdateCommand(kIdRephotograph, s).enabled);
    EXPECT_FALSE(UpdateCommand(kIdCapture, s).enabled);
    s.liveView = true;
    // The camera selection drives a check mark as well as an enabled flag: 0 checks Wide, 1 makes
    // assist focus available.
    s.cameraSelection = 0;
    EXPECT_TRUE(UpdateCommand(kIdCapture, s).enabled);
    EXPECT_FALSE(UpdateCommand(kIdAssistFocus, s).enabled) << "assist focus needs the telescope";
    EXPECT_EQ(UpdateCommand(kIdWide, s).check, 1);
    s.cameraSelection = 1;
    EXPECT_TRUE(UpdateCommand(kIdAssistFocus, s).enabled);
    s.quality = 2;
    EXPECT_EQ(UpdateCommand(kIdQualityLow, s).check, 1);
    EXPECT_EQ(UpdateCommand(kIdQualityFine, s).check, 0);
    // An id outside the menus is reported as not known, which a caller can tell apart from a known
    // but disabled command.
    EXPECT_FALSE(UpdateCommand(12345, s).known);
}

}  // namespace
