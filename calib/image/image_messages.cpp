/*
 * Turns the image library's message numbers into text and shows them. ImageMessageText does the
 * look-up, handing the English table to platform::LoadString, and both ShowImageMessage overloads
 * build on it and offer just an Ok button.
 */
#include "calib/image/image_messages.h"

#include "platform/base/strings.h"

namespace lensfit {

namespace {

// The English texts, standing in where the program's string table has none.
constexpr platform::StringEntry kImageMessageTexts[] = {
    {kMsgTiffReadFailed, "[%s] Failed to read TIFF file."},
    {kMsgTiffColourMode, "[%s] Failed to read TIFF file.\nUnsupported color mode."},
    {kMsgTiffBitMode, "[%s] Failed to read TIFF file.\nUnsupported bit mode."},
    {kMsgTiffTooLarge, "Cannot allocate memory.\nToo large image."},
    {kMsgThumbnailFailed, "Error: Cannot create thumbnail images."},
    {kMsgJpegFatal, "JPEG Fatal Error."},
    {kMsgNoMemory, "Cannot allocate memory."},
    {kMsgEmptyBitmap, "Error: Empty BITMAP File."},
    {kMsgInvalidMappedBitmap, "Invalid BITMAP File."},
    {kMsgUnableToCompress, "Error: Unable to compress this DIB."},
    {kMsgCannotCompress, "Cannot compress this DIB."},
    {kMsgInvalidBitmap, "Invalid BITMAP File."},
};

}  // namespace

std::string ImageMessageText(unsigned id) {
    return platform::LoadString(id, kImageMessageTexts);
}

// Passes the text on as it is, so a text containing "[%s]" belongs to the overload with an
// argument.
void ShowImageMessage(unsigned id, platform::PromptIcon icon) {
    platform::ShowMessage(ImageMessageText(id), {}, platform::PromptButtons::Ok, icon);
}

// The argument is filled in after the look-up, so a translated text can place its "%s" where its
// wording needs it.
void ShowImageMessage(unsigned id, const std::string& argument, platform::PromptIcon icon) {
    platform::ShowMessage(platform::FillMessage(ImageMessageText(id), argument), {},
                          platform::PromptButtons::Ok, icon);
}

}  // namespace lensfit
