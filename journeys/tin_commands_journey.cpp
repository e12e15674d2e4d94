// The TIN commands as a user reaches them: a TIN made from the demonstration model's
// points and its thinned scan into a new layer, its long border triangles deleted, the deletion
// undone, each step saved and checked in the model folder.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

using journeys::kSceneWeaverProgram;
class TinCommandsJourney : public Journey {
protected:
    // A project whose only model is a copy of the demonstration model.
    // A small window of the program above the main one: a message box.
    std::optional<journeys::WindowInfo> WaitForMessage(const journeys::WindowInfo& main) {
        std::optional<journeys::WindowInfo> found;
        journeys::WaitUntil(
            [&] {
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.id != main.id && w.title.find("Scene Weaver") != std::string::npos &&
                        w.width < main.width / 2) {
                        found = w;
                        return true;
                    }
                return false;
            },
            10s);
        return found;
    }
    // Keys typed before a window holds the keyboard go to the window below it.
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    // Opens the TIN menu by its key and chooses the item by its key.
    bool ChooseTinItem(const journeys::WindowInfo& main, const std::string& key) {
        const size_t windows = screen().Windows().size();
        screen().MoveTo(main.x + main.width - 120, main.y + 300);
        screen().Key("t", {"Alt_L"});
        if (!journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s))
            return false;
        screen().Key(key);
        return true;
    }
    // Saves with the tool bar's Save button and waits until the TIN list changes.
    bool Save(const journeys::WindowInfo& main, const std::string& before) {
        screen().Click(main.x + 94, main.y + 76);
        return journeys::WaitUntil(
            [&] { return journeys::ReadFile(model_ + "Monument.tinlist") != before; }, 20s);
    }
    std::string model_;
};

// The vertex heights of a one-TIN file: the 32-byte tag and the count, the layer and name
// fields of 256 bytes, the vertex count, then x, y, z doubles per vertex. Empty when the
// file does not hold them.
std::vector<double> TinHeights(const std::string& bytes) {
    constexpr size_t kVertices = 36 + 512;
    if (bytes.size() < kVertices + 4)
        return {};
    std::int32_t n = 0;
    std::memcpy(&n, bytes.data() + kVertices, 4);
    if (n <= 0 || bytes.size() < kVertices + 4 + size_t(n) * 24)
        return {};
    std::vector<double> z(static_cast<size_t>(n));
    for (size_t i = 0; i < z.size(); ++i)
        std::memcpy(&z[i], bytes.data() + kVertices + 4 + i * 24 + 16, 8);
    return z;
}

TEST_F(TinCommandsJourney, CreatesATinEditsItAndUndoesTheEdit) {
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model_);
    ASSERT_TRUE(main);
    const Image opened = Shot("model opened");
    screen().Click(main->x + main->width - 120, main->y + 300);

    // TIN > Create: the question, then "TIN Creation" with a new layer from "New Layer(&N)",
    // whose proposed name is taken as it stands.
    ASSERT_TRUE(ChooseTinItem(*main, "c")) << "the TIN menu did not open";
    auto question = WaitForMessage(*main);
    ASSERT_TRUE(question) << "no question before the TIN is made";
    Shot("create question");
    Into(*question);
    screen().Key("Return");
    auto creation = screen().WaitForDialog("TIN Creation", 10s);
    ASSERT_TRUE(creation) << "TIN Creation did not appear";
    Into(*creation);
    Shot("tin creation");
    // "New Layer(&N)" at the right of the layer combo, pressed until its dialog opens.
    std::optional<journeys::WindowInfo> layerInfo;
    journeys::WaitUntil(
        [&] {
            screen().Click(creation->x + creation->width * 214 / 250,
                           creation->y + creation->height * 16 / 176);
            layerInfo = screen().WaitForDialog("Layer Information", 3s);
            return layerInfo.has_value();
        },
        15s);
    ASSERT_TRUE(layerInfo) << "New Layer did not open the layer dialog";
    Into(*layerInfo);
    Shot("new layer");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Layer Information", 10s));
    Into(*creation);
    Shot("tin creation with the new layer");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("TIN Creation", 10s));
    Image created;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            created = shot;
            return shot.CountDifferent(opened) > 500;
        },
        20s))
        << "the new TIN was not drawn";
    Shot("tin created");
    const std::string list = journeys::ReadFile(model_ + "Monument.tinlist");
    ASSERT_TRUE(Save(*main, list)) << "the save did not write the TIN list";
    EXPECT_NE(journeys::ReadFile(model_ + "Monument.tinlist").find("SURFACE-1.0001.t1$"),
              std::string::npos);
    // The TIN files follow the list; the file is complete once the program is idle again.
    std::string madeTin;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string now = journeys::ReadFile(model_ + "SURFACE-1.0001.t1$");
            const bool same = !now.empty() && now == madeTin;
            madeTin = now;
            return same;
        },
        20s));

    // The shown scan went into the TIN at the decimation the dialog proposed for its 3.2
    // million points, every 32nd line and column: of the 50 x 50 samples over the ground, the
    // 2331 off the plinth's top lie on the paving, 16 to 24 mm high, a height no model point
    // has. Step 16 would give four times as many.
    const std::vector<double> heights = TinHeights(madeTin);
    ASSERT_FALSE(heights.empty()) << "the TIN file holds no vertices";
    EXPECT_EQ(std::count_if(heights.begin(), heights.end(),
                            [](double z) { return z > 0.015 && z < 0.025; }),
              2331)
        << "the scan's paving points in the TIN";
    EXPECT_LT(heights.size(), 4000u) << "the scan was not thinned";

    // TIN > Delete Triangle by Length: a short length takes the outer ring; Yes to the
    // question, then Close.
    ASSERT_TRUE(ChooseTinItem(*main, "l"));
    auto byLength = screen().WaitForDialog("Delete Triangles by Length", 10s);
    ASSERT_TRUE(byLength) << "Delete Triangles by Length did not appear";
    Into(*byLength);
    screen().Key("a", {"Control_L"});
    screen().Type("0.01");
    Shot("length");
    screen().Key("Return");
    auto deleteQuestion = WaitForMessage(*main);
    ASSERT_TRUE(deleteQuestion) << "no question before deleting";
    Shot("delete question");
    Into(*deleteQuestion);
    screen().Key("Return");
    byLength = screen().WaitForDialog("Delete Triangles by Length", 10s);
    ASSERT_TRUE(byLength);
    Into(*byLength);
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Delete Triangles by Length", 10s));
    Image edited;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            edited = shot;
            return shot.CountDifferent(created) > 200;
        },
        20s))
        << "the deleted triangles are still drawn";
    Shot("triangles deleted");
    // Saved, the TIN file holds fewer triangles than the one made.
    screen().Click(main->x + 94, main->y + 76);
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string now = journeys::ReadFile(model_ + "SURFACE-1.0001.t1$");
            return !now.empty() && now.size() < madeTin.size();
        },
        20s))
        << "the edited TIN was not saved";

    // Undo brings the triangles back: the view as after the creation, the file as saved.
    screen().Focus(*main);
    screen().MoveTo(main->x + main->width - 120, main->y + 300);
    screen().Key("z", {"Control_L"});
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.CountDifferent(edited) > 2000; }, 20s))
        << "Undo did not bring the triangles back";
    Shot("undone");
    screen().Click(main->x + 94, main->y + 76);
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(model_ + "SURFACE-1.0001.t1$") == madeTin; }, 20s))
        << "the undone TIN was not saved as it was made";
}

}  // namespace
