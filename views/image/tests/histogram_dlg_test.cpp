// The histogram window: the plot against its expected image, the channel switches and
// the scaling to the highest count among the channels shown.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "platform/ui/device_context.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "views/image/histogram_dlg.h"
#include "views/image/tests/image_fixture.h"

namespace {

class HistogramTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        imagetest::RegisterProgramResources();
    }
    // The plot drawn at 96 dpi: 512 x 256 units of 0.1 mm are 193 x 97 pixels.
    QImage Plot(const CHistgramDlg& dlg) {
        QImage img(240, 140, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            platform::DC dc(&img, 96);
            dlg.PaintHistogram(dc);
        }
        return img;
    }
    static int Count(const QImage& img, QRgb colour, int maxRow) {
        int n = 0;
        for (int y = 0; y <= maxRow && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    }
};

// Each channel a different hump; red the largest.
void FillHumps(CHistgramDlg& dlg) {
    for (int i = 0; i < 256; ++i) {
        dlg.m_histRed[size_t(i)] = std::max(0, 4000 - (i - 64) * (i - 64));
        dlg.m_histGreen[size_t(i)] = std::max(0, 2000 - (i - 128) * (i - 128) / 2);
        dlg.m_histBlue[size_t(i)] = i < 200 ? i * 5 : 0;
    }
}

TEST_F(HistogramTest, PlotMatchesItsExpectedImage) {
    CHistgramDlg dlg;
    FillHumps(dlg);
    const QImage got = Plot(dlg);
    const std::string path = std::string(SW_IMAGE_VIEW_EXPECTED) + "/histogram.png";
    if (std::getenv("SW_UPDATE_EXPECTED") != nullptr) {
        ASSERT_TRUE(got.save(QString::fromStdString(path)));
        return;
    }
    const QImage want = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(want.size(), got.size());
    // The labels below the base line depend on the fonts installed: compared are the frame,
    // the ticks and the curves above it; the labels only need to be there.
    const int baseLine = 113;  // -300 units at 96 dpi
    for (int y = 0; y <= baseLine; ++y)
        for (int x = 0; x < got.width(); ++x)
            ASSERT_EQ(want.pixel(x, y), got.pixel(x, y)) << x << ", " << y;
    bool label = false;
    for (int y = baseLine + 2; y < got.height(); ++y)
        for (int x = 0; x < 30; ++x)
            label = label || got.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(label);
}

TEST_F(HistogramTest, ChannelsAreSwitchedAndScaledToTheHighestShown) {
    CHistgramDlg dlg;
    FillHumps(dlg);
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    // Only blue: its own largest count reaches the top line (-44 units, row 16).
    dlg.m_bRed = dlg.m_bGreen = 0;
    QImage img = Plot(dlg);
    EXPECT_EQ(Count(img, red, 113), 0);
    EXPECT_GT(Count(img, blue, 18), 0);
    // All three: red is largest, blue is scaled down below the top.
    dlg.m_bRed = dlg.m_bGreen = 1;
    img = Plot(dlg);
    EXPECT_GT(Count(img, red, 18), 0);
    EXPECT_EQ(Count(img, blue, 18), 0);
    EXPECT_GT(Count(img, green, 113), 0);
    // None: only frame, ticks and labels.
    dlg.m_bRed = dlg.m_bGreen = dlg.m_bBlue = 0;
    img = Plot(dlg);
    EXPECT_EQ(Count(img, red, 140) + Count(img, green, 140) + Count(img, blue, 140), 0);
    EXPECT_GT(Count(img, qRgb(0, 0, 0), 113), 0);
    // No pixels at all: no curves either.
    CHistgramDlg empty;
    img = Plot(empty);
    EXPECT_EQ(Count(img, red, 140) + Count(img, green, 140) + Count(img, blue, 140), 0);
}

TEST_F(HistogramTest, CheckBoxesDriveTheFlags) {
    CHistgramDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Histogram");
    EXPECT_FALSE(dlg.isVisible());
    platform::testing::Tick(dlg, CHistgramDlg::kIdGreen, false);
    EXPECT_EQ(dlg.m_bGreen, 0);
    EXPECT_EQ(dlg.m_bRed, 1);
    dlg.DestroyWindow();
}

}  // namespace
