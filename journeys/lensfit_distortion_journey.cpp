// Lensfit's lens-distortion dialog and zoom-lens calibration as a user meets them: a new
// project over the calibration sample's photographs with the sample's camera as its camera
// file, Result > Lens Distortion on it and its page in the print preview, then Process >
// Zoom Lens Calibration over four camera files of a zoom lens: added at once, fitted at
// fo, saved, and drawn as curves. Image calibration mode from the File menu: a photograph
// of the sample corrected with the sample's camera file and saved, the saved copy the
// photograph a camera without distortion takes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
#include "samples/calib_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::kLensfitTitle;
using journeys::Rgb;
namespace fs = std::filesystem;

constexpr const char* kProgram = SW_LENSFIT;

bool Near(Rgb p, Rgb q, int tolerance = 30) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.b - q.b) <= tolerance;
}

long Count(const Image& image, Rgb colour, int tolerance = 30) {
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Near(image.at(x, y), colour, tolerance);
    return n;
}

// White pixels of the plot's lines that stand beside its dark ground (a line drawn on the
// dialog's light grey would have none).
long WhiteOnDark(const Image& image) {
    const Rgb white{255, 255, 255};
    const Rgb ground{64, 64, 64};
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 2; x + 2 < image.width(); ++x)
            n += Near(image.at(x, y), white, 20) &&
                 (Near(image.at(x - 2, y), ground, 12) || Near(image.at(x + 2, y), ground, 12));
    return n;
}

// The zoom lens at focal length f: each parameter a cubic in f, in the camera file's
// order Xp, Yp, k1, k2, p1, p2.
std::vector<double> ZoomTruth(double f) {
    const double t = f / 10.0;
    auto cubic = [t](double a, double b, double c, double d) {
        return a + t * (b + t * (c + t * d));
    };
    return {cubic(7.1, 0.02, -0.004, 0.0002),        cubic(4.7, -0.015, 0.003, -0.0001),
            cubic(2.0e-3, -6.0e-4, 8.0e-5, -3.0e-6), cubic(-4.0e-5, 1.5e-5, -2.0e-6, 1.0e-7),
            cubic(1.0e-5, 3.0e-6, -5.0e-7, 2.0e-8),  cubic(-2.0e-5, 1.0e-6, 4.0e-7, -3.0e-8)};
}

// A camera of the zoom lens at focal length f.
std::string ZoomCameraFile(double f) {
    const std::vector<double> v = ZoomTruth(f);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%.6f // Focal Length\n%.6f // Xp\n%.6f // Yp\n2 // Distortion Model\n"
                  "4 // Number of Distortion Parameters\n%.9e // k1\n%.9e // k2\n%.9e // p1\n"
                  "%.9e // p2\n0.006000 // X Resolution\n0.006000 // Y Resolution\n"
                  "0 // Number of Fiducial Marks\n",
                  f, v[0], v[1], v[2], v[3], v[4], v[5]);
    return text;
}

// The leading numbers of a camera file's lines.
std::vector<double> CameraFileNumbers(const std::string& text) {
    std::vector<double> numbers;
    size_t at = 0;
    while (at < text.size()) {
        numbers.push_back(std::strtod(text.c_str() + at, nullptr));
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return numbers;
}

class LensfitDistortionJourney : public Journey {
protected:
    // New Project "Sheet" over the sample's photographs; the main window with it open.
    std::optional<journeys::WindowInfo> NewProject(const std::string& photographs) {
        if (!journeys::NewSheetProjectUpToFocalLength(screen(), photographs, 60s))
            return std::nullopt;
        screen().Key("Return");
        return screen().WaitForWindow("Sheet.prj", 20s);
    }
    // A command of a menu-bar title by its key.
    bool Menu(const journeys::WindowInfo& main, size_t title, const char* key) {
        return journeys::ChooseMenuItem(screen(), main, title, key);
    }
};

TEST_F(LensfitDistortionJourney, ShowsAndPrintsTheSampleCamerasDistortionAndFitsAZoomLens) {
    std::string output;
    ASSERT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, WorkFolder()}, output), 0) << output;
    const std::string zoom = WorkFolder() + "/Zoom/";
    fs::create_directories(zoom);
    for (int f : {10, 18, 32, 50})
        ASSERT_TRUE(testsupport::WriteFileBytes(zoom + "zoom" + std::to_string(f) + ".cmr",
                                                ZoomCameraFile(f)));

    ASSERT_TRUE(Launch(kProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    main = NewProject(WorkFolder() + "/LensfitSheet/");
    ASSERT_TRUE(main) << "the project did not open";
    // The project's camera file: the camera that took the sample's photographs.
    const std::string project = home() + "/Documents/LensfitSuite Projects/Sheet/";
    const lensfit::CCamera camera =
        lensfit::sample::SampleCamera(lensfit::sample::CalibSampleSpec{});
    ASSERT_TRUE(testsupport::WriteFileBytes(project + "Sheet.cmr", camera.FormatResultFile(2)));

    // Result > Lens Distortion: the camera's values, the white grid and the red one.
    ASSERT_TRUE(Menu(*main, 2, "l"));
    auto dialog = screen().WaitForDialog("Lens Distortion", 10s);
    ASSERT_TRUE(dialog) << "no Lens Distortion dialog";
    // Waited for until drawn: a loaded program leaves the mapped dialog unpainted for
    // longer than the six alike shots of a still window take.
    Image shot;
    const auto drawn = [&] {
        shot = screen().Capture(dialog->x, dialog->y, dialog->width, dialog->height);
        return Count(shot, Rgb{255, 0, 0}) > 2000;
    };
    journeys::WaitUntil(drawn, 30s);
    shot = screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
    Shot("lens_distortion");
    EXPECT_GT(Count(shot, Rgb{255, 0, 0}), 2000) << "no red grid";
    // The 1.8 mm marker, crossed by the middle grid lines.
    EXPECT_GT(Count(shot, Rgb{0, 255, 255}), 10) << "no principal point";
    // The grid stands out: white lines on a dark grey ground.
    const long ground = Count(shot, Rgb{64, 64, 64}, 12);
    const long lines = WhiteOnDark(shot);
    std::printf("lens distortion plot: %ld pixels of dark ground, %ld of white line on it\n",
                ground, lines);
    EXPECT_GT(ground, 20000) << "the plot has no dark ground";
    EXPECT_GT(lines, 1000) << "no white grid on the dark ground";

    // Print (at 296, 340, 104 x 14, of the template's 515 x 372 units): Yes to the question
    // shows the page in the print preview and in the project window behind it; closing the
    // preview brings the photographs back.
    screen().Click(dialog->x + 348 * dialog->width / 515, dialog->y + 347 * dialog->height / 372);
    ASSERT_TRUE(screen().WaitForNoWindow("Lens Distortion", 10s)) << "Print did not close it";
    const auto question = screen().WaitForTitle("Lensfit Suite", 10s);
    ASSERT_TRUE(question) << "no question whether to print";
    if (!screen().WaitForFocus(*question, 3s))
        screen().Focus(*question);
    Shot("print_question");
    screen().Key("Return");  // Yes

    const auto preview = screen().WaitForWindow("Print Preview", 30s);
    ASSERT_TRUE(preview) << "no print preview";
    // The page: black grid lines, red dots, the green principal point.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            const Image p = s.Crop(preview->x, preview->y, preview->width, preview->height);
            // The marker is a few pixels at the preview's scale, crossed by the grid.
            return Count(p, Rgb{255, 0, 0}, 50) > 300 && Count(p, Rgb{0, 200, 0}, 50) >= 2;
        },
        30s))
        << "the preview does not show the page";
    Shot("print_preview");
    // The project window behind it shows the page as well: its red dots left of the
    // preview.
    main = screen().WaitForWindow("Sheet.prj", 10s);
    ASSERT_TRUE(main);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            const int width = std::max(0, std::min(preview->x - main->x, main->width));
            const Image w = s.Crop(main->x, main->y + 80, width, main->height - 80);
            return Count(w, Rgb{255, 0, 0}) > 100;
        },
        20s))
        << "the project window does not show the page during the preview";
    screen().Focus(*preview);
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Print Preview", 10s));
    // The project window shows its photographs again, not the page.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            // Below the tool bar, whose icons have red in them.
            const Image w = s.Crop(main->x, main->y + 80, main->width, main->height - 80);
            return Count(w, Rgb{0, 200, 0}) == 0 && Count(w, Rgb{255, 0, 0}) == 0;
        },
        20s))
        << "the page stayed in the project window";
    Shot("after_preview");

    // Process > Zoom Lens Calibration; its controls by their places in the template
    // (654 x 338 units).
    ASSERT_TRUE(Menu(*main, 1, "z"));
    dialog = screen().WaitForDialog("Zoom Lens Calibration", 10s);
    ASSERT_TRUE(dialog) << "no Zoom Lens Calibration dialog";
    auto at = [&](double ux, double uy) {
        return std::pair{dialog->x + int(ux * dialog->width / 654.0),
                         dialog->y + int(uy * dialog->height / 338.0)};
    };
    Shot("zoom_empty");
    const auto add = at(47, 47), fo = at(215, 256), calibrate = at(328, 253), curves = at(216, 310);
    screen().Click(add.first, add.second);
    const auto open = screen().WaitForDialog("Open", 10s);
    ASSERT_TRUE(open) << "no dialog for the camera files";
    EXPECT_TRUE(journeys::ChooseFilesInOpenDialog(
        screen(), *open, zoom, {"zoom10.cmr", "zoom18.cmr", "zoom32.cmr", "zoom50.cmr"}));
    EXPECT_TRUE(journeys::WaitUntil([&] { return fs::exists(project + "zoom50.cmr"); }, 10s))
        << "the camera files were not copied into the project";
    shot = screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
    Shot("zoom_added");
    EXPECT_GT(Count(shot, Rgb{255, 0, 0}), 1000) << "the last camera's plot is missing";

    // fo = 24 mm and Zoom Lens Calibration: the camera computed there.
    screen().Click(fo.first, fo.second);
    screen().Key("a", {"Control_L"});
    screen().Type("24");
    screen().Click(calibrate.first, calibrate.second);
    shot = screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
    Shot("zoom_result");
    EXPECT_GT(Count(shot, Rgb{255, 0, 0}), 1000) << "no plot of the camera at fo";

    // Save Camera File: the camera at fo as OutPut.cmr in the project folder, the cubics'
    // values at 24 mm to the digits the file keeps.
    const auto save = at(328, 267);
    screen().Click(save.first, save.second);
    const auto saveDialog = screen().WaitForDialog("Save", 10s);
    ASSERT_TRUE(saveDialog) << "no dialog for the camera file";
    screen().WaitForStill(saveDialog->x, saveDialog->y, saveDialog->width, saveDialog->height, 10s);
    Shot("zoom_save");
    screen().Key("a", {"Control_L"});
    screen().Type(project + "OutPut.cmr\n");
    ASSERT_TRUE(screen().WaitForNoWindow("Save", 15s));
    std::vector<double> saved;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            saved = CameraFileNumbers(journeys::ReadFile(project + "OutPut.cmr"));
            return saved.size() == 12;
        },
        10s))
        << "OutPut.cmr was not written";
    if (saved.size() == 12) {
        const std::vector<double> truth = ZoomTruth(24.0);
        EXPECT_EQ(saved[0], 24.0);
        EXPECT_NEAR(saved[1], truth[0], 1e-6);
        EXPECT_NEAR(saved[2], truth[1], 1e-6);
        EXPECT_EQ(saved[3], 2.0);
        EXPECT_EQ(saved[4], 4.0);
        for (int i = 2; i < 6; ++i)
            EXPECT_NEAR(saved[size_t(3 + i)], truth[size_t(i)], 1e-6 * std::fabs(truth[size_t(i)]))
                << i;
        EXPECT_EQ(saved[9], 0.006);
        EXPECT_EQ(saved[11], 0.0);
    }

    // Distortion Curve: four graphs in blue, fo in red.
    screen().Click(curves.first, curves.second);
    shot = screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
    Shot("zoom_curves");
    EXPECT_GT(Count(shot, Rgb{0, 0, 255}), 600) << "no curves";
    EXPECT_GT(Count(shot, Rgb{255, 0, 0}), 4 * 30) << "no camera at fo";
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Zoom Lens Calibration", 10s));
}

// Image Calibration Mode (Ctrl+T): the list takes a photograph of the sample, the first
// drawing asks for the camera file and shows its distortion, and File > Image Calibration
// opens the photograph's distortion-free copy in a measurement window.
TEST_F(LensfitDistortionJourney, CorrectsAPhotographWithTheSampleCamera) {
    std::string output;
    ASSERT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, WorkFolder()}, output), 0) << output;
    const std::string photographs = WorkFolder() + "/LensfitSheet/";
    const lensfit::CCamera camera =
        lensfit::sample::SampleCamera(lensfit::sample::CalibSampleSpec{});
    ASSERT_TRUE(
        testsupport::WriteFileBytes(photographs + "Sample.cmr", camera.FormatResultFile(2)));

    ASSERT_TRUE(Launch(kProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    // File > Image Calibration Mode.
    screen().Focus(*main);
    auto open = screen().DialogFromMenu("f", "t", "Open", 30s);
    ASSERT_TRUE(open) << "no dialog for the photographs";
    ASSERT_TRUE(journeys::ChooseFilesInOpenDialog(screen(), *open, photographs, {"IMG_01.JPG"}));
    // The list's first drawing asks for the camera file.
    open = screen().WaitForDialog("Open", 30s);
    ASSERT_TRUE(open) << "no dialog for the camera file";
    Shot("list_asks_camera");
    ASSERT_TRUE(journeys::ChooseFilesInOpenDialog(screen(), *open, photographs, {"Sample.cmr"}));
    const auto dialog = screen().WaitForDialog("Lens Distortion", 10s);
    ASSERT_TRUE(dialog) << "no Lens Distortion dialog";
    // A still window is not yet a drawn one: a loaded program maps the dialog and leaves
    // it unpainted for longer than the six alike shots take, so the grid is waited for.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return Count(s.Crop(dialog->x, dialog->y, dialog->width, dialog->height),
                         Rgb{255, 0, 0}) > 2000;
        },
        30s))
        << "no red grid";
    Shot("lens_distortion");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Lens Distortion", 10s));

    // The new tile is selected: File > Image Calibration, and OK to the question.
    main = screen().WaitForWindow("Image List", 10s);
    ASSERT_TRUE(main) << "no image list";
    Shot("image_list");
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s));
    screen().Key("s");
    const auto question = screen().WaitForTitle("Lensfit Suite", 10s);
    ASSERT_TRUE(question) << "Image Calibration asked nothing";
    if (!screen().WaitForFocus(*question, 3s))
        screen().Focus(*question);
    screen().Key("Return");
    // The corrected copy in a measurement window of its own, its photograph shown.
    main = screen().WaitForWindow("IMG_01", 120s);
    ASSERT_TRUE(main) << "no measurement window with the corrected photograph";
    screen().WaitForTitle("Data Processing", 5s);
    ASSERT_TRUE(screen().WaitForNoWindow("Data Processing", 120s)) << "the correction did not end";
    screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 20s);
    EXPECT_TRUE(screen().WaitForScreen(
        [](const Image& s) {
            const Image middle = s.Crop(s.width() / 4, s.height() / 3, s.width() / 3, 100);
            return middle.ShareOf(Rgb{255, 255, 255}, 0) < 0.5;
        },
        30s))
        << "the corrected photograph is not shown";
    Shot("corrected");

    // File > Save Image Data proposes the photograph's title with "-Calib." in its folder;
    // Return takes it.
    main = screen().WaitForWindow("IMG_01", 10s);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const auto save = screen().DialogFromMenu("f", "d", "Save", 30s);
    ASSERT_TRUE(save) << "no dialog for the image data";
    screen().WaitForStill(save->x, save->y, save->width, save->height, 10s);
    Shot("save_image_data");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Save", 15s));
    const std::string saved = photographs + "IMG_01-Calib.JPG";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            std::error_code ec;
            return fs::file_size(saved, ec) > 10000 && !ec &&
                   testsupport::RunTool("identify", {saved}) == 0;
        },
        30s))
        << "IMG_01-Calib.JPG was not written";

    // The saved copy, as ImageMagick reads it, is the photograph a camera without
    // distortion takes from the same place: much nearer to it than the photograph itself.
    // Compared by means of 4 x 4 pixels, which the noise and the JPEG blocks hardly move
    // and a mark's edge moved by the distortion does.
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::MagickRgb(saved, w, h, rgb));
    const lensfit::sample::CalibSampleSpec spec;
    ASSERT_EQ(w, spec.width);
    ASSERT_EQ(h, spec.height);
    lensfit::CCamera ideal = camera;
    ideal.distortion.k = {0.0, 0.0, 0.0, 0.0};
    const lensfit::sample::CalibPose pose = lensfit::sample::SamplePoses()[0];
    const lensfit::sample::CalibPhoto truth = lensfit::sample::RenderPhoto(spec, ideal, pose, 0);
    const lensfit::sample::CalibPhoto photo = lensfit::sample::RenderPhoto(spec, camera, pose, 0);
    auto block = [w](const auto& value, int x0, int y0) {
        double sum = 0.0;
        for (int y = y0; y < y0 + 4; ++y)
            for (int x = x0; x < x0 + 4; ++x)
                sum += value(size_t(y) * w + x);
        return sum / 16.0;
    };
    // Over all blocks, and over those where the distortion moved a mark's edge (the
    // photograph more than 4 grey values from the ideal one), where the correction shows.
    double corrected = 0.0, uncorrected = 0.0, movedCorrected = 0.0, moved = 0.0;
    long n = 0, movedBlocks = 0;
    for (int y = h / 20; y + 4 <= h - h / 20; y += 4)
        for (int x = w / 20; x + 4 <= w - w / 20; x += 4) {
            const double ideal4 = block([&](size_t at) { return truth.grey[at]; }, x, y);
            const double ours =
                std::fabs(block([&](size_t at) { return rgb[3 * at]; }, x, y) - ideal4);
            const double before =
                std::fabs(block([&](size_t at) { return photo.grey[at]; }, x, y) - ideal4);
            corrected += ours;
            uncorrected += before;
            ++n;
            if (before > 4.0) {
                movedCorrected += ours;
                moved += before;
                ++movedBlocks;
            }
        }
    std::printf(
        "saved copy to the ideal photograph over 4 x 4 pixels: %.2f grey values on "
        "average (the photograph itself %.2f); where edges moved (%ld blocks) %.2f "
        "(the photograph %.2f)\n",
        corrected / double(n), uncorrected / double(n), movedBlocks,
        movedCorrected / double(std::max(movedBlocks, 1L)),
        moved / double(std::max(movedBlocks, 1L)));
    EXPECT_GT(movedBlocks, n / 100);
    EXPECT_LT(movedCorrected, 0.3 * moved);
    EXPECT_LT(corrected, uncorrected);
}

}  // namespace
