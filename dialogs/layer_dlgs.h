// The attributes of one layer (or the common ones of several), and the choice of a layer
// with the creation of a new one.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "dialogs/color_controls.h"
#include "platform/ui/dialog.h"

class CLayerInfoDialog : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 173;
    static constexpr int kIdCheckName = 1131, kIdCheckColor = 1132, kIdCheckLineStyle = 1133,
                         kIdCheckWidth = 1135, kIdCheckDisplay = 1136, kIdName = 1137,
                         kIdColor = 1139, kIdLineType = 1140, kIdWidth = 1141, kIdOn = 1142,
                         kIdOff = 1143;
    static constexpr int kMaxName = 31;
    static constexpr unsigned kMsgInvalidName = 10323;  // "Invalid layer name."

    explicit CLayerInfoDialog(QWidget* parent = nullptr);

    void SetLayer(const CLayer& layer);
    void GetLayer(CLayer& layer) const;
    // Which fields the user may edit: name, colour, line style, width, display.
    void SetEnables(int name, int colour, int lineStyle, int width, int display);
    // For each field, its allowance and its check box: the attributes the caller changes.
    void GetApplyFlags(int& name, int& colour, int& lineStyle, int& width, int& display) const;

    // Check boxes, in the order colour, display, name, line style, width.
    int m_bColor = 1, m_bDisplay = 1, m_bName = 1, m_bLineStyle = 1, m_bWidth = 1;
    int m_nOff = -1;  // 0 ON, 1 OFF
    std::string m_strName;
    std::string m_strLineType = "CONTINUOUS";
    int m_nColor = 0;
    std::string m_strWidth;
    // Allowances: name, colour, line style, width, display.
    int m_nAllowName = 1, m_nAllowColor = 1, m_nAllowLineStyle = 1, m_nAllowWidth = 1,
        m_nAllowDisplay = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void UpdateEnables();
    void OnCheckBox();
    CColorCombo m_colorCombo;
};

// A layer's name for the file-name rules: trimmed at both ends, every space (ASCII or
// ideographic) turned into "_".
std::string NormalizeLayerName(const std::string& name);

class CSetDataLayerDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 383;
    static constexpr int kIdLayer = 1476, kIdNewLayer = 1123;
    static constexpr unsigned kMsgReserved = 10070;   // "The following layers are reserved ..."
    static constexpr unsigned kMsgSameLayer = 10148;  // "There is same layer. ..."

    explicit CSetDataLayerDlg(QWidget* parent = nullptr);

    void SetLayers(std::vector<CLayer>* layers, const std::string& proposed);
    std::string GetSelectedLayerName() const;

    // The first of "1", "2", ... that no layer has.
    static std::string MakeNewLayerName(const std::vector<CLayer>& layers);
    // Empty names are refused silently, reserved ones with the list of reserved names.
    static bool CheckLayerName(const std::string& name);
    // Refuses, with its message, a name an existing layer has.
    static bool LayerExists(const std::vector<CLayer>& layers, const std::string& name);
    // The layer information dialog over `proposal` until its name is allowed and new (it opens
    // again with what was entered); the layer is then added to `layers`. False on Cancel.
    static bool AskNewLayer(QWidget* parent, std::vector<CLayer>& layers, CLayer proposal);
    // The layer names into `combo`, with `current` selected when a layer has it.
    static void FillLayerNames(QWidget* combo, const std::vector<CLayer>* layers,
                               const std::string& current);

    void OnNewLayer();

    std::vector<CLayer>* m_pLayers = nullptr;  // the model's layers, not owned
    std::string m_strLayer;
    int m_nLayer = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillLayerCombo();
};

// The layer a "New Layer(&N)" of the surface dialogs (TIN creation, automatic surface,
// surface setting) proposes: "SURFACE-n" with the smallest n from 1 that no layer carries.
std::string MakeSurfaceLayerName(const std::vector<CLayer>& layers);

// The surface dialogs' new-layer procedure: the proposed "SURFACE-n" edited in the layer
// dialog until its name is accepted, then appended to `layers`. False when cancelled.
bool AskNewSurfaceLayer(QWidget* parent, std::vector<CLayer>& layers);
