/*
 * Joins the title of a typed file name with the extension found in a file type's display text;
 * `out` is written only on success.
 */
#include "app/shell/file_type_name.h"

bool FileNameForType(const std::string& typed, const std::string& typeText, std::string& out) {
    const std::size_t slash = typed.find_last_of("/\\");
    std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
    // Only the last extension goes: "a.b.jpg" becomes "a.b", while ".jpg" becomes empty and is
    // refused below.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    if (name.empty() || typeText.empty())
        return false;
    // The display text ends in ")": the extension runs from the last dot to the end.
    const std::string text = typeText.substr(0, typeText.size() - 1);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = text.substr(dot + 1);
    // A text ending in "(*.*)" leaves "*" here, which cannot serve as an extension.
    if (ext.empty() || ext.find_first_of("*?;/\\") != std::string::npos)
        return false;
    out = name + "." + ext;
    return true;
}
