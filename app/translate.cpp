#include "app/translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include "platform/ui/text.h"

namespace {

using platform::FromQt;
using platform::ToQt;

QString Tr(CLanguageFile& language, const QString& text) {
    return ToQt(language.Translate(FromQt(text)));
}

void TranslateChild(CLanguageFile& language, QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Tr(language, l->text()));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Tr(language, b->text()));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Tr(language, g->title()));
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(Tr(language, e->text()));
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
        c->setEditText(Tr(language, c->currentText()));
}

}  // namespace

void TranslateMenu(CLanguageFile& language, QWidget* menu) {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        if (a->text().isEmpty()) continue;  // separators
        a->setText(Tr(language, a->text()));
        if (QMenu* sub = a->menu()) TranslateMenu(language, sub);
    }
}

void TranslateDialogTexts(CLanguageFile& language, QWidget* window) {
    if (!window) return;
    window->setWindowTitle(Tr(language, window->windowTitle()));
    for (QObject* o : window->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) TranslateChild(language, w);
}

void TranslateWindowTexts(CLanguageFile& language, QWidget* window) {
    TranslateDialogTexts(language, window);
    if (!window) return;
    if (auto* tabs = window->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (int i = 0; i < tabs->count(); ++i) {
            std::string t = language.Translate(FromQt(tabs->tabText(i)).substr(0, 511));
            tabs->setTabText(i, ToQt(t.substr(0, 511)));
        }
    }
}
