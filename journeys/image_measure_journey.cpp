// The photographs of the demonstration model as a user reaches them: the orientation
// screen's Open Image opens the model's selected images.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kProfile = "Scene Weaver";
using journeys::kSceneWeaverTitle;

class ImageMeasureJourney : public Journey {
protected:
    // A project that lists a copy of the demonstration model (the screens need a project),
    // so that the pyramid levels the images write stay out of the source tree.
    std::string MakeProject() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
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
    std::string model_;
};

TEST_F(ImageMeasureJourney, OpenImageOpensTheModelsPhotographs) {
    // The first-start questions answered as the settings dialogs leave them.
    WriteProfile(kProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kProfile, "System", "Unit", "0");
    WriteProfile(kProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    const std::string& model = model_;
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    // The model from the project tree: "Site", then "Monument" below it.
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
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
        [&] { return std::filesystem::exists(model + "Pyramid/~img_1.1.tmp"); }, 30s))
        << "the photographs did not open (no pyramid level of img_1)";
    // The image windows take the orientation screen's centre, each split into the overview
    // and the zoom view.
    EXPECT_TRUE(
        WaitForChange(orientation.Crop(500, 400, 400, 300), 500, 400, 400, 300, 20000, 10s));
    const journeys::Image images = Shot("photographs opened");
    // All three are open: each wrote its reduced levels.
    for (const char* image : {"img_2", "img_3"})
        EXPECT_TRUE(std::filesystem::exists(model + "Pyramid/~" + image + ".1.tmp")) << image;

    // Key 3 ("x3") shows the image's zoom view at factor 4: the zoom read-out of the
    // status bar and the zoom view change.
    // A click into the first image's zoom view makes it the active view.
    screen().Click(main->width * 3 / 4, 250);
    screen().Key("3");
    const int barY = main->height - 24;
    EXPECT_TRUE(WaitForChange(images.Crop(main->width - 400, barY, 400, 24), main->width - 400,
                              barY, 400, 24, 20, 10s))
        << "the zoom read-out did not change";
    Shot("zoom view at factor 4");
}

}  // namespace
