// The relative-orientation (.rel) and exterior-orientation (.ext) files of the state.
#include <numbers>

#include "core/geometry/angles.h"
#include "orientation/camera/text_files.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

// WriteRelOriFile puts this text on the first line and ReadRelOriFile compares the trimmed first
// line with it exactly, so changing it makes files already written be refused with the
// different-version message.
constexpr const char* kRelFileTag = "QX3_REL_FILEVER1.0";

// The state keeps angles in radians and the file holds degrees; ReadRelOriFile applies the inverse
// factor, so the two must change together.
double ToDegrees(double radians) {
    return radians * 180.0 / kPi;
}

// Removes a file when it is there; a file that cannot be removed is left to the write.
bool SetModified(const std::string& path, int64_t seconds) {
    // Both callers ignore the outcome: a file whose time cannot be set is still a successful
    // write.
    try {
        platform::File::SetModifiedTime(path, seconds);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// The time becomes the time stamp of a record that is read; a file without obtainable status gives
// 0.
int64_t ModifiedTime(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.modified : 0;
}

// The plain file name a stored image name stands for inside the model folder.
std::string PlainName(const std::string& fileName) {
    // The names "." and ".." denote folders, not files. They become empty here, and the path
    // builders turn an empty name into an empty path.
    const std::string plain = SplitPath(fileName, 0);
    return (plain == "." || plain == "..") ? std::string() : plain;
}

// Folder "m", name "a-b" and extension "rel" give "m/a-b.rel". A folder that already ends in
// either kind of slash gets no second one, and an empty folder leaves a relative name. An empty
// file name yields an empty path, which the writers refuse and the batch readers skip.
std::string JoinPath(const std::string& folder, const std::string& fileName,
                     const std::string& extension) {
    if (fileName.empty())
        return {};
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += fileName;
    if (!extension.empty())
        path += "." + extension;
    return path;
}

}  // namespace

std::string COrientation::RelOriFilePath(int pair, const std::string& folder,
                                         const std::string& extension) const {
    if (pair < 0 || pair >= static_cast<int>(pairs.size()))
        return {};
    // The order of the two names matters: swapping the images of a pair leads to a different file.
    const std::string a = PlainName(pairs[pair].imageName0);
    const std::string b = PlainName(pairs[pair].imageName1);
    if (a.empty() || b.empty())
        return {};
    return JoinPath(folder, a + "-" + b, extension);
}

std::string COrientation::ExtFilePath(int image, const std::string& folder,
                                      const std::string& extension) const {
    if (!ValidImage(image))
        return {};
    return JoinPath(folder, PlainName(images[image].fileName), extension);
}

bool COrientation::WriteRelOriFile(int pair, const std::string& path) {
    if (pair < 0 || pair >= static_cast<int>(relOris.size()) || path.empty())
        return false;
    const CRelOri rel = relOris[pair];
    // Deleting the old file keeps a later ReadAllRelOriFiles from bringing back an orientation
    // that the state no longer has.
    if (rel.result == 0) {
        platform::RemoveFileIfPresent(path);
        return true;
    }
    // Names stay UTF-8 here; the text-file writer encodes them and refuses what CP932 lacks.
    const std::string& name0 = rel.imageNames[0];
    const std::string& name1 = rel.imageNames[1];
    using platform::Format;
    // The reader relies on this order by position: tag at index 0, names at 1 and 2, the first
    // image's six values at 3 to 8 and the second's at 9 to 14.
    std::string text = Format("%s\n", kRelFileTag);
    text += Format("%s\n", name0.c_str());
    text += Format("%s\n", name1.c_str());
    for (int k = 0; k < 2; ++k) {
        const CXYZ& c = rel.projectionCentres[k];
        text += Format("%.6lf\n%.6lf\n%.6lf\n", c.x, c.y, c.z);
        const CWPK& a = rel.angles[k];
        text += Format("%.6lf\n%.6lf\n%.6lf\n", ToDegrees(a.omega), ToDegrees(a.phi),
                       ToDegrees(a.kappa));
    }
    // Replaced in one step: a failed write keeps the previous file.
    if (!orientation::WriteTextFile(path, text))
        return false;
    // ReadRelOriFile takes the time stamp back from the file time, so the stamp survives writing
    // and reading.
    SetModified(path, rel.timeStamp);
    return true;
}

bool COrientation::ReadRelOriFile(int pair, const std::string& path) {
    if (pair < 0 || pair >= static_cast<int>(pairs.size()))
        return false;
    if (relOris.size() < pairs.size())
        relOris.resize(pairs.size());
    platform::StdioFile file;
    if (!orientation::OpenTextFile(file, path))
        return false;
    std::vector<std::string> lines;
    // The result is kept rather than tested at once, so that Abort runs after a failed read too.
    const bool read = orientation::ReadAllLines(file, lines);
    file.Abort();
    if (!read)
        return false;
    for (std::string& line : lines)
        line = platform::Trim(line);
    if (lines.empty()) {
        orientation::ShowPathMessage(orientation::kMsgFailedToReadFile, path);
        return false;
    }
    if (lines[0] != kRelFileTag) {
        orientation::ShowPathMessage(orientation::kMsgDifferentFileVersion, path);
        return false;
    }
    // The images come from the pair of the state. The two names in the file are only required to
    // be non-empty and are not compared with them.
    const int a = FindImage(pairs[pair].imageName0);
    const int b = FindImage(pairs[pair].imageName1);
    if (a < 0 || b < 0)
        return false;

    // All changes go into a copy that is stored at the very end, so each early return leaves the
    // pair's record as it was.
    CRelOri work = relOris[pair];
    CStereoPairPoints setup;
    setup.imageName0 = images[a].fileName;
    setup.imageName1 = images[b].fileName;
    setup.focalLength0 = FocalLength(a);
    setup.focalLength1 = FocalLength(b);
    setup.photo0 = images[a].photoPoints;
    setup.photo1 = images[b].photoPoints;
    work.SetStereoPair(setup);
    work.result = 0;
    if (lines.size() < 3 || lines[1].empty() || lines[2].empty())
        return false;

    // Six values an image: the centre, then the angles in degrees. A file that ends early
    // keeps the set-up values for the rest, an incomplete image its identity rotation.
    size_t next = 3;
    for (int k = 0; k < 2; ++k) {
        // The pointers stand in file order, so one counter serves all six values: 0 to 2 are
        // stored as read, 3 to 5 are turned from degrees into radians, 90 becoming about 1.5708.
        double* fields[6] = {&work.projectionCentres[k].x, &work.projectionCentres[k].y,
                             &work.projectionCentres[k].z, &work.angles[k].omega,
                             &work.angles[k].phi,          &work.angles[k].kappa};
        int got = 0;
        // An empty line ends the reading just like the end of the file. The line index runs on
        // from the first image to the second.
        for (; got < 6 && next < lines.size() && !lines[next].empty(); ++got, ++next) {
            const double v = platform::AtoF(lines[next].c_str());
            *fields[got] = got < 3 ? v : v * kPi / 180.0;
        }
        if (got < 6)
            break;
        work.rotations[k].FromAngles(kRotXYZ, work.angles[k]);
        // The transposed matrix is stored beside the rotation and must be renewed whenever the
        // rotation changes.
        work.normalRotations[k] = work.rotations[k];
        work.normalRotations[k].Transpose();
        work.rotationModel = kRotXYZ;
    }
    // Model points follow from the centres and rotations, so they are computed only after both
    // images have been filled.
    work.ComputeModelPoints();
    work.result = 1;
    work.timeStamp = ModifiedTime(path);
    relOris[pair] = work;
    return true;
}

bool COrientation::WriteAllRelOriFiles(const std::string& folder, const std::string& extension) {
    for (size_t i = 0; i < relOris.size(); ++i) {
        const std::string path = RelOriFilePath(static_cast<int>(i), folder, extension);
        WriteRelOriFile(static_cast<int>(i), path);
    }
    return true;
}

bool COrientation::ReadAllRelOriFiles(const std::string& folder, const std::string& extension) {
    // Unlike the single read, which only grows the array, this also cuts surplus records, so that
    // records and pairs match index by index.
    if (relOris.size() != pairs.size())
        relOris.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const std::string path = RelOriFilePath(static_cast<int>(i), folder, extension);
        if (!path.empty())
            ReadRelOriFile(static_cast<int>(i), path);
    }
    return true;
}

bool COrientation::WriteExtFile(int image, const std::string& path) {
    if (!ValidImage(image) || path.empty())
        return false;
    const CImage& img = images[image];
    if (img.oriented <= 0) {
        platform::RemoveFileIfPresent(path);
        return true;
    }
    // The file holds the centre in the ground unit, before the origin reduction.
    CImage copy = img;
    // Done on a copy because the state keeps the reduced centre. With centre x 2500 and origin x
    // 1000000 the file gets 1002.5; ReadImageOrientation multiplies by 1000 and subtracts the
    // origin to return to 2500.
    copy.center.Set((img.center.x + origin.x) / 1000.0, (img.center.y + origin.y) / 1000.0,
                    (img.center.z + origin.z) / 1000.0);
    if (!copy.WriteExtFile(path))
        return false;
    SetModified(path, img.timeStamp);
    return true;
}

bool COrientation::ReadImageOrientation(int image, const std::string& path, CImage* copy) {
    if (!ValidImage(image))
        return false;
    CImage work = images[image];
    if (!work.ReadExtFile(path))
        return false;
    work.center.Set(work.center.x * 1000.0 - origin.x, work.center.y * 1000.0 - origin.y,
                    work.center.z * 1000.0 - origin.z);
    work.timeStamp = ModifiedTime(path);
    // Every test for an oriented image in the placing steps accepts 2 as well as 1, so a later
    // model placement does not overwrite this orientation.
    work.oriented = 2;
    images[image] = work;
    if (dlts.size() != images.size())
        dlts.resize(images.size());
    // The DLT record is derived from the stored image, so the image must be assigned before this
    // call.
    DltFromOrientation(image, dlts[image]);
    if (copy)
        *copy = work;
    return true;
}

bool COrientation::WriteAllExtFiles(const std::string& folder, const std::string& extension) {
    for (int i = 0; i < ImageCount(); ++i)
        WriteExtFile(i, ExtFilePath(i, folder, extension));
    return true;
}

bool COrientation::ReadAllExtFiles(const std::string& folder, const std::string& extension) {
    for (int i = 0; i < ImageCount(); ++i) {
        const std::string path = ExtFilePath(i, folder, extension);
        if (!path.empty())
            ReadImageOrientation(i, path);
    }
    return true;
}
