/*
 * Runs the imaging-station sheet without its windows: it connects the instrument and sets it up,
 * refuses requests that would disturb a run, and turns the instrument to take a stored image
 * again. Commands go through the measurement object and its link, while dialogs, the wait cursor
 * and the model are reached through a host that may be null. Connect clears the stop request that
 * CanClose raises. Apart from the sheet, prism-tracking settings pass between typed input, one
 * application-wide object and the device profile, and a measured point is turned into text.
 */
#include "instrument/ui/station_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <stdexcept>

#include "instrument/geometry/angles.h"
#include "instrument/ui/device_connect.h"
#include "instrument/ui/instrument_texts.h"

C4400RXCtrlSheetCore::C4400RXCtrlSheetCore() {
    scanArea_.layer = "0";
    scanArea_.flags = 8;
}

C4400RXCtrlSheetCore::~C4400RXCtrlSheetCore() {
    Disconnect();
}

int C4400RXCtrlSheetCore::Disconnect() {
    measure_.Disconnect();
    return 1;
}

int C4400RXCtrlSheetCore::Connect(const std::string& address, CStationSheetHost* host) {
    m_nStopRequested = 0;
    m_nPointMeasurement = 0;
    m_nConnectionError = 0;
    const int unit = host ? host->GetLengthUnit() : kUnitMetre;
    // The refusal comes before the host is replaced, so a refused call leaves the earlier host and
    // the link as they were.
    if (unit == kUnitMillimetre || unit == kUnitInch) {
        instrument_text::Show(instrument_text::kIdsChangeUnitType);
        return 0;
    }
    host_ = host;
    if (host_)
        host_->BeginWaitCursor();
    CTSLink& link = measure_.link();

    // The instrument answered and asks for a password only when the retry flag comes back 1;
    // the typed password stays in the box between attempts, and is never kept beyond them.
    int retry = 1;
    std::string password;
    // The first attempt goes out with an empty password. The loop ends when a failure leaves the
    // retry flag at 0, when the dialog is cancelled, or when there is no host to ask.
    int result = measure_.Connect(address, password, &retry);
    while (result == 0) {
        if (retry == 0 || !host_ || !host_->AskPassword(password))
            break;
        result = measure_.Connect(address, password, &retry);
    }
    password.assign(password.size(), '\0');

    // Each set-up step runs only if the one before it succeeded, and a failure is carried in
    // result down to the common check, which closes the link.
    if (result) {
        link.Pause(200);
        result = link.SendStreamMode(1);
        if (result) {
            link.Pause(100);
            result = link.SetUnits(0, unit);
        }
        if (result) {
            link.Pause(100);
            measure_.UpdateAngleFlag();
        }
    }
    link.SetText(CTSMeasure::kConnectingText);
    if (host_)
        host_->EndWaitCursor();

    if (!result) {
        instrument_text::Show(instrument_text::kIdsConnectionHints);
        measure_.Disconnect();
        return 0;
    }

    if (host_) {
        // The application's type is set to 0 before the question, so an unanswered question still
        // leaves a usable value. With both types at -1 and the answer 1, the model gets 1 and so
        // does SetVerticalFlag.
        if (host_->GetDocumentVerticalType() < 0) {
            if (host_->GetAppVerticalType() < 0) {
                host_->SetAppVerticalType(0);
                host_->AskVerticalAngleType();
            }
            host_->SetDocumentVerticalType(host_->GetAppVerticalType());
        }
    }
    const int vertical = host_ ? host_->GetDocumentVerticalType() : 0;
    if (!measure_.SetVerticalFlag(vertical == 1 ? 1 : 0)) {
        instrument_text::Show(instrument_text::kIdsDeviceConnectionError);
        result = 0;
    }
    if (host_)
        host_->OpenLiveView();
    return result;
}

bool C4400RXCtrlSheetCore::RefuseWhileScanning() {
    if (m_nBusy != 1)
        return false;
    instrument_text::Show(instrument_text::kIdsNowScanning);
    return true;
}

bool C4400RXCtrlSheetCore::CanClose() {
    // A point measurement blocks closing too, although RefuseWhileScanning does not look at it.
    if (m_nBusy == 1 || m_nPointMeasurement == 1) {
        instrument_text::Show(instrument_text::kIdsNowScanning);
        return false;
    }
    m_nStopRequested = 1;
    savedArea_.saved = 0;
    if (host_) {
        measure_.link().SendN078();
        measure_.link().Stop();
    }
    return true;
}

int C4400RXCtrlSheetCore::Rephotograph(int index, bool tele) {
    if (!host_ || !host_->HasLiveView())
        return 0;
    if (index < 0 || index >= host_->GetImageCount())
        throw std::invalid_argument("image index outside the model's image list");
    if (host_->GetImageStation(index) != host_->GetCurrentStation()) {
        instrument_text::Show(instrument_text::kIdsRephotographStation);
        return 0;
    }
    // From here on, each way out has to end the wait cursor.
    host_->BeginWaitCursor();
    host_->SelectLiveViewCamera(tele);
    double h = 0.0, v = 0.0;
    if (!host_->ReadImageAngles(index, &h, &v)) {
        host_->EndWaitCursor();
        return 0;
    }
    // The offset is taken off for the turn only: a stored 10 degrees with an offset of 30 gives
    // -20, normalized to 340, while the capture below still gets the stored angle.
    double turnH = h - measure_.orientation_offset();
    NormalizeAngle360(turnH);
    const int turned = measure_.TurnTo(v, turnH, 1, 0);
    if (turned != 1) {
        if (turned == -7)
            instrument_text::Show(instrument_text::kIdsTiltError);
        host_->EndWaitCursor();
        return 0;
    }
    measure_.WaitForReply(1000);
    const int stored = host_->CaptureImageAt(h, v, index);
    // CaptureImageAt counts from 1 and the views from 0: a result of 4 refreshes image 3.
    if (stored > 0)
        host_->PostRefreshToViews(stored - 1);
    host_->EndWaitCursor();
    return 1;
}

// ---------------------------------------------------------------- prism tracking

void CPrismTrackSettings::Read(const CDeviceProfile& profile) {
    // The fallbacks repeat the struct's initial values; change both together, or an empty profile
    // gives other settings than a fresh object.
    waitTime = profile.GetInt(kSection, "PrismWaitTime", 5);
    searchPattern = profile.GetInt(kSection, "PrismSearchPattern", 0);
    searchRangeV = profile.GetInt(kSection, "PrismSearchRangeV", 10);
    searchRangeH = profile.GetInt(kSection, "PrismSearchRangeH", 10);
    trackSpeed = profile.GetInt(kSection, "PrismTrackSpeed", 0);
    // The key is spelled as the program has always written it.
    predictionTime = profile.GetInt(kSection, "PrismPredicionCtrlTime", 2);
}

void CPrismTrackSettings::Write(CDeviceProfile& profile) const {
    profile.WriteInt(kSection, "PrismWaitTime", waitTime);
    profile.WriteInt(kSection, "PrismSearchPattern", searchPattern);
    profile.WriteInt(kSection, "PrismSearchRangeV", searchRangeV);
    profile.WriteInt(kSection, "PrismSearchRangeH", searchRangeH);
    profile.WriteInt(kSection, "PrismTrackSpeed", trackSpeed);
    profile.WriteInt(kSection, "PrismPredicionCtrlTime", predictionTime);
}

CPrismTrackSettings& CPrismTrackSettings::App() {
    static CPrismTrackSettings settings;
    return settings;
}

std::string ApplyPrismTrackInput(CPrismTrackSettings& s, bool hold, const std::string& waitTime,
                                 int pattern, const std::string& rangeV, const std::string& rangeH,
                                 int prediction, int speed) {
    // Values accepted before a refusal stay stored: with wait 30 and range V 95, the wait time and
    // the pattern have already changed when the message comes back, while range H, prediction and
    // speed keep their old values.
    if (hold) {
        s.waitTime = CPrismTrackSettings::kHold;
    } else {
        // The range is tested on the long, before narrowing to int; strtol gives the largest long
        // for a number too big, so that is refused as well.
        const long wait = std::strtol(waitTime.c_str(), nullptr, 10);
        if (wait > 3600 || wait < 0)
            return "Wait Time : 0 - 3600";
        s.waitTime = static_cast<int>(wait);
    }
    s.searchPattern = pattern == 0 ? 0 : 1;
    const long v = std::strtol(rangeV.c_str(), nullptr, 10);
    if (v > 90 || v < 0)
        return "Search Range V : 0 - 90";
    s.searchRangeV = static_cast<int>(v);
    const long h = std::strtol(rangeH.c_str(), nullptr, 10);
    if (h > 180 || h < 0)
        return "Search Range H : 0 - 180";
    s.searchRangeH = static_cast<int>(h);
    s.predictionTime = std::clamp(prediction, 0, 5);
    s.trackSpeed = speed == 0 ? 0 : 1;
    return {};
}

std::string SinglePointFileText(const std::string& name, double x, double y, double z, double h,
                                double v, double sd) {
    // Built piece by piece: a long point name is kept whole.
    char coordinates[160], angles[96], slope[64];
    // For P1 with 1, 2, 3, 90, 45 and 10 the second line reads
    // P1,1.0000,2.0000,3.0000,90.0000,45.0000,10.0000. Text too long for its buffer is cut off by
    // snprintf, not written past the end.
    std::snprintf(coordinates, sizeof coordinates, "%.4lf,%.4lf,%.4lf", x, y, z);
    std::snprintf(angles, sizeof angles, "%.4lf,%.4lf", h, v);
    std::snprintf(slope, sizeof slope, "%.4lf", sd);
    return std::string("SINGLE_POINT_FILE_V1") + "\n" + name + "," + coordinates + "," + angles +
           "," + slope;
}
