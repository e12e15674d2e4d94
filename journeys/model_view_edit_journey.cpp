// The 3D view's editing and output on the demonstration model as a surveyor reaches them with
// the mouse and keys: a polyline drawn on the surface, its last vertex taken back with
// Backspace and placed again, the polyline closed and saved, then a screenshot of the view
// saved under the name the program proposes in the model's "Screenshot" folder.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class ModelViewEditJourney : public Journey {
protected:
    std::string OpenDemonstration() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
    }
    // A click at a point of a window given in the units of its template (`cx` by `cy`).
    void ClickIn(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // The polylines of the saved model's layer file.
    int SavedPolylines() const {
        const std::string text = journeys::ReadFile(model_ + "Monument.shape");
        int n = 0;
        for (size_t at = text.find("\nPOLYLINE"); at != std::string::npos;
             at = text.find("\nPOLYLINE", at + 1))
            ++n;
        return n;
    }
    std::string model_;
};

TEST_F(ModelViewEditJourney, DrawsAPolylineTakesAVertexBackAndSavesAScreenshot) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = OpenDemonstration();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().DoubleClick(main->x + 98, main->y + 182);
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) {
            return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
        },
        30s))
        << "the model did not open";
    const int viewX = main->x + main->width - 200, viewY = main->y + 320;
    const int modelX = main->x + 742, modelY = main->y + 491;

    // "L" starts the polyline tool, "Z" switches the Zoom tool off so that the clicks place
    // vertices on the surface; the window's boxes show each.
    screen().MoveTo(viewX, viewY);
    screen().Key("l");
    auto window = screen().WaitForWindow("Polyline Measurement", 10s);
    ASSERT_TRUE(window) << "the polyline window did not appear";
    screen().Key("z");
    const auto boxes = [&] {
        return screen().Capture(window->x, window->y, window->width, window->height);
    };
    const std::vector<std::pair<int, int>> corners = {
        {-150, -110}, {150, -110}, {150, 110}, {-150, 110}};
    for (size_t i = 0; i < 3; ++i)
        screen().Click(modelX + corners[i].first, modelY + corners[i].second);
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 1s));
    const journeys::Image third = boxes();
    Shot("three vertices");
    // Backspace over the view takes the third vertex back: the boxes change to the second.
    screen().MoveTo(modelX, modelY - 200);
    screen().Key("BackSpace");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(window->x, window->y, window->width, window->height)
                       .CountDifferent(third) > 20;
        },
        10s))
        << "Backspace left the last vertex";
    Shot("vertex taken back");
    for (size_t i = 2; i < 4; ++i)
        screen().Click(modelX + corners[i].first, modelY + corners[i].second);
    screen().MoveTo(viewX, viewY);
    screen().Key("c");
    Shot("polyline closed");
    ClickIn(*window, 150, 118, 75, 105);  // Exit
    EXPECT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 10s));
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil([&] { return SavedPolylines() == 3; }, 20s))
        << "the saved model holds " << SavedPolylines() << " polylines";

    // Ctrl+H over the view: the save dialog proposes screen000.bmp in the model's
    // "Screenshot" folder; Return takes it.
    const size_t windows = screen().Windows().size();
    screen().MoveTo(viewX, viewY);
    screen().Key("h", {"Control_L"});
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 20s))
        << "no save dialog for the screenshot";
    Shot("screenshot dialog");
    screen().Key("Return");
    const std::string shot = model_ + "Screenshot/screen000.bmp";
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return journeys::ReadFile(shot).rfind("BM", 0) == 0; }, 20s))
        << "no screenshot at " << shot;
    EXPECT_GT(journeys::ReadFile(shot).size(), 100000u) << "the screenshot is too small";
}

}  // namespace
