// The scanner's maintenance without windows: the camera orientation file (".ori", nine
// lines: "VSR_CAM_ORIENT_FILE_VER1", then front and back position and matrix rows) written
// and read, its upload into both camera calibration records, the calibration records shown
// and saved as camera files, the firmware upgrade passes and the tilt calibration sequence. What
// they ask of the user goes through `ScanMaintenanceUi`; their results are message boxes (platform
// prompts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "instrument/scanner/cam_calib.h"

class CImage;
class CScanComm;

namespace scan_maintenance {

inline constexpr const char* kOriVersion = "VSR_CAM_ORIENT_FILE_VER1";

// The file's text of the record's front and back mountings.
std::string FormatOriText(const CamCalib272& record);
// Writes it beside the target and renames; false (nothing replaced) when it cannot.
bool WriteOriFile(const std::string& path, const CamCalib272& record);

enum class OriParse { Ok, UnknownVersion, Incomplete };
// Reads the nine lines into the record's mountings (its camera fields stay). Anything but
// nine readable lines leaves `record` untouched.
OriParse ParseOriText(std::string_view text, CamCalib272& record);

// Uploads an orientation file: the scanner's 272-byte record with the file's mountings,
// then the 128-byte record from its front mounting. 1 when the file was read whole and both
// records were sent, else 0; a short or foreign file sends nothing.
int UploadCameraOrientation(CScanComm& scanner, const std::string& path);

// Get Camera Param: both calibration records as the scanner holds them, shown, and on the
// user's Yes saved into `folder` as "VSR2000.cmr" with "VSR2000.ext" (the 128-byte record)
// and "VSR2500.cmr" with "VSR2500.ori" (the 272-byte record). A record that cannot be read
// is warned about and neither shown nor saved.
void RunGetCameraParam(CScanComm& scanner, const std::string& folder);

// The ".kin" file beside a mosaic: the scanner's 104-byte kinematic record, nothing else.
// A file shorter than the record is refused (its rest would be undefined); what follows the
// record is not read. `record` changes only when the result is Ok.
enum class KinFile { Ok, Unopened, Empty, Short };
KinFile ReadKinBytes(std::string_view bytes, ScanKinematics& record);
KinFile ReadKinFile(const std::string& path, ScanKinematics& record);
// Writes the record beside the target and renames; false when it cannot.
bool WriteKinFile(const std::string& path, const ScanKinematics& record);

// The camera records the scanner holds, front and back (its 272-byte record, else its
// 128-byte record turned into one), or the default camera model in both when it gives
// neither.
void LoadCameraRecords(CScanComm& scanner, CImage records[2]);
// Set Camera Calibration: the camera of a camera file (.cmr) in both mountings of the records
// the scanner holds (the default camera model when it holds none). 1 when both records were
// written.
int RunSetCameraCalibration(CScanComm& scanner, const std::string& cameraPath);
// Set Camera Orientation: an ".ori" file uploaded as it stands, an ".ext" file (the camera
// pose before the mirror) through SetCameraOrientationFromExt; the extension's case does not
// matter, anything else is an unknown file type.
void RunSetCameraOrientation(CScanComm& scanner, const std::string& path);
// Both mountings from one exterior orientation: the 128-byte record as the file holds it,
// the 272-byte record with the pose mirrored at the camera's nominal head angle. Returns 0.
int SetCameraOrientationFromExt(CScanComm& scanner, const std::string& extPath);
// Camera Orientation - Set Param: the front and back poses of the oriented mosaics (their
// .ext files), each mirrored with the kinematic record of its .kin file beside it. 1 when
// both records were written.
int SetOrientationFromMosaics(CScanComm& scanner, const std::string& frontExt,
                              const std::string& backExt);
// Initialize Camera Param: the default camera model in both mountings, after the user's Yes.
// 1 when it was written.
int RunInitializeCameraParam(CScanComm& scanner);

class ScanMaintenanceUi {
public:
    virtual ~ScanMaintenanceUi() = default;
    // The firmware file and its kind (the filter index 0..5); false when cancelled.
    virtual bool ChooseFirmwareFile(std::string& path, int& kind) = 0;
    // The modeless message box.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void HideStatus() = 0;
    virtual void StopStatusTimer() {}
    virtual void StartStatusTimer() {}
    // Ends the connection to the scanner (after a successful upgrade).
    virtual void Disconnect() = 0;
    // Waits while the head settles, pumping messages (tests pass the time at once).
    virtual void Wait(int milliseconds) = 0;
    virtual void BeginWait() {}
    virtual void EndWait() {}
};

// The firmware upgrade: a file is sent only after the user chose it, and only to the
// scanner `scanner` is connected to. Returns the number of successful upgrades.
int RunFirmwareUpgrade(CScanComm& scanner, ScanMaintenanceUi& ui);
// The tilt calibration at head angles (0, 0) and (180, 0); the result's text is shown.
// True when every step passed.
bool RunTiltCalibration(CScanComm& scanner, ScanMaintenanceUi& ui);

}  // namespace scan_maintenance
