// Generated photogrammetric scenes for the orientation tests: ground points, cameras with known
// exterior orientations, the photo coordinates they see, and controlled noise.
//
// Frames and units follow the orientation code: rotations of axis order 4 map ground
// difference vectors into the camera frame, photo x = -c U / W, y = -c V / W with
// (U, V, W) = R (P - X0); photo coordinates in the unit of the principal distance (mm), ground
// coordinates in whatever unit the test chooses. Every random draw comes from a seeded
// generator of our own, so a scene repeats on every machine and library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"

namespace testsupport {

// Deterministic random numbers (splitmix64 seeding a xorshift generator).
class SceneRandom {
public:
    explicit SceneRandom(std::uint64_t seed);
    // Uniform in [0, 1).
    double Uniform();
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Normally distributed with mean 0 and the standard deviation (Box-Muller).
    double Gaussian(double sigma);

private:
    std::uint64_t state_;
};

// One photograph of the scene: its pose and the photo points it sees, named like the ground
// points.
struct SceneImage {
    std::string name;
    CXYZ centre;              // projection centre X0, Y0, Z0
    CWPK angles;              // omega, phi, kappa of axis order 4
    CRot rotation;            // built from the angles
    std::vector<CXYZ> photo;  // photo coordinates (z = 0)
};

struct Scene {
    double focalLength = 50.0;  // principal distance c
    // Half the picture format in photo units: points projected outside are not seen.
    double halfWidth = 18.0;
    double halfHeight = 12.0;
    std::vector<CXYZ> ground;
    std::vector<SceneImage> images;

    // Adds an image with the pose; call Photograph afterwards.
    SceneImage& AddImage(const std::string& name, const CXYZ& centre, const CWPK& angles);
    // Projects every ground point into every image and keeps those in front of the camera and
    // inside the format (the previous photo points are replaced).
    void Photograph();
    // The ground point of the name, or null.
    const CXYZ* FindGround(const std::string& name) const;
    // The image of the name, or null.
    const SceneImage* FindImage(const std::string& name) const;
    // Distance between two named ground points (a known length); -1 when one is missing.
    double GroundDistance(const std::string& a, const std::string& b) const;
    // In how many images the named point is seen.
    int SeenCount(const std::string& name) const;
    // Names of the points both images see.
    std::vector<std::string> CommonPoints(size_t a, size_t b) const;
};

// An aerial block: `rows` strips of `columns` near-vertical images each, flown along ground
// +X and spaced along +Y, over ground points spread at random above the datum Z = 0. Images
// are named "img_01.jpg", "img_02.jpg", ... strip by strip; ground points "P1", "P2", ...
// A strip is a block of one row.
struct BlockLayout {
    int rows = 1;
    int columns = 4;
    double height = 100.0;       // flying height above the datum
    double base = 28.0;          // between neighbours of a strip
    double stripSpacing = 30.0;  // between strips
    double relief = 12.0;        // ground heights lie in [0, relief]
    double tilt = 0.03;          // largest |omega| and |phi| (radians)
    double turn = 0.05;          // largest |kappa| (radians)
    double pointSpacing = 6.0;   // mean spacing of the ground points
    std::uint64_t seed = 1;
};
Scene AerialBlock(const BlockLayout& layout);

// Copies of every `step`-th ground point starting with the first: control points.
std::vector<CXYZ> EveryNth(const std::vector<CXYZ>& points, int step);

// The axis-order-4 rotation of the angles.
CRot RotationOf(const CWPK& angles);

// Photo coordinates of a ground point: a copy of the point with x, y replaced and z = 0.
// False (output untouched) when the point is not in front of the camera (W >= 0).
bool ProjectToPhoto(const CRot& rotation, const CXYZ& centre, double focalLength,
                    const CXYZ& ground, CXYZ& photo);

// Angles of a camera at `centre` looking at `target` (its negative z axis through the target),
// turned about its axis by `kappa`. The camera's y axis points as near to ground +Y as the
// view allows, so a level camera looking along -Z has all angles 0 before the turn.
CWPK LookAtAngles(const CXYZ& centre, const CXYZ& target, double kappa);

// `count` points spread uniformly over the box [lo, hi], named prefix + 1, 2, ...
std::vector<CXYZ> BoxPoints(int count, const CXYZ0& lo, const CXYZ0& hi, std::uint64_t seed,
                            const std::string& prefix = "P");

// A regular grid of nx by ny points on the plane Z = z over [x0, x1] x [y0, y1], named
// prefix + 1, 2, ... row by row.
std::vector<CXYZ> GridPoints(int nx, int ny, double x0, double x1, double y0, double y1, double z,
                             const std::string& prefix = "G");

// Copies of the points with independent Gaussian noise of the standard deviation added to x
// and y (and to z when `alsoZ`).
std::vector<CXYZ> Disturbed(const std::vector<CXYZ>& points, double sigma, std::uint64_t seed,
                            bool alsoZ = false);

// Pixel coordinates (column, row from the top-left pixel) of photo points in the pixel mode of
// an image record: column = (x + x0) / px, row = (y0 - y) / py.
CXYZ PhotoToPixel(const CXYZ& photo, const CXYZ0& principalPoint, double px, double py);

// The largest distance between equally indexed points of two lists (x, y and z).
double MaxDistance(const std::vector<CXYZ>& a, const std::vector<CXYZ>& b);

// Largest absolute difference of two angle triples, each difference folded into [-pi, pi].
double MaxAngleDifference(const CWPK& a, const CWPK& b);

}  // namespace testsupport
