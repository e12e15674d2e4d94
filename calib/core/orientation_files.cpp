// The orientation data set's result files: one exterior-orientation file per image (metres
// and degrees) and one relative-orientation file per image pair (model units and degrees),
// written one value per line and read back with the same layout.
#include <cstdlib>
#include <string>

#include "calib/core/core_messages.h"
#include "calib/core/orientation.h"
#include "calib/core/text_io.h"
#include "platform/base/file.h"

namespace lensfit {

namespace {

// Carries exterior and relative orientations between the data set and small text files. A writer
// builds the whole text first, with AppendCentreAndAngles fixing the order of values, and hands it
// to WriteTextFile; a reader pulls lines through ResultLines in the same order and stores its
// result only at the end. Angles are degrees in the files and radians in memory. Exterior centres
// are absolute metres in the files but millimetres relative to `origin` in memory, so `origin`
// must be set before they are read. The folder methods call the single-file ones and go on after a
// failure.
constexpr const char* kExtTag = "QX3_EXT_FILEVER1.0";
constexpr const char* kRelTag = "QX3_REL_FILEVER1.0";
constexpr double kRadToDeg = 180.0 / kPi;

// Lines of an open result file, trimmed; a read error counts as the end.
class ResultLines {
public:
    // The file is only borrowed: it must be open and must outlive this reader.
    explicit ResultLines(platform::StdioFile& file) : file_(file) {}

    // A blank line still counts as read and gives an empty string, so callers that need content
    // test for that themselves.
    bool Next(std::string& line) {
        try {
            if (!ReadTextLine(file_, line))
                return false;
        } catch (const platform::FileException&) {
            return false;
        }
        line = TrimWhite(line);
        return true;
    }
    // A value line; false for a missing or empty line.
    bool Value(double& value) {
        std::string line;
        if (!Next(line) || line.empty())
            return false;
        // atof takes the leading number of the line and gives 0 for text that has none.
        value = std::atof(line.c_str());
        return true;
    }

private:
    platform::StdioFile& file_;
};

// Folder "out", title "A-B" and extension "txt" give "out/A-B.txt". An empty folder adds no
// separator, which leaves a relative path, and the extension is passed without its dot.
std::string FileName(const std::string& folder, const std::string& title,
                     const std::string& extension) {
    std::string path = folder;
    // A folder given with a Windows separator keeps it; any other gets ours.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '/';
    path += title;
    if (!extension.empty())
        path += "." + extension;
    return path;
}

// The centre is written in the unit the caller passes, while the angles are converted here. Six
// decimals resolve 0.001 mm for a centre given in metres.
void AppendCentreAndAngles(std::string& text, const CXYZ& centre, const CWPK& angles) {
    text += FormatText("%.6lf\n%.6lf\n%.6lf\n", centre.x, centre.y, centre.z);
    text += FormatText("%.6lf\n%.6lf\n%.6lf\n", angles.omega * kRadToDeg, angles.phi * kRadToDeg,
                       angles.kappa * kRadToDeg);
}

}  // namespace

int COrientation::WriteRelOriFile(int i, const std::string& path) const {
    if (i < 0 || i >= static_cast<int>(relOris.size()) || path.empty())
        return 0;
    platform::RemoveFileIfPresent(path);
    const CRelOri& r = relOris[static_cast<size_t>(i)];
    // An orientation not computed leaves no file: the old one must not pass for its result.
    if (r.computed == 0)
        return 1;
    // ReadRelOriFile counts on this order: tag, left name, right name, six values for the left
    // image and six for the right, 15 lines in all.
    std::string text = std::string(kRelTag) + "\n" + r.leftName + "\n" + r.rightName + "\n";
    AppendCentreAndAngles(text, r.leftCentre, r.leftAngles);
    AppendCentreAndAngles(text, r.rightCentre, r.rightAngles);
    return WriteTextFile(path, text, kMsgFileAccessError) ? 1 : 0;
}

bool COrientation::ReadRelOriFile(int i, const std::string& path) {
    if (i < 0 || i >= static_cast<int>(pairs.size()))
        return false;
    // The list only grows here, so orientations already stored for other pairs keep their index.
    if (relOris.size() < pairs.size())
        relOris.resize(pairs.size());
    platform::StdioFile file;
    if (!OpenTextFile(file, path, kMsgFileAccessError))
        return false;
    ResultLines in(file);
    std::string line;
    if (!in.Next(line)) {
        ShowCoreMessage(kMsgFileAccessError, path);
        return false;
    }
    const CPair& pair = pairs[static_cast<size_t>(i)];
    const int a = FindImage(pair.nameA);
    const int b = FindImage(pair.nameB);
    if (a < 0 || b < 0)
        return false;
    const CImage& ia = images[static_cast<size_t>(a)];
    const CImage& ib = images[static_cast<size_t>(b)];
    // Reading works on a copy that is stored at the very end, so a return with false leaves the
    // pair's old orientation as it was.
    CRelOri r = relOris[static_cast<size_t>(i)];
    // Fewer than six common points are told by the pair's own message; the stored
    // orientation stands without them.
    r.SetStereoPair(ia.name, ib.name, ia.camera.focalLength, ib.camera.focalLength, ia.photoPoints,
                    ib.photoPoints);
    r.computed = 0;
    // The name lines only have to be present and not empty; the images were already chosen by the
    // pair's own names.
    for (int k = 0; k < 2; ++k) {
        if (!in.Next(line) || line.empty())
            return false;
    }
    // A file that ends early keeps the set-up's values for what it does not hold.
    for (int side = 0; side < 2; ++side) {
        CXYZ& centre = side == 0 ? r.leftCentre : r.rightCentre;
        CWPK& angles = side == 0 ? r.leftAngles : r.rightAngles;
        CRot& rot = side == 0 ? r.leftRot : r.rightRot;
        CRot& rotT = side == 0 ? r.leftRotT : r.rightRotT;
        // Pointers in file order let one loop fill both records. Entries 3 to 5 are the angles,
        // which arrive in degrees.
        double* values[6] = {&centre.x,     &centre.y,   &centre.z,
                             &angles.omega, &angles.phi, &angles.kappa};
        int read = 0;
        for (; read < 6; ++read) {
            if (!in.Value(*values[read]))
                break;
            if (read >= 3)
                *values[read] *= kDegToRad;
        }
        // At least one angle was replaced, so the matrix and its transpose must be rebuilt to
        // match. With 3 or fewer values the angles are unchanged and the set-up's matrices still
        // fit them.
        if (read > 3) {
            rot.FromAngles(4, angles);
            rotT = rot;
            rotT.Transpose();
        }
        // After a gap in the left block the remaining lines would be out of step, so the right
        // image is not read from them.
        if (read < 6)
            break;
    }
    r.ComputeModelPoints();
    r.computed = 1;
    relOris[static_cast<size_t>(i)] = r;
    return true;
}

// Content comes from `relOris` and the file name from `pairs` at the same index, so the two lists
// must run parallel; an orientation without a pair has no name and is left out.
bool COrientation::WriteAllRelOriFiles(const std::string& folder,
                                       const std::string& extension) const {
    for (size_t i = 0; i < relOris.size(); ++i) {
        if (i >= pairs.size())
            break;
        WriteRelOriFile(static_cast<int>(i),
                        FileName(folder, pairs[i].nameA + "-" + pairs[i].nameB, extension));
    }
    return true;
}

bool COrientation::ReadAllRelOriFiles(const std::string& folder, const std::string& extension) {
    // Unlike the single read, this also drops orientations beyond the last pair.
    if (relOris.size() != pairs.size())
        relOris.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        ReadRelOriFile(static_cast<int>(i),
                       FileName(folder, pairs[i].nameA + "-" + pairs[i].nameB, extension));
    return true;
}

bool COrientation::WriteExtFiles(int i, const std::string& path) const {
    if (!ValidImage(i) || path.empty())
        return false;
    platform::RemoveFileIfPresent(path);
    const CImage& im = images[static_cast<size_t>(i)];
    // An image not oriented leaves no file behind.
    if (im.state <= 0)
        return true;
    // A centre at x = 1500 with origin.x = 500 is written as (1500 + 500) / 1000 = 2.0 m.
    const CXYZ centre((im.projectionCentre.x + origin.x) / 1000.0,
                      (im.projectionCentre.y + origin.y) / 1000.0,
                      (im.projectionCentre.z + origin.z) / 1000.0);
    std::string text = std::string(kExtTag) + "\n";
    AppendCentreAndAngles(text, centre, im.angles);
    return WriteTextFile(path, text, kMsgFileAccessError);
}

bool COrientation::ReadImageOrientation(int i, const std::string& path) {
    if (!ValidImage(i))
        return false;
    platform::StdioFile file;
    if (!OpenTextFile(file, path, kMsgFileAccessError))
        return false;
    ResultLines in(file);
    std::string line;
    if (!in.Next(line)) {
        ShowCoreMessage(kMsgFileAccessError, path);
        return false;
    }
    if (line != kExtTag)
        return false;
    CImage im = images[static_cast<size_t>(i)];
    // All six values must be there before the image changes; a partly read exterior orientation is
    // not accepted.
    double v[6];
    for (double& value : v) {
        if (!in.Value(value))
            return false;
    }
    // The inverse of WriteExtFiles: 2.0 m with origin.x = 500 becomes 2000 - 500 = 1500 mm. With
    // another origin than at writing, the relative centre differs but the absolute position is
    // kept.
    im.projectionCentre =
        CXYZ(v[0] * 1000.0 - origin.x, v[1] * 1000.0 - origin.y, v[2] * 1000.0 - origin.z);
    im.angles.omega = v[3] * kDegToRad;
    im.angles.phi = v[4] * kDegToRad;
    im.angles.kappa = v[5] * kDegToRad;
    // Projections and ray directions use the matrix, not the angles, so it has to follow them.
    im.rot.FromAngles(4, im.angles);
    im.state = 2;
    // Must precede the DLT step, because DltFromExterior takes the orientation from `images`.
    images[static_cast<size_t>(i)] = im;
    // IntersectPointByDlt refuses to work unless there is one DLT entry per image.
    if (dlts.size() != images.size())
        dlts.resize(images.size());
    DltFromExterior(i, dlts[static_cast<size_t>(i)]);
    return true;
}

bool COrientation::WriteAllExtFiles(const std::string& folder, const std::string& extension) const {
    for (size_t i = 0; i < images.size(); ++i)
        WriteExtFiles(static_cast<int>(i), FileName(folder, images[i].name, extension));
    return true;
}

// An image whose file cannot be read keeps the orientation it had.
bool COrientation::ReadAllExtFiles(const std::string& folder, const std::string& extension) {
    for (size_t i = 0; i < images.size(); ++i)
        ReadImageOrientation(static_cast<int>(i), FileName(folder, images[i].name, extension));
    return true;
}

}  // namespace lensfit
