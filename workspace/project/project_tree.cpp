/*
 * Turns a project's DOM into a flat list of tree rows and matches file lines of that tree against
 * model paths. BuildProjectTreeItems takes the checked entries from ListModels and walks them
 * twice, ordinary models first and station models second, with a counted folder row between. Rows
 * name their parent by its index in the same vector, so a parent is pushed before its children.
 * The file-line functions only read; PointEntryAt is the one function here that changes the DOM
 * and saves it.
 */
#include "workspace/project/project_tree.h"

#include <utility>

#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

using platform::XmlNode;

// Walks from the right in steps of three; start keeps a comma from following the minus sign. For
// "-1234" i is 5, above start + 3 = 4, so a comma goes in at 2 and gives "-1,234", while "-123"
// stays as it is.
std::string FormatThousands(long long n) {
    std::string digits = std::to_string(n);
    const size_t start = digits[0] == '-' ? 1 : 0;
    for (size_t i = digits.size(); i > start + 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

int GetImageForNodeName(const std::string& name) {
    static const std::pair<const char*, int> kImages[] = {
        {"Project", 0},      {"ControlPoints", 1}, {"Scanner", 2},    {"Station", 3},
        {"Camera", 4},       {"Image", 6},         {"Model", 8},      {"Constraints", 9},
        {"Layers", 10},      {"Points", 11},       {"Polylines", 12}, {"TINs", 14},
        {"Textures", 15},    {"PointClouds", 18},  {"Name", 22},      {"File", 23},
        {"PointCloudM", 25}, {"MPH Height", 26}};
    for (const auto& [n, image] : kImages)
        if (name == n)
            return image;
    return 17;
}

namespace {

std::optional<unsigned> StateOf(const CProjectWorkspace& project, XmlNode node) {
    std::string value;
    if (!project.m_xml.GetAttribute(node, "ItemState", value))
        return std::nullopt;
    return ParseItemState(value);
}

void AddFileLines(const CProjectWorkspace& project, const ModelEntry& e, int parent,
                  std::vector<ProjectTreeItem>& out) {
    XmlNodeList attributes;
    project.m_xml.GetAttributes(e.element, attributes);
    // The row keeps the attribute node itself, not the Model element. The name is matched without
    // regard to case, so "FILE" gives a line too.
    for (const XmlNode& a : attributes) {
        if (platform::MakeLower(a.name()) != "file")
            continue;
        ProjectTreeItem line;
        line.parent = parent;
        line.text = "File = " + a.value();
        line.image = tree_image::kFile;
        line.node = a;
        out.push_back(std::move(line));
    }
}

}  // namespace

std::vector<ProjectTreeItem> BuildProjectTreeItems(const CProjectWorkspace& project, int hint1,
                                                   int hint2) {
    std::vector<ProjectTreeItem> out;
    XmlNode root;
    if (!project.m_xml.GetDocumentElement(root))
        return out;
    ProjectTreeItem top;
    project.m_xml.GetAttribute(root, "Name", top.text);
    top.image = tree_image::kProject;
    top.node = root;
    top.state = StateOf(project, root);
    out.push_back(top);

    const std::vector<ModelEntry> all = project.ListModels();
    // Without entries the project row stands alone; last and all.back() below rely on the list not
    // being empty.
    if (all.empty())
        return out;
    const size_t last = all.size() - 1;
    int stations = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const ModelEntry& e = all[i];
        // Station models are only counted in this pass, because the folder's text needs the total
        // before their rows are added.
        if (e.child) {
            if (IsOpenable(e.place))
                ++stations;
            continue;
        }
        if (!IsOpenable(e.place))
            continue;
        ProjectTreeItem item;
        item.parent = 0;
        item.text = e.name;
        item.image = tree_image::kModel;
        item.node = e.element;
        item.state = e.itemState;
        item.select = hint1 && hint2 && i == last;
        out.push_back(std::move(item));
        // The item was just pushed, so the last index is its own and becomes the parent of its
        // file lines.
        AddFileLines(project, e, int(out.size()) - 1, out);
    }
    ProjectTreeItem folder;
    folder.parent = 0;
    folder.text = platform::FillMessage(project_text::Text(project_text::kIdsStations),
                                        FormatThousands(stations));
    folder.image = tree_image::kFolder;
    // The folder has no element of its own and borrows node and state from the last listed entry.
    folder.node = all.back().element;
    folder.state = all.back().itemState;
    out.push_back(std::move(folder));
    const int folderIndex = int(out.size()) - 1;
    for (size_t i = 0; i < all.size(); ++i) {
        const ModelEntry& e = all[i];
        if (!e.child || !IsOpenable(e.place))
            continue;
        ProjectTreeItem item;
        item.parent = folderIndex;
        item.text = e.name;
        item.image = tree_image::kStation;
        item.node = e.element;
        item.state = e.itemState;
        item.select = hint1 && !hint2 && i == last;
        out.push_back(std::move(item));
        AddFileLines(project, e, int(out.size()) - 1, out);
    }
    return out;
}

// ---------------------------------------------------------------- file lines

namespace {

std::string Slashes(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string WithoutExtension(const std::string& path) {
    return SplitPath(path, 5) + SplitPath(path, 1);
}

}  // namespace

std::string FileLineValue(const std::string& text) {
    static const std::string kPrefix = "File = ";
    return text.compare(0, kPrefix.size(), kPrefix) == 0 ? text.substr(kPrefix.size())
                                                         : std::string();
}

bool IsActiveModelLine(const CProjectWorkspace& project, const std::string& value,
                       const std::string& stem) {
    const std::string v = Slashes(value);
    // A value without a folder part ends here, so the path built below is never empty and front()
    // is valid.
    if (v.empty() || SplitPath(v, 5).empty() || stem.empty())
        return false;
    std::string absolute = WithoutExtension(v);
    // With the project folder "/p/", the value "M/M.swm" becomes "/p/M/M" and is compared with the
    // stem in that form.
    if (absolute.front() != '/')
        absolute = project.m_projectFolder + absolute;
    return absolute == Slashes(stem);
}

bool FileLineNamesModel(const CProjectWorkspace& project, const std::string& value,
                        const std::string& path, bool exact) {
    std::string v = Slashes(value), p = Slashes(path);
    if (v.empty() || p.empty())
        return false;
    // Extensions come off before the relative form is made, so both comparisons use the same
    // shape: "/p/M/M.swm" gives p "/p/M/M" and relative "M/M", and a line "M\M.qx4" matches.
    if (!exact) {
        v = WithoutExtension(v);
        p = WithoutExtension(p);
    }
    std::string relative;
    project.MakeRelativePath(p, relative);
    return v == relative || v == p;
}

bool PointEntryAt(CProjectWorkspace& project, XmlNode element, const std::string& newPath) {
    std::string relative, file;
    if (!element || project.MakeRelativePath(newPath, relative) == -1)
        return false;
    project.m_xml.GetAttribute(element, "File", file);
    // Compared with slashes turned, so an entry stored with backslashes that already names the
    // path is left alone and nothing is saved.
    if (Slashes(file) == relative)
        return false;
    if (!project.m_xml.SetAttributeValue(element, "File", relative))
        return false;
    // A failed step leaves the entry as it was.
    if (!project.m_xml.SetAttributeValue(element, "Name", SplitPath(newPath, 1))) {
        project.m_xml.SetAttributeValue(element, "File", file);
        return false;
    }
    project.SaveProject();
    return true;
}
