// The model's ortho commands as the menu runs them, on a new model holding a synthetic
// scene (two cameras over a checkerboard, a level TIN): Create through its dialog, Delete,
// Texture Mapping through its dialog, and the ortho-image files loaded and saved with
// their ".ort" geo-reference.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "dialogs/image_selection_dlgs.h"
#include "dialogs/ortho_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/tests/cloud_sets.h"
#include "res/resources.h"
#include "surface/tests/ortho_scene.h"
#include "surface/texture_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;
using ortho_test::Camera;

class OrthoView : public platform::View {};

class OrthoHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    bool GetModelViewAngles(CMensuraDoc&, double angles[3]) override {
        angles[0] = angles[1] = angles[2] = 0;
        return true;
    }
    bool GetModelViewArea(CMensuraDoc&, CPolyline& drawn) override {
        drawn = area;
        return true;
    }
    CModelSettings settings;
    std::string project;
    CPolyline area;  // the polygon the view's area tool holds
};

class ModelOrthoTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        SetModelHost(&host);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new OrthoView; });
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
        MakeScene();
    }
    void TearDown() override {
        if (doc)
            doc->SetModifiedFlag(false);
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Two cameras 20 m over a 10 x 10 m level TIN; both photographs selected in the list.
    void MakeScene() {
        const std::vector<Camera> cameras = {Camera{3, 5, 20}, Camera{7, 5, 20}};
        std::vector<std::string> paths;
        for (size_t k = 0; k < cameras.size(); ++k) {
            paths.push_back(doc->m_modelFolder + "photo" + std::to_string(k) + ".bmp");
            ASSERT_TRUE(ortho_test::WriteGreyBmp(paths.back(), ortho_test::RenderPhoto(cameras[k]),
                                                 cameras[k].width, cameras[k].heightPx));
        }
        ortho_test::MakeOrientation(cameras, paths, doc->m_orientation);
        // As in a model read from its folder: the orientation names its images by title and
        // the image list holds the files relative to the model folder, which is not the
        // current directory.
        for (CImage& image : doc->m_orientation.images)
            image.fileName = image.name;
        std::filesystem::current_path(temp_dir());
        doc->m_orientationMethod = kMethodBundle;
        auto tin = std::make_unique<CTin>();
        ortho_test::LevelTin(*tin, 0, 0, 10, 10, 2);
        tin->layer = "0";
        doc->m_tins.push_back(std::move(tin));
        CDibEx thumbnail;
        ASSERT_TRUE(COrthoImage::CreateImage(thumbnail, 96, 64, 0, 128));
        for (const std::string& path : paths)
            doc->m_imageList.Select(
                doc->m_imageList.AddTile(thumbnail, fs::path(path).filename().string()), 1);
    }
    void Run(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)); }
    std::string Folder() const { return doc->m_modelFolder; }
    // Create through its dialog at 0.1 m a pixel; the texts it proposed.
    struct Proposed {
        std::string name, resolution, width;
    };
    Proposed Create(const std::string& name = {}) {
        Proposed proposed;
        responder().AnswerModal([&](QDialog& d) {
            proposed.name = ControlText(d, CSetOrthoDlg::kIdName);
            proposed.resolution = ControlText(d, CSetOrthoDlg::kIdResolution);
            proposed.width = ControlText(d, CSetOrthoDlg::kIdWidth);
            if (!name.empty())
                TypeText(d, CSetOrthoDlg::kIdName, name);
            TypeText(d, CSetOrthoDlg::kIdResolution, "0.1");
            PressOk(d);
            return d.result();
        });
        Run(CMensuraDoc::kIdCreateOrthoImage);
        return proposed;
    }
    uint8_t Pixel(int column, int row) const {
        uint8_t bgr[3] = {0, 0, 0};
        doc->m_orthoImage.GetPixel(bgr, column, row, kChannelBgr);
        return bgr[0];
    }

    OrthoHost host;
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
};

TEST_F(ModelOrthoTest, CreateProposesTheNextNameShowsTheImageAndUndoTakesItAway) {
    const Proposed first = Create();
    EXPECT_EQ(first.name, "ortho01");
    EXPECT_EQ(first.resolution, "0.01");
    EXPECT_EQ(first.width, "1000");
    ASSERT_EQ(doc->m_orthoThumbnails.GetCount(), 1);
    EXPECT_EQ(doc->m_orthoThumbnails.GetLabel(0), "OrthoImg\\ortho01.bm$");
    EXPECT_EQ(doc->m_orthoShown, 1);
    EXPECT_EQ(doc->m_orthoImage.Width(), 100);
    EXPECT_EQ(Pixel(10, 50), ortho_test::Checker(1.05, 4.95));
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        EXPECT_TRUE(fs::exists(doc->m_orthoTempFolder + "ortho01" + ext)) << ext;
    CModelData::COrthoInfo info;
    ASSERT_TRUE(doc->GetDisplayedOrthoInfo(info));
    EXPECT_DOUBLE_EQ(info.xResolution, 0.1);

    // The second proposes the next name; an existing name is refused and the dialog
    // comes back.
    EXPECT_EQ(Create().name, "ortho02");
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CSetOrthoDlg::kIdName, "ORTHO01");
        PressOk(d);
        return d.result();
    });
    responder().AnswerModal([](QDialog& d) {
        PressCancel(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdCreateOrthoImage);
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().back().text, "Image 'ORTHO01' already exists.");
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 2);

    // Undo takes the second away and shows nothing; Redo brings it back.
    ASSERT_TRUE(doc->SaveUndoState(false, 0, ""));
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 1);
    EXPECT_TRUE(doc->m_orthoImage.IsEmpty());
    ASSERT_TRUE(doc->RedoSnapshots());
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 2);
}

TEST_F(ModelOrthoTest, SavingMovesTheFilesUnderOrthoImgAndKeepsTheImageShown) {
    Create();
    ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName()));
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        EXPECT_TRUE(fs::exists(Folder() + "OrthoImg/ortho01" + ext)) << ext;
    EXPECT_FALSE(doc->m_orthoImage.IsEmpty());
    EXPECT_EQ(Pixel(10, 50), ortho_test::Checker(1.05, 4.95));
}

TEST_F(ModelOrthoTest, DeleteAsksThenRemovesTheTileUnderUndo) {
    Create();
    doc->m_orthoThumbnails.Select(0, 1);
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    Run(CMensuraDoc::kIdDeleteOrthoImage);
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 1);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    Run(CMensuraDoc::kIdDeleteOrthoImage);
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 0);
    EXPECT_TRUE(doc->m_orthoImage.IsEmpty());
    ASSERT_TRUE(doc->SaveUndoState(false, 0, ""));
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 1);
}

TEST_F(ModelOrthoTest, CreateRefusesWithoutOrientedImages) {
    const struct {
        const char* how;
        std::function<void(CMensuraDoc&)> spoil;
        std::string message;
    } cases[] = {
        {"no image selected", [](CMensuraDoc& d) { d.m_imageList.ClearSelection(); },
         "No image is selected."},
        {"not oriented",
         [](CMensuraDoc& d) {
             for (CImage& image : d.m_orientation.images)
                 image.oriented = 0;
         },
         "There is no image for processing. Please execute orientation calculation and retry "
         "this command."},
        {"no TIN", [](CMensuraDoc& d) { d.m_tins.clear(); },
         "TIN have not been created. Please create TIN and retry this command."},
    };
    for (const auto& c : cases) {
        c.spoil(*doc);
        doc->OnCreateOrthoImage();
        ASSERT_FALSE(responder().prompts().empty()) << c.how;
        EXPECT_EQ(responder().prompts().back().text, c.message) << c.how;
        EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 0) << c.how;
        MakeScene();
    }
}

// With the colour adjustment and both photographs selected the reference is picked among
// their thumbnails, the first preselected; a click beside them is no choice and Cancel
// ends the command. One selected photograph is the reference without asking.
TEST_F(ModelOrthoTest, ColourAdjustmentAsksForTheReferenceAmongTheSelectedImages) {
    enum class Pick { Second, Beside, Cancel, NotAsked };
    const struct {
        const char* how;
        Pick pick;
        int selected;  // photographs selected in the list
        bool created;
        const char* message;
    } cases[] = {
        {"the second photograph", Pick::Second, 2, true, nullptr},
        {"a click beside the thumbnails", Pick::Beside, 2, false, "Image selection is incorrect."},
        {"cancelled", Pick::Cancel, 2, false, nullptr},
        {"one photograph selected", Pick::NotAsked, 1, true, nullptr},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        doc->m_imageList.ClearSelection();
        for (int i = 0; i < c.selected; ++i)
            doc->m_imageList.Select(i, 1);
        responder().AnswerModal([&](QDialog& d) {
            TypeText(d, CSetOrthoDlg::kIdResolution, "0.1");
            Tick(d, CSetOrthoDlg::kIdColourAdjust, true);
            PressOk(d);
            return d.result();
        });
        std::vector<std::string> offered;
        std::string preselected;
        if (c.pick != Pick::NotAsked)
            responder().AnswerModal([&](QDialog& d) {
                EXPECT_EQ(d.windowTitle().toStdString(), "Image Selection");
                auto* select = dynamic_cast<CSelectDibDlg*>(&d);
                if (!select) {
                    ADD_FAILURE() << "not the image selection";
                    PressCancel(d);
                    return d.result();
                }
                for (int i = 0; i < select->m_strip.m_tiles.GetCount(); ++i)
                    offered.push_back(select->m_strip.m_tiles.GetLabel(i));
                preselected = ControlText(d, CSelectDibDlg::kIdName);
                EXPECT_EQ(select->m_nSelected, 0);
                if (c.pick == Pick::Cancel) {
                    PressCancel(d);
                    return d.result();
                }
                if (c.pick == Pick::Second) {
                    const CDibList::TileRect r = select->m_strip.m_tiles.GetTileRect(1);
                    select->ClickStrip((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                    EXPECT_EQ(select->m_nSelected, 1);
                    EXPECT_EQ(ControlText(d, CSelectDibDlg::kIdName), "photo1.bmp");
                } else {
                    select->ClickStrip(1, 1);
                }
                PressOk(d);
                return d.result();
            });
        const size_t prompts = responder().prompts().size();
        Run(CMensuraDoc::kIdCreateOrthoImage);
        if (c.pick != Pick::NotAsked) {
            EXPECT_EQ(offered, (std::vector<std::string>{"photo0.bmp", "photo1.bmp"}));
            EXPECT_EQ(preselected, "photo0.bmp");
        }
        made += c.created ? 1 : 0;
        EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), made);
        if (c.message) {
            ASSERT_EQ(responder().prompts().size(), prompts + 1);
            EXPECT_EQ(responder().prompts().back().text, c.message);
        } else {
            EXPECT_EQ(responder().prompts().size(), prompts);
        }
    }
}

TEST_F(ModelOrthoTest, TextureMappingWritesTheTextureThroughItsDialog) {
    doc->m_tins[0]->selected = 1;
    // Reopened with 0: the size check refuses, the dialog comes back; 0.05 m is taken.
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CSetTextureDlg::kIdResolution, "0");
        PressOk(d);
        return d.result();
    });
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CSetTextureDlg::kIdResolution, "0.05");
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdTextureMapping);
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().front().text,
              "Invalid sizes of texture image.\nPlease make sizes of image into 1-10000.");
    const CTin& tin = *doc->m_tins[0];
    ASSERT_FALSE(tin.name.empty());
    const std::string path = doc->m_textureTempFolder + tin.name + ".jpg";
    ASSERT_TRUE(fs::exists(path));
    CDibEx texture;
    ASSERT_TRUE(texture.LoadJpeg(path));
    EXPECT_NEAR(texture.Width(), 200, 1);
    EXPECT_EQ(tin.textureChanged, 1);
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        EXPECT_GE(tin.points[i].u, 0.0f);
        EXPECT_LE(tin.points[i].u, 1.0f);
    }
}

TEST_F(ModelOrthoTest, OrthoImageFilesLoadWithTheirOrtAndSaveByTheChosenType) {
    Create();
    // Saved as plan.png with the TIFF filter: plan.tif with plan.ort and its world file.
    ASSERT_TRUE(doc->SaveOrthoImageAs(Folder() + "plan.png", 2));
    EXPECT_TRUE(fs::exists(Folder() + "plan.tif"));
    EXPECT_TRUE(fs::exists(Folder() + "plan.ort"));
    EXPECT_FALSE(fs::exists(Folder() + "plan.png"));

    // Loaded through the menu: a new entry named after the file, shown at once.
    responder().AnswerFileDialog(Folder() + "plan.tif");
    Run(CMensuraDoc::kIdLoadOrthoImage);
    ASSERT_EQ(doc->m_orthoThumbnails.GetCount(), 2);
    EXPECT_EQ(doc->m_orthoThumbnails.GetLabel(1), "OrthoImg\\plan.bm$");
    EXPECT_TRUE(fs::exists(Folder() + "OrthoImg/plan.or$"));
    EXPECT_EQ(doc->m_orthoThumbnails.GetTile(1)->Width(), 96);
    EXPECT_EQ(doc->m_orthoImage.Width(), 100);
    EXPECT_EQ(Pixel(10, 50), ortho_test::Checker(1.05, 4.95));
    // The same file again is counted up.
    ASSERT_TRUE(doc->LoadOrthoImageFile(Folder() + "plan.tif"));
    ASSERT_EQ(doc->m_orthoThumbnails.GetCount(), 3);
    EXPECT_NE(doc->m_orthoThumbnails.GetLabel(2), "OrthoImg\\plan.bm$");
    // One undo takes one load back.
    ASSERT_TRUE(doc->SaveUndoState(false, 0, ""));
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 2);

    // An image without its .ort beside it: 10028 with the image's path, nothing added.
    fs::copy_file(Folder() + "plan.tif", Folder() + "site.tif");
    const size_t before = responder().prompts().size();
    EXPECT_FALSE(doc->LoadOrthoImageFile(Folder() + "site.tif"));
    ASSERT_EQ(responder().prompts().size(), before + 1);
    EXPECT_EQ(responder().prompts().back().text,
              "'" + Folder() + "site.tif'\nFailed to read file.");
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 2);
}

// Save Ortho Image onto a full or failing disk, each image type: the old image and its
// reference files stay as they were and a message names the file and the cause.
TEST_F(ModelOrthoTest, AFailedOrthoSaveKeepsTheOldFilesAndSaysWhy) {
    using Op = platform::file_faults::Op;
    Create();
    const std::string out = temp_dir() + "exports/";
    fs::create_directories(out);
    const struct {
        int filter;  // the file dialog's, counted from 1
        const char* image;
        Op op;
        int err;
        const char* cause;
    } cases[] = {
        {1, "plan.jpg", Op::Flush, EIO, "I/O error"},
        {1, "plan.jpg", Op::Rename, EIO, "I/O error"},
        {2, "plan.bmp", Op::Write, ENOSPC, "Disk full"},
        {2, "plan.bmp", Op::Close, ENOSPC, "Disk full"},
        {2, "plan.bmp", Op::Rename, EIO, "I/O error"},
        {3, "plan.tif", Op::Write, ENOSPC, "Disk full"},
        {3, "plan.tif", Op::Flush, EIO, "I/O error"},
        {3, "plan.tif", Op::Rename, EIO, "I/O error"},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.image) + ", " + platform::file_faults::Describe(c.op, 1, c.err);
        const std::string image = out + c.image;
        const std::string world = image + "w";
        testsupport::WriteFileBytes(image, "old image");
        testsupport::WriteFileBytes(out + "plan.ort", "old reference");
        testsupport::WriteFileBytes(world, "old world");
        const size_t before = responder().prompts().size();
        responder().AnswerFileDialog(image, c.filter);
        {
            testsupport::FileFaults faults;
            faults.FailNth(c.op, 1, c.err, out);
            Run(CMensuraDoc::kIdSaveOrthoImage);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(image), "old image") << what;
        EXPECT_EQ(testsupport::ReadFileBytes(out + "plan.ort"), "old reference") << what;
        EXPECT_EQ(testsupport::ReadFileBytes(world), "old world") << what;
        bool named = false;
        for (size_t i = before; i < responder().prompts().size(); ++i) {
            const std::string& text = responder().prompts()[i].text;
            const bool cause = text.find(c.cause) != std::string::npos ||
                               (c.err == EIO && text.find("input/output") != std::string::npos);
            named = named || (text.find(image) != std::string::npos && cause);
        }
        EXPECT_TRUE(named) << what << ": no message named the file and the cause";
        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
                << what << ": " << entry.path();
    }
}

TEST_F(ModelOrthoTest, SaveWithoutAnOrthoImageSaysSo) {
    doc->SaveOrthoImageFile();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "TIN have not been created.");
}

TEST_F(ModelOrthoTest, TransformationsMoveOrClearTheDisplayedOrthoImage) {
    Create();
    const double xmin = doc->m_orthoImage.xmin, ymax = doc->m_orthoImage.ymax;
    doc->TranslateModel(1, 2, 3);
    EXPECT_DOUBLE_EQ(doc->m_orthoImage.xmin, xmin + 1);
    EXPECT_DOUBLE_EQ(doc->m_orthoImage.ymax, ymax + 2);
    doc->ScaleModel(2);
    EXPECT_DOUBLE_EQ(doc->m_orthoImage.xmin, (xmin + 1) * 2);
    EXPECT_DOUBLE_EQ(doc->m_orthoImage.xres, 0.2);
    EXPECT_DOUBLE_EQ(doc->m_orthoImage.yres, 0.2);
    // A rotation leaves no frame the image fits: it is cleared and no longer drawn.
    CRot quarter;
    quarter.FromAnglesDeg(CWPK(0, 0, 90));
    doc->RotateModel(quarter);
    EXPECT_TRUE(doc->m_orthoImage.IsEmpty());
    EXPECT_EQ(doc->m_orthoShown, 0);
    EXPECT_FALSE(doc->HasOrthoImage());
}

// The square from (x0, y0) to (x1, y1) as the view's area tool leaves it.
CPolyline Square(double x0, double y0, double x1, double y1) {
    CPolyline square;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        square.AddVertex(CVertex(x, y, 0));
    square.SetClosed();
    return square;
}

TEST_F(ModelOrthoTest, ClearInsideWhitensANewVersionThatRemakeAndUndoTakeBack) {
    Create();
    // Pixel (30, 70) has its centre at (3.05, 2.95), inside the square; (10, 50) outside.
    const uint8_t inside = ortho_test::Checker(3.05, 2.95);
    ASSERT_NE(inside, 255);
    const std::string first = doc->m_orthoSet.GetImagePath(0);
    host.area = Square(2, 2, 4, 4);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    Run(CMensuraDoc::kIdClearOrthoInside);
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().back().text,
              "Inside of specified area on the ortho-image will be cleared.");
    EXPECT_EQ(Pixel(30, 70), 255);
    EXPECT_EQ(Pixel(10, 50), ortho_test::Checker(1.05, 4.95));
    EXPECT_NE(doc->m_orthoSet.GetImagePath(0), first);

    // Remake Inside: the question, the read-only dialog with the image's name, and the
    // photographs sampled into the square again, in a further version.
    const std::string cleared = doc->m_orthoSet.GetImagePath(0);
    std::string name;
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    responder().AnswerModal([&](QDialog& d) {
        name = ControlText(d, CSetOrthoDlg::kIdName);
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdRemakeOrthoImage);
    EXPECT_EQ(responder().prompts().back().text,
              "Inside of specified area on the ortho-image will be updated.");
    EXPECT_EQ(name, "ortho01");
    EXPECT_EQ(Pixel(30, 70), inside);
    EXPECT_NE(doc->m_orthoSet.GetImagePath(0), cleared);

    // Undo shows the cleared version, a second Undo the first.
    ASSERT_TRUE(doc->SaveUndoState(false, 0, ""));
    EXPECT_EQ(Pixel(30, 70), 255);
    ASSERT_TRUE(doc->SaveUndoState(false, 0, ""));
    EXPECT_EQ(Pixel(30, 70), inside);
    EXPECT_EQ(doc->m_orthoSet.GetImagePath(0), first);
}

TEST_F(ModelOrthoTest, TheAreaCommandsAskOnlyWhenThereIsSomethingToChange) {
    // Unscripted questions are answered OK.
    const auto clearInside = [](CMensuraDoc& d) { d.OnClearOrthoArea(true); };
    const auto clearOutside = [](CMensuraDoc& d) { d.OnClearOrthoArea(false); };
    const auto remake = [](CMensuraDoc& d) { d.OnRemakeOrthoImage(); };
    const struct {
        const char* how;
        std::function<void(CMensuraDoc&)> run;
        bool tileSelected;
        CPolyline area;
        std::string asked;  // empty: nothing asked
    } cases[] = {
        {"inside without a selected tile", clearInside, false, Square(2, 2, 4, 4), ""},
        {"outside without a selected tile", clearOutside, false, Square(2, 2, 4, 4),
         "Outside of specified area on the ortho-image will be cleared."},
        {"inside with no area drawn", clearInside, true, CPolyline(),
         "Please specify area and retry this command."},
        {"remake with no area drawn", remake, true, CPolyline(),
         "Please specify area and retry this command."},
        {"remake without a selected tile", remake, false, Square(2, 2, 4, 4), ""},
    };
    Create();
    const std::string first = doc->m_orthoSet.GetImagePath(0);
    for (const auto& c : cases) {
        doc->m_orthoThumbnails.ClearSelection();
        doc->m_orthoThumbnails.Select(0, c.tileSelected ? 1 : 0);
        host.area = c.area;
        const size_t before = responder().prompts().size();
        c.run(*doc);
        if (c.asked.empty()) {
            EXPECT_EQ(responder().prompts().size(), before) << c.how;
        } else {
            ASSERT_EQ(responder().prompts().size(), before + 1) << c.how;
            EXPECT_EQ(responder().prompts().back().text, c.asked) << c.how;
        }
        EXPECT_EQ(doc->m_orthoSet.GetImagePath(0), first) << c.how;
        EXPECT_EQ(Pixel(30, 70), ortho_test::Checker(3.05, 2.95)) << c.how;
    }
}

}  // namespace

TEST_F(ModelOrthoTest, PreviewShowsACoarseImageOfTheViewUntilItIsEnded) {
    const auto previewPixel = [&](int column, int row) {
        uint8_t bgr[3] = {0, 0, 0};
        doc->m_previewOrthoImage.GetPixel(bgr, column, row, kChannelBgr);
        return bgr[0];
    };
    // The whole TIN at 0.05 m a pixel, no dialog, no file, no tile, the displayed image
    // untouched; the tool is the preview's.
    Run(CMensuraDoc::kIdPreviewOrthoImage);
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(ModelHost().GetToolMode(), CMensuraDoc::kPreviewOrthoToolMode);
    platform::CmdUI shown(CMensuraDoc::kIdPreviewOrthoImage);
    ASSERT_TRUE(doc->OnCmdMsg(CMensuraDoc::kIdPreviewOrthoImage, &shown));
    EXPECT_TRUE(shown.enabled());
    EXPECT_EQ(shown.checked(), 1);
    ASSERT_FALSE(doc->m_previewOrthoImage.IsEmpty());
    EXPECT_DOUBLE_EQ(doc->m_previewOrthoImage.xres, 0.05);
    EXPECT_EQ(doc->m_previewOrthoImage.Width(), 200);
    EXPECT_EQ(doc->m_previewOrthoImage.Height(), 200);
    // Pixel (30, 150) has its centre at (1.525, 2.475), (170, 20) at (8.525, 8.975).
    EXPECT_EQ(previewPixel(30, 150), ortho_test::Checker(1.525, 2.475));
    EXPECT_EQ(previewPixel(170, 20), ortho_test::Checker(8.525, 8.975));
    EXPECT_NE(ortho_test::Checker(1.525, 2.475), ortho_test::Checker(8.525, 8.975));
    EXPECT_EQ(doc->m_orthoThumbnails.GetCount(), 0);
    EXPECT_TRUE(doc->m_orthoImage.IsEmpty());
    EXPECT_EQ(doc->m_orthoSet.GetCount(), 0);
    EXPECT_TRUE(!fs::exists(doc->m_orthoTempFolder) || fs::is_empty(doc->m_orthoTempFolder));

    // Preview again ends it.
    Run(CMensuraDoc::kIdPreviewOrthoImage);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_TRUE(doc->m_previewOrthoImage.IsEmpty());
    platform::CmdUI ended(CMensuraDoc::kIdPreviewOrthoImage);
    ASSERT_TRUE(doc->OnCmdMsg(CMensuraDoc::kIdPreviewOrthoImage, &ended));
    EXPECT_EQ(ended.checked(), 0);

    // With an area drawn the preview covers the area's extent, after saying so; ending
    // the tool takes it away too.
    host.area = Square(2, 2, 4, 4);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    Run(CMensuraDoc::kIdPreviewOrthoImage);
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().back().text,
              "The selected area is set as the creation area of ortho-image.");
    ASSERT_FALSE(doc->m_previewOrthoImage.IsEmpty());
    // 2 m at 0.01 m a pixel from (2, 4): pixel (50, 150) has its centre at (2.505, 2.495),
    // (30, 50) at (2.305, 3.495).
    EXPECT_DOUBLE_EQ(doc->m_previewOrthoImage.xmin, 2);
    EXPECT_DOUBLE_EQ(doc->m_previewOrthoImage.ymax, 4);
    EXPECT_DOUBLE_EQ(doc->m_previewOrthoImage.xres, 0.01);
    EXPECT_EQ(doc->m_previewOrthoImage.Width(), 200);
    EXPECT_EQ(doc->m_previewOrthoImage.Height(), 200);
    EXPECT_EQ(previewPixel(50, 150), ortho_test::Checker(2.505, 2.495));
    EXPECT_EQ(previewPixel(30, 50), ortho_test::Checker(2.305, 3.495));
    EXPECT_NE(ortho_test::Checker(2.505, 2.495), ortho_test::Checker(2.305, 3.495));
    doc->EndCurrentTool();
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_TRUE(doc->m_previewOrthoImage.IsEmpty());

    // A rotation of the model ends a preview on display.
    host.area = CPolyline();
    Run(CMensuraDoc::kIdPreviewOrthoImage);
    ASSERT_FALSE(doc->m_previewOrthoImage.IsEmpty());
    CRot quarter;
    quarter.FromAnglesDeg(CWPK(0, 0, 90));
    doc->RotateModel(quarter);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_TRUE(doc->m_previewOrthoImage.IsEmpty());
}

// Nothing selected, or a selected photograph whose orientation is unknown: the command
// says so and textures nothing, not even the model's only TIN.
TEST_F(ModelOrthoTest, TextureMappingRefusesWithoutASelectionOrWithAnUnorientedPhotograph) {
    Run(CMensuraDoc::kIdTextureMapping);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Please select TINs or Point clouds, then retry this command.");
    EXPECT_TRUE(doc->m_tins[0]->name.empty()) << "the TIN was taken for texturing";
    EXPECT_EQ(doc->m_tins[0]->textureChanged, 0);

    doc->m_tins[0]->selected = 1;
    doc->m_orientation.images[1].oriented = 0;
    Run(CMensuraDoc::kIdTextureMapping);
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[1].text, "There is image which orientation is unknown.");
    EXPECT_EQ(doc->m_tins[0]->textureChanged, 0);
}

// The selected points of a grid cloud over the checkerboard take the colour of the pixel
// they fall on in the later photograph that sees them; the darker second photograph wins
// where both see. Points no photograph sees, and points not selected, keep their colour;
// undo gives every point its colour back.
TEST_F(ModelOrthoTest, TextureMappingColoursTheSelectedCloudPointsFromThePhotographs) {
    // The second photograph rendered again darker: its samples tell themselves apart.
    std::vector<Camera> cameras = {Camera{3, 5, 20}, Camera{7, 5, 20}};
    cameras[1].gain = 0.5;
    std::vector<std::vector<uint8_t>> photos;
    for (size_t k = 0; k < cameras.size(); ++k) {
        photos.push_back(ortho_test::RenderPhoto(cameras[k]));
        ASSERT_TRUE(
            ortho_test::WriteGreyBmp(doc->m_modelFolder + "photo" + std::to_string(k) + ".bmp",
                                     photos.back(), cameras[k].width, cameras[k].heightPx));
    }
    // Cell (row, column) holds the point (column, row, row + column / 1000), rows 0 to 11
    // and columns 0 to 15: some lie outside both photographs.
    const std::string cl3 = doc->m_modelFolder + "G.cl3";
    ASSERT_TRUE(cloudtest::WriteGridSet(cl3, doc->m_modelFolder + "G.ij", 12, 16, 4,
                                        [](int, int) { return true; }));
    ASSERT_TRUE(doc->m_ptCldSet.AddClouds({cl3}, {"0"}, {0}, {1}, false));
    const auto colourAt = [&](int row, int column) {
        const PTCLD_POINT* p = doc->m_ptCldSet.GetCloud(0).GetPointAtGrid(row, column);
        return p ? uint32_t(p->R) | uint32_t(p->G) << 8 | uint32_t(p->B) << 16 : 0xDEADu;
    };
    std::vector<uint32_t> before;
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 16; ++column)
            before.push_back(colourAt(row, column));
    CPtCldEx& cloud = doc->m_ptCldSet.GetCloud(0);
    cloud.SelectAll(UINT32_MAX);
    // Cell (5, 6): block 5 (the second row of blocks, second column), its row 1, column 2.
    cloud.GetSelectionBits(5).Set(1 * 4 + 2, false);

    Run(CMensuraDoc::kIdTextureMapping);
    EXPECT_TRUE(responder().prompts().empty());

    // The pixel a point falls on, by the nadir camera's collinearity: -1 off the picture,
    // -2 at a pixel's edge, where the rounding of either side may take the neighbour.
    const auto expected = [&](size_t k, double x, double y, double z) -> int {
        const Camera& c = cameras[k];
        const double col =
            (c.focal * (x - c.x) / (c.height - z) + ortho_test::PrincipalX(c)) / c.pixel;
        const double row =
            (ortho_test::PrincipalY(c) - c.focal * (y - c.y) / (c.height - z)) / c.pixel;
        if (!(col >= 0 && col < c.width && row >= 0 && row < c.heightPx))
            return -1;
        const double fc = col - std::floor(col), fr = row - std::floor(row);
        if (fc < 0.01 || fc > 0.99 || fr < 0.01 || fr > 0.99)
            return -2;
        return photos[k][size_t(row) * size_t(c.width) + size_t(col)];
    };
    int fromFirst = 0, fromSecond = 0, unseen = 0;
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 16; ++column) {
            const uint32_t now = colourAt(row, column);
            const uint32_t old = before[size_t(row * 16 + column)];
            if (row == 5 && column == 6) {
                EXPECT_EQ(now, old) << "the unselected point was coloured";
                continue;
            }
            const double x = column, y = row, z = row + column / 1000.0;
            const int second = expected(1, x, y, z), first = expected(0, x, y, z);
            if (second == -2 || (second == -1 && first == -2))
                continue;
            if (second >= 0) {
                EXPECT_EQ(now, uint32_t(second) * 0x010101u) << row << ", " << column;
                ++fromSecond;
            } else if (first >= 0) {
                EXPECT_EQ(now, uint32_t(first) * 0x010101u) << row << ", " << column;
                ++fromFirst;
            } else {
                EXPECT_EQ(now, old) << "no photograph sees " << row << ", " << column;
                ++unseen;
            }
        }
    EXPECT_GT(fromFirst, 5);
    EXPECT_GT(fromSecond, 5);
    EXPECT_GT(unseen, 5);
    EXPECT_EQ(doc->GetUndoKinds(), kUndoPointClouds);

    ASSERT_TRUE(doc->SaveUndoState(false, 0, "", 0));
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(colourAt(row, column), before[size_t(row * 16 + column)])
                << "undo left the colour of " << row << ", " << column;
}

// Millions of selected points take minutes to colour: the colouring gives the interface its
// turn every few thousand points under the progress window, whose bar moves within an image,
// and its Cancel stops the colouring there, the colours given so far staying.
TEST_F(ModelOrthoTest, TextureMappingOfManyPointsShowsItsProgressAndStopsOnCancel) {
    // The second photograph darker, so that its colours tell themselves apart.
    std::vector<Camera> cameras = {Camera{3, 5, 20}, Camera{7, 5, 20}};
    cameras[1].gain = 0.5;
    ASSERT_TRUE(ortho_test::WriteGreyBmp(doc->m_modelFolder + "photo1.bmp",
                                         ortho_test::RenderPhoto(cameras[1]), cameras[1].width,
                                         cameras[1].heightPx));
    // 64 x 160 cells in blocks of 16 x 16: 10,240 points, two and a half ticks of the bar.
    const std::string cl3 = doc->m_modelFolder + "G.cl3";
    ASSERT_TRUE(cloudtest::WriteGridSet(cl3, doc->m_modelFolder + "G.ij", 64, 160, 16,
                                        [](int, int) { return true; }));
    ASSERT_TRUE(doc->m_ptCldSet.AddClouds({cl3}, {"0"}, {0}, {1}, false));
    const auto colours = [&] {
        std::vector<uint32_t> all;
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 160; ++column) {
                const PTCLD_POINT* p = doc->m_ptCldSet.GetCloud(0).GetPointAtGrid(row, column);
                all.push_back(p ? uint32_t(p->R) | uint32_t(p->G) << 8 | uint32_t(p->B) << 16
                                : 0xDEADu);
            }
        return all;
    };
    const std::vector<uint32_t> scanned = colours();

    // While the command runs, each turn of the event loop looks at the progress window; once
    // its bar stands within the first image, Cancel is pressed.
    struct Seen {
        std::string title;
        int upper = -1, inside = -1;
        bool cancelled = false;
    } seen;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QProgressBar* bar = w->isVisible() ? w->findChild<QProgressBar*>() : nullptr;
            if (!bar)
                continue;
            seen.title = w->windowTitle().toStdString();
            seen.upper = bar->maximum();
            if (bar->value() > 0 && bar->value() < 1000 && !seen.cancelled) {
                seen.inside = bar->value();
                seen.cancelled = true;
                if (QPushButton* cancel = w->findChild<QPushButton*>())
                    cancel->click();
            }
        }
    });
    doc->m_ptCldSet.GetCloud(0).SelectAll(UINT32_MAX);
    look.start();
    Run(CMensuraDoc::kIdTextureMapping);
    look.stop();
    EXPECT_EQ(seen.title, "Executing...");
    EXPECT_EQ(seen.upper, 2000) << "a thousand steps for each of the two photographs";
    EXPECT_GT(seen.inside, 0) << "the bar did not move within the first photograph";
    const std::vector<uint32_t> cancelled = colours();
    EXPECT_NE(cancelled, scanned) << "nothing was coloured before the Cancel";

    // Undone and run to its end, the colouring gives other colours: the second photograph's.
    ASSERT_TRUE(doc->SaveUndoState(false, 0, "", 0));
    EXPECT_EQ(colours(), scanned);
    doc->m_ptCldSet.GetCloud(0).SelectAll(UINT32_MAX);
    Run(CMensuraDoc::kIdTextureMapping);
    const std::vector<uint32_t> finished = colours();
    EXPECT_NE(finished, scanned);
    EXPECT_NE(finished, cancelled) << "the colouring went on after the Cancel";
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) {
        return w->isVisible() && w->findChild<QProgressBar*>();
    })) << "the progress window stayed";
}

// The texture cut from one photograph through its DLT: of two selected TINs the later in
// the model's array is textured, with the photograph's own pixels over its footprint. The
// 2 x 2 m TIN at (4..6, 4..6) seen from the first camera 20 m over (3, 5) by 20 mm and 0.02 mm
// pixels lies at photo x 1..3 mm and y -1..1 mm: 100 x 100 pixels from column 350, row 150.
TEST_F(ModelOrthoTest, CreateTinTextureCutsTheLaterSelectedTinOutOfTheFirstPhotograph) {
    const std::vector<uint8_t> photo = ortho_test::RenderPhoto(Camera{3, 5, 20});
    auto second = std::make_unique<CTin>();
    ortho_test::LevelTin(*second, 4, 4, 6, 6, 2);
    second->layer = "0";
    doc->m_tins.push_back(std::move(second));
    doc->m_tins[0]->selected = doc->m_tins[1]->selected = 1;
    doc->m_imageList.Select(1, 0);  // only the first photograph

    ASSERT_EQ(doc->CreateTinTexture(), 1);
    EXPECT_TRUE(responder().prompts().empty());
    const CTin& tin = *doc->m_tins[1];
    EXPECT_EQ(tin.textureChanged, 1);
    EXPECT_EQ(doc->m_tins[0]->textureChanged, 0) << "the earlier TIN was textured";
    CDibEx texture;
    ASSERT_TRUE(texture.LoadJpeg(doc->m_textureTempFolder + tin.name + ".jpg"));
    ASSERT_EQ(texture.Width(), 100);
    ASSERT_EQ(texture.Height(), 100);
    // The middle of each checker square of the footprint (10 pixels from its edges, where
    // the JPEG's rounding keeps the grey within a few levels).
    int compared = 0;
    for (int r = 25; r < 100; r += 50)
        for (int k = 25; k < 100; k += 50) {
            uint8_t grey = 0;
            ASSERT_TRUE(texture.GetPixel(&grey, k, r, kChannelRed));
            EXPECT_NEAR(grey, photo[size_t(150 + r) * 600 + size_t(350 + k)], 6)
                << "texture pixel " << k << ", " << r;
            ++compared;
        }
    EXPECT_EQ(compared, 4);
    // Its corners: (4, 4) at the photograph's lower left of the footprint, (6, 6) upper right.
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        const CXYZTin& p = tin.points[i];
        EXPECT_NEAR(p.u, (p.x - 4) / 2, 1e-6);
        EXPECT_NEAR(p.v, (p.y - 4) / 2, 1e-6);
    }
    EXPECT_EQ(doc->GetUndoKinds(), kUndoTins | kUndoTextures);
}

// Clear Texture with cloud points selected: those points turn white behind an undo step of
// the clouds alone, the others keep the colour Texture Mapping gave them; Undo gives the
// colours back.
TEST_F(ModelOrthoTest, ClearTextureWhitensTheSelectedCloudPointsUnderUndo) {
    const std::string cl3 = doc->m_modelFolder + "G.cl3";
    ASSERT_TRUE(cloudtest::WriteGridSet(cl3, doc->m_modelFolder + "G.ij", 4, 4, 4,
                                        [](int, int) { return true; }));
    ASSERT_TRUE(doc->m_ptCldSet.AddClouds({cl3}, {"0"}, {0}, {1}, false));
    const auto colourAt = [&](int row, int column) {
        const PTCLD_POINT* p = doc->m_ptCldSet.GetCloud(0).GetPointAtGrid(row, column);
        return p ? uint32_t(p->R) | uint32_t(p->G) << 8 | uint32_t(p->B) << 16 : 0xDEADu;
    };
    const uint32_t before = colourAt(1, 2), other = colourAt(3, 3);
    ASSERT_NE(before, kNoTextureColour);
    doc->m_ptCldSet.GetCloud(0).GetSelectionBits(0).Set(1 * 4 + 2, true);

    Run(CMensuraDoc::kIdClearTexture);
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(colourAt(1, 2), kNoTextureColour);
    EXPECT_EQ(colourAt(3, 3), other);
    EXPECT_EQ(doc->GetUndoKinds(), kUndoPointClouds);
    ASSERT_TRUE(doc->SaveUndoState(false, 0, "", 0));
    EXPECT_EQ(colourAt(1, 2), before);
}
