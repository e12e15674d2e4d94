/*
 * Runs the program's file, folder, font, colour and message dialogs on Qt and turns their results
 * into plain structures and codes. FileDialog, FontDialog and ColorDialog hold a request and a
 * result, and their DoModal goes through Dialogs(), which picks the installed service or the
 * built-in Qt one. An empty optional from the service means that nothing was chosen; the wrappers
 * turn it into kIdCancel and keep their earlier result. Message prompts and ChooseExistingFiles
 * reach Qt by paths of their own. Each built-in function first makes a KeyboardReturn, so that
 * focus goes back once its window is gone.
 */
#include "platform/ui/dialogs.h"
#include "platform/ui/file_choice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/ui/application.h"
#include "platform/ui/text.h"

namespace platform {

namespace {

// Null when none of the program's windows is active; the dialog then opens without a parent.
QWidget* Owner() {
    return QApplication::activeWindow();
}

// A modal window takes the keyboard while it runs; when it is gone the window that was in
// front gets it back with the widget that had it, since without a window manager (or with a
// window that does not accept focus in between) nobody else hands it back, and keys would go
// nowhere or to the first widget that takes them.
class KeyboardReturn {
public:
    // Must be declared before the dialog it guards. The focus is then read while the old window
    // still has it, and, as locals are destroyed in reverse order, it is given back after the
    // dialog is destroyed.
    KeyboardReturn() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {
        // A modal window that follows another at once comes before the window system has
        // made the one it was handed back to active again: that one gets it after this one
        // too, or the keys would go nowhere after two messages in a row.
        if (!window_ && HandedBack().window) {
            window_ = HandedBack().window;
            focus_ = HandedBack().focus;
        }
    }
    ~KeyboardReturn() {
        // The QPointer turns null if the window was destroyed while the dialog ran. A hidden
        // window isn't activated either, and the remembered holder then stays as it was.
        if (!window_ || !window_->isVisible())
            return;
        window_->activateWindow();
        // The widget may have been deleted, hidden or moved to another window in the meantime;
        // then only the window is activated.
        if (focus_ && focus_->isVisible() && focus_->window() == window_)
            focus_->setFocus(Qt::OtherFocusReason);
        HandedBack() = {window_, focus_};
    }
    // A copy would hand the keyboard back a second time when it is destroyed.
    KeyboardReturn(const KeyboardReturn&) = delete;
    KeyboardReturn& operator=(const KeyboardReturn&) = delete;

private:
    struct Holder {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };
    // The window and widget the last modal window handed the keyboard back to.
    static Holder& HandedBack() {
        // Shared by all instances and made on first use. It holds QPointers, so a window destroyed
        // since then reads as null and is not picked up by the constructor.
        static Holder holder;
        return holder;
    }
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// A stored font in screen pixels: a negative height is the character height, which Qt's
// pixel size is as well.
QFont ToQFont(const Font& f) {
    QFont q(ToQt(f.face));
    // Heights -16 and 16 both give 16 pixels, and 0 stands for the default of 12. Qt needs a pixel
    // size above zero.
    q.setPixelSize(std::max(1, std::abs(f.height == 0 ? 12 : f.height)));
    // Weight 0 means unspecified and becomes 400, the normal weight; others are held within 100 to
    // 900.
    q.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 100, 900)));
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strike_out);
    return q;
}

// Takes what the dialog chose and keeps the fields it does not offer (width, angles,
// character set, pitch).
Font FromQFont(const QFont& q, Font base) {
    // `base` is a copy, so the caller's font stays untouched and the fields not assigned here
    // carry over.
    base.face = FromQt(q.family());
    int px = q.pixelSize();
    // Qt reports -1 when the font was set in points. The size is then converted at 96 dots per
    // inch: 12 points * 96 / 72 = 16 pixels.
    if (px <= 0)
        px = int(std::lround(q.pointSizeF() * 96.0 / 72.0));
    // Stored negative, as a character height: 16 pixels become -16, which ToQFont reads back as
    // 16.
    base.height = -std::max(1, px);
    base.weight = q.weight();
    base.italic = q.italic();
    base.underline = q.underline();
    base.strike_out = q.strikeOut();
    return base;
}

// The built-in service. Its dialogs live on the stack of each call, so it keeps no state between
// calls.
class QtDialogs : public DialogService {
public:
    std::optional<FileDialogResult> ShowFileDialog(const FileDialogRequest& r) override {
        KeyboardReturn keys;
        QFileDialog dialog(Owner(), ToQt(r.title));
        dialog.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // Multiple choice is looked at first, so it takes existing files whatever must_exist says.
        // Saving, or opening without must_exist, accepts a name that doesn't exist yet.
        dialog.setFileMode(r.open && r.allow_multiple ? QFileDialog::ExistingFiles
                           : r.open && r.must_exist   ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
        if (!r.overwrite_prompt)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.default_ext.empty())
            dialog.setDefaultSuffix(ToQt(r.default_ext));
        QStringList filters;
        // Runs parallel to `filters`: the same index gives the bare description for the
        // type-change callback.
        std::vector<std::string> descriptions;
        for (const auto& [desc, patterns] : ParseFileFilter(r.filter)) {
            // Builds Qt's form of a filter: "Text" with *.txt and *.log becomes "Text (*.txt
            // *.log)".
            QString f = ToQt(desc) + " (";
            for (size_t i = 0; i < patterns.size(); ++i)
                f += (i ? " " : "") + ToQt(patterns[i]);
            filters << f + ")";
            descriptions.push_back(desc);
        }
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        if (r.on_type_change) {
            // The callback reads and writes the name field, found by its object name inside Qt's
            // own dialog. A native dialog has no such widget.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            QObject::connect(
                &dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
                    const qsizetype at = filters.indexOf(chosen);
                    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
                    if (at < 0 || !name)
                        return;
                    std::string shown;
                    // `shown` is filled in by the callback and replaces the typed name only when
                    // it returns true.
                    if (r.on_type_change(FromQt(name->text()), descriptions[size_t(at)], shown))
                        name->setText(ToQt(shown));
                });
        }
        if (!r.initial_folder.empty())
            dialog.setDirectory(ToQt(r.initial_folder));
        // Comes after setDirectory, so that a bare name is looked up in the initial folder.
        if (!r.file_name.empty())
            dialog.selectFile(ToQt(r.file_name));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        FileDialogResult result;
        result.path = FromQt(dialog.selectedFiles().front());
        // For a single choice `paths` stays empty, and GetPathNames falls back on `path`.
        if (r.allow_multiple)
            for (const QString& f : dialog.selectedFiles())
                result.paths.push_back(FromQt(f));
        // Counted from one: the first filter gives 1, and a filter not in the list gives -1 + 1 =
        // 0.
        result.filter_index = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return result;
    }

    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& r) override {
        KeyboardReturn keys;
        QFileDialog dialog(Owner(), ToQt(r.title), ToQt(r.initial_folder));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!r.accept_label.empty())
            dialog.setLabelText(QFileDialog::Accept, ToQt(r.accept_label));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        std::string out = FromQt(dialog.selectedFiles().front());
        if (out.empty())
            return std::nullopt;
        // The result always ends in a slash, so a file name can be appended directly: "/home/a"
        // becomes "/home/a/", while the root "/" stays as it is.
        if (out.back() != '/')
            out += '/';
        return out;
    }

    std::optional<FontDialogResult> ShowFontDialog(const FontDialogRequest& r) override {
        KeyboardReturn keys;
        QDialog dialog(Owner());
        dialog.setWindowTitle(QObject::tr("Font"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* fonts = new QFontDialog(ToQFont(r.font), &dialog);
        // The font dialog is embedded in the outer one, which supplies OK and Cancel. That needs
        // Qt's widget version without buttons of its own.
        fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        // A QFontDialog is a top-level window by default; as a plain widget it takes its place in
        // the layout.
        fonts->setWindowFlags(Qt::Widget);
        layout->addWidget(fonts);
        ColorRef color = r.color;
        if (r.effects) {
            // The text colour sits with the effects: both change how the text looks.
            auto* row = new QHBoxLayout;
            auto* swatch = new QLabel(&dialog);
            swatch->setFixedSize(40, 18);
            auto paint = [swatch, &color] {
                swatch->setStyleSheet(
                    QString("background:%1;border:1px solid gray").arg(ToQColor(color).name()));
            };
            paint();
            auto* pick = new QPushButton(QObject::tr("Color..."), &dialog);
            QObject::connect(pick, &QPushButton::clicked, &dialog, [&] {
                QColor c = QColorDialog::getColor(ToQColor(color), &dialog);
                if (c.isValid()) {
                    color = FromQColor(c);
                    paint();
                }
            });
            row->addWidget(swatch);
            row->addWidget(pick);
            row->addStretch();
            layout->addLayout(row);
        }
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return FontDialogResult{FromQFont(fonts->currentFont(), r.font), color};
    }

    std::optional<ColorRef> ShowColorDialog(ColorRef initial) override {
        KeyboardReturn keys;
        QColor c = QColorDialog::getColor(ToQColor(initial), Owner());
        // An invalid colour is how getColor reports Cancel.
        if (!c.isValid())
            return std::nullopt;
        return FromQColor(c);
    }

    // Passes on the code from exec() unchanged, so a dialog may end with codes other than accepted
    // and rejected. The dialog stays the caller's.
    int RunModal(QDialog& dialog) override {
        KeyboardReturn keys;
        return dialog.exec();
    }
};

QtDialogs g_qt_dialogs;
// Null means that g_qt_dialogs is used.
DialogService* g_dialogs = nullptr;

}  // namespace

PromptAnswer QtPrompts::Show(const PromptRequest& r) {
    KeyboardReturn keys;
    QMessageBox box(Owner());
    box.setText(ToQt(r.text));
    std::string caption = r.caption;
    // An empty caption falls back on the application's name, if there is an application object
    // yet.
    if (caption.empty() && Application::Get())
        caption = Application::Get()->app_name();
    box.setWindowTitle(ToQt(caption));
    switch (r.icon) {
        case PromptIcon::None:
            break;
        case PromptIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case PromptIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case PromptIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case PromptIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
        case PromptButtons::Ok:
            buttons = B::Ok;
            break;
        case PromptButtons::OkCancel:
            buttons = B::Ok | B::Cancel;
            break;
        case PromptButtons::YesNo:
            buttons = B::Yes | B::No;
            break;
        case PromptButtons::YesNoCancel:
            buttons = B::Yes | B::No | B::Cancel;
            break;
        case PromptButtons::RetryCancel:
            buttons = B::Retry | B::Cancel;
            break;
        case PromptButtons::AbortRetryIgnore:
            buttons = B::Abort | B::Retry | B::Ignore;
            break;
        case PromptButtons::YesAllNoCancel:
            buttons = B::Yes | B::YesToAll | B::No | B::Cancel;
            break;
    }
    box.setStandardButtons(buttons);
    // Has to follow setStandardButtons, which creates the buttons. button() gives null when the
    // chosen set has no "yes to all", and the text is then ignored.
    if (!r.all_text.empty())
        if (QAbstractButton* all = box.button(B::YesToAll))
            all->setText(ToQt(r.all_text));
    switch (box.exec()) {
        case B::Ok:
            return PromptAnswer::Ok;
        case B::Yes:
            return PromptAnswer::Yes;
        case B::YesToAll:
            return PromptAnswer::YesToAll;
        case B::No:
            return PromptAnswer::No;
        case B::Retry:
            return PromptAnswer::Retry;
        case B::Abort:
            return PromptAnswer::Abort;
        case B::Ignore:
            return PromptAnswer::Ignore;
        // Cancel lands here too and falls through to the last return below.
        default:
            break;
    }
    // Escape or the close box: the box's way out.
    if (r.buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (r.buttons == PromptButtons::YesNo)
        return PromptAnswer::No;
    if (r.buttons == PromptButtons::AbortRetryIgnore)
        return PromptAnswer::Abort;
    return PromptAnswer::Cancel;
}

DialogService& Dialogs() {
    return g_dialogs ? *g_dialogs : g_qt_dialogs;
}

// Keeps the bare pointer without taking ownership: the service must live for as long as it is
// installed. Null brings the built-in one back.
void SetDialogService(DialogService* service) {
    g_dialogs = service;
}

namespace {
// While set, answers ChooseExistingFiles in place of any dialog.
FileChoiceAnswer g_file_choice;
}  // namespace

void SetFileChoiceAnswer(FileChoiceAnswer answer) {
    g_file_choice = std::move(answer);
}

// Three sources in fixed order: the set answer, then an installed service, then a Qt dialog of its
// own. It tests g_dialogs rather than calling Dialogs(), because the built-in case doesn't go
// through ShowFileDialog.
std::optional<std::vector<std::string>> ChooseExistingFiles(const FileDialogRequest& r) {
    if (g_file_choice)
        return g_file_choice(r);
    if (g_dialogs != nullptr) {
        auto one = g_dialogs->ShowFileDialog(r);
        if (!one)
            return std::nullopt;
        return std::vector<std::string>{one->path};
    }
    KeyboardReturn keys;
    QFileDialog dialog(Owner(), ToQt(r.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files may be chosen here whatever allow_multiple says.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList filters;
    for (const auto& [desc, patterns] : ParseFileFilter(r.filter)) {
        QString f = ToQt(desc) + " (";
        for (size_t i = 0; i < patterns.size(); ++i)
            f += (i ? " " : "") + ToQt(patterns[i]);
        filters << f + ")";
    }
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!r.initial_folder.empty())
        dialog.setDirectory(ToQt(r.initial_folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(FromQt(file));
    return paths;
}

// Splits at the bars into pairs of description and patterns: "Text|*.txt;*.log|All|*.*||" gives
// "Text" with *.txt and *.log, then "All" with *.*. A description without a pattern part after it
// is dropped.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseFileFilter(
    const std::string& filter) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part counts even when no bar closes the string.
    if (!cur.empty())
        parts.push_back(cur);
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;  // the closing "||"
        std::vector<std::string> patterns;
        std::string p;
        // The added semicolon flushes the last pattern, so the loop needs no extra step after it.
        // Blanks are dropped and empty patterns skipped: "*.a; *.b;" gives *.a and *.b.
        for (char c : parts[i + 1] + ";") {
            if (c == ';') {
                if (!p.empty())
                    patterns.push_back(p);
                p.clear();
            } else if (c != ' ') {
                p += c;
            }
        }
        out.emplace_back(parts[i], patterns);
    }
    return out;
}

FileDialog::FileDialog(bool open, const std::string& default_ext, const std::string& file_name,
                       const std::string& filter) {
    request_.open = open;
    request_.default_ext = default_ext;
    request_.file_name = file_name;
    request_.filter = filter;
}

int FileDialog::DoModal() {
    auto result = Dialogs().ShowFileDialog(request_);
    if (!result)
        return kIdCancel;
    // Reached only after a choice, so a cancelled run leaves the previous result readable.
    result_ = *result;
    std::filesystem::path p(result_.path);
    // A service need not add the extension itself. With "txt", "report" becomes "report.txt" while
    // "report.md" stays; default_ext is given without its dot.
    if (!request_.default_ext.empty() && p.extension().empty())
        result_.path += "." + request_.default_ext;
    return kIdOk;
}

// A single choice comes back as a list of one; with nothing chosen yet the list is empty.
std::vector<std::string> FileDialog::GetPathNames() const {
    if (result_.paths.empty())
        return result_.path.empty() ? std::vector<std::string>{} : std::vector{result_.path};
    return result_.paths;
}

FontDialog::FontDialog(const Font& font, ColorRef color, bool effects) {
    request_.font = font;
    request_.color = color;
    request_.effects = effects;
    // Set up front so that the result holds the initial font and colour before DoModal and after
    // Cancel.
    result_ = {font, color};
}

int FontDialog::DoModal() {
    auto result = Dialogs().ShowFontDialog(request_);
    if (!result)
        return kIdCancel;
    result_ = *result;
    // Without effects the colour wasn't on offer, so whatever the service returned gives way to
    // the requested one.
    if (!request_.effects)
        result_.color = request_.color;
    return kIdOk;
}

// color_ is both the starting colour and the result: Cancel leaves it alone, and another run
// starts from the last choice.
int ColorDialog::DoModal() {
    auto result = Dialogs().ShowColorDialog(color_);
    if (!result)
        return kIdCancel;
    color_ = *result;
    return kIdOk;
}

std::string FileDialog::GetFileName() const {
    return std::filesystem::path(result_.path).filename().string();
}

std::string FileDialog::GetFileExt() const {
    std::string ext = std::filesystem::path(result_.path).extension().string();
    // extension() includes the dot, which is cut off: "a.tar.gz" gives "gz". The empty case is
    // returned first because substr(1) throws on an empty string.
    return ext.empty() ? ext : ext.substr(1);
}

// Any code other than Accepted counts as Cancel here; a caller that needs the dialog's own codes
// has to use RunModal.
int DoModal(QDialog& dialog) {
    return Dialogs().RunModal(dialog) == QDialog::Accepted ? kIdOk : kIdCancel;
}

}  // namespace platform
