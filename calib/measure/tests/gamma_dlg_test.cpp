// Contrast Adjustment: the slider reloads the image from its file and applies the tone
// curve; ApplyContrast acts on the image as it is; Reset brings the file's image back.
#include "calib/measure/gamma_dlg.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QSlider>

#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace lensfit {
namespace {

class GammaDlgTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
        // A grey image of the values 0, 64, 128, 255 in its file.
        CDibEx image;
        image.CreateImage(4, 1, 8, 256, true, 0);
        const uint8_t px[4] = {0, 64, 128, 255};
        image.SetRect(px, {0, 0, 4, 1}, kModeGrey);
        path_ = temp_dir() + "P0001.bmp";
        platform::File file;
        ASSERT_TRUE(file.Open(path_, platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
        file.Close();
        ASSERT_TRUE(doc_.OpenImage(path_));
    }
    std::vector<int> Pixels() {
        uint8_t px[4] = {};
        doc_.image_.GetRect(px, {0, 0, 4, 1}, kModeGrey);
        return {px[0], px[1], px[2], px[3]};
    }
    std::string path_;
    CAuto2DData doc_;
};

TEST_F(GammaDlgTest, EachPositionActsOnTheImageOfTheFile) {
    CGammaDlg dlg;
    dlg.SetDocument(&doc_);
    EXPECT_EQ(dlg.GetToneTable()[77], 77);  // constructed only: the identity
    dlg.OnHScroll(25);
    const std::vector<int> first = Pixels();
    EXPECT_EQ(first, (std::vector<int>{0, 16, 64, 255}));
    dlg.OnHScroll(75);
    EXPECT_EQ(Pixels()[1], 127);
    dlg.OnHScroll(25);
    EXPECT_EQ(Pixels(), first);  // the same as the first time
    EXPECT_EQ(dlg.GetLastPosition(), 25);

    // ApplyContrast does not reload: applied on top of the darkened image.
    dlg.ApplyContrast(25);
    EXPECT_EQ(Pixels()[2], 16);

    dlg.OnReset();
    EXPECT_EQ(Pixels(), (std::vector<int>{0, 64, 128, 255}));
    EXPECT_EQ(dlg.GetToneTable()[128], 128);
    EXPECT_EQ(dlg.GetLastPosition(), 50);
}

TEST_F(GammaDlgTest, TheDialogShowsItsSliderAndCurve) {
    CGammaDlg dlg;
    dlg.SetDocument(&doc_);
    int range = -1, pos = -1;
    responder().AnswerModal([&](QDialog& d) {
        QSlider* slider = d.findChild<QSlider*>();
        if (slider) {
            range = slider->maximum() - slider->minimum();
            pos = slider->value();
        }
        d.grab();  // paints the curve
        return QDialog::Accepted;
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(range, 100);
    EXPECT_EQ(pos, 50);
    EXPECT_EQ(responder().modal_titles().back(), "Contrast Adjustment");
}

}  // namespace
}  // namespace lensfit
