// Messages of Lensfit's image library: texts fetched by number through the translated
// string table, with the library's own English text when the table has none.
#pragma once

#include <string>

#include "platform/base/prompt.h"

namespace lensfit {

inline constexpr unsigned kMsgTiffReadFailed = 2005;   // "[%s] Failed to read TIFF file."
inline constexpr unsigned kMsgTiffColourMode = 2006;   // "... Unsupported color mode."
inline constexpr unsigned kMsgTiffBitMode = 2007;      // "... Unsupported bit mode."
inline constexpr unsigned kMsgTiffTooLarge = 2008;     // "Cannot allocate memory. ..."
inline constexpr unsigned kMsgThumbnailFailed = 2084;  // "Error: Cannot create thumbnail images."
inline constexpr unsigned kMsgJpegFatal = 2085;        // "JPEG Fatal Error."
inline constexpr unsigned kMsgNoMemory = 2086;         // "Cannot allocate memory."
inline constexpr unsigned kMsgEmptyBitmap = 2087;      // "Error: Empty BITMAP File."
inline constexpr unsigned kMsgInvalidMappedBitmap = 2088;  // "Invalid BITMAP File."
inline constexpr unsigned kMsgUnableToCompress = 2089;     // "Error: Unable to compress this DIB."
inline constexpr unsigned kMsgCannotCompress = 2090;       // "Cannot compress this DIB."
inline constexpr unsigned kMsgInvalidBitmap = 2091;        // "Invalid BITMAP File."

std::string ImageMessageText(unsigned id);

// Shows the message, its "%s" filled with the argument when one is given.
void ShowImageMessage(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None);
void ShowImageMessage(unsigned id, const std::string& argument,
                      platform::PromptIcon icon = platform::PromptIcon::None);

}  // namespace lensfit
