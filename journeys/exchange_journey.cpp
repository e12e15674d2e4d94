// Shape files as a user reaches them: the demonstration model's TIN saved through
// File > Export > Shape File as OBJ and as VRML (the file type chosen in the save dialog),
// both read back by independent readers (assimp, tovrmlx3d), and a DXF drawing loaded
// through File > Import > Shape File, its line drawn in the model view.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "journeys/harness.h"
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

class ExchangeJourney : public Journey {
protected:
    void Into(const journeys::WindowInfo& w) {
        screen().MoveTo(w.x + w.width / 2, w.y + w.height / 2);
        if (!screen().WaitForFocus(w, 3s))
            screen().Focus(w);
    }
    // File > Export (or Import) > Shape File.
    bool OpenShapeCommand(const journeys::WindowInfo& main, bool exporting) {
        screen().Focus(main);
        if (!screen().OpenMenuByKey("f", 10s))
            return false;
        screen().Key(exporting ? "e" : "i");
        screen().Key("s");
        return true;
    }
    // In the save dialog: the name, then the file type `downs` entries below the first.
    void SaveAs(const std::string& name, int downs) {
        auto save = screen().WaitForDialog("Save", 10s);
        ASSERT_TRUE(save) << "the save dialog did not appear";
        Into(*save);
        screen().Key("a", {"Control_L"});
        screen().Type(name);
        screen().Key("Tab");
        for (int i = 0; i < downs; ++i)
            screen().Key("Down");
        Shot("save_" + name);
        screen().Key("Return");
        // The export options ("Save 3D Data File") are taken as proposed.
        auto options = screen().WaitForDialog("Save 3D Data File", 10s);
        ASSERT_TRUE(options) << "the export options did not appear";
        Into(*options);
        Shot("options_" + name);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Save 3D Data File", 10s));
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
    const Image opened = Shot("model_opened");

    // OBJ is the fourth file type.
    ASSERT_TRUE(OpenShapeCommand(*main, true)) << "the File menu did not open";
    SaveAs("surface", 3);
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
    ASSERT_TRUE(OpenShapeCommand(*main, true));
    SaveAs("surface", 2);
    const std::string wrl = model_ + "surface.wrl";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(wrl).find("coordIndex[") != std::string::npos; }, 30s))
        << "no VRML file was written";
    const std::string x3d = Run("tovrmlx3d '" + wrl + "' --encoding=xml 2>&1");
    EXPECT_EQ(status_, 0) << x3d.substr(0, 2000);
    EXPECT_NE(x3d.find("<IndexedFaceSet"), std::string::npos);

    // A drawing of another program comes in through Import > Shape File.
    const std::string dxf = model_ + "drawing.dxf";
    std::ofstream(dxf, std::ios::binary) << kDrawing;
    screen().Focus(*main);
    const Image before = screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    ASSERT_TRUE(OpenShapeCommand(*main, false));
    auto open = screen().WaitForDialog("Open", 10s);
    ASSERT_TRUE(open) << "the open dialog did not appear";
    Into(*open);
    screen().Type(dxf);
    Shot("open_drawing");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Open", 10s));
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            const Image view = shot.Crop(main->x, main->y, main->width, main->height);
            return view.CountDifferent(before) > 200 &&
                   view.ShareOf(journeys::Rgb{255, 0, 0}, 40) > 0.0005;
        },
        30s))
        << "the imported line was not drawn";
    Shot("drawing_loaded");
    (void)opened;
    EXPECT_TRUE(program().Running()) << "the program ended";
}

}  // namespace
