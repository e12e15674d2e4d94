/*
 * Works out, from a State passed in, whether a menu command is enabled and whether it carries a
 * check mark. UpdateCommand picks the case by command id and combines the small rule functions
 * above it with conditions of its own. Nothing is kept between calls, so the result is only as
 * current as the State given.
 */
#include "instrument/ui/instrument_menu.h"

namespace instrument_menu {

// Covers the commands that need an idle scanner: an open one with its sheet window, neither
// calibrating nor scanning.
bool RuleS(const State& s) {
    return s.scannerSheetWindow && s.scannerOpen && s.scannerStatus != kScannerCalibrating &&
           !s.scannerScanning;
}

bool RuleI(const State& s) {
    return s.scannerOpen || s.stationSheetWindow;
}

bool RuleIV(const State& s) {
    return RuleI(s) && s.liveView;
}

bool RuleQ(const State& s) {
    return s.scannerOpen || s.stationSheetWindow || s.liveView;
}

bool RuleP(const State& s) {
    return s.deviceClouds > 0;
}

// Asks for visible sheets, where RuleI is content with an open scanner or an existing station
// window. A hidden station sheet therefore passes RuleI but counts as not connected.
bool IsConnected(const State& s) {
    return (s.scannerSheetVisible && s.scannerOpen) || s.stationSheetVisible;
}

Update UpdateCommand(unsigned id, const State& s) {
    Update u;
    u.known = true;
    switch (id) {
        case kIdConnect:
            u.enabled = !IsConnected(s) && !s.projectFlag && s.currentMenu == kRemoteMenu;
            break;
        case kIdDisconnect:
            u.enabled = IsConnected(s);
            break;
        case kIdOccBs:
        case kIdMeasurement:
            // Of the four pages, a frame scan blocks these two; the grid and feature scan pages
            // below stay enabled during it.
            u.enabled = RuleI(s) && !s.frameScanning;
            u.checkable = true;
            u.check = s.activePage == (id == kIdOccBs ? 0 : 1);
            break;
        case kIdGridScan:
            u.enabled = RuleI(s);
            u.checkable = true;
            u.check = s.activePage == 2;
            break;
        case kIdFeatureScan:
            u.enabled = RuleI(s);
            u.checkable = true;
            u.check = s.activePage == 3;
            break;
        case kIdQualityFine:
        case kIdQualityNormal:
        case kIdQualityLow:
            u.enabled = RuleQ(s);
            u.checkable = true;
            // Needs the three ids to be consecutive in this order: quality 0 then checks Fine, 1
            // Normal and 2 Low, and another value checks none. The photo sizes below work the same
            // way.
            u.check = s.quality == static_cast<int>(id - kIdQualityFine);
            break;
        case kIdWide:
        case kIdTelescope:
            u.enabled = RuleIV(s);
            u.checkable = true;
            u.check = s.cameraSelection == (id == kIdWide ? 0 : 1);
            break;
        case kIdAssistFocus:
            u.enabled = RuleIV(s) && s.cameraSelection == 1;
            u.checkable = true;
            u.check = s.assistFocus == 1;
            break;
        case kIdRuler:
            u.enabled = RuleIV(s);
            u.checkable = true;
            u.check = s.ruler == 1;
            break;
        case kIdCapture:
            u.enabled = RuleIV(s);
            break;
        case kIdRephotograph:
            u.enabled = RuleI(s) && !s.frameScanning && s.scannerStatus != kScannerCalibrating;
            break;
        case kIdShotLarge:
        case kIdShotSmall:
            u.enabled = RuleIV(s);
            u.checkable = true;
            u.check = s.shotSize == (id == kIdShotLarge ? 0 : 1);
            break;
        case kIdTargetView:
            u.enabled = true;
            u.checkable = true;
            u.check = s.prescanMode;
            break;
        case kIdEnableLogFile:
            u.enabled = s.scannerSheetWindow;
            u.checkable = true;
            u.check = s.deviceLog != 0;
            break;
        case kIdSetRegionOnScreen:
            u.enabled = RuleS(s);
            u.checkable = true;
            // The mark does not depend on enabled, so a request stays visible while a running scan
            // disables the command.
            u.check = s.regionRequest != 0;
            break;
        case kIdSetAngleWithPlotting:
            u.enabled = RuleS(s);
            u.checkable = true;
            u.check = s.plottingRequest != 0;
            break;
        case kIdPhoto1200:
        case kIdPhoto600:
        case kIdPhoto300:
            u.enabled = RuleS(s);
            u.checkable = true;
            u.check = s.photoSize == static_cast<int>(id - kIdPhoto1200);
            break;
        case kId3DScan:
        case kIdPrescan:
        case kIdCapturePanorama:
        case kIdTargetScan:
        case kIdLaserAngle:
        case kIdCameraAngle:
        case kIdCaptureImage:
            u.enabled = RuleS(s);
            break;
        default:
            // Tells the caller that the id is none of the commands above; the other fields keep
            // their defaults.
            u.known = false;
            break;
    }
    return u;
}

}  // namespace instrument_menu
