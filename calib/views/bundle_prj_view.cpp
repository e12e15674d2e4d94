/*
 * Draws the project's thumbnails with their help lines, or the lens-distortion page, and turns
 * mouse clicks into selecting, opening, pairing or deleting images. Three shared values steer it:
 * the application's print flag and continuous-measurement counter, and the document's auto-focus
 * state. The mouse handlers call HandlePrintMode before they act on a tile, so nothing in the list
 * changes while the print flag is set. After that a click is moved by the scroll position, matched
 * to a tile, and the change is shown by invalidating the view.
 */
#include "calib/views/bundle_prj_view.h"

#include <QTimer>

#include "calib/app/bundle_app.h"
#include "calib/distortion/distortion_page.h"
#include "calib/project/bundle_doc.h"
#include "calib/sheet/path_parts.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"

namespace lensfit {

namespace {

namespace text = prj_view_text;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

constexpr platform::ColorRef kHelpColour = 0xA00000;
constexpr double kScreenScale = 1.0;
constexpr double kPrintScale = 3.0;

// Offers only an OK button and drops the answer; questions call platform::ShowMessage directly.
void Show(unsigned id, PromptIcon icon = PromptIcon::None) {
    platform::ShowMessage(text::Text(id), {}, PromptButtons::Ok, icon);
}

// Tiles are looked up in coordinates of the whole scrolled list, while the mouse reports window
// coordinates. With the view scrolled down by 150, a click at (20, 30) becomes (20, 180).
platform::Point ListPoint(const platform::ScrollView& view, platform::Point client) {
    const platform::Point scroll = view.GetScrollPosition();
    return platform::Point{client.x + scroll.x, client.y + scroll.y};
}

}  // namespace

CBundlePrjView::CBundlePrjView() = default;

CDibList* CBundlePrjView::Thumbnails() const {
    CBundleDoc* doc = GetDocument();
    return doc ? &doc->m_thumbnails : nullptr;
}

// Gives null when there is no document or it is of another type, so callers test the result before
// use.
CBundleDoc* CBundlePrjView::GetDocument() const {
    return dynamic_cast<CBundleDoc*>(View::GetDocument());
}

void CBundlePrjView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    if (CBundleDoc* doc = GetDocument())
        doc->m_pPrjView = this;
    SetScrollSizes(platform::MM_TEXT, platform::Size{100, 100});
}

// No separator is added, so the project folder must already end with one: "/home/kim/Calib/" and
// "img01.jpg" give "/home/kim/Calib/img01.swc". Labels that differ only in folder or extension
// share one coordinate file.
std::string CBundlePrjView::PairFilePath(const std::string& label) {
    const CBundleApp* app = GetBundleApp();
    return (app ? app->m_currentProjectFolder : std::string()) + SplitPath(label, kPathName) +
           ".swc";
}

void CBundlePrjView::OnDraw(platform::DC& dc) {
    CBundleDoc* doc = GetDocument();
    const CBundleApp* app = GetBundleApp();
    if (!doc)
        return;
    // Without an application object the normal thumbnail display is used.
    const int printMode = app ? app->m_nDistortionPrint : 0;
    if (printMode == 1) {
        DrawDistortionPage(dc);  // the lens-distortion page takes the view
        return;
    }
    if (printMode != 0) {
        // The message waits until control is back in the event loop, because a modal box opened
        // during painting could cause painting again inside this call. Passing this as context
        // drops the call if the view is destroyed first.
        QTimer::singleShot(0, this, [] { Show(text::kBadDisplayMode); });
        return;
    }
    dc.SetMapMode(platform::MM_TEXT);
    const bool printing = m_bPrinting != 0 || dc.IsPrinting();
    const bool images = doc->m_nImageCount > 0;
    if (printing)
        doc->m_thumbnails.Draw(&dc, kPrintScale);
    else if (images)
        doc->m_thumbnails.Draw(&dc, kScreenScale);
    const int lineHeight = dc.GetTextExtent("Ag").cy;
    const int first = !images ? 1 : printing ? 10 : 7;
    if (!images)
        return;
    dc.SetTextColor(kHelpColour);
    dc.SetBkMode(platform::TRANSPARENT);
    // The help starts a fixed number of text lines down, to leave room for the thumbnails. With a
    // line height of 16 the three lines are at 112, 128 and 144 on screen, and from 160 in print.
    int line = first;
    for (const unsigned id : {text::kHelpTitle, text::kHelpOpen, text::kHelpDelete})
        dc.TextOut(10, lineHeight * line++, text::Text(id));
}

void CBundlePrjView::DrawDistortionPage(platform::DC& dc) {
    // The namespace prefix is needed: inside the class the plain name finds this one-argument
    // member, which hides the free function.
    lensfit::DrawDistortionPage(dc, m_distortionPage, kProjectPageBottom, m_nShownPageMessage,
                                &m_pageSize);
}

// Returns true for every nonzero print flag, even after the user answers Yes, so the click that
// ends the print mode does not also select, open or delete an image.
bool CBundlePrjView::HandlePrintMode() {
    CBundleApp* app = GetBundleApp();
    if (!app || app->m_nDistortionPrint == 0)
        return false;
    if (app->m_nDistortionPrint != 1) {
        Show(text::kBadDisplayMode);
        return true;
    }
    if (platform::ShowMessage(text::Text(text::kCancelDistortionPrint), {}, PromptButtons::YesNo,
                              PromptIcon::Question) == PromptAnswer::Yes) {
        // Cleared before the views are updated, since OnDraw reads this flag to choose between the
        // page and the thumbnails.
        app->m_nDistortionPrint = 0;
        if (CBundleDoc* doc = GetDocument())
            doc->UpdateAllViews(nullptr);
    }
    return true;
}

void CBundlePrjView::OnLButtonDblClk(unsigned flags, platform::Point point) {
    CBundleDoc* doc = GetDocument();
    CBundleApp* app = GetBundleApp();
    // The flags must equal the left button exactly, so a double click with Shift or Ctrl held is
    // ignored.
    if (!doc || !app || flags != platform::MK_LBUTTON)
        return;
    if (HandlePrintMode())
        return;
    CDibList& list = doc->m_thumbnails;
    const platform::Point p = ListPoint(*this, point);
    list.ClearAllFlags();
    const int tile = list.MarkAt(p.x, p.y);
    // Comes before the test for a tile, so that a double click on empty space also redraws the
    // marks just cleared.
    Invalidate();
    if (tile < 0)
        return;
    // Refusing leaves the continuous mode running and opens nothing; accepting ends it and closes
    // the image windows before the new one opens.
    if (app->m_nContinuousMeasure > 0) {
        if (platform::ShowMessage(text::Text(text::kCancelContinuousToOpen), {},
                                  PromptButtons::OkCancel) != PromptAnswer::Ok)
            return;
        app->m_nContinuousMeasure = 0;
        doc->CloseImageDocuments(false);
    }
    const std::string label = list.GetLabel(tile);
    if (!app->DocumentHost().OpenImageDocument(label, *doc))
        Show(text::kFailedToReadImage);
}

// The path is written straight into the document's left or right image, so it is cleared again
// when the file cannot be opened. The document is used without a null test; the caller must have
// made it.
bool CBundlePrjView::ChoosePairImage(int tile, std::string& path) {
    CBundleDoc& doc = *GetDocument();
    path = PairFilePath(doc.m_thumbnails.GetLabel(tile));
    if (path.empty()) {
        Show(text::kSwcPathEmpty);
        doc.m_nAutoFocusState = kPairNone;
        return false;
    }
    platform::File file;
    // Opening only tests that the file can be read; nothing is read from it here.
    if (!file.Open(path, platform::open_flags::kRead)) {
        platform::ShowMessage(platform::FillMessage(text::Text(text::kNoPairFile), path));
        doc.m_thumbnails.SetSelectFlag(tile, 0);
        path.clear();
        doc.m_nAutoFocusState = kPairNone;
        Invalidate();
        return false;
    }
    return true;
}

void CBundlePrjView::OnLButtonDown(unsigned, platform::Point point) {
    CBundleDoc* doc = GetDocument();
    if (!doc || HandlePrintMode())
        return;
    CDibList& list = doc->m_thumbnails;
    const platform::Point p = ListPoint(*this, point);
    const int tile = list.HitTest(p.x, p.y);
    // Pair selection moves from left to right to chosen, one step for each accepted image. Taking
    // an image back moves one step down, and a file that does not open ends the selection.
    switch (doc->m_nAutoFocusState) {
        case kPairNone:
            // Clearing first means the toggle turns the clicked tile on even if it was already
            // selected.
            list.ClearAllFlags();
            list.ToggleSelectAt(p.x, p.y);
            Invalidate();
            break;
        case kPairLeft:
            list.SetSelectFlag(tile, 1);
            if (ChoosePairImage(tile, doc->m_strLeftImage)) {
                doc->m_nAutoFocusState = kPairRight;
                Invalidate();
            }
            break;
        case kPairRight:
            // At this stage the selected tile is the left image, so a click on it takes that
            // choice back.
            if (tile >= 0 && list.IsSelected(tile)) {
                list.SetSelectFlag(tile, 0);
                doc->m_strLeftImage.clear();
                doc->m_nAutoFocusState = kPairLeft;
                Invalidate();
                break;
            }
            list.SetSelectFlag(tile, 1);
            if (ChoosePairImage(tile, doc->m_strRightImage)) {
                doc->m_nAutoFocusState = kPairChosen;
                Invalidate();
            }
            break;
        case kPairChosen:
            if (tile >= 0 && list.IsSelected(tile)) {
                list.SetSelectFlag(tile, 0);
                // If the left image is taken back, the right one moves into its place, so the
                // state always returns to waiting for the right image. With A and B chosen, a
                // click on A leaves B as left; a click on B leaves A.
                if (PairFilePath(list.GetLabel(tile)) == doc->m_strLeftImage)
                    doc->m_strLeftImage = doc->m_strRightImage;
                doc->m_strRightImage.clear();
                doc->m_nAutoFocusState = kPairRight;
                Invalidate();
            }
            break;
        default:
            doc->m_nAutoFocusState = kPairNone;
            break;
    }
}

void CBundlePrjView::OnRButtonDown(unsigned, platform::Point point) {
    CBundleDoc* doc = GetDocument();
    CBundleApp* app = GetBundleApp();
    // The pair stages are numbered from 0, so no image can be deleted while a pair is being
    // selected.
    if (!doc || !app || doc->m_nAutoFocusState >= 0)
        return;
    if (HandlePrintMode())
        return;
    if (app->m_nContinuousMeasure > 0) {
        Show(text::kNoDeleteWhileContinuous);
        return;
    }
    CDibList& list = doc->m_thumbnails;
    const platform::Point p = ListPoint(*this, point);
    list.ClearAllFlags();
    const int tile = list.HitTest(p.x, p.y);
    if (tile < 0)
        return;
    list.ToggleSelectAt(p.x, p.y);
    Invalidate();
    // Paints the mark at once, so the user sees which image is meant before the question appears.
    UpdateWindow();
    const PromptAnswer answer =
        platform::ShowMessage(text::Text(text::kDeleteImage), {}, PromptButtons::OkCancel);
    list.ClearAllFlags();
    Invalidate();
    if (answer != PromptAnswer::Ok)
        return;
    doc->SetModifiedFlag(true);
    // Taken before the tile is removed, because afterwards the index no longer stands for this
    // image.
    const std::string name = SplitPath(list.GetLabel(tile), kPathName);
    // The tile goes first; if that fails, the document's name list is left untouched.
    if (!list.RemoveTile(tile) || !doc->RemoveImageName(name)) {
        platform::ShowMessage(platform::FillMessage(text::Text(text::kCannotDelete), name), {},
                              PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // Rebuilt completely from the remaining names, so that paths and names stay in the same order.
    doc->m_aSwcPaths.clear();
    for (const std::string& image : doc->m_lstImageNames)
        doc->m_aSwcPaths.push_back(doc->m_strProjectFolder + SplitPath(image, kPathName) + ".swc");
    // Only a notice: the deletion stands. It appears at 4 images or fewer, not at 5.
    if (doc->m_nImageCount <= 4)
        Show(text::kTooFewImages);
}

}  // namespace lensfit
