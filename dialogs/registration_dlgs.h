// "Registration": the choice of the models registered into the open one. The source list
// shows the model files found under a place, the registered list the models registered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CModelChain;
class QObject;

// The model files ("*.swm") in the folder and its sub-folders (two levels), sorted.
std::vector<std::string> FindModelFiles(const std::string& folder);

class CSetRegistDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 492;
    static constexpr int kIdCurrent = 1921, kIdPlace = 1922, kIdBrowse = 1923, kIdSources = 1924,
                         kIdAdd = 1925, kIdRemove = 1926, kIdRegistered = 1927;

    explicit CSetRegistDlg(QWidget* parent = nullptr);

    // Lists the model files under the place, without the current model and the registered.
    void SetPlace(const std::string& folder);

    std::string m_strCurrentModel;            // its name, shown
    std::string m_strCurrentPath;             // never offered as a source
    std::string m_strPlace;                   // ending in '/'
    std::vector<std::string> m_arRegistered;  // absolute model paths
    std::vector<std::string> m_arSource;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnBrowse();
    void OnAdd();
    void OnRemove();
    // The model files under the place, without the current model and the registered ones.
    void RefreshSourceList();
    void Fill();

    platform::ListBox m_lbSource;
    platform::ListBox m_lbRegistered;
};

// "Transformation" (495): each model's rotation angles and position.
class CReportRegistPage3 : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 495;
    static constexpr int kIdList = 1907;

    CReportRegistPage3() : PropertyPage(kIdd) {}
    void SetOrientation(const CModelChain* chain, bool surveying) {
        chain_ = chain;
        surveying_ = surveying;
    }

    platform::ListCtrl m_list;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    const CModelChain* chain_ = nullptr;
    bool surveying_ = false;
};

// "Tie Points" (494): per model the RMS of its tie and control residuals, and the
// residuals of the selected model's points.
class CReportRegistPage2 : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 494;
    static constexpr int kIdModels = 1905, kIdPoints = 1906;

    CReportRegistPage2();
    void SetOrientation(CModelChain* chain, bool surveying) {
        chain_ = chain;
        surveying_ = surveying;
    }
    // The point list refilled for model `model` (empty for none).
    void FillPoints(int model);

    platform::ListCtrl m_models;
    platform::ListCtrl m_points;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    CModelChain* chain_ = nullptr;
    bool surveying_ = false;
};

// The modal "Registration Results" sheet over the chain, without Apply, with the Tie Points
// page after the Transformation page when asked: true after OK.
bool RunRegistrationResults(CModelChain& chain, bool surveying, QWidget* parent,
                            bool withTiePoints);

// The in-place drop-down of the OCC/BS list: the points of the model.
class CSetOccComboBox : public platform::ComboBox {
public:
    std::string m_strSelected;
    int m_nRow = -1, m_nCol = -1;
};
// The in-place edit of the OCC/BS list's numbers.
class CSetOccEditCtrl : public platform::Edit {
public:
    int m_nRow = -1, m_nCol = -1;
};

// The list of "OCC/BS Settings", edited in place: a drop-down of the model's points for the
// two names, an edit for the numbers.
class CSetOccListCtrl : public platform::ListCtrl {
public:
    static constexpr int kIdCombo = 1000, kIdEdit = 1001;
    // The columns.
    enum {
        kColName,
        kColOccName,
        kColOccX,
        kColOccY,
        kColOccZ,
        kColHeight,
        kColBsName,
        kColBsX,
        kColBsY,
        kColAzimuth,
        kColumns
    };

    CSetOccListCtrl();
    ~CSetOccListCtrl() override;
    void Attach(QWidget* w) override;

    void SetChain(CModelChain* chain) { m_pChain = chain; }
    // Both controls made anew, hidden, a step smaller than the list's font.
    bool CreateInPlaceControls();
    // Opens the drop-down or the edit over a cell; false for the name column or no cell.
    bool BeginEdit(int row, int col);
    void HideInPlaceControls();
    // The point entries ("name (layer)") of the chain.
    std::vector<std::string> PointEntries() const;

    // Input, as the list and its controls receive it; true when consumed.
    bool OnLButtonDown(int x, int y);
    bool OnMoveKey(int key, bool fromEdit);
    void OnComboSelected();
    void OnEditEnded();

    CModelChain* m_pChain = nullptr;
    std::unique_ptr<CSetOccComboBox> m_pCombo;
    std::unique_ptr<CSetOccEditCtrl> m_pEdit;
    // Told of every cell the user changed.
    std::function<void(int row, int col)> onCellChanged;

private:
    std::unique_ptr<QObject> input_;
};

// "OCC/BS Settings" (554): the occupied point, instrument height and backsight of every
// model of the chain, written into the chain's working records on OK.
class CSetOccListDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 554;
    static constexpr int kIdList = 1900;

    explicit CSetOccListDlg(QWidget* parent = nullptr);

    void OnCellChanged(int row, int col);
    void RecomputeAzimuth(int row);

    CModelChain* m_pChain = nullptr;
    bool m_surveying = false;  // X columns show north (y), Y columns east (x)
    std::string m_unit = "m";
    CSetOccListCtrl m_ctlList;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
};
