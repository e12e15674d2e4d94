// Messages of the application's routines for image documents and their batch runs.
#pragma once

#include "platform/base/strings.h"

namespace lensfit::image_doc_text {

// Pairs the message ids of the image-document routines with their English texts and looks a text
// up by its id. The ids and the table are kept in step by hand, so a new id needs a row in kTexts
// too.
inline constexpr unsigned kFailedToReadImage = 2014;
inline constexpr unsigned kFailedToSave = 2015;  // "[%s] Failed to save file."
inline constexpr unsigned kNoImageData = 2016;
inline constexpr unsigned kInvalidImageName = 2017;
inline constexpr unsigned kNoMeasuredPoint = 2018;
// The 6 in this message is written out in the text and has to agree with kMinValidPoints in
// image_documents.cpp, which CheckImageMeasurement tests.
inline constexpr unsigned kPointsInsufficient = 2019;
inline constexpr unsigned kInvalidNameCalculationCancelled = 2023;
inline constexpr unsigned kCalculationCancelled = 2024;
inline constexpr unsigned kNoProject = 2026;
// The text ends in blanks because MeasureAllImages appends the image count and total straight
// after it.
inline constexpr unsigned kCheckingData = 2152;
inline constexpr unsigned kFinishedDataCheck = 2153;
inline constexpr unsigned kTooManyImages = 2154;
inline constexpr unsigned kWrongImageCount = 2155;

inline constexpr platform::StringEntry kTexts[] = {
    {kFailedToReadImage, "Failed to read image."},
    {kFailedToSave, "[%s] Failed to save file."},
    {kNoImageData, "There is no image data."},
    {kInvalidImageName, "Invalid image file name."},
    {kNoMeasuredPoint, "There is no measured point."},
    {kPointsInsufficient,
     "Measured points are insufficient.\n6 or more points are necessary for each image."},
    {kInvalidNameCalculationCancelled,
     "Invalid image file name.\nCalculation of camera parameters is canceled."},
    {kCalculationCancelled, "Calculation of camera parameters is canceled."},
    {kNoProject, "Cannot get project information."},
    {kCheckingData, "Checking data   "},
    {kFinishedDataCheck, "Finished data check"},
    {kTooManyImages, "Too many images. (Over 50 Images)"},
    {kWrongImageCount, "Number of images is incorrect."},
};

// Returns the text unfilled: ShowSaveFailed, for one, puts the path in place of "%s" itself.
inline std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

}  // namespace lensfit::image_doc_text
