// Resources of a program in our compact text format (see res/README.md): string
// tables, menus, accelerator tables, tool bars and dialog templates. The resource files and
// the texts parsed from them are UTF-8.
#pragma once

#include <QImage>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MenuItem {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    unsigned id = 0;              // command id; 0 for separators and pop-ups
    std::string text;             // "\t" separates the shortcut text
    std::vector<MenuItem> items;  // pop-up contents
};

struct MenuResource {
    unsigned id = 0;
    std::vector<MenuItem> items;  // the bar's items
};

struct Accelerator {
    std::string keys;  // "Ctrl+Shift+A", "F2", "Del", ... (Qt's portable key text)
    unsigned command = 0;
};

struct ToolbarButton {
    unsigned id = 0;   // 0: separator
    std::string icon;  // icon name in the program's icon set; may be empty
};

struct ToolbarResource {
    unsigned id = 0;
    std::string title;
    std::vector<ToolbarButton> buttons;
    // Button images: the bitmap resource whose cells of `image_width` pixels the
    // buttons take in order (separators take none); 0 when the bar has none.
    unsigned bitmap = 0;
    int image_width = 16;
};

// A bitmap, icon or cursor: an image in XPM form (the values line, the colour lines,
// the pixel rows), and a cursor's hot spot.
struct ImageResource {
    enum Kind { Bitmap, Icon, Cursor };
    Kind kind = Bitmap;
    unsigned id = 0;
    int hot_x = 0, hot_y = 0;
    std::vector<std::string> xpm;
};

// One control of a dialog template. Places are in dialog units (a quarter of the
// dialog font's average character width, an eighth of its height).
struct DialogControl {
    enum Kind {
        LText,
        CText,
        RText,
        Icon,
        Bitmap,
        Edit,
        PushButton,
        DefPushButton,
        CheckBox,
        RadioButton,
        GroupBox,
        ComboBox,
        ListBox,
        ListView,
        TreeView,
        Slider,
        Spin,
        Progress,
        Tab
    };
    Kind kind = LText;
    int id = -1;  // -1: a control nobody addresses
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::vector<std::string> styles;  // lower-case style words, "limit=31" for values

    bool Has(std::string_view style) const;
    // The value of a "name=value" style; `def` when absent.
    int Value(std::string_view name, int def) const;
};

struct DialogTemplate {
    unsigned id = 0;
    int cx = 0, cy = 0;  // client size in dialog units
    std::string caption;
    std::vector<std::string> styles;
    int font_size = 8;
    std::string font_face = "MS Shell Dlg";
    std::vector<DialogControl> controls;

    bool Has(std::string_view style) const;
    const DialogControl* FindControl(int id) const;
};

struct ResourceSet {
    std::map<unsigned, std::string> strings;
    std::map<unsigned, MenuResource> menus;
    std::map<unsigned, std::vector<Accelerator>> accelerators;
    std::map<unsigned, ToolbarResource> toolbars;
    std::map<unsigned, DialogTemplate> dialogs;
    std::map<unsigned, ImageResource> bitmaps;
    std::map<unsigned, ImageResource> icons;
    std::map<unsigned, ImageResource> cursors;

    const MenuResource* FindMenu(unsigned id) const;
    const std::vector<Accelerator>* FindAccelerators(unsigned id) const;
    const ToolbarResource* FindToolbar(unsigned id) const;
    const DialogTemplate* FindDialog(unsigned id) const;
    const ImageResource* FindBitmap(unsigned id) const;
    const ImageResource* FindIcon(unsigned id) const;
    const ImageResource* FindCursor(unsigned id) const;
};

// The image of a bitmap, icon or cursor resource; null when its XPM is malformed.
QImage DecodeImageResource(const ImageResource& image);
// Makes the bitmaps and icons of `set` the program's pictures (later ones of the same
// number win): bitmaps for Bitmap::Load, both for the ICON and BITMAP controls of
// dialog templates. The application does this for its own resources.
void RegisterImageResources(const ResourceSet& set);
// The picture of a registered bitmap or icon (the running application's resources
// are asked when none is registered); null when there is none.
QImage LoadImageResource(ImageResource::Kind kind, unsigned id);
// Cell `index` of a tool-bar strip, with the strip's mask colour (magenta) transparent.
QImage ToolbarButtonImage(const QImage& strip, int index, int width);

class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses resource text into `set` (later definitions of a number replace earlier
// ones). Throws ResourceError naming `source` and the line on a syntax error.
void ParseResources(std::string_view text, const std::string& source, ResourceSet& set);

// Adds the string table of `set` to the program's string table.
void RegisterResourceStrings(const ResourceSet& set);

// Adds the dialog templates of `set` to the program's templates (later ones of the
// same number win). Dialogs look their template up here first, then in the running
// application's resources.
void RegisterDialogTemplates(const ResourceSet& set);
// The template of dialog `id`, or null when neither place has it.
const DialogTemplate* FindDialogTemplate(unsigned id);

}  // namespace platform
