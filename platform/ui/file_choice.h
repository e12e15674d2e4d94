// The open dialog in which several existing files are chosen at once, apart from the
// one-file dialogs of dialogs.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"

namespace platform {

// The chosen paths in the dialog's order; nullopt on Cancel. Under the Qt dialogs a
// multiple-selection dialog; under another dialog service its one-file answer.
std::optional<std::vector<std::string>> ChooseExistingFiles(const FileDialogRequest& request);

// Replaces the dialog for tests (an empty function restores it).
using FileChoiceAnswer =
    std::function<std::optional<std::vector<std::string>>(const FileDialogRequest&)>;
void SetFileChoiceAnswer(FileChoiceAnswer answer);

}  // namespace platform
