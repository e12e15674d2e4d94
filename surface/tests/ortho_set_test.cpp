// The model's ortho set under undo, the ortho commands after their dialogs and the TIN
// textures, on the synthetic two-camera model.
#include "surface/ortho_set.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/geometry/polyline.h"
#include "image/raster/dib_list.h"
#include "platform/base/prompt.h"
#include "surface/ortho_commands.h"
#include "surface/ortho_image.h"
#include "surface/tests/ortho_scene.h"
#include "surface/tests/surface_test_model.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"

namespace {

namespace fs = std::filesystem;
using ortho_test::Camera;

// The model document's side of the set: the displayed ortho image and its tile.
class OrthoModel : public surface_test::Model, public COrthoSetHost {
public:
    explicit OrthoModel(const testsupport::TempDir& dir) : Model(dir) {
        // The commands write their images here, so the folder must exist before the first of them
        // runs.
        CreateFolderIfMissing(m_orthoTempFolder);
        // The model is passed twice, once as the document and once as the host whose overrides
        // below the set calls back. This is done in the body, when the members those overrides use
        // have been built.
        set.Attach(*this, *this);
    }
    // Ties the set to the model's undo steps: Take records, Undo and Revert both go one step back,
    // and whatever else comes is handled as a redo.
    int SnapshotOrtho(UndoStep step) override {
        if (step == UndoStep::Take)
            set.SaveUndoStep();
        else if (step == UndoStep::Undo || step == UndoStep::Revert)
            set.Undo();
        else
            set.Redo();
        return kUndoDone;
    }
    // Asks the image first, because shownTile may still hold an old number after the display was
    // emptied directly.
    int DisplayedTile() const override { return displayed.IsEmpty() ? -1 : shownTile; }
    // Returns the index of the new tile, or -1 with the list unchanged when no thumbnail can be
    // made.
    int AddOrthoListEntry(const std::string& label, const std::string& image,
                          const std::string& extension) override {
        COrthoImage thumbnail;
        if (!surface::MakeOrthoThumbnail(image, extension, m_orthoTempFolder, thumbnail))
            return -1;
        std::string relative = label;
        // A prefix test: a label inside the model folder is cut to a relative one. The 9 skips
        // "OrthoImg/" after the folder, so such a label must go on with that folder name;
        // "<model>/OrthoImg/ortho01.bm$" becomes "OrthoImg\ortho01.bm$". Other labels stay whole.
        if (relative.rfind(m_modelFolder, 0) == 0)
            relative = "OrthoImg\\" + relative.substr(m_modelFolder.size() + 9);
        return m_orthoThumbnails.AddTile(thumbnail, relative);
    }
    void ShowOrthoImage(int tile) override {
        // Counts calls, not successful loads; the tests use it to tell whether an undo refreshed
        // the display.
        ++shows;
        displayed.Clear();
        displayed.SetLoadCacheFolder(m_tempBase);
        // Goes from the tile to its entry and on to the path of the entry's current version, so
        // after an undo the same tile shows an older file. The tile number and the selection
        // change only when the load succeeds.
        if (displayed.LoadWithGeoReference(set.GetImagePath(set.EntryOfTile(tile)), "or$")) {
            shownTile = tile;
            m_orthoThumbnails.ClearSelection();
            m_orthoThumbnails.Select(tile, 1);
        }
    }
    void ClearOrthoDisplay() override {
        ++clears;
        displayed.Clear();
        shownTile = -1;
        m_orthoThumbnails.ClearSelection();
    }
    // Reads up to three bytes but returns only the first, which is enough because the photographs
    // are grey.
    uint8_t Pixel(int column, int row) const {
        uint8_t bgr[3] = {0, 0, 0};
        displayed.GetPixel(bgr, column, row, kChannelBgr);
        return bgr[0];
    }

    COrthoImageSet set;
    COrthoImage displayed;
    int shownTile = -1;
    int shows = 0, clears = 0;
};

class OrthoSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each photograph is 12 x 8 mm, which from 20 m with a 20 mm focal length covers 12 x 8 m
        // of ground. The first camera sees x from -3 to 9 and the second from 1 to 13, both y from
        // 1 to 9. Left of x = 5 the first one is nearer.
        cameras_ = {Camera{3, 5, 20}, Camera{7, 5, 20}};
        std::vector<std::string> paths;
        for (size_t k = 0; k < cameras_.size(); ++k) {
            // The paths must stay in the order of the cameras, since MakeOrientation pairs them by
            // index.
            paths.push_back(dir_.File("photo" + std::to_string(k) + ".bmp"));
            ASSERT_TRUE(ortho_test::WriteGreyBmp(paths.back(), ortho_test::RenderPhoto(cameras_[k]),
                                                 cameras_[k].width, cameras_[k].heightPx));
        }
        ortho_test::MakeOrientation(cameras_, paths, orientation_);
        // Nine points and eight triangles at z = 0, the same level ground that the photographs
        // show.
        ortho_test::LevelTin(merged_, 0, 0, 10, 10, 2);
    }
    // Create after the dialog, then the display of the new tile as the command ends.
    bool Create(OrthoModel& model, const std::string& name) {
        surface::COrthoCreateRequest request;
        request.name = name;
        request.xmax = request.ymax = 10;
        // 10 m at 0.1 m per pixel gives an image of 100 x 100 pixels.
        request.resolution = 0.1;
        if (!surface::CreateOrthoImage(model, model.set, model.displayed, orientation_, merged_,
                                       request))
            return false;
        // The command does not go through ShowOrthoImage, so the tile number is set here. Without
        // it DisplayedTile would stay at -1 and the set could not tell that the new tile is on
        // display.
        model.shownTile = model.m_orthoThumbnails.GetCount() - 1;
        return true;
    }

    testsupport::TempDir dir_;
    std::vector<Camera> cameras_;
    COrientation orientation_;
    CTin merged_;
    platform::RecordingPrompts prompts_;
};

TEST_F(OrthoSetTest, CreateUndoRedoSaveAndUndoAfterTheSave) {
    OrthoModel model(dir_);
    ASSERT_TRUE(Create(model, "ortho01"));
    const std::string work = model.m_orthoTempFolder;
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        EXPECT_TRUE(fs::exists(work + "ortho01" + ext)) << ext;
    ASSERT_EQ(model.m_orthoThumbnails.GetCount(), 1);
    EXPECT_EQ(model.m_orthoThumbnails.GetLabel(0), "OrthoImg\\ortho01.bm$");
    EXPECT_EQ(model.m_orthoThumbnails.IsSelected(0), 1);
    EXPECT_EQ(model.set.GetImagePath(0), work + "ortho01.bm$");
    EXPECT_EQ(model.displayed.Width(), 100);
    // Column 10 and row 50 have their centre at (1.05, 10 - 5.05) = (1.05, 4.95). The floors 1 and
    // 4 add up to an odd number, so the checker value is 140.
    const uint8_t seen = model.Pixel(10, 50);
    EXPECT_EQ(seen, ortho_test::Checker(1.05, 4.95));

    // Undo removes the tile and clears the display; Redo brings both back.
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    // With false as its first argument, SaveUndoState steps back instead of recording a new step.
    EXPECT_EQ(model.m_orthoThumbnails.GetCount(), 0);
    EXPECT_TRUE(model.displayed.IsEmpty());
    EXPECT_EQ(model.clears, 1);
    ASSERT_TRUE(model.RedoSnapshots());
    ASSERT_EQ(model.m_orthoThumbnails.GetCount(), 1);
    EXPECT_EQ(model.m_orthoThumbnails.GetLabel(0), "OrthoImg\\ortho01.bm$");
    EXPECT_EQ(model.Pixel(10, 50), seen);

    // Save: the files move under the model's OrthoImg folder, and undo still works.
    ASSERT_TRUE(model.set.CommitAll());
    const std::string saved = model.m_modelFolder + "OrthoImg/";
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        EXPECT_TRUE(fs::exists(saved + "ortho01" + ext)) << ext;
    EXPECT_EQ(model.set.GetImagePath(0), saved + "ortho01.bm$");
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_EQ(model.m_orthoThumbnails.GetCount(), 0);
    ASSERT_TRUE(model.RedoSnapshots());
    ASSERT_EQ(model.m_orthoThumbnails.GetCount(), 1);
    // Redo must find the entry at its saved place: the files have left the work folder, so the old
    // path would lead nowhere.
    EXPECT_EQ(model.set.GetImagePath(0), saved + "ortho01.bm$");
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(OrthoSetTest, ANameThatIsNoPlainFileNameIsRefused) {
    OrthoModel model(dir_);
    for (const char* name : {"../outside", "a/b", ".."}) {
        // Drops the message of the name before, so that each name must bring exactly one.
        prompts_.Clear();
        EXPECT_FALSE(Create(model, name)) << name;
        ASSERT_EQ(prompts_.shown().size(), 1u) << name;
        EXPECT_EQ(prompts_.shown()[0].text, "Cannot create ortho-image.");
    }
    EXPECT_EQ(model.m_orthoThumbnails.GetCount(), 0);
    // A refused name must leave no undo step behind, or the next undo would appear to do nothing.
    EXPECT_EQ(model.GetUndoKinds(), 0);
    // Taken as a path, the first name would have put its file beside the work folder.
    EXPECT_FALSE(fs::exists(model.m_orthoTempFolder + "../outside.bm$"));
}

TEST_F(OrthoSetTest, ALabelThatLeavesTheModelFolderGetsNoEntryAndNoSaveReachesIt) {
    OrthoModel model(dir_);
    ASSERT_TRUE(Create(model, "ortho01"));
    // The save brings the files into the model's OrthoImg folder, which the valid labels below
    // point to.
    ASSERT_TRUE(model.set.CommitAll());
    const std::string outside = dir_.File("outside") + "/";
    ASSERT_TRUE(fs::create_directories(outside));
    // The text in these files is a marker: if a later save writes to them, the comparison at the
    // end fails.
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        ASSERT_TRUE(testsupport::WriteFileBytes(outside + "x" + ext, "not the model's"));
    // The same tile under labels that stay inside, climb out, or name a place elsewhere.
    CDibList& list = model.m_orthoThumbnails;
    // The tile is copied out before the list that holds it is emptied.
    const CDib tile = *list.GetTile(0);
    list.RemoveAll();
    list.AddTile(tile, "..\\outside\\x.bm$");
    list.AddTile(tile, "OrthoImg\\ortho01.bm$");
    list.AddTile(tile, outside + "x.bm$");
    list.AddTile(tile, "OrthoImg/../../outside/x.bm$");
    list.AddTile(tile, model.m_modelFolder + "OrthoImg/ortho01.bm$");
    // Attaching again makes the set build its entries anew from the labels now in the list.
    ASSERT_TRUE(model.set.Attach(model, model));
    EXPECT_EQ(model.set.EntryOfTile(0), -1);
    // A refused label still takes up its place, so the entry numbers stay equal to the tile
    // numbers: tile 1 has entry 1 although tile 0 has none.
    EXPECT_EQ(model.set.EntryOfTile(1), 1);
    EXPECT_EQ(model.set.EntryOfTile(2), -1);
    EXPECT_EQ(model.set.EntryOfTile(3), -1);
    EXPECT_EQ(model.set.EntryOfTile(4), 4);
    // The relative label with a backslash and the full path with slashes lead to the same document
    // path.
    EXPECT_EQ(model.set.ImageHistory(1).GetDocumentPath(),
              model.m_modelFolder + "OrthoImg/ortho01.bm$");
    EXPECT_EQ(model.set.ImageHistory(4).GetDocumentPath(),
              model.m_modelFolder + "OrthoImg/ortho01.bm$");

    // An edit of the first tile and a save: nothing outside the model folder changes.
    CPolyline area;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{2, 2}, {6, 2}, {6, 8}, {2, 8}})
        area.AddVertex(CVertex(x, y, 0));
    // These are the tiles whose labels must be refused. With -1 the edit is skipped; had one been
    // given an entry, the edit and the save would reach the marked files and show it.
    for (int t : {0, 2, 3}) {
        const int entry = model.set.EntryOfTile(t);
        if (entry >= 0)
            surface::ClearOrthoArea(model, model.set, model.displayed, entry, area, true);
    }
    model.set.CommitAll();
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        EXPECT_TRUE(testsupport::ReadFileBytes(outside + "x" + ext) == "not the model's")
            << outside << "x" << ext << " was replaced";
}

TEST_F(OrthoSetTest, ClearInsideMakesANewVersionAndUndoShowsThePreviousOne) {
    OrthoModel model(dir_);
    ASSERT_TRUE(Create(model, "ortho01"));
    const std::string first = model.set.GetImagePath(0);
    const uint8_t before = model.Pixel(30, 50);
    // The pixel must not be white beforehand, or finding 255 after the clearing would prove
    // nothing.
    ASSERT_NE(before, 255);
    CPolyline area;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{2, 2}, {6, 2}, {6, 8}, {2, 8}})
        area.AddVertex(CVertex(x, y, 0));
    ASSERT_TRUE(surface::ClearOrthoArea(model, model.set, model.displayed, 0, area, true));
    // The cleared image goes to a file of its own, since undo needs the first one unchanged.
    EXPECT_NE(model.set.GetImagePath(0), first);
    EXPECT_EQ(model.Pixel(30, 50), 255);  // centre (3.05, 4.95)
    EXPECT_EQ(model.Pixel(10, 50), ortho_test::Checker(1.05, 4.95));
    // The new version is in its file; the first version keeps its pixels.
    CDib reread;
    // The display lets go of the image before the file is opened again, so the pixel checked next
    // comes from the disk.
    model.displayed.Empty();
    ASSERT_TRUE(reread.OpenMappedBmp(model.set.GetImagePath(0)));
    uint8_t v[3];
    ASSERT_TRUE(reread.GetPixel(v, 30, 50, kChannelBlue));
    EXPECT_EQ(v[0], 255);
    reread.Empty();
    // Puts the tile back on display. With an empty display DisplayedTile gives -1, and the undo
    // below would have no shown tile to refresh.
    model.ShowOrthoImage(0);

    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    EXPECT_EQ(model.set.GetImagePath(0), first);
    // One call is the line above the undo, the other comes from the undo itself.
    EXPECT_EQ(model.shows, 2);
    EXPECT_EQ(model.Pixel(30, 50), before);
    ASSERT_TRUE(model.RedoSnapshots());
    EXPECT_EQ(model.Pixel(30, 50), 255);
}

TEST_F(OrthoSetTest, RemakeInsideRestoresAClearedAreaAndUndoShowsTheCleared) {
    OrthoModel model(dir_);
    ASSERT_TRUE(Create(model, "ortho01"));
    const uint8_t before = model.Pixel(30, 50);
    CPolyline area;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{2, 2}, {6, 2}, {6, 8}, {2, 8}})
        area.AddVertex(CVertex(x, y, 0));
    // With false the outside is cleared: x = 1.05 turns white and x = 3.05 inside the area keeps
    // its value.
    ASSERT_TRUE(surface::ClearOrthoArea(model, model.set, model.displayed, 0, area, false));
    ASSERT_EQ(model.Pixel(10, 50), 255);
    ASSERT_EQ(model.Pixel(30, 50), before);
    const std::string cleared = model.set.GetImagePath(0);
    // Remaking inside a smaller area brings back only its pixels.
    CPolyline inner;
    // A strip over the full height from x = 0 to 1.5, which lies wholly in the cleared part.
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{0, 0}, {1.5, 0}, {1.5, 10}, {0, 10}})
        inner.AddVertex(CVertex(x, y, 0));
    ASSERT_TRUE(surface::RemakeOrthoArea(model, model.set, model.displayed, 0, orientation_,
                                         merged_, inner, 0, 0, 0));
    EXPECT_EQ(model.Pixel(10, 50), ortho_test::Checker(1.05, 4.95));
    // This centre lies between the strip's edge at 1.5 and the kept area from 2, so it shows that
    // nothing beyond the strip was remade.
    EXPECT_EQ(model.Pixel(18, 50), 255);  // centre x 1.85, outside the remade area
    EXPECT_EQ(model.Pixel(30, 50), before);
    EXPECT_EQ(model.displayed.rot0, 0);
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    // Undo goes back one version, to the cleared image and not to the one first created.
    EXPECT_EQ(model.set.GetImagePath(0), cleared);
    EXPECT_EQ(model.Pixel(10, 50), 255);
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(OrthoSetTest, DeleteAndUndoBringsTheTileBackAndNamesCountUp) {
    OrthoModel model(dir_);
    ASSERT_TRUE(Create(model, "ortho01"));
    EXPECT_EQ(model.set.MakeDefaultName(""), "ortho02");
    // Starting from the name in use gives the same result as starting from none: the first free
    // number.
    EXPECT_EQ(model.set.MakeDefaultName("ortho01"), "ortho02");
    // A name whose world file alone lies in the ortho folder counts as used.
    ASSERT_TRUE(testsupport::WriteFileBytes(model.m_orthoTempFolder + "ortho02.bm$w", "w"));
    EXPECT_EQ(model.set.MakeDefaultName(""), "ortho03");

    ASSERT_TRUE(surface::DeleteOrthoImage(model, model.set, model.displayed, 0, true));
    EXPECT_EQ(model.m_orthoThumbnails.GetCount(), 0);
    EXPECT_TRUE(model.displayed.IsEmpty());
    // A deleted entry keeps its number and answers with an empty path, whereas a number that never
    // had an entry throws, as the last check shows.
    EXPECT_EQ(model.set.GetImagePath(0), "");
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_EQ(model.m_orthoThumbnails.GetCount(), 1);
    EXPECT_EQ(model.set.EntryOfTile(0), 0);
    // The deleted tile was the one on display, so undo loads it again, once.
    EXPECT_EQ(model.shows, 1);
    EXPECT_FALSE(model.displayed.IsEmpty());
    EXPECT_THROW(model.set.GetImagePath(1), platform::InvalidArgumentException);
}

TEST(OrthoSize, TheCreationDialogsSizeTable) {
    platform::RecordingPrompts prompts;
    // Three bytes for each of 30000 x 30000 pixels are 2,700,000,000 bytes, or 2574.921 MB, which
    // is over the limit and refused without a question.
    EXPECT_FALSE(surface::AcceptOrthoSize(30000, 30000, false));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Image size is too large.  Size : 2574.921 MB ( Max : 2048.000 MB )");
    prompts.Clear();
    EXPECT_TRUE(surface::AcceptOrthoSize(30000, 30000, true));
    EXPECT_TRUE(prompts.shown().empty());
    // The answer has to be set before the call that asks. At 1144.4 MB the size lies between the 1
    // GB warning and the 2 GB limit, so the user decides.
    prompts.Answer(platform::PromptAnswer::No);
    EXPECT_FALSE(surface::AcceptOrthoSize(20000, 20000, false));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Warning : Size of image file is over 1 GB. ( file size : 1144.409180 MB )\n\nDo "
              "you continue the processing?");
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::YesNo);
    prompts.Answer(platform::PromptAnswer::Yes);
    EXPECT_TRUE(surface::AcceptOrthoSize(20000, 20000, false));
    // The plain quotient 1000 / 1024 would be about 0.977; the default expected is the rounder
    // 1.0.
    EXPECT_DOUBLE_EQ(surface::DefaultOrthoResolution(0, 1000, 0, 600, 1024), 1.0);
}

TEST(TextureSize, LimitsOfTheTextureDialog) {
    platform::RecordingPrompts prompts;
    // The two values lie just outside the allowed range of 1 to 10000, one on each side.
    for (const double pixels : {0.0, 10001.0}) {
        prompts.Clear();
        EXPECT_FALSE(surface::AcceptTextureSize(pixels, 100, 1.0)) << pixels;
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].text,
                  "Invalid sizes of texture image.\nPlease make sizes of image into 1-10000.");
    }
    prompts.Clear();
    // Both ends of the range are themselves allowed.
    EXPECT_TRUE(surface::AcceptTextureSize(10000, 1, 1.0));
    EXPECT_TRUE(prompts.shown().empty());
    // 6000 m wide at 1 m: raised until the width stays within 5000 pixels.
    const double raised = surface::LimitTextureResolution(1.0, 0, 6000, 0, 300);
    // 1.2 would already bring 6000 m down to 5000 pixels, but the value is raised in a coarser
    // step, here to 2.0 and 3000 pixels.
    EXPECT_DOUBLE_EQ(raised, 2.0);
    EXPECT_LE(6000 / raised, 5000);
    EXPECT_DOUBLE_EQ(surface::LimitTextureResolution(1.0, 0, 4000, 0, 300), 1.0);
}

TEST_F(OrthoSetTest, TheTextureTinIsTheOnlyOneOrTheOneSelected) {
    OrthoModel model(dir_);
    EXPECT_EQ(surface::ChooseTextureTin(model), -1);
    model.m_tins.push_back(std::make_unique<CTin>(merged_));
    // Drops whatever the call without a TIN has shown, so that the count at the end covers only
    // the later calls.
    prompts_.Clear();
    EXPECT_EQ(surface::ChooseTextureTin(model), 0);
    // Choosing the only TIN also selects it, which is why it must be deselected below before the
    // second one is the single choice.
    EXPECT_EQ(model.m_tins[0]->selected, 1);
    model.m_tins.push_back(std::make_unique<CTin>(merged_));
    model.m_tins[1]->selected = 1;
    // Two selected TINs are ambiguous; this call brings the one message checked at the end.
    EXPECT_EQ(surface::ChooseTextureTin(model), -1);
    model.m_tins[0]->selected = 0;
    EXPECT_EQ(surface::ChooseTextureTin(model), 1);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Please select a TIN and retry this command.");
}

TEST_F(OrthoSetTest, MapTinTextureWritesTheJpegAndTextureCoordinates) {
    OrthoModel model(dir_);
    auto tin = std::make_unique<CTin>(merged_);
    tin->layer = "Ground";
    // Without a name the TIN gets one made from its layer and a number, and the JPEG is named
    // after it.
    tin->name.clear();
    model.m_tins.push_back(std::move(tin));
    const double res = surface::DefaultTextureResolution(orientation_, *model.m_tins[0]);
    // Pixel 0.02 mm at sqrt(2^2 + 20^2) m over 20 mm.
    EXPECT_DOUBLE_EQ(res, 0.0201);
    ASSERT_EQ(surface::MapTinTexture(model, orientation_, 0, CWPK(0, 0, 0), res, 0, 0, 0), 1);
    const CTin& textured = *model.m_tins[0];
    EXPECT_EQ(textured.name, "Ground.0001");
    EXPECT_EQ(textured.textureChanged, 1);
    const std::string path = model.m_textureTempFolder + "Ground.0001.jpg";
    ASSERT_TRUE(fs::exists(path));
    for (int i = 0; i < textured.points.GetSize(); ++i) {
        EXPECT_GE(textured.points[i].u, 0.0f);
        EXPECT_LE(textured.points[i].u, 1.0f);
        EXPECT_GE(textured.points[i].v, 0.0f);
        EXPECT_LE(textured.points[i].v, 1.0f);
    }
    // LevelTin adds the corner (10, 10) last, so this point lies on the right edge of the texture,
    // where u reaches its upper end.
    EXPECT_FLOAT_EQ(textured.points[textured.points.GetSize() - 1].u, 1.0f);
    SW_REQUIRE_IMAGE_TOOL("convert");
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::MagickRgb(path, w, h, rgb));
    // 10 m / 0.0201 m = 497.5: 498 pixels.
    EXPECT_EQ(w, 498);
    EXPECT_EQ(h, 498);
    // A square of the checkerboard seen in the JPEG (quality 100) where the first camera sees.
    const size_t p = (static_cast<size_t>(175) * w + 75) * 3;
    // The pixel centre is at about (1.52, 6.48), near the middle of a square, so the expected grey
    // is 140. The height counts up from the lower edge, as 498 rows cover 10.01 m, a little more
    // than the TIN. JPEG loses some detail, hence the tolerance of 3.
    EXPECT_NEAR(rgb[p], ortho_test::Checker(75.5 * res, 498 * res - 175.5 * res), 3);
}

}  // namespace
