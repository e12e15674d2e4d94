// The layers and the tie points of the demonstration model as a user reaches them: Data >
// Layer Setting lists the model's layers, and Orientation > Tie Point List lists its points
// against its three photographs, narrowed to the photographs that hold a chosen point;
// Orientation > Control Point Image shows the instrument's photographs of two control
// points, zoomed by the window's own button.
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class LayerTiePointsJourney : public Journey {
protected:
    // A point of a dialog by its place in the template (`cx` by `cy` dialog units).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // Dark (text and grid) pixels of a list image, and the rightmost column holding one.
    static int DarkPixels(const Image& list) {
        int n = 0;
        for (int y = 0; y < list.height(); ++y)
            for (int x = 0; x < list.width(); ++x) {
                const Rgb c = list.at(x, y);
                n += c.r < 90 && c.g < 90 && c.b < 90 ? 1 : 0;
            }
        return n;
    }
    // The table's marks: for each column right of the first four (Index, Pt.Name, Ctrl.Pt,
    // Tie.Pt Count), the rows whose cell holds a mark. The grid's lines are found by their
    // grey: the columns' along a row of the body, the rows' along the first column. A cell is
    // marked when any pixel inside it stands well apart from its own ground (the selected
    // row is blue with white text).
    static std::vector<int> MarksPerImageColumn(const Image& list) {
        const Rgb line{199, 199, 199};
        std::vector<int> rows, columns;
        for (int y = 0; y < list.height(); ++y)
            if (list.at(12, y) == line)
                rows.push_back(y);
        if (rows.size() < 2)
            return {};
        const int body = rows[0] + (rows[1] - rows[0]) / 2;
        for (int x = 0; x < list.width(); ++x)
            if (list.at(x, body) == line)
                columns.push_back(x);
        // The row above the first line is the table's first; the first column line is the
        // list's left edge, the last closes the header's empty filler.
        rows.insert(rows.begin(), rows[0] - (rows[1] - rows[0]));
        std::vector<int> marks;
        for (size_t c = 4; c + 2 < columns.size(); ++c) {
            int n = 0;
            for (size_t r = 0; r + 1 < rows.size(); ++r) {
                const Rgb ground = list.at(columns[c] + 2, rows[r] + 2);
                bool marked = false;
                for (int y = rows[r] + 2; y < rows[r + 1] - 1 && !marked; ++y)
                    for (int x = columns[c] + 2; x < columns[c + 1] - 1 && !marked; ++x) {
                        const Rgb p = list.at(x, y);
                        marked = std::abs(p.r - ground.r) + std::abs(p.g - ground.g) +
                                     std::abs(p.b - ground.b) >
                                 200;
                    }
                n += marked ? 1 : 0;
            }
            marks.push_back(n);
        }
        return marks;
    }
    // The number of points an image coordinate file holds: its lines of a name and two
    // coordinates.
    static int PointsIn(const std::string& swc) {
        std::istringstream in(testsupport::ReadFileBytes(swc));
        std::string text;
        int n = 0;
        while (std::getline(in, text)) {
            std::istringstream fields(text);
            std::string name;
            double x = 0, y = 0;
            n += fields >> name >> x >> y && !name.empty() && std::isalpha(name[0]) ? 1 : 0;
        }
        return n;
    }
    static int RightmostDark(const Image& list) {
        for (int x = list.width() - 1; x >= 0; --x)
            for (int y = 0; y < list.height(); ++y) {
                const Rgb c = list.at(x, y);
                if (c.r < 90 && c.g < 90 && c.b < 90)
                    return x;
            }
        return -1;
    }
    // Waits until the template rectangle of the dialog shows what `ready` asks (a dialog
    // is mapped before it is painted); the last capture in `part`.
    template <typename Ready>
    bool WaitForPart(const journeys::WindowInfo& w, int cx, int cy, double x, double y,
                     double width, double height, Image& part, Ready ready) {
        const int px = w.x + int(x * w.width / cx), py = w.y + int(y * w.height / cy);
        const int pw = int(width * w.width / cx), ph = int(height * w.height / cy);
        return screen().WaitForScreen(
            [&](const Image& shot) {
                part = shot.Crop(px, py, pw, ph);
                return ready(part);
            },
            10s);
    }
};

TEST_F(LayerTiePointsJourney, LayerSettingAndTheTiePointListOfTheDemonstrationModel) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);  // "Monument" in the project tree
    ASSERT_TRUE(screen().WaitForWindow("Monument", 20s)) << "the model did not open";

    // Data > Layer Setting (the menu's 29th pixel row), tried again after an Escape while
    // a loaded program draws the menu before it takes input.
    std::optional<journeys::WindowInfo> layers;
    for (int attempt = 0; attempt < 4 && !layers; ++attempt) {
        const Image before = screen().Capture(200, 20, 200, 30);
        screen().Click(227, 8);
        if (screen().WaitForScreen(
                [&](const Image& shot) {
                    return shot.Crop(200, 20, 200, 30).CountDifferent(before) > 100;
                },
                3s)) {
            screen().Click(286, 29);
            layers = screen().WaitForDialog("Layer Setting", 5s);
        }
        if (!layers)
            screen().Key("Escape");
    }
    ASSERT_TRUE(layers) << "Layer Setting did not appear";
    // The list (template 10, 26, 212 x 156) holds a row per layer: the model's four
    // layers give its white ground four lines of text.
    Image list;
    EXPECT_TRUE(WaitForPart(*layers, 300, 190, 10, 26, 212, 80, list, [](const Image& part) {
        return part.ShareOf({255, 255, 255}, 12) > 0.5 && journeys::FindBands(part, [](Rgb c) {
                                                              return c.r < 90 && c.g < 90 &&
                                                                     c.b < 90;
                                                          }).size() >= 4;
    })) << "the layer list does not show the four layers";
    Shot("layer setting");
    ClickAt(*layers, 300, 190, 261, 175);  // Cancel
    ASSERT_TRUE(screen().WaitForNoWindow("Layer Setting", 10s));

    // The orientation screen from the mode bar's fourth button, then Orientation > Tie
    // Point List, the menu's last item.
    const Image modeBar = screen().Capture(0, 25, 420, 28);
    screen().Click(main->x + 358, main->y + 38);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.Crop(0, 25, 420, 28).CountDifferent(modeBar) > 50; },
        10s))
        << "the orientation screen did not come";
    std::optional<journeys::WindowInfo> tiePoints;
    for (int attempt = 0; attempt < 4 && !tiePoints; ++attempt) {
        screen().Focus(*main);
        if (screen().OpenMenuByKey("o", 10s)) {
            screen().Key("Up");
            screen().Key("Return");
            tiePoints = screen().WaitForDialog("Tie Point List (Image)", 10s);
        }
        if (!tiePoints)
            screen().Key("Escape");
    }
    ASSERT_TRUE(tiePoints) << "the tie-point list did not appear";
    // Dialog 479 is 466 x 262 units: the list at (7, 7) 452 x 222, "Show only images
    // sharing selected points." at (132, 238), Close at (409, 236).
    Image all;
    ASSERT_TRUE(WaitForPart(*tiePoints, 466, 262, 7, 7, 452, 222, all, [](const Image& part) {
        return part.ShareOf({255, 255, 255}, 12) > 0.5 && DarkPixels(part) > 1500;
    })) << "the table looks empty";
    Shot("tie point list");
    // A column for each photograph, marked in the rows of the points it holds.
    const std::vector<int> perImage = {PointsIn(demo.model + "img_1.swc"),
                                       PointsIn(demo.model + "img_2.swc"),
                                       PointsIn(demo.model + "img_3.swc")};
    ASSERT_EQ(perImage, (std::vector<int>{16, 14, 16}));
    EXPECT_EQ(MarksPerImageColumn(all), perImage) << "the table's marks are not the photographs'";

    // Only the images sharing the selected point: the radio, then the first row and four
    // rows down to P6, which img_1 and img_3 hold and img_2 does not.
    ClickAt(*tiePoints, 466, 262, 137, 243);
    ClickAt(*tiePoints, 466, 262, 30, 24);
    for (int i = 0; i < 4; ++i)
        screen().Key("Down");
    // The img_2 column goes, so the table ends further left.
    Image sharing;
    EXPECT_TRUE(WaitForPart(*tiePoints, 466, 262, 7, 7, 452, 222, sharing, [&](const Image& part) {
        return RightmostDark(part) < RightmostDark(all) - 15;
    })) << "no image column was hidden";
    // The columns left are img_1's and img_3's, as their marks tell.
    EXPECT_EQ(MarksPerImageColumn(sharing), (std::vector<int>{perImage[0], perImage[2]}))
        << "the columns left are not those of the photographs holding P6";
    Shot("sharing the selected point");
    ClickAt(*tiePoints, 466, 262, 434, 243);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Tie Point List (Image)", 10s));
}

// The instrument's photographs of P1 and P2 in the model's "GCP_Image" folder, and both
// points moved onto the instrument's control-point layer.
void AddControlPointImages(const std::string& model) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(testsupport::SourceDir()) / "tests/fixtures/gcp_image",
             fs::path(model) / "GCP_Image");
    const std::string file = model + "Monument.point";
    std::string points;
    for (std::string line : testsupport::ReadFileLines(file)) {
        if (line.rfind("P1,", 0) == 0 || line.rfind("P2,", 0) == 0)
            if (const size_t at = line.find(",GCP,"); at != std::string::npos)
                line.replace(at, 5, ",RTS3KI_GCP,");
        points += line + "\n";
    }
    testsupport::WriteFileBytes(file, points);
}

TEST_F(LayerTiePointsJourney, ControlPointImageShowsTheInstrumentsPhotographsAndZooms) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    AddControlPointImages(demo.model);
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);  // "Monument" in the project tree
    ASSERT_TRUE(screen().WaitForWindow("Monument", 20s)) << "the model did not open";

    // The orientation screen, then Orientation > Control Point Image, the third item from
    // the menu's end.
    const Image modeBar = screen().Capture(0, 25, 420, 28);
    screen().Click(main->x + 358, main->y + 38);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.Crop(0, 25, 420, 28).CountDifferent(modeBar) > 50; },
        10s))
        << "the orientation screen did not come";
    std::optional<journeys::WindowInfo> window;
    for (int attempt = 0; attempt < 4 && !window; ++attempt) {
        screen().Focus(*main);
        if (screen().OpenMenuByKey("o", 10s)) {
            for (int i = 0; i < 3; ++i)
                screen().Key("Up");
            screen().Key("Return");
            window = screen().WaitForDialog("Control Point Image", 10s);
        }
        if (!window)
            screen().Key("Escape");
    }
    ASSERT_TRUE(window) << "the control point image window did not appear";

    // Dialog 133 is 209 x 262 units; the photographs fill the upper square's halves, the
    // wide one on the left. The demonstration model's photographs are mostly grey walls
    // on a darker ground: an empty panel would be the window's plain face.
    const int half = window->width / 2;
    Image wide, tele;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            // The window's face between the panels and the controls.
            const Rgb face = shot.at(window->x + window->width - 6, window->y + half + 8);
            wide = shot.Crop(window->x + 4, window->y + 4, half - 8, half - 8);
            tele = shot.Crop(window->x + half + 4, window->y + 4, half - 8, half - 8);
            return wide.ShareOf(face, 12) < 0.5 && tele.ShareOf(face, 12) < 0.5;
        },
        10s))
        << "the panels show no photographs";
    Shot("control point image P1");

    // "big" (7, 214) enlarges the wide photograph about the panel's centre; the telescope
    // photograph stays.
    ClickAt(*window, 209, 262, 25, 221);
    Image zoomedWide;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            zoomedWide = shot.Crop(window->x + 4, window->y + 4, half - 8, half - 8);
            return zoomedWide.CountDifferent(wide) > (half - 8) * (half - 8) / 10 &&
                   shot.Crop(window->x + half + 4, window->y + 4, half - 8, half - 8)
                           .CountDifferent(tele) < 50;
        },
        10s))
        << "the wide photograph did not zoom";
    Shot("wide photograph zoomed");
    // "Init" (87, 214) brings the fitted photograph back.
    ClickAt(*window, 209, 262, 105, 221);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(window->x + 4, window->y + 4, half - 8, half - 8)
                       .CountDifferent(wide) < 50;
        },
        10s))
        << "Init did not restore the fitted photograph";

    // "&>>" (51, 240) steps to P2, whose telescope photograph is another.
    ClickAt(*window, 209, 262, 71, 247);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(window->x + half + 4, window->y + 4, half - 8, half - 8)
                       .CountDifferent(tele) > (half - 8) * (half - 8) / 10;
        },
        10s))
        << "the next point showed the same telescope photograph";
    Shot("control point image P2");

    // The command again hides the window.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    for (int i = 0; i < 3; ++i)
        screen().Key("Up");
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Control Point Image", 10s));
}

}  // namespace
