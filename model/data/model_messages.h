// Texts that the model files show: string-table numbers with the library's default texts,
// which the program's tables and the language file may replace.
#pragma once

#include <string>

namespace model_text {

// The translated text of a number; the library's default when no table has it.
std::string Load(unsigned id);
// Shows the text of a number, its "%s" filled with the argument.
void Show(unsigned id, const std::string& argument = {});

}  // namespace model_text
