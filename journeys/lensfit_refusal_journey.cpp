// Lensfit with a photograph that Full Auto refuses: the sheet rolled by 90 degrees, which
// the recognition's side marks cannot take. Its marks measured by hand, Calculate must give
// the camera that took the photographs; and continuous measurement of all images, the
// refused photograph among them, must give it too.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calib/core/swc_file.h"
#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
#include "samples/calib_sample.h"
#include "tests/support/file_bytes.h"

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
std::optional<std::pair<int, int>> ActiveChildClose(const Image& shot) {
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

// The camera file's numbers, line by line (each line a number and a comment).
std::vector<double> CameraFileNumbers(const std::string& path) {
    std::istringstream in(testsupport::ReadFileBytes(path));
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(std::strtod(line.c_str(), nullptr));
    return out;
}

// The camera a camera file holds, with the true camera's name and pixel size.
lensfit::CCamera CameraOfFile(const std::vector<double>& file, const lensfit::CCamera& truth) {
    lensfit::CCamera c = truth;
    c.focalLength = file[0];
    c.principalPoint = lensfit::CXYZ(file[1], file[2], 0.0);
    c.distortion.SetModel(static_cast<int>(file[3]));
    for (int i = 0; i < 4; ++i)
        c.distortion.k[i] = file[5 + i];
    return c;
}

// The number of points of a coordinate file that carry the flag.
int PointsFlagged(const std::string& swc, int flag) {
    lensfit::SwcContents contents;
    if (lensfit::ReadCalibrationSwc(swc, contents) != lensfit::SwcReadStatus::Ok)
        return -1;
    return static_cast<int>(
        std::count_if(contents.points.begin(), contents.points.end(),
                      [flag](const lensfit::SwcPoint& p) { return p.flag == flag; }));
}

class LensfitRefusalJourney : public Journey {
protected:
    // The calibration sample's first five photographs and, as IMG_06, the sheet square on
    // but rolled by 90 degrees (from farther, so that the long side fits the short one).
    std::string MakePhotographs() {
        std::string output;
        EXPECT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, WorkFolder()}, output), 0)
            << output;
        const std::string folder = WorkFolder() + "/LensfitSheet/";
        const lensfit::sample::CalibSampleSpec spec;
        const lensfit::CCamera camera = lensfit::sample::SampleCamera(spec);
        rolled_ = lensfit::sample::SamplePose(0.0, 0.0, 1500.0, 90.0);
        const lensfit::sample::CalibPhoto photo =
            lensfit::sample::RenderPhoto(spec, camera, rolled_, 6);
        EXPECT_TRUE(
            lensfit::sample::WriteSampleJpeg(folder + "IMG_06.JPG", photo, camera.focalLength));
        return folder;
    }
    std::optional<journeys::WindowInfo> NewProject(const std::string& photographs) {
        if (!journeys::NewSheetProjectUpToFocalLength(screen(), photographs, 60s))
            return std::nullopt;
        screen().Key("Return");
        return screen().WaitForWindow("Sheet.prj", 20s);
    }
    void KeyInto(const journeys::WindowInfo& dialog, const char* key) {
        if (!screen().WaitForFocus(dialog, 3s))
            screen().Focus(dialog);
        screen().Key(key);
    }
    // A command of the Process menu (the bar's second title) by its keys.
    void ProcessMenu(const journeys::WindowInfo& main, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(journeys::ChooseMenuItem(screen(), main, 1, *keys.begin(),
                                             journeys::kProjectMenuTitles));
        for (auto key = keys.begin() + 1; key != keys.end(); ++key)
            screen().Key(*key);
    }
    // Clicks the four standard marks of the open photograph taken from `pose` where the
    // camera put them, each taken with Enter in the mark dialog; true once the rough
    // location is to be confirmed (the dialog's window in `confirm`).
    bool ClickMarks(const lensfit::sample::CalibPose& pose,
                    std::optional<journeys::WindowInfo>& confirm, const char* shotName) {
        const lensfit::sample::CalibSampleSpec spec;
        std::optional<journeys::PhotoPlacement> placed;
        if (!screen().WaitForScreen(
                [&](const Image& s) {
                    return (placed = journeys::FindPhotoPlacement(s, spec.width, spec.height))
                        .has_value();
                },
                60s)) {
            ADD_FAILURE() << "the measurement window shows no photograph";
            return false;
        }
        Shot(shotName);
        const lensfit::CCamera camera = lensfit::sample::SampleCamera(spec);
        for (const lensfit::CPoint3D& mark : lensfit::sample::SampleControlPoints()) {
            if (mark.number < 1 || mark.number > 4)
                continue;
            double x = 0, y = 0;
            if (!lensfit::sample::ProjectToPixel(
                    camera, pose, lensfit::CXYZ(mark.x * 1000.0, mark.y * 1000.0, 0.0), x, y)) {
                ADD_FAILURE() << "mark " << mark.number << " is behind the camera";
                return false;
            }
            // A photograph that still holds points (the projection of a refused
            // recognition) asks first whether to delete them: OK, then the mark again.
            std::optional<journeys::WindowInfo> dialog;
            for (int attempt = 0; attempt < 2 && !dialog; ++attempt) {
                screen().Click(placed->left + static_cast<int>(std::lround(x * placed->scale)),
                               placed->top + static_cast<int>(std::lround(y * placed->scale)));
                bool asked = false;
                journeys::WaitUntil(
                    [&] {
                        if ((dialog = screen().FindWindow(kMarkDialog)))
                            return true;
                        for (const journeys::WindowInfo& w : screen().Windows())
                            if (w.title == "Lensfit Suite") {
                                Shot("delete_points_question");
                                KeyInto(w, "Return");
                                asked = true;
                            }
                        return asked;
                    },
                    20s);
                if (asked)
                    journeys::WaitUntil(
                        [&] {
                            for (const journeys::WindowInfo& w : screen().Windows())
                                if (w.title == "Lensfit Suite")
                                    return false;
                            return true;
                        },
                        10s);
            }
            if (!dialog) {
                ADD_FAILURE() << "no mark dialog for mark " << mark.number;
                return false;
            }
            KeyInto(*dialog, "Return");
            if (!screen().WaitForNoWindow(kMarkDialog, 10s))
                return false;
        }
        confirm = screen().WaitForWindow(kConfirmDialog, 30s);
        if (!confirm)
            ADD_FAILURE() << "the marks started nothing";
        return confirm.has_value();
    }
    // The camera file against the camera that took the photographs: focal length and
    // principal point within 0.01 mm, and over the middle seven tenths of the frame the
    // rays of both cameras within `rayPixels`.
    void ExpectTrueCamera(const std::string& cameraFile, double rayPixels) {
        ASSERT_TRUE(fs::exists(cameraFile)) << "no camera file";
        const std::vector<double> numbers = CameraFileNumbers(cameraFile);
        ASSERT_GE(numbers.size(), 11u);
        const lensfit::sample::CalibSampleSpec spec;
        const lensfit::CCamera truth = lensfit::sample::SampleCamera(spec);
        EXPECT_NEAR(numbers[0], truth.focalLength, 0.01);
        EXPECT_NEAR(numbers[1], truth.principalPoint.x, 0.01);
        EXPECT_NEAR(numbers[2], truth.principalPoint.y, 0.01);
        EXPECT_EQ(numbers[3], 2.0);
        const double rays = lensfit::sample::RayDifference(truth, CameraOfFile(numbers, truth),
                                                           spec.width, spec.height, 0.7);
        EXPECT_LT(rays, rayPixels);
        std::printf(
            "camera: f %.4f xp %.4f yp %.4f k1 %.4e k2 %.4e p1 %.4e p2 %.4e; "
            "rays %.3f px apart\n",
            numbers[0], numbers[1], numbers[2], numbers[5], numbers[6], numbers[7], numbers[8],
            rays);
    }

    lensfit::sample::CalibPose rolled_;
};

// The all-automatic calculation over the sample's photographs puts the rays of the middle
// seven tenths of the frame within 0.4 pixel of the true camera's (0.30 there); the ways of
// the refused photograph may not do worse.
constexpr double kRayPixels = 0.4;

// Full Auto refuses the rolled photograph and stops before its measurement pass; the user
// measures its marks by hand, saves, and calculates.
TEST_F(LensfitRefusalJourney, ARefusedPhotographMeasuredByHandThenCalculateGivesTheTrueCamera) {
    const std::string photographs = MakePhotographs();
    ASSERT_TRUE(Launch(SW_LENSFIT, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    main = NewProject(photographs);
    ASSERT_TRUE(main) << "the project did not open";
    const std::string project = home() + "/Documents/LensfitSuite Projects/Sheet/";

    ProcessMenu(*main, {"f"});
    const auto refused = screen().WaitForTitle("Lensfit Suite", 900s);
    ASSERT_TRUE(refused) << "Full Auto said nothing";
    Shot("refused");
    KeyInto(*refused, "Return");
    const auto ng = screen().WaitForWindow(kResultDialog, 60s);
    ASSERT_TRUE(ng) << "no result after the refusal";
    Shot("result_ng");
    KeyInto(*ng, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kResultDialog, 10s));
    // Nothing was calculated, and the recognised photographs hold no measured point yet.
    EXPECT_FALSE(fs::exists(project + "Sheet.cmr"));

    // The refused photograph is open: its marks by hand, the targets confirmed and measured.
    main = screen().WaitForWindow("IMG_06", 20s);
    ASSERT_TRUE(main) << "the refused photograph is not open";
    std::optional<journeys::WindowInfo> confirm;
    ASSERT_TRUE(ClickMarks(rolled_, confirm, "refused_photograph"));
    Shot("projected_targets");
    KeyInto(*confirm, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kConfirmDialog, 10s));
    const std::string swc = project + "IMG_06.swc";
    // Saved with Ctrl+S once the measurement has ended (its progress window gone). A loaded
    // machine may show that progress only after the first look, and a key sent while it
    // runs is lost: the save is sent again until the file holds the measurement.
    bool stored = false;
    for (int attempt = 0; attempt < 3 && !stored; ++attempt) {
        screen().WaitForNoWindow("Data Processing", 120s);
        if (const auto window = screen().WaitForWindow("IMG_06", 5s))
            screen().Focus(*window);
        screen().Key("s", {"Control_L"});
        screen().WaitForTitle("Data Processing", 5s);
        ASSERT_TRUE(screen().WaitForNoWindow("Data Processing", 120s)) << "the save did not end";
        stored = journeys::WaitUntil([&] { return PointsFlagged(swc, 0) >= 109; }, 20s);
    }
    ASSERT_TRUE(stored) << "the refused photograph's measurement was not stored";
    Shot("measured_by_hand");

    // Back in the project window: Calculation of Camera Parameters.
    std::optional<std::pair<int, int>> closeBox;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return (closeBox = ActiveChildClose(s)).has_value(); }, 10s))
        << "the image window shows no title bar";
    screen().Click(closeBox->first, closeBox->second);
    if (const auto question = screen().WaitForTitle("Lensfit Suite", 5s))
        KeyInto(*question, "Return");
    main = screen().WaitForWindow("Sheet.prj", 10s);
    ASSERT_TRUE(main);
    // "Calculation of Camera Parameters" is the menu's first item (its letter is shared).
    ProcessMenu(*main, {"Down", "Return"});
    const auto result = screen().WaitForWindow(kResultDialog, 900s);
    ASSERT_TRUE(result) << "no result of Calculate";
    Shot("result");
    KeyInto(*result, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kResultDialog, 10s));
    if (const auto distortion = screen().WaitForWindow("Lens Distortion", 10s))
        Shot("lens_distortion");

    // Every photograph's targets were measured before the calculation took them.
    for (int i = 1; i <= 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%02d.swc", i);
        EXPECT_EQ(PointsFlagged(project + name, 3), 0) << name << " keeps projected targets";
        EXPECT_GE(PointsFlagged(project + name, 0), 109) << name;
    }
    ExpectTrueCamera(project + "Sheet.cmr", kRayPixels);
}

// Measure Standard Marks of All Images: the marks of every photograph by hand, the rolled
// one among them, each stored and closed; after the last the program measures all targets
// and calculates.
TEST_F(LensfitRefusalJourney, ContinuousMeasurementTakesTheRolledPhotographAmongTheOthers) {
    const std::string photographs = MakePhotographs();
    ASSERT_TRUE(Launch(SW_LENSFIT, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    main = NewProject(photographs);
    ASSERT_TRUE(main) << "the project did not open";
    const std::string project = home() + "/Documents/LensfitSuite Projects/Sheet/";

    // Process > Measure Standard Marks of All Images (the third item; its letter is shared).
    ProcessMenu(*main, {"Down", "Down", "Down", "Return"});
    const auto start = screen().WaitForWindow("Measure 4 Standard Marks of All Images", 20s);
    ASSERT_TRUE(start) << "the mode did not offer to start";
    Shot("start");
    KeyInto(*start, "Return");

    std::vector<lensfit::sample::CalibPose> poses = lensfit::sample::SamplePoses();
    poses[5] = rolled_;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i + 1);
        char title[16];
        std::snprintf(title, sizeof title, "IMG_%02d", i + 1);
        const auto window = screen().WaitForWindow(title, 120s);
        ASSERT_TRUE(window) << "the photograph did not open";
        std::optional<journeys::WindowInfo> confirm;
        ASSERT_TRUE(ClickMarks(poses[i], confirm, title));
        if (i == 5)
            Shot("rolled_projected");
        // "OK -> Store Image and Close": the next photograph opens.
        KeyInto(*confirm, "Return");
        ASSERT_TRUE(screen().WaitForNoWindow(kConfirmDialog, 20s));
        ASSERT_TRUE(screen().WaitForNoWindow(title, 60s)) << "the photograph stayed open";
    }
    const auto result = screen().WaitForWindow(kResultDialog, 900s);
    ASSERT_TRUE(result) << "no result after the last photograph";
    Shot("result");
    KeyInto(*result, "Return");
    ASSERT_TRUE(screen().WaitForNoWindow(kResultDialog, 10s));
    ExpectTrueCamera(project + "Sheet.cmr", kRayPixels);
}

}  // namespace
