// Makes the demonstration model "Monument": a brick plinth on a paved courtyard with round
// targets, photographed by three cameras of known orientation, its control points on the
// layer "GCP", tie points measured in the photographs, its outlines and a TIN of the
// courtyard. The image coordinate files are the targets and tie points projected through
// the known cameras, so "Calculate Orientation" recovers the cameras written in the .ext
// files. The photographs are rendered here
// by casting a ray through every pixel; the model folder is written through the model
// document's own save, so it is exactly what the program reads.
//
// Usage: sw_make_sample <folder>           (writes <folder>/Monument/)
//        sw_make_sample --cloud <folder>   (writes the laser scan of the courtyard into
//                                          <folder>/Monument/scan/, which the model's
//                                          cloud list names; made at build, not kept)
//
// Everything is computed from the constants below with no random numbers and no clock, so
// a second run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"
#include "orientation/rot/rotation.h"
#include "pointcloud/cloud.h"
#include "workspace/lists/model_lists.h"

namespace {

constexpr const char* kModelName = "Monument";
constexpr int kWidth = 360;  // pixels
constexpr int kHeight = 240;
constexpr double kPixel = 0.1;   // mm per pixel
constexpr double kFocal = 28.0;  // mm
constexpr double kPi = 3.14159265358979323846;

// The plinth and the courtyard, in metres.
constexpr double kHalf = 2.0;
constexpr double kTop = 3.0;
constexpr double kCourt = 8.0;
constexpr double kTargetRadius = 0.14;

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec Unit(Vec a) {
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

struct Rgb {
    double r, g, b;
};

struct ControlPoint {
    const char* name;
    Vec at;
};

// Round targets on the plinth's top and on the courtyard.
const ControlPoint kControl[] = {
    {"P1", {-1.7, -1.7, kTop}}, {"P2", {1.7, -1.7, kTop}}, {"P3", {1.7, 1.7, kTop}},
    {"P4", {-1.7, 1.7, kTop}},  {"P5", {-5.0, -5.0, 0.0}}, {"P6", {0.0, -5.5, 0.0}},
    {"P7", {5.0, -5.0, 0.0}},   {"P8", {-6.0, 0.0, 0.0}},  {"P9", {6.0, 0.0, 0.0}},
    {"P10", {-3.5, -3.0, 0.0}}, {"P11", {3.5, -3.0, 0.0}},
};

// Tie points: corners of the plinth's top and joints of the paving, measured in the
// photographs but with no known coordinates, so the orientation calculates them.
const ControlPoint kTie[] = {
    {"T1", {-1.95, -1.95, kTop}}, {"T2", {1.95, -1.95, kTop}}, {"T3", {1.95, 1.95, kTop}},
    {"T4", {-1.95, 1.95, kTop}},  {"T5", {-3.0, -6.0, 0.0}},   {"T6", {3.0, -6.0, 0.0}},
    {"T7", {-6.0, -3.0, 0.0}},    {"T8", {6.0, -3.0, 0.0}},
};

struct Camera {
    std::string name;
    Vec centre;
    CRot rotation;  // ground differences into the camera frame (order 4)
    CWPK angles;
};

// A camera at the centre looking at the target, its x axis level.
Camera LookAt(const std::string& name, Vec centre, Vec target) {
    const Vec back = Unit(centre - target);  // the camera's +z points away from the view
    const Vec right = Unit(Cross(Vec{0, 0, 1}, back));
    const Vec up = Cross(back, right);
    CRot r;
    r.r11 = right.x, r.r12 = right.y, r.r13 = right.z;
    r.r21 = up.x, r.r22 = up.y, r.r23 = up.z;
    r.r31 = back.x, r.r32 = back.y, r.r33 = back.z;
    Camera camera{name, centre, r, {}};
    r.ToAngles(kRotXYZ, camera.angles);
    // The matrix the orientation code rebuilds from the stored angles.
    camera.rotation.FromAngles(kRotXYZ, camera.angles);
    return camera;
}

// A small integer hash, for the colour of each brick.
uint32_t Hash(int a, int b) {
    uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// The target pattern: a white centre, a black ring; false outside it.
bool TargetColour(double x, double y, double z, Rgb& out) {
    for (const ControlPoint& p : kControl) {
        if (std::fabs(p.at.z - z) > 1e-6)
            continue;
        const double d = std::hypot(x - p.at.x, y - p.at.y);
        if (d < kTargetRadius) {
            out = d < 0.06 ? Rgb{0.97, 0.97, 0.97} : Rgb{0.05, 0.05, 0.05};
            return true;
        }
    }
    return false;
}

Rgb Bricks(double s, double z) {
    const double brickW = 0.5, brickH = 0.25, mortar = 0.025;
    const int row = static_cast<int>(std::floor(z / brickH));
    const double shifted = s + (row % 2 ? brickW / 2 : 0.0);
    const int column = static_cast<int>(std::floor(shifted / brickW));
    const double u = shifted - column * brickW, v = z - row * brickH;
    if (u < mortar || v < mortar)
        return {0.78, 0.76, 0.72};
    const double shade = 0.8 + 0.2 * static_cast<double>(Hash(row, column) % 1000) / 1000.0;
    return {0.62 * shade, 0.24 * shade, 0.16 * shade};
}

Rgb Ground(double x, double y) {
    Rgb target;
    if (TargetColour(x, y, 0.0, target))
        return target;
    if (std::fabs(x) > kCourt || std::fabs(y) > kCourt)
        return {0.30, 0.48, 0.22};  // lawn
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    const double fx = x - i, fy = y - j;
    if (fx < 0.03 || fy < 0.03)
        return {0.35, 0.34, 0.32};  // joints
    return (i + j) % 2 ? Rgb{0.74, 0.72, 0.66} : Rgb{0.58, 0.57, 0.54};
}

Rgb Top(double x, double y) {
    Rgb target;
    if (TargetColour(x, y, kTop, target))
        return target;
    if (std::fabs(x) < 0.08 || std::fabs(y) < 0.08)
        return {0.25, 0.22, 0.20};
    return {0.86, 0.80, 0.64};
}

// The colour seen along the ray from the origin in the direction; hit gives the distance
// to the first surface (infinite for the sky).
Rgb Trace(Vec origin, Vec dir, double* hit = nullptr) {
    const Vec light = Unit(Vec{0.45, -0.35, 0.82});
    double tBox = INFINITY;
    Vec normal{0, 0, 1};
    // The plinth: the nearest entry into the slabs of x, y and z.
    {
        double t0 = -INFINITY, t1 = INFINITY;
        int axis = -1;
        double sign = 0;
        const double lo[3] = {-kHalf, -kHalf, 0.0}, hi[3] = {kHalf, kHalf, kTop};
        const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
        bool missed = false;
        for (int k = 0; k < 3 && !missed; ++k) {
            if (std::fabs(d[k]) < 1e-12) {
                missed = o[k] < lo[k] || o[k] > hi[k];
                continue;
            }
            double a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
            double s = -1;
            if (a > b) {
                std::swap(a, b);
                s = 1;
            }
            if (a > t0) {
                t0 = a;
                axis = k;
                sign = s;
            }
            t1 = std::min(t1, b);
        }
        if (!missed && t0 <= t1 && t0 > 0 && axis >= 0) {
            tBox = t0;
            normal = {axis == 0 ? sign : 0.0, axis == 1 ? sign : 0.0, axis == 2 ? sign : 0.0};
        }
    }
    const double tGround = dir.z < -1e-12 ? -origin.z / dir.z : INFINITY;
    Rgb base;
    double t;
    if (tBox < tGround) {
        t = tBox;
        const Vec p = origin + t * dir;
        if (normal.z > 0.5)
            base = Top(p.x, p.y);
        else
            base = Bricks(std::fabs(normal.x) > 0.5 ? p.y : p.x, p.z);
    } else if (tGround < INFINITY) {
        t = tGround;
        const Vec p = origin + t * dir;
        base = Ground(p.x, p.y);
        // The plinth's shadow, cast along the light.
        Vec up = p + 0.001 * Vec{0, 0, 1};
        double shadow = INFINITY;
        Trace(up, light, &shadow);
        if (shadow < INFINITY)
            base = {base.r * 0.55, base.g * 0.55, base.b * 0.6};
        normal = {0, 0, 1};
    } else {
        if (hit)
            *hit = INFINITY;
        const double h = std::clamp(dir.z, 0.0, 1.0);
        return {0.62 + 0.2 * h, 0.74 + 0.15 * h, 0.92};
    }
    if (hit)
        *hit = t;
    const double lit = 0.38 + 0.62 * std::max(0.0, Dot(normal, light));
    return {base.r * lit, base.g * lit, base.b * lit};
}

// Photo coordinates (mm, y up) of the pixel position (x right, y down from the top-left).
Vec RayDirection(const Camera& camera, double px, double py) {
    const double x = px * kPixel - kWidth * kPixel / 2;
    const double y = kHeight * kPixel / 2 - py * kPixel;
    const CRot& r = camera.rotation;
    // The transposed rotation carries the camera ray (x, y, -c) into the ground frame.
    return Unit(Vec{r.r11 * x + r.r21 * y - r.r31 * kFocal, r.r12 * x + r.r22 * y - r.r32 * kFocal,
                    r.r13 * x + r.r23 * y - r.r33 * kFocal});
}

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

bool Render(const Camera& camera, CDib& image) {
    if (!image.CreateImage(kWidth, kHeight, 24, 0, false, 0))
        return false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum{0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const Rgb c = Trace(camera.centre, RayDirection(camera, x + 0.25 + 0.5 * (s % 2),
                                                                y + 0.25 + 0.5 * (s / 2)));
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            }
            const uint8_t rgb[3] = {Byte(sum.r / 4), Byte(sum.g / 4), Byte(sum.b / 4)};
            for (int k = 0; k < 3; ++k)
                image.SetPixel(&rgb[k], x, y, k);
        }
    return true;
}

// The pixel position of a ground point seen by the camera; false when it is behind the
// camera, outside the picture or hidden by the plinth.
bool Project(const Camera& camera, Vec p, double& px, double& py) {
    double u, v, w;
    camera.rotation.Transform(p.x - camera.centre.x, p.y - camera.centre.y, p.z - camera.centre.z,
                              u, v, w);
    if (w >= 0)
        return false;
    const double x = -kFocal * u / w, y = -kFocal * v / w;
    px = (x + kWidth * kPixel / 2) / kPixel;
    py = (kHeight * kPixel / 2 - y) / kPixel;
    if (px < 4 || py < 4 || px > kWidth - 4 || py > kHeight - 4)
        return false;
    const Vec to = p - camera.centre;
    double hit = INFINITY;
    Trace(camera.centre, Unit(to), &hit);
    return std::fabs(hit - std::sqrt(Dot(to, to))) < 0.01;
}

CXYZ Point(const std::string& name, double x, double y, double z, const std::string& layer) {
    CXYZ p;
    p.Set(x, y, z);
    p.name = name;
    p.layer = layer;
    return p;
}

CPolyline Outline(double z, const std::string& layer) {
    CPolyline line;
    line.layer = layer;
    line.flags = CPolyline::k3DPolyline | CPolyline::kClosed;
    for (Vec c : {Vec{-kHalf, -kHalf, z}, Vec{kHalf, -kHalf, z}, Vec{kHalf, kHalf, z},
                  Vec{-kHalf, kHalf, z}})
        line.vertices.push_back(CVertex(c.x, c.y, c.z));
    return line;
}

// The laser scan of the courtyard and the plinth: a grid of 2000 scan lines of 1600 points,
// the first 1600 lines over the paving and the plinth's top (10 mm apart), the last 400 up
// the plinth's four walls. Paving slabs of 0.5 m with dark joints, bricks with mortar; the
// intensity is higher on the bricks and falls off with the distance from the scanner.
constexpr int kScanColumns = 1600, kScanGroundRows = 1600, kScanWallRows = 400;
constexpr const char* kScanName = "scan/Courtyard";
constexpr const char* kScanLayer = "Courtyard";

PTCLD_POINT ScanPoint(int row, int column) {
    PTCLD_POINT p;
    double r = 0.0, g = 0.0, b = 0.0, reflect = 0.0;
    if (row < kScanGroundRows) {
        p.x = -kCourt + 2.0 * kCourt * (column + 0.5) / kScanColumns;
        p.y = -kCourt + 2.0 * kCourt * (row + 0.5) / kScanGroundRows;
        const bool top = std::fabs(p.x) < kHalf && std::fabs(p.y) < kHalf;
        // The paving stands a little proud of the courtyard's TIN, so both show.
        p.z = top ? kTop : 0.02 + 0.004 * std::sin(1.3 * p.x) * std::cos(0.9 * p.y);
        const double u = std::fmod(p.x + 2 * kCourt, 0.5), v = std::fmod(p.y + 2 * kCourt, 0.5);
        const bool joint = u < 0.02 || v < 0.02;
        const int slab = int(std::floor(p.x / 0.5)) * 7 + int(std::floor(p.y / 0.5)) * 3;
        const double shade = 0.85 + 0.05 * ((slab % 4 + 4) % 4);
        if (top) {
            r = 0.62, g = 0.60, b = 0.56, reflect = 0.55;
        } else if (joint) {
            r = 0.30, g = 0.28, b = 0.25, reflect = 0.20;
        } else {
            r = 0.72 * shade, g = 0.66 * shade, b = 0.55 * shade, reflect = 0.40;
        }
    } else {
        // Up the walls, anticlockwise round the plinth from its south-west corner.
        const double s = 8.0 * kHalf * (column + 0.5) / kScanColumns;
        const int side = std::min(3, int(s / (2.0 * kHalf)));
        const double t = s - side * 2.0 * kHalf - kHalf;
        const double out = kHalf * 1.001;
        switch (side) {
            case 0:
                p.x = t, p.y = -out;
                break;
            case 1:
                p.x = out, p.y = t;
                break;
            case 2:
                p.x = -t, p.y = out;
                break;
            default:
                p.x = -out, p.y = -t;
                break;
        }
        p.z = kTop * (row - kScanGroundRows + 0.5) / kScanWallRows;
        const int course = int(p.z / 0.075);
        const double along = t + kHalf + (course % 2) * 0.11;
        const bool mortar = std::fmod(p.z, 0.075) < 0.012 || std::fmod(along, 0.22) < 0.012;
        if (mortar) {
            r = 0.80, g = 0.78, b = 0.72, reflect = 0.50;
        } else {
            const double tone = 0.9 + 0.1 * ((course * 5 + int(along / 0.22) * 3) % 3) / 2.0;
            r = 0.66 * tone, g = 0.26 * tone, b = 0.18 * tone, reflect = 0.80;
        }
    }
    const double dx = p.x + 9.0, dy = p.y + 7.0, dz = p.z - 1.6;
    p.intensity = float(reflect * 2000.0 / (1.0 + 0.05 * std::sqrt(dx * dx + dy * dy + dz * dz)));
    p.R = std::uint8_t(std::lround(255.0 * r));
    p.G = std::uint8_t(std::lround(255.0 * g));
    p.B = std::uint8_t(std::lround(255.0 * b));
    return p;
}

int WriteScan(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder + "scan", error);
    std::filesystem::create_directories(folder + "scan", error);
    CPtCldEx cloud;
    if (!cloud.Create(folder + kScanName, kScanGroundRows + kScanWallRows, kScanColumns)) {
        std::fprintf(stderr, "cannot create the scan in %s\n", folder.c_str());
        return 1;
    }
    std::vector<PTCLD_POINT> line(kScanColumns);
    for (int row = 0; row < kScanGroundRows + kScanWallRows; ++row) {
        for (int column = 0; column < kScanColumns; ++column)
            line[size_t(column)] = ScanPoint(row, column);
        if (!cloud.AddPointArray(line, row)) {
            std::fprintf(stderr, "cannot write the scan\n");
            return 1;
        }
    }
    CL3_HEADER header;
    header.InitV07();
    if (!cloud.FinishLastBlock(header)) {
        std::fprintf(stderr, "cannot finish the scan\n");
        return 1;
    }
    std::printf("%s\n", cloud.GetFilePath().c_str());
    return 0;
}

CLayer Layer(const std::string& name, int colour) {
    CLayer layer;
    layer.name = name;
    layer.colour = colour;
    return layer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--cloud")
        return WriteScan(std::string(argv[2]) + "/" + kModelName + "/");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--cloud] <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/" + kModelName + "/";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::create_directories(folder, error)) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }

    const Vec target{0, 0, 1.2};
    std::vector<Camera> cameras;
    for (int i = 0; i < 3; ++i) {
        const double azimuth = (-125.0 + 35.0 * i) * kPi / 180.0;
        cameras.push_back(LookAt("img_" + std::to_string(i + 1),
                                 Vec{10.0 * std::cos(azimuth), 10.0 * std::sin(azimuth), 8.0},
                                 target));
    }

    CMensuraDoc doc(CModelSettings{});
    doc.m_layers = {Layer("0", 7), Layer("GCP", 1), Layer("Outline", 5), Layer("Courtyard", 3)};
    doc.m_currentLayer = "0";
    doc.m_controlPointLayer = "GCP";
    doc.m_controlSX = 0.005;
    doc.m_controlSY = 0.005;
    doc.m_controlSZ = 0.01;
    for (const ControlPoint& p : kControl)
        doc.m_points.push_back(Point(p.name, p.at.x, p.at.y, p.at.z, "GCP"));
    doc.m_polylines = {Outline(0.0, "Outline"), Outline(kTop, "Outline")};
    doc.m_knownLengths.push_back(CLength{"P1", "P2", 3.4, 0.002});

    // The courtyard's surface around the plinth, and the plinth's top.
    auto tin = std::make_unique<CTin>();
    tin->name = "Courtyard";
    tin->layer = "Courtyard";
    for (int i = -8; i <= 8; ++i)
        for (int j = -8; j <= 8; ++j)
            if (std::abs(i) > 2 || std::abs(j) > 2)
                tin->AddPoint(i, j, 0.0);
    for (Vec c : {Vec{-kHalf, -kHalf, 0}, Vec{kHalf, -kHalf, 0}, Vec{kHalf, kHalf, 0},
                  Vec{-kHalf, kHalf, 0}}) {
        tin->AddPoint(1.02 * c.x, 1.02 * c.y, 0.0);
        tin->AddPoint(c.x, c.y, kTop);
    }
    if (!tin->Build(0.0)) {
        std::fprintf(stderr, "the TIN could not be built\n");
        return 1;
    }
    doc.m_tins.push_back(std::move(tin));

    CCamera camera;
    camera.name = "Cam28";
    camera.focalLength = kFocal;
    camera.principalPoint.Set(kWidth * kPixel / 2, kHeight * kPixel / 2, 0);
    camera.resolution.Set(kPixel, kPixel, 0);
    if (!camera.Write(folder + camera.name + ".cmr"))
        return 1;
    for (const Camera& c : cameras) {
        CDib image;
        if (!Render(c, image) || !image.WriteBmp(folder + c.name + ".bmp"))
            return 1;
        CImage record;
        record.name = c.name;
        record.fileName = c.name + ".bmp";
        record.width = kWidth;
        record.height = kHeight;
        record.pixelSize.Set(kPixel, kPixel, 0);
        record.camera = camera;
        record.center.Set(c.centre.x, c.centre.y, c.centre.z);
        record.angles = c.angles;
        record.rotation = c.rotation;
        record.oriented = 2;
        auto measure = [&](const ControlPoint& p) {
            double px, py;
            if (Project(c, p.at, px, py))
                record.imagePoints.push_back(Point(p.name, px, py, 0, ""));
        };
        for (const ControlPoint& p : kControl)
            measure(p);
        for (const ControlPoint& p : kTie)
            measure(p);
        if (!record.WritePointFile(folder + c.name + ".swc") ||
            !record.WriteExtFile(folder + c.name + ".ext"))
            return 1;
        camera.strings.push_back(c.name);
        int width = 0, height = 0;
        CModelData::GetThumbnailSize(0, width, height);
        CDib thumbnail;
        if (!thumbnail.ResampleToSize(&image, width, height))
            return 1;
        doc.m_imageList.AddTile(thumbnail, c.name + ".bmp");
        // Selected, so that the orientation screen's Open Image opens the three photographs.
        doc.m_imageList.Select(doc.m_imageList.GetCount() - 1, 1);
    }
    doc.m_cameras.push_back(camera);
    doc.m_pairLeftNames = {"img_1", "img_2"};
    doc.m_pairRightNames = {"img_2", "img_3"};

    const bool saved = doc.OnSaveDocument(folder + kModelName + ".swm");
    if (!saved) {
        std::fprintf(stderr, "the model could not be saved\n");
        return 1;
    }
    // The scan is made at build (--cloud); the list names it already.
    if (!WritePtCldList(folder + kModelName + ".cloudlist", {std::string(kScanName) + ".cl3"},
                        {kScanLayer}, {1}, {1})) {
        std::fprintf(stderr, "the cloud list could not be written\n");
        return 1;
    }
    std::printf("%s%s.swm\n", folder.c_str(), kModelName);
    return 0;
}
