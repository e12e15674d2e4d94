// The model view's dialog commands reached by their ids as the menus and keys send them:
// typed angles and scale change the view, the displayed items switch each kind of data and
// the layers of the document, and the preview limits take the table entries chosen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QSlider>

#include <memory>

#include "dialogs/display_dlgs.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/param_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "views/gl/gl_view.h"

namespace {

namespace pt = platform::testing;

// A control that is missing or is not a button reads as unchecked, so an expectation of true also
// proves that the control exists.
bool Checked(QDialog& d, int id) {
    auto* box = qobject_cast<QAbstractButton*>(pt::FindControl(d, id));
    return box && box->isChecked();
}

// ASSERT_NE can stand here because the function returns void. It leaves only this helper: after a
// failure the calling answer goes on, still closes its dialog and returns a result.
void MoveSlider(QDialog& d, int id, int position) {
    auto* slider = qobject_cast<QSlider*>(pt::FindControl(d, id));
    ASSERT_NE(slider, nullptr);
    slider->setValue(position);
}

// Gives each test a document with one attached view, plus the resources the dialogs are built
// from. The tests queue an answer, send a command id to the view, then read the view's or the
// document's fields.
class GLViewDialogs : public pt::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        // The folder has to be set first, because the next line builds the document from these
        // settings.
        settings_.tempFolder = temp_dir() + "tmp/";
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        // doc_ owns the document. TearDown removes its only view and then destroys it, so the
        // document must not delete itself in between.
        doc_->set_auto_delete(false);
        view_ = std::make_unique<CGLView>();
        doc_->AddView(view_.get());
        view_->m_viewport = {0, 0, 800, 600};
    }
    void TearDown() override {
        // The document was given a raw pointer to the view, so the view is detached before it is
        // destroyed; the document follows, and the base fixture is taken down last.
        doc_->RemoveView(view_.get());
        view_.reset();
        doc_.reset();
        UiTest::TearDown();
    }

    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CGLView> view_;
};

TEST_F(GLViewDialogs, AnglesAreTakenAsTypedAndCancelKeepsThem) {
    CGLView& v = *view_;
    v.m_viewAngles = {10.0, 20.0, 30.0};
    // The answer is queued before the command is sent, since the dialog is modal and OnCmdMsg
    // returns only after it has closed.
    responder().AnswerModal([](QDialog& d) {
        // Compared as numbers, so the test does not depend on how many decimals the dialog prints.
        EXPECT_EQ(std::stod(pt::ControlText(d, CSetAngleDlg::kIdOmega)), 10.0);
        EXPECT_EQ(std::stod(pt::ControlText(d, CSetAngleDlg::kIdPhi)), 20.0);
        EXPECT_EQ(std::stod(pt::ControlText(d, CSetAngleDlg::kIdKappa)), 30.0);
        pt::TypeText(d, CSetAngleDlg::kIdOmega, "-90");
        pt::TypeText(d, CSetAngleDlg::kIdPhi, "12.5");
        pt::TypeText(d, CSetAngleDlg::kIdKappa, "270");
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdAngles, nullptr));
    // -90 and 270 arrive unchanged, without being wrapped into another range. Exact comparison
    // works because 12.5 and the whole numbers have exact binary forms.
    EXPECT_EQ(v.m_viewAngles, (std::array<double, 3>{-90.0, 12.5, 270.0}));

    responder().AnswerModal([](QDialog& d) {
        pt::TypeText(d, CSetAngleDlg::kIdOmega, "45");
        pt::PressCancel(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdAngles, nullptr));
    EXPECT_EQ(v.m_viewAngles, (std::array<double, 3>{-90.0, 12.5, 270.0}));

    // The 2D map rebuilds at its own orientation.
    v.SetViewMode(kMap2D);
    // Cleared after the mode change, so that the 1 expected below can come only from the angles
    // command.
    v.m_bRebuild = 0;
    responder().AnswerModal([](QDialog& d) {
        pt::TypeText(d, CSetAngleDlg::kIdKappa, "15");
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdAngles, nullptr));
    EXPECT_EQ(v.m_viewAngles[2], 15.0);
    EXPECT_EQ(v.m_bRebuild, 1);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(GLViewDialogs, InputScaleOpensOnTheShownScaleAndSetsTheZoom) {
    CGLView& v = *view_;
    // The dialog shows fit scale times zoom, here 0.5 * 3 = 1.5. On OK the typed scale is divided
    // by the fit scale: 250 / 0.5 gives a zoom of 500.
    v.m_fitScale = 0.5;
    v.m_zoom = 3.0;
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(std::stod(pt::ControlText(d, CDispScaleDlg::kIdScale)), 1.5);
        pt::TypeText(d, CDispScaleDlg::kIdScale, "250");
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdInputScale, nullptr));
    EXPECT_DOUBLE_EQ(v.m_zoom, 500.0);
    EXPECT_DOUBLE_EQ(v.m_fitScale * v.m_zoom, 250.0);
    EXPECT_EQ(CGLView::FormatScalePane(v.m_fitScale * v.m_zoom), "SCALE 250");

    // Out of the dialog's range: refused with the framework's message, the zoom kept.
    responder().AnswerModal([](QDialog& d) {
        pt::TypeText(d, CDispScaleDlg::kIdScale, "2000000");
        // The refused OK leaves the dialog open, so Cancel is needed to end it.
        pt::PressOk(d);
        pt::PressCancel(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdInputScale, nullptr));
    EXPECT_EQ(responder().prompts().size(), 1u);
    EXPECT_DOUBLE_EQ(v.m_zoom, 500.0);

    // Without a fitted scale the typed value has nothing to divide.
    v.m_fitScale = 0.0;
    responder().AnswerModal([](QDialog& d) {
        pt::TypeText(d, CDispScaleDlg::kIdScale, "7");
        pt::PressOk(d);
        return d.result();
    });
    // The command still counts as handled, but the zoom stays at 500 instead of becoming 7 / 0.
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdInputScale, nullptr));
    EXPECT_DOUBLE_EQ(v.m_zoom, 500.0);
}

TEST_F(GLViewDialogs, DisplayedItemsSwitchEachKindAndTheLayers) {
    // Pairs a check box with the document flag it controls. The pointer to member lets one loop
    // read and write all the flags.
    struct Item {
        int control;
        int CModelData::*flag;
    };
    const Item kItems[] = {
        {CSetDisp3DViewDlg::kIdPoint, &CModelData::m_showPoints},
        {CSetDisp3DViewDlg::kIdPolyline, &CModelData::m_showPolylines},
        {CSetDisp3DViewDlg::kIdOrtho, &CModelData::m_showOrthoImages},
        {CSetDisp3DViewDlg::kIdGrid, &CModelData::m_showGrid},
        {CSetDisp3DViewDlg::kIdTin, &CModelData::m_showTins},
        {CSetDisp3DViewDlg::kIdPointName, &CModelData::m_showPointNames},
        {CSetDisp3DViewDlg::kIdAxes, &CModelData::m_showAxes},
        {CSetDisp3DViewDlg::kIdElevation, &CModelData::m_showElevationTexts},
        {CSetDisp3DViewDlg::kIdTexture, &CModelData::m_showTextures},
        {CSetDisp3DViewDlg::kIdCameras, &CModelData::m_showCameraNetwork},
        {CSetDisp3DViewDlg::kIdPanorama, &CModelData::m_showPanoramicImage},
    };
    CMensuraDoc& doc = *doc_;
    for (const Item& item : kItems)
        doc.*item.flag = 1;
    // Each item opens the dialog twice, once to switch it off and once to switch it on. Checking
    // every flag each time also catches a check box wired to another item's flag.
    for (const Item& item : kItems) {
        SCOPED_TRACE(item.control);
        // Off: only its own switch moves. On again: the dialog opens on the switches as
        // they are, and the switch comes back.
        responder().AnswerModal([&](QDialog& d) {
            for (const Item& other : kItems)
                EXPECT_TRUE(Checked(d, other.control)) << other.control;
            pt::Tick(d, item.control, false);
            pt::PressOk(d);
            return d.result();
        });
        ASSERT_TRUE(view_->OnCmdMsg(CGLView::kIdDisplayedItems, nullptr));
        // For the grid item, m_showGrid must now be 0 and the other ten flags still 1.
        for (const Item& other : kItems)
            EXPECT_EQ(doc.*other.flag, other.control == item.control ? 0 : 1) << other.control;
        responder().AnswerModal([&](QDialog& d) {
            for (const Item& other : kItems)
                EXPECT_EQ(Checked(d, other.control), other.control != item.control)
                    << other.control;
            pt::Tick(d, item.control, true);
            pt::PressOk(d);
            return d.result();
        });
        ASSERT_TRUE(view_->OnCmdMsg(CGLView::kIdDisplayedItems, nullptr));
        for (const Item& other : kItems)
            EXPECT_EQ(doc.*other.flag, 1) << other.control;
    }
    EXPECT_TRUE(responder().AllAnswersUsed());

    // The layers come back with their visibility, and Cancel changes nothing.
    CLayer a, b;
    a.name = "A";
    b.name = "B";
    // Both layers keep their default visibility, so the single click on row 1 below must hide B
    // and leave A shown.
    doc.m_layers = {a, b};
    responder().AnswerModal([](QDialog& d) {
        auto* dlg = dynamic_cast<CSetDisp3DViewDlg*>(&d);
        // EXPECT_NE with an if, not ASSERT_NE, because this lambda returns a value. OK is pressed
        // even after a failure, so the dialog still closes.
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            pt::Choose(d, CSetDisp3DViewDlg::kIdLayerList, 1);
            dlg->OnListClick(1, CSetDisp3DViewDlg::kDisplayColumn);
        }
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(view_->OnCmdMsg(CGLView::kIdDisplayedItems, nullptr));
    ASSERT_EQ(doc.m_layers.size(), 2u);
    EXPECT_EQ(doc.m_layers[0].on, 1);
    EXPECT_EQ(doc.m_layers[1].on, 0);
    responder().AnswerModal([](QDialog& d) {
        // The loop above left the points switched on, so a Cancel that stored the change would
        // show as 0.
        pt::Tick(d, CSetDisp3DViewDlg::kIdPoint, false);
        pt::PressCancel(d);
        return d.result();
    });
    ASSERT_TRUE(view_->OnCmdMsg(CGLView::kIdDisplayedItems, nullptr));
    EXPECT_EQ(doc.m_showPoints, 1);
}

TEST_F(GLViewDialogs, PreviewSettingsTakeTheChosenEntriesOfTheTable) {
    CGLView& v = *view_;
    v.m_maxMovingPoints = 1000000;
    v.m_maxMovingTriangles = 12345;  // not in the table: the middle entry
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(pt::ControlText(d, CSetDispLargeDataDlg::kIdPointText), "1000000");
        EXPECT_EQ(pt::ControlText(d, CSetDispLargeDataDlg::kIdTriangleText), "200000");
        // The sliders go to opposite ends, so swapped limits would be noticed: position 0 gives
        // 1000 points and position 10 gives 100000000 triangles.
        MoveSlider(d, CSetDispLargeDataDlg::kIdPointSlider, 0);
        MoveSlider(d, CSetDispLargeDataDlg::kIdTriangleSlider, 10);
        pt::PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdPreviewSettings, nullptr));
    EXPECT_EQ(v.m_maxMovingPoints, 1000);
    EXPECT_EQ(v.m_maxMovingTriangles, 100000000);
    responder().AnswerModal([](QDialog& d) {
        // The slider moves but the dialog is cancelled, so the 1000 taken by the previous OK must
        // remain.
        MoveSlider(d, CSetDispLargeDataDlg::kIdPointSlider, 9);
        pt::PressCancel(d);
        return d.result();
    });
    ASSERT_TRUE(v.OnCmdMsg(CGLView::kIdPreviewSettings, nullptr));
    EXPECT_EQ(v.m_maxMovingPoints, 1000);
}

}  // namespace
