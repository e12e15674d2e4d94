// Points of the demonstration model's scan deleted as a user deletes them: the selection
// filter set to "Point Cloud Point", Select Square Area (a drag) over part of the scan, the
// selected points written out (File > Export > Point Cloud File proposes them), Edit >
// Delete, and the whole scan written out after the deletion, after Undo and after Redo:
// each PTS export counts its points in its first line and holds that many lines.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    // model folder: the points it holds (and the file's text, when asked).
    std::optional<long> ExportPts(const journeys::WindowInfo& main, const std::string& name,
                                  std::string* text = nullptr) {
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
        if (text)
            *text = journeys::ReadFile(model_ + name);
        std::filesystem::remove(model_ + name);
        return count;
    }
    // Select Square Area, the tool bar's second button, until it shows itself pressed: a
    // click made while a command still works is taken when it ends.
    bool PressSquareTool(const journeys::WindowInfo& main,
                         std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        const Image button = screen().Capture(main.x + 202, main.y + 62, 26, 26);
        screen().Click(main.x + 215, main.y + 76);
        return screen().WaitForScreen(
            [&](const Image& s) {
                return s.Crop(main.x + 202, main.y + 62, 26, 26).CountDifferent(button) > 20;
            },
            wait);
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

    // The selection filter's tenth entry, "Point Cloud Point": single points, not
    // whole clouds, and nothing else of the model.
    ASSERT_TRUE(journeys::ChooseFromToolbarCombo(screen(), main->x + 355, main->y + 76, 10))
        << "the selection filter did not open";
    Shot("filter");
    // Select Square Area, then a square left of the plinth, over the courtyard's paving.
    ASSERT_TRUE(PressSquareTool(*main)) << "the Select Square Area button did not take";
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

// The scan's points coloured from the photographs: the same points selected as above, TIN >
// Texture > Texture Mapping, and the points selected again and written out. Each point holds
// the colour of the pixel it falls on in the last of the three photographs (in the Image
// List's order) whose picture it falls in, as the photograph's own BMP file gives it; Undo
// gives every point its scanned colour back.
class ScanColourJourney : public CloudDeleteJourney {
protected:
    // A point of a PTS export: its coordinates' text and its colour.
    struct Line {
        double x = 0, y = 0, z = 0;
        journeys::Rgb colour{0, 0, 0};
    };
    static std::map<std::string, Line> ReadPts(const std::string& text) {
        std::map<std::string, Line> points;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line);  // the count
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Line p;
            double intensity = 0;
            int r = -1, g = -1, b = -1;
            if (!(fields >> p.x >> p.y >> p.z >> intensity >> r >> g >> b))
                continue;
            p.colour = journeys::Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
            points[line.substr(0, line.rfind(' ', line.rfind(' ', line.rfind(' ') - 1) - 1))] = p;
        }
        return points;
    }
    // Photograph img_<i + 1> of the demonstration model as the sample was made: 28 mm, 0.1 mm
    // pixels, 360 x 240, the principal point at the centre, on a circle of 10 m at a height
    // of 8 m looking at (0, 0, 1.2). The pixel position (column, row) of a ground point;
    // false behind the camera.
    static bool PixelOf(int i, double x, double y, double z, double& column, double& row) {
        const double pi = 3.14159265358979323846;
        const double azimuth = (-125.0 + 35.0 * i) * pi / 180.0;
        const double c[3] = {10.0 * std::cos(azimuth), 10.0 * std::sin(azimuth), 8.0};
        auto unit = [](std::array<double, 3> v) {
            const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            return std::array<double, 3>{v[0] / n, v[1] / n, v[2] / n};
        };
        auto cross = [](std::array<double, 3> a, std::array<double, 3> b) {
            return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
        };
        const auto back = unit({c[0], c[1], c[2] - 1.2});
        const auto right = unit(cross({0, 0, 1}, back));
        const auto up = cross(back, right);
        const double d[3] = {x - c[0], y - c[1], z - c[2]};
        auto dot = [&](const std::array<double, 3>& r) {
            return r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
        };
        const double u = dot(right), v = dot(up), w = dot(back);
        if (w >= 0)
            return false;
        const double px = -28.0 * u / w, py = -28.0 * v / w;
        column = (px + 18.0) / 0.1;
        row = (12.0 - py) / 0.1;
        return true;
    }
};

TEST_F(ScanColourJourney, TextureMappingColoursTheSelectedScanPointsFromThePhotographs) {
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model_);
    ASSERT_TRUE(main);
    std::vector<Image> photographs;
    for (int i = 1; i <= 3; ++i) {
        const auto photograph = journeys::ReadBmp(model_ + "img_" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(photograph) << "img_" << i << ".bmp is no 24-bit BMP";
        photographs.push_back(*photograph);
    }
    const int viewX = main->x + 420, viewY = main->y + 170;
    const int viewW = main->width - 440, viewH = main->height - 260;
    const auto settled = [&] { return screen().WaitForStill(viewX, viewY, viewW, viewH, 30s); };
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return journeys::DemonstrationScanShare(settled()) > 0.2; }, 90s))
        << "the scan was not drawn";
    ASSERT_TRUE(journeys::ChooseFromToolbarCombo(screen(), main->x + 355, main->y + 76, 10))
        << "the selection filter did not open";
    const int cx = viewX + viewW / 2 - 200, cy = viewY + viewH / 2;
    const auto red = [&](const Image& s) {
        return s.Crop(cx - 60, cy - 40, 120, 80).ShareOf(journeys::Rgb{255, 0, 0}, 40);
    };
    const double redBefore = red(settled());
    // The square over the paving selected; its points written out.
    // The tool stays chosen through commands that leave it alone: it is pressed only when
    // its button does not show it pressed already.
    Image pressed;
    const auto selectSquare = [&](const std::string& what) {
        const Image face = screen().Capture(main->x + 202, main->y + 62, 26, 26);
        if (pressed.empty() || face.CountDifferent(pressed) > 20) {
            ASSERT_TRUE(PressSquareTool(*main)) << "the Select Square Area button did not take";
            pressed = screen().Capture(main->x + 202, main->y + 62, 26, 26);
        }
        screen().Drag(cx - 50, cy - 30, cx + 50, cy + 30);
        ASSERT_TRUE(
            screen().WaitForScreen([&](const Image& s) { return red(s) > redBefore + 0.3; }, 30s))
            << "the points are not shown selected " << what;
        settled();
        Shot("selected " + what);
    };
    const auto exportSelected = [&](const std::string& name) {
        std::string text;
        const std::optional<long> count = ExportPts(*main, name, &text);
        EXPECT_TRUE(count);
        return ReadPts(text);
    };
    ASSERT_NO_FATAL_FAILURE(selectSquare("first"));
    const std::map<std::string, Line> scanned = exportSelected("scanned.pts");
    ASSERT_GT(scanned.size(), 100u);

    // TIN > Texture > Texture Mapping: with only cloud points selected, the points are
    // coloured. Its first colour copies the scan's point file into the model's work folder,
    // under the colouring's progress, which greys the menus until it ends. (The model view
    // keeps the points it read, red: the files tell what the command did.)
    const auto workFiles = [&] {
        size_t n = 0;
        for (const std::string& file : journeys::FilesUnder(RuntimeFolder()))
            n += file.find("pointcloud_tmp") != std::string::npos;
        return n;
    };
    const size_t filesBefore = workFiles();
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 3; }, 60s))
        << "the menu bar did not come back after the export";
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("t", 30s)) << "the TIN menu did not open";
    Shot("tin menu");
    const size_t menus = screen().Windows().size();
    screen().Key("x");
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > menus; }, 10s))
        << "the Texture menu did not open";
    screen().WaitForMenuFace(screen().Windows().back(), 5s);
    Shot("texture menu");
    screen().Key("m");
    ASSERT_TRUE(journeys::WaitUntil([&] { return workFiles() > filesBefore; }, 120s))
        << "the colouring wrote no point file";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::MenuTitles(screen(), *main).size() >= 3; }, 120s))
        << "the menus did not come back after the colouring";
    // The colouring runs on the interface thread: a menu that opens by its key shows that it
    // has ended.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("t", 120s)) << "the program did not answer after colouring";
    for (int i = 0; i < 3 && screen().Windows().size() > menus - 1; ++i) {
        screen().Key("Escape");
        journeys::WaitUntil([&] { return screen().Windows().size() < menus; }, 5s);
    }
    Shot("coloured");
    ASSERT_NO_FATAL_FAILURE(selectSquare("again"));
    const std::map<std::string, Line> coloured = exportSelected("coloured.pts");
    ASSERT_EQ(coloured.size(), scanned.size()) << "the square selected other points";

    long checked = 0, changed = 0, wrong = 0;
    for (const auto& [key, p] : coloured) {
        ASSERT_TRUE(scanned.count(key)) << key << " was not selected before";
        changed += !(p.colour == scanned.at(key).colour);
        // The last photograph whose picture the point falls in gives its colour; a point at
        // a pixel's edge is passed over, where either side's rounding may take the neighbour.
        int photo = -1;
        double column = 0, row = 0;
        for (int i = 2; i >= 0 && photo < 0; --i)
            if (PixelOf(i, p.x, p.y, p.z, column, row) && column >= 0 && column < 360 && row >= 0 &&
                row < 240)
                photo = i;
        ASSERT_GE(photo, 0) << key << " lies in no photograph";
        const double fc = column - std::floor(column), fr = row - std::floor(row);
        if (fc < 0.01 || fc > 0.99 || fr < 0.01 || fr > 0.99)
            continue;
        const journeys::Rgb pixel = photographs[size_t(photo)].at(int(column), int(row));
        EXPECT_EQ(p.colour, pixel)
            << key << " in img_" << photo + 1 << " at " << column << ", " << row;
        ++checked;
        if (!(p.colour == pixel) && ++wrong > 20)
            break;
    }
    EXPECT_GT(checked, long(coloured.size()) * 9 / 10);
    EXPECT_GT(changed, long(coloured.size()) / 2) << "the scanned colours stayed";

    // Undo: the cloud is opened again on its scanned version, its selection gone, so the
    // export proposes the whole scan; each point of the square has its scanned colour.
    screen().Focus(*main);
    screen().Key("z", {"Control_L"});
    settled();
    std::string text;
    const std::optional<long> all = ExportPts(*main, "undone.pts", &text);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, kScanPoints);
    long same = 0, found = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t cut = line.rfind(' ', line.rfind(' ', line.rfind(' ') - 1) - 1);
        const auto it = scanned.find(line.substr(0, cut));
        if (it == scanned.end())
            continue;
        ++found;
        int r = -1, g = -1, b = -1;
        std::istringstream(line.substr(cut)) >> r >> g >> b;
        same +=
            it->second.colour == journeys::Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
    }
    EXPECT_EQ(found, long(scanned.size()));
    EXPECT_EQ(same, long(scanned.size())) << "undo did not give back the scanned colours";
    EXPECT_TRUE(program().Running()) << "the program ended";
}

}  // namespace
