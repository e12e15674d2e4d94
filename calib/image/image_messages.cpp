#include "calib/image/image_messages.h"

#include "platform/base/strings.h"

namespace lensfit {

namespace {

const char* DefaultText(unsigned id) {
    switch (id) {
        case kMsgTiffReadFailed:
            return "[%s] Failed to read TIFF file.";
        case kMsgTiffColourMode:
            return "[%s] Failed to read TIFF file.\nUnsupported color mode.";
        case kMsgTiffBitMode:
            return "[%s] Failed to read TIFF file.\nUnsupported bit mode.";
        case kMsgTiffTooLarge:
            return "Cannot allocate memory.\nToo large image.";
        case kMsgThumbnailFailed:
            return "Error: Cannot create thumbnail images.";
        case kMsgJpegFatal:
            return "JPEG Fatal Error.";
        case kMsgNoMemory:
            return "Cannot allocate memory.";
        case kMsgEmptyBitmap:
            return "Error: Empty BITMAP File.";
        case kMsgInvalidMappedBitmap:
        case kMsgInvalidBitmap:
            return "Invalid BITMAP File.";
        default:
            return "";
    }
}

}  // namespace

std::string ImageMessageText(unsigned id) {
    std::string text = platform::LoadTranslatedString(id);
    return text.empty() ? std::string(DefaultText(id)) : text;
}

void ShowImageMessage(unsigned id, platform::PromptIcon icon) {
    platform::ShowMessage(ImageMessageText(id), {}, platform::PromptButtons::Ok, icon);
}

void ShowImageMessage(unsigned id, const std::string& argument, platform::PromptIcon icon) {
    platform::ShowMessage(platform::FillMessage(ImageMessageText(id), argument), {},
                          platform::PromptButtons::Ok, icon);
}

}  // namespace lensfit
