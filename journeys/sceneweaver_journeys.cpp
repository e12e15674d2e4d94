// SceneWeaver's journeys: the built program driven as a user drives it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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

// The share of a region's pixels that pass a test.
double ShareWhere(const journeys::Image& img, const std::function<bool(journeys::Rgb)>& test) {
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += test(img.at(x, y)) ? 1 : 0;
    return img.width() * img.height() > 0 ? double(n) / (img.width() * img.height()) : 0.0;
}

TEST_F(SceneWeaverJourney, TheDemonstrationScanInEachColourMode) {
    WriteSettledProfile();
    const std::string model = std::string(SW_SOURCE_DIR) + "/samples/Monument/Monument.swm";
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", model}));
    auto main = screen().WaitForWindow("Monument", 60s);
    ASSERT_TRUE(main) << "the model's window did not appear";
    // A band of the paving north of the plinth, and the plinth's top, in the maximised
    // window on the 1280 x 1024 screen; the colour-mode button of the View tool bar.
    constexpr int kBandX = 560, kBandY = 290, kBandW = 360, kBandH = 70;
    constexpr int kTopX = 700, kTopY = 460, kTopW = 60, kTopH = 60;
    constexpr int kColourButtonX = 693, kColourButtonY = 76;
    auto band = [&](const journeys::Image& s) { return s.Crop(kBandX, kBandY, kBandW, kBandH); };
    auto top = [&](const journeys::Image& s) { return s.Crop(kTopX, kTopY, kTopW, kTopH); };
    auto waitFor = [&](const std::function<bool(const journeys::Image&)>& check) {
        return screen().WaitForScreen(check, 60s);
    };

    // Texture: the paving in its own sandy colours.
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) {
                   return p.r > p.b + 25 && p.g > p.b + 15 && p.r < 230;
               }) > 0.6;
    })) << "no paving in the texture colours";
    Shot("texture");

    // Each click on the button takes the next mode.
    auto next = [&] { screen().Click(kColourButtonX, kColourButtonY); };
    next();  // 1: grey by intensity
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) {
                   return std::abs(p.r - p.g) < 3 && std::abs(p.g - p.b) < 3 && p.r != 192;
               }) > 0.6;
    })) << "the scan is not grey";
    Shot("intensity grey");
    next();  // 2: intensity on the colour ramp: no grey left
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) {
                   return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 120;
               }) > 0.8;
    })) << "the intensity colours did not come";
    Shot("intensity colour");
    next();  // 3: elevation: the paving low (blue), the plinth's top high (red)
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) { return p.b > 200 && p.r < 60; }) > 0.6 &&
               ShareWhere(top(s), [](journeys::Rgb p) { return p.r > 200 && p.b < 60; }) > 0.6;
    })) << "no elevation colours";
    const journeys::Image elevation = Shot("elevation");
    next();  // 4: distance: another picture than by elevation
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return band(s).CountDifferent(band(elevation), 30) > kBandW * kBandH / 3;
    })) << "the distance colours did not come";
    Shot("distance");
    next();  // 5: the layer's colour: "Courtyard" is green
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return band(s).ShareOf(journeys::Rgb{0, 255, 0}, 8) > 0.8;
    })) << "the scan is not in its layer's green";
    Shot("layer");
    next();  // and round to the texture again
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return band(s).ShareOf(journeys::Rgb{0, 255, 0}, 8) < 0.2;
    }));

    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    screen().Key("f", {"Alt_L"});
    screen().Key("x");
    auto status = WaitExit(30s);
    ASSERT_TRUE(status) << "the program did not end after File > Exit";
}

}  // namespace
