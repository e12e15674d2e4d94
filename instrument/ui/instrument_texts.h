// The texts the imaging-station control shows, by their string-table numbers, with their
// English forms; the program's tables and the language file replace them.
#pragma once

#include "platform/base/strings.h"

namespace instrument_text {

inline constexpr unsigned kIdsTargetHeightNumber = 106;      // "Target Height\n..."
// The %s takes the point name. Text() returns the placeholder unfilled and Show() has no argument
// for it, so the caller has to format this one itself.
inline constexpr unsigned kIdsFailedToMeasure = 107;         // "Point Name : %s\n..."
inline constexpr unsigned kIdsInstrumentHeightNumber = 108;  // "Instrument Height\n..."
inline constexpr unsigned kIdsLowBattery = 110;
// Says that scanning cannot go on; kIdsTiltError (10428) is the bare message without that
// consequence.
inline constexpr unsigned kIdsTiltErrorStop = 112;
// Its entry in kTexts reads "Now Reconnecting..."; the tilt text belongs to 112.
inline constexpr unsigned kIdsNowReconnecting = 113;      // "Tilt Error!\nCannot continue..."
inline constexpr unsigned kIdsConnectionErrorStop = 114;  // "Device Connection Error.\nCannot..."
// The longest of three connection errors: 114 says that a scan cannot continue, 10419 is the bare
// message, and this one lists what to check before connecting again.
inline constexpr unsigned kIdsConnectionHints = 115;      // connection error with hints
inline constexpr unsigned kIdsInvalidStationName = 10413;
// The session loads this text by its bare number, 10419, when a laser scanner fails to connect, so
// the two must change together.
inline constexpr unsigned kIdsDeviceConnectionError = 10419;
inline constexpr unsigned kIdsNowScanning = 10425;
inline constexpr unsigned kIdsChangeUnitType = 10427;
inline constexpr unsigned kIdsTiltError = 10428;
inline constexpr unsigned kIdsInvalidAngle = 10429;
inline constexpr unsigned kIdsScanFinished = 10431;
inline constexpr unsigned kIdsPhotographed = 10439;
// Covers either point being unusable, while 10440 says that the station has no occupied point at
// all.
inline constexpr unsigned kIdsInvalidStationPoints = 10432;
inline constexpr unsigned kIdsNoOccupiedPoint = 10440;
inline constexpr unsigned kIdsRephotographStation = 10447;
// This and 17405's neighbour 17404 are single words without punctuation, unlike the full-sentence
// messages.
inline constexpr unsigned kIdsPause = 17403;
inline constexpr unsigned kIdsRestart = 17404;
inline constexpr unsigned kIdsStationPrefix = 17439;
// The %d needs an int from the caller; vertex 3 reads "Vertex No.3".
inline constexpr unsigned kIdsVertexNo = 17481;
inline constexpr unsigned kIdsInvalidScanArea = 10433;
// The same failure as 107 but without a point name, so it can be shown with no formatting.
inline constexpr unsigned kIdsFailedToMeasureLabel = 17414;
// The %s inside the brackets takes the overlapping file name and must be filled before the text is
// shown.
inline constexpr unsigned kIdsCloudNameOverlaps = 10426;
inline constexpr unsigned kIdsFailToSetPNPLNP = 10600;
inline constexpr unsigned kIdsFailToStartAutoAiming = 10601;
inline constexpr unsigned kIdsFailToStartTracking = 10602;
inline constexpr unsigned kIdsFailToSetStandbyMode = 10603;
inline constexpr unsigned kIdsLiveAngles = 15023;  // "HORZ : %.4lf VERT : %.4lf"
// Where the scanner sheet's page continues a menu command.
inline constexpr unsigned kIdsScanPageHint = 10700, kIdsPrescanPageHint = 10701,
                          kIdsImagePageHint = 10702, kIdsTargetPageHint = 10703;

// A number added above needs a row here to have an English form. The rows are not in numeric order
// (10439 stands before 10432), so a search must not assume sorting. Where a text has placeholders,
// a replacement needs the same ones in the same order, since callers pass fixed arguments.
inline constexpr platform::StringEntry kTexts[] = {
    {kIdsTargetHeightNumber, "Target Height\nPlease input a number."},
    {kIdsFailedToMeasure, "Point Name : %s\nFailed to measure."},
    {kIdsInstrumentHeightNumber, "Instrument Height\nPlease input a number."},
    {kIdsLowBattery, "Low Battery."},
    {kIdsTiltErrorStop, "Tilt Error!\nCannot continue scanning."},
    {kIdsNowReconnecting, "Now Reconnecting..."},
    {kIdsConnectionErrorStop, "Device Connection Error.\nCannot continue scanning."},
    {kIdsConnectionHints,
     "Device Connection Error.\n\nPlease check the following and connect again:\n"
     "1. The instrument is switched on and its remote function is running.\n"
     "2. The IP address (and the password) is correct.\n"
     "3. The wireless LAN connection to the instrument is established."},
    {kIdsInvalidStationName, "Invalid Station Name"},
    {kIdsDeviceConnectionError, "Device Connection Error."},
    {kIdsNowScanning, "Now Scanning. Stop the scanning operation."},
    {kIdsChangeUnitType, "Change unit type to [m], [ft] or [ft](U.S.Survey)."},
    {kIdsTiltError, "Tilt Error."},
    {kIdsInvalidAngle, "Invalid Angle."},
    {kIdsScanFinished, "Scanning successfully finished."},
    {kIdsPhotographed, "Photographing successfully finished."},
    {kIdsInvalidStationPoints, "Invalid occupied point or invalid backsight point."},
    {kIdsNoOccupiedPoint, "Occupied point is not set to this station."},
    {kIdsRephotographStation, "Rephotograph the image at the station where it taken."},
    {kIdsPause, "Pause"},
    {kIdsRestart, "Restart"},
    {kIdsStationPrefix, "Station"},
    {kIdsVertexNo, "Vertex No.%d"},
    {kIdsInvalidScanArea, "Invalid scan area."},
    {kIdsFailedToMeasureLabel, "Failed to measure."},
    {kIdsCloudNameOverlaps, "Point cloud file name overlaps. Change the name. [%s]"},
    {kIdsFailToSetPNPLNP, "Fail to set P/NP/LNP mode."},
    {kIdsFailToStartAutoAiming, "Fail to start auto aiming."},
    {kIdsFailToStartTracking, "Fail to start tracking."},
    {kIdsFailToSetStandbyMode, "Fail to set standby mode."},
    {kIdsLiveAngles, "HORZ : %.4lf VERT : %.4lf"},
    {kIdsScanPageHint,
     "On the 'Scan' page of the dialog box,\nsetup parameters, then press 'Scan' button."},
    {kIdsPrescanPageHint,
     "On the 'Prescan' page of the dialog box,\nsetup parameters, then press 'Prescan' button."},
    {kIdsImagePageHint,
     "On the 'Scan' page of the dialog box,\nsetup region, then press 'Image' button."},
    {kIdsTargetPageHint,
     "On the 'TargetScan' page of the dialog box,\nsetup parameters, then press 'Scan' button."},
};

// The text of the number through the program's tables.
std::string Text(unsigned id);
// Shows the text of the number in a message box; `information` gives it the information icon.
void Show(unsigned id, bool information = false);

}  // namespace instrument_text
