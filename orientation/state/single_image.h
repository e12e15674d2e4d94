// The record behind the 3D view's "viewpoint of a camera": one oriented image of the model,
// with a distortion-free copy of it kept in the model folder's cache "SingleImg/" (built
// when it is missing or older than its source), opened memory-mapped, and the geometry that
// relates the copy's pixels to photo coordinates.
//
// Cache files of an image whose file title is T: "~T.0.tmp" (the rectified BMP) and
// "~T.0.inf" (its rectified-image info file).
#pragma once

#include <string>

#include "core/geometry/xyz.h"
#include "image/raster/dib.h"
#include "orientation/camera/image.h"

// What the record needs of its model document.
class CSingleImageDocument {
public:
    virtual ~CSingleImageDocument() = default;
    // The model folder, ending in '/'.
    virtual std::string GetModelFolder() const = 0;
    virtual int GetImageCount() const = 0;
    // The image list's file name of the index.
    virtual std::string GetImageListName(int index) const = 0;
    // A bare name joined to the model folder; a name with a folder part as it is.
    virtual std::string ResolveModelPath(const std::string& fileName) const = 0;
    // Fills the oriented record of the image; false when it has none.
    virtual bool GetImageRecord(int index, CImage& record) = 0;
    // Rectifies the record at its own pixel size into the BMP path and writes the info file.
    virtual bool BuildSingleImage(const CImage& record, const std::string& bmpPath,
                                  const std::string& infoPath) = 0;
};

class CSingleImage {
public:
    static constexpr unsigned kMsgCannotShowViewpoint = 10451;
    // "Could not display data by viewpoint of camera."

    CSingleImage() { Reset(); }
    ~CSingleImage() { Reset(); }
    CSingleImage(const CSingleImage&) = delete;
    CSingleImage& operator=(const CSingleImage&) = delete;

    // No image shown: index -1, the mapped copy closed.
    void Reset();
    // Resets, then Load; on failure shows message 10451 once and returns false.
    bool Open(int imageIndex);
    // Prepares the record, reuses or builds the cache files, maps the copy and reads its
    // geometry. A failed build removes the cache files; a failure after reuse keeps them.
    bool Load(int imageIndex);
    // The model image's full path; empty without a document or for an index out of range.
    std::string GetImagePath(int imageIndex) const;
    // True when the image file exists, the document fills its record and the record can be
    // rectified at its own pixel size (it must be oriented).
    bool PrepareImage(int imageIndex, CImage& record);
    // Origin and pixel size from the info file, in metres.
    bool LoadInfo(const std::string& infoPath);

    int GetIndex() const { return index; }
    const CXYZ& GetOrigin() const { return origin; }
    const CXYZ& GetPixelSize() const { return pixelSize; }
    const CXYZ& GetProjectionCentre() const { return record.center; }
    const CWPK& GetViewAngles() const { return record.angles; }
    // The camera's principal distance in metres.
    double GetPrincipalDistance() const { return record.camera.focalLength / 1000.0; }
    // A principal distance of 200 mm or more.
    bool IsTelephoto() const { return GetPrincipalDistance() >= 0.2; }
    const std::string& GetName() const { return record.name; }
    const CDibEx& GetImage() const { return image; }

    // The cache file paths of a source image path inside the model folder.
    std::string CacheFolder() const;
    static std::string CacheImagePath(const std::string& folder, const std::string& source);
    static std::string CacheInfoPath(const std::string& folder, const std::string& source);

    int index = -1;
    CDibEx image;
    CSingleImageDocument* document = nullptr;  // set by the owning document
    CXYZ origin;                               // photo x, y of the copy's top-left pixel, metres
    CXYZ pixelSize;                            // metres per pixel
    CImage record;
};
