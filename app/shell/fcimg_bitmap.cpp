/*
 * Loads an image from disk into a display bitmap, choosing the decoder by the ending of the file
 * name. Load stores the path, runs Reload and records the outcome in m_nLoadFailed; Reload itself
 * leaves that flag alone, so it tells how the last Load went.
 */
#include "app/shell/fcimg_bitmap.h"

#include "image/raster/dib.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

bool EndsWith(const std::string& text, const char* tail) {
    const std::string t(tail);
    // The size test comes first: for a text shorter than the tail the subtraction would wrap
    // around to a huge position.
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

bool CFCIMGBitmap::Load(const std::string& path) {
    m_strPath = path;
    const bool ok = Reload();
    m_nLoadFailed = ok ? 0 : 1;
    return ok;
}

bool CFCIMGBitmap::GetPath(std::string& path) const {
    path = m_strPath;
    return !path.empty();
}

bool CFCIMGBitmap::Reload() {
    if (m_strPath.empty())
        return false;
    m_bitmap = platform::Bitmap();
    m_nHeight = m_nWidth = 0;
    if (m_nOwnerB == 0) {
        m_nOwnerA = 1;
        m_nOwnerB = 0;
    }
    const std::string lower = platform::MakeLower(m_strPath);
    const bool jpeg = EndsWith(lower, ".jpg") || EndsWith(lower, ".jpe") ||
                      EndsWith(lower, ".jpeg") || EndsWith(lower, ".jfif");
    const bool dib = EndsWith(lower, ".bmp") || EndsWith(lower, ".dib");
    if (!jpeg && !dib)
        return false;
    CDibEx image;
    if (jpeg) {
        if (!image.LoadJpeg(m_strPath))
            return false;
    } else {
        platform::File file;
        if (!file.Open(m_strPath,
                       platform::open_flags::kRead | platform::open_flags::kShareDenyWrite) ||
            !image.Read(file))
            return false;
    }
    m_bitmap = image.CreateBitmap(nullptr);
    if (m_bitmap.IsNull())
        return false;
    // The size is set only once a bitmap exists, so after a failed decode it stays at the 0 set
    // above.
    m_nHeight = m_bitmap.height();
    m_nWidth = m_bitmap.width();
    return true;
}
