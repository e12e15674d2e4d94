// Lensfit's measurement window as a new user meets it: New Project over the calibration
// sample's photographs, an image opened from the project window, its four standard marks
// measured by the mouse, Full Auto Calibration, Calculate, the result, the camera file;
// then SceneWeaver opens a model that uses that camera file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
#include "samples/calib_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;
namespace fs = std::filesystem;

using journeys::kLensfitTitle;
constexpr const char* kMarkDialog = "Measure Standard Marks: Enter Mark No.";
constexpr const char* kConfirmDialog = "Confirm Rough Location of Target Mark";
constexpr const char* kResultDialog = "Result of Camera Calibration";

// The close box of the active child window, at the right end of the band its title bar
// draws in the active title colour.
std::optional<std::pair<int, int>> ActiveChildCloseBox(const Image& shot) {
    constexpr Rgb kActiveTitle{49, 144, 204};
    int top = -1, bottom = -1, right = -1;
    for (int y = 0; y < shot.height(); ++y) {
        int count = 0, last = -1;
        for (int x = 0; x < shot.width(); ++x) {
            const Rgb p = shot.at(x, y);
            if (std::abs(p.r - kActiveTitle.r) <= 30 && std::abs(p.g - kActiveTitle.g) <= 30 &&
                std::abs(p.b - kActiveTitle.b) <= 30) {
                ++count;
                last = x;
            }
        }
        if (count > 300) {
            top = top < 0 ? y : top;
            bottom = y;
            right = std::max(right, last);
        } else if (top >= 0) {
            break;
        }
    }
    if (top < 0)
        return std::nullopt;
    return std::pair{right - 13, (top + bottom) / 2};
}

// The first help line of the project window (dark blue text): its left and top.
std::optional<std::pair<int, int>> HelpText(const Image& shot) {
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const Rgb p = shot.at(x, y);
            if (p.b > 120 && p.r < 60 && p.g < 60)
                return std::make_pair(x, y);
        }
    return std::nullopt;
}

class LensfitMeasureJourney : public Journey {
protected:
    // New Project "Sheet" over the six photographs; the main window with the project open.
    std::optional<journeys::WindowInfo> NewProject(const std::string& photographs) {
        if (!journeys::NewSheetProjectUpToFocalLength(screen(), photographs, 20s))
            return std::nullopt;
        screen().Key("Return");
        return screen().WaitForWindow("Sheet.prj", 20s);
    }
    // A key into a dialog once it has the keyboard (a window manager would give it).
    void KeyInto(const journeys::WindowInfo& dialog, const char* key) {
        if (!screen().WaitForFocus(dialog, 3s))
            screen().Focus(dialog);
        screen().Key(key);
    }
    // Runs a command of the Process menu (the bar's second title) by its keys.
    void ProcessMenu(const journeys::WindowInfo& main, std::initializer_list<const char*> keys) {
        const auto titles = journeys::MenuTitles(screen(), main);
        ASSERT_GE(titles.size(), 2u);
        screen().Click(titles[1].first, titles[1].second);
        for (const char* key : keys)
            screen().Key(key);
    }
};

TEST_F(LensfitMeasureJourney, MeasuresTheMarksByMouseThenCalibratesAndSceneWeaverUsesTheCamera) {
    std::string output;
    ASSERT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, WorkFolder()}, output), 0) << output;
    const std::string photographs = WorkFolder() + "/LensfitSheet/";
    ASSERT_TRUE(Launch(SW_LENSFIT, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    main = NewProject(photographs);
    ASSERT_TRUE(main) << "the project did not open";
    const std::string project = home() + "/Documents/LensfitSuite Projects/Sheet/";

    // The project window: six thumbnails in a row, the help lines under them.
    std::optional<std::pair<int, int>> help;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return (help = HelpText(s)).has_value(); }, 10s))
        << "the project window shows no help lines";
    Shot("project_window");
    // The first thumbnail (96 x 64) lies above the help lines at the view's left. A starved
    // 2-core machine took over a minute to show the photograph's window.
    screen().DoubleClick(help->first + 40, help->second - 50);
    main = screen().WaitForWindow("IMG_01", 60s);
    ASSERT_TRUE(main) << "no measurement window";

    // The photograph, fitted into the window.
    const lensfit::sample::CalibSampleSpec spec;
    std::optional<journeys::PhotoPlacement> placed;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return (placed = journeys::FindPhotoPlacement(s, spec.width, spec.height)).has_value();
        },
        20s))
        << "the measurement window shows no photograph";
    const Image opened = Shot("photograph");
    {
        // Where the photograph is shown the window is no longer white: its paper is grey.
        const Image photo =
            opened.Crop(placed->left, placed->top, static_cast<int>(spec.width * placed->scale),
                        static_cast<int>(spec.height * placed->scale));
        EXPECT_LT(photo.ShareOf(Rgb{255, 255, 255}, 0), 0.01);
        EXPECT_GT(photo.ShareOf(Rgb{210, 210, 210}, 25), 0.3);
    }

    // The four standard marks, each clicked where the camera put it; dialog 207 proposes
    // the marks in order, Enter takes them.
    const lensfit::CCamera camera = lensfit::sample::SampleCamera(spec);
    const lensfit::sample::CalibPose pose = lensfit::sample::SamplePoses()[0];
    for (const lensfit::CPoint3D& mark : lensfit::sample::SampleControlPoints()) {
        if (mark.number < 1 || mark.number > 4)
            continue;
        double x = 0, y = 0;
        ASSERT_TRUE(lensfit::sample::ProjectToPixel(
            camera, pose, lensfit::CXYZ(mark.x * 1000.0, mark.y * 1000.0, 0.0), x, y));
        screen().Click(placed->left + static_cast<int>(std::lround(x * placed->scale)),
                       placed->top + static_cast<int>(std::lround(y * placed->scale)));
        const auto dialog = screen().WaitForWindow(kMarkDialog, 10s);
        ASSERT_TRUE(dialog) << "mark " << mark.number;
        if (mark.number == 1)
            Shot("mark_dialog");
        KeyInto(*dialog, "Return");
        ASSERT_TRUE(screen().WaitForNoWindow(kMarkDialog, 10s));
    }
    const auto confirm = screen().WaitForWindow(kConfirmDialog, 20s);
    ASSERT_TRUE(confirm) << "the marks started nothing";
    Shot("projected_targets");
    KeyInto(*confirm, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kConfirmDialog, 10s));
    // Every target measured shows as a yellow cross on the photograph.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            const Image photo =
                s.Crop(placed->left, placed->top, static_cast<int>(spec.width * placed->scale),
                       static_cast<int>(spec.height * placed->scale));
            return photo.ShareOf(Rgb{255, 255, 0}, 10) > 0.005;
        },
        60s))
        << "no measured points on view";
    Shot("measured");
    // Saved with Ctrl+S (or at the save question Full Auto asks below).
    if (const auto window = screen().WaitForWindow("IMG_01", 5s))
        screen().Focus(*window);
    screen().Key("s", {"Control_L"});
    // The save's progress window is modal: the image window takes no click until it is gone.
    screen().WaitForTitle("Data Processing", 5s);
    ASSERT_TRUE(screen().WaitForNoWindow("Data Processing", 120s)) << "the save did not end";

    // Back in the project window: Full Auto Calibration, then Calculate once more.
    // The image window closed by its close box (Yes to its save question, if any) leaves
    // the project window active.
    std::optional<std::pair<int, int>> closeBox;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return (closeBox = ActiveChildCloseBox(s)).has_value(); }, 10s))
        << "the image window shows no title bar";
    screen().Click(closeBox->first, closeBox->second);
    if (const auto question = screen().WaitForTitle("Lensfit Suite", 5s))
        KeyInto(*question, "Return");
    main = screen().WaitForWindow("Sheet.prj", 10s);
    ASSERT_TRUE(main);
    ProcessMenu(*main, {"f"});
    // Had the save not gone through, the image would ask to be saved first.
    if (const auto question = screen().WaitForTitle("Lensfit Suite", 5s))
        KeyInto(*question, "Return");
    const auto fullAuto = screen().WaitForWindow(kResultDialog, 200s);
    ASSERT_TRUE(fullAuto) << "no result of Full Auto";
    Shot("full_auto_result");
    KeyInto(*fullAuto, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kResultDialog, 10s));
    if (const auto distortion = screen().WaitForWindow("Lens Distortion", 10s)) {
        Shot("lens_distortion");
        KeyInto(*distortion, "Escape");
        screen().WaitForNoWindow("Lens Distortion", 10s);
    }
    main = screen().WaitForWindow("Sheet.prj", 10s);
    ASSERT_TRUE(main);
    // "Calculation of Camera Parameters" is the menu's first item (its letter is shared).
    ProcessMenu(*main, {"Down", "Return"});
    const auto calculated = screen().WaitForWindow(kResultDialog, 200s);
    ASSERT_TRUE(calculated) << "no result of Calculate";
    Shot("calculate_result");
    KeyInto(*calculated, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kResultDialog, 10s));
    if (screen().WaitForWindow("Lens Distortion", 10s))
        Shot("lens_distortion_again");

    // The camera file: the sample's 16 mm camera and its principal point.
    const std::string cameraFile = project + "Sheet.cmr";
    ASSERT_TRUE(fs::exists(cameraFile));
    std::istringstream in(testsupport::ReadFileBytes(cameraFile));
    double focal = 0, xp = 0, yp = 0;
    std::string rest;
    in >> focal;
    std::getline(in, rest);
    in >> xp;
    std::getline(in, rest);
    in >> yp;
    EXPECT_NEAR(focal, 16.0, 0.01);
    EXPECT_NEAR(xp, 7.25, 0.01);
    EXPECT_NEAR(yp, 4.76, 0.01);
    // Lensfit has written everything; it goes so that SceneWeaver has the screen.
    Crash();

    // SceneWeaver opens the demonstration model with that camera file as its camera.
    const fs::path model = fs::path(WorkFolder()) / "Monument";
    fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument", model,
             fs::copy_options::recursive);
    fs::copy_file(cameraFile, model / "Cam28.cmr", fs::copy_options::overwrite_existing);
    WriteProfile("Scene Weaver", "System", "CoordinateSystem", "0");
    WriteProfile("Scene Weaver", "System", "Unit", "0");
    WriteProfile("Scene Weaver", "System", "ZenithType", "0");
    ASSERT_TRUE(Launch(SW_SCENEWEAVER, {"/nosplash", (model / "Monument.swm").string()}));
    ASSERT_TRUE(screen().WaitForWindow("Kestra Scene Weaver", 30s));
    EXPECT_TRUE(screen().WaitForScreen(
        [](const Image& s) {
            return s.ShareOf(Rgb{0, 255, 0}, 30) > 0.05;
        },
        30s))
        << "the model with the calibrated camera did not open";
    Shot("sceneweaver_model");
}

}  // namespace
