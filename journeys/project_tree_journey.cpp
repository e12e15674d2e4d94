// The project tree as a user reaches it: the right button on a model gives the model menu,
// and F2 renames the model (its folder and files follow, the project file lists the new
// name).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"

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

}  // namespace
