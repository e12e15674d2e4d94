// From photographs to oriented cameras as a user goes: a new model in the demonstration
// project, Add Images of the demonstration model's three photographs with their camera,
// the control points loaded from a point file, their layer chosen on the orientation
// settings sheet and Calculate Orientation; the report sheet opens and "BundleResult.txt"
// holds the three images. (Add Stereo Pair is withheld by this edition; the bundle run
// needs no pairs.)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"

namespace {

using namespace std::chrono_literals;
using journeys::Band;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// The layer combo of the sheet's control-point page, from the sheet window's corner.
constexpr int kLayerComboX = 220, kLayerComboY = 60;
// The sheet's pages from its window's corner: the page's first dialog unit, and the height
// of a dialog unit to its width (a unit across is the page's width over its 260 units).
constexpr int kPageLeft = 12, kPageTop = 33;
constexpr double kUnitAspect = 1.63 / 1.74;

class OrientationSetupJourney : public Journey {
protected:
    // The photographs of the demonstration model with their coordinate and orientation
    // files and the camera, in a folder of their own.
    std::string CopyPhotographs() {
        namespace fs = std::filesystem;
        const fs::path sample = fs::path(testsupport::SourceDir()) / "samples" / "Monument";
        const std::string photos = WorkFolder() + "/Photographs/";
        fs::create_directories(photos);
        for (const char* title : {"img_1", "img_2", "img_3"})
            for (const char* ext : {".bmp", ".swc", ".ext"})
                fs::copy_file(sample / (std::string(title) + ext), photos + title + ext);
        fs::copy_file(sample / "Cam28.cmr", photos + "Cam28.cmr");
        return photos;
    }
    // The control points of the demonstration plinth, as a surveyor's point file.
    std::string WriteControlPoints() {
        struct P {
            const char* name;
            double x, y, z;
        };
        const P points[] = {
            {"P1", -1.7, -1.7, 3.0},  {"P2", 1.7, -1.7, 3.0},  {"P3", 1.7, 1.7, 3.0},
            {"P4", -1.7, 1.7, 3.0},   {"P5", -5.0, -5.0, 0.0}, {"P6", 0.0, -5.5, 0.0},
            {"P7", 5.0, -5.0, 0.0},   {"P8", -6.0, 0.0, 0.0},  {"P9", 6.0, 0.0, 0.0},
            {"P10", -3.5, -3.0, 0.0}, {"P11", 3.5, -3.0, 0.0}};
        const std::string path = WorkFolder() + "/Control.gcp";
        std::ostringstream text;
        text << std::size(points) << "\n";
        for (const P& p : points)
            text << p.name << " " << p.x << " " << p.y << " " << p.z << " 0.000000 0\n";
        testsupport::WriteFileBytes(path, text.str());
        return path;
    }
    // Opens a menu of the main window by its letter and chooses an item by its keys.
    void Menu(const journeys::WindowInfo& main, const std::string& letter,
              const std::vector<std::string>& keys) {
        screen().Focus(main);
        ASSERT_TRUE(screen().OpenMenuByKey(letter, 10s)) << "menu " << letter << " did not open";
        for (const std::string& k : keys)
            screen().Key(k);
    }
    // The thumbnails that appeared in the Image List pane along the bottom of the screen:
    // runs of columns that changed against the empty pane, left to right.
    std::vector<Band> NewTiles(const Image& before, const Image& after) const {
        std::vector<Band> tiles;
        const int top = ScreenHeight() - 170;
        int start = -1;
        for (int x = 0; x <= before.width(); ++x) {
            int changed = 0, low = before.height(), high = 0;
            for (int y = 0; x < before.width() && y < before.height(); ++y) {
                const Rgb a = before.at(x, y), b = after.at(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) {
                    ++changed;
                    low = std::min(low, y);
                    high = std::max(high, y);
                }
            }
            if (changed > 20 && start < 0) {
                start = x;
                tiles.push_back(Band{top + low, top + high + 1, x, x + 1});
            } else if (changed > 20) {
                tiles.back().right = x + 1;
                tiles.back().top = std::min(tiles.back().top, top + low);
                tiles.back().bottom = std::max(tiles.back().bottom, top + high + 1);
            } else if (start >= 0) {
                start = -1;
                if (tiles.back().right - tiles.back().left < 40)
                    tiles.pop_back();
            }
        }
        return tiles;
    }
    // Types a path into the open file dialog and takes it; the file name field may lose
    // keys while its completion list opens, so the field is emptied and the path typed
    // again until the dialog goes.
    bool OpenPath(const std::string& path, const std::string& title = "Open") {
        return journeys::WaitUntil(
            [&] {
                if (!screen().WaitForDialog(title, 5s))
                    return !screen().FindWindow(title);
                screen().Key("a", {"Control_L"});
                screen().Key("BackSpace");
                screen().Type(path + "\n");
                return screen().WaitForNoWindow(title, 5s);
            },
            40s);
    }
    // The folder picker "Specify Place" takes `folder` typed as a full path; retyped while
    // the picker stays, as its name completion may take the first Return.
    bool PickFolder(std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return journeys::WaitUntil(
            [&] {
                if (!screen().WaitForDialog("Specify Place", 5s))
                    return !screen().FindWindow("Specify Place");
                screen().Key("a", {"Control_L"});
                screen().Key("BackSpace");
                screen().Type(folder + "\n");
                return screen().WaitForNoWindow("Specify Place", 5s);
            },
            40s);
    }
    // Waits until no message box (titled by the program's name alone) is left.
    bool NoMessageBox() {
        return journeys::WaitUntil(
            [&] {
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.title == "Scene Weaver")
                        return false;
                return true;
            },
            10s);
    }
    Image Pane() { return screen().Capture(0, ScreenHeight() - 170, ScreenWidth(), 120); }
    // F6, the Registration mode, and the Registration menu's item by `keys`: the registration
    // dialog with the model of `sources` moved onto the registered list (OK not yet pressed).
    void ChooseSourceModel(const journeys::WindowInfo& main, const std::vector<std::string>& keys,
                           const std::string& sources,
                           std::optional<journeys::WindowInfo>& dialog) {
        screen().Focus(main);
        const Image menuBar = screen().Capture(0, 0, ScreenWidth(), 60);
        screen().Key("F6");
        ASSERT_TRUE(screen().WaitForScreen(
            [&](const Image& shot) {
                return shot.Crop(0, 0, ScreenWidth(), 60).CountDifferent(menuBar) > 50;
            },
            10s))
            << "the registration mode did not come";
        Menu(main, "r", keys);
        dialog = screen().WaitForDialog("Registration", 10s);
        ASSERT_TRUE(dialog) << "no registration dialog";
        Shot("registration dialog");
        // Dialog 492 is 380 x 210 units: "..." at (362, 32), the first source row at (88, 62),
        // ">>" at (190, 97) and OK at (284, 193).
        const auto browse = At(*dialog, 362, 32, 380, 210);
        screen().Click(browse.first, browse.second);
        ASSERT_TRUE(screen().WaitForDialog("Open", 10s)) << "no dialog for the place of the models";
        ASSERT_TRUE(OpenPath(sources + "Monument/Monument.swm")) << "the model file was not taken";
        screen().Focus(*dialog);
        ASSERT_TRUE(screen().WaitForFocus(*dialog, 5s));
        // A click right after the file dialog may be lost, so each click is repeated until the
        // lists show it: the source row highlighted, then the model on the registered list.
        const auto sources0 = At(*dialog, 8, 56, 380, 210);
        const auto registered0 = At(*dialog, 212, 56, 380, 210);
        const int listW = dialog->width * 160 / 380, listH = dialog->height * 120 / 210;
        auto highlighted = [&](const Image& shot, std::pair<int, int> corner) {
            const Image list = shot.Crop(corner.first, corner.second, listW, listH);
            int blue = 0;
            for (int y = 0; y < list.height(); ++y)
                for (int x = 0; x < list.width(); ++x) {
                    const Rgb c = list.at(x, y);
                    blue += c.b > 150 && c.r < 120 && c.b - c.r > 80;
                }
            return blue > 300;
        };
        const Image emptyRegistered =
            screen().Capture(registered0.first, registered0.second, listW, listH);
        const auto row = At(*dialog, 88, 60, 380, 210);
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                screen().Click(row.first, row.second);
                return screen().WaitForScreen(
                    [&](const Image& shot) { return highlighted(shot, sources0); }, 2s);
            },
            20s))
            << "the source model was not chosen";
        const auto add = At(*dialog, 190, 97, 380, 210);
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                screen().Click(add.first, add.second);
                return screen().WaitForScreen(
                    [&](const Image& shot) {
                        return shot.Crop(registered0.first, registered0.second, listW, listH)
                                   .CountDifferent(emptyRegistered) > 100;
                    },
                    2s);
            },
            20s))
            << "the model did not reach the registered list";
        Shot("model chosen");
    }
    // A point of a dialog by its place in the template, in dialog units of the whole.
    static std::pair<int, int> At(const journeys::WindowInfo& w, double x, double y, double width,
                                  double height) {
        return {w.x + int(w.width * x / width), w.y + int(w.height * y / height)};
    }
};

TEST_F(OrientationSetupJourney, PhotographsToOrientedCamerasByMouseAndKeys) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    const std::string photos = CopyPhotographs();
    const std::string control = WriteControlPoints();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const Image&) { return true; }, 2s));
    Shot("project open");

    // Project > New Model: the name proposed, and the model's window.
    Menu(*main, "p", {"n"});
    ASSERT_TRUE(screen().WaitForDialog("New", 10s)) << "no dialog for the new model";
    Shot("new model");
    screen().Key("Return");
    main = screen().WaitForWindow("Model1", 20s);
    ASSERT_TRUE(main) << "the new model did not open";
    const std::string model =
        std::filesystem::path(demo.project).parent_path().string() + "/Model1/";
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return std::filesystem::exists(model + "Model1.swm"); }, 10s));
    Shot("model made");

    // File > Import > Point File: the control points, all of them taken.
    screen().Key("F4");
    Menu(*main, "f", {"i", "p", "Return"});
    ASSERT_TRUE(screen().WaitForDialog("Open", 10s)) << "no dialog for the point file";
    screen().Type(control + "\n");
    auto points = screen().WaitForDialog("Coordinate File", 10s);
    ASSERT_TRUE(points) << "no list of the file's points";
    Shot("control points");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Coordinate File", 10s));
    auto loaded = screen().WaitForTitle("Scene Weaver", 10s);
    ASSERT_TRUE(loaded) << "no word of the points loaded";
    screen().WaitForFocus(*loaded, 3s);
    Shot("points loaded");
    screen().Key("Return");
    ASSERT_TRUE(NoMessageBox());

    // The orientation screen (F7); Orientation > Add Images: the photographs' folder, their
    // thumbnails, "..." to their camera file, Select All, Register, the copies confirmed.
    // The mode bar's "Orientation" button, the fourth on the bar below the menus.
    const Image modeBar = screen().Capture(0, 25, 420, 28);
    screen().Click(main->x + 358, main->y + 38);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.Crop(0, 25, 420, 28).CountDifferent(modeBar) > 50; },
        10s))
        << "the orientation screen did not come";
    Shot("orientation screen");
    const Image emptyPane = Pane();
    Menu(*main, "o", {"i"});
    // The folder picker comes first: the photographs' folder, typed as a full path.
    ASSERT_TRUE(screen().WaitForDialog("Specify Place", 10s)) << "no folder picker";
    Shot("folder picker");
    ASSERT_TRUE(PickFolder(photos)) << "the photographs' folder was not taken";
    auto registration = screen().WaitForDialog("Image Registration", 10s);
    ASSERT_TRUE(registration) << "no image registration dialog";
    // Dialog 184 is 430 x 190 units: the thumbnails above y = 75, the camera's "..." at
    // (292, 100), Select All at (41, 173) and Register at (332, 173).
    const int stripW = registration->width, stripH = registration->height * 72 / 190;
    const int stripX = registration->x, stripY = registration->y;
    // The strip's background is the dialog's; the photographs' thumbnails differ from it.
    auto thumbnailPixels = [&](const Image& shot) {
        const Image strip = shot.Crop(stripX, stripY, stripW, stripH);
        const Rgb back = strip.at(2, 2);
        int n = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) {
                const Rgb c = strip.at(x, y);
                n += std::abs(c.r - back.r) + std::abs(c.g - back.g) + std::abs(c.b - back.b) > 30;
            }
        return n;
    };
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return thumbnailPixels(shot) > 3 * 96 * 64 / 2; }, 15s))
        << "the photographs' thumbnails did not come";
    ASSERT_TRUE(screen().WaitForNoWindow("Executing...", 10s));
    Shot("thumbnails loaded");
    const auto browse = At(*registration, 292, 100, 430, 190);
    screen().Focus(*registration);
    screen().Click(browse.first, browse.second);
    // The camera file's picker has the folder picker's title.
    ASSERT_TRUE(screen().WaitForDialog("Specify Place", 10s)) << "no dialog for the camera file";
    ASSERT_TRUE(OpenPath(photos + "Cam28.cmr", "Specify Place")) << "the camera file was not taken";
    ASSERT_TRUE(screen().WaitForNoWindow("Specify Place", 10s));
    screen().Focus(*registration);
    ASSERT_TRUE(screen().WaitForFocus(*registration, 5s));
    // The dialog takes clicks again only once the file dialog has gone and it is active
    // once more; a click before that is lost, so Select All is clicked until the tiles show
    // their red selection frames.
    const auto selectAll = At(*registration, 41, 173, 430, 190);
    auto tilesSelected = [&](const Image& shot) {
        const Image strip = shot.Crop(stripX, stripY, stripW, stripH);
        int red = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) {
                const Rgb c = strip.at(x, y);
                red += c.r > 200 && c.g < 60 && c.b < 60;
            }
        return red > 1500;
    };
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Click(selectAll.first, selectAll.second);
            return screen().WaitForScreen(tilesSelected, 2s);
        },
        20s))
        << "Select All chose nothing";
    Shot("images listed");
    // A new model has no camera, so Cam28 is registered without a question.
    const auto registerButton = At(*registration, 332, 173, 430, 190);
    screen().Click(registerButton.first, registerButton.second);
    ASSERT_TRUE(screen().WaitForNoWindow("Image Registration", 10s));
    auto question = screen().WaitForTitle("Scene Weaver", 10s);
    ASSERT_TRUE(question) << "no question for copying the images";
    screen().WaitForFocus(*question, 3s);
    screen().Key("Return");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            return std::filesystem::exists(model + "img_3.bmp") &&
                   std::filesystem::exists(model + "img_3.swc") &&
                   std::filesystem::exists(model + "Cam28.cmr");
        },
        15s))
        << "the photographs did not reach the model folder";
    std::vector<Band> tiles;
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return (tiles = NewTiles(emptyPane, Pane())).size() >= 3; }, 15s))
        << "no thumbnails in the Image List pane";
    Shot("images added");

    // Orientation > Camera > Change Camera: the sheet over the photographs' camera; Escape
    // leaves the camera as it was.
    Menu(*main, "o", {"a", "c"});
    auto cameraSheet = screen().WaitForDialog("Camera Setup", 10s);
    ASSERT_TRUE(cameraSheet) << "no camera sheet";
    Shot("camera sheet");
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Camera Setup", 10s)) << "the camera sheet stayed";

    // Orientation > Orientation Settings: the control points' layer on the second page.
    Menu(*main, "o", {"s", "Return"});
    auto sheet = screen().WaitForDialog("Orientation Settings", 10s);
    ASSERT_TRUE(sheet) << "no orientation settings sheet";
    Shot("settings sheet");
    screen().Key("Tab", {"Control_L"});
    Shot("control point page");
    // The layer combo at the top of the page: its last entry is the points' layer.
    screen().Click(sheet->x + kLayerComboX, sheet->y + kLayerComboY);
    screen().Key("Escape");
    screen().Key("End");
    Shot("layer chosen");
    // OK, at the sheet's lower right corner (the layer combo keeps Return to itself).
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Click(sheet->x + sheet->width - 137, sheet->y + sheet->height - 22);
            return screen().WaitForNoWindow("Orientation Settings", 3s);
        },
        15s))
        << "the settings sheet did not close";

    // Calculate Orientation (F9): the report sheet and the result file.
    screen().Focus(*main);
    screen().Key("F9");
    auto report = screen().WaitForDialog("Orientation Results", 120s);
    ASSERT_TRUE(report) << "the report sheet did not appear";
    Shot("orientation results");
    const std::string result = model + "BundleResult.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(result).find("img_3") != std::string::npos; }, 10s))
        << "no BundleResult.txt";
    const std::string text = journeys::ReadFile(result);
    const size_t at = text.find("[ Camera Locations ]");
    ASSERT_NE(at, std::string::npos) << text;
    // Each camera where the sample placed it; the bundle has exact image points.
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "img_" + std::to_string(n);
        const auto found = journeys::CameraLocation(text, name);
        ASSERT_TRUE(found) << name << " has no camera location:\n" << text.substr(at, 1200);
        const auto truth = journeys::DemonstrationCamera(n);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR((*found)[k], truth[k], 0.005) << name << " coordinate " << k << ":\n"
                                                      << text.substr(at, 1200);
    }
    screen().Key("Tab", {"Control_L"});
    screen().Key("Tab", {"Control_L"});
    Shot("camera locations");
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));

    // Saved (Ctrl+S): the three images and their camera are the model's.
    screen().Focus(*main);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string images = journeys::ReadFile(model + "Model1.imagelist");
            return images.find("img_3") != std::string::npos &&
                   images.find("Cam28") != std::string::npos;
        },
        10s))
        << "the images were not saved";
}

}  // namespace

namespace {

// The settings sheet's three adjustment pages by mouse on the demonstration model: a known
// length typed and added, self-calibration with K1, K2, P1, P2 and a DLT type clicked; after
// Calculate Orientation "BundleResult.txt" lists the length with its residual and the
// calibrated camera's coefficients, and the saved model keeps the length.
TEST_F(OrientationSetupJourney, KnownLengthsAndSelfCalibrationSetOnTheSheetReachTheRun) {
    std::string model;
    auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model);
    ASSERT_TRUE(main);
    Shot("model open");

    // The orientation screen (F7), where the Orientation menu is.
    screen().Focus(*main);
    screen().Key("F7");
    Menu(*main, "o", {"s", "Return"});
    auto sheet = screen().WaitForDialog("Orientation Settings", 10s);
    ASSERT_TRUE(sheet) << "no orientation settings sheet";
    ASSERT_TRUE(screen().WaitForFocus(*sheet, 5s));
    Shot("settings sheet");
    // The pages' templates are 260 dialog units wide, drawn from the page's corner inside
    // the tab frame, which spans the sheet but for its margins.
    const double unitX = (sheet->width - 2 * kPageLeft) / 260.0, unitY = unitX * kUnitAspect;
    const int pageX = sheet->x + kPageLeft, pageY = sheet->y + kPageTop;
    auto click = [&](double x, double y) {
        screen().Click(pageX + int(x * unitX), pageY + int(y * unitY));
    };
    // Ctrl+Tab steps to the next page (the tab bar is too narrow for all five tabs); the
    // step is seen in the page's picture changing.
    auto nextPage = [&](const char* label) {
        const Image before = screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
        screen().Key("Tab", {"Control_L"});
        ASSERT_TRUE(screen().WaitForScreen(
            [&](const Image& shot) {
                return shot.Crop(sheet->x, sheet->y, sheet->width, sheet->height)
                           .CountDifferent(before) > 200;
            },
            10s))
            << "the page " << label << " did not come";
        Shot(label);
    };
    auto choosePage = [&](int steps, const char* label) {
        for (int k = 0; k < steps; ++k)
            nextPage(label);
    };

    // Scale Adjustment: P3 to P4, 3.4 m apart on the plinth's top, to 2 mm.
    choosePage(2, "scale adjustment page");
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        double x, y;
        const char* text;
    } fields[] = {{37, 112, "P3"}, {99, 112, "P4"}, {161, 112, "3.4"}, {223, 112, "0.002"}};
    for (const auto& f : fields) {
        click(f.x, f.y);
        screen().Key("a", {"Control_L"});
        screen().Type(f.text);
    }
    Shot("length typed");
    const Image list = screen().Capture(pageX, pageY, int(244 * unitX), int(90 * unitY));
    click(161, 135);  // Add
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(pageX, pageY, int(244 * unitX), int(90 * unitY)).CountDifferent(list) >
                   30;
        },
        10s))
        << "the length did not reach the list";
    Shot("length added");

    // Bundle Adjustment: "Self Calibration (K1,K2,P1,P2)", the third type.
    choosePage(1, "bundle adjustment page");
    ASSERT_FALSE(HasFatalFailure());
    // A click just after the page changed may be lost: clicked until the radio shows it.
    auto tick = [&](double x, double y, const char* what) {
        const int w = int(60 * unitX), h = int(12 * unitY);
        const int left = pageX + int((x - 8) * unitX), top = pageY + int((y - 6) * unitY);
        const Image before = screen().Capture(left, top, w, h);
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                click(x, y);
                return screen().WaitForScreen(
                    [&](const Image& shot) {
                        return shot.Crop(left, top, w, h).CountDifferent(before) > 10;
                    },
                    2s);
            },
            20s))
            << what << " was not ticked";
    };
    tick(24, 45, "Self Calibration (K1,K2,P1,P2)");
    ASSERT_FALSE(HasFatalFailure());
    Shot("self calibration chosen");
    // DLT: "Self Calibration (K1,K2,K3,K4)".
    choosePage(1, "dlt page");
    ASSERT_FALSE(HasFatalFailure());
    tick(24, 33, "Self Calibration (K1,K2,K3,K4)");
    ASSERT_FALSE(HasFatalFailure());
    Shot("dlt type chosen");

    // OK; the demonstration model is oriented, so the results go after a question.
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Click(sheet->x + sheet->width - 137, sheet->y + sheet->height - 22);
            return screen().WaitForNoWindow("Orientation Settings", 3s);
        },
        15s))
        << "the settings sheet did not close";
    auto question = screen().WaitForTitle("Scene Weaver", 10s);
    ASSERT_TRUE(question) << "no question before the results go";
    screen().WaitForFocus(*question, 3s);
    Shot("results will be initialized");
    screen().Key("Return");
    ASSERT_TRUE(NoMessageBox());

    // Calculate Orientation (F9).
    const std::string result = model + "BundleResult.txt";
    std::filesystem::remove(result);
    screen().Focus(*main);
    screen().Key("F9");
    auto report = screen().WaitForDialog("Orientation Results", 120s);
    ASSERT_TRUE(report) << "the report sheet did not appear";
    Shot("orientation results");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(result).find("img_3") != std::string::npos; }, 10s))
        << "no BundleResult.txt";
    const std::string text = journeys::ReadFile(result);
    std::cout << text.substr(0, 2500) << std::endl;
    // The known lengths that went in, the one added after the model's own.
    const size_t known = text.find("[ Known Length ]");
    ASSERT_NE(known, std::string::npos);
    const std::string lengths = text.substr(known, text.find("\n\n\n", known) - known);
    EXPECT_NE(lengths.find("\tP1        \tP2        \t         3.4000\t         0.0020"),
              std::string::npos)
        << lengths;
    EXPECT_NE(lengths.find("\tP3        \tP4        \t         3.4000\t         0.0020"),
              std::string::npos)
        << lengths;
    EXPECT_NE(lengths.find("Number of Known Length\t2"), std::string::npos) << lengths;
    // Both computed back from the adjusted points to within a millimetre.
    const size_t residuals = text.find("[ Residuals of Length ]");
    ASSERT_NE(residuals, std::string::npos);
    const size_t row = text.find("\tP3        \tP4        \t", residuals);
    ASSERT_NE(row, std::string::npos);
    double l0 = 0, l1 = 0, dl = 1;
    ASSERT_EQ(std::sscanf(text.c_str() + row, " P3 P4 %lf %lf %lf", &l0, &l1, &dl), 3);
    EXPECT_NEAR(l1, 3.4, 0.001);
    EXPECT_NEAR(dl, 0.0, 0.001);
    // The camera self-calibrated with K1, K2, P1 and P2.
    const size_t camera = text.find("[ Camera Parameters ]");
    ASSERT_NE(camera, std::string::npos);
    const size_t distortion = text.find("\tDistortion Parameters", camera);
    ASSERT_NE(distortion, std::string::npos) << text.substr(camera, 600);
    for (const char* line : {"\tK1\t", "\tK2\t", "\tP1\t", "\tP2\t"})
        EXPECT_NE(text.find(line, distortion), std::string::npos) << line;
    EXPECT_EQ(text.find("\tK3\t", distortion), std::string::npos);
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));

    // Saved: the model's length file holds both lengths.
    screen().Focus(*main);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string saved = journeys::ReadFile(model + "Monument.length");
            return saved.find("P1,P2,3.400000,0.002000") != std::string::npos &&
                   saved.find("P3,P4,3.400000,0.002000") != std::string::npos;
        },
        10s))
        << journeys::ReadFile(model + "Monument.length");
}

// Registration without transformation: a second copy of the demonstration model registered
// into the open one from the Registration mode's menu; its photographs come in under new
// titles, the station list and the saved model hold it.
TEST_F(OrientationSetupJourney, AnotherModelRegisteredWithoutTransformation) {
    namespace fs = std::filesystem;
    std::string model;
    auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model);
    ASSERT_TRUE(main);
    const std::string sources = WorkFolder() + "/Sources/";
    fs::create_directories(sources);
    fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument", sources + "Monument",
             fs::copy_options::recursive);
    Shot("model open");

    // Registration > Register Models without Transformation.
    std::optional<journeys::WindowInfo> dialog;
    ChooseSourceModel(*main, {"r", "Return"}, sources, dialog);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(dialog);
    const auto ok = At(*dialog, 284, 193, 380, 210);
    screen().Click(ok.first, ok.second);
    auto done = screen().WaitForTitle("Scene Weaver", 30s);
    ASSERT_TRUE(done) << "no word of the registration";
    screen().WaitForFocus(*done, 3s);
    Shot("registered");
    screen().Key("Return");
    ASSERT_TRUE(NoMessageBox());

    // The photographs under new titles, the station in the saved station list.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return fs::exists(model + "img_1.1.bmp") && fs::exists(model + "img_3.1.ext"); },
        10s));
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(model + "Monument.stationlist").find("Monument") !=
                   std::string::npos;
        },
        10s))
        << "the station was not saved";
    EXPECT_NE(journeys::ReadFile(model + "Monument.cameralist").find("Cam28.1"), std::string::npos);

    // Registration > Registration Results: the station's row on the Transformation page.
    Menu(*main, "r", {"r", "r", "Return"});
    auto results = screen().WaitForDialog("Registration Results", 10s);
    ASSERT_TRUE(results) << "no registration results";
    // Shown once it takes the keys.
    screen().WaitForFocus(*results, 5s);
    Shot("registration results");
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Registration Results", 10s));
}

// Registration by the instrument station: the OCC/BS Settings take the occupied point from
// the drop-down of the model's points and a typed azimuth; the registered copy of the model
// lies turned by it about that point. Then Delete All Tie Points, answered No, and Add Tie
// Point switched on and off by its key.
TEST_F(OrientationSetupJourney, AnotherModelRegisteredByItsInstrumentStation) {
    namespace fs = std::filesystem;
    std::string model;
    auto main = OpenDemonstrationModel(kSceneWeaverProgram, &model);
    ASSERT_TRUE(main);
    const std::string sources = WorkFolder() + "/Sources/";
    fs::create_directories(sources);
    fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument", sources + "Monument",
             fs::copy_options::recursive);

    // Registration > Register Models with OCC/BS ("o").
    std::optional<journeys::WindowInfo> dialog;
    ChooseSourceModel(*main, {"o"}, sources, dialog);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(dialog);
    const auto ok = At(*dialog, 284, 193, 380, 210);
    screen().Click(ok.first, ok.second);
    auto occ = screen().WaitForDialog("OCC/BS Settings", 20s);
    ASSERT_TRUE(occ) << "no OCC/BS settings";
    ASSERT_TRUE(screen().WaitForFocus(*occ, 5s));
    Shot("occ/bs settings");
    // Dialog 554 is 640 x 170 units with its list at (7, 7). The first row's "OCC Name"
    // cell lies about 160 pixels in, past "Model Name" (its text and 50 pixels).
    const auto list = At(*occ, 7, 7, 640, 170);
    const int cellX = list.first + 160, cellY = list.second + 34;
    const Image row = screen().Capture(list.first, list.second + 24, occ->width - 40, 20);
    auto rowChanged = [&](int pixels) {
        return screen().WaitForScreen(
            [&](const Image& shot) {
                return shot.Crop(list.first, list.second + 24, occ->width - 40, 20)
                           .CountDifferent(row) > pixels;
            },
            2s);
    };
    // A click opens the drop-down over the cell; Down picks the first point.
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Click(cellX, cellY);
            return rowChanged(20);
        },
        20s))
        << "the drop-down did not open over the cell";
    const Image beforePick = screen().Capture(list.first, list.second + 24, occ->width - 40, 20);
    screen().Key("Down");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(list.first, list.second + 24, occ->width - 40, 20)
                       .CountDifferent(beforePick) > 100;
        },
        10s))
        << "the picked point did not fill the row";
    Shot("occupied point picked");
    // Right moves the editor along the row to "BS Azimuth", where 45 is typed.
    const Image picked = screen().Capture(list.first, list.second + 24, occ->width - 40, 20);
    for (int k = 0; k < 8; ++k)
        screen().Key("Right");
    screen().Type("45");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(list.first, list.second + 24, occ->width - 40, 20)
                       .CountDifferent(picked) > 20;
        },
        10s))
        << "the editor did not reach the azimuth";
    Shot("azimuth typed");
    const auto occOk = At(*occ, 547, 157, 640, 170);
    screen().Click(occOk.first, occOk.second);
    auto results = screen().WaitForDialog("Registration Results", 20s);
    ASSERT_TRUE(results) << "no registration results";
    screen().WaitForFocus(*results, 5s);
    Shot("occ/bs results");
    screen().Key("Return");
    auto ask = screen().WaitForTitle("Scene Weaver", 20s);
    ASSERT_TRUE(ask) << "no question to register";
    screen().WaitForFocus(*ask, 3s);
    Shot("register these models");
    screen().Key("Return");  // Yes
    // The completion message is a new box of the same title.
    std::optional<journeys::WindowInfo> done;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            done = screen().WaitForTitle("Scene Weaver", 1s);
            return done && done->id != ask->id;
        },
        30s))
        << "no word of the registration";
    screen().WaitForFocus(*done, 3s);
    Shot("registered by occ/bs");
    screen().Key("Return");
    ASSERT_TRUE(NoMessageBox());

    // The copy's P5 (-5, -5, 0) about P1 (-1.7, -1.7, 3) of the list's first point, turned
    // 45 degrees clockwise from the source station's north: (-8.7711, -1.7, 3).
    std::string line;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            std::istringstream in(journeys::ReadFile(model + "Monument.point"));
            while (std::getline(in, line))
                if (line.rfind("P5,", 0) == 0 && line.find("Monument_GCP") != std::string::npos)
                    return true;
            return false;
        },
        10s))
        << "the registered points were not saved";
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "P5,%lf,%lf,%lf", &x, &y, &z), 3) << line;
    EXPECT_NEAR(x, -1.7 - 5.0 * std::sqrt(2.0), 1e-3) << line;
    EXPECT_NEAR(y, -1.7, 1e-3) << line;
    EXPECT_NEAR(z, 3.0, 1e-3) << line;

    // Registration > Delete All Tie Points, answered No.
    Menu(*main, "r", {"d"});
    auto question = screen().WaitForTitle("Scene Weaver", 10s);
    ASSERT_TRUE(question) << "no question before deleting the tie points";
    screen().WaitForFocus(*question, 3s);
    Shot("delete all tie points");
    screen().Key("n");
    ASSERT_TRUE(NoMessageBox());

    // P, Add Tie Point: the point measurement window; P again ends the plotting.
    screen().Focus(*main);
    ASSERT_TRUE(screen().WaitForFocus(*main, 5s));
    screen().Key("p");
    ASSERT_TRUE(screen().WaitForWindow("Point Measurement", 10s)) << "no point measurement";
    Shot("add tie point");
    screen().Focus(*main);
    ASSERT_TRUE(screen().WaitForFocus(*main, 5s));
    screen().Key("p");
    EXPECT_TRUE(screen().WaitForNoWindow("Point Measurement", 10s)) << "the plotting went on";
}

// Registration by tie points: both models hold the five outer control points once more on
// the tie-point layer; the run shows its Transformation and Tie Points pages, writes
// "RegistrationResult.txt" and registers the copy onto the model.
TEST_F(OrientationSetupJourney, AnotherModelRegisteredByItsTiePoints) {
    namespace fs = std::filesystem;
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    const std::string sources = WorkFolder() + "/Sources/";
    fs::create_directories(sources);
    fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument", sources + "Monument",
             fs::copy_options::recursive);
    const char* const ties =
        "T5,-5.000000,-5.000000,0.000000,TiePoint,0,0,\n"
        "T6,0.000000,-5.500000,0.000000,TiePoint,0,0,\n"
        "T7,5.000000,-5.000000,0.000000,TiePoint,0,0,\n"
        "T8,-6.000000,0.000000,0.000000,TiePoint,0,0,\n"
        "T9,6.000000,0.000000,0.000000,TiePoint,0,0,\n";
    for (const std::string& folder : {demo.model, sources + "Monument/"})
        ASSERT_TRUE(testsupport::AppendFileBytes(folder + "Monument.point", ties));
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main);
    screen().DoubleClick(main->x + 98, main->y + 182);
    ASSERT_TRUE(screen().WaitForScreen(
        [](const Image& shot) {
            return shot.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
        },
        30s))
        << "the model did not open";

    // Registration > Register Models with Tie Points ("t").
    std::optional<journeys::WindowInfo> dialog;
    ChooseSourceModel(*main, {"t"}, sources, dialog);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(dialog);
    const auto ok = At(*dialog, 284, 193, 380, 210);
    screen().Click(ok.first, ok.second);
    // The models' tie-point list comes first; Close (Return) goes on with the run.
    auto tiePoints = screen().WaitForDialog("Tie Point List (Model)", 30s);
    ASSERT_TRUE(tiePoints) << "no tie-point list of the models";
    ASSERT_TRUE(screen().WaitForFocus(*tiePoints, 5s));
    Shot("tie point list");
    screen().Key("Return");
    auto results = screen().WaitForDialog("Registration Results", 30s);
    ASSERT_TRUE(results) << "no registration results";
    ASSERT_TRUE(screen().WaitForFocus(*results, 5s));
    Shot("transformation page");
    // Ctrl+Tab turns to the Tie Points page.
    const Image first = screen().Capture(results->x, results->y, results->width, results->height);
    screen().Key("Tab", {"Control_L"});
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(results->x, results->y, results->width, results->height)
                       .CountDifferent(first) > 500;
        },
        10s))
        << "the Tie Points page did not come";
    Shot("tie points page");
    screen().Key("Return");
    auto ask = screen().WaitForTitle("Scene Weaver", 20s);
    ASSERT_TRUE(ask) << "no question to register";
    screen().WaitForFocus(*ask, 3s);
    screen().Key("Return");  // Yes
    std::optional<journeys::WindowInfo> done;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            done = screen().WaitForTitle("Scene Weaver", 1s);
            return done && done->id != ask->id;
        },
        30s))
        << "no word of the registration";
    screen().WaitForFocus(*done, 3s);
    Shot("registered by tie points");
    screen().Key("Return");
    ASSERT_TRUE(NoMessageBox());
    EXPECT_TRUE(fs::exists(demo.model + "RegistrationResult.txt"));
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(demo.model + "Monument.point").find("Monument_TiePoint") !=
                   std::string::npos;
        },
        10s))
        << "the registered tie points were not saved";
}

}  // namespace
