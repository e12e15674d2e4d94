// The generated stereo pair of the auto-focus tests, the benchmark and the stereo sample
// project: its interior, poses, targets, rendered pictures and project files
// (stereo_scene.h).
#include "samples/stereo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "calib/image/dib.h"
#include "calib/measure/auto2d_data.h"
#include "calib/project/project_archive.h"
#include "calib/project/project_files.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"

namespace lensfit::sample {

// The principal point is put exactly at the picture's centre, in the same unit as pixel. PixelOf
// projects with this interior, and WriteStereoProject writes it both to the camera file and to
// truth.txt, so a change here moves the pictures, the measurements and the truth together.
autofocus::Interior StereoScene::Interior() const {
    autofocus::Interior io;
    io.pixelX = io.pixelY = pixel;
    io.xp = width * 0.5 * pixel;
    io.yp = height * 0.5 * pixel;
    return io;
}

// Projects into the image plane, distorts by iteration, then converts to pixels. A point behind
// the camera leaves column and row untouched, while one outside the picture still sets them, so
// callers must test the result first. image indexes poses unchecked.
bool StereoScene::PixelOf(int image, const CXYZ& point, double& column, double& row) const {
    // The collinearity equations: P' = R (P - P0), x = -f P'x / P'z.
    const StereoPose& pose = poses[static_cast<size_t>(image)];
    CRot rotation;
    rotation.FromAngles(4, pose.angles);
    const CXYZ q = rotation.MultiplyPoint(point - pose.centre);
    // The camera looks along its negative z axis, so a visible point has q.z below zero. The test
    // also keeps zero out of the divisions below.
    if (q.z >= 0.0)
        return false;
    // The measured (x, y) is the one that its correction moves onto the ideal point.
    const double ix = -f * q.x / q.z;
    const double iy = -f * q.y / q.z;
    double x = ix;
    double y = iy;
    // Solves x * (1 + dr) = ix by fixed-point iteration, since dr depends on the unknown measured
    // position. It starts from the ideal point and settles only while the distortion is small
    // across the picture.
    for (int i = 0; i < 50; ++i) {
        const double r2 = x * x + y * y;
        const double dr = k1 * r2 + k2 * r2 * r2;
        x = ix - x * dr;
        y = iy - y * dr;
    }
    column = x;
    row = y;
    autofocus::ImageToPixel(Interior(), column, row, false);
    return column >= 0.0 && row >= 0.0 && column < width && row < height;
}

namespace {

// Points are numbered from first upwards and spread over x within 1100 and y within 800 either
// side of zero, with z within relief. Each takes three draws in the order x, y, z, so a larger
// count keeps the earlier points and reordering the draws changes the whole scene.
std::vector<CXYZ> StereoField(int count, int first, double relief, unsigned seed) {
    std::vector<CXYZ> field;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const double x = 1100.0 * u(rng);
        const double y = 800.0 * u(rng);
        field.emplace_back(std::to_string(first + i), x, y, relief * u(rng));
    }
    return field;
}

}  // namespace

std::vector<CXYZ> StereoScene::Targets() const {
    return StereoField(targets, 1, targetRelief, 11);
}

// Numbering from 1001 keeps marks apart from targets as long as there are at most 1000 targets.
// Marks are drawn by Render but never listed by Measured.
std::vector<CXYZ> StereoScene::Marks() const {
    return StereoField(marks, 1001, markRelief, 23);
}

// Each image has its own noise seed, 31 or 32, so errors are independent between the two. Noise is
// drawn only for visible points, column first, so a point that drops out shifts the noise of those
// after it. The shared point number ties the two images' measurements together.
SwcContents StereoScene::Measured(int image) const {
    SwcContents swc;
    swc.imagePath = image == 0 ? "L.jpg" : "R.jpg";
    swc.width = width;
    swc.height = height;
    std::mt19937 rng(static_cast<unsigned>(31 + image));
    std::normal_distribution<double> n(0.0, noise);
    for (const CXYZ& p : Targets()) {
        double column = 0.0;
        double row = 0.0;
        if (PixelOf(image, p, column, row))
            swc.points.push_back(SwcPoint{std::stoi(p.name), column + n(rng), row + n(rng), 0});
    }
    return swc;
}

// Adds every visible target and mark to a flat background of 40, using the exact PixelOf position
// without the noise that Measured adds.
std::vector<uint8_t> StereoScene::Render(int image) const {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * static_cast<size_t>(height), 40);
    std::vector<CXYZ> points = Targets();
    const std::vector<CXYZ> marks = Marks();
    points.insert(points.end(), marks.begin(), marks.end());
    constexpr int kReach = 12;
    for (const CXYZ& p : points) {
        double cx = 0.0;
        double cy = 0.0;
        if (!PixelOf(image, p, cx, cy))
            continue;
        // Each mark differs from the others (which quadrant is bright, how bright), so
        // that a match cannot take a neighbour for it.
        const int number = std::stoi(p.name);
        const int quadrant = number % 4;
        // The brightness runs from 120 to 215, so one mark on the background of 40 reaches at most
        // 255. Number 5, for example, gives quadrant 1 and 120 + 185 % 96 = 209.
        const double bright = 120.0 + (number * 37) % 96;
        const int x0 = static_cast<int>(cx);
        const int y0 = static_cast<int>(cy);
        for (int y = std::max(0, y0 - kReach); y <= std::min(height - 1, y0 + kReach); ++y)
            for (int x = std::max(0, x0 - kReach); x <= std::min(width - 1, x0 + kReach); ++x) {
                double sum = 0.0;
                // 4 x 4 samples over the pixel at (x, y)
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // Pixel centres lie at whole coordinates: the four offsets are -0.375,
                        // -0.125, 0.125 and 0.375. The lit quadrant's corner therefore falls on
                        // the projected point to a fraction of a pixel.
                        const double u = x - 0.375 + 0.25 * sx - cx;
                        const double v = y - 0.375 + 0.25 * sy - cy;
                        const bool right = u > 0.0;
                        const bool down = v > 0.0;
                        const bool lit =
                            (quadrant == 0 && right && down) || (quadrant == 1 && !right && down) ||
                            (quadrant == 2 && !right && !down) || (quadrant == 3 && right && !down);
                        const double r = std::hypot(u, v);
                        // Full brightness up to radius 5, then a cosine fall to zero at 12,
                        // passing one half at 8.5, so the mark has no hard outer edge.
                        const double taper =
                            r <= 5.0 ? 1.0
                            : r >= kReach
                                ? 0.0
                                : 0.5 * (1.0 + std::cos(M_PI * (r - 5.0) / (kReach - 5.0)));
                        sum += lit ? bright * taper : 0.0;
                    }
                uint8_t& g = grey[static_cast<size_t>(y) * width + x];
                // Dividing by 16 averages the samples. Overlapping marks add up, hence the clamp.
                g = static_cast<uint8_t>(std::clamp(g + sum / 16.0, 0.0, 255.0));
            }
    }
    return grey;
}

namespace {

bool WriteStereoPicture(const StereoScene& scene, int image, const std::string& path) {
    CDibEx picture;
    // The temporary vector from Render lives until the whole condition is evaluated, so its data
    // pointer stays valid during SetRect.
    if (!picture.CreateImage(scene.width, scene.height, 8, 256, true, 0) ||
        !picture.SetRect(scene.Render(image).data(), DibRect{0, 0, scene.width, scene.height},
                         kModeGrey))
        return false;
    try {
        platform::File file;
        if (!file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite))
            return false;
        const bool written = picture.Write(file);
        file.Close();
        return written;
    } catch (const platform::FileException&) {
        return false;
    }
}

// The measurement file of a picture as the measurement window stores it.
bool WriteMeasurementFile(const std::string& folder, const std::string& picture) {
    CAuto2DData data;
    data.MeasureState().projectFolder = folder;
    if (!data.OpenImage(folder + picture) || !data.HasImage())
        return false;
    try {
        platform::File file;
        const std::string aut = folder + picture.substr(0, picture.rfind('.')) + ".aut";
        if (!file.Open(aut, platform::open_flags::kCreate | platform::open_flags::kWrite))
            return false;
        platform::Archive ar(file, platform::Archive::Mode::Store);
        data.SerializeFields(ar);
        ar.Close();
        file.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteText(const std::string& path, const std::string& text) {
    try {
        platform::ReplaceFileContents(path, text, false);
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

}  // namespace

bool WriteStereoProject(const std::string& folder, const StereoScene& scene) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The folder's presence decides, not the error code, so an existing folder is accepted and its
    // files are rewritten.
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    // The project's lists hold full paths.
    std::string dir = std::filesystem::absolute(folder, ec).string();
    // A failed absolute() gives an empty path, which must be caught before back() is called.
    if (dir.empty())
        return false;
    if (dir.back() != '/')
        dir += '/';
    const char* const pictures[2] = {"L.bmp", "R.bmp"};
    std::vector<std::string> images;
    std::vector<std::string> swcPaths;
    for (int i = 0; i < 2; ++i) {
        const std::string picture = dir + pictures[i];
        const std::string swc = dir + (i == 0 ? "L.swc" : "R.swc");
        SwcContents measured = scene.Measured(i);
        // Replaces the bare name set by Measured with the full path of the picture actually
        // written.
        measured.imagePath = picture;
        if (!WriteStereoPicture(scene, i, picture) ||
            WriteCalibrationSwc(swc, measured) != SwcWriteStatus::Ok ||
            !WriteMeasurementFile(dir, pictures[i]))
            return false;
        images.push_back(picture);
        swcPaths.push_back(swc);
    }
    ProjectArchiveData project;
    project.projectName = "Pair";
    project.sheetName = "A1";
    project.imageCount = 2;
    project.initFocal = 25.0;
    project.swcPaths = swcPaths;
    try {
        if (!WriteText(dir + "ImageList.dat", FormatImageList(images)))
            return false;
        platform::File file;
        if (!file.Open(dir + "Pair.prj",
                       platform::open_flags::kCreate | platform::open_flags::kWrite))
            return false;
        platform::Archive ar(file, platform::Archive::Mode::Store);
        StoreProjectArchive(ar, project);
        ar.Close();
        file.Close();
    } catch (const std::exception&) {
        return false;
    }
    // The starting camera has the true interior but its own focal length, and takes nothing from
    // the scene's k1 and k2.
    autofocus::State earlier;
    earlier.pixel = scene.Interior();
    earlier.focal = 24.0;
    if (!autofocus::WriteAutoFocusCameraFile(earlier, 2, dir + "Pair.cmr"))
        return false;
    const autofocus::Interior io = scene.Interior();
    char truth[256];
    // One value per line: f, k1, k2, xp, yp. The exponent form keeps the digits of very small
    // coefficients.
    std::snprintf(truth, sizeof truth, "%.6f\n%.6e\n%.6e\n%.6f\n%.6f\n", scene.f, scene.k1,
                  scene.k2, io.xp, io.yp);
    return WriteText(dir + "truth.txt", truth);
}

}  // namespace lensfit::sample
