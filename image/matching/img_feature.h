// Feature points of a model's images for an imaging instrument's fine scan: each oriented
// image whose footprint overlaps the scan area gets a grey copy, its feature points are
// extracted, and those inside the scan area and away from the image border are offered to
// the fine-scan page and the model view, where the user adds, selects and removes points.
//
// Positions are corrected pixels: a pixel goes to photo coordinates (distortion removed) and
// back to a pixel grid anchored at the image's smallest photo x and largest photo y.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "image/features/feature_extractor.h"
#include "orientation/camera/image.h"

class CImgFeature : public CImage {
public:
    // The instrument's test of a direction (horizontal, vertical in degrees) against its
    // scan area, supplied by the instrument control with the area itself.
    using ScanAreaTest = std::function<bool(const CPolyline& area, double h, double v)>;
    // A corrected pixel must lie this many pixels inside the image.
    static constexpr int kBorder = 5;

    CImgFeature() { Clear(); }
    ~CImgFeature() { Clear(); }
    // Copies the image part, the scan area and its test and the origin; the target's
    // features and pixels are cleared first.
    CImgFeature(const CImgFeature& other);
    CImgFeature& operator=(const CImgFeature& other);
    // Moves keep everything, so records may live in a growing vector.
    CImgFeature(CImgFeature&&) noexcept = default;
    CImgFeature& operator=(CImgFeature&&) noexcept = default;

    void Clear();
    void SetScanArea(const CPolyline* area, ScanAreaTest inside) {
        scanArea_ = area;
        insideScanArea_ = std::move(inside);
    }
    const CPolyline* ScanArea() const { return scanArea_; }

    // Loads the image file once into the grey block; its size must be the record's.
    bool LoadGrey(const std::string& path, const std::string& cachePath);
    // Hands a grey block (width x height of the record) to the record.
    bool SetGrey(std::vector<uint8_t> grey);
    bool HasGrey() const { return !grey_.empty(); }

    void ComputeOrigin();
    bool ToCorrected(const CXYZ& pixel, CXYZ& out) const;
    bool FromCorrected(const CXYZ& corrected, CXYZ& out) const;
    // The point 10 model units along the pixel's viewing ray from the projection centre.
    bool PixelToRayPoint(const CXYZ& pixel, CXYZ& out, bool distortion) const;
    // Horizontal and vertical angle (degrees) of the pixel's ray.
    bool PixelToAngles(const CXYZ& pixel, double& horizontal, double& vertical) const;
    bool ModelToPixel(const CXYZ& model, CXYZ& pixel, double tolerance);

    // Extracts the feature points (minimum edge, reduction of the extractor) and keeps those
    // inside the scan area and the border. Nonzero when at least one was kept.
    int Extract(int minEdge, int reduction);
    // The selection step of Extract on given pixel positions.
    int KeepFeatures(const platform::Array<CPoint>& points);

    void AddFeature(const CXYZ& corrected);
    void RemoveSelected();
    void ClearSelection();
    void ClearFeatures();

    std::vector<CXYZ> features;
    int featureCount = 0;
    int selectedCount = 0;
    int modified = 0;
    int minEdge = 100;
    double originX = 0.0;
    double originY = 0.0;
    int extracted = 0;

private:
    void CopyShared(const CImgFeature& other);

    const CPolyline* scanArea_ = nullptr;
    ScanAreaTest insideScanArea_;
    int unusedCount_ = 0;
    std::unique_ptr<CExtractFP> extractor_ = std::make_unique<CExtractFP>();
    std::vector<uint8_t> grey_;
};

// The feature records of one model and the walk over their points.
class CImgFeatureList {
public:
    bool HasFeatures() const;
    bool HasSelected() const;
    int TotalFeatures() const;
    void Clear();

    // Flips the point's selection; an index outside raises platform::InvalidArgumentException.
    void ToggleFeature(int image, int point);
    void RemoveSelectedAll();
    void ClearSelectionAll();

    // The file name of each record's image path, compared without regard to case.
    int IndexOfImage(const std::string& name) const;
    bool SelectImageByName(const std::string& name);
    CImgFeature* ImageAt(int index);
    CImgFeature* CurrentImage();
    void ClearFeaturesAt(int index);

    // Extracts every record (or record index when >= 0): a record without grey pixels is
    // loaded from greyPath (its level-0 pyramid file) and skipped when that fails; modified
    // records keep their points.
    bool ExtractAll(int minEdge, int reduction, int index,
                    const std::function<std::string(const CImgFeature&)>& greyPath);

    // Walks: the first point of the named image, then on through the following images
    // (only the current one with singleImage set); null at the end.
    CXYZ* FindFirstFeature(const std::string& name);
    CXYZ* NextFeature();
    CXYZ* FirstActiveFeature();
    CXYZ* NextActiveFeature();

    std::vector<CImgFeature> images;
    bool singleImage = false;

private:
    int current_ = -1;
    int position_ = 0;
    int activeImage_ = 0;
    int activePosition_ = 0;
};

// The camera view's picks applied to the features of the image it shows. The pick is given in
// that image's corrected pixels (as the features are): for a click pick each vertex is a click
// that toggles the nearest feature within `clickRadius`; for a rectangle or polygon pick
// (three vertices or more, taken as closed) every feature inside toggles.
class CFeatureDriver {
public:
    static constexpr int kPickClick = 1, kPickRectangle = 2, kPickPolygon = 3;

    // The number of features whose selection flipped; 0 for an image the list does not hold,
    // an unknown mode or an area pick of fewer than three vertices.
    static int ProcessFeatureImages(CImgFeatureList& list, const std::string& image, int mode,
                                    const CPolyline& pick, double clickRadius);
};
