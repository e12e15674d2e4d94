// The Registration menu's runs of the model document: the registration dialog, then the
// models added and removed without transformation or through their tie points; the model
// is saved and its undo history cleared.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "dialogs/registration_dlgs.h"
#include "dialogs/tie_point_dlgs.h"
#include "exchange/station/station.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/model_registration.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"

namespace {

// The menu of the instrument view, whose frame plots tie points.
constexpr int kRegistrationScreen = 471;

std::string RegistrationText(unsigned id) {
    return platform::LoadString(id, registration_text::kTexts);
}

// Anything but Yes counts as a refusal, so closing the box ends a run just as No does.
bool AskRegisterThese() {
    return platform::ShowMessage(RegistrationText(registration_text::kRegisterThese), {},
                                 platform::PromptButtons::YesNo,
                                 platform::PromptIcon::Question) == platform::PromptAnswer::Yes;
}

}  // namespace

// Each command gets a handler and an update function that decides whether its menu item is
// enabled. The three registering commands and the results sheet need m_childModel to be 0.
void CMensuraDoc::BindRegistrationCommands() {
    OnCommand(kIdRegisterModelsPlain, [this] { OnRegisterModelsPlain(); });
    OnCommand(kIdRegisterModelsOccBs, [this] { OnRegisterModelsOccBs(); });
    OnCommand(kIdRegisterModelsTiePoints, [this] { OnRegisterModelsTiePoints(); });
    OnCommand(kIdRegistrationResults, [this] { OnRegistrationResults(); });
    OnUpdateCommand(kIdRegistrationResults, [this](platform::CmdUI& ui) {
        // Ids start at 1, and an id without a station gives null and is not counted. Only whether
        // the total is above zero matters, so the results item stays disabled for a model with no
        // stations.
        int stations = 0;
        for (int id = 1; id < static_cast<int>(m_stations.idMap.size()); ++id)
            stations += m_stations.GetStation(id) != nullptr;
        ui.Enable(m_childModel == 0 && stations > 0);
    });
    for (unsigned id : {kIdRegisterModelsPlain, kIdRegisterModelsOccBs, kIdRegisterModelsTiePoints})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { ui.Enable(m_childModel == 0); });
    OnCommand(kIdAddTiePoint, [this] { OnAddTiePoint(); });
    OnUpdateCommand(kIdAddTiePoint, [](platform::CmdUI& ui) {
        ui.Enable(ModelHost().GetCurrentMode() == kRegistrationScreen);
        ui.SetCheck(ModelHost().GetToolMode() == kPlotToolMode ? 1 : 0);
    });
    OnCommand(kIdDeleteAllTiePoints, [this] { OnDeleteAllTiePoints(); });
    OnUpdateCommand(kIdDeleteAllTiePoints, [](platform::CmdUI& ui) { ui.Enable(true); });
}

void CMensuraDoc::OnRegisterModelsPlain() {
    OnRegisterModels(kRegistrationDefault);
}

void CMensuraDoc::OnRegisterModelsOccBs() {
    OnRegisterModels(kRegistrationOccBs);
}

void CMensuraDoc::OnRegisterModelsTiePoints() {
    OnRegisterModels(kRegistrationTiePoints);
}

void CMensuraDoc::OnRegistrationResults() {
    // Every station with its transformation; nothing changes whatever the sheet gives.
    CModelChain chain;
    StationsToChain(m_stations, chain);
    RunRegistrationResults(chain, ModelHost().GetCoordinateSystem() == 1,
                           ModelHost().GetDialogParent(), false);
}

void CMensuraDoc::OnAddTiePoint() {
    // The same command switches plotting off again.
    if (ModelHost().GetToolMode() == kPlotToolMode) {
        EndCurrentTool();
        return;
    }
    ModelHost().TileWindows(0);
    BeginPointPlot();
}

void CMensuraDoc::OnDeleteAllTiePoints() {
    // The question is the program's own text, as the menu's other fixed questions.
    if (platform::ShowMessage("Are you sure to delete all tie points in this model?", {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    // The undo state is taken before the points and the layer go; taken later, it would hold a
    // model already without them.
    SaveUndoState(true, 3, std::string());
    const std::string layer = TiePointLayerName();
    std::erase_if(m_points, [&](const CXYZ& p) { return p.layer == layer; });
    // The layer is looked up after its points are erased. An index of 0 or less erases nothing, so
    // the first layer always stays; OnRegisterModels falls back on that one as the current layer.
    const int index = FindLayerIndex(layer);
    if (index > 0)
        m_layers.erase(m_layers.begin() + index);
    SetModifiedFlag(true);
    RefreshAllViews(nullptr, 0, nullptr);
}

// Moves a cloud by a solved record: shift the centre to the origin, rotate, scale, then shift by
// the translation and the offset. The order matters, as rotation and scale act about the origin.
// With no rotation, centre x 10, scale 2, translation 100 and offset 5, an x of 13 becomes 3, 6,
// 106 and then 111. A record that is not oriented returns false before the cloud is touched.
bool CMensuraDoc::TransformCloudAlignment(const CMdlSpace& record, const CXYZ& offset,
                                          CPtCldEx& cloud) {
    if (record.oriented <= 0)
        return false;
    ShiftCloudMatrix(-record.centre.x, -record.centre.y, -record.centre.z, cloud);
    RotateCloudMatrix(record.rotation, cloud);
    ScaleCloudMatrix(record.scale, record.scale, record.scale, cloud);
    ShiftCloudMatrix(record.translation.x, record.translation.y, record.translation.z, cloud);
    ShiftCloudMatrix(offset.x, offset.y, offset.z, cloud);
    // Extents are computed once the last shift is in, so they describe the final position, and the
    // alignment file is written after that.
    cloud.ComputeExtents();
    cloud.WriteAlgFile();
    return true;
}

// Shared run behind the three registering commands; the constraint picks how added models are
// placed. The stations are committed first, then the cloud set is brought into line with them, and
// last the model is saved. A step the user declines leaves done false, which skips the cloud
// changes and the save.
void CMensuraDoc::OnRegisterModels(int constraint) {
    std::error_code error;
    // With the error_code overload a folder that cannot be entered does not throw; the run goes on
    // in the directory that was current before.
    std::filesystem::current_path(
        ModelHost().IsProjectOpen() ? ModelHost().GetProjectFolder() : m_modelFolder, error);
    // The question is asked only when there is something to undo or redo. After Yes the history is
    // gone, even if the dialog that follows is cancelled.
    if (!m_undoOff && (GetUndoKinds() != 0 || GetRedoKinds() != 0)) {
        if (platform::ShowMessage(RegistrationText(registration_text::kUndoWillBeCleared), {},
                                  platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
            return;
        ClearUndoHistory();
    }
    // The dialog starts with the models already registered and gives back the whole wanted list,
    // not the changes. Its start folder takes two parent steps because m_modelFolder ends in a
    // separator: "Jobs/A/" gives "Jobs/A", then "Jobs".
    CSetRegistDlg dlg(ModelHost().GetDialogParent());
    dlg.m_strCurrentModel = m_modelName;
    dlg.m_strCurrentPath = SwmPath();
    dlg.m_arRegistered = RegisteredModelPaths(*this);
    // The models beside this one's folder are offered first.
    dlg.m_strPlace = std::filesystem::path(m_modelFolder).parent_path().parent_path().string();
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_stations.SetCurrent(0);
    if (!m_layers.empty())
        m_currentLayer = m_layers.front().name;
    const std::vector<std::string> list = dlg.m_arRegistered;
    // The stations taken off the list, for their clouds, which the set holds.
    std::vector<std::int32_t> removedStations;
    {
        // These ids are gathered before the commit, while the stations can still be found by their
        // model path. Stored paths are made absolute first so that they compare with the list,
        // ignoring case; a station whose path cannot be resolved is passed over.
        std::vector<std::string> add, remove;
        CompareRegisteredModels(*this, list, add, remove);
        for (int id = 1; id < static_cast<int>(m_stations.idMap.size()); ++id) {
            const CStation* st = m_stations.GetStation(id);
            std::string path;
            if (st && !st->modelPath.empty() && MakeAbsoluteInModelFolder(st->modelPath, path) >= 0)
                for (const std::string& r : remove)
                    if (platform::EqualsNoCase(r, path))
                        removedStations.push_back(id);
        }
    }
    CRegistrationCounts counts;
    bool done = false;
    std::vector<CRegistrationSource::Cloud> clouds;
    // The records a computing run solved; the clouds they bring follow them.
    std::vector<CMdlSpace> records, sourceRecords;
    CXYZ offset;
    const bool surveying = ModelHost().GetCoordinateSystem() == 1;
    QWidget* parent = ModelHost().GetDialogParent();
    if (constraint == kRegistrationTiePoints || constraint == kRegistrationOccBs) {
        std::vector<std::string> add, remove;
        CompareRegisteredModels(*this, list, add, remove);
        bool go = true;
        CModelChain chain;
        // With nothing to add, go stays true and the chain stays empty; the commit below then gets
        // only the removals.
        if (add.empty()) {
            // Only models taken off: no computation and no question.
        } else if (constraint == kRegistrationOccBs) {
            BuildOccBsChain(m_points, add, chain);
            CSetOccListDlg occ(parent);
            occ.m_pChain = &chain;
            occ.m_surveying = surveying;
            occ.m_unit = ModelHost().GetUnitName();
            // From here each step runs only while go is still true, so a cancelled dialog or a
            // failed solution skips the later sheets and the final question.
            go = occ.DoModal() == platform::kIdOk;
            if (go && !SolveOccupationBacksight(chain)) {
                platform::ShowMessage(RegistrationText(registration_text::kFailedToCalculate));
                go = false;
            }
            go = go && RunRegistrationResults(chain, surveying, parent, false);
            if (go) {
                SolvedChainRecords(chain, records, sourceRecords);
                if (records.empty()) {
                    platform::ShowMessage(RegistrationText(registration_text::kNoValidModel));
                    go = false;
                }
            }
            go = go && AskRegisterThese();
        } else {
            const std::string layer = TiePointLayerName();
            std::vector<CXYZ> control;
            CollectLayerPoints(m_points, layer, control);
            std::vector<std::vector<CXYZ>> ties;
            // Every added model pushes one entry, an empty one if its point file is missing, so
            // ties[i] always belongs to add[i]. The point file sits beside the model under the
            // same stem: "Jobs/B/B.ext" leads to "Jobs/B/B.point".
            for (const std::string& path : add) {
                const std::filesystem::path p(path);
                const std::string file = (p.parent_path() / p.stem()).string() + ".point";
                std::vector<CXYZ> points, collected;
                if (platform::IsFile(file))
                    ReadCsvPointList(file, points);
                CollectLayerPoints(points, layer, collected);
                ties.push_back(collected);
            }
            BuildTiePointChain(control, add, ties, chain);
            // The user sees which tie points join which models before the run; anything but
            // Close ends it with nothing changed.
            CTiePtListDlg2 tiePoints(ModelHost().GetDialogParent());
            tiePoints.SetSource(nullptr, &chain);
            const bool confirmed = tiePoints.DoModal() == platform::kIdOk;
            BeginWaitCursor();
            // The solver runs only after confirmation. The two flags are kept apart so that a
            // cancelled list ends quietly while a failed solution gets a message.
            const bool solved = confirmed && SolveTiePointChain(chain);
            EndWaitCursor();
            if (!confirmed) {
                go = false;
            } else if (!solved) {
                platform::ShowMessage(RegistrationText(registration_text::kFailedToCalculate));
                go = false;
            } else {
                // The result file is written as soon as the chain is solved, so it exists even if
                // the user then declines to register.
                WriteRegistrationResult(chain, m_modelName, ModelHost().GetUnitName(),
                                        m_modelFolder + "RegistrationResult.txt");
                SolvedChainRecords(chain, records, sourceRecords);
                go = RunRegistrationResults(chain, surveying, parent, true) && !records.empty() &&
                     AskRegisterThese();
            }
        }
        // The offset is copied out because the chain ends with this block, while the clouds are
        // moved further down.
        offset = chain.offset;
        if (add.empty())
            done = CommitRegistration(*this, remove, {}, {}, false, CXYZ(), false, counts, &clouds);
        else if (go)
            done = CommitRegistration(*this, remove, sourceRecords, records, true, offset,
                                      constraint == kRegistrationOccBs, counts, &clouds);
    } else {
        // This path takes the whole list and solves nothing, so records stays empty and the gained
        // clouds are not transformed below.
        done = RegisterModelsWithoutTransformation(*this, list, counts, &clouds);
    }
    if (done)
        for (std::int32_t i = m_ptCldSet.GetCloudCount(); i-- > 0;)
            if (std::find(removedStations.begin(), removedStations.end(),
                          m_ptCldSet.GetCloud(i).m_stationId) != removedStations.end())
                m_ptCldSet.RemoveCloud(i, false);
    if (done && !clouds.empty()) {
        // The four lists run in parallel, one entry per gained cloud, in the order of clouds.
        std::vector<std::string> names, layers;
        std::vector<std::int32_t> stations, shown;
        for (const CRegistrationSource::Cloud& c : clouds) {
            names.push_back(c.file);
            layers.push_back(c.layer);
            stations.push_back(c.station);
            shown.push_back(1);
        }
        // The count before adding ties set indexes to the gained clouds. With 5 clouds already
        // held, index 6 is clouds[1].
        const std::int32_t first = m_ptCldSet.GetCloudCount();
        m_ptCldSet.AddClouds(names, layers, stations, shown, true);
        // The set keeps a cloud that does not open; every gained cloud is one of the list.
        for (std::int32_t i = first; i < m_ptCldSet.GetCloudCount(); ++i) {
            const size_t k = static_cast<size_t>(i - first);
            // A cloud whose record index is negative or beyond the solved records keeps the
            // placement it was loaded with.
            if (k < clouds.size() && clouds[k].record >= 0 &&
                static_cast<size_t>(clouds[k].record) < records.size())
                TransformCloudAlignment(records[static_cast<size_t>(clouds[k].record)], offset,
                                        m_ptCldSet.GetCloud(i));
        }
    }
    // The save comes after the cloud changes, so the model is written with its stations and clouds
    // in step.
    if (done) {
        platform::ShowMessage(RegistrationCompletionText(counts), {}, platform::PromptButtons::Ok,
                              platform::PromptIcon::Information);
        OnSaveModel();
    }
    // This is reached whether or not the registration went through; only the early returns, at the
    // undo question and the first dialog, bypass it.
    ClearUndoHistory();
    InvalidateGLViewData();
    Invalidate3DViewData();
    RefreshAllViews(nullptr, 0, nullptr);
}
