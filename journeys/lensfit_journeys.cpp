// Lensfit's journeys: the built program driven as a user drives it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/lensfit_steps.h"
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
    std::ifstream in(camera);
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
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Result of Camera Calibration", 10s));
}

}  // namespace
