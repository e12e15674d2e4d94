// Residual statistics of an orientation and the text report of the single-photo (DLT)
// orientation.
#include <cmath>
#include <string>
#include <vector>

#include "calib/core/core_messages.h"
#include "calib/core/orientation.h"
#include "calib/core/text_io.h"
#include "platform/base/text.h"

namespace lensfit {

namespace {

// The list, its RMS and the component of largest magnitude with its sign per axis;
// the count, or -1 for an empty list (both points stay cleared).
int Summarise(std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) {
    if (list.empty())
        return -1;
    double sx = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    for (const CXYZ& r : list) {
        sx += r.x * r.x;
        sy += r.y * r.y;
        sz += r.z * r.z;
        // Magnitudes are compared but the signed value is kept, so -0.5 replaces 0.3. The search
        // relies on largest being cleared beforehand, which Start does; on a tie the first value
        // stays.
        if (std::fabs(r.x) > std::fabs(largest.x))
            largest.x = r.x;
        if (std::fabs(r.y) > std::fabs(largest.y))
            largest.y = r.y;
        if (std::fabs(r.z) > std::fabs(largest.z))
            largest.z = r.z;
    }
    const double n = static_cast<double>(list.size());
    // Each axis is averaged over the number of residuals, so 3 and 4 give sqrt(25 / 2), about
    // 3.54.
    rms.x = std::sqrt(sx / n);
    rms.y = std::sqrt(sy / n);
    rms.z = std::sqrt(sz / n);
    return static_cast<int>(list.size());
}

// Runs before any early return, so a caller that gets -1 finds cleared outputs and not the figures
// of a previous call.
void Start(std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) {
    list.clear();
    rms.Clear();
    largest.Clear();
}

// printf's %-Ns and %Ns pad by the bytes of the stored file, so Japanese names are
// measured in the code page.
std::string LeftAligned(const std::string& text, size_t width) {
    const size_t length = platform::CodePageLength(text);
    // With two bytes per character, "点名" measures 4 and gets six spaces at width 10. Text that is
    // too long is returned uncut, which also keeps the unsigned subtraction from wrapping around.
    return length >= width ? text : text + std::string(width - length, ' ');
}

std::string RightAlignedName(const std::string& text, size_t width) {
    const size_t length = platform::CodePageLength(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

// Whether image i exists and is oriented.
bool ResidualImageOriented(const std::vector<CImage>& images, int i) {
    return i >= 0 && i < static_cast<int>(images.size()) &&
           images[static_cast<size_t>(i)].state >= 1;
}

// The control point of object point k, or null when it has none.
const CXYZ* ResidualControlPoint(const COrientation& o, int k) {
    // The returned pointer refers into controlPoints and is valid only while that list is
    // unchanged.
    const int c = o.GetControlPointIndex(k);
    return c >= 0 && c < static_cast<int>(o.controlPoints.size())
               ? &o.controlPoints[static_cast<size_t>(c)]
               : nullptr;
}

CXYZ Residual(const std::string& name, double x, double y, double z) {
    CXYZ r(x, y, z);
    r.name = name;
    return r;
}

}  // namespace

// Compares each measured photo point with the projection of its determined object point, as
// measured minus projected. The returned count covers only the points that passed every test, and
// the differences lie in the photo plane, so z is zero.
int COrientation::ImageResiduals(int image, std::vector<CXYZ>& list, CXYZ& rms,
                                 CXYZ& largest) const {
    Start(list, rms, largest);
    if (!ResidualImageOriented(images, image) || points.empty())
        return -1;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const CXYZ& p = points[static_cast<size_t>(k)];
        CXYZ measured;
        CXYZ projected;
        // Left out are points without coordinates, points not measured in this image, and points
        // the image cannot project.
        if (p.State() < 1 || !GetPhotoPoint(image, GetObservation(k, image), measured) ||
            !ProjectToImage(image, p, projected))
            continue;
        list.push_back(
            Residual(measured.name, measured.x - projected.x, measured.y - projected.y, 0.0));
    }
    return Summarise(list, rms, largest);
}

// Projects the given control coordinates instead of the computed ones, so the residuals show how
// well the image's pose fits the control. The state of the object point is not tested, because its
// coordinates are not used.
int COrientation::ImageControlResiduals(int image, std::vector<CXYZ>& list, CXYZ& rms,
                                        CXYZ& largest) const {
    Start(list, rms, largest);
    if (!ResidualImageOriented(images, image) || points.empty())
        return -1;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const CXYZ* control = ResidualControlPoint(*this, k);
        CXYZ measured;
        CXYZ projected;
        if (!control || !GetPhotoPoint(image, GetObservation(k, image), measured) ||
            !ProjectToImage(image, *control, projected))
            continue;
        list.push_back(
            Residual(measured.name, measured.x - projected.x, measured.y - projected.y, 0.0));
    }
    return Summarise(list, rms, largest);
}

// Compares in object space: computed position minus control position, for points that have both.
int COrientation::ControlResiduals(std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) const {
    Start(list, rms, largest);
    if (points.empty())
        return -1;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const CXYZ& p = points[static_cast<size_t>(k)];
        const CXYZ* control = ResidualControlPoint(*this, k);
        if (p.State() < 1 || !control)
            continue;
        // A single ray does not fix a point in space, so at least two oriented images must have
        // observed it. Observations in images without orientation do not count.
        int seen = 0;
        for (int i = 0; i < static_cast<int>(images.size()); ++i)
            if (images[static_cast<size_t>(i)].state >= 1 && GetObservation(k, i) >= 0)
                ++seen;
        if (seen < 2)
            continue;
        const CXYZ d = p - *control;
        list.push_back(Residual(p.name, d.x, d.y, d.z));
    }
    return Summarise(list, rms, largest);
}

// The object space comparison limited to points measured in both given images, each of which must
// be oriented. The coordinates are those of the whole orientation, not a new intersection of just
// these two images.
int COrientation::PairControlResiduals(int a, int b, std::vector<CXYZ>& list, CXYZ& rms,
                                       CXYZ& largest) const {
    Start(list, rms, largest);
    if (!ResidualImageOriented(images, a) || !ResidualImageOriented(images, b) || points.empty())
        return -1;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const CXYZ& p = points[static_cast<size_t>(k)];
        const CXYZ* control = ResidualControlPoint(*this, k);
        CXYZ pa;
        CXYZ pb;
        if (p.State() < 1 || !control || !GetPhotoPoint(a, GetObservation(k, a), pa) ||
            !GetPhotoPoint(b, GetObservation(k, b), pb))
            continue;
        const CXYZ d = p - *control;
        list.push_back(Residual(p.name, d.x, d.y, d.z));
    }
    return Summarise(list, rms, largest);
}

// Selects the control points measured in one image but reports their object space differences,
// whereas ImageControlResiduals reports differences in the photo.
int COrientation::ImageControlPointResiduals(int image, std::vector<CXYZ>& list, CXYZ& rms,
                                             CXYZ& largest) const {
    Start(list, rms, largest);
    if (!ResidualImageOriented(images, image) || points.empty())
        return -1;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const CXYZ& p = points[static_cast<size_t>(k)];
        const CXYZ* control = ResidualControlPoint(*this, k);
        CXYZ measured;
        if (p.State() < 1 || !control || !GetPhotoPoint(image, GetObservation(k, image), measured))
            continue;
        const CXYZ d = p - *control;
        list.push_back(Residual(p.name, d.x, d.y, d.z));
    }
    return Summarise(list, rms, largest);
}

std::string COrientation::DltReportText(bool& complete) const {
    const std::string stars(64, '*');
    std::string text = stars + "\n";
    text += std::string(20, ' ') + "単写真標定(DLT）レポート" + std::string(20, ' ') + "\n";
    text += stars + "\n";
    text += "\nプロジェクト名\t：" + name + "\n";
    // Only the list lengths are compared: there must be one DLT entry per image before the loop
    // below may index dlts by image. An image whose own DLT is unfinished is noted in the text and
    // does not change complete.
    complete = dlts.size() == images.size();
    if (!complete) {
        text += "\n単写真標定が正常に計算できませんでした。";
        return text;
    }
    text += FormatText("登録画像数　　\t：%d枚\n\n", static_cast<int>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const CDlt& dlt = dlts[i];
        // A copy, because ComputePhotoPoints below changes the image while this method is const.
        CImage image = images[i];
        text += std::string(38, '-') + "\n";
        text += "画像名：" + image.name + "\n";
        // The parameter count tells the cases apart: fewer than 8 is unfinished, 8 to 10 is
        // reported as the two-dimensional projective transformation, and 11 or more as the
        // three-dimensional one.
        if (dlt.params.size() < 8) {
            text += "標定が終了していません\n";
            continue;
        }
        text += "\n座標変換の方法：";
        text += dlt.params.size() < 11 ? "２次射影変換\n" : "３次射影変換\n";
        // Must precede the loop, which reads the photo points this call computes.
        image.ComputePhotoPoints(true);
        text += "\n写真座標の残差\n";
        text += LeftAligned("点名", 10) + "   " + LeftAligned("基準座標[mm]", 25) + "    " +
                LeftAligned("観測座標[mm]", 25) + "    " + LeftAligned("残差[mm]", 25) + "\n";
        const double px = image.pixelSize.x;
        const double py = image.pixelSize.y;
        double sum = 0.0;
        int count = 0;
        for (const CXYZ& measured : image.photoPoints) {
            // Only measured points with a control point of the same name can be compared; the
            // others are left out of both table and count.
            const int c = FindControlPoint(measured.name);
            if (c < 0)
                continue;
            const CXYZ& control = controlPoints[static_cast<size_t>(c)];
            CXYZ projected;
            // A point the DLT cannot project has no residual to show.
            if (!dlt.GroundToImage(control, projected, true, 1e-12))
                continue;
            // The sign is projected minus measured, opposite to ImageResiduals, so the two sets of
            // figures cannot be compared directly by sign.
            const double dx = projected.x - measured.x;
            const double dy = projected.y - measured.y;
            sum += std::sqrt(dx * dx + dy * dy);
            ++count;
            text += "[" + RightAlignedName(control.name, 10) + "]" +
                    FormatText(" x:%10.6lf y:%10.6lf  X:%10.6lf Y:%10.6lf  dx:%10.6lf dy:%10.6lf",
                               projected.x, projected.y, measured.x, measured.y, dx, dy);
            // A star marks a residual above one pixel on either axis. With a pixel of 0.005 mm, a
            // dx of 0.006 is marked whatever dy is. Without a positive pixel size no line is
            // marked.
            if (px > 0.0 && py > 0.0 && (std::fabs(dx) > px || std::fabs(dy) > py))
                text += " *";
            text += "\n";
        }
        // Without any compared point there is nothing to average, and the division by count must
        // not be reached.
        if (count > 0) {
            const double mean = sum / count;
            text += FormatText("点数\t：%d\n", count);
            text += FormatText("写真座標 RMS\t：%10.6lf[mm]\n", mean);
            // Dividing by the pixel width turns millimetres into pixels: 0.010 mm with a 0.005 mm
            // pixel gives 2.
            if (px > 0.0)
                text += FormatText("画像座標 RMS\t：%10.6lf[pixel]\n", mean / px);
        }
    }
    return text;
}

// The text is written even when the orientation is incomplete, so the user can read the message in
// it, but the result is then false. True needs both a successful write and a complete set.
bool COrientation::WriteDltReport(const std::string& path) const {
    if (path.empty())
        return false;
    bool complete = false;
    const std::string text = DltReportText(complete);
    return WriteTextFile(path, text, kMsgFileAccessError) && complete;
}

}  // namespace lensfit
