// "Tie Point List": the model's control points and image coordinate files loaded into an
// orientation of the command's own and listed point by image.
#include "dialogs/tie_point_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "orientation/state/orientation.h"
#include "workspace/paths.h"

namespace {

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
