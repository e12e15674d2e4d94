// SceneWeaver's journeys: the built program driven as a user drives it.
#include <chrono>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kProfile = "Scene Weaver";
constexpr const char* kMainTitle = "Kestra Scene Weaver";

class SceneWeaverJourney : public Journey {
protected:
    // The answers of the first start's questions, as a user who has run the program before
    // left them.
    void WriteSettledProfile() {
        WriteProfile(kProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kProfile, "System", "Unit", "0");
        WriteProfile(kProfile, "System", "ZenithType", "0");
    }
};

TEST_F(SceneWeaverJourney, StartsAndExitsThroughTheFileMenu) {
    WriteSettledProfile();
    ASSERT_TRUE(Launch(kProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kMainTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    Shot("started");
    // Maximised even without a window manager: the whole screen.
    EXPECT_EQ(main->x, 0);
    EXPECT_EQ(main->y, 0);
    EXPECT_EQ(main->width, ScreenWidth());
    EXPECT_EQ(main->height, ScreenHeight());

    // File > Exit by its keys, the pointer over the window so that it has the keyboard.
    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    screen().Key("f", {"Alt_L"});
    screen().Key("x");
    auto status = WaitExit(20s);
    ASSERT_TRUE(status) << "the program did not end after File > Exit";
    EXPECT_EQ(*status, 0);
}

}  // namespace
