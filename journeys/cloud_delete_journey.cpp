// Points of the demonstration model's scan deleted as a user deletes them: the selection
// filter set to "Point Cloud Point", Select Square Area (a drag) over part of the scan, the
// selected points written out (File > Export > Point Cloud File proposes them), Edit >
// Delete, and the whole scan written out after the deletion, after Undo and after Redo:
// each PTS export counts its points in its first line and holds that many lines.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

using journeys::kSceneWeaverProgram;

// The scan of the sample: 2000 lines of 1600 points, every cell holding one.
constexpr long kScanPoints = 2000L * 1600L;

class CloudDeleteJourney : public Journey {
protected:
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    // Opens the list of a tool bar combo box at (x, y) and takes the entry `up` above its
    // last one by the keys.
    bool ChooseFromToolbarCombo(int x, int y, int up) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t windows = screen().Windows().size();
            screen().Click(x, y);
            if (!journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 5s)) {
                screen().Key("Escape");
                continue;
            }
            screen().Key("End");
            for (int i = 0; i < up; ++i)
                screen().Key("Up");
            screen().Key("Return");
            return journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 5s);
        }
        return false;
    }
    // The points a PTS file announces in its first line, once it holds that many point
    // lines after it (the export has ended); nullopt when that did not happen in time.
    std::optional<long> WrittenCount(const std::string& path) {
        std::optional<long> count;
        journeys::WaitUntil(
            [&] {
                std::ifstream in(path, std::ios::binary);
                std::string line;
                if (!in || !std::getline(in, line) || line.empty())
                    return false;
                const long announced = std::stol(line);
                long lines = 0;
                while (std::getline(in, line))
                    lines += line.empty() || line == "\r" ? 0 : 1;
                if (lines != announced)
                    return false;
                count = announced;
                return true;
            },
            120s);
        return count;
    }
    // File > Export > Point Cloud File with the proposed choice, as PTS under `name` in the
    // model folder: the points it holds.
    std::optional<long> ExportPts(const journeys::WindowInfo& main, const std::string& name) {
        screen().Focus(main);
        if (!screen().OpenMenuByKey("f", 10s)) {
            ADD_FAILURE() << "the File menu did not open";
            return std::nullopt;
        }
        screen().Key("e");
        screen().Key("c");
        auto choice = screen().WaitForDialog("Export Point Cloud Files", 10s);
        if (!choice) {
            ADD_FAILURE() << "the export choices did not appear for " << name;
            return std::nullopt;
        }
        Into(*choice);
        screen().WaitForStill(choice->x, choice->y, choice->width, choice->height, 5s);
        Shot("choices " + name);
        screen().Key("Return");
        if (!screen().WaitForNoWindow("Export Point Cloud Files", 10s))
            return std::nullopt;
        auto save = screen().WaitForDialog("Save", 10s);
        if (!save) {
            ADD_FAILURE() << "the save dialog did not appear for " << name;
            return std::nullopt;
        }
        Into(*save);
        screen().Key("a", {"Control_L"});
        screen().Type(name);
        screen().Key("Tab");
        screen().Key("Down");  // PTS, the second file type
        screen().WaitForStill(save->x, save->y, save->width, save->height, 5s);
        Shot("save " + name);
        screen().Key("Return");
        const std::optional<long> count = WrittenCount(model_ + name);
        if (!count)
            ADD_FAILURE() << name << " was not written whole";
        std::filesystem::remove(model_ + name);
        return count;
    }
    std::string model_;
};

TEST_F(CloudDeleteJourney, DeletedScanPointsLeaveTheExportAndComeBackWithUndo) {
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model_);
    ASSERT_TRUE(main);
    const int viewX = main->x + 420, viewY = main->y + 170;
    const int viewW = main->width - 440, viewH = main->height - 260;
    const auto settled = [&] { return screen().WaitForStill(viewX, viewY, viewW, viewH, 30s); };
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return journeys::DemonstrationScanShare(settled()) > 0.2; }, 90s))
        << "the scan was not drawn";
    Shot("opened");

    // The selection filter's entry above the last, "Point Cloud Point": single points, not
    // whole clouds, and nothing else of the model.
    ASSERT_TRUE(ChooseFromToolbarCombo(main->x + 355, main->y + 76, 1))
        << "the selection filter did not open";
    Shot("filter");
    // Select Square Area, the tool bar's second button, which shows itself pressed; then a
    // square left of the plinth, over the courtyard's paving.
    const Image button = screen().Capture(main->x + 202, main->y + 62, 26, 26);
    screen().Click(main->x + 215, main->y + 76);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(main->x + 202, main->y + 62, 26, 26).CountDifferent(button) > 20;
        },
        10s))
        << "the Select Square Area button did not take";
    const int cx = viewX + viewW / 2 - 200, cy = viewY + viewH / 2;
    const auto red = [&](const Image& s) {
        return s.Crop(cx - 60, cy - 40, 120, 80).ShareOf(journeys::Rgb{255, 0, 0}, 40);
    };
    const double redBefore = red(settled());
    screen().Drag(cx - 50, cy - 30, cx + 50, cy + 30);
    EXPECT_TRUE(
        screen().WaitForScreen([&](const Image& s) { return red(s) > redBefore + 0.3; }, 30s))
        << "the selected points are not shown red";
    settled();
    Shot("selected");

    // The export proposes the selected points.
    const std::optional<long> selected = ExportPts(*main, "selected.pts");
    ASSERT_TRUE(selected);
    ASSERT_GT(*selected, 100);
    ASSERT_LT(*selected, kScanPoints / 2);

    // Edit > Delete (its letter, D): the scan loses exactly those points. (The Delete key
    // belongs to the pane that holds the keyboard, here the image list.)
    // The export's progress may still stand, its menus grey, after the file is complete.
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 3; }, 60s))
        << "the menu bar did not come back after the export";
    const size_t windows = screen().Windows().size();
    screen().Click(titles[2].first, titles[2].second);
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s))
        << "the Edit menu did not open";
    screen().WaitForMenuFace(screen().Windows().back(), 5s);
    Shot("edit menu");
    screen().Key("d");
    // The deletion writes the scan's new version before the program takes keys again: its
    // red points leave the view first.
    EXPECT_TRUE(
        screen().WaitForScreen([&](const Image& s) { return red(s) < redBefore + 0.1; }, 60s))
        << "the selected points stayed in the view";
    const std::optional<long> deleted = ExportPts(*main, "deleted.pts");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, kScanPoints - *selected);
    Shot("deleted");

    // Undo brings them back, Redo takes them again.
    screen().Focus(*main);
    screen().Key("z", {"Control_L"});
    const std::optional<long> undone = ExportPts(*main, "undone.pts");
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, kScanPoints);
    screen().Focus(*main);
    screen().Key("y", {"Control_L"});
    const std::optional<long> redone = ExportPts(*main, "redone.pts");
    ASSERT_TRUE(redone);
    EXPECT_EQ(*redone, kScanPoints - *selected);
    EXPECT_TRUE(program().Running()) << "the program ended";
}

}  // namespace
