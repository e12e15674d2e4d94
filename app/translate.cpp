/*
 * Replaces the texts shown by menus, windows and tabs with their translations. The source, a given
 * language file or the installed translation, is wrapped as one callable type, so the same helpers
 * serve both. Each text is read from the widget, translated and written back, which makes the text
 * on screen the lookup key.
 */
#include "app/translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include <functional>

#include "platform/base/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/text.h"

namespace {

using platform::FromQt;
using platform::ToQt;

using Translator = std::function<std::string(const std::string&)>;

QString Tr(const Translator& tr, const QString& text) {
    return ToQt(tr(FromQt(text)));
}

// The first matching cast decides, and other kinds of widget are left alone. A combo box that is
// not editable is skipped, as its text is one of its list items.
void TranslateChild(const Translator& language, QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(Tr(language, l->text()));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(Tr(language, b->text()));
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(Tr(language, g->title()));
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(Tr(language, e->text()));
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
        c->setEditText(Tr(language, c->currentText()));
}

void TranslateTexts(const Translator& tr, QWidget* window) {
    if (!window)
        return;
    window->setWindowTitle(Tr(tr, window->windowTitle()));
    // Children that are windows themselves are passed over, and the walk does not descend: a label
    // inside a nested container keeps its text.
    for (QObject* o : window->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            TranslateChild(tr, w);
}

void TranslateTabs(const Translator& tr, QWidget* window) {
    if (!window)
        return;
    // Only the first tab widget directly under the window is handled.
    if (auto* tabs = window->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // The label buffer holds 511 bytes of the code page.
            std::string t = tr(platform::CutToCodePageLength(FromQt(tabs->tabText(i)), 511));
            // Cut a second time because the translation can be longer than the text it replaces.
            tabs->setTabText(i, ToQt(platform::CutToCodePageLength(t, 511)));
        }
    }
}

// The callable holds a reference, so it must not outlive `language`; the callers here use it up
// within one call.
Translator Of(CLanguageFile& language) {
    return [&language](const std::string& t) { return language.Translate(t); };
}

Translator Installed() {
    return [](const std::string& t) { return platform::TranslateUiText(t); };
}

}  // namespace

void TranslateMenu(CLanguageFile& language, QWidget* menu) {
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        if (a->text().isEmpty())
            continue;  // separators
        a->setText(Tr(Of(language), a->text()));
        if (QMenu* sub = a->menu())
            TranslateMenu(language, sub);
    }
}

void TranslateDialogTexts(CLanguageFile& language, QWidget* window) {
    TranslateTexts(Of(language), window);
}

void TranslateDialogTexts(QWidget* window) {
    TranslateTexts(Installed(), window);
}

void TranslateDialogTextsAndUpdate(QWidget* window) {
    TranslateDialogTexts(window);
    // Without this the members would keep the untranslated texts, and a later transfer to the
    // controls would bring those back.
    if (auto* d = dynamic_cast<platform::Dialog*>(window))
        d->UpdateData(true);
}

void TranslateWindowTexts(CLanguageFile& language, QWidget* window) {
    TranslateTexts(Of(language), window);
    TranslateTabs(Of(language), window);
}

void TranslateWindowTexts(QWidget* window) {
    TranslateTexts(Installed(), window);
    TranslateTabs(Installed(), window);
}
