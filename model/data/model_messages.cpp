/*
 * Turns message numbers into text for the model code: Load looks a number up with the table below
 * as its default, and Show fills the loaded text with one argument and passes it to the message
 * prompt.
 */
#include "model/data/model_messages.h"

#include "model/data/model_data.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "workspace/paths.h"

namespace model_text {

namespace {

// The unit question has two "%s" places while Show passes a single argument, so its caller loads
// the text and fills both places itself.
constexpr platform::StringEntry kTexts[] = {
    {kIdsSavingQxwNotSupported, "Saving qxw file is not supported."},
    {kIdsFailedToReadFile, "'%s'\nFailed to read file."},
    {kIdsInvalidCameraFileName, "Invalid camera file name."},
    {kIdsCannotOpenFile, "'%s'\nCannot open file."},
    {kIdsFailedToSaveFile, "'%s'\nFailed to save file."},
    {kIdsCannotCreateThumbnail, "'%s'\nCannot create thumbnail image."},
    {kIdsTinAlreadyExists, "TIN '%s' already exists. Do you wish to update?"},
    {kIdsUnitUsSurvey, "(U.S. Survey)"},
    {kIdsSaveInterruptedRestored,
     "'%s'\nThe last save of this model did not finish. The model was put back as it was "
     "saved before."},
    {kIdsSaveInterruptedCleaned,
     "'%s'\nThe last save of this model did not finish its clean-up. What it left behind "
     "was removed."},
    {kIdsUnitDiffers,
     "The unit of data is different. Change unit to continue loading?\n\nData "
     "Unit : [%s]\n\nSystem Unit : [%s]"},
};

}  // namespace

std::string Load(unsigned id) {
    return platform::LoadString(id, kTexts);
}

void Show(unsigned id, const std::string& argument) {
    platform::ShowMessage(platform::FillMessage(Load(id), argument));
}

}  // namespace model_text
