// The model's settings dialogs as a user sees them: each opened through its own class (so
// that its texts pass through the installed translation, as in the program), once in English
// and once with a Japanese language file and a Japanese desktop font. No control's text may be
// cut off, every caption must be the language's own, and each rendering lands in
// model_dialog_images/ beside the test, to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "dialogs/display_dlgs.h"
#include "dialogs/image_selection_dlgs.h"
#include "dialogs/init_prj_dlg.h"
#include "dialogs/language_file.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs/orientation_camera_dlgs.h"
#include "dialogs/orientation_report_dlgs.h"
#include "dialogs/orientation_setup_dlgs.h"
#include "dialogs/ortho_dlgs.h"
#include "dialogs/registration_dlgs.h"
#include "dialogs/stereo_dlgs.h"
#include "dialogs/target_detect_dlg.h"
#include "dialogs/tin_dlgs.h"
#include "dialogs/view_setup_dlgs.h"
#include "dialogs/volume_dlgs.h"
#include "dialogs_fixture.h"
#include "image/raster/dib.h"
#include "orientation/elements/model_adjust.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/layout_check.h"
#include "tests/support/file_bytes.h"

namespace {

// One parameter of the suite. The strings are never null: an empty one stands for the default, and
// the fixture tests just the first character.
struct Language {
    const char* name;
    const char* file;  // under tests/fixtures; empty: English
    const char* font;  // the desktop font; empty: the default one
};

class ModelDialogsRender : public DialogsTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // The desktop font is saved before any step that can fail. TearDown runs even when an
        // ASSERT ends SetUp early, and would otherwise put back a font that was never read.
        desktop_ = QApplication::font();
        const Language& l = GetParam();
        if (*l.font) {
            QFont f(l.font);
            // Qt silently substitutes another font when the family is missing. QFontInfo reports
            // the font really used, so the test stops here instead of measuring the texts in the
            // wrong one.
            ASSERT_EQ(QFontInfo(f).family(), l.font) << "font missing: scripts/deps/ui.txt";
            QApplication::setFont(f);
        }
        if (*l.file) {
            language_.SetPath(testsupport::FixturePath(l.file));
            ASSERT_TRUE(language_.Load());
            // The translator keeps a pointer to this fixture and reads language_ at each call, so
            // it must be removed before the fixture is destroyed.
            platform::InstallTranslator(
                [this](const std::string& t) { return language_.Translate(t); });
        }
        // The folder is made relative to the working directory; mkpath also succeeds if it is
        // already there, as it is for later tests.
        QDir().mkpath("model_dialog_images");
    }
    void TearDown() override {
        // The translator goes first, as it refers to this fixture's language file. The English
        // runs pass here too, where there is nothing to remove. The font is shared by the whole
        // application and is put back for other tests.
        platform::InstallTranslator({});
        QApplication::setFont(desktop_);
        DialogsTest::TearDown();
    }

    // The shown texts of one window (a dialog or a sheet's page): none cut off, the caption
    // as expected; the picture is saved under `name`.
    void Inspect(QWidget& window, QWidget& picture, const std::string& name) {
        // Adds the picture's name to any failure below, since many windows pass through this one
        // function within a test.
        SCOPED_TRACE(name);
        // ADD_FAILURE does not stop the test, so one run reports each cut text of the window and
        // still saves its picture.
        for (const auto& clip : platform::testing::FindClippedTexts(window))
            ADD_FAILURE() << platform::testing::Describe(clip);
        // The language's name leads the file name, as in English_191_tin_creation.png, so the two
        // runs do not overwrite each other's pictures.
        const QString file =
            QString("model_dialog_images/%1_%2.png").arg(GetParam().name).arg(name.c_str());
        EXPECT_TRUE(picture.grab().save(file));
    }
    // Runs a modal dialog and inspects it once it is up; the caption it shows is returned.
    std::string Show(const std::string& name, const std::function<int()>& run) {
        // The caption is copied out while the dialog is up, because the dialog object is gone once
        // run returns.
        std::string caption;
        responder().AnswerModal([&](QDialog& d) {
            caption = d.windowTitle().toStdString();
            Inspect(d, d, name);
            // Cancel ends the modal loop, without which run would not return; the dialog's values
            // do not matter here.
            platform::testing::PressCancel(d);
            return d.result();
        });
        // The callback must already be registered at this point, as run opens the dialog and
        // blocks until it closes. Its result is not used.
        run();
        return caption;
    }
    // The language is told from the file and not from the name: an empty file path means English.
    bool Japanese() const { return *GetParam().file != '\0'; }
    // Picks the text expected in the language under test; it also supplies texts that a test hands
    // to a dialog itself.
    std::string Expect(const char* english, const char* japanese) const {
        return Japanese() ? japanese : english;
    }

    CLanguageFile language_;
    QFont desktop_;
};

// Four layers with short, long and spaced names, enough to fill the layer lists of the dialogs
// that take them.
std::vector<CLayer> RenderLayers() {
    std::vector<CLayer> out;
    for (const char* n : {"0", "GCP", "SURFACE-1", "Roof and Walls"}) {
        CLayer l;
        l.name = n;
        out.push_back(l);
    }
    return out;
}

TEST_P(ModelDialogsRender, OrientationSettingsSheetShowsAllPagesWhole) {
    const std::vector<CLayer> layers = RenderLayers();
    COrientationSettings s;
    // The names given here and to the surface dialogs are among those of RenderLayers, so the
    // dialogs find the layer they are asked to show.
    s.controlLayer = "GCP";
    s.unknownAccuracy = false;
    s.sx = s.sy = s.sz = 0.005;
    // One known length puts a row of content on the sheet, so that it is not inspected empty.
    s.lengths = {CLength{"P1", "P2", 3.4, 0.002}};
    std::string caption, tabs;
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        // ASSERT macros return nothing and cannot be used in a lambda that returns an int. The
        // check therefore records the failure, and the next lines leave the callback before the
        // null pointer is used.
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return QDialog::Rejected;
        caption = d.windowTitle().toStdString();
        for (int page = 0; page < sheet->GetPageCount(); ++page) {
            // A page is laid out and visible only while it is the active one, so each is brought
            // to the front before its texts are measured.
            EXPECT_TRUE(sheet->SetActivePage(page));
            // The texts are checked on the page alone, but the picture shows the whole sheet with
            // its tabs and buttons.
            Inspect(*sheet->GetPage(page), d, "sheet_page" + std::to_string(page));
            // Joining the tab texts with bars lets one comparison check their number, order and
            // wording: five pages in the expected string.
            tabs += sheet->tabs()->tabText(page).toStdString() + "|";
        }
        // The sheet is closed through its own Cancel button, which ends
        // RunOrientationSettingsSheet below.
        sheet->cancel_button()->click();
        return d.result();
    });
    // Opens the sheet and blocks until the callback closes it; only then are the caption and tabs
    // filled in.
    RunOrientationSettingsSheet(s, layers, 0, nullptr);
    EXPECT_EQ(caption, Expect("Orientation Settings", "標定設定"));
    EXPECT_EQ(tabs, Expect("Orientation Method|Control Points|Scale Adjustment|Bundle "
                           "Adjustment|DLT|",
                           "標定方法|基準点|スケール調整|バンドル調整|DLT|"));
}

TEST_P(ModelDialogsRender, SurfaceDialogsShowTheirTextsWhole) {
    // The dialogs receive a pointer to this vector, so it is declared outside the lambdas and
    // outlives each of them.
    std::vector<CLayer> layers = RenderLayers();
    EXPECT_EQ(Show("191_tin_creation",
                   [&] {
                       // The dialog is built inside the lambda, so its constructor already runs
                       // under the chosen language and font, and it is destroyed before the next
                       // one opens.
                       CSetTinDlg dlg;
                       dlg.SetLayers(&layers, "SURFACE-1");
                       dlg.SetDecimation(150000);
                       return dlg.DoModal();
                   }),
              Expect("TIN Creation", "TIN作成"));
    EXPECT_EQ(Show("392_auto_surface",
                   [&] {
                       CSetDsmDlg dlg;
                       dlg.SetLayers(&layers, "SURFACE-1");
                       dlg.m_dMeshInterval = 0.05;
                       // Texture mapping and, in the next dialog, mesh division are switched on,
                       // so the fields that go with them are filled as well.
                       dlg.m_bTextureMapping = 1;
                       dlg.m_nTextureImage = 0;
                       return dlg.DoModal();
                   }),
              Expect("Auto Surface Measurement", "自動サーフェス計測"));
    EXPECT_EQ(Show("393_surface_setting",
                   [&] {
                       CPolyToFaceDlg dlg;
                       dlg.SetLayers(&layers, "0");
                       dlg.m_bMeshDivision = 1;
                       dlg.m_dInterval = 0.1;
                       return dlg.DoModal();
                   }),
              Expect("Surface Setting", "サーフェス設定"));
}

TEST_P(ModelDialogsRender, LengthOrthoAndGridDialogsShowTheirTextsWhole) {
    EXPECT_EQ(Show("220_polyline_length",
                   [] {
                       CPolylineLengthDlg dlg;
                       // Long figures are used on purpose in this test: a field that is wide
                       // enough for 0 may still cut off -1234.5678 or 98765.4321.
                       dlg.m_dXMin = -1234.5678;
                       dlg.m_dXMax = 98765.4321;
                       dlg.m_dYMin = -20.25;
                       dlg.m_dYMax = 40.5;
                       dlg.m_dZMax = 12.125;
                       // The difference of the X bounds, 98765.4321 + 1234.5678, is 99999.9999:
                       // ten characters, a demanding width for the field.
                       dlg.m_strDX = "99999.9999";
                       dlg.m_strDY = "60.7500";
                       dlg.m_strDZ = "12.1250";
                       dlg.m_strProjected = "100018.4321";
                       dlg.m_strTotal = "100020.1234";
                       return dlg.DoModal();
                   }),
              Expect("Polyline Length", "ポリライン長"));
    EXPECT_EQ(Show("171_ortho_creation",
                   [] {
                       CSetOrthoDlg dlg;
                       dlg.m_strImageName = "ortho01";
                       // Six decimals and a sign make these the widest bounds of the dialog; the
                       // output range below stays short.
                       dlg.m_tinXmin = -1234.567891;
                       dlg.m_tinXmax = 98765.432109;
                       dlg.m_tinYmin = -20;
                       dlg.m_tinYmax = 40;
                       dlg.m_dXmax = 10;
                       dlg.m_dYmax = 5;
                       dlg.m_dResolution = 0.01;
                       return dlg.DoModal();
                   }),
              Expect("Ortho-image Creation", "オルソ画像作成"));
    EXPECT_EQ(Show("427_texture_creation",
                   [] {
                       CSetTextureDlg dlg;
                       dlg.m_dTinWidth = 98765.4321;
                       dlg.m_dTinHeight = 2500;
                       dlg.m_dResolution = 0.05;
                       return dlg.DoModal();
                   }),
              Expect("Texture Creation", "テクスチャ作成"));
    EXPECT_EQ(Show("616_volume_grid",
                   [] {
                       // No values are set, so this dialog is inspected with its defaults.
                       CSetVolumeResolutionDlg dlg;
                       return dlg.DoModal();
                   }),
              Expect("Grid Interval", "グリッド間隔"));
}

TEST_P(ModelDialogsRender, ViewSetupDialogsShowTheirTextsWhole) {
    EXPECT_EQ(Show("228_grid_setting",
                   [] {
                       CSetGridDlg dlg;
                       dlg.SetValues(2.5, 4, 0);
                       return dlg.DoModal();
                   }),
              Expect("Grid Setting", "グリッド設定"));
    EXPECT_EQ(Show("208_scale_setting",
                   [] {
                       CSetRatioDlg dlg;
                       dlg.m_strDenominator = "500";
                       return dlg.DoModal();
                   }),
              Expect("Scale Setting", "縮尺設定"));
    EXPECT_EQ(Show("505_sphere_grid",
                   [] {
                       CSetGridDlg3 dlg;
                       dlg.SetValues(15, 2, 0, 120.0);
                       return dlg.DoModal();
                   }),
              Expect("Grid Setting (Sphere)", "グリッド設定 (球面)"));
    EXPECT_EQ(Show("278_elevation_view",
                   [] {
                       CSetVPlaneDlg dlg;
                       // The two points differ only in y, so they are distinct places and can
                       // define a vertical plane.
                       CXYZ a("P1", 0, 0, 0), b("P2", 0, 10, 0);
                       a.layer = b.layer = "GCP";
                       // The list is filled before the selection, since SelectPoints chooses among
                       // the points already given.
                       dlg.SetPoints({a, b});
                       dlg.SelectPoints(a, b);
                       return dlg.DoModal();
                   }),
              Expect("Elevation View Setup", "立面ビュー設定"));
    EXPECT_EQ(Show("229_section_grid",
                   [] {
                       CSetGridDlg2 dlg;
                       // The large fourth value tries the width of its field, next to fractions
                       // and small numbers in the others.
                       dlg.SetValues(12.5, 0.5, 2, 1000000, 0);
                       return dlg.DoModal();
                   }),
              Expect("Grid Setting ( Cross Section )", "グリッド設定 ( 断面 )"));
    EXPECT_EQ(Show("230_section_scale",
                   [] {
                       CSetRatioDlg2 dlg;
                       // Two different small values, so that a mix-up of the two fields would be
                       // visible in the picture.
                       dlg.SetValues(0.002, 0.0005, 0);
                       return dlg.DoModal();
                   }),
              Expect("Scale Setting ( Cross Section )", "縮尺設定 ( 断面 )"));
    EXPECT_EQ(Show("192_rotation_interval",
                   [] {
                       CSetRotKeyDlg dlg;
                       dlg.m_dStep = 10;
                       return dlg.DoModal();
                   }),
              Expect("Rotation Interval", "回転間隔"));
}

TEST_P(ModelDialogsRender, SmallEditingDialogsShowTheirTextsWhole) {
    EXPECT_EQ(Show("434_check_gcp",
                   [this] {
                       CCheckGcpDlg dlg;
                       // The message is content that the caller hands over, so the test supplies
                       // it in the language under test and it takes its real length on screen.
                       dlg.m_strText = Expect("No control point exists in the layer 'GCP'.",
                                              "レイヤ 'GCP' に基準点がありません。");
                       dlg.m_nChoice = 0;
                       return dlg.DoModal();
                   }),
              Expect("Warning", "警告"));
    EXPECT_EQ(Show("537_new_model",
                   [] {
                       CInitModelDlg dlg;
                       dlg.m_strName = "Model2";
                       return dlg.DoModal();
                   }),
              Expect("New Model", "新規モデル"));
    EXPECT_EQ(Show("567_shooting_height",
                   [] {
                       CInputHeightDlg dlg;
                       dlg.m_dHeight = 1250.5;
                       return dlg.DoModal();
                   }),
              Expect("Input the shooting height", "撮影高度の入力"));
    EXPECT_EQ(Show("431_point_mark",
                   [] {
                       CPointMarkSetDialog2 dlg;
                       // The mark is given a shape and size before opening, so that the picture
                       // shows a set state and not just defaults.
                       dlg.m_bCircle = 1;
                       dlg.m_nSize = 20;
                       return dlg.DoModal();
                   }),
              Expect("Point Mark", "点マーク"));
    EXPECT_EQ(Show("500_point_size",
                   [] {
                       CPtSizeDlg dlg;
                       return dlg.DoModal();
                   }),
              Expect("Point Size of Point Cloud Setting", "点群の点サイズ設定"));
}

// Thumbnails of a few stereo pairs or images, labelled as the callers label them.
void FillRenderTiles(CDibList& tiles, int width, const std::vector<std::string>& labels) {
    // Adds one tile per label. The last argument of CreateImage grows by 40 each time, 60 and then
    // 100, so that neighbouring tiles can be told apart in the picture.
    for (size_t i = 0; i < labels.size(); ++i) {
        CDib tile;
        tile.CreateImage(width, 64, 24, 0, false, static_cast<int>(60 + 40 * i));
        tiles.AddTile(tile, labels[i]);
    }
}

TEST_P(ModelDialogsRender, ImageRegistrationAndSelectionDialogsShowTheirTextsWhole) {
    EXPECT_EQ(Show("184_image_registration",
                   [] {
                       CDirImgListDlg dlg;
                       dlg.m_bAskFolder = false;
                       // The current camera's name must also be in the list of names for the
                       // dialog to have an entry to select.
                       dlg.m_cameraNames = {"Cam28"};
                       dlg.m_strCameraName = "Cam28";
                       return dlg.DoModal();
                   }),
              Expect("Image Registration", "画像登録"));
    EXPECT_EQ(Show("309_unsupported_files",
                   [] {
                       CImgListReportDlg dlg;
                       // Names of different length and extension case show how the list copes with
                       // what users' files look like.
                       dlg.AddFileName("palette.BMP");
                       dlg.AddFileName("high_colour.bmp");
                       return dlg.DoModal();
                   }),
              Expect("Warning", "警告"));
    EXPECT_EQ(Show("326_image_selection",
                   [] {
                       CSelectDibDlg dlg;
                       // The tiles go straight into the strip that the dialog owns, and do so
                       // before DoModal, so they are there at the first painting.
                       FillRenderTiles(dlg.m_strip.m_tiles, 96, {"img_1.bmp", "img_2.bmp"});
                       return dlg.DoModal();
                   }),
              Expect("Image Selection", "画像選択"));
    EXPECT_EQ(Show("429_stereo_pair_selection",
                   [] {
                       CSelectPairDlg dlg;
                       dlg.m_bMultiple = true;
                       // Pair tiles are about twice as wide as single images, 194 against 96, and
                       // have longer labels to fit under them.
                       FillRenderTiles(dlg.m_strip.m_tiles, 194, {"img_1-img_2", "img_2-img_3"});
                       // Selecting a tile comes after filling, as there is nothing to select
                       // before. The picture then shows a selected tile beside an unselected one.
                       dlg.m_strip.m_tiles.Select(1, 1);
                       return dlg.DoModal();
                   }),
              Expect("Stereo Pair Selection", "ステレオペア選択"));
}

TEST_P(ModelDialogsRender, CameraSheetAndRegistrationDialogsShowTheirTextsWhole) {
    CCamera film;
    film.name = "RC30";
    film.fiducialFlag = 1;
    film.focalLength = 153.2;
    film.distortion.SetType(3);
    // Two opposite marks give the camera's mark list some rows with negative and positive figures.
    film.fiducialMarks = {CXYZ("1", -106.0, -106.0, 0.0), CXYZ("2", 106.0, 106.0, 0.0)};
    std::string caption;
    // The caption is passed in by the caller, so the check on it further down shows that the sheet
    // displays it unchanged. The sheet is declared before the callback, which can thus use it
    // directly without a cast.
    CSetCameraParaSheet sheet(Expect("Camera Setup", "カメラ設定"));
    sheet.m_camera = film;
    responder().AnswerModal([&](QDialog& d) -> int {
        caption = d.windowTitle().toStdString();
        // Each page is activated in turn and saved as its own picture, camera_page0 onwards.
        for (int page = 0; page < sheet.GetPageCount(); ++page) {
            EXPECT_TRUE(sheet.SetActivePage(page));
            Inspect(*sheet.GetPage(page), d, "camera_page" + std::to_string(page));
        }
        // Closing by Cancel lets DoModal return; the pages' values are not read back.
        sheet.cancel_button()->click();
        return d.result();
    });
    sheet.DoModal();
    EXPECT_EQ(caption, Expect("Camera Setup", "カメラ設定"));
    EXPECT_EQ(Show("159_fiducial_mark",
                   [] {
                       CAddFdmDlg dlg;
                       return dlg.DoModal();
                   }),
              Expect("Fiducial Mark Coordinates", "指標座標"));
    EXPECT_EQ(Show("492_registration",
                   [] {
                       CSetRegistDlg dlg;
                       dlg.m_strCurrentModel = "Monument";
                       return dlg.DoModal();
                   }),
              Expect("Registration", "登録"));
    // The dialog works on a chain that it holds by pointer, so the chain must outlive both this
    // run and the second one below.
    CModelChain chain;
    CMdlSpace m;
    m.name = "Monument";
    chain.AddModel(m);
    EXPECT_EQ(Show("554_occ_bs_settings",
                   [&] {
                       CSetOccListDlg dlg;
                       dlg.m_pChain = &chain;
                       return dlg.DoModal();
                   }),
              Expect("OCC/BS Settings", "器械点/後視点設定"));
    // The list's column headers are the language's own too.
    std::vector<std::string> headers;
    // The same dialog is opened a second time, now to read its headers and not to measure it. Show
    // has its own callback and offers no place for this.
    responder().AnswerModal([&](QDialog& d) {
        // If there is no table, or a column has no header item, nothing is added; the comparison
        // at the end then fails on the length instead of crashing here.
        if (auto* table = d.findChild<QTableWidget*>())
            for (int c = 0; c < table->columnCount(); ++c)
                if (const QTableWidgetItem* h = table->horizontalHeaderItem(c))
                    headers.push_back(h->text().toStdString());
        platform::testing::PressCancel(d);
        return d.result();
    });
    CSetOccListDlg occ;
    occ.m_pChain = &chain;
    occ.DoModal();
    // The lists give the ten columns in order, units included, so a missing, moved or untranslated
    // column is caught.
    const std::vector<std::string> english = {
        "Model Name", "OCC Name", "OCC X [m]", "OCC Y [m]", "OCC Z [m]",
        "Inst.H [m]", "BS Name",  "BS X [m]",  "BS Y [m]",  "BS Azimuth [deg]"};
    const std::vector<std::string> japanese = {
        "モデル名",   "器械点名", "器械点 X [m]", "器械点 Y [m]", "器械点 Z [m]",
        "器械高 [m]", "後視点名", "後視点 X [m]", "後視点 Y [m]", "後視点方位角 [deg]"};
    EXPECT_EQ(headers, Japanese() ? japanese : english);
}

TEST_P(ModelDialogsRender, TargetDetectionShowsItsTextsWholeWithItsValues) {
    // The shown texts by control number, taken while the dialog is up because the controls are not
    // there to be read afterwards.
    std::map<int, std::string> values;
    responder().AnswerModal([&](QDialog& d) {
        // The values are read before anything is typed, so they are what the dialog was opened
        // with.
        for (int id : {CTargetDetectDlg::kIdSearchWidth, CTargetDetectDlg::kIdTargetSize,
                       CTargetDetectDlg::kIdTolerance, CTargetDetectDlg::kIdInitialInterval})
            values[id] = platform::testing::ControlText(d, id);
        Inspect(d, d, "585_target_detection");
        EXPECT_EQ(d.windowTitle().toStdString(), Expect("Target Detection", "ターゲット検出"));
        // The typed 0.02 differs from the 0.01 set below, so the final check can only pass if OK
        // carried the new figure back into the member.
        platform::testing::TypeText(d, CTargetDetectDlg::kIdTolerance, "0.02");
        // This dialog is confirmed and not cancelled, which is why the test does not go through
        // Show.
        platform::testing::PressOk(d);
        return d.result();
    });
    CTargetDetectDlg dlg;
    dlg.m_dSearchWidth = 1.0;
    dlg.m_dTargetSize = 0.06;
    dlg.m_dTolerance = 0.01;
    dlg.m_dInitialInterval = 0.016;
    // The three switches start on; the median filter is looked at again after OK to show that an
    // untouched check box keeps its state.
    dlg.m_bAdjustZoom = dlg.m_bAdjustAttenuator = dlg.m_bMedianFilter = 1;
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    // Comparing as numbers leaves the number of decimals shown open: "1" and "1.000" would both
    // do.
    EXPECT_EQ(std::stod(values[CTargetDetectDlg::kIdSearchWidth]), 1.0);
    EXPECT_EQ(std::stod(values[CTargetDetectDlg::kIdInitialInterval]), 0.016);
    // Exact equality holds because the typed text and the literal 0.02 convert to the same double.
    EXPECT_EQ(dlg.m_dTolerance, 0.02);
    EXPECT_EQ(dlg.m_bMedianFilter, 1);
}

// Runs each test of the suite twice. The language's name becomes the end of the test's name, where
// GoogleTest allows only letters, digits and underscores, so a new language needs a name of that
// form.
INSTANTIATE_TEST_SUITE_P(TwoLanguages, ModelDialogsRender,
                         ::testing::Values(Language{"English", "", ""},
                                           Language{"Japanese", "lang/model_dialogs_ja.lng",
                                                    "Noto Sans CJK JP"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
