// Small operations between the model and its views: naming a picked elevation text, the
// display rebuild, the height colour table, the Data Information text and the tilt test of
// a rotation.
#include <algorithm>
#include <cmath>
#include <set>

#include "model/data/model_data.h"
#include "orientation/rot/rotation.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace {

constexpr unsigned kIdsCameras = 17010;
constexpr unsigned kIdsImages = 17011;
constexpr unsigned kIds3DDataHeader = 17012;
constexpr unsigned kIdsLayers = 17013;
constexpr unsigned kIdsPoints = 17014;
constexpr unsigned kIdsPolylines = 17015;
constexpr unsigned kIdsPolylineVertices = 17016;
constexpr unsigned kIdsTins = 17017;
constexpr unsigned kIdsTriangles = 17018;
constexpr unsigned kIdsTinVertices = 17019;
constexpr unsigned kIdsOrthoHeader = 17020;
constexpr unsigned kIdsOrthoSize = 17021;
constexpr unsigned kIdsOrthoPixels = 17022;
constexpr unsigned kIdsGreyScale = 17023;
constexpr unsigned kIds256Colours = 17024;
constexpr unsigned kIdsFullColour = 17025;
constexpr unsigned kIdsMonochrome = 17026;
constexpr unsigned kIdsColourMode = 17027;
constexpr unsigned kIdsXRange = 17028;
constexpr unsigned kIdsYRange = 17029;
constexpr unsigned kIdsXResolution = 17030;
constexpr unsigned kIdsYResolution = 17031;

// The numbers in these texts are filled in two ways: "%d" places by FillCounts, and "%.4lf" places
// with a trailing "%s" by FillRange. A changed place needs its caller in FormatDataInformation
// changed too.
constexpr platform::StringEntry kTexts[] = {
    {kIdsCameras, "Cameras           \t:%d\n"},
    {kIdsImages, "Images             \t:%d\n"},
    {kIds3DDataHeader, "\n[ 3D Data ]\n"},
    {kIdsLayers, "Layers              \t:%d\n"},
    {kIdsPoints, "Points              \t:%d\n"},
    {kIdsPolylines, "Polylines           \t:%d\n"},
    {kIdsPolylineVertices, "Polyline Vertices \t:%d\n"},
    {kIdsTins, "TINs                 \t:%d\n"},
    {kIdsTriangles, "Triangles           \t:%d\n"},
    {kIdsTinVertices, "TIN Vertices       \t:%d\n"},
    {kIdsOrthoHeader, "\n[ Ortho-image ]\n"},
    {kIdsOrthoSize, "Width           \t:%d [pixels]\nHeight          \t:%d [pixels]\n"},
    {kIdsOrthoPixels, "Pixels          \t:%d [pixels]\n"},
    {kIdsGreyScale, "Gray Scale ( 8bits/pixel )"},
    {kIds256Colours, "256 Colors ( 8bits/pixel )"},
    {kIdsFullColour, "Full Color ( 24bits/pixel )"},
    {kIdsMonochrome, "Monochrome ( 1bit/pixel )"},
    {kIdsColourMode, "Color Mode\t:%s\n"},
    {kIdsXRange, "X Range\t:%.4lf - %.4lf [%s]\n"},
    {kIdsYRange, "Y Range\t:%.4lf - %.4lf [%s]\n"},
    {kIdsXResolution, "X Ground Resolution\t:%.4lf [%s/pixel]\n"},
    {kIdsYResolution, "Y Ground Resolution\t:%.4lf [%s/pixel]\n"},
};

std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

// Each "%d" in turn shows the next count; translated texts are never printf formats.
std::string FillCounts(std::string text, std::initializer_list<long long> values) {
    size_t from = 0;
    for (long long value : values) {
        const size_t at = text.find("%d", from);
        // Spare values are ignored once the text has no place left, and places without a value
        // stay in the text as "%d".
        if (at == std::string::npos)
            break;
        const std::string digits = std::to_string(value);
        text.replace(at, 2, digits);
        // The search goes on behind the digits just written, so for the size text {640, 480} puts
        // 640 in the width line and 480 in the height line.
        from = at + digits.size();
    }
    return text;
}

// The floating-point places first, then the "%s" places with the unit name.
std::string FillRange(unsigned id, std::initializer_list<double> values, const std::string& unit) {
    // Numbers go in before the unit, so nothing inside a unit name can be taken for a number
    // place.
    return platform::FillMessage(platform::FillNumbers(Text(id), values), unit);
}

}  // namespace

// Returns the smallest whole number, written as text, that no elevation text has as its name.
// Names "0", "1" and "3" give "2", and an empty list gives "0". The comparison is by text, so a
// text named "02" does not occupy "2". The loop ends because the set of names is finite.
std::string CModelData::NextElevationTextName() const {
    std::set<std::string> names;
    for (const CXYZ& text : m_elevationTexts)
        names.insert(text.name);
    for (long long n = 0;; ++n)
        if (names.count(std::to_string(n)) == 0)
            return std::to_string(n);
}

void CModelData::OnElevationTextPicked(CXYZ point) {
    point.name = NextElevationTextName();
    // The undo state is taken while the list is still unchanged. If it cannot be saved, the point
    // is not added and the document stays as it was.
    if (!SaveUndoState(true, kUndoElevationTexts, ""))
        return;
    m_elevationTexts.push_back(point);
    m_lastVertexValid = 0;
    m_showElevationTexts = 1;
    SetModifiedFlag(true);
    RedrawViews();
}

// Only flags the TINs; no display data is rebuilt here.
void CModelData::MarkDisplayDirty() {
    for (auto& tin : m_tins)
        tin->rebuildDisplay = 1;
}

// Fills 768 colours in three ramps of 256: red to yellow, yellow to cyan, cyan to blue. The joints
// repeat a colour, since entries 255 and 256 are both yellow and 511 and 512 both cyan. Entry 300
// has j = 44, which gives red 211, green 255 and blue 44, stored as 0x2CFFD3.
void CModelData::BuildHeightColourTable() {
    m_heightColours.clear();
    m_heightColours.reserve(768);
    const auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        // Red sits in the lowest byte and blue in the third, so pure blue is 0xFF0000.
        return r | (g << 8) | (b << 16);
    };
    for (std::uint32_t i = 0; i < 256; ++i)
        m_heightColours.push_back(rgb(255, i, 0));
    for (std::uint32_t j = 0; j < 256; ++j)
        m_heightColours.push_back(rgb(255 - j, 255, j));
    for (std::uint32_t k = 0; k < 256; ++k)
        m_heightColours.push_back(rgb(0, 255 - k, 255));
}

std::string CModelData::FormatDataInformation(const std::string& unitName, int coordinateSystem) {
    // Images have no list of their own here: the total is the sum of the image entries held by
    // each camera.
    long long images = 0;
    for (const CCamera& camera : m_cameras)
        images += static_cast<long long>(camera.strings.size());
    long long vertices = 0;
    for (const CPolyline& line : m_polylines)
        vertices += line.GetCount();
    long long tinVertices = 0, triangles = 0;
    for (auto& tin : m_tins) {
        // Vertices are counted by CountUsedPoints and not by the size of the point array, so the
        // two figures may differ.
        tinVertices += tin->CountUsedPoints();
        triangles += tin->triangles.GetSize();
    }

    std::string out;
    out += FillCounts(Text(kIdsCameras), {static_cast<long long>(m_cameras.size())});
    out += FillCounts(Text(kIdsImages), {images});
    out += Text(kIds3DDataHeader);
    out += FillCounts(Text(kIdsLayers), {static_cast<long long>(m_layers.size())});
    out += FillCounts(Text(kIdsPoints), {static_cast<long long>(m_points.size())});
    out += FillCounts(Text(kIdsPolylines), {static_cast<long long>(m_polylines.size())});
    out += FillCounts(Text(kIdsPolylineVertices), {vertices});
    out += "\n[ TIN ]\n";
    out += FillCounts(Text(kIdsTins), {static_cast<long long>(m_tins.size())});
    out += FillCounts(Text(kIdsTinVertices), {tinVertices});
    out += FillCounts(Text(kIdsTriangles), {triangles});
    out += Text(kIdsOrthoHeader);

    COrthoInfo ortho;
    const bool loaded = GetDisplayedOrthoInfo(ortho);
    // Without a displayed ortho-image the record is reset, so nothing a failed call may have
    // written reaches the report. The section is still printed, with an empty colour mode.
    if (!loaded)
        ortho = COrthoInfo();
    out += FillCounts(Text(kIdsOrthoSize), {ortho.width, ortho.height});
    // Both factors are widened before the multiplication: 50000 by 50000 pixels is 2,500,000,000,
    // more than a 32-bit int holds.
    out += FillCounts(Text(kIdsOrthoPixels),
                      {static_cast<long long>(ortho.width) * static_cast<long long>(ortho.height)});
    std::string mode;
    if (loaded) {
        // The grey test has to come before the plain 8-bit one, which would also match a grey
        // image. Depths not listed, such as 32, leave the mode empty.
        if (ortho.bitsPerPixel == 8 && ortho.grey)
            mode = Text(kIdsGreyScale);
        else if (ortho.bitsPerPixel == 8)
            mode = Text(kIds256Colours);
        else if (ortho.bitsPerPixel == 24)
            mode = Text(kIdsFullColour);
        else if (ortho.bitsPerPixel == 1)
            mode = Text(kIdsMonochrome);
    }
    out += platform::FillMessage(Text(kIdsColourMode), mode);
    // With the other coordinate system the X lines show y and the Y lines x.
    const bool swap = coordinateSystem != 0;
    // Ranges and resolutions swap together, so each resolution stays with its own axis. With x
    // from 100 to 200 and y from 500 to 700, a nonzero coordinate system prints the X Range as 500
    // to 700.
    const double xMin = swap ? ortho.yMin : ortho.xMin, xMax = swap ? ortho.yMax : ortho.xMax;
    const double yMin = swap ? ortho.xMin : ortho.yMin, yMax = swap ? ortho.xMax : ortho.yMax;
    const double xRes = swap ? ortho.yResolution : ortho.xResolution;
    const double yRes = swap ? ortho.xResolution : ortho.yResolution;
    out += FillRange(kIdsXRange, {xMin, xMax}, unitName);
    out += FillRange(kIdsYRange, {yMin, yMax}, unitName);
    out += FillRange(kIdsXResolution, {xRes}, unitName);
    out += FillRange(kIdsYResolution, {yRes}, unitName);
    return out;
}

// Turns the upright unit vector by the three angles and measures how far it leans from the z axis.
// A rotation that leaves the z axis in place returns 0; a tilt returns 1, and so does a vector
// turned upside down.
int CModelData::IsInclined(double omega, double phi, double kappa) {
    CRot rotation;
    rotation.FromAngles(4, CWPK(omega, phi, kappa));
    double x = 0, y = 0, z = 0;
    rotation.Transform(0.0, 0.0, 1.0, x, y, z);
    const double length = std::sqrt(x * x + y * y + z * z);
    // A vector without length has no direction and would divide by zero below, so it counts as
    // inclined.
    if (length <= 0.0)
        return 1;
    // Rounding can push the ratio just past 1, where acos gives NaN; the comparison would then
    // fail and a level rotation would be reported as inclined.
    const double cosine = std::clamp(z / length, -1.0, 1.0);
    // The double next below 1 already has an arc cosine of about 1.5e-8, so in effect 0 is
    // returned only when the cosine rounds to exactly 1.
    return std::acos(cosine) < 1e-12 ? 0 : 1;
}
