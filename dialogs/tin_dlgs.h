// The dialogs of the TIN commands: the update-data question, TIN creation, the merge
// settings, the two triangle-deletion thresholds and the two vertex-height dialogs. Each
// exchanges its members with its controls; the commands read them after OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CLayer;

// "Update Data": data being added would replace data of the same name. The caller fills
// in the question; m_nAnswer is 1 Yes, 2 Update All, 0 No, -1 Cancel (also Escape and the
// close box).
class CUpdatePointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 243;
    static constexpr int kIdYes = 1, kIdUpdateAll = 1326, kIdNo = 1327, kIdCancel = 2,
                         kIdQuestion = 1252;
    explicit CUpdatePointDlg(QWidget* parent = nullptr);

    std::string m_strQuestion;
    int m_nAnswer = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;
};

// "TIN Creation": the layer (existing or new), the reference plane, the acute-triangle
// option and angle, and the decimation of cloud points.
class CSetTinDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 191;
    static constexpr int kIdLayer = 1476, kIdNewLayer = 1123, kIdXYPlane = 1222, kIdScreen = 1472,
                         kIdNoAcute = 1460, kIdAngle = 1458, kIdDecimation = 1903;
    static constexpr int kFactors[] = {1, 2, 4, 8, 16, 32};
    explicit CSetTinDlg(QWidget* parent = nullptr);

    // The model's layers (not owned; a new layer is appended to them) and the layer to choose.
    void SetLayers(std::vector<CLayer>* layers, const std::string& name);
    // The layer at m_nLayer, empty outside the layers.
    std::string GetLayerName() const;
    // The factor suggested for `points` cloud points: the first of 1, 2, 4, 8, 16 that
    // leaves fewer than 10000 points after decimating both directions, else 32; 0 for no
    // points, which disables the choice (the merge).
    void SetDecimation(unsigned long long points);
    static int SuggestDecimation(unsigned long long points);
    // The chosen factor, at least 1.
    int GetDecimation() const { return m_nDecimation < 1 ? 1 : m_nDecimation; }
    // "New Layer(&N)": a proposed "SURFACE-n" added to the layers and chosen. False when
    // cancelled or without layers.
    bool OnNewLayer();
    // The model view's preview of the chosen plane (1 X-Y, 2 screen) while the dialog is
    // open; 0 when it closes.
    void SetPlanePreview(std::function<void(int)> preview) { preview_ = std::move(preview); }
    int DoModal() override;

    int m_nLayer = 0;
    int m_nPlane = 0;  // 0 X-Y plane, 1 screen
    int m_bNoAcute = 1;
    double m_dAngle = 5.0;
    int m_nDecimation = 0;
    std::vector<CLayer>* m_pLayers = nullptr;
    std::string m_strLayer;
    int m_bScreenAllowed = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillLayerCombo();
    void FillDecimationCombo();
    void OnDecimationChanged();
    void Preview(int mode) {
        if (preview_)
            preview_(mode);
    }

    std::function<void(int)> preview_;
};

// "Merge TIN": whether overlaps are averaged, and by how much at most.
class CConnectTinDlg2 : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 368;
    static constexpr int kIdAverage = 1680, kIdLimit = 1681;
    explicit CConnectTinDlg2(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_bAverage = 1;
    double m_dLimit = 0.0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

// "Delete Triangle by Angle" (degrees) and "Delete Triangles by Length".
class CDelLongTriDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 261;
    static constexpr int kIdValue = 1250;
    explicit CDelLongTriDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dValue = 5.0;

protected:
    explicit CDelLongTriDlg(unsigned idd, QWidget* parent) : Dialog(idd, parent) {}
    void DoDataExchange(platform::DataExchange& dx) override;
    double max_ = 360.0;
};

class CDelLongTriDlg2 : public CDelLongTriDlg {
public:
    static constexpr unsigned kIdd = 263;
    explicit CDelLongTriDlg2(QWidget* parent = nullptr) : CDelLongTriDlg(kIdd, parent) {
        max_ = 9999999.9999;
        m_dValue = 0.0;
    }
};

// "Offset Elevation" (DZ) and "Set Elevation" (Z) of the selected TIN vertices, with
// their lowest and highest height shown.
class COffsetElevationDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 401;
    static constexpr int kIdZmin = 1690, kIdZmax = 1691, kIdValue = 1692;
    explicit COffsetElevationDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    std::string m_strZmin, m_strZmax;
    double m_dValue = 0.0;

protected:
    explicit COffsetElevationDlg(unsigned idd, QWidget* parent) : Dialog(idd, parent) {}
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CConstElevationDlg : public COffsetElevationDlg {
public:
    static constexpr unsigned kIdd = 402;
    explicit CConstElevationDlg(QWidget* parent = nullptr) : COffsetElevationDlg(kIdd, parent) {}
};
