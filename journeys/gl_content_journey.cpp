// The 3D view's content as a surveyor meets it on the demonstration model: the TIN drawn lit
// with its texture, the grid box round the data, the orientation calculated (F7, F9) and the
// camera network switched on in the Object Tree, so the three photographs stand as frames
// at their cameras; each picture is kept for a person to look at (SW_JOURNEY_SHOTS).
#include <chrono>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Band;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

constexpr const char* kProgram = SW_SCENEWEAVER;

// The model view's part of the maximised window on the 1280 x 1024 screen, right of the
// panes, below the tool bars.
constexpr int kViewX = 420, kViewY = 170, kViewW = 700, kViewH = 640;

class GLContentJourney : public Journey {
protected:
    Image View(const Image& s) const { return s.Crop(kViewX, kViewY, kViewW, kViewH); }

    // The lines of dark text in the white tree of the left pane that starts below `fromY`.
    std::vector<Band> TreeRows(int fromY) {
        const Image shot = screen().Capture();
        const Rgb white{255, 255, 255};
        const int x = 20;
        int top = -1, bottom = -1;
        for (int y = fromY; y < shot.height() - 30; ++y) {
            const bool isWhite = shot.at(x, y) == white;
            if (isWhite && top < 0)
                top = y;
            if (!isWhite && top >= 0) {
                if (y - top > 60) {
                    bottom = y;
                    break;
                }
                top = -1;
            }
        }
        if (top < 0 || bottom < 0)
            return {};
        int right = x;
        while (right + 1 < shot.width() && shot.at(right + 1, bottom - 3) == white)
            ++right;
        std::vector<Band> rows = journeys::FindBands(shot.Crop(1, top, right - 1, bottom - top),
                                                     [](Rgb p) { return p.r + p.g + p.b < 300; });
        for (Band& b : rows) {
            b.top += top;
            b.bottom += top;
            b.left += 1;
            b.right += 1;
        }
        return rows;
    }
    // Waits for the view to settle: two shots alike.
    bool Settle() {
        Image last;
        return screen().WaitForScreen(
            [&](const Image& s) {
                const Image now = View(s);
                const bool same = !last.empty() && now.CountDifferent(last, 8) < 50;
                last = now;
                return same;
            },
            30s);
    }
};

// The grid lines' colour, "GridLines(ModelScreen)" 0x808040.
constexpr Rgb kGridColour{0x40, 0x80, 0x80};

TEST_F(GLContentJourney, TheTexturedTinTheGridAndTheCameraFramesAfterTheOrientation) {
    std::string model;
    auto main = OpenDemonstrationModel(kProgram, &model);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Settle());
    // The TIN in its texture, lit, and the grid box round the model with its labels. The
    // scan, drawn in passes after the TIN, covers the courtyard's part once it is all drawn
    // (when the view settles), leaving the plinth's green slopes, about a thousandth of the
    // view seen from above.
    const Image textured = Shot("tin textured with the grid");
    EXPECT_GT(View(textured).ShareOf(journeys::kDemonstrationTinGreen, 12), 0.0005);
    EXPECT_GT(View(textured).ShareOf(kGridColour, 6), 0.001) << "no grid lines";

    // The orientation: the orientation screen (F7) and Calculate Orientation (F9), then the
    // Model mode again from its button, and the Objects tab of the left pane.
    screen().Key("F7");
    screen().Key("F9");
    // The results sheet comes up over the view once the orientation is calculated; it is
    // closed before anything in the view is judged, and the cameras it found are the
    // sample's.
    auto sheet = screen().WaitForDialog("Orientation Results", 120s);
    ASSERT_TRUE(sheet) << "the orientation results did not appear";
    Shot("orientation calculated");
    const std::string result = model + "BundleResult.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::CameraLocation(journeys::ReadFile(result), "img_3").has_value(); },
        10s))
        << "no camera locations in " << result;
    const std::string text = journeys::ReadFile(result);
    for (int n = 1; n <= 3; ++n) {
        const auto found = journeys::CameraLocation(text, "img_" + std::to_string(n));
        ASSERT_TRUE(found) << "img_" << n;
        const auto truth = journeys::DemonstrationCamera(n);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR((*found)[k], truth[k], 0.005) << "img_" << n << " coordinate " << k;
    }
    screen().Focus(*sheet);
    screen().Key("Escape");
    if (!screen().WaitForNoWindow("Orientation Results", 5s))
        screen().Click(sheet->x + sheet->width - 86, sheet->y + sheet->height - 34);
    ASSERT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s))
        << "the results sheet stayed over the view";
    screen().Focus(*main);
    ASSERT_TRUE(Settle());
    screen().Click(main->x + 52, main->y + 38);
    ASSERT_TRUE(Settle());
    screen().Click(main->x + 36, main->y + 832);
    ASSERT_TRUE(Settle());
    const Image before = Shot("model mode");

    // The Object Tree below the Project pane: the model, System (opened by a double-click),
    // its Axes, Grid and Camera Network; a click on Camera Network's box shows the frames.
    // A loaded program fills the tree in steps after the mode switch: count its rows once
    // three looks in a row agree, or System's rows would be judged against a part of it.
    std::vector<Band> rows;
    size_t looks = 0, lastCount = 0;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            rows = TreeRows(490);
            looks = rows.size() == lastCount ? looks + 1 : 0;
            lastCount = rows.size();
            return rows.size() >= 3 && looks >= 2;
        },
        10s))
        << "no Object Tree";
    // The tree lists the model's objects below System already: System is open once its
    // four rows (Axes, Grid, Camera Network, Panoramic Image) have come in, System itself
    // perhaps no longer among the dark rows once highlighted.
    const size_t closed = rows.size();
    screen().DoubleClick(rows[1].MiddleX(), rows[1].MiddleY());
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (rows = TreeRows(490)).size() >= std::min<size_t>(closed + 3, 20); }, 10s))
        << "System did not open";
    Shot("system open");
    // System's rows: Axes, Grid, Camera Network (System itself is highlighted, its text no
    // dark). Axes is the first row with a check mark, its box the row's first dark; Camera
    // Network is two rows below it, its box empty until the click.
    const Image tree = screen().Capture();
    size_t axes = 0;
    for (size_t i = 1; i < rows.size() && axes == 0; ++i)
        if (journeys::CheckMarkDarkness(tree, rows[i], rows[i].left + 5) > 5)
            axes = i;
    ASSERT_GT(axes, 0u) << "no row of System shows a check mark";
    ASSERT_LT(axes + 2, rows.size());
    const Band& network = rows[axes + 2];
    const int boxX = rows[axes].left + 5;
    const int checked = journeys::CheckMarkDarkness(tree, rows[axes], boxX);
    if (journeys::CheckMarkDarkness(tree, network, boxX) < checked / 2) {
        screen().Click(boxX, network.MiddleY());
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const Image& shot) {
                return journeys::CheckMarkDarkness(shot, network, boxX) > checked / 2;
            },
            10s))
            << "the Camera Network box took no check mark";
    }
    // The frames stand at the cameras, beyond the TIN: Full Display (W) over the view fits
    // them in.
    screen().MoveTo(kViewX + kViewW / 2, kViewY + kViewH / 2);
    screen().Click(kViewX + kViewW - 20, kViewY + 20);
    screen().Key("w");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return View(s).CountDifferent(View(before), 30) > 800; }, 20s))
        << "no camera frames appeared";
    ASSERT_TRUE(Settle());
    const Image frames = Shot("camera frames");
    // Fitted round the frames the model is smaller, and the scan, in front of the TIN where
    // both lie at one height, leaves only the slopes' brightest faces in the full green.
    EXPECT_GT(View(frames).ShareOf(journeys::kDemonstrationTinGreen, 12), 0.0002);
}

// Displayed Items (Shift+V) on the demonstration model with its scan hidden: each kind of
// data goes from the view when its box is cleared and comes back when it is checked, and
// the dialog, opened again, shows the box as the view's setting stands.
TEST_F(GLContentJourney, DisplayedItemsHideAndShowEachKindOfData) {
    auto main = OpenDemonstrationModel(kProgram);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Settle());
    // The Objects pane's row of the scan, "Courtyard" (below Monument, System, Objects and
    // Point Clouds), cleared.
    ASSERT_TRUE(journeys::ClearObjectsPaneBox(screen(), 4)) << "the scan could not be hidden";
    ASSERT_TRUE(Settle());
    Shot("scan hidden");

    // The kinds by their boxes (dialog units of the 300 x 196 template) and their colours
    // in the view: the points' red crosses, their green names, the blue outlines, the TIN
    // in its texture's green and the grid's lines.
    struct Kind {
        const char* name;
        int boxX, boxY;
        Rgb colour;
    } const kinds[] = {
        {"Point Name", 29, 24, Rgb{0, 255, 0}}, {"Point", 17, 10, Rgb{255, 0, 0}},
        {"Polyline", 17, 38, Rgb{0, 0, 255}},   {"TIN", 17, 52, journeys::kDemonstrationTinGreen},
        {"Grid", 17, 122, kGridColour},
    };
    const auto share = [&](const Image& s, Rgb c) { return View(s).ShareOf(c, 4); };
    const auto openItems = [&] {
        std::optional<journeys::WindowInfo> items;
        journeys::WaitUntil(
            [&] {
                screen().MoveTo(kViewX + kViewW / 2, kViewY + kViewH / 2);
                screen().Key("V", {"Shift_L"});
                items = screen().WaitForDialog("Displayed Items", 5s);
                return items.has_value();
            },
            30s);
        if (items)
            screen().WaitForStill(items->x, items->y, items->width, items->height, 10s);
        return items;
    };
    // The dark pixels of a box: its frame alone when clear, the frame and the mark checked.
    const auto boxDarkness = [&](const journeys::WindowInfo& d, const Kind& k) {
        const int x = d.x + k.boxX * d.width / 300, y = d.y + (k.boxY + 5) * d.height / 196;
        journeys::Band row;
        row.top = y - 7;
        row.bottom = y + 7;
        return journeys::CheckMarkDarkness(screen().Capture(), row, x);
    };
    const auto clickBox = [&](const journeys::WindowInfo& d, const Kind& k) {
        screen().Click(d.x + k.boxX * d.width / 300, d.y + (k.boxY + 5) * d.height / 196);
    };
    for (const Kind& k : kinds) {
        const double shown = share(screen().Capture(), k.colour);
        ASSERT_GT(shown, 0.0002) << k.name << " is not drawn to begin with";
        auto items = openItems();
        ASSERT_TRUE(items) << "Shift+V did not open Displayed Items";
        const int checked = boxDarkness(*items, k);
        clickBox(*items, k);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Displayed Items", 10s));
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const Image& s) { return share(s, k.colour) < shown / 20; }, 20s))
            << k.name << " stayed in the view";
        Shot(std::string(k.name) + " hidden");
        // Read back: the box is clear now; checked again, the kind comes back.
        items = openItems();
        ASSERT_TRUE(items) << "Displayed Items did not open again";
        const int cleared = boxDarkness(*items, k);
        EXPECT_GT(checked, cleared + 5) << k.name << "'s box does not show it hidden";
        clickBox(*items, k);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Displayed Items", 10s));
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const Image& s) { return share(s, k.colour) > shown / 2; }, 20s))
            << k.name << " did not come back";
    }
}

}  // namespace
