/*
 * Writes and reads a model's small list files, each a plain text of one entry a line. The writers
 * gather the text in a FileWriter and store it with one Commit at the end; the readers empty their
 * output first, open a LineReader, check the tag where the format has one, then cut each line into
 * fields. Image and stereo pair lists share one pair of helpers and differ just in the tag. The
 * camera list is the exception to plain text: it holds file names, and the cameras themselves go
 * through CCamera::Write and CCamera::Read beside the list.
 */
#include "workspace/lists/model_lists.h"

#include "orientation/camera/camera.h"
#include "platform/base/text.h"
#include "workspace/folder_case.h"
#include "workspace/lists/list_text.h"
#include "workspace/paths.h"

namespace {

// Readers compare the first line with these texts, so changing one makes lists already on disk
// fail to open. The tag is also what keeps a stereo pair list from being read as an image list,
// since both hold two names a line.
constexpr const char* kImageListTag = "IMAGELIST_1.00";
constexpr const char* kStereoPairListTag = "STEREOPAIRLIST_1.00";
constexpr const char* kPtCldListTag = "PTCLDLIST_1.00";
constexpr const char* kCameraListTag = "CAMERALIST_1.00";

bool WriteNamePairs(const std::string& path, const char* tag, const std::vector<std::string>& first,
                    const std::vector<std::string>& second) {
    // Checked before anything is collected, because the loop indexes both lists by the length of
    // the first.
    if (first.size() != second.size())
        return false;
    listtext::FileWriter out;
    out.Add(std::string(tag) + "\n");
    for (size_t i = 0; i < first.size(); ++i)
        out.Add(first[i] + "," + second[i] + "\n");
    return out.Commit(path);
}

// Both lists are emptied before the open, so a caller that gets false holds no entries from an
// earlier read. They grow together, so index i in one belongs to index i in the other. A line
// "cam1, a.jpg ,x" gives "cam1" and "a.jpg".
bool ReadNamePairs(const std::string& path, const char* tag, std::vector<std::string>& first,
                   std::vector<std::string>& second) {
    first.clear();
    second.clear();
    listtext::LineReader in;
    std::string line;
    // The order matters: the line is read only after a successful open, and an empty file already
    // fails at ReadLine.
    if (!in.Open(path) || !in.ReadLine(line) || platform::Trim(line) != tag)
        return false;
    while (in.ReadLine(line)) {
        // CutFields returns exactly two fields even for a line without a comma, so both indexes
        // below exist.
        const std::vector<std::string> fields = listtext::CutFields(platform::Trim(line), 2);
        if (fields[0].empty() || fields[1].empty())
            continue;
        first.push_back(fields[0]);
        second.push_back(fields[1]);
    }
    return true;
}

}  // namespace

bool WriteImageList(const std::string& path, const std::vector<std::string>& cameraNames,
                    const std::vector<std::string>& imageNames) {
    return WriteNamePairs(path, kImageListTag, cameraNames, imageNames);
}

bool ReadImageList(const std::string& path, std::vector<std::string>& cameraNames,
                   std::vector<std::string>& imageNames) {
    return ReadNamePairs(path, kImageListTag, cameraNames, imageNames);
}

bool WriteStereoPairList(const std::string& path, const std::vector<std::string>& firstImages,
                         const std::vector<std::string>& secondImages) {
    return WriteNamePairs(path, kStereoPairListTag, firstImages, secondImages);
}

bool ReadStereoPairList(const std::string& path, std::vector<std::string>& firstImages,
                        std::vector<std::string>& secondImages) {
    return ReadNamePairs(path, kStereoPairListTag, firstImages, secondImages);
}

bool WritePtCldList(const std::string& path, const std::vector<std::string>& cloudNames,
                    const std::vector<std::string>& layerNames, const std::vector<int>& steps,
                    const std::vector<int>& flags) {
    const size_t n = cloudNames.size();
    // The cloud names set the number of rows. Longer companion lists are accepted and their
    // surplus is not written: with 2 clouds and 3 steps, the third step is dropped.
    if (layerNames.size() < n || steps.size() < n || flags.size() < n)
        return false;
    listtext::FileWriter out;
    out.Add(std::string(kPtCldListTag) + "\n");
    for (size_t i = 0; i < n; ++i)
        out.Add(platform::Format("%s,%s,%d,%d\n", cloudNames[i].c_str(), layerNames[i].c_str(),
                                 steps[i], flags[i]));
    return out.Commit(path);
}

bool ReadPtCldListFile(const std::string& path, std::vector<std::string>& cloudNames,
                       std::vector<std::string>& layerNames, std::vector<int>& steps,
                       std::vector<int>& flags) {
    cloudNames.clear();
    layerNames.clear();
    steps.clear();
    flags.clear();
    listtext::LineReader in;
    std::string line;
    // Unlike the other tagged lists, a blank before or after the tag makes this one fail.
    if (!in.Open(path) || !in.ReadLine(line) || line != kPtCldListTag)
        return false;
    while (in.ReadLine(line)) {
        const std::vector<std::string> f = listtext::CutFields(line, 4);
        if (f[0].empty() || f[1].empty())
            continue;
        cloudNames.push_back(f[0]);
        layerNames.push_back(f[1]);
        steps.push_back(platform::AtoI(f[2].c_str()));
        // Compared as text, not as a number, so "01" or "2" gives 0.
        flags.push_back(f[3] == "1" ? 1 : 0);
    }
    return true;
}

// The camera files are written first and the list is committed last, so a list that was stored
// names no camera whose Write reported failure. A false from the middle of the loop leaves the old
// list file as it was.
bool WriteCameraList(const std::string& path, const std::vector<CCamera>& cameras) {
    if (path.empty())
        return false;
    const std::string folder = SplitPath(path, 5);
    listtext::FileWriter out;
    out.Add(std::string(kCameraListTag) + "\n");
    for (const CCamera& camera : cameras) {
        const std::string fileName = camera.name + ".cmr";
        // The camera's name becomes a file beside the list; a name that would put it
        // anywhere else is not written.
        if (!listtext::IsNameInFolder(camera.name))
            continue;
        // The cameras come in as const; Write runs on a copy, so whatever it changes stays out of
        // the caller's array.
        CCamera copy = camera;
        // A camera whose file cannot be written fails the list: left out, the saved model
        // lost that camera at its next open while the save said it had succeeded.
        if (!copy.Write(folder + fileName))
            return false;
        out.Add(fileName + "\n");
    }
    return out.Commit(path);
}

bool ReadCameraList(const std::string& path, std::vector<CCamera>& cameras) {
    cameras.clear();
    if (path.empty())
        return false;
    listtext::LineReader in;
    std::string line;
    if (!in.Open(path) || !in.ReadLine(line) || platform::Trim(line) != kCameraListTag)
        return false;
    // Built once from the list's folder and used for all entries of the loop.
    FolderCase folder(SplitPath(path, 5));
    while (in.ReadLine(line)) {
        const std::string name = platform::Trim(line);
        // Entries name files beside the list; one that names anything else is not
        // followed.
        if (name.empty() || !listtext::IsNameInFolder(name))
            continue;
        // A fresh camera for each entry, so nothing of one that failed to read carries over into
        // the next.
        CCamera camera;
        if (camera.Read(folder.Resolve(name)))
            cameras.push_back(std::move(camera));
    }
    return true;
}

// Six decimals are stored, so a distance of 12.3456789 comes back as 12.345679.
bool WriteLengthList(const std::string& path, const std::vector<CLength>& lengths) {
    listtext::FileWriter out;
    for (const CLength& l : lengths)
        out.Add(platform::Format("%s,%s,%.6lf,%.6lf\n", l.firstName.c_str(), l.secondName.c_str(),
                                 l.distance, l.accuracy));
    return out.Commit(path);
}

bool ReadLengthList(const std::string& path, std::vector<CLength>& lengths) {
    lengths.clear();
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    std::string line;
    while (in.ReadLine(line)) {
        // Tested untrimmed, so a line of blanks is not skipped: it gives a record with empty names
        // and zero values.
        if (line.empty())
            continue;
        const std::vector<std::string> f = listtext::CutFields(line, 4);
        lengths.push_back({f[0], f[1], platform::AtoF(f[2].c_str()), platform::AtoF(f[3].c_str())});
    }
    return true;
}

bool ReadNameNumberList(const std::string& path, std::vector<std::string>& names,
                        std::vector<int>& numbers, uint64_t startOffset) {
    names.clear();
    numbers.clear();
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    // An offset past the end counts as a list without entries: true, with both outputs empty. The
    // offset counts stored bytes of the file, not UTF-8 bytes, and should fall on the start of a
    // line, or the rest of a cut line is taken as the first entry.
    if (startOffset != 0 && !in.SeekTo(startOffset))
        return true;
    std::string line;
    while (in.ReadLine(line)) {
        // Trimmed before the empty test, so a line of blanks is skipped here. A line ",5" still
        // gives an entry, with an empty name and 5, which keeps both lists the same length.
        line = platform::Trim(line);
        if (line.empty())
            continue;
        const std::vector<std::string> f = listtext::CutFields(line, 2);
        names.push_back(f[0]);
        numbers.push_back(platform::AtoI(f[1].c_str()));
    }
    return true;
}
