// Texts the framework itself shows (save prompt, open and save failures), kept in the
// string table under numbers of their own and translated like every other text.
#pragma once

#include <functional>
#include <string>

#include "platform/base/strings.h"

namespace platform {

namespace ids {
constexpr unsigned kAppTitle = 57344;      // the program's title, also its profile name
constexpr unsigned kAskToSave = 61440;     // "Save changes to %s?"
constexpr unsigned kUntitled = 61441;      // "Untitled"
constexpr unsigned kFailedToOpen = 61442;  // "Failed to open document.\n'%s'"
constexpr unsigned kFailedToSave = 61443;  // "Failed to save document.\n'%s'"
constexpr unsigned kNewTitle = 61444;      // "New"
constexpr unsigned kOpenTitle = 61445;     // "Open"
constexpr unsigned kSaveAsTitle = 61446;   // "Save As"
constexpr unsigned kAllFilter = 61447;     // "All Files (*.*)"
constexpr unsigned kRecentFile = 61448;    // "Recent File"
}  // namespace ids

// The built-in English texts of those numbers, standing in when the program's resources do
// not define them (platform::LoadString).
inline constexpr StringEntry kFrameworkTexts[] = {
    {ids::kAskToSave, "Save changes to %s?"},
    {ids::kUntitled, "Untitled"},
    {ids::kFailedToOpen, "Failed to open document.\n'%s'"},
    {ids::kFailedToSave, "Failed to save document.\n'%s'"},
    {ids::kNewTitle, "New"},
    {ids::kOpenTitle, "Open"},
    {ids::kSaveAsTitle, "Save As"},
    {ids::kAllFilter, "All Files (*.*)"},
    {ids::kRecentFile, "Recent File"},
};

// Installs the translation of every shown text (the language file's); an empty
// function removes it. Also serves the string table's translated lookups.
void InstallTranslator(std::function<std::string(const std::string&)> translator);
// `text` passed through the installed translation (unchanged without one).
std::string TranslateUiText(const std::string& text);

}  // namespace platform
