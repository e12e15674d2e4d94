// The rows of the orientation report windows, built from a COrientation.
#include "model/orientation/orientation_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/geometry/angles.h"
#include "workspace/paths.h"

namespace orientation_report {
namespace {

constexpr double kThousand = 1000.0;
constexpr double kLimit = 1.0;  // pixels; the comparison includes it

// One number in one of this file's fixed formats.
std::string Num(const char* format, double value) {
    // The buffer holds 63 characters and the terminator. snprintf cuts longer output, so a huge
    // value printed with "%lf" is shortened instead of overrunning the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

// A hint text with its "%d" place filled.
std::string TextWithCount(unsigned id, int count) {
    std::string s = Text(id);
    // Plain search and replace, not printf: only the first "%d" is filled, other percent signs
    // stay as they are, and a text without the place comes back unchanged.
    const size_t at = s.find("%d");
    if (at != std::string::npos)
        s.replace(at, 2, std::to_string(count));
    return s;
}

// Picks the fit that belongs to the image's transform kind. Null means that no fit exists, which
// callers show as a failure or as no rows. The pointer points into the image, so it must not
// outlive it.
const CPointPairs2D* FiducialFit(const CImage& im) {
    if (im.transformKind == CImage::kAffineTransform)
        return &im.affine;
    if (im.transformKind == CImage::kSimilarityTransform)
        return &im.similarity;
    return nullptr;
}

// Written as "greater than zero" so that NaN fails as well. It has to hold before PixelLength is
// called, because that divides by both components.
bool GoodPixelSize(const CImage& im) {
    return im.pixelSize.x > 0.0 && im.pixelSize.y > 0.0;
}

// The length of a photo vector in pixels, component by component.
double PixelLength(double x, double y, const CImage& im) {
    // Each component is scaled by its own pixel size before the two are combined, which matters
    // when pixels are not square. For example x 0.006 and y 0.016 with sizes 0.002 and 0.004 give
    // 3 and 4, so a length of 5 pixels.
    const double px = x / im.pixelSize.x, py = y / im.pixelSize.y;
    return std::sqrt(px * px + py * py);
}

// RMS of a relative orientation's y-parallaxes (photo units); false when it has none.
bool YParallaxRms(const CRelOri& rel, double& rms) {
    // An empty list would divide by zero below, so it is reported as false and rms keeps the
    // caller's value. For parallaxes 3 and 4 the result is sqrt(25 / 2), about 3.54.
    if (rel.yParallaxes.empty())
        return false;
    double sum = 0.0;
    for (double v : rel.yParallaxes)
        sum += v * v;
    rms = std::sqrt(sum / static_cast<double>(rel.yParallaxes.size()));
    return true;
}

// Accepts any p: the range tests come first, so an index that is negative or too large gives false
// and never reaches the vector.
bool RelOriComputed(const COrientation& o, int p) {
    return p >= 0 && p < static_cast<int>(o.relOris.size()) && o.relOris[p].result != 0;
}

// Compares the number of relative orientations with the number of pairs. Relative orientation p
// belongs to pair p, so the pages that walk both lists by one index give no rows when the counts
// differ.
bool PointsEqualToPairs(const COrientation& o) {
    return o.relOris.size() == o.pairs.size();
}

// Number of oriented images that observe point j.
int OrientedObservations(const COrientation& o, int j) {
    int n = 0;
    // An observation counts when GetObservation gives a non-negative index and the image is
    // oriented. CalculatedCoordinateRows uses the count to keep points seen in at least two such
    // images.
    for (int i = 0; i < static_cast<int>(o.images.size()); ++i)
        if (o.images[i].oriented > 0 && o.GetObservation(j, i) >= 0)
            ++n;
    return n;
}

// The state of one Result List row: the first hint found is the one shown.
struct Judge {
    // The two flags give three outcomes: ng set is a failure, ok alone is a pass, and neither
    // means that a value exists but is over the limit. Whatever sets ng must also clear ok.
    bool ok = true;
    bool ng = false;
    std::string hint;

    void Hint(const std::string& text) {
        // Later hints are dropped, so the order of the checks in a row is their priority: camera
        // settings come before fiducial marks, then tie points, then control points.
        if (hint.empty())
            hint = text;
    }
    // Besides returning the cell text this fails the whole row, so calling it inside a push_back
    // also changes the final judgement.
    std::string Ng() {
        ng = true;
        ok = false;
        return "NG";
    }
    std::string Value(double v) {
        std::string cell = Num("%6.2lf", v);
        // The unrounded value is judged. For example 1.004 is printed as 1.00 but gets no "OK" and
        // keeps the row from passing. NaN also ends up in the else branch.
        if (v <= kLimit)
            cell += " OK";
        else
            ok = false;
        return cell;
    }
    // ng is tested first. A row that is neither failed nor passed shows an empty cell.
    std::string Cell() const { return ng ? "NG" : ok ? "OK" : ""; }
};

// The fiducial cell of the images of one row (1 or 2 of them).
std::string FiducialCell(Judge& judge, const std::vector<const CImage*>& images) {
    bool any = false;
    for (const CImage* im : images)
        if (im && im->camera.fiducialFlag != 0)
            any = true;
    // With no fiducial camera in the row the cell stays blank and the judge is left untouched, so
    // the row can still pass.
    if (!any)
        return "";
    double v = 0.0;
    bool failed = false;
    for (const CImage* im : images) {
        if (!im || im->camera.fiducialFlag != 1)
            continue;
        // Has to come before PixelLength, which would otherwise divide by a zero pixel size.
        if (!GoodPixelSize(*im)) {
            failed = true;
            judge.Hint(Text(kIdsHintResolution));
            continue;
        }
        const CPointPairs2D* fit = FiducialFit(*im);
        if (fit) {
            // The worst image decides the cell: 0.40 and 1.30 pixels show 1.30 without "OK".
            v = std::max(v, PixelLength(fit->rms.x, fit->rms.y, *im));
        } else {
            failed = true;
            const int marks = static_cast<int>(im->fiducialMarks.size());
            // Below two marks the hint asks for more and names the count, such as "(1 pts)". With
            // two or more marks and still no fit, their positions are to be checked.
            judge.Hint(marks < 2 ? TextWithCount(kIdsHintFiducialCount, marks)
                                 : Text(kIdsHintFiducialPositions));
        }
    }
    // One failed image makes the cell "NG", even when the other image gave a usable value.
    return failed ? judge.Ng() : judge.Value(v);
}

// The image-coordinate residual of image i in pixels; false when it has none.
bool ImageResidualPixels(const COrientation& o, int i, double& pixels) {
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    // A count of zero or less means no residuals, and pixels is then left unchanged. Callers must
    // have checked the image's pixel size first, since the conversion below divides by it.
    if (o.ImageResiduals(i, residuals, rms, max) <= 0)
        return false;
    pixels = PixelLength(rms.x, rms.y, o.images[i]);
    return true;
}

// Tells whether an image also appears in another pair. The pair being judged is left out by its
// index, because it would match its own name and make every pair look connected.
bool IsPaired(const COrientation& o, const std::string& name, int self) {
    for (int q = 0; q < static_cast<int>(o.pairs.size()); ++q)
        if (q != self && (o.pairs[q].imageName0 == name || o.pairs[q].imageName1 == name))
            return true;
    return false;
}

}  // namespace

// ---- pages and kinds

std::vector<Page> PagesOfKind(int kind, bool fiducialPages, const COrientation* orientation) {
    std::vector<Page> pages;
    // Shared by kinds 0 to 2, where the Fiducial Mark page comes directly after the Result List.
    // Kinds 3 and 4 ignore the flag.
    auto fiducial = [&] {
        if (fiducialPages)
            pages.push_back(kFiducialMark);
    };
    switch (kind) {
        case 0:
            pages.push_back(kResultList);
            fiducial();
            pages.insert(pages.end(), {kYParallax, kImageCoordinates});
            break;
        case 1:
            pages.push_back(kResultList);
            fiducial();
            pages.insert(pages.end(), {kYParallax, kImageCoordinates, kCalculatedCoordinates});
            // The orientation may be null here; the report then simply has no Distance page.
            if (orientation && !orientation->lengths.empty())
                pages.push_back(kDistance);
            pages.insert(pages.end(), {kCameraLocations, kGroundResolution});
            break;
        case 2:
            pages.push_back(kResultList);
            fiducial();
            pages.insert(pages.end(), {kImageCoordinates, kCameraLocations});
            break;
        case 3:
            pages.push_back(kCameraLocations);
            break;
        case 4:
            pages.insert(pages.end(),
                         {kCameraLocations, kCalculatedCoordinates, kGroundResolution});
            break;
        default:
            break;
    }
    return pages;
}

unsigned TitleOfKind(int kind) {
    switch (kind) {
        case 0:
            return kIdsTitleError;
        case 1:
        case 2:
        case 4:
            return kIdsTitleResults;
        case 3:
            return kIdsTitleCameraList;
        default:
            return 0;
    }
}

unsigned RemeasureRefusal(Remeasure page, int selectedRows) {
    switch (page) {
        case Remeasure::Dlt:
            return selectedRows <= 0   ? kIdsNoImageSelected
                   : selectedRows >= 2 ? kIdsMultipleImages
                                       : 0;
        case Remeasure::ResultList:
            return selectedRows <= 0   ? kIdsNoPairOrImage
                   : selectedRows >= 2 ? kIdsMultiplePairsOrImages
                                       : 0;
        case Remeasure::ImageCoordinates:
            // The one page that accepts several rows: 1 to 4 points go on, 5 or more are refused.
            // The other pages need exactly one row.
            return selectedRows <= 0   ? kIdsNoPointSelected
                   : selectedRows >= 5 ? kIdsTooManyPoints
                                       : 0;
        case Remeasure::FiducialMark:
            return selectedRows <= 0   ? kIdsNoImageSelectedFid
                   : selectedRows >= 2 ? kIdsMultipleImages
                                       : 0;
        case Remeasure::YParallax:
            return selectedRows <= 0   ? kIdsNoPairSelected
                   : selectedRows >= 2 ? kIdsMultiplePairs
                                       : 0;
    }
    // Reached only if page holds a value outside the enumerators, since every enumerator returns
    // above.
    return 0;
}

int CurrentImageOfPairRow(const COrientation& o, int row) {
    if (row < 0 || row >= static_cast<int>(o.pairs.size()))
        return -1;
    const int a = o.FindImage(o.pairs[row].imageName0);
    const int b = o.FindImage(o.pairs[row].imageName1);
    // With one image missing its index is negative, so the larger value is the one that was found:
    // -1 and 4 give 4. With both missing the result stays negative.
    if (a < 0 || b < 0)
        return std::max(a, b);
    return std::min(a, b);
}

std::string ImageTitle(const COrientation& o, const std::string& imageName) {
    const int i = o.FindImage(imageName);
    // An image that the orientation does not hold still gets a label, taken from the name written
    // in the pair.
    return i >= 0 ? o.images[i].name : SplitPath(imageName, 1);
}

// ---- the DLT report dialog

std::vector<Column> DltResultColumns() {
    // The order must match the cells that DltResultRows fills by index: name, judge, RMS, message.
    // The other column lists are tied to their row builders in the same way.
    return {{kIdsDltImageName, nullptr, 15},
            {kIdsDltJudge, nullptr, 10},
            {0, " RMS[pixel] ", 15},
            {kIdsDltMessage, nullptr, 300}};
}

std::vector<Column> DltResidualColumns() {
    return {{kIdsDltPointName, nullptr, 15},
            {kIdsDltJudge, nullptr, 10},
            {0, "  dx[pixel]  ", 15},
            {0, "  dy[pixel]  ", 15}};
}

std::vector<Row> DltResultRows(const COrientation& o) {
    std::vector<Row> rows;
    for (size_t i = 0; i < o.images.size(); ++i) {
        const CImage& im = o.images[i];
        // There may be fewer DLTs than images. An image without one keeps its row, with only the
        // name filled.
        const CDlt* dlt = i < o.dlts.size() ? &o.dlts[i] : nullptr;
        const double rms = dlt ? std::hypot(dlt->rms.x, dlt->rms.y) : 0.0;
        // "OK" needs at least 8 ground points as well as a small RMS. With fewer points the RMS
        // and the message are still shown, but the judge cell is blank.
        const bool used8 = dlt && dlt->groundPoints.size() >= 8;
        Row row{im.name, used8 && rms <= im.pixelSize.x ? "OK" : "", "", ""};
        // Both RMS components are combined in photo units and then divided by the x pixel size.
        // For example 0.003 and 0.004 give 0.005, which is 0.50 pixel at a size of 0.01.
        if (dlt && im.pixelSize.x > 0.0)
            row[2] = Num("%10.2lf", rms / im.pixelSize.x);
        if (dlt)
            row[3] = dlt->methodText;
        rows.push_back(row);
    }
    return rows;
}

std::vector<Row> DltResidualRows(const COrientation& o, int row, std::string& message) {
    std::vector<Row> rows;
    // The row indexes both lists, and their lengths can differ, so it is checked against each.
    if (o.dlts.empty() || row < 0 || row >= static_cast<int>(o.dlts.size()) ||
        row >= static_cast<int>(o.images.size()))
        return rows;
    const CImage& im = o.images[row];
    const double px = im.pixelSize.x, py = im.pixelSize.y;
    for (const CXYZ& r : o.dlts[row].residuals) {
        Row cells{r.name, "", "", ""};
        // A negative mark shows as "NG" with blank dx and dy. Other residuals are measured against
        // the limit of one x pixel size.
        if (r.mark < 0) {
            cells[1] = "NG";
        } else {
            if (std::hypot(r.x, r.y) <= px)
                cells[1] = "OK";
            // Without a valid pixel size the cell shows 0.00 instead of dividing by zero.
            cells[2] = Num("%10.2lf", px > 0.0 ? r.x / px : 0.0);
            cells[3] = Num("%10.2lf", py > 0.0 ? r.y / py : 0.0);
        }
        rows.push_back(cells);
    }
    message = o.dlts[row].methodText;
    return rows;
}

// ---- Result List

std::vector<Column> ResultListColumns(int kind, bool fiducialPages) {
    std::vector<Column> columns{{kIdsImageName, nullptr, 70}, {kIdsJudge, nullptr, 20}};
    // The conditions for this column and for the Y-Parallax column must stay the same as in
    // ResultListRows, which appends its cells in this order. Kind 2 without fiducial pages gives
    // four columns: name, judge, image coordinates, message.
    if (fiducialPages)
        columns.push_back({kIdsFiducialColumn, nullptr, 70, true});
    if (kind != 2)
        columns.push_back({kIdsYParallaxColumn, nullptr, 70, true});
    columns.push_back({kIdsImageCoordColumn, nullptr, 70, true});
    columns.push_back({kIdsMessageColumn, nullptr, 500});
    return columns;
}

std::vector<Row> ResultListRows(const COrientation& o, int kind, bool fiducialPages) {
    std::vector<Row> rows;
    if (!PointsEqualToPairs(o))
        return rows;
    const bool yParallaxColumn = kind != 2;
    const bool anyControl = !o.controlPoints.empty();
    for (int p = 0; p < static_cast<int>(o.pairs.size()); ++p) {
        const CPair& pair = o.pairs[p];
        const int a = o.FindImage(pair.imageName0), b = o.FindImage(pair.imageName1);
        const CImage* left = a >= 0 ? &o.images[a] : nullptr;
        const CImage* right = b >= 0 ? &o.images[b] : nullptr;
        Judge judge;
        // A missing image counts as a camera without data.
        const bool focal =
            left && right && left->camera.focalLength > 0.0 && right->camera.focalLength > 0.0;
        // Focal length has no column of its own, so the failure is set on the flags directly and
        // shows only in the judge and message cells.
        if (!focal) {
            judge.ok = false;
            judge.ng = true;
            judge.Hint(Text(kIdsHintFocalLength));
        }
        const bool sizes = left && right && GoodPixelSize(*left) && GoodPixelSize(*right);
        if (!sizes) {
            judge.ok = false;
            judge.ng = true;
            judge.Hint(Text(kIdsHintResolution));
        }
        // The second cell is a placeholder. The judgement is known only after every later cell has
        // been evaluated, so it is written into row[1] at the end.
        Row row{ImageTitle(o, pair.imageName0) + " - " + ImageTitle(o, pair.imageName1), ""};
        if (fiducialPages)
            row.push_back(FiducialCell(judge, {left, right}));
        if (yParallaxColumn) {
            double rms = 0.0;
            // Parallaxes are scaled by the left image's y pixel size. No hint is needed in this
            // branch: a missing left image or an invalid size has already made the resolution
            // check above fail.
            if (!left || !(left->pixelSize.y > 0.0)) {
                row.push_back(judge.Ng());
            } else if (!RelOriComputed(o, p) || !YParallaxRms(o.relOris[p], rms)) {
                row.push_back(judge.Ng());
                // Fewer than 6 common points asks for more, with the count filled in, such as "(4
                // pts)". With 6 or more and still no result, the hint is to check their positions.
                const int n = o.CountCommonPoints(a, b);
                judge.Hint(n < 6 ? TextWithCount(kIdsHintTieCount, n) : Text(kIdsHintTiePositions));
            } else {
                row.push_back(judge.Value(rms / left->pixelSize.y));
            }
        }
        double ra = 0.0, rb = 0.0;
        // The order of the tests matters: sizes guarantees that both images exist and have valid
        // pixel sizes before a and b are used as indices and divisors. The larger of the two
        // residuals is judged.
        if (sizes && RelOriComputed(o, p) && ImageResidualPixels(o, a, ra) &&
            ImageResidualPixels(o, b, rb)) {
            row.push_back(judge.Value(std::max(ra, rb)));
        } else {
            row.push_back(judge.Ng());
            // Connected means that either image is also in another pair. Without control points
            // the hint speaks only of tie points. With them, a connected pair gets its hint by
            // whether FindChainOfPair finds a chain, and an unconnected pair is told to use
            // control points or another pair.
            const bool connected =
                IsPaired(o, pair.imageName0, p) || IsPaired(o, pair.imageName1, p);
            if (!anyControl)
                judge.Hint(Text(connected ? kIdsHintConnectNext : kIdsHintConnectAnother));
            else if (connected)
                judge.Hint(
                    Text(o.FindChainOfPair(p) < 0 ? kIdsHintControlOrNext : kIdsHintControlInSet));
            else
                judge.Hint(Text(kIdsHintControlOrAnother));
        }
        row.push_back(judge.hint);
        row[1] = judge.Cell();
        rows.push_back(row);
    }
    for (int i = 0; i < static_cast<int>(o.images.size()); ++i) {
        const CImage& im = o.images[i];
        bool paired = false;
        // Pair names are resolved to indices through FindImage, so an image counts as paired under
        // the same name matching that the pair rows use.
        for (const CPair& pair : o.pairs)
            if (o.FindImage(pair.imageName0) == i || o.FindImage(pair.imageName1) == i)
                paired = true;
        if (paired)
            continue;
        Judge judge;
        if (!(im.camera.focalLength > 0.0)) {
            judge.ok = false;
            judge.ng = true;
            judge.Hint(Text(kIdsHintFocalLength));
        }
        if (!GoodPixelSize(im)) {
            judge.ok = false;
            judge.ng = true;
            judge.Hint(Text(kIdsHintResolution));
        }
        Row row{im.name, ""};
        if (fiducialPages)
            row.push_back(FiducialCell(judge, {&im}));
        // The blank cell keeps the image coordinate and message cells under their own columns.
        if (yParallaxColumn)
            row.push_back("");
        double r = 0.0;
        if (GoodPixelSize(im) && ImageResidualPixels(o, i, r)) {
            row.push_back(judge.Value(r));
        } else {
            row.push_back(judge.Ng());
            // A single image has no tie points to rely on, so the hint is about control points:
            // below 4 it names the count, otherwise their positions are to be checked.
            const int n = o.CountControlPointsInImage(i);
            judge.Hint(n < 4 ? TextWithCount(kIdsHintControlCount, n)
                             : Text(kIdsHintControlPositions));
        }
        row.push_back(judge.hint);
        row[1] = judge.Cell();
        rows.push_back(row);
    }
    return rows;
}

// ---- Image Coordinates

std::vector<Column> ImageCoordinateColumns() {
    return {{kIdsImageName, nullptr, 80},
            {kIdsPointName, nullptr, 40},
            {0, "dxy[pixel]", 20},
            {kIdsPointJudge, nullptr, 20}};
}

std::vector<Row> ImageCoordinateRows(const COrientation& o) {
    struct Entry {
        Row row;
        double dxy;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < static_cast<int>(o.images.size()); ++i) {
        const CImage& im = o.images[i];
        // Images that are not oriented have nothing to compare a measurement with, and a bad pixel
        // size would break the conversion below, so both are left out.
        if (!GoodPixelSize(im) || im.oriented <= 0)
            continue;
        for (int j = 0; j < static_cast<int>(o.points.size()); ++j) {
            const int k = o.GetObservation(j, i);
            CXYZ m;
            if (k < 0 || !o.GetImagePoint(i, k, m))
                continue;
            Entry e{{im.name, o.points[j].name, "", ""}, 0.0};
            CXYZ p;
            // Without a computed point or a projection the measurement keeps its row, with dxy and
            // judge blank. Otherwise dxy is the pixel distance from the measured to the projected
            // position.
            if (o.points[j].mark > 0 && o.ProjectToImage(i, o.points[j], p)) {
                e.dxy = PixelLength(p.x - m.x, p.y - m.y, im);
                e.row[2] = Num("%10.2lf", e.dxy);
                if (e.dxy <= kLimit)
                    e.row[3] = "OK";
            }
            entries.push_back(e);
        }
    }
    // Largest first; the list compares the shown text, so compare the rounded values.
    auto shown = [](const Entry& e) {
        // strtod skips the padding spaces of "%10.2lf". A blank cell counts as 0 and so sorts to
        // the end, among the zero values.
        return e.row[2].empty() ? 0.0 : std::strtod(e.row[2].c_str(), nullptr);
    };
    // The stable sort keeps image order, then point order, among rows with the same shown value:
    // 1.234 and 1.231 both read 1.23 and do not swap.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& l, const Entry& r) { return shown(l) > shown(r); });
    std::vector<Row> rows;
    for (Entry& e : entries)
        rows.push_back(std::move(e.row));
    return rows;
}

// ---- Fiducial Mark

std::vector<Column> FiducialImageColumns() {
    return {{kIdsImageName, nullptr, 100},
            {kIdsPointJudge, nullptr, 20},
            {0, "dxy[pixel]", 20},
            {kIdsFiducialMarks, nullptr, 20}};
}

std::vector<Column> FiducialMarkColumns() {
    return {{kIdsPointName, nullptr, 20},
            {kIdsPointJudge, nullptr, 20},
            {0, "dx[pixel]", 20},
            {0, "dy[pixel]", 20}};
}

std::vector<Row> FiducialImageRows(const COrientation& o, std::vector<int>& images) {
    std::vector<Row> rows;
    // Filled in step with the rows, because skipped images make row numbers and image indices
    // differ. If image 1 of three is skipped, rows 0 and 1 stand for images 0 and 2.
    images.clear();
    for (int i = 0; i < static_cast<int>(o.images.size()); ++i) {
        const CImage& im = o.images[i];
        if (!GoodPixelSize(im))
            continue;
        Row row{im.name, "", "", ""};
        // Images with another flag value stay listed with blank cells, so they can still be
        // selected.
        if (im.camera.fiducialFlag == 1) {
            if (const CPointPairs2D* fit = FiducialFit(im)) {
                const double v = PixelLength(fit->rms.x, fit->rms.y, im);
                row[2] = Num("%6.2lf", v);
                row[3] = std::to_string(fit->refPoints.size());
                row[1] = v <= kLimit ? "OK" : "";
            } else {
                row[1] = "NG";
                row[2] = "NG";
                row[3] = "0";
            }
        }
        rows.push_back(row);
        images.push_back(i);
    }
    return rows;
}

std::vector<Row> FiducialMarkRows(const COrientation& o, int image) {
    std::vector<Row> rows;
    if (image < 0 || image >= static_cast<int>(o.images.size()))
        return rows;
    const CImage& im = o.images[image];
    const CPointPairs2D* fit = FiducialFit(im);
    if (im.camera.fiducialFlag != 1 || !GoodPixelSize(im) || !fit)
        return rows;
    for (const CXYZ& r : fit->residuals) {
        // dx and dy keep their sign, but the judgement uses their combined length: 0.80 and 0.70
        // give about 1.06, so no "OK" although each is below 1.
        const double dx = r.x / im.pixelSize.x, dy = r.y / im.pixelSize.y;
        rows.push_back({r.name, std::hypot(dx, dy) <= kLimit ? "OK" : "", Num("%6.2lf", dx),
                        Num("%6.2lf", dy)});
    }
    return rows;
}

// ---- Y-Parallax

std::vector<Column> YParallaxPairColumns() {
    return {{kIdsPairName, nullptr, 100},
            {kIdsPairJudge, nullptr, 20},
            {0, "y-prx[pixel]", 20},
            {kIdsTiePoints, nullptr, 20}};
}

std::vector<Column> YParallaxTieColumns() {
    return {{kIdsPointName, nullptr, 20}, {kIdsPointJudge, nullptr, 20}, {0, "y-prx[pixel]", 20}};
}

std::vector<Row> YParallaxPairRows(const COrientation& o) {
    std::vector<Row> rows;
    if (!PointsEqualToPairs(o) || o.pairs.empty())
        return rows;
    for (int p = 0; p < static_cast<int>(o.pairs.size()); ++p) {
        const CPair& pair = o.pairs[p];
        const int a = o.FindImage(pair.imageName0), b = o.FindImage(pair.imageName1);
        Row row{ImageTitle(o, pair.imageName0) + " - " + ImageTitle(o, pair.imageName1), "", "",
                ""};
        // The pair stays in the list with only its name. The test of py below is still needed,
        // since a size with only x set can get past this one.
        if (a < 0 || b < 0 || o.images[a].pixelSize.Length() == 0.0 ||
            o.images[b].pixelSize.Length() == 0.0) {
            rows.push_back(row);
            continue;
        }
        bool ok = true, ng = false;
        const double py = o.images[a].pixelSize.y;
        double rms = 0.0;
        if (!(py > 0.0)) {
            ng = true;
        } else if (RelOriComputed(o, p) && YParallaxRms(o.relOris[p], rms)) {
            const double v = rms / py;
            row[2] = Num("%6.2lf", v);
            if (v > kLimit)
                ok = false;
        } else {
            ng = true;
        }
        // The tie point count is shown for failed pairs too, where it helps to explain the "NG".
        row[3] = std::to_string(o.CountCommonPoints(a, b));
        row[1] = ng ? "NG" : ok ? "OK" : "";
        rows.push_back(row);
    }
    return rows;
}

std::vector<Row> YParallaxTieRows(const COrientation& o, int pair) {
    std::vector<Row> rows;
    // The index is checked against both lists, because this function does not require them to be
    // equally long.
    if (!RelOriComputed(o, pair) || pair >= static_cast<int>(o.pairs.size()))
        return rows;
    const int a = o.FindImage(o.pairs[pair].imageName0);
    if (a < 0 || !(o.images[a].pixelSize.y > 0.0))
        return rows;
    const CRelOri& rel = o.relOris[pair];
    const double py = o.images[a].pixelSize.y;
    for (size_t i = 0; i < rel.yParallaxes.size(); ++i) {
        const double v = rel.yParallaxes[i] / py;
        // Parallax i belongs to point i of the first photo. If that list is shorter, the name is
        // left blank instead of reading past its end.
        const std::string name =
            i < rel.photoPoints[0].size() ? rel.photoPoints[0][i].name : std::string();
        rows.push_back({name, std::fabs(v) <= kLimit ? "OK" : "", Num("%6.2lf", v)});
    }
    return rows;
}

// ---- Distance

std::vector<Column> DistanceColumns() {
    return {{kIdsPtName1, nullptr, 40},
            {kIdsPtName2, nullptr, 40},
            {0, "L0 [%s]", 50},
            {0, "L1 [%s]", 50},
            {0, "DL [%s]", 50}};
}

std::vector<Row> DistanceRows(const COrientation& o) {
    std::vector<Row> rows;
    for (const CLength& length : o.lengths) {
        const double l0 = length.distance / kThousand;
        Row row{length.firstName, length.secondName, Num("%.4lf", l0), "", ""};
        const int a = o.FindPoint(length.firstName), b = o.FindPoint(length.secondName);
        // Both end points must be found and have a positive mark. Otherwise the known length is
        // shown alone, with L1 and DL blank.
        if (a >= 0 && b >= 0 && o.points[a].mark > 0 && o.points[b].mark > 0) {
            const double l1 = o.points[a].Distance(o.points[b]) / kThousand;
            row[3] = Num("%.4lf", l1);
            // Computed minus known, so a positive value means the model is too long. A known 2500
            // and a computed 2503 show 2.5000, 2.5030 and 0.0030; the difference is taken before
            // rounding.
            row[4] = Num("%.4lf", l1 - l0);
        }
        rows.push_back(row);
    }
    return rows;
}

// ---- Camera Locations, Calculated Coordinates, Ground Resolution

std::vector<Column> CameraLocationColumns() {
    return {{kIdsImageName, nullptr, 50}, {0, "Xo [%s]", 40},       {0, "Yo [%s]", 40},
            {0, "Zo [%s]", 40},           {kIdsOmega, nullptr, 20}, {kIdsPhi, nullptr, 20},
            {kIdsKappa, nullptr, 20}};
}

std::vector<Column> CalculatedCoordinateColumns() {
    return {{kIdsPointName, nullptr, 50}, {0, "X [%s]", 50},  {0, "Y [%s]", 50}, {0, "Z [%s]", 50},
            {0, "DX [%s]", 30},           {0, "DY [%s]", 30}, {0, "DZ [%s]", 30}};
}

std::vector<Column> GroundResolutionColumns() {
    return {{kIdsPairName, nullptr, 80}, {kIdsBaseLength, nullptr, 20},
            {kIdsHeight, nullptr, 20},   {kIdsBhRatio, nullptr, 20},
            {kIdsPlaneRes, nullptr, 20}, {kIdsDepthRes, nullptr, 20}};
}

std::vector<Row> CameraLocationRows(const COrientation& o, std::vector<CXYZ>& records) {
    std::vector<Row> rows;
    records.clear();
    constexpr double kDegrees = 180.0 / kPi;
    for (int i = 0; i < static_cast<int>(o.images.size()); ++i) {
        CImage im;
        // An image that cannot be fetched gets neither a row nor a record, which keeps the two
        // lists aligned by index.
        if (!o.GetImage(i, im))
            continue;
        // The orientation's origin is added back before scaling: a centre of 1500 with an origin
        // of 10000 is shown as 11.5000.
        CXYZ position(im.center.x + o.origin.x, im.center.y + o.origin.y, im.center.z + o.origin.z);
        position /= kThousand;
        Row row{im.name, "", "", "", "", "", ""};
        // An image that is not oriented shows only its name, but its record is still stored below,
        // and the mark taken from oriented tells the two cases apart.
        if (im.oriented > 0) {
            row[1] = Num("%10.4lf", position.x);
            row[2] = Num("%10.4lf", position.y);
            row[3] = Num("%10.4lf", position.z);
            row[4] = Num("%10.3lf", im.angles.omega * kDegrees);
            row[5] = Num("%10.3lf", im.angles.phi * kDegrees);
            row[6] = Num("%10.3lf", im.angles.kappa * kDegrees);
        }
        position.layer = Text(kIdsReservedCamera);
        position.name = im.name;
        position.off = 1;
        position.mark = im.oriented;
        position.selected = 0;
        records.push_back(position);
        rows.push_back(row);
    }
    return rows;
}

std::vector<Row> CalculatedCoordinateRows(const COrientation& o, std::vector<CXYZ>& records) {
    std::vector<Row> rows;
    records.clear();
    for (int j = 0; j < static_cast<int>(o.points.size()); ++j) {
        const CXYZ& point = o.points[j];
        // A point needs a positive mark and observations in at least two oriented images. Skipped
        // points get no record either, so rows and records stay in step.
        if (point.mark <= 0 || OrientedObservations(o, j) <= 1)
            continue;
        CXYZ record(point.name, point.x + o.origin.x, point.y + o.origin.y, point.z + o.origin.z);
        record /= kThousand;
        Row row{point.name,
                Num("%10.4lf", record.x),
                Num("%10.4lf", record.y),
                Num("%10.4lf", record.z),
                "",
                "",
                ""};
        // Links the point to its control point. A result outside the list means there is none, and
        // the three difference cells stay blank.
        const int g = o.GetPointRow(j);
        if (g >= 0 && g < static_cast<int>(o.controlPoints.size())) {
            const CXYZ& c = o.controlPoints[g];
            // Computed minus control coordinate, taken from the stored values of both, so the
            // origin that was added to the record plays no part here.
            row[4] = Num("%8.4lf", (point.x - c.x) / kThousand);
            row[5] = Num("%8.4lf", (point.y - c.y) / kThousand);
            row[6] = Num("%8.4lf", (point.z - c.z) / kThousand);
        }
        record.layer = Text(kIdsReservedCalculated);
        record.off = 0;
        record.mark = 1;
        record.selected = 0;
        records.push_back(record);
        rows.push_back(row);
    }
    return rows;
}

ControlStatistics CalculatedCoordinateStatistics(const COrientation& o) {
    ControlStatistics s;
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    const int n = o.ControlResiduals(residuals, rms, max);
    if (n > 0) {
        s.sx = Num("%.4lf", rms.x / kThousand);
        s.sy = Num("%.4lf", rms.y / kThousand);
        s.sz = Num("%.4lf", rms.z / kThousand);
        // The largest residuals can be negative, so they are shown by magnitude.
        s.dx = Num("%.4lf", std::fabs(max.x) / kThousand);
        s.dy = Num("%.4lf", std::fabs(max.y) / kThousand);
        s.dz = Num("%.4lf", std::fabs(max.z) / kThousand);
    }
    s.count = n > 0 ? static_cast<int>(residuals.size()) : 0;
    return s;
}

std::vector<Row> GroundResolutionRows(const COrientation& o) {
    std::vector<Row> rows;
    if (!PointsEqualToPairs(o) || o.pairs.empty())
        return rows;
    for (int p = 0; p < static_cast<int>(o.pairs.size()); ++p) {
        const CPair& pair = o.pairs[p];
        Row row{ImageTitle(o, pair.imageName0) + " - " + ImageTitle(o, pair.imageName1),
                "",
                "",
                "",
                "",
                ""};
        const int a = o.FindImage(pair.imageName0), b = o.FindImage(pair.imageName1);
        CXYZ centroid;
        // The index tests must come before the images are accessed, and CommonPointsCentroid comes
        // last because it fills centroid, which is read only when everything held.
        const bool usable = RelOriComputed(o, p) && a >= 0 && b >= 0 &&
                            o.images[a].pixelSize.Length() > 0.0 &&
                            o.images[b].pixelSize.Length() > 0.0 && o.images[a].oriented > 0 &&
                            o.images[b].oriented > 0 && o.CommonPointsCentroid(a, b, centroid);
        if (usable) {
            const CImage& left = o.images[a];
            const double base = left.center.Distance(o.images[b].center);
            // Height is the straight distance from the left camera centre to the centroid of the
            // common points, not a vertical difference.
            const double height = left.center.Distance(centroid);
            // All three are used as divisors below, so a zero in any of them leaves the cells
            // blank while the pair keeps its row.
            if (base > 0.0 && height > 0.0 && left.camera.focalLength > 0.0) {
                // The size of one pixel projected to that distance. With height 10000, pixel size
                // 0.005 and focal length 50 it is 1, shown as 0.0010. A base of 2000 then gives a
                // B/H ratio of 0.20 and a depth resolution of 10000 * 1 / 2000 = 5, shown as
                // 0.0050.
                const double plane = height * left.pixelSize.x / left.camera.focalLength;
                row[1] = Num("%10.4lf", base / kThousand);
                row[2] = Num("%10.4lf", height / kThousand);
                row[3] = Num("%6.2lf", base / height);
                row[4] = Num("%8.4lf", plane / kThousand);
                row[5] = Num("%8.4lf", height * plane / base / kThousand);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace orientation_report
