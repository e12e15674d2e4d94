// The modeless histogram window of an image document: one curve per colour channel over
// the 256 grey values, scaled to the highest count among the channels shown.
#pragma once

#include <array>

#include "platform/ui/dialog.h"

class CDib;

class CHistgramDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 142;
    static constexpr int kIdRed = 1005;
    static constexpr int kIdGreen = 1006;
    static constexpr int kIdBlue = 1007;

    explicit CHistgramDlg(QWidget* parent = nullptr);

    // Counts the picture's pixels into the three histograms and repaints.
    void Fill(const CDib& picture);
    // The plot in MM_LOMETRIC units (0.1 mm, y up), at the context's origin.
    void PaintHistogram(platform::DC& dc) const;
    void OnPaint(platform::DC& dc) override;

    int m_bBlue = 1;
    int m_bGreen = 1;
    int m_bRed = 1;
    std::array<int, 256> m_histRed{};
    std::array<int, 256> m_histGreen{};
    std::array<int, 256> m_histBlue{};

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnChannelChanged();
};
