/*
 * Keeps timed copies of changed models in a backup folder and offers them back at the next start.
 * SetBackupFolder has to come first, because the list file's path and the folder deletions depend
 * on it. On a tick CAutoSave has the changed models copied, rewrites the list to name the latest
 * copies, and only then deletes the copies they replaced. At start CheckAtStart reads that list;
 * when it returns true the timer is still off, and Recover on the same object works from the
 * entries in memory and starts it.
 */
#include "app/auto_save.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/file_faults.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/lists/list_text.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace {

constexpr const char* kTag = "BACKUPLIST_1.00";
constexpr unsigned kIdsAutoSaving = 10449;
constexpr unsigned kIdsAutoSaved = 10450;
constexpr unsigned kIdsRecoverQuestion = 10452;
constexpr unsigned kIdsRecoverCaption = 10453;

}  // namespace

// ---- CBackupList ----

void CBackupList::Clear() {
    m_strProjectPath.clear();
    m_childFlags.clear();
    m_backupPaths.clear();
    m_modelPaths.clear();
}

// The three vectors run in parallel, entry i being element i of each. GetCount looks at
// m_backupPaths alone, so a push left out here would let a valid index run past another vector.
void CBackupList::Add(const std::string& backupPath, int childFlag, const std::string& modelPath) {
    m_backupPaths.push_back(backupPath);
    m_childFlags.push_back(childFlag);
    m_modelPaths.push_back(modelPath);
}

std::string CBackupList::GetBackupPath(int index) const {
    // Checked while the index is still signed: -1 cast to size_t would become a huge offset. The
    // two getters below do the same.
    if (index < 0 || index >= GetCount())
        throw std::invalid_argument("backup list index");
    return m_backupPaths[size_t(index)];
}

std::string CBackupList::GetModelPath(int index) const {
    if (index < 0 || index >= GetCount())
        throw std::invalid_argument("backup list index");
    return m_modelPaths[size_t(index)];
}

int CBackupList::GetChildFlag(int index) const {
    if (index < 0 || index >= GetCount())
        throw std::invalid_argument("backup list index");
    return m_childFlags[size_t(index)];
}

bool CBackupList::Write(const std::string& path) const {
    const std::string& file = path.empty() ? m_strFilePath : path;
    listtext::FileWriter w;
    w.Add(std::string(kTag) + "\n");
    w.Add(m_strProjectPath + "\n");
    // Three lines per entry, in the order Read takes them back; two models give 2 + 2 * 3 = 8
    // lines.
    for (size_t i = 0; i < m_backupPaths.size(); ++i) {
        w.Add(m_backupPaths[i] + "\n");
        w.Add(std::to_string(m_childFlags[i]) + "\n");
        w.Add(m_modelPaths[i] + "\n");
    }
    return w.Commit(file);
}

bool CBackupList::Read(const std::string& path) {
    // Cleared before anything can fail, so a failed read leaves no entries from an earlier one.
    Clear();
    listtext::LineReader r;
    if (!r.OpenQuietly(path.empty() ? m_strFilePath : path))
        return false;
    std::string line;
    if (!r.ReadLine(line) || platform::Trim(line) != kTag)
        return false;
    if (!r.ReadLine(line))
        return false;
    m_strProjectPath = platform::Trim(line);
    std::string backup, flag, model;
    // A list cut short loses only its last, incomplete entry: five lines after the project path
    // give one entry, the other two lines are dropped, and the result is still true.
    while (r.ReadLine(backup) && r.ReadLine(flag) && r.ReadLine(model)) {
        backup = platform::Trim(backup);
        flag = platform::Trim(flag);
        model = platform::Trim(model);
        // An entry with a blank field is dropped whole. Its three lines are already consumed, so
        // the next entry still starts at the right line.
        if (!backup.empty() && !flag.empty() && !model.empty())
            Add(backup, platform::AtoI(flag.c_str()), model);  // the leading digits, 0 without
    }
    return true;
}

void CBackupList::DeleteFile(const std::string& path) const {
    // The error_code overload does not throw when the removal fails, and a file that is already
    // gone is no error.
    std::error_code ec;
    std::filesystem::remove(path.empty() ? m_strFilePath : path, ec);
}

// ---- the model's copy ----

bool MakeModelBackupCopy(const std::string& backupFolder, const std::string& modelName,
                         std::string& modelBackupFolder, std::string& supersededFolder,
                         const std::function<bool(const std::string& modelFile)>& save) {
    if (!IsPlainFileName(modelName) || backupFolder.empty())
        return false;
    if (!CreateFolderIfMissing(backupFolder))
        return false;
    std::string folder = backupFolder + modelName;
    // The copy needs a folder of its own so that it never overwrites the previous one. The number
    // goes after the bare name each time: with "House" and "House_2" present the loop stops at
    // "House_3". The closing slash is added only afterwards for that reason.
    for (int n = 2; platform::PathExists(folder); ++n)
        folder = backupFolder + modelName + "_" + std::to_string(n);
    folder += "/";
    if (!CreateFolderIfMissing(folder))
        return false;
    // The file keeps the plain model name even in a numbered folder, as in "House_3/House.swm";
    // Recover takes the model's name from the file, not from the folder.
    if (!save || !save(folder + modelName + ".swm")) {
        DeleteFolderTree(folder, true);
        return false;
    }
    // The old folder must be handed out before the next line overwrites it. After a failure above,
    // both strings are still as the caller passed them.
    supersededFolder = modelBackupFolder;
    modelBackupFolder = folder;
    return true;
}

// ---- CAutoSave ----

CAutoSave::CAutoSave(AutoSaveClock& clock, AutoSaveHost& host) : m_clock(clock), m_host(host) {}

void CAutoSave::SetBackupFolder(const std::string& folder) {
    m_strBackupFolder = folder;
    CreateFolderIfMissing(folder);
    // Plain concatenation, so the folder must end in a slash. As the list lies inside the folder,
    // deleting the folder tree removes the list as well.
    m_backupList.SetFilePath(folder + "backuplist.bak");
}

void CAutoSave::StartTimer() {
    // The minutes are read at each start, so a changed interval counts from the next start on: 5
    // minutes give 300000 ms.
    if (m_host.IsEnabled())
        m_clock.Start(m_host.GetMinutes() * 60000);
}

void CAutoSave::StopTimer() {
    m_clock.Stop();
}

void CAutoSave::OnTick() {
    // Stopped for the length of the save and started again at the end, so the interval runs from
    // the end of one save to the next tick, and a slow save is not met by another tick of this
    // timer. A busy program skips this round and leaves the list as it was.
    StopTimer();
    if (m_host.IsEnabled() && !m_host.IsBusy()) {
        // The list is built anew from all open models, so a model closed since the last tick drops
        // out of it.
        m_backupList.Clear();
        m_backupList.SetProjectPath(m_host.GetProjectPath());
        std::vector<std::string> superseded;
        for (BackupModel* model : m_host.GetModels()) {
            if (model->IsChangedSinceBackup()) {
                const std::string name = model->GetModelName();
                auto say = [&](unsigned id) {
                    m_host.ShowStatus(
                        platform::FillMessage(platform::LoadTranslatedString(id), name));
                };
                say(kIdsAutoSaving);
                std::string old;
                // `old` stays empty for a model's first copy, which replaces nothing. The folder
                // is only noted here, because the list on disk may still name it.
                if (model->MakeBackupCopy(m_strBackupFolder, old) && !old.empty())
                    superseded.push_back(old);
                say(kIdsAutoSaved);
            }
            // Asked for changed and unchanged models alike: an unchanged model with an earlier
            // copy must stay in the list, or a recovery would miss it.
            const std::string folder = model->GetBackupFolder();
            if (!folder.empty())
                m_backupList.Add(folder + SplitPath(model->GetPathName(), 0),
                                 model->GetChildModelFlag(), model->GetPathName());
        }
        bool listed = false;
        if (m_backupList.GetCount() > 0) {
            CreateFolderIfMissing(m_strBackupFolder);
            listed = m_backupList.Write();
        } else {
            // With no copies left, an older list would offer a recovery that no longer applies. No
            // list names the replaced copies then either, hence `listed` is true.
            m_backupList.DeleteFile();
            listed = true;
        }
        // The copies replaced go only once the list on disk no longer needs them.
        if (listed)
            for (const std::string& folder : superseded)
                if (folder.rfind(m_strBackupFolder, 0) == 0)
                    DeleteFolderTree(folder, true);
    }
    StartTimer();
}

bool CAutoSave::CheckAtStart() {
    // The order matters: Read fills the project path and the entries that the later tests look at.
    if (m_host.IsEnabled() && m_backupList.Read() &&
        platform::IsFile(m_backupList.GetProjectPath()) && m_backupList.GetCount() > 0 &&
        AskRecovery())
        return true;
    // Reached when there is nothing to recover and also when the user says No: the old copies go,
    // and this run starts with an empty slate.
    DeleteFolderTree(m_strBackupFolder, true);
    StartTimer();
    return false;
}

bool CAutoSave::AskRecovery() {
    const std::string project = m_backupList.GetProjectPath();
    if (!platform::IsFile(project) || m_backupList.GetCount() == 0)
        return false;
    std::string models;
    for (int i = 0; i < m_backupList.GetCount(); ++i) {
        const std::string copy = m_backupList.GetBackupPath(i);
        // Copies gone from the disk are left out of the question; if none is left, nothing is
        // asked.
        if (platform::IsFile(copy))
            models += "[" + SplitPath(copy, 1) + "]\n";
    }
    if (models.empty())
        return false;
    const std::string text = platform::FillMessage(
        platform::LoadTranslatedString(kIdsRecoverQuestion), {SplitPath(project, 1), models});
    return platform::ShowMessage(text, platform::LoadTranslatedString(kIdsRecoverCaption),
                                 platform::PromptButtons::YesNo) == platform::PromptAnswer::Yes;
}

bool CAutoSave::Recover(RecoveryProject& project) {
    const std::string projectPath = m_backupList.GetProjectPath();
    if (!project.OpenProject(projectPath)) {
        DeleteFolderTree(m_strBackupFolder, true);
        StartTimer();
        return false;
    }
    const std::string projectFolder = SplitPath(projectPath, 3);
    bool allBack = true;
    for (int i = 0; i < m_backupList.GetCount(); ++i) {
        const std::string backupPath = m_backupList.GetBackupPath(i);
        const std::string name = SplitPath(backupPath, 1);
        if (!IsPlainFileName(name))
            continue;
        std::string target = projectFolder + name;
        // An existing model folder in the project is never overwritten; the recovered one gets the
        // first free number beside it.
        for (int n = 2; platform::PathExists(target); ++n)
            target = projectFolder + name + "_" + std::to_string(n);
        target += "/";
        const std::string source = SplitPath(backupPath, 3);
        // Only copies inside the backup folder are taken: the list is outside input.
        if (source.rfind(m_strBackupFolder, 0) != 0 || !platform::IsDirectory(source))
            continue;
        // Renaming moves the whole folder in one step; the closing slash is cut off the target for
        // it. Where a rename fails, as it does between file systems, the contents are copied and
        // the source deleted only after that worked.
        if (platform::file_faults::Rename(source.c_str(),
                                          target.substr(0, target.size() - 1).c_str()) != 0) {
            if (!CreateFolderIfMissing(target) || !CopyFolderContents(source, target)) {
                // The copy stays where it is, and the user is told where: deleting the backup
                // folder below lost the only copy of the model's unsaved work.
                DeleteFolderTree(target, true);
                allBack = false;
                platform::ShowMessage(
                    "The automatically saved copy of this model could not be recovered. It is "
                    "kept in:\n" +
                    source);
                continue;
            }
            DeleteFolderTree(source, true);
        }
        // The copy holds the model without its images: they come from the model copied.
        std::vector<std::string> cameras, images;
        // Read from the target, as the source folder is gone by now. Relative image paths are
        // resolved against the folder of the model that was copied, since that is where the images
        // lie.
        if (ReadImageList(target + name + ".imagelist", cameras, images)) {
            const std::string modelFolder = SplitPath(m_backupList.GetModelPath(i), 3);
            for (const std::string& image : images) {
                std::string from;
                MakeAbsolutePath(image, from, modelFolder);
                const std::string file = SplitPath(from, 0);
                if (!IsPlainFileName(file) || !platform::IsFile(from))
                    continue;
                // A photograph that could not be copied is told with the file and its cause.
                platform::FileException error(platform::FileException::Cause::None, {});
                if (!platform::CopyFile(from, target + file, false, &error))
                    platform::ReportError(error);
            }
        }
        project.AddModelToProject(target + SplitPath(backupPath, 0), m_backupList.GetChildFlag(i));
    }
    // One copy that could not be brought back keeps the whole backup folder, because that copy
    // still lies in it.
    if (allBack)
        DeleteFolderTree(m_strBackupFolder, true);
    StartTimer();
    return true;
}

void CAutoSave::OnSettingChanged(bool wasOn, bool isOn) {
    // Only a real change acts; equal values leave the timer and the copies alone.
    if (wasOn && !isOn) {
        StopTimer();
        DeleteFolderTree(m_strBackupFolder, true);
    } else if (!wasOn && isOn) {
        StartTimer();
    }
}
