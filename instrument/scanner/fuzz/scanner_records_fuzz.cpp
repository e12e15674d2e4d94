// Feeds arbitrary bytes to the readers of the scanner's camera records: the kinematic
// record (also as the ".kin" file beside a mosaic) and both calibration files, each followed
// by the conversions and mirror transforms that use it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <string_view>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_maintenance.h"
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
    ScanKinematics kin = CScanComm::DefaultKinematics();
    if (scan_maintenance::ReadKinBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                       kin) == scan_maintenance::KinFile::Ok) {
        CScanComm::MirrorCamera(kin, -1.3700834628155485, camera);
        CScanComm::PointSeenByCamera(CScanComm::UnpackKinematics(kin), 0.1, -1.3, CXYZ0(1, 2, 3));
    }
    return 0;
}
