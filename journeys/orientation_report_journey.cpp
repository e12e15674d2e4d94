// The orientation report as a user reaches it: the demonstration model opened from its
// project, Calculate Orientation (F9) in the orientation mode, and the report sheet with its
// pages walked through by the keyboard, each page photographed; the run's result file
// "BundleResult.txt" lists the same images. From the Camera Locations page the positions
// are saved into a CSV file and a G-record file and registered into the model twice; the
// files and the saved model hold the values of the result file. An oriented photograph
// deleted from the Image List pane is gone from the next run and the Camera Location List.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kProfile = "Scene Weaver";
using journeys::kSceneWeaverTitle;
// The DLT choice on the orientation settings' method page, from the sheet's corner: the
// second radio button, below the first one's two lines of notes.
constexpr int kDltChoiceX = 54, kDltChoiceY = 165;
// The DLT report's image rows, from the dialog's corner.
constexpr int kDltRowX = 34, kDltFirstRowY = 55, kDltRowHeight = 17;
// The first thumbnail of the Image List pane along the bottom of the main window.
constexpr int kFirstThumbnailX = 57, kFirstThumbnailY = 911;
// Blank parts of the title bars of the two image windows then open, img_1 right of img_2.
constexpr int kImage1TitleX = 930, kImage2TitleX = 575, kImageTitleY = 144;

struct Position {
    double x = 0, y = 0, z = 0;
};

// The fields of a line cut at `separator`, blanks around each field removed.
std::vector<std::string> Fields(const std::string& line, char separator) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, separator)) {
        const size_t b = field.find_first_not_of(" \t\r");
        const size_t e = field.find_last_not_of(" \t\r");
        out.push_back(b == std::string::npos ? std::string() : field.substr(b, e - b + 1));
    }
    return out;
}

// The sample's control points, layer "GCP".
const std::pair<const char*, Position> kSampleControl[] = {
    {"P1", {-1.7, -1.7, 3.0}},  {"P2", {1.7, -1.7, 3.0}},  {"P3", {1.7, 1.7, 3.0}},
    {"P4", {-1.7, 1.7, 3.0}},   {"P5", {-5.0, -5.0, 0.0}}, {"P6", {0.0, -5.5, 0.0}},
    {"P7", {5.0, -5.0, 0.0}},   {"P8", {-6.0, 0.0, 0.0}},  {"P9", {6.0, 0.0, 0.0}},
    {"P10", {-3.5, -3.0, 0.0}}, {"P11", {3.5, -3.0, 0.0}},
};
// What a DLT leaves of an exactly measured target, in pixels: the file's rounding and the
// measured points' own.
constexpr double kDltResidualLimit = 0.5;

struct Residual {
    std::string point;
    double dx = 0, dy = 0;
};

// The rows of the DLT file's "Control Point Coordinates" table, by point name.
std::map<std::string, Position> DltControlPoints(const std::string& text) {
    std::map<std::string, Position> points;
    const size_t at = text.find("Control Point Coordinates");
    if (at == std::string::npos)
        return points;
    std::istringstream in(text.substr(at, text.find("Number of Control Points", at) - at));
    std::string line;
    std::getline(in, line);  // the title
    std::getline(in, line);  // the headings
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name;
        Position p;
        if (row >> name >> p.x >> p.y >> p.z)
            points[name] = p;
    }
    return points;
}

// The residuals of each image's "Image Coordinates and Residuals" table, by image name;
// rows without residuals (tie points) are left out.
std::map<std::string, std::vector<Residual>> DltResiduals(const std::string& text) {
    std::map<std::string, std::vector<Residual>> images;
    std::istringstream in(text.substr(std::min(text.find("[ Image Coordinates ]"), text.size())));
    std::string line, image;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line, '\t');
        if (f.size() >= 3 && f[1] == "Image Name") {
            image = f[2];
            images[image];
        } else if (!image.empty() && f.size() == 6 && f[1] != "PointName") {
            Residual r{f[1], 0, 0};
            char* end = nullptr;
            r.dx = std::strtod(f[4].c_str(), &end);
            const bool dxRead = end != f[4].c_str();
            r.dy = std::strtod(f[5].c_str(), &end);
            if (dxRead && end != f[5].c_str())
                images[image].push_back(r);
        }
    }
    return images;
}

// The camera positions of the result file's "[ Camera Locations ]" table, by image name.
std::map<std::string, Position> ResultFileCameras(const std::string& text) {
    std::map<std::string, Position> cameras;
    const size_t at = text.find("[ Camera Locations ]");
    if (at == std::string::npos)
        return cameras;
    std::stringstream in(text.substr(at));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("[ ", 0) != 0) {
        const std::vector<std::string> f = Fields(line, '\t');
        // A leading tab, the name, Xo, Yo, Zo and the three angles.
        if (f.size() >= 5 && f[1].rfind("img_", 0) == 0)
            cameras[f[1]] = {std::atof(f[2].c_str()), std::atof(f[3].c_str()),
                             std::atof(f[4].c_str())};
    }
    return cameras;
}

// The points of a layer in the model's point file ("name,x,y,z,layer,...").
std::map<std::string, Position> LayerPoints(const std::string& text, const std::string& layer,
                                            int& count) {
    std::map<std::string, Position> points;
    count = 0;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line, ',');
        if (f.size() >= 5 && f[4] == layer) {
            points[f[0]] = {std::atof(f[1].c_str()), std::atof(f[2].c_str()),
                            std::atof(f[3].c_str())};
            ++count;
        }
    }
    return points;
}

// The check character of a G record: the byte sum of its text up to the comma after z,
// modulo 64, plus 32.
char GRecordCheck(const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    return static_cast<char>(sum % 64 + 32);
}

class OrientationReportJourney : public Journey {
protected:
    // The model opened from its project in the orientation screen; the main window.
    std::optional<journeys::WindowInfo> OpenModel() {
        WriteProfile(kProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kProfile, "System", "Unit", "0");
        demo_ = journeys::MakeDemonstrationProject(WorkFolder());
        if (!Launch(kProgram, {"/nosplash", demo_.project}))
            return std::nullopt;
        if (!screen().WaitForWindow(kSceneWeaverTitle, 30s)) {
            ADD_FAILURE() << "the main window did not appear";
            return std::nullopt;
        }
        screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s);
        screen().DoubleClick(98, 182);
        auto main = screen().WaitForWindow("Monument", 20s);
        if (!main) {
            ADD_FAILURE() << "the model did not open";
            return std::nullopt;
        }
        Shot("model opened");
        screen().Key("F7");
        return main;
    }
    // The model opened, F9 and the report sheet.
    std::optional<journeys::WindowInfo> CalculateOrientation() {
        if (!OpenModel())
            return std::nullopt;
        const journeys::Image under = screen().Capture();
        screen().Key("F9");
        auto sheet = screen().WaitForDialog("Orientation Results", 60s);
        if (!sheet) {
            ADD_FAILURE() << "the report sheet did not appear";
            return sheet;
        }
        // The first page drawn before the tabs are walked: each next page is told by the
        // change of the picture.
        screen().WaitForPainted(*sheet, under, 30s);
        screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 10s);
        return sheet;
    }
    // The next tab of the sheet, awaited by its picture: a slow machine draws it later.
    void NextPage(const journeys::WindowInfo& sheet, const char* name) {
        screen().Focus(sheet);
        const journeys::Image before = screen().Capture();
        screen().Key("Tab", {"Control_L"});
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& s) { return s.CountDifferent(before) > 1000; }, 10s))
            << "the tab did not change to " << name;
        Shot(name);
    }
    // A message box (titled by the program's name alone) answered with Return; false when
    // none came.
    bool AnswerMessage(const std::string& label) {
        auto box = screen().WaitForTitle("Scene Weaver", 10s);
        if (!box)
            return false;
        screen().WaitForFocus(*box, 3s);
        Shot(label);
        screen().Key("Return");
        return journeys::WaitUntil(
            [&] {
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.id == box->id)
                        return false;
                return true;
            },
            10s);
    }
    bool NoMessageBox(std::chrono::milliseconds wait) {
        return !screen().WaitForTitle("Scene Weaver", wait);
    }
    // Save File on the Camera Locations page: the question, the save dialog (in the model
    // folder) with the name `downs` entries below CSV, the coordinate-file dialog taken as it
    // is, and the count of saved points.
    void SaveCameraPositions(const journeys::WindowInfo& sheet, const std::string& name,
                             int downs) {
        screen().Focus(sheet);
        screen().Key("w", {"Alt_L"});
        ASSERT_TRUE(AnswerMessage("save question " + name)) << "Save File asked nothing";
        auto save = screen().WaitForDialog("Save", 10s);
        ASSERT_TRUE(save) << "the save dialog did not appear";
        screen().Key("a", {"Control_L"});
        screen().Type(name);
        screen().Key("Tab");
        for (int i = 0; i < downs; ++i)
            screen().Key("Down");
        screen().WaitForStill(save->x, save->y, save->width, save->height, 5s);
        Shot("save dialog " + name);
        screen().Key("Return");
        auto points = screen().WaitForDialog("Coordinate File", 10s);
        ASSERT_TRUE(points) << "the coordinate-file dialog did not appear";
        Shot("coordinate file " + name);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Coordinate File", 10s));
        ASSERT_TRUE(AnswerMessage("saved " + name)) << "no word of the points saved";
    }

    journeys::DemonstrationProject demo_;
};

TEST_F(OrientationReportJourney, CalculateOrientationOpensTheReportSheet) {
    const auto sheet = CalculateOrientation();
    ASSERT_TRUE(sheet);
    Shot("result list");
    const std::string result = demo_.model + "BundleResult.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(result).find("img_1") != std::string::npos; }, 10s))
        << "no BundleResult.txt";
    // The camera locations of the file are where the sample placed the cameras.
    const std::string text = journeys::ReadFile(result);
    for (int n = 1; n <= 3; ++n) {
        const auto found = journeys::CameraLocation(text, "img_" + std::to_string(n));
        ASSERT_TRUE(found) << "img_" << n << " has no camera location:\n" << text;
        const auto truth = journeys::DemonstrationCamera(n);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR((*found)[k], truth[k], 0.005) << "img_" << n << " coordinate " << k;
    }

    // The other pages of the bundle report: Image Coordinates, then Camera Locations.
    NextPage(*sheet, "image coordinates");
    NextPage(*sheet, "camera locations");

    // Escape closes the sheet; the model stays.
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));
    Shot("closed");
}

TEST_F(OrientationReportJourney, CameraLocationsAreSavedAndRegisteredAsTheResultFileHasThem) {
    const auto sheet = CalculateOrientation();
    ASSERT_TRUE(sheet);
    const std::string result = demo_.model + "BundleResult.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return ResultFileCameras(journeys::ReadFile(result)).size() == 3; }, 10s))
        << journeys::ReadFile(result);
    const std::map<std::string, Position> cameras = ResultFileCameras(journeys::ReadFile(result));
    NextPage(*sheet, "image coordinates");
    NextPage(*sheet, "camera locations");

    // Saved as CSV: one line per image with the page's position.
    SaveCameraPositions(*sheet, "cams", 0);
    const std::string csv = journeys::ReadFile(demo_.model + "cams.csv");
    int saved = 0;
    const std::map<std::string, Position> inCsv = LayerPoints(csv, "CameraPosition", saved);
    EXPECT_EQ(saved, 3) << csv;
    for (const auto& [name, p] : cameras) {
        ASSERT_EQ(inCsv.count(name), 1u) << name << " missing from\n" << csv;
        const Position& q = inCsv.at(name);
        EXPECT_LT(std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(q.z - p.z), 3e-4) << name;
    }

    // Saved with the second file type under a name ending in .apa: the file is "cams.txt"
    // with one G record per image, each with its check character.
    SaveCameraPositions(*sheet, "cams.apa", 1);
    const std::string apa = journeys::ReadFile(demo_.model + "cams.txt");
    EXPECT_EQ(apa.rfind("A,01,Z,\r\n", 0), 0u) << apa;
    EXPECT_TRUE(apa.size() > 4 && apa.substr(apa.size() - 4) == "Z,&,") << apa;
    int records = 0;
    std::stringstream in(apa);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("G,", 0) != 0)
            continue;
        ++records;
        // "G,name,x,y,z," then the check character, a comma and CR.
        const size_t body = line.size() - 3;
        ASSERT_GT(line.size(), 4u);
        EXPECT_EQ(line[body], GRecordCheck(line.substr(0, body))) << line;
        const std::vector<std::string> f = Fields(line, ',');
        ASSERT_GE(f.size(), 5u) << line;
        ASSERT_EQ(cameras.count(f[1]), 1u) << line;
        EXPECT_LT(std::fabs(std::atof(f[2].c_str()) - cameras.at(f[1]).x), 6e-4) << line;
    }
    EXPECT_EQ(records, 3) << apa;
    EXPECT_FALSE(std::filesystem::exists(demo_.model + "cams.apa"));

    // Regist Coord with every row selected: the question, then the count registered.
    screen().Focus(*sheet);
    screen().Key("a", {"Alt_L"});
    screen().Key("s", {"Alt_L"});
    ASSERT_TRUE(AnswerMessage("register question")) << "Regist Coord asked nothing";
    ASSERT_TRUE(AnswerMessage("registered")) << "no word of the points registered";
    EXPECT_TRUE(NoMessageBox(1s));
    // Again: the same question, then whether the layer's points are to be updated, then
    // the count.
    screen().Focus(*sheet);
    screen().Key("s", {"Alt_L"});
    ASSERT_TRUE(AnswerMessage("register question again"));
    ASSERT_TRUE(AnswerMessage("layer will be updated")) << "the second registration asked nothing";
    ASSERT_TRUE(AnswerMessage("registered again"));
    EXPECT_TRUE(NoMessageBox(1s));

    // Undo in the model's window takes the second registration back; the report shown is
    // made again over the model's orientation, a new window from its first page.
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 5s);
    ASSERT_TRUE(main);
    const journeys::Image beforeUndo = screen().Capture(sheet->x, sheet->y, sheet->width, 60);
    screen().Focus(*main);
    screen().MoveTo(main->x + main->width - 120, main->y + main->height - 260);
    screen().Key("z", {"Control_L"});
    std::optional<journeys::WindowInfo> again;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            again = screen().FindWindow("Orientation Results");
            return again && again->id != sheet->id;
        },
        10s))
        << "the report was not made again after Undo";
    ASSERT_TRUE(again);
    // The tab bar shows the first page current again.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(again->x, again->y, again->width, 60).CountDifferent(beforeUndo) > 100;
        },
        10s));
    Shot("after undo");

    // The model saved (the tool bar's Save button): the layer holds each camera once.
    screen().Focus(*again);
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));
    screen().Focus(*main);
    screen().Click(94, 76);
    const std::string pointFile = demo_.model + "Monument.point";
    int registered = 0;
    std::map<std::string, Position> inModel;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            inModel = LayerPoints(journeys::ReadFile(pointFile), "CameraPosition", registered);
            return registered > 0;
        },
        20s))
        << journeys::ReadFile(pointFile);
    EXPECT_EQ(registered, 3) << journeys::ReadFile(pointFile);
    for (const auto& [name, p] : cameras) {
        ASSERT_EQ(inModel.count(name), 1u) << name;
        EXPECT_LT(std::fabs(inModel.at(name).z - p.z), 3e-4) << name;
    }
    Shot("saved");
}

// An oriented photograph deleted from the Image List pane: its thumbnail clicked, Delete and
// Yes to the question; the next Calculate Orientation leaves it out of BundleResult.txt, and
// the Camera Location List of an image window lists only the images left, with the positions
// the file has for them.
TEST_F(OrientationReportJourney, ADeletedImageLeavesTheNextRunAndTheCameraLocationList) {
    auto sheet = CalculateOrientation();
    ASSERT_TRUE(sheet);
    const std::string result = demo_.model + "BundleResult.txt";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return ResultFileCameras(journeys::ReadFile(result)).size() == 3; }, 10s))
        << journeys::ReadFile(result);
    screen().Focus(*sheet);
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));

    // img_1, the first thumbnail, chosen and deleted.
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 5s);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const journeys::Image unselected =
        screen().Capture(main->x, main->y + kFirstThumbnailY - 60, 300, 120);
    screen().Click(main->x + kFirstThumbnailX, main->y + kFirstThumbnailY);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(main->x, main->y + kFirstThumbnailY - 60, 300, 120)
                       .CountDifferent(unselected) > 20;
        },
        5s))
        << "the thumbnail did not show itself chosen";
    Shot("img_1 chosen");
    screen().Key("Delete");
    ASSERT_TRUE(AnswerMessageBox("img_1 will be deleted", 10s, "y")) << "Delete asked nothing";
    Shot("img_1 deleted");

    // The next run: two cameras, img_1 not among them, each where the sample put it.
    screen().Focus(*main);
    const journeys::Image under = screen().Capture();
    screen().Key("F9");
    sheet = screen().WaitForDialog("Orientation Results", 60s);
    ASSERT_TRUE(sheet) << "the second run showed no report";
    screen().WaitForPainted(*sheet, under, 30s);
    std::map<std::string, Position> cameras;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            cameras = ResultFileCameras(journeys::ReadFile(result));
            return cameras.size() == 2;
        },
        20s))
        << journeys::ReadFile(result);
    EXPECT_EQ(cameras.count("img_1"), 0u) << journeys::ReadFile(result);
    for (int n : {2, 3}) {
        const std::string name = "img_" + std::to_string(n);
        ASSERT_EQ(cameras.count(name), 1u) << name << " missing:\n" << journeys::ReadFile(result);
        const auto truth = journeys::DemonstrationCamera(n);
        EXPECT_NEAR(cameras.at(name).x, truth[0], 0.005) << name;
        EXPECT_NEAR(cameras.at(name).y, truth[1], 0.005) << name;
        EXPECT_NEAR(cameras.at(name).z, truth[2], 0.005) << name;
    }
    screen().Focus(*sheet);
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Orientation Results", 10s));

    // img_2, now first in the pane, opened; its Orientation > Camera Location List saved as
    // CSV holds the two images left.
    screen().Focus(*main);
    screen().DoubleClick(main->x + kFirstThumbnailX, main->y + kFirstThumbnailY);
    // Its first pyramid level is made as it opens.
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(demo_.model + "Pyramid/~img_2.1.tmp"); }, 30s))
        << "img_2 did not open";
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    const journeys::Image underList = screen().Capture();
    screen().Key("l");
    auto list = screen().WaitForDialog("Camera Location List", 3s);
    if (!list) {
        screen().Key("Return");
        list = screen().WaitForDialog("Camera Location List", 10s);
    }
    ASSERT_TRUE(list) << "no camera location list";
    screen().WaitForPainted(*list, underList, 20s);
    screen().WaitForStill(list->x, list->y, list->width, list->height, 5s);
    Shot("camera location list");
    SaveCameraPositions(*list, "left", 0);
    const std::string csv = journeys::ReadFile(demo_.model + "left.csv");
    int saved = 0;
    const std::map<std::string, Position> listed = LayerPoints(csv, "CameraPosition", saved);
    EXPECT_EQ(saved, 2) << csv;
    EXPECT_EQ(listed.count("img_1"), 0u) << csv;
    for (const auto& [name, p] : cameras) {
        ASSERT_EQ(listed.count(name), 1u) << name << " missing from\n" << csv;
        const Position& q = listed.at(name);
        EXPECT_LT(std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(q.z - p.z), 3e-4) << name;
    }
    screen().Focus(*list);
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Camera Location List", 10s));
}

// The DLT method chosen in the orientation settings: Calculate Orientation shows the DLT
// report with a row per image as "DltResult.txt" has it; Remeasure without a row asks for
// one; an image window made active selects its row; the image window's Camera Location
// List shows the images' positions.
TEST_F(OrientationReportJourney, DltReportShowsTheImagesAndFollowsTheActiveImage) {
    const auto main = OpenModel();
    ASSERT_TRUE(main);
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("s");
    screen().Key("Return");
    auto settings = screen().WaitForDialog("Orientation Settings", 10s);
    ASSERT_TRUE(settings) << "no orientation settings sheet";
    Shot("settings");
    // The method page's second choice, "Single Orientation ( DLT Method )".
    const journeys::Image page = screen().Capture(settings->x, settings->y, settings->width, 220);
    screen().Click(settings->x + kDltChoiceX, settings->y + kDltChoiceY);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(settings->x, settings->y, settings->width, 220).CountDifferent(page) > 20;
        },
        5s))
        << "the DLT method was not ticked";
    Shot("dlt chosen");
    // OK, at the sheet's lower right corner.
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Click(settings->x + settings->width - 137,
                           settings->y + settings->height - 22);
            return screen().WaitForNoWindow("Orientation Settings", 3s);
        },
        15s))
        << "the settings sheet did not close";
    // A new method clears the results, which the program asks first.
    ASSERT_TRUE(AnswerMessage("results will be initialized"));

    screen().Focus(*main);
    const journeys::Image underDlt = screen().Capture();
    screen().Key("F9");
    auto dlt = screen().WaitForDialog("( DLT )", 60s);
    ASSERT_TRUE(dlt) << "the DLT report did not appear";
    // Its rows are clicked next: they are waited for drawn.
    screen().WaitForPainted(*dlt, underDlt, 30s);
    screen().WaitForStill(dlt->x, dlt->y, dlt->width, dlt->height, 5s);
    Shot("dlt report");
    const std::string text = journeys::ReadFile(demo_.model + "DltResult.txt");
    ASSERT_NE(text.find("img_3"), std::string::npos) << text;
    // The control points as the sample placed them, and each image's targets where its DLT
    // puts them: the sample's photographs show their targets exactly where a pinhole camera
    // would, which a DLT reproduces to rounding.
    const std::map<std::string, Position> control = DltControlPoints(text);
    ASSERT_EQ(control.size(), std::size(kSampleControl)) << text;
    for (const auto& [name, at] : kSampleControl) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(control.count(name));
        EXPECT_NEAR(control.at(name).x, at.x, 1e-4);
        EXPECT_NEAR(control.at(name).y, at.y, 1e-4);
        EXPECT_NEAR(control.at(name).z, at.z, 1e-4);
    }
    const std::map<std::string, std::vector<Residual>> residuals = DltResiduals(text);
    for (const char* image : {"img_1", "img_2", "img_3"}) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(residuals.count(image)) << text;
        // A DLT needs six control points; the sample's cameras each see more.
        EXPECT_GE(residuals.at(image).size(), 6u);
        for (const Residual& r : residuals.at(image)) {
            EXPECT_LT(std::abs(r.dx), kDltResidualLimit) << r.point;
            EXPECT_LT(std::abs(r.dy), kDltResidualLimit) << r.point;
        }
    }

    // Remeasure with no image row selected asks for one.
    screen().Focus(*dlt);
    screen().Key("m", {"Alt_L"});
    ASSERT_TRUE(AnswerMessage("no image selected")) << "Remeasure asked nothing";

    // The row of img_2, then Remeasure: its image window opens.
    screen().Click(dlt->x + kDltRowX, dlt->y + kDltFirstRowY + kDltRowHeight);
    screen().WaitForStill(dlt->x, dlt->y, dlt->width, dlt->height, 5s);
    Shot("img_2 row");
    screen().Focus(*dlt);
    screen().Key("m", {"Alt_L"});
    EXPECT_TRUE(screen().WaitForWindow("img_2", 20s)) << "the image did not open";
    const auto rows = [&] {
        return screen().Capture(dlt->x + 12, dlt->y + 45, 560, 3 * kDltRowHeight + 6);
    };
    const journeys::Image img2Selected =
        screen().WaitForStill(dlt->x + 12, dlt->y + 45, 560, 3 * kDltRowHeight + 6, 10s);
    Shot("img_2 opened");

    // Another row chosen by hand; then img_1 opened from its thumbnail in the Image List
    // pane: its window becomes the active one and the report selects img_1's row.
    screen().Click(dlt->x + kDltRowX, dlt->y + kDltFirstRowY + 2 * kDltRowHeight);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image&) { return rows().CountDifferent(img2Selected) > 200; }, 5s))
        << "the img_3 row was not selected";
    Shot("img_3 row");
    // The selection's colour, from the img_2 row's name cell.
    const journeys::Rgb selection = img2Selected.at(40, kDltRowHeight + 10);
    const auto rowShare = [&](const journeys::Image& r, int row) {
        return r.Crop(30, row * kDltRowHeight + 6, 40, 8).ShareOf(selection, 24);
    };
    screen().Focus(*main);
    screen().DoubleClick(main->x + kFirstThumbnailX, main->y + kFirstThumbnailY);
    // Its first pyramid level is made as it opens.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(demo_.model + "Pyramid/~img_1.1.tmp"); }, 20s))
        << "img_1 did not open";
    // Without a window manager the main window now covers the report: bring it up again.
    // The main window, given the keyboard, may bring back the image window that was active
    // before (img_2): the report's selection follows whichever image window is active, told
    // by its title bar in the selection's colour.
    screen().Focus(*dlt);
    const auto titleActive = [&](const journeys::Image& s, int x) {
        return s.Crop(main->x + x, main->y + kImageTitleY, 50, 6).ShareOf(selection, 40) > 0.5;
    };
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            const journeys::Image r = rows();
            const bool img1 = titleActive(s, kImage1TitleX) && rowShare(r, 0) > 0.3;
            const bool img2 = titleActive(s, kImage2TitleX) && rowShare(r, 1) > 0.3;
            return (img1 || img2) && rowShare(r, 2) < 0.05;
        },
        10s))
        << "the report did not select the active image window's row";
    screen().WaitForStill(dlt->x, dlt->y, dlt->width, dlt->height, 5s);
    Shot("image window active");

    // Close hides the report; the model stays.
    screen().Focus(*dlt);
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("( DLT )", 10s));

    // The image window's Orientation > Camera Location List: the sheet of that one page
    // over the images the DLT oriented.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    const journeys::Image underList = screen().Capture();
    // Tie Point List shares the letter L: where it does, the letter only marks the first
    // of the two, Camera Location List, and Return takes it.
    screen().Key("l");
    auto list = screen().WaitForDialog("Camera Location List", 3s);
    if (!list) {
        screen().Key("Return");
        list = screen().WaitForDialog("Camera Location List", 10s);
    }
    ASSERT_TRUE(list) << "no camera location list";
    screen().WaitForPainted(*list, underList, 20s);
    screen().WaitForStill(list->x, list->y, list->width, list->height, 5s);
    Shot("camera location list");
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Camera Location List", 10s));
}

}  // namespace
