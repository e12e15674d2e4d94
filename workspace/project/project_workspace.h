// A project without windows: the folder that holds the project file (.swj), the XML list
// of its models, and what is done to that list and to the model folders: create and open
// a project, add, find, copy, rename and delete models, relative and absolute model paths,
// and the entries a hostile or damaged file holds, which are refused.
//
// Inside the program paths use '/' and folders end in '/'. Model paths in the file are
// relative to the project folder when the model lies inside it; a stored value may use
// backslashes. Nothing outside the project folder is opened, renamed or deleted: entries
// naming such paths (absolute elsewhere, or with "..") are refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "workspace/project/xml_mgr.h"

// String-table numbers of the texts shown for projects.
namespace project_text {
inline constexpr unsigned kIdsSameProject = 10025;
inline constexpr unsigned kIdsCannotCreateFolder = 10026;
inline constexpr unsigned kIdsCannotOpenFile = 10030;
inline constexpr unsigned kIdsInvalidProjectName = 10316;
inline constexpr unsigned kIdsIncorrectPlace = 10317;
inline constexpr unsigned kIdsCopyModelQuestion = 10382;
inline constexpr unsigned kIdsDeleteModelQuestion = 10383;
inline constexpr unsigned kIdsCloseModelFirst = 10385;
inline constexpr unsigned kIdsModelNameUsed = 10386;
inline constexpr unsigned kIdsRenameFailed = 10387;
inline constexpr unsigned kIdsClearReference = 10388;
inline constexpr unsigned kIdsInvalidModelLabel = 10397;
inline constexpr unsigned kIdsCloseProjectQuestion = 10420;
inline constexpr unsigned kIdsProjectDamaged = 10720;
inline constexpr unsigned kIdsReasonMalformed = 10721;
inline constexpr unsigned kIdsReasonEntities = 10722;
inline constexpr unsigned kIdsReasonExternal = 10723;
inline constexpr unsigned kIdsReasonTooLarge = 10724;
inline constexpr unsigned kIdsReasonNoRoot = 10725;
inline constexpr unsigned kIdsEntriesRefused = 10726;
inline constexpr unsigned kIdsOutsideRefused = 10727;
inline constexpr unsigned kIdsSaveModelFirst = 10728;
inline constexpr unsigned kIdsNewProject = 17293;
inline constexpr unsigned kIdsModelFilter = 17377;
inline constexpr unsigned kIdsProjectFilter = 17381;
inline constexpr unsigned kIdsAllFiles = 17359;
inline constexpr unsigned kIdsStations = 17440;
inline constexpr unsigned kIdsOpenProject = 17484;
inline constexpr unsigned kIdsProjectNameFormat = 19000;

inline constexpr platform::StringEntry kTexts[] = {
    {kIdsSameProject,
     "There is same project in specified place. Please rename project or change place to "
     "create."},
    {kIdsCannotCreateFolder, "Cannot create new project folder."},
    {kIdsCannotOpenFile, "'%s'\nCannot open file."},
    {kIdsInvalidProjectName, "Invalid project name."},
    {kIdsIncorrectPlace, "Specified place is incorrect."},
    {kIdsCopyModelQuestion,
     "Do you wish to copy model file into this project?\n\n[Yes] : Copy model files.\n[No] : "
     "Make reference to model file."},
    {kIdsDeleteModelQuestion,
     "Do you wish to delete this model file?\n\n[Yes] : Delete model file.\n[No] : Clear "
     "reference to model file."},
    {kIdsCloseModelFirst, "Please close this model and retry this command."},
    {kIdsModelNameUsed, "This model name is already used."},
    {kIdsRenameFailed, "Failed to rename this model file."},
    {kIdsClearReference, "Do you wish to clear rereference to this model?"},
    {kIdsInvalidModelLabel,
     "Invalid model name. \nFollowing characters can not be used for model name:\n\\/:*?\"<>|"},
    {kIdsCloseProjectQuestion, "Are you sure you want to close current project?"},
    {kIdsProjectDamaged, "'%s'\nThe project file was not read: %s"},
    {kIdsReasonMalformed, "it is not well-formed XML (line %s)."},
    {kIdsReasonEntities, "it declares entities, which a project file never holds."},
    {kIdsReasonExternal, "it names an external document type, which is never fetched."},
    {kIdsReasonTooLarge, "it is too large for a project file."},
    {kIdsReasonNoRoot, "it holds no elements."},
    {kIdsEntriesRefused,
     "These model entries name files outside the project folder and are not used:\n%s"},
    {kIdsOutsideRefused,
     "Models outside the project folder cannot be listed by reference; copy the model into "
     "the project instead."},
    {kIdsSaveModelFirst, "Save model and try again."},
    {kIdsNewProject, "New Project"},
    {kIdsModelFilter, "Model Files(*.swm;*.qx4;*.qx3;*.qxw;*.rtv)|*.swm;*.qx4;*.qx3;*.qxw;*.rtv|"},
    {kIdsProjectFilter,
     "Project Files(*.swj;*.qx4;*.qx3;*.qxw;*.rtv)|*.swj;*.qx4;*.qx3;*.qxw;*.rtv|"},
    {kIdsAllFiles, "All Files(*.*)|*.*|"},
    {kIdsStations, "Stations (%s)"},
    {kIdsOpenProject, "Open Project"},
    {kIdsProjectNameFormat, "Project%d"},
};
std::string Text(unsigned id);
}  // namespace project_text

// Where a model entry's file lies.
enum class EntryPlace {
    Inside,     // in the project folder (or below it)
    Reference,  // an absolute path of a model file elsewhere, as Add Model writes a model
                // left where it is: listed and opened, never renamed or deleted with its files
    Outside,    // another machine's drive, a relative path that leads out or an absolute
                // one that names no model file: refused
    Invalid,    // empty, or climbing with ".."
};

// Whether the entry's model is listed and opened.
inline bool IsOpenable(EntryPlace place) {
    return place == EntryPlace::Inside || place == EntryPlace::Reference;
}

// One Model element of the file, as the reader takes it.
struct ModelEntry {
    platform::XmlNode element;
    std::string name;
    std::string file;                   // as stored, backslashes turned into '/'
    bool child = false;                 // Child "1": a station model
    std::optional<unsigned> itemState;  // ItemState parsed, none when missing or not a number
    EntryPlace place = EntryPlace::Invalid;
    std::string path;  // the absolute path, when Inside or a Reference
};

// The ItemState a stored value gives: none when the value is empty, not a decimal number
// or beyond the range of unsigned.
std::optional<unsigned> ParseItemState(const std::string& value);

// Outcome of a rename.
enum class RenameResult { Renamed, Unchanged, InvalidName, NameUsed, Failed, Refused };

class CProjectWorkspace {
public:
    CProjectWorkspace() = default;

    // New project: the first free default name in `place` ("Project%d", or the job name
    // and "%s_%d" for a project made from instrument data).
    std::string ProposeProjectName(const std::string& place) const;
    // Trims both; 0 when a project may be made there, else the number of the message to
    // show, or kNameRefused when the name check already showed its own.
    static constexpr unsigned kNameRefused = 1;
    unsigned CheckNewProject(std::string& place, std::string& name) const;
    // Makes place + name as the project folder (one level) and writes the new project
    // file; false with message 10026 shown when the folder cannot be made.
    bool CreateProject(const std::string& place, const std::string& name);
    // Takes folder, name and file path from an opened path; a legacy model file gives the
    // project file beside it. True when the project file path differs from `path`.
    bool SetProjectPath(const std::string& path);

    // Reads the project file, or creates it when missing. A file that cannot be read is
    // reported (message 10030 or 10720 with the reason) and leaves no DOM held.
    bool LoadProjectFile();
    // Writes the DOM to `path`, or to the project file; 1 also when there is no project
    // folder or name (nothing to write), 0 on failure.
    int SaveProject(const std::string& path = {}) const;

    // Appends a Model element and saves; false when nothing was added.
    bool AddModelToProject(const std::string& modelPath, int childFlag);
    // 1 listed (same folder and name, any extension), 0 not, -1 empty path or no list.
    int IsModelInProject(const std::string& modelPath) const;
    // -1 empty path; 1 and the rest when the path begins with the project folder; 0 and
    // the path itself otherwise.
    int MakeRelativePath(const std::string& path, std::string& out) const;
    // 1 when `path` was relative and was joined to `base`; 0 when already absolute.
    static int MakeAbsolutePath(const std::string& base, std::string& path);
    // Copies the model's folder into the project folder (another name on collision) and
    // points `path` at the copy; 1 on success.
    int CopyModelIntoProject(std::string& path) const;

    // Where a stored File value lies, and its absolute path when inside.
    EntryPlace ResolveEntry(const std::string& file, std::string& absolute) const;
    // Every Model element of the document, in document order.
    std::vector<ModelEntry> ListModels() const;
    // The entries that are refused, one "name (file)" each.
    std::vector<std::string> RefusedEntries() const;
    // Shows message 10726 listing the refused entries; false when there were none.
    bool ReportRefusedEntries() const;

    // Renames the model of `element`: its files whose name is the old label, and its
    // folder, to `newLabel`; then rewrites File and Name and saves.
    RenameResult RenameModel(platform::XmlNode element, const std::string& newLabel);
    // The model folder that deleting the entry removes: only a folder strictly inside the
    // project folder that holds no other listed model; "" when deleting may only clear the
    // reference.
    std::string DeletableModelFolder(const ModelEntry& entry) const;
    // Removes the element and saves.
    bool RemoveEntry(platform::XmlNode element);

    std::string ProjectFilePath() const { return m_projectFolder + m_projectName + ".swj"; }

    std::string m_projectFolder;  // ends in '/'
    std::string m_projectName;
    std::string m_pathName;    // the project file's full path
    int m_instrumentData = 0;  // made from instrument data
    std::string m_jobName;
    std::string m_instrumentFolder;
    std::string m_childFlagText = "0";
    CXMLMgr m_xml;
};

// An entry's name without extension in a folder: files and folders, compared exactly.
bool FindNameInFolder(const std::string& folder, const std::string& name);
// Renames every entry of `folder` whose name without extension is `from` to `to` with the
// same extension, except the file `keep`; false when one rename failed (those done are undone).
bool RenameInFolder(const std::string& folder, const std::string& from, const std::string& to,
                    const std::string& keep = {});
