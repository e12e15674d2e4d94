// Internal: the Qt widgets behind the controls of dialog templates, and the factory
// that makes one from a template line with its notifications wired to the dialog.
#pragma once

#include <QComboBox>
#include <QTableWidget>

#include <functional>

#include "platform/ui/controls.h"
#include "platform/ui/resources.h"

class QFont;

namespace platform::detail {

// A combo whose items the program draws (through the bound ComboBox handle).
class OwnerDrawCombo : public QComboBox {
public:
    explicit OwnerDrawCombo(QWidget* parent);
    void SetOwner(ComboBox* owner);
    ComboBox* owner() const { return owner_; }
    // Draws item `index` into an image of `size` through the owner.
    QImage RenderItem(int index, QSize size, unsigned state);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ComboBox* owner_ = nullptr;
};

// The report list; `after_paint` draws over the rows in the list's own pixels.
class ReportList : public QTableWidget {
public:
    explicit ReportList(QWidget* parent);
    std::function<void(DC&)> after_paint;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The pixels of one dialog unit across and down at the template's font.
struct DialogUnits {
    double x = 1.5;
    double y = 1.625;
};

// Makes the widget of template line `c` as a child of `parent`, placed on the grid.
// The dialog units of `font`: a quarter of its average character width (of the 52
// Latin letters, rounded as the dialog manager does) across, an eighth of its height
// down, so templates scale with the font they are shown in.
DialogUnits DialogUnitsOf(const QFont& font);

QWidget* CreateControlWidget(const DialogControl& c, QWidget* parent, DialogUnits units);

}  // namespace platform::detail
