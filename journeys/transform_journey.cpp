// A coordinate transformation as a user reaches it: the demonstration model shifted through
// Data > Parallel Translation, the dialog filled with the mouse and the keyboard, and the
// shift seen in the point file once the model is saved.
#include <chrono>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class TransformJourney : public Journey {
protected:
    // The dialog of an item of the Data menu, opened with the mouse and chosen by the item's
    // key (items move as the menu grows); the dialog showing is the proof that the choice
    // landed, so it is tried again after an Escape.
    std::optional<journeys::WindowInfo> OpenFromDataMenu(const char* key,
                                                         const std::string& title) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const journeys::Image before = screen().Capture(200, 20, 200, 30);
            screen().Click(227, 8);
            if (screen().WaitForScreen(
                    [&](const journeys::Image& shot) {
                        return shot.Crop(200, 20, 200, 30).CountDifferent(before) > 100;
                    },
                    3s)) {
                Shot("data menu");
                screen().Key(key);
                if (auto dialog = screen().WaitForDialog(title, 5s))
                    return dialog;
            }
            screen().Key("Escape");
            screen().Key("Escape");
        }
        return std::nullopt;
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
};

TEST_F(TransformJourney, ParallelTranslationShiftsTheModelAndTheSaveKeepsIt) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(screen().WaitForWindow("Monument", 20s)) << "the model did not open";
    Shot("model opened");

    auto dialog = OpenFromDataMenu("t", "Parallel Translation");
    ASSERT_TRUE(dialog) << "Parallel Translation did not appear";
    Shot("parallel translation");
    // "X Shift" takes 100; Y and Z stay 0.
    ClickAt(*dialog, 200, 104, 104, 18);
    screen().Key("a", {"Control_L"});
    screen().Type("100");
    Shot("x shift typed");
    ClickAt(*dialog, 200, 104, 67, 87);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("Parallel Translation", 10s));
    // The model has control points, so no orientation question comes; should one come, it
    // is answered with its first button.
    if (screen().WaitForDialog("Scene Weaver", 1s))
        screen().Key("Return");
    Shot("translated");

    // Saved with the tool bar's Save button, the point file holds the shifted point.
    screen().Click(94, 76);
    const std::string pointFile = demo.model + "Monument.point";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(pointFile).find("P11,103.500000,-3.000000,0.000000,") !=
                   std::string::npos;
        },
        20s))
        << journeys::ReadFile(pointFile);
}

}  // namespace
