// Contours and a cross section of the demonstration model's TIN as a user reaches them:
// Data > Contour Lines > Create with the proposed settings, then Data > Cross Section >
// Create, a line typed across the plinth and Measure, the section view shown. The saved
// model's shape file (a DXF drawing, read here by the journey's own group-code reader) holds
// the contours at their heights round the plinth. With SW_JOURNEY_SHOTS set, the screenshots
// are also written into that folder.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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

// A polyline of a DXF drawing: its layer and its vertices.
struct DxfPolyline {
    std::string layer;
    std::vector<std::array<double, 3>> vertices;
};

// The POLYLINE entities of a DXF text with their VERTEX entities, read pair by pair (group
// code, value); nothing of the program's own reader is used.
std::vector<DxfPolyline> ReadDxfPolylines(const std::string& text) {
    std::vector<std::pair<int, std::string>> pairs;
    std::istringstream in(text);
    std::string code, value;
    const auto trim = [](std::string& t) {
        t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
        const size_t a = t.find_first_not_of(' ');
        t = a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        trim(code);
        trim(value);
        pairs.emplace_back(std::atoi(code.c_str()), value);
    }
    std::vector<DxfPolyline> lines;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first != 0 || (pairs[i].second != "POLYLINE" && pairs[i].second != "VERTEX"))
            continue;
        std::string layer;
        std::array<double, 3> v{};
        for (size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
            if (pairs[j].first == 8)
                layer = pairs[j].second;
            else if (pairs[j].first == 10 || pairs[j].first == 20 || pairs[j].first == 30)
                v[size_t(pairs[j].first / 10 - 1)] = std::atof(pairs[j].second.c_str());
        }
        if (pairs[i].second == "POLYLINE")
            lines.push_back({layer, {}});
        else if (!lines.empty())
            lines.back().vertices.push_back(v);
    }
    return lines;
}

class ContourJourney : public Journey {
protected:
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    // Opens the Data menu with a click on its title (its key letter is also the Mode
    // menu's) and waits for it.
    bool OpenDataMenu(const journeys::WindowInfo& main) {
        screen().Focus(main);
        const auto titles = journeys::MenuTitles(screen(), main);
        if (titles.size() < 4)
            return false;
        const size_t windows = screen().Windows().size();
        screen().Click(titles[3].first, titles[3].second);
        return journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s);
    }
};

TEST_F(ContourJourney, ContoursAndACrossSectionOfTheDemonstrationTin) {
    std::string model;
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model);
    ASSERT_TRUE(main);
    const Image opened = Shot("model_opened");
    screen().Click(main->x + main->width - 120, main->y + 300);

    // Data > Contour Lines (the first of two items on "C") > Create.
    ASSERT_TRUE(OpenDataMenu(*main)) << "the Data menu did not open";
    screen().Key("c");
    screen().Key("Return");
    screen().Key("c");
    // The view looks at the model obliquely: the reference plane is asked first.
    if (auto plane = screen().WaitForDialog("Reference Plane of Contour Lines", 10s)) {
        Into(*plane);
        Shot("reference_plane");
        screen().Key("Up");
        screen().Key("Return");
    }
    auto settings = screen().WaitForDialog("Creation of Contour Lines", 10s);
    ASSERT_TRUE(settings) << "the contour settings did not appear";
    Into(*settings);
    Shot("contour_settings");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Creation of Contour Lines", 10s));
    Image contours;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            contours = shot;
            return shot.CountDifferent(opened) > 300;
        },
        30s))
        << "the contour lines were not drawn";
    Shot("contours");

    // Saved (Ctrl+S): the shape file holds the contours. The TIN rises from the courtyard
    // (0 m) to the plinth's top (3 m), for which the settings propose a minor interval of
    // 0.1 m and a major one of 0.5 m: every level from 0.1 to 2.9 m has its lines round the
    // plinth, each level nearer it than the one below, the majors on their own layer.
    screen().Focus(*main);
    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    screen().Key("s", {"Control_L"});
    const std::string shape = model + "Monument.shape";
    std::vector<DxfPolyline> contourLines;
    const auto readContours = [&] {
        contourLines.clear();
        for (DxfPolyline& line : ReadDxfPolylines(journeys::ReadFile(shape)))
            if (line.layer == "MinorContour" || line.layer == "MajorContour")
                contourLines.push_back(std::move(line));
        return !contourLines.empty();
    };
    ASSERT_TRUE(journeys::WaitUntil(readContours, 20s)) << "the saved model holds no contours";
    std::map<int, std::pair<double, int>> levels;  // tenths of a metre -> offsets' sum, count
    for (const DxfPolyline& line : contourLines) {
        ASSERT_GE(line.vertices.size(), 3u) << line.layer;
        const double z = line.vertices.front()[2];
        const int tenth = int(std::lround(z * 10.0));
        // The generator also traces the TIN's own lowest and highest levels, over the flat
        // courtyard and the plinth's flat top; only the slopes' levels are judged.
        if (tenth <= 0 || tenth >= 30)
            continue;
        EXPECT_NEAR(z, tenth / 10.0, 1e-6) << "a contour off its level";
        EXPECT_EQ(line.layer, tenth % 5 == 0 ? "MajorContour" : "MinorContour") << z;
        for (const auto& v : line.vertices) {
            EXPECT_NEAR(v[2], z, 1e-6) << "a contour's vertex off its level";
            // Round the plinth (its top 2 m from the axis), within the first row of the
            // courtyard's points (3 m).
            const double offset = std::max(std::fabs(v[0]), std::fabs(v[1]));
            EXPECT_GE(offset, 1.999) << "z " << z;
            EXPECT_LE(offset, 3.001) << "z " << z;
            levels[tenth].first += offset;
            levels[tenth].second += 1;
        }
    }
    std::vector<int> tenths;
    for (const auto& level : levels)
        tenths.push_back(level.first);
    std::vector<int> expected;
    for (int tenth = 1; tenth <= 29; ++tenth)
        expected.push_back(tenth);
    EXPECT_EQ(tenths, expected) << "the contour levels in tenths of a metre";
    // Higher contours lie nearer the plinth.
    double below = 9.0;
    for (const auto& [tenth, sum] : levels) {
        const double mean = sum.first / sum.second;
        EXPECT_LT(mean, below) << "level " << tenth;
        below = mean;
    }

    // Data > Cross Section > Create: the dialog; a line across the plinth along y = 0.
    ASSERT_TRUE(OpenDataMenu(*main));
    screen().Key("s");
    // Create is the submenu's first item, highlighted as the submenu opens: Return takes it,
    // or first opens the submenu where the key came before it on a busy machine.
    std::optional<journeys::WindowInfo> section;
    for (int attempt = 0; attempt < 4 && !section; ++attempt) {
        screen().Key("Return");
        section = screen().WaitForDialog("Cross Section", 5s);
    }
    ASSERT_TRUE(section) << "the cross-section dialog did not appear";
    Into(*section);
    for (const char* value : {"-7", "0.1", "0", "7", "0.1"}) {
        screen().Key("a", {"Control_L"});
        screen().Type(value);
        screen().Key("Tab");
    }
    Shot("section_dialog");
    screen().Key("Return");  // Measure
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.CountDifferent(contours) > 2000; }, 30s))
        << "the section view did not appear";
    const Image measured = Shot("section_view");

    // Window > Tile Horizontally: the section view beside the model view.
    screen().Focus(*main);
    const auto titles = journeys::MenuTitles(screen(), *main);
    ASSERT_GE(titles.size(), 10u);
    const size_t windows = screen().Windows().size();
    screen().Click(titles[9].first, titles[9].second);
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s));
    screen().Key("h");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.CountDifferent(measured) > 20000; }, 20s))
        << "the windows were not arranged";
    const Image tiled = Shot("tiled");
    EXPECT_TRUE(program().Running()) << "the program ended";
    // The profile is drawn in the cross-section colour (red) in the section window, the
    // upper of the two tiled one above the other.
    const Image profile = tiled.Crop(main->x + 210, main->y + 160, main->width - 230, 300);
    EXPECT_GT(profile.ShareOf(journeys::Rgb{255, 0, 0}, 40), 0.001) << "no profile drawn";
}

}  // namespace
