#include "platform/ui/resources.h"

#include <cctype>
#include <cstdlib>

#include "platform/base/strings.h"
#include "platform/ui/text.h"

namespace platform {

namespace {

// Reads one line's tokens: bare words, numbers and "quoted" texts with C escapes.
struct Token {
    bool quoted = false;
    std::string text;
};

class Parser {
public:
    Parser(std::string_view text, const std::string& source) : text_(text), source_(source) {}

    void Run(ResourceSet& set) {
        while (NextLine()) {
            const std::string& head = tokens_[0].text;
            if (head == "STRINGTABLE") {
                ParseStrings(set);
            } else if (head == "MENU") {
                MenuResource menu;
                menu.id = Number(1);
                ParseMenuBody(menu.items);
                set.menus[menu.id] = std::move(menu);
            } else if (head == "ACCELERATORS") {
                ParseAccelerators(set.accelerators[Number(1)] = {});
            } else if (head == "TOOLBAR") {
                ParseToolbar(set);
            } else {
                Fail("unknown block '" + head + "'");
            }
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw ResourceError(source_ + ":" + std::to_string(line_no_) + ": " + what);
    }

    unsigned Number(size_t i) const {
        if (i >= tokens_.size() || tokens_[i].quoted) Fail("number expected");
        char* end = nullptr;
        unsigned long v = std::strtoul(tokens_[i].text.c_str(), &end, 0);
        if (*end != '\0') Fail("bad number '" + tokens_[i].text + "'");
        return static_cast<unsigned>(v);
    }

    std::string Text(size_t i) const {
        if (i >= tokens_.size() || !tokens_[i].quoted) Fail("quoted text expected");
        return tokens_[i].text;
    }

    bool NextLine() {
        while (pos_ < text_.size()) {
            size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view line = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
            ++line_no_;
            Tokenize(line);
            if (!tokens_.empty()) return true;
        }
        return false;
    }

    void Tokenize(std::string_view line) {
        tokens_.clear();
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == '#') break;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            Token t;
            if (c == '"') {
                t.quoted = true;
                std::string utf8;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    char d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d != '\\') {
                        utf8 += d;
                        continue;
                    }
                    if (i >= line.size()) break;
                    char e = line[i++];
                    switch (e) {
                        case 'n': utf8 += '\n'; break;
                        case 't': utf8 += '\t'; break;
                        case 'r': utf8 += '\r'; break;
                        case '\\': utf8 += '\\'; break;
                        case '"': utf8 += '"'; break;
                        default: Fail(std::string("unknown escape \\") + e);
                    }
                }
                if (!closed) Fail("unterminated text");
                t.text = FromQt(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
            } else {
                size_t start = i;
                while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
                       line[i] != '"')
                    ++i;
                t.text = std::string(line.substr(start, i - start));
            }
            tokens_.push_back(std::move(t));
        }
    }

    bool IsEnd() const { return !tokens_[0].quoted && tokens_[0].text == "END"; }

    void NeedLine() {
        if (!NextLine()) Fail("END missing at end of file");
    }

    void ParseStrings(ResourceSet& set) {
        for (NeedLine(); !IsEnd(); NeedLine()) set.strings[Number(0)] = Text(1);
    }

    void ParseMenuBody(std::vector<MenuItem>& items) {
        for (NeedLine(); !IsEnd(); NeedLine()) {
            const std::string& head = tokens_[0].text;
            MenuItem item;
            if (head == "ITEM") {
                item.id = Number(1);
                item.text = Text(2);
            } else if (head == "SEPARATOR") {
                item.kind = MenuItem::Separator;
            } else if (head == "POPUP") {
                item.kind = MenuItem::Popup;
                item.text = Text(1);
                ParseMenuBody(item.items);
            } else {
                Fail("ITEM, SEPARATOR, POPUP or END expected");
            }
            items.push_back(std::move(item));
        }
    }

    void ParseAccelerators(std::vector<Accelerator>& table) {
        for (NeedLine(); !IsEnd(); NeedLine()) table.push_back(Accelerator{Text(0), Number(1)});
    }

    void ParseToolbar(ResourceSet& set) {
        ToolbarResource bar;
        bar.id = Number(1);
        if (tokens_.size() > 2) bar.title = Text(2);
        for (NeedLine(); !IsEnd(); NeedLine()) {
            if (tokens_[0].text == "SEPARATOR") {
                bar.buttons.push_back(ToolbarButton{});
            } else if (tokens_[0].text == "BUTTON") {
                ToolbarButton b;
                b.id = Number(1);
                if (tokens_.size() > 2) b.icon = tokens_[2].text;
                bar.buttons.push_back(b);
            } else {
                Fail("BUTTON, SEPARATOR or END expected");
            }
        }
        set.toolbars[bar.id] = std::move(bar);
    }

    std::string_view text_;
    std::string source_;
    size_t pos_ = 0;
    int line_no_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

const MenuResource* ResourceSet::FindMenu(unsigned id) const {
    auto it = menus.find(id);
    return it == menus.end() ? nullptr : &it->second;
}

const std::vector<Accelerator>* ResourceSet::FindAccelerators(unsigned id) const {
    auto it = accelerators.find(id);
    return it == accelerators.end() ? nullptr : &it->second;
}

const ToolbarResource* ResourceSet::FindToolbar(unsigned id) const {
    auto it = toolbars.find(id);
    return it == toolbars.end() ? nullptr : &it->second;
}

void ParseResources(std::string_view text, const std::string& source, ResourceSet& set) {
    Parser(text, source).Run(set);
}

void RegisterResourceStrings(const ResourceSet& set) {
    std::vector<StringEntry> entries;
    entries.reserve(set.strings.size());
    for (const auto& [id, text] : set.strings) entries.push_back(StringEntry{id, text.c_str()});
    RegisterStrings(entries);
}

}  // namespace platform
