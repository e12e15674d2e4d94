// Lensfit's auto-focus calibration as a user meets it: a new project over the calibration
// sample's photographs, measured by Full Auto Calibration; Process > Auto Focus
// Calibration asks for a pixel size the user enters, then for the stereo pair, which the
// user clicks in the project window; the command again runs the densification and the
// searches behind the progress window with the relative-orientation report on screen, and
// rewrites the project's camera file with P1 = P2 = 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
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
    std::ifstream in(path);
    std::vector<double> numbers;
    std::string line;
    while (std::getline(in, line))
        numbers.push_back(std::strtod(line.c_str(), nullptr));
    return numbers;
}

class LensfitAutoFocusJourney : public Journey {
protected:
    // A message box of the program: titled with the program's name alone.
    bool MessageBoxShown() {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.title == "Lensfit Suite")
                return true;
        return false;
    }
};

// Disabled until the Pixel Size Setup dialog of the project's Full Auto run takes its OK from
// the journey: neither the button nor Return closes it yet.
TEST_F(LensfitAutoFocusJourney, DISABLED_RunsOverAStereoPairChosenInTheProjectWindow) {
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
    ASSERT_TRUE(journeys::ChooseMenuItem(screen(), *main, 1, "f"));
    ASSERT_TRUE(screen().WaitForWindow("Result of Camera Calibration", 600s))
        << "no calibration result";
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Result of Camera Calibration", 10s));
    // The lens distortion of the new camera follows the result; closed unchanged.
    if (auto distortion = screen().WaitForDialog("Lens Distortion", 20s)) {
        screen().Key("Escape");
        EXPECT_TRUE(screen().WaitForNoWindow("Lens Distortion", 10s));
    }
    ASSERT_TRUE(fs::exists(project + "IMG_02.aut"));
    const auto firstCamera = fs::last_write_time(project + "Sheet.cmr");

    // Process > Auto Focus Calibration: the automatic pixel size is refused.
    main = screen().WaitForWindow("Sheet.prj", 10s);
    ASSERT_TRUE(main);
    ASSERT_TRUE(journeys::ChooseMenuItem(screen(), *main, 1, "u"));
    auto box = screen().WaitForTitle("Lensfit Suite", 20s);
    ASSERT_TRUE(box) << "no message about the pixel size";
    screen().WaitForFocus(*box, 3s);
    Shot("pixel_size_message");
    screen().Key("Return");
    // Option 2, the pixel size entered: 6 um (the sample's sensor), by the template's
    // places (300 x 182 units).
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
    screen().Type("6");
    screen().Click(sizeY.first, sizeY.second);
    screen().Key("a", {"Control_L"});
    screen().Type("6");
    Shot("pixel_size_entered");
    screen().Key("Return");  // OK, the default button
    ASSERT_TRUE(screen().WaitForNoWindow("Pixel Size Setup", 10s));

    // The pair is not chosen yet: OK starts the choice.
    box = screen().WaitForTitle("Lensfit Suite", 20s);
    ASSERT_TRUE(box) << "no question for the stereo pair";
    screen().WaitForFocus(*box, 3s);
    Shot("select_pair_question");
    screen().Key("Return");
    ASSERT_TRUE(journeys::WaitUntil([&] { return !MessageBoxShown(); }, 10s));

    // Left, then right: the first two thumbnails (96 x 64, 10 pixels apart).
    main = screen().WaitForWindow("Sheet.prj", 10s);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    std::optional<std::pair<int, int>> help;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return (help = ProjectHelpLine(s)).has_value(); }, 10s))
        << "the project window shows no help lines";
    screen().Click(help->first + 40, help->second - 50);
    screen().Click(help->first + 40 + 106, help->second - 50);
    const Image chosen = Shot("pair_chosen");
    // Both chosen tiles carry their frame (blue) now.
    long blue = 0;
    for (int y = help->second - 100; y < help->second; ++y)
        for (int x = help->first; x < help->first + 220 && x < chosen.width(); ++x) {
            const Rgb p = chosen.at(x, y);
            blue += p.b > 180 && p.r < 80 && p.g < 80;
        }
    EXPECT_GT(blue, 100) << "the chosen tiles are not marked";

    // The command again: the run, behind its progress window, with the report shown.
    ASSERT_TRUE(journeys::ChooseMenuItem(screen(), *main, 1, "u"));
    auto report = screen().WaitForWindow("The Result of Relative Orientation", 120s);
    ASSERT_TRUE(report) << "no relative-orientation report";
    const auto progress = screen().WaitForWindow("Data Processing", 120s);
    if (progress)
        Shot("progress");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            std::error_code e;
            return fs::last_write_time(project + "Sheet.cmr", e) != firstCamera &&
                   !screen().FindWindow("Data Processing");
        },
        900s))
        << "the camera file was not rewritten";
    report = screen().WaitForWindow("The Result of Relative Orientation", 10s);
    ASSERT_TRUE(report);
    screen().WaitForStill(report->x, report->y, report->width, report->height, 10s);
    Shot("report");
    EXPECT_FALSE(MessageBoxShown()) << "a message came with the run";

    // The camera file: f near the sample's 16 mm, the image centre as principal point,
    // P1 = P2 = 0, the entered pixel size.
    const std::vector<double> camera = LeadingNumbers(project + "Sheet.cmr");
    ASSERT_GE(camera.size(), 11u);
    std::printf("auto focus on the sample pair: f %.4f, Xp %.4f, Yp %.4f, K1 %.4g, K2 %.4g\n",
                camera[0], camera[1], camera[2], camera[5], camera[6]);
    EXPECT_NEAR(camera[0], 16.0, 1.0);
    EXPECT_EQ(camera[3], 2.0);
    EXPECT_EQ(camera[7], 0.0);
    EXPECT_EQ(camera[8], 0.0);
    EXPECT_NEAR(camera[9], 0.006, 1e-9);
}

}  // namespace
