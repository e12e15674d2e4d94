// The layer list of a model: choose the current layer, create, change, merge and delete
// layers and switch their display. It edits a copy of the layers and records every rename and
// removal, so that the model can move or delete the drawings of those layers afterwards.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/xyz.h"
#include "dialogs/point_list_ctrl.h"
#include "platform/ui/dialog.h"

class CLayerDialog : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 172;
    static constexpr int kIdList = 1122, kIdCurrentLayer = 1121, kIdCount = 1130,
                         kIdSetCurrent = 1125, kIdNew = 1123, kIdChange = 1124, kIdMerge = 1650,
                         kIdDelete = 1126;
    static constexpr unsigned kMsgNoLayerSelected = 10306;  // "No layer is selected."
    static constexpr unsigned kMsgMultipleSelected = 10307;
    static constexpr unsigned kMsgDeleteSelected = 10308;  // "The selected layers will be deleted."
    static constexpr unsigned kMsgCurrentCannotGo = 10309;
    static constexpr unsigned kMsgDeleteDrawings = 10310;
    static constexpr unsigned kMsgCountWrong = 10312;
    static constexpr unsigned kMsgMergeNeedsTwo = 10313;
    static constexpr unsigned kMsgMergeOverlap = 10314;  // "Point '%s' is overlapped ..."
    static constexpr unsigned kMsgMergeSelected = 10315;

    explicit CLayerDialog(QWidget* parent = nullptr);

    // Filled by the caller; read back after OK.
    std::vector<CLayer> m_layers;
    std::string m_strCurrentLayer;
    std::vector<std::pair<std::string, std::string>> m_renamed;  // (old, new) in order
    std::vector<std::string> m_deleted;
    // Set by the caller: the reserved layer names and whether drawings use a layer.
    std::vector<std::string> m_reservedNames;
    std::function<bool(const std::string&)> m_isLayerUsed;
    // The model's points, not owned: a merge must not give two points one name on a layer.
    const std::vector<CXYZ>* m_pPoints = nullptr;

    int FindLayer(const std::string& name) const;
    std::string NextFreeLayerName() const;
    void OnSetCurrent();
    void OnNew();
    void OnChange();
    void OnMerge();
    void OnDelete();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    bool CheckReserved(const std::string& name, bool showMessage) const;
    std::vector<int> SelectedRows() const;
    void FillRow(int row, const CLayer& layer);
    void Refill();
    void UpdateCount();
    void OnListClick(int row, int column);

    CPointListCtrl m_list;
    std::string m_strCount;
};
