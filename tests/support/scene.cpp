// The generated photogrammetric scenes of the orientation tests, from seeded random numbers
// (scene.h).
#include "tests/support/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace testsupport {

namespace {

// Advances the caller's x in place, so a second call gives the next number. Unsigned arithmetic
// wraps by definition, which keeps the result equal on every machine.
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The vector must have some length: a zero vector would give 0 / 0, a NaN in each coordinate.
CXYZ0 Normalised(const CXYZ0& v) {
    const double len = v.Length();
    return {v.x / len, v.y / len, v.z / len};
}

CXYZ0 Cross(const CXYZ0& a, const CXYZ0& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

SceneRandom::SceneRandom(std::uint64_t seed) {
    std::uint64_t s = seed;
    state_ = SplitMix(s);
    // The shifts and xors of Uniform turn 0 into 0 again, so a zero state would yield nothing but
    // zeros and leave Gaussian in its loop for ever.
    if (state_ == 0)
        state_ = 1;
}

double SceneRandom::Uniform() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t r = state_ * 0x2545f4914f6cdd1dull;
    // A double holds 53 significant bits exactly, so the top 53 are kept and scaled by 2^-53. The
    // largest result is 1 - 2^-53; keeping all 64 bits could round up to 1.
    return static_cast<double>(r >> 11) * 0x1.0p-53;
}

double SceneRandom::Gaussian(double sigma) {
    double u1 = Uniform();
    // The logarithm of 0 is infinite, so a zero is drawn again.
    while (u1 <= 0.0)
        u1 = Uniform();
    const double u2 = Uniform();
    // The sine partner of the pair is dropped, so no value is carried between calls. With u1 =
    // 0.1353 (e^-2) and u2 = 0 the result is 2 sigma.
    return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// The reference points into the images vector, so the next AddImage may leave it dangling. Whoever
// changes the angles through it must rebuild the rotation too, as Photograph projects with the
// rotation alone.
SceneImage& Scene::AddImage(const std::string& name, const CXYZ& centre, const CWPK& angles) {
    SceneImage image;
    image.name = name;
    image.centre = centre;
    image.angles = angles;
    image.rotation = RotationOf(angles);
    images.push_back(std::move(image));
    return images.back();
}

// Points keep the order of the ground list. Run it again after a change to the ground, a pose, the
// focal length or the format, since nothing else refreshes the photo lists.
void Scene::Photograph() {
    for (SceneImage& image : images) {
        image.photo.clear();
        for (const CXYZ& p : ground) {
            CXYZ q;
            if (!ProjectToPhoto(image.rotation, image.centre, focalLength, p, q))
                continue;
            if (std::fabs(q.x) > halfWidth || std::fabs(q.y) > halfHeight)
                continue;
            image.photo.push_back(q);
        }
    }
}

// The pointer is good until the ground vector changes. Where a name occurs twice, the first point
// wins.
const CXYZ* Scene::FindGround(const std::string& name) const {
    for (const CXYZ& p : ground) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

const SceneImage* Scene::FindImage(const std::string& name) const {
    for (const SceneImage& image : images) {
        if (image.name == name)
            return &image;
    }
    return nullptr;
}

double Scene::GroundDistance(const std::string& a, const std::string& b) const {
    const CXYZ* pa = FindGround(a);
    const CXYZ* pb = FindGround(b);
    return pa && pb ? pa->Distance(*pb) : -1.0;
}

int Scene::SeenCount(const std::string& name) const {
    int count = 0;
    for (const SceneImage& image : images) {
        for (const CXYZ& p : image.photo) {
            if (p.name == name) {
                ++count;
                // One hit is enough: an image counts once even if the name occurs twice in it.
                break;
            }
        }
    }
    return count;
}

// Both arguments are indices into images and must be in range. The names come in the order of
// image a.
std::vector<std::string> Scene::CommonPoints(size_t a, size_t b) const {
    std::vector<std::string> names;
    for (const CXYZ& p : images[a].photo) {
        for (const CXYZ& q : images[b].photo) {
            if (p.name == q.name) {
                names.push_back(p.name);
                break;
            }
        }
    }
    return names;
}

Scene AerialBlock(const BlockLayout& layout) {
    Scene scene;
    SceneRandom random(layout.seed);
    // Ground cover of one image at the datum, half along x and y.
    const double halfX = scene.halfWidth * layout.height / scene.focalLength;
    // By similar triangles, the default layout gives 18 * 100 / 50 = 36 along x and 12 * 100 / 50
    // = 24 along y.
    const double halfY = scene.halfHeight * layout.height / scene.focalLength;
    const double x1 = (layout.columns - 1) * layout.base;
    const double y1 = (layout.rows - 1) * layout.stripSpacing;
    const CXYZ0 lo(-halfX, -halfY, 0.0), hi(x1 + halfX, y1 + halfY, layout.relief);
    const double area = (hi.x - lo.x) * (hi.y - lo.y);
    // One point per square of the spacing. The defaults give 156 * 48 = 7488 of area, divided by
    // 36, so 208 points.
    const int count = static_cast<int>(area / (layout.pointSpacing * layout.pointSpacing));
    // The points get a seed derived from the layout's, so that they do not repeat the draws used
    // for the camera poses.
    scene.ground = BoxPoints(count, lo, hi, layout.seed * 7919 + 1);
    int number = 0;
    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "img_%02d.jpg", ++number);
            const CXYZ centre(c * layout.base, r * layout.stripSpacing,
                              layout.height + random.Uniform(-1.0, 1.0));
            // Drawn one by one: the order of a call's arguments differs between compilers,
            // and the scene must not. Last angle first keeps the blocks the tests were tuned on.
            const double kappa = random.Uniform(-layout.turn, layout.turn);
            const double phi = random.Uniform(-layout.tilt, layout.tilt);
            const double omega = random.Uniform(-layout.tilt, layout.tilt);
            const CWPK angles(omega, phi, kappa);
            scene.AddImage(name, centre, angles);
        }
    }
    scene.Photograph();
    return scene;
}

std::vector<CXYZ> EveryNth(const std::vector<CXYZ>& points, int step) {
    std::vector<CXYZ> out;
    // A step of 0 would never end the loop, so anything below 1 counts as 1. Step 3 takes indices
    // 0, 3, 6 and so on.
    for (size_t i = 0; i < points.size(); i += static_cast<size_t>(step < 1 ? 1 : step))
        out.push_back(points[i]);
    return out;
}

CRot RotationOf(const CWPK& angles) {
    CRot r;
    r.FromAngles(kRotXYZ, angles);
    return r;
}

bool ProjectToPhoto(const CRot& rotation, const CXYZ& centre, double focalLength,
                    const CXYZ& ground, CXYZ& photo) {
    double u, v, w;
    rotation.Transform(ground.x - centre.x, ground.y - centre.y, ground.z - centre.z, u, v, w);
    // The camera looks along its negative z axis, so a visible point has a negative w. The test
    // also keeps w = 0 out of the division below.
    if (w >= 0.0)
        return false;
    // The copy brings the point's name along, by which images and ground are matched. With c = 50,
    // u = 10 and w = -100, x becomes 5.
    photo = ground;
    photo.Set(-focalLength * u / w, -focalLength * v / w, 0.0);
    return true;
}

CWPK LookAtAngles(const CXYZ& centre, const CXYZ& target, double kappa) {
    // Points from the target back to the camera, because the view runs along negative z. The two
    // points must differ.
    const CXYZ0 zc = Normalised(centre - target);
    CXYZ0 up(0.0, 1.0, 0.0);
    // Within about 2.6 degrees of the Y axis hardly anything of up is left once its part along the
    // view is removed, so Z takes its place.
    if (std::fabs(zc.Dot(up)) > 0.999)
        up = CXYZ0(0.0, 0.0, 1.0);
    const double along = up.Dot(zc);
    const CXYZ0 yc =
        Normalised(CXYZ0(up.x - along * zc.x, up.y - along * zc.y, up.z - along * zc.z));
    // The order y cross z gives a right-handed frame; swapped, the matrix would be a reflection
    // and have no angles.
    const CXYZ0 xc = Cross(yc, zc);
    CRot look;
    // The rows are the camera axes in ground coordinates. A camera at (0, 0, 100) looking at the
    // origin gets the identity.
    look.r11 = xc.x, look.r12 = xc.y, look.r13 = xc.z;
    look.r21 = yc.x, look.r22 = yc.y, look.r23 = yc.z;
    look.r31 = zc.x, look.r32 = zc.y, look.r33 = zc.z;
    CRot turn;
    turn.SetRotZ(kappa);
    look.PreMultiply(turn);
    CWPK angles;
    look.ToAngles(kRotXYZ, angles);
    return angles;
}

std::vector<CXYZ> BoxPoints(int count, const CXYZ0& lo, const CXYZ0& hi, std::uint64_t seed,
                            const std::string& prefix) {
    SceneRandom random(seed);
    std::vector<CXYZ> points;
    // A negative count cast to size_t would ask for a huge reserve; as 0 it gives an empty list.
    points.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const double x = random.Uniform(lo.x, hi.x);
        const double y = random.Uniform(lo.y, hi.y);
        const double z = random.Uniform(lo.z, hi.z);
        points.emplace_back(prefix + std::to_string(i + 1), x, y, z);
    }
    return points;
}

std::vector<CXYZ> GridPoints(int nx, int ny, double x0, double x1, double y0, double y1, double z,
                             const std::string& prefix) {
    std::vector<CXYZ> points;
    int number = 0;
    for (int j = 0; j < ny; ++j) {
        // A single row or column sits at the lower bound, which avoids dividing by 0. Five columns
        // over [0, 10] stand at 0, 2.5, 5, 7.5 and 10.
        const double y = ny > 1 ? y0 + (y1 - y0) * j / (ny - 1) : y0;
        for (int i = 0; i < nx; ++i) {
            const double x = nx > 1 ? x0 + (x1 - x0) * i / (nx - 1) : x0;
            points.emplace_back(prefix + std::to_string(++number), x, y, z);
        }
    }
    return points;
}

std::vector<CXYZ> Disturbed(const std::vector<CXYZ>& points, double sigma, std::uint64_t seed,
                            bool alsoZ) {
    // With alsoZ each point takes three Gaussian values instead of two, so the same seed gives
    // other x and y noise from the second point on.
    SceneRandom random(seed);
    std::vector<CXYZ> out = points;
    for (CXYZ& p : out) {
        p.x += random.Gaussian(sigma);
        p.y += random.Gaussian(sigma);
        if (alsoZ)
            p.z += random.Gaussian(sigma);
    }
    return out;
}

CXYZ PhotoToPixel(const CXYZ& photo, const CXYZ0& principalPoint, double px, double py) {
    CXYZ pixel = photo;
    // Rows grow downwards while photo y grows upwards, hence the reversed sign. For a principal
    // point (18, 12) and 0.01 pixels, photo (-18, 0) becomes column 0, row 1200.
    pixel.Set((photo.x + principalPoint.x) / px, (principalPoint.y - photo.y) / py, 0.0);
    return pixel;
}

double MaxDistance(const std::vector<CXYZ>& a, const std::vector<CXYZ>& b) {
    double worst = 0.0;
    // Points beyond the shorter list are ignored, and an empty list gives 0, so a test that cares
    // must compare the sizes itself.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, a[i].Distance(b[i]));
    return worst;
}

double MaxAngleDifference(const CWPK& a, const CWPK& b) {
    return std::max({std::fabs(AngleDifference(a.omega, b.omega)),
                     std::fabs(AngleDifference(a.phi, b.phi)),
                     std::fabs(AngleDifference(a.kappa, b.kappa))});
}

}  // namespace testsupport
