/*
 * Turns resource scripts into ResourceSet entries and answers lookups for menus, dialogs, images
 * and strings. Parser reads one line at a time into tokens; Run picks a block parser by the first
 * word, and that parser consumes lines up to its END. Separate process-wide registries hold
 * dialogs and decoded images taken from sets passed to the Register functions. FindDialogTemplate
 * and LoadImageResource look in those registries first and then in the running application's own
 * resources. XPM rows are stored as text when parsed and checked only when an image is decoded.
 */
#include "platform/ui/resources.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "platform/ui/device_context.h"
#include "platform/ui/text.h"

namespace platform {

namespace {

// Reads one line's tokens: bare words, numbers and "quoted" texts with C escapes.
struct Token {
    // Kept apart from the text so that a quoted "END" or "12" is not taken for the keyword or the
    // number.
    bool quoted = false;
    std::string text;
};

class Parser {
public:
    // The text is only viewed, not copied, so the caller's buffer has to outlive the parser; the
    // source name is copied for error messages.
    Parser(std::string_view text, const std::string& source) : text_(text), source_(source) {}

    void Run(ResourceSet& set) {
        while (NextLine()) {
            // This refers into tokens_, which the next NextLine clears, so a block parser may use
            // the head only before it reads on.
            const std::string& head = tokens_[0].text;
            if (head == "STRINGTABLE") {
                ParseStrings(set);
            } else if (head == "MENU") {
                MenuResource menu;
                menu.id = Number(1);
                ParseMenuBody(menu.items);
                // A later menu with the same number replaces the earlier one; toolbars, images and
                // dialogs behave likewise, whereas strings are checked for conflicts.
                set.menus[menu.id] = std::move(menu);
            } else if (head == "ACCELERATORS") {
                // Assigning an empty table first drops the entries of an earlier block with this
                // number, so two blocks are not merged.
                ParseAccelerators(set.accelerators[Number(1)] = {});
            } else if (head == "TOOLBAR") {
                ParseToolbar(set);
            } else if (head == "DIALOG") {
                ParseDialog(set);
            } else if (head == "BITMAP" || head == "ICON" || head == "CURSOR") {
                ParseImage(set, head);
            } else {
                Fail("unknown block '" + head + "'");
            }
        }
    }

private:
    // Ends parsing by throwing ResourceError with a message of the form `source:line: what`, where
    // the line is the last one read. For a missing END that is the last line of the text.
    [[noreturn]] void Fail(const std::string& what) const {
        throw ResourceError(source_ + ":" + std::to_string(line_no_) + ": " + what);
    }

    unsigned Number(size_t i) const {
        if (i >= tokens_.size() || tokens_[i].quoted)
            Fail("number expected");
        char* end = nullptr;
        // Base 0 lets the prefix choose the notation: 0x10 is 16, 010 is 8 and 10 is ten. The
        // check of `end` then rejects trailing characters such as in `12ab`.
        unsigned long v = std::strtoul(tokens_[i].text.c_str(), &end, 0);
        if (*end != '\0')
            Fail("bad number '" + tokens_[i].text + "'");
        return static_cast<unsigned>(v);
    }

    std::string Text(size_t i) const {
        if (i >= tokens_.size() || !tokens_[i].quoted)
            Fail("quoted text expected");
        return tokens_[i].text;
    }

    // Moves to the next line that has tokens and returns false at the end of the text. Blank and
    // comment lines are skipped but still counted, so error messages match the file. After true,
    // tokens_[0] exists, which the callers rely on.
    bool NextLine() {
        while (pos_ < text_.size()) {
            size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos)
                end = text_.size();
            std::string_view line = text_.substr(pos_, end - pos_);
            // This may step one past the end of the text when the last line has no line feed; the
            // loop condition then stops the reading.
            pos_ = end + 1;
            ++line_no_;
            Tokenize(line);
            if (!tokens_.empty())
                return true;
        }
        return false;
    }

    void Tokenize(std::string_view line) {
        tokens_.clear();
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            // A comment starts only where a token could start; inside quotes the character is
            // ordinary text, so an XPM colour such as "a c #FF0000" stays whole.
            if (c == '#')
                break;
            // This also swallows the carriage return of CRLF files.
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
                    // A backslash as the last character leaves the text open, so it is reported as
                    // unterminated below.
                    if (i >= line.size())
                        break;
                    char e = line[i++];
                    switch (e) {
                        case 'n':
                            utf8 += '\n';
                            break;
                        case 't':
                            utf8 += '\t';
                            break;
                        case 'r':
                            utf8 += '\r';
                            break;
                        case '\\':
                            utf8 += '\\';
                            break;
                        case '"':
                            utf8 += '"';
                            break;
                        default:
                            Fail(std::string("unknown escape \\") + e);
                    }
                }
                if (!closed)
                    Fail("unterminated text");
                t.text = std::move(utf8);
            } else {
                size_t start = i;
                // A quote ends a bare word even without a space, so `ITEM 5"Open"` gives the three
                // tokens ITEM, 5 and the text Open.
                while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
                       line[i] != '"')
                    ++i;
                t.text = std::string(line.substr(start, i - start));
            }
            tokens_.push_back(std::move(t));
        }
    }

    // Needs a line that has been read successfully, since it looks at the first token without
    // checking that there is one.
    bool IsEnd() const { return !tokens_[0].quoted && tokens_[0].text == "END"; }

    // Used inside blocks, where running out of text is an error; between blocks Run calls
    // NextLine, for which it is the normal end.
    void NeedLine() {
        if (!NextLine())
            Fail("END missing at end of file");
    }

    void ParseStrings(ResourceSet& set) {
        for (NeedLine(); !IsEnd(); NeedLine()) {
            const unsigned id = Number(0);
            // Tables of several files share one number space: a number given two texts
            // would show whichever file came last, wherever either is meant.
            const auto [it, added] = set.strings.emplace(id, Text(1));
            if (!added && it->second != Text(1))
                Fail("string " + std::to_string(id) + " already has another text");
        }
    }

    // Reads items up to the END that matches this level. A POPUP calls the method again for its
    // own body, which consumes the inner END, so menus can nest to different depths.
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
                // The caption is taken before the recursion, because reading the body replaces the
                // current tokens.
                item.text = Text(1);
                ParseMenuBody(item.items);
            } else {
                Fail("ITEM, SEPARATOR, POPUP or END expected");
            }
            items.push_back(std::move(item));
        }
    }

    // Each line gives the key as quoted text and then the command number, the reverse of the order
    // in a menu ITEM.
    void ParseAccelerators(std::vector<Accelerator>& table) {
        for (NeedLine(); !IsEnd(); NeedLine())
            table.push_back(Accelerator{Text(0), Number(1)});
    }

    void ParseToolbar(ResourceSet& set) {
        ToolbarResource bar;
        bar.id = Number(1);
        if (tokens_.size() > 2)
            bar.title = Text(2);
        for (NeedLine(); !IsEnd(); NeedLine()) {
            if (tokens_[0].text == "SEPARATOR") {
                // A default-constructed button stands for the separator and keeps its place in the
                // button order.
                bar.buttons.push_back(ToolbarButton{});
            } else if (tokens_[0].text == "IMAGES") {
                bar.bitmap = Number(1);
                if (tokens_.size() > 2)
                    bar.image_width = int(Number(2));
                // The check runs even if the line names no width, so the default image width has
                // to lie within 1 to 256 too.
                if (bar.image_width <= 0 || bar.image_width > 256)
                    Fail("image width out of range");
            } else if (tokens_[0].text == "BUTTON") {
                ToolbarButton b;
                b.id = Number(1);
                if (tokens_.size() > 2)
                    b.icon = tokens_[2].text;
                bar.buttons.push_back(b);
            } else {
                Fail("BUTTON, SEPARATOR or END expected");
            }
        }
        set.toolbars[bar.id] = std::move(bar);
    }

    void ParseImage(ResourceSet& set, const std::string& head) {
        ImageResource image;
        // The kind is settled while `head` still refers to the header line; the loop below
        // overwrites the tokens.
        image.kind = head == "BITMAP" ? ImageResource::Bitmap
                     : head == "ICON" ? ImageResource::Icon
                                      : ImageResource::Cursor;
        image.id = Number(1);
        if (tokens_.size() > 2) {
            // The hot spot is all or nothing: `CURSOR 7 HOTSPOT 3 4` has exactly five tokens, and
            // a missing or extra one is an error.
            if (tokens_[2].text != "HOTSPOT" || tokens_.size() != 5)
                Fail("HOTSPOT x y expected");
            image.hot_x = int(Number(3));
            image.hot_y = int(Number(4));
        }
        // Every quoted text is one XPM row, so several rows may share a line. Unquoted words other
        // than a leading END are rejected by Text.
        for (NeedLine(); !IsEnd(); NeedLine())
            for (size_t i = 0; i < tokens_.size(); ++i)
                image.xpm.push_back(Text(i));
        if (image.xpm.empty())
            Fail("image without rows");
        auto& map = image.kind == ImageResource::Bitmap ? set.bitmaps
                    : image.kind == ImageResource::Icon ? set.icons
                                                        : set.cursors;
        map[image.id] = std::move(image);
    }

    // Control ids may be -1, the usual id of static controls that are never addressed; everything
    // else goes through Number.
    int SignedNumber(size_t i) const {
        if (i < tokens_.size() && !tokens_[i].quoted && tokens_[i].text == "-1")
            return -1;
        return static_cast<int>(Number(i));
    }

    // Reads the header (id, width, height, optional caption), then STYLE and FONT lines and
    // controls in any order. Controls keep the order in which they are written.
    void ParseDialog(ResourceSet& set) {
        static const std::map<std::string, DialogControl::Kind> kinds = {
            {"LTEXT", DialogControl::LText},
            {"CTEXT", DialogControl::CText},
            {"RTEXT", DialogControl::RText},
            {"ICON", DialogControl::Icon},
            {"BITMAP", DialogControl::Bitmap},
            {"EDITTEXT", DialogControl::Edit},
            {"PUSHBUTTON", DialogControl::PushButton},
            {"DEFPUSHBUTTON", DialogControl::DefPushButton},
            {"CHECKBOX", DialogControl::CheckBox},
            {"RADIOBUTTON", DialogControl::RadioButton},
            {"GROUPBOX", DialogControl::GroupBox},
            {"COMBOBOX", DialogControl::ComboBox},
            {"LISTBOX", DialogControl::ListBox},
            {"LISTVIEW", DialogControl::ListView},
            {"TREEVIEW", DialogControl::TreeView},
            {"SLIDER", DialogControl::Slider},
            {"SPIN", DialogControl::Spin},
            {"PROGRESS", DialogControl::Progress},
            {"TAB", DialogControl::Tab},
        };
        DialogTemplate dlg;
        dlg.id = Number(1);
        dlg.cx = int(Number(2));
        dlg.cy = int(Number(3));
        if (tokens_.size() > 4)
            dlg.caption = Text(4);
        for (NeedLine(); !IsEnd(); NeedLine()) {
            const std::string& head = tokens_[0].text;
            if (head == "STYLE") {
                // Styles are stored in lower case and repeated STYLE lines add up; Has compares
                // exactly, so callers have to ask in lower case.
                for (size_t i = 1; i < tokens_.size(); ++i)
                    dlg.styles.push_back(MakeLower(tokens_[i].text));
                continue;
            }
            if (head == "FONT") {
                dlg.font_size = int(Number(1));
                dlg.font_face = Text(2);
                continue;
            }
            auto kind = kinds.find(head);
            if (kind == kinds.end() || tokens_[0].quoted)
                Fail("control kind expected, got '" + head + "'");
            DialogControl c;
            c.kind = kind->second;
            // The fields are positional: `PUSHBUTTON 1 "OK" 10 20 50 14 group` is id 1 at 10,20
            // with size 50 by 14 and the style `group`. The text is required even for kinds that
            // show none, where "" will do.
            c.id = SignedNumber(1);
            c.text = Text(2);
            c.x = int(Number(3));
            c.y = int(Number(4));
            c.cx = int(Number(5));
            c.cy = int(Number(6));
            for (size_t i = 7; i < tokens_.size(); ++i)
                c.styles.push_back(MakeLower(tokens_[i].text));
            dlg.controls.push_back(std::move(c));
        }
        set.dialogs[dlg.id] = std::move(dlg);
    }

    std::string_view text_;
    std::string source_;
    size_t pos_ = 0;
    int line_no_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

// Returns a pointer into the map, or null for an unknown id; the set keeps ownership. Adding other
// ids leaves the pointer valid, but parsing the same id again changes what it points to. The other
// Find methods over these maps work the same way.
const MenuResource* ResourceSet::FindMenu(unsigned id) const {
    auto it = menus.find(id);
    return it == menus.end() ? nullptr : &it->second;
}

const std::vector<Accelerator>* ResourceSet::FindAccelerators(unsigned id) const {
    auto it = accelerators.find(id);
    return it == accelerators.end() ? nullptr : &it->second;
}

const ImageResource* ResourceSet::FindBitmap(unsigned id) const {
    auto it = bitmaps.find(id);
    return it == bitmaps.end() ? nullptr : &it->second;
}

const ImageResource* ResourceSet::FindIcon(unsigned id) const {
    auto it = icons.find(id);
    return it == icons.end() ? nullptr : &it->second;
}

const ImageResource* ResourceSet::FindCursor(unsigned id) const {
    auto it = cursors.find(id);
    return it == cursors.end() ? nullptr : &it->second;
}

QImage DecodeImageResource(const ImageResource& image) {
    // Qt's XPM reader trusts the counts of the values line; check them against the
    // rows actually present first.
    if (image.xpm.empty())
        return {};
    int w = 0, h = 0, colours = 0, chars = 0;
    // The values line holds width, height, number of colours and characters per pixel. Anything
    // but four positive numbers within these limits gives a null image.
    if (std::sscanf(image.xpm[0].c_str(), "%d %d %d %d", &w, &h, &colours, &chars) != 4 || w <= 0 ||
        h <= 0 || colours <= 0 || chars <= 0 || chars > 2 || w > 4096 || h > 4096)
        return {};
    // One values line, the colour lines and the pixel rows have to add up exactly: "16 16 3 1"
    // needs 1 + 3 + 16 = 20 rows, and each pixel row must have 16 * 1 characters.
    if (image.xpm.size() != size_t(1 + colours + h))
        return {};
    for (int r = 0; r < h; ++r)
        if (image.xpm[size_t(1 + colours + r)].size() != size_t(w * chars))
            return {};
    // These pointers borrow from image.xpm, which stays unchanged while QImage reads them.
    std::vector<const char*> lines;
    for (const std::string& l : image.xpm)
        lines.push_back(l.c_str());
    QImage out(lines.data());
    return out.convertToFormat(QImage::Format_ARGB32);
}

// Cuts one cell out of a strip of equally wide images. Index 2 at width 16 takes columns 32 to 47,
// so the strip must be at least 48 wide; a cell that does not fit gives a null image.
QImage ToolbarButtonImage(const QImage& strip, int index, int width) {
    if (strip.isNull() || width <= 0 || index < 0 || (index + 1) * width > strip.width())
        return {};
    // The copy needs an alpha channel, because the loop below writes transparent pixels into it.
    QImage cell =
        strip.copy(index * width, 0, width, strip.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if ((cell.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                cell.setPixel(x, y, 0);
    return cell;
}

const ToolbarResource* ResourceSet::FindToolbar(unsigned id) const {
    auto it = toolbars.find(id);
    return it == toolbars.end() ? nullptr : &it->second;
}

namespace {

bool HasStyle(const std::vector<std::string>& styles, std::string_view style) {
    for (const auto& s : styles)
        if (s == style)
            return true;
    return false;
}

std::map<unsigned, DialogTemplate>& RegisteredDialogs() {
    static std::map<unsigned, DialogTemplate> dialogs;
    return dialogs;
}

}  // namespace

bool DialogControl::Has(std::string_view style) const {
    return HasStyle(styles, style);
}

// Reads a style written as name=number: with "min=5" stored, Value("min", 0) gives 5. The '=' must
// follow the name directly, so "minimum=3" does not match "min". The first match wins, and text
// that is not a number reads as 0 rather than as `def`.
int DialogControl::Value(std::string_view name, int def) const {
    for (const auto& s : styles)
        if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=')
            return std::atoi(s.c_str() + name.size() + 1);
    return def;
}

bool DialogTemplate::Has(std::string_view style) const {
    return HasStyle(styles, style);
}

// Returns the first control with this id; among several controls with id -1 the later ones cannot
// be reached this way.
const DialogControl* DialogTemplate::FindControl(int control_id) const {
    for (const auto& c : controls)
        if (c.id == control_id)
            return &c;
    return nullptr;
}

const DialogTemplate* ResourceSet::FindDialog(unsigned id) const {
    auto it = dialogs.find(id);
    return it == dialogs.end() ? nullptr : &it->second;
}

// Copies the templates, so `set` may go away afterwards. Registering an id again overwrites the
// stored template in place, which is also seen through pointers handed out earlier by
// FindDialogTemplate.
void RegisterDialogTemplates(const ResourceSet& set) {
    for (const auto& [id, dlg] : set.dialogs)
        RegisteredDialogs()[id] = dlg;
}

namespace {
// The key includes the kind because a bitmap and an icon may have the same number.
std::map<std::pair<int, unsigned>, QImage>& RegisteredImages() {
    static std::map<std::pair<int, unsigned>, QImage> images;
    return images;
}
}  // namespace

void RegisterImageResources(const ResourceSet& set) {
    // Cursors are left out here, so LoadImageResource finds them only through the running
    // application.
    for (const auto* images : {&set.bitmaps, &set.icons})
        for (const auto& [id, image] : *images) {
            QImage decoded = DecodeImageResource(image);
            // An image that does not decode is skipped without an error, and an earlier
            // registration under the same key stays in place.
            if (decoded.isNull())
                continue;
            RegisteredImages()[{int(image.kind), id}] = decoded;
            if (image.kind == ImageResource::Bitmap)
                RegisterBitmapResource(id, decoded);
        }
}

// A registered image comes back already decoded; one from the application is decoded again on each
// call. Without an application, or for an unknown id, the result is a null image.
QImage LoadImageResource(ImageResource::Kind kind, unsigned id) {
    auto it = RegisteredImages().find({int(kind), id});
    if (it != RegisteredImages().end())
        return it->second;
    const Application* app = Application::Get();
    if (!app)
        return {};
    const ImageResource* image = kind == ImageResource::Bitmap ? app->resources().FindBitmap(id)
                                 : kind == ImageResource::Icon ? app->resources().FindIcon(id)
                                                               : app->resources().FindCursor(id);
    return image ? DecodeImageResource(*image) : QImage();
}

// The template belongs to the registry or to the application, so the caller must not delete it.
// Null means that neither has this id.
const DialogTemplate* FindDialogTemplate(unsigned id) {
    auto it = RegisteredDialogs().find(id);
    if (it != RegisteredDialogs().end())
        return &it->second;
    if (Application* app = Application::Get())
        return app->resources().FindDialog(id);
    return nullptr;
}

// Adds to what `set` already holds, so several sources can be read into one set. If a
// ResourceError is thrown, the blocks completed before it remain in the set.
void ParseResources(std::string_view text, const std::string& source, ResourceSet& set) {
    Parser(text, source).Run(set);
}

void RegisterResourceStrings(const ResourceSet& set) {
    // The entries only point at the text inside `set`, so its strings must stay unchanged for as
    // long as those pointers are used.
    std::vector<StringEntry> entries;
    entries.reserve(set.strings.size());
    for (const auto& [id, text] : set.strings)
        entries.push_back(StringEntry{id, text.c_str()});
    RegisterStrings(entries);
}

}  // namespace platform
