/*
 * Reads and writes a camera record as text in which the position of a line alone says what its
 * value means. Read opens the file, resets the record and lets ReadBody fill it through
 * ValueLines, which takes one line per value. Write puts out the same sequence, so a change of
 * order must be made in ReadBody, Write and FormatResultFile together. FormatResultFile builds a
 * shorter text that ends after the mark count, which ReadBody accepts because it takes a missing
 * sample count as zero.
 */
#include "calib/core/camera.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "calib/core/core_messages.h"
#include "calib/core/text_io.h"

namespace lensfit {

// Read depends on this clearing the coefficients: ReadBody stores just the ones a file lists, so a
// shorter list would otherwise leave values of the previous camera behind it.
void CCamera::Reset() {
    name.clear();
    coordinateMode = 0;
    focalLength = 0.0;
    principalPoint.Clear();
    resolution.Clear();
    distortion.Reset();
    coefficientCount = 0;
    fiducialMarks.clear();
    strings.clear();
}

namespace {

// Reads camera-file lines, each value parsed from the start of its line.
class ValueLines {
public:
    explicit ValueLines(platform::StdioFile& file) : file_(file) {}

    // The next line, or false at the end of the file.
    bool Next(std::string& line) { return ReadTextLine(file_, line); }

    // The conversion stops at the first character that cannot belong to the number, so "50.5 //
    // text" gives 50.5. A line that does not start with a number returns false and leaves value as
    // it was.
    bool Double(double& value) {
        std::string line;
        return Next(line) && std::sscanf(line.c_str(), "%lf", &value) == 1;
    }
    bool Int(int& value) {
        std::string line;
        return Next(line) && std::sscanf(line.c_str(), "%d", &value) == 1;
    }

private:
    // Held by reference, so the file must outlive this reader.
    platform::StdioFile& file_;
};

bool ReadBody(ValueLines& in, CCamera& camera) {
    if (!in.Double(camera.focalLength))
        return false;
    if (!in.Double(camera.principalPoint.x))
        return false;
    if (!in.Double(camera.principalPoint.y))
        return false;
    int model = 0;
    if (!in.Int(model))
        return false;
    // The model's own count and the announced one are kept apart and may differ. Model 3 with an
    // announced count of 4 fills k[0] to k[3], leaves k[4] at the 0 from Reset, and GetCount still
    // returns 5, the number Write goes by.
    camera.distortion.SetModel(model);
    int count = 0;
    if (!in.Int(count) || count < 0)
        return false;
    camera.coefficientCount = count;
    for (int i = 0; i < count; ++i) {
        double k = 0.0;
        if (!in.Double(k))
            return false;
        // The table holds ten; further values of a longer list are read past and dropped.
        if (i < CDistortion::kMaxCoefficients)
            camera.distortion.k[i] = k;
    }
    if (!in.Double(camera.resolution.x))
        return false;
    if (!in.Double(camera.resolution.y))
        return false;
    int marks = 0;
    if (!in.Int(marks) || marks < 0)
        return false;
    // The counts come from the file: the lists grow as their lines arrive, so a count that
    // no file could back asks for no memory.
    camera.fiducialMarks.clear();
    for (int i = 0; i < marks; ++i) {
        std::string line;
        if (!in.Next(line))
            return false;
        CXYZ mark;
        std::vector<char> name(line.size() + 1);  // a field is never longer than its line
        // %s ends at white space, so the name is the first word of the line; all three fields must
        // convert or the read fails.
        if (std::sscanf(line.c_str(), "%s %lf %lf", name.data(), &mark.x, &mark.y) != 3) {
            return false;
        }
        mark.name = TrimWhite(name.data());
        camera.fiducialMarks.push_back(std::move(mark));
    }
    // The mode has no line of its own in the file; it follows from the marks: four marks give 1,
    // none gives 0.
    camera.coordinateMode = marks > 0 ? 1 : 0;

    // The radial sample table is optional: a missing line or one without a number is none.
    std::string line;
    int samples = 0;
    if (in.Next(line) && std::sscanf(line.c_str(), "%d", &samples) != 1)
        samples = 0;
    // A negative count is an error, unlike a missing one, and a positive count must be backed by
    // that many lines of two numbers.
    if (samples < 0)
        return false;
    camera.distortion.radius.clear();
    camera.distortion.value.clear();
    for (int i = 0; i < samples; ++i) {
        double radius = 0.0;
        double value = 0.0;
        if (!in.Next(line) || std::sscanf(line.c_str(), "%lf %lf", &radius, &value) != 2)
            return false;
        camera.distortion.radius.push_back(radius);
        camera.distortion.value.push_back(value);
    }
    return true;
}

}  // namespace

bool CCamera::Read(const std::string& path) {
    platform::StdioFile file;
    // Opening comes before Reset, so a file that cannot be opened leaves the record as it was.
    if (!OpenTextFile(file, path, kMsgFailedToReadFile))
        return false;
    Reset();
    name = FileTitle(path);
    ValueLines in(file);
    try {
        return ReadBody(in, *this);
    } catch (const platform::FileException&) {
        // An exception during reading counts as a failed read; values stored before it stay in the
        // record.
        return false;
    }
}

bool CCamera::Write(const std::string& path) {
    if (path.empty())
        return false;

    // The whole text is built in memory first, so the file is not touched until every value is
    // formatted.
    std::string text;
    text += FormatText("%lf\t\t\t// focul length [mm]\n", focalLength);
    text += FormatText("%lf\t\t\t// x of principal point [m]\n", principalPoint.x);
    text += FormatText("%lf\t\t\t// y of principal point [m]\n", principalPoint.y);
    text += FormatText("%d\t\t\t\t\t// distortion model\n", distortion.GetModel());
    const int count = distortion.GetCount();
    text += FormatText("%d\t\t\t\t\t// number of distortion parameters\n", count);
    for (int i = 0; i < count; ++i) {
        // Exponent form keeps the digits of small coefficients: 0.0000123456 becomes 1.234560e-05,
        // where %lf would leave 0.000012.
        text += FormatText("%le\t\t// distortion parameter %d\n", distortion.k[i], i + 1);
    }
    text += FormatText("%lf\t\t\t// x resolution [mm/pixel]\n", resolution.x);
    text += FormatText("%lf\t\t\t// y resolution [mm/pixel]\n", resolution.y);
    text += FormatText("%d\t\t\t\t\t// number of fiducial marks\n",
                       static_cast<int>(fiducialMarks.size()));
    int number = 0;
    for (const CXYZ& mark : fiducialMarks) {
        text += FormatText("%s\t%lf\t%lf\t// coordinates of fiducial mark %d [mm]\n",
                           mark.name.c_str(), mark.x, mark.y, ++number);
    }
    // Both vectors are public and can differ in length; the shorter one bounds the loop. Five
    // radii with three values give three lines.
    const size_t samples = std::min(distortion.radius.size(), distortion.value.size());
    text += FormatText("%d\t\t\t\t\t// number of radial distortion values\n",
                       static_cast<int>(samples));
    for (size_t i = 0; i < samples; ++i) {
        text += FormatText("%lf\t%lf\t// radius and  radial distortion value %d [mm]\n",
                           distortion.radius[i], distortion.value[i], static_cast<int>(i) + 1);
    }
    if (!WriteTextFile(path, text, kMsgFailedToReadFile))
        return false;
    // The camera takes the file's title once the file holds it.
    name = FileTitle(path);
    return true;
}

// The model number comes from the caller, not from the distortion member, while the coefficients
// are the stored k[0] to k[3].
std::string CCamera::FormatResultFile(int model, bool decentringLabels) const {
    static constexpr const char* kRadial[] = {"k1", "k2", "k3", "k4"};
    static constexpr const char* kDecentring[] = {"k1", "k2", "p1", "p2"};
    // Labels affect the trailing comments alone; the values and their order are the same either
    // way.
    const char* const* labels =
        (model == kDistRadial4 && !decentringLabels) ? kRadial : kDecentring;
    std::string text;
    text += FormatText("%8.6lf // Focal Length\n", focalLength);
    text += FormatText("%8.6lf // Xp\n", principalPoint.x);
    text += FormatText("%8.6lf // Yp\n", principalPoint.y);
    text += FormatText("%1d // Distortion Model\n", model);
    text += FormatText("%1d // Number of Distortion Parameters\n", 4);
    for (int i = 0; i < 4; ++i)
        text += FormatText("%8.6le // %s\n", distortion.k[static_cast<size_t>(i)], labels[i]);
    text += FormatText("%8.6lf // X Resolution\n", resolution.x);
    text += FormatText("%8.6lf // Y Resolution\n", resolution.y);
    // With zero marks, Read sets coordinateMode to 0 for such a file.
    text += FormatText("%1d // Number of Fiducial Marks\n", 0);
    return text;
}

}  // namespace lensfit
