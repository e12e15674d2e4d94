/*
 * Two small windows, one that reports and one that asks for an arc. The first is driven by
 * repeated calls that replace its text while the caller goes on working. The second takes two
 * ranges and their directions, paints them as a round gauge, and turns a button or digit key into
 * m_nChoice, which the caller reads after the window closes.
 */
#include "dialogs/message_boxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

#include "app/translate.h"
#include "dialogs/scan_gauge.h"

using platform::DC;
using platform::Pen;
using platform::Rgb;

CModelessMessageBox::CModelessMessageBox(QWidget* parent) : Dialog(kIdd, parent) {}

bool CModelessMessageBox::Create(QWidget* parent) {
    // m_icon is bound to its control in DoDataExchange, so the picture is set only once the base
    // class has made the window.
    if (!Dialog::Create(parent))
        return false;
    QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    m_icon.SetIcon(icon.pixmap(32, 32).toImage());
    return true;
}

bool CModelessMessageBox::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CModelessMessageBox::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdMessage, m_strMessage);
    DDX_Control(dx, kIdIcon, m_icon);
}

void CModelessMessageBox::Show(const std::string& text) {
    m_strMessage = text;
    UpdateData(false);
    if (IsCreated() && !isVisible())
        show();
    // Handlers of other windows can run inside this call, so state the caller relies on may have
    // changed when Show returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

CModelessMessageBox2::CModelessMessageBox2(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdFirstButton, [this] { Choose(1); });
    OnClicked(kIdSecondButton, [this] { Choose(-1); });
}

void CModelessMessageBox2::SetRanges(const std::string& first_text, double first_direction,
                                     double second_direction, int convention) {
    m_strRange1 = first_text;
    m_dAngle1 = first_direction;
    m_dAngle2 = second_direction;
    m_nConvention = convention;
}

void CModelessMessageBox2::SetText(const std::string& second_text) {
    m_strRange2 = second_text;
}

bool CModelessMessageBox2::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CModelessMessageBox2::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdFirstRange, m_strRange1);
    DDX_Text(dx, kIdSecondRange, m_strRange2);
}

// Both answers close through OnOK, so only m_nChoice tells the first range from the second.
void CModelessMessageBox2::Choose(int choice) {
    m_nChoice = choice;
    Dialog::OnOK();
}

void CModelessMessageBox2::OnCancel() {
    m_nChoice = -4;
    Dialog::OnCancel();
}

void CModelessMessageBox2::keyPressEvent(QKeyEvent* e) {
    // Digit keys of the main row and of the keypad both answer.
    if (e->key() == Qt::Key_1)
        return Choose(1);
    if (e->key() == Qt::Key_2)
        return Choose(-1);
    Dialog::keyPressEvent(e);
}

void CModelessMessageBox2::OnPaint(DC& dc) {
    DrawGauge(dc);
}

void CModelessMessageBox2::DrawGauge(DC& dc) {
    const Pen black(platform::PS_SOLID, 1, Rgb(0, 0, 0));
    const Pen red(platform::PS_SOLID, 3, Rgb(255, 0, 0));
    const Pen blue(platform::PS_SOLID, 3, Rgb(0, 0, 255));
    dc.SetBkColor(Rgb(233, 236, 216));
    const ScanGauge g = ComputeScanGauge(m_dAngle1, m_dAngle2, m_nConvention);
    Pen old = dc.SelectObject(black);
    if (!g.zero_at_right) {
        dc.MoveTo(65, 25);
        dc.LineTo(65, 35);
        dc.TextOut(66, 11, " 0 ");
    } else {
        dc.MoveTo(105, 75);
        dc.LineTo(115, 75);
        dc.TextOut(113, 75, "0");
    }
    // Button visibility follows the gauge worked out in this paint, so new angles need a repaint
    // before the button changes.
    ShowDlgItem(kIdSecondButton, !g.both_in_back);
    auto point = [](double deg, double r) {
        platform::Point p;
        GaugePoint(deg, r, p.x, p.y);
        return p;
    };
    // The box is 90 by 90 around (65, 75), hence the radius 45 for the arc ends and the common
    // start of the direction lines.
    const platform::Rect box{20, 30, 110, 120};
    dc.SetArcDirection(platform::AD_CLOCKWISE);
    dc.SelectObject(blue);
    dc.Arc(box, point(g.start, 45), point(g.end, 45));
    if (!g.both_in_back) {
        dc.SelectObject(red);
        // The second arc covers the rest of the circle, 2.5 degrees short at both ends: with start
        // 30 and end 120 it runs from 122.5 to 27.5.
        dc.Arc(box, point(g.end + 2.5, 45), point(g.start - 2.5, 45));
    }
    dc.SelectObject(black);
    for (double d : {g.start, g.end}) {
        platform::Point p = point(d, g.line_radius);
        dc.MoveTo(65, 75);
        dc.LineTo(p.x, p.y);
    }
    dc.MoveTo(65, 70);
    dc.LineTo(65, 80);
    dc.MoveTo(60, 75);
    dc.LineTo(70, 75);
    dc.SelectObject(blue);
    dc.MoveTo(135, 70);
    dc.LineTo(280, 70);
    if (!g.both_in_back) {
        dc.SelectObject(red);
        dc.MoveTo(135, 117);
        dc.LineTo(280, 117);
    }
    // The pens are locals, so the former one goes back before they are destroyed.
    dc.SelectObject(old);
}
