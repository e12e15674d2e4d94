// The commands that set up a model's orientation: its settings sheet, the matching and
// stereo-image settings, the station list and the registration of images under a camera.
#include <filesystem>

#include "dialogs/orientation_camera_dlgs.h"
#include "dialogs/orientation_setup_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/station_list_dlg.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

// OnOrientationSettings compares the host's tool mode with this value to decide whether the
// running tool may survive the command.
constexpr int kOrientationSetupToolMode = 5;

std::string CameraText(unsigned id) {
    return platform::LoadString(id, image_command_text::kTexts);
}

void CameraMessage(unsigned id, const std::string& argument = {}) {
    platform::ShowMessage(platform::FillMessage(CameraText(id), argument));
}

// The camera a camera command works on: the only one, else the one selected in the
// Images pane; -1 after 10035 without a camera, after 10077 when none is selected.
int CommandCamera(const CMensuraDoc& doc) {
    if (doc.m_cameras.empty()) {
        CameraMessage(image_command_text::kNoCamera);
        return -1;
    }
    // With one camera the tree selection is not asked for, so the command works with nothing
    // selected. With several, the tree's index is returned as it stands, and callers must still
    // check it against the size of m_cameras.
    if (doc.m_cameras.size() == 1)
        return 0;
    const int selected = ModelHost().GetSelectedTreeCamera();
    if (selected < 0)
        CameraMessage(image_command_text::kSelectCamera);
    return selected;
}

// The sheet until its camera's name is accepted: not empty once trimmed, a usable file
// name, and no other camera's (`own`, when given, is accepted as it stands). False on
// Cancel; otherwise the sheet's camera carries the accepted name.
bool RunCameraSheet(CMensuraDoc& doc, CSetCameraParaSheet& sheet, const std::string* own) {
    // The same sheet object is shown again after a refusal, so the other values it holds do not
    // have to be entered anew.
    for (;;) {
        if (sheet.DoModal() != platform::kIdOk)
            return false;
        // This test comes before the checks below because FindCamera would find the edited camera
        // itself and refuse its own unchanged name. The comparison is exact: a name that differs
        // from `own` only by spaces goes through all the checks.
        if (own && sheet.m_camera.name == *own)
            return true;
        const std::string name = platform::Trim(sheet.m_camera.name);
        if (name.empty()) {
            CameraMessage(image_command_text::kNoCameraName);
            continue;
        }
        if (!CheckFileName(name) || !IsPlainFileName(name))
            continue;
        if (doc.FindCamera(name) >= 0) {
            CameraMessage(image_command_text::kCameraExists, name);
            continue;
        }
        // The trimmed form is stored, so " Cam1 " entered in the sheet becomes the camera "Cam1"
        // and the file name is built from that.
        sheet.m_camera.name = name;
        return true;
    }
}

// Writes the camera file of the model folder; 10080 with the path when it fails.
void WriteCameraFile(const CMensuraDoc& doc, CCamera& camera) {
    // No separator is put between folder and name, so m_modelFolder has to end with one. A failed
    // write is only reported: the callers still put the camera into the model.
    const std::string path = doc.m_modelFolder + camera.name + ".cmr";
    if (!camera.Write(path))
        CameraMessage(image_command_text::kFailedToSave, path);
}

}  // namespace

// Pairs each command id with its handler and with the condition that enables it. The lambdas hold
// `this`, so the bindings must not be used after the document is gone.
void CMensuraDoc::BindOrientationSetupCommands() {
    OnCommand(kIdOrientationSettings, [this] { OnOrientationSettings(0); });
    OnUpdateCommand(kIdOrientationSettings, [this](platform::CmdUI& ui) {
        ui.Enable(m_orientationMethod != kMethodInstrument);
    });
    OnCommand(kIdMatchingSetup, [this] { OnMatchingSetup(); });
    OnUpdateCommand(kIdMatchingSetup, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdStereoImageSetup, [this] { OnStereoImageSetup(); });
    OnUpdateCommand(kIdStereoImageSetup, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdStationList, [this] { OnStationList(); });
    OnUpdateCommand(kIdStationList, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdAddCamera, [this] { OnAddCamera(); });
    OnUpdateCommand(kIdAddCamera, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdChangeCamera, [this] { OnChangeCamera(); });
    OnCommand(kIdDeleteCamera, [this] { OnDeleteCamera(); });
    // Changing and deleting need an existing camera. Whether one is selected is left to
    // CommandCamera, which tells the user when the command runs.
    for (unsigned id : {kIdChangeCamera, kIdDeleteCamera})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { ui.Enable(!m_cameras.empty()); });
    for (unsigned id : {kIdAddImages, kIdAddImageFiles}) {
        OnCommand(id, [this] { OnAddImages(); });
        OnUpdateCommand(id, [](platform::CmdUI& ui) { ui.Enable(!ModelHost().IsScanning()); });
    }
}

void CMensuraDoc::OnOrientationSettings(int page) {
    // The instrument's own set-up mode keeps its tool.
    if (ModelHost().GetToolMode() != kOrientationSetupToolMode) {
        EndCurrentTool();
        InvalidateViews();
    }
    m_orientationRun.OnOrientationSettings(page);
}

// Opens the matching dialog on the current values and takes them back only on OK, so Cancel leaves
// the four settings as they were.
void CMensuraDoc::OnMatchingSetup() {
    CSetMatchDlg dlg(ModelHost().GetDialogParent());
    dlg.m_nMethod = m_matchingMethod;
    dlg.m_nTemplateSize = m_templateSizeX;
    dlg.m_nSearchSize = m_searchSizeX;
    dlg.m_dThreshold = m_varianceThreshold;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // Not saved with the model, so the model stays unmodified.
    m_matchingMethod = dlg.m_nMethod;
    // The dialog has a single size for each window, which sets both directions: a template size of
    // 21 gives m_templateSizeX = m_templateSizeY = 21. Only the X values are shown when the dialog
    // opens, so code that sets X and Y apart would lose its Y here.
    m_templateSizeX = m_templateSizeY = dlg.m_nTemplateSize;
    m_searchSizeX = m_searchSizeY = dlg.m_nSearchSize;
    m_varianceThreshold = dlg.m_dThreshold;
}

// Returns 1 when a new range was accepted and 0 on Cancel. Unlike the matching settings, the range
// marks the model as modified.
int CMensuraDoc::OnStereoImageSetup() {
    CSetStereoDlg dlg(ModelHost().GetDialogParent());
    dlg.m_nRange = m_stereoImageRange;
    if (dlg.DoModal() != platform::kIdOk)
        return 0;
    m_stereoImageRange = dlg.m_nRange;
    SetModifiedFlag(true);
    return 1;
}

void CMensuraDoc::OnStationList() {
    CStationListDlg dlg(ModelHost().GetDialogParent());
    // The dialog gets a pointer to the document's own list, so nothing is copied back afterwards.
    // How the dialog was closed is not looked at, and the views are refreshed in either case.
    dlg.SetStationList(&m_stations);
    dlg.DoModal();
    RefreshAllViews(nullptr, 0, nullptr);
}

// Collects the camera, folder and images in the dialog, hands them to RegisterImages and discards
// the orientation results once that returns 1, because they were calculated for the earlier set of
// images.
void CMensuraDoc::OnAddImages() {
    CDirImgListDlg dlg(ModelHost().GetDialogParent());
    for (const CCamera& c : m_cameras)
        dlg.m_cameraNames.push_back(c.name);
    if (m_cameras.empty()) {
        // A model without cameras offers the camera name the host remembers from the last accepted
        // registration; line by line the dialog is otherwise filled from the model's own cameras.
        dlg.m_strCameraName = ModelHost().GetRegistrationCamera();
    } else {
        // Preselects the only camera or the one selected in the tree. An index of -1 or one past
        // the end falls back to camera 0, which exists because this branch has at least one
        // camera.
        const int selected = m_cameras.size() == 1 ? 0 : ModelHost().GetSelectedTreeCamera();
        dlg.m_strCameraName =
            m_cameras[selected >= 0 && size_t(selected) < m_cameras.size() ? size_t(selected) : 0]
                .name;
    }
    if (dlg.DoModal() != platform::kIdOk || dlg.m_images.empty() || dlg.m_selectionOrder.empty())
        return;
    ModelHost().SetRegistrationCamera(dlg.m_strCameraName);
    ImageRegistration reg;
    reg.cameraName = dlg.m_strCameraName;
    reg.folder = dlg.m_strFolder;
    reg.cameraFolder = dlg.m_strCameraFolder;
    reg.images = dlg.m_images;
    reg.selection = dlg.m_selectionOrder;
    // Relative copies and files are found in the model folder.
    std::error_code error;
    // The error_code overload keeps a folder that cannot be entered from throwing. The working
    // directory belongs to the whole process, so it stays changed after this command.
    std::filesystem::current_path(m_modelFolder, error);
    const int done = RegisterImages(*this, reg, GetSettings().thumbnailSize);
    // The tree is rebuilt before the result is tested, so it matches the model even when the
    // registration did not finish with 1.
    ModelHost().RebuildImageTree(*this);
    if (done != 1)
        return;
    m_orientationRun.ResetOrientationResults();
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnAddCamera() {
    CSetCameraParaSheet sheet(
        platform::LoadString(camera_sheet_text::kAddCamera, camera_sheet_text::kTexts),
        ModelHost().GetDialogParent());
    if (!RunCameraSheet(*this, sheet, nullptr))
        return;
    CCamera camera = sheet.m_camera;
    // `strings` holds the titles of the images taken with the camera, as DeleteSelectedImages
    // matches them. A new camera starts without images, whatever the sheet carried.
    camera.strings.clear();
    WriteCameraFile(*this, camera);
    m_cameras.push_back(camera);
    m_orientationRun.ResetOrientationResults();
    ModelHost().RebuildImageTree(*this);
    SetModifiedFlag(true);
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnChangeCamera() {
    const int index = CommandCamera(*this);
    if (index < 0)
        return;
    if (size_t(index) >= m_cameras.size()) {
        CameraMessage(image_command_text::kBadCamera);
        return;
    }
    CSetCameraParaSheet sheet(
        platform::LoadString(camera_sheet_text::kCameraSetup, camera_sheet_text::kTexts),
        ModelHost().GetDialogParent());
    // This reference and the pointer to its name are used while the sheet is open, so m_cameras
    // must not grow or shrink until the changed camera has been assigned below.
    const CCamera& current = m_cameras[size_t(index)];
    sheet.m_camera = current;
    if (!RunCameraSheet(*this, sheet, &current.name))
        return;
    CCamera camera = sheet.m_camera;
    // The image titles come from the model's camera and not from the sheet, so changed parameters
    // or a new name leave the images registered under the camera.
    camera.strings = current.strings;
    WriteCameraFile(*this, camera);
    m_cameras[size_t(index)] = camera;
    m_orientationRun.ResetOrientationResults();
    ModelHost().RebuildImageTree(*this);
    SetModifiedFlag(true);
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnDeleteCamera() {
    const int index = CommandCamera(*this);
    if (index < 0 || size_t(index) >= m_cameras.size())
        return;
    const CCamera& camera = m_cameras[size_t(index)];
    // The question depends on whether images are registered under the camera, since they are
    // deleted along with it.
    const unsigned question = camera.strings.empty()
                                  ? image_command_text::kCameraWillBeDeleted
                                  : image_command_text::kCameraAndImagesWillBeDeleted;
    if (platform::ShowMessage(platform::FillMessage(CameraText(question), camera.name), {},
                              platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return;
    // `camera` refers into m_cameras, which this call may change, so nothing after it should use
    // that reference.
    DeleteCameraImages(*this, index);
    ModelHost().RebuildImageTree(*this);
    m_orientationRun.ResetOrientationResults();
    RefreshAllViews(nullptr, 0, nullptr);
    SetModifiedFlag(true);
}

// Deletes the selected tiles one after another and removes each title from the stereo pairs, the
// stereo-image list and the cameras, so that none of them still names a deleted image. A nonzero
// `ask` confirms each image separately.
int CMensuraDoc::DeleteSelectedImages(int ask) {
    bool anySelected = false;
    for (int i = 0; i < m_imageList.GetCount(); ++i)
        anySelected = anySelected || m_imageList.IsSelected(i) != 0;
    if (ask && !anySelected)
        platform::ShowMessage(CommandText(model_text::kNoImageSelected));
    // The index moves on only past a tile that stays. With tiles A, B, C and the first two
    // selected, removing A at 0 brings B to 0, where the next pass finds it.
    for (int i = 0; i < m_imageList.GetCount();) {
        if (!m_imageList.IsSelected(i)) {
            ++i;
            continue;
        }
        const std::string label = m_imageList.GetLabel(i);
        const std::string title = SplitPath(label, 1);
        if (ask) {
            const platform::PromptAnswer answer = platform::ShowMessage(
                platform::FillMessage(CommandText(model_text::kImageWillBeDeleted), title), {},
                platform::PromptButtons::YesNoCancel);
            if (answer == platform::PromptAnswer::Cancel)
                return 1;
            if (answer != platform::PromptAnswer::Yes) {
                ++i;
                continue;
            }
            // On the remote screen the model view looks out from the instrument again.
            constexpr int kRemoteScreen = 470, kDeviceView = 3;
            if (ModelHost().GetCurrentMode() == kRemoteScreen) {
                const int view = ModelHost().GetModelViewMode(*this);
                if (view >= 0 && view != kDeviceView)
                    ModelHost().SetModelViewMode(*this, kDeviceView);
            }
        }
        // The left and right names are parallel lists: entry p of both forms one pair. An image
        // may be on either side and in several pairs, so the loop runs through them all. The size
        // checks allow for a shorter right list.
        for (size_t p = 0; p < m_pairLeftNames.size();) {
            if (platform::EqualsNoCase(m_pairLeftNames[p], title) ||
                (p < m_pairRightNames.size() &&
                 platform::EqualsNoCase(m_pairRightNames[p], title))) {
                const std::string right = p < m_pairRightNames.size() ? m_pairRightNames[p] : "";
                // The tile of a pair is labelled with both names, for example "L1-L2". It has to
                // be looked up before the pair is erased, because the label is put together from
                // those names.
                for (int t = 0; t < m_stereoImageList.GetCount(); ++t)
                    if (platform::EqualsNoCase(m_stereoImageList.GetLabel(t),
                                               m_pairLeftNames[p] + "-" + right)) {
                        m_stereoImageList.RemoveTile(t);
                        break;
                    }
                m_pairLeftNames.erase(m_pairLeftNames.begin() + std::ptrdiff_t(p));
                if (p < m_pairRightNames.size())
                    m_pairRightNames.erase(m_pairRightNames.begin() + std::ptrdiff_t(p));
                continue;
            }
            ++p;
        }
        for (CCamera& camera : m_cameras)
            for (auto it = camera.strings.begin(); it != camera.strings.end(); ++it)
                if (platform::EqualsNoCase(*it, title)) {
                    // Erasing invalidates the iterator, so the loop over this camera's titles has
                    // to end here; the outer loop goes on with the next camera.
                    camera.strings.erase(it);
                    break;
                }
        m_imageList.RemoveTile(i);
    }
    m_imageList.ClearSelection();
    ModelHost().RebuildImageTree(*this);
    // The orientation held the deleted images: it is calculated again.
    m_orientationRun.ResetOrientationResults();
    SetModifiedFlag(true);
    RefreshAllViews(nullptr, 0, nullptr);
    return 1;
}

// Puts the chosen images first, in the order they were selected, and the others behind them in
// their present order. With five images and a selection order of 3, 1 the result is 3, 1, 0, 2, 4.
void CMensuraDoc::ReorderImages() {
    const int count = m_imageList.GetCount();
    const std::vector<int>& chosen = m_imageList.GetSelectionOrder();
    if (count < 2 || chosen.empty())
        return;
    std::vector<int> order;
    // Marks the tiles already placed. A repeated or out-of-range index is passed over, so `order`
    // ends up naming each tile exactly once.
    std::vector<bool> taken(size_t(count), false);
    for (int i : chosen)
        if (i >= 0 && i < count && !taken[size_t(i)]) {
            order.push_back(i);
            taken[size_t(i)] = true;
        }
    for (int i = 0; i < count; ++i)
        if (!taken[size_t(i)])
            order.push_back(i);
    m_imageList.Reorder(order);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
}
