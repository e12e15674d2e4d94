// Messages and texts of the calibration project, by number: translated through the string
// table, with the library's own English text when the table has none.
#pragma once

#include <string>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace lensfit::project_text {

// These numbers are the keys under which a text is looked up. kTexts uses the names, so a changed
// number carries its English text along, but a translated table has to be changed to match.
inline constexpr unsigned kSaveFailed = 2015;
inline constexpr unsigned kInvalidImageName = 2017;
// A question, like the other texts with "Do you wish": Show offers just an OK button by default,
// so the caller has to pass buttons that allow a choice.
inline constexpr unsigned kDirectoryMissing = 2028;
inline constexpr unsigned kCannotCreateDirectory = 2029;
inline constexpr unsigned kDirectoryExists = 2030;
// The "%s" stands for the sheet size, not for a file or folder as in the neighbouring messages.
inline constexpr unsigned kSheetSetTo = 2031;
inline constexpr unsigned kNoFocalInImage = 2033;
inline constexpr unsigned kUnknownSheet = 2034;
inline constexpr unsigned kInputSheet = 2035;
// The English text spells out the limit of 50, which is kImageListMaxCount in project_files.h; the
// two have to change together.
inline constexpr unsigned kTooManyImages = 2036;
inline constexpr unsigned kFailedToRead = 2037;
// The file name is part of the text, so this one takes no argument, unlike kSaveFailed.
inline constexpr unsigned kImageListWriteFailed = 2038;
inline constexpr unsigned kSwcReadFailed = 2039;
inline constexpr unsigned kCannotOpen = 2042;
inline constexpr unsigned kCannotSelectImages = 2043;
inline constexpr unsigned kNoImageRegistered = 2044;
inline constexpr unsigned kRegisterImages = 2045;
inline constexpr unsigned kSameImage = 2046;
inline constexpr unsigned kCancelPrinting = 2047;
// The numbers do not rise steadily, here or in kTexts: 2101 stands between 2047 and 2048. A lookup
// cannot count on a sorted table.
inline constexpr unsigned kDxfReadFailed = 2101;
inline constexpr unsigned kCloseProject = 2048;
inline constexpr unsigned kCancelContinuousAndClose = 2049;
inline constexpr unsigned kCancelContinuous = 2050;
inline constexpr unsigned kContinuousAlreadySet = 2051;
inline constexpr unsigned kInvalidPixelSize = 2059;
inline constexpr unsigned kCannotCalculatePixelSize = 2060;
inline constexpr unsigned kInvalidImageSize = 2064;
inline constexpr unsigned kUnsupportedFormat = 2071;
inline constexpr unsigned kFocalNotSame = 2072;
// Of the pixel size messages this is the one with a "%s", so it needs the form of Show that takes
// an argument.
inline constexpr unsigned kPixelSizeInvalid = 2073;
inline constexpr unsigned kCheckFocal = 2074;
inline constexpr unsigned kFileAccessError = 2097;
inline constexpr unsigned kCheckSensorSize = 2098;
// In kTexts this entry follows the sheet sizes, which are listed there by bare number and have no
// constants here.
inline constexpr unsigned kNoSetting = 2150;
inline constexpr unsigned kNewProjectName = 2151;
inline constexpr unsigned kReadingImages = 2156;
inline constexpr unsigned kCopyingImages = 2157;
inline constexpr unsigned kReadingOriginalImages = 2158;
// The four numbers from here are the results of CheckProjectName and CheckProjectDirectory. Since
// 0 means no objection there, none of them may become 0. The text repeats the limit held in
// kMaxProjectNameLength and has a "%s".
inline constexpr unsigned kNameTooLong = 2164;
// Also returned for control characters and for "." and "..", which the text does not list. The
// characters it does list must agree with the set in CheckProjectName.
inline constexpr unsigned kInvalidName = 2165;
// The list in the text leaves out '/' and ':', which a directory may contain; a doubled "//" is
// reported with this number too.
inline constexpr unsigned kInvalidDirectory = 2166;
inline constexpr unsigned kSpaceInDirectory = 2167;
// The minimum of 5 is written into the text. It is a different limit from kTooFew in
// ImageListContents, which means fewer than 1.
inline constexpr unsigned kTooFewImages = 2168;
inline constexpr unsigned kPixelSizeIncorrect = 2171;
// Holds a "%d", not a "%s". Given to ProposeProjectName as its pattern it yields Project1,
// Project2 and so on; a translation has to keep the "%d", or every number gives the same name.
inline constexpr unsigned kProjectNumbered = 2252;

// Each constant above needs an entry here to have an English text. A translation should keep the
// "%s" of its entry, because that is where the argument goes.
inline constexpr platform::StringEntry kTexts[] = {
    {kSaveFailed, "[%s] Failed to save file."},
    {kInvalidImageName, "Invalid image file name."},
    {kDirectoryMissing, "Directory not exists. [%s]\nDo you wish to create?"},
    {kCannotCreateDirectory, "Cannot create directory. [%s]"},
    {kDirectoryExists, "This directory already exists. [%s]"},
    {kSheetSetTo, "Unknown sheet size.\n%s Size is set to sheet size."},
    {kNoFocalInImage, "Focal length could not be read from image file."},
    {kUnknownSheet, "Unknown sheet size."},
    {kInputSheet, "Error: Please input sheet size."},
    {kTooManyImages, "Too many image data. (Over 50 Images.)\nCannot perform analysis."},
    {kFailedToRead, "[%s] Failed to read file."},
    {kImageListWriteFailed, "Failed to write file. [ImageList.dat]"},
    {kSwcReadFailed, "Failed to read image coordinate file(.swc)."},
    {kCannotOpen, "[%s] Cannot open file."},
    {kCannotSelectImages, "Cannot select images."},
    {kNoImageRegistered, "No image is registered.\nCannot open file. [%s]"},
    {kRegisterImages, "[%s] Failed to read file.\nPlease register images."},
    {kSameImage, "Same image already exists."},
    {kCancelPrinting, "Do you wish to cancel printing of lens distortion?"},
    {kDxfReadFailed, "Failed to read DXF file."},
    {kCloseProject, "Do you wish to close this project?"},
    {kCancelContinuousAndClose,
     "Do you wish to cancel continuous measurement mode, and close this project?"},
    {kCancelContinuous, "Do you wish to cancel continuous measurement mode?"},
    {kContinuousAlreadySet,
     "Continuous measurement mode is already set.\nDo you wish to cancel the continuous "
     "measurement mode?"},
    {kInvalidPixelSize, "Invalid pixel size.\nCannot calculate pixel size."},
    {kCannotCalculatePixelSize, "Cannot calculate pixel size.\nPlease set pixel size."},
    {kInvalidImageSize, "Error: Invalid image size."},
    {kUnsupportedFormat, "This file format is not supported. [%s]"},
    {kFocalNotSame,
     "Focal length is not same for all images.\nThis image cannot be registered.\nPlease "
     "register other images, or take pictures again."},
    {kPixelSizeInvalid, "[%s] Failed to read file.\nPixel size is invalid."},
    {kCheckFocal, "Error: Please check the initial value of focal length."},
    {kFileAccessError, "[%s] \nFile access error."},
    {kCheckSensorSize, "Error: Check value of image sensor size."},
    {2146, "A0 (1189 X 841mm)  For Wide"},
    {2147, "A1 (841 X 594mm)  For Wide"},
    {2148, "A3 (297 X 420mm)  For Wide"},
    {2149, "A4 (210 X 297mm)  For Telephoto"},
    {2193, "B5 (182 X 257mm)  For Telephoto"},
    {2194, "B6 (129 X 182mm)  For Telephoto"},
    {2195, "B7 (91 X 129mm)  For Telephoto"},
    {2186, "LT (Letter 216 X 279mm)"},
    {kNoSetting, "No Setting"},
    {kNewProjectName, "New Project"},
    {kReadingImages, "Reading image data"},
    {kCopyingImages, "Copying image files into project folder."},
    {kReadingOriginalImages, "Reading original image data"},
    {kNameTooLong, "Error: Project name is too long. [Within 100 characters] \n [%s]"},
    {kInvalidName,
     "Invalid project name. The following characters can not be used.\n \\  /  :  ;  ,  *  ?  "
     "\"  <  >  |"},
    {kInvalidDirectory,
     "Invalid directory name. The following characters can not be used.\n \\  ;  ,  *  ?  \"  "
     "<  >  |"},
    {kSpaceInDirectory, "'Space' can not be used at beginning of directory name."},
    {kTooFewImages, "Number of images is insufficient.\nPlease register 5 or more images."},
    {kPixelSizeIncorrect, "Pixel size is incorrect."},
    {kProjectNumbered, "Project%d"},
};

// The text of a number (translated).
std::string Text(unsigned id);
// Shows the message, its "%s" filled with the argument when one is given.
platform::PromptAnswer Show(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None,
                            platform::PromptButtons buttons = platform::PromptButtons::Ok);
// The type of the second argument selects the form: a string comes here, an icon goes to the one
// above. Use this form for texts with a "%s".
platform::PromptAnswer Show(unsigned id, const std::string& argument,
                            platform::PromptIcon icon = platform::PromptIcon::None,
                            platform::PromptButtons buttons = platform::PromptButtons::Ok);

}  // namespace lensfit::project_text
