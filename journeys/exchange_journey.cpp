// Exchange files as a user reaches them: the demonstration model's TIN saved through
// File > Export > Shape File as OBJ and as VRML (the file type chosen in the save dialog),
// the OBJ read back by assimp and the VRML by the tests' own VRML97 reader, a DXF drawing
// loaded through File > Import > Shape File, its line drawn in the model view; a PTX scan
// loaded through File > Import > Point Cloud File and written out again as PTS; points
// loaded from a CSV file through the column dialog and saved as APA, CSV (read back by
// Python's csv module) and SIMA, and elevation texts loaded and saved as a .hei file; and
// the model moved by a matrix composed in Data > Transformation Matrix from an .alg file,
// Scale and X Rotation.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;

// A red line across the courtyard on a layer of its own, as another program writes it.
constexpr const char* kDrawing =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nImported\n70\n0\n62\n1\n"
    "6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\nImported\n"
    "66\n1\n70\n8\n0\nVERTEX\n8\nImported\n10\n-8.0\n20\n-8.0\n30\n3.0\n70\n32\n0\nVERTEX\n8\n"
    "Imported\n10\n8.0\n20\n8.0\n30\n3.0\n70\n32\n0\nSEQEND\n8\nImported\n0\nENDSEC\n0\nEOF\n";

// A scan of 20 x 20 returns one metre above the plinth, under the identity.
std::string ScanText() {
    std::string text = "20\n20\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    char line[96];
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            std::snprintf(line, sizeof line, "%.3f %.3f 1.000 0.5 255 0 0\n", -5.0 + 0.5 * c,
                          -5.0 + 0.5 * r);
            text += line;
        }
    return text;
}

class ExchangeJourney : public Journey {
protected:
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    // A shot of what the user sees once the dialog has drawn the keys typed into it.
    void SettledShot(const journeys::WindowInfo& w, const std::string& label) {
        screen().WaitForStill(w.x, w.y, w.width, w.height, 5s);
        Shot(label);
    }
    // File > Export (or Import) > the item of `key`.
    bool OpenFileCommand(const journeys::WindowInfo& main, bool exporting, const char* key) {
        screen().Focus(main);
        if (!screen().OpenMenuByKey("f", 10s))
            return false;
        screen().Key(exporting ? "e" : "i");
        screen().Key(key);
        return true;
    }
    // In the save dialog: the name, then the file type `downs` entries below the first.
    void NameInSaveDialog(const std::string& name, int downs) {
        auto save = screen().WaitForDialog("Save", 10s);
        ASSERT_TRUE(save) << "the save dialog did not appear";
        Into(*save);
        screen().Key("a", {"Control_L"});
        screen().Type(name);
        screen().Key("Tab");
        for (int i = 0; i < downs; ++i)
            screen().Key("Down");
        SettledShot(*save, "save_" + name + "_" + std::to_string(downs));
        screen().Key("Return");
    }
    void SaveShapeAs(const std::string& name, int downs) {
        NameInSaveDialog(name, downs);
        // The export options ("Save 3D Data File") are taken as proposed.
        auto options = screen().WaitForDialog("Save 3D Data File", 10s);
        ASSERT_TRUE(options) << "the export options did not appear";
        Into(*options);
        SettledShot(*options, "options_" + name);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Save 3D Data File", 10s));
    }
    // The open dialog: the full path typed and taken.
    void OpenInDialog(const std::string& path, const std::string& label) {
        auto open = screen().WaitForDialog("Open", 10s);
        ASSERT_TRUE(open) << "the open dialog did not appear";
        Into(*open);
        screen().Type(path);
        SettledShot(*open, label);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Open", 10s));
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // A one-number dialog of the matrix dialog's buttons: the number typed, then OK.
    void AnswerNumber(const std::string& title, const std::string& number) {
        auto dialog = screen().WaitForDialog(title, 10s);
        ASSERT_TRUE(dialog) << title << " did not appear";
        Into(*dialog);
        screen().Key("a", {"Control_L"});
        screen().Type(number);
        Shot(title);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow(title, 10s));
    }
    // The information box that ends a point import or export: its text is not visible to
    // the harness, so the box is shown in a shot and closed with its one button.
    void CloseMessage(const std::string& label) {
        auto box = screen().WaitForTitle("Scene Weaver", 30s);
        ASSERT_TRUE(box) << "no message after " << label;
        Into(*box);
        SettledShot(*box, label);
        screen().Key("Return");
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.title == "Scene Weaver")
                        return false;
                return true;
            },
            10s))
            << "the message after " << label << " stayed";
    }
    // A dialog that is taken as it comes up (the export options, the column dialog).
    void Accept(const std::string& title) {
        auto dialog = screen().WaitForDialog(title, 10s);
        ASSERT_TRUE(dialog) << title << " did not appear";
        Into(*dialog);
        SettledShot(*dialog, title);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow(title, 10s)) << title << " stayed";
    }
    // File > Export > Point File as the file type `downs` below CSV, everything proposed.
    // The type is chosen before the name is typed: choosing it afterwards, the dialog puts
    // the type's extension in place of the name's.
    void SavePoints(const std::string& name, int downs) {
        auto main = screen().WaitForWindow(journeys::kSceneWeaverTitle, 10s);
        ASSERT_TRUE(main);
        ASSERT_TRUE(OpenFileCommand(*main, true, "p")) << "the File menu did not open";
        auto save = screen().WaitForDialog("Save", 10s);
        ASSERT_TRUE(save) << "the save dialog did not appear";
        Into(*save);
        screen().Key("Tab");
        for (int i = 0; i < downs; ++i)
            screen().Key("Down");
        screen().Key("Tab", {"Shift_L"});
        screen().Key("a", {"Control_L"});
        screen().Type(name);
        SettledShot(*save, "save_" + name + "_" + std::to_string(downs));
        screen().Key("Return");
        Accept("Save 3D Data File");
        if (downs == 0)
            Accept("CSV Custom Export");
        CloseMessage("saved_" + name + "_" + std::to_string(downs));
    }
    std::string Run(const std::string& command) {
        std::string output;
        status_ = testsupport::RunCapture({"/bin/sh", "-c", command}, output);
        return output;
    }
    std::string model_;
    int status_ = 0;
};

TEST_F(ExchangeJourney, TheTinGoesOutAsObjAndVrmlAndADrawingComesIn) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    Shot("model_opened");

    // OBJ is the fourth file type.
    ASSERT_TRUE(OpenFileCommand(*main, true, "s")) << "the File menu did not open";
    SaveShapeAs("surface", 3);
    const std::string obj = model_ + "surface.obj";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(obj).find("\r\nf ") != std::string::npos; }, 30s))
        << "no OBJ file was written";
    const std::string info = Run("assimp info '" + obj + "' 2>&1");
    EXPECT_EQ(status_, 0) << info;
    EXPECT_NE(info.find("Primitive Types:    triangles"), std::string::npos) << info;
    EXPECT_EQ(info.find("Faces:              0\n"), std::string::npos) << info;
    EXPECT_NE(journeys::ReadFile(obj).find("mtllib "), std::string::npos);

    // VRML is the third.
    ASSERT_TRUE(OpenFileCommand(*main, true, "s"));
    SaveShapeAs("surface", 2);
    const std::string wrl = model_ + "surface.wrl";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(wrl).find("coordIndex") != std::string::npos; }, 30s))
        << "no VRML file was written";
    // No listed tool reads VRML: the tests' own VRML97 reader, which shares nothing with the
    // writer, reads the world and finds its viewpoint and a shape with faces (the writer's
    // tests check the numbers).
    const std::string world = journeys::ReadFile(wrl);
    EXPECT_EQ(world.rfind("#VRML V2.0 utf8", 0), 0u) << world.substr(0, 200);
    const std::string summary = Run("/usr/bin/python3 '" + testsupport::SourceDir() +
                                    "/tests/support/vrml97_read.py' '" + wrl + "'");
    EXPECT_EQ(status_, 0) << summary;
    EXPECT_EQ(summary.rfind("viewpoint ", 0), 0u) << summary;
    EXPECT_NE(summary.find("\nshape "), std::string::npos) << summary;
    EXPECT_EQ(summary.find(" faces 0 "), std::string::npos) << summary;

    // A drawing of another program comes in through Import > Shape File.
    const std::string dxf = model_ + "drawing.dxf";
    ASSERT_TRUE(testsupport::WriteFileBytes(dxf, kDrawing));
    screen().Focus(*main);
    const Image before = screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    ASSERT_TRUE(OpenFileCommand(*main, false, "s"));
    OpenInDialog(dxf, "open_drawing");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            const Image view = shot.Crop(main->x, main->y, main->width, main->height);
            return view.CountDifferent(before) > 200 &&
                   view.ShareOf(journeys::Rgb{255, 0, 0}, 40) > 0.0005;
        },
        30s))
        << "the imported line was not drawn";
    Shot("drawing_loaded");
    EXPECT_TRUE(program().Running()) << "the program ended";
}

TEST_F(ExchangeJourney, AScanComesInAsACloudAndGoesOutAsPts) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    const std::string ptx = WorkFolder() + "/survey.ptx";
    ASSERT_TRUE(testsupport::WriteFileBytes(ptx, ScanText()));

    screen().Focus(*main);
    const Image before = screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    ASSERT_TRUE(OpenFileCommand(*main, false, "c")) << "the File menu did not open";
    OpenInDialog(ptx, "open_scan");
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return std::filesystem::exists(model_ + "survey.cl3"); }, 30s))
        << "the scan did not become a cloud of the model";
    // The grid index comes back under its name once the scan is cut into tiles.
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return std::filesystem::exists(model_ + "survey.ij"); }, 30s));
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(main->x, main->y, main->width, main->height).CountDifferent(before) >
                   200;
        },
        30s))
        << "the model view did not change";
    // The progress of the import has closed (the main window has the keyboard back; a slow
    // import stands still at 95 % long enough to pass for settled) and the view has settled
    // on the new cloud.
    EXPECT_TRUE(screen().WaitForFocus(*main, 60s)) << "the import's progress did not close";
    // Its bar gone from over the view, not only the keyboard back: on a starved machine the
    // main window had the keyboard while the last tiles were cut under the bar at 95 %.
    constexpr journeys::Rgb kProgressBar{51, 150, 212};
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(main->x + 220, main->y + 150, main->width - 240, main->height - 374)
                       .ShareOf(kProgressBar, 12) < 0.002;
        },
        120s))
        << "the import's progress bar stayed over the view";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    Shot("scan_loaded");
    const double scanShown = journeys::DemonstrationScanShare(
        screen().Capture().Crop(main->x, main->y, main->width, main->height));
    ASSERT_GT(scanShown, 0.1) << "the model view does not show the demonstration scan";

    // Only the new scan is to go out: the demonstration scan is hidden by its box in the
    // Objects pane, the lowest of the left trees (Monument, System, Objects, Point Clouds,
    // Courtyard, survey, ...), so the export proposes the displayed clouds.
    constexpr size_t kCourtyardRow = 4;
    ASSERT_TRUE(journeys::ClearObjectsPaneBox(screen(), kCourtyardRow))
        << "the demonstration scan's box kept its check";
    // The model view follows the box: the scan's stones leave it.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return journeys::DemonstrationScanShare(
                       s.Crop(main->x, main->y, main->width, main->height)) < scanShown / 4;
        },
        30s))
        << "the model view still draws the hidden scan";
    Shot("courtyard_hidden");

    // Out again as proposed (the displayed clouds, every point), as PTS (the second file
    // type).
    ASSERT_TRUE(OpenFileCommand(*main, true, "c"));
    auto choice = screen().WaitForDialog("Export Point Cloud Files", 10s);
    ASSERT_TRUE(choice) << "the export choices did not appear";
    Into(*choice);
    SettledShot(*choice, "export_choices");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Export Point Cloud Files", 10s));
    NameInSaveDialog("survey_out.pts", 1);
    const std::string pts = model_ + "survey_out.pts";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string text = journeys::ReadFile(pts);
            return text.size() > 400 * 20 && text.back() == '\n';
        },
        30s))
        << "no PTS file was written";
    const std::string text = journeys::ReadFile(pts);
    // A text file: CR LF line ends.
    EXPECT_EQ(text.substr(0, 5), "400\r\n");
    EXPECT_NE(text.find("\n-5.000000 -5.000000 1.000000 0.500000 255 0 0\r\n"), std::string::npos)
        << text.substr(0, 400);
    EXPECT_TRUE(program().Running()) << "the program ended";
}

TEST_F(ExchangeJourney, PointsComeInFromCsvAndGoOutAsApaCsvAndSima) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    // Two survey points and a line the column list does not fit.
    const std::string csv = WorkFolder() + "/survey.csv";
    ASSERT_TRUE(testsupport::WriteFileBytes(csv, "Q1,10,20,30\r\nbad,,2\r\nQ2,11.5,21,31\r\n"));
    ASSERT_TRUE(OpenFileCommand(*main, false, "p")) << "the File menu did not open";
    OpenInDialog(csv, "open_points");
    Accept("CSV Custom Import");
    CloseMessage("points_loaded");

    // As APA (the second type): the name the user gave keeps its ending and gains ".apa";
    // the model's eleven points and the two new ones, y before x.
    SavePoints("points.txt", 1);
    const std::string apa = journeys::ReadFile(model_ + "points.txt.apa");
    EXPECT_NE(apa.find("G,Q1,20.000,10.000,30.000,"), std::string::npos) << apa;
    EXPECT_NE(apa.find("\r\nG,Q2,21.000,11.500,31.000,"), std::string::npos) << apa;
    EXPECT_EQ(apa.find("bad"), std::string::npos) << apa;
    EXPECT_NE(apa.find("G,P1,-1.700,-1.700,3.000,"), std::string::npos) << apa;
    EXPECT_GE(apa.size(), 4u);
    EXPECT_EQ(apa.substr(apa.size() - 4), "Z,&,");

    // As CSV with the proposed columns, read by Python's csv module.
    SavePoints("points", 0);
    const std::string rows =
        Run("/usr/bin/python3 -c \"import csv,sys\n"
            "for r in csv.reader(open(sys.argv[1], newline='')):\n"
            "    print(r[0], *[float(v) for v in r[1:4]])\" '" +
            model_ + "points.csv'");
    EXPECT_EQ(status_, 0) << rows;
    EXPECT_NE(rows.find("P1 -1.7 -1.7 3.0\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Q1 10.0 20.0 30.0\nQ2 11.5 21.0 31.0\n"), std::string::npos) << rows;

    // As SIMA (the third): the model's name in the header, the records numbered from 1.
    SavePoints("points", 2);
    const std::string sim = journeys::ReadFile(model_ + "points.sim");
    EXPECT_EQ(sim.rfind("G00,02,Monument,\r\nZ00,/\x8D\xC0\x95\x57/,\r\nA00\r\nA01,    1,P1,", 0),
              0u)
        << sim.substr(0, 120);
    EXPECT_NE(sim.find("A01,   13,Q2,21.000000,11.500000,31.000000,\r\nA99\r\n"), std::string::npos)
        << sim;
    EXPECT_TRUE(program().Running()) << "the program ended";
}

TEST_F(ExchangeJourney, ElevationTextsComeInRenumberedAndGoOutAgain) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    const std::string hei = WorkFolder() + "/heights.hei";
    ASSERT_TRUE(testsupport::WriteFileBytes(hei, "3\r\nH 1 1 3 2.5 0\r\nX -2 2 3\r\nY 2 -2 3\r\n"));
    screen().Focus(*main);
    const Image before = screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    ASSERT_TRUE(OpenFileCommand(*main, false, "e")) << "the File menu did not open";
    OpenInDialog(hei, "open_heights");
    // The texts are drawn at once.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            return shot.Crop(main->x, main->y, main->width, main->height).CountDifferent(before) >
                   50;
        },
        30s))
        << "the model view did not change";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    Shot("heights_loaded");

    // Saved again: named by their place in the model, the height added to z.
    ASSERT_TRUE(OpenFileCommand(*main, true, "e"));
    NameInSaveDialog("back.hei", 0);
    const std::string back = model_ + "back.hei";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string text = journeys::ReadFile(back);
            return !text.empty() && text.back() == '\n';
        },
        30s))
        << "no elevation text file was written";
    EXPECT_EQ(journeys::ReadFile(back),
              "3\r\n0  1.000000 1.000000 5.500000 0.000000 0\r\n"
              "1  -2.000000 2.000000 3.000000 0.000000 0\r\n"
              "2  2.000000 -2.000000 3.000000 0.000000 0\r\n");
    EXPECT_TRUE(program().Running()) << "the program ended";
}

// Transformation Matrix... stands on the Data and Registration menus and the Registration
// tool bar, but this edition withholds its command (`app_cmd::kUnavailable`), so the frame
// drops every entry of it and no user reaches the dialog. The journey is kept for an
// edition that offers the command.
TEST_F(ExchangeJourney, DISABLED_TheMatrixDialogComposesAFileMatrixWithScaleAndRotation) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    // The translation (5, 6, 7), by columns as an .alg file holds it.
    const std::string alg = WorkFolder() + "/shift.alg";
    ASSERT_TRUE(
        testsupport::WriteFileBytes(alg, "CL3_ALG_0.1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n5 6 7 1\n"));

    // Data > Transformation Matrix... has no key of its own: five up from the bottom.
    screen().Focus(*main);
    std::optional<journeys::WindowInfo> dialog;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
        // The Data menu's title, clicked as the transformation journey clicks it.
        const size_t windows = screen().Windows().size();
        screen().Click(227, 8);
        ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 5s))
            << "the Data menu did not open";
        for (int i = 0; i < 5; ++i)
            screen().Key("Up");
        Shot("data_menu");
        screen().Key("Return");
        dialog = screen().WaitForTitle("Transformation", 5s);
        if (!dialog) {
            screen().Key("Escape");
            screen().Key("Escape");
        }
    }
    ASSERT_TRUE(dialog) << "the matrix dialog did not appear";
    Into(*dialog);
    Shot("matrix_identity");

    ClickAt(*dialog, 262, 150, 31, 113);  // from File
    OpenInDialog(alg, "open_alg");
    Shot("matrix_from_file");
    ClickAt(*dialog, 262, 150, 31, 95);  // Scale
    AnswerNumber("Scale Transformation", "2");
    ClickAt(*dialog, 262, 150, 131, 95);  // X Rotation
    AnswerNumber("Rotation Angle", "90");
    Shot("matrix_composed");
    ClickAt(*dialog, 262, 150, 95, 135);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("Transformation", 10s));
    if (screen().WaitForDialog("Scene Weaver", 1s))
        screen().Key("Return");
    Shot("transformed");

    // Saved with the tool bar's Save button: P11 (3.5, -3, 0) doubled, turned about X and
    // shifted is (12, 6, 1).
    screen().Click(94, 76);
    const std::string pointFile = model_ + "Monument.point";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(pointFile).find("P11,12.000000,6.000000,1.000000,") !=
                   std::string::npos;
        },
        20s))
        << journeys::ReadFile(pointFile);
}

}  // namespace
