#include "platform/ui/testing/layout_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/text.h"

namespace platform::testing {

namespace {

// The text a button or group box shows: "&&" is one ampersand, a single one marks
// the mnemonic and takes no room.
QString ShownText(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The size of unwrapped text of one or more lines.
QSize LinesSize(const QFontMetrics& fm, const QString& text) {
    const QStringList lines = text.split('\n');
    int width = 0;
    for (const QString& l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    return QSize(width, fm.height() + int(lines.size() - 1) * fm.lineSpacing());
}

struct Check {
    QSize need;
    QRect area;
};

Check CheckLabel(const QLabel& l) {
    const QFontMetrics fm(l.font());
    const int m = l.margin();
    const QRect area = l.contentsRect().adjusted(m, m, -m, -m);
    if (!l.wordWrap())
        return {LinesSize(fm, l.text()), area};
    // Wrapped text keeps the width when every word fits; a word longer than the
    // line sticks out, which the bounding rectangle shows.
    const QRect r = fm.boundingRect(area, int(l.alignment()) | Qt::TextWordWrap, l.text());
    return {r.size(), area};
}

Check CheckButton(const QPushButton& b) {
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    if (b.isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    if (b.autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QStyle* s = b.style();
    const QRect area = s->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
    QSize need = LinesSize(QFontMetrics(b.font()), ShownText(b.text()));
    // The style's margin between label and frame, as its size hint adds it.
    need.rwidth() += s->pixelMetric(QStyle::PM_ButtonMargin, &opt, &b);
    return {need, area};
}

Check CheckIndicatorButton(const QAbstractButton& b, QStyle::SubElement contents) {
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    const QRect area = b.style()->subElementRect(contents, &opt, &b);
    return {LinesSize(QFontMetrics(b.font()), ShownText(b.text())), area};
}

Check CheckGroupBox(const QGroupBox& g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(&g);
    opt.text = g.title();
    opt.lineWidth = 1;
    opt.textAlignment = g.alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* s = g.style();
    const QRect label = s->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
    // The label takes the text's width; it fits when it stays inside the frame.
    const QRect inside = g.rect().intersected(label);
    return {label.size(), QRect(inside.topLeft(), inside.size())};
}

// The line of an edit: the style's contents rectangle less the edit's own margins
// (two pixels across, one down, as the line edit keeps them).
Check CheckLineEdit(const QLineEdit& e) {
    QStyleOptionFrame opt;
    opt.initFrom(&e);
    opt.rect = e.contentsRect();
    opt.lineWidth =
        e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect area = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e);
    const QMargins tm = e.textMargins();
    area = area.marginsRemoved(tm).adjusted(2, 1, -2, -1);
    const QFontMetrics fm(e.font());
    const QString shown = e.echoMode() == QLineEdit::Normal ? e.text() : QString();
    return {QSize(fm.horizontalAdvance(shown), fm.height()), area};
}

Check CheckCombo(const QComboBox& c) {
    QStyleOptionComboBox opt;
    opt.initFrom(&c);
    opt.editable = c.isEditable();
    opt.frame = c.hasFrame();
    opt.currentText = c.currentText();
    const QRect area =
        c.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &c);
    const QFontMetrics fm(c.font());
    return {QSize(fm.horizontalAdvance(c.currentText()), fm.height()), area};
}

}  // namespace

std::vector<ClippedText> FindClippedTexts(QWidget& window) {
    std::vector<ClippedText> out;
    for (QObject* o : window.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(&window))
            continue;
        Check c;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty())
                continue;  // icons, pictures and texts the program fills in later
            c = CheckLabel(*l);
            text = l->text();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            c = CheckButton(*b);
            text = b->text();
        } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
            c = CheckIndicatorButton(*cb, QStyle::SE_CheckBoxContents);
            text = cb->text();
        } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
            c = CheckIndicatorButton(*rb, QStyle::SE_RadioButtonContents);
            text = rb->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            c = CheckGroupBox(*g);
            text = g->title();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            c = CheckLineEdit(*e);
            text = e->text();
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            // The number's line inside the box, beside the arrows.
            QLineEdit* line = s->findChild<QLineEdit*>();
            if (!line)
                continue;
            const QFontMetrics fm(line->font());
            c = {QSize(fm.horizontalAdvance(s->text()), fm.height()),
                 line->geometry().intersected(s->rect())};
            text = s->text();
        } else if (auto* co = qobject_cast<QComboBox*>(w)) {
            c = CheckCombo(*co);
            text = co->currentText();
        } else {
            continue;
        }
        if (c.need.width() <= c.area.width() && c.need.height() <= c.area.height())
            continue;
        ClippedText clip;
        clip.control_id = ControlId(w);
        clip.text = FromQt(text);
        clip.need_width = c.need.width();
        clip.need_height = c.need.height();
        clip.have_width = c.area.width();
        clip.have_height = c.area.height();
        out.push_back(clip);
    }
    return out;
}

std::string Describe(const ClippedText& clip) {
    return "control " + std::to_string(clip.control_id) + " \"" + clip.text + "\": needs " +
           std::to_string(clip.need_width) + "x" + std::to_string(clip.need_height) + " px, has " +
           std::to_string(clip.have_width) + "x" + std::to_string(clip.have_height);
}

}  // namespace platform::testing
