// "Tie Point List": the model's control points and image coordinate files loaded into an
// orientation of the command's own and listed point by image. "Control Point Image": the
// imaging station's photographs of the control points in the frame's window.
#include "dialogs/control_point_image_dlg.h"
#include "dialogs/tie_point_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"
#include "workspace/paths.h"

namespace {

constexpr unsigned kIdsNoControlPointImage = 10335, kIdsControlPointImageTitle = 17347;
constexpr int kFieldOrientationMethod = 5;

constexpr platform::StringEntry kGcpImageTexts[] = {
    {kIdsNoControlPointImage, "There is no control point image."},
    {kIdsControlPointImageTitle, "Control Point Image"},
};

// A double click on an image cell opens that image of the model at the point.
class ModelTiePointHost : public CTiePointHost {
public:
    explicit ModelTiePointHost(CMensuraDoc& doc) : doc_(doc) {}

    void OpenImageAtPoint(const CImage& image, const std::string& pointName) override {
        const int tile = doc_.m_imageList.FindByFileNameNoCase(image.name);
        if (tile < 0)
            return;
        const std::string path = doc_.m_imageList.GetLabel(tile);
        if (!doc_.OpenImageDocument(path, 2))
            return;
        ModelHost().ShowImagePoint(doc_, doc_.m_modelFolder + SplitPath(path, 1) + ".swc",
                                   pointName);
    }

private:
    CMensuraDoc& doc_;
};

}  // namespace

void CMensuraDoc::BindTiePointCommands() {
    OnCommand(kIdTiePointList, [this] { OnTiePointList(); });
    OnUpdateCommand(kIdTiePointList, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdControlPointImage, [this] { OnControlPointImage(); });
    OnUpdateCommand(kIdControlPointImage, [this](platform::CmdUI& ui) {
        // An orientation taken from the instrument has no control points to look at.
        ui.Enable(m_orientationMethod != kFieldOrientationMethod);
        CStereoViewDlg* dlg = ModelHost().GetControlPointImageDlg();
        ui.SetCheck(dlg != nullptr && dlg->isVisible() ? 1 : 0);
    });
}

void CMensuraDoc::OnControlPointImage() {
    CStereoViewDlg* dlg = ModelHost().GetControlPointImageDlg();
    if (dlg == nullptr)
        return;
    dlg->EnableControlPointMatching(0);
    if (dlg->isVisible()) {
        dlg->hide();
        return;
    }
    ImportGcpImages();
}

bool CMensuraDoc::ImportGcpImages() {
    CStereoViewDlg* dlg = ModelHost().GetControlPointImageDlg();
    if (dlg == nullptr)
        return false;
    // A file of that name is no folder of photographs.
    const std::string folder = m_modelFolder + "GCP_Image";
    platform::FileStatus status;
    if (!platform::File::GetStatus(folder, status) || !status.is_directory) {
        platform::ShowMessage(platform::LoadString(kIdsNoControlPointImage, kGcpImageTexts));
        return false;
    }
    const int last = dlg->GetCurrentIndex();
    dlg->SetTitle(platform::LoadString(kIdsControlPointImageTitle, kGcpImageTexts));
    dlg->SetPoints(m_points, kGcpImageLayer, folder + "/");
    CModelHost& host = ModelHost();
    dlg->SetCoordinateDisplay(host.GetCoordinateSystem(), host.GetUnitName());
    dlg->SetView(nullptr);
    // The window's list holds only the named points of the layer: an index past it would
    // show nothing, so the first point is shown instead.
    const int index = last < 0 || last >= dlg->GetPoints().GetCount() ? 0 : last;
    dlg->show();
    dlg->raise();
    dlg->ShowControlPoint(index, true);
    return true;
}

void CMensuraDoc::OnTiePointList() {
    if (!SaveModifiedImageDocs())
        return;
    std::vector<CXYZ> control;
    if (!m_orientationRun.CollectControlPoints(control))
        return;
    COrientation orientation;
    m_orientationRun.LoadOrientationData(control, orientation);
    ModelTiePointHost host(*this);
    CTiePtListDlg dlg(ModelHost().GetDialogParent());
    dlg.SetSource(&host, &orientation);
    dlg.DoModal();
}
