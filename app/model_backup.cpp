/*
 * Adapts the open model documents and the application to the interfaces that the automatic save
 * and the recovery work through. A wrapper holds a bare reference, so it must not outlive its
 * document.
 */
#include "app/model_backup.h"

#include "app/mensura_app.h"
#include "app/ws_doc.h"
#include "model/doc/mensura_doc.h"

std::string CModelBackup::GetModelName() const {
    return m_doc.m_modelName;
}

std::string CModelBackup::GetPathName() const {
    return m_doc.GetPathName();
}

int CModelBackup::GetChildModelFlag() const {
    return m_doc.m_childModel;
}

bool CModelBackup::IsChangedSinceBackup() const {
    return m_doc.m_changedSinceBackup != 0;
}

std::string CModelBackup::GetBackupFolder() const {
    return m_doc.m_backupFolder;
}

bool CModelBackup::MakeBackupCopy(const std::string& backupFolder, std::string& supersededFolder) {
    // A local copy takes the new folder, so a failed backup leaves the folder remembered by the
    // document as it was.
    std::string folder = m_doc.m_backupFolder;
    const bool made = MakeModelBackupCopy(
        backupFolder, m_doc.m_modelName, folder, supersededFolder,
        [this](const std::string& modelFile) {
            // The file name is cut off and the slash kept: a/b/m.x gives a/b/.
            return m_doc.SaveBackupCopy(modelFile.substr(0, modelFile.rfind('/') + 1));
        });
    if (made)
        m_doc.m_backupFolder = folder;
    return made;
}

std::vector<BackupModel*> BackupModelsOf(CMensuraApp& app,
                                         std::vector<std::unique_ptr<CModelBackup>>& keep) {
    // Destroys the wrappers of the previous call, so pointers returned then dangle from here on.
    keep.clear();
    std::vector<BackupModel*> models;
    for (platform::Document* d : app.GetModelDocuments())
        if (auto* doc = dynamic_cast<CMensuraDoc*>(d)) {
            keep.push_back(std::make_unique<CModelBackup>(*doc));
            models.push_back(keep.back().get());
        }
    return models;
}

bool CAppRecoveryProject::OpenProject(const std::string& path) {
    // A project already open under exactly this path counts as success and is not opened again.
    if (m_app.m_pProjectDoc && m_app.m_pProjectDoc->GetPathName() == path)
        return true;
    return m_app.OpenProject(path);
}

void CAppRecoveryProject::AddModelToProject(const std::string& modelPath, int childFlag) {
    if (m_app.m_pProjectDoc)
        m_app.m_pProjectDoc->AddModelToProject(modelPath, childFlag);
}
