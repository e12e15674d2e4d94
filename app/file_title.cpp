/*
 * Cuts the folder off before looking for the last dot, so a dot in a folder name is not taken for
 * an extension: "a.b/x.tar.gz" gives "x.tar".
 */
#include "app/file_title.h"

namespace side_panes {

std::string FileTitle(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

}  // namespace side_panes
