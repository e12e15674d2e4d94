// The programs' own pictures: every one decodes, each tool bar's strip holds a cell for
// each of its buttons, the splash pictures are where the splash window looks, and a
// picture control of a template shows its picture.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/ui/device_context.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

class ResourceImagesTest : public platform::testing::UiTest {};

TEST_F(ResourceImagesTest, EveryPictureDecodesAndToolBarsHaveACellPerButton) {
    for (auto [name, text] :
         {std::pair{"sceneweaver", res::SceneWeaver()}, std::pair{"lensfit", res::Lensfit()}}) {
        SCOPED_TRACE(name);
        platform::ResourceSet set;
        platform::ParseResources(text, name, set);
        for (const auto* images : {&set.bitmaps, &set.icons, &set.cursors})
            for (const auto& [id, image] : *images)
                EXPECT_FALSE(platform::DecodeImageResource(image).isNull()) << "image " << id;
        for (const auto& [id, bar] : set.toolbars) {
            SCOPED_TRACE("tool bar " + std::to_string(id));
            ASSERT_NE(bar.bitmap, 0u) << "a tool bar without pictures";
            const platform::ImageResource* strip = set.FindBitmap(bar.bitmap);
            ASSERT_NE(strip, nullptr);
            const QImage image = platform::DecodeImageResource(*strip);
            int index = 0;
            for (const auto& b : bar.buttons)
                if (b.id != 0) {
                    const QImage cell =
                        platform::ToolbarButtonImage(image, index++, bar.image_width);
                    ASSERT_FALSE(cell.isNull()) << "button " << b.id;
                    EXPECT_EQ(qAlpha(cell.pixel(0, 0)), 0) << "the mask colour is transparent";
                }
        }
    }
}

TEST_F(ResourceImagesTest, SplashPicturesAndDialogIconsAreShown) {
    platform::ResourceSet sw, lf;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", sw);
    platform::ParseResources(res::Lensfit(), "lensfit", lf);
    platform::RegisterImageResources(sw);
    EXPECT_FALSE(platform::Bitmap::Load(260).IsNull());  // SceneWeaver's splash
    platform::RegisterImageResources(lf);
    EXPECT_FALSE(platform::Bitmap::Load(15).IsNull());  // Lensfit's

    platform::RegisterDialogTemplates(sw);
    platform::Dialog warning(592);
    ASSERT_TRUE(warning.Create());
    auto* icon = qobject_cast<QLabel*>(warning.GetDlgItem(2079));
    ASSERT_NE(icon, nullptr);
    const QImage shown = icon->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(icon->size(), QSize(32, 32));  // unscaled
    EXPECT_TRUE(icon->text().isEmpty());     // the number names it, it is not shown
    warning.DestroyWindow();
}

}  // namespace
