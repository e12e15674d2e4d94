// The writers of a model's save, Save As, open and undo, run as the commands run them on the
// demonstration model while the file layer fails a write, a flush, a close or a rename.
// Where the file is the surveyor's (the model folder, the copy a Save As makes) the folder
// stays byte for byte, a message names the file and the cause and the model is still
// modified. Where it is the program's own work copy (undo entries, textures in the work
// folder) the command goes on sound: nothing raises, nothing torn is left, and undo still
// reaches the states the model went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tin/tin_files.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file_faults.h"
#include "platform/base/strings.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "surface/ortho_commands.h"
#include "surface/tin_commands.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;
using Op = platform::file_faults::Op;

class SaveFaultsHost : public CModelHost {
public:
    bool IsProjectOpen() const override { return true; }
    std::string GetProjectFolder() const override { return project; }
    bool AskModelPlace(std::string& place, std::string& name) override {
        place = project;
        name = "Copy";
        return true;
    }
    std::string project;
};

// What the surveyor reads of the model, one line each.
std::string ModelText(CMensuraDoc& m) {
    std::string text;
    for (const CLayer& layer : m.m_layers)
        text += "layer " + layer.name + "\n";
    for (const CXYZ& p : m.m_points)
        text += platform::Format("point %s %.6f %.6f %.6f\n", p.name.c_str(), p.x, p.y, p.z);
    for (const CPolyline& line : m.m_polylines)
        for (const CVertex& v : line.vertices)
            text += platform::Format("vertex %.6f %.6f %.6f\n", v.x, v.y, v.z);
    for (const CXYZ& e : m.m_elevationTexts)
        text += platform::Format("elevation %.6f %.6f %.6f\n", e.x, e.y, e.z);
    for (const auto& tin : m.m_tins) {
        double heights = 0;
        for (int i = 0; i < tin->points.GetSize(); ++i)
            heights += tin->points[i].z;
        text +=
            platform::Format("tin %s %d %.6f\n", tin->name.c_str(), tin->points.GetSize(), heights);
    }
    for (int i = 0; i < m.m_orthoThumbnails.GetCount(); ++i)
        text += "ortho " + m.m_orthoThumbnails.GetLabel(i) + "\n";
    for (std::int32_t i = 0; i < m.m_ptCldSet.GetCloudCount(); ++i)
        text += platform::Format("cloud %s %llu\n", m.m_ptCldSet.GetCloud(i).GetName().c_str(),
                                 static_cast<unsigned long long>(m.m_ptCldSet.GetPointCount(i)));
    return text;
}

// Every file below a folder with its bytes' hash, one line each.
std::string FolderPrint(const std::string& folder) {
    std::vector<std::string> lines;
    if (!fs::exists(folder))
        return "(no folder)";
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        lines.push_back(entry.path().string().substr(folder.size()) +
                        (entry.is_regular_file()
                             ? " " + std::to_string(std::hash<std::string>()(
                                         testsupport::ReadFileBytes(entry.path().string())))
                             : "/"));
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Side files of the one way of writing, anywhere below a folder.
std::vector<std::string> SideFilesBelow(const std::string& folder) {
    std::vector<std::string> left;
    if (!fs::exists(folder))
        return left;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".~") != std::string::npos || name.rfind(".saving~", 0) == 0)
            left.push_back(entry.path().string());
    }
    return left;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct InjectedSaveFault {
    Op op;
    int err;
    std::vector<std::string> shown;  // what a message says of the cause, in lower case
};

const std::vector<InjectedSaveFault>& SaveFaults() {
    static const std::vector<std::string> diskFull = {"disk full"};
    static const std::vector<std::string> ioError = {"i/o error", "input/output error"};
    static const std::vector<InjectedSaveFault> faults = {
        {Op::Write, ENOSPC, diskFull}, {Op::Write, EIO, ioError},  {Op::Flush, EIO, ioError},
        {Op::Close, ENOSPC, diskFull}, {Op::Rename, EIO, ioError},
    };
    return faults;
}

enum class Road { Save, SaveAs, Open, ImportTin, ClearTexture, Undo, Redo, ExportObj, ExportVrml };

class ModelSaveWriterFaults : public platform::testing::UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        host_.project = temp_dir() + "project/";
        SetModelHost(&host_);
    }
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    std::string Temp() const { return temp_dir(); }
    const std::vector<platform::PromptRequest>& Prompts() { return responder().prompts(); }
    std::string Folder() const { return temp_dir() + "Monument/"; }
    std::string Copy() const { return host_.project + "Copy/"; }
    std::string Work() const { return temp_dir() + "tmp/"; }
    std::string Exports() const { return temp_dir() + "exports/"; }
    // What the surveyor's folders hold: the model's and the exports'.
    std::string Print() const { return FolderPrint(Folder()) + FolderPrint(Exports()); }

    // The demonstration model as shipped, without its large scan (its list still names it),
    // with a texture on its TIN, opened with an empty work folder.
    void Fresh() {
        doc_.reset();
        for (const std::string& f :
             {Folder(), host_.project, Work(), temp_dir() + "import/", Exports()})
            fs::remove_all(f);
        fs::create_directories(Exports());
        fs::create_directories(host_.project);
        const std::string sample = testsupport::SourceDir() + "/samples/Monument/";
        fs::create_directories(Folder());
        for (const auto& entry : fs::directory_iterator(sample))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), Folder() + entry.path().filename().string());
        fs::create_directories(Folder() + "texture");
        CDib texture;
        ASSERT_TRUE(texture.CreateImage(16, 16, 24, 0, false, 120));
        ASSERT_TRUE(texture.SaveJpeg(Folder() + "texture/Courtyard.jpg", 90));
        texture_ = testsupport::ReadFileBytes(Folder() + "texture/Courtyard.jpg");
        Open();
    }
    void Open() {
        CModelSettings settings;
        settings.tempFolder = Work();
        doc_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc_->OnOpenDocument(Folder() + "Monument.swm"));
        ASSERT_FALSE(doc_->m_tins.empty());
        ASSERT_EQ(doc_->m_tins[0]->name, "Courtyard");
    }
    void Save() {
        doc_->OnSaveModel();
        ASSERT_FALSE(doc_->IsModified());
    }

    // Edits that make every kind of the model's files be written at the next save.
    void ShiftEverything() {
        CMensuraDoc& d = *doc_;
        d.SetAllTinsChangeState4();
        ASSERT_TRUE(d.SaveUndoState(true, kUndoAllKinds, ""));
        for (CXYZ& p : d.m_points)
            p.z += 0.25;
        for (CPolyline& line : d.m_polylines)
            for (CVertex& v : line.vertices)
                v.z += 0.25;
        for (CXYZ& e : d.m_elevationTexts)
            e.z += 0.25;
        for (auto& tin : d.m_tins)
            for (int i = 0; i < tin->points.GetSize(); ++i)
                tin->points[i].z += 0.25;
        d.SetModifiedFlag(true);
    }
    void DeletePoint(const std::string& name) {
        CMensuraDoc& d = *doc_;
        ASSERT_TRUE(d.SaveUndoState(true, kUndoPoints, ""));
        const auto gone = std::remove_if(d.m_points.begin(), d.m_points.end(),
                                         [&](const CXYZ& p) { return p.name == name; });
        ASSERT_NE(gone, d.m_points.end()) << name;
        d.m_points.erase(gone, d.m_points.end());
        d.SetModifiedFlag(true);
    }
    void ImportCloud() {
        const std::string pts = temp_dir() + "loose.pts";
        ASSERT_TRUE(
            testsupport::WriteFileBytes(pts, "3\n1 2 3 7 1 2 3\n4 5 6 7 1 2 3\n7 8 9 7 1 2 3\n"));
        responder().AnswerFileDialog(pts);
        ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdLoadPointCloudFiles, nullptr));
    }
    void DropCloudPoint() {
        CMensuraDoc& d = *doc_;
        const std::int32_t last = d.m_ptCldSet.GetCloudCount() - 1;
        ASSERT_GE(last, 0);
        ASSERT_TRUE(d.SaveUndoState(true, kUndoPointClouds, "", 2));
        d.m_ptCldSet.ClearSelection();
        ASSERT_TRUE(d.m_ptCldSet.GetCloud(last).GetSelectionBits(0).Set(0, true));
        ASSERT_EQ(d.DeleteSelectedCloudPoints(true), 1);
        d.SetModifiedFlag(true);
    }
    // An ortho image in the ortho folder under its list label, saved, and the model opened
    // again so that the ortho set takes it up as a saved image.
    void AddSavedOrthoImage() {
        CDib ortho;
        ASSERT_TRUE(ortho.CreateImage(40, 30, 24, 0, false, 90));
        fs::create_directories(Folder() + "OrthoImg");
        ASSERT_TRUE(ortho.WriteBmp(Folder() + "OrthoImg/front.bm$"));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            Folder() + "OrthoImg/front.bm$w",
            "0.100000\r\n0.000000\r\n-0.000000\r\n-0.100000\r\n0.050000\r\n2.950000\r\n"));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            Folder() + "OrthoImg/front.or$",
            "front.bm$\r\n0.0 // xmin[m]\r\n4.0 // xmax[m]\r\n0.0 // ymin[m]\r\n"
            "3.0 // ymax[m]\r\n0.0 // rot0[deg]\r\n0.0 // rot1[deg]\r\n0.0 // rot2[deg]\r\n"
            "0.1 // x-resolution[m/pixel]\r\n0.1 // y-resolution[m/pixel]\r\n"));
        CDib tile;
        ASSERT_TRUE(tile.CreateImage(96, 64, 24, 0, false, 90));
        doc_->m_orthoThumbnails.AddTile(tile, "OrthoImg\\front.bm$");
        doc_->SetModifiedFlag(true);
        ASSERT_NO_FATAL_FAILURE(Save());
        doc_.reset();
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(doc_->m_orthoSet.GetCount(), 1);
    }
    void SelectTin() {
        for (auto& tin : doc_->m_tins)
            tin->selected = 1;
    }

    // Runs a road; false when the command said it failed (Save, Save As, Open, Import).
    bool Go(Road road) {
        switch (road) {
            case Road::Save:
                doc_->OnSaveModel();
                return !doc_->IsModified();
            case Road::SaveAs:
                doc_->OnSaveModelAs();
                return !doc_->IsModified();
            case Road::Open: {
                doc_.reset();
                CModelSettings settings;
                settings.tempFolder = Work();
                doc_ = std::make_unique<CMensuraDoc>(settings);
                return doc_->OnOpenDocument(Folder() + "Monument.swm");
            }
            case Road::ImportTin:
                return doc_->ImportShapeTin(temp_dir() + "import/Wall.t1$", 0);
            case Road::ClearTexture:
                SelectTin();
                doc_->OnClearTexture();
                return true;
            case Road::Undo:
                doc_->Undo();
                return true;
            case Road::Redo:
                doc_->Redo();
                return true;
            case Road::ExportObj:
            case Road::ExportVrml: {
                const bool obj = road == Road::ExportObj;
                responder().AnswerFileDialog(Exports() + (obj ? "shape.obj" : "shape.wrl"),
                                             obj ? 4 : 3);
                // Save Shape File's choices as they come: the TINs with their textures.
                responder().AnswerModal([](QDialog& d) {
                    platform::testing::PressOk(d);
                    return d.result();
                });
                doc_->OnCmdMsg(CMensuraDoc::kIdSaveShapeFile, nullptr);
                const std::string shape = Exports() + (obj ? "shape.obj" : "shape.wrl");
                return fs::exists(shape) &&
                       testsupport::ReadFileBytes(shape) != "an earlier export";
            }
        }
        return false;
    }

    SaveFaultsHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::string texture_;
};

// One writer as a command reaches it: the function of the tree that writes (as the writer
// scan names it), what the model goes through before the command, the command, and the
// path text the failing file's name holds. `own` rows write the surveyor's files; the others
// the program's work copies, for which `sound` says what must still hold after the command.
struct SaveFaultRow {
    const char* site;
    const char* what;
    std::function<void(ModelSaveWriterFaults&)> before;
    Road road;
    std::function<std::string(ModelSaveWriterFaults&)> within;
    bool own;
    std::function<void(ModelSaveWriterFaults&, const std::string& what)> sound = {};
    // The file the message names, when not the failing one (or for a Save As the copy).
    std::function<std::string(ModelSaveWriterFaults&)> named = {};
};

class ModelSaveWriterFaultsTable : public ModelSaveWriterFaults {
protected:
    std::vector<SaveFaultRow> Rows();

    // The surveyor's folder as the command found it, the message naming a file below
    // `named` and the cause, the model still modified.
    void ExpectOwnFileKept(const SaveFaultRow& row, const InjectedSaveFault& fault,
                           const std::string& named, const std::string& print, bool ok,
                           size_t shown, const std::string& what) {
        EXPECT_FALSE(ok) << what << ": success after a failure";
        EXPECT_EQ(Print(), print) << what << ": the surveyor's files changed";
        if (row.road == Road::Save || row.road == Road::SaveAs) {
            EXPECT_TRUE(doc_->IsModified()) << what;
        }
        bool found = false;
        std::string texts;
        for (size_t i = shown; i < responder().prompts().size(); ++i) {
            const std::string text = responder().prompts()[i].text;
            texts += "[" + text + "] ";
            const std::string lower = Lower(text);
            found = found || (text.find(named) != std::string::npos &&
                              std::any_of(fault.shown.begin(), fault.shown.end(),
                                          [&](const std::string& cause) {
                                              return lower.find(cause) != std::string::npos;
                                          }));
        }
        EXPECT_TRUE(found) << what << ": no message named the file and the cause: " << texts;
    }
};

std::vector<SaveFaultRow> ModelSaveWriterFaultsTable::Rows() {
    using T = ModelSaveWriterFaults;
    const auto shifted = [](T& t) { t.ShiftEverything(); };
    const auto at = [](const char* name) { return [name](T& t) { return t.Folder() + name; }; };
    // The work folders lie in a folder of their own below Work(), named by the time.
    const auto work = [](const char* sub) { return [sub](T&) { return std::string(sub); }; };
    return {
        {"image/raster/dib_list.cpp:SaveToFile", "the image thumbnails", shifted, Road::Save,
         at("Monument.thumbnail"), true},
        {"image/raster/dib_list.cpp:SaveToFile", "the ortho thumbnails", shifted, Road::Save,
         at("Monument.orthothumbnail"), true},
        {"core/tin/tin_files.cpp:WriteStreamed", "the TIN list", shifted, Road::Save,
         at("Monument.tinlist"), true},
        {"core/tin/tin_files.cpp:WriteStreamed", "a TIN file", shifted, Road::Save,
         at("Courtyard.t1$"), true},
        {"model/data/model_folder.cpp:SavedFolderState",
         "the list of the kept files",
         shifted,
         Road::Save,
         at(".saving~"),
         true,
         {},
         [](T& t) { return t.Folder(); }},
        {"surface/texture_files.cpp:CopyTextureImages", "the TIN's texture",
         [](T& t) {
             CDib texture;
             ASSERT_TRUE(texture.CreateImage(16, 16, 24, 0, false, 30));
             ASSERT_TRUE(texture.SaveJpeg(t.doc_->m_textureTempFolder + "Courtyard.jpg", 90));
             t.doc_->m_tins[0]->textureChanged = 1;
             t.doc_->SetModifiedFlag(true);
         },
         Road::Save, at("texture/"), true},
        {"pointcloud/cloud_versions.cpp:SaveFileSet", "a scan's files in the copy",
         [](T& t) {
             t.ImportCloud();
             t.Save();
             t.DropCloudPoint();
         },
         Road::SaveAs, [](T& t) { return t.Copy() + "loose."; }, true},
        {"pointcloud/alg_file.cpp:WriteAlgFile", "a scan's alignment in the copy",
         [](T& t) {
             t.ImportCloud();
             t.Save();
             t.DropCloudPoint();
         },
         Road::SaveAs, [](T& t) { return t.Copy() + "loose.alg"; }, true},
        {"model/data/model_folder.cpp:CopyIfPresent", "an image's records in the copy", shifted,
         Road::SaveAs, [](T& t) { return t.Copy() + "img_1.swc"; }, true},
        {"model/data/model_open.cpp:KeepSavedStatesInHistories", "the saved points kept for undo",
         [](T& t) {
             t.DeletePoint("P9");
             t.Save();
             t.DeletePoint("P8");
         },
         Road::SaveAs, work("point_tmp/"), false,
         [](T& t, const std::string& what) {
             // Undo past the Save As reaches the point file saved in the old folder.
             t.doc_->Undo();
             const std::string text = ModelText(*t.doc_);
             EXPECT_NE(text.find("point P8 "), std::string::npos) << what;
             EXPECT_EQ(text.find("point P9 "), std::string::npos) << what;
         }},
        {"surface/ortho_set.cpp:FollowModelFolder", "the saved ortho image kept for undo",
         [](T& t) {
             t.AddSavedOrthoImage();
             ASSERT_TRUE(surface::DeleteOrthoImage(*t.doc_, t.doc_->m_orthoSet,
                                                   t.doc_->m_orthoImage, 0, true));
             t.doc_->SetModifiedFlag(true);
         },
         Road::SaveAs, work("ortho_tmp/"), false,
         [](T& t, const std::string& what) {
             t.doc_->Undo();
             EXPECT_EQ(t.doc_->m_orthoThumbnails.GetCount(), 1) << what;
             EXPECT_TRUE(fs::exists(t.Copy() + "OrthoImg/front.bm$") ||
                         t.doc_->m_orthoSet.GetCount() == 1)
                 << what;
         }},
        {"model/doc/mensura_doc.cpp:FollowCloudsToFolder", "the saved scan kept for undo",
         [](T& t) {
             t.ImportCloud();
             t.Save();
             t.DropCloudPoint();
         },
         Road::SaveAs, work("pointcloud_tmp/"), false,
         [](T& t, const std::string& what) {
             t.doc_->Undo();
             EXPECT_EQ(t.doc_->m_ptCldSet.GetPointCount(t.doc_->m_ptCldSet.GetCloudCount() - 1), 3u)
                 << what;
         }},
        {"model/data/model_open.cpp:LoadTins", "an imported TIN's texture",
         [](T& t) {
             fs::create_directories(t.Temp() + "import");
             std::vector<CTin*> tins = {t.doc_->m_tins[0].get()};
             t.doc_->m_tins[0]->name = "Wall";
             ASSERT_TRUE(
                 SaveTinFiles(t.Temp() + "import/Wall.t1$", tins, kTinFileSingle, nullptr, 3, 1));
             t.doc_->m_tins[0]->name = "Courtyard";
             fs::copy_file(t.Folder() + "texture/Courtyard.jpg", t.Temp() + "import/Wall.jpg");
         },
         Road::ImportTin, work("texture_tmp/Wall"), false,
         [](T& t, const std::string& what) {
             // The TIN comes in without its texture, and the import says so.
             EXPECT_EQ(t.doc_->m_tins.size(), 2u) << what;
             const std::vector<platform::PromptRequest>& shown = t.Prompts();
             EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                     [&](const platform::PromptRequest& p) {
                                         return p.text.find(t.Temp() + "import/Wall.jpg") !=
                                                std::string::npos;
                                     }))
                 << what;
         }},
        // The open fails and says so: the next save would remove the texture the work
        // folder lacks from the model's.
        {"surface/texture_files.cpp:LoadTextureImages",
         "the TIN's texture at the open",
         {},
         Road::Open,
         work("texture_tmp/Courtyard"),
         true,
         {},
         [](T& t) { return t.Folder() + "texture/Courtyard.jpg"; }},
        {"surface/tin_histories.cpp:CreateHistories",
         "the texture's first undo entry",
         {},
         Road::ClearTexture,
         work("texture_tmp/"),
         false,
         [](T& t, const std::string& what) {
             t.doc_->Undo();
             EXPECT_EQ(testsupport::ReadFileBytes(t.doc_->m_textureTempFolder + "Courtyard.jpg"),
                       t.texture_)
                 << what;
         }},
        // A texture edit after an earlier one copies the texture into the step's entry:
        // without it the edit is not made.
        {"surface/tin_histories.cpp:CopyMarkedIntoEntries", "the texture's undo entry",
         [](T& t) {
             t.doc_->m_tins[0]->stateCode = kTinChanged;
             ASSERT_TRUE(t.doc_->SaveUndoState(true, kUndoTextures, "", 1));
         },
         Road::ClearTexture, work("texture_tmp/"), false,
         [](T& t, const std::string& what) {
             EXPECT_EQ(testsupport::ReadFileBytes(t.doc_->m_textureTempFolder + "Courtyard.jpg"),
                       t.texture_)
                 << what;
             EXPECT_GT(t.Prompts().size(), 0u) << what << ": the edit was refused without a word";
         }},
        // Undo puts the texture back: one that cannot be copied is said, and nothing torn is
        // left under its name.
        {"surface/tin_histories.cpp:RestoreFromEntries", "the texture put back by undo",
         [](T& t) {
             t.SelectTin();
             t.doc_->OnClearTexture();
             ASSERT_FALSE(fs::exists(t.doc_->m_textureTempFolder + "Courtyard.jpg"));
         },
         Road::Undo, work("texture_tmp/"), false,
         [](T& t, const std::string& what) {
             const std::string live = t.doc_->m_textureTempFolder + "Courtyard.jpg";
             EXPECT_TRUE(!fs::exists(live) || testsupport::ReadFileBytes(live) == t.texture_)
                 << what;
             const std::vector<platform::PromptRequest>& shown = t.Prompts();
             EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                     [&](const platform::PromptRequest& p) {
                                         return p.text.find(live) != std::string::npos;
                                     }))
                 << what << ": the undo failed without a word";
         }},
        // The export's texture beside its OBJ or VRML file: an earlier export stays whole.
        {"exchange/mesh/mesh_files.cpp:CopyTexture", "the OBJ export's texture",
         [](T& t) {
             for (const char* f : {"shape.obj", "Courtyard.mtl", "Courtyard.jpg"})
                 ASSERT_TRUE(testsupport::WriteFileBytes(t.Exports() + f, "an earlier export"));
         },
         Road::ExportObj, [](T& t) { return t.Exports() + "Courtyard.jpg"; }, true},
        {"exchange/mesh/mesh_files.cpp:CopyTexture", "the VRML export's texture",
         [](T& t) {
             for (const char* f : {"shape.wrl", "Courtyard.jpg"})
                 ASSERT_TRUE(testsupport::WriteFileBytes(t.Exports() + f, "an earlier export"));
         },
         Road::ExportVrml, [](T& t) { return t.Exports() + "Courtyard.jpg"; }, true},
    };
}

TEST_F(ModelSaveWriterFaultsTable, EveryWriterKeepsTheSurveyorsFilesOrGoesOnSound) {
    for (const SaveFaultRow& row : Rows()) {
        for (const InjectedSaveFault& fault : SaveFaults()) {
            const std::string what = std::string(row.site) + " (" + row.what + "), " +
                                     platform::file_faults::Describe(fault.op, 1, fault.err);
            SCOPED_TRACE(what);
            ASSERT_NO_FATAL_FAILURE(Fresh());
            if (row.before) {
                ASSERT_NO_FATAL_FAILURE(row.before(*this));
            }
            const std::string print = Print();
            const std::string within = row.within(*this);
            const size_t shown = responder().prompts().size();
            bool ok = true;
            int calls = 0;
            {
                testsupport::FileFaults faults;
                faults.FailNth(fault.op, 1, fault.err, within);
                faults.Watch();
                EXPECT_NO_THROW(ok = Go(row.road)) << what;
                calls = faults.Calls(fault.op);
            }
            ASSERT_GT(calls, 0) << what << ": the command never reached the file";
            for (const std::string& f : {Folder(), Copy(), Work(), Exports()})
                EXPECT_TRUE(SideFilesBelow(f).empty()) << what << ": " << SideFilesBelow(f)[0];
            if (row.own) {
                const std::string named = row.named                  ? row.named(*this)
                                          : row.road == Road::SaveAs ? Copy()
                                                                     : within;
                ExpectOwnFileKept(row, fault, named, print, ok, shown, what);
            } else {
                ASSERT_NE(doc_, nullptr);
                if (row.sound)
                    row.sound(*this, what);
            }
            doc_->SetModifiedFlag(false);
        }
    }
}

// Save As copies many files into the copy (the photographs and their records): whichever of
// its writes fails, the Save As says which file and why, the original stays as it was and
// the model is still modified.
TEST_F(ModelSaveWriterFaultsTable, SaveAsFailingAtAnyWriteOfTheCopyNamesTheFileAndTheCause) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ShiftEverything();
    int writes = 0;
    {
        testsupport::FileFaults watch;
        watch.FailNth(Op::Write, 0, 0, Copy() + "img_");
        doc_->OnSaveModelAs();
        writes = watch.Calls(Op::Write);
    }
    ASSERT_FALSE(doc_->IsModified());
    ASSERT_GT(writes, 3);
    for (int nth = 1; nth <= writes; ++nth) {
        const std::string what = "model/data/model_folder.cpp:CopyIfPresent, " +
                                 platform::file_faults::Describe(Op::Write, nth, ENOSPC) + " of " +
                                 std::to_string(writes);
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(Fresh());
        ShiftEverything();
        const std::string print = Print();
        const size_t shown = responder().prompts().size();
        bool ok = true;
        {
            testsupport::FileFaults faults;
            faults.FailNth(Op::Write, nth, ENOSPC, Copy() + "img_");
            EXPECT_NO_THROW(ok = Go(Road::SaveAs)) << what;
        }
        const SaveFaultRow row{
            "model/data/model_folder.cpp:CopyIfPresent", "", {}, Road::SaveAs, {}, true};
        ExpectOwnFileKept(row, SaveFaults()[0], Copy(), print, ok, shown, what);
        EXPECT_TRUE(SideFilesBelow(Copy()).empty()) << what;
        doc_->SetModifiedFlag(false);
    }
}

}  // namespace
