// Image calibration mode: the list of the photographs to correct and the camera file that
// corrects them, its frame and its thumbnail view. The selected photographs open one by one
// in measurement windows holding their distortion-free copies. Closing the list ends the
// mode.
#pragma once

#include <string>
#include <vector>

#include "calib/distortion/distortion_plot.h"
#include "calib/image/dib_list.h"
#include "calib/views/calib_image_camera.h"
#include "calib/views/thumbnail_list_view.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace lensfit {

class CCalibImageView;

namespace calib_image_text {
inline constexpr unsigned kTooManyImages = 2036;
inline constexpr unsigned kFailedToRead = 2037;  // "[%s] ..."
inline constexpr unsigned kCannotOpen = 2042;    // "[%s] ..."
inline constexpr unsigned kSameImage = 2046;
inline constexpr unsigned kCancelDistortionPrint = 2047;
inline constexpr unsigned kCloseProject = 2048;
inline constexpr unsigned kPrintDistortion = 2070;
inline constexpr unsigned kNotSupported = 2071;  // "... [%s]"
inline constexpr unsigned kBadDisplayMode = 2075;
inline constexpr unsigned kDeleteImage = 2078;
inline constexpr unsigned kCannotDelete = 2079;  // "... [%s]"
inline constexpr unsigned kCameraIncorrect = 2081;
inline constexpr unsigned kCameraReadFailed = 2095;  // "[%s] ..."
inline constexpr unsigned kCameraCountWrong = 2096;  // "[%s] ..."
inline constexpr unsigned kHelpTitle = 2122;
inline constexpr unsigned kHelpOpen = 2123;
inline constexpr unsigned kHelpDelete = 2124;
inline constexpr unsigned kReadingImages = 2156;
inline constexpr unsigned kListTitle = 2177;
inline constexpr unsigned kHelpSelect = 2178;
inline constexpr unsigned kSelectImage = 2179;
inline constexpr unsigned kCreateCalibrated = 2180;
inline constexpr unsigned kReadCameraFile = 2182;

inline constexpr platform::StringEntry kTexts[] = {
    {kTooManyImages, "Too many image data. (Over 50 Images.)\nCannot perform analysis."},
    {kFailedToRead, "[%s] Failed to read file."},
    {kCannotOpen, "[%s] Cannot open file."},
    {kSameImage, "Same image already exists."},
    {kCancelDistortionPrint, "Do you wish to cancel printing of lens distortion?"},
    {kCloseProject, "Do you wish to close this project?"},
    {kPrintDistortion, "Do you wish to print lens distortion?"},
    {kNotSupported, "This file format is not supported. [%s]"},
    {kBadDisplayMode, "Error: Cannot judge display mode. (Normal or Print Mode)"},
    {kDeleteImage, "Do you wish to delete this image from image list?"},
    {kCannotDelete, "Error: Cannot delete this image. [%s]"},
    {kCameraIncorrect, "Information of camera file is incorrect."},
    {kCameraReadFailed, "[%s] Failed to read file."},
    {kCameraCountWrong, "[%s] Failed to read file.\nInformation of camera file is incorrect."},
    {kHelpTitle, "Image List Operation"},
    {kHelpOpen, "  Double-Click the image :  Open the Image"},
    {kHelpDelete, "  Right-Click the image  :  Delete the Image"},
    {kReadingImages, "Reading image data"},
    {kListTitle, "Image List"},
    {kHelpSelect, "  Click the image :  Select the Image [On/Off]"},
    {kSelectImage, "Select(Click) Image Data."},
    {kCreateCalibrated, "Create calibrated image data"},
    {kReadCameraFile, "Please read a camera file."},
};

std::string Text(unsigned id);
}  // namespace calib_image_text

class CCalibImageDoc : public platform::Document {
public:
    static constexpr unsigned kIdAddImages = 712;
    static constexpr unsigned kIdReadCameraFile = 723;
    static constexpr unsigned kIdLensDistortion = 709;
    static constexpr unsigned kIdLensDistortionButton = 1002;
    static constexpr unsigned kIdImageCalibration = 724;
    static constexpr unsigned kIdImageCalibrationButton = 1008;
    static constexpr int kMaxImages = 50;

    CCalibImageDoc();
    // Ends the mode also when no list came of it.
    ~CCalibImageDoc() override;

    bool OnNewDocument() override;
    void OnCloseDocument() override;

    static bool IsSupportedImageFile(const std::string& path);
    int AddThumbnail(const std::string& path);
    int SelectImages();
    int AddImages();
    // 1 when the camera file was read (its message shown otherwise).
    int ReadCameraFile(const std::string& path);
    int CheckCamera();
    void AddImagePath(const std::string& path);
    std::string GetImagePath(int i) const;
    // Removes the listed path `path`; false when it is not listed.
    bool RemoveImagePath(const std::string& path);

    void OnAddImages();
    void OnReadCameraFile();
    void OnLensDistortion();
    void OnImageCalibration();

    CDibList m_thumbnails;
    int m_nImageCount = 0;
    std::vector<std::string> m_aImagePaths;
    CCalibImageView* m_pView = nullptr;
    std::string m_strCameraFile;
    CalibImageCamera m_camera;

private:
    // Steps 2 to 6 of choosing images: `appending` keeps the listed ones.
    int TakeImages(const std::vector<std::string>& chosen, bool appending);
};

// 7/8 of the screen wide and 2/3 high at the top left, like the project window.
class CCalibImageFrame : public platform::MdiChildFrame {
public:
    void PreCreateWindow();
    void ActivateFrame(Show show = kShowNormal) override;

private:
    bool placed_ = false;
};

class CCalibImageView : public CThumbnailListView {
public:
    CCalibImageDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;

    int m_nCameraFileAsked = 0;

protected:
    CDibList* Thumbnails() const override;
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonDblClk(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;

private:
    // While the lens distortion is to be printed a click only offers to stop that; true
    // when the click is to go no further.
    bool HandlePrintMode(bool questionIcon);
};

}  // namespace lensfit
