#include "platform/base/strings.h"

#include <unordered_map>

namespace platform {

namespace {

std::unordered_map<unsigned, std::string>& Table() {
    static std::unordered_map<unsigned, std::string> table;
    return table;
}

std::function<std::string(const std::string&)>& Translator() {
    static std::function<std::string(const std::string&)> translator;
    return translator;
}

}  // namespace

void RegisterStrings(const std::vector<StringEntry>& entries) {
    for (const auto& e : entries) Table()[e.id] = e.text;
}

std::string LoadResourceString(unsigned id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

std::string LoadTranslatedString(unsigned id) {
    std::string text = LoadResourceString(id);
    if (text.empty() || !Translator()) return text;
    return Translator()(text);
}

void SetStringTranslator(std::function<std::string(const std::string&)> translator) {
    Translator() = std::move(translator);
}

std::string FillMessage(const std::string& text, const std::string& argument) {
    std::string out;
    out.reserve(text.size() + argument.size());
    bool filled = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 's' && !filled) {
                out += argument;
                filled = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace platform
