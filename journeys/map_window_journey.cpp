// Every item of the menu bar that the map window shows (View > Open Map Window on the
// demonstration model), chosen with the keys while the map is the window in front: each row
// of the table says what the item gives there, and the table is held against the model's
// menu of the resources, which the map's frame loads.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "journeys/frame_menu_walk.h"

namespace {

using namespace std::chrono_literals;
using journeys::FrameMenuRow;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;
using journeys::MenuGives;
using journeys::WindowInfo;

// The model's menu, as the map's frame loads it.
constexpr unsigned kMapMenu = 129;
// The map window's part of the main window's title: maximised, it is named after its model.
constexpr const char* kMapFront = "[Monument]";

const std::vector<FrameMenuRow> kMapWindowRows = journeys::JoinRows({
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
         "Scale Setting",
         {"x A", "1/A", "OK", "Cancel"}},  // Print
        {"File",
         57609,
         MenuGives::kDialog,
         "Scale Setting",
         {"x A", "1/A", "OK", "Cancel"}},  // Print Preview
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
        {"Project", 33627, MenuGives::kGrey},                                   // Copy Model
        {"Project", 33618, MenuGives::kGrey},                                   // Delete Model
        {"Project", 33652, MenuGives::kGrey},                                   // Rename Model
        {"Project", 33628, MenuGives::kStays},                                  // Sort Model
        {"Edit", 57643, MenuGives::kGrey},                                      // Undo
        {"Edit", 57644, MenuGives::kGrey},                                      // Redo
        {"Edit", 33027, MenuGives::kStatus, "Please select data with mouse."},  // Select
        {"Edit", 32877, MenuGives::kStatus, "Please select data with mouse."},  // Select All
        {"Edit", 33060, MenuGives::kStatus,
         "Please specify square area with mouse."},  // Select Square Area
        {"Edit", 33077, MenuGives::kStays},          // Select Polygonal Area
        {"Edit", 32878, MenuGives::kGrey},           // Select None
        {"Edit", 32984, MenuGives::kGrey},           // Delete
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
        {"Data/Cross Section",
         33024,
         MenuGives::kDialog,
         "Cross Section",
         {"Please specify 2 positions by mouse, or input coordinates.", "Elevation", "Arbitrary",
          "Register(A)"}},                                // Create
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
        {"View", 33052, MenuGives::kStatus, "Please specify position to enlarge."},     // Zoom
        {"View", 32998, MenuGives::kStatus, "Please specify square area to enlarge."},  // Zoom Area
        {"View", 33168, MenuGives::kStays},                                             // Pan
        {"View", 33667, MenuGives::kStays},  // Open Map Window
        {"View", 33443, MenuGives::kGrey},   // Front View
        {"View", 33444, MenuGives::kGrey},   // Right Side View
        {"View", 33445, MenuGives::kGrey},   // Left Side View
        {"View", 33586, MenuGives::kGrey},   // Top View
        {"View",
         32997,
         MenuGives::kDialog,
         "Rotation Interval",
         {"Please input rotation interval when the numeric key, cursor key, and tool button "
          "pressed.",
          "[deg]"}},  // Interval
        {"View",
         33115,
         MenuGives::kDialog,
         "Elevation View Setup",
         {"Please select two points on the horizontal axis of the elevation view.", "Left Point",
          "Right Point"}},  // Elevation View - Two Points Specified
        {"View",
         33033,
         MenuGives::kDialog,
         "Grid Setting",
         {"Automatic Setting", "Grid Interval", "Grid Value Interval"}},  // Grid Setup
        {"View/Point Cloud Resolution", 33563, MenuGives::kGrey},         // 1/1
        {"View/Point Cloud Resolution", 33564, MenuGives::kGrey},         // 1/2
        {"View/Point Cloud Resolution", 33565, MenuGives::kGrey},         // 1/4
        {"View/Point Cloud Resolution", 33566, MenuGives::kGrey},         // 1/8
        {"View/Point Cloud Resolution", 33575, MenuGives::kGrey},         // 1/16
        {"View/Point Cloud Resolution", 33576, MenuGives::kGrey},         // 1/32
        {"View/Point Cloud Resolution", 33986, MenuGives::kGrey},         // 1/64
        {"View", 33034, MenuGives::kStays},                               // Update Display
        {"View", 33616, MenuGives::kGrey},                                // Clip On/Off
        {"View", 33379, MenuGives::kGrey},                                // Clip Square Area
        {"View", 33381, MenuGives::kGrey},                                // Clip Polygonal Area
        {"View", 33382, MenuGives::kGrey},                                // Clip Area Clear
        {"View", 33385, MenuGives::kGrey},                                // Clip 3D Area
        {"View", 33632, MenuGives::kGrey},                                // Clip Slice
        {"View", 33868, MenuGives::kToggles},                             // Project Tree View
        {"View", 33869, MenuGives::kToggles},                             // Object Tree View
        {"View", 33870, MenuGives::kToggles},                             // Image Tree View
        {"View", 33871, MenuGives::kToggles},                             // Image List View
        {"View", 33872, MenuGives::kToggles},                             // Stereo List View
        {"View/Thumbnail Size", 33891, MenuGives::kChecked},              // Large
        {"View/Thumbnail Size", 33893, MenuGives::kChecked},              // Middle
        {"View/Thumbnail Size", 33892, MenuGives::kChecked},              // Small
        {"View",
         32996,
         MenuGives::kDialog,
         "Rotation Angles",
         {"Rotation Angle", "Omega", "Phi", "Kappa"}},  // Angles
        {"View", 34013, MenuGives::kGrey},              // Input Scale
        {"View",
         32985,
         MenuGives::kDialog,
         "Displayed Items",
         {"Point", "Polyline", "Ortho Image", "Grid", "TIN", "Point Name", "Axes", "Elevation Text",
          "Texture", "Camera Network", "Layer ON/OFF"}},  // Displayed Items
        {"View", 33731, MenuGives::kGrey},                // Preview Settings
        {"View", 33255, MenuGives::kGrey},                // Texture Shading ( On / Off )
        {"View", 33256, MenuGives::kGrey},                // Shading ( Smooth / Flat )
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
        {"TIN",
         32972,
         MenuGives::kMessage,
         "",
         {"All TINs will be deleted.", "OK", "Cancel"}},  // Delete All
    },
    journeys::ModelMenuTinRows(),
    {
        {"Mode", 33411, MenuGives::kStays},     // Model Mode
        {"Mode", 33413, MenuGives::kScreen},    // Remote Mode
        {"Mode", 33414, MenuGives::kScreen},    // Registration Mode
        {"Mode", 33415, MenuGives::kScreen},    // Orientation Mode
        {"Mode", 33416, MenuGives::kWithheld},  // Stereo Mode
    },
    journeys::ModelMenuSettingsHelpWindowRows(),
});

class MapWindowJourney : public journeys::FrameMenuWalk {
protected:
    // The demonstration model opened from the Project pane and View > Open Map Window: the
    // main window once its title names the map, or nullopt (the journey failed).
    std::optional<WindowInfo> OpenMapWindow() {
        WriteSettings();
        std::vector<std::string> environment = AccessibilityEnvironment();
        environment.insert(environment.end(), launchEnvironment_.begin(), launchEnvironment_.end());
        if (!OpenDemonstrationModel(kSceneWeaverProgram, &model_, environment))
            return std::nullopt;
        if (!RestoreFront())
            return std::nullopt;
        std::optional<WindowInfo> main = screen().FindWindow(kSceneWeaverTitle);
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        Shot("map window");
        return main;
    }
    // View > Open Map Window: the map's window comes to the front, or opens there.
    bool RestoreFront() override {
        std::optional<WindowInfo> main;
        const bool front = ChooseFromResourceMenu(kMapMenu, kMapWindowRows, "View", 33667) &&
                           journeys::WaitUntil(
                               [&] {
                                   main = screen().FindWindow(kSceneWeaverTitle);
                                   return main && main->title.find(kMapFront) != std::string::npos;
                               },
                               30s);
        if (!front)
            ADD_FAILURE() << "the map window did not come to the front; the title reads "
                          << (main ? main->title : "(gone)");
        return front;
    }
    // The item that ends the window, chosen on a fresh one.
    void End(const std::string& popup, unsigned id, journeys::Ending how) {
        documentFrames_ = {"Model ( Monument )", "Monument"};
        ASSERT_TRUE(OpenMapWindow());
        WalkEnding(kMapMenu, kMapWindowRows, popup, id, how);
    }
    void WalkMap(const std::vector<std::string>& tops) {
        documentFrames_ = {"Model ( Monument )", "Monument"};
        EXPECT_EQ(journeys::RcMenuTableGaps(kMapMenu, kMapWindowRows), std::vector<std::string>{});
        ASSERT_TRUE(OpenMapWindow());
        WalkMenus(kMapMenu, kMapWindowRows, tops, kMapFront);
    }
};

TEST_F(MapWindowJourney, FileProjectAndEditMenus) {
    WalkMap({"File", "Project", "Edit"});
}

TEST_F(MapWindowJourney, DataAndMeasureMenus) {
    WalkMap({"Data", "Measure"});
}

TEST_F(MapWindowJourney, ViewMenu) {
    WalkMap({"View"});
}

TEST_F(MapWindowJourney, TinModeSettingsHelpAndWindowMenus) {
    WalkMap({"TIN", "Mode", "Settings", "Help", "Window"});
}

// The items that end what the walk stands on, each from a window of its own.
TEST_F(MapWindowJourney, CloseModelClosesItsWindowsAndKeepsTheProject) {
    End("File", 57602, journeys::Ending::kModelCloses);
}

TEST_F(MapWindowJourney, CloseProjectLeavesTheScreenWithoutAProject) {
    End("File", 33599, journeys::Ending::kProjectCloses);
}

TEST_F(MapWindowJourney, ARecentProjectOpensInPlaceOfTheOpenOne) {
    End("File", 57616, journeys::Ending::kModelCloses);
}

TEST_F(MapWindowJourney, CloseAllClosesTheModelsWindows) {
    End("Window", 33841, journeys::Ending::kModelCloses);
}

TEST_F(MapWindowJourney, ExitEndsTheProgram) {
    // The software renderer's own blocks outlive the program: LeakSanitizer says so by its
    // own exit code, which the walk tells from a failure.
    launchEnvironment_ = {"LSAN_OPTIONS=exitcode=" + std::to_string(journeys::kLeaksFound)};
    End("File", 57665, journeys::Ending::kProgramEnds);
}

}  // namespace
