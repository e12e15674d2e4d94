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
    const char* text;  // UTF-8
};

// Adds entries to the table (later entries of the same number win). The build embeds
// the tables of res/; tests may add their own.
void RegisterStrings(const std::vector<StringEntry>& entries);

// The untranslated text of a number; empty when unknown.
std::string LoadResourceString(unsigned id);

// The text of a number passed through the installed translator; empty when unknown.
std::string LoadTranslatedString(unsigned id);

// Fills a message text that holds one "%s": the first "%s" becomes the argument and "%%"
// becomes "%"; anything else stands as written. Message texts come from string tables and
// language files, so they are never handed to printf as formats.
std::string FillMessage(const std::string& text, const std::string& argument);

// Installs the language file's translation (text in, translated text out); an empty
// function removes it.
void SetStringTranslator(std::function<std::string(const std::string&)> translator);

}  // namespace platform
