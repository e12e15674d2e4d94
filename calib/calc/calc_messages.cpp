/*
 * Looks up the calculation's texts by number and shows them in an OK box, filling in the argument
 * first in the form that takes one.
 */
#include "calib/calc/calc_messages.h"

namespace lensfit {

std::string CalcText(unsigned id) {
    return platform::LoadString(id, kCalcTexts);
}

void ShowCalcMessage(unsigned id, platform::PromptIcon icon) {
    platform::ShowMessage(CalcText(id), {}, platform::PromptButtons::Ok, icon);
}

void ShowCalcMessage(unsigned id, const std::string& argument, platform::PromptIcon icon) {
    platform::ShowMessage(platform::FillMessage(CalcText(id), argument), {},
                          platform::PromptButtons::Ok, icon);
}

}  // namespace lensfit
