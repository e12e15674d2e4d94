// An ortho image of the demonstration model and its TIN textured from the photographs, as a
// surveyor reaches them: the orientation calculated (F7, F9), the three photographs chosen
// by a band in the Image List pane, Data > Ortho-image > Create with its dialog accepted,
// Clear Inside of a square drawn in the 2D map and Clear Outside of a larger one, Remake
// Inside, the TIN selected and TIN > Texture > Texture Mapping with its dialog and the
// textured TIN in the model view, then the ortho image seen in the map window
// with the TIN faces turned off; the files the commands wrote are checked in the model's
// working and saved folders, and every picture is kept for a person to look at
// (SW_JOURNEY_SHOTS).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;
using journeys::WindowInfo;

constexpr const char* kProgram = SW_SCENEWEAVER;

// The model view's part of the maximised window on the 1280 x 1024 screen, right of the
// panes, below the tool bars.
constexpr int kViewX = 420, kViewY = 170, kViewW = 700, kViewH = 640;

// The menus opened right after a long command (Remake Inside, Texture Mapping): the program
// may still be finishing it on a loaded machine, and takes the keys only then.
constexpr std::chrono::milliseconds kBusyMenu = 40s;

// A version of the ortho image as written: the program writes it in place, in its own work
// folder, so it is taken once two reads a second apart agree.
std::optional<Image> WrittenBmp(const std::string& path) {
    std::string last;
    std::optional<Image> image;
    journeys::WaitUntil(
        [&] {
            std::string now = journeys::ReadFile(path);
            const bool same = !now.empty() && now == last;
            last = std::move(now);
            if (same)
                image = journeys::ReadBmp(path);
            if (!image)
                std::this_thread::sleep_for(1s);
            return image.has_value();
        },
        60s);
    return image;
}

class OrthoJourney : public Journey {
protected:
    Image View(const Image& s) const { return s.Crop(kViewX, kViewY, kViewW, kViewH); }
    bool Settle() {
        Image last;
        return screen().WaitForScreen(
            [&](const Image& s) {
                const Image now = View(s);
                const bool same = !last.empty() && now.CountDifferent(last, 8) < 50;
                last = now;
                return same;
            },
            60s);
    }
    // Opens the Data menu with a click on its title (its key letter is also the Mode
    // menu's) and waits for it.
    bool OpenDataMenu(const WindowInfo& main) {
        // Data and Mode share their letter: the menu opens by a click on its title. A busy
        // program may still be drawing its menu bar, or may let the click pass.
        for (int attempt = 0; attempt < 3; ++attempt) {
            screen().Focus(main);
            std::vector<std::pair<int, int>> titles;
            journeys::WaitUntil(
                [&] {
                    titles = journeys::MenuTitles(screen(), main);
                    return titles.size() >= 4;
                },
                20s);
            if (titles.size() < 4)
                continue;
            const size_t windows = screen().Windows().size();
            screen().Click(titles[3].first, titles[3].second);
            if (journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s))
                return true;
        }
        return false;
    }
    // A square of that half side drawn with Edit > Select Polygonal Area; the right button
    // ends it.
    void DrawSquare(const WindowInfo& main, int cx, int cy, int half) {
        screen().Focus(main);
        // Edit > Select Polygonal Area; a busy program may let the letter pass while the menu
        // opens, and the menu then stays open.
        const size_t windows = screen().Windows().size();
        ASSERT_TRUE(screen().ChooseFromMenu(
            "e", "p", [&] { return screen().Windows().size() <= windows; }, 30s))
            << "Select Polygonal Area was not chosen";
        ASSERT_TRUE(Settle());
        for (const auto& [x, y] : {std::pair{cx - half, cy + half},
                                   {cx + half, cy + half},
                                   {cx + half, cy - half},
                                   {cx - half, cy - half}})
            screen().Click(x, y);
        screen().Click(cx, cy, 3);
        ASSERT_TRUE(Settle());
    }
    // Data > Ortho-image and the item of that key, then the question that comes after it.
    std::optional<WindowInfo> AskFromOrthoMenu(const WindowInfo& main, const std::string& key) {
        const std::vector<WindowInfo> beforeMenus = screen().Windows();
        if (!OpenDataMenu(main))
            return std::nullopt;
        auto isIn = [](const std::vector<WindowInfo>& list, const WindowInfo& w) {
            return std::any_of(list.begin(), list.end(),
                               [&](const WindowInfo& o) { return o.id == w.id; });
        };
        // The submenu takes its key only once it is open; on a busy machine its windows map
        // in passes, so the key waits for the list to settle, and goes again while the
        // menus stay open and no question has come.
        const size_t menus = screen().Windows().size();
        screen().Key("o");
        if (!journeys::WaitUntil([&] { return screen().Windows().size() > menus; }, 10s))
            return std::nullopt;
        std::vector<WindowInfo> open = screen().Windows();
        journeys::WaitUntil(
            [&] {
                std::this_thread::sleep_for(300ms);
                std::vector<WindowInfo> now = screen().Windows();
                const bool settled = now.size() == open.size();
                open = std::move(now);
                return settled;
            },
            5s);
        std::vector<WindowInfo> popups;
        for (const WindowInfo& w : open)
            if (!isIn(beforeMenus, w))
                popups.push_back(w);
        auto menusOpen = [&] {
            const std::vector<WindowInfo> now = screen().Windows();
            return std::any_of(popups.begin(), popups.end(),
                               [&](const WindowInfo& p) { return isIn(now, p); });
        };
        std::optional<WindowInfo> question;
        for (int attempt = 0; attempt < 3 && !question; ++attempt) {
            // Once the menus have closed the key was taken: it never goes to the main window.
            if (attempt == 0 || menusOpen())
                screen().Key(key);
            journeys::WaitUntil(
                [&] {
                    const std::vector<WindowInfo> now = screen().Windows();
                    // A chosen command closes the menus before it asks.
                    for (const WindowInfo& p : popups)
                        if (isIn(now, p))
                            return false;
                    for (const WindowInfo& w : now)
                        if (w.title == "Scene Weaver" && !isIn(open, w))
                            question = w;
                    return question.has_value();
                },
                7s);
        }
        if (question && !screen().WaitForFocus(*question, 10s))
            return std::nullopt;
        return question;
    }
    // Whether a file of the folder whose name ends so was written after `since`.
    static bool HasNewFileEndingIn(const std::string& folder, const std::string& ending,
                                   std::filesystem::file_time_type since) {
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(folder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
                std::filesystem::last_write_time(it->path(), error) > since)
                return true;
        }
        return false;
    }
    // The first file of that name under the folder, searched through its subfolders.
    static std::string FindFile(const std::string& folder, const std::string& name) {
        for (const std::string& path : journeys::FilesUnder(folder))
            if (std::filesystem::path(path).filename() == name)
                return path;
        return {};
    }
    void ToggleTinRendering(const WindowInfo& main) {
        screen().Focus(main);
        ASSERT_TRUE(screen().OpenMenuByKey("t", kBusyMenu)) << "the TIN menu did not open";
        screen().Key("r");
        screen().Key("r");
        screen().Key("Return");
    }
    static std::set<std::string> FilesEndingIn(const std::string& folder,
                                               const std::string& ending) {
        std::set<std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(folder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().string();
            if (name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                files.insert(name);
        }
        return files;
    }
    static size_t CountFilesEndingIn(const std::string& folder, const std::string& ending) {
        size_t count = 0;
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(folder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            count += name.size() >= ending.size() &&
                     name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
        }
        return count;
    }
    std::string model_;
};

TEST_F(OrthoJourney, AnOrthoImageOfTheDemonstrationModelAndItsTextureFromThePhotographs) {
    // On the reader's bus, which reads the questions and the menu's check marks.
    auto main = OpenDemonstrationModel(kProgram, &model_, AccessibilityEnvironment());
    ASSERT_TRUE(main);
    ASSERT_TRUE(Settle());
    const Image opened = Shot("model opened");

    // The orientation: the orientation screen (F7) and Calculate Orientation (F9), then the
    // Model mode again from its button.
    screen().Key("F7");
    screen().Key("F9");
    ASSERT_TRUE(Settle());
    Shot("orientation calculated");
    screen().Click(main->x + 52, main->y + 38);
    ASSERT_TRUE(Settle());

    // The three photographs: a band drawn over the Image List pane along the bottom, from
    // its empty right end, selects every thumbnail it crosses.
    const int w = ScreenWidth(), h = ScreenHeight();
    const int listTop = h - 170, listHeight = 120;
    screen().Drag(w - 20, listTop + 8, 8, listTop + listHeight - 8);
    ASSERT_TRUE(Settle());
    Shot("photographs chosen");

    // Data > Ortho-image > Create: the dialog proposes ortho01 over the TIN's range.
    ASSERT_TRUE(OpenDataMenu(*main)) << "the Data menu did not open";
    screen().Key("o");
    screen().Key("c");
    auto dialog = screen().WaitForDialog("Ortho-image Creation", 30s);
    if (!dialog) {
        Shot("no creation dialog");
        FAIL() << "the Ortho-image Creation dialog did not appear";
    }
    Shot("creation dialog");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Ortho-image Creation", 20s));
    // The generation ends with the geo-reference written beside the image in the model's
    // working folder.
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return !FindFile(RuntimeFolder(), "ortho01.or$").empty(); }, 60s))
        << "no ortho01 was generated";
    ASSERT_TRUE(Settle());
    Shot("ortho image made");

    // Clear Inside: in the model view, which shows the model as the 2D map, a square drawn
    // with Edit > Select Polygonal Area around the plinth (the right button ends it, and the
    // map keeps the area), then Data > Ortho-image > Clear Inside and OK to its question
    // "Inside of specified area on the ortho-image will be cleared.": a new version of the
    // image is written.
    const std::string orthoWork = FindFile(RuntimeFolder(), "ortho_tmp");
    const size_t versions = CountFilesEndingIn(orthoWork, ".bm$");
    const std::set<std::string> before = FilesEndingIn(orthoWork, ".bm$");
    const int cx = kViewX + kViewW / 2 - 28, cy = kViewY + kViewH / 2 + 4;
    constexpr int kHalf = 45;
    DrawSquare(*main, cx, cy, kHalf);
    Shot("area drawn");
    auto question = AskFromOrthoMenu(*main, "i");
    ASSERT_TRUE(question) << "Clear Inside asked nothing";
    Shot("clear inside question");
    screen().Key("Return");
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return CountFilesEndingIn(orthoWork, ".bm$") > versions; }, 60s))
        << "Clear Inside wrote no new version";
    ASSERT_TRUE(Settle());
    // The new version written is the image before it with the square white: every pixel
    // that changed is white, and they are many. Where they lie places the view's square in
    // the image: the pixels of a screen point are known from then on.
    std::optional<Image> made, outside;
    int boxX0 = 0, boxY0 = 0, boxX1 = -1, boxY1 = -1;
    {
        ASSERT_EQ(before.size(), 1u) << "Create wrote more than one image";
        made = journeys::ReadBmp(*before.begin());
        ASSERT_TRUE(made) << "the created image is no 24-bit BMP: " << *before.begin();
        std::string newer;
        for (const std::string& file : FilesEndingIn(orthoWork, ".bm$"))
            if (!before.count(file))
                newer = file;
        ASSERT_FALSE(newer.empty());
        const std::optional<Image> clearedImage = WrittenBmp(newer);
        EXPECT_TRUE(clearedImage) << "the cleared version is no 24-bit BMP: " << newer;
        ASSERT_TRUE(clearedImage);
        ASSERT_EQ(clearedImage->width(), made->width());
        ASSERT_EQ(clearedImage->height(), made->height());
        const Rgb white{255, 255, 255};
        long changed = 0, changedToWhite = 0;
        for (int y = 0; y < made->height(); ++y)
            for (int x = 0; x < made->width(); ++x)
                if (!(clearedImage->at(x, y) == made->at(x, y))) {
                    ++changed;
                    changedToWhite += clearedImage->at(x, y) == white;
                    if (boxX1 < boxX0) {
                        boxX0 = boxX1 = x;
                        boxY0 = boxY1 = y;
                    }
                    boxX0 = std::min(boxX0, x), boxX1 = std::max(boxX1, x);
                    boxY0 = std::min(boxY0, y), boxY1 = std::max(boxY1, y);
                }
        EXPECT_GT(changed, long(made->width()) * made->height() / 200)
            << "Clear Inside whitened too few pixels of the written image";
        EXPECT_EQ(changedToWhite, changed) << "pixels of the written image changed but not white";

        // Clear Outside of a square of 400 pixels around the same middle: the next version
        // keeps the image inside it, the cleared plinth among it, and whitens the margins.
        const std::set<std::string> inside = FilesEndingIn(orthoWork, ".bm$");
        DrawSquare(*main, cx, cy, 200);
        Shot("outer area drawn");
        question = AskFromOrthoMenu(*main, "o");
        ASSERT_TRUE(question) << "Clear Outside asked nothing";
        Shot("clear outside question");
        screen().Key("Return");
        std::string outer;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                for (const std::string& file : FilesEndingIn(orthoWork, ".bm$"))
                    if (!inside.count(file))
                        outer = file;
                return !outer.empty();
            },
            60s))
            << "Clear Outside wrote no new version";
        ASSERT_TRUE(Settle());
        outside = WrittenBmp(outer);
        EXPECT_TRUE(outside) << "the version Clear Outside wrote is no 24-bit BMP: " << outer;
        ASSERT_TRUE(outside);
        ASSERT_EQ(outside->width(), made->width());
        long margin = 0, marginWhite = 0, middleKept = 0, middle = 0;
        const int w = made->width(), h = made->height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool changedHere = !(outside->at(x, y) == clearedImage->at(x, y));
                margin += changedHere;
                marginWhite += changedHere && outside->at(x, y) == white;
                // The middle fifth of the image lies well inside the square.
                if (std::abs(x - w / 2) < w / 10 && std::abs(y - h / 2) < h / 10) {
                    ++middle;
                    middleKept += !changedHere;
                }
            }
        EXPECT_GT(margin, long(w) * h / 50) << "Clear Outside whitened too few pixels";
        EXPECT_EQ(marginWhite, margin) << "pixels Clear Outside changed are not white";
        EXPECT_EQ(middleKept, middle) << "Clear Outside changed the middle of the image";
        EXPECT_TRUE(outside->at(0, 0) == white && outside->at(w - 1, h - 1) == white)
            << "the image's corners outside the square are not white";
    }

    // Remake Inside of a square over the lower left corner of the square cleared inside:
    // its question, OK, the creation dialog read-only, Return; the image is sampled again
    // from the photographs there, in a new version.
    ASSERT_LT(boxX0, boxX1);
    const std::set<std::string> outsideCleared = FilesEndingIn(orthoWork, ".bm$");
    constexpr int kRemakeHalf = 30;
    const int rx = cx - kHalf, ry = cy + kHalf;
    DrawSquare(*main, rx, ry, kRemakeHalf);
    Shot("second area drawn");
    question = AskFromOrthoMenu(*main, "r");
    ASSERT_TRUE(question) << "Remake Inside asked nothing";
    Shot("remake inside question");
    {
        const std::vector<std::string> texts = DialogTexts(*question, 10s);
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "Inside of specified area on the ortho-image will be updated."),
                  texts.end())
            << "Remake Inside asked " << ::testing::PrintToString(texts);
    }
    screen().Key("Return");
    auto remake = screen().WaitForDialog("Ortho-image Creation", 60s);
    if (!remake) {
        Shot("no remake dialog");
        FAIL() << "Remake Inside opened no settings dialog";
    }
    Shot("remake dialog");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Ortho-image Creation", 20s));
    std::string remadeFile;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const std::string& file : FilesEndingIn(orthoWork, ".bm$"))
                if (!outsideCleared.count(file))
                    remadeFile = file;
            return !remadeFile.empty();
        },
        60s))
        << "Remake Inside wrote no new version";
    ASSERT_TRUE(Settle());
    {
        // The pixels of the new version that changed lie in the drawn square, mapped into the
        // image by the square cleared first; the white ones of the cleared corner are the
        // photographs' again, as the image was made; the rest of the cleared square stays
        // white.
        // The new version starts as a copy of the one before, which the remake then changes
        // in place: it is read until it differs and has stopped changing.
        std::optional<Image> remade;
        journeys::WaitUntil(
            [&] {
                remade = WrittenBmp(remadeFile);
                return remade && remade->width() == outside->width() &&
                       remade->height() == outside->height() &&
                       remade->CountDifferent(*outside, 0) > 0;
            },
            60s);
        ASSERT_TRUE(remade) << "the remade version is no 24-bit BMP: " << remadeFile;
        ASSERT_EQ(remade->width(), made->width());
        ASSERT_EQ(remade->height(), made->height());
        const double sx = double(boxX1 - boxX0) / (2 * kHalf);
        const double sy = double(boxY1 - boxY0) / (2 * kHalf);
        const auto imageX = [&](int screenX) { return boxX0 + (screenX - (cx - kHalf)) * sx; };
        const auto imageY = [&](int screenY) { return boxY0 + (screenY - (cy - kHalf)) * sy; };
        // A pixel or two for the polygon's rounding, and the view's one for the clicks.
        const double slackX = 2 + sx, slackY = 2 + sy;
        const double x0 = imageX(rx - kRemakeHalf) - slackX, x1 = imageX(rx + kRemakeHalf) + slackX;
        const double y0 = imageY(ry - kRemakeHalf) - slackY, y1 = imageY(ry + kRemakeHalf) + slackY;
        const Rgb white{255, 255, 255};
        long changedOutside = 0, filled = 0, differenceSum = 0, stillWhite = 0, quarter = 0;
        for (int y = 0; y < remade->height(); ++y)
            for (int x = 0; x < remade->width(); ++x) {
                const Rgb now = remade->at(x, y), was = outside->at(x, y);
                if (!(now == was) && (x < x0 || x > x1 || y < y0 || y > y1))
                    ++changedOutside;
                if (was == white && !(now == white)) {
                    ++filled;
                    const Rgb first = made->at(x, y);
                    differenceSum += std::abs(now.r - first.r) + std::abs(now.g - first.g) +
                                     std::abs(now.b - first.b);
                }
                // The cleared square's upper right quarter, well away from the drawn one.
                if (x > (boxX0 + boxX1) / 2 + 2 && x <= boxX1 && y >= boxY0 &&
                    y < (boxY0 + boxY1) / 2 - 2) {
                    ++quarter;
                    stillWhite += now == white;
                }
            }
        EXPECT_EQ(changedOutside, 0)
            << "Remake Inside changed pixels outside the drawn square "
            << "(image box " << x0 << ".." << x1 << " x " << y0 << ".." << y1 << ")";
        // The drawn square shares a corner of kRemakeHalf x kRemakeHalf screen pixels with the
        // cleared one.
        const double overlap = kRemakeHalf * sx * kRemakeHalf * sy;
        EXPECT_GT(double(filled), overlap / 2)
            << "Remake Inside sampled too few of the cleared pixels again";
        if (filled > 0) {
            EXPECT_LT(double(differenceSum) / (3.0 * double(filled)), 6.0)
                << "the remade pixels are not the photographs' as first made";
        }
        EXPECT_GT(quarter, 0);
        EXPECT_EQ(stillWhite, quarter) << "Remake Inside changed the cleared square beyond its own";
    }

    // Preview of the drawn square: its question, OK; nothing is written.
    const std::set<std::string> versionsBeforePreview = FilesEndingIn(orthoWork, ".bm$");
    question = AskFromOrthoMenu(*main, "p");
    ASSERT_TRUE(question) << "Preview asked nothing of the drawn area";
    Shot("preview question");
    {
        const std::vector<std::string> texts = DialogTexts(*question, 10s);
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "The selected area is set as the creation area of ortho-image."),
                  texts.end())
            << "Preview asked " << ::testing::PrintToString(texts);
    }
    screen().Key("Return");
    ASSERT_TRUE(Settle());
    // Preview again ends the one shown: the menus close and nothing is asked. A third asks
    // again, since none is shown then; it is cancelled.
    ASSERT_TRUE(OpenDataMenu(*main));
    {
        const size_t menus = screen().Windows().size();
        screen().Key("o");
        ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > menus; }, 10s));
        screen().Key("p");
        EXPECT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() < menus; }, 20s))
            << "the menus stayed open after the second Preview";
    }
    ASSERT_TRUE(Settle());
    Shot("second preview");
    for (const WindowInfo& w : screen().Windows())
        EXPECT_NE(w.title, "Scene Weaver") << "the second Preview asked something";
    question = AskFromOrthoMenu(*main, "p");
    ASSERT_TRUE(question) << "the third Preview asked nothing of the drawn area";
    ASSERT_TRUE(AnswerMessageBox("third preview question", 20s, "Escape"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FilesEndingIn(orthoWork, ".bm$"), versionsBeforePreview) << "Preview wrote an image";
    ASSERT_TRUE(Settle());
    const Image untextured = Shot("inside remade");

    // The TIN selected, and nothing else: Escape in the view ends the area tool and the
    // selection the areas made of the scan's points (Texture Mapping would colour them);
    // then the selection filter's fifth entry, "TIN", and Select Square Area, the tool
    // bar's second button, dragged over the whole view, which holds all of the TIN.
    screen().Focus(*main);
    screen().MoveTo(kViewX + kViewW / 2, kViewY + kViewH / 2);
    screen().Key("Escape");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(journeys::ChooseFromToolbarCombo(screen(), main->x + 355, main->y + 76, 5))
        << "the selection filter did not open";
    screen().Click(main->x + 215, main->y + 76);
    ASSERT_TRUE(Settle());
    screen().Drag(kViewX + 4, kViewY + 4, kViewX + kViewW - 4, kViewY + kViewH - 4);
    ASSERT_TRUE(Settle());
    Shot("tin selected");

    // TIN > Texture > Texture Mapping: the dialog with the texture's size, accepted; the
    // TIN's texture is rendered from the photographs along the view.
    const auto beforeTexture = std::filesystem::file_time_type::clock::now();
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("t", kBusyMenu)) << "the TIN menu did not open";
    screen().Key("x");
    screen().Key("m");
    auto texture = screen().WaitForDialog("Texture Creation", 30s);
    if (!texture) {
        Shot("no texture dialog");
        FAIL() << "the Texture Creation dialog did not appear";
    }
    Shot("texture dialog");
    if (!screen().WaitForFocus(*texture, 10s))
        screen().Focus(*texture);
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Texture Creation", 20s));
    Shot("texture dialog closed");
    const std::string textureWork = FindFile(RuntimeFolder(), "texture_tmp");
    ASSERT_FALSE(textureWork.empty());
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return HasNewFileEndingIn(textureWork, ".jpg", beforeTexture); }, 60s))
        << "no texture image was written";
    ASSERT_TRUE(Settle());
    // The model view shows the TIN with its new texture: the faces change colour.
    const Image textured = Shot("texture mapped");
    EXPECT_GT(View(textured).CountDifferent(View(untextured), 40), kViewW * kViewH / 20)
        << "the model view still shows the TIN as before its texture";

    // The map window shows the ortho image under the data: View > Open Map Window. The
    // menu opens with its first item active: Open Map Window is three below it.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("v", kBusyMenu)) << "the View menu did not open";
    for (int i = 0; i < 3; ++i)
        screen().Key("Down");
    screen().Key("Return");
    ASSERT_TRUE(Settle());
    const Image map = Shot("map window");
    // TIN > Rendering turned off: the faces no longer cover the ortho image, and the
    // photographs' courtyard shows. "R" names Reverse Triangle first, so it is pressed twice.
    ToggleTinRendering(*main);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return journeys::DemonstrationScanShare(View(s)) > 0.05; }, 20s))
        << "the map window shows no ortho image";
    ASSERT_TRUE(Settle());
    const Image mapped = Shot("ortho image in the map window");
    // The square cleared inside is white in the middle of the plinth's top, the model's
    // origin at about (559, 486) in the map window.
    EXPECT_GT(mapped.Crop(529, 456, 60, 60).ShareOf(Rgb{255, 255, 255}, 10), 0.5)
        << "the map window shows no cleared area";
    ToggleTinRendering(*main);
    ASSERT_TRUE(Settle());

    // Saving moves the image under the model's OrthoImg folder.
    const std::string orthoFolder = model_ + "OrthoImg";
    screen().Focus(*main);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return std::filesystem::exists(orthoFolder + "/ortho01.bm$") &&
                   std::filesystem::exists(orthoFolder + "/ortho01.or$");
        },
        30s))
        << "the saved model has no OrthoImg/ortho01";
    ASSERT_TRUE(Settle());

    screen().Focus(*main);
    screen().Key("s", {"Control_L"});
    // The save copies the texture into the model's texture folder.
    const std::string written = journeys::ReadFile(textureWork + "/Courtyard.jpg");
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(model_ + "texture/Courtyard.jpg") == written; }, 30s))
        << "the saved model has not the new texture";
}

}  // namespace
