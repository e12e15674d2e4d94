// Feeds arbitrary bytes to the project-file reader as a .swj file and uses what it
// accepts: the model list with its path checks, the tree items, the list lookup, and a
// save and reload of the whole document.
#include <cstddef>
#include <cstdint>

#include "tests/support/fuzz_support.h"
#include "workspace/project/project_tree.h"
#include "workspace/project/project_workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "Fuzz.swj");
    CProjectWorkspace ws;
    ws.SetProjectPath(path);
    if (!ws.LoadProjectFile())
        return 0;
    for (const ModelEntry& e : ws.ListModels()) {
        ws.DeletableModelFolder(e);
        ws.IsModelInProject(e.path.empty() ? e.file : e.path);
    }
    ws.RefusedEntries();
    BuildProjectTreeItems(ws, 1, 1);
    BuildProjectTreeItems(ws, 1, 0);
    ws.AddModelToProject(fuzzsupport::Folder() + "M/M.swm", 1);
    if (ws.SaveProject(fuzzsupport::Folder() + "Again.swj") != 1)
        return 0;
    CProjectWorkspace again;
    again.SetProjectPath(fuzzsupport::Folder() + "Again.swj");
    if (!again.LoadProjectFile())
        __builtin_trap();  // what was written must read back
    return 0;
}
