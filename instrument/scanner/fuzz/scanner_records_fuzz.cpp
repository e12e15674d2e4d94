// Feeds arbitrary bytes to the readers of the scanner's camera records: the kinematic
// record and both calibration files, each followed by the conversions that use it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "instrument/scanner/scan_comm.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    ScanKinematics kinematics = CScanComm::DefaultKinematics();
    ScanKinematics read;
    if (read.Read(data, std::min<size_t>(size, kKinematicsBytes)))
        kinematics = read;
    CScanComm::UnpackKinematics(kinematics);
    CamCalib128 calib;
    CamCalib272 calibEx;
    if (calib.Read(data, std::min<size_t>(size, kCamCalibBytes)))
        CScanComm::ConvertCamCalib(calib, kinematics, calibEx);
    if (calibEx.Read(data, std::min<size_t>(size, kCamCalibExBytes))) {
        CScanComm::ConvertCamCalibBack(calibEx, 0, kinematics, calib);
        CScanComm::ConvertCamCalibBack(calibEx, 1, kinematics, calib);
    }
    CImage camera;
    CScanComm::BuildCameraModel(camera, kinematics);
    return 0;
}
