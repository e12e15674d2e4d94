// The strip of thumbnails across the top of the image registration and the image and
// stereo-pair selection dialogs: the tiles of one image list in a row, drawn by the dialog
// above a sideways scroll bar, and the loading of a folder's images into such a list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "image/raster/dib_list.h"

class QScrollBar;

namespace platform {
class DC;
class Dialog;
class ProgressSink;
}  // namespace platform

class CThumbnailStrip {
public:
    static constexpr int kThumbWidth = 96, kThumbHeight = 64;

    CThumbnailStrip();

    // Places the scroll bar on the dialog (dialog units); the strip is the band above it.
    void Create(platform::Dialog& dialog, int x, int y, int width, int height);
    // The bar is shown when the tiles with a margin of 10 are at least as wide as the
    // dialog, and goes back to the start.
    void UpdateScrollBar();
    // Brings the given x of the list into view (0 when the bar is hidden).
    void SetPosition(int x);
    int position() const;
    bool IsScrollBarVisible() const;
    // Draws the tiles shifted by the scroll position over the button-face background.
    void Paint(platform::DC& dc);
    // A point of the dialog in the list's units.
    void ToList(int& x, int& y) const;
    // Repaints the band of the thumbnails and `extra` pixels below them.
    void InvalidateBand(int extra) const;

    CDibList m_tiles;

private:
    platform::Dialog* dialog_ = nullptr;
    QScrollBar* bar_ = nullptr;
};

// What a folder's loading found: the number of image files, whether the user stopped it,
// and the names (with extension) of the files that cannot be shown.
struct FolderThumbnails {
    int total = 0;
    bool cancelled = false;
    std::vector<std::string> refused;
};

// The TIFF, BMP and JPEG files of a folder (ending in '/'), in three passes in that order,
// each by name; extensions compared without regard to case.
std::vector<std::string> FolderImageFiles(const std::string& folder);

// Appends one 96 x 64 thumbnail per image of the folder that is 8-bit grey or 24-bit,
// labelled with its full path, calling `added` after each. The progress is asked whether to
// cancel before each file; a cancel stops at once and keeps the tiles made so far. Files
// that cannot be read or are of another pixel format are named in `refused`.
FolderThumbnails LoadFolderThumbnails(const std::string& folder, CDibList& tiles,
                                      platform::ProgressSink* progress,
                                      const std::function<void()>& added = {});

// The name with extension of a tile's label (a path with '/' or '\\').
std::string TileFileName(const std::string& label);
