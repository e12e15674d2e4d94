// Lensfit's auto-focus calibration as a user meets it: a new project over the calibration
// sample's photographs, measured by Full Auto Calibration; Process > Auto Focus
// Calibration asks for a pixel size the user enters, then for the stereo pair, which the
// user clicks in the project window; the command again runs the densification and the
// searches behind the progress window with the relative-orientation report on screen. The
// sample's photographs are of the flat sheet, which cannot fix the focal length: the
// search says so, and the calculated camera file stays as it was.
//
// A pair of a scene with relief fixes it: the sample maker's stereo project (two
// photographs through a lens of known f, K1 and K2, their targets measured, a camera file
// of an earlier calibration) goes the same road, and the camera file the run writes, once
// the user agrees to replace the earlier one, holds the lens that took the pair; the
// earlier one is kept beside it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::kLensfitTitle;
using journeys::Rgb;
namespace fs = std::filesystem;

// The first help line of the project window (dark blue text): its left and top.
std::optional<std::pair<int, int>> ProjectHelpLine(const Image& shot) {
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const Rgb p = shot.at(x, y);
            if (p.b > 120 && p.r < 60 && p.g < 60)
                return std::make_pair(x, y);
        }
    return std::nullopt;
}

std::vector<double> LeadingNumbers(const std::string& path) {
    std::vector<double> numbers;
    for (const std::string& line : testsupport::ReadFileLines(path))
        numbers.push_back(std::strtod(line.c_str(), nullptr));
    return numbers;
}

class LensfitAutoFocusJourney : public Journey {
protected:
    // A command of the project's Process menu by its key, until `came` holds. The empty
    // frame's bar is waited past (its second title is Help); a busy program may let the
    // item's letter pass while the menu opens: the menu then stays, and is closed and the
    // command chosen again.
    bool Process(const journeys::WindowInfo& main, const char* key,
                 const std::function<bool()>& came, std::chrono::seconds deadline) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t before = screen().Windows().size();
            if (!journeys::ChooseMenuItem(screen(), main, 1, key, journeys::kProjectMenuTitles))
                return false;
            if (journeys::WaitUntil(came, 15s))
                return true;
            if (screen().Windows().size() > before)
                screen().Key("Escape");
            else
                return journeys::WaitUntil(came, deadline);
        }
        return false;
    }
    // A message box of the program: titled with the program's name alone.
    bool MessageBoxShown() {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.title == "Lensfit Suite")
                return true;
        return false;
    }

    // Process > Auto Focus Calibration up to the stereo pair chosen, the pixel size not yet
    // usable: its message, option 2 with `micrometres` entered in the Pixel Size Setup, the
    // question for the pair answered OK, and the first two thumbnails clicked, left then
    // right. The project's window comes back with `title`.
    void SetPixelSizeAndChoosePair(const std::string& title, const std::string& micrometres) {
        auto main = screen().WaitForWindow(title, 10s);
        ASSERT_TRUE(main);
        ASSERT_TRUE(Process(
            *main, "u", [&] { return MessageBoxShown(); }, 20s));
        auto box = screen().WaitForTitle("Lensfit Suite", 20s);
        ASSERT_TRUE(box) << "no message about the pixel size";
        screen().WaitForFocus(*box, 3s);
        Shot("pixel_size_message");
        screen().Key("Return");
        // Option 2, the pixel size entered, by the template's places (300 x 182 units).
        auto dialog = screen().WaitForDialog("Pixel Size Setup", 10s);
        ASSERT_TRUE(dialog) << "no Pixel Size Setup";
        auto at = [&](double ux, double uy) {
            return std::pair{dialog->x + int(ux * dialog->width / 300.0),
                             dialog->y + int(uy * dialog->height / 182.0)};
        };
        const auto option = at(19, 39), sizeX = at(116, 38), sizeY = at(194, 38);
        screen().Click(option.first, option.second);
        screen().Click(sizeX.first, sizeX.second);
        screen().Key("a", {"Control_L"});
        screen().Type(micrometres);
        // The Y entry's field: its digits stand at its right end.
        const auto yField = [&](const Image& shot) {
            return shot.Crop(sizeY.first - 30, sizeY.second - 8, 90, 16);
        };
        const Image yBefore = yField(screen().Capture());
        screen().Click(sizeY.first, sizeY.second);
        screen().Key("a", {"Control_L"});
        screen().Type(micrometres);
        // The shot once the last entry shows.
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const Image& s) { return yField(s).CountDifferent(yBefore) > 5; }, 10s));
        Shot("pixel_size_entered");
        // OK, the default button, first calculates from the changed entry and the dialog
        // stays with the pixel size it calculated; OK again, with nothing changed, closes it.
        screen().Key("Return");
        EXPECT_FALSE(screen().WaitForNoWindow("Pixel Size Setup", 2s))
            << "the first OK closed the dialog";
        screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 5s);
        Shot("pixel_size_calculated");
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Pixel Size Setup", 10s));

        // The pair is not chosen yet: OK starts the choice.
        box = screen().WaitForTitle("Lensfit Suite", 20s);
        ASSERT_TRUE(box) << "no question for the stereo pair";
        screen().WaitForFocus(*box, 3s);
        Shot("select_pair_question");
        screen().Key("Return");
        ASSERT_TRUE(journeys::WaitUntil([&] { return !MessageBoxShown(); }, 10s));

        // Left, then right: the first two thumbnails (96 x 64, 10 pixels apart).
        main = screen().WaitForWindow(title, 10s);
        ASSERT_TRUE(main);
        screen().Focus(*main);
        std::optional<std::pair<int, int>> help;
        ASSERT_TRUE(screen().WaitForScreen(
            [&](const Image& s) { return (help = ProjectHelpLine(s)).has_value(); }, 10s))
            << "the project window shows no help lines";
        screen().Click(help->first + 40, help->second - 50);
        screen().Click(help->first + 40 + 106, help->second - 50);
        // Both chosen tiles carry their frame (blue) once the window has drawn the clicks.
        auto frameBlue = [&](const Image& shot) {
            long blue = 0;
            for (int y = help->second - 100; y < help->second; ++y)
                for (int x = help->first; x < help->first + 220 && x < shot.width(); ++x) {
                    const Rgb p = shot.at(x, y);
                    blue += p.b > 180 && p.r < 80 && p.g < 80;
                }
            return blue;
        };
        EXPECT_TRUE(screen().WaitForScreen([&](const Image& s) { return frameBlue(s) > 100; }, 20s))
            << "the chosen tiles are not marked";
        Shot("pair_chosen");
    }

    // The command again: the run starts behind its progress window, with the
    // relative-orientation report shown.
    void StartTheRun(const std::string& title) {
        const auto main = screen().WaitForWindow(title, 10s);
        ASSERT_TRUE(main);
        ASSERT_TRUE(Process(
            *main, "u",
            [&] {
                return screen().FindWindow("The Result of Relative Orientation").has_value() ||
                       screen().FindWindow("Data Processing").has_value();
            },
            120s))
            << "the command did not start";
        auto report = screen().WaitForWindow("The Result of Relative Orientation", 120s);
        ASSERT_TRUE(report) << "no relative-orientation report";
        const auto progress = screen().WaitForWindow("Data Processing", 120s);
        if (progress)
            Shot("progress");
    }
};

TEST_F(LensfitAutoFocusJourney, RunsOverAStereoPairChosenInTheProjectWindow) {
    std::string output;
    ASSERT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, WorkFolder()}, output), 0) << output;
    const std::string photographs = WorkFolder() + "/LensfitSheet/";
    ASSERT_TRUE(Launch(SW_LENSFIT, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    ASSERT_TRUE(journeys::NewSheetProjectUpToFocalLength(screen(), photographs, 90s))
        << "New Project did not come to the focal length";
    screen().Key("Return");
    main = screen().WaitForWindow("Sheet.prj", 20s);
    ASSERT_TRUE(main) << "the project did not open";
    const std::string project = home() + "/Documents/LensfitSuite Projects/Sheet/";

    // Process > Full Auto Calibration measures every photograph (.swc and .aut).
    const auto resultShown = [&] {
        return screen().FindWindow("Result of Camera Calibration").has_value();
    };
    ASSERT_TRUE(Process(
        *main, "f",
        [&] { return screen().FindWindow("Data Processing").has_value() || resultShown(); }, 60s))
        << "Full Auto Calibration did not start";
    ASSERT_TRUE(journeys::WaitUntil(resultShown, 600s)) << "no calibration result";
    // The result takes the keyboard once it holds the focus; a loaded program may not
    // have given it yet.
    if (auto result = screen().FindWindow("Result of Camera Calibration");
        result && !screen().WaitForFocus(*result, 3s))
        screen().Focus(*result);
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Result of Camera Calibration", 10s));
    // The lens distortion of the new camera follows the result; closed unchanged.
    if (auto distortion = screen().WaitForDialog("Lens Distortion", 20s)) {
        screen().Key("Escape");
        EXPECT_TRUE(screen().WaitForNoWindow("Lens Distortion", 10s));
    }
    ASSERT_TRUE(fs::exists(project + "IMG_02.aut"));
    const auto firstCamera = fs::last_write_time(project + "Sheet.cmr");
    const std::string calculated = testsupport::ReadFileBytes(project + "Sheet.cmr");

    // Process > Auto Focus Calibration: the automatic pixel size is refused; 6 um (the
    // sample's sensor) entered, the pair chosen, the command again.
    SetPixelSizeAndChoosePair("Sheet.prj", "6");
    if (HasFatalFailure())
        return;
    StartTheRun("Sheet.prj");
    if (HasFatalFailure())
        return;
    // Two photographs of a plane fit the coplanarity of their rays for a whole range of
    // focal lengths: the search ends at the end of its grid and says so.
    ASSERT_TRUE(journeys::WaitUntil([&] { return MessageBoxShown(); }, 900s))
        << "the search said nothing";
    auto box = screen().WaitForTitle("Lensfit Suite", 10s);
    ASSERT_TRUE(box);
    screen().WaitForFocus(*box, 3s);
    Shot("focal_length_undetermined");
    screen().Key("Return");
    ASSERT_TRUE(journeys::WaitUntil([&] { return !MessageBoxShown(); }, 10s));
    ASSERT_TRUE(screen().WaitForNoWindow("Data Processing", 60s));
    // No second message, and the camera of Full Auto is the project's camera still.
    EXPECT_FALSE(journeys::WaitUntil([&] { return MessageBoxShown(); }, 5s))
        << "a message came after the refusal";
    EXPECT_EQ(fs::last_write_time(project + "Sheet.cmr"), firstCamera);
    EXPECT_EQ(testsupport::ReadFileBytes(project + "Sheet.cmr"), calculated);
    EXPECT_FALSE(fs::exists(project + "Sheet_previous.cmr"));
    const std::vector<double> camera = LeadingNumbers(project + "Sheet.cmr");
    ASSERT_GE(camera.size(), 11u);
    EXPECT_NEAR(camera[0], 16.0, 0.01);  // the sample camera's, from Full Auto
}

// The maker's stereo project of a scene with relief: File > Open Project, the same road
// to the run, and the camera file it writes against the lens that took the pair.
TEST_F(LensfitAutoFocusJourney, FindsTheLensOfAPairWithRelief) {
    std::string output;
    ASSERT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, "--stereo", WorkFolder()}, output), 0)
        << output;
    const std::string project = WorkFolder() + "/StereoPair/";
    // f, K1, K2 and the principal point of the lens that took the pair.
    const std::vector<double> truth = LeadingNumbers(project + "truth.txt");
    ASSERT_EQ(truth.size(), 5u);
    const std::string earlier = testsupport::ReadFileBytes(project + "Pair.cmr");
    ASSERT_FALSE(earlier.empty());

    ASSERT_TRUE(Launch(SW_LENSFIT, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    screen().Key("o", {"Control_L"});
    const auto open = screen().WaitForDialog("Open", 10s);
    ASSERT_TRUE(open) << "no dialog for the project";
    ASSERT_TRUE(journeys::ChooseFilesInOpenDialog(screen(), *open, project, {"Pair.prj"}));
    // Two photographs are too few for a calculation of camera parameters: the open says so.
    ASSERT_TRUE(journeys::WaitUntil([&] { return MessageBoxShown(); }, 30s))
        << "no word that two images are too few for a calculation";
    auto box = screen().WaitForTitle("Lensfit Suite", 10s);
    ASSERT_TRUE(box);
    screen().WaitForFocus(*box, 3s);
    Shot("too_few_for_a_calculation");
    screen().Key("Return");
    ASSERT_TRUE(journeys::WaitUntil([&] { return !MessageBoxShown(); }, 10s));
    main = screen().WaitForWindow("Pair.prj", 20s);
    ASSERT_TRUE(main) << "the project did not open";

    // The project has no pixel size yet: 12 um (the pair's sensor) entered.
    SetPixelSizeAndChoosePair("Pair.prj", "12");
    if (HasFatalFailure())
        return;
    StartTheRun("Pair.prj");
    if (HasFatalFailure())
        return;
    // The run ends with the question whether its camera replaces the earlier one, which
    // is untouched until the answer.
    ASSERT_TRUE(journeys::WaitUntil([&] { return MessageBoxShown(); }, 900s))
        << "the run asked nothing";
    box = screen().WaitForTitle("Lensfit Suite", 10s);
    ASSERT_TRUE(box);
    screen().WaitForFocus(*box, 3s);
    Shot("replace_camera_question");
    EXPECT_EQ(testsupport::ReadFileBytes(project + "Pair.cmr"), earlier)
        << "the camera file was written before the answer";
    EXPECT_FALSE(fs::exists(project + "Pair_previous.cmr"));
    screen().Key("y");
    ASSERT_TRUE(journeys::WaitUntil([&] { return !MessageBoxShown(); }, 10s));
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return testsupport::ReadFileBytes(project + "Pair.cmr") != earlier; }, 30s))
        << "Yes did not replace the camera file";
    ASSERT_TRUE(screen().WaitForNoWindow("Data Processing", 60s));
    EXPECT_FALSE(journeys::WaitUntil([&] { return MessageBoxShown(); }, 5s))
        << "a message came after the camera file was written";
    Shot("camera_written");

    // The earlier camera is kept beside the new one, byte for byte.
    EXPECT_EQ(testsupport::ReadFileBytes(project + "Pair_previous.cmr"), earlier);
    // Focal length, Xp, Yp, model, count, k1, k2, p1, p2, X and Y resolution.
    const std::vector<double> camera = LeadingNumbers(project + "Pair.cmr");
    ASSERT_GE(camera.size(), 11u);
    std::printf(
        "stereo pair: f %.4f (truth %.4f), Xp %.6f (%.6f), Yp %.6f (%.6f), K1 %.4e (%.4e), "
        "K2 %.4e (%.4e)\n",
        camera[0], truth[0], camera[1], truth[3], camera[2], truth[4], camera[5], truth[1],
        camera[6], truth[2]);
    // The figures the windowless run on the same pair holds to: the focal length within
    // 0.2 mm (the pair's y-parallaxes tell no finer), K1 within 6e-7 and K2 within 3e-9;
    // the principal point is the image centre.
    EXPECT_NEAR(camera[0], truth[0], 0.2);
    EXPECT_NEAR(camera[1], truth[3], 1e-6);
    EXPECT_NEAR(camera[2], truth[4], 1e-6);
    EXPECT_EQ(camera[3], 2.0);
    EXPECT_NEAR(camera[5], truth[1], 6e-7);
    EXPECT_NEAR(camera[6], truth[2], 3e-9);
    EXPECT_EQ(camera[7], 0.0);
    EXPECT_EQ(camera[8], 0.0);
    EXPECT_NEAR(camera[9], 0.012, 1e-9);
    EXPECT_NEAR(camera[10], 0.012, 1e-9);
}

}  // namespace
