// Contours and a cross section of the demonstration model's TIN as a user reaches them:
// Data > Contour Lines > Create with the proposed settings, then Data > Cross Section >
// Create, a line typed across the plinth and Measure, the section view shown and its DXF
// saved. With SW_JOURNEY_SHOTS set, the screenshots are also written into that folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

using journeys::kSceneWeaverProgram;

class ContourJourney : public Journey {
protected:
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    // Opens the Data menu with a click on its title (its key letter is also the Mode
    // menu's) and waits for it.
    bool OpenDataMenu(const journeys::WindowInfo& main) {
        screen().Focus(main);
        const auto titles = journeys::MenuTitles(screen(), main);
        if (titles.size() < 4)
            return false;
        const size_t windows = screen().Windows().size();
        screen().Click(titles[3].first, titles[3].second);
        return journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s);
    }
};

TEST_F(ContourJourney, ContoursAndACrossSectionOfTheDemonstrationTin) {
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram);
    ASSERT_TRUE(main);
    const Image opened = Shot("model_opened");
    screen().Click(main->x + main->width - 120, main->y + 300);

    // Data > Contour Lines (the first of two items on "C") > Create.
    ASSERT_TRUE(OpenDataMenu(*main)) << "the Data menu did not open";
    screen().Key("c");
    screen().Key("Return");
    screen().Key("c");
    // The view looks at the model obliquely: the reference plane is asked first.
    if (auto plane = screen().WaitForDialog("Reference Plane of Contour Lines", 10s)) {
        Into(*plane);
        Shot("reference_plane");
        screen().Key("Up");
        screen().Key("Return");
    }
    auto settings = screen().WaitForDialog("Creation of Contour Lines", 10s);
    ASSERT_TRUE(settings) << "the contour settings did not appear";
    Into(*settings);
    Shot("contour_settings");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Creation of Contour Lines", 10s));
    Image contours;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            contours = shot;
            return shot.CountDifferent(opened) > 300;
        },
        30s))
        << "the contour lines were not drawn";
    Shot("contours");

    // Data > Cross Section > Create: the dialog; a line across the plinth along y = 0.
    ASSERT_TRUE(OpenDataMenu(*main));
    screen().Key("s");
    // Create is the submenu's first item, highlighted as the submenu opens: Return takes it,
    // or first opens the submenu where the key came before it on a busy machine.
    std::optional<journeys::WindowInfo> section;
    for (int attempt = 0; attempt < 4 && !section; ++attempt) {
        screen().Key("Return");
        section = screen().WaitForDialog("Cross Section", 5s);
    }
    ASSERT_TRUE(section) << "the cross-section dialog did not appear";
    Into(*section);
    for (const char* value : {"-7", "0.1", "0", "7", "0.1"}) {
        screen().Key("a", {"Control_L"});
        screen().Type(value);
        screen().Key("Tab");
    }
    Shot("section_dialog");
    screen().Key("Return");  // Measure
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.CountDifferent(contours) > 2000; }, 30s))
        << "the section view did not appear";
    const Image measured = Shot("section_view");

    // Window > Tile Horizontally: the section view beside the model view.
    screen().Focus(*main);
    const auto titles = journeys::MenuTitles(screen(), *main);
    ASSERT_GE(titles.size(), 10u);
    const size_t windows = screen().Windows().size();
    screen().Click(titles[9].first, titles[9].second);
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s));
    screen().Key("h");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.CountDifferent(measured) > 20000; }, 20s))
        << "the windows were not arranged";
    const Image tiled = Shot("tiled");
    EXPECT_TRUE(program().Running()) << "the program ended";
    // The profile is drawn in the cross-section colour (red) in the section window, the
    // upper of the two tiled one above the other.
    const Image profile = tiled.Crop(main->x + 210, main->y + 160, main->width - 230, 300);
    EXPECT_GT(profile.ShareOf(journeys::Rgb{255, 0, 0}, 40), 0.001) << "no profile drawn";
}

}  // namespace
