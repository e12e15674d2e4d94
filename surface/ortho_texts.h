// Texts that the ortho-image record, its generation and the ortho commands show:
// string-table numbers with the library's English texts, which the program's tables and the
// language file replace.
#pragma once

#include <string>
#include <vector>

namespace ortho_text {

inline constexpr unsigned kFailedToReadFile = 10028;
inline constexpr unsigned kCannotOpenFile = 10030;
inline constexpr unsigned kFailedToSaveFile = 10080;
inline constexpr unsigned kNoImageSelected = 10053;
inline constexpr unsigned kTooManyImages = 10230;
inline constexpr unsigned kOrientationUnknown = 10231;
inline constexpr unsigned kOrthoNotCreated = 10233;
inline constexpr unsigned kAreaIncorrect = 10234;
inline constexpr unsigned kResolutionIncorrect = 10235;
inline constexpr unsigned kTinNotCreated = 10236;
inline constexpr unsigned kXSizeTooLarge = 10237;
inline constexpr unsigned kYSizeTooLarge = 10238;
inline constexpr unsigned kAnalyzingOverlap = 17096;
inline constexpr unsigned kInsideTin = 17098;
inline constexpr unsigned kOutsideTin = 17099;
inline constexpr unsigned kTransforming = 17101;
inline constexpr unsigned kLoadingImage = 17102;
inline constexpr unsigned kComposing = 17103;
inline constexpr unsigned kComposingBlock = 17104;
inline constexpr unsigned kTransformingBlock = 17106;

// The translated text of a number; the library's English text when no table has it.
std::string Load(unsigned id);
// The text with its "%d" places filled in order by the numbers (texts come from tables and
// language files, so they never reach printf as formats).
std::string FormatNumbers(unsigned id, const std::vector<long long>& values);
// Shows the text in an OK box (exclamation icon), its "%s" place filled with the text.
void Show(unsigned id, const std::string& value = {});
// Shows the text with its "%d" places filled.
void ShowNumbers(unsigned id, const std::vector<long long>& values);

}  // namespace ortho_text
