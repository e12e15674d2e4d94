// The command-map entries of the model's screen, layer and point commands with their
// update rules.
#include <algorithm>

#include "core/tin/tin.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"

namespace {

constexpr int kOrientationMode = 130, kStereoMode = 131;
constexpr int kPlotToolMode = 7;
constexpr int kDivideToolMode = 14, kMoveVertexToolMode = 15;

}  // namespace

void CMensuraDoc::BindModelCommands() {
    auto unlessScanning = [](platform::CmdUI& ui) { ui.Enable(!ModelHost().IsScanning()); };

    OnCommand(kIdMainScreen, [this] { EndCurrentTool(); });
    OnUpdateCommand(kIdMainScreen, [](platform::CmdUI& ui) { ui.SetCheck(1); });
    OnCommand(kIdOrientationScreen, [this] { OnDisplayScreen(); });
    OnUpdateCommand(kIdOrientationScreen, [](platform::CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(kIdStereoScreen, [this] { OnStereoScreen(); });
    OnUpdateCommand(kIdStereoScreen, [this](platform::CmdUI& ui) {
        ui.SetCheck(0);
        ui.Enable(m_orientationMethod != 0);
    });
    OnCommand(kIdModelScreen, [this] { ShowModelView(); });
    OnUpdateCommand(kIdModelScreen, [](platform::CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(kIdOpenImage, [this] { OnOpenImage(1); });
    OnUpdateCommand(kIdOpenImage, [](platform::CmdUI& ui) {
        ui.Enable(ModelHost().GetCurrentMode() == kOrientationMode);
    });
    OnCommand(kIdOpenStereoImage, [this] { OnOpenStereoImage(); });
    OnUpdateCommand(kIdOpenStereoImage, [](platform::CmdUI& ui) {
        ui.Enable(ModelHost().GetCurrentMode() == kStereoMode);
    });
    OnCommand(kIdCreateAllStereoImages, [this] { OnCreateAllStereoImages(); });
    OnCommand(kIdOpenMapWindow, [this] { OnOpenMapWindow(); });

    OnCommand(kIdLayerCombo, [this] { OnLayerComboChanged(); });
    OnUpdateCommand(kIdLayerCombo, unlessScanning);
    OnCommand(kIdAddLayer, [this] { OnAddLayer(); });
    OnUpdateCommand(kIdAddLayer, unlessScanning);
    OnCommand(kIdChangeLayer, [this] { OnChangeLayer(); });
    OnUpdateCommand(kIdChangeLayer, [this](platform::CmdUI& ui) {
        bool any = std::any_of(m_points.begin(), m_points.end(),
                               [](const CXYZ& p) { return p.selected != 0; }) ||
                   std::any_of(m_polylines.begin(), m_polylines.end(),
                               [](const CPolyline& l) { return l.selected != 0; }) ||
                   std::any_of(m_tins.begin(), m_tins.end(),
                               [](const auto& t) { return t->selected != 0; });
        ui.Enable(any);
    });
    OnCommand(kIdLayerSetting, [this] { OnLayerSetting(); });
    OnUpdateCommand(kIdLayerSetting, unlessScanning);

    for (unsigned id : {kIdPlot, kIdPlotStereo}) {
        OnCommand(id, [this] { BeginPointPlot(); });
        OnUpdateCommand(id, [](platform::CmdUI& ui) {
            ui.Enable(!ModelHost().IsScanning());
            ui.SetCheck(ModelHost().GetToolMode() == kPlotToolMode ? 1 : 0);
        });
    }
    OnCommand(kIdInputCoordinates, [this] { OnInputCoordinates(1); });
    OnCommand(kIdCoordinateList, [this] { OnCoordinateList(); });
    OnCommand(kIdSnapSetting, [this] { OnSnapSetting(); });
    OnUpdateCommand(kIdSnapSetting, [](platform::CmdUI& ui) {
        const int tool = ModelHost().GetToolMode();
        ui.Enable(tool != kDivideToolMode && tool != kMoveVertexToolMode &&
                  !ModelHost().IsScanning());
    });
}
