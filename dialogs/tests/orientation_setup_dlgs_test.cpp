// The orientation settings sheet over the model's settings, and the image registration
// dialog's folder list, selection order and refusals.
#include "dialogs/orientation_setup_dlgs.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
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

// The suite adds no members; responder() and Messages() are inherited. Each test queues its
// AnswerModal function before the call that opens the dialog, because that call returns only after
// the dialog has closed. The function works the controls and closes the dialog itself.
class OrientationSetupDlgTest : public DialogsTest {};

// The model's settings behind the real sheet.
struct SheetWindows : COrientationHost {
    // Keeps a reference, so the model must outlive this host; the tests declare the model first
    // for that reason.
    explicit SheetWindows(CModelData& m) : model(m) {}
    // CModelOrientation calls this from OnOrientationSettings with a settings object to edit in
    // place and the page to open on. The result says whether the edits are to be taken over; after
    // Cancel the model stays as it was.
    bool EditOrientationSettings(COrientationSettings& s, int page) override {
        return RunOrientationSettingsSheet(s, model.m_layers, page, nullptr);
    }
    CModelData& model;
};

// Only the names are set, everything else keeps its default. The order matters: the layer combo
// puts "N/A" at index 0, so the layer at position i of this list is combo entry i + 1.
std::vector<CLayer> Layers(std::initializer_list<const char*> names) {
    std::vector<CLayer> out;
    for (const char* n : names) {
        CLayer l;
        l.name = n;
        out.push_back(l);
    }
    return out;
}

// Opens the sheet four times on one model, and each round starts from what the previous one
// stored. The rounds cannot be reordered without changing the expected values.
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
    // Set on the run, not on the model. It must come back unchanged from a sheet whose bundle page
    // is never opened.
    run.m_bundleType = 3;

    // The checks in here are EXPECTs with explicit returns because a gtest ASSERT returns without
    // a value, which a function returning int cannot do.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(d.windowTitle().toStdString(), "Orientation Settings");
        const char* const titles[] = {"Orientation Method", "Control Points", "Scale Adjustment",
                                      "Bundle Adjustment", "DLT"};
        EXPECT_EQ(sheet->tabs()->count(), 5);
        // The bound is the smaller of 5 and the real tab count, so a sheet with too few tabs fails
        // the count check above without asking for tabs that do not exist.
        for (int i = 0; i < std::min(5, sheet->tabs()->count()); ++i)
            EXPECT_EQ(sheet->tabs()->tabText(i).toStdString(), titles[i]);
        // Opened on the control points.
        EXPECT_EQ(sheet->GetActiveIndex(), 1);
        QWidget& gcp = sheet->m_gcpPage;
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdLayer), "N/A");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdUnitSX), "[m]");
        EXPECT_FALSE(ControlEnabled(gcp, CSetOriGcpPage::kIdSX));
        // Entry 2 is "GCP": entry 0 is "N/A" and entry 1 is the layer "0".
        Choose(gcp, CSetOriGcpPage::kIdLayer, 2);
        Click(gcp, CSetOriGcpPage::kIdInputAccuracy);
        EXPECT_TRUE(ControlEnabled(gcp, CSetOriGcpPage::kIdSX));
        // Qt gives a widget the focus only in an active window, and a test run may have none, so
        // the focus is required only when the sheet is active.
        EXPECT_TRUE(FindControl(gcp, CSetOriGcpPage::kIdSX)->hasFocus() || !d.isActiveWindow());
        // One typed value sets all three; the other two change on their own afterwards.
        TypeText(gcp, CSetOriGcpPage::kIdSX, "0.005");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSY), "0.005");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSZ), "0.005");
        // SX has to be typed first, since it fills the other two. Typing 0 and 0.01 afterwards
        // leaves 0.005, 0 and 0.01, and the check on SX shows that the later fields do not write
        // back.
        TypeText(gcp, CSetOriGcpPage::kIdSY, "0");
        TypeText(gcp, CSetOriGcpPage::kIdSZ, "0.01");
        EXPECT_EQ(ControlText(gcp, CSetOriGcpPage::kIdSX), "0.005");
        sheet->ok_button()->click();
        return d.result();
    });
    // The argument is the index of the page to open on, here the control points; the call blocks
    // until the queued function has closed the sheet.
    run.OnOrientationSettings(1);
    // The accuracies are stored exactly as typed, the single zero included. Only the next opening
    // treats that zero as "Unknown" for all three.
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.005);
    EXPECT_DOUBLE_EQ(model.m_controlSY, 0.0);
    EXPECT_DOUBLE_EQ(model.m_controlSZ, 0.01);
    EXPECT_EQ(model.m_controlPointLayer, "GCP");
    // The pages not visited keep the known lengths and the adjustment type.
    ASSERT_EQ(model.m_knownLengths.size(), 1u);
    EXPECT_EQ(model.m_knownLengths[0].firstName, "A");
    EXPECT_DOUBLE_EQ(model.m_knownLengths[0].distance, 2.5);
    EXPECT_EQ(run.m_bundleType, 3);
    // The test never sets the method, so this is the model's own default passed through the method
    // page unchanged.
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
    // Page 7 lies beyond the five tabs, and the sheet falls back to the first one.
    run.OnOrientationSettings(7);
    // The fields showed 0 while the model held 0.005, so an unchanged value proves that Cancel did
    // not write the shown zeros back.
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
        // DLT disables the two radios as well as the three fields, so the accuracies cannot be
        // switched back on from this page. The layer combo stays usable.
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
    // The model held 0.005, 0 and 0.01 before this round. Its zero SY opened the page as
    // "Unknown", and OK then replaced the other two values with zeros as well.
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.0);
    EXPECT_DOUBLE_EQ(model.m_controlSZ, 0.0);

    // A DLT model opens with the DLT radio and the control points' accuracies disabled.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        // Checked before the method page is activated: the accuracies must be disabled from the
        // stored method alone, without a click on the DLT radio.
        EXPECT_FALSE(ControlEnabled(sheet->m_gcpPage, CSetOriGcpPage::kIdUnknown));
        EXPECT_TRUE(sheet->SetActivePage(0));
        EXPECT_TRUE(FindControl(sheet->m_methodPage, CSetOriMethodPage::kIdDlt)
                        ->property("checked")
                        .toBool());
        sheet->cancel_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(1);
    // Guards against a sheet that never opened. Its queued function would not run, and the checks
    // inside it would be skipped without a failure.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// The known-length page, opened by a run that asks for lengths: the model's lengths listed,
// a typed one added, a selected one deleted; OK replaces the model's list.
TEST_F(OrientationSetupDlgTest, LengthPageAddsAndDeletesTheModelsKnownLengths) {
    CModelData model;
    model.m_layers = Layers({"0", "GCP"});
    // The values are first name, second name, distance and accuracy, in the order of the list's
    // four columns.
    model.m_knownLengths = {CLength{"A", "B", 2.5, 0.001}, CLength{"C", "D", 4.0, 0.0}};
    SheetWindows windows(model);
    CModelOrientation run(model, &windows);
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(sheet->GetActiveIndex(), 2);
        QWidget& page = sheet->m_lengPage;
        auto* list = dynamic_cast<QTableWidget*>(FindControl(page, CSetOriLengPage::kIdList));
        EXPECT_NE(list, nullptr);
        if (!list)
            return QDialog::Rejected;
        EXPECT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->horizontalHeaderItem(2)->text().toStdString(), "Distance [m]");
        EXPECT_EQ(list->item(0, 0)->text().toStdString(), "A");
        // Lengths are listed with four decimals: 2.5 becomes 2.5000 and the accuracy 0.001 becomes
        // 0.0010.
        EXPECT_EQ(list->item(0, 2)->text().toStdString(), "2.5000");
        EXPECT_EQ(list->item(0, 3)->text().toStdString(), "0.0010");
        // The blanks around the name are typed on purpose: the new row and the stored length must
        // both hold "P1".
        TypeText(page, CSetOriLengPage::kIdName1, " P1 ");
        TypeText(page, CSetOriLengPage::kIdName2, "P7");
        TypeText(page, CSetOriLengPage::kIdDistance, "12.345");
        TypeText(page, CSetOriLengPage::kIdAccuracy, "0.002");
        Click(page, CSetOriLengPage::kIdAdd);
        EXPECT_EQ(list->rowCount(), 3);
        EXPECT_EQ(list->item(2, 0)->text().toStdString(), "P1");
        // The fields are emptied for the next length.
        EXPECT_EQ(ControlText(page, CSetOriLengPage::kIdName1), "");
        // Nothing selected: Delete removes nothing.
        Click(page, CSetOriLengPage::kIdDelete);
        EXPECT_EQ(list->rowCount(), 3);
        // Selects the row A-B. Deleting it moves C-D up to row 0 and leaves P1-P7 as row 1, which
        // is the order the model receives.
        Choose(page, CSetOriLengPage::kIdList, 0);
        Click(page, CSetOriLengPage::kIdDelete);
        EXPECT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->item(0, 0)->text().toStdString(), "C");
        // A half-typed length does not hold the sheet.
        TypeText(page, CSetOriLengPage::kIdDistance, "abc");
        // The typed fields are checked by Add, not by OK, so the leftover "abc" raises no message
        // and adds no length.
        sheet->ok_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(2);
    // Two lengths, not four: the list from the page replaces the model's list and is not appended
    // to it.
    ASSERT_EQ(model.m_knownLengths.size(), 2u);
    EXPECT_EQ(model.m_knownLengths[0].firstName, "C");
    EXPECT_EQ(model.m_knownLengths[1].firstName, "P1");
    EXPECT_EQ(model.m_knownLengths[1].secondName, "P7");
    EXPECT_DOUBLE_EQ(model.m_knownLengths[1].distance, 12.345);
    EXPECT_DOUBLE_EQ(model.m_knownLengths[1].accuracy, 0.002);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// Each refused case spoils one value of an otherwise good length. "nan" and "inf" read as numbers
// in C++, and infinity is even above 0, so a plain comparison with 0 is not enough; "1.5m" shows
// that the whole text must be a number.
TEST_F(OrientationSetupDlgTest, LengthPageRefusesALengthThatCannotScaleTheModel) {
    const struct {
        const char *first, *second, *distance, *accuracy;
        bool added;
    } cases[] = {
        {"A", "B", "1.5", "", true},  // no accuracy: exact
        {"", "B", "1.5", "0", false},     {"A", " ", "1.5", "0", false},
        {"A", "A", "1.5", "0", false},    {"A", "B", "0", "0", false},
        {"A", "B", "-2", "0", false},     {"A", "B", "x", "0", false},
        {"A", "B", "1.5", "-0.1", false}, {"A", "B", "1.5m", "0", false},
        {"A", "B", "nan", "0", false},    {"A", "B", "inf", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second + "|" + c.distance + "|" + c.accuracy);
        // A new sheet for each case, opened on page 2, the lengths, so no text or row carries
        // over. It is built directly, with no model or host behind it.
        CSetOriSheet sheet("Orientation Settings", nullptr, 2);
        // One length is there from the start, so a refused Add leaves 1 and an accepted one gives
        // 2.
        sheet.m_lengPage.SetLengths({CLength{"X", "Y", 3.0, 0.0}});
        responder().AnswerModal([&](QDialog& d) -> int {
            QWidget& page = sheet.m_lengPage;
            TypeText(page, CSetOriLengPage::kIdName1, c.first);
            TypeText(page, CSetOriLengPage::kIdName2, c.second);
            TypeText(page, CSetOriLengPage::kIdDistance, c.distance);
            TypeText(page, CSetOriLengPage::kIdAccuracy, c.accuracy);
            Click(page, CSetOriLengPage::kIdAdd);
            // OK is clicked after a refused Add too. The single message counted below is therefore
            // the one from Add, and OK adds none.
            sheet.ok_button()->click();
            return d.result();
        });
        // Messages() keeps growing over the cases, so each case counts only what was added since
        // this point.
        const size_t before = Messages().size();
        sheet.DoModal();
        std::vector<CLength> out;
        sheet.m_lengPage.GetLengths(out);
        EXPECT_EQ(out.size(), c.added ? 2u : 1u);
        EXPECT_EQ(Messages().size() - before, c.added ? 0u : 1u);
        // The size is tested again because EXPECT goes on after a failure, and back() on an empty
        // list is undefined.
        if (!c.added && Messages().size() > before) {
            EXPECT_EQ(Messages().back(),
                      "Enter two different point names, a distance above 0 and "
                      "an accuracy of 0 or more.");
        }
        // The new length follows X-Y at index 1, and its empty accuracy field was read as 0.
        if (c.added && out.size() == 2) {
            EXPECT_DOUBLE_EQ(out[1].accuracy, 0.0);
        }
    }
}

// The bundle adjustment and DLT pages show the model's types and store the ones clicked.
TEST_F(OrientationSetupDlgTest, AdjustmentPagesShowAndStoreTheTypes) {
    CModelData model;
    SheetWindows windows(model);
    CModelOrientation run(model, &windows);
    // The three types belong to the run, not to the model, and each must show up as the one
    // checked radio of its group.
    run.m_bundleType = 2;
    run.m_initialParameterMethod = 0;
    run.m_dltType = 3;
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_TRUE(sheet->SetActivePage(3));
        QWidget& bundle = sheet->m_bundlePage;
        auto checked = [](QWidget& page, int id) {
            return FindControl(page, id)->property("checked").toBool();
        };
        // The radio for type t has the id kIdNormal + t, so the ids must stay consecutive and in
        // the order of the types. Comparing with t == 2 also checks that the other radios are off.
        for (int t = 0; t < CSetBundlePage::kTypeCount; ++t)
            EXPECT_EQ(checked(bundle, CSetBundlePage::kIdNormal + t), t == 2) << t;
        EXPECT_TRUE(checked(bundle, CSetBundlePage::kIdInitialOrientation));
        EXPECT_EQ(ControlText(bundle, CSetBundlePage::kIdNormal + 4),
                  "Self Calibration (K1,K2,P1,P2,P3,P4,P5,P6)");
        Click(bundle, CSetBundlePage::kIdNormal + 4);
        Click(bundle, CSetBundlePage::kIdInitialOrientation + 1);
        // Changing the page does not lose the clicks on the bundle page; the choices of both pages
        // are stored together by the one OK.
        EXPECT_TRUE(sheet->SetActivePage(4));
        QWidget& dlt = sheet->m_dltPage;
        for (int t = 0; t < CSetDltPage::kTypeCount; ++t)
            EXPECT_EQ(checked(dlt, CSetDltPage::kIdNormal + t), t == 3) << t;
        Click(dlt, CSetDltPage::kIdNormal + 1);
        sheet->ok_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(0);
    EXPECT_EQ(run.m_bundleType, 4);
    EXPECT_EQ(run.m_initialParameterMethod, 1);
    EXPECT_EQ(run.m_dltType, 1);

    // Cancel keeps them.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetOriSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_TRUE(sheet->SetActivePage(3));
        Click(sheet->m_bundlePage, CSetBundlePage::kIdNormal);
        sheet->cancel_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(0);
    // Type 0 was clicked before Cancel, so a 4 here means that the click was dropped.
    EXPECT_EQ(run.m_bundleType, 4);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// Code 2 belongs to radio 0 and code 0 to radio 1, so the code cannot be used as the radio index.
// Other codes are refused and leave no radio chosen, shown as -1.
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
        // 99 is no method code. Finding it afterwards shows that a failed GetMethodCode leaves its
        // argument alone.
        int back = 99;
        EXPECT_EQ(page.GetMethodCode(back), c.offered) << c.code;
        EXPECT_EQ(back, c.offered ? c.code : 99) << c.code;
    }
    CSetOriMethodPage page;
    // One past the two radios: an index out of range is refused just like -1.
    page.m_nMethod = 2;
    int code = 7;
    EXPECT_FALSE(page.GetMethodCode(code));
    EXPECT_EQ(code, 7);
}

// m_nLayer is the combo index, one above the layer's position. "GCP" stands at positions 1 and 3;
// the last one wins, which gives 3 + 1 = 4.
TEST_F(OrientationSetupDlgTest, GcpPageChoosesTheLastLayerOfTheNameAndNamesTheChosenOne) {
    const std::vector<CLayer> layers = Layers({"0", "GCP", "Roof", "GCP"});
    CSetOriGcpPage page;
    page.SetLayers(&layers, "GCP");
    EXPECT_EQ(page.m_nLayer, 4);
    EXPECT_EQ(page.GetLayerName(), "GCP");
    // A name no layer has keeps the index.
    page.SetLayers(&layers, "Missing");
    EXPECT_EQ(page.m_nLayer, 4);
    // 0 is "N/A", while -1 and 5 fall outside the entries 1 to 4 of the four layers. All three
    // give an empty name instead of reading past the list.
    for (int index : {0, -1, 5}) {
        page.m_nLayer = index;
        EXPECT_EQ(page.GetLayerName(), "") << index;
    }
    page.m_nLayer = 3;
    EXPECT_EQ(page.GetLayerName(), "Roof");
}

// Only SZ is 0 here, yet all three fields must open as 0 and disabled: the accuracies count as
// known only together.
TEST_F(OrientationSetupDlgTest, AccuraciesWithAZeroOpenAsUnknownAndOneOutOfRangeKeepsTheSheet) {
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
        // The field accepts typing only after the Input Accuracy click above, since "Unknown"
        // keeps it disabled.
        TypeText(gcp, CSetOriGcpPage::kIdSX, "10000000");
        sheet->ok_button()->click();
        EXPECT_TRUE(d.isVisible());
        // The refused OK left the sheet open, so it has to be closed here or DoModal would not
        // return.
        sheet->cancel_button()->click();
        return d.result();
    });
    run.OnOrientationSettings(1);
    EXPECT_FALSE(responder().prompts().empty());
    // Had the refused OK stored anything, SX would have changed and the "N/A" shown in the combo
    // would have emptied the layer name.
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.01);
    EXPECT_EQ(model.m_controlPointLayer, "Gone");
}

// The sheet works on the caller's layer list, so a layer that the read callback appends is seen
// right after the callback returns.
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
        // Picks the layer "0", which differs from the stored "GCP". The first read must keep this
        // choice; the second refills the combo and goes back to "GCP", dropping it.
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
    // The callbacks capture locals by reference, which works because the call returns only after
    // the sheet has closed. Two reads with one added layer lead to a single refresh.
    ASSERT_TRUE(RunOrientationSettingsSheet(s, layers, 1, nullptr, read, [&] { ++refreshes; }));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(s.controlLayer, "GCP");
}

// The method page has no radio for these two methods, so the call fails before a window opens. No
// answer is queued for that reason.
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

// m_nChoice goes in as the radio to preselect and comes out as the one chosen: 0 for the layer, 1
// for the lengths, 2 to continue. OK is accepted with no radio checked, and -1 then stays -1.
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
            // The ids are listed in the order of the choice values, so checked[k] belongs to
            // choice k.
            for (int id : {D::kIdSetLayer, D::kIdSetLengths, D::kIdContinue})
                checked[k++] = FindControl(d, id)->property("checked").toBool();
            if (c.click)
                Click(d, c.click);
            platform::testing::PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(text, "No control point exists in the layer 'GCP'.");
        // For a previous choice of -1 no k matches, so all three radios must be off.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(checked[k], k == c.previous) << c.previous << " " << k;
        EXPECT_EQ(dlg.m_nChoice, c.choice) << c.previous << " " << c.click;
    }
}

}  // namespace
