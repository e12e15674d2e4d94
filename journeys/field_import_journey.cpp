// A field data set as a surveyor brings it in: a new model of the demonstration project,
// File > Import > Field-Scan File with the data set the field software left (a strip of
// three photographs, its camera, control points, the station and a scanned area), the
// model oriented by the import's bundle adjustment, then Calculate Orientation (F9) and
// its report sheet. (This edition withholds Field-Orientation File, so the field data set
// that orients a model comes in through Field-Scan File.)
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "journeys/harness.h"
#include "model/doc/tests/field_data_set_fixture.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

constexpr const char* kFieldProgram = SW_SCENEWEAVER;
constexpr const char* kFieldProfile = journeys::kSceneWeaverProfile;

class FieldImportJourney : public Journey {
protected:
    void Menu(const journeys::WindowInfo& main, const std::string& letter,
              const std::vector<std::string>& keys) {
        screen().Focus(main);
        ASSERT_TRUE(screen().OpenMenuByKey(letter, 10s)) << "menu " << letter << " did not open";
        for (const std::string& k : keys)
            screen().Key(k);
    }
};

TEST_F(FieldImportJourney, FieldScanDataSetIntoANewModelIsOriented) {
    WriteProfile(kFieldProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kFieldProfile, "System", "Unit", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    fieldfixture::FieldScanSet scan;
    scan.folder = WorkFolder() + "/card/scan/";
    scan.Write();
    ASSERT_TRUE(Launch(kFieldProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(journeys::kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const Image&) { return true; }, 2s));

    // Project > New Model, the proposed name taken.
    Menu(*main, "p", {"n"});
    ASSERT_TRUE(screen().WaitForDialog("New", 10s)) << "no dialog for the new model";
    screen().Key("Return");
    main = screen().WaitForWindow("Model1", 20s);
    ASSERT_TRUE(main) << "the new model did not open";
    const std::string model =
        std::filesystem::path(demo.project).parent_path().string() + "/Model1/";
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return std::filesystem::exists(model + "Model1.swm"); }, 10s));
    Shot("new model");

    // File > Import > Field-Scan File.
    Menu(*main, "f", {"i", "f"});
    Shot("import menu");
    auto open = screen().WaitForDialog("Open", 10s);
    ASSERT_TRUE(open) << "no dialog for the field-scan file";
    screen().Type(scan.folder + "Scan.fsc");
    Shot("data set chosen");
    screen().Key("Return");
    // The import copies the photographs, orients them and ends with the count of points.
    // The box blocks the model window until it has gone, which is later than the Return
    // that closes it (its button plays its click first): keys sent before are refused.
    ASSERT_TRUE(AnswerMessageBox("points loaded", 60s)) << "the import did not report its points";
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return std::filesystem::exists(model + "img_03.jpg"); }, 10s))
        << "the photographs were not copied into the model";
    Shot("imported");

    // The orientation screen (F7), seen by its menu and tool bars, then Calculate
    // Orientation (F9), whose key the orientation screen's accelerators hold: the report
    // sheet of the bundle run.
    main = screen().WaitForWindow("Model1", 10s);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    ASSERT_TRUE(screen().WaitForFocus(*main, 10s)) << "the model window did not take the keyboard";
    const Image bars = screen().WaitForStill(0, 0, main->width, 120, 5s);
    screen().Key("F7");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(0, 0, main->width, 120).CountDifferent(bars) > 200;
        },
        20s))
        << "F7 did not open the orientation screen";
    Shot("orientation screen");
    const Image under = screen().Capture();
    screen().Key("F9");
    auto sheet = screen().WaitForDialog("Orientation Results", 60s);
    ASSERT_TRUE(sheet) << "the report sheet did not appear";
    screen().WaitForPainted(*sheet, under, 30s);
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("orientation results");
    const std::string result = journeys::ReadFile(model + "BundleResult.txt");
    EXPECT_FALSE(result.empty()) << "no bundle result was written";
    EXPECT_NE(result.find("img_01"), std::string::npos) << result;
    // The bundle puts each photograph where the data set's camera took it: the control points
    // and image points are exact, so a few millimetres at most.
    for (const testsupport::SceneImage& shot : scan.Strip().images) {
        const std::string title = shot.name.substr(0, shot.name.find('.'));
        SCOPED_TRACE(title);
        const auto at = journeys::CameraLocation(result, title);
        ASSERT_TRUE(at) << result;
        EXPECT_NEAR((*at)[0], shot.centre.x, 0.005);
        EXPECT_NEAR((*at)[1], shot.centre.y, 0.005);
        EXPECT_NEAR((*at)[2], shot.centre.z, 0.005);
    }
}

}  // namespace
