// A display bitmap loaded from an image file (JPEG or Windows bitmap) for the image panel.
#pragma once

#include <string>

#include "platform/ui/device_context.h"

class CFCIMGBitmap {
public:
    CFCIMGBitmap() = default;
    virtual ~CFCIMGBitmap() = default;

    // Stores the path and reloads; the load-failed flag is the opposite of the result.
    bool Load(const std::string& path);
    // Loads the stored path again: ".jpg", ".jpe", ".jpeg" and ".jfif" (any case) as JPEG,
    // ".bmp" and ".dib" as Windows bitmaps; any other file, or one that does not read,
    // gives false and no bitmap.
    bool Reload();
    // The stored path; true when it is not empty.
    bool GetPath(std::string& path) const;

    bool HasBitmap() const { return !m_bitmap.IsNull(); }
    const platform::Bitmap& GetBitmap() const { return m_bitmap; }

    int m_nHeight = 0;
    int m_nWidth = 0;
    platform::Bitmap m_bitmap;
    // Set and read by the owner.
    int m_nOwnerA = 1;
    int m_nOwnerB = 0;
    std::string m_strPath;
    int m_nLoadFailed = 1;
};
