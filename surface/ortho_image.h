// The ortho image of a model: a colour or grey image with its geo-reference (the ground
// rectangle it covers, the ground size of a pixel and the three angles of the frame in which
// it is a vertical projection), its geo-reference text and world files, and its generation
// from the model's oriented photographs over a TIN.
//
// Frames and units. Ground coordinates are metres of the projection frame: model
// coordinates rotated by the order-4 rotation of rot0..rot2 (degrees). Rows count down
// from the top: the pixel position (c, r) lies at x = xmin + c xres, y = ymax - r yres, so
// the centre of pixel (column, row) is at (column + 0.5, row + 0.5). The orientation works
// in millimetres relative to its origin R: a projection-frame point P goes back to the
// model frame by Q = B P (B the transposed rotation) and into the orientation as
// M = 1000 Q - R.
//
// Generation keeps, for every ortho pixel, the sample of the photograph that sees its ground
// point from the smallest distance (no occlusion test). Large images are generated in tiles
// of 1024 x 1024 through files in a private work folder when the free memory is short; with
// colour adjustment the photographs are composed in overlap order and matched in gain and
// offset to what is already composed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "image/raster/dib.h"
#include "orientation/rot/rotation.h"

class COrientation;
class CPolyline;
class CTin;
namespace platform {
class ProgressSink;
}

// The lowest finite float: a tile pixel without height.
inline constexpr float kNoHeight = -3.4028235e38f;
// The largest finite float: a tile pixel no photograph samples.
inline constexpr float kNoDistance = 3.4028235e38f;

// Per-channel overlap statistics of one photograph against the composite (blue, green,
// red; grey uses the first channel).
struct COrthoOverlapStats {
    int count = 0;
    double compositeMean[3] = {0, 0, 0};
    double photoMean[3] = {0, 0, 0};
    double compositeDeviation[3] = {0, 0, 0};
    double photoDeviation[3] = {0, 0, 0};
    double gain[3] = {1, 1, 1};
    double offset[3] = {0, 0, 0};
};

class COrthoImage : public CDibEx {
public:
    COrthoImage();
    ~COrthoImage() override;
    COrthoImage(const COrthoImage&) = delete;
    COrthoImage& operator=(const COrthoImage&) = delete;

    // Generation inputs cleared, pixels freed, extent, resolutions and angles 0, background
    // 255, tables reset and temporary files deleted.
    void Clear();
    void ResetTables();
    void DeleteTempFiles();

    // Pixel counts of the extent: a = extent / resolution rounded half up, plus 1 when a
    // exceeds that; both 0 when a resolution is not positive or a count is not positive.
    void GetSizeFromExtent(int& width, int& height) const;
    void GroundToPixel(double x, double y, int& column, int& row) const;
    void PixelToGround(double column, double row, double& x, double& y) const;

    // Colour mode 1: 24 bits; else 8-bit identity grey. Every byte the low byte of fill.
    static bool CreateImage(CDib& image, int width, int height, int colourMode, int fill);
    // A new mapped BMP at the path; success is reported whatever happened, a failed creation
    // leaves the image empty (which the generation then refuses).
    bool CreateMappedImage(const std::string& path, int width, int height, int colourMode);

    void SetCacheFolder(const std::string& folder) { cacheFolder_ = folder; }
    void SetLoadCacheFolder(const std::string& folder) { loadCacheFolder_ = folder; }
    // Name of the decoded copy of a source photograph, "<folder>~<title>.<n>.tmp": in the
    // cache folder with n = 0 (a copy kept there is reused), else the first free n in the
    // work folder.
    std::string MakeSourceCacheName(const std::string& sourcePath) const;
    // Loads the file into the image unless it is already mapped from that path; 10028 on
    // failure.
    static bool LoadSourceImage(CDib& image, const std::string& path, const std::string& cache);
    // "jpg" JPEG quality 100, "tif" TIFF, anything else BMP (extension ignoring case); nothing
    // written when the image is mapped from the path itself.
    bool WriteImageFile(const std::string& path) const;
    // The image, "<folder><title>.<extension>" (the geo-reference text) and "<path>w" (the
    // world file, when the affine fit succeeds).
    bool SaveWithGeoReference(const std::string& imagePath, const std::string& extension) const;
    bool LoadWithGeoReference(const std::string& imagePath, const std::string& extension);
    // White into every pixel whose centre lies inside (outside) the polygon; false for
    // fewer than three vertices.
    bool ClearInside(const CPolyline& polygon);
    bool ClearOutside(const CPolyline& polygon);

    // ---- generation (ortho_generate.cpp)
    bool Prepare(COrientation* orientation, int distanceMode, CTin* tin, int flag, double rot0,
                 double rot1, double rot2);
    bool PrepareRemake(COrientation* orientation, CTin* tin, int flag);
    bool CreateMappedAndGenerate(const std::string& path, double xmin, double xmax, double ymin,
                                 double ymax, double xres, double yres, int colourMode, int outside,
                                 int colourAdjust, int reference);
    bool CreateAndGenerate(double xmin, double xmax, double ymin, double ymax, double xres,
                           double yres, int colourMode, int outside, int colourAdjust,
                           int reference);
    bool RemakeInside(const CPolyline* area, int outside, int colourAdjust, int reference);
    bool Generate(int outside, int colourAdjust, int reference, int remake);

    bool CheckInputs();
    bool BuildImageOrder(int reference, int outside, int colourAdjust, int remake);
    // The memory a single-tile run needs (bytes) and the tiling it chooses.
    uint64_t MemoryNeed(int colourAdjust) const;
    void PlanTiles(int colourAdjust);
    void MakeTileFileNames();
    bool BuildTileDem(int outside);
    // The heights of one tile into the tile buffer.
    bool BuildOneTileDem(int tile, int outside);
    bool ComposeAll(int remake, int colourAdjust);
    // With compose, each tile is composed (unadjusted) as soon as it is sampled.
    bool ProjectImageToTiles(int position, bool compose = false);
    // The photograph at that place of the order sampled over the tile's heights into the
    // tile buffers, or with `direct` straight into the image where it is nearer than the
    // best distance so far; false when cancelled.
    bool ProjectTile(int position, int tile, const CDib& source, bool direct);
    // A tiled run without colour adjustment: per tile its heights, then every photograph
    // sampled and composed, all in memory.
    bool ComposeByTiles(int outside);
    bool ComposeTiles(int position);
    // Photo point of a projection-frame point in orientation image k, accepted only inside
    // the image's window (strict).
    bool ProjectToImage(int k, double x, double y, double z, CXYZ& photo) const;

    // ---- overlap order and colour adjustment (ortho_colour.cpp)
    bool OrderImagesByOverlap(int reference, int outside);
    // The greedy rule on the images' visibility masks: the reference first, then the image
    // with most cells in common with what is covered (ties to the lower index, at least one
    // cell), then the rest in index order. `readMask` gives the mask of an image; false
    // when it cannot (a missing reference mask fails the order).
    static bool GreedyOverlapOrder(int reference, const std::vector<int>& selected,
                                   const std::function<bool(int, std::vector<uint8_t>&)>& readMask,
                                   std::vector<int>& order, const std::function<bool()>& step = {});
    // Means and deviations over the pixels where neither the composite nor the current
    // photograph's tile is empty; false without such a pixel.
    bool ComputeOverlapMeans(COrthoOverlapStats& stats);
    bool ComputeOverlapDeviations(COrthoOverlapStats& stats);
    static void ComputeGainOffset(bool colour, COrthoOverlapStats& stats);
    bool ComposeTilesAdjusted(const COrthoOverlapStats& stats, int position);

    // ---- geo-reference
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double xres = 0, yres = 0;
    double rot0 = 0, rot1 = 0, rot2 = 0;
    int backgroundValue = 255;

    // ---- generation state
    COrientation* orientation = nullptr;
    int distanceMode = 0;
    CTin* tin = nullptr;
    std::vector<CXYZ> imageCentroids;
    std::vector<CXYZ> windowMin, windowMax;
    const CPolyline* area = nullptr;
    std::vector<std::string> overlapFiles, demFiles, tileImageFiles, bestFiles, candidateFiles;
    CDibEx tileImage;
    std::vector<int> imageOrder;
    std::vector<float> tileDem, bestDistance, candidateDistance;
    int tileWidth = 0, tileHeight = 0, tileColumns = 0, tileRows = 0, tilePixels = 0, tileCount = 0;
    int flagValue = 0;

    // The file each orientation image's photograph is read from, by image index; an entry
    // that is empty or missing reads the image's own file name.
    std::vector<std::string> photoFiles;
    // The progress dialog the caller lends to a run; none: no progress, no cancel.
    platform::ProgressSink* progress = nullptr;
    // Free memory the tiling rule compares with; 0 asks the system.
    uint64_t memoryLimit = 0;
    // Folder of the tile and mask files, ending in '/'; empty: a private folder of the
    // process is made on first use.
    std::string workFolder;

private:
    const std::string& WorkFolder() const;
    bool FailWith(unsigned id);
    void SetStatus(unsigned id, const std::vector<long long>& values);
    void SetRange(int upper);
    void SetPos(int pos);
    bool Cancelled();
    // The row of tile pixel heights of tile w, from the file when tiled.
    bool LoadTileDem(int tile);
    bool IsImageSelected(int k) const;
    int SelectedImageCount() const;
    // Photograph of orientation image k loaded into source_; false after the loader's message.
    bool LoadPhotograph(int k);
    // The tile image and distance buffers in the tile's size.
    bool PrepareTileBuffers();
    template <bool kAdjust>
    bool ComposeTilesImpl(const COrthoOverlapStats* stats, int position);
    // One tile into the image: 1 done, 0 skipped for a missing file, -1 cancelled.
    template <bool kAdjust>
    int ComposeTile(const COrthoOverlapStats* stats, int position, int tile, bool fromFiles);
    bool OverlapPass(COrthoOverlapStats& stats, bool deviations);
    // The photograph sampled at pixel (x, y) into pixel `column` of a tile row, a colour
    // sample turned grey for a grey tile; false, the pixel untouched, outside the photograph.
    static bool SampleToTile(const CDib& source, double x, double y, uint8_t* row, int column,
                             bool colour, bool sourceColour);
    // A tile image file read back into the tile's own pixels.
    static bool ReadTileBmp(const std::string& path, CDib& tile);

    // B of the frame's angles: projection frame back to the model frame.
    void SetFrameRotation();
    bool PrepareImages();
    CRot back_;
    std::string cacheFolder_;
    std::string loadCacheFolder_;
    mutable std::string privateWork_;
    CDibEx source_;
    std::string sourcePath_;
};

// The free physical memory the tiling rule compares its need with.
uint64_t AvailablePhysicalMemory();
