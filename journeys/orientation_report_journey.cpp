// The orientation report as a user reaches it: the demonstration model opened from its
// project, Calculate Orientation (F9) in the orientation mode, and the report sheet with its
// pages walked through by the keyboard, each page photographed; the run's result file
// "BundleResult.txt" lists the same images.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kProfile = "Scene Weaver";
using journeys::kSceneWeaverTitle;

class OrientationReportJourney : public Journey {};

TEST_F(OrientationReportJourney, CalculateOrientationOpensTheReportSheet) {
    WriteProfile(kProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kProfile, "System", "Unit", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", demo.project}));
    ASSERT_TRUE(screen().WaitForWindow(kSceneWeaverTitle, 30s)) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(screen().WaitForWindow("Monument", 20s)) << "the model did not open";
    Shot("model opened");

    screen().Key("F7");
    screen().Key("F9");
    auto sheet = screen().WaitForDialog("Orientation Results", 60s);
    ASSERT_TRUE(sheet) << "the report sheet did not appear";
    Shot("result list");
    const std::string result = demo.model + "BundleResult.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(result).find("img_1") != std::string::npos; }, 10s))
        << "no BundleResult.txt";
    // The camera locations of the file, beside the test's output, to be held against the
    // Camera Locations page's picture.
    const std::string text = journeys::ReadFile(result);
    const size_t at = text.find("[ Camera Locations ]");
    ASSERT_NE(at, std::string::npos);
    std::cout << text.substr(at, 1200) << std::endl;

    // The other pages of the bundle report: Image Coordinates, then Camera Locations.
    // Each Ctrl+Tab is awaited by its picture: a slow machine draws the page later.
    screen().Focus(*sheet);
    const auto nextPage = [&](const char* name) {
        const journeys::Image before = screen().Capture();
        screen().Key("Tab", {"Control_L"});
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& s) { return s.CountDifferent(before) > 1000; }, 10s))
            << "the tab did not change to " << name;
        Shot(name);
    };
    nextPage("image coordinates");
    nextPage("camera locations");

    // Escape closes the sheet; the model stays.
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));
    Shot("closed");
}

}  // namespace
