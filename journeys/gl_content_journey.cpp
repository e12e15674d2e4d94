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
    auto main = OpenDemonstrationModel(kProgram);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Settle());
    // The TIN in its texture, lit, and the grid box round the model with its labels.
    const Image textured = Shot("tin textured with the grid");
    EXPECT_GT(View(textured).ShareOf(journeys::kDemonstrationTinGreen, 12), 0.005);
    EXPECT_GT(View(textured).ShareOf(kGridColour, 6), 0.001) << "no grid lines";

    // The orientation: the orientation screen (F7) and Calculate Orientation (F9), then the
    // Model mode again from its button, and the Objects tab of the left pane.
    screen().Key("F7");
    screen().Key("F9");
    ASSERT_TRUE(Settle());
    Shot("orientation calculated");
    screen().Click(main->x + 52, main->y + 38);
    ASSERT_TRUE(Settle());
    screen().Click(main->x + 36, main->y + 832);
    ASSERT_TRUE(Settle());
    const Image before = Shot("model mode");

    // The Object Tree below the Project pane: the model, System (opened by a double-click),
    // its Axes, Grid and Camera Network; a click on Camera Network's box shows the frames.
    std::vector<Band> rows;
    ASSERT_TRUE(journeys::WaitUntil([&] { return (rows = TreeRows(490)).size() >= 3; }, 10s))
        << "no Object Tree";
    screen().DoubleClick(rows[1].MiddleX(), rows[1].MiddleY());
    ASSERT_TRUE(journeys::WaitUntil([&] { return (rows = TreeRows(490)).size() >= 6; }, 10s))
        << "System did not open";
    Shot("system open");
    screen().Click(rows[4].left + 5, rows[4].MiddleY());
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
    EXPECT_GT(View(frames).ShareOf(journeys::kDemonstrationTinGreen, 12), 0.002);
}

}  // namespace
