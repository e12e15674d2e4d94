// The dialogs of the stereo window's surface and polyline commands: "Auto Surface
// Measurement" (one pair or several), "Surface Setting" for a surface or box from a measured
// polygon, and "Horizontal Polyline" with the source of its constant elevation. Each
// exchanges its members with its controls; the stereo document checks the values after OK
// and opens the dialog again when one is refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "dialogs/layer_dlgs.h"
#include "platform/ui/dialog.h"

// The name of the layer at `index`, empty without layers or outside them.
std::string SurfaceLayerName(const std::vector<CLayer>* layers, int index);

// The layer combo, layer choice and new-layer button the two surface dialogs share, with
// the texture-source radio buttons that follow "Texture Mapping".
class CSurfaceLayerDlg : public platform::Dialog {
public:
    static constexpr int kIdLayer = 1476, kIdNewLayer = 1123, kIdInterval = 1664, kIdUnit = 1783,
                         kIdTextureMapping = 1657, kIdLeftImage = 1658, kIdRightImage = 1813,
                         kIdCombineImages = 1828, kIdBreakline = 1659, kIdMedian = 1690,
                         kIdMean = 1691;

    // The model's layers (not owned; a new layer is appended to them) and the layer to
    // preselect.
    void SetLayers(std::vector<CLayer>* layers, const std::string& current);
    std::string GetLayerName() const { return SurfaceLayerName(m_pLayers, m_nLayer); }
    // The new-layer procedure: a proposed "SURFACE-n" edited in the layer dialog until its
    // name is accepted, appended to the layers and chosen. False when cancelled.
    bool OnNewLayer();

    std::vector<CLayer>* m_pLayers = nullptr;
    std::string m_strLayer;
    int m_nLayer = 0;

protected:
    CSurfaceLayerDlg(unsigned idd, QWidget* parent);
    bool OnInitDialog() override;
    // Reads the controls and enables what depends on the check boxes.
    virtual void UpdateControls();
    void FillLayerCombo();
};

// "Auto Surface Measurement": layer, mesh interval, fit outline, break lines, the median and
// mean filters, texture mapping with its source, and "Select Pair" when pairs were handed over.
class CSetDsmDlg : public CSurfaceLayerDlg {
public:
    static constexpr unsigned kIdd = 392;
    static constexpr int kIdFitOutline = 1656, kIdSelectPair = 1841;
    explicit CSetDsmDlg(QWidget* parent = nullptr);

    // The pairs of a run over several pairs: their names and the caller's flags (one per
    // pair, 1 = taking part); only the pairs flagged now are offered by "Select Pair".
    void SetPairs(const std::vector<std::string>* names, std::vector<int>* flags);
    // "Select Pair": with one pair that pair is chosen; otherwise the offered pairs are
    // handed to `m_selectPairs`, which edits their flags (false when it shows nothing).
    void OnSelectPair();

    double m_dMeshInterval = 0.0;
    int m_bFitOutline = 0;
    int m_bBreakline = 0;
    int m_bMedian = 0;
    int m_bMean = 0;
    int m_bTextureMapping = 0;
    int m_nTextureImage = -1;
    std::string m_strUnit;  // empty: the application's unit
    const std::vector<std::string>* m_pPairNames = nullptr;
    std::vector<int>* m_pPairFlags = nullptr;
    std::vector<int> m_arPairOffered;
    // The pair selection window; it gets the offered pairs' names and their flags.
    std::function<bool(const std::vector<std::string>&, std::vector<int>&)> m_selectPairs;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// "Surface Setting": layer, mesh division with its interval, break lines, the two filters and
// texture mapping with its source.
class CPolyToFaceDlg : public CSurfaceLayerDlg {
public:
    static constexpr unsigned kIdd = 393;
    static constexpr int kIdMeshDivision = 1191;
    explicit CPolyToFaceDlg(QWidget* parent = nullptr);

    int m_bTextureMapping = 0;
    double m_dInterval = 0.0;
    int m_nTextureImage = 0;
    int m_bBreakline = 0;
    int m_bMeshDivision = 0;
    int m_bMean = 0;
    int m_bMedian = 0;
    std::string m_strUnit;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void UpdateControls() override;
};

// "Horizontal Polyline": the elevation measured on the screen with the first point (0), or
// typed in (1).
class CHorzPolylineDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 430;
    static constexpr int kIdMeasure = 1843, kIdInput = 1844, kIdZ = 1304, kIdUnit = 1758;
    explicit CHorzPolylineDlg(QWidget* parent = nullptr);

    double m_dZ = 0.0;
    int m_nSource = -1;
    std::string m_strUnit;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void UpdateEdit();
};
