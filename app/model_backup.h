// The automatic save's view of the program: each open model document as a model it
// copies, and the application as the project the recovery reopens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/auto_save.h"

class CMensuraApp;
class CMensuraDoc;

// One open model document as the automatic save copies it.
class CModelBackup : public BackupModel {
public:
    explicit CModelBackup(CMensuraDoc& doc) : m_doc(doc) {}
    std::string GetModelName() const override;
    std::string GetPathName() const override;
    int GetChildModelFlag() const override;
    bool IsChangedSinceBackup() const override;
    std::string GetBackupFolder() const override;
    // The copy goes into a folder of its own below `backupFolder`; the document keeps
    // its path, title and modified flag, and remembers the new copy's folder.
    bool MakeBackupCopy(const std::string& backupFolder, std::string& supersededFolder) override;

private:
    CMensuraDoc& m_doc;
};

// The open model documents of `app`, wrapped for one tick of the automatic save; the
// wrappers live in `keep` until the next call.
std::vector<BackupModel*> BackupModelsOf(CMensuraApp& app,
                                         std::vector<std::unique_ptr<CModelBackup>>& keep);

// The project the recovery reopens and adds the recovered models to.
class CAppRecoveryProject : public RecoveryProject {
public:
    explicit CAppRecoveryProject(CMensuraApp& app) : m_app(app) {}
    bool OpenProject(const std::string& path) override;
    void AddModelToProject(const std::string& modelPath, int childFlag) override;

private:
    CMensuraApp& m_app;
};
