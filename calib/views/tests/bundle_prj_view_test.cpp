// The project window's view on the running program's document kinds: the stereo-pair
// selection by clicks, the removal of images by a right click, opening an image by a
// double click, and what the view draws.
#include "calib/views/bundle_prj_view.h"

#include <QDialog>
#include <QDir>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/measure/auto2d_doc.h"
#include "platform/base/file.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;

constexpr int kTileWidth = 20;
constexpr int kTileHeight = 12;

class BundlePrjViewTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        Start();
        folder_ = temp_dir() + "Sheet/";
        fs::create_directories(folder_);
        app_->m_currentProjectFolder = folder_;
        app_->m_nAppMode = app_mode::kProject;
        project_ = std::make_unique<CCalcBundleDoc>();
        project_->m_strProjectFolder = folder_;
        project_->m_strProjectName = "Sheet";
        view_ = std::make_unique<CBundlePrjView>();
        project_->AddView(view_.get());
        view_->resize(400, 300);
        view_->show();
        view_->OnInitialUpdate();
    }
    void TearDown() override {
        if (app_) {
            app_->m_nContinuousMeasure = 0;
            app_->CloseAllImageDocuments(true);
        }
        view_.reset();
        project_.reset();
        LensfitTest::TearDown();
    }
    // An image of the project: a grey BMP in its folder, its thumbnail and, when asked,
    // its coordinate file.
    std::string AddImage(const std::string& name, bool withSwc = false) {
        const std::string path = folder_ + name + ".bmp";
        CDibEx image;
        image.CreateImage(64, 48, 8, 256, true, 180);
        platform::File file;
        EXPECT_TRUE(file.Open(path, platform::open_flags::kWrite | platform::open_flags::kCreate));
        EXPECT_TRUE(image.Write(file));
        file.Close();
        project_->AddImageName(path);
        project_->m_aSwcPaths.push_back(folder_ + name + ".swc");
        CDibEx thumbnail;
        thumbnail.CreateImage(kTileWidth, kTileHeight, 8, 256, true, 200);
        project_->m_thumbnails.AddTile(thumbnail, path);
        if (withSwc)
            platform::ReplaceFileContents(folder_ + name + ".swc", path + "\r\n64\t48\r\n0\r\n",
                                          true);
        return path;
    }
    // The middle of tile i (one row, 10 apart), or empty space for -1.
    static QPoint Tile(int i) {
        if (i < 0)
            return QPoint(5, 200);
        return QPoint(10 + i * (kTileWidth + 10) + kTileWidth / 2, 10 + kTileHeight / 2);
    }
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (int i = 0; i < project_->m_thumbnails.GetCount(); ++i)
            if (project_->m_thumbnails.IsSelected(i))
                out.push_back(i);
        return out;
    }
    std::vector<std::string> Prompts() {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }

    std::string folder_;
    std::unique_ptr<CCalcBundleDoc> project_;
    std::unique_ptr<CBundlePrjView> view_;
};

TEST_F(BundlePrjViewTest, ClicksWalkTheStereoPairSelection) {
    AddImage("A", true);
    AddImage("B", true);
    AddImage("C");  // no coordinate file
    const std::string a = folder_ + "A.swc", b = folder_ + "B.swc", c = folder_ + "C.swc";
    const std::string missing =
        "Could not find image coordinate file [%s]\n 6 or more pass points are necessary.\nAuto "
        "focus mode is finished.";
    auto noFile = [&](const std::string& path) { return platform::FillMessage(missing, path); };
    const struct {
        const char* name;
        int state;
        std::string left, right;
        std::vector<int> selected;
        int click;  // tile, -1 empty space
        int stateAfter;
        std::string leftAfter, rightAfter;
        std::vector<int> selectedAfter;
        std::string message;
    } cases[] = {
        {"plain click selects one", -1, "", "", {1}, 0, -1, "", "", {0}, ""},
        {"plain click on nothing", -1, "", "", {1}, -1, -1, "", "", {}, ""},
        {"left chosen", 0, "", "", {}, 0, 1, a, "", {0}, ""},
        {"left without file", 0, "", "", {}, 2, -1, "", "", {}, noFile(c)},
        {"left on nothing", 0, "", "", {}, -1, -1, "", "", {}, noFile(folder_ + ".swc")},
        {"left again un-chooses it", 1, a, "", {0}, 0, 0, "", "", {}, ""},
        {"right chosen", 1, a, "", {0}, 1, 2, a, b, {0, 1}, ""},
        {"right without file", 1, a, "", {0}, 2, -1, a, "", {0}, noFile(c)},
        {"left dropped: right becomes left", 2, a, b, {0, 1}, 0, 1, b, "", {1}, ""},
        {"right dropped", 2, a, b, {0, 1}, 1, 1, a, "", {0}, ""},
        {"both chosen: elsewhere nothing", 2, a, b, {0, 1}, 2, 2, a, b, {0, 1}, ""},
        {"unknown state", 7, "", "", {}, 0, -1, "", "", {}, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        project_->m_thumbnails.ClearAllFlags();
        for (const int i : k.selected)
            project_->m_thumbnails.SetSelectFlag(i, 1);
        project_->m_nAutoFocusState = k.state;
        project_->m_strLeftImage = k.left;
        project_->m_strRightImage = k.right;
        const size_t before = responder().prompts().size();
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, Tile(k.click));
        EXPECT_EQ(project_->m_nAutoFocusState, k.stateAfter);
        EXPECT_EQ(project_->m_strLeftImage, k.leftAfter);
        EXPECT_EQ(project_->m_strRightImage, k.rightAfter);
        EXPECT_EQ(Selected(), k.selectedAfter);
        if (k.message.empty()) {
            EXPECT_EQ(responder().prompts().size(), before);
        } else {
            ASSERT_EQ(responder().prompts().size(), before + 1);
            EXPECT_EQ(responder().prompts().back().text, k.message);
        }
    }

    // A right click while a pair is chosen does nothing.
    project_->m_nAutoFocusState = 0;
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, Tile(0));
    EXPECT_EQ(project_->m_thumbnails.GetCount(), 3);
    EXPECT_EQ(project_->m_nAutoFocusState, 0);
}

TEST_F(BundlePrjViewTest, ARightClickRemovesAnImageUnlessContinuousMeasurementRuns) {
    for (const char* name : {"I1", "I2", "I3", "I4", "I5", "I6"})
        AddImage(name);
    // Refused while continuous measurement runs.
    app_->m_nContinuousMeasure = 2;
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, Tile(1));
    EXPECT_EQ(Prompts(), std::vector<std::string>{
                             "Images cannot be deleted in the continuous measurement mode."});
    app_->m_nContinuousMeasure = 0;
    // Empty space asks nothing; Cancel keeps the image.
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, Tile(-1));
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, Tile(1));
    EXPECT_EQ(project_->m_nImageCount, 6);
    EXPECT_FALSE(project_->IsModified());
    EXPECT_EQ(Prompts().back(), "Do you wish to delete this image from image list?");
    EXPECT_TRUE(Selected().empty());

    // OK removes it from the list and the coordinate-file list; 5 images are enough.
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, Tile(1));
    EXPECT_EQ(project_->m_nImageCount, 5);
    EXPECT_EQ(project_->m_thumbnails.GetCount(), 5);
    EXPECT_EQ(project_->m_thumbnails.GetLabel(1), folder_ + "I3.bmp");
    EXPECT_EQ(project_->m_aSwcPaths,
              (std::vector<std::string>{folder_ + "I1.swc", folder_ + "I3.swc", folder_ + "I4.swc",
                                        folder_ + "I5.swc", folder_ + "I6.swc"}));
    EXPECT_TRUE(project_->IsModified());
    EXPECT_EQ(Prompts().size(), 3u);

    // Removing the fifth of five says that too few are left.
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, Tile(4));
    EXPECT_EQ(project_->m_nImageCount, 4);
    EXPECT_EQ(Prompts().back(),
              "Number of images is insufficient.\nPlease register 5 or more images.");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(BundlePrjViewTest, ADoubleClickOpensTheImageForMeasuring) {
    const std::string first = AddImage("D1");
    AddImage("D2");
    QTest::mouseDClick(view_.get(), Qt::LeftButton, Qt::NoModifier, Tile(-1));
    EXPECT_TRUE(app_->m_pAuto2DTemplate->GetDocuments().empty());

    QTest::mouseDClick(view_.get(), Qt::LeftButton, Qt::NoModifier, Tile(0));
    auto* doc = dynamic_cast<CAuto2DDoc*>(app_->FindImageDocument(first));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetProjectDocument(), project_.get());
    EXPECT_TRUE(doc->HasImage());
    EXPECT_TRUE(fs::exists(folder_ + "D1.aut"));
    EXPECT_TRUE(Prompts().empty());
    // The image double-clicked gets the red mark, drawn on the tile's outline.
    view_->Invalidate();
    view_->UpdateWindow();
    EXPECT_EQ(view_->backing().pixel(Tile(0) - QPoint(kTileWidth / 2, 0)), qRgb(255, 0, 0));

    // During continuous measurement the mode must end first.
    app_->m_nContinuousMeasure = 1;
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    QTest::mouseDClick(view_.get(), Qt::LeftButton, Qt::NoModifier, Tile(1));
    EXPECT_EQ(app_->m_nContinuousMeasure, 1);
    EXPECT_EQ(app_->FindImageDocument(folder_ + "D2.bmp"), nullptr);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    QTest::mouseDClick(view_.get(), Qt::LeftButton, Qt::NoModifier, Tile(1));
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    EXPECT_EQ(app_->FindImageDocument(first), nullptr);  // closed on the way
    EXPECT_NE(app_->FindImageDocument(folder_ + "D2.bmp"), nullptr);
    EXPECT_EQ(Prompts().back(),
              "Do you wish to cancel the continuous measurement mode?\nThis image can be opened "
              "after you cancel this mode.");
}

TEST_F(BundlePrjViewTest, HelpLinesAppearOnlyWithImages) {
    auto helpPixels = [&] {
        view_->Invalidate();
        view_->UpdateWindow();
        const QImage& shown = view_->backing();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                n += shown.pixel(x, y) == qRgb(0, 0, 0xA0);
        return n;
    };
    EXPECT_EQ(helpPixels(), 0);
    AddImage("H1");
    EXPECT_GT(helpPixels(), 10);
}

// A thumbnail whose pixel (x, y), counted from the top, is `colour`; 8 bits take the
// colour's red as the grey value.
CDibEx PatternTile(int bits, const std::function<QRgb(int, int)>& colour) {
    CDibEx tile;
    EXPECT_TRUE(tile.CreateImage(kTileWidth, kTileHeight, bits, 256, bits == 8, 0));
    for (int y = 0; y < kTileHeight; ++y) {
        uint8_t* row = tile.GetPixels() + size_t(kTileHeight - 1 - y) * size_t(tile.GetRowBytes());
        for (int x = 0; x < kTileWidth; ++x) {
            const QRgb c = colour(x, y);
            if (bits == 8) {
                row[x] = uint8_t(qRed(c));
            } else {
                row[3 * x] = uint8_t(qBlue(c));
                row[3 * x + 1] = uint8_t(qGreen(c));
                row[3 * x + 2] = uint8_t(qRed(c));
            }
        }
    }
    return tile;
}

// What a user sees of the project's images: each thumbnail where its tile lies, pixel for
// pixel as the test made it (colour and grey), the chosen one framed in blue, the marked one
// in red, the others without a frame. The expected picture is built here from the tiles'
// patterns, not by the drawing code; the file names under the tiles follow the fonts, so
// they are only looked at (dialog_images/lensfit_project_view.png).
TEST_F(BundlePrjViewTest, TheViewDrawsEachThumbnailAtItsTileWithItsFrame) {
    const std::function<QRgb(int, int)> patterns[] = {
        [](int x, int y) { return qRgb(12 * x, 20 * y, 128); },
        [](int x, int y) { return qRgb(10 * x + 5 * y, 10 * x + 5 * y, 10 * x + 5 * y); },
        [](int x, int y) { return qRgb(255 - 12 * x, 90, 20 * y); },
    };
    const int bits[] = {24, 8, 24};
    for (int i = 0; i < 3; ++i) {
        const std::string path = folder_ + "T" + std::to_string(i) + ".bmp";
        project_->AddImageName(path);
        project_->m_thumbnails.AddTile(PatternTile(bits[i], patterns[i]), path);
    }
    project_->m_thumbnails.SetSelectFlag(1, 1);
    project_->m_thumbnails.SetTileFlag(2, 1);
    view_->Invalidate();
    view_->UpdateWindow();
    const QImage shown = view_->backing().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath("dialog_images");
    shown.save("dialog_images/lensfit_project_view.png");

    // The expected picture of the tiles' row, made from the patterns: each tile's pixels in
    // its rectangle, a frame 3 pixels wide just inside the rectangle of the chosen (blue) and
    // the marked (red) tile, white around them.
    const int rowHeight = 10 + kTileHeight + 1;
    QImage expected(shown.width(), rowHeight, QImage::Format_RGB32);
    expected.fill(Qt::white);
    for (int i = 0; i < 3; ++i) {
        const QPoint middle = Tile(i);
        const int left = middle.x() - kTileWidth / 2, top = middle.y() - kTileHeight / 2;
        for (int y = 0; y < kTileHeight; ++y)
            for (int x = 0; x < kTileWidth; ++x) {
                const bool ring = x < 3 || y < 3 || x >= kTileWidth - 3 || y >= kTileHeight - 3;
                QRgb want = patterns[i](x, y);
                if (ring && i == 1)
                    want = qRgb(0, 0, 255);
                if (ring && i == 2)
                    want = qRgb(255, 0, 0);
                expected.setPixel(left + x, top + y, want);
            }
    }
    long differ = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < rowHeight; ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y) && differ++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y();
    expected.save("dialog_images/lensfit_project_view_expected.png");
    // Below the tiles, nothing of a frame's colours.
    for (int y = rowHeight; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y);
            ASSERT_FALSE(c == qRgb(0, 0, 255) || c == qRgb(255, 0, 0)) << x << "," << y;
        }
}

}  // namespace
}  // namespace lensfit
