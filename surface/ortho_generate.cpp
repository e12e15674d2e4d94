// Generation of an ortho image from oriented photographs and a TIN, tile by tile.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "image/raster/image_stream.h"
#include "orientation/elements/image_rectifier.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/text.h"
#include "surface/ortho_image.h"
#include "surface/ortho_texts.h"

namespace {

// Edge of a square tile when the image is split. A buffer of one float per pixel then takes 1024 *
// 1024 * 4 bytes, which is 4 MB, whatever the size of the image.
constexpr int kTileSize = 1024;
constexpr int kMaxImages = 127;
constexpr int kMaxSide = 65535;

// Stores the bare floats with no header, so the length is the only thing ReadFloats can check when
// it takes them back. A failure comes back as false rather than as an exception.
bool WriteFloats(const std::string& path, const std::vector<float>& values) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite |
                             platform::open_flags::kBinary))
        return false;
    try {
        file.Write(values.data(), values.size() * sizeof(float));
        file.Close();
    } catch (const platform::FileException&) {
        file.Abort();
        return false;
    }
    return true;
}

// Reads exactly values.size() floats; a short or missing file is refused.
bool ReadFloats(const std::string& path, std::vector<float>& values) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return false;
    try {
        const size_t bytes = values.size() * sizeof(float);
        // The length is compared before the read, so a file left by a tile of another size is
        // refused with the buffer still untouched. A read that breaks off later may have
        // overwritten part of it.
        if (file.GetLength() != bytes || file.Read(values.data(), bytes) != bytes)
            return false;
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// The counterpart of ReadTileBmp, which relies on the pixel rows coming last in what is written
// here.
bool WriteTileBmp(const std::string& path, const CDib& tile) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite |
                             platform::open_flags::kBinary))
        return false;
    if (!tile.Write(file)) {
        file.Abort();
        return false;
    }
    // A close that fails is a tile not written, never an exception out of the generation.
    try {
        file.Close();
    } catch (const platform::FileException&) {
        file.Abort();
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- progress

// Reads a tile written by WriteTileBmp back into the tile image in place (its pixel rows
// end the stream), so no buffer is made per tile: the file must hold exactly the header
// and rows of a tile of this size and depth.
bool COrthoImage::ReadTileBmp(const std::string& path, CDib& tile) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return false;
    const uint64_t bytes = static_cast<uint64_t>(tile.GetImageSize());
    // The colour table counts 4 bytes an entry: an 8-bit tile with 256 entries has 1024 bytes
    // between the headers and the rows, a 24-bit tile without a table has none. A wrong sum here
    // would shift the pixels that are read.
    const uint64_t headers = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * tile.GetColorEntries();
    try {
        if (tile.GetPixels() == nullptr || file.GetLength() != headers + bytes)
            return false;
        file.Seek(static_cast<int64_t>(headers), platform::SeekFrom::Begin);
        return file.Read(tile.GetPixels(), bytes) == bytes;
    } catch (const platform::FileException&) {
        return false;
    }
}

// The progress window is optional. This method, SetRange, SetPos and Cancelled do the null test,
// so the generation can call them freely.
void COrthoImage::SetStatus(unsigned id, const std::vector<long long>& values) {
    if (progress != nullptr)
        progress->SetStatus(ortho_text::FormatNumbers(id, values));
}

void COrthoImage::SetRange(int upper) {
    if (progress != nullptr)
        progress->SetRange(0, upper);
}

void COrthoImage::SetPos(int pos) {
    if (progress != nullptr)
        progress->SetPos(pos);
}

// Without a progress object nothing can cancel, and the run goes on to its end.
bool COrthoImage::Cancelled() {
    return progress != nullptr && progress->CheckCancelButton();
}

// Returns false in every case, so a check can show its message and leave the caller in one
// statement.
bool COrthoImage::FailWith(unsigned id) {
    ortho_text::Show(id);
    return false;
}

// ---------------------------------------------------------------- preparation

void COrthoImage::SetFrameRotation() {
    // The transposed matrix of a rotation is its inverse, so back_ turns points of the ortho frame
    // back into the ground frame the photographs were oriented in. It has to be set again whenever
    // rot0, rot1 or rot2 change.
    back_.FromAnglesDegTransposed(CWPK(rot0, rot1, rot2));
}

// Accepts any index, and a missing orientation, by answering false, so callers need no range test
// of their own.
bool COrthoImage::IsImageSelected(int k) const {
    return orientation != nullptr && k >= 0 && k < static_cast<int>(orientation->images.size()) &&
           orientation->images[k].state > 0;
}

int COrthoImage::SelectedImageCount() const {
    int n = 0;
    for (int k = 0; orientation != nullptr && k < static_cast<int>(orientation->images.size()); ++k)
        n += IsImageSelected(k) ? 1 : 0;
    return n;
}

// Steps shared by Prepare and PrepareRemake: the selection, the DLT records, the centroids
// (distance mode 1) and the photo windows.
bool COrthoImage::PrepareImages() {
    const int selected = SelectedImageCount();
    if (selected == 0)
        return FailWith(ortho_text::kNoImageSelected);
    // The limit applies to the selected photographs, not to the number held by the orientation.
    if (selected > kMaxImages) {
        ortho_text::ShowNumbers(ortho_text::kTooManyImages, {kMaxImages});
        return false;
    }
    COrientation& o = *orientation;
    const int n = static_cast<int>(o.images.size());
    // Records that are already there are kept and only an empty list is built. Afterwards the list
    // must run parallel to the images, because both are indexed by the same k.
    if (o.dlts.empty())
        o.BuildAllDlt();
    if (static_cast<int>(o.dlts.size()) != n)
        return FailWith(ortho_text::kOrientationUnknown);
    // A selected photograph needs at least 8 parameters in its record. Photographs that are not
    // selected may have fewer, since they are never projected.
    for (int k = 0; k < n; ++k)
        if (IsImageSelected(k) && o.dlts[k].parameters.size() <= 7)
            return FailWith(ortho_text::kOrientationUnknown);

    // Sized for all images, selected or not, so that the index k of the orientation can be used
    // directly.
    imageCentroids.assign(n, CXYZ());
    if (distanceMode == 1) {
        for (int k = 0; k < n; ++k) {
            if (!IsImageSelected(k))
                continue;
            CXYZ c;
            // The centroid of the control points is preferred, and that of the other points is the
            // fallback. A selected photograph with neither has no distance in this mode, so the
            // preparation ends.
            if (!o.ControlCentroidInImage(k, c) && !o.PointCentroidInImage(k, c))
                return false;
            // Adds the origin and divides by 1000, the reverse of the step ProjectTile makes
            // before projecting, so the centroid can be compared with unscaled ground points. With
            // an origin of 5000, a value of 2000 becomes 7.0.
            imageCentroids[k].Set((c.x + o.origin.x) / 1000.0, (c.y + o.origin.y) / 1000.0,
                                  (c.z + o.origin.z) / 1000.0);
        }
    }

    windowMin.assign(n, CXYZ());
    windowMax.assign(n, CXYZ());
    for (int k = 0; k < n; ++k) {
        if (!IsImageSelected(k))
            continue;
        const CImage& image = o.images[k];
        // The limits start inside out, so the first point taken sets all four, and x0 <= x1 stays
        // false when no point was taken.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        auto take = [&](double x, double y) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        };
        // With fiducial marks the window is the box around the marks, in photo coordinates.
        // Otherwise it is found from the pixels along the image border.
        if (image.camera.fiducialFlag == 1) {
            for (const CXYZ& mark : image.camera.fiducialMarks)
                take(mark.x, mark.y);
        } else {
            const int w = image.width, h = image.height;
            auto border = [&](int column, int row) {
                CXYZ photo;
                if (image.PixelToPhoto(CXYZ(column, row, 0.0), photo, true))
                    take(photo.x, photo.y);
            };
            // The whole border is walked, not just the corners, because a conversion that bends
            // the edges can have its extreme in the middle of a side. Border pixels that do not
            // convert are left out.
            for (int c = 0; c < w; ++c)
                border(c, 0);
            for (int r = 0; r < h; ++r)
                border(w - 1, r);
            for (int c = 0; c < w; ++c)
                border(c, h - 1);
            for (int r = 0; r < h; ++r)
                border(0, r);
        }
        // No mark or no convertible border leaves an empty window that accepts nothing.
        if (x0 <= x1 && y0 <= y1) {
            windowMin[k].Set(x0, y0, 0.0);
            windowMax[k].Set(x1, y1, 0.0);
        }
    }
    return true;
}

// Starts a new ortho image: the old contents go first, then the inputs are kept for the create
// calls that follow. Extent and resolution stay zero until one of those calls sets them. Mode 0
// ranks photographs by distance to their centre, mode 1 by distance to the centroid of their
// points; any other mode is refused.
bool COrthoImage::Prepare(COrientation* source, int mode, CTin* surface, int flag, double angle0,
                          double angle1, double angle2) {
    Clear();
    orientation = source;
    if (source == nullptr || (mode != 0 && mode != 1))
        return false;
    distanceMode = mode;
    tin = surface;
    // A missing TIN is let through at this stage, but the create calls refuse to run without one.
    if (tin != nullptr) {
        tin->SortTrianglesByHeight();
        tin->CollectBorder();
    }
    xmin = xmax = ymin = ymax = xres = yres = 0;
    rot0 = angle0;
    rot1 = angle1;
    rot2 = angle2;
    SetFrameRotation();
    flagValue = flag;
    return PrepareImages();
}

// Readies an existing image for RemakeInside. Extent, resolution, rotation angles and distance
// mode are taken as the object holds them, so the new pixels fall on the same grid as the old
// ones.
bool COrthoImage::PrepareRemake(COrientation* source, CTin* surface, int flag) {
    if (IsEmpty())
        return FailWith(ortho_text::kOrthoNotCreated);
    orientation = source;
    tin = surface;
    if (source == nullptr)
        return false;
    if (tin != nullptr)
        tin->SortTrianglesByHeight();
    // Extent and resolution are tested before any work because the conversion between ground and
    // pixels depends on them. A width or height of practically zero, or a negative one, is
    // refused.
    if (xmax - xmin < 1e-10 || ymax - ymin < 1e-10)
        return FailWith(ortho_text::kAreaIncorrect);
    if (xres <= 1e-10 || yres <= 1e-10)
        return FailWith(ortho_text::kResolutionIncorrect);
    flagValue = flag;
    SetFrameRotation();
    return PrepareImages();
}

// ---------------------------------------------------------------- entry points

bool COrthoImage::CreateMappedAndGenerate(const std::string& path, double x0, double x1, double y0,
                                          double y1, double resX, double resY, int colourMode,
                                          int outside, int colourAdjust, int reference) {
    // Both are set by Prepare and dropped again after a successful run, so each generation needs
    // its own Prepare.
    if (orientation == nullptr || tin == nullptr) {
        Clear();
        return false;
    }
    xmin = x0;
    xmax = x1;
    ymin = y0;
    ymax = y1;
    xres = resX;
    yres = resY;
    area = nullptr;
    int w = 0, h = 0;
    // The size in whole pixels comes from the requested extent, and the extent is then fitted to
    // that size. With xmin 100, xres 0.5 and a width of 10, xmax becomes 105 whatever was asked
    // for.
    GetSizeFromExtent(w, h);
    // Rows and the stored geo-reference both anchor on ymin (and columns on xmin), so the
    // generated pixels sit where the saved image says they do.
    xmax = xmin + w * xres;
    ymax = ymin + h * yres;
    // The order matters: Generate writes into the image that the first call creates, and the
    // commit comes only after a complete run. The first failure skips the rest and clears the
    // object.
    if (!CreateMappedImage(path, w, h, colourMode) ||
        !Generate(outside, colourAdjust, reference, 0) || !CommitMappedImage()) {
        Clear();
        return false;
    }
    xmax = xmin + Width() * xres;
    ymax = ymin + Height() * yres;
    ResetTables();
    DeleteTempFiles();
    // The pointers are dropped, not deleted: the orientation and the TIN stay with the caller, and
    // this object must not reach them after the run.
    orientation = nullptr;
    tin = nullptr;
    area = nullptr;
    return true;
}

// Does the same as CreateMappedAndGenerate with an image in memory, so there is no file to commit.
// It needs a preceding Prepare, and a failed run leaves the object cleared.
bool COrthoImage::CreateAndGenerate(double x0, double x1, double y0, double y1, double resX,
                                    double resY, int colourMode, int outside, int colourAdjust,
                                    int reference) {
    if (orientation == nullptr || tin == nullptr) {
        Clear();
        return false;
    }
    xmin = x0;
    xmax = x1;
    ymin = y0;
    ymax = y1;
    xres = resX;
    yres = resY;
    area = nullptr;
    int w = 0, h = 0;
    GetSizeFromExtent(w, h);
    xmax = xmin + w * xres;
    ymax = ymin + h * yres;
    // A size of zero leaves an empty image on purpose; the checks at the start of Generate then
    // refuse it and the method ends in the failure branch.
    if (w > 0 && h > 0)
        CreateImage(*this, w, h, colourMode, backgroundValue);
    else
        Empty();
    if (!Generate(outside, colourAdjust, reference, 0)) {
        Clear();
        return false;
    }
    xmax = xmin + Width() * xres;
    ymax = ymin + Height() * yres;
    ResetTables();
    DeleteTempFiles();
    orientation = nullptr;
    tin = nullptr;
    area = nullptr;
    return true;
}

// Generates again inside the polygon only, or over the whole image when the polygon is null, and
// leaves the other pixels as they are. Unlike the create calls it does not clear the image on
// failure, so a cancelled run may leave part of the area renewed. PrepareRemake has to come before
// each call, since the inputs are dropped either way.
bool COrthoImage::RemakeInside(const CPolyline* polygon, int outside, int colourAdjust,
                               int reference) {
    if (orientation == nullptr || tin == nullptr)
        return false;
    area = polygon;
    const bool ok = Generate(outside, colourAdjust, reference, 1);
    ResetTables();
    DeleteTempFiles();
    orientation = nullptr;
    tin = nullptr;
    area = nullptr;
    return ok;
}

// Runs the stages in their fixed order: check, order the photographs, plan the tiles, then heights
// and composition. A tiled run without colour adjustment finishes one tile with all photographs
// before the next. Other runs build the heights of all tiles first and then go photograph by
// photograph, which needs the tile files when there is more than one tile.
bool COrthoImage::Generate(int outside, int colourAdjust, int reference, int remake) {
    if (!CheckInputs())
        return false;
    if (!BuildImageOrder(reference, outside, colourAdjust, remake))
        return false;
    PlanTiles(colourAdjust);
    MakeTileFileNames();
    // Without colour adjustment no photograph needs statistics over the whole image, so a
    // tiled run takes tile by tile through every photograph, with no tile files at all.
    if (!colourAdjust && tileCount > 1)
        return ComposeByTiles(outside);
    if (!BuildTileDem(outside))
        return false;
    return ComposeAll(remake, colourAdjust);
}

// Holds the conditions the later stages do not test again: an image of at least two columns and
// rows, a pixel depth they can write, a TIN with triangles and an orientation with images.
// PlanTiles divides by the tile size and relies on this.
bool COrthoImage::CheckInputs() {
    const int w = Width(), h = Height();
    if (w > kMaxSide) {
        ortho_text::ShowNumbers(ortho_text::kXSizeTooLarge, {kMaxSide});
        return false;
    }
    if (h > kMaxSide) {
        ortho_text::ShowNumbers(ortho_text::kYSizeTooLarge, {kMaxSide});
        return false;
    }
    // Samples are written as brightness values, so an 8-bit image is accepted only with a grey
    // palette, where index and brightness mean the same.
    if (GetBitCount() != 24 && !(GetBitCount() == 8 && IsGray256()))
        return false;
    int c0 = 0, r0 = 0, c1 = w - 1, r1 = h - 1;
    if (area != nullptr) {
        if (area->GetCount() < 3)
            return FailWith(ortho_text::kAreaIncorrect);
        // This turns the caller's own polygon, in spite of the const pointer.
        const_cast<CPolyline*>(area)->MakeCounterClockwise();
        double ax0, ax1, ay0, ay1, az0, az1;
        area->GetExtent(ax0, ax1, ay0, ay1, az0, az1);
        // Rows count downwards while y grows upwards, so the smallest x with the largest y gives
        // the first column and row, and the opposite corner gives the last.
        GroundToPixel(ax0, ay1, c0, r0);
        GroundToPixel(ax1, ay0, c1, r1);
    }
    r0 = std::max(r0, 0);
    // The part of the area inside the image must span at least two columns and two rows. With a
    // width of 100 and an area from column 99 to 120, min(99, 120) - 99 is 0 and the area is
    // refused.
    if (std::min(w - 1, c1) - std::max(c0, 0) <= 0 || std::min(h - 1, r1) - r0 <= 0)
        return FailWith(ortho_text::kAreaIncorrect);
    if (tin == nullptr || tin->triangles.GetSize() == 0)
        return FailWith(ortho_text::kTinNotCreated);
    if (orientation == nullptr || orientation->images.empty())
        return false;
    return true;
}

// Fills imageOrder with indices into the orientation; later stages speak of a position in this
// list. Without adjustment the order is that of the orientation, and it decides ties, because the
// earlier photograph keeps a pixel at equal distance.
bool COrthoImage::BuildImageOrder(int reference, int outside, int colourAdjust, int /*remake*/) {
    imageOrder.clear();
    if (colourAdjust && orientation->images.size() > 1)
        return OrderImagesByOverlap(reference, outside);
    for (int k = 0; k < static_cast<int>(orientation->images.size()); ++k)
        if (IsImageSelected(k))
            imageOrder.push_back(k);
    return true;
}

// Bytes wanted for a run in one piece. A 24-bit image takes 18 bytes a pixel with adjustment and
// 17 without, so 10000 x 8000 pixels with adjustment need 1,440,000,000 bytes. The 64-bit product
// is needed because the largest permitted image has more pixels than an int can count.
uint64_t COrthoImage::MemoryNeed(int colourAdjust) const {
    const uint64_t pixels = static_cast<uint64_t>(Width()) * static_cast<uint64_t>(Height());
    const uint64_t bpp = static_cast<uint64_t>(GetBytesPerPixel());
    return colourAdjust ? pixels * (2 * bpp + 12) : pixels * (14 + bpp);
}

// Takes the whole image as one tile when memory suffices, which also avoids the tile files.
// Otherwise the tile counts are rounded up: 2500 x 1800 pixels give (2500 + 1023) / 1024 = 3
// columns and 2 rows, 6 tiles in all. Edge tiles keep the full size and reach past the image, so
// the loops over them clip to the image. A nonzero memoryLimit replaces the measured memory.
void COrthoImage::PlanTiles(int colourAdjust) {
    const uint64_t available = memoryLimit != 0 ? memoryLimit : AvailablePhysicalMemory();
    const int w = Width(), h = Height();
    if (available < MemoryNeed(colourAdjust)) {
        tileWidth = tileHeight = kTileSize;
    } else {
        tileWidth = w;
        tileHeight = h;
    }
    tileColumns = std::max(1, (w + tileWidth - 1) / tileWidth);
    tileRows = std::max(1, (h + tileHeight - 1) / tileHeight);
    tilePixels = tileWidth * tileHeight;
    tileCount = tileColumns * tileRows;
}

// Gives each tile its four names, such as DI3.dem, DI3.bmp, DI3.v0 and DI3.v1 for tile 3. The
// lists are indexed by tile number, so they have to start empty here. The files hold heights,
// sampled pixels, best distances and the distances of the current photograph.
void COrthoImage::MakeTileFileNames() {
    DeleteTempFiles();
    const std::string& folder = WorkFolder();
    for (int n = 0; n < tileCount; ++n) {
        const std::string base = folder + platform::Format("DI%d", n);
        demFiles.push_back(base + ".dem");
        tileImageFiles.push_back(base + ".bmp");
        bestFiles.push_back(base + ".v0");
        candidateFiles.push_back(base + ".v1");
    }
}

// ---------------------------------------------------------------- heights

bool COrthoImage::BuildTileDem(int outside) {
    tileDem.assign(tilePixels, kNoHeight);
    for (int tile = 0; tile < tileCount; ++tile) {
        // tileDem is one buffer reused for every tile. With a single tile it simply stays filled
        // for the projection; with several, each tile goes to its file before the next one
        // overwrites it.
        if (!BuildOneTileDem(tile, outside))
            return false;
        if (tileCount > 1)
            WriteFloats(demFiles[tile], tileDem);
    }
    return true;
}

// Fills tileDem with the height of the TIN at each pixel centre of the tile, the highest one where
// triangles overlap, and kNoHeight where there is none. With outside set, the gaps then take the
// height of the nearest border point. False means the user cancelled.
bool COrthoImage::BuildOneTileDem(int tile, int outside) {
    const int w = Width(), h = Height();
    const int triangles = tin->triangles.GetSize();
    double areaX0 = 0, areaX1 = 0, areaY0 = 0, areaY1 = 0;
    if (area != nullptr) {
        double z0, z1;
        area->GetExtent(areaX0, areaX1, areaY0, areaY1, z0, z1);
    }
    auto insideArea = [&](double x, double y) {
        return area == nullptr || area->ContainsPoint(x, y);
    };
    // ComposeByTiles calls this method directly, without the allocation in BuildTileDem, so the
    // buffer is sized here when needed.
    if (tileDem.size() != static_cast<size_t>(tilePixels))
        tileDem.assign(tilePixels, kNoHeight);
    {
        // Tiles are numbered row by row. With 3 columns, tile 4 lies in tile row 1 and tile column
        // 1, so its first pixel is column 1024, row 1024.
        const int tileRow = tile / tileColumns, tileColumn = tile % tileColumns;
        const int c0 = tileColumn * tileWidth, r0 = tileRow * tileHeight;
        SetStatus(ortho_text::kInsideTin, {tile + 1, tileCount});
        SetPos(0);
        std::fill(tileDem.begin(), tileDem.end(), kNoHeight);
        double left, top, right, bottom;
        PixelToGround(c0, r0, left, top);
        // The extra pixel on the far sides keeps triangles that lie just past the tile but may
        // still be met by the test points of its last pixels.
        PixelToGround(c0 + tileWidth + 1, r0 + tileHeight + 1, right, bottom);
        const bool areaMisses =
            area != nullptr && (areaX1 < left || areaX0 > right || areaY1 < bottom || areaY0 > top);
        // Pixels of the tile inside the image.
        const int cols = std::min(tileWidth, w - c0), rows = std::min(tileHeight, h - r0);
        if (!areaMisses) {
            SetRange(triangles);
            for (int t = 0; t < triangles; ++t) {
                SetPos(t + 1);
                if (Cancelled())
                    return false;
                double tx0, tx1, ty0, ty1, tz0, tz1;
                if (!tin->GetTriangleExtent(t, tx0, tx1, ty0, ty1, tz0, tz1))
                    continue;
                if (tx1 < left || tx0 > right || ty1 < bottom || ty0 > top)
                    continue;
                int ca, ra, cb, rb;
                GroundToPixel(tx0, ty1, ca, ra);
                GroundToPixel(tx1, ty0, cb, rb);
                // Edge functions of the triangle, positive inside: a pixel whose centre lies
                // further outside an edge than its 3 x 3 test points reach has no point
                // inside, and is passed over without the point tests.
                double ex[3], ey[3], ez[3], reach[3];
                // The triangle's plane as the TIN's own height gives it, its terms worked out
                // once: z = -(nx x + ny y - c) / m, the same operations in the same order.
                double nx, ny, m, c;
                {
                    const CXYZTin* p[3] = {tin->GetTriangleCorner(t, 0),
                                           tin->GetTriangleCorner(t, 1),
                                           tin->GetTriangleCorner(t, 2)};
                    // Two sides from corner 0 give the plane by their cross product, and m is zero
                    // when the triangle stands upright. Corners (0,0,0), (1,0,1) and (0,1,0) give
                    // m = 1, nx = -1, ny = 0 and c = 0, so z = x, as the corners demand.
                    const CXYZ0 a = *p[1] - *p[0], b = *p[2] - *p[0];
                    m = a.x * b.y - a.y * b.x;
                    nx = a.y * b.z - a.z * b.y;
                    ny = a.z * b.x - a.x * b.z;
                    c = nx * p[1]->x + ny * p[1]->y + m * p[1]->z;
                    // Twice the signed area of the triangle. Its sign tells which way the corners
                    // run, and multiplying by it keeps the edge functions positive inside for both
                    // directions.
                    const double turn = (p[1]->x - p[0]->x) * (p[2]->y - p[0]->y) -
                                        (p[1]->y - p[0]->y) * (p[2]->x - p[0]->x);
                    const double sense = turn < 0 ? -1.0 : 1.0;
                    for (int e = 0; e < 3; ++e) {
                        const CXYZTin& a = *p[e];
                        const CXYZTin& b = *p[(e + 1) % 3];
                        ex[e] = -sense * (b.y - a.y);
                        ey[e] = sense * (b.x - a.x);
                        ez[e] = -(ex[e] * a.x + ey[e] * a.y);
                        // The most an edge function can change over one pixel step in x and y
                        // together. An edge 10 long in x and level in y, with yres 0.5, gives 5,
                        // or 5.005 with the margin. The factor and the small last term allow for
                        // rounding, so the quick tests never drop a pixel the exact test would
                        // accept.
                        reach[e] =
                            1.001 * (std::abs(b.x - a.x) * yres + std::abs(b.y - a.y) * xres) +
                            1e-9 * (std::abs(ez[e]) + 1.0);
                    }
                }
                // From here columns and rows count from the corner of the tile. A triangle whose
                // box misses the tile's pixels gets an empty range and the loops do not run.
                ca = std::max(ca - c0, 0);
                ra = std::max(ra - r0, 0);
                cb = std::min(cb - c0, cols - 1);
                rb = std::min(rb - r0, rows - 1);
                for (int row = ra; row <= rb; ++row) {
                    float* heights = tileDem.data() + static_cast<size_t>(row) * tileWidth;
                    double rowX, y;
                    PixelToGround(c0 + 0.5, r0 + row + 0.5, rowX, y);
                    // The columns whose centre passes all three edges within reach: edge e
                    // is linear along the row, so each edge bounds the columns on one side.
                    double lo = ca, hi = cb;
                    for (int e = 0; e < 3; ++e) {
                        const double rest = ey[e] * y + ez[e] + reach[e];
                        // This edge runs along the row, so it admits either all columns or none of
                        // them.
                        if (ex[e] == 0) {
                            if (rest < 0)
                                hi = lo - 1;
                            continue;
                        }
                        // ex (rowX + column xres) + rest >= 0
                        const double bound = (-rest / ex[e] - rowX) / xres;
                        // The bound is widened by a column against rounding; the test at each
                        // pixel below decides. With ex 2, rest -8, rowX 0 and xres 1 the bound is
                        // 4 and the scan starts at column 3.
                        if (ex[e] > 0)
                            lo = std::max(lo, std::floor(bound) - 1);
                        else
                            hi = std::min(hi, std::ceil(bound) + 1);
                    }
                    const int from = static_cast<int>(std::max(lo, static_cast<double>(ca)));
                    const int to = static_cast<int>(std::min(hi, static_cast<double>(cb)));
                    for (int column = from; column <= to; ++column) {
                        double x;
                        PixelToGround(c0 + column + 0.5, r0 + row + 0.5, x, y);
                        const double e0 = ex[0] * x + ey[0] * y + ez[0];
                        const double e1 = ex[1] * x + ey[1] * y + ez[1];
                        const double e2 = ex[2] * x + ey[2] * y + ez[2];
                        if (e0 < -reach[0] || e1 < -reach[1] || e2 < -reach[2])
                            continue;
                        // The height comes from the centre whichever test point counts,
                        // so a pixel it cannot raise needs no test.
                        // A triangle upright over the plane has no height.
                        if (m == 0.0)
                            continue;
                        const double z = -(nx * x + ny * y - c) / m;
                        // Keeps the highest surface whatever the order of the triangles. Written
                        // in this form, the test also turns away a height that is not a number.
                        if (!(z > heights[column]))
                            continue;
                        // A centre deeper inside every edge than the test points reach is
                        // inside itself; otherwise the centre, then its neighbours.
                        bool counts =
                            area == nullptr && e0 > reach[0] && e1 > reach[1] && e2 > reach[2];
                        // Tries nine points one pixel apart and stops at the first that lies in
                        // both the triangle and the area. This closes fine gaps between
                        // neighbouring triangles and lets the surface reach up to a pixel past its
                        // edge, with the height of the extended plane at the centre.
                        for (int b = 0; b <= 2 && !counts; ++b)
                            for (int a = 0; a <= 2 && !counts; ++a) {
                                // 0, -1, 1: the centre first.
                                const double px = x + (a == 2 ? 1 : -a) * xres;
                                const double py = y + (b == 2 ? 1 : -b) * yres;
                                // Either sense: a TIN seen from below runs clockwise in the
                                // projection frame.
                                counts =
                                    insideArea(px, py) && tin->IsInsideTriangleEitherWay(t, px, py);
                            }
                        if (counts)
                            heights[column] = static_cast<float>(z);
                    }
                }
            }
        }
        if (outside) {
            SetStatus(ortho_text::kOutsideTin, {tile + 1, tileCount});
            SetPos(0);
            SetRange(tileHeight);
            for (int row = 0; row < tileHeight; ++row) {
                SetPos(row + 1);
                if (Cancelled())
                    return false;
                // Rows below the image hold nothing, but they still move the progress bar, whose
                // range is the full tile height.
                if (row >= rows)
                    continue;
                float* heights = tileDem.data() + static_cast<size_t>(row) * tileWidth;
                for (int column = 0; column < cols; ++column) {
                    // Heights from the triangles are never replaced here. The exact comparison
                    // works because kNoHeight is stored unchanged as a marker and not computed.
                    if (heights[column] != kNoHeight)
                        continue;
                    double x, y;
                    PixelToGround(c0 + column + 0.5, r0 + row + 0.5, x, y);
                    // Here only the pixel centre is tested against the area, not its neighbours.
                    if (!insideArea(x, y))
                        continue;
                    double px, py, pz, d;
                    if (tin->NearestBorderPoint(x, y, px, py, pz, d))
                        heights[column] = static_cast<float>(pz);
                }
            }
        }
    }
    return true;
}

bool COrthoImage::LoadTileDem(int tile) {
    // A single tile still has its heights in memory from BuildTileDem, and no file was written for
    // it.
    if (tileCount <= 1)
        return true;
    return ReadFloats(demFiles[tile], tileDem);
}

// ---------------------------------------------------------------- projection and sampling

bool COrthoImage::ProjectToImage(int k, double x, double y, double z, CXYZ& photo) const {
    double qx, qy, qz;
    back_.Transform(x, y, z, qx, qy, qz);
    const CXYZ& r = orientation->origin;
    // The orientation works in units a thousand times smaller and relative to its origin: a ground
    // value of 7.0 with an origin of 5000 becomes 2000. ProjectTile repeats these steps inline, so
    // a change here has to be made there too.
    const CXYZ m(1000.0 * qx - r.x, 1000.0 * qy - r.y, 1000.0 * qz - r.z);
    if (!orientation->dlts[k].GroundToImage(m, photo, true, 1e-12))
        return false;
    // The comparison is strict, so a window whose minimum equals its maximum accepts no point.
    return windowMin[k].x < photo.x && photo.x < windowMax[k].x && windowMin[k].y < photo.y &&
           photo.y < windowMax[k].y;
}

// Loads the photograph into source_, from the replacement path in photoFiles when one is given,
// otherwise from the file the orientation names. The last photograph stays loaded, and a repeated
// request for the same path costs nothing.
bool COrthoImage::LoadPhotograph(int k) {
    const CImage& image = orientation->images[k];
    const std::string& file = k < static_cast<int>(photoFiles.size()) && !photoFiles[k].empty()
                                  ? photoFiles[k]
                                  : image.fileName;
    if (!IsImageSelected(k) || file.empty())
        return false;
    if (sourcePath_ != file || source_.IsEmpty()) {
        source_.Empty();
        // The path is cleared before loading and set only after success, so a failed load cannot
        // pass for a loaded photograph next time.
        sourcePath_.clear();
        if (!LoadSourceImage(source_, file, MakeSourceCacheName(file)))
            return false;
        sourcePath_ = file;
    }
    const int bits = source_.GetBitCount();
    return bits == 24 || bits == 8;
}

bool COrthoImage::PrepareTileBuffers() {
    const bool colour = GetBitCount() == 24;
    if ((tileImage.Width() != tileWidth || tileImage.Height() != tileHeight ||
         tileImage.GetBitCount() != (colour ? 24 : 8) || tileImage.IsMapped()) &&
        !CreateImage(tileImage, tileWidth, tileHeight, colour ? 1 : 0, 0))
        return false;
    // The fill value reaches only newly added elements. Old distances survive a resize to the same
    // size, so ProjectTile and ComposeTile reset the buffers themselves.
    bestDistance.resize(tilePixels, kNoDistance);
    candidateDistance.resize(tilePixels, kNoDistance);
    return true;
}

// Samples one photograph into each tile in turn. With compose set, a tile goes into the image at
// once; otherwise its pixels and distances are kept for ComposeTiles, in files when there are
// several tiles and in the buffers when there is one. The position refers to imageOrder, not to
// the orientation.
bool COrthoImage::ProjectImageToTiles(int position, bool compose) {
    const int k = imageOrder[position];
    const int n = static_cast<int>(imageOrder.size());
    if (!PrepareTileBuffers())
        return false;
    if (!LoadPhotograph(k))
        return false;
    for (int tile = 0; tile < tileCount; ++tile) {
        SetStatus(ortho_text::kTransformingBlock, {position + 1, n, tile + 1, tileCount});
        SetPos(0);
        // A tile whose heights cannot be read back is passed over, and the run continues with the
        // next one.
        if (!LoadTileDem(tile))
            continue;
        if (!ProjectTile(position, tile, source_, false))
            return false;
        if (compose) {
            SetStatus(ortho_text::kComposingBlock, {position + 1, n, tile + 1, tileCount});
            SetPos(0);
            // Only a negative result, a cancelled run, ends the loop. Zero means this tile was
            // skipped.
            if (ComposeTile<false>(nullptr, position, tile, false) < 0)
                return false;
        } else if (tileCount > 1) {
            if (WriteTileBmp(tileImageFiles[tile], tileImage))
                WriteFloats(candidateFiles[tile], candidateDistance);
        }
    }
    return true;
}

// Writes one interpolated sample in the depth of the target: grey sources fill all three channels
// of a colour row, and colour sources are reduced to one value for a grey row. When the source
// yields no sample the row is left untouched.
bool COrthoImage::SampleToTile(const CDib& source, double x, double y, uint8_t* row, int column,
                               bool colour, bool sourceColour) {
    uint8_t sample[4];
    if (!GetPixelBilinear(source, x, y, sample))
        return false;
    if (colour) {
        uint8_t* p = row + 3 * static_cast<size_t>(column);
        if (sourceColour) {
            p[0] = sample[0];
            p[1] = sample[1];
            p[2] = sample[2];
        } else {
            p[0] = p[1] = p[2] = sample[0];
        }
    } else {
        row[column] = sourceColour ? GreyValue(sample[0], sample[1], sample[2]) : sample[0];
    }
    return true;
}

// Projects the height of each pixel in the tile into one photograph and samples it there. Expects
// tileDem to hold this tile, and with direct set also bestDistance to hold the results of the
// earlier photographs. Pixels without a height, outside the photo window or without a sample are
// left as they are. False means cancelled.
bool COrthoImage::ProjectTile(int position, int tile, const CDib& source, bool direct) {
    const int k = imageOrder[position];
    const bool colour = GetBitCount() == 24;
    const CImage& image = orientation->images[k];
    const bool sourceColour = source.GetBitCount() == 24;
    const int w = Width(), h = Height();
    const CXYZ& centre = image.center;
    const CXYZ& centroid = imageCentroids[k];
    const CXYZ& r = orientation->origin;
    const double tolerance = image.pixelSize.x;
    const CDlt& dlt = orientation->dlts[k];
    const CXYZ& wmin = windowMin[k];
    const CXYZ& wmax = windowMax[k];
    // The buffers still hold the previous tile or photograph. A distance of kNoDistance tells
    // composing that a pixel has no sample.
    if (!direct) {
        std::memset(tileImage.GetPixels(), 0, static_cast<size_t>(tileImage.GetImageSize()));
        std::fill(candidateDistance.begin(), candidateDistance.end(), kNoDistance);
    }
    const int c0 = (tile % tileColumns) * tileWidth, r0 = (tile / tileColumns) * tileHeight;
    const int cols = std::min(tileWidth, w - c0), rows = std::min(tileHeight, h - r0);
    const size_t bpp = colour ? 3 : 1;
    // A frame without rotation leaves the ground point as it is, the values the unit
    // matrix's products give.
    const bool rotated = !(back_.r11 == 1.0 && back_.r12 == 0.0 && back_.r13 == 0.0 &&
                           back_.r21 == 0.0 && back_.r22 == 1.0 && back_.r23 == 0.0 &&
                           back_.r31 == 0.0 && back_.r32 == 0.0 && back_.r33 == 1.0);
    SetRange(tileHeight);
    for (int row = 0; row < tileHeight; ++row) {
        SetPos(row + 1);
        if (Cancelled())
            return false;
        if (row >= rows)
            continue;
        const float* heights = tileDem.data() + static_cast<size_t>(row) * tileWidth;
        // Direct: the winning sample goes straight into the image, the distance into the
        // best distances; otherwise both into the tile buffers for composing.
        float* candidates = (direct ? bestDistance : candidateDistance).data() +
                            static_cast<size_t>(row) * tileWidth;
        // Stored rows run from the bottom up. In an image 1800 high, the first row of a tile at r0
        // = 1024 is stored row 1800 - 1 - 1024 = 775. The tile image is flipped by its own full
        // height, so edge tiles sit at its top.
        uint8_t* out = direct ? GetStoredRow(h - 1 - (r0 + row))
                              : tileImage.GetStoredRow(tileHeight - 1 - row);
        if (out == nullptr)
            continue;
        if (direct)
            out += static_cast<size_t>(c0) * bpp;
        // Reused: a point record carries strings that are not worth making per pixel.
        CXYZ m, photo, pixel;
        double x0, y;
        PixelToGround(c0 + 0.5, r0 + row + 0.5, x0, y);
        for (int column = 0; column < cols; ++column) {
            if (heights[column] == kNoHeight)
                continue;
            // As PixelToGround gives it.
            const double x = xmin + (c0 + column + 0.5) * xres;
            const double z = heights[column];
            double qx = x, qy = y, qz = z;
            if (rotated)
                back_.Transform(x, y, z, qx, qy, qz);
            m.Set(1000.0 * qx - r.x, 1000.0 * qy - r.y, 1000.0 * qz - r.z);
            float distance = kNoDistance;
            if (distanceMode == 0) {
                // A photograph that is not oriented keeps kNoDistance in this mode, so it never
                // wins a pixel.
                if (image.oriented >= 1) {
                    const double dx = m.x - centre.x;
                    const double dy = m.y - centre.y;
                    const double dz = m.z - centre.z;
                    distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
                }
            } else {
                // The square is kept without the root, since distances are only compared with each
                // other and the mode is the same for all photographs of a run.
                const double dx = qx - centroid.x, dy = qy - centroid.y, dz = qz - centroid.z;
                distance = static_cast<float>(dx * dx + dy * dy + dz * dz);
            }
            // Ties keep the earlier photograph of the order, as composing does. The distance
            // needs no projection, so a pixel a nearer photograph already has is left before
            // this one is projected: it would be left after all the same.
            if (direct && !(distance < candidates[column]))
                continue;
            if (!dlt.GroundToImage(m, photo, true, 1e-12) || !(wmin.x < photo.x) ||
                !(photo.x < wmax.x) || !(wmin.y < photo.y) || !(photo.y < wmax.y))
                continue;
            if (!image.PhotoToPixel(photo, pixel, true, tolerance))
                continue;
            if (!SampleToTile(source, pixel.x, pixel.y, out, column, colour, sourceColour))
                continue;
            // The distance is stored only once the sample is in place. A pixel this photograph
            // could not supply therefore stays open to one farther away.
            if (distance != kNoDistance)
                candidates[column] = distance;
        }
    }
    return true;
}

// The tiled run without colour adjustment. Tiles form the outer loop and photographs the inner
// one, so the heights are built once per tile and used directly from memory. Samples go straight
// into the image, which leaves tileImage and candidateDistance unused.
bool COrthoImage::ComposeByTiles(int outside) {
    const int n = static_cast<int>(imageOrder.size());
    // Every photograph stays mapped for the run, so that each tile takes them all in turn.
    std::vector<CDibEx> sources(imageOrder.size());
    for (int i = 0; i < n; ++i) {
        const int k = imageOrder[i];
        // The same file as one photograph at a time would read.
        const std::string& file = k < static_cast<int>(photoFiles.size()) && !photoFiles[k].empty()
                                      ? photoFiles[k]
                                      : orientation->images[k].fileName;
        SetStatus(ortho_text::kLoadingImage, {i + 1, n});
        // All photographs are loaded before the first tile is touched, so one that cannot be
        // loaded ends the run with the image still unchanged.
        if (!IsImageSelected(k) || file.empty() ||
            !LoadSourceImage(sources[i], file, MakeSourceCacheName(file)))
            return false;
        const int bits = sources[i].GetBitCount();
        if (bits != 24 && bits != 8)
            return false;
    }
    if (GetBitCount() != 24 && GetBitCount() != 8)
        return false;
    bestDistance.assign(tilePixels, kNoDistance);
    bool ok = true;
    for (int tile = 0; tile < tileCount && ok; ++tile) {
        ok = BuildOneTileDem(tile, outside);
        // Distances belong to one tile. Left over from the tile before, they would keep
        // photographs away from pixels that have no sample yet.
        std::fill(bestDistance.begin(), bestDistance.end(), kNoDistance);
        for (int i = 0; i < n && ok; ++i) {
            SetStatus(ortho_text::kTransformingBlock, {i + 1, n, tile + 1, tileCount});
            SetPos(0);
            ok = ProjectTile(i, tile, sources[i], true);
        }
    }
    return ok;
}

// ---------------------------------------------------------------- composition

template <bool kAdjust>
int COrthoImage::ComposeTile(const COrthoOverlapStats* stats, int position, int tile,
                             bool fromFiles) {
    const bool colour = GetBitCount() == 24;
    const int bpp = colour ? 3 : 1;
    const int w = Width(), h = Height();
    // The first photograph competes with no other, so the distances start empty. For later ones
    // they come from the tile's file, because the buffer is shared by all tiles.
    if (position == 0) {
        std::fill(bestDistance.begin(), bestDistance.end(), kNoDistance);
    } else if (tileCount > 1 && !ReadFloats(bestFiles[tile], bestDistance)) {
        return 0;
    }
    // With one tile the samples are still in the buffers from ProjectTile, and reading files would
    // be wrong as none were written. A result of 0 leaves this tile as it is, while -1 stops the
    // run.
    if (fromFiles && tileCount > 1) {
        if (!ReadTileBmp(tileImageFiles[tile], tileImage) ||
            !ReadFloats(candidateFiles[tile], candidateDistance))
            return 0;
    }
    const int c0 = (tile % tileColumns) * tileWidth, r0 = (tile / tileColumns) * tileHeight;
    const int cols = std::min(tileWidth, w - c0), rows = std::min(tileHeight, h - r0);
    SetRange(tileHeight);
    for (int row = 0; row < tileHeight; ++row) {
        SetPos(row + 1);
        if (Cancelled())
            return -1;
        if (row >= rows)
            continue;
        const size_t base = static_cast<size_t>(row) * tileWidth;
        const uint8_t* in = tileImage.GetStoredRow(tileHeight - 1 - row);
        uint8_t* out = GetStoredRow(h - 1 - (r0 + row));
        if (in == nullptr || out == nullptr)
            continue;
        for (int column = 0; column < cols; ++column) {
            const float candidate = candidateDistance[base + column];
            // The nearer photograph wins, and an equal distance keeps the earlier one. Pixels
            // without a sample carry kNoDistance and fail here as well.
            if (!(candidate < bestDistance[base + column]))
                continue;
            const uint8_t* p = in + static_cast<size_t>(column) * bpp;
            uint8_t* q = out + static_cast<size_t>(c0 + column) * bpp;
            for (int c = 0; c < bpp; ++c) {
                if constexpr (kAdjust) {
                    // The result is held within 0 to 255 before the cast, which would otherwise be
                    // undefined for values out of range, and then loses its fraction. With gain
                    // 1.25 and offset 5, a value of 100 becomes 130, while 220 gives 280 and is
                    // cut to 255.
                    const double v = p[c] * stats->gain[c] + stats->offset[c];
                    q[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
                } else {
                    q[c] = p[c];
                }
            }
            bestDistance[base + column] = candidate;
        }
    }
    // The last photograph's best distances are never read again.
    if (tileCount > 1 && position + 1 < static_cast<int>(imageOrder.size()))
        WriteFloats(bestFiles[tile], bestDistance);
    return 1;
}

// Shared loop of ComposeTiles and ComposeTilesAdjusted. The template argument fixes at compile
// time whether stats is read, which is why the plain variant may pass a null pointer.
template <bool kAdjust>
bool COrthoImage::ComposeTilesImpl(const COrthoOverlapStats* stats, int position) {
    const int n = static_cast<int>(imageOrder.size());
    for (int tile = 0; tile < tileCount; ++tile) {
        SetStatus(ortho_text::kComposingBlock, {position + 1, n, tile + 1, tileCount});
        SetPos(0);
        if (ComposeTile<kAdjust>(stats, position, tile, true) < 0)
            return false;
    }
    return true;
}

bool COrthoImage::ComposeTiles(int position) {
    return ComposeTilesImpl<false>(nullptr, position);
}

bool COrthoImage::ComposeTilesAdjusted(const COrthoOverlapStats& stats, int position) {
    return ComposeTilesImpl<true>(&stats, position);
}

// Goes through the photographs in imageOrder and puts each into the image, nearest one winning.
// With adjustment, a photograph is first sampled over all tiles, then compared with what the image
// already holds, and only then composed with the gain and offset found.
bool COrthoImage::ComposeAll(int remake, int colourAdjust) {
    if (GetBitCount() != 24 && GetBitCount() != 8)
        return false;
    const int n = static_cast<int>(imageOrder.size());
    for (int i = 0; i < n; ++i) {
        SetStatus(ortho_text::kLoadingImage, {i + 1, n});
        SetRange(tileHeight);
        SetPos(0);
        SetStatus(ortho_text::kTransforming, {i + 1, n});
        // A photograph composed unadjusted needs no statistics over all its tiles, so each
        // tile goes into the image as soon as it is sampled, without its tile files.
        const bool statistics = colourAdjust && (i > 0 || remake);
        if (!ProjectImageToTiles(i, !statistics))
            return false;
        if (!statistics)
            continue;
        COrthoOverlapStats stats;
        // The deviations build on the means, so the order is fixed. If either step fails, the
        // count of 0 leads to plain composing below instead of ending the run.
        if (ComputeOverlapMeans(stats) && ComputeOverlapDeviations(stats))
            ComputeGainOffset(GetBitCount() == 24, stats);
        else
            stats.count = 0;
        SetStatus(ortho_text::kComposing, {i + 1, n});
        // Too small an overlap gives no dependable gain: a count of 9 composes the photograph
        // unadjusted, a count of 10 uses the statistics.
        const bool ok = stats.count >= 10 ? ComposeTilesAdjusted(stats, i) : ComposeTiles(i);
        if (!ok)
            return false;
    }
    return true;
}
