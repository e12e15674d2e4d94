#include "platform/base/strings.h"

#include <mutex>
#include <shared_mutex>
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
    for (const auto& e : entries) Table()[e.id] = e.text;
}

std::string LoadResourceString(unsigned id) {
    std::shared_lock lock(TableLock());
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

std::string LoadString(unsigned id, std::span<const StringEntry> defaults) {
    {
        static std::unordered_set<const StringEntry*> registered;
        std::unique_lock lock(TableLock());
        if (registered.insert(defaults.data()).second) {
            for (const auto& e : defaults) {
                std::string& text = Table()[e.id];
                if (text.empty())
                    text = e.text;
            }
        }
    }
    return LoadTranslatedString(id);
}

std::string LoadTranslatedString(unsigned id) {
    std::string text = LoadResourceString(id);
    if (text.empty() || !Translator()) return text;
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
    return FillMessage(text, {argument});
}

}  // namespace platform
