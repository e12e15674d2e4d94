// The model folder: the two save sequences, the copy of a model's files into another
// folder, and the exchange of snapshot files with the model's own files.
//
// Every list and data file is written beside its target and renamed over it, and the files
// the folder held before a save are kept as hard links until the save is complete: a save
// that fails part way (a full disk, a refused folder) stops at the first file that cannot be
// written, says so, and puts every file of the previous save back, so the folder holds the
// old save or the new one, never a mixture. Names that come from the model's
// files (cameras, images, ortho tiles) are used as file names only when they are plain
// names, or relative paths that stay inside the model folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "image/raster/mapped_image_file.h"
#include "model/data/kept_list.h"
#include "model/data/model_data.h"
#include "model/data/model_messages.h"
#include "orientation/camera/image.h"
#include "platform/base/error_texts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/file_faults.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/list_text.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace {

using platform::IsFile;

bool HasDrive(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && path.front() == '/');
}

// Copies when the source exists, replacing the target. A failure is shown with the file and
// its cause and ends the copy: a Save As missing a file was reported as saved.
bool CopyIfPresent(const std::string& from, const std::string& to) {
    if (!IsFile(from))
        return true;
    platform::FileException error(platform::FileException::Cause::None, to);
    if (platform::CopyFile(from, to, false, &error))
        return true;
    platform::ReportError(platform::FileException(error.cause(), to, error.os_error()));
    return false;
}

bool SameFolder(const std::string& a, const std::string& b) {
    return a == b || platform::IsSameFile(a, b);
}

// Through the file layer, whose fault seam can refuse links as a FAT stick does.
bool LinkFile(const std::string& from, const std::string& to) {
    return platform::file_faults::Link(from.c_str(), to.c_str()) == 0;
}

// The list of the folder's files written into the kept folder once every file is kept: while
// it exists the save is under way, and the kept files are the last complete save.
constexpr const char* kKeptListName = ".kept";
constexpr const char* kKeptFolderPrefix = ".saving~";

// Photographs and other images are never written by a save: without hard links they are
// left where they are instead of being copied.
bool IsImageFile(const std::string& name) {
    const std::string ext = platform::MakeLower(SplitPath(name, 2));
    for (const char* image : {"bmp", "jpg", "jpeg", "tif", "tiff", "png", "bm$"})
        if (ext == image)
            return true;
    return false;
}

// A side file of a writer that replaces a file: the target's name, ".~" and digits.
bool IsSideFileName(const std::string& name) {
    const size_t at = name.rfind(".~");
    if (at == std::string::npos || at + 2 == name.size())
        return false;
    return name.find_first_not_of("0123456789", at + 2) == std::string::npos;
}

// The plain files directly in a folder (sub-folders and symbolic links are left out).
std::vector<std::string> PlainFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    platform::FileFind find;
    for (bool more = find.FindFile(folder + "*"); more; more = find.FindNextFile())
        if (!find.IsDirectory() && !find.IsSymbolicLink())
            names.push_back(find.GetFileName());
    return names;
}

std::vector<std::string> KeptFoldersIn(const std::string& folder) {
    std::vector<std::string> kept;
    platform::FileFind find;
    for (bool more = find.FindFile(folder + "*"); more; more = find.FindNextFile())
        if (find.IsDirectory() && !find.IsSymbolicLink() &&
            find.GetFileName().rfind(kKeptFolderPrefix, 0) == 0)
            kept.push_back(folder + find.GetFileName() + "/");
    return kept;
}

// A file a save may add to the folder: a writer's side file, a list or data file of the
// model, a TIN, camera or orientation file, the model file. Only such files are removed
// when a save is put back, so that nothing else placed in the folder meanwhile is lost.
bool IsSaveOutput(const std::string& name) {
    if (IsSideFileName(name))
        return true;
    const std::string ext = platform::MakeLower(SplitPath(name, 2));
    for (const char* output : {"swm", "cameralist", "imagelist", "pairlist", "thumbnail",
                               "orthothumbnail", "shape", "point", "elevation", "tinlist", "length",
                               "stationlist", "cloudlist", "t1$", "cmr", "ext", "rel"})
        if (ext == output)
            return true;
    return false;
}

// The sub-folders of a folder, each ending in '/' (hidden ones and symbolic links left out).
std::vector<std::string> SubFoldersIn(const std::string& folder) {
    std::vector<std::string> subs;
    platform::FileFind find;
    for (bool more = find.FindFile(folder + "*"); more; more = find.FindNextFile())
        if (find.IsDirectory() && !find.IsSymbolicLink() && find.GetFileName().front() != '.')
            subs.push_back(find.GetFileName() + "/");
    return subs;
}

// A file a save may move into a sub-folder: an ortho image's version or a scan's.
bool IsSubFolderSaveOutput(const std::string& name) {
    if (IsSideFileName(name))
        return true;
    const std::string ext = platform::MakeLower(SplitPath(name, 2));
    for (const char* output : {"bm$", "bm$w", "or$", "cl3", "ij", "ix", "alg"})
        if (ext == output)
            return true;
    return false;
}

// Puts the kept files back in their places and removes the files the save made; `names`
// are the files the folder held when the save began ("sub/name" for those of a sub-folder,
// which only `subFolders` puts back).
void PutKeptFilesBack(const std::string& folder, const std::string& kept,
                      const std::set<std::string>& names, bool subFolders) {
    for (const std::string& name : PlainFilesIn(folder))
        if (names.count(name) == 0 && IsSaveOutput(name))
            std::remove((folder + name).c_str());
    for (const std::string& name : PlainFilesIn(kept))
        if (names.count(name) != 0)
            std::rename((kept + name).c_str(), (folder + name).c_str());
    if (!subFolders)
        return;
    for (const std::string& sub : SubFoldersIn(kept)) {
        if (!platform::IsDirectory(folder + sub))
            continue;
        for (const std::string& name : PlainFilesIn(folder + sub))
            if (names.count(sub + name) == 0 && IsSubFolderSaveOutput(name))
                std::remove((folder + sub + name).c_str());
        for (const std::string& name : PlainFilesIn(kept + sub))
            if (names.count(sub + name) != 0)
                std::rename((kept + sub + name).c_str(), (folder + sub + name).c_str());
    }
}

// The files of a model folder as a save found them, kept in a hidden sub-folder (hard
// links, which take no room; copies where the file system has none, images left out) until
// the save is complete, so that a failed save can put every one back and remove what it
// added. The files of the folder's own sub-folders (ortho images, scans) are kept as links
// too, for a save cut off by a crash only: a save that fails keeps the versions it moved
// there, which the histories in memory now name. A save cut off by a crash leaves the
// kept folder with its list for the next open (RecoverInterruptedSave).
class SavedFolderState {
public:
    ~SavedFolderState() {
        if (!kept_.empty()) {
            // The list goes first: a folder without it is never put back.
            std::remove((kept_ + kKeptListName).c_str());
            platform::DeleteFolderTree(kept_);
        }
    }

    // False when the files cannot be kept: the save then writes nothing, and failure()
    // says why.
    bool Keep(const std::string& folder) {
        folder_ = folder;
        kept_ = platform::MakeTempFolder(kKeptFolderPrefix, folder);
        if (kept_.empty())
            return false;
        const auto listed = [&](const std::string& name) { names_.insert(name); };
        bool linked = true;
        for (const std::string& name : PlainFilesIn(folder_)) {
            const std::string from = folder_ + name, to = kept_ + name;
            if (!LinkFile(from, to)) {
                linked = false;
                if (!IsImageFile(name) && !platform::CopyFile(from, to, true, &failure_))
                    return false;
            }
            listed(name);
        }
        // Without links the sub-folders' files (scans, images) would have to be copied.
        for (const std::string& sub : linked ? SubFoldersIn(folder_) : std::vector<std::string>())
            if (platform::CreateDirectory(kept_ + sub))
                for (const std::string& name : PlainFilesIn(folder_ + sub))
                    if (LinkFile(folder_ + sub + name, kept_ + sub + name))
                        listed(sub + name);
        try {
            platform::ReplaceFileContents(kept_ + kKeptListName, MakeKeptList(names_), false);
        } catch (const platform::FileException& e) {
            failure_ = e;
            return false;
        }
        return true;
    }

    void Restore() { PutKeptFilesBack(folder_, kept_, names_, false); }
    const platform::FileException& failure() const { return failure_; }

private:
    std::string folder_, kept_;
    std::set<std::string> names_;
    platform::FileException failure_{platform::FileException::Cause::None, {}};
};

// A step of a save: the file it writes (for the message) and the writing; `ownMessage`
// when the writer reports its failure itself.
struct SaveStep {
    std::string path;
    std::function<bool()> write;
    bool ownMessage = false;
};

// Runs the steps in order; stops at the first that fails, shows its message, undoes the
// exchanges made so far (latest first) and puts the folder back.
bool RunSaveSteps(const std::string& folder, const std::vector<SaveStep>& steps,
                  std::vector<std::function<void()>>& undo) {
    SavedFolderState state;
    if (!state.Keep(folder)) {
        // The cause too: a full disk said only that the save failed.
        const platform::FileException::Cause cause = state.failure().cause();
        platform::ShowMessage(
            platform::FillMessage(model_text::Load(kIdsFailedToSaveFile), folder) +
            (cause == platform::FileException::Cause::None
                 ? std::string()
                 : "\n" + platform::ShownCauseText(cause)));
        return false;
    }
    for (const SaveStep& step : steps) {
        if (step.write())
            continue;
        if (!step.ownMessage) {
            // The lists and text files keep their cause: "Failed to save file." alone left the
            // surveyor guessing between a full disk and a failing stick.
            const platform::FileException& failure = listtext::LastCommitFailure();
            const bool known = failure.cause() != platform::FileException::Cause::None &&
                               failure.file_name() == step.path;
            platform::ShowMessage(
                platform::FillMessage(model_text::Load(kIdsFailedToSaveFile), step.path) +
                (known ? "\n" + platform::ShownCauseText(failure.cause()) : std::string()));
        }
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        state.Restore();
        return false;
    }
    return true;
}

}  // namespace

std::string MakeKeptList(const std::set<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    return list;
}

std::set<std::string> ReadKeptList(std::string_view bytes) {
    std::set<std::string> names;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\0');
        const std::string name(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        const size_t slash = name.find('/');
        if (StaysInsideFolder(name) &&
            (slash == std::string::npos || name.find('/', slash + 1) == std::string::npos))
            names.insert(name);
    }
    return names;
}

void ReplaceHistoryDocumentEntries(CHistoryFileEx& history, const std::string& path) {
    const int current = history.GetCurrentIndex();
    for (int i = 0; i < history.GetEntryCount(); ++i)
        if (i != current && history.GetEntryText(i) == kHistoryDocumentMarker) {
            // Both indexes lie at or below the top, which AlignStep leaves where it is.
            history.AlignStep(i);
            history.SetCurrentEntry(path);
            history.AlignStep(current);
        }
}

InterruptedSave RecoverInterruptedSave(const std::string& folderIn) {
    if (folderIn.empty() || !platform::IsDirectory(folderIn))
        return InterruptedSave::kNone;
    const std::string folder = folderIn.back() == '/' ? folderIn : folderIn + "/";
    InterruptedSave found = InterruptedSave::kNone;
    for (const std::string& kept : KeptFoldersIn(folder)) {
        std::ifstream file(kept + kKeptListName, std::ios::binary);
        if (file) {
            const std::string bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            file.close();
            const std::set<std::string> names = ReadKeptList(bytes);
            PutKeptFilesBack(folder, kept, names, true);
            found = InterruptedSave::kRestored;
        } else if (found == InterruptedSave::kNone) {
            found = InterruptedSave::kCleaned;
        }
        std::remove((kept + kKeptListName).c_str());
        platform::DeleteFolderTree(kept);
    }
    for (const std::string& name : PlainFilesIn(folder))
        if (IsSideFileName(name)) {
            std::remove((folder + name).c_str());
            if (found == InterruptedSave::kNone)
                found = InterruptedSave::kCleaned;
        }
    if (found != InterruptedSave::kNone)
        model_text::Show(found == InterruptedSave::kRestored ? kIdsSaveInterruptedRestored
                                                             : kIdsSaveInterruptedCleaned,
                         folder);
    return found;
}

// ---------------------------------------------------------------- the image list

void CModelData::CollectImageList(std::vector<std::string>& cameraNames,
                                  std::vector<std::string>& imagePaths) const {
    cameraNames.clear();
    imagePaths.clear();
    for (int i = 0; i < m_imageList.GetCount(); ++i) {
        const std::string label = m_imageList.GetLabel(i);
        int camera = -1, image = -1;
        if (!FindImage(SplitPath(label, 1), camera, image))
            continue;
        std::string relative;
        MakeRelativeToModelFolder(label, relative);
        cameraNames.push_back(m_cameras[camera].name);
        imagePaths.push_back(relative);
    }
}

// ---------------------------------------------------------------- writers of one kind

bool CModelData::WriteShape(const std::string& path) {
    return WriteLayerDataFile(path, false, true, false, true, false, false, true);
}

bool CModelData::WritePoints(const std::string& path) {
    return WriteCsvPointList(path, m_points);
}

bool CModelData::WriteElevations(const std::string& path) {
    return WritePointTextFile(path, m_elevationTexts);
}

bool CModelData::SaveTins(const std::string& path) {
    std::vector<CTin*> tins;
    for (auto& tin : m_tins)
        tins.push_back(tin.get());
    return SaveTinFiles(path, tins, 2, nullptr, 3, 1);
}

bool CModelData::SaveTinsThroughHistories() {
    return SaveTins(ModelFilePath(".tinlist"));
}

bool CModelData::AppendCloudList(const std::string& listPath, bool markSaved,
                                 const std::string& baseFolder) {
    const std::string base = baseFolder.empty() ? m_modelFolder : baseFolder;
    std::vector<std::string> names, layers;
    std::vector<int> steps, flags;
    for (const CModelCloudEntry& cloud : GetCloudEntries()) {
        if (cloud.path.empty())
            continue;
        std::string rest;
        const bool inside = StripPrefix(SplitPath(cloud.path, 5), rest, base) == 1;
        names.push_back(inside ? cloud.path.substr(base.size()) : cloud.path);
        layers.push_back(cloud.layer);
        steps.push_back(cloud.step);
        flags.push_back(cloud.flag);
    }
    const bool ok = WritePtCldList(listPath, names, layers, steps, flags);
    if (ok && markSaved)
        PruneCloudHistories();
    return ok;
}

// ---------------------------------------------------------------- the save sequences

bool CModelData::SaveModel(const std::function<bool()>& alsoWrite) {
    if (m_undoOff == 0)
        return SaveModelFull(alsoWrite);
    return SaveModelFiles("", alsoWrite);
}

bool CModelData::SaveModelFiles(const std::string& sourceFolder,
                                const std::function<bool()>& alsoWrite) {
    BeginWaitCursor();
    std::vector<std::string> cameraNames, imagePaths;
    CollectImageList(cameraNames, imagePaths);
    const auto file = [this](const char* extension) { return ModelFilePath(extension); };
    std::vector<SaveStep> steps = {
        {file(".cameralist"), [&] { return WriteCameraList(file(".cameralist"), m_cameras); }},
        {file(".imagelist"),
         [&] { return WriteImageList(file(".imagelist"), cameraNames, imagePaths); }},
        {file(".pairlist"),
         [&] { return WriteStereoPairList(file(".pairlist"), m_pairLeftNames, m_pairRightNames); }},
        // The thumbnails' writer shows its failure itself, with the cause.
        {file(".thumbnail"), [&] { return m_imageList.SaveToFile(file(".thumbnail")); }, true},
        {file(".orthothumbnail"),
         [&] { return m_orthoThumbnails.SaveToFile(file(".orthothumbnail")); }, true},
        {file(".shape"), [&] { return WriteShape(file(".shape")); }},
        {file(".point"), [&] { return WritePoints(file(".point")); }},
        {file(".elevation"), [&] { return WriteElevations(file(".elevation")); }},
        {file(".tinlist"), [&] { return SaveTins(file(".tinlist")); }, true},
        {{},
         [&] {
             ReloadOrthoImage();
             return CopyTextureImages();
         },
         true},
        {file(".length"), [&] { return WriteLengthList(file(".length"), m_knownLengths); }},
        {{},
         [&] {
             SaveOrientationFiles(m_modelFolder);
             return true;
         }},
        {file(".stationlist"), [&] { return m_stations.Write(file(".stationlist")); }},
        // Last: a cloud list that is saved prunes the clouds' histories.
        {file(".cloudlist"),
         [&] { return AppendCloudList(file(".cloudlist"), sourceFolder.empty(), sourceFolder); }},
    };
    if (alsoWrite)
        steps.push_back({{}, alsoWrite, true});
    std::vector<std::function<void()>> undo;
    const bool ok = RunSaveSteps(m_modelFolder, steps, undo);
    EndWaitCursor();
    return ok;
}

bool CModelData::SaveThroughHistory(CHistoryFileEx& history,
                                    bool (CModelData::*write)(const std::string&),
                                    std::string& snapshot) {
    snapshot.clear();
    if (history.GetDocumentPath().empty())
        return true;
    std::string document;
    MakeAbsoluteInModelFolder(history.GetDocumentPath(), document);
    if (history.IsDocumentEntry())
        return (this->*write)(document);
    // The model file holds the state of another step (the last save, before an undo or an
    // edit), which undo and redo still need: that state moves into the current entry's file
    // and the model file takes the data as they are.
    std::string current = history.GetCurrentPath();
    if (current.empty()) {
        history.EnsureEntry(history.GetCurrentIndex(), true);
        current = history.PrepareFileEntry();
    }
    std::string entry;
    MakeAbsoluteInModelFolder(current, entry);
    if (current.empty() || entry == document)
        return (this->*write)(document);
    if (!(this->*write)(entry))
        return false;
    if (!platform::PathExists(document)) {
        platform::File file;
        if (!TryOpenFile(file, document,
                         platform::open_flags::kCreate | platform::open_flags::kWrite))
            return false;
    }
    // Where the exchange cannot be made (the temporary tree on another file system), the
    // previous save is copied into the entry and the model file written in its place.
    if (!SwapFiles(document, entry, "") &&
        (!platform::CopyFile(document, entry, false) || !(this->*write)(document)))
        return false;
    history.SwapDocumentEntry();
    snapshot = entry;
    return true;
}

bool CModelData::SaveModelFull(const std::function<bool()>& alsoWrite) {
    BeginWaitCursor();
    std::vector<std::string> cameraNames, imagePaths;
    CollectImageList(cameraNames, imagePaths);
    const auto file = [this](const char* extension) { return ModelFilePath(extension); };
    std::vector<std::function<void()>> undo;
    std::vector<SaveStep> steps = {
        {file(".cameralist"), [&] { return WriteCameraList(file(".cameralist"), m_cameras); }},
        {file(".imagelist"),
         [&] { return WriteImageList(file(".imagelist"), cameraNames, imagePaths); }},
        {file(".pairlist"),
         [&] { return WriteStereoPairList(file(".pairlist"), m_pairLeftNames, m_pairRightNames); }},
        // The thumbnails' writer shows its failure itself, with the cause.
        {file(".thumbnail"), [&] { return m_imageList.SaveToFile(file(".thumbnail")); }, true},
        {file(".orthothumbnail"),
         [&] { return m_orthoThumbnails.SaveToFile(file(".orthothumbnail")); }, true},
    };

    // A history not bound to its document file yet writes the model's own file directly.
    struct Kind {
        CHistoryFileEx* history;
        bool (CModelData::*write)(const std::string&);
        const char* extension;
    };
    for (const Kind& kind :
         {Kind{&m_polylineLayerHistory, &CModelData::WriteShape, ".shape"},
          Kind{&m_pointHistory, &CModelData::WritePoints, ".point"},
          Kind{&m_elevationHistory, &CModelData::WriteElevations, ".elevation"}}) {
        steps.push_back({file(kind.extension), [this, kind, &undo, file] {
                             if (kind.history->GetDocumentPath().empty())
                                 return (this->*kind.write)(file(kind.extension));
                             const CHistoryFileEx before = *kind.history;
                             std::string snapshot;
                             if (!SaveThroughHistory(*kind.history, kind.write, snapshot))
                                 return false;
                             // A later failure puts the folder's files back: the history goes back
                             // with them, its current entry again holding the data as they are.
                             if (!snapshot.empty())
                                 undo.push_back([this, kind, before, snapshot] {
                                     *kind.history = before;
                                     (this->*kind.write)(snapshot);
                                 });
                             return true;
                         }});
    }

    steps.push_back({file(".tinlist"),
                     [this] {
                         // A folder without a TIN list lists the TIN files it holds first,
                         // so that the save through the histories finds them. Should that
                         // list fail, the save below still writes the TINs and reports its
                         // own failure: skipping it would lose them without a word.
                         const std::string list = ModelFilePath(".tinlist");
                         if (!IsFile(list)) {
                             std::vector<std::string> found;
                             FindFilesInFolder(m_modelFolder, "*.t1$", found, "", false);
                             WriteFoundTinList(list, found);
                         }
                         return SaveTinsThroughHistories();
                     },
                     true});
    steps.push_back({{},
                     [this] {
                         ReloadOrthoImage();
                         SaveTextureSnapshots();
                         return CopyTextureImages();
                     },
                     true});
    steps.push_back(
        {file(".length"), [&] { return WriteLengthList(file(".length"), m_knownLengths); }});
    steps.push_back(
        {{}, [this, &undo] {
             const std::string snapshot = m_orientationHistory.GetFolder().empty()
                                              ? std::string()
                                              : m_orientationHistory.GetCurrentFolderPath();
             if (snapshot.empty()) {
                 SaveOrientationFiles(m_modelFolder);
             } else if (snapshot != m_modelFolder) {
                 if (!platform::IsDirectory(snapshot) && CreateFolderIfMissing(snapshot))
                     SaveOrientationFiles(snapshot);
                 if (platform::IsDirectory(snapshot) && platform::IsDirectory(m_modelFolder) &&
                     SwapOrientationFiles(snapshot, m_modelFolder)) {
                     m_orientationHistory.SwapDocumentEntry();
                     undo.push_back([this, snapshot] {
                         if (SwapOrientationFiles(snapshot, m_modelFolder))
                             m_orientationHistory.SwapDocumentEntry();
                     });
                 }
             }
             return true;
         }});
    steps.push_back({file(".stationlist"), [&] { return m_stations.Write(file(".stationlist")); }});
    // Last: a cloud list that is saved prunes the clouds' histories.
    steps.push_back(
        {file(".cloudlist"), [&] { return AppendCloudList(file(".cloudlist"), true, ""); }});
    if (alsoWrite)
        steps.push_back({{}, alsoWrite, true});
    const bool ok = RunSaveSteps(m_modelFolder, steps, undo);
    EndWaitCursor();
    return ok;
}

// ---------------------------------------------------------------- exchanges

bool SwapFiles(const std::string& documentFile, const std::string& snapshotFile,
               const std::string& keepName) {
    if (documentFile == snapshotFile)
        return true;
    const std::string keep = keepName.empty() ? documentFile : keepName;
    if (!IsFile(documentFile))
        return false;
    const std::string folder = SplitPath(snapshotFile, 5);
    if (!folder.empty() && !CreateFolderIfMissing(folder))
        return false;
    const bool snapshotExists = IsFile(snapshotFile);

    // The plain exchange is one atomic step where the file system offers it.
    if (keep == documentFile && snapshotExists &&
        ::renameat2(AT_FDCWD, documentFile.c_str(), AT_FDCWD, snapshotFile.c_str(),
                    RENAME_EXCHANGE) == 0)
        return true;

    const std::string aside = platform::GetTempFileName(folder, SplitPath(snapshotFile, 0), 0);
    if (aside.empty())
        return false;
    std::remove(aside.c_str());
    // A keep name other than the two files is moved aside too, so that a failure can put
    // everything back.
    std::string keepAside;
    if (keep != documentFile && keep != snapshotFile && platform::PathExists(keep)) {
        keepAside = platform::GetTempFileName(SplitPath(keep, 5), SplitPath(keep, 0), 0);
        if (keepAside.empty())
            return false;
        std::remove(keepAside.c_str());
    }

    auto move = [](const std::string& from, const std::string& to) {
        return std::rename(from.c_str(), to.c_str()) == 0;
    };
    if (snapshotExists && !move(snapshotFile, aside))
        return false;
    if (!move(documentFile, snapshotFile)) {
        if (snapshotExists)
            move(aside, snapshotFile);
        return false;
    }
    if (!keepAside.empty() && !move(keep, keepAside)) {
        move(snapshotFile, documentFile);
        if (snapshotExists)
            move(aside, snapshotFile);
        return false;
    }
    if (snapshotExists && !move(aside, keep)) {
        if (!keepAside.empty())
            move(keepAside, keep);
        move(snapshotFile, documentFile);
        move(aside, snapshotFile);
        return false;
    }
    if (!keepAside.empty())
        std::remove(keepAside.c_str());
    return true;
}

bool CModelData::SwapOrientationFiles(const std::string& snapshotFolder,
                                      const std::string& modelFolder) {
    if (snapshotFolder == modelFolder)
        return true;
    if (snapshotFolder.empty() || !platform::IsDirectory(snapshotFolder))
        return false;
    const std::string work = m_orientationHistory.MakeTempFolderPath();
    if (work.empty() || !CreateFolderIfMissing(work))
        return false;
    bool ok = true;
    for (const char* ext : {"rel", "ext"}) {
        if (!CopyFilesByExtension(modelFolder, work, ext, true)) {
            ok = false;
            break;
        }
        // The model's files are kept in the work folder until the snapshot's are in.
        if (!CopyFilesByExtension(snapshotFolder, modelFolder, ext, true)) {
            CopyFilesByExtension(work, modelFolder, ext, true);
            ok = false;
            break;
        }
        if (!CopyFilesByExtension(work, snapshotFolder, ext, true)) {
            ok = false;
            break;
        }
    }
    platform::DeleteFolderTree(work);
    return ok;
}

// ---------------------------------------------------------------- copying a model folder

bool CModelData::CopyModelFolder(const std::string& oldPath, const std::string& newPath,
                                 bool copyImages) {
    const std::string from = SplitPath(oldPath, 5);
    const std::string to = SplitPath(newPath, 5);
    // Into the same folder only the camera files are written: copying the sub-folders
    // onto themselves would first empty them.
    const bool same = SameFolder(from, to);

    for (CCamera& camera : m_cameras) {
        if (!IsPlainFileName(camera.name + ".cmr"))
            continue;
        if (!camera.Write(to + camera.name + ".cmr"))
            return false;
        if (same)
            continue;
        for (const std::string& image : camera.strings) {
            if (!IsPlainFileName(image + ".swc"))
                continue;
            for (const char* ext : {".swc", ".ext", ".hv"})
                if (!CopyIfPresent(from + image + ext, to + image + ext))
                    return false;
            CImage record;
            if (!record.ReadPointFile(to + image + ".swc") || !copyImages)
                continue;
            const std::string file = platform::ForwardSlashes(record.fileName);
            const std::string folder = SplitPath(file, 5);
            const std::string name = SplitPath(file, 0);
            if ((folder.empty() || platform::EqualsNoCase(folder, from)) && IsPlainFileName(name) &&
                IsFile(from + name) && !CopyMappedImageFile(from + name, to + name, false))
                return false;
        }
    }
    if (same)
        return true;

    const std::string gcp = "GCP_Image/";
    if (platform::IsDirectory(from + gcp) && CreateFolderIfMissing(to + gcp))
        CopyFilesByExtension(from + gcp, to + gcp, "", true);

    // A scan keeps its place in the model folder (its scan folder), so that the copy's
    // cloud list names the copy's own files.
    const std::vector<CModelCloudEntry> clouds = GetCloudEntries();
    for (size_t i = 0; i < clouds.size(); ++i) {
        const std::string path = platform::ForwardSlashes(clouds[i].path);
        std::string relative;
        if (path.empty())
            continue;
        if (!HasDrive(path))
            relative = path;
        else if (StripPrefix(path, relative, from) != 1)
            continue;
        if (!StaysInsideFolder(relative))
            continue;
        const std::string sub = SplitPath(relative, 5);
        if (!sub.empty() && !CreateFolderIfMissing(to + sub))
            continue;
        // A copy that failed (with its message) fails the Save As, which reported success.
        if (!CopyCloudFiles(static_cast<int>(i), to + sub))
            return false;
        // A cloud the session has not opened has nothing to copy from memory: its files are
        // copied as they lie.
        if (!IsFile(to + relative) && IsFile(from + relative)) {
            if (!CopyIfPresent(from + relative, to + relative))
                return false;
            const std::string title = sub + SplitPath(relative, 1);
            for (const char* ext : {".ij", ".ix", ".alg"})
                if (!CopyIfPresent(from + title + ext, to + title + ext))
                    return false;
        }
    }

    for (int i = 0; i < m_orthoThumbnails.GetCount(); ++i) {
        const std::string label = platform::ForwardSlashes(m_orthoThumbnails.GetLabel(i));
        std::string relative;
        if (!HasDrive(label))
            relative = label;
        else if (StripPrefix(label, relative, from) != 1)
            continue;
        if (!StaysInsideFolder(relative))
            continue;
        const std::string sub = SplitPath(relative, 5);
        const std::string title = SplitPath(relative, 1);
        if (!sub.empty() && !CreateFolderIfMissing(to + sub))
            continue;
        const std::string target = to + sub + title + ".bm$";
        if (!WriteDisplayedOrthoImage(i, target) && IsFile(from + relative) &&
            !CopyMappedImageFile(from + relative, target, false))
            return false;
        if (!CopyIfPresent(from + sub + title + ".bm$w", to + sub + title + ".bm$w") ||
            !CopyIfPresent(from + sub + title + ".or$", to + sub + title + ".or$"))
            return false;
    }

    const std::string texture = m_textureFolderName;
    if (platform::IsDirectory(from + texture) && CreateFolderIfMissing(to + texture))
        CopyFilesByExtension(from + texture, to + texture, "", true);
    return true;
}
