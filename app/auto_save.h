// The automatic save: every few minutes each model changed since its last copy is
// copied into a backup folder, and a small list file records the copies; a start that
// finds the list of a run that did not end cleanly offers to bring the copies back into
// their project. No window here: the main frame gives the timer, the models and the
// project, tests give fakes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The list file "backuplist.bak": a tag line, the project path, then three lines per
// copied model (copy path, child model flag, path of the model copied).
class CBackupList {
public:
    void SetFilePath(const std::string& path) { m_strFilePath = path; }
    const std::string& GetFilePath() const { return m_strFilePath; }
    void SetProjectPath(const std::string& path) { m_strProjectPath = path; }
    std::string GetProjectPath() const { return m_strProjectPath; }

    // Empties the project path and the entries (the file path stays).
    void Clear();
    void Add(const std::string& backupPath, int childFlag, const std::string& modelPath);
    int GetCount() const { return int(m_backupPaths.size()); }
    // Throw std::invalid_argument for an index outside the entries.
    std::string GetBackupPath(int index) const;
    std::string GetModelPath(int index) const;
    int GetChildFlag(int index) const;

    // An empty path means the list's own file. Write replaces the file in one step
    // (false and the old file kept when it cannot be written); Read is false for a
    // missing file, a wrong tag line or a missing project line; DeleteFile removes it.
    bool Write(const std::string& path = {}) const;
    bool Read(const std::string& path = {});
    void DeleteFile(const std::string& path = {}) const;

private:
    std::string m_strFilePath;
    std::string m_strProjectPath;
    std::vector<int> m_childFlags;
    std::vector<std::string> m_backupPaths;
    std::vector<std::string> m_modelPaths;
};

// One open model as the automatic save sees it (the model document implements it).
class BackupModel {
public:
    virtual ~BackupModel() = default;
    virtual std::string GetModelName() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual int GetChildModelFlag() const = 0;
    virtual bool IsChangedSinceBackup() const = 0;
    // The folder of the latest copy, ending in '/'; empty when there is none.
    virtual std::string GetBackupFolder() const = 0;
    // Copies the model into the backup folder (see MakeModelBackupCopy); the folder of
    // the copy it replaces goes to `supersededFolder`, which the automatic save deletes
    // once the list no longer names it.
    virtual bool MakeBackupCopy(const std::string& backupFolder, std::string& supersededFolder) = 0;
};

// The model side of a copy, for the model document: the copy goes into backupFolder +
// the model name, or the first free "_2", "_3", ... beside it; `save` writes the model
// file given to it without touching the document's own path or flags. On success
// `modelBackupFolder` names the new folder and `supersededFolder` the previous one,
// kept until the list file names the new copy, so that a run killed in between still
// has a complete copy. False (nothing changed, a half-made folder removed) when no
// folder can be made or `save` fails; a model name that is not a plain file name is
// refused, so a copy never lands outside the backup folder.
bool MakeModelBackupCopy(const std::string& backupFolder, const std::string& modelName,
                         std::string& modelBackupFolder, std::string& supersededFolder,
                         const std::function<bool(const std::string& modelFile)>& save);

// The timer the automatic save runs on; tests fire it by hand.
class AutoSaveClock {
public:
    virtual ~AutoSaveClock() = default;
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
};

// What the automatic save asks of the program, all read at the moment of a tick.
class AutoSaveHost {
public:
    virtual ~AutoSaveHost() = default;
    virtual bool IsEnabled() const = 0;                    // the "AutoSave" setting
    virtual int GetMinutes() const = 0;                    // the "AutoSaveTime" setting
    virtual bool IsBusy() const = 0;                       // a progress dialog is open
    virtual std::string GetProjectPath() const = 0;        // "" without a project
    virtual std::vector<BackupModel*> GetModels() = 0;     // what to save, in order
    virtual void ShowStatus(const std::string& text) = 0;  // the status-bar message pane
};

// What the recovery needs of the project.
class RecoveryProject {
public:
    virtual ~RecoveryProject() = default;
    // Opens the project file and makes it the current project.
    virtual bool OpenProject(const std::string& path) = 0;
    virtual void AddModelToProject(const std::string& modelPath, int childFlag) = 0;
};

class CAutoSave {
public:
    CAutoSave(AutoSaveClock& clock, AutoSaveHost& host);

    // The backup folder (ending in '/'), made with its parents; the list file lies in it.
    void SetBackupFolder(const std::string& folder);
    const std::string& GetBackupFolder() const { return m_strBackupFolder; }
    CBackupList& GetBackupList() { return m_backupList; }

    void StartTimer();  // only while the setting is on
    void StopTimer();
    // The timer fired: copies the changed models and rewrites (or deletes) the list.
    void OnTick();

    // At start: true when the previous run left a list worth recovering and the user
    // said Yes (the caller then runs Recover); otherwise the backup folder is deleted
    // and the timer started.
    bool CheckAtStart();
    // Asks message 10452; true on Yes. False without asking when the project file is
    // gone or no copy exists.
    bool AskRecovery();
    // Moves every copy into the project's folder (a free name beside existing ones),
    // brings the model's images along and adds it to the project; then deletes the
    // backup folder and starts the timer. False when the project did not open.
    bool Recover(RecoveryProject& project);
    // The setting was switched: off stops the timer and deletes the backup folder,
    // on starts the timer.
    void OnSettingChanged(bool wasOn, bool isOn);

private:
    AutoSaveClock& m_clock;
    AutoSaveHost& m_host;
    std::string m_strBackupFolder;
    CBackupList m_backupList;
};
