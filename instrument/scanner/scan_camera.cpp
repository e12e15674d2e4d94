// The scanner's camera: live video, stills, the camera record of a head position, the
// kinematic record and the two calibration files.
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/geometry/angles.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/prompt.h"
#include "workspace/paths.h"

namespace {

// The camera sees through the mirror 78.5 degrees of head angle away from the laser.
constexpr double kCameraMirrorAngle = -1.3700834628155485;

CXYZ0 Apply(const CRot& r, const CXYZ0& p) {
    CXYZ0 out;
    r.Transform(p.x, p.y, p.z, out.x, out.y, out.z);
    return out;
}
CXYZ0 Plus(const CXYZ0& a, const CXYZ0& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
CRot Product(const CRot& a, const CRot& b) {
    CRot r;
    a.Multiply(b, r);
    return r;
}
// Takes its argument by value, so the caller's matrix is untouched. For a rotation the transpose
// is the inverse, which is how the callers use it.
CRot Transposed(CRot r) {
    r.Transpose();
    return r;
}
CRot AxisRotation(const CXYZ0& axis, double angle) {
    CRot r;
    r.SetAxisAngle(axis, angle);
    return r;
}

// The mirror plane (point m, reflection M) with the mirror turned by `angle` about its axis.
void TurnedMirror(const KinematicAxes& k, double angle, CXYZ0& m, CRot& M) {
    // The plane at rest goes in and comes back turned, in n and m. The reflection matrix has to be
    // built afterwards, from the turned normal.
    CXYZ0 n = k.mirrorNormal;
    m = k.planePoint;
    CScanComm::RotateAboutAxes(CRot(), k.azimuthPoint, AxisRotation(k.mirrorAxis, angle),
                               k.mirrorPoint, n, m);
    M = CScanComm::MakeReflectionMatrix(n);
}

// Mirrors a camera pose in the plane through m. The position is reflected as a point, while the
// rotation, which takes scene directions into the camera, gets M on its right. Each call flips the
// sign of the determinant, so a pose stored after the mirror becomes a proper rotation again only
// after a second reflection. Calling it twice with the same plane restores the pose.
void Reflect(const CXYZ0& m, const CRot& M, CXYZ0& position, CRot& rotation) {
    position = Plus(m, Apply(M, position - m));
    rotation = Product(rotation, M);
}

CXYZ0 Position(const CImage& image) {
    return {image.center.x, image.center.y, image.center.z};
}
void SetPosition(CImage& image, const CXYZ0& p) {
    image.center.x = p.x;
    image.center.y = p.y;
    image.center.z = p.z;
}

void CopyBase(const CamCalibBase& from, CamCalibBase& to) {
    to = from;
}

}  // namespace

// ---------------------------------------------------------------- kinematics

ScanKinematics CScanComm::DefaultKinematics() {
    // Words 0-2, 6-8 and 12-14 are directions and 3-5, 9-11 and 15-17 are points, as
    // UnpackKinematics reads them. Words 18 to 25 are carried in the record but not unpacked.
    ScanKinematics k;
    const int32_t words[26] = {0, 0,  -1, 0,  0,   0, -1, 0, 0, 0, 0,  0, 0,
                               1, -1, 0,  50, -50, 0, 0,  1, 0, 0, -1, 0, 0};
    std::copy(words, words + 26, k.words);
    return k;
}

KinematicAxes CScanComm::UnpackKinematics(const ScanKinematics& record) {
    const ScanKinematics fallback = DefaultKinematics();
    // Directions may be stored at any length and are scaled to unit length here, which
    // MakeReflectionMatrix depends on. A zero vector has no direction, so the default one from the
    // same slot replaces it: at word 12 that is (0, 1, -1), giving about (0, 0.7071, -0.7071).
    auto direction = [&](int at) {
        const int32_t* w = record.words + at;
        CXYZ0 d(w[0], w[1], w[2]);
        double length = d.Length();
        if (!(length > 0.0)) {
            w = fallback.words + at;
            d.Set(w[0], w[1], w[2]);
            length = d.Length();
        }
        d *= 1.0 / length;
        return d;
    };
    // Points are stored in tenths of a millimetre: the default 50 becomes 0.005 m.
    auto point = [&](int at) {
        const int32_t* w = record.words + at;
        return CXYZ0(w[0] / 10000.0, w[1] / 10000.0, w[2] / 10000.0);
    };
    KinematicAxes k;
    k.azimuthAxis = direction(0);
    k.azimuthPoint = point(3);
    k.mirrorAxis = direction(6);
    k.mirrorPoint = point(9);
    k.mirrorNormal = direction(12);
    k.planePoint = point(15);
    return k;
}

// Applies B about point b first, then A about point a, changing n and m in place. The order
// matters because the mirror's axis is itself carried round by the azimuth turn.
void CScanComm::RotateAboutAxes(const CRot& A, const CXYZ0& a, const CRot& B, const CXYZ0& b,
                                CXYZ0& n, CXYZ0& m) {
    // The normal is a direction, so it is only turned; the axis points do not affect it.
    n = Apply(A, Apply(B, n));
    // Inside out: m is taken relative to b and turned by B, then expressed relative to a by adding
    // b - a, turned by A and shifted back by a.
    m = Plus(Apply(A, Plus(Apply(B, m - b), b - a)), a);
}

// Computes I - 2nn', which is a reflection only for a unit n. For n = (0, 0.7071, -0.7071) the y
// and z coordinates swap: r22 and r33 become 0, r23 and r32 become 1. The matrix is symmetric and
// its own inverse.
CRot CScanComm::MakeReflectionMatrix(const CXYZ0& n) {
    CRot r;
    r.r11 = 1 - 2 * n.x * n.x, r.r12 = -2 * n.x * n.y, r.r13 = -2 * n.x * n.z;
    r.r21 = -2 * n.y * n.x, r.r22 = 1 - 2 * n.y * n.y, r.r23 = -2 * n.y * n.z;
    r.r31 = -2 * n.z * n.x, r.r32 = -2 * n.z * n.y, r.r33 = 1 - 2 * n.z * n.z;
    return r;
}

// Updates the camera's centre and rotation only; camera.angles keeps its earlier values, so a
// caller that needs angles must derive them from the rotation. The angle is in radians.
void CScanComm::MirrorCamera(const ScanKinematics& record, double angle, CImage& camera) {
    CXYZ0 m;
    CRot M;
    TurnedMirror(UnpackKinematics(record), angle, m, M);
    CXYZ0 position = Position(camera);
    Reflect(m, M, position, camera.rotation);
    SetPosition(camera, position);
}

// Moves the point instead of the camera: the head's turn is undone with -h, then the point is
// reflected at mirror angle v and again at the camera's own mirror angle. That leaves it in the
// frame of the camera pose before the mirror. Both angles are in radians, and the two reflections
// must run in this order.
CXYZ0 CScanComm::PointSeenByCamera(const KinematicAxes& k, double h, double v, const CXYZ0& point) {
    const CRot A = AxisRotation(k.azimuthAxis, -h);
    CXYZ0 x = Plus(k.azimuthPoint, Apply(A, point - k.azimuthPoint));
    for (double angle : {v, kCameraMirrorAngle}) {
        CXYZ0 m;
        CRot M;
        TurnedMirror(k, angle, m, M);
        x = Plus(m, Apply(M, x - m));
    }
    return x;
}

void CScanComm::Wait(int ms) {
    host_->PumpMessages();
    host_->SleepMs(ms);
}

// Returns 1 in every case, because the record is always usable afterwards: the scanner's own, or
// the defaults if there is no connection, the call fails or the record is refused. The warning is
// held back while the scanner reports that it is calibrating.
int CScanComm::GetKinematics(ScanKinematics& record) {
    uint8_t bytes[kKinematicsBytes];
    int status = m_hScanner ? SCN_GetKinematics(m_hScanner, bytes) : SCN_ERR_NULL;
    if (status == 0 && record.Read(bytes, sizeof bytes))
        return 1;
    record = DefaultKinematics();
    if (status != SCN_STATUS_CALIBRATING)
        ScanCommShow(scanner_text::Text(scanner_text::kIdsWarningFailedToGetKinematicParameters));
    return 1;
}

// ---------------------------------------------------------------- calibration files

void CScanComm::ConvertCamCalib(const CamCalib128& in, const ScanKinematics& kinematics,
                                CamCalib272& out) {
    out = {};
    CXYZ0 m;
    CRot M;
    TurnedMirror(UnpackKinematics(kinematics), kCameraMirrorAngle, m, M);
    CopyBase(in.base, out.base);
    CXYZ0 position = in.position;
    CRot rotation;
    rotation.FromAnglesDeg(in.anglesDeg);
    Reflect(m, M, position, rotation);
    // The 128-byte record knows a single pose, so both faces receive the same one.
    out.frontPosition = out.backPosition = position;
    out.frontRotation = out.backRotation = rotation;
}

void CScanComm::ConvertCamCalibBack(const CamCalib272& in, int face,
                                    const ScanKinematics& kinematics, CamCalib128& out) {
    out = {};
    CXYZ0 m;
    CRot M;
    TurnedMirror(UnpackKinematics(kinematics), kCameraMirrorAngle, m, M);
    CopyBase(in.base, out.base);
    CXYZ0 position = face == 0 ? in.frontPosition : in.backPosition;
    CRot rotation = face == 0 ? in.frontRotation : in.backRotation;
    // The same reflection that ConvertCamCalib applies; being its own inverse, it takes the pose
    // back to before the mirror.
    Reflect(m, M, position, rotation);
    out.position = position;
    CWPK angles;
    // Angles are taken only now, since a pose stored after the mirror includes a reflection, which
    // three angles cannot express. ToAngles gives radians and the record holds degrees.
    rotation.ToAngles(kRotXYZ, angles);
    out.anglesDeg.Set(angles.omega / kDegToRad, angles.phi / kDegToRad, angles.kappa / kDegToRad);
}

int CScanComm::ConvertCamCalib(const CamCalib128& in, CamCalib272& out) {
    ScanKinematics k;
    // The result needs no check: on failure GetKinematics fills in the defaults.
    GetKinematics(k);
    ConvertCamCalib(in, k, out);
    return 1;
}

int CScanComm::ConvertCamCalibBack(const CamCalib272& in, int face, CamCalib128& out) {
    ScanKinematics k;
    GetKinematics(k);
    ConvertCamCalibBack(in, face, k, out);
    return 1;
}

// Fills both faces from the 272-byte record, or from the 128-byte one if the scanner does not
// deliver the first. On a failed read it returns 0 with both images already reset and m_nStatus
// holding the code of the last call.
int CScanComm::LoadInstrumentCameraParams(CImage& front, CImage& back) {
    if (!m_hScanner)
        return 0;
    front.Reset();
    back.Reset();
    CamCalib272 calib;
    uint8_t bytes[kCamCalibExBytes];
    if ((m_nStatus = SCN_GetCamCalibEx(m_hScanner, bytes)) == 0) {
        calib.Read(bytes, kCamCalibExBytes);
    } else {
        CamCalib128 old;
        if ((m_nStatus = SCN_GetCamCalib(m_hScanner, bytes)) != 0)
            return 0;
        old.Read(bytes, kCamCalibBytes);
        // This overload asks the scanner for its kinematic record, so the fallback path makes one
        // more request.
        ConvertCamCalib(old, calib);
    }
    const CamCalibBase& b = calib.base;
    front.camera.fiducialFlag = 0;
    front.camera.name = "VSR2500";
    front.camera.focalLength = b.focalLength;
    front.camera.principalPoint.x = b.principalX;
    front.camera.principalPoint.y = b.principalY;
    front.camera.distortion.SetType(b.distortionModel);
    for (int i = 0; i < 4; ++i)
        front.camera.distortion.coef[i] = b.coef[i];
    front.camera.resolution.x = b.pixelX;
    front.camera.resolution.y = b.pixelY;
    // Files of the first cameras give the sensor's pixel; the image has twice as many.
    if (std::fabs(b.pixelX - 0.0059) <= 1e-6 && std::fabs(b.pixelY - 0.0059) <= 1e-6) {
        front.camera.resolution.x /= 2.0;
        front.camera.resolution.y /= 2.0;
    }
    front.pixelSize.x = b.pixelX;
    front.pixelSize.y = b.pixelY;
    front.width = 1200;
    front.height = 1600;
    // Copied once the shared camera data is complete and before the poses are set, so the faces
    // differ only in position and rotation.
    back = front;
    SetPosition(front, calib.frontPosition);
    front.rotation = calib.frontRotation;
    SetPosition(back, calib.backPosition);
    back.rotation = calib.backRotation;
    return 1;
}

// Leaves both entries of m_camera filled whatever happens: if loading fails, a message is shown
// and the nominal model serves both faces. That is why it returns 1 in either case.
int CScanComm::UpdateCamParam() {
    m_camera[0].Reset();
    m_camera[1].Reset();
    if (!LoadInstrumentCameraParams(m_camera[0], m_camera[1])) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsFailedToReadCameraParametersDefault));
        BuildCameraModel(m_camera[0]);
        m_camera[1] = m_camera[0];
    }
    return 1;
}

CamCalibBase CScanComm::CamCalibBaseOf(const CImage& image) {
    CamCalibBase b;
    b.focalLength = image.camera.focalLength;
    b.principalX = image.camera.principalPoint.x;
    b.principalY = image.camera.principalPoint.y;
    b.distortionModel = image.camera.distortion.GetType();
    b.coefficientCount = image.camera.distortion.GetCoefCount();
    for (int i = 0; i < 4; ++i)
        b.coef[i] = image.camera.distortion.coef[i];
    b.pixelX = image.camera.resolution.x;
    b.pixelY = image.camera.resolution.y;
    return b;
}

// Writes the 272-byte record first, then the 128-byte one derived from it. The two writes are not
// atomic: on a return of 0, extWritten tells whether the first had already gone through. The
// shared camera data comes from front alone; only the pose is taken from back.
int CScanComm::WriteCamCalib(const CImage& front, const CImage& back, bool* extWritten) {
    if (extWritten)
        *extWritten = false;
    if (!m_hScanner)
        return 0;
    CamCalib272 calib;
    calib.base = CamCalibBaseOf(front);
    calib.frontPosition = Position(front);
    calib.frontRotation = front.rotation;
    calib.backPosition = Position(back);
    calib.backRotation = back.rotation;
    uint8_t ex[kCamCalibExBytes];
    calib.Write(ex);
    if ((m_nStatus = SCN_SetCamCalibEx(m_hScanner, ex)) != 0)
        return 0;
    if (extWritten)
        *extWritten = true;
    CamCalib128 old;
    // Face 0, the front, is the one kept, as the older record has room for one pose.
    ConvertCamCalibBack(calib, 0, old);
    uint8_t bytes[kCamCalibBytes];
    old.Write(bytes);
    if ((m_nStatus = SCN_SetCamCalib(m_hScanner, bytes)) != 0)
        return 0;
    // Reads the records back from the scanner so that m_camera matches what was just stored.
    UpdateCamParam();
    return 1;
}

// ---------------------------------------------------------------- camera records

void CScanComm::BuildCameraModel(CImage& camera, const ScanKinematics& kinematics) {
    camera.Reset();
    camera.pixelSize.x = camera.pixelSize.y = 0.0028;
    camera.width = 1200;
    camera.height = 1600;
    camera.center.x = 0.0, camera.center.y = -0.1, camera.center.z = 0.0;
    camera.angles.Set(-kPi / 2, 0.0, 0.0);
    camera.rotation.FromAngles(kRotXYZ, camera.angles);
    camera.camera.Reset();
    camera.camera.fiducialFlag = 0;
    camera.camera.name = "VSR2000";
    camera.camera.focalLength = 12.0;
    camera.camera.resolution.x = camera.camera.resolution.y = 0.0028;
    // The principal point is the middle of the image in millimetres: 1200 * 0.0028 / 2 = 1.68
    // across and 2.24 down.
    camera.camera.principalPoint.x = 1200 * 0.0028 / 2;
    camera.camera.principalPoint.y = 1600 * 0.0028 / 2;
    CXYZ0 m;
    CRot M;
    // The nominal pose is set up before the mirror and reflected here, so it follows the same
    // convention as the poses loaded from the scanner.
    TurnedMirror(UnpackKinematics(kinematics), kCameraMirrorAngle, m, M);
    CXYZ0 position = Position(camera);
    Reflect(m, M, position, camera.rotation);
    SetPosition(camera, position);
}

int CScanComm::BuildCameraModel(CImage& camera) {
    ScanKinematics k;
    GetKinematics(k);
    BuildCameraModel(camera, k);
    return 1;
}

// Places the current face's camera where the head now points. The stored pose is reflected at
// mirror angle v, turned by h about the azimuth axis and, if the user tilt is on, turned by the
// tilt matrix; this order must stay. If reading the angles or tilt status fails, it returns 0 with
// camera already overwritten by the unmoved pose.
int CScanComm::MakePhotoCamera(int width, int height, CImage& camera) {
    if (width <= 0 || height <= 0)
        return 0;
    camera.center.x = camera.center.y = camera.center.z = 0.0;
    camera.angles.Set(0, 0, 0);
    camera.rotation.SetIdentity();
    camera = m_camera[m_bBackFace ? 1 : 0];
    ScanKinematics record;
    GetKinematics(record);
    const KinematicAxes k = UnpackKinematics(record);
    double h = 0, v = 0;
    if (!GetAngles(h, v))
        return 0;
    // GetAngles delivers degrees, while the rotations below take radians.
    h *= kDegToRad;
    v *= kDegToRad;

    CXYZ0 m;
    CRot M;
    TurnedMirror(k, v, m, M);
    CXYZ0 position = Position(camera);
    CRot rotation = camera.rotation;
    // The stored rotation already contains one reflection; this second one makes it proper again,
    // so that ToAngles below can express it.
    Reflect(m, M, position, rotation);
    const CRot A = AxisRotation(k.azimuthAxis, h);
    position = Plus(k.azimuthPoint, Apply(A, position - k.azimuthPoint));
    // The rotation maps scene to camera, so turning the camera by A multiplies it by the inverse
    // of A on the right.
    rotation = Product(rotation, Transposed(A));
    CWPK angles;
    rotation.ToAngles(kRotXYZ, angles);

    int32_t userTilt = 0;
    if (!CheckTiltStatus(userTilt))
        return 0;
    if (userTilt) {
        double t[9];
        CRot T;
        if (GetTiltMatrix(t)) {
            // The tilt matrix arrives row by row, unlike the matrices in the calibration file,
            // which are stored by columns.
            T.r11 = t[0], T.r12 = t[1], T.r13 = t[2];
            T.r21 = t[3], T.r22 = t[4], T.r23 = t[5];
            T.r31 = t[6], T.r32 = t[7], T.r33 = t[8];
        }
        position = Apply(T, position);
        rotation = Product(rotation, Transposed(T));
        angles = {};
        rotation.ToAngles(kRotXYZ, angles);
    }
    SetPosition(camera, position);
    camera.rotation = rotation;
    camera.angles = angles;

    if (width == 1200 && height == 1600)
        camera.camera.name = "VSR2000_Fine";
    else if (width == 600 && height == 800)
        camera.camera.name = "VSR2000_Normal";
    else if (width == 300 && height == 400)
        camera.camera.name = "VSR2000_Low";
    else
        camera.camera.name = "VSR2000_Custom";
    // The stored resolution belongs to a 1200 x 1600 image. At 600 x 800 each pixel covers twice
    // the length, so 0.0028 becomes 0.0056 mm, while focal length and principal point, both in
    // millimetres, stay as they are.
    camera.camera.resolution.x *= 1200.0 / width;
    camera.camera.resolution.y *= 1600.0 / height;
    camera.pixelSize.x = camera.camera.resolution.x;
    camera.pixelSize.y = camera.camera.resolution.y;
    camera.width = width;
    camera.height = height;
    return 1;
}

// ---------------------------------------------------------------- live video

int CScanComm::SetCameraSize(int index) {
    if (!m_hScanner)
        return 0;
    // Kept before any command is sent, so BeginCameraView asks for this size again even if the
    // scanner refuses it now. Index 2 and any unlisted index mean 400 x 300.
    m_nCamSize = index;
    int width = 400, height = 300;
    if (index == 0)
        width = 1600, height = 1200;
    else if (index == 1)
        width = 800, height = 600;
    else if (index == 3)
        width = 200, height = 150;
    if ((m_nStatus = SCN_SetCamParam(m_hScanner, SCN_CAM_FORMAT, 1)) != 0) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsSCNSetCamParamSCNCAMFORMATFailed));
        return 0;
    }
    if ((m_nStatus = SCN_SetCamParam(m_hScanner, SCN_CAM_WIDTH, width)) != 0) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsSCNSetCamParamSCNCAMWIDTHFailed));
        return 0;
    }
    if ((m_nStatus = SCN_SetCamParam(m_hScanner, SCN_CAM_HEIGHT, height)) != 0) {
        ScanCommShow(scanner_text::Text(scanner_text::kIdsSCNSetCamParamSCNCAMHEIGHTFailed));
        return 0;
    }
    SCN_SetCamParam(m_hScanner, 4, 1);
    SCN_SetCamParam(m_hScanner, 5, 1);
    SCN_CameraCmd50(m_hScanner);
    m_nVideoWidth = width;
    m_nVideoHeight = height;
    // Three bytes per pixel, 360000 for 400 x 300. This size is also the limit DecodeCameraFrame
    // sets on an incoming frame.
    jpegBuffer_.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // Width and height change places because frames arrive landscape and are shown portrait.
    m_liveFrame.m_image.CreateImage(height, width, 24, 0, false, 0);
    m_nStatus = SCN_CameraCmd32(m_hScanner);
    m_bStreaming = 1;
    return 1;
}

// Needs the buffer and image that SetCameraSize creates, and returns 0 without them. A failing
// ready call gives 0 without a message, whereas an empty frame or a failed transfer is reported.
int CScanComm::DecodeCameraFrame() {
    if (!m_hScanner || m_liveFrame.m_image.IsEmpty() || jpegBuffer_.empty())
        return 0;
    int32_t size = 0;
    if ((m_nStatus = SCN_CameraReady(m_hScanner, &size)) != 0)
        return 0;
    if (size <= 0) {
        ScanCommShow(scanner_text::StatusText(scanner_text::kIdsSCNCameraReadyFailed, size));
        return 0;
    }
    // A frame never exceeds its raw pixels; a larger size word cannot be a frame.
    if (static_cast<std::size_t>(size) > jpegBuffer_.size()) {
        m_nStatus = SCN_ERR_MEMORY;
        return 0;
    }
    if ((m_nStatus = SCN_CameraGetData(m_hScanner, size, jpegBuffer_.data())) != 0) {
        ScanCommShow(scanner_text::StatusText(scanner_text::kIdsSCNCameraGetDataFailed, m_nStatus));
        return 0;
    }
    // Decodes straight into the live image, so a frame that breaks off with an error can leave
    // part of it already replaced.
    return DecodePortraitJpeg(jpegBuffer_.data(), static_cast<std::size_t>(size),
                              m_liveFrame.m_image)
               ? 1
               : 0;
}

int CScanComm::UpdateCameraFrame() {
    if (!m_hScanner || m_nWorker != 0 || !DecodeCameraFrame())
        return 0;
    ++frameCount_;
    const int64_t now = host_->TickMs();
    // The window closes with the first decoded frame more than 1000 ms after it opened: 15 frames
    // over 1050 ms give a rate of 15. Failed frames are not counted.
    if (now - frameTick_ > 1000) {
        m_nFrameRate = frameCount_;
        frameCount_ = 0;
        frameTick_ = now;
    }
    return 1;
}

void CScanComm::StopCameraView() {
    m_bStreaming = 0;
    FreeCameraBuffers();
}

void CScanComm::FreeCameraBuffers() {
    m_liveFrame.Reset();
    jpegBuffer_.clear();
    // clear keeps the capacity, which is 5760000 bytes at the largest size; this asks for it to be
    // given back.
    jpegBuffer_.shrink_to_fit();
}

// Failures to switch, read angles or load parameters are shown but do not stop the start of the
// view. The old buffers go first, since SetCameraSize creates new ones.
int CScanComm::BeginCameraView() {
    if (!m_hScanner)
        return 0;
    FreeCameraBuffers();
    if (!SwitchToCamAngles())
        ScanCommShow(scanner_text::Text(scanner_text::kIdsSwitchToCamAnglesFailed));
    if (!GetCamAngles(m_liveFrame.m_dH, m_liveFrame.m_dV))
        ScanCommShow(scanner_text::Text(scanner_text::kIdsGetCamAnglesFailed));
    if (!UpdateCamParam())
        ScanCommShow(scanner_text::Text(scanner_text::kIdsUpdateCamParamFailed));
    SetCameraSize(m_nCamSize);
    ResetCrosshair();
    return 1;
}

int CScanComm::ResetCrosshair() {
    // The middle of the full 1200 x 1600 image, whatever the video size.
    m_nCrosshairX = 600;
    m_nCrosshairY = 800;
    return 1;
}

// Turns the head so that the clicked point comes to the crosshair. x and y must be in pixels of
// the 1200 x 1600 image, the size the camera is built for here.
int CScanComm::CenterOnImagePoint(double x, double y) {
    if (!m_hScanner)
        return 0;
    double camH = 0, camV = 0;
    if (!GetCamAngles(camH, camV))
        return 0;
    m_liveFrame.m_dH = camH;
    m_liveFrame.m_dV = camV;
    CImage camera;
    if (!MakePhotoCamera(1200, 1600, camera))
        return 0;
    const CRot back = Transposed(camera.rotation);
    auto direction = [&](double px, double py, double& azimuth, double& elevation) {
        CXYZ pixel(px, py, 0.0), photo;
        camera.PixelToPhoto(pixel, photo, false);
        // The image plane lies at minus the focal length on the camera's z axis; the transposed
        // rotation carries the ray back into the scanner's frame.
        const CXYZ0 ray = Apply(back, CXYZ0(photo.x, photo.y, -camera.camera.focalLength));
        azimuth = std::atan2(ray.y, ray.x);
        elevation = std::atan2(ray.z, std::sqrt(ray.x * ray.x + ray.y * ray.y));
    };
    double crossAz = 0, crossEl = 0, clickAz = 0, clickEl = 0;
    direction(m_nCrosshairX, m_nCrosshairY, crossAz, crossEl);
    direction(x, y, clickAz, clickEl);
    // Azimuths from atan2 jump at plus and minus pi, so a plain subtraction could be off by a full
    // turn.
    const double dH = AngleDifference(clickAz, crossAz);
    const double dV = AngleDifference(clickEl, crossEl);
    double h = camH * kDegToRad, v = camV * kDegToRad;
    // The correction changes sign between the two faces.
    if (!m_bBackFace)
        h -= dH, v -= dV;
    else
        h += dH, v += dV;
    NormalizeAngle(h);
    NormalizeAngle(v);
    h /= kDegToRad;
    v /= kDegToRad;
    if (!SetTelescopeAnglesAlt(h, v))
        return 0;
    // Stored only after the move has succeeded; on failure the live frame keeps the angles read at
    // the start.
    m_liveFrame.m_dH = h;
    m_liveFrame.m_dV = v;
    return 1;
}

// ---------------------------------------------------------------- stills

int CScanComm::SetCameraRegister(int32_t reg, int32_t value) {
    if (!m_hScanner)
        return 0;
    return (m_nStatus = SCN_SetCamRegister(m_hScanner, reg, value)) == 0;
}

// Each entry is "register,value" in decimal: "12,5" sets register 12 to 5. Entries that do not
// split into two fields are skipped, and text that is not a number counts as 0. The first refused
// register ends the loop, with the earlier ones already set.
int CScanComm::ApplyCameraRegisters() {
    for (const std::string& entry : m_camRegisters) {
        std::vector<std::string> fields;
        if (entry.find(',') == std::string::npos)
            continue;
        if (SplitCommaFields(entry, 2, fields) != 2)
            continue;
        const auto reg = static_cast<int32_t>(std::strtol(fields[0].c_str(), nullptr, 10));
        const auto value = static_cast<int32_t>(std::strtol(fields[1].c_str(), nullptr, 10));
        if (!SetCameraRegister(reg, value))
            return 0;
    }
    return 1;
}

int CScanComm::CaptureStill(int jpegWidth, int jpegHeight, CDib& image) {
    if (!m_hScanner || jpegWidth <= 0 || jpegHeight <= 0)
        return 0;
    CDib still;
    if (!still.CreateImage(jpegHeight, jpegWidth, 24, 0, false, 0))
        return 0;
    if (!ApplyCameraRegisters())
        return 0;
    host_->SleepMs(200);
    int32_t size = 0;
    uint8_t* data = nullptr;
    if ((m_nStatus = SCN_GetCameraImage(m_hScanner, &size, &data)) != 0 || size <= 0) {
        // The library hands over a buffer that this method must free, also on failure; free
        // accepts the null pointer left when nothing was allocated.
        std::free(data);
        return 0;
    }
    host_->SleepMs(200);
    const bool decoded = DecodePortraitJpeg(data, static_cast<std::size_t>(size), still);
    // Released before the result is tested, so both outcomes free it.
    std::free(data);
    if (!decoded)
        return 0;
    // The previous image stays in place unless the still arrived whole.
    image = still;
    return 1;
}

int CScanComm::TakePhoto(int sizeIndex, CDib& image, CImage& camera, SCAN_STATUS& status) {
    if (!m_hScanner)
        return 0;
    if (!m_bBackFace && !SwitchToCamAngles())
        return 0;
    if (!UpdateCamParam())
        return 0;
    // The indexes match SetCameraSize for 0 and 1 only in part of their range: here 3 also means
    // 400 x 300.
    int width = 400, height = 300;
    if (sizeIndex == 0)
        width = 1600, height = 1200;
    else if (sizeIndex == 1)
        width = 800, height = 600;
    // Stops at the first refused parameter, leaving that call's code in m_nStatus.
    if ((m_nStatus = SCN_SetCamParam(m_hScanner, SCN_CAM_FORMAT, 1)) != 0 ||
        (m_nStatus = SCN_SetCamParam(m_hScanner, SCN_CAM_WIDTH, width)) != 0 ||
        (m_nStatus = SCN_SetCamParam(m_hScanner, SCN_CAM_HEIGHT, height)) != 0)
        return 0;
    if ((m_nStatus = SCN_GetStatus(m_hScanner, &status.tiltValid, &status.tiltX, &status.tiltY,
                                   &status.batteryInt, &status.batteryExt)) != 0)
        return 0;
    if (!CaptureStill(width, height, image))
        return 0;
    int w = 0, h = 0;
    image.GetDimensions(w, h);
    // The image is portrait by now, so a 1600 x 1200 still asks for a 1200 x 1600 camera. If this
    // step fails, the result is 0 although image already holds the new photo.
    return MakePhotoCamera(w, h, camera);
}
