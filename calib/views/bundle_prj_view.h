// The project window's view: the project's photographs as a row of thumbnails with three
// lines of help under them. A double click opens an image's measurement window, a right
// click removes an image from the project, a plain click selects one; while the auto-focus
// calibration asks for a stereo pair, clicks choose its left and right image instead.
#pragma once

#include <string>

#include "calib/distortion/distortion_plot.h"
#include "calib/views/thumbnail_list_view.h"
#include "platform/base/strings.h"
#include "platform/ui/view.h"

namespace lensfit {

class CBundleDoc;

namespace prj_view_text {
inline constexpr unsigned kFailedToReadImage = 2014;
inline constexpr unsigned kSwcPathEmpty = 2039;
inline constexpr unsigned kCancelDistortionPrint = 2047;
inline constexpr unsigned kCancelContinuousToOpen = 2052;
inline constexpr unsigned kBadDisplayMode = 2075;
inline constexpr unsigned kNoDeleteWhileContinuous = 2077;
inline constexpr unsigned kDeleteImage = 2078;
inline constexpr unsigned kCannotDelete = 2079;  // "... [%s]"
inline constexpr unsigned kHelpTitle = 2122;
inline constexpr unsigned kHelpOpen = 2123;
inline constexpr unsigned kHelpDelete = 2124;
inline constexpr unsigned kTooFewImages = 2168;
inline constexpr unsigned kNoPairFile = 2228;  // "... [%s] ..."

inline constexpr platform::StringEntry kTexts[] = {
    {kFailedToReadImage, "Failed to read image."},
    {kSwcPathEmpty, "Failed to read image coordinate file(.swc)."},
    {kCancelDistortionPrint, "Do you wish to cancel printing of lens distortion?"},
    {kCancelContinuousToOpen,
     "Do you wish to cancel the continuous measurement mode?\nThis image can be opened after "
     "you cancel this mode."},
    {kBadDisplayMode, "Error: Cannot judge display mode. (Normal or Print Mode)"},
    {kNoDeleteWhileContinuous, "Images cannot be deleted in the continuous measurement mode."},
    {kDeleteImage, "Do you wish to delete this image from image list?"},
    {kCannotDelete, "Error: Cannot delete this image. [%s]"},
    {kHelpTitle, "Image List Operation"},
    {kHelpOpen, "  Double-Click the image :  Open the Image"},
    {kHelpDelete, "  Right-Click the image  :  Delete the Image"},
    {kTooFewImages, "Number of images is insufficient.\nPlease register 5 or more images."},
    {kNoPairFile,
     "Could not find image coordinate file [%s]\n 6 or more pass points are necessary.\nAuto "
     "focus mode is finished."},
};

inline std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}
}  // namespace prj_view_text

class CBundlePrjView : public CThumbnailListView {
public:
    // The stereo-pair selection of the auto-focus calibration.
    static constexpr int kPairNone = -1;
    static constexpr int kPairLeft = 0;   // waiting for the left image
    static constexpr int kPairRight = 1;  // waiting for the right image
    static constexpr int kPairChosen = 2;

    CBundlePrjView();

    CBundleDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;

    // The coordinate file of a tile: the current project folder + the label's file title
    // + ".swc".
    static std::string PairFilePath(const std::string& label);

    // The lens-distortion print page: drawn instead of the thumbnails while the
    // application's print flag is 1.
    void DrawDistortionPage(platform::DC& dc);
    PlotSize m_pageSize;  // the grid's width and height at the last drawing

protected:
    CDibList* Thumbnails() const override;
    void OnLButtonDblClk(unsigned flags, platform::Point point) override;
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;

private:
    // While the lens distortion is to be printed a click only offers to stop that; true
    // when the click is to go no further.
    bool HandlePrintMode();
    // Takes the tile under `list` as one image of the stereo pair: its coordinate file
    // must open. False (message shown, selection ended) otherwise.
    bool ChoosePairImage(int tile, std::string& path);
};

}  // namespace lensfit
