// The scanner camera's mounting calibration captures and the kinematic tests.
#include "instrument/ui/scanner_camera_orientation.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/geometry/angles.h"
#include "core/geometry/point_name.h"
#include "image/raster/dib.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/scanner_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"

namespace scanner_orientation {

namespace {

constexpr const char* kTargetLayer = "TARGET";
constexpr const char* kGcpLayer = "GCP";
constexpr int kGcpColour = 6;
// The mosaic's cells lie this far apart in camera angles (degrees).
constexpr double kCellH = 5.333333333333333, kCellV = 7.333333333333333;

void EnsureColouredLayer(CMensuraDoc& doc, const std::string& name, int colour) {
    // A layer the model already has keeps its own colour.
    if (doc.FindLayer(name))
        return;
    doc.EnsureLayer(name);
    doc.FindLayer(name)->colour = colour;
}

std::string Numbered(const char* format, int n) {
    char text[32];
    // The width in formats such as "F%02d" is a minimum: 1 gives F01 and 100 gives F100.
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Appends, for each of the first `count` points on "TARGET", the point the transform
// gives, on `layer` under the next name of `format`.
void AppendTransformedTargets(CMensuraDoc& doc, std::size_t count, const std::string& layer,
                              const char* format, int& counter,
                              const std::function<CXYZ0(const CXYZ0&)>& transform) {
    // The caller takes `count` before its first append, so points added here are never transformed
    // again, although the list grows during the loop.
    for (std::size_t i = 0; i < count && i < doc.m_points.size(); ++i) {
        if (doc.m_points[i].layer != kTargetLayer)
            continue;
        // A copy, because push_back may move the list's storage; it also carries over the target's
        // other fields.
        CXYZ point = doc.m_points[i];
        const CXYZ0 moved = transform(point);
        point.x = moved.x, point.y = moved.y, point.z = moved.z;
        point.layer = layer;
        // The counter belongs to the caller, so numbering runs on from one camera position to the
        // next.
        point.name = Numbered(format, counter++);
        point.selected = 0;
        doc.m_points.push_back(point);
    }
}

// The mosaic's free name: "FRONT001" or "BACK001" counted up while the model has it.
std::string FreeMosaicName(const CMensuraDoc& doc, bool back) {
    std::string name = back ? "BACK001" : "FRONT001";
    int c = -1, k = -1;
    while (doc.FindImage(name, c, k)) {
        const std::string next = IncrementName(name);
        if (next == name)
            break;  // no free number left: the store below refuses the taken name
        name = next;
    }
    return name;
}

}  // namespace

bool PasteMosaicCell(CDib& mosaic, const CDib& cell, int j, int k) {
    const int w = mosaic.Width(), h = mosaic.Height();
    if (cell.Width() != w || cell.Height() != h)
        return false;
    // The block is read and written at the same place in both pictures. With a width of 300 the
    // thirds are 100 wide, and k = 2 runs from 200 to 299, not 300.
    const int p = w / 3, q = h / 3;
    // The last column and row stay the reference photograph's.
    DibRect rect;
    rect.left = k * p;
    rect.top = j * q;
    rect.right = std::min((k + 1) * p, w - 1);
    rect.bottom = std::min((j + 1) * q, h - 1);
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    std::vector<uint8_t> block(3 * static_cast<std::size_t>(rect.Width()) *
                               static_cast<std::size_t>(rect.Height()));
    // The mosaic is touched only after the cell's block has been read.
    return cell.GetRect(block.data(), rect, kChannelBgr) &&
           mosaic.SetRect(block.data(), rect, kChannelBgr);
}

// Photographs the reference view, replaces its nine fields by views taken with the telescope
// offset, and for each view adds the targets as that camera position sees them. Picture, control
// points and kinematics thus describe the same nine positions. Returns 1 only when the model took
// the image.
int CaptureOrientationMosaic(CMensuraDoc& doc, CScanComm& s, const LiveCamera& live) {
    const bool view = live.HasView();
    if (view)
        live.Stop();
    // The control points and the .kin file hold the scanner's own record: a default one
    // would calibrate the mounting against axes the scanner does not have.
    uint8_t raw[kKinematicsBytes] = {};
    ScanKinematics kinematics;
    // The order matters: the handle is tested before the call, and the record is parsed only after
    // a status of 0.
    if (!s.m_hScanner || (s.m_nStatus = SCN_GetKinematics(s.m_hScanner, raw)) != 0 ||
        !kinematics.Read(raw, sizeof raw)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsFailedToGetKinematicParameters));
        return 0;
    }
    const KinematicAxes axes = CScanComm::UnpackKinematics(kinematics);

    EnsureColouredLayer(doc, kGcpLayer, kGcpColour);
    doc.m_currentLayer = kGcpLayer;
    doc.m_controlPointLayer = kGcpLayer;

    // Fixed before any control point is added; all nine cells work from this same set of points.
    const std::size_t count = doc.m_points.size();
    if (count == 0)
        return 0;
    double h0 = 0, v0 = 0;
    // The camera angles at the telescope's zero position are the centre from which the cell
    // offsets are counted, and they are stored with the image.
    if (!s.SetTelescopeAngles(0.0, 0.0) || !s.GetCamAngles(h0, v0)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsGetAnglesError));
        return 0;
    }
    CDib mosaic;
    CImage camera;
    SCAN_STATUS status;
    // This photograph fills the whole mosaic first and supplies the camera of the stored image, so
    // whatever the cells do not cover still shows the reference view.
    if (!s.TakePhoto(0, mosaic, camera, status)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsGetImageError));
        return 0;
    }
    const bool back = s.m_bBackFace != 0;
    int counter = 1;
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            // On the front face the top left cell is turned by +5.33 and +7.33 degrees, on the
            // back face by the same amounts with opposite signs.
            const int mh = back ? k - 1 : 1 - k;
            const int mv = back ? j - 1 : 1 - j;
            if (!s.SetTelescopeAngles(h0 + mh * kCellH, v0 + mv * kCellV)) {
                platform::ShowMessage(scanner_text::Text(scanner_text::kIdsSetAnglesError));
                return 0;
            }
            s.Wait(500);
            CDib cell;
            CImage cellCamera;
            SCAN_STATUS cellStatus;
            if (!s.TakePhoto(0, cell, cellCamera, cellStatus)) {
                platform::ShowMessage(scanner_text::Text(scanner_text::kIdsGetImageError));
                return 0;
            }
            // A failed paste is only reported: that field keeps the reference picture, and its
            // control points are still added.
            if (!PasteMosaicCell(mosaic, cell, j, k))
                platform::ShowMessage(scanner_text::Text(scanner_text::kIdsDibError));
            double rh = 0, rv = 0;
            // The points are computed from the angles read back here rather than from those
            // commanded above.
            s.GetAngles(rh, rv);
            AppendTransformedTargets(
                doc, count, kGcpLayer, back ? "B%02d" : "F%02d", counter, [&](const CXYZ0& x) {
                    return CScanComm::PointSeenByCamera(axes, rh * kDegToRad, rv * kDegToRad, x);
                });
        }
    }
    if (!s.SetTelescopeAngles(0.0, 0.0))
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsSetAnglesError));

    const std::string name = FreeMosaicName(doc, back);
    CCamera cameraOfImage = camera.camera;
    const int added = doc.AddInstrumentImage(mosaic, camera, cameraOfImage, name, h0, v0);
    doc.OnSaveDocument(doc.GetPathName());
    if (added > 0)
        doc.UpdateAllData();
    // Sharing the mosaic's name ties the record to the picture it was captured with.
    scan_maintenance::WriteKinFile(doc.m_modelFolder + name + ".kin", kinematics);
    if (view)
        live.Start();
    return added > 0 ? 1 : 0;
}

// One mosaic per face. The face flag sets the direction of the offsets, the image name and the
// point prefix, so it must be set before each capture. The back face is captured even if the front
// one failed, and the flag and telescope end at zero.
void RunCameraOrientationCapture(CMensuraDoc& doc, CScanComm& s, const LiveCamera& live) {
    if (!s.m_hScanner)
        return;
    s.m_bBackFace = 0;
    CaptureOrientationMosaic(doc, s, live);
    s.m_bBackFace = 1;
    CaptureOrientationMosaic(doc, s, live);
    s.m_bBackFace = 0;
    s.SetTelescopeAngles(0.0, 0.0);
}

// A fixed record, so that the virtual test runs without a scanner and gives the same axes every
// time.
ScanKinematics VirtualGcpKinematics() {
    ScanKinematics k;
    const int32_t words[18] = {0,           0,          -2147483647, 0,    0,   0,
                               -2147483627, -203986,    -229148,     0,    0,   95,
                               230028,      1509072360, -1527869945, -235, -35, -50};
    std::copy(words, words + 18, k.words);
    return k;
}

// Builds two point sets from the same targets, one through the kinematic axes and one by plain
// rotation, so that they can be compared in the model.
int RunVirtualGcpTest(CMensuraDoc& doc) {
    const std::size_t count = doc.m_points.size();
    if (count == 0)
        return 0;
    const KinematicAxes axes = CScanComm::UnpackKinematics(VirtualGcpKinematics());
    EnsureColouredLayer(doc, kGcpLayer, kGcpColour);
    doc.m_currentLayer = kGcpLayer;
    int counter = 1;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            // Nine positions: v takes -82, -78.5 and -75 degrees, h takes -6, 0 and 6. Three
            // targets therefore give 27 points.
            const double v = (3.5 * i - 78.5) * kDegToRad, h = 6.0 * j * kDegToRad;
            AppendTransformedTargets(doc, count, kGcpLayer, "P%02d", counter, [&](const CXYZ0& x) {
                return CScanComm::PointSeenByCamera(axes, h, v, x);
            });
        }
    EnsureColouredLayer(doc, "GCP_OLD", 0);
    doc.m_currentLayer = "GCP_OLD";
    // Numbering restarts and the loops run in the same order, so a name such as P05 stands for the
    // same target and the same i and j on both layers.
    int oldCounter = 1;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            CRot r;
            // No mounting axes enter here: the target is only rotated, by steps of 7 and 6
            // degrees.
            r.FromAngles(kRotXYZ, CWPK(7.0 * i * kDegToRad, 0.0, 6.0 * j * kDegToRad));
            AppendTransformedTargets(doc, count, "GCP_OLD", "P%02d", oldCounter,
                                     [&](const CXYZ0& x) {
                                         CXYZ in(x.x, x.y, x.z), out;
                                         r.RotateVector(in, out);
                                         return CXYZ0(out.x, out.y, out.z);
                                     });
        }
    doc.InvalidateGLViewData();
    return 1;
}

int RunDozoruCheckTest(CMensuraDoc& doc, CScanComm& s) {
    if (!s.m_hScanner)
        return 0;
    const std::string layer = "DOZORU_CHECK_PT";
    doc.EnsureLayer(layer);
    int counter = 1;
    // Stops at 170 because 180 would repeat the direction of -180; 36 by 19 directions make 684
    // shots.
    for (int hh = -180; hh <= 170; hh += 10)
        for (int vv = -45; vv <= 45; vv += 5) {
            double x = 0, y = 0, z = 0;
            // A direction without a result uses no number, so the names stay consecutive.
            if (!s.MeasureXYZ(hh, vv, 500000, x, y, z))
                continue;
            CXYZ point(std::to_string(counter++), x, y, z);
            point.layer = layer;
            doc.m_points.push_back(point);
        }
    doc.SetModifiedFlag(true);
    doc.InvalidateGLViewData();
    // The counter starts at 1 and is one ahead, so this is the number of points added.
    return counter - 1;
}

}  // namespace scanner_orientation
