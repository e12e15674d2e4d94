// A camera at the instrument's centre looking north and slightly up, and a target on the
// sphere of 20 m around it, seen a little off the image centre: the target-aim job's
// world, where an instrument pointed at the target measures it exactly.
#pragma once

#include <cmath>

#include "image/matching/img_feature.h"
#include "instrument/geometry/angles.h"

namespace instrument_ui_test {

struct AimScene {
    AimScene() {
        feature.width = 640;
        feature.height = 512;
        feature.pixelSize.x = feature.pixelSize.y = 0.01;
        feature.camera.focalLength = 10.0;
        feature.camera.principalPoint.x = 3.2;
        feature.camera.principalPoint.y = 2.56;
        feature.camera.resolution = feature.pixelSize;
        feature.angles.omega = 95.0 * kPi / 180.0;
        feature.angles.phi = 0.0;
        feature.angles.kappa = 0.0;
        feature.rotation.FromAngles(4, feature.angles);
        feature.ComputeOrigin();

        CRot back = feature.rotation;
        back.Transpose();
        double ax, ay, az, ux, uy, uz, wx, wy, wz;
        back.Transform(0, 0, -1, ax, ay, az);
        back.Transform(1, 0, 0, ux, uy, uz);
        back.Transform(0, 1, 0, wx, wy, wz);
        // The instrument's angles of the camera axis (its x and y are the model's y and x).
        axisH = std::atan2(ax, ay) * 180.0 / kPi;
        NormalizeAngle360(axisH);
        axisZenith = std::acos(az) * 180.0 / kPi;

        const double dx = ax + 0.06 * ux + 0.04 * wx, dy = ay + 0.06 * uy + 0.04 * wy,
                     dz = az + 0.06 * uz + 0.04 * wz;
        const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
        target.x = radius * dx / n;
        target.y = radius * dy / n;
        target.z = radius * dz / n;

        CXYZ ground = target, photo, pixel;
        ground.x *= 1000.0;
        ground.y *= 1000.0;
        ground.z *= 1000.0;
        feature.GroundToPhoto(ground, photo);
        feature.PhotoToPixel(photo, pixel, true, 1e-12);
        feature.ToCorrected(pixel, corrected);
    }

    // The target point as the feature scan hands it over: its corrected pixel in u and v.
    CXYZ Target() const {
        CXYZ t;
        t.u = static_cast<float>(corrected.x);
        t.v = static_cast<float>(corrected.y);
        return t;
    }
    // The pixel of the camera axis.
    CXYZ StartPixel() {
        CXYZ photo, pixel;
        feature.PhotoToPixel(photo, pixel, true, 1e-12);
        return pixel;
    }

    CImgFeature feature;
    double radius = 20.0;
    double axisH = 0.0, axisZenith = 0.0;
    CXYZ target, corrected;
};

}  // namespace instrument_ui_test
