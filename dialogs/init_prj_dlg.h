// The New Project dialog: the place (folder) and the name of a new project, both preset
// by the caller. Change... picks the place with the folder dialog. A model's Save As shows
// it as "Save Model", asking for the model's name and place.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class CInitPrjDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 183;
    static constexpr int kIdPlace = 1287;
    static constexpr int kIdName = 1288;
    static constexpr int kIdChange = 1289;
    // The labels over the name and over the place.
    static constexpr int kIdNameLabel = 2056;
    static constexpr int kIdPlaceLabel = 2057;
    static constexpr unsigned kIdsNewProject = 17293, kIdsSaveModel = 17038,
                              kIdsModelNameLabel = 17465, kIdsModelPlaceLabel = 17464;

    explicit CInitPrjDlg(QWidget* parent = nullptr);
    std::string m_strPlace;  // ends in '/'
    std::string m_strName;
    // Set by a model's Save As: the dialog names a model place rather than a project.
    int m_nModelMode = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnChangeFolder();
};

// The New Model dialog: the name of a new model in the project's folder, proposed by the
// model document, which checks what comes back.
class CInitModelDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 537;
    static constexpr int kIdName = 2002;

    explicit CInitModelDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    std::string m_strName;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
