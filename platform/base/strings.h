// The program's string-resource table: texts by number, passed through the language
// file's translation when one is installed.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct StringEntry {
    unsigned id;
    const char* text;  // system code page
};

// Adds entries to the table (later entries of the same number win). The build embeds
// the tables of res/; tests may add their own.
void RegisterStrings(const std::vector<StringEntry>& entries);

// The untranslated text of a number; empty when unknown.
std::string LoadResourceString(unsigned id);

// The text of a number passed through the installed translator; empty when unknown.
std::string LoadTranslatedString(unsigned id);

// Installs the language file's translation (text in, translated text out); an empty
// function removes it.
void SetStringTranslator(std::function<std::string(const std::string&)> translator);

}  // namespace platform
