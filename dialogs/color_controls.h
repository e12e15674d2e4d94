// Controls that show colours: a drop-down of the 20 layer colours, a report list whose
// colour column shows each row's colour as a swatch, and a label with its own text
// and background colours.
#pragma once

#include <QObject>

#include <memory>

#include "platform/ui/controls.h"

class CColorCombo : public platform::ComboBox {
public:
    // One item per colour index from `first` to `last`, the colour as item data.
    void AddColors(int first, int last);
    int MeasureItem(int item) override;  // 18 pixels
    void DrawItem(platform::DrawItemInfo& info) override;
};

class CColorListCtrl : public platform::ListCtrl {
public:
    ~CColorListCtrl() override;
    // The column whose cells show the row's colour (item data); -1 switches them off.
    void SetColorColumn(int column);
    int color_column() const { return m_nColorColumn; }
    // The swatches, drawn after the list's own painting.
    void PaintSwatches(platform::DC& dc);

private:
    int m_nColorColumn = -1;
};

class CStaticEx : public platform::Static {
public:
    CStaticEx();
    ~CStaticEx() override;
    void Attach(QWidget* w) override;
    // Stores both colours and repaints the whole label.
    void SetColors(platform::ColorRef text, platform::ColorRef background);
    // Paints the label: background, then its text on one line aligned as its style says.
    void Paint(platform::DC& dc);
    platform::ColorRef text_color() const { return m_crText; }
    platform::ColorRef background_color() const { return m_crBack; }

private:
    platform::ColorRef m_crText;
    platform::ColorRef m_crBack;
    std::unique_ptr<QObject> filter_;
};
