// The laser scanner's service commands without windows: reading and setting the head
// angles, distances and raw ranges, attenuator, zoom, shutter motors, peepsight, tilt
// correction, periodic calibration, laser, servo velocities, distance offset, hold-off time,
// firing frequency, camera registers and the firmware versions. Each command works on one
// connected `CScanComm`, asks the user through `ScanServiceUi` (whose dialogs only hold
// values) and reports its result in a message box (platform prompts).
//
// Its messages come from the scanner control's string table (`scanner_texts.h`), like those
// of `CScanComm`; the texts that show read values are fixed English formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CScanComm;

namespace scan_service {

// Command ids of the scanner menu.
inline constexpr unsigned kIdSetAngle = 33677, kIdGetAngle = 33678, kIdVersionInformation = 33680,
                          kIdGetRanges = 33681, kIdSetZoom = 33684, kIdSetAttenuator = 33722,
                          kIdSetCameraRegister = 33900, kIdSetAngleWithPeepsight = 33910,
                          kIdGetDistance = 33921, kIdAdjustAttenuator = 33931,
                          kIdMonitorIntensity = 33934, kIdSetAngleNonBlocking = 33935,
                          kIdPeriodicCalibration = 33952, kIdPeepsightAdjust = 33961,
                          kIdSetHoldoffTime = 33963, kIdPeepsightReset = 33965,
                          kIdTiltCorrection = 33967, kIdGetShutterPosition = 33969,
                          kIdFiberCalibration = 33987, kIdSetServoVelocity = 33988,
                          kIdSetDistanceOffset = 33989, kIdLaserOnOff = 33990,
                          kIdSetMirrorAngle = 33992, kIdGetMirrorAngle = 33993,
                          kIdGetUserTilt = 33994, kIdSetFireFrequency = 33997,
                          kIdIntensityRangeCheck = 34000, kIdAttenuatorIntensityCheck = 34001;

// Every command this file handles, in menu order.
extern const unsigned kServiceCommands[28];
bool IsServiceCommand(unsigned id);

// Ranges the setting dialogs check.
inline constexpr uint32_t kFireFrequencyMin = 2000, kFireFrequencyMax = 35000;
inline constexpr uint32_t kServoVelocityMin = 50000, kServoVelocityMax = 50000000;
bool FireFrequencyInRange(uint32_t hertz);
bool ServoVelocityInRange(uint32_t velocity);

// The distance offset in metres as the scanner's word in units of 0.1 mm: rounded half
// away from zero, kept inside the word's range.
int32_t DistanceOffsetWord(double metres);
double DistanceOffsetMetres(int32_t word);
// Degrees rounded to 4 decimals, as the angle dialogs show them.
double RoundAngle4(double degrees);

// The values of the measuring dialogs.
struct RangeMeasurement {
    int count = 3000;
    int saveToFile = 0;
    int medianFilter = 0;
};
struct AttenuatorAdjustment {
    int measurements = 50;
    int initialAttenuator = 0;
    int minimumIntensity = 0;
    int maximumIntensity = 1700;
};

// What the commands need of the windows. Each Edit call shows one dialog preset with the
// values it is given and returns false on Cancel (the values then stay as they were).
class ScanServiceUi {
public:
    virtual ~ScanServiceUi() = default;
    virtual bool EditAngles(double& h, double& v) = 0;
    virtual bool EditZoom(int32_t& zoom) = 0;
    virtual bool EditAttenuator(int32_t& attenuator) = 0;
    virtual bool EditRangeMeasurement(RangeMeasurement& values) = 0;
    // A CSV file to save to, starting in `folder`; false when the user cancels.
    virtual bool AskCsvFile(const std::string& folder, std::string& path) = 0;
    virtual bool EditAttenuatorAdjustment(AttenuatorAdjustment& values) = 0;
    virtual bool EditHoldoff(int& nanoseconds) = 0;
    virtual bool EditCameraRegisters(std::vector<std::string>& registers) = 0;
    virtual bool EditRecalibration(int& index) = 0;  // 0 Enable, 1 Disable
    virtual bool EditServoVelocity(uint32_t& azimuth, uint32_t& elevation) = 0;
    virtual bool EditDistanceOffset(double& metres) = 0;
    virtual bool EditLaserState(int& index) = 0;  // 0 Off, 1 On
    virtual bool EditFireFrequency(uint32_t& hertz) = 0;
    virtual bool EditTiltCorrection(int& index) = 0;  // 0 Enable, 1 Disable
    // The modal dialogs that run measurements themselves.
    virtual void RunIntensityMonitor(CScanComm& scanner) = 0;
    virtual void RunIntensityRangeCheck(CScanComm& scanner, const std::string& folder) = 0;
    virtual void RunAttenuatorIntensityCheck(CScanComm& scanner, const std::string& folder) = 0;

    // The surroundings: the model's scanner camera view, the control sheet's status timer,
    // the wait cursor and the model folder.
    virtual bool HasCameraView() { return false; }
    virtual void StopCameraStream() {}
    virtual void StartCameraStream() {}
    virtual void StopStatusTimer() {}
    virtual void StartStatusTimer() {}
    virtual void BeginWait() {}
    virtual void EndWait() {}
    virtual std::string ModelFolder() { return {}; }
};

// Runs service command `id` on `scanner`; false for a command this file does not handle.
// Like every scanner command it returns silently while the scanner is not connected.
bool RunServiceCommand(unsigned id, CScanComm& scanner, ScanServiceUi& ui);

// The texts of the commands that read many values, for their tests and the commands.
// Version Information: always a text ("Unknown" for what could not be read).
std::string VersionInformationText(CScanComm& scanner);
// Get Shutter Position: false, and no text, when any of the fifteen queries fails.
bool ShutterPositionText(CScanComm& scanner, std::string& text);

}  // namespace scan_service
