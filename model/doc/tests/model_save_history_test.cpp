// Saves through the undo history: sequences of edits, undo, redo, save, Save As and the
// automatic backup copy over every kind of model data kept as history files, on the
// demonstration model. After each save the folder, opened again, shows what the document
// shows; the modified flag says whether the two differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/tests/demonstration_model_fixture.h"
#include "platform/base/strings.h"
#include "surface/ortho_commands.h"
#include "surface/tin_commands.h"
#include "tests/support/file_bytes.h"
#include "workspace/paths.h"

namespace {

namespace fs = std::filesystem;

class SaveHistoryHost : public CModelHost {
public:
    bool IsProjectOpen() const override { return true; }
    std::string GetProjectFolder() const override { return project; }
    std::string GetBackupFolder() const override { return backup; }

    std::string project, backup;
};

// Everything a surveyor reads of the data kinds under undo, one line each.
std::string DataOf(const CMensuraDoc& m) {
    std::string text;
    for (const CLayer& layer : m.m_layers)
        text += "layer " + layer.name + "\n";
    for (const CXYZ& p : m.m_points)
        text += platform::Format("point %s %.6f %.6f %.6f %s\n", p.name.c_str(), p.x, p.y, p.z,
                                 p.layer.c_str());
    for (const CPolyline& line : m.m_polylines) {
        text += "polyline " + line.layer;
        for (const CVertex& v : line.vertices)
            text += platform::Format(" %.6f,%.6f,%.6f", v.x, v.y, v.z);
        text += "\n";
    }
    for (const CXYZ& e : m.m_elevationTexts)
        text += platform::Format("elevation %.6f %.6f %.6f\n", e.x, e.y, e.z);
    // A TIN by its size and the sum of its heights, which every edit here changes.
    for (const auto& tin : m.m_tins) {
        double heights = 0;
        for (int i = 0; i < tin->points.GetSize(); ++i)
            heights += tin->points[i].z;
        text += platform::Format("tin %s %s %d points, heights %.6f\n", tin->name.c_str(),
                                 tin->layer.c_str(), tin->points.GetSize(), heights);
    }
    for (int i = 0; i < m.m_orthoThumbnails.GetCount(); ++i)
        text += "ortho " + m.m_orthoThumbnails.GetLabel(i) + "\n";
    // A cloud by its name, its file below the model folder and its points.
    CPtCldSet& clouds = const_cast<CMensuraDoc&>(m).m_ptCldSet;
    for (std::int32_t i = 0; i < clouds.GetCloudCount(); ++i) {
        std::string path = clouds.GetCloudCl3Path(i);
        if (path.rfind(m.m_modelFolder, 0) == 0)
            path = path.substr(m.m_modelFolder.size());
        text += platform::Format("cloud %s %s %llu points\n", clouds.GetCloud(i).GetName().c_str(),
                                 path.c_str(),
                                 static_cast<unsigned long long>(clouds.GetPointCount(i)));
    }
    return text;
}

// Every file below a folder with its size and a hash of its bytes, one line each.
std::string FolderPrint(const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            lines.push_back(entry.path().string().substr(folder.size()) + " " +
                            std::to_string(std::hash<std::string>()(
                                testsupport::ReadFileBytes(entry.path().string()))));
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

enum class HistoryStep {
    DeleteP9,        // points
    DeleteP8,        // points
    Shift,           // every kind at once, as the transformations take it
    AddLayer,        // layers
    DropLine,        // polylines
    AddElevation,    // elevation texts
    DropTin,         // TINs
    ImportCloud,     // point clouds: a scan read in
    DropCloudPoint,  // point clouds: one point deleted
    DeleteOrtho,     // ortho images: the first one deleted
    Undo,
    Redo,
    Save,
    SaveAs,
    AutoSave,
};

const char* NameOf(HistoryStep s) {
    static const char* const kNames[] = {"delete P9",
                                         "delete P8",
                                         "shift",
                                         "add layer",
                                         "drop line",
                                         "add elevation",
                                         "drop TIN",
                                         "import a scan",
                                         "drop a cloud point",
                                         "delete the ortho image",
                                         "undo",
                                         "redo",
                                         "save",
                                         "Save As",
                                         "auto-save"};
    return kNames[static_cast<int>(s)];
}

struct Sequence {
    const char* name;
    std::vector<HistoryStep> steps;
    bool withOrtho = false;  // the model has an ortho image, saved, when the sequence starts
};

using HS = HistoryStep;
const Sequence kSaveHistorySequences[] = {
    {"undo, redo, undo, a new edit of all kinds, save",
     {HS::DeleteP9, HS::Undo, HS::Redo, HS::Undo, HS::Shift, HS::Save}},
    {"undo, redo, undo, a new point edit, save",
     {HS::DeleteP9, HS::Undo, HS::Redo, HS::Undo, HS::DeleteP8, HS::Save}},
    {"save, undo past it, a new edit, save",
     {HS::DeleteP9, HS::Save, HS::Undo, HS::DeleteP8, HS::Save}},
    {"save after undo and again after redo",
     {HS::Shift, HS::DeleteP8, HS::Save, HS::Undo, HS::Save, HS::Redo, HS::Save, HS::Undo, HS::Undo,
      HS::Save}},
    {"layers and polylines",
     {HS::AddLayer, HS::DropLine, HS::Save, HS::Undo, HS::Save, HS::Undo, HS::Save, HS::Redo,
      HS::Redo, HS::Save}},
    {"elevation texts and TINs",
     {HS::AddElevation, HS::DropTin, HS::Save, HS::Undo, HS::Save, HS::Undo, HS::AddElevation,
      HS::Save, HS::Undo, HS::Save}},
    {"ortho images",
     {HS::DeleteOrtho, HS::Save, HS::Undo, HS::Save, HS::Redo, HS::Save, HS::Undo, HS::SaveAs,
      HS::Redo, HS::Save, HS::Undo, HS::Save},
     true},
    {"point clouds",
     {HS::ImportCloud, HS::DropCloudPoint, HS::Save, HS::Undo, HS::Save, HS::Redo, HS::Save,
      HS::DropCloudPoint, HS::SaveAs, HS::Undo, HS::Undo, HS::Save, HS::Undo, HS::Save}},
    {"Save As, then undo past it",
     {HS::DeleteP9, HS::Shift, HS::SaveAs, HS::Undo, HS::Save, HS::Undo, HS::Save, HS::Redo,
      HS::Save}},
    {"Save As after undo", {HS::DeleteP9, HS::Save, HS::Undo, HS::SaveAs, HS::Redo, HS::Save}},
    {"auto-save between the steps",
     {HS::DeleteP9, HS::AutoSave, HS::Undo, HS::AutoSave, HS::Shift, HS::AutoSave, HS::Save,
      HS::Undo, HS::AutoSave, HS::Save}},
};

class ModelSaveHistoryTest : public DemonstrationModelTest {
protected:
    void SetUp() override {
        DemonstrationModelTest::SetUp();
        host_.project = temp_dir();
        host_.backup = temp_dir() + "backup/";
        ASSERT_NO_FATAL_FAILURE(OpenModel());
    }
    // The demonstration model without the scan the build makes (millions of points, and
    // there only once the build has made it): its list still names it.
    void OpenModel() {
        ASSERT_NO_FATAL_FAILURE(OpenDemonstrationModel(host_));
        const std::string path = doc_->GetPathName();
        doc_.reset();
        fs::remove_all(temp_dir() + "Monument/scan");
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc_->OnOpenDocument(path));
    }

    // The model in a folder as the next session would open it. The folder is opened from a
    // copy: the document holds its clouds' files locked while it is open.
    std::string Reopened(const std::string& path) {
        const std::string peek = temp_dir() + "peek" + std::to_string(++reopened_) + "/";
        const std::string folder = SplitPath(path, 5);
        const std::string name = SplitPath(folder.substr(0, folder.size() - 1), 0);
        fs::create_directories(peek);
        fs::copy(folder, peek + name, fs::copy_options::recursive);
        CModelSettings settings;
        settings.tempFolder = peek + "tmp";
        CMensuraDoc again(settings);
        if (!again.OnOpenDocument(peek + name + "/" + SplitPath(path, 0)))
            return "(does not open)";
        return DataOf(again);
    }

    // An ortho image in the model's ortho folder under its list label, saved, and the model
    // opened again so that the ortho set takes it up as a saved image.
    void AddSavedOrthoImage() {
        const std::string folder = doc_->m_modelFolder;
        CDib ortho;
        ASSERT_TRUE(ortho.CreateImage(40, 30, 24, 0, false, 90));
        fs::create_directories(folder + "OrthoImg");
        ASSERT_TRUE(ortho.WriteBmp(folder + "OrthoImg/front.bm$"));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            folder + "OrthoImg/front.bm$w",
            "0.100000\r\n0.000000\r\n-0.000000\r\n-0.100000\r\n0.050000\r\n2.950000\r\n"));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            folder + "OrthoImg/front.or$",
            "front.bm$\r\n0.0 // xmin[m]\r\n4.0 // xmax[m]\r\n0.0 // ymin[m]\r\n"
            "3.0 // ymax[m]\r\n0.0 // rot0[deg]\r\n0.0 // rot1[deg]\r\n0.0 // rot2[deg]\r\n"
            "0.1 // x-resolution[m/pixel]\r\n0.1 // y-resolution[m/pixel]\r\n"));
        CDib tile;
        ASSERT_TRUE(tile.CreateImage(96, 64, 24, 0, false, 90));
        doc_->m_orthoThumbnails.AddTile(tile, "OrthoImg\\front.bm$");
        const std::string path = doc_->GetPathName();
        ASSERT_TRUE(doc_->OnSaveDocument(path));
        doc_.reset();
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc_->OnOpenDocument(path));
        ASSERT_EQ(doc_->m_orthoSet.GetCount(), 1);
    }

    void Edit(HistoryStep step) {
        CMensuraDoc& d = *doc_;
        switch (step) {
            case HistoryStep::DeleteP9:
            case HistoryStep::DeleteP8: {
                const std::string name = step == HistoryStep::DeleteP9 ? "P9" : "P8";
                ASSERT_TRUE(d.SaveUndoState(true, kUndoPoints, ""));
                const auto gone = std::remove_if(d.m_points.begin(), d.m_points.end(),
                                                 [&](const CXYZ& p) { return p.name == name; });
                ASSERT_NE(gone, d.m_points.end()) << name;
                d.m_points.erase(gone, d.m_points.end());
                break;
            }
            case HistoryStep::Shift:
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
                break;
            case HistoryStep::AddLayer: {
                ASSERT_TRUE(d.SaveUndoState(true, kUndoLayers, ""));
                CLayer layer;
                layer.name = "Kerb" + std::to_string(d.m_layers.size());
                d.m_layers.push_back(layer);
                break;
            }
            case HistoryStep::DropLine:
                ASSERT_FALSE(d.m_polylines.empty());
                ASSERT_TRUE(d.SaveUndoState(true, kUndoPolylines, ""));
                d.m_polylines.pop_back();
                break;
            case HistoryStep::AddElevation: {
                ASSERT_TRUE(d.SaveUndoState(true, kUndoElevationTexts, ""));
                CXYZ e;
                e.Set(1.0 + static_cast<double>(d.m_elevationTexts.size()), 2.0, 3.5);
                d.m_elevationTexts.push_back(e);
                break;
            }
            case HistoryStep::ImportCloud: {
                const std::string pts = temp_dir() + "loose.pts";
                ASSERT_TRUE(testsupport::WriteFileBytes(
                    pts, "3\n1 2 3 7 1 2 3\n4 5 6 7 1 2 3\n7 8 9 7 1 2 3\n"));
                const std::int32_t before = d.m_ptCldSet.GetCloudCount();
                responder().AnswerFileDialog(pts);
                ASSERT_TRUE(d.OnCmdMsg(CMensuraDoc::kIdLoadPointCloudFiles, nullptr));
                ASSERT_EQ(d.m_ptCldSet.GetCloudCount(), before + 1);
                break;
            }
            case HistoryStep::DropCloudPoint: {
                const std::int32_t last = d.m_ptCldSet.GetCloudCount() - 1;
                ASSERT_GE(last, 0);
                ASSERT_GT(d.m_ptCldSet.GetPointCount(last), 0u);
                ASSERT_TRUE(d.SaveUndoState(true, kUndoPointClouds, "", 2));
                d.m_ptCldSet.ClearSelection();
                ASSERT_TRUE(d.m_ptCldSet.GetCloud(last).GetSelectionBits(0).Set(0, true));
                ASSERT_EQ(d.DeleteSelectedCloudPoints(true), 1);
                break;
            }
            case HistoryStep::DeleteOrtho:
                ASSERT_GT(d.m_orthoThumbnails.GetCount(), 0);
                ASSERT_TRUE(surface::DeleteOrthoImage(d, d.m_orthoSet, d.m_orthoImage, 0, true));
                break;
            case HistoryStep::DropTin:
                ASSERT_FALSE(d.m_tins.empty());
                ASSERT_TRUE(d.SaveUndoState(true, kUndoTins, ""));
                d.m_tins.pop_back();
                break;
            default:
                FAIL() << "not an edit";
        }
        d.SetModifiedFlag(true);
    }

    SaveHistoryHost host_;
    int reopened_ = 0;
};

TEST_F(ModelSaveHistoryTest, EverySaveWritesWhatTheDocumentShows) {
    const std::string original = doc_->GetPathName();
    const std::string start = DataOf(*doc_);
    std::string path = original;
    int copies = 0;
    for (const Sequence& sequence : kSaveHistorySequences) {
        SCOPED_TRACE(sequence.name);
        // Each sequence starts from the demonstration model as shipped.
        doc_.reset();
        fs::remove_all(temp_dir() + "Monument");
        fs::remove_all(host_.backup);
        for (int k = 1; k <= copies; ++k)
            fs::remove_all(temp_dir() + "Copy" + std::to_string(k));
        ASSERT_NO_FATAL_FAILURE(OpenModel());
        ASSERT_EQ(DataOf(*doc_), start);
        if (sequence.withOrtho) {
            ASSERT_NO_FATAL_FAILURE(AddSavedOrthoImage());
        }
        path = original;
        // What each step of the undo history showed, and the step the document is on.
        std::vector<std::string> states = {DataOf(*doc_)};
        size_t at = 0;
        std::string trail;
        // The folders a Save As left, with what they held then: no later save touches them.
        std::vector<std::pair<std::string, std::string>> left;
        for (HistoryStep step : sequence.steps) {
            trail += std::string(trail.empty() ? "" : ", ") + NameOf(step);
            SCOPED_TRACE(trail);
            const bool wasModified = doc_->IsModified();
            switch (step) {
                case HistoryStep::Undo:
                    ASSERT_NE(doc_->GetUndoKinds(), 0);
                    doc_->Undo();
                    EXPECT_TRUE(doc_->IsModified());
                    EXPECT_EQ(DataOf(*doc_), states.at(--at)) << "undo reached another state";
                    break;
                case HistoryStep::Redo:
                    ASSERT_NE(doc_->GetRedoKinds(), 0);
                    doc_->Redo();
                    EXPECT_TRUE(doc_->IsModified());
                    EXPECT_EQ(DataOf(*doc_), states.at(++at)) << "redo reached another state";
                    break;
                case HistoryStep::Save:
                    ASSERT_TRUE(doc_->OnSaveDocument(path));
                    EXPECT_EQ(Reopened(path), DataOf(*doc_));
                    break;
                case HistoryStep::SaveAs: {
                    const std::string folder = temp_dir() + "Copy" + std::to_string(++copies) + "/";
                    fs::create_directories(folder);
                    const std::string moved = folder + "Copy" + std::to_string(copies) + ".swm";
                    ASSERT_TRUE(doc_->OnSaveDocument(moved));
                    // The copy stands alone: the folder it came from is gone.
                    const std::string from = SplitPath(path, 5);
                    fs::rename(from, temp_dir() + "away");
                    EXPECT_EQ(Reopened(moved), DataOf(*doc_));
                    fs::rename(temp_dir() + "away", from);
                    left.emplace_back(from, FolderPrint(from));
                    path = moved;
                    break;
                }
                case HistoryStep::AutoSave: {
                    doc_->MakeBackupCopy();
                    EXPECT_EQ(doc_->IsModified(), wasModified);
                    const std::string copy = doc_->m_backupFolder;
                    ASSERT_FALSE(copy.empty());
                    EXPECT_EQ(Reopened(copy + doc_->m_modelName + ".swm"), DataOf(*doc_));
                    break;
                }
                default:
                    ASSERT_NO_FATAL_FAILURE(Edit(step));
                    EXPECT_TRUE(doc_->IsModified());
                    states.resize(at + 1);
                    states.push_back(DataOf(*doc_));
                    ++at;
            }
            if (step == HistoryStep::Save || step == HistoryStep::SaveAs) {
                EXPECT_FALSE(doc_->IsModified());
            }
            for (const auto& [folder, print] : left)
                EXPECT_EQ(FolderPrint(folder), print) << "a save changed " << folder;
        }
    }
}

// A save cut off by a kill leaves its kept files with their list; the next open puts the
// model back as it was saved before and says so.
TEST_F(ModelSaveHistoryTest, TheNextOpenAfterAKilledSaveShowsTheSaveBeforeIt) {
    const std::string path = doc_->GetPathName();
    const std::string folder = SplitPath(path, 5);
    const std::string before = DataOf(*doc_);
    const std::string kept = folder + ".saving~kill/";
    fs::create_directories(kept);
    std::string list;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), kept + entry.path().filename().string());
            list += entry.path().filename().string();
            list += '\0';
        }
    ASSERT_TRUE(testsupport::WriteFileBytes(kept + ".kept", list));
    ASSERT_NO_FATAL_FAILURE(Edit(HistoryStep::DeleteP9));
    ASSERT_NO_FATAL_FAILURE(Edit(HistoryStep::Shift));
    ASSERT_TRUE(doc_->OnSaveDocument(path));
    ASSERT_EQ(testsupport::ReadFileBytes(folder + "Monument.point").find("P9,"), std::string::npos)
        << "the save wrote its point file";
    doc_.reset();

    const size_t shown = responder().prompts().size();
    CModelSettings settings;
    settings.tempFolder = temp_dir() + "after";
    CMensuraDoc again(settings);
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_EQ(DataOf(again), before);
    ASSERT_EQ(responder().prompts().size(), shown + 1);
    EXPECT_EQ(responder().prompts().back().text,
              "'" + folder +
                  "'\nThe last save of this model did not finish. The model was put back as it "
                  "was saved before.");
    EXPECT_FALSE(fs::exists(kept));
}

std::string ReadText(const std::string& path) {
    return testsupport::ReadFileBytes(path);
}

// Save As of the demonstration model with two scans (its own in the scan folder, one imported
// at the top of the folder), an ortho image and its photographs: the copy, with the original
// moved away, opens with all of them, and its lists name its own files.
TEST_F(ModelSaveHistoryTest, SaveAsCopiesScansOrthoImagesAndPhotographsIntoAModelThatStandsAlone) {
    const std::string folder = SplitPath(doc_->GetPathName(), 5);
    const std::string outside = temp_dir() + "elsewhere/";
    fs::create_directories(outside);
    ASSERT_TRUE(testsupport::WriteFileBytes(outside + "loose.pts",
                                            "3\n1 2 3 7 1 2 3\n4 5 6 7 1 2 3\n7 8 9 7 1 2 3\n"));
    responder().AnswerFileDialog(outside + "loose.pts");
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdLoadPointCloudFiles, nullptr));
    // The demonstration scan lies in the scan folder (its points here the imported ones'),
    // the imported one at the top.
    ASSERT_EQ(doc_->m_ptCldSet.GetCloudCount(), 2);
    ASSERT_EQ(doc_->m_ptCldSet.GetCloudCl3Path(0), folder + "scan/Courtyard.cl3");
    ASSERT_TRUE(doc_->OnSaveDocument(doc_->GetPathName()));
    fs::create_directories(folder + "scan");
    fs::copy_file(folder + "loose.cl3", folder + "scan/Courtyard.cl3",
                  fs::copy_options::overwrite_existing);

    // An ortho image in the model's ortho folder, listed under its label.
    CDib ortho;
    ASSERT_TRUE(ortho.CreateImage(40, 30, 24, 0, false, 90));
    fs::create_directories(folder + "OrthoImg");
    ASSERT_TRUE(ortho.WriteBmp(folder + "OrthoImg/front.bm$"));
    ASSERT_TRUE(
        testsupport::WriteFileBytes(folder + "OrthoImg/front.bm$w", "0.1\n0\n0\n-0.1\n0\n3\n"));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "OrthoImg/front.or$", "front.bm$\n"));
    CDib tile;
    ASSERT_TRUE(tile.CreateImage(96, 64, 24, 0, false, 90));
    doc_->m_orthoThumbnails.AddTile(tile, "OrthoImg\\front.bm$");
    ASSERT_TRUE(doc_->OnSaveDocument(doc_->GetPathName()));
    const std::string before = DataOf(*doc_);
    const std::string path = doc_->GetPathName();
    doc_.reset();
    CModelSettings reopened;
    reopened.tempFolder = temp_dir() + "second";
    doc_ = std::make_unique<CMensuraDoc>(reopened);
    ASSERT_TRUE(doc_->OnOpenDocument(path));
    ASSERT_EQ(doc_->m_orthoSet.GetCount(), 1);
    const std::uint64_t points = doc_->m_ptCldSet.GetPointCount(CPtCldSet::kAll);
    EXPECT_EQ(points, 6u);
    const std::string list = ReadText(folder + "Monument.cloudlist");

    const std::string copy = temp_dir() + "Copy/";
    fs::create_directories(copy);
    ASSERT_TRUE(doc_->OnSaveDocument(copy + "Copy.swm"));
    doc_.reset();
    fs::rename(folder, temp_dir() + "away");

    CModelSettings settings;
    settings.tempFolder = temp_dir() + "copyopen";
    CMensuraDoc again(settings);
    ASSERT_TRUE(again.OnOpenDocument(copy + "Copy.swm"));
    EXPECT_EQ(DataOf(again), before);
    // The copy's list is the original's: both name their own files, relative to the folder.
    EXPECT_EQ(list.find(temp_dir()), std::string::npos) << list;
    EXPECT_NE(list.find("\r\nscan/Courtyard.cl3,"), std::string::npos) << list;
    EXPECT_EQ(ReadText(copy + "Copy.cloudlist"), list);
    ASSERT_EQ(again.m_ptCldSet.GetCloudCount(), 2);
    EXPECT_EQ(again.m_ptCldSet.GetCloudCl3Path(0), copy + "scan/Courtyard.cl3");
    EXPECT_EQ(again.m_ptCldSet.GetCloudCl3Path(1), copy + "loose.cl3");
    EXPECT_TRUE(fs::exists(copy + "scan/Courtyard.cl3"));
    EXPECT_FALSE(fs::exists(copy + "Courtyard.cl3"));
    EXPECT_EQ(again.m_ptCldSet.GetPointCount(CPtCldSet::kAll), points);
    ASSERT_EQ(again.m_orthoThumbnails.GetCount(), 1);
    EXPECT_EQ(again.m_orthoThumbnails.GetLabel(0), "OrthoImg\\front.bm$");
    for (const char* ext : {".bm$", ".bm$w", ".or$"})
        EXPECT_TRUE(fs::exists(copy + "OrthoImg/front" + ext)) << ext;
    // The photographs and their records are the copy's own.
    for (const char* file : {"img_1.bmp", "img_2.bmp", "img_3.bmp", "img_1.swc", "Cam28.cmr"})
        EXPECT_TRUE(fs::exists(copy + file)) << file;
    EXPECT_EQ(ReadText(copy + "Copy.imagelist").find(temp_dir()), std::string::npos)
        << ReadText(copy + "Copy.imagelist");
}

}  // namespace
