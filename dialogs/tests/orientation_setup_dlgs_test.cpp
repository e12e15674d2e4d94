// The orientation settings sheet over the model's settings, and the image registration
// dialog's folder list, selection order and refusals.
#include "dialogs/orientation_setup_dlgs.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "core/geometry/layer.h"
#include "dialogs_fixture.h"
#include "model/data/model_data.h"
#include "platform/base/prompt.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::TypeText;

class OrientationSetupDlgTest : public DialogsTest {};

// The model's settings behind the real sheet.
struct SheetWindows : COrientationHost {
    explicit SheetWindows(CModelData& m) : model(m) {}
    bool EditOrientationSettings(COrientationSettings& s, int page) override {
        return RunOrientationSettingsSheet(s, model.m_layers, page, nullptr);
    }
    CModelData& model;
};

std::vector<CLayer> Layers(std::initializer_list<const char*> names) {
    std::vector<CLayer> out;
    for (const char* n : names) {
        CLayer l;
        l.name = n;
        out.push_back(l);
    }
    return out;
}

TEST_F(OrientationSetupDlgTest, AccuraciesEnteredOnTheSheetReopenAsUnknownWithAZero) {
    CModelData model;
    model.m_layers = Layers({"0", "GCP", "TiePoint"});
    CLength known;
    known.firstName = "A";
    known.secondName = "B";
    known.distance = 2.5;
    model.m_knownLengths = {known};
    SheetWindows windows(model);
    CModelOrientation run(model, &windows);
    run.m_bundleType = 3;

    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(d.windowTitle().toStdString(), "Orientation Settings");
        EXPECT_EQ(sheet->tabs()->count(), 2);
        EXPECT_EQ(sheet->tabs()->tabText(0).toStdString(), "Orientation Method");
        EXPECT_EQ(sheet->tabs()->tabText(1).toStdString(), "Control Points");
        // Opened on the control points.
        EXPECT_EQ(sheet->GetActiveIndex(), 1);
        QWidget& gcp = sheet->m_gcpPage;
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdLayer), "N/A");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdUnitSX), "[m]");
        EXPECT_FALSE(ControlEnabled(gcp, CSetOriGcpPage::kIdSX));
        Choose(gcp, CSetOriGcpPage::kIdLayer, 2);
        Click(gcp, CSetOriGcpPage::kIdInputAccuracy);
        EXPECT_TRUE(ControlEnabled(gcp, CSetOriGcpPage::kIdSX));
        EXPECT_TRUE(FindControl(gcp, CSetOriGcpPage::kIdSX)->hasFocus() || !d.isActiveWindow());
        // One typed value sets all three; the other two change on their own afterwards.
        TypeText(gcp, CSetOriGcpPage::kIdSX, "0.005");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSY), "0.005");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSZ), "0.005");
        TypeText(gcp, CSetOriGcpPage::kIdSY, "0");
        TypeText(gcp, CSetOriGcpPage::kIdSZ, "0.01");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSX), "0.005");
        sheet->ok_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(1);
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.005);
    EXPECT_DOUBLE_EQ(model.m_controlSY, 0.0);
    EXPECT_DOUBLE_EQ(model.m_controlSZ, 0.01);
    EXPECT_EQ(model.m_controlPointLayer, "GCP");
    // Neither page edits the known lengths or the adjustment type: they pass through.
    ASSERT_EQ(model.m_knownLengths.size(), 1u);
    EXPECT_EQ(model.m_knownLengths[0].firstName, "A");
    EXPECT_DOUBLE_EQ(model.m_knownLengths[0].distance, 2.5);
    EXPECT_EQ(run.m_bundleType, 3);
    EXPECT_EQ(model.m_orientationMethod, kMethodBundle);

    // Reopened: "Unknown" with zeros, since SY is 0; the layer kept; Cancel changes nothing.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        EXPECT_TRUE(sheet->SetActivePage(1));
        QWidget& gcp = sheet->m_gcpPage;
        EXPECT_TRUE(FindControl(gcp, CSetOriGcpPage::kIdUnknown)->property("checked").toBool());
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSX), "0");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSZ), "0");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdLayer), "GCP");
        sheet->cancel_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(7);
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.005);

    // DLT chosen on the first page disables the accuracies on the second; "N/A" stores no
    // layer and "Unknown" zeros.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        Click(sheet->m_methodPage, CSetOriMethodPage::kIdDlt);
        EXPECT_TRUE(sheet->SetActivePage(1));
        QWidget& gcp = sheet->m_gcpPage;
        for (int id : {CSetOriGcpPage::kIdInputAccuracy, CSetOriGcpPage::kIdUnknown,
                       CSetOriGcpPage::kIdSX, CSetOriGcpPage::kIdSY, CSetOriGcpPage::kIdSZ})
            EXPECT_FALSE(ControlEnabled(gcp, id)) << id;
        EXPECT_TRUE(ControlEnabled(gcp, CSetOriGcpPage::kIdLayer));
        Choose(gcp, CSetOriGcpPage::kIdLayer, 0);
        sheet->ok_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(0);
    EXPECT_EQ(model.m_orientationMethod, kMethodDlt);
    EXPECT_EQ(model.m_controlPointLayer, "");
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.0);
    EXPECT_DOUBLE_EQ(model.m_controlSZ, 0.0);

    // A DLT model opens with the DLT radio and the control points' accuracies disabled.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_FALSE(ControlEnabled(sheet->m_gcpPage, CSetOriGcpPage::kIdUnknown));
        EXPECT_TRUE(sheet->SetActivePage(0));
        EXPECT_TRUE(FindControl(sheet->m_methodPage, CSetOriMethodPage::kIdDlt)
                        ->property("checked")
                        .toBool());
        sheet->cancel_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(1);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(OrientationSetupDlgTest, MethodPageMapsTheMethodCodesToItsTwoRadios) {
    const struct {
        int code;
        bool offered;
        int radio;
    } cases[] = {{2, true, 0}, {0, true, 1}, {1, false, -1}, {5, false, -1}, {-1, false, -1}};
    for (const auto& c : cases) {
        CSetOriMethodPage page;
        EXPECT_EQ(page.SetMethodCode(c.code), c.offered) << c.code;
        EXPECT_EQ(page.m_nMethod, c.radio) << c.code;
        int back = 99;
        EXPECT_EQ(page.GetMethodCode(back), c.offered) << c.code;
        EXPECT_EQ(back, c.offered ? c.code : 99) << c.code;
    }
    CSetOriMethodPage page;
    page.m_nMethod = 2;
    int code = 7;
    EXPECT_FALSE(page.GetMethodCode(code));
    EXPECT_EQ(code, 7);
}

TEST_F(OrientationSetupDlgTest, GcpPageChoosesTheLastLayerOfTheNameAndNamesTheChosenOne) {
    const std::vector<CLayer> layers = Layers({"0", "GCP", "Roof", "GCP"});
    CSetOriGcpPage page;
    page.SetLayers(&layers, "GCP");
    EXPECT_EQ(page.m_nLayer, 4);
    EXPECT_EQ(page.GetLayerName(), "GCP");
    // A name no layer has keeps the index.
    page.SetLayers(&layers, "Missing");
    EXPECT_EQ(page.m_nLayer, 4);
    for (int index : {0, -1, 5}) {
        page.m_nLayer = index;
        EXPECT_EQ(page.GetLayerName(), "") << index;
    }
    page.m_nLayer = 3;
    EXPECT_EQ(page.GetLayerName(), "Roof");
}

TEST_F(OrientationSetupDlgTest,
       AccuraciesWithAZeroOpenAsUnknownAndAKnownLengthRequestShowsTheControlPoints) {
    CModelData model;
    model.m_layers = Layers({"0", "GCP"});
    model.m_controlPointLayer = "Gone";
    model.m_controlSX = 0.01;
    model.m_controlSY = 0.01;
    model.m_controlSZ = 0.0;
    SheetWindows windows(model);
    CModelOrientation run(model, &windows);
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(sheet->GetActiveIndex(), 1);
        QWidget& gcp = sheet->m_gcpPage;
        EXPECT_TRUE(FindControl(gcp, CSetOriGcpPage::kIdUnknown)->property("checked").toBool());
        for (int id : {CSetOriGcpPage::kIdSX, CSetOriGcpPage::kIdSY, CSetOriGcpPage::kIdSZ}) {
            EXPECT_EQ(ControlText(gcp, id), "0") << id;
            EXPECT_FALSE(ControlEnabled(gcp, id)) << id;
        }
        // The stored layer no longer exists: "N/A".
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdLayer), "N/A");
        // An accuracy out of range keeps the sheet open.
        Click(gcp, CSetOriGcpPage::kIdInputAccuracy);
        TypeText(gcp, CSetOriGcpPage::kIdSX, "10000000");
        sheet->ok_button()->click();
        EXPECT_TRUE(d.isVisible());
        sheet->cancel_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(2);
    EXPECT_FALSE(responder().prompts().empty());
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.01);
    EXPECT_EQ(model.m_controlPointLayer, "Gone");
}

TEST_F(OrientationSetupDlgTest, ReadFileRefillsTheLayersOnlyWhenTheFileAddedOne) {
    std::vector<CLayer> layers = Layers({"0", "GCP"});
    COrientationSettings s;
    s.controlLayer = "GCP";
    int reads = 0, refreshes = 0;
    auto read = [&] {
        // The second read adds a layer, the first does not.
        if (++reads == 2)
            layers.push_back(Layers({"Imported"}).front());
    };
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        QWidget& gcp = sheet->m_gcpPage;
        auto* combo = qobject_cast<QComboBox*>(FindControl(gcp, CSetOriGcpPage::kIdLayer));
        EXPECT_NE(combo, nullptr);
        if (!combo)
            return QDialog::Rejected;
        Choose(gcp, CSetOriGcpPage::kIdLayer, 1);
        Click(gcp, CSetOriGcpPage::kIdReadFile);
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentText().toStdString(), "0");
        Click(gcp, CSetOriGcpPage::kIdReadFile);
        EXPECT_EQ(combo->count(), 4);
        EXPECT_EQ(combo->itemText(3).toStdString(), "Imported");
        // Refilled: the model's control-point layer is chosen again.
        EXPECT_EQ(combo->currentText().toStdString(), "GCP");
        sheet->ok_button()->click();
        return d.result();
    });
    ASSERT_TRUE(RunOrientationSettingsSheet(s, layers, 1, nullptr, read, [&] { ++refreshes; }));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(s.controlLayer, "GCP");
}

TEST_F(OrientationSetupDlgTest, TheMethodPageRefusesTheRelativeAndInstrumentMethods) {
    for (int method : {kMethodRelative, kMethodInstrument}) {
        COrientationSettings s;
        s.method = method;
        EXPECT_FALSE(RunOrientationSettingsSheet(s, {}, 0, nullptr));
    }
    // Nothing was shown.
    EXPECT_TRUE(responder().modal_titles().empty());
}

}  // namespace

namespace {

TEST_F(OrientationSetupDlgTest, MissingControlPointWarningShowsTheTextAndGivesTheChoice) {
    using D = CCheckGcpDlg;
    const struct {
        int previous;
        int click;  // the radio clicked, 0 for none
        int choice;
    } cases[] = {
        {-1, 0, -1}, {-1, D::kIdSetLayer, 0}, {0, D::kIdSetLengths, 1}, {1, D::kIdContinue, 2},
        {1, 0, 1},
    };
    for (const auto& c : cases) {
        CCheckGcpDlg dlg;
        dlg.m_strText = "No control point exists in the layer 'GCP'.";
        dlg.m_nChoice = c.previous;
        std::string text;
        bool checked[3] = {};
        responder().AnswerModal([&](QDialog& d) {
            text = ControlText(d, D::kIdText);
            int k = 0;
            for (int id : {D::kIdSetLayer, D::kIdSetLengths, D::kIdContinue})
                checked[k++] = FindControl(d, id)->property("checked").toBool();
            if (c.click)
                Click(d, c.click);
            platform::testing::PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(text, "No control point exists in the layer 'GCP'.");
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(checked[k], k == c.previous) << c.previous << " " << k;
        EXPECT_EQ(dlg.m_nChoice, c.choice) << c.previous << " " << c.click;
    }
}

}  // namespace
