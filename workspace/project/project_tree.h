// What the project tree shows, without windows: the items made from a project's DOM in
// the order the tree inserts them, with their texts, images and nodes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workspace/project/project_workspace.h"

// Images of the tree's bitmap.
namespace tree_image {
inline constexpr int kProject = 0, kModel = 8, kFolder = 17, kFile = 23, kStation = 35;
}

// "%d" with a comma before every group of three digits from the right (-1234 "-1,234").
std::string FormatThousands(long long n);

// The image of a node by its name, compared exactly (17 for any name not listed).
int GetImageForNodeName(const std::string& name);

struct ProjectTreeItem {
    int parent = -1;  // index of the parent item, -1 at the top
    std::string text;
    int image = 0;
    platform::XmlNode node;
    bool select = false;
    // The stored item state (its expanded bit 32 is applied); none: collapsed.
    std::optional<unsigned> state;
};

// The items of a project with a DOM: the project, its models with their file lines, the
// Stations folder with the number of station models, and the station models. Hints as
// the tree's rebuild takes them: both set selects the last ordinary model, the first alone
// the last station model. Entries that name files outside the project are left out.
std::vector<ProjectTreeItem> BuildProjectTreeItems(const CProjectWorkspace& project, int hint1,
                                                   int hint2);

// ---- the tree's file lines and the open models

// The File value a file line shows ("File = " taken off); "" for any other text.
std::string FileLineValue(const std::string& text);
// Whether a file line's value names the model whose path without extension is `stem`: a
// value without a folder part never does; a relative value is taken inside the project
// folder. Paths compare exactly, as files on this system do.
bool IsActiveModelLine(const CProjectWorkspace& project, const std::string& value,
                       const std::string& stem);
// Whether a file line's value names the model at `path`, in the project-relative form or
// as the path itself; unless `exact`, extensions are left out of the comparison. The whole
// value must match: a line naming "XModel1/Model1" is not the model "Model1/Model1".
bool FileLineNamesModel(const CProjectWorkspace& project, const std::string& value,
                        const std::string& path, bool exact);
// Points the Model element at `newPath` (File project-relative, Name the file title) and
// saves the project, unless File already names it; true when the entry changed.
bool PointEntryAt(CProjectWorkspace& project, platform::XmlNode element,
                  const std::string& newPath);
