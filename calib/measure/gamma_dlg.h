// Contrast Adjustment (dialog 215): a slider from dark to bright sets a tone curve that is
// drawn beside it and applied to the measured image. Each new position acts on the image
// as stored in its file; Reset brings the unadjusted image back. The automatic
// measurement applies a setting through ApplyContrast without showing the dialog.
#pragma once

#include <array>

#include "calib/measure/auto2d_data.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace lensfit {

class CGammaDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 215;
    static constexpr int kIdSlider = 508;
    static constexpr int kIdReset = 553;

    explicit CGammaDlg(QWidget* parent = nullptr);

    // The measurement document of the current image (not owned; may be null).
    void SetDocument(CAuto2DData* document) { document_ = document; }

    void BuildToneCurve(int position);
    // Builds the curve and applies it to the document's image as it is now.
    void ApplyContrast(int position);
    // Follows the slider: a new position reloads the image from its file and applies the
    // curve to it.
    void OnHScroll(int position);
    void OnReset();

    const std::array<int, 256>& GetToneTable() const { return tone_; }
    int GetLastPosition() const { return lastPosition_; }

protected:
    bool OnInitDialog() override;
    void OnPaint(platform::DC& dc) override;

private:
    void ResetSlider();
    void ReloadImage();
    void ApplyTable();

    platform::SliderCtrl slider_;
    std::array<int, 256> tone_{};
    int lastPosition_ = 50;
    CAuto2DData* document_ = nullptr;
};

}  // namespace lensfit
