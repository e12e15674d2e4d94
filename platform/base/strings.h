// The program's string-resource table: texts by number, passed through the language
// file's translation when one is installed.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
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

// The translated text of a number, with a library's own texts standing in: on the first
// lookup through `defaults`, its entries are registered for the numbers no table has a text
// for yet, so the program's tables and tests replace them and a message is never blank in a
// program that has not loaded its resources. `defaults` must outlive the program (a
// namespace-scope constexpr array).
std::string LoadString(unsigned id, std::span<const StringEntry> defaults);

// Fills a message text: each "%s" in turn becomes the next argument, "%%" becomes "%";
// anything else (a "%s" beyond the arguments included) stands as written. Message texts
// come from string tables and language files, so they are never handed to printf as formats.
std::string FillMessage(const std::string& text, std::initializer_list<std::string> arguments);
std::string FillMessage(const std::string& text, const std::string& argument);
// The same for numbers: each floating-point place ("%f", "%.3lf", "%g", "%e" with flags,
// width and precision) in turn shows the next value in that form; "%%" becomes "%";
// anything else stands as written. Width and precision are capped at 64 and 20.
std::string FillNumbers(const std::string& text, std::initializer_list<double> values);

// Installs the language file's translation (text in, translated text out); an empty
// function removes it.
void SetStringTranslator(std::function<std::string(const std::string&)> translator);

}  // namespace platform
