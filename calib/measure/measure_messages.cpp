#include "calib/measure/measure_messages.h"

namespace lensfit {

std::string MeasureText(unsigned id) {
    return platform::LoadString(id, kMeasureTexts);
}

void ShowMeasureMessage(unsigned id, platform::PromptIcon icon) {
    platform::ShowMessage(MeasureText(id), {}, platform::PromptButtons::Ok, icon);
}

void ShowMeasureMessage(unsigned id, const std::string& argument, platform::PromptIcon icon) {
    platform::ShowMessage(platform::FillMessage(MeasureText(id), argument), {},
                          platform::PromptButtons::Ok, icon);
}

void ShowMeasureNumberMessage(unsigned id, int number) {
    // The table keeps the text as it stands; its one integer place takes the filler's
    // string place so that the filling stays FillMessage's.
    std::string text = MeasureText(id);
    if (const size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, "%s");
    platform::ShowMessage(platform::FillMessage(text, std::to_string(number)));
}

}  // namespace lensfit
