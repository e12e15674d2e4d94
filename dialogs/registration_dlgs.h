// "Registration": the choice of the models registered into the open one. The source list
// shows the model files found under a place, the registered list the models registered.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CModelChain;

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

    std::string m_strCurrentModel;          // its name, shown
    std::string m_strCurrentModelPath;      // never offered as a source
    std::string m_strPlace;                 // ending in '/'
    std::vector<std::string> m_registered;  // absolute model paths
    std::vector<std::string> m_sources;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnBrowse();
    void OnAdd();
    void OnRemove();
    void Fill();

    platform::ListBox m_sourceList;
    platform::ListBox m_registeredList;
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

// The modal "Registration Results" sheet over the chain, without Apply: true after OK.
bool RunRegistrationResults(const CModelChain& chain, bool surveying, QWidget* parent);
