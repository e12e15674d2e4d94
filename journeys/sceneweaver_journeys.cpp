// SceneWeaver's journeys: the built program driven as a user drives it.
#include <chrono>
#include <filesystem>
#include <fstream>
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
    // A project in the work folder whose only model is a copy of the demonstration model;
    // the project file's path.
    std::string MakeDemonstrationProject() {
        const std::string folder = WorkFolder() + "/Site";
        std::filesystem::create_directories(folder);
        std::filesystem::copy(SW_SOURCE_DIR "/samples/Monument", folder + "/Monument");
        const std::string project = folder + "/Site.swj";
        std::ofstream out(project);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<Project Name=\"Site\" File=\"" << project << "\" ItemState=\"32\" Child=\"0\">\n"
            << "  <Model Name=\"Monument\" File=\"Monument/Monument.swm\" ItemState=\"32\" "
               "Child=\"0\"/>\n"
            << "</Project>\n";
        return project;
    }
};

// The demonstration model's TIN is drawn in its texture's green.
constexpr journeys::Rgb kTinGreen{20, 255, 20};

bool ShowsTheTin(const journeys::Image& shot) {
    return shot.ShareOf(kTinGreen, 12) > 0.005;
}

bool ShowsNoTin(const journeys::Image& shot) {
    return shot.ShareOf(kTinGreen, 12) < 0.0005;
}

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

TEST_F(SceneWeaverJourney, DeleteUndoRedoAndCloseWithoutSavingKeepTheModel) {
    WriteSettledProfile();
    const std::string project = MakeDemonstrationProject();
    const std::string points = WorkFolder() + "/Site/Monument/Monument.point";
    std::ifstream savedIn(points, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(savedIn)), {});
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kMainTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";

    // The model's row in the project tree, below the project's.
    const int rowX = main->x + 98, rowY = main->y + 182;
    const int viewX = main->x + main->width - 120, viewY = main->y + 300;
    screen().DoubleClick(rowX, rowY);
    ASSERT_TRUE(screen().WaitForScreen(ShowsTheTin, 30s)) << "the model did not open";
    Shot("opened");

    // Edit > Select All and Delete by their keys, the pointer over the model's view.
    screen().Click(viewX, viewY);
    screen().Key("a", {"Control_L"});
    screen().Key("Delete");
    ASSERT_TRUE(screen().WaitForScreen(ShowsNoTin, 20s)) << "Delete left the TIN";
    Shot("deleted");
    screen().Key("z", {"Control_L"});
    ASSERT_TRUE(screen().WaitForScreen(ShowsTheTin, 20s)) << "Undo did not bring it back";
    Shot("undone");
    screen().Key("y", {"Control_L"});
    ASSERT_TRUE(screen().WaitForScreen(ShowsNoTin, 20s)) << "Redo did not delete again";
    Shot("redone");

    // File > Close Model, and No to saving.
    const size_t windows = screen().Windows().size();
    screen().Key("f", {"Alt_L"});
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s))
        << "the File menu did not open";
    screen().Key("c");
    // The question is a small window of the program's title above the main window.
    const auto question = [&] {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.id != main->id && w.title.find("Scene Weaver") != std::string::npos &&
                w.width < main->width / 2)
                return true;
        return false;
    };
    ASSERT_TRUE(journeys::WaitUntil(question, 10s)) << "no question about saving";
    Shot("save question");
    screen().Key("n");
    ASSERT_TRUE(screen().WaitForScreen(ShowsNoTin, 10s));
    std::ifstream afterIn(points, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(afterIn)), {}), saved)
        << "closing without saving kept the saved points";

    // Opened again, the model is whole.
    screen().DoubleClick(rowX, rowY);
    EXPECT_TRUE(screen().WaitForScreen(ShowsTheTin, 30s)) << "the model did not reopen whole";
    Shot("reopened");
}

}  // namespace
