// The archive forms of cameras, images and image points: small serialisable classes that
// the model archive stores (cameras as CCamera0 records) and re-creates by class name, each
// registered with schema 0, independent of the working records CCamera and CImage.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "orientation/camera/camera.h"
#include "platform/base/archive.h"

class C2DPoint : public platform::Object {
    SW_DECLARE_SERIAL(C2DPoint)
public:
    // Archived: x, y.
    void Serialize(platform::Archive& ar) override;

    double x = 0.0;
    double y = 0.0;
};

class C3DPoint : public C2DPoint {
    SW_DECLARE_SERIAL(C3DPoint)
public:
    // Archived: x, y, z.
    void Serialize(platform::Archive& ar) override;

    double z = 0.0;
};

class C2DPointInfo : public C2DPoint {
    SW_DECLARE_SERIAL(C2DPointInfo)
public:
    // Archived: name, x, y, d3, d4, d1, d2, i1, i2 (not i3).
    void Serialize(platform::Archive& ar) override;

    std::string name;
    double d1 = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0;
    int i1 = 1, i2 = 0, i3 = 0;
};

class C3DPointInfo : public C2DPointInfo {
    SW_DECLARE_SERIAL(C3DPointInfo)
public:
    // Archived: name, x, y, e1, d3, d4, e3, d1, d2, e2, i1, i2, e4.
    void Serialize(platform::Archive& ar) override;

    double e1 = 0.0, e2 = 0.0, e3 = 0.0, e4 = 0.0;
};

class CExtPara : public platform::Object {
    SW_DECLARE_SERIAL(CExtPara)
public:
    // Archived: a1 .. a6, then m11 .. m33 (not b1 .. b6).
    void Serialize(platform::Archive& ar) override;

    std::array<double, 6> a{};
    std::array<double, 6> b{};
    std::array<double, 9> m{};  // 3 x 3, row by row
};

class CInnPara : public platform::Object {
    SW_DECLARE_SERIAL(CInnPara)
public:
    // Archived: focal length, principal point x, y, p4, p5, distortion model, coefficients
    // (count, then the values); not the second array.
    void Serialize(platform::Archive& ar) override;
    void Reset();

    double focalLength = 0.0;  // mm
    double principalX = 0.0;   // mm
    double principalY = 0.0;
    double p4 = 0.0, p5 = 0.0;
    int distortionModel = 0;
    std::vector<double> coefficients;
    std::vector<double> extra;
};

class CCamera0 : public platform::Object {
    SW_DECLARE_SERIAL(CCamera0)
public:
    CCamera0() { Reset(); }

    // Archived: name, resolution x, y, fiducial flag, image file list, the interior
    // parameters, the fiducial marks (count, then each mark).
    void Serialize(platform::Archive& ar) override;
    // Empty name and lists, interior parameters reset, flag 0, resolution (1, 1).
    void Reset();

    // The archive form of a camera: its name with ".cmr", its image names with ".swc", the
    // coefficients its distortion type uses.
    void SetFromCamera(const CCamera& camera);
    // Back to a working camera: file titles of the names, at most ten coefficients.
    void ApplyToCamera(CCamera& camera) const;

    std::string name;  // camera file name with its ".cmr" extension
    CInnPara inner;
    std::vector<C2DPointInfo> fiducialMarks;
    int fiducialFlag = 0;
    std::vector<std::string> imageFiles;  // image point file names with ".swc"
    double resolutionX = 1.0;             // mm per pixel
    double resolutionY = 1.0;
};

class CImage0 : public platform::Object {
    SW_DECLARE_SERIAL(CImage0)
public:
    CImage0() { Reset(); }

    // Archived: image name, image points (count, then each point), exterior parameters.
    void Serialize(platform::Archive& ar) override;
    void Reset();

    int number = 0;
    std::string imageName;
    std::string secondName;
    int value1 = 0, value2 = 0, value3 = 0;
    std::vector<C2DPointInfo> points;
    std::vector<C2DPointInfo> secondPoints;
    CExtPara exterior;
    std::vector<double> values1;
    std::vector<double> values2;
    int flag = 1;
};
