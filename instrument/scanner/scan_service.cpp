// The laser scanner's service commands.
#include "instrument/scanner/scan_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"

namespace scan_service {

// Runs the operator's service commands on the laser scanner. RunServiceCommand accepts an
// identifier found in this table and hands it to one handler, which typically reads the present
// value, lets the ScanServiceUi dialog edit it, writes it back and shows a message on failure.
// Handlers share the scanner object, whose m_nStatus keeps the status of many of the direct SCN
// calls. Range and attenuator measurements run inside a LaserAngleBracket, which turns the head to
// the laser angles and back. A new command needs both an entry here and a case in the switch.
const unsigned kServiceCommands[28] = {kIdGetAngle,
                                       kIdSetAngle,
                                       kIdSetAngleNonBlocking,
                                       kIdGetMirrorAngle,
                                       kIdSetMirrorAngle,
                                       kIdSetAngleWithPeepsight,
                                       kIdSetZoom,
                                       kIdGetDistance,
                                       kIdGetRanges,
                                       kIdSetAttenuator,
                                       kIdAdjustAttenuator,
                                       kIdMonitorIntensity,
                                       kIdSetHoldoffTime,
                                       kIdIntensityRangeCheck,
                                       kIdAttenuatorIntensityCheck,
                                       kIdPeepsightAdjust,
                                       kIdPeepsightReset,
                                       kIdSetCameraRegister,
                                       kIdPeriodicCalibration,
                                       kIdFiberCalibration,
                                       kIdGetShutterPosition,
                                       kIdSetServoVelocity,
                                       kIdSetDistanceOffset,
                                       kIdLaserOnOff,
                                       kIdSetFireFrequency,
                                       kIdTiltCorrection,
                                       kIdGetUserTilt,
                                       kIdVersionInformation};

bool IsServiceCommand(unsigned id) {
    return std::find(std::begin(kServiceCommands), std::end(kServiceCommands), id) !=
           std::end(kServiceCommands);
}

bool FireFrequencyInRange(uint32_t hertz) {
    return hertz >= kFireFrequencyMin && hertz <= kFireFrequencyMax;
}

bool ServoVelocityInRange(uint32_t velocity) {
    return velocity >= kServoVelocityMin && velocity <= kServoVelocityMax;
}

// Converts metres to the scanner's word in tenths of a millimetre, rounding halves away from zero:
// 1.23456 m is 12345.6 units and becomes 12346. Values beyond 32 bits stop at the nearest limit,
// because casting them would be undefined.
int32_t DistanceOffsetWord(double metres) {
    const double units = metres * 10000.0;
    const double r = units >= 0 ? std::floor(units + 0.5) : std::ceil(units - 0.5);
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // here and does not reach the cast.
    if (!(r > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Inverse of DistanceOffsetWord: 12346 gives 1.2346.
double DistanceOffsetMetres(int32_t word) {
    return word / 10000.0;
}

// Rounds to four decimals, halves away from zero, so both signs behave alike: 12.34567 gives
// 12.3457 and -12.34567 gives -12.3457.
double RoundAngle4(double degrees) {
    const double r = degrees * 10000.0;
    return (r >= 0 ? std::floor(r + 0.5) : std::ceil(r - 0.5)) / 10000.0;
}

namespace {

void ServiceShow(const std::string& text) {
    platform::ShowMessage(text);
}

void ServiceInfo(const std::string& text) {
    platform::ShowMessage(text, {}, platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// While the model shows the scanner camera, the head looks through the camera: a laser
// measurement turns it to the laser angles first and back afterwards, whatever the
// measurement gave.
class LaserAngleBracket {
public:
    // The camera state is asked once and kept in entered_, so the destructor undoes exactly what
    // was done here even if the view changes during the measurement. The stream stops before the
    // head turns.
    LaserAngleBracket(CScanComm& scanner, ScanServiceUi& ui)
        : scanner_(scanner), ui_(ui), entered_(ui.HasCameraView()) {
        if (!entered_)
            return;
        ui_.StopCameraStream();
        scanner_.SwitchToLaserAngles();
    }
    // Reverses the constructor's order: the head is sent back to the camera angles before the
    // stream starts again.
    ~LaserAngleBracket() {
        if (!entered_)
            return;
        scanner_.SwitchToCamAngles();
        ui_.StartCameraStream();
    }
    // A copy would turn the head back and start the stream a second time.
    LaserAngleBracket(const LaserAngleBracket&) = delete;
    LaserAngleBracket& operator=(const LaserAngleBracket&) = delete;

private:
    CScanComm& scanner_;
    ScanServiceUi& ui_;
    bool entered_;
};

// Keeps the wait cursor on for a scope. End can switch it off early, for instance before a message
// box, and the destructor then does nothing more.
class WaitCursor {
public:
    explicit WaitCursor(ScanServiceUi& ui) : ui_(ui) { ui_.BeginWait(); }
    ~WaitCursor() { End(); }
    void End() {
        // on_ makes EndWait run once for the BeginWait in the constructor, however often End is
        // called.
        if (on_)
            ui_.EndWait();
        on_ = false;
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    ScanServiceUi& ui_;
    bool on_ = true;
};

void ShowAngles(double h, double v) {
    ServiceShow(platform::Format("HA : %.6lf [deg]\nVA : %.6lf [deg]", h, v));
}

// The mirror variant shows the head angles as they are; the other shows the wrapped ones.
void GetAngleCommand(CScanComm& s, bool mirror) {
    double h = 0, v = 0;
    const int ok = mirror ? s.GetAngles(h, v) : s.GetAnglesWrapped(h, v);
    if (!ok) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToReadAngles));
        return;
    }
    ShowAngles(h, v);
}

// Set Angle (wrapped, blocking), Set Angle Non Blocking (wrapped, folded turn) and Set
// Mirror Angle (head angles).
void SetAngleCommand(CScanComm& s, ScanServiceUi& ui, unsigned id) {
    double h = 0, v = 0;
    const bool mirror = id == kIdSetMirrorAngle;
    const bool nonBlocking = id == kIdSetAngleNonBlocking;
    // The angles are read in the same form in which they are set below, so accepting the dialog
    // unchanged asks for the present direction, apart from the rounding.
    const int read = mirror ? s.GetAngles(h, v) : s.GetAnglesWrapped(h, v);
    if (!read) {
        ServiceShow(nonBlocking ? scanner_text::Text(scanner_text::kIdsSCNGetAnglesFailed)
                                : scanner_text::Text(scanner_text::kIdsFailedToReadAngles));
        return;
    }
    // Rounded before the dialog opens, so the operator edits values with four decimals.
    h = RoundAngle4(h);
    v = RoundAngle4(v);
    if (!ui.EditAngles(h, v))
        return;
    int turned = 0;
    if (mirror)
        turned = s.SetAngles(h, v);
    else if (nonBlocking)
        turned = s.SetAnglesFolded(h, v);
    else
        turned = s.SetAnglesWrapped(h, v);
    if (!turned)
        ServiceShow(nonBlocking ? scanner_text::Text(scanner_text::kIdsSCNSetAnglesFailed)
                                : scanner_text::Text(scanner_text::kIdsFailedToSetAngles));
}

// Turns the head to the direction aimed at through the peepsight. The head first goes to elevation
// 45, then the angle sensor is read and corrected by the offsets that PeepsightAdjust stored.
void SetAngleWithPeepsight(CScanComm& s) {
    double h = 0, v = 0;
    if (!s.GetAngles(h, v) || !s.SetAngles(h, 45.0)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsSetAnglesFailed));
        return;
    }
    double offsetH = 0, offsetV = 0;
    // Without readable offsets the sensor values are used uncorrected; both are cleared so that no
    // half-read pair is applied.
    if (!s.GetAnglePair(offsetH, offsetV))
        offsetH = offsetV = 0;
    double sightH = 0, sightV = 0;
    if (!s.ReadAngleSensor(sightH, sightV))
        return;
    // Taking off 45 undoes the 45 that PeepsightAdjust added. If it stored an elevation offset of
    // 0.2 and the sensor reads 54.8, the target is 54.8 + 0.2 - 45 = 10 degrees.
    const double th = sightH + offsetH, tv = sightV + offsetV - 45.0;
    const platform::PromptAnswer answer = platform::ShowMessage(
        platform::Format("HA:%.4lf [deg] ( HA OFFSET : %.4lf [deg] )\nVA:%.4lf [deg] ( VA OFFSET : "
                         "%.4lf [deg] )",
                         th, offsetH, tv, offsetV),
        {}, platform::PromptButtons::OkCancel, platform::PromptIcon::Information);
    if (answer != platform::PromptAnswer::Ok)
        return;
    if (!s.SetAnglesWrapped(th, tv))
        ServiceShow(scanner_text::Text(scanner_text::kIdsSetAnglesFailed2));
}

void SetZoomCommand(CScanComm& s, ScanServiceUi& ui) {
    int32_t zoom = 0;
    // Item 0 of motor 48 is the present zoom position. If it cannot be read, the dialog still
    // opens, starting from 0.
    if ((s.m_nStatus = SCN_ShutterQuery(s.m_hScanner, 48, 0, &zoom)) != 0) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToGetCurrentZoomPosition));
        zoom = 0;
    }
    if (!ui.EditZoom(zoom))
        return;
    if (!s.SetStepZoom(zoom))
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToSetZoomPosition));
}

void SetAttenuatorCommand(CScanComm& s, ScanServiceUi& ui) {
    int32_t attenuator = 0;
    // Motor 51 is the receiver attenuator. As with the zoom, a failed read is reported and the
    // dialog starts from 0.
    if ((s.m_nStatus = SCN_ShutterQuery(s.m_hScanner, 51, 0, &attenuator)) != 0) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToGetCurrentReceiveAttenuator));
        attenuator = 0;
    }
    if (!ui.EditAttenuator(attenuator))
        return;
    if (!s.SetRecvAtten(attenuator))
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToSetAttenuator));
}

// Finds a suitable attenuator value first, then averages a long series of ranges with it.
// Measurement and attenuator reset both happen inside the bracket, so the head turns back to the
// camera last.
void GetDistanceCommand(CScanComm& s, ScanServiceUi& ui) {
    WaitCursor wait(ui);
    {
        LaserAngleBracket bracket(s, ui);
        int32_t attenuator = 0, intensity = 0;
        // Measures 50 samples per step. A mean over positive returns is never below the lower
        // limit of 0, so the search only climbs in tens, 0, 10, 20 and so on, until the intensity
        // is 1700 or less or the value reaches 300.
        bool adjusted = s.RunAttenuatorRangeTest(50, 0, 0, 300, 0, 1700, attenuator, intensity,
                                                 std::string()) != 0;
        // The first search fails if a setting or a reading fails or no return is seen; the second
        // try starts at 60 and stays at or above it.
        if (!adjusted)
            adjusted = s.RunAttenuatorRangeTest(50, 60, 60, 300, 0, 1700, attenuator, intensity,
                                                std::string()) != 0;
        if (!adjusted) {
            ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToAdjustAttenuator));
        } else {
            // The median filter is on and gives up the last three words, so at most 2997 of the
            // 3000 measurements can be valid.
            constexpr int32_t kRanges = 3000;
            double distance = 0, stdDev = 0, maxDev = 0;
            int32_t valid = 0;
            if (s.GetRangeStats(kRanges, distance, stdDev, maxDev, valid, 1)) {
                // Ended before the message box, which would otherwise wait for the operator under
                // a wait cursor. The attenuator and intensity shown come from the search, not from
                // the 3000 ranges.
                wait.End();
                ServiceInfo(platform::Format(
                    "[Distance Measurement]\n\nDistance:\t\t%.4lf [m]\nError(STD):\t%.4lf "
                    "[m]\nError(MAX):\t%.4lf [m]\nMeasurements:\t%d/%d\nAttenuator:\t%d\n"
                    "Intensity:\t%d\n",
                    distance, stdDev, maxDev, valid, kRanges, attenuator, intensity));
            } else {
                ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToGetAverageDistance));
            }
        }
        // The attenuator goes back to its automatic setting whatever the measurement gave.
        WaitCursor again(ui);
        // This second cursor ends with the block before the bracket does, as locals are destroyed
        // in reverse order.
        s.ResetRecvAtten();
    }
}

// Takes raw samples with their intensities and shows the statistics, with ranges in picoseconds
// rather than metres. The dialogs come before the bracket, so cancelling one does not move the
// head.
void GetRangesCommand(CScanComm& s, ScanServiceUi& ui) {
    RangeMeasurement values;
    if (!ui.EditRangeMeasurement(values))
        return;
    std::string path;
    // path stays empty when no file is wanted, and MeasureRawSamples then writes no log.
    if (values.saveToFile && !ui.AskCsvFile(ui.ModelFolder(), path))
        return;
    CScanComm::RangeStats stats;
    int ok = 0;
    {
        LaserAngleBracket bracket(s, ui);
        // The inner block ends the bracket before a message appears, so the camera is back while
        // the operator reads it. A log that cannot be written also counts as a failed measurement.
        ok = s.MeasureRawSamples(values.count, stats, values.medianFilter, path);
    }
    if (!ok) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToMeasureRanges));
        return;
    }
    ServiceInfo(platform::Format(
        "[Range Measurement]\n\nStart Intensity:\t%d\nReturn Intensity:\t%d\nRange:\t\t%d "
        "[psec]\nSTD Error:\t%.4lf [psec]\nMax Error:\t%.4lf [psec]\nMeasurements:\t%d/%d",
        stats.meanStart, stats.meanReturn, static_cast<int>(stats.meanRange), stats.stdDev,
        stats.maxDev, stats.validRanges, values.count));
}

// Runs the attenuator search with the operator's own start value and intensity window, and leaves
// the attenuator where the search stopped; unlike GetDistanceCommand it does not reset it.
void AdjustAttenuatorCommand(CScanComm& s, ScanServiceUi& ui) {
    AttenuatorAdjustment values;
    if (!ui.EditAttenuatorAdjustment(values))
        return;
    int32_t current = 0, intensity = 0;
    int ok = 0;
    {
        LaserAngleBracket bracket(s, ui);
        int32_t lowest = 0, highest = 300;
        // Items 1 and 2 are the lower and upper limits of the motor. A failed query restores the
        // default, 0 or 300, whatever the call may have left in the variable.
        if (SCN_ShutterQuery(s.m_hScanner, 51, 1, &lowest) != 0)
            lowest = 0;
        if (SCN_ShutterQuery(s.m_hScanner, 51, 2, &highest) != 0)
            highest = 300;
        ok = s.RunAttenuatorRangeTest(values.measurements, values.initialAttenuator, lowest,
                                      highest, values.minimumIntensity, values.maximumIntensity,
                                      current, intensity, std::string());
    }
    // Success includes a search that ran into a limit, so the intensity shown can lie outside the
    // requested window.
    if (ok)
        ServiceShow(
            platform::Format("Current Attenuator : %d\nReturn Intensity : %d", current, intensity));
    else
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToAdjustAttenuator));
}

// The status timer is off while the monitor runs. It starts again before the bracket turns the
// head back, because the bracket ends only with the function.
void MonitorIntensityCommand(CScanComm& s, ScanServiceUi& ui) {
    LaserAngleBracket bracket(s, ui);
    ui.StopStatusTimer();
    ui.RunIntensityMonitor(s);
    ui.StartStatusTimer();
}

void SetHoldoffCommand(CScanComm& s, ScanServiceUi& ui) {
    // The present holdoff is not read from the scanner, so the dialog starts from 0.
    int holdoff = 0;
    if (!ui.EditHoldoff(holdoff))
        return;
    if (!s.SetHoldoff(holdoff))
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToSetHoldoffTime));
}

// Finds the offsets between the angle sensor and the head. The head is set to a known direction,
// the operator aims the peepsight at the same target, and the difference to the sensor reading is
// stored for SetAngleWithPeepsight.
void PeepsightAdjust(CScanComm& s) {
    double h = 0, v = 0;
    if (!s.GetAnglesWrapped(h, v))
        return;
    // The elevation is raised by 45 degrees, and SetAngleWithPeepsight subtracts the same amount;
    // the two numbers must change together.
    const double a = h, b = v + 45.0;
    if (!s.SetAngles(a, b))
        return;
    if (platform::ShowMessage(scanner_text::Text(
            scanner_text::kIdsAimTargetWithPeepsightThenPress)) != platform::PromptAnswer::Ok)
        return;
    double sightH = 0, sightV = 0;
    if (!s.ReadAngleSensor(sightH, sightV)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsAngleReadError));
        return;
    }
    // With the head at 55 and the sensor reading 54.8 the offset is 0.2. The old offsets take no
    // part, so repeating the adjustment replaces them instead of adding to them.
    const double offsetH = a - sightH, offsetV = b - sightV;
    if (platform::ShowMessage(
            platform::Format(
                "HA OFFSET : %.4lf [deg]\nVA OFFSET : %.4lf [deg]\n\nDo you accept the result?",
                offsetH, offsetV),
            {}, platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    if (s.SetAnglePair(offsetH, offsetV))
        ServiceInfo(scanner_text::Text(scanner_text::kIdsPeepsightOffsetHasBeenSetSuccessfully));
}

void PeepsightReset(CScanComm& s) {
    if (platform::ShowMessage(scanner_text::Text(scanner_text::kIdsAreYouSureYouWantTo2), {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    // Zero offsets make SetAngleWithPeepsight use the sensor readings as they are.
    if (!s.SetAnglePair(0.0, 0.0))
        ServiceShow(scanner_text::Text(scanner_text::kIdsSetPeepOffsetFailed));
}

void PeriodicCalibration(CScanComm& s, ScanServiceUi& ui) {
    int32_t state = 0;
    if (!s.GetRecalState(state)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToGetStatusOfFiber));
        return;
    }
    // The dialog lists the enabled state first: index 0 stands for state 1, and index 1 for any
    // other value. The write below applies the same mapping backwards, so both must change
    // together.
    int index = state == 1 ? 0 : 1;
    if (!ui.EditRecalibration(index))
        return;
    if (!s.SetRecalState(index == 0 ? 1 : 0))
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToSetStatusOfFiber));
}

void FiberCalibration(CScanComm& s) {
    int32_t a = 0, b = 0;
    // The two lengths are shown only after success; on failure they may not hold results.
    if (!s.RunFiberCalibration(a, b)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFiberCalibrationError));
        return;
    }
    ServiceInfo(platform::Format(
        "Fiber calibration succeeded.\n\nFiber Length1 : %d\nFiber Length2 : %d", a, b));
}

// Reads both axes before the dialog opens. If either read fails, the command ends without a
// message and the code stays in m_nStatus.
void ServoVelocity(CScanComm& s, ScanServiceUi& ui) {
    int32_t azimuth = 0, elevation = 0;
    if ((s.m_nStatus = SCN_GetAzimuthServoVel(s.m_hScanner, &azimuth)) != 0)
        return;
    if ((s.m_nStatus = SCN_GetElevationServoVel(s.m_hScanner, &elevation)) != 0)
        return;
    // The dialog works on unsigned values; the casts here and at the writes carry the same 32 bits
    // through.
    uint32_t az = static_cast<uint32_t>(azimuth), el = static_cast<uint32_t>(elevation);
    if (!ui.EditServoVelocity(az, el))
        return;
    // The elevation velocity follows only a successful azimuth one, so a refused
    // azimuth value never leaves the axes set half from the dialog.
    if ((s.m_nStatus = SCN_SetAzimuthServoVel(s.m_hScanner, static_cast<int32_t>(az))) != 0) {
        ServiceShow(
            scanner_text::StatusText(scanner_text::kIdsSCNSetAzimuthServoVelFailed, s.m_nStatus));
        return;
    }
    if ((s.m_nStatus = SCN_SetElevationServoVel(s.m_hScanner, static_cast<int32_t>(el))) != 0)
        ServiceShow(
            scanner_text::StatusText(scanner_text::kIdsSCNSetElevationServoVelFailed, s.m_nStatus));
}

// The offset is edited in metres and stored as a word. Rounding in DistanceOffsetWord matters for
// the way back: 1.2346 times 10000 may come out just below 12346, and plain truncation would then
// lose a unit.
void DistanceOffset(CScanComm& s, ScanServiceUi& ui) {
    int32_t word = 0;
    if ((s.m_nStatus = SCN_GetDistanceOffset(s.m_hScanner, &word)) != 0) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsCannotReadDistanceOffset));
        // After a failed read the dialog starts from zero, so accepting it unchanged writes an
        // offset of 0.
        word = 0;
    }
    double metres = DistanceOffsetMetres(word);
    if (!ui.EditDistanceOffset(metres))
        return;
    if ((s.m_nStatus = SCN_SetDistanceOffset(s.m_hScanner, DistanceOffsetWord(metres))) != 0)
        ServiceShow(scanner_text::Text(scanner_text::kIdsCannotSetDistanceOffset));
}

void LaserOnOff(CScanComm& s, ScanServiceUi& ui) {
    int32_t state = 0;
    if ((s.m_nStatus = SCN_GetLaserState(s.m_hScanner, &state)) != 0) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsCannotReadLaserState));
        state = 0;
    }
    // Here index 1 means on, the reverse of the recalibration and tilt dialogs, where index 0
    // does.
    int index = state != 0 ? 1 : 0;
    if (!ui.EditLaserState(index))
        return;
    if ((s.m_nStatus = SCN_SetLaserState(s.m_hScanner, index != 0 ? 1 : 0)) != 0)
        ServiceShow(scanner_text::Text(scanner_text::kIdsCannotSetLaserState));
}

void FireFrequency(CScanComm& s, ScanServiceUi& ui) {
    int32_t hertz = 0;
    // Unlike the zoom, attenuator and offset commands, a failed read ends this one, so no
    // frequency is written without knowing the present one.
    if ((s.m_nStatus = SCN_GetFireFreq(s.m_hScanner, &hertz)) != 0) {
        ServiceShow(scanner_text::StatusText(scanner_text::kIdsSCNGetFireFreqFailed, s.m_nStatus));
        return;
    }
    // A negative reading becomes 0; cast directly, -1 would appear in the dialog as 4294967295.
    uint32_t value = static_cast<uint32_t>(std::max(hertz, 0));
    if (!ui.EditFireFrequency(value))
        return;
    if ((s.m_nStatus = SCN_SetFireFreq(s.m_hScanner, static_cast<int32_t>(value))) != 0)
        ServiceShow(scanner_text::StatusText(scanner_text::kIdsSCNSetFireFreqFailed, s.m_nStatus));
}

void TiltCorrection(CScanComm& s, ScanServiceUi& ui) {
    int32_t state = 0;
    if (!s.GetTiltCorrection(state)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToGetStatusOfTilt));
        return;
    }
    // Same mapping as in PeriodicCalibration: index 0 is on, index 1 is off.
    int index = state == 1 ? 0 : 1;
    if (!ui.EditTiltCorrection(index))
        return;
    if (!s.SetTiltCorrection(index == 0 ? 1 : 0)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToSetStatusOfTilt));
        return;
    }
    double matrix[9];
    s.GetTiltMatrix(matrix);
}

void UserTilt(CScanComm& s, ScanServiceUi& ui) {
    int32_t state = 0;
    if (!s.GetUserTilt(state)) {
        ServiceShow(scanner_text::Text(scanner_text::kIdsFailedToGetStatusOfUser));
        return;
    }
    int index = state == 1 ? 0 : 1;
    // Display only: the dialog's answer is not used and nothing is written to the scanner.
    ui.EditTiltCorrection(index);
}

}  // namespace

// Builds the text piece by piece. A part that cannot be read shows as Unknown and does not stop
// the others, so the caller gets a full text in any case.
std::string VersionInformationText(CScanComm& s) {
    std::string text = "[Version Information]\n\n";
    int32_t kind = 0, revision = 0;
    if (s.GetVersion(kind, revision)) {
        text += platform::Format("H/W\t\t: %d\n", kind);
        text += platform::Format("S/W\t\t: %d\n\n", revision);
    } else {
        text += "H/W\t\t: Unknown\nS/W\t\t: Unknown\n\n";
    }
    static constexpr struct {
        // The number is what ReadInfo56 is asked for. Rows appear in table order, which puts
        // components 0 and 1 last.
        int32_t component;
        const char* format;
    } kComponents[] = {{2, "Base Firmware\t: %s\n"},  {3, "Turret Firmware\t: %s\n"},
                       {4, "Servo Firmware\t: %s\n"}, {5, "Laser Firmware\t: %s\n"},
                       {0, "Base FPGA\t: %s\n"},      {1, "Turret FPGA\t: %s\n"}};
    for (const auto& c : kComponents) {
        int32_t major = 0, minor = 0;
        const std::string version = s.ReadInfo56(c.component, major, minor)
                                        ? platform::Format("%d.%d", major, minor)
                                        : std::string("Unknown");
        char line[128];
        // snprintf bounds the row to the buffer and cuts a longer one. Each format must keep
        // exactly one %s, since only the version text is passed.
        std::snprintf(line, sizeof line, c.format, version.c_str());
        text += line;
    }
    return text;
}

// Unlike VersionInformationText this is all or nothing: one failed query returns false, leaves
// text empty and keeps the error code in m_nStatus.
bool ShutterPositionText(CScanComm& s, std::string& text) {
    text.clear();
    // The fifth line names the fibre step shutter, motor 52, which the range checks drive.
    static constexpr struct {
        const char* format;
        int32_t motor;
    } kLines[] = {{"Step Zoom\t\t:%d ( %d - %d )\n", 48},
                  {"Start Shutter\t\t:%d ( %d - %d )\n", 49},
                  {"Receiv Shutter\t\t:%d ( %d - %d )\n", 51},
                  {"Fiber Variable Shutter\t:%d ( %d - %d )\n", 50},
                  {"Fiber Step Shutter\t\t:%d ( %d - %d )\n", 52}};
    std::string out = "[Shutter Position]\n\n";
    for (const auto& line : kLines) {
        // Items 0, 1 and 2 are the present position and the lower and upper limits, printed in
        // that order as position ( low - high ).
        int32_t v[3] = {0, 0, 0};
        for (int item = 0; item < 3; ++item)
            if ((s.m_nStatus = SCN_ShutterQuery(s.m_hScanner, line.motor, item, &v[item])) != 0)
                return false;
        char row[128];
        std::snprintf(row, sizeof row, line.format, v[0], v[1], v[2]);
        out += row;
    }
    // Assigned only once all rows are complete, so the caller never sees a partial text.
    text = out;
    return true;
}

// Returns false only for an identifier that is not a service command. True means that the command
// was taken, not that it worked; failures are left to the handlers.
bool RunServiceCommand(unsigned id, CScanComm& s, ScanServiceUi& ui) {
    if (!IsServiceCommand(id))
        return false;
    // Without a scanner the command counts as handled and does nothing. The handlers rely on this
    // check, since several pass m_hScanner straight to SCN calls.
    if (!s.m_hScanner)
        return true;
    switch (id) {
        case kIdGetAngle:
            GetAngleCommand(s, false);
            break;
        case kIdGetMirrorAngle:
            GetAngleCommand(s, true);
            break;
        case kIdSetAngle:
        case kIdSetAngleNonBlocking:
        case kIdSetMirrorAngle:
            SetAngleCommand(s, ui, id);
            break;
        case kIdSetAngleWithPeepsight:
            SetAngleWithPeepsight(s);
            break;
        case kIdSetZoom:
            SetZoomCommand(s, ui);
            break;
        case kIdGetDistance:
            GetDistanceCommand(s, ui);
            break;
        case kIdGetRanges:
            GetRangesCommand(s, ui);
            break;
        case kIdSetAttenuator:
            SetAttenuatorCommand(s, ui);
            break;
        case kIdAdjustAttenuator:
            AdjustAttenuatorCommand(s, ui);
            break;
        case kIdMonitorIntensity:
            MonitorIntensityCommand(s, ui);
            break;
        case kIdSetHoldoffTime:
            SetHoldoffCommand(s, ui);
            break;
        // The two intensity checks run entirely in the user interface object, which gets the
        // scanner and the model folder; no bracket is placed around them here.
        case kIdIntensityRangeCheck:
            ui.RunIntensityRangeCheck(s, ui.ModelFolder());
            break;
        case kIdAttenuatorIntensityCheck:
            ui.RunAttenuatorIntensityCheck(s, ui.ModelFolder());
            break;
        case kIdPeepsightAdjust:
            PeepsightAdjust(s);
            break;
        case kIdPeepsightReset:
            PeepsightReset(s);
            break;
        case kIdSetCameraRegister: {
            // The dialog edits a copy, so cancelling leaves the scanner's register list as it was.
            std::vector<std::string> registers = s.m_camRegisters;
            if (ui.EditCameraRegisters(registers))
                s.m_camRegisters = registers;
            break;
        }
        case kIdPeriodicCalibration:
            PeriodicCalibration(s, ui);
            break;
        case kIdFiberCalibration:
            FiberCalibration(s);
            break;
        case kIdGetShutterPosition: {
            std::string text;
            // A failed query shows no message; the code remains in m_nStatus.
            if (ShutterPositionText(s, text))
                ServiceInfo(text);
            break;
        }
        case kIdSetServoVelocity:
            ServoVelocity(s, ui);
            break;
        case kIdSetDistanceOffset:
            DistanceOffset(s, ui);
            break;
        case kIdLaserOnOff:
            LaserOnOff(s, ui);
            break;
        case kIdSetFireFrequency:
            FireFrequency(s, ui);
            break;
        case kIdTiltCorrection:
            TiltCorrection(s, ui);
            break;
        case kIdGetUserTilt:
            UserTilt(s, ui);
            break;
        case kIdVersionInformation:
            ServiceInfo(VersionInformationText(s));
            break;
        // Each identifier in kServiceCommands has its own case, so this is not reached now. An
        // identifier added to the table alone would end here and still return true.
        default:
            break;
    }
    return true;
}

}  // namespace scan_service
