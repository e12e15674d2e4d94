// The orientation's input as a set of files in one folder: the control points (.csv), one
// camera file per camera, one image point file per image, held together by a list file.
#include <cstdio>
#include <string>
#include <vector>

#include "calib/core/core_messages.h"
#include "calib/core/orientation.h"
#include "calib/core/point_list.h"
#include "calib/core/text_io.h"
#include "platform/base/file.h"

namespace lensfit {

namespace {

// Drive and folder of a path with their separator; '/' and '\' alike.
std::string FolderOf(const std::string& path) {
    // The separator is kept so that a file name can be appended directly: "data/set.txt" gives
    // "data/". A bare name gives an empty folder, and the members are then opened by name alone.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A member file of the set is named by the set itself and lives beside the list: a name
// with a folder part, or "..", would reach files outside the project's folder.
bool PlainFileName(const std::string& name) {
    // The colon is refused as well, because on Windows a name such as "C:x" reaches another drive
    // without any separator.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
           name != ".." && name.find(':') == std::string::npos;
}

// Takes exactly one line per call. A blank line succeeds with an empty string, and it is up to the
// callers to refuse it.
bool NextLine(platform::StdioFile& file, std::string& line) {
    if (!ReadTextLine(file, line))
        return false;
    line = TrimWhite(line);
    return true;
}

// Fails at the end of the file as well as on a line that does not begin with a number.
bool NextInt(platform::StdioFile& file, int& value) {
    std::string line;
    return NextLine(file, line) && std::sscanf(line.c_str(), "%d", &value) == 1;
}

bool NextFileName(platform::StdioFile& file, const std::string& folder, std::string& path) {
    std::string line;
    if (!NextLine(file, line) || !PlainFileName(line))
        return false;
    path = folder + line;
    return true;
}

}  // namespace

bool COrientation::ExportProject(const std::string& path) {
    if (path.empty())
        return false;
    // The shift and scaling act on a copy, so the control points in memory stay as they are.
    std::vector<CXYZ> control = controlPoints;
    for (CXYZ& p : control) {
        // The origin is added back before the division. With an origin of 100000, a stored 2500
        // becomes 102500 and is written as 102.5.
        p += origin;
        p /= 1000.0;
    }
    name = FileTitle(path);
    const std::string folder = FolderOf(path);
    if (!ExportPointsCsv(folder + name + ".csv", control))
        return false;
    // Names become file names, so each is checked before anything is written under it;
    // ImportProject applies the same rule to the list.
    for (CCamera camera : cameras)
        if (!PlainFileName(camera.name) || !camera.Write(folder + camera.name + ".cmr"))
            return false;
    for (const CImage& image : images)
        if (!PlainFileName(image.name) || !image.WritePointFile(folder + image.name + ".swc"))
            return false;

    // The order of these lines is the format ImportProject reads: control file, its three
    // deviations, cameras, images with their camera index, then pairs. A change here needs the
    // same change there.
    std::string text = name + ".csv\n";
    text += FormatText("%lf %lf %lf\n", controlSigma.x, controlSigma.y, controlSigma.z);
    text += FormatText("%d\n", static_cast<int>(cameras.size()));
    for (const CCamera& camera : cameras)
        text += camera.name + ".cmr\n";
    text += FormatText("%d\n", static_cast<int>(images.size()));
    for (const CImage& image : images) {
        // Cameras are referred to by position, which holds because the import adds them in the
        // order listed above.
        text += FormatText("%d\n", FindCamera(image.camera.name));
        text += image.name + ".swc\n";
    }
    text += FormatText("%d\n", static_cast<int>(pairs.size()));
    for (const CPair& pair : pairs) {
        const int a = FindImage(pair.nameA);
        const int b = FindImage(pair.nameB);
        if (a >= 0 && b >= 0)
            text += FormatText("%d %d\n", a, b);
    }
    // The list is written last, so a member file that fails leaves no new list pointing to an
    // incomplete set.
    return WriteTextFile(path, text, kMsgFileAccessError);
}

// Clears the orientation before opening the file, so a failed import does not restore the previous
// contents and may leave a partly filled set.
bool COrientation::ImportProject(const std::string& path) {
    Reset();
    platform::StdioFile file;
    if (!OpenTextFile(file, path, kMsgFileAccessError))
        return false;
    name = FileTitle(path);
    const std::string folder = FolderOf(path);
    try {
        std::string member;
        if (!NextFileName(file, folder, member) || !ImportPointsCsv(member, controlPoints))
            return false;
        std::string line;
        if (!NextLine(file, line) || std::sscanf(line.c_str(), "%lf %lf %lf", &controlSigma.x,
                                                 &controlSigma.y, &controlSigma.z) < 1)
            return false;
        int cameraCount = 0;
        if (!NextInt(file, cameraCount))
            return false;
        for (int i = 0; i < cameraCount; ++i) {
            CCamera camera;
            // The test order is also the work order: read the name, load the file, then add the
            // camera. Any failing step ends the import.
            if (!NextFileName(file, folder, member) || !camera.Read(member) ||
                AddCamera(camera) < 0)
                return false;
        }
        int imageCount = 0;
        if (!NextInt(file, imageCount))
            return false;
        for (int i = 0; i < imageCount; ++i) {
            int cameraIndex = -1;
            CImage image;
            int kept = 0;
            if (!NextInt(file, cameraIndex) || !NextFileName(file, folder, member) ||
                !image.ReadPointFile(member, kept) || AddImage(cameraIndex, image) < 0)
                return false;
        }
        int pairCount = 0;
        if (!NextInt(file, pairCount))
            return false;
        // This local hides the member of the same name, which is why the code below writes
        // this->images.
        const int images = static_cast<int>(this->images.size());
        for (int i = 0; i < pairCount; ++i) {
            int a = -1;
            int b = -1;
            if (!NextLine(file, line) || std::sscanf(line.c_str(), "%d %d", &a, &b) < 1)
                return false;
            // Pairs whose indices lie outside the loaded images are dropped without failing the
            // import.
            if (a >= 0 && a < images && b >= 0 && b < images)
                pairs.push_back(CPair{this->images[static_cast<size_t>(a)].name,
                                      this->images[static_cast<size_t>(b)].name, 0.0, 0.0});
        }
    } catch (const platform::FileException&) {
        // A read error thrown by the file class becomes the same false result as a malformed line.
        return false;
    }
    // Undoes the division by 1000 made on export: 2.5 in the file becomes 2500. UpdateAll follows
    // once the lists are filled and scaled.
    for (CXYZ& p : controlPoints)
        p *= 1000.0;
    UpdateAll();
    return true;
}

}  // namespace lensfit
