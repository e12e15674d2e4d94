// Printing and screenshots of the model view: the scene is drawn once more into the back
// buffer with every point and triangle, read back into a 24-bit image, then stretched onto
// the page above its title, or written as a BMP or JPEG file in the model's "Screenshot"
// folder. The 2D map is printed by the document's map views instead.
#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "dialogs/option_dlgs.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/printing.h"
#include "views/gl/gl_view.h"

namespace {

constexpr platform::StringEntry kPrintTexts[] = {
    {CGLView::kIdsSwitchTo2DMap, "Please switch to the 2D Map mode, and retry this command."},
    {CGLView::kIdsMapBusyPrinting,
     "The map window is printing. Please retry when it has finished."},
    {CGLView::kIdsBmpFilter, "BMP Files(*.bmp)|*.bmp|"},
    {CGLView::kIdsJpegFilter, "JPEG Files(*.jpg)|*.jpg|"},
};

std::string PrintText(unsigned id) {
    return platform::LoadString(id, kPrintTexts);
}

// The settings' font of the print title.
constexpr int kPrintTitleFont = 7;
constexpr unsigned kMsgMapPrint = 0x425, kMsgMapPrintPreview = 0x428;

}  // namespace

void CGLView::BindPrintCommands() {
    OnCommand(kIdSaveScreenshot, [this] { OnSaveScreenshot(); });
    OnCommand(kIdPrintChoice, [this] { OnFilePrintChoice(); });
    OnCommand(kIdPrintPreviewChoice, [this] { OnFilePrintPreviewChoice(); });
    // The image menu's Print goes straight to the framework's printing.
    OnCommand(kIdImagePrint, [this] { platform::PrintWithDialog(*this, this); });
}

bool CGLView::RenderToImage(CDib& image) {
    image.Empty();
    CMensuraDoc* doc = GetDocument();
    if (doc)
        doc->BeginWaitCursor();
    // Everything the view holds goes into the picture, not the preview of a moving frame.
    m_savedMaxMoving = m_maxMovingPoints;
    m_savedMaxTriangles = m_maxMovingTriangles;
    m_maxMovingPoints = INT_MAX;
    m_maxMovingTriangles = INT_MAX;
    const int w = std::max(1, m_viewport[2]), h = std::max(1, m_viewport[3]);
    std::vector<std::uint8_t> bgra(size_t(w) * size_t(h) * 4);
    MakeCurrent();
    if (IsGLReady()) {
        glDrawBuffer(GL_BACK);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenderScene(nullptr);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    }
    ReleaseCurrent();
    m_maxMovingPoints = m_savedMaxMoving;
    m_maxMovingTriangles = m_savedMaxTriangles;
    image.CreateImage(w, h, 24, 0, false, 0);
    // Both keep their rows bottom-up.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = image.GetStoredRow(y);
        if (!row)
            continue;
        const std::uint8_t* in = bgra.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = in[4 * x];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
    }
    if (doc)
        doc->EndWaitCursor();
    return true;
}

// ---- printing

bool CGLView::OnPreparePrinting(platform::PrintInfo& info) {
    if (!m_printImage)
        m_printImage = std::make_unique<CDib>();
    RenderToImage(*m_printImage);
    info.SetMaxPage(1);
    const bool ok = CGLBaseView::OnPreparePrinting(info);
    info.num_preview_pages = 1;
    return ok;
}

void CGLView::OnBeginPrinting(platform::DC&, platform::PrintInfo&) {}

CGLView::PrintPlacement CGLView::PlacePrintImage(int pageWidth, int pageHeight, int titleHeight,
                                                 bool withTitle, int imageWidth, int imageHeight) {
    PrintPlacement p;
    const int usable = withTitle ? pageHeight - std::abs(titleHeight) : pageHeight;
    const float r = imageWidth > 0 ? float(imageHeight) / float(imageWidth) : 1.0f;
    if (r < 1.0f) {
        p.width = pageWidth;
        p.height = int(r * float(pageWidth));
    } else {
        p.height = usable;
        p.width = int(float(usable) / r);
    }
    p.x = (pageWidth - p.width) / 2;
    p.y = (usable - p.height) / 2;
    return p;
}

void CGLView::OnPrint(platform::DC& dc, platform::PrintInfo&) {
    const CMensuraDoc* doc = GetDocument();
    if (!doc || !m_printImage || m_printImage->IsEmpty())
        return;
    const int pageWidth = dc.GetDeviceCaps(platform::HORZRES);
    const int pageHeight = dc.GetDeviceCaps(platform::VERTRES);
    const AppSettings* s = GetHost().Settings();
    platform::Font font =
        s ? platform::Font::FromRecord(s->fonts[kPrintTitleFont]) : platform::Font();
    font.height = int(float(dc.GetDeviceCaps(platform::LOGPIXELSY)) / 72.0f * float(font.height));
    const bool titled = !doc->m_printTitle.empty();
    const PrintPlacement p = PlacePrintImage(pageWidth, pageHeight, font.height, titled,
                                             m_printImage->Width(), m_printImage->Height());
    m_printImage->DrawPart(&dc, p.x, p.y, p.width, p.height, 0, 0, 0, 0);
    if (titled) {
        const platform::Font old = dc.SelectObject(font);
        dc.SetTextColor(s ? s->fontColors[kPrintTitleFont] : 0);
        dc.SetBkMode(platform::TRANSPARENT);
        dc.TextOut(p.x, p.y + p.height + 5, doc->m_printTitle);
        dc.SelectObject(old);
    }
}

void CGLView::OnEndPrinting(platform::DC&, platform::PrintInfo&) {
    m_printImage.reset();
}

void CGLView::SetPrintArea(const CPolyline& area) {
    m_printArea.vertices = area.vertices;
    m_printArea.SetClosed();
}

void CGLView::OnFilePrintChoice() {
    RunPrintChoice(false);
}

void CGLView::OnFilePrintPreviewChoice() {
    RunPrintChoice(true);
}

void CGLView::RunPrintChoice(bool preview) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The print area lives for this one command: one left from an earlier command must not
    // come back to the map.
    m_printArea.RemoveAll();
    doc->PrepareGLViewPrint();
    CPrintTypeDlg dlg(this);
    dlg.m_strTitle = doc->m_printTitle.empty() ? doc->GetTitle() : doc->m_printTitle;
    dlg.m_nTarget = m_printTarget;
    if (dlg.DoModal() == platform::kIdOk) {
        doc->m_printTitle = dlg.m_strTitle;
        m_printTarget = dlg.m_nTarget;
        PrintToTarget(preview);
    }
    m_printArea.RemoveAll();
}

void CGLView::PrintToTarget(bool preview) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (m_printTarget == 0) {
        if (preview)
            platform::PrintPreview(*this, this);
        else
            platform::PrintWithDialog(*this, this);
        return;
    }
    if (m_viewMode != kMap2D) {
        platform::ShowMessage(PrintText(kIdsSwitchTo2DMap));
        return;
    }
    // A map view busy with a print of its own is not handed another one.
    if (doc->m_p3DView && !doc->IsMapViewReady()) {
        platform::ShowMessage(PrintText(kIdsMapBusyPrinting));
        return;
    }
    // Taking the model view's angles empties the map's outline: the print area taken before
    // the command goes back with the print.
    if (doc->PrepareMapViewForPrint(m_printArea.GetCount() > 2 ? &m_printArea : nullptr))
        doc->SendToMapViews(preview ? kMsgMapPrintPreview : kMsgMapPrint);
}

// ---- screenshots

std::string CGLView::ProposeScreenshotName(const std::string& folder) {
    for (int n = 0; n < 1000000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "screen%03d.bmp", n);
        std::error_code error;
        if (!std::filesystem::exists(folder + name, error))
            return folder + name;
    }
    return folder + "screen.bmp";
}

bool CGLView::WriteScreenshot(const CDib& image, const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" ? image.SaveJpeg(path, 100) : image.WriteBmp(path);
}

void CGLView::OnSaveScreenshot() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CDib image;
    RenderToImage(image);
    // A folder that cannot be had ends the command without a word.
    std::error_code error;
    if (doc->m_modelFolder.empty() || !std::filesystem::is_directory(doc->m_modelFolder, error))
        return;
    std::string folder = doc->m_modelFolder;
    if (folder.back() != '/')
        folder += '/';
    folder += "Screenshot/";
    if (!std::filesystem::is_directory(folder, error) &&
        !std::filesystem::create_directories(folder, error))
        return;
    platform::FileDialog dlg(false, "bmp", ProposeScreenshotName(folder),
                             PrintText(kIdsBmpFilter) + PrintText(kIdsJpegFilter) + "|");
    if (dlg.DoModal() != platform::kIdOk)
        return;
    if (!WriteScreenshot(image, dlg.GetPathName()))
        platform::ShowMessage(dlg.GetPathName());
}
