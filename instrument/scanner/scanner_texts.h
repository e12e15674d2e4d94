// The texts the laser-scanner control and its windows show, by their string-table numbers,
// with their English forms; the program's tables and the language file replace them.
#pragma once

#include <string>

#include "platform/base/strings.h"

namespace scanner_text {

// Pairs each message number with its English wording, so that callers ask for a message by
// constant and the wording can be replaced without touching them. Text looks a number up through
// platform::LoadString, handing it kTexts for the English forms; StatusText calls Text and then
// puts one number, written in decimal, into the result. The constants run from 10500 to 10590 and
// from 10610 to 10653, and each has one row in kTexts. The compiler does not tie the two together:
// it accepts a repeated number or a missing row, so a new message needs both an unused number and
// a row of its own.
inline constexpr unsigned kIdsWarningFailedToGetKinematicParameters = 10500;
// Shares its first sentence with kIdsFailedToReadCameraParametersImage and differs in the
// consequence: this one tells the user that default parameters are in use, the other that image
// files cannot be loaded. Swapping them would misstate which camera data the user is working with.
inline constexpr unsigned kIdsFailedToReadCameraParametersDefault = 10501;
// Format, width and height have a text each, so the message itself names the parameter that
// failed. None of the three has a place for a status code, so they go through Text and not
// StatusText.
inline constexpr unsigned kIdsSCNSetCamParamSCNCAMFORMATFailed = 10502;
inline constexpr unsigned kIdsSCNSetCamParamSCNCAMWIDTHFailed = 10503;
inline constexpr unsigned kIdsSCNSetCamParamSCNCAMHEIGHTFailed = 10504;
inline constexpr unsigned kIdsSwitchToCamAnglesFailed = 10505;
inline constexpr unsigned kIdsGetCamAnglesFailed = 10506;
inline constexpr unsigned kIdsUpdateCamParamFailed = 10507;
// For an open that gave back Null, where there is no status code to show, hence no "%s" place.
// When a code is at hand, kIdsCouldNotConnectToScannerCode carries it.
inline constexpr unsigned kIdsCouldNotConnectToScannerSCN = 10508;
inline constexpr unsigned kIdsInvalidTargetName = 10509;
// Reports half a success, and is true only when the VSR-2500 parameters were set and the VSR-2000
// ones were not. kIdsTheVSR2000ParametersHaveBeen covers the reverse, and
// kIdsFailedToSetCameraParameters says nothing about either half. Changing the order in which the
// two are set therefore also changes which text is right.
inline constexpr unsigned kIdsFailedToSetCameraParametersThe = 10510;
inline constexpr unsigned kIdsFailedToSetCameraParameters = 10511;
inline constexpr unsigned kIdsErrorFailedToReadCameraParameters = 10512;
inline constexpr unsigned kIdsErrorUnknownFileVersion = 10513;
// The same failure has a second text, kIdsFailedToSetVSR2500Parameters, without the "Error:"
// prefix and with a hyphen in the model name. The VSR-2000 texts are split in the same way.
// Merging a pair would change what one of its callers shows.
inline constexpr unsigned kIdsErrorFailedToSetVSR2500Parameters = 10514;
inline constexpr unsigned kIdsVSR2500ParametersHaveBeenSetSuccessfully = 10515;
inline constexpr unsigned kIdsErrorFailedToSetVSR2000Parameters = 10516;
inline constexpr unsigned kIdsVSR2000ParametersHaveBeenSetSuccessfully = 10517;
// Failed reads of the VSR-2000 and VSR-2500 parameters are worded as warnings, while the failed
// sets above are worded as errors.
inline constexpr unsigned kIdsWarningFailedToReadVSR2000 = 10518;
inline constexpr unsigned kIdsWarningFailedToReadVSR2500 = 10519;
inline constexpr unsigned kIdsSaveFiles = 10520;
// The mirror image of kIdsFailedToSetCameraParametersThe: here the VSR-2000 half was set and the
// VSR-2500 half was not.
inline constexpr unsigned kIdsTheVSR2000ParametersHaveBeen = 10521;
inline constexpr unsigned kIdsCameraCalibrationParametersHaveBeenSet = 10522;
// Three texts tell of missing kinematic parameters. Only kIdsWarningFailedToGetKinematicParameters
// says that default values are used; this one and kIdsFailedToGetKinematicParameters promise no
// fallback, so they do not suit a caller that carries on with defaults.
inline constexpr unsigned kIdsErrorFailedToReadKinematicParameters = 10523;
inline constexpr unsigned kIdsFailedToSetVSR2000Parameters = 10524;
inline constexpr unsigned kIdsFailedToSetVSR2500Parameters = 10525;
inline constexpr unsigned kIdsCameraOrientationParametersHaveBeenSet = 10526;
inline constexpr unsigned kIdsUnknownFileType = 10527;
inline constexpr unsigned kIdsFailedToReadKinparFile = 10528;
// This constant and kIdsAreYouSureYouWantTo2 have names cut off at the same words, so the names do
// not tell them apart. This one asks about initializing the camera parameters, the other about
// resetting the peep sight offset; using the wrong one would have the user confirm a different
// action.
inline constexpr unsigned kIdsAreYouSureYouWantTo = 10529;
inline constexpr unsigned kIdsCameraParametersHaveBeenInitialized = 10530;
inline constexpr unsigned kIdsNowUpgrading = 10531;
inline constexpr unsigned kIdsFirmwareHasBeenUpgradedSuccessfully = 10532;
// Worded as a question, like kIdsSaveFiles, kIdsStartTiltCalibration and the two
// kIdsAreYouSureYouWantTo texts. A replacement wording has to keep the sense in which yes means go
// ahead, or the user's answer would be taken the wrong way round.
inline constexpr unsigned kIdsDoYouContinueUpgradingFirmware = 10533;
inline constexpr unsigned kIdsPleaseRebootScanner = 10534;
inline constexpr unsigned kIdsStartTiltCalibration = 10535;
inline constexpr unsigned kIdsTiltCalibrationCompletedSuccessfully = 10536;
// Failed angle reads have several wordings: this one names the interface call,
// kIdsFailedToReadAngles puts it in plain words, and kIdsAngleReadError, kIdsGetAnglesError and
// kIdsTiltGetAnglesFailed are further forms with their own numbers. None of them has a place for a
// status code.
inline constexpr unsigned kIdsSCNGetAnglesFailed = 10537;
inline constexpr unsigned kIdsFailedToReadAngles = 10538;
inline constexpr unsigned kIdsSCNSetAnglesFailed = 10539;
inline constexpr unsigned kIdsFailedToSetAngles = 10540;
inline constexpr unsigned kIdsSetAnglesFailed = 10541;
// Differs from kIdsSetAnglesFailed only in the capital F. The two are separate numbers, so
// rewording one leaves the other as it was, and a translation has to supply both.
inline constexpr unsigned kIdsSetAnglesFailed2 = 10542;
inline constexpr unsigned kIdsFailedToGetCurrentZoomPosition = 10543;
inline constexpr unsigned kIdsFailedToSetZoomPosition = 10544;
inline constexpr unsigned kIdsFailedToGetCurrentReceiveAttenuator = 10545;
inline constexpr unsigned kIdsFailedToSetAttenuator = 10546;
inline constexpr unsigned kIdsFailedToAdjustAttenuator = 10547;
inline constexpr unsigned kIdsFailedToGetAverageDistance = 10548;
inline constexpr unsigned kIdsFailedToMeasureRanges = 10549;
inline constexpr unsigned kIdsFailedToSetHoldoffTime = 10550;
// The text names the key that ends the aiming step, so a change of that key has to be made here
// and in the replacement texts as well.
inline constexpr unsigned kIdsAimTargetWithPeepsightThenPress = 10551;
inline constexpr unsigned kIdsAngleReadError = 10552;
inline constexpr unsigned kIdsPeepsightOffsetHasBeenSetSuccessfully = 10553;
// The peep sight question; see kIdsAreYouSureYouWantTo for the other text whose name begins the
// same way.
inline constexpr unsigned kIdsAreYouSureYouWantTo2 = 10554;
inline constexpr unsigned kIdsSetPeepOffsetFailed = 10555;
inline constexpr unsigned kIdsFailedToGetStatusOfFiber = 10556;
inline constexpr unsigned kIdsFailedToSetStatusOfFiber = 10557;
inline constexpr unsigned kIdsFiberCalibrationError = 10558;
inline constexpr unsigned kIdsCannotReadDistanceOffset = 10559;
inline constexpr unsigned kIdsCannotSetDistanceOffset = 10560;
inline constexpr unsigned kIdsCannotReadLaserState = 10561;
inline constexpr unsigned kIdsCannotSetLaserState = 10562;
inline constexpr unsigned kIdsFailedToGetStatusOfTilt = 10563;
inline constexpr unsigned kIdsFailedToSetStatusOfTilt = 10564;
// The user tilt state has a text for a failed read only, whereas fiber calibration and tilt
// correction have one for reading and one for setting.
inline constexpr unsigned kIdsFailedToGetStatusOfUser = 10565;
inline constexpr unsigned kIdsFailedToMeasureDistance = 10566;
inline constexpr unsigned kIdsFiledToCreateNewPointCloud = 10567;
inline constexpr unsigned kIdsFailedToCreateNewPointCloud = 10568;
inline constexpr unsigned kIdsThereIsNoPointToBe = 10569;
inline constexpr unsigned kIdsFailedToStartScanning = 10570;
inline constexpr unsigned kIdsMemoryAllocationFailed = 10571;
inline constexpr unsigned kIdsFailedToGetData = 10572;
inline constexpr unsigned kIdsFailedToSaveCloudFile = 10573;
inline constexpr unsigned kIdsInvalidRegion = 10574;
inline constexpr unsigned kIdsThereIsNoImageToPhotographed = 10575;
// Tells the user what to do before trying again, so it suits a command that stops for want of
// approximate positions, not one that searched and found nothing; for that there are
// kIdsFailedToDetectCenterOfTarget and kIdsCouldNotDetectTarget.
inline constexpr unsigned kIdsPleaseAddApproximateTargetPositionsThen = 10576;
inline constexpr unsigned kIdsNoPointCloudIsSelected = 10577;
inline constexpr unsigned kIdsFailedToDetectCenterOfTarget = 10578;
inline constexpr unsigned kIdsSetHoldoffError = 10579;
inline constexpr unsigned kIdsFailedToGetKinematicParameters = 10580;
inline constexpr unsigned kIdsGetAnglesError = 10581;
inline constexpr unsigned kIdsGetImageError = 10582;
inline constexpr unsigned kIdsSetAnglesError = 10583;
inline constexpr unsigned kIdsDibError = 10584;
inline constexpr unsigned kIdsInvalidSearchSize = 10585;
inline constexpr unsigned kIdsInvalidInterval = 10586;
inline constexpr unsigned kIdsCouldNotDetectTarget = 10587;
inline constexpr unsigned kIdsThereIsNoValidScanData = 10588;
inline constexpr unsigned kIdsFailedToReadCameraParametersImage = 10589;
// Asks the user to retry the connection, so it belongs to connecting. kIdsStatusCalibrating
// describes the same condition as a status and asks only for patience.
inline constexpr unsigned kIdsScannerIsCalibrating = 10590;
// A failed call of the scanner's interface, "%s" its status code (StatusText).
inline constexpr unsigned kIdsSCNSetScannerTimeoutFailed = 10610;
// The numbers resume at 10610, and 10591 to 10609 have neither a constant nor a row. From 10610 to
// 10630 each text has one "%s" place, except kIdsFailedToUpgradeFirmware, which has two;
// StatusText therefore fits the others as they stand.
inline constexpr unsigned kIdsSCNSetAPITimeoutFailed = 10611;
// One text serves two calls, the shutter query and the step zoom, so the message alone does not
// show which of them gave the code.
inline constexpr unsigned kIdsSCNShutterQuerySetStepZoomFailed = 10612;
inline constexpr unsigned kIdsSCNSetRecvAttenFailed = 10613;
inline constexpr unsigned kIdsSCNSetHoldoffFailed = 10614;
inline constexpr unsigned kIdsSCNQueryCapabilityFailed = 10615;
inline constexpr unsigned kIdsDisconnectFailed = 10616;
inline constexpr unsigned kIdsCouldNotConnectToScannerCode = 10617;
inline constexpr unsigned kIdsSCNSetRecalStateFailed = 10618;
inline constexpr unsigned kIdsSCNShutterCtlFailed = 10619;
inline constexpr unsigned kIdsSCNSetLaserStateFailed = 10620;
// The "%s" here is labelled as an image size, not a status code.
// StatusText(kIdsSCNCameraReadyFailed, 0) yields "imgSize=0" at the end of the English text,
// followed by its line break.
inline constexpr unsigned kIdsSCNCameraReadyFailed = 10621;
// The text ends in a line break, as do those of kIdsSCNCameraReadyFailed and
// kIdsSCNScanGetLineFailed; the other texts of this group have none at the end.
inline constexpr unsigned kIdsSCNCameraGetDataFailed = 10622;
inline constexpr unsigned kIdsSCNScanGetLineFailed = 10623;
inline constexpr unsigned kIdsSCNSetAzimuthServoVelFailed = 10624;
// The second line of the text says that the azimuth velocity has been set. That holds only if the
// azimuth call came first and succeeded, so a caller that sets the elevation first or alone would
// give a false report.
inline constexpr unsigned kIdsSCNSetElevationServoVelFailed = 10625;
inline constexpr unsigned kIdsSCNGetFireFreqFailed = 10626;
inline constexpr unsigned kIdsSCNSetFireFreqFailed = 10627;
// Has two "%s" places, one in the brackets and one on the next line. StatusText supplies a single
// value, so a caller has to fill this text by another route that provides both.
inline constexpr unsigned kIdsFailedToUpgradeFirmware = 10628;
// The digit in the text is fixed wording, not a filled place: commands 1 and 3 each have their own
// number, and only the status is put in.
inline constexpr unsigned kIdsCommand1ReturnedStatus = 10629;
inline constexpr unsigned kIdsCommand3ReturnedStatus = 10630;
// The texts of the status codes (ScanErrorText).
inline constexpr unsigned kIdsStatusFunctionFailed = 10631;
// The texts from 10631 to 10649 are complete as they stand, with no "%s" place, so Text alone is
// enough for them.
inline constexpr unsigned kIdsStatusNotConnected = 10632;
inline constexpr unsigned kIdsStatusNetworkConnectionError = 10633;
inline constexpr unsigned kIdsStatusUsbConnectionError = 10634;
inline constexpr unsigned kIdsStatusInternalDataError = 10635;
inline constexpr unsigned kIdsStatusRangeError = 10636;
inline constexpr unsigned kIdsStatusScanningError = 10637;
inline constexpr unsigned kIdsStatusMemoryNotEnough = 10638;
inline constexpr unsigned kIdsStatusUnsupportedFunction = 10639;
inline constexpr unsigned kIdsStatusNotScanning = 10640;
inline constexpr unsigned kIdsStatusNotPaused = 10641;
inline constexpr unsigned kIdsStatusDistanceError = 10642;
inline constexpr unsigned kIdsStatusParameterError = 10643;
inline constexpr unsigned kIdsStatusStartupError = 10644;
inline constexpr unsigned kIdsStatusCalibrating = 10645;
inline constexpr unsigned kIdsStatusInternalCalibrationFailed = 10646;
inline constexpr unsigned kIdsStatusCommunicationError = 10647;
inline constexpr unsigned kIdsStatusRotaryLinkError = 10648;
// Differs from kIdsStatusFunctionFailed only by the full stop. The separate number allows the
// catch-all to be worded differently from the specific status.
inline constexpr unsigned kIdsStatusOther = 10649;
// The tilt calibration's progress, "%2.6lf" the angles (platform::FillNumbers), and its
// failed turns.
inline constexpr unsigned kIdsCalibratingTiltSensorAtAngles = 10650;
// Differs from kIdsSetAnglesFailed only by the full stop. Unlike the progress text before it, it
// has no place for the angles.
inline constexpr unsigned kIdsTiltSetAnglesFailed = 10651;
inline constexpr unsigned kIdsTiltGetAnglesFailed = 10652;
// Connecting to a scanner whose user tilt is on while its tilt correction is off.
inline constexpr unsigned kIdsTiltStatusError = 10653;

// The rows follow the order of the constants, which makes a missing one easy to spot. Being inline
// constexpr, the table is a single array shared by all files that include the header, and it is
// ready before any run-time initialization. Line breaks and places are part of the wording, and a
// replacement has to keep the places: "%s" takes a value already turned into text, while the two
// "%2.6lf" of kIdsCalibratingTiltSensorAtAngles take floating-point numbers, six decimals each in
// printf notation.
inline constexpr platform::StringEntry kTexts[] = {
    {kIdsWarningFailedToGetKinematicParameters,
     "Warning: Failed to get kinematic parameters. Default values are used."},
    {kIdsFailedToReadCameraParametersDefault,
     "Failed to read camera parameters.\nDefault parameters are used."},
    {kIdsSCNSetCamParamSCNCAMFORMATFailed, "SCN_SetCamParam(SCN_CAM_FORMAT) : Failed"},
    {kIdsSCNSetCamParamSCNCAMWIDTHFailed, "SCN_SetCamParam(SCN_CAM_WIDTH) : Failed"},
    {kIdsSCNSetCamParamSCNCAMHEIGHTFailed, "SCN_SetCamParam(SCN_CAM_HEIGHT) : Failed"},
    {kIdsSwitchToCamAnglesFailed, "SwitchToCamAngles : Failed"},
    {kIdsGetCamAnglesFailed, "GetCamAngles : Failed"},
    {kIdsUpdateCamParamFailed, "UpdateCamParam : Failed"},
    {kIdsCouldNotConnectToScannerSCN, "Could not connect to scanner. ( SCN_Open returned Null. )"},
    {kIdsInvalidTargetName, "Invalid target name"},
    {kIdsFailedToSetCameraParametersThe,
     "Failed to set camera parameters\n(the VSR-2500 parameters have been set, the VSR-2000 "
     "parameters have not)"},
    {kIdsFailedToSetCameraParameters, "Failed to set camera parameters"},
    {kIdsErrorFailedToReadCameraParameters, "Error: Failed to read camera parameters."},
    {kIdsErrorUnknownFileVersion, "Error: Unknown file version"},
    {kIdsErrorFailedToSetVSR2500Parameters, "Error: Failed to set VSR2500 parameters."},
    {kIdsVSR2500ParametersHaveBeenSetSuccessfully,
     "VSR2500 parameters have been set successfully."},
    {kIdsErrorFailedToSetVSR2000Parameters, "Error: Failed to set VSR2000 parameters."},
    {kIdsVSR2000ParametersHaveBeenSetSuccessfully,
     "VSR2000 parameters have been set successfully."},
    {kIdsWarningFailedToReadVSR2000, "Warning: Failed to read VSR-2000 parameters."},
    {kIdsWarningFailedToReadVSR2500, "Warning: Failed to read VSR-2500 parameters."},
    {kIdsSaveFiles, "Save files?"},
    {kIdsTheVSR2000ParametersHaveBeen,
     "The VSR-2000 parameters have been set; the VSR-2500 parameters have not."},
    {kIdsCameraCalibrationParametersHaveBeenSet,
     "Camera calibration parameters have been set successfully."},
    {kIdsErrorFailedToReadKinematicParameters, "Error: Failed to read kinematic parameters."},
    {kIdsFailedToSetVSR2000Parameters, "Failed to set VSR-2000 parameters"},
    {kIdsFailedToSetVSR2500Parameters, "Failed to set VSR-2500 parameters"},
    {kIdsCameraOrientationParametersHaveBeenSet,
     "Camera orientation parameters have been set successfully."},
    {kIdsUnknownFileType, "Unknown file type"},
    {kIdsFailedToReadKinparFile, "Failed to read kinpar file"},
    {kIdsAreYouSureYouWantTo, "Are you sure you want to initialize camera parameters?"},
    {kIdsCameraParametersHaveBeenInitialized, "Camera parameters have been initialized."},
    {kIdsNowUpgrading, "Now upgrading..."},
    {kIdsFirmwareHasBeenUpgradedSuccessfully, "Firmware has been upgraded successfully."},
    {kIdsDoYouContinueUpgradingFirmware, "Do you continue upgrading firmware?"},
    {kIdsPleaseRebootScanner, "Please reboot scanner."},
    {kIdsStartTiltCalibration, "Start Tilt Calibration?"},
    {kIdsTiltCalibrationCompletedSuccessfully, "Tilt calibration completed successfully."},
    {kIdsSCNGetAnglesFailed, "SCN_GetAngles Failed"},
    {kIdsFailedToReadAngles, "Failed to read angles"},
    {kIdsSCNSetAnglesFailed, "SCN_SetAngles Failed"},
    {kIdsFailedToSetAngles, "Failed to set angles."},
    {kIdsSetAnglesFailed, "SetAngles failed"},
    {kIdsSetAnglesFailed2, "SetAngles Failed"},
    {kIdsFailedToGetCurrentZoomPosition, "Failed to get current zoom position."},
    {kIdsFailedToSetZoomPosition, "Failed to set zoom position."},
    {kIdsFailedToGetCurrentReceiveAttenuator, "Failed to get current receive attenuator position."},
    {kIdsFailedToSetAttenuator, "Failed to set attenuator."},
    {kIdsFailedToAdjustAttenuator, "Failed to adjust attenuator"},
    {kIdsFailedToGetAverageDistance, "Failed to get average distance"},
    {kIdsFailedToMeasureRanges, "Failed to measure ranges"},
    {kIdsFailedToSetHoldoffTime, "Failed to set holdoff time."},
    {kIdsAimTargetWithPeepsightThenPress, "Aim target with peepsight, then press ENT key."},
    {kIdsAngleReadError, "Angle read error."},
    {kIdsPeepsightOffsetHasBeenSetSuccessfully, "Peepsight offset has been set successfully."},
    {kIdsAreYouSureYouWantTo2, "Are you sure you want to reset peep sight offset?"},
    {kIdsSetPeepOffsetFailed, "SetPeepOffset Failed"},
    {kIdsFailedToGetStatusOfFiber, "Failed to get status of fiber calibration."},
    {kIdsFailedToSetStatusOfFiber, "Failed to set status of fiber calibration."},
    {kIdsFiberCalibrationError, "Fiber Calibration Error"},
    {kIdsCannotReadDistanceOffset, "Cannot read distance offset."},
    {kIdsCannotSetDistanceOffset, "Cannot set distance offset."},
    {kIdsCannotReadLaserState, "Cannot read laser state."},
    {kIdsCannotSetLaserState, "Cannot set laser state."},
    {kIdsFailedToGetStatusOfTilt, "Failed to get status of tilt correction."},
    {kIdsFailedToSetStatusOfTilt, "Failed to set status of tilt correction."},
    {kIdsFailedToGetStatusOfUser, "Failed to get status of user tilt state."},
    {kIdsFailedToMeasureDistance, "Failed to measure distance"},
    {kIdsFiledToCreateNewPointCloud, "Filed to create new point cloud"},
    {kIdsFailedToCreateNewPointCloud, "Failed to create new point cloud"},
    {kIdsThereIsNoPointToBe, "There is no point to be measured."},
    {kIdsFailedToStartScanning, "Failed to start scanning."},
    {kIdsMemoryAllocationFailed, "Memory Allocation Failed."},
    {kIdsFailedToGetData, "Failed to get data."},
    {kIdsFailedToSaveCloudFile, "Failed to save cloud file."},
    {kIdsInvalidRegion, "invalid region"},
    {kIdsThereIsNoImageToPhotographed, "There is no image to photographed."},
    {kIdsPleaseAddApproximateTargetPositionsThen,
     "Please add approximate target positions, then retry this command."},
    {kIdsNoPointCloudIsSelected, "No point cloud is selected."},
    {kIdsFailedToDetectCenterOfTarget, "Failed to detect center of target."},
    {kIdsSetHoldoffError, "SetHoldoff Error"},
    {kIdsFailedToGetKinematicParameters, "Failed to get kinematic parameters."},
    {kIdsGetAnglesError, "GetAngles error"},
    {kIdsGetImageError, "GetImage error"},
    {kIdsSetAnglesError, "SetAngles error"},
    {kIdsDibError, "Dib error"},
    {kIdsInvalidSearchSize, "Invalid search size"},
    {kIdsInvalidInterval, "Invalid interval"},
    {kIdsCouldNotDetectTarget, "Could not detect target"},
    {kIdsThereIsNoValidScanData, "There is no valid scan data."},
    {kIdsFailedToReadCameraParametersImage,
     "Failed to read camera parameters.\nImage files cannot be loaded."},
    {kIdsScannerIsCalibrating,
     "Scannser is performing calibration. Please wait for a moment, then retry connection."},
    {kIdsSCNSetScannerTimeoutFailed, "SCN_SetScannerTimeout : Failed(%s)."},
    {kIdsSCNSetAPITimeoutFailed, "SCN_SetAPITimeout : Failed(%s)."},
    {kIdsSCNShutterQuerySetStepZoomFailed, "SCN_ShutterQuery/SCN_SetStepZoom : Failed(%s)."},
    {kIdsSCNSetRecvAttenFailed, "SCN_SetRecvAtten : Failed(%s)."},
    {kIdsSCNSetHoldoffFailed, "SCN_SetHoldoff : Failed(%s)."},
    {kIdsSCNQueryCapabilityFailed, "SCN_QueryCapability : Failed(%s)."},
    {kIdsDisconnectFailed, "Disconnect failed (%s)"},
    {kIdsCouldNotConnectToScannerCode, "Could not connect to scanner (%s)"},
    {kIdsSCNSetRecalStateFailed, "SCN_SetRecalState : Failed (%s)"},
    {kIdsSCNShutterCtlFailed, "SCN_ShutterCtl failed (%s)"},
    {kIdsSCNSetLaserStateFailed, "SCN_SetLaserState failed (%s)"},
    {kIdsSCNCameraReadyFailed, "SCN_CameraReady failed : imgSize=%s\n"},
    {kIdsSCNCameraGetDataFailed, "SCN_CameraGetData failed (%s)\n"},
    {kIdsSCNScanGetLineFailed, "SCN_ScanGetLine Failed.(%s)\n"},
    {kIdsSCNSetAzimuthServoVelFailed, "SCN_SetAzimuthServoVel failed (%s)"},
    {kIdsSCNSetElevationServoVelFailed,
     "SCN_SetElevationServoVel failed (%s)\nThe azimuth velocity has been set."},
    {kIdsSCNGetFireFreqFailed, "SCN_GetFireFreq failed (%s)"},
    {kIdsSCNSetFireFreqFailed, "SCN_SetFireFreq failed (%s)"},
    {kIdsFailedToUpgradeFirmware, "Failed to upgrage firmware(%s):\n%s"},
    {kIdsCommand1ReturnedStatus, "Error: Command 1 returned status (%s)"},
    {kIdsCommand3ReturnedStatus, "Error: Command 3 returned status (%s)"},
    {kIdsStatusFunctionFailed, "Function failed"},
    {kIdsStatusNotConnected, "Scanner is not connected."},
    {kIdsStatusNetworkConnectionError, "Network connection error"},
    {kIdsStatusUsbConnectionError, "USB connection error"},
    {kIdsStatusInternalDataError, "Internal data error"},
    {kIdsStatusRangeError, "Range error"},
    {kIdsStatusScanningError, "Scanning error"},
    {kIdsStatusMemoryNotEnough, "Memory not enough"},
    {kIdsStatusUnsupportedFunction, "Unsupported function"},
    {kIdsStatusNotScanning, "Not scanning"},
    {kIdsStatusNotPaused, "Not paused"},
    {kIdsStatusDistanceError, "Distance error"},
    {kIdsStatusParameterError, "Parameter error"},
    {kIdsStatusStartupError, "Startup error"},
    {kIdsStatusCalibrating, "Scanner is performing calibration. Please wait..."},
    {kIdsStatusInternalCalibrationFailed, "Internal calibration failed"},
    {kIdsStatusCommunicationError, "Communication error"},
    {kIdsStatusRotaryLinkError, "Rotary link error"},
    {kIdsStatusOther, "Function failed."},
    {kIdsCalibratingTiltSensorAtAngles, "Calibrating tilt sensor at angles : %2.6lf, %2.6lf"},
    {kIdsTiltSetAnglesFailed, "SetAngles failed."},
    {kIdsTiltGetAnglesFailed, "GetAngles failed."},
    {kIdsTiltStatusError, "Tilt status error\n\nUser Tilt = ON\nTilt Corr = OFF"},
};

// The text of the number through the program's tables.
inline std::string Text(unsigned id) {
    // Places such as "%s" come back unfilled, so a text that has them must be filled before it is
    // shown.
    return platform::LoadString(id, kTexts);
}

// The text of the number with its "%s" place filled by a status code (or another number the
// scanner answered), as a failed call shows it.
inline std::string StatusText(unsigned id, long status) {
    // The number is turned into decimal text first, which is why the messages hold "%s" and not a
    // numeric place. With the English forms, StatusText(kIdsDisconnectFailed, -3) takes
    // "Disconnect failed (%s)" from Text, turns -3 into "-3" and gives "Disconnect failed (-3)".
    // The id has to be one whose text has a single "%s" place. Only the number is shown; its
    // meaning in words comes from the separate status texts.
    return platform::FillMessage(Text(id), std::to_string(status));
}

}  // namespace scanner_text
