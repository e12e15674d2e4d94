/*
 * Keeps the measurement data of one image: its numbered points, the image with a reduced copy, and
 * the paths that belong to it. AddPoint refuses a number already in the list, and writing the .swc
 * file sorts by number and checks this again, since points can also be overwritten in place.
 * OpenImage derives the other paths from the image name and the project folder in the shared
 * MeasureState, so that folder has to be set first; opening, loading and rebasing also update the
 * current image path there. Many failures are shown to the user where they occur and then returned
 * as false or null.
 */
#include "calib/measure/auto2d_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calib/core/swc_file.h"
#include "calib/measure/measure_messages.h"
#include "calib/sheet/path_parts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"

namespace lensfit {

namespace {

// Equal lengths are established first, so indexing bs stays in range. The casts are needed because
// std::tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const char* b) {
    const std::string bs(b);
    if (a.size() != bs.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(bs[i])))
            return false;
    return true;
}

// Written at the head of the archive. It must also stand in kKnownVersions, or SerializeFields
// would take the version of a new file for its image path.
constexpr const char* kVersion = "2.100";
constexpr const char* kKnownVersions[] = {"1.100", "1.200", "1.010", "2.000", "2.010", "2.100"};

}  // namespace

CAuto2DData::CAuto2DData() = default;

// ------------------------------------------------------------------ point list

bool CAuto2DData::AddPoint(int number, double x, double y, int flag, double value) {
    // A duplicate leaves the list as it was. ReadImageCoordinates relies on this to notice
    // repeated numbers in a file.
    if (IndexOfPoint(number) >= 0)
        return false;
    points_.emplace_back(number, x, y, flag, value);
    return true;
}

// Takes a position in the list, not a point number, and shows a message when it is out of range.
// The pointer leads into points_, so adding or removing points can make it invalid.
CPoint2D* CAuto2DData::GetPoint(int index) {
    if (index < 0 || index >= GetPointCount()) {
        ShowMeasureMessage(kMsgNoPointInformation);
        return nullptr;
    }
    return &points_[static_cast<size_t>(index)];
}

// Takes the point's number and stays silent when it is absent, so it suits a test for presence.
// The pointer lives no longer than that of GetPoint.
CPoint2D* CAuto2DData::FindPoint(int number) {
    const int i = IndexOfPoint(number);
    return i < 0 ? nullptr : &points_[static_cast<size_t>(i)];
}

int CAuto2DData::IndexOfPoint(int number) const {
    for (size_t i = 0; i < points_.size(); ++i)
        if (points_[i].number == number)
            return static_cast<int>(i);
    return -1;
}

CPoint2D* CAuto2DData::NearestPoint(double x, double y) {
    CPoint2D* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (CPoint2D& p : points_) {
        const double d = p.Distance(x, y);
        // The strict comparison keeps the earlier of two equally near points. An empty list leaves
        // best null.
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    return best;
}

// The lowest free number from 1 to 5, or 0 for none: points 1, 2 and 4 give 3. Points with other
// numbers count towards the five, so 1, 2, 3, 4 and 9 give 0 although 5 is free.
int CAuto2DData::NextMarkNumber() const {
    if (points_.size() >= 5)
        return 0;
    for (int k = 1; k <= 5; ++k)
        if (IndexOfPoint(k) < 0)
            return k;
    return 0;
}

// An index out of range is ignored without a message, unlike in SetPointAt.
void CAuto2DData::RemovePointAt(int index) {
    if (index >= 0 && index < GetPointCount())
        points_.erase(points_.begin() + index);
}

// Overwrites number, position and flag but leaves value as it is. The new number is not compared
// with the others; a duplicate shows up when SortPointsByNumber refuses the list.
void CAuto2DData::SetPointAt(int index, const CPoint2D& point) {
    if (index < 0 || index >= GetPointCount()) {
        ShowMeasureMessage(kMsgCannotInsertPoint);
        return;
    }
    CPoint2D& p = points_[static_cast<size_t>(index)];
    p.number = point.number;
    p.x = point.x;
    p.y = point.y;
    p.flag = point.flag;
}

int CAuto2DData::CountValidPoints() const {
    return static_cast<int>(std::count_if(points_.begin(), points_.end(),
                                          [](const CPoint2D& p) { return p.flag == 0; }));
}

// Compares exactly, so a point a tiny fraction away does not occupy the position.
bool CAuto2DData::IsPositionFree(double x, double y) const {
    return std::none_of(points_.begin(), points_.end(),
                        [&](const CPoint2D& p) { return p.x == x && p.y == y; });
}

// ------------------------------------------------------------------ archive and .swc

void CAuto2DData::SerializeFields(platform::Archive& ar) {
    // The reading branch for known versions must take the fields in this same order. Sizes are
    // indexed from 1 to 4, and element 0 is not stored.
    if (ar.IsStoring()) {
        ar << kVersion << imagePath_ << coordinatePath_;
        for (int k = 1; k <= 4; ++k)
            ar << static_cast<int32_t>(markTemplateSize_[k]);
        for (int k = 1; k <= 4; ++k)
            ar << static_cast<int32_t>(markSearchSize_[k]);
        return;
    }
    std::string first;
    // Archives without a version begin with the image path, so this string is one or the other,
    // and the list of known versions decides.
    ar >> first;
    const bool versioned = std::find(std::begin(kKnownVersions), std::end(kKnownVersions), first) !=
                           std::end(kKnownVersions);
    if (versioned) {
        ar >> imagePath_ >> coordinatePath_;
        int32_t v = 0;
        for (int k = 1; k <= 4; ++k) {
            ar >> v;
            markTemplateSize_[k] = v;
        }
        for (int k = 1; k <= 4; ++k) {
            ar >> v;
            markSearchSize_[k] = v;
        }
    } else {
        imagePath_ = first;
        ar >> coordinatePath_;
        // The four numbers are read only to move the archive past them. Size 1 comes from
        // MeasureState instead, and sizes 2 to 4 keep the values they had.
        int32_t ignored = 0;
        for (int i = 0; i < 4; ++i)
            ar >> ignored;
        markTemplateSize_[1] = MeasureState().unversionedTemplateSize;
        markSearchSize_[1] = MeasureState().unversionedSearchSize;
    }
    // A size read from a file must not make the templates of the matching absurd.
    for (int k = 1; k <= 4; ++k) {
        // A template size of 4096 is kept and 5000 becomes 0; search sizes may go up to 16384. The
        // sizes taken from MeasureState pass through here too.
        if (markTemplateSize_[k] < 0 || markTemplateSize_[k] > 4096)
            markTemplateSize_[k] = 0;
        if (markSearchSize_[k] < 0 || markSearchSize_[k] > 4 * 4096)
            markSearchSize_[k] = 0;
    }
    MeasureState().currentImagePath = imagePath_;
}

// Duplicates are looked for in a copy of the numbers, so a refused list keeps its order and its
// values. Success also resets the value of each point to 0.
bool CAuto2DData::SortPointsByNumber() {
    std::vector<int> numbers;
    numbers.reserve(points_.size());
    for (const CPoint2D& p : points_)
        numbers.push_back(p.number);
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        return false;
    // The numbers are distinct, so any sort gives the one order.
    std::sort(points_.begin(), points_.end(),
              [](const CPoint2D& a, const CPoint2D& b) { return a.number < b.number; });
    for (CPoint2D& p : points_)
        p.value = 0.0;
    return true;
}

bool CAuto2DData::WriteImageCoordinates(const std::string& path) {
    // Runs before the image is checked, so the points are sorted and their values cleared even
    // when nothing gets written.
    if (!SortPointsByNumber()) {
        ShowMeasureMessage(kMsgSwcWriteFailed);
        return false;
    }
    // Without an image there is no size to write; the old file stays as it was.
    if (!HasImage()) {
        ShowMeasureMessage(kMsgNoImageData);
        return false;
    }
    SwcContents contents;
    contents.imagePath = imagePath_;
    contents.width = image_.GetDimensions().x;
    contents.height = image_.GetDimensions().y;
    contents.points.reserve(points_.size());
    // A projected target stored as valid was taken by the calculation as measured.
    for (const CPoint2D& p : points_)
        contents.points.push_back(
            {p.number, p.x, p.y,
             targetsProjected_ && p.flag == kFlagValid ? kFlagProjected : p.flag});
    // Starts without a cause and is handed to the writer, so that a failure can be reported by its
    // reason below.
    platform::FileException error(platform::FileException::Cause::None, {});
    switch (WriteCalibrationSwc(path, contents, &error)) {
        case SwcWriteStatus::Ok:
            break;
        case SwcWriteStatus::Failed:
            // A missing file or folder gets the plain message with the path; other causes are
            // spelled out by ErrorMessage.
            if (error.cause() == platform::FileException::Cause::NotFound ||
                error.cause() == platform::FileException::Cause::BadPath) {
                ShowMeasureMessage(kMsgCannotOpenFile, path, platform::PromptIcon::Warning);
                return false;
            }
            // A full disk or a failing device is named with its cause.
            platform::ShowMessage(platform::ErrorMessage(error), {}, platform::PromptButtons::Ok,
                                  platform::PromptIcon::Warning);
            return false;
        default:
            ShowMeasureMessage(kMsgCannotOpenFile, path, platform::PromptIcon::Warning);
            return false;
    }
    return true;
}

bool CAuto2DData::ReadImageCoordinates(const std::string& path, bool append) {
    if (path.empty()) {
        ShowMeasureMessage(kMsgSwcReadFailed);
        return false;
    }
    SwcContents contents;
    const SwcReadStatus status = ReadCalibrationSwc(path, contents);
    // These two leave the present points untouched. With any other status the points in contents
    // are taken over first and the status is judged afterwards, so a file with a bad line can
    // return false and still have changed the list.
    if (status == SwcReadStatus::OpenFailed || status == SwcReadStatus::Refused) {
        ShowMeasureMessage(kMsgCannotOpenFile, path, platform::PromptIcon::Warning);
        return false;
    }
    if (!append)
        DeleteAllPoints();
    for (const SwcPoint& p : contents.points) {
        // The reverse of the step in WriteImageCoordinates: a projected point is held as valid,
        // and the fact is kept once for the whole list in targetsProjected_.
        const bool projected = p.flag == kFlagProjected;
        // Stops at the first repeated number; the points added before it stay. When appending, a
        // number already in the list counts as repeated too.
        if (!AddPoint(p.number, p.x, p.y, projected ? kFlagValid : p.flag, 0.0)) {
            ShowMeasureMessage(kMsgSwcSameNumber);
            return false;
        }
        targetsProjected_ = targetsProjected_ || projected;
    }
    switch (status) {
        case SwcReadStatus::Ok:
            return true;
        // The one failure that returns without a message.
        case SwcReadStatus::EmptyLine:
            return false;
        default:  // a missing line, or one without the numbers it must hold
            ShowMeasureMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
            return false;
    }
}

// ------------------------------------------------------------------ image

bool CAuto2DData::IsSupportedImageFile(const std::string& path) {
    // Needed because substr with a start computed from a shorter path would throw. The test is on
    // the last three characters in all upper or all lower case, so "Tif" is not accepted.
    if (path.size() < 3)
        return false;
    const std::string last = path.substr(path.size() - 3);
    for (const char* e : {"TIF", "tif", "BMP", "bmp", "JPG", "jpg"})
        if (last == e)
            return true;
    return false;
}

bool CAuto2DData::OpenImage(const std::string& path) {
    if (!IsSupportedImageFile(path)) {
        ShowMeasureMessage(kMsgUnsupportedFormat, path, platform::PromptIcon::Warning);
        return false;
    }
    using namespace platform::open_flags;
    platform::File file;
    if (!file.Open(path, kRead)) {
        ShowMeasureMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
        return false;
    }
    // The old image is given up only once the new file has been opened; an unsupported or
    // unreadable path leaves it in place.
    image_.Empty();
    thumbnail_.Empty();
    const std::string last = path.substr(path.size() - 3);
    bool read = false;
    try {
        if (last == "TIF" || last == "tif") {
            read = image_.ReadTiff(file);
        } else if (last == "BMP" || last == "bmp") {
            read = image_.ReadBmp(file);
        } else {
            // CreateFromJpeg works from the path rather than the open file, so this handle is
            // closed first.
            file.Close();
            read = image_.CreateFromJpeg(path);
        }
    } catch (const platform::FileException&) {
        read = false;
    }
    if (!read) {
        image_.Empty();
        ShowMeasureMessage(kMsgReadFailed, path);
    }
    // The paths are set whether or not the pixels could be read, and true is returned in both
    // cases. Use HasImage to learn whether there is a picture.
    imagePath_ = path;
    MeasureState().currentImagePath = path;
    const std::string title = SplitPath(path, kPathName);
    // The folder is simply put in front, so it must end with its separator. An image img01.tif
    // gives img01.aut and img01.swc in the project folder.
    autPath_ = MeasureState().projectFolder + title + ".aut";
    coordinatePath_ = MeasureState().projectFolder + title + ".swc";
    return true;
}

// Points the image and coordinate paths at the current project folder and keeps the file names. It
// changes strings only and moves no files; autPath_ is left alone. The folder is compared as text,
// so it must be in the form SplitPath returns.
void CAuto2DData::RebasePaths() {
    const std::string& folder = MeasureState().projectFolder;
    if (SplitPath(imagePath_, kPathFolder) != folder) {
        imagePath_ = folder + SplitPath(imagePath_, kPathNameExt);
        MeasureState().currentImagePath = imagePath_;
    }
    if (SplitPath(coordinatePath_, kPathFolder) != folder)
        coordinatePath_ = folder + SplitPath(coordinatePath_, kPathNameExt);
}

bool CAuto2DData::CreateThumbnail() {
    if (!HasImage())
        return false;
    const DibPoint size = image_.GetDimensions();
    const int longSide = std::max(size.x, size.y);
    // Adding 0.5 before the cut to int rounds to the nearest whole factor. A long side of 2.6
    // times the limit gives 3.1 and so 3; one of 2.4 times gives 2.9 and so 2, which leaves the
    // thumbnail 1.2 times the limit. Small images would come to 0 and are held at 1.
    double factor = static_cast<double>(longSide) / kThumbnailLimit + 0.5;
    if (factor < 1.0)
        factor = 1.0;
    if (!thumbnail_.ShrinkByInteger(&image_, static_cast<int>(factor))) {
        ShowMeasureMessage(kMsgThumbnailFailed);
        return false;
    }
    return true;
}

// In calibration mode img01.bmp becomes img01-Calib.bmp, so the suggested name differs from that
// of the source image.
std::string CAuto2DData::DefaultImageDataName(bool imageCalibrationMode) const {
    if (imageCalibrationMode)
        return SplitPath(imagePath_, kPathName) + "-Calib." + SplitPath(imagePath_, kPathExt);
    return SplitPath(imagePath_, kPathNameExt);
}

bool CAuto2DData::SaveImageData(const std::string& chosen, bool& retry) {
    retry = false;
    const std::string ext = SplitPath(chosen, kPathExt);
    if (ext == "TIF" || ext == "tif") {
        ShowMeasureMessage(kMsgTiffNotSupported);
        // Set for TIFF alone: the name is the obstacle, and the caller can ask for another.
        // Failures while writing return false with retry left false.
        retry = true;
        return false;
    }
    if (ext == "BMP" || ext == "bmp") {
        // Written beside the target and renamed, so a failed write keeps an old file; a
        // failure of the file, even one the image's writer caught, comes out with its cause.
        try {
            if (platform::WriteReplacement(
                    chosen, platform::open_flags::kBinary,
                    [&](platform::StdioFile& out) { return image_.Write(out); }))
                return true;
        } catch (const platform::FileException& e) {
            platform::ShowMessage(platform::ErrorMessage(e), {}, platform::PromptButtons::Ok,
                                  platform::PromptIcon::Error);
            return false;
        }
        // Reached when the replacement reports failure without throwing, so there is no cause to
        // show.
        ShowMeasureMessage(kMsgWriteFailed, chosen);
        return false;
    }
    // Anything that is not TIFF or BMP is saved as JPEG. "shot.JPG" is kept as chosen, while
    // "shot.png" is written as "shot.jpg", so the file may not bear the name the user chose.
    const std::string path = EqualsNoCase(ext, "jpg") ? chosen
                                                      : SplitPath(chosen, kPathFolder) +
                                                            SplitPath(chosen, kPathName) + ".jpg";
    platform::FileException error(platform::FileException::Cause::None, {});
    if (!image_.SaveJpeg(path, &error)) {
        // A full disk or a failing device is named with its cause; the old file stays.
        if (error.cause() != platform::FileException::Cause::None)
            platform::ShowMessage(platform::ErrorMessage(error), {}, platform::PromptButtons::Ok,
                                  platform::PromptIcon::Error);
        else
            ShowMeasureMessage(kMsgWriteFailed, path);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ progress

void CAuto2DData::ProgressStart(int range, const std::string& text) {
    // progress_ may be null; the progress methods then do nothing, and the calculation needs no
    // test of its own. The range is set before the position, which is meant within it.
    if (progress_) {
        progress_->SetRange(0, range);
        progress_->SetStatus(text);
        progress_->SetPos(0);
    }
}

void CAuto2DData::ProgressPos(int pos) {
    if (progress_)
        progress_->SetPos(pos);
}

bool CAuto2DData::ProgressCancelled() {
    // Without a progress display this is false, so such a run cannot be cancelled from here.
    return progress_ && progress_->CheckCancelButton();
}

}  // namespace lensfit
