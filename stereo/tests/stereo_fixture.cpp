// The synthetic oriented strip of the stereo tests: surface, texture and cameras.
#include "stereo/tests/stereo_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "orientation/state/orientation.h"
#include "tests/support/scene.h"

namespace stereotest {

// Height never strays more than 0.25 + 0.05 |x| from zero, and the slope stays below 0.4 along
// either axis. SeenGround relies on that gentleness: its ray intersection settles only on a
// surface much flatter than the rays are steep.
double SurfaceHeight(double x, double y) {
    return 0.25 * std::sin(1.3 * x) * std::cos(1.1 * y) + 0.05 * x;
}

namespace {

// Value noise on a lattice of 3 cm, smoothly interpolated: about three pixels a cell.
double LatticeValue(int64_t i, int64_t j) {
    // A hash of the cell indices, so the same corner gives the same value in every picture that
    // sees it. The casts to unsigned make negative indices wrap in a defined way.
    uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    // The remainder runs from 0 to 999, so the result covers 0 to 1 with both ends included.
    return static_cast<double>(h % 1000) / 999.0;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring cells of the noise join
// without a crease.
double Smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

double Texture(double x, double y) {
    constexpr double kCell = 0.03;
    const double u = x / kCell, v = y / kCell;
    // Floor, not truncation, keeps the fractions in 0 to 1 left of the origin: x = -0.01 gives u =
    // -0.33, cell -1 and fraction 0.67.
    const double fu = std::floor(u), fv = std::floor(v);
    const int64_t i = static_cast<int64_t>(fu), j = static_cast<int64_t>(fv);
    const double a = Smooth(u - fu), b = Smooth(v - fv);
    const double n = (1 - a) * (1 - b) * LatticeValue(i, j) + a * (1 - b) * LatticeValue(i + 1, j) +
                     (1 - a) * b * LatticeValue(i, j + 1) + a * b * LatticeValue(i + 1, j + 1);
    // The noise adds 0 to 170 and the slow wave -20 to 20, so grey stays within 20 to 230 and fits
    // a byte unclipped.
    return 40.0 + 170.0 * n + 20.0 * std::sin(0.7 * x + 0.3 * y);
}

// Photo coordinates have their origin at the picture's centre with y upwards, while rows count
// downwards, hence the reversed sign for y.
CXYZ0 PixelToPhoto(double column, double row) {
    return {column * kPixel - kWidth * kPixel / 2.0, kHeight * kPixel / 2.0 - row * kPixel, 0.0};
}

CXYZ0 PhotoToPixel(double x, double y) {
    return {(x + kWidth * kPixel / 2.0) / kPixel, (kHeight * kPixel / 2.0 - y) / kPixel, 0.0};
}

CXYZ0 SeenGround(const StripCamera& camera, double column, double row, double k1) {
    CXYZ0 photo = PixelToPhoto(column, row);
    // The lens correction turns the measured position into the ideal one before the ray is cast;
    // DistortedPhoto is the inverse of this step.
    const double bend = 1.0 + k1 * (photo.x * photo.x + photo.y * photo.y);
    photo.x *= bend;
    photo.y *= bend;
    // The transpose of a rotation is its inverse, here leading from camera axes to ground axes. It
    // is applied to a copy, leaving the camera's own rotation intact.
    CRot back = camera.rotation;
    back.Transpose();
    double dx, dy, dz;
    back.Transform(photo.x, photo.y, -kFocal, dx, dy, dz);
    double z = 0.0;
    CXYZ0 p;
    // Each step cuts the ray with the horizontal plane at the last height, then takes the
    // surface's height at that spot. The ray must not be horizontal, as dz divides.
    for (int k = 0; k < 30; ++k) {
        const double t = (z - camera.centre.z) / dz;
        p.Set(camera.centre.x + t * dx, camera.centre.y + t * dy, 0.0);
        z = SurfaceHeight(p.x, p.y);
    }
    p.z = z;
    return p;
}

CXYZ0 DistortedPhoto(double x, double y, double k1) {
    // u (1 + k1 |u|^2) = (x, y), by fixed-point steps (the bend is a few per cent at most).
    CXYZ0 u(x, y, 0.0);
    // With k1 = 0.01 and x = 2, y = 0 the bend starts at 1.04 and u goes 1.9231, 1.9287, 1.9283,
    // where 1.9283 times 1.0372 gives 2 again.
    for (int k = 0; k < 50; ++k) {
        const double bend = 1.0 + k1 * (u.x * u.x + u.y * u.y);
        u.Set(x / bend, y / bend, 0.0);
    }
    return u;
}

namespace {

// A camera's picture depends only on its place in the strip and on the lens, and the tests of
// a program ask for the same few again and again: each is rendered once a program (a tracing
// of half a million rays, most of a test's set-up under the sanitizers) and written into every
// test's own folder.
const CDib& RenderedPicture(const StripCamera& c, int index, double k1) {
    static std::map<std::pair<int, double>, CDib> rendered;
    // The camera itself is not in the key, so one index must stand for the same pose throughout
    // the program, as it does in Strip.
    const auto key = std::make_pair(index, k1);
    const auto found = rendered.find(key);
    if (found != rendered.end())
        return found->second;
    // Map elements stay where they are when others are inserted, so references returned earlier
    // remain valid.
    CDib& dib = rendered[key];
    dib.CreateImage(kWidth, kHeight, 8, 256, true, 0);
    for (int row = 0; row < kHeight; ++row) {
        for (int col = 0; col < kWidth; ++col) {
            const CXYZ0 g = SeenGround(c, col, row, k1);
            // Adding 0.5 makes the truncating cast round to the nearest grey.
            const uint8_t v = static_cast<uint8_t>(std::clamp(Texture(g.x, g.y) + 0.5, 0.0, 255.0));
            dib.SetPixel(&v, col, row, 0);
        }
    }
    return dib;
}

}  // namespace

// Builds the strip in the caller's model, or in one of its own when none is given. The folder name
// must end in a slash, since file names are appended to it directly.
Strip::Strip(const std::string& modelFolder, int count, bool closing, CModelData* into, double k1) {
    if (into == nullptr) {
        CModelSettings settings;
        settings.tempFolder = modelFolder + "../kestra/";
        own_ = std::make_unique<CModelData>(settings);
        into = own_.get();
    }
    model_ = into;
    CModelData& m = *model_;
    m.m_modelFolder = modelFolder;
    m.m_modelName = "model";
    m.m_undoOff = 1;
    m.m_stereoImageRange = 0;

    const CWPK turns[3] = {CWPK(0.0, 0.0, 0.0), CWPK(0.012, -0.01, 0.015),
                           CWPK(-0.008, 0.012, -0.01)};
    for (int i = 0; i < count; ++i) {
        StripCamera c;
        c.title = "img" + std::to_string(i + 1);
        c.picture = modelFolder + c.title + ".bmp";
        c.centre = CXYZ(i * kBase, 0.0, kFlyingHeight);
        // The first camera is untilted and the rest alternate: camera 1 takes turns[1], camera 2
        // turns[2], camera 3 turns[1] again.
        c.angles = i == 0 ? turns[0] : turns[1 + (i + 1) % 2];
        c.rotation = testsupport::RotationOf(c.angles);
        cameras_.push_back(c);
    }
    for (size_t i = 0; i < cameras_.size(); ++i) {
        const CDib& dib = RenderedPicture(cameras_[i], static_cast<int>(i), k1);
        dib.WriteBmp(cameras_[i].picture);
        pictures_.push_back(dib);
    }

    COrientation& o = m.m_orientation;
    o.Reset();
    CCamera camera;
    camera.name = "cam";
    camera.focalLength = kFocal;
    camera.principalPoint.Set(kWidth * kPixel / 2.0, kHeight * kPixel / 2.0, 0.0);
    camera.resolution.Set(kPixel, kPixel, 0.0);
    if (k1 != 0.0) {
        camera.distortion.SetType(kDistRadial4);  // the correction u k1 |u|^2
        camera.distortion.coef[0] = k1;
    }
    o.AddCamera(camera);
    m.m_cameras = {camera};
    // Tie points on the surface over the strip.
    std::vector<CXYZ> ties;
    // With three cameras this gives 4 rows of 16 points, T1 to T64, with x from -1.5 to 5.25.
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4 + 4 * count; ++i) {
            const double x = -1.5 + i * 0.45, y = -1.2 + j * 0.8;
            ties.push_back(CXYZ("T" + std::to_string(ties.size() + 1), x, y, SurfaceHeight(x, y)));
        }
    }
    for (const StripCamera& c : cameras_) {
        CImage image;
        image.fileName = c.title;
        image.name = c.title;
        image.width = kWidth;
        image.height = kHeight;
        const int index = o.AddImage(0, image);
        CImage& added = o.images[static_cast<size_t>(index)];
        // The orientation holds ground lengths a thousand times those of the strip; the tie points
        // below are scaled alike, or they would not project correctly.
        added.center = CXYZ(c.centre.x * 1000.0, c.centre.y * 1000.0, c.centre.z * 1000.0);
        added.angles = c.angles;
        added.rotation = c.rotation;
        added.oriented = 1;
        for (const CXYZ& t : ties) {
            CXYZ photo;
            const CXYZ mm(t.name, t.x * 1000.0, t.y * 1000.0, t.z * 1000.0);
            if (!testsupport::ProjectToPhoto(c.rotation, added.center, kFocal, mm, photo))
                continue;
            // The projection is free of distortion, but the pictures are rendered through the
            // lens, so the point is moved to where the picture shows it. The limits below test
            // that moved position.
            const CXYZ0 measured = DistortedPhoto(photo.x, photo.y, k1);
            photo.x = measured.x;
            photo.y = measured.y;
            if (std::fabs(photo.x) < 2.3 && std::fabs(photo.y) < 1.7)
                added.photoPoints.push_back(photo);
        }
        CImage record;
        record.fileName = c.picture;
        record.width = kWidth;
        record.height = kHeight;
        record.WritePointFile(modelFolder + c.title + ".swc");
        CDib thumbnail;
        thumbnail.CreateImage(4, 4, 8, 256, true, 0);
        m.m_imageList.AddTile(thumbnail, c.title);
    }
    // Names, pairs and relative orientations are appended together, so one index means the same
    // pair in all of them. Both images must already be in the orientation, in camera order.
    auto addPair = [&](int a, int b) {
        m.m_pairLeftNames.push_back(cameras_[static_cast<size_t>(a)].title);
        m.m_pairRightNames.push_back(cameras_[static_cast<size_t>(b)].title);
        o.pairs.push_back({cameras_[static_cast<size_t>(a)].title,
                           cameras_[static_cast<size_t>(b)].title, 0.0, 0.0});
        CRelOri rel;
        COrientation::RelOriFromOrientedImages(o.images[static_cast<size_t>(a)],
                                               o.images[static_cast<size_t>(b)], rel);
        rel.ComputeModelPoints();
        o.relOris.push_back(rel);
    };
    for (int i = 0; i + 1 < count; ++i)
        addPair(i, i + 1);
    // Three cameras give pairs 0-1 and 1-2, and closing adds 0-2. With two cameras the closing
    // pair would repeat 0-1.
    if (closing && count > 2)
        addPair(0, count - 1);
    WriteRelFiles();
}

void Strip::WriteRelFiles() {
    model_->m_orientation.WriteAllRelOriFiles(model_->m_modelFolder, "rel");
}

// Bilinear grey of the first channel, with pixel values sitting at whole coordinates, as
// RenderedPicture samples them. On false, value is left untouched.
bool SampleGrey(const CDib& picture, double x, double y, double& value) {
    const int w = picture.Width(), h = picture.Height();
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    // All four neighbours must exist, so in a picture 100 wide x = 98.9 is accepted and x = 99 is
    // not.
    if (x0 < 0 || y0 < 0 || x0 + 1 >= w || y0 + 1 >= h)
        return false;
    uint8_t a, b, c, d;
    picture.GetPixel(&a, x0, y0, 0);
    picture.GetPixel(&b, x0 + 1, y0, 0);
    picture.GetPixel(&c, x0, y0 + 1, 0);
    picture.GetPixel(&d, x0 + 1, y0 + 1, 0);
    const double fx = x - x0, fy = y - y0;
    value = (1 - fx) * (1 - fy) * a + fx * (1 - fy) * b + (1 - fx) * fy * c + fx * fy * d;
    return true;
}

}  // namespace stereotest
