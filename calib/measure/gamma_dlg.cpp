/*
 * Turns a slider position into a 256-entry tone curve, draws it and applies it to the document's
 * image. A slider move rebuilds the curve and repaints, then reloads the image and applies the
 * table if the position is new. Reset reloads without applying a table and restores the identity
 * curve. Without a document, the curve still changes but image steps are skipped.
 */
#include "calib/measure/gamma_dlg.h"

#include "calib/app/bundle_app.h"
#include "calib/measure/tone_curve.h"
#include "platform/ui/device_context.h"

namespace lensfit {

namespace {

// The curve's square in MM_LOMETRIC units (0.1 mm, y up): input along x, output upward.
constexpr int kLeft = 100, kRight = 356, kBottom = -300, kTop = -44;

}  // namespace

CGammaDlg::CGammaDlg(QWidget* parent) : Dialog(kIdd, parent) {
    for (int i = 0; i < 256; ++i)
        tone_[static_cast<size_t>(i)] = i;
    OnClicked(kIdReset, [this] { OnReset(); });
    OnNotify(kIdSlider, platform::notify::kScroll, [this] { OnHScroll(slider_.GetPos()); });
}

bool CGammaDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    slider_.Attach(GetDlgItem(kIdSlider));
    ResetSlider();
    return true;
}

void CGammaDlg::ResetSlider() {
    // OnReset also calls this, possibly before OnInitDialog has attached the slider.
    if (!slider_.widget())
        return;
    slider_.SetRange(0, 100);
    slider_.SetPos(50);
    slider_.SetTicFreq(10);
}

void CGammaDlg::BuildToneCurve(int position) {
    tone_ = lensfit::BuildToneCurve(position);
}

// Works on the image as it stands, so repeated calls compound unless ReloadImage comes between
// them.
void CGammaDlg::ApplyTable() {
    if (!document_)
        return;
    const std::array<uint8_t, 768> table = ToneTable(tone_);
    document_->ApplyLookupTable(table.data());
}

void CGammaDlg::ReloadImage() {
    if (document_)
        document_->OpenImage(document_->MeasureState().currentImagePath);
}

// Leaves the slider and lastPosition_ unchanged and does not reload first.
void CGammaDlg::ApplyContrast(int position) {
    BuildToneCurve(position);
    ApplyTable();
}

void CGammaDlg::OnHScroll(int position) {
    BuildToneCurve(position);
    update();
    // A repeated notification at the same position leaves the image alone; initially and after a
    // reset that position is 50.
    if (position != lastPosition_) {
        ReloadImage();
        ApplyTable();
    }
    lastPosition_ = position;
}

void CGammaDlg::OnReset() {
    ReloadImage();
    if (document_)
        document_->UpdateViews();
    for (int i = 0; i < 256; ++i)
        tone_[static_cast<size_t>(i)] = i;
    lastPosition_ = 50;
    ResetSlider();
    update();
}

void CGammaDlg::OnPaint(platform::DC& dc) {
    dc.SetMapMode(platform::MM_LOMETRIC);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.MoveTo(kLeft, kBottom);
    dc.LineTo(kRight, kBottom);
    dc.LineTo(kRight, kTop);
    dc.LineTo(kLeft, kTop);
    dc.LineTo(kLeft, kBottom);
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.TextOut(kLeft, kBottom, "0");
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
    dc.TextOut(kRight, kBottom, "255");
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_BOTTOM);
    dc.TextOut(kLeft, kBottom, "0");
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
    dc.TextOut(kLeft, kTop, "255");
    std::vector<platform::Point> curve;
    curve.reserve(256);
    // Tone 0 lands on the bottom edge at -300, and 255 at -45, one unit below the top edge.
    for (int i = 0; i < 256; ++i)
        curve.push_back({kLeft + i, tone_[static_cast<size_t>(i)] + kBottom});
    dc.Polyline(curve);
}

}  // namespace lensfit
