/*
 * Looks up message texts by number, fills in their values and shows them as warnings with a single
 * OK button. Every text comes through Load, which hands the built-in English table to the
 * platform's string lookup. Show fills a text value and ShowNumbers fills numbers through
 * FormatNumbers, which can also be called alone when no box is wanted. The code keeps no state of
 * its own between calls.
 */
#include "surface/ortho_texts.h"

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace ortho_text {
namespace {

// FormatNumbers replaces %d only, so an entry with %s belongs with Show.
constexpr platform::StringEntry kTexts[] = {
    {kFailedToReadFile, "'%s'\nFailed to read file."},
    {kCannotOpenFile, "'%s'\nCannot open file."},
    {kFailedToSaveFile, "'%s'\nFailed to save file."},
    {kNoImageSelected, "No image is selected."},
    {kTooManyImages, "Too many images selected. Please select image less than %d."},
    {kOrientationUnknown, "There is image which orientation is unknown."},
    {kOrthoNotCreated, "Ortho-image has not been created."},
    {kAreaIncorrect, "Creation area is incorrect."},
    {kResolutionIncorrect, "Resolution is incorrect."},
    {kTinNotCreated, "TIN has not been created."},
    {kXSizeTooLarge, "X size is too large. Please set less than %d."},
    {kYSizeTooLarge, "Y size is too large. Please set less than %d."},
    {kAnalyzingOverlap, "Analyzing overlap..."},
    {kInsideTin, "Processing inside of TIN...   %d/%d"},
    {kOutsideTin, "Processing outside of TIN...   %d/%d"},
    {kTransforming, "Transforming image...   %d/%d"},
    {kLoadingImage, "Loading image...   %d/%d"},
    {kComposing, "Composing image...   %d/%d"},
    {kComposingBlock, "Composing image...   %d/%d   Block: %d/%d"},
    {kTransformingBlock, "Transforming image...   %d/%d   Block: %d/%d"},
};

}  // namespace

std::string Load(unsigned id) {
    return platform::LoadString(id, kTexts);
}

std::string FormatNumbers(unsigned id, const std::vector<long long>& values) {
    const std::string text = Load(id);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test keeps a lone percent sign at the end from being read past. Once the
        // numbers run out, later places stay as they are: "%d/%d" with only 3 gives "3/%d".
        // Surplus numbers are ignored.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next < values.size()) {
            out += std::to_string(values[next++]);
            // Together with the loop's own step this passes both characters of the place.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void Show(unsigned id, const std::string& value) {
    platform::ShowMessage(platform::FillMessage(Load(id), value), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Warning);
}

void ShowNumbers(unsigned id, const std::vector<long long>& values) {
    platform::ShowMessage(FormatNumbers(id, values), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Warning);
}

}  // namespace ortho_text
