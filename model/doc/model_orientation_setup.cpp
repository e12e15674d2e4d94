// The commands that set up a model's orientation: its settings sheet, the matching and
// stereo-image settings, the station list and the registration of images under a camera.
#include <filesystem>

#include "dialogs/orientation_setup_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/station_list_dlg.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "platform/base/file.h"

namespace {

constexpr int kOrientationSetupToolMode = 5;

}  // namespace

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
    m_templateSizeX = m_templateSizeY = dlg.m_nTemplateSize;
    m_searchSizeX = m_searchSizeY = dlg.m_nSearchSize;
    m_varianceThreshold = dlg.m_dThreshold;
}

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
    dlg.SetStationList(&m_stations);
    dlg.DoModal();
    RefreshAllViews(nullptr, 0, nullptr);
}

void CMensuraDoc::OnAddImages() {
    CDirImgListDlg dlg(ModelHost().GetDialogParent());
    for (const CCamera& c : m_cameras)
        dlg.m_cameraNames.push_back(c.name);
    // The image tree's selected camera is not reached from here: with several cameras the
    // first is offered.
    dlg.m_strCameraName =
        m_cameras.empty() ? ModelHost().GetRegistrationCamera() : m_cameras.front().name;
    if (dlg.DoModal() != platform::kIdOk || dlg.m_images.empty() || dlg.m_selectionOrder.empty())
        return;
    ModelHost().SetRegistrationCamera(dlg.m_strCameraName);
    ImageRegistration reg;
    reg.cameraName = dlg.m_strCameraName;
    reg.folder = dlg.m_strFolder;
    reg.images = dlg.m_images;
    reg.selection = dlg.m_selectionOrder;
    // Relative copies and files are found in the model folder.
    std::error_code error;
    std::filesystem::current_path(m_modelFolder, error);
    const int done = RegisterImages(*this, reg, GetSettings().thumbnailSize);
    ModelHost().RebuildImageTree(*this);
    if (done != 1)
        return;
    m_orientationRun.ResetOrientationResults();
    RefreshAllViews(nullptr, 0, nullptr);
}
