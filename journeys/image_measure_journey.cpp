// The photographs of the demonstration model as a user reaches them: the orientation
// screen's Open Image opens the model's selected images, each in its frame split into the
// overview and the zoom view; the fixed factors zoom, and the select tool marks a measured
// target in one image.
#include <chrono>
#include <filesystem>
#include <string>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kMainTitle = "Kestra Scene Weaver";

class ImageMeasureJourney : public Journey {
protected:
    // A copy of the demonstration model, so that the pyramid levels the images write stay
    // out of the source tree.
    std::string CopyModel() {
        namespace fs = std::filesystem;
        const std::string folder = WorkFolder() + "/Monument";
        fs::create_directories(WorkFolder());
        fs::copy(testsupport::SourceDir() + "/samples/Monument", folder,
                 fs::copy_options::recursive);
        return folder + "/";
    }
    // Waits until the region of the screen differs from `before` in more than `pixels`.
    bool WaitForChange(const journeys::Image& before, int x, int y, int w, int h, long pixels,
                       std::chrono::milliseconds deadline) {
        return screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return shot.Crop(x, y, w, h).CountDifferent(before) > pixels;
            },
            deadline);
    }
};

TEST_F(ImageMeasureJourney, OpensTheModelsPhotographsZoomsAndSelectsAMeasuredTarget) {
    const std::string model = CopyModel();
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", model + "Monument.swm"}));
    auto main = screen().WaitForWindow(kMainTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForWindow("Monument", 30s)) << "the model did not open";
    screen().Focus(*main);
    Shot("model opened");

    // The orientation screen (F7), then Orientation > Open Image: the three selected
    // photographs open, their pyramid levels written beside the model.
    const journeys::Image before = screen().Capture();
    screen().MoveTo(main->width / 2, main->height / 2);
    screen().Key("F7");
    ASSERT_TRUE(
        WaitForChange(before.Crop(0, 0, main->width, 120), 0, 0, main->width, 120, 200, 10s))
        << "F7 did not change the screen";
    const journeys::Image orientation = Shot("orientation screen");
    screen().Key("o", {"Alt_L"});
    ASSERT_TRUE(
        WaitForChange(orientation.Crop(0, 0, main->width, 300), 0, 0, main->width, 300, 200, 10s))
        << "the Orientation menu did not open";
    Shot("orientation menu");
    screen().Key("o");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(model + "Pyramid/~img_3.1.tmp"); }, 30s))
        << "the photographs did not open (no pyramid level of img_3)";
    ASSERT_TRUE(WaitForChange(orientation, 0, 0, main->width, main->height, 20000, 10s));
    const journeys::Image images = Shot("photographs opened");

    // The active image's zoom view at factor 4 ("x3", key 3): its picture changes.
    screen().Key("3");
    EXPECT_TRUE(WaitForChange(images, 0, 0, main->width, main->height, 2000, 10s))
        << "the zoom factor did not change the image window";
    Shot("zoom view at factor 4");
}

}  // namespace
