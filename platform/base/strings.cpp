/*
 * Looks up message texts by number in one shared table and fills values into them. LoadString and
 * LoadTranslatedString both read through LoadResourceString and then apply the translator, if one
 * is set. The table is guarded by a shared mutex, so lookups can run side by side while
 * registration has it alone; the translator is outside that lock.
 */
#include "platform/base/strings.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

std::unordered_map<unsigned, std::string>& Table() {
    static std::unordered_map<unsigned, std::string> table;
    return table;
}

// Worker threads look texts up while the user-interface thread may register more.
std::shared_mutex& TableLock() {
    static std::shared_mutex lock;
    return lock;
}

std::function<std::string(const std::string&)>& Translator() {
    static std::function<std::string(const std::string&)> translator;
    return translator;
}

}  // namespace

void RegisterStrings(const std::vector<StringEntry>& entries) {
    std::unique_lock lock(TableLock());
    for (const auto& e : entries)
        Table()[e.id] = e.text;
}

std::string LoadResourceString(unsigned id) {
    std::shared_lock lock(TableLock());
    auto it = Table().find(id);
    // Copied while the lock is held, so a later registration cannot change the text in the
    // caller's hands.
    return it == Table().end() ? std::string() : it->second;
}

std::string LoadString(unsigned id, std::span<const StringEntry> defaults) {
    {
        static std::unordered_set<const StringEntry*> registered;
        std::unique_lock lock(TableLock());
        // The array's address marks it as done, so its entries are walked only on the first call.
        if (registered.insert(defaults.data()).second) {
            for (const auto& e : defaults) {
                // operator[] adds an empty text for an unknown number, so unknown and blank
                // entries are filled alike and existing texts stay.
                std::string& text = Table()[e.id];
                if (text.empty())
                    text = e.text;
            }
        }
    }
    // The exclusive lock must be released by now, since this call locks the same mutex again and
    // would block on it.
    return LoadTranslatedString(id);
}

std::string LoadTranslatedString(unsigned id) {
    std::string text = LoadResourceString(id);
    if (text.empty() || !Translator())
        return text;
    return Translator()(text);
}

void SetStringTranslator(std::function<std::string(const std::string&)> translator) {
    Translator() = std::move(translator);
}

std::string FillMessage(const std::string& text, std::initializer_list<std::string> arguments) {
    std::string out;
    out.reserve(text.size());
    auto next = arguments.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 's' && next != arguments.end()) {
                // Arguments are appended without being scanned, so a "%s" inside one stays as
                // written.
                out += *next++;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string FillMessage(const std::string& text, const std::string& argument) {
    // The braces pick the list overload; a plain argument would call this function again.
    return FillMessage(text, {argument});
}

std::string FillNumbers(const std::string& text, std::initializer_list<double> values) {
    std::string out;
    out.reserve(text.size());
    auto next = values.begin();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][.precision][l]conversion, rebuilt from what was read.
        size_t j = i + 1;
        std::string flags;
        while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
            flags += text[j++];
        // Capping at each digit keeps long numbers from overflowing: a width of "999" goes 9, 64,
        // 64.
        int width = 0, precision = -1;
        while (j < text.size() && isDigit(text[j]))
            width = std::min(64, width * 10 + (text[j++] - '0'));
        if (j < text.size() && text[j] == '.') {
            precision = 0;
            ++j;
            while (j < text.size() && isDigit(text[j]))
                precision = std::min(20, precision * 10 + (text[j++] - '0'));
        }
        if (j < text.size() && text[j] == 'l')
            ++j;
        if (j >= text.size() ||
            std::string_view("fFeEgG").find(text[j]) == std::string_view::npos ||
            next == values.end()) {
            // Only the '%' is copied; the loop then goes on with the next character, and no value
            // is used up.
            out += text[i];
            continue;
        }
        std::string spec = "%" + flags;
        if (width > 0)
            spec += std::to_string(width);
        if (precision >= 0)
            spec += "." + std::to_string(precision);
        // The format now holds one floating-point conversion, matching the one double passed:
        // "%.3lf" with 2.5 becomes "%.3f" and gives "2.500".
        spec += text[j];
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, spec.c_str(), *next++);
        out += buffer;
        i = j;
    }
    return out;
}

}  // namespace platform
