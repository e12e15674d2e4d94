// Steps the Lensfit journeys share: choosing several files in the open file dialog, and
// New Project "Sheet" over the calibration sample's photographs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace journeys {

// The open file dialog `dialog` (titled "Open") takes the files `names` of `folder`
// (absolute, with a trailing slash). True once it has closed.
//
// The dialog's name completion lists folders in the background and, on a loaded machine,
// takes keys typed while its list comes up: a folder typed and entered left the dialog in
// the folder above, or its names were lost. So the files go in as one line of quoted full
// paths, which the completion matches to nothing, and again while the dialog stays open,
// each time replacing what the field holds; a "File not found" box of the dialog (titled
// "Open" as well) is closed first.
inline bool ChooseFilesInOpenDialog(Screen& screen, const WindowInfo& dialog,
                                    const std::string& folder,
                                    const std::vector<std::string>& names) {
    using namespace std::chrono_literals;
    std::string line;
    for (const std::string& name : names)
        line += (line.empty() ? "\"" : " \"") + folder + name + "\"";
    for (int attempt = 0; attempt < 3; ++attempt) {
        int open = 0;
        for (const WindowInfo& w : screen.Windows())
            open += w.title == "Open";
        if (open > 1) {
            screen.Key("Return");  // the warning box, topmost, has the keyboard
            screen.WaitForStill(dialog.x, dialog.y, dialog.width, dialog.height, 10s);
        }
        screen.Key("a", {"Control_L"});
        screen.Type(line + "\n");
        if (screen.WaitForNoWindow("Open", 15s))
            return true;
    }
    return false;
}

// The menu bar of an open project: File, Process, Result and Help. The empty frame's bar
// has two titles (File, Help), so its second title is Help, not Process.
constexpr size_t kProjectMenuTitles = 4;

// A command of the menu bar's title `title` (0 the first) in `main`, chosen by its key.
// The project's menu replaces the frame's once its window is up, so the titles are
// waited for: at least `wanted` of them (the title's own place when 0). False when the
// bar never had so many titles.
inline bool ChooseMenuItem(Screen& screen, const WindowInfo& main, size_t title, const char* key,
                           size_t wanted = 0) {
    using namespace std::chrono_literals;
    screen.Focus(main);
    std::vector<std::pair<int, int>> titles;
    if (!WaitUntil(
            [&] {
                titles = MenuTitles(screen, main);
                return titles.size() > title && titles.size() >= wanted;
            },
            60s))
        return false;
    screen.Click(titles[title].first, titles[title].second);
    screen.Key(key);
    return true;
}

// The six photographs of the calibration sample.
inline std::vector<std::string> SamplePhotographs() {
    return {"IMG_01.JPG", "IMG_02.JPG", "IMG_03.JPG", "IMG_04.JPG", "IMG_05.JPG", "IMG_06.JPG"};
}

// File > New Project "Sheet" (Ctrl+N) in the running Lensfit: the folder made on request,
// the default sheet size, the photographs `names` (the calibration sample's six unless
// given) of `photographs` (with a trailing slash); the focal-length question is left open.
// The question's window, or nullopt when a step did not come.
inline std::optional<WindowInfo> NewSheetProjectUpToFocalLength(
    Screen& screen, const std::string& photographs, std::chrono::seconds focalWait,
    const std::vector<std::string>& names = SamplePhotographs()) {
    using namespace std::chrono_literals;
    screen.Key("n", {"Control_L"});
    if (!screen.WaitForDialog("New Project", 10s))
        return std::nullopt;
    screen.Key("a", {"Control_L"});
    screen.Type("Sheet\n");
    const auto question = screen.WaitForTitle("Lensfit Suite", 10s);
    if (!question)
        return std::nullopt;
    screen.WaitForFocus(*question, 3s);
    screen.Key("Return");
    if (!screen.WaitForDialog("Select Sheet Size", 10s))
        return std::nullopt;
    screen.Key("Return");
    const auto open = screen.WaitForDialog("Open", 10s);
    if (!open || !ChooseFilesInOpenDialog(screen, *open, photographs, names))
        return std::nullopt;
    return screen.WaitForDialog("Confirmation of Initial Focal Length", focalWait);
}

// True for the view's own white.
inline bool IsPureWhite(Rgb p) {
    return p.r == 255 && p.g == 255 && p.b == 255;
}

// Where the measurement window shows the photograph: its screen origin and scale. The
// photograph fills the view's height from its left edge; the view's white rest lies to
// its right, found from a point of it low at the right of the screen.
struct PhotoPlacement {
    int left = 0, top = 0;
    double scale = 0;
};
inline std::optional<PhotoPlacement> FindPhotoPlacement(const Image& shot, int photoWidth,
                                                        int photoHeight) {
    const int sx = shot.width() * 9 / 10, sy = shot.height() * 4 / 5;
    if (!IsPureWhite(shot.at(sx, sy)))
        return std::nullopt;
    int top = sy, bottom = sy, right = sx;
    while (top > 0 && IsPureWhite(shot.at(sx, top - 1)))
        --top;
    while (bottom + 1 < shot.height() && IsPureWhite(shot.at(sx, bottom + 1)))
        ++bottom;
    while (right > 0 && IsPureWhite(shot.at(right - 1, sy)))
        --right;
    const int height = bottom - top + 1;
    if (height < 200)
        return std::nullopt;
    PhotoPlacement p;
    p.scale = static_cast<double>(height) / photoHeight;
    p.left = right - static_cast<int>(photoWidth * p.scale);
    p.top = top;
    // The photograph's own pixels are grey, never the view's white.
    if (p.left < 0 || IsPureWhite(shot.at(p.left + 5, top + height / 2)))
        return std::nullopt;
    return p;
}

}  // namespace journeys
