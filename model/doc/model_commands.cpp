// The command-map entries of the model's screen, layer and point commands with their
// update rules.
#include <algorithm>
#include <span>
#include <utility>

#include "core/tin/tin.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"

namespace {

// Ties command ids to the document's handlers and gives most of them an update rule that sets the
// enabled or checked state of the menu item. BindModelCommands registers the screen, layer and
// point commands; BindCommandMap adds navigation, saving and view closing, then disables the
// listed ids that still have no handler. OnCmdMsg receives both commands and state requests, deals
// with the probe and the two save commands itself and passes the rest to the base document.
// Current mode, tool and scanning state are read from ModelHost when a rule runs, so nothing has
// to be bound again when they change.
constexpr int kOrientationMode = 130, kStereoMode = 131;
constexpr int kDivideToolMode = 14, kMoveVertexToolMode = 15;

}  // namespace

void CMensuraDoc::BindModelCommands() {
    // Captures nothing, so the same rule can be handed to several ids. It asks the host at each
    // update, and the items follow a scan that starts or ends.
    auto unlessScanning = [](platform::CmdUI& ui) { ui.Enable(!ModelHost().IsScanning()); };

    OnCommand(kIdMainScreen, [this] { EndCurrentTool(); });
    OnUpdateCommand(kIdMainScreen, [](platform::CmdUI& ui) { ui.SetCheck(1); });
    OnCommand(kIdOrientationScreen, [this] { OnDisplayScreen(); });
    OnUpdateCommand(kIdOrientationScreen, [](platform::CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(kIdStereoScreen, [this] { OnStereoScreen(); });
    OnUpdateCommand(kIdStereoScreen, [this](platform::CmdUI& ui) {
        ui.SetCheck(0);
        // An orientation method of 0 keeps the stereo screen out of reach; any other value opens
        // it.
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
        // The scan runs at each update and stops at the first selected object: points first, then
        // polylines, then TINs. All three lists are read to the end only when nothing in them is
        // selected. Objects of other kinds do not enable the command.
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

    // Both ids start the same tool and test the same tool mode, so both show a check mark
    // whichever of them started it.
    for (unsigned id : {kIdPlot, kIdPlotStereo}) {
        OnCommand(id, [this] { BeginPointPlot(); });
        OnUpdateCommand(id, [](platform::CmdUI& ui) {
            ui.Enable(!ModelHost().IsScanning());
            ui.SetCheck(ModelHost().GetToolMode() == CMensuraDoc::kPlotToolMode ? 1 : 0);
        });
    }
    OnCommand(kIdInputCoordinates, [this] { OnInputCoordinates(1); });
    OnCommand(kIdCoordinateList, [this] { OnCoordinateList(); });
    OnCommand(kIdSnapSetting, [this] { OnSnapSetting(); });
    OnUpdateCommand(kIdSnapSetting, [](platform::CmdUI& ui) {
        // Snap settings stay closed in tool modes 14 and 15 and during a scan; other tools leave
        // them open.
        const int tool = ModelHost().GetToolMode();
        ui.Enable(tool != kDivideToolMode && tool != kMoveVertexToolMode &&
                  !ModelHost().IsScanning());
    });
}

// ---------------------------------------------------------------- the rest of the map

namespace {

// Every command id the model document answers, besides those it shares with the views.
// An id whose body has not been bound by one of the command groups is disabled, so that no
// menu item runs nothing; an id bound later takes its own update rule with its body.
constexpr unsigned kModelCommandIds[] = {
    1057, 1476, 32814, 32878, 32944, 32947, 32952, 32956, 32966, 32967, 32968, 32970, 32972, 32973,
    32974, 32975, 32977, 32997, 32998, 33012, 33014, 33024, 33026, 33027, 33028, 33029, 33030,
    33034, 33037, 33039, 33040, 33044, 33045, 33046, 33052, 33059, 33060, 33061, 33062, 33063,
    33077, 33084, 33085, 33097, 33101, 33113, 33114, 33129, 33132, 33133, 33146, 33147, 33148,
    33149, 33168, 33192, 33193, 33194, 33195, 33197, 33200, 33227, 33230, 33252, 33254, 33261,
    33265, 33275, 33278, 33279, 33282, 33287, 33288, 33289, 33290, 33291, 33292, 33296, 33297,
    33298, 33299, 33302, 33307, 33315, 33319, 33339, 33341, 33342, 33352, 33540, 33611, 33634,
    33639, 33640, 33667, 33671, 33673, 33744, 33752, 33753, 33754, 33755, 33758, 33759, 33760,
    33761, 33769, 33844, 33845, 33846, 33848, 33852, 33854, 33896, 33897, 33899, 33928, 33984,
    34010, 34018, 57602, 57603, 57604, 57643, 57644,
    // the ortho-image menu
    32946, 32999, 33019, 33080, 33081, 33082,
    // the instrument menus
    33675, 33676, 33677, 33678, 33680, 33681, 33684, 33710, 33711, 33722, 33723, 33727, 33766,
    33768, 33784, 33785, 33786, 33788, 33789, 33816, 33820, 33822, 33823, 33824, 33825, 33827,
    33860, 33900, 33901, 33902, 33906, 33907, 33909, 33910, 33912, 33913, 33916, 33917, 33918,
    33919, 33921, 33925, 33927, 33929, 33930, 33931, 33932, 33934, 33935, 33938, 33939, 33943,
    33944, 33945, 33948, 33949, 33952, 33953, 33954, 33955, 33957, 33961, 33963, 33965, 33966,
    33967, 33969, 33973, 33979, 33980, 33981, 33982, 33987, 33988, 33989, 33990, 33992, 33993,
    33994, 33997, 34000, 34001, 34002, 34003, 34005, 34006, 34009, 34012,
    // Segment Targets of the test menu
    33908};

constexpr unsigned kIdZoom = 33052, kIdZoomArea = 32998, kIdPan = 33168;
constexpr unsigned kIdSaveProject = 33848, kIdSaveModel = 34010, kIdClose3DViews = 33769;
constexpr unsigned kIdVerticalAngleType = 33712;

}  // namespace

// The span points at a constant array with static storage, so it stays valid after the call and
// for as long as the program runs.
std::span<const unsigned> CMensuraDoc::ModelCommandIds() {
    return kModelCommandIds;
}

void CMensuraDoc::BindCommandMap() {
    // The navigation modes toggle between their value and none.
    for (const auto& [id, mode] :
         {std::pair{kIdZoom, 1}, std::pair{kIdZoomArea, 2}, std::pair{kIdPan, 3}}) {
        // The init capture gives each handler its own copy of the mode, which it needs because it
        // runs after the loop and its list of pairs are gone.
        OnCommand(id, [this, mode = mode] {
            CModelHost& host = ModelHost();
            // Choosing the active mode again switches it off: with zoom area (2) active, Zoom Area
            // sets 0 while Pan sets 3 directly.
            host.SetNavigationMode(host.GetNavigationMode() == mode ? 0 : mode);
            // This tests the entry's own value, not the host's new mode, so the views are
            // refreshed both when panning starts and when it ends.
            if (mode == 3)
                RefreshAllViews(nullptr, 0, nullptr);
        });
        OnUpdateCommand(id, [mode = mode](platform::CmdUI& ui) {
            ui.SetCheck(ModelHost().GetNavigationMode() == mode ? 1 : 0);
        });
    }
    OnCommand(kIdSaveProject, [this] { OnSaveModel(); });
    OnCommand(kIdSaveModel, [this] { OnSaveModel(); });
    OnCommand(kIdClose3DViews, [this] { Close3DViews(); });
    OnCommand(kIdCloseOtherDocuments, [this] { CloseOtherDocuments(); });
    OnUpdateCommand(kIdCloseOtherDocuments, [](platform::CmdUI& ui) { ui.Enable(true); });
    // The command itself is the main frame's; no imaging-station control sheet exists to
    // disable it.
    OnUpdateCommand(kIdVerticalAngleType, [](platform::CmdUI& ui) { ui.Enable(true); });

    // Has to follow the bindings above, since it looks at what is bound at this moment. Zoom
    // (33052) is in the table but already has a handler, so it keeps its check rule.
    for (unsigned id : kModelCommandIds)
        if (!HasCommand(id))
            OnUpdateCommand(id, [](platform::CmdUI& ui) { ui.Enable(false); });
}

bool CMensuraDoc::OnCmdMsg(unsigned id, platform::CmdUI* ui) {
    const bool save = id == platform::cmd::kFileSave || id == platform::cmd::kFileSaveAs;
    // A null ui means the command is to be run, otherwise only its state is asked for. A set probe
    // receives the id in place of the handler, and true reports the command as handled although
    // nothing ran. The save ids are named separately because they are answered below, whether or
    // not they are bound here.
    if (!ui && m_commandProbe && (HasCommand(id) || save)) {
        m_commandProbe(id);
        return true;
    }
    // Save and Save As are the model's own; the framework's document binds its plain ones
    // first, and its binding stands.
    if (!ui && save) {
        // A true result ends the command here, before either save routine starts.
        if (ProbeCommand(id))
            return true;
        if (id == platform::cmd::kFileSave)
            OnSaveModel();
        else
            OnSaveModelAs();
        return true;
    }
    // State requests for Save and Save As also end up here, because the branches above take only
    // commands to be run.
    return Document::OnCmdMsg(id, ui);
}
