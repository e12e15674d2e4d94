// Every item of the menu bar that the cross-section window shows (Data > Cross Section >
// Create on the demonstration model, a line typed across the plinth and measured), chosen
// with the keys while the section is the window in front: each row of the table says what
// the item gives there, and the table is held against the model's menu of the resources,
// which the section's frame loads. Besides the walk: a section picked with the mouse in the
// model view, its ends' heights read back from the cross-section dialog, the scales set and
// read in the status bar, and the section printed.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/frame_menu_walk.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::FrameMenuRow;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;
using journeys::MenuGives;
using journeys::WindowInfo;

// The model's menu, as the section's frame loads it.
constexpr unsigned kSectionMenu = 129;
// The section window's part of the main window's title.
constexpr const char* kSectionFront = "[Cross Section ( Monument )]";

const std::vector<FrameMenuRow> kSectionWindowRows = journeys::JoinRows({
    {
        {"File",
         33600,
         MenuGives::kMessage,
         "",
         {"Are you sure you want to close current project?", "Yes", "No"}},  // New Project
        {"File", 33883, MenuGives::kWithheld},  // New Project(Kestra Data)
        {"File",
         33601,
         MenuGives::kDialog,
         "Open",
         {"Look in:", "File name:", "Files of type:"}},  // Open Project
        // Close Project, Close Model, a recent project and Exit end what the walk stands on:
        // each has a case of its own below.
        {"File", 33599, MenuGives::kLeftOut},                 // Close Project
        {"File", 33848, MenuGives::kWithheld},                // Save Project
        {"File", 57602, MenuGives::kLeftOut},                 // Close Model
        {"File", 57603, MenuGives::kWrites, "Monument.swm"},  // Save
        {"File",
         57604,
         MenuGives::kDialog,
         "Save Model",
         {"Please input model name.", "The model folder is created in the following place.",
          "Change..."}},  // Save As
        {"File",
         33164,
         MenuGives::kDialog,
         "Scale Setting ( Cross Section )",
         {"Horizontal Axis", "Vertical Axis", "Equalize scale of axes."}},  // Print
        {"File",
         57609,
         MenuGives::kDialog,
         "Scale Setting ( Cross Section )",
         {"Horizontal Axis", "Vertical Axis", "Equalize scale of axes."}},  // Print Preview
        {"File/Import",
         33752,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},  // Point File
        {"File/Import",
         33753,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},  // Shape File
        {"File/Import",
         33132,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},  // Elevation Text File
        {"File/Import",
         32973,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},            // Ortho-image File
        {"File/Import", 33852, MenuGives::kWithheld},  // Point File
        {"File/Import", 33296, MenuGives::kWithheld},  // Field-Orientation File
        {"File/Import",
         33297,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},  // Field-Scan File
        {"File/Import",
         33845,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},  // GeoNOTE Scanning File
        {"File/Import",
         33352,
         MenuGives::kDialog,
         "Open",
         {"File name:", "Files of type:"}},  // Point Cloud File
        {"File/Export",
         33754,
         MenuGives::kDialog,
         "Save As",
         {"File name:", "Files of type:"}},  // Point File
        {"File/Export",
         33755,
         MenuGives::kDialog,
         "Save As",
         {"File name:", "Files of type:"}},  // Shape File
        {"File/Export",
         33133,
         MenuGives::kDialog,
         "Save As",
         {"File name:", "Files of type:"}},            // Elevation Text File
        {"File/Export", 32974, MenuGives::kGrey},      // Ortho-image File
        {"File/Export", 33897, MenuGives::kWithheld},  // SITE Artifact File
        {"File/Export", 33899, MenuGives::kWithheld},  // SITE Feature File
        {"File/Export",
         33611,
         MenuGives::kDialog,
         "Export Point Cloud Files",
         {"All Point Clouds", "Displayed Point Clouds Only", "Decimation"}},  // Point Cloud File
        // The shown scan resampled into a grid beside the model's files.
        {"File/Export", 33673, MenuGives::kCreates, "ptcld-1.cl3", {"ptcld-1.ij"}},  // Random to IJ
        {"File", 57616, MenuGives::kLeftOut},                                        // Recent File
        {"File", 57665, MenuGives::kLeftOut},                                        // Exit
        {"Project",
         33623,
         MenuGives::kDialog,
         "New Model",
         {"Model Name:", "OK", "Cancel"}},     // New Model
        {"Project", 33620, MenuGives::kGrey},  // Open Model
        {"Project", 33622, MenuGives::kDialog, "Open", {"File name:", "Files of type:"}},  // Add
                                                                                           // Model
        {"Project", 33627, MenuGives::kGrey},   // Copy Model
        {"Project", 33618, MenuGives::kGrey},   // Delete Model
        {"Project", 33652, MenuGives::kGrey},   // Rename Model
        {"Project", 33628, MenuGives::kStays},  // Sort Model
        {"Edit", 57643, MenuGives::kGrey},      // Undo
        {"Edit", 57644, MenuGives::kGrey},      // Redo
        {"Edit", 32877, MenuGives::kStays},     // Select All
        {"Edit", 33027, MenuGives::kStays},     // Select
        {"Edit", 33060, MenuGives::kStays},     // Select Square Area
        {"Edit", 33077, MenuGives::kStays},     // Select Polygonal Area
        {"Edit", 32878, MenuGives::kGrey},      // Select None
        {"Edit", 32984, MenuGives::kGrey},      // Delete
        {"Data",
         32947,
         MenuGives::kDialog,
         "Layer Setting",
         {"Current Layer", "Layers:", "New(N)", "Merge(B)"}},  // Layer Setting
        {"Data",
         33230,
         MenuGives::kDialog,
         "Layer Information",
         {"Layer Name", "Color", "Line Style", "Line Width[pt]"}},  // Add Layer
        {"Data", 33254, MenuGives::kGrey},                          // Change Layer
        {"Data",
         32814,
         MenuGives::kDialog,
         "Point Measurement",
         {"Name:", "X:", "Measure", "Snap(S)..."}},  // Point
        {"Data",
         33101,
         MenuGives::kDialog,
         "Input Coordinates",
         {"Input Coordinate (XYZ:ENH)", "Name:", "Use for TIN Vertex"}},  // Input Coordinates
        {"Data",
         33059,
         MenuGives::kDialog,
         "Coordinate List",
         {"3D Coordinates", "Mathematical ( XYZ : ENH )", "Change Layer(L)"}},  // Coordinate List
        {"Data",
         33129,
         MenuGives::kDialog,
         "Snap Setting",
         {"Free", "Point", "Polyline Vertex", "TIN Vertex"}},  // Snap
        {"Data/Polyline",
         32966,
         MenuGives::kDialog,
         "Polyline Measurement",
         {"Open(O)", "Close(C)", "Reverse(R)", "Exit"}},  // Polyline
        {"Data/Polyline",
         32967,
         MenuGives::kMessage,
         "",
         {"Please select a polyline and retry this command."}},  // Open
        {"Data/Polyline",
         32968,
         MenuGives::kMessage,
         "",
         {"Please select a polyline and retry this command."}},  // Close
        {"Data/Polyline", 33037, MenuGives::kGrey},              // Switch Direction
        {"Data/Polyline",
         33148,
         MenuGives::kMessage,
         "",
         {"Please select a polyline and retry this command."}},  // Spline
        {"Data/Polyline",
         33146,
         MenuGives::kMessage,
         "",
         {"Please select a polyline and retry this command."}},  // Divide
        {"Data/Polyline",
         33147,
         MenuGives::kMessage,
         "",
         {"Please select 2 or more polylines and retry this command."}},  // Combine
        {"Data/Polyline",
         33149,
         MenuGives::kDialog,
         "Move Vertex Settings",
         {"Fix Depth", "Apply Snap Setting"}},  // Move Vertex
        {"Data/Contour Lines",
         33039,
         MenuGives::kDialog,
         "Creation of Contour Lines",
         {"TIN Z Range", "Minor Contour", "Major Contour", "Vertex Thinning"}},  // Create
        {"Data/Contour Lines", 33062, MenuGives::kGrey},                         // Delete All
        {"Data/Elevation Text",
         33252,
         MenuGives::kDialog,
         "Input Elevation Text",
         {"Elevation:", "Input", "Close"}},                // Plot
        {"Data/Elevation Text", 33040, MenuGives::kGrey},  // Delete All
        // Its dialog stands beside the section's window: the tool starts anew there, its six
        // coordinates set to 0, and the section's window stays in front.
        {"Data/Cross Section",
         33024,
         MenuGives::kFields,
         "Cross Section",
         {"Please specify 2 positions by mouse, or input coordinates.", "Measure", "Close"},
         {"0", "0", "0", "0", "0", "0"}},                 // Create
        {"Data/Cross Section", 33063, MenuGives::kGrey},  // Delete All
        // A coarse image held in memory while its check mark stands; chosen again, it ends.
        {"Data/Ortho-image", 33019, MenuGives::kToggles},  // Preview
        {"Data/Ortho-image",
         32946,
         MenuGives::kDialog,
         "Ortho-image Creation",
         {"Image name", "TIN Range", "Ground Resolution"}},  // Create
        {"Data/Ortho-image", 33080, MenuGives::kGrey},       // Remake Inside
        {"Data/Ortho-image", 33081, MenuGives::kGrey},       // Clear Inside
        {"Data/Ortho-image", 33082, MenuGives::kGrey},       // Clear Outside
        {"Data/Ortho-image", 32999, MenuGives::kGrey},       // Delete Ortho-image
        {"Data",
         33044,
         MenuGives::kDialog,
         "Parallel Translation",
         {"X Shift", "Y Shift", "Z Shift"}},  // Parallel Translation
        {"Data",
         33046,
         MenuGives::kDialog,
         "Rotation Angles",
         {"Rotation Angle", "Omega", "Phi", "Kappa"}},  // Rotational Transformation
        {"Data",
         33061,
         MenuGives::kDialog,
         "Scale Transformation",
         {"Scale", "OK", "Cancel"}},  // Scale Transformation
        {"Data",
         32956,
         MenuGives::kDialog,
         "Distance Setting",
         {"Point 1", "Point 2", "Slope Distance"}},  // Scale Transformation - Two Points Specified
        {"Data", 33984, MenuGives::kWithheld},       // Transformation Matrix
        {"Data",
         33045,
         MenuGives::kDialog,
         "Axis Conversion",
         {"New X", "New Y", "New Z"}},  // Axis Conversion
        {"Data",
         33289,
         MenuGives::kMessage,
         "",
         {"Select 3 or more points and retry this command."}},  // Adjust Level Plane
        {"Data",
         33290,
         MenuGives::kMessage,
         "",
         {"Select 2 points and retry this command."}},  // Adjust Vertical Axis
        {"Data",
         33014,
         MenuGives::kMessage,
         "",
         {"Cameras           \t:1\nImages             \t:3"}},  // Data Information
        {"Measure/Distance",
         32944,
         MenuGives::kDialog,
         "Distance ( Point Name Specified )",
         {"Point 1:", "Point 2:", "Horizontal Distance :",
          "Slope Distance :"}},  // Specify Point Name
        {"Measure/Distance",
         33026,
         MenuGives::kDialog,
         "Distance ( Specified by Mouse )",
         {"Point 1", "Point 2", "Horizontal Distance :", "Snap(S)..."}},  // Plot on Screen
        {"Measure/Area",
         33029,
         MenuGives::kMessage,
         "",
         {"Please select a polyline and retry this command."}},  // Polygon (Projected Area)
        {"Measure/Area",
         33030,
         MenuGives::kMessage,
         "",
         {"Please select a TIN and retry this command."}},  // TIN (Surface Area)
        {"Measure",
         33028,
         MenuGives::kMessage,
         "",
         {"Please select a polyline and retry this command."}},  // Polyline Length
        {"Measure",
         33291,
         MenuGives::kMessage,
         "",
         {"Please select a TIN and retry this command."}},  // Upper/Lower Volume
        {"Measure", 33292, MenuGives::kWithheld},           // Volume Difference
        {"View", 33052, MenuGives::kStays},                 // Zoom
        {"View", 32998, MenuGives::kStays},                 // Zoom Area
        {"View", 33168, MenuGives::kStays},                 // Pan
        // The map's window comes over the section's; a measurement brings the section's back.
        {"View", 33667, MenuGives::kFront, "[Monument]"},  // Open Map Window
        {"View", 33443, MenuGives::kGrey},                 // Front View
        {"View", 33444, MenuGives::kGrey},                 // Right Side View
        {"View", 33445, MenuGives::kGrey},                 // Left Side View
        {"View", 33586, MenuGives::kGrey},                 // Top View
        {"View",
         32997,
         MenuGives::kDialog,
         "Rotation Interval",
         {"Please input rotation interval when the numeric key, cursor key, and tool button "
          "pressed.",
          "[deg]"}},                        // Interval
        {"View", 33115, MenuGives::kGrey},  // Elevation View - Two Points Specified
        {"View",
         33033,
         MenuGives::kDialog,
         "Grid Setting ( Cross Section )",
         {"Automatic Setting", "Grid Interval", "Horizontal Axis", "Vertical Axis",
          "Grid Value Interval"}},                                 // Grid Setup
        {"View/Point Cloud Resolution", 33563, MenuGives::kGrey},  // 1/1
        {"View/Point Cloud Resolution", 33564, MenuGives::kGrey},  // 1/2
        {"View/Point Cloud Resolution", 33565, MenuGives::kGrey},  // 1/4
        {"View/Point Cloud Resolution", 33566, MenuGives::kGrey},  // 1/8
        {"View/Point Cloud Resolution", 33575, MenuGives::kGrey},  // 1/16
        {"View/Point Cloud Resolution", 33576, MenuGives::kGrey},  // 1/32
        {"View/Point Cloud Resolution", 33986, MenuGives::kGrey},  // 1/64
        {"View", 33034, MenuGives::kStays},                        // Update Display
        {"View", 33616, MenuGives::kGrey},                         // Clip On/Off
        {"View", 33379, MenuGives::kGrey},                         // Clip Square Area
        {"View", 33381, MenuGives::kGrey},                         // Clip Polygonal Area
        {"View", 33382, MenuGives::kGrey},                         // Clip Area Clear
        {"View", 33385, MenuGives::kGrey},                         // Clip 3D Area
        {"View", 33632, MenuGives::kGrey},                         // Clip Slice
        {"View", 33868, MenuGives::kToggles},                      // Project Tree View
        {"View", 33869, MenuGives::kToggles},                      // Object Tree View
        {"View", 33870, MenuGives::kToggles},                      // Image Tree View
        {"View", 33871, MenuGives::kToggles},                      // Image List View
        {"View", 33872, MenuGives::kToggles},                      // Stereo List View
        {"View/Thumbnail Size", 33891, MenuGives::kChecked},       // Large
        {"View/Thumbnail Size", 33893, MenuGives::kChecked},       // Middle
        {"View/Thumbnail Size", 33892, MenuGives::kChecked},       // Small
        {"View", 32996, MenuGives::kGrey},                         // Angles
        {"View", 34013, MenuGives::kGrey},                         // Input Scale
        {"View", 32985, MenuGives::kGrey},                         // Displayed Items
        {"View", 33731, MenuGives::kGrey},                         // Preview Settings
        {"View", 33255, MenuGives::kGrey},                         // Texture Shading ( On / Off )
        {"View", 33256, MenuGives::kGrey},                         // Shading ( Smooth / Flat )
        {"View", 33257, MenuGives::kGrey},  // Rotation Axis ( Fix Z Axis / Fix Y(X) Axis )
        {"View", 33258, MenuGives::kGrey},  // Lighting ( From Viewpoint / From Above )
        {"View", 33260, MenuGives::kGrey},  // Hide Back Side ( On / Off )
        {"View", 33284, MenuGives::kGrey},  // Hidden Line Removal ( On / Off )
        {"View", 33608, MenuGives::kGrey},  // Projection ( Perspective / Parallel / 2D Map )
        {"View", 33809, MenuGives::kGrey},  // Camera View
        {"View", 33861, MenuGives::kGrey},  // Save Screenshot
        // Told first, then asked for the TIN's settings; Escape there leaves the TINs as
        // they are.
        {"TIN",
         32970,
         MenuGives::kMessage,
         "TIN Creation",
         {"Create TIN with points and polylines currently displayed."},
         {"Layer Name:", "Reference Plane of TIN", "Boundary Adjustment",
          "Point Cloud Decimation"}},      // Create
        {"TIN", 33200, MenuGives::kGrey},  // Merge
        {"TIN", 32972, MenuGives::kGrey},  // Delete All
    },
    journeys::ModelMenuTinRows(),
    {
        {"Mode", 33411, MenuGives::kStays},  // Model Mode
        // F4 brings the model's screen back with the model's window in front, and a
        // measurement the section's.
        {"Mode", 33413, MenuGives::kScreen},    // Remote Mode
        {"Mode", 33414, MenuGives::kScreen},    // Registration Mode
        {"Mode", 33415, MenuGives::kScreen},    // Orientation Mode
        {"Mode", 33416, MenuGives::kWithheld},  // Stereo Mode
    },
    journeys::ModelMenuSettingsHelpWindowRows(),
});

class SectionWindowJourney : public journeys::FrameMenuWalk {
protected:
    // The demonstration model opened from the Project pane, Data > Cross Section > Create
    // and a line from (-7, 0.1) to (7, 0.1) measured: the main window once its title names
    // the section, or nullopt (the journey failed). The cross-section dialog stays open.
    std::optional<WindowInfo> OpenSectionWindow() {
        WriteSettings();
        std::vector<std::string> environment = AccessibilityEnvironment();
        environment.insert(environment.end(), launchEnvironment_.begin(), launchEnvironment_.end());
        if (!OpenDemonstrationModel(kSceneWeaverProgram, &model_, environment))
            return std::nullopt;
        if (!RestoreFront())
            return std::nullopt;
        std::optional<WindowInfo> main = screen().FindWindow(kSceneWeaverTitle);
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        Shot("section window");
        return main;
    }
    // Data > Cross Section > Create, the line typed and measured, and the section's window
    // maximised.
    bool RestoreFront() override {
        std::optional<WindowInfo> main = screen().FindWindow(kSceneWeaverTitle);
        if (!main) {
            ADD_FAILURE() << "the main window went";
            return false;
        }
        std::optional<WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                if (!ChooseFromResourceMenu(kSectionMenu, kSectionWindowRows, "Data/Cross Section",
                                            33024))
                    return false;
                dialog = screen().WaitForDialog("Cross Section", 10s);
                return dialog.has_value();
            },
            60s);
        if (!dialog) {
            ADD_FAILURE() << "the cross-section dialog did not open";
            return false;
        }
        // A's X, Y and Z, then B's X and Y, and Measure (the default button). A dialog that
        // stood before keeps its focus where it was: a click in A's X box, the middle of
        // (30, 34, 60, 12) of the template's 250 x 150 dialog units, starts there.
        screen().Click(dialog->x + dialog->width * 60 / 250, dialog->y + dialog->height * 40 / 150);
        for (const char* value : {"-7", "0.1", "0", "7", "0.1"}) {
            screen().Key("a", {"Control_L"});
            screen().Type(value);
            screen().Key("Tab");
        }
        screen().Key("Return");
        if (journeys::WaitUntil([&] { return !program().Running(); }, 2s)) {
            ADD_FAILURE() << "Measure ended the program";
            return false;
        }
        // The section's window comes in front (its title bar in the active blue when tiled).
        const auto titleBar = [&](const journeys::Image& s) -> std::optional<int> {
            for (int y = main->y + 100; y < main->y + main->height / 2; ++y) {
                const journeys::Rgb p = s.at(main->x + main->width / 2, y);
                if (p.b > p.r + 60 && p.b > 150)
                    return y + 4;
            }
            return std::nullopt;
        };
        const auto maximised = [&] {
            main = screen().FindWindow(kSceneWeaverTitle);
            return main && main->title.find(kSectionFront) != std::string::npos;
        };
        // A new section window opens maximised like the one it came over and tiles at its
        // first drawing; one that was there comes to the front as it was. Once the screen is
        // still, a double-click on the title bar of a tiled one maximises it.
        if (!journeys::WaitUntil(
                [&] {
                    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
                    if (maximised())
                        return true;
                    const std::optional<int> bar = titleBar(screen().Capture());
                    if (bar)
                        screen().DoubleClick(main->x + main->width / 2, *bar);
                    return false;
                },
                60s)) {
            ADD_FAILURE() << "the section window did not open; the title reads "
                          << (main ? main->title : "(gone)");
            return false;
        }
        return true;
    }
    // The item that ends the window, chosen on a fresh one.
    void End(const std::string& popup, unsigned id, journeys::Ending how) {
        documentFrames_ = {"Model ( Monument )", "Cross Section ( Monument )"};
        ASSERT_TRUE(OpenSectionWindow());
        WalkEnding(kSectionMenu, kSectionWindowRows, popup, id, how);
    }
    void WalkSection(const std::vector<std::string>& tops) {
        documentFrames_ = {"Model ( Monument )", "Cross Section ( Monument )"};
        EXPECT_EQ(journeys::RcMenuTableGaps(kSectionMenu, kSectionWindowRows),
                  std::vector<std::string>{});
        ASSERT_TRUE(OpenSectionWindow());
        WalkMenus(kSectionMenu, kSectionWindowRows, tops, kSectionFront);
    }
};

TEST_F(SectionWindowJourney, FileProjectAndEditMenus) {
    WalkSection({"File", "Project", "Edit"});
}

TEST_F(SectionWindowJourney, DataAndMeasureMenus) {
    WalkSection({"Data", "Measure"});
}

TEST_F(SectionWindowJourney, ViewMenu) {
    WalkSection({"View"});
}

TEST_F(SectionWindowJourney, TinModeSettingsHelpAndWindowMenus) {
    WalkSection({"TIN", "Mode", "Settings", "Help", "Window"});
}

// The model view of the demonstration model, seen from above: the model's origin (the
// plinth's middle) at about this point of the 1280 x 1024 screen, 30 pixels to the metre
// across and 31 up. The plinth's top (3 m high) reaches 2 m from the origin, the courtyard
// (0 m) lies beyond 3 m; the cross-section dialog stands over the middle of the view.
constexpr int kOriginX = 743, kOriginY = 501;
constexpr double kPixelsPerMetreX = 30, kPixelsPerMetreY = 31;

// The number after `prefix` in the first of `texts` that starts with it.
std::optional<double> NumberAfter(const std::vector<std::string>& texts,
                                  const std::string& prefix) {
    for (const std::string& t : texts)
        if (t.rfind(prefix, 0) == 0) {
            double value = 0;
            if (std::sscanf(t.c_str() + prefix.size(), "%lf", &value) == 1)
                return value;
        }
    return std::nullopt;
}

TEST_F(SectionWindowJourney, APickedSectionItsHeightsScalesAndPrint) {
    WriteSettings();
    std::vector<std::string> environment = AccessibilityEnvironment();
    environment.insert(environment.end(), launchEnvironment_.begin(), launchEnvironment_.end());
    ASSERT_TRUE(OpenDemonstrationModel(kSceneWeaverProgram, &model_, environment));
    std::optional<WindowInfo> main = screen().FindWindow(kSceneWeaverTitle);
    ASSERT_TRUE(main);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);

    // Data > Cross Section > Create, then A picked on the courtyard south-west of the
    // plinth and B north-east of it, clear of the dialog.
    std::optional<WindowInfo> dialog;
    journeys::WaitUntil(
        [&] {
            if (!ChooseFromResourceMenu(kSectionMenu, kSectionWindowRows, "Data/Cross Section",
                                        33024))
                return false;
            dialog = screen().WaitForDialog("Cross Section", 10s);
            return dialog.has_value();
        },
        60s);
    ASSERT_TRUE(dialog) << "the cross-section dialog did not open";
    Shot("cross-section dialog");
    const auto pick = [&](double x, double y) {
        screen().Click(kOriginX + int(std::lround(x * kPixelsPerMetreX)),
                       kOriginY - int(std::lround(y * kPixelsPerMetreY)));
    };
    // The view starts with the tool bar's zoom on, which takes the left button for itself:
    // its button turns it off.
    screen().Click(main->x + 587, main->y + 76);
    pick(-6, -6);
    pick(6, 6);
    Shot("picked section");

    // The picks make the section: the dialog holds its ends with the TIN's heights, A's X Y
    // Z, then B's.
    std::vector<double> ends;
    std::vector<std::string> fields;
    journeys::WaitUntil(
        [&] {
            fields = DialogFieldValues(*dialog, 10s);
            ends.clear();
            for (const std::string& f : fields) {
                double v = 0;
                if (std::sscanf(f.c_str(), "%lf", &v) == 1)
                    ends.push_back(v);
            }
            return ends.size() >= 6 && (ends[0] != 0 || ends[3] != 0);
        },
        60s);
    ASSERT_GE(ends.size(), 6u) << ::testing::PrintToString(fields);
    ASSERT_TRUE(ends[0] != 0 || ends[3] != 0)
        << "the picks made no section: " << ::testing::PrintToString(fields);
    const double ax = ends[0], ay = ends[1], az = ends[2], bx = ends[3], by = ends[4], bz = ends[5];
    SCOPED_TRACE(::testing::PrintToString(fields));
    // The picked places (the view's perspective moves them by up to half a metre from the
    // flat scale), on the courtyard's level.
    EXPECT_NEAR(ax, -6.0, 0.75);
    EXPECT_NEAR(ay, -6.0, 0.75);
    EXPECT_NEAR(bx, 6.0, 0.75);
    EXPECT_NEAR(by, 6.0, 0.75);
    EXPECT_NEAR(az, 0.0, 1e-3) << "A's height is not the courtyard's";
    EXPECT_NEAR(bz, 0.0, 1e-3) << "B's height is not the courtyard's";

    // The section's window in front as the walk brings it there: a line typed across the
    // plinth and measured. (A slow build did not bring the picked section's window in front
    // of the model's maximised one.)
    ASSERT_TRUE(RestoreFront());
    Shot("section window");

    // The fitted section with equal scales: the status bar reads one scale for both axes.
    main = screen().FindWindow(kSceneWeaverTitle);
    ASSERT_TRUE(main);
    std::optional<double> horizontal, vertical;
    journeys::WaitUntil(
        [&] {
            const std::vector<std::string> texts = DialogTexts(*main, 5s);
            horizontal = NumberAfter(texts, "HORZ SCALE 1/");
            vertical = NumberAfter(texts, "VERT SCALE 1/");
            return horizontal && vertical;
        },
        30s);
    ASSERT_TRUE(horizontal && vertical) << "the status bar shows no scales";
    EXPECT_GT(*horizontal, 0.0);
    EXPECT_DOUBLE_EQ(*horizontal, *vertical) << "the fitted scales are not equal";

    // File > Print (Ctrl+P) asks the magnification first: equal scales off, 1/500 across and
    // 1/100 up, OK; then the print dialog, printed to its file.
    screen().Focus(*main);
    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    screen().Key("p", {"Control_L"});
    std::optional<WindowInfo> scale =
        screen().WaitForDialog("Scale Setting ( Cross Section )", 30s);
    ASSERT_TRUE(scale) << "Print asked no magnification";
    screen().WaitForFocus(*scale, 5s);
    const auto at = [&](int du, int dv) {
        screen().Click(scale->x + scale->width * du / 250, scale->y + scale->height * dv / 120);
    };
    at(20, 71);   // "Equalize scale of axes."
    at(100, 48);  // the horizontal 1/A
    screen().Key("a", {"Control_L"});
    screen().Type("500");
    at(198, 48);  // the vertical 1/A
    screen().Key("a", {"Control_L"});
    screen().Type("100");
    Shot("scales typed");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Scale Setting ( Cross Section )", 20s));
    std::optional<WindowInfo> print = screen().WaitForDialog("Print", 30s);
    ASSERT_TRUE(print) << "no print dialog after the magnification";
    Shot("print dialog");
    screen().WaitForFocus(*print, 5s);
    screen().Key("Return");
    std::string pdf;
    const auto findPdf = [&] {
        for (const std::string& folder : {home(), WorkFolder()})
            for (const std::string& path : journeys::FilesUnder(folder)) {
                std::error_code ec;
                if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0 &&
                    std::filesystem::file_size(path, ec) > 500 && !ec &&
                    testsupport::RunTool("pdfinfo", {path}) == 0)
                    pdf = path;
            }
        return !pdf.empty();
    };
    EXPECT_TRUE(journeys::WaitUntil(findPdf, 60s)) << "the print wrote no PDF";

    // The scales as typed, in the status bar.
    main = screen().FindWindow(kSceneWeaverTitle);
    ASSERT_TRUE(main);
    std::vector<std::string> texts;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            texts = DialogTexts(*main, 5s);
            return NumberAfter(texts, "HORZ SCALE 1/") == std::optional<double>(500) &&
                   NumberAfter(texts, "VERT SCALE 1/") == std::optional<double>(100);
        },
        30s))
        << "the status bar reads " << ::testing::PrintToString(texts);

    // At 1/500 by 1/100 the 14 m by 3 m section fits one page, its ends named.
    if (!pdf.empty()) {
        std::string info, words;
        ASSERT_EQ(testsupport::RunTool("pdfinfo", {pdf}, &info), 0);
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        ASSERT_EQ(testsupport::RunTool("pdftotext", {"-layout", pdf, "-"}, &words), 0);
        const auto hasWord = [&](const std::string& w) {
            for (size_t i = words.find(w); i != std::string::npos; i = words.find(w, i + 1)) {
                const bool startOk =
                    i == 0 || std::isspace(static_cast<unsigned char>(words[i - 1]));
                const size_t e = i + w.size();
                const bool endOk =
                    e == words.size() || std::isspace(static_cast<unsigned char>(words[e]));
                if (startOk && endOk)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(hasWord("A") && hasWord("B")) << "the printed section reads: " << words;
    }
}

// The items that end what the walk stands on, each from a window of its own.
TEST_F(SectionWindowJourney, CloseModelClosesItsWindowsAndKeepsTheProject) {
    End("File", 57602, journeys::Ending::kModelCloses);
}

TEST_F(SectionWindowJourney, CloseProjectLeavesTheScreenWithoutAProject) {
    End("File", 33599, journeys::Ending::kProjectCloses);
}

TEST_F(SectionWindowJourney, ARecentProjectOpensInPlaceOfTheOpenOne) {
    End("File", 57616, journeys::Ending::kModelCloses);
}

TEST_F(SectionWindowJourney, CloseAllClosesTheModelsWindows) {
    End("Window", 33841, journeys::Ending::kModelCloses);
}

TEST_F(SectionWindowJourney, ExitEndsTheProgram) {
    // The software renderer's own blocks outlive the program: LeakSanitizer says so by its
    // own exit code, which the walk tells from a failure.
    launchEnvironment_ = {"LSAN_OPTIONS=exitcode=" + std::to_string(journeys::kLeaksFound)};
    End("File", 57665, journeys::Ending::kProgramEnds);
}

}  // namespace
