// The map view's tools as a user reaches them on the demonstration model: a control point
// selected by a click and deleted by the Delete key, the snap window set to points, and
// the point tool's click beside another control point snapped onto it.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;
// The control points' layer colour and the map's shaded courtyard TIN.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kCourtyard{0, 200, 0};

class MapToolsJourney : public Journey {
protected:
    // The project's model opened from the Project pane, then View > Open Map Window.
    bool OpenMap() {
        if (!journeys::WaitUntil(
                [&] {
                    return screen().Capture(40, 155, 100, 18).ShareOf(Rgb{255, 255, 255}, 8) < 0.98;
                },
                20s))
            return false;
        screen().DoubleClick(78, 164);
        if (!journeys::WaitUntil(
                [&] {
                    return screen().Capture(60, 175, 80, 14).ShareOf(Rgb{255, 255, 255}, 8) < 0.98;
                },
                10s))
            return false;
        screen().DoubleClick(98, 182);
        if (!screen().WaitForScreen(
                [](const Image& s) {
                    return s.ShareOf(Rgb{0, 255, 0}, 30) > 0.05;
                },
                30s))
            return false;
        // View > Open Map Window: the menu opens on Zoom, and Zoom Area, Pan and Open Map
        // Window follow it, all enabled by the model's command map.
        screen().MoveTo(700, 500);
        if (!screen().OpenMenuByKey("v", 10s))
            return false;
        for (int i = 0; i < 3; ++i)
            screen().Key("Down");
        screen().Key("Return");
        return screen().WaitForScreen([](const Image& s) { return s.ShareOf(kCourtyard, 6) > 0.1; },
                                      20s);
    }
    // The centre of a control point's red cross: the middle of the red pixels within 12
    // pixels of the first red pixel met scanning from the bottom-left of the map area.
    static std::optional<std::pair<int, int>> FindCross(const Image& s, int skipX = -100,
                                                        int skipY = -100) {
        for (int y = s.height() - 150; y > 150; --y)
            for (int x = 220; x < s.width() - 20; ++x) {
                if (!IsRed(s.at(x, y)) || (std::abs(x - skipX) < 30 && std::abs(y - skipY) < 30))
                    continue;
                long sx = 0, sy = 0, n = 0;
                for (int v = y - 12; v <= y + 12; ++v)
                    for (int u = x - 12; u <= x + 12; ++u)
                        if (u >= 0 && v >= 0 && u < s.width() && v < s.height() &&
                            IsRed(s.at(u, v))) {
                            sx += u;
                            sy += v;
                            ++n;
                        }
                if (n >= 8)
                    return std::pair<int, int>{int(sx / n), int(sy / n)};
            }
        return std::nullopt;
    }
    static bool IsRed(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
    static long RedAround(const Image& s, int x, int y, int half) {
        const Image part = s.Crop(x - half, y - half, 2 * half + 1, 2 * half + 1);
        return long(part.ShareOf(kRed, 60) * part.width() * part.height() + 0.5);
    }
};

TEST_F(MapToolsJourney, SelectsDeletesAndSnapsOnTheMap) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = journeys::MakeMonumentProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    ASSERT_TRUE(screen().WaitForWindow(kSceneWeaverTitle, 30s)) << "the main window did not appear";
    ASSERT_TRUE(OpenMap()) << "the map did not open";
    const Image map = Shot("map");
    const auto cross = FindCross(map);
    ASSERT_TRUE(cross) << "no control point in the map";
    const int cx = cross->first, cy = cross->second;
    const long redBefore = RedAround(map, cx, cy, 12);

    // Edit > Select (Ctrl+E), a click on the control point: its selection square.
    screen().Key("e", {"Control_L"});
    screen().Click(cx + 2, cy + 2);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return RedAround(s, cx, cy, 12) > redBefore + 20; }, 10s))
        << "the point was not selected";
    const Image selected = Shot("selected");

    // Delete: the point and its square go.
    screen().Key("Delete");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return RedAround(s, cx, cy, 12) < redBefore / 2; }, 10s))
        << "the point was not deleted";
    const Image deleted = Shot("deleted");

    // Snap (S), "Point" in the snap window, closed again.
    screen().Key("Escape");
    screen().MoveTo(700, 500);
    screen().Key("s");
    auto snap = screen().WaitForDialog("Snap Setting", 10s);
    ASSERT_TRUE(snap) << "no snap window";
    // The template is 190 x 150 dialog units; "Point" at (12, 20).
    screen().Click(snap->x + 18 * snap->width / 190, snap->y + 25 * snap->height / 150);
    screen().Click(snap->x + 155 * snap->width / 190, snap->y + 15 * snap->height / 150);
    ASSERT_TRUE(screen().WaitForNoWindow("Snap Setting", 10s));

    // The point tool (P): a click six pixels beside another control point is snapped onto
    // it, so no cross of its own appears where the mouse was.
    const Image before = screen().Capture();
    const auto other = FindCross(before, cx, cy);
    ASSERT_TRUE(other) << "no second control point";
    const auto [ox, oy] = *other;
    // The point tool by its tool-bar button (the red cross of the second tool bar).
    screen().Click(229, 115);
    auto plot = screen().WaitForWindow("Point Measurement", 10s);
    ASSERT_TRUE(plot) << "no point measurement window";
    const Image plotBefore = screen().Capture(plot->x, plot->y, plot->width, plot->height);
    const long rowBefore = long(before.Crop(ox + 2, oy + 6, 9, 1).ShareOf(kRed, 60) * 9 + 0.5);
    screen().Click(ox + 6, oy + 6);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(plot->x, plot->y, plot->width, plot->height).CountDifferent(plotBefore) >
                   30;
        },
        10s))
        << "the point measurement window did not take the point";
    const Image snapped = Shot("snapped");
    const long rowAfter = long(snapped.Crop(ox + 2, oy + 6, 9, 1).ShareOf(kRed, 60) * 9 + 0.5);
    EXPECT_EQ(rowAfter, rowBefore) << "a cross was drawn where the mouse was, not on the point";

    if (const char* keep = std::getenv("SW_JOURNEY_SHOTS")) {
        map.SavePng(std::string(keep) + "/tools_map.png");
        selected.SavePng(std::string(keep) + "/tools_selected.png");
        deleted.SavePng(std::string(keep) + "/tools_deleted.png");
        snapped.SavePng(std::string(keep) + "/tools_snapped.png");
    }
}

}  // namespace
