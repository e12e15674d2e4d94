/*
 * Keeps a project's model list in an XML document and carries it through creating, opening,
 * listing, renaming and saving. SetProjectPath or CreateProject fills the folder, name and path
 * members, LoadProjectFile then reads the document or makes a fresh one, and the list methods work
 * on that shared m_xml. ResolveEntry sorts a stored File value by where it leads; renaming a model
 * and naming a deletable folder go ahead only for one inside the project folder.
 * AddModelToProject, RenameModel and RemoveEntry write the project file after changing the
 * document.
 */
#include "workspace/project/project_workspace.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace fs = std::filesystem;
using platform::XmlNode;

namespace project_text {
std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}
}  // namespace project_text

namespace {

using namespace project_text;

void Show(unsigned id) {
    platform::ShowMessage(Text(id));
}

// Keeps a lone "/", so the root folder never turns into an empty path; "/a//" becomes "/a".
std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Folder and name without extension: a model file and its namesakes count as one.
std::string KeyWithoutExtension(const std::string& path) {
    return SplitPath(path, 5) + SplitPath(path, 1);
}

bool HasDotDot(const std::string& path) {
    for (const auto& part : fs::path(path))
        if (part == "..")
            return true;
    return false;
}

// The path with links resolved as far as it exists.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

// The folder gets a trailing slash before the prefix test, otherwise "/p/ab" would count as lying
// under "/p/a". Both sides have their links resolved, so a link inside the folder that leads
// elsewhere is not under it. When the two are the same folder, strictly decides.
bool IsUnder(const std::string& path, const std::string& folder, bool strictly) {
    const std::string f = platform::WithTrailingSlash(Canonical(WithoutSlash(folder)));
    const std::string p = Canonical(path);
    if (platform::WithTrailingSlash(p) == f)
        return !strictly;
    return p.compare(0, f.size(), f) == 0;
}

// The model files a project lists: .swm and the legacy forms the model reader takes.
bool IsModelFileName(const std::string& path) {
    const std::string ext = platform::MakeLower(SplitPath(path, 2));
    return ext == "swm" || ext == "qx4" || ext == "qx3" || ext == "qxw" || ext == "rtv";
}

}  // namespace

// Accepts only a whole decimal number that fits: from_chars takes no blanks or signs here and
// reports an overflow, and comparing at with end turns away "32x".
std::optional<unsigned> ParseItemState(const std::string& value) {
    unsigned state = 0;
    const char* end = value.data() + value.size();
    const auto [at, error] = std::from_chars(value.data(), end, state);
    if (value.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return state;
}

// ---------------------------------------------------------------- new and open

std::string CProjectWorkspace::ProposeProjectName(const std::string& place) const {
    // Counts up until no folder of that name exists in place. A job name "J" is tried as "J",
    // "J_1", "J_2"; otherwise the number, from 1, fills the format text.
    const std::string folder = platform::WithTrailingSlash(place);
    for (int i = 1;; ++i) {
        std::string candidate;
        if (m_instrumentData)
            candidate = i == 1 ? m_jobName : m_jobName + "_" + std::to_string(i - 1);
        else
            candidate = platform::Replace(Text(kIdsProjectNameFormat), "%d", std::to_string(i));
        if (!PathExists(folder + candidate, true))
            return candidate;
    }
}

// Returns 0 when the project may be made, else a message number or kNameRefused. Both texts are
// trimmed in the caller's variables.
unsigned CProjectWorkspace::CheckNewProject(std::string& place, std::string& name) const {
    place = platform::Trim(place);
    name = platform::Trim(name);
    if (name.empty())
        return kIdsInvalidProjectName;
    if (!CheckFileName(name) || !IsPlainFileName(name))
        return kNameRefused;
    if (place.empty())
        return kIdsIncorrectPlace;
    if (PathExists(platform::WithTrailingSlash(place) + name, true))
        return kIdsSameProject;
    return 0;
}

bool CProjectWorkspace::CreateProject(const std::string& place, const std::string& name) {
    m_projectName = name;
    m_projectFolder = platform::WithTrailingSlash(place) + name + "/";
    if (!platform::CreateDirectory(WithoutSlash(m_projectFolder))) {
        Show(kIdsCannotCreateFolder);
        return false;
    }
    // Folder, name and path have to be set first: when there is no project file yet,
    // LoadProjectFile writes the name and path into the root it makes.
    m_pathName = ProjectFilePath();
    LoadProjectFile();
    return true;
}

// True tells that path was not a .swj file and m_pathName was replaced by the project file's path;
// folder and name come from path either way.
bool CProjectWorkspace::SetProjectPath(const std::string& path) {
    m_projectFolder = SplitPath(path, 5);
    m_projectName = SplitPath(path, 1);
    m_pathName = path;
    if (platform::MakeLower(SplitPath(path, 2)) == "swj")
        return false;
    m_pathName = ProjectFilePath();
    return true;
}

bool CProjectWorkspace::LoadProjectFile() {
    const std::string file = ProjectFilePath();
    if (!PathExists(file, false)) {
        // No file yet: a document with only a Project root is made and written at once, so a new
        // project has its file before any model is added.
        if (!m_xml.CreateDocument("1.0", "UTF-8"))
            return false;
        XmlNode root;
        m_xml.CreateElement(m_xml.DocumentNode(), "Project", root);
        m_xml.SetAttribute(root, "Name", m_projectName);
        m_xml.SetAttribute(root, "File", m_pathName);
        m_xml.SetAttribute(root, "ItemState", "32");
        m_xml.SetAttribute(root, "Child", "0");
        return m_xml.SaveIndented(file) == 1;
    }
    // A document already held is kept and the file is not read again, so changes made in memory
    // stay.
    if (m_xml.IsHeld())
        return true;
    if (m_xml.LoadDocument(file))
        return true;
    const platform::XmlLoadResult& r = m_xml.LastLoadResult();
    unsigned reason = 0;
    switch (r.error) {
        case platform::XmlError::Malformed:
            reason = kIdsReasonMalformed;
            break;
        case platform::XmlError::Entities:
            reason = kIdsReasonEntities;
            break;
        case platform::XmlError::External:
            reason = kIdsReasonExternal;
            break;
        case platform::XmlError::TooLarge:
            reason = kIdsReasonTooLarge;
            break;
        case platform::XmlError::NoRoot:
            reason = kIdsReasonNoRoot;
            break;
        default:
            break;
    }
    // Without a reason number the failure was none of the content errors above, and the plain
    // cannot-open text is shown. Otherwise the reason names the line, or "?" when none is known.
    if (reason == 0) {
        platform::ShowMessage(platform::FillMessage(Text(project_text::kIdsCannotOpenFile), file));
    } else {
        const std::string why =
            platform::FillMessage(Text(reason), r.line > 0 ? std::to_string(r.line) : "?");
        platform::ShowMessage(platform::FillMessage(Text(kIdsProjectDamaged), {file, why}));
    }
    return false;
}

int CProjectWorkspace::SaveProject(const std::string& path) const {
    if (path.empty() && (m_projectFolder.empty() || m_projectName.empty()))
        return 1;
    return m_xml.SaveIndented(path.empty() ? ProjectFilePath() : path);
}

// ---------------------------------------------------------------- the list

int CProjectWorkspace::MakeRelativePath(const std::string& path, std::string& out) const {
    // Returns -1 for an empty path, 1 when the project folder was cut off the front, and 0 when
    // the path lies elsewhere and is passed on whole. With "/p/", "/p/M/M.swm" gives "M/M.swm" and
    // 1.
    return StripPrefix(path, out, m_projectFolder);
}

int CProjectWorkspace::MakeAbsolutePath(const std::string& base, std::string& path) {
    std::string out;
    int made = ::MakeAbsolutePath(platform::ForwardSlashes(path), out, base);
    path = out;
    return made;
}

// Does not look for an earlier entry of the same model; IsModelInProject answers that. A model
// outside the project folder is stored by its full path.
bool CProjectWorkspace::AddModelToProject(const std::string& modelPath, int childFlag) {
    const std::string title = SplitPath(modelPath, 1);
    if (modelPath.empty() || title.empty())
        return false;
    XmlNode project;
    if (!m_xml.SelectSingleNode({}, "Project", project) || project.name() != "Project")
        return false;
    XmlNode model;
    if (!m_xml.CreateElement(project, "Model", model))
        return false;
    std::string relative;
    if (m_xml.SetAttribute(model, "Name", title) && MakeRelativePath(modelPath, relative) != -1 &&
        m_xml.SetAttribute(model, "File", relative) && m_xml.SetAttribute(model, "ItemState", "32"))
        m_xml.SetAttribute(model, "Child", childFlag ? "1" : "0");
    SaveProject();
    return true;
}

int CProjectWorkspace::IsModelInProject(const std::string& modelPath) const {
    std::string relative;
    if (MakeRelativePath(modelPath, relative) == -1)
        return -1;
    // An entry may be stored relative or by full path, so both keys are tried. For "/p/M/M.swm"
    // they are "M/M" and "/p/M/M", and an entry "M\M.qx4" matches the first.
    const std::string first = KeyWithoutExtension(relative);
    const std::string second = KeyWithoutExtension(modelPath);
    XmlNode root;
    if (!m_xml.GetDocumentElement(root))
        return -1;
    for (const XmlNode& child : root.children()) {
        std::string file;
        if (!m_xml.GetAttribute(child, "File", file))
            continue;
        const std::string key = KeyWithoutExtension(platform::ForwardSlashes(file));
        if (key == first || key == second)
            return 1;
    }
    return 0;
}

int CProjectWorkspace::CopyModelIntoProject(std::string& path) const {
    if (path.empty())
        return 0;
    std::string source = WithoutSlash(SplitPath(path, 5));
    const std::string title = SplitPath(path, 1);
    std::string destination = m_projectFolder + title;
    // Copies the model's whole folder under the model's title. When that name is taken,
    // destination comes back changed, say from "/p/M" to "/p/M (2)"; path is then built from it as
    // "/p/M (2)/M.swm", because the file inside keeps its name.
    if (!ShellFileOperation(kShellCopy, source, destination))
        return 0;
    path = destination + "/" + title + "." + SplitPath(path, 2);
    return 1;
}

// Writes absolute only for Inside and Reference; for the other results the caller's string stays
// untouched.
EntryPlace CProjectWorkspace::ResolveEntry(const std::string& file, std::string& absolute) const {
    const std::string value = platform::ForwardSlashes(file);
    if (value.empty() || HasDotDot(value))
        return EntryPlace::Invalid;
    std::string path = value;
    // A drive letter is another machine's absolute path: never inside.
    if (value.size() > 1 && value[1] == ':')
        return EntryPlace::Outside;
    const bool absolutePath = value.front() == '/';
    // From here path is absolute, and IsUnder resolves its links: a relative entry that reaches
    // outside through a link ends as Outside, and so does one naming the project folder itself.
    MakeAbsolutePath(m_projectFolder, path);
    if (m_projectFolder.empty() || !IsUnder(path, m_projectFolder, true)) {
        // The writer stores a model outside the folder by its absolute path, so the reader
        // takes exactly that form back; a relative one that leads out was not written here.
        if (!absolutePath || !IsModelFileName(path))
            return EntryPlace::Outside;
        absolute = path;
        return EntryPlace::Reference;
    }
    absolute = path;
    return EntryPlace::Inside;
}

std::vector<ModelEntry> CProjectWorkspace::ListModels() const {
    std::vector<ModelEntry> out;
    XmlNodeList list;
    if (!m_xml.GetElementsByName({}, "Model", list))
        return out;
    for (const XmlNode& element : list) {
        ModelEntry e;
        e.element = element;
        m_xml.GetAttribute(element, "Name", e.name);
        m_xml.GetAttribute(element, "File", e.file);
        e.file = platform::ForwardSlashes(e.file);
        std::string child, state;
        m_xml.GetAttribute(element, "Child", child);
        e.child = child == "1";
        if (m_xml.GetAttribute(element, "ItemState", state))
            e.itemState = ParseItemState(state);
        // Entries that fail the check stay in the list with path unfilled, so callers have to look
        // at place before using path.
        e.place = ResolveEntry(e.file, e.path);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> CProjectWorkspace::RefusedEntries() const {
    std::vector<std::string> out;
    for (const ModelEntry& e : ListModels())
        if (!IsOpenable(e.place))
            out.push_back(e.name + " (" + e.file + ")");
    return out;
}

bool CProjectWorkspace::ReportRefusedEntries() const {
    std::vector<std::string> refused = RefusedEntries();
    if (refused.empty())
        return false;
    std::string lines;
    for (const std::string& r : refused)
        lines += (lines.empty() ? "" : "\n") + r;
    platform::ShowMessage(platform::FillMessage(Text(kIdsEntriesRefused), lines), {},
                          platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    return true;
}

// ---------------------------------------------------------------- rename and delete

bool FindNameInFolder(const std::string& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(folder), ec))
        if (entry.path().stem().string() == name)
            return true;
    return false;
}

// Matching entries keep their extensions. They are collected first, because renaming during the
// directory walk could make it meet the new names or miss others. An empty keep passes over no
// file.
bool RenameInFolder(const std::string& folder, const std::string& from, const std::string& to,
                    const std::string& keep) {
    std::error_code ec;
    std::vector<std::pair<fs::path, fs::path>> done;
    std::vector<fs::path> matches;
    for (const auto& entry : fs::directory_iterator(fs::path(folder), ec))
        if (entry.path().stem().string() == from &&
            (keep.empty() || !platform::IsSameFile(entry.path().string(), keep)))
            matches.push_back(entry.path());
    for (const fs::path& p : matches) {
        fs::path target = p.parent_path() / (to + p.extension().string());
        std::error_code e;
        // symlink_status does not follow links, so a dangling link also counts as an existing
        // target and is not replaced by the rename.
        if (fs::exists(fs::symlink_status(target, e))) {
            ec = std::make_error_code(std::errc::file_exists);
        } else {
            fs::rename(p, target, ec);
        }
        if (ec) {
            // Renames already done are taken back, newest first: if "N.dat" exists when "M.dat" is
            // due, an "N.swm" made before goes back to "M.swm".
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                fs::rename(it->second, it->first, e);
            return false;
        }
        done.emplace_back(p, target);
    }
    return true;
}

// Checks come first, then the files, then the model's folder, and the document last, so a failed
// rename on disk leaves the entry as it was.
RenameResult CProjectWorkspace::RenameModel(XmlNode element, const std::string& newLabel) {
    const std::string label = platform::Trim(newLabel);
    if (label.empty())
        return RenameResult::Unchanged;
    if (!IsValidLabelText(label) || !IsPlainFileName(label)) {
        Show(kIdsInvalidModelLabel);
        return RenameResult::InvalidName;
    }
    std::string oldLabel, file;
    m_xml.GetAttribute(element, "Name", oldLabel);
    m_xml.GetAttribute(element, "File", file);
    std::string path;
    // Comes before the comparison with the old label, so an entry outside the project is refused
    // even when its name would not change.
    if (ResolveEntry(file, path) != EntryPlace::Inside)
        return RenameResult::Refused;
    if (label == oldLabel)
        return RenameResult::Unchanged;
    const std::string modelFolder = SplitPath(path, 5);
    const std::string parent =
        platform::WithTrailingSlash(fs::path(WithoutSlash(modelFolder)).parent_path().string());
    // The model's own folder is renamed; one that is the project folder itself stays.
    const bool ownFolder = IsUnder(modelFolder, m_projectFolder, true);
    if (FindNameInFolder(modelFolder, label) || (ownFolder && PathExists(parent + label, true))) {
        Show(kIdsModelNameUsed);
        return RenameResult::NameUsed;
    }
    // Files are matched by the stem of the File value, not by the old label, since the two may
    // differ.
    const std::string fileStem = SplitPath(path, 1);
    // A model lying beside the project file may share its name (a legacy model opened as a
    // project): the project file is not one of the model's files.
    if (!RenameInFolder(modelFolder, fileStem, label, ProjectFilePath())) {
        Show(kIdsRenameFailed);
        return RenameResult::Failed;
    }
    std::string newFolder = modelFolder;
    if (ownFolder) {
        std::error_code ec;
        fs::rename(fs::path(WithoutSlash(modelFolder)), fs::path(parent + label), ec);
        if (ec) {
            // The files already carry the new label, so they are renamed back with the arguments
            // swapped.
            RenameInFolder(modelFolder, label, fileStem);
            Show(kIdsRenameFailed);
            return RenameResult::Failed;
        }
        newFolder = parent + label + "/";
    }
    const std::string newPath = newFolder + label + "." + SplitPath(path, 2);
    std::string relative;
    MakeRelativePath(newPath, relative);
    m_xml.SetAttributeValue(element, "File", relative);
    m_xml.SetAttributeValue(element, "Name", label);
    SaveProject();
    return RenameResult::Renamed;
}

// An empty result means no folder may go with this model: the entry is not inside, its file is
// missing, it lies directly in the project folder, or another listed model lies in or below its
// folder. With "M/A.swm" and "M/B.swm" listed, neither gives "M".
std::string CProjectWorkspace::DeletableModelFolder(const ModelEntry& entry) const {
    if (entry.place != EntryPlace::Inside || !PathExists(entry.path, false))
        return {};
    const std::string folder = WithoutSlash(SplitPath(entry.path, 5));
    if (!IsUnder(folder, m_projectFolder, true))
        return {};
    // A folder that also holds another listed model is not this model's to delete.
    for (const ModelEntry& other : ListModels())
        if (other.element != entry.element && other.place == EntryPlace::Inside &&
            IsUnder(other.path, folder, false))
            return {};
    return folder;
}

// Takes the entry out of the document only; the model's files stay on disk. The name test keeps
// the Project root from being removed.
bool CProjectWorkspace::RemoveEntry(XmlNode element) {
    if (!element || element.name() != "Model")
        return false;
    if (!element.Remove())
        return false;
    SaveProject();
    return true;
}
