// Lensfit's journeys: the built program driven as a user drives it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
#include "samples/calib_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kLensfitProgram;
using journeys::kLensfitTitle;

// The calibration from sheet photographs: New Project over the six photographs of the
// calibration sample, Full Auto Calibration (measurement of every image and the
// calculation), the result dialog, and the camera file with the camera that took them.
TEST_F(Journey, LensfitCalibratesTheCameraOfTheSampleSheet) {
    // The sample's photographs, made afresh into the work folder.
    std::string output;
    ASSERT_EQ(testsupport::RunCapture({SW_MAKE_CALIB_SAMPLE, WorkFolder()}, output), 0) << output;
    const std::string photographs = WorkFolder() + "/LensfitSheet/";
    ASSERT_TRUE(std::filesystem::exists(photographs + "IMG_06.JPG"));

    ASSERT_TRUE(Launch(kLensfitProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);

    // File > New Project (Ctrl+N): the name, the folder made on request, the sheet size,
    // the photographs and the focal length read from them.
    screen().Key("n", {"Control_L"});
    ASSERT_TRUE(screen().WaitForDialog("New Project", 10s)) << "no New Project dialog";
    screen().Key("a", {"Control_L"});
    screen().Type("Sheet\n");
    auto question = screen().WaitForTitle("Lensfit Suite", 10s);
    ASSERT_TRUE(question) << "no question for the new folder";
    screen().WaitForFocus(*question, 3s);
    Shot("folder_question");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForDialog("Select Sheet Size", 10s));
    screen().Key("Return");
    const auto open = screen().WaitForDialog("Open", 10s);
    ASSERT_TRUE(open) << "no dialog for the photographs";
    ASSERT_TRUE(journeys::ChooseFilesInOpenDialog(screen(), *open, photographs,
                                                  journeys::SamplePhotographs()))
        << "the photographs were not taken";
    ASSERT_TRUE(screen().WaitForDialog("Confirmation of Initial Focal Length", 90s));
    Shot("focal_length");
    screen().Key("Return");
    main = screen().WaitForWindow("Sheet.prj", 20s);
    ASSERT_TRUE(main) << "the project did not open";
    const std::string project = home() + "/Documents/LensfitSuite Projects/Sheet/";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return std::filesystem::exists(project + "Sheet.prj") &&
                   std::filesystem::exists(project + "IMG_06.JPG");
        },
        10s))
        << "the project's files are not in " << project;

    // Process > Full Auto Calibration: a click on the menu bar's second title, then the
    // item's key.
    const auto titles = journeys::MenuTitles(screen(), *main);
    ASSERT_GE(titles.size(), 2u);
    screen().Click(titles[1].first, titles[1].second);
    Shot("process_menu");
    screen().Key("f");
    // Waits return as soon as the window shows: the deadline is for a small, loaded machine.
    auto result = screen().WaitForWindow("Result of Camera Calibration", 600s);
    ASSERT_TRUE(result) << "no calibration result";
    Shot("result");
    const std::string camera = project + "Sheet.cmr";
    ASSERT_TRUE(std::filesystem::exists(camera)) << "no camera file";
    std::istringstream in(testsupport::ReadFileBytes(camera));
    double focal = 0, xp = 0, yp = 0;
    std::string rest;
    in >> focal;
    std::getline(in, rest);
    in >> xp;
    std::getline(in, rest);
    in >> yp;
    // The camera of the sample's truth.txt: 16 mm, principal point 7.25, 4.76 mm.
    EXPECT_NEAR(focal, 16.0, 0.01);
    EXPECT_NEAR(xp, 7.25, 0.01);
    EXPECT_NEAR(yp, 4.76, 0.01);
    // Return reaches the result's OK only once the dialog holds the keyboard.
    ASSERT_TRUE(screen().WaitForDialog("Result of Camera Calibration", 10s));
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Result of Camera Calibration", 10s));
}

// Full Auto Calibration over featureless photographs, which recognition refuses: the user
// is told to measure the marks, the result says NG, and the first photograph stays open
// under its own title, shown as it is, its menus and clicks there for measuring by hand.
TEST_F(Journey, LensfitLeavesARefusedPhotographOpenForMeasuringByHand) {
    const std::string photographs = WorkFolder() + "/Blank/";
    std::filesystem::create_directories(photographs);
    std::vector<std::string> names;
    for (int k = 1; k <= 5; ++k) {
        lensfit::sample::CalibPhoto photo;
        photo.width = 1200;
        photo.height = 800;
        photo.grey.assign(size_t(photo.width) * photo.height, 200);
        names.push_back("BLANK_" + std::to_string(k) + ".JPG");
        ASSERT_TRUE(lensfit::sample::WriteSampleJpeg(photographs + names.back(), photo, 16.0));
    }
    ASSERT_TRUE(Launch(kLensfitProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    ASSERT_TRUE(journeys::NewSheetProjectUpToFocalLength(screen(), photographs, 60s, names));
    screen().Key("Return");
    main = screen().WaitForWindow("Sheet.prj", 20s);
    ASSERT_TRUE(main) << "the project did not open";

    // Process > Full Auto Calibration, once the project's menus (File, Process, Result,
    // Help) have replaced the two of the empty frame.
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 4; }, 10s))
        << "the project's menus did not come";
    screen().Click(titles[1].first, titles[1].second);
    screen().Key("f");
    const auto refused = screen().WaitForTitle("Lensfit Suite", 120s);
    ASSERT_TRUE(refused) << "recognition said nothing";
    Shot("refused");
    if (!screen().WaitForFocus(*refused, 3s))
        screen().Focus(*refused);
    screen().Key("Return");
    const auto result = screen().WaitForWindow("Result of Camera Calibration", 30s);
    ASSERT_TRUE(result) << "no result after the refusal";
    Shot("result");
    if (!screen().WaitForFocus(*result, 3s))
        screen().Focus(*result);
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Result of Camera Calibration", 10s));

    // The photograph's window has the frame's title and shows the photograph (its flat
    // grey stretched to black), with no target scattered over it.
    main = screen().WaitForWindow("BLANK_1.aut", 10s);
    ASSERT_TRUE(main) << "the refused photograph is not open";
    const auto content = [&](const journeys::Image& s) {
        return s.Crop(0, 80, s.width(), s.height() - 140);
    };
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return content(s).ShareOf(journeys::Rgb{0, 0, 0}, 8) > 0.2;
        },
        10s))
        << "the photograph is not shown";
    const journeys::Image open = Shot("left_open");
    EXPECT_EQ(content(open).ShareOf(journeys::Rgb{255, 255, 0}, 10), 0.0)
        << "targets stand on a photograph in which no sheet was found";

    // The Measurement/Edit menu opens (Measure Standard Marks is on); closed again, a
    // click on the photograph asks for the mark's number.
    screen().Focus(*main);
    const size_t windows = screen().Windows().size();
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s)) << "the menus do not open";
    Shot("measurement_menu");
    screen().Key("Escape");
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 10s));
    screen().Click(ScreenWidth() / 3, ScreenHeight() / 2);
    const auto mark = screen().WaitForWindow("Measure Standard Marks", 10s);
    ASSERT_TRUE(mark) << "a click on the photograph measures nothing";
    Shot("mark_dialog");
    if (!screen().WaitForFocus(*mark, 3s))
        screen().Focus(*mark);
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Measure Standard Marks", 10s));
}

}  // namespace
