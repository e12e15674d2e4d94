/*
 * Cuts a path into drive, folder, name and extension and hands back the part asked for:
 * "C:\a\b.c.jpg" gives "C:", "\a\", "b.c" and ".jpg".
 */
#include "calib/sheet/path_parts.h"

namespace lensfit {

std::string SplitPath(const std::string& path, int part) {
    std::string rest = path;
    std::string drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const size_t slash = rest.find_last_of("/\\");
    // The last separator stays with the folder, so a file name can be appended directly.
    const std::string folder =
        slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? rest : rest.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    // The dot stays with the extension, so that name + ext restores the file name exactly, even
    // one that ends in a dot.
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    switch (part) {
        case kPathNameExt:
            return name + ext;
        case kPathName:
            return name;
        case kPathExt:
            return ext.empty() ? ext : ext.substr(1);
        case kPathFolder:
        case kPathDriveFolder:
            return drive + folder;
        case kPathDrive:
            return drive.empty() ? drive : drive.substr(0, 1);
        default:
            return {};
    }
}

}  // namespace lensfit
