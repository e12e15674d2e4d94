// Upper/Lower Volume as a user reaches it: the demonstration model's TIN selected,
// Measure > Upper/Lower Volume, the level plane z = 0 in "Volume Calculation Setting",
// the result window "Volume", and its report exported into the model folder. The plinth's
// top (4 x 4, 3 high) falls in the sample's triangulation to the courtyard points a metre
// out: 48 for the top, 6 for each side and 0.16 for the corners, 72.16 in all.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

using journeys::kSceneWeaverProgram;

class VolumeJourney : public Journey {
protected:
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    std::string model_;
};

TEST_F(VolumeJourney, UpperVolumeOfTheDemonstrationTinAndItsReport) {
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model_);
    ASSERT_TRUE(main);
    Shot("model_opened");

    // Select All takes the model's one TIN (and its points, which the command ignores).
    screen().Click(main->x + main->width - 120, main->y + 300);
    screen().Key("a", {"Control_L"});
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s)) << "the Measure menu did not open";
    Shot("measure_menu");
    screen().Key("v");
    auto setting = screen().WaitForDialog("Volume Calculation Setting", 10s);
    ASSERT_TRUE(setting) << "Volume Calculation Setting did not appear";
    Shot("setting");
    // Level Plane at z = 0 is the setting a new model starts with.
    Into(*setting);
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Volume Calculation Setting", 10s));
    auto result = screen().WaitForTitle("Volume", 20s);
    ASSERT_TRUE(result) << "the result window did not appear";
    // The upper and lower labels carry their colours once the window is painted.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image&) {
            const Image window =
                screen().Capture(result->x, result->y, result->width, result->height);
            return window.ShareOf(journeys::Rgb{255, 200, 200}, 6) > 0.01 &&
                   window.ShareOf(journeys::Rgb{200, 200, 255}, 6) > 0.01;
        },
        10s))
        << "the result window's labels are not coloured";
    Shot("result");

    // Export (at 40, 82, 54 x 14, of the template's 210 x 104 dialog units): the save
    // dialog proposes VOLUME_REPORT001.txt in the model folder.
    const size_t windows = screen().Windows().size();
    screen().Click(result->x + 67 * result->width / 210, result->y + 89 * result->height / 104);
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s))
        << "the save dialog did not appear";
    auto save = screen().WaitForDialog("Save", 10s);
    Shot("save_dialog");
    if (save)
        Into(*save);
    screen().Key("Return");
    const std::string report = model_ + "VOLUME_REPORT001.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(report).find("Object TIN: Courtyard") != std::string::npos;
        },
        20s))
        << "the report was not written";
    const std::string text = journeys::ReadFile(report);
    EXPECT_NE(text.find("   Upper:       72.16000 (m3)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Total:       72.16000 (m3)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Lower:        0.00000 (m3)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Upper to Lower Ratio: ---\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Reference Plane: z = 0.000000\r\n"), std::string::npos) << text;
    Shot("exported");
}

}  // namespace
