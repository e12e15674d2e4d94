/*
 * Fills a horizontal band of a dialog with thumbnails of a folder's images and scrolls it.
 * LoadFolderThumbnails lists the files, shrinks them one by one and adds them to a tile list with
 * the full path as label, which TileFileName can cut to the file name. The strip paints its own
 * tile list, shifted by the scroll bar's value, and ToList applies the same shift to a point.
 * Create has to come first, and UpdateScrollBar after the tiles change, as the bar's range is
 * worked out just there.
 */
#include "dialogs/thumbnail_strip.h"

#include <QScrollBar>

#include <algorithm>
#include <filesystem>

#include "image/draw/dib_list_draw.h"
#include "image/raster/dib.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialog.h"

namespace {

constexpr unsigned kIdsLoadingImage = 17204;  // "Loading image... %d / %d    %s"
constexpr platform::StringEntry kStripTexts[] = {
    {kIdsLoadingImage, "Loading image... %d / %d    %s"},
};

// 0 TIFF, 1 BMP, 2 JPEG, -1 another file.
int ImageKind(const std::filesystem::path& path) {
    const std::string ext = platform::MakeLower(path.extension().string());
    if (ext == ".tif" || ext == ".tiff")
        return 0;
    if (ext == ".bmp")
        return 1;
    if (ext == ".jpg" || ext == ".jpeg")
        return 2;
    return -1;
}

// The thumbnail of one file, or false when it cannot be read or is neither 8-bit grey nor
// 24-bit.
bool MakeStripThumbnail(const std::string& path, int kind, CDib& thumbnail) {
    const int w = CThumbnailStrip::kThumbWidth, h = CThumbnailStrip::kThumbHeight;
    // thumbnail is overwritten from here on, even when a later step fails, so its content counts
    // just when true is returned.
    if (!thumbnail.CreateImage(w, h, 8, 256, true, 0))
        return false;
    CDib source;
    bool read = false;
    if (kind == 0) {
        platform::File file;
        read = file.Open(path, platform::open_flags::kRead) && source.ReadTiffToMemory(file, w, h);
    } else if (kind == 1) {
        read = source.OpenMappedBmp(path);
    } else {
        read = source.LoadJpegScaled(path, w, h);
    }
    if (!read || !(source.IsGray256() || source.GetBitCount() == 24))
        return false;
    CDib resampled;
    if (!resampled.ResampleToSize(&source, w, h))
        return false;
    thumbnail = resampled;
    return true;
}

// The status line: the two numbers and the file name in the places of the text.
std::string LoadingStatus(int number, int total, const std::string& name) {
    const std::string text = platform::LoadString(kIdsLoadingImage, kStripTexts);
    // The numbers' places become text places, so the three fill in order.
    std::string places;
    // "%d / %d    %s" becomes "%s / %s    %s"; a lone % at the end is copied as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            places += "%s";
            ++i;
        } else {
            places += text[i];
        }
    }
    return platform::FillMessage(places, {std::to_string(number), std::to_string(total), name});
}

}  // namespace

CThumbnailStrip::CThumbnailStrip() = default;

void CThumbnailStrip::Create(platform::Dialog& dialog, int x, int y, int width, int height) {
    dialog_ = &dialog;
    bar_ = new QScrollBar(Qt::Horizontal, &dialog);
    bar_->setGeometry(static_cast<int>(x * dialog.unit_x()), static_cast<int>(y * dialog.unit_y()),
                      static_cast<int>(width * dialog.unit_x()),
                      static_cast<int>(height * dialog.unit_y()));
    bar_->setSingleStep(kThumbWidth / 10);
    bar_->hide();
    // The bar is a child of the dialog, which deletes it. The connection holds this, so the strip
    // has to outlive the bar's signals.
    QObject::connect(bar_, &QScrollBar::valueChanged, &dialog, [this] { InvalidateBand(25); });
}

void CThumbnailStrip::UpdateScrollBar() {
    if (!bar_ || !dialog_)
        return;
    const CDibList::TileRect all = m_tiles.GetBoundingRect();
    const int w = all.IsEmpty() ? 0 : all.right - all.left;
    const int client = dialog_->GetClientRect().Width();
    // The bar's range holds the page, as the tiles' width does; Qt's maximum is the last
    // position a page can start at.
    bar_->setPageStep(std::max(1, client));
    // Tiles 1000 wide in a client area of 400 give a last position of 1000 + 10 - 400 = 610. Tiles
    // that fit give 0.
    bar_->setRange(0, std::max(0, w + 10 - client));
    bar_->setValue(0);
    bar_->setVisible(w + 10 >= client);
    dialog_->update();
}

void CThumbnailStrip::SetPosition(int x) {
    if (bar_)
        bar_->setValue(x);
}

int CThumbnailStrip::position() const {
    return bar_ && bar_->isVisible() ? bar_->value() : 0;
}

bool CThumbnailStrip::IsScrollBarVisible() const {
    // isHidden tells whether the bar itself was hidden, so this can be true before the dialog is
    // on screen, unlike the isVisible test in position.
    return bar_ && !bar_->isHidden();
}

void CThumbnailStrip::Paint(platform::DC& dc) {
    const int saved = dc.SaveDC();
    // Moving the origin puts list position x at x - position() on screen; restoring the DC keeps
    // the shift from later drawing.
    dc.SetWindowOrg(position(), 0);
    DrawDibList(dc, m_tiles, 1.0);
    dc.RestoreDC(saved);
}

void CThumbnailStrip::ToList(int& x, int& y) const {
    x += position();
    (void)y;
}

void CThumbnailStrip::InvalidateBand(int extra) const {
    if (dialog_)
        dialog_->update(0, 0, dialog_->width(), kThumbHeight + extra);
}

std::vector<std::string> FolderImageFiles(const std::string& folder) {
    std::vector<std::string> names[3];
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const int kind = ImageKind(entry.path());
        if (kind >= 0)
            names[kind].push_back(entry.path().filename().string());
    }
    std::vector<std::string> out;
    // TIFF files come first, then BMP, then JPEG, sorted by name within a kind. The folder is
    // joined without a separator, so it must end in one.
    for (auto& pass : names) {
        std::sort(pass.begin(), pass.end());
        for (const std::string& name : pass)
            out.push_back(folder + name);
    }
    return out;
}

FolderThumbnails LoadFolderThumbnails(const std::string& folder, CDibList& tiles,
                                      platform::ProgressSink* progress,
                                      const std::function<void()>& added) {
    FolderThumbnails result;
    const std::vector<std::string> files = FolderImageFiles(folder);
    result.total = static_cast<int>(files.size());
    if (progress)
        progress->SetRange(0, result.total);
    for (int i = 0; i < result.total; ++i) {
        // Cancelling keeps the tiles added so far, and total still counts the whole folder.
        if (progress && progress->CheckCancelButton()) {
            result.cancelled = true;
            return result;
        }
        const std::filesystem::path path(files[static_cast<size_t>(i)]);
        const std::string name = path.filename().string();
        if (progress) {
            progress->SetPos(i);
            progress->SetStatus(LoadingStatus(i + 1, result.total, name));
        }
        CDib thumbnail;
        if (MakeStripThumbnail(path.string(), ImageKind(path), thumbnail)) {
            tiles.AddTile(thumbnail, path.string());
            if (added)
                added();
        } else {
            // A file that gives no thumbnail is noted by name and the loop goes on with the next.
            result.refused.push_back(name);
        }
    }
    return result;
}

std::string TileFileName(const std::string& label) {
    // Both separators count; a label without one is returned whole.
    const size_t slash = label.find_last_of("/\\");
    return slash == std::string::npos ? label : label.substr(slash + 1);
}
