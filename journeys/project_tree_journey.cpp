// The project tree as a user reaches it: the right button on a model gives the model menu,
// and F2 renames the model (its folder and files follow, the project file lists the new
// name); on a Japanese system File > New Project (Kestra Data) makes a project from an
// instrument's job folder.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"

namespace {

using namespace std::chrono_literals;
using journeys::Band;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class ProjectTreeJourney : public Journey {
protected:
    // The Project pane's tree: the first white area down the left side.
    static std::optional<Band> ProjectTree(const Image& shot) {
        const Rgb white{255, 255, 255};
        const int x = 20;
        int top = -1;
        for (int y = 100; y < shot.height() - 30; ++y) {
            const bool isWhite = shot.at(x, y) == white;
            if (isWhite && top < 0)
                top = y;
            if (!isWhite && top >= 0) {
                if (y - top > 60) {
                    int right = x;
                    while (right + 1 < shot.width() && shot.at(right + 1, y - 3) == white)
                        ++right;
                    return Band{top, y, 1, right};
                }
                top = -1;
            }
        }
        return std::nullopt;
    }

    // The rows of dark text (with their pictures) of the Project pane, in screen
    // coordinates.
    std::vector<Band> TreeRows() {
        const Image shot = screen().Capture();
        const std::optional<Band> tree = ProjectTree(shot);
        if (!tree)
            return {};
        std::vector<Band> rows = journeys::FindBands(
            shot.Crop(tree->left, tree->top, tree->right - tree->left, tree->bottom - tree->top),
            [](Rgb p) { return p.r + p.g + p.b < 300; });
        for (Band& b : rows) {
            b.top += tree->top;
            b.bottom += tree->top;
            b.left += tree->left;
            b.right += tree->left;
        }
        return rows;
    }
};

TEST_F(ProjectTreeJourney, ModelMenuOnTheRightButtonAndF2Renames) {
    namespace fs = std::filesystem;
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject site = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", site.project}));
    ASSERT_TRUE(screen().WaitForWindow(kSceneWeaverTitle, 30s)) << "no main window";

    // Site, Monument, File = Monument/Monument.swm, Stations (0).
    std::vector<Band> rows;
    ASSERT_TRUE(journeys::WaitUntil([&] { return (rows = TreeRows()).size() >= 4; }, 20s))
        << "the Project pane does not list the project's model";
    Shot("tree");
    const Band model = rows[1];

    // The right button on the model: the model menu opens beside the pointer, over the
    // grey of the main window's client area to the right of the pane.
    const std::optional<Band> tree = ProjectTree(screen().Capture());
    ASSERT_TRUE(tree);
    const int menuX = model.MiddleX(), menuY = model.MiddleY();
    const int areaX = tree->right + 6, areaW = 60, areaH = 100;
    const Image before = screen().Capture(areaX, menuY, areaW, areaH);
    screen().Click(menuX, menuY, 3);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(areaX, menuY, areaW, areaH).CountDifferent(before) > areaW * areaH / 2;
        },
        10s))
        << "no menu on the right button";
    Shot("model_menu");
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(areaX, menuY, areaW, areaH).CountDifferent(before) < 50;
        },
        10s))
        << "the menu stayed open";

    // F2 on the model opens its label for editing; the typed name renames the model.
    screen().Click(model.MiddleX(), model.MiddleY());
    const Image row =
        screen().Capture(model.left, model.top - 2, 200, model.bottom - model.top + 4);
    screen().Key("F2");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(model.left, model.top - 2, 200, model.bottom - model.top + 4)
                       .CountDifferent(row) > 50;
        },
        10s))
        << "F2 opened no editor";
    screen().Key("a", {"Control_L"});
    screen().Type("Front");
    Shot("f2_editing");
    screen().Key("Return");
    const std::string siteFolder = fs::path(site.project).parent_path().string();
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return fs::exists(siteFolder + "/Front/Front.swm"); }, 15s))
        << "the model's folder and file were not renamed";
    EXPECT_FALSE(fs::exists(siteFolder + "/Monument"));
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(site.project)
                       .find("Name=\"Front\" File=\"Front/Front.swm\"") != std::string::npos;
        },
        5s))
        << journeys::ReadFile(site.project);
    Shot("renamed");
    ASSERT_TRUE(program().Running());
}

// Project > Sort Model with two models listed out of order: the tree, as a screen reader
// reads it, shows them by name, and the project file keeps its order.
TEST_F(ProjectTreeJourney, SortModelShowsTheModelsByNameAndLeavesTheFile) {
    namespace fs = std::filesystem;
    SW_JOURNEY_NEEDS_TOOL(AccessibilityInstalled(), "the accessibility bus (at-spi2-core)");
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject site = journeys::MakeDemonstrationProject(WorkFolder());
    // A second model after the first, whose name sorts before it: the model's lists without
    // its photographs and scan are all the tree reads.
    const fs::path siteFolder = fs::path(site.project).parent_path();
    fs::create_directories(siteFolder / "Abbey");
    for (const fs::directory_entry& e : fs::directory_iterator(site.model))
        if (e.is_regular_file() && e.path().extension() != ".bmp")
            fs::copy_file(e.path(), siteFolder / "Abbey" / e.path().filename());
    std::string listed = journeys::ReadFile(site.project);
    const std::string first = "File=\"Monument/Monument.swm\" ItemState=\"32\" Child=\"0\"/>\n";
    const size_t at = listed.find(first);
    ASSERT_NE(at, std::string::npos) << listed;
    listed.insert(at + first.size(),
                  "  <Model Name=\"Abbey\" File=\"Abbey/Monument.swm\" ItemState=\"32\" "
                  "Child=\"0\"/>\n");
    ASSERT_TRUE(testsupport::WriteFileBytes(site.project, listed));

    ASSERT_TRUE(
        Launch(kSceneWeaverProgram, {"/nosplash", site.project}, AccessibilityEnvironment()));
    ASSERT_TRUE(screen().WaitForWindow(kSceneWeaverTitle, 30s)) << "no main window";
    // The project's own items in the tree's order (the Objects pane's trees left out).
    const auto order = [&] {
        std::vector<std::string> names;
        for (const journeys::AccessibleArea& a : WindowAreas(kSceneWeaverTitle, "tree item", 10s))
            if (a.text == "Site" || a.text == "Monument" || a.text == "Abbey" ||
                a.text.rfind("Stations", 0) == 0)
                names.push_back(a.text);
        return names;
    };
    std::vector<std::string> before;
    ASSERT_TRUE(journeys::WaitUntil([&] { return (before = order()).size() >= 4; }, 20s))
        << "the Project pane reads " << ::testing::PrintToString(before);
    EXPECT_EQ(std::vector<std::string>(before.begin(), before.begin() + 3),
              (std::vector<std::string>{"Site", "Monument", "Abbey"}));

    // The command sorts only with an item chosen: the project's own.
    const std::vector<journeys::AccessibleArea> items =
        WindowAreas(kSceneWeaverTitle, "tree item", 10s);
    const auto siteItem =
        std::find_if(items.begin(), items.end(),
                     [](const journeys::AccessibleArea& a) { return a.text == "Site"; });
    ASSERT_NE(siteItem, items.end());
    screen().Click(siteItem->x + siteItem->width / 2, siteItem->y + siteItem->height / 2);
    std::vector<std::string> after;
    EXPECT_TRUE(screen().ChooseFromMenu(
        "p", "t",
        [&] {
            after = order();
            return after.size() >= 3 && after[1] == "Abbey";
        },
        20s))
        << "Sort Model left the tree as " << ::testing::PrintToString(after);
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after, (std::vector<std::string>{"Site", "Abbey", "Monument", before[3]}));
    // Only the tree's showing order changes: the file lists the models as before.
    EXPECT_EQ(journeys::ReadFile(site.project), listed);
    ASSERT_TRUE(program().Running());
}

// A grey photograph of the instrument's size as the instrument writes it: a JPEG, made by
// libjpeg-turbo's own cjpeg from a PPM.
bool WriteJpeg(const std::string& path, int shade) {
    const std::string ppm = path + ".ppm";
    std::string picture = "P6\n320 240\n255\n";
    const std::string row(320 * 3, char(shade));
    for (int y = 0; y < 240; ++y)
        picture += row;
    if (!testsupport::WriteFileBytes(ppm, picture))
        return false;
    const std::string command = "/usr/bin/cjpeg -quality 90 -outfile '" + path + "' '" + ppm + "'";
    const bool ok = std::system(command.c_str()) == 0;
    std::filesystem::remove(ppm);
    return ok;
}

TEST_F(ProjectTreeJourney, NewProjectFromAnInstrumentJobOnAJapaneseSystem) {
    namespace fs = std::filesystem;
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string projects = WorkFolder() + "/projects/";
    fs::create_directories(projects);
    WriteProfile(kSceneWeaverProfile, "System", "ProjectDirectory", projects);
    // The job: two stations without names, a photograph each.
    const std::string job = WorkFolder() + "/job/";
    fs::create_directories(job);
    ASSERT_TRUE(WriteJpeg(job + "IMG_1.JPG", 90));
    ASSERT_TRUE(WriteJpeg(job + "IMG_2.JPG", 160));
    ASSERT_TRUE(
        testsupport::WriteFileBytes(job + "ImageList.txt",
                                    ",P1,IMG_1.JPG,T,3,0300000,0900000,1,1,100,200,10,1.5,0\r\n"
                                    ",P2,IMG_2.JPG,W,3,1200000,2700000,1,2,110,210,10,1.6,0\r\n"));
    ASSERT_TRUE(testsupport::WriteFileBytes(
        job + "CameraInfo.dat",
        "RTS3KI_ORIENT_FILEVER1.0\r\n600\r\n500\r\n630\r\n520\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"));
    ASSERT_TRUE(testsupport::WriteFileBytes(job + "J.ZT", ""));

    // The command is offered on Japanese systems only.
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash"}, {"LC_ALL=ja_JP.UTF-8"}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "no main window";
    screen().Focus(*main);
    auto open = screen().DialogFromMenu("f", "t", "Open", 30s);
    ASSERT_TRUE(open) << "no dialog to choose the job file";
    screen().MoveTo(open->x + open->width / 2, open->y + open->height / 2);
    if (!screen().WaitForFocus(*open, 3s))
        screen().Focus(*open);
    screen().Type(job + "J.ZT");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Open", 10s));
    // The project's name and place as proposed.
    auto named = screen().WaitForDialog("New Project", 10s);
    ASSERT_TRUE(named) << "no New Project dialog";
    screen().MoveTo(named->x + named->width / 2, named->y + named->height / 2);
    if (!screen().WaitForFocus(*named, 3s))
        screen().Focus(*named);
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("New Project", 10s));

    const std::string project = projects + "Project1/";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return fs::exists(project + "DefaultStation/KestraData.txt") &&
                   fs::exists(project + "DefaultStation_0/KestraData.txt");
        },
        30s))
        << "the station models were not made";
    EXPECT_TRUE(fs::exists(project + "DefaultStation/IMG_1.swc"));
    EXPECT_TRUE(fs::exists(project + "DefaultStation_0/IMG_2.ext"));
    EXPECT_FALSE(fs::exists(project + "Model1")) << "a first model was made as well";
    EXPECT_EQ(journeys::ReadFile(job + "IMG_2.hv"), "120.0000\r\n270.0000");
    // The Project pane lists the job's model with its file line, and the two station models
    // with theirs under the Stations folder.
    std::vector<Band> rows;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(project + "Project1.swj").find("DefaultStation_0") !=
                       std::string::npos &&
                   (rows = TreeRows()).size() >= 8;
        },
        20s))
        << journeys::ReadFile(project + "Project1.swj");
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("project_from_job");
    ASSERT_TRUE(program().Running());
}

}  // namespace
