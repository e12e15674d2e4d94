// Message boxes, file dialogs, the folder picker and modal dialogs, each behind a
// service that the program backs with Qt windows and tests replace with a responder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/ui/device_context.h"

class QDialog;
class QWidget;

namespace platform {

// Message boxes as Qt windows, parented to the main window.
class QtPrompts : public PromptService {
public:
    PromptAnswer Show(const PromptRequest& request) override;
};

struct FileDialogRequest {
    bool open = true;         // false: save
    std::string default_ext;  // without the dot; appended when the name has none
    std::string file_name;    // proposed name or full path
    std::string filter;       // "Text(*.txt)|*.txt|All(*.*)|*.*||"
    std::string initial_folder;
    std::string title;             // empty: the framework's "Open" / "Save As"
    bool must_exist = true;        // open: the file must exist
    bool overwrite_prompt = true;  // save: asks before replacing a file
    bool allow_multiple = false;   // open: several files may be chosen at once
    // Called when the user picks another file type, with the name typed so far and the type's
    // display text ("TIFF Files(*.tif)"); true with the name the dialog shows instead. Set,
    // it also asks for the toolkit's own dialog, whose name field can be rewritten.
    std::function<bool(const std::string& typed, const std::string& type_text, std::string& shown)>
        on_type_change = {};
};

struct FileDialogResult {
    std::string path;
    int filter_index = 1;  // 1-based, as the framework counts
    // Every file chosen, in order, when several were allowed (path is the first).
    std::vector<std::string> paths = {};
};

struct FolderDialogRequest {
    std::string title;
    std::string initial_folder;
    std::string accept_label = {};  // the OK button's text; empty: the platform's own
};

// The font dialog: a font with its text colour. `effects` offers the colour, underline
// and strike-out; without it the colour comes back unchanged.
struct FontDialogRequest {
    Font font;
    ColorRef color = 0;
    bool effects = true;
};

struct FontDialogResult {
    Font font;
    ColorRef color = 0;
};

// The service behind the file, folder, font and colour dialogs and modal runs. The default
// shows Qt dialogs; tests install their own.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual std::optional<FileDialogResult> ShowFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) = 0;
    virtual std::optional<FontDialogResult> ShowFontDialog(const FontDialogRequest& request) = 0;
    // The chosen colour, starting from `initial`; nullopt when cancelled.
    virtual std::optional<ColorRef> ShowColorDialog(ColorRef initial) = 0;
    // Runs `dialog` modally; returns its result code (QDialog::Accepted or Rejected).
    virtual int RunModal(QDialog& dialog) = 0;
};

DialogService& Dialogs();
// Installs a service (not owned); nullptr restores the Qt dialogs.
void SetDialogService(DialogService* service);

// The filter in the framework's syntax as (description, patterns) pairs:
// "Text(*.txt)|*.txt;*.asc|All(*.*)|*.*||" gives {"Text(*.txt)", {"*.txt","*.asc"}}, ...
std::vector<std::pair<std::string, std::vector<std::string>>> ParseFileFilter(
    const std::string& filter);

// The framework's file dialog: construct, DoModal, then read the path.
class FileDialog {
public:
    FileDialog(bool open, const std::string& default_ext = {}, const std::string& file_name = {},
               const std::string& filter = {});
    FileDialogRequest& request() { return request_; }
    // 1 (OK) when a file was chosen, 2 (Cancel) otherwise.
    int DoModal();
    std::string GetPathName() const { return result_.path; }
    // Every chosen path, in the order the dialog gave them (one without multiple choice).
    std::vector<std::string> GetPathNames() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;
    int filter_index() const { return result_.filter_index; }

private:
    FileDialogRequest request_;
    FileDialogResult result_;
};

// The font dialog on a font record and its colour: construct, DoModal, read.
class FontDialog {
public:
    explicit FontDialog(const Font& font, ColorRef color = 0, bool effects = true);
    int DoModal();  // kIdOk or kIdCancel
    const Font& font() const { return result_.font; }
    ColorRef GetColor() const { return result_.color; }

private:
    FontDialogRequest request_;
    FontDialogResult result_;
};

// The colour dialog: construct with the starting colour, DoModal, read.
class ColorDialog {
public:
    explicit ColorDialog(ColorRef initial = 0) : color_(initial) {}
    int DoModal();  // kIdOk or kIdCancel
    ColorRef GetColor() const { return color_; }

private:
    ColorRef color_;
};

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Runs a dialog modally through the service: kIdOk when accepted, else kIdCancel.
int DoModal(QDialog& dialog);

}  // namespace platform
