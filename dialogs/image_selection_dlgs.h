// The image and stereo-pair selection dialogs: the caller fills the strip's tiles, runs the
// dialog and reads the choice after OK.
#pragma once

#include <string>

#include "dialogs/thumbnail_strip.h"
#include "platform/ui/dialog.h"

class QMouseEvent;

// "Image Selection": one reference image for the colour adjustment.
class CSelectDibDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 326;
    static constexpr int kIdName = 1476;

    explicit CSelectDibDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    // The tile clicked last; -1 when the click missed every tile.
    int m_nSelected = -1;
    CThumbnailStrip m_strip;

    // A click of the strip at a point of the dialog.
    void ClickStrip(int x, int y);

protected:
    bool OnInitDialog() override;
    void OnPaint(platform::DC& dc) override;
    void mousePressEvent(QMouseEvent* e) override;
};

// "Stereo Pair Selection": one pair, or several with `m_bMultiple`.
class CSelectPairDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 429;
    static constexpr int kIdSelectAll = 1171, kIdSelectNone = 1837, kIdName = 1834, kIdCount = 1839;

    explicit CSelectPairDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    bool m_bMultiple = false;
    // The number of selected tiles as shown.
    int m_nSelections = 0;
    CThumbnailStrip m_strip;

    void ClickStrip(int x, int y);

protected:
    bool OnInitDialog() override;
    void OnPaint(platform::DC& dc) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void SelectAll(bool on);
    void ShowCount();
};
