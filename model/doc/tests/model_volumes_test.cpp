// The volume commands of the model document, driven through their dialogs: the selection
// check, the prism run against a level plane into the TIN-against-plane window, the
// reference TIN and its checks, the interval checks of the two grid roads and the
// TIN-against-TIN window of Volume Difference.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/tin/tin.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/volume_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::PressOk;
using platform::testing::TypeText;

// Owns the two result windows as members and lends out their addresses. They live as long as the
// host, so the tests can read their texts after the command has returned.
class VolumeHost : public CModelHost {
public:
    CVolumeDlg3* GetVolumeDlg3() override { return &tins; }
    CVolumeDlg4* GetVolumeDlg4() override { return &plane; }
    // A null sink lets the volume run go ahead without a progress display.
    std::unique_ptr<platform::ProgressSink> CreateVolumeProgress() override { return nullptr; }
    CVolumeDlg3 tins;
    CVolumeDlg4 plane;
};

// A pyramid on a square of side `size` (a flat square when base and top agree).
std::unique_ptr<CTin> Pyramid(const std::string& name, double base, double top, double size = 4.0) {
    auto tin = std::make_unique<CTin>();
    // The four corners lie at the base height and the fifth point above the middle of the square,
    // so the outline is flat and the top sits at (h, h).
    const double s = size, h = size / 2;
    for (const CXYZ0& p : {CXYZ0{0, 0, base}, CXYZ0{s, 0, base}, CXYZ0{s, s, base},
                           CXYZ0{0, s, base}, CXYZ0{h, h, top}})
        tin->AddPoint(p.x, p.y, p.z);
    tin->Build(0.0);
    tin->name = name;
    // The layer is the part of the name before the first dot: "Heap.0001" lies on "Heap".
    tin->layer = name.substr(0, name.find('.'));
    return tin;
}

class ModelVolumesTest : public platform::testing::UiTest {
protected:
    // The dialog templates are registered before the two result windows are created, as those are
    // built from them. The host follows, and the document comes last.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        host = std::make_unique<VolumeHost>();
        ASSERT_TRUE(host->tins.Create(nullptr));
        ASSERT_TRUE(host->plane.Create(nullptr));
        SetModelHost(host.get());
        doc = std::make_unique<CMensuraDoc>();
        // Only named, not created on disk. The result window later shows it without the closing
        // slash as the report folder.
        doc->m_modelFolder = temp_dir() + "model/";
        for (const char* layer : {"Ground", "Heap", "Copy"}) {
            CLayer l;
            l.name = layer;
            doc->m_layers.push_back(l);
        }
        // The tests use these positions as list rows: 0 is flat at height 0, 1 rises from 1 to 4,
        // and 2 has the same shape as 0.
        doc->m_tins.push_back(Pyramid("Ground.0001", 0.0, 0.0));
        doc->m_tins.push_back(Pyramid("Heap.0001", 1.0, 4.0));
        doc->m_tins.push_back(Pyramid("Copy.0001", 0.0, 0.0));
    }
    // The document is released before the host, and the host is unregistered before its windows
    // are destroyed.
    void TearDown() override {
        doc.reset();
        SetModelHost(nullptr);
        host.reset();
        UiTest::TearDown();
    }
    // The messages shown since the mark.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        const auto& prompts = responder().prompts();
        for (size_t i = mark; i < prompts.size(); ++i)
            out.push_back(prompts[i].text);
        return out;
    }
    // The responder keeps the prompts of the whole test, so this remembers where the next part
    // begins. Call it before a command whose messages are to be read alone.
    void Mark() { mark = responder().prompts().size(); }
    size_t mark = 0;
    std::string Text(platform::Dialog& d, int id) { return d.GetDlgItemText(id); }

    std::unique_ptr<VolumeHost> host;
    std::unique_ptr<CMensuraDoc> doc;
};

TEST_F(ModelVolumesTest, UpperVolumeOfTheSelectedTinAgainstALevelPlane) {
    // Two selected TINs are refused with the same request to select one. The command goes on to
    // its dialog only after the second part has left Heap as the single selection.
    doc->m_tins[0]->selected = doc->m_tins[1]->selected = 1;
    doc->OnUpperLowerVolume();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please select a TIN and retry this command."});

    doc->m_tins[0]->selected = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        Click(d, CVolumeCalcDlg::kIdLevelPlane);
        TypeText(d, CVolumeCalcDlg::kIdLevelHeight, "1");
        PressOk(d);
        return d.result();
    });
    doc->OnUpperLowerVolume();
    ASSERT_TRUE(host->plane.isVisible());
    // The pyramid stands with its base at the plane: 4 x 4 x 3 / 3 = 16 above it and nothing
    // below. The total is upper minus lower.
    EXPECT_EQ(Text(host->plane, CVolumeResultDlg::kIdUpper), "16.000000");
    EXPECT_EQ(Text(host->plane, CVolumeResultDlg::kIdLower), "0.000000");
    EXPECT_EQ(Text(host->plane, CVolumeResultDlg::kIdTotal), "16.000000");
    EXPECT_EQ(host->plane.m_strPlane, "z = 1.000000");
    EXPECT_EQ(host->plane.m_strObjectTin, "Heap.0001");
    // The dashes say that neither a grid nor a clip box was used, since the prisms are computed
    // from the triangles directly.
    EXPECT_EQ(host->plane.m_strInterval, "---");
    EXPECT_EQ(host->plane.m_strClip[0], "---");
    EXPECT_EQ(host->plane.m_strReportFolder, temp_dir() + "model");
    // As many records as the pyramid has triangles, one for each side.
    EXPECT_EQ(doc->m_volume.records.size(), 4u);
    EXPECT_EQ(doc->m_volume.gridMode, 0);
    EXPECT_EQ(doc->m_volume.secondLayerIndex, 1);
    EXPECT_EQ(doc->m_volumeValue, 1.0);
    // The TIN-against-plane result clears the selection.
    EXPECT_EQ(doc->m_tins[1]->selected, 0);
}

TEST_F(ModelVolumesTest, ReferenceTinChecksAndTheGridIntervalLimit) {
    doc->m_tins[1]->selected = 1;
    // The measured TIN as its own reference: 10327 after the dialog.
    responder().AnswerModal([&](QDialog& d) -> int {
        Click(d, CVolumeCalcDlg::kIdReferenceTin);
        // Row 1 is Heap, the selected TIN itself. The dialog accepts the choice, and the command
        // refuses it afterwards.
        Choose(d, CVolumeCalcDlg::kIdTinList, 1);
        PressOk(d);
        return d.result();
    });
    doc->OnUpperLowerVolume();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Selection of TINs is incorrect"});

    // 0.0005 is below the limit of the grid interval dialog.
    for (const char* interval : {"0.0005", "1a", "0.5"}) {
        // Names the interval in a failure message, as the three passes share their code.
        SCOPED_TRACE(interval);
        Mark();
        // Selected anew in each pass, because a completed run clears the selection.
        doc->m_tins[1]->selected = 1;
        responder().AnswerModal([&](QDialog& d) -> int {
            Click(d, CVolumeCalcDlg::kIdReferenceTin);
            Choose(d, CVolumeCalcDlg::kIdTinList, 0);
            PressOk(d);
            return d.result();
        });
        // Two answers are queued, since a reference TIN leads to a second dialog that asks for the
        // grid interval.
        responder().AnswerModal([&](QDialog& d) -> int {
            TypeText(d, CSetVolumeResolutionDlg::kIdInterval, interval);
            PressOk(d);
            return d.result();
        });
        doc->OnUpperLowerVolume();
        // Made a string so that the comparisons below look at the characters and not at the
        // pointers.
        const std::string text = interval;
        if (text == "0.0005")
            EXPECT_EQ(Messages(), std::vector<std::string>{
                                      "\"Grid Interval\" is too Small.\nPlease set it again. "});
        else if (text == "1a")
            EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid value is set up."});
        else
            EXPECT_TRUE(Messages().empty());
        // The text is kept as typed even when it is refused, so "1a" is remembered too.
        EXPECT_EQ(doc->m_volume.gridIntervalText, text);
    }
    // Only the last interval, 0.5, gets as far as a result.
    ASSERT_TRUE(host->tins.isVisible());
    // The pyramid of height 3 on a base 1 above the reference: 16 + 16, on a 0.5 grid.
    EXPECT_NEAR(std::stod(Text(host->tins, CVolumeResultDlg::kIdUpper)), 32.0, 0.5);
    // Heap was the selected TIN and Ground the one chosen in the list: the selection is the object
    // and the list gives the reference.
    EXPECT_EQ(host->tins.m_strReferenceTin, "Ground.0001");
    EXPECT_EQ(host->tins.m_strObjectTin, "Heap.0001");
    EXPECT_EQ(host->tins.m_strInterval, "0.500000");

    // Three points on a line: 15022.
    Mark();
    // The points (0, 0, 0), (1, 1, 1) and (2, 2, 2) fix no plane.
    for (int k = 0; k < 3; ++k) {
        CXYZ p("P" + std::to_string(k), k, k, k);
        p.layer = "Ground";
        doc->m_points.push_back(p);
    }
    doc->m_tins[1]->selected = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        Click(d, CVolumeCalcDlg::kIdThreePoints);
        for (int k = 0; k < 3; ++k)
            Choose(d, CVolumeCalcDlg::kIdPoint[k], k);
        PressOk(d);
        return d.result();
    });
    doc->OnUpperLowerVolume();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Plane is Selected."});
}

TEST_F(ModelVolumesTest, ThreePointPlaneAndTheClipAreaOfALevelPlane) {
    // The flat Ground TIN at 0 against the plane z = y - 2 through three named points: above
    // where y < 2, below where y > 2, 8 either way.
    for (const CXYZ0& p : {CXYZ0{0, 0, -2}, CXYZ0{1, 0, -2}, CXYZ0{0, 1, -1}}) {
        // Named by the number of points so far, which gives Q0, Q1 and Q2 as the model starts with
        // none. All three satisfy z = y - 2.
        CXYZ point("Q" + std::to_string(doc->m_points.size()), p.x, p.y, p.z);
        point.layer = "Ground";
        doc->m_points.push_back(point);
    }
    doc->m_tins[0]->selected = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        Click(d, CVolumeCalcDlg::kIdThreePoints);
        for (int k = 0; k < 3; ++k)
            Choose(d, CVolumeCalcDlg::kIdPoint[k], k);
        PressOk(d);
        return d.result();
    });
    doc->OnUpperLowerVolume();
    ASSERT_TRUE(host->plane.isVisible());
    EXPECT_EQ(host->plane.m_strPlane, "3 Points (Q0, Q1, Q2)");
    // The height of the TIN above the plane is 2 - y. Across the width 4 that gives 4 x (2 x 2 /
    // 2) = 8 on the upper side, and the same again on the lower one.
    EXPECT_NEAR(std::stod(Text(host->plane, CVolumeResultDlg::kIdUpper)), 8.0, 1e-6);
    EXPECT_NEAR(std::stod(Text(host->plane, CVolumeResultDlg::kIdLower)), 8.0, 1e-6);
    EXPECT_NEAR(std::stod(Text(host->plane, CVolumeResultDlg::kIdTotal)), 0.0, 1e-6);
    EXPECT_EQ(doc->m_volume.referencePoints[2].name, "Q2");
    EXPECT_GT(doc->m_volume.belowCount, 0);

    // A clip box: the question is asked; Yes runs the grid inside the box and the result
    // names the box. The Heap TIN against z = 1 inside x, y 0..2: a quarter of 16.
    doc->m_clipVolumeMode = 1;
    // The box reaches from -10 to 10 in z and so contains the full height of the pyramid; only x
    // and y cut it.
    doc->m_clipBoxMin = CXYZ(0, 0, -10);
    doc->m_clipBoxMax = CXYZ(2, 2, 10);
    doc->m_tins[1]->selected = 1;
    Mark();
    // The order is the plane dialog, the question about the clip box and then the interval dialog.
    // The interval is asked here only because the clipped run works on a grid.
    responder().AnswerModal([&](QDialog& d) -> int {
        Click(d, CVolumeCalcDlg::kIdLevelPlane);
        TypeText(d, CVolumeCalcDlg::kIdLevelHeight, "1");
        PressOk(d);
        return d.result();
    });
    responder().AnswerPrompt(platform::PromptAnswer::Yes);
    responder().AnswerModal([&](QDialog& d) -> int {
        TypeText(d, CSetVolumeResolutionDlg::kIdInterval, "0.25");
        PressOk(d);
        return d.result();
    });
    doc->OnUpperLowerVolume();
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Is clipping area taken into consideration to calculation?"});
    ASSERT_TRUE(host->plane.isVisible());
    // The pyramid has its top at (2, 2), a corner of the box, so the box holds one of four equal
    // quarters: 16 / 4 = 4. The tolerance of 0.1 leaves room for the grid.
    EXPECT_NEAR(std::stod(Text(host->plane, CVolumeResultDlg::kIdUpper)), 4.0, 0.1);
    EXPECT_EQ(host->plane.m_strInterval, "0.250000");
    EXPECT_EQ(host->plane.m_strClip[0], "3D Clip Area X : 0.000000 - 2.000000");
    EXPECT_EQ(host->plane.m_strClip[2], "3D Clip Area Z : -10.000000 - 10.000000");
    EXPECT_EQ(doc->m_volume.gridMode, 1);
}

TEST_F(ModelVolumesTest, VolumeDifferenceHasNoLowerLimitAndIdenticalTinsHaveNoVolume) {
    // The two numbers are rows in the TIN lists, and a null message means that the run must
    // succeed. An interval of 0.0005, refused by the other volume command, is accepted here, while
    // two TINs of the same shape end in a message instead of a result.
    const struct {
        int reference, object;
        const char* interval;
        const char* message;
    } cases[] = {
        {0, 1, "1a", "Invalid value is set up."},
        {0, 1, "0.0005", nullptr},
        {0, 2, "0.001", "\"Grid Interval\" is too large.\nPlease set it again. "},
    };
    // Small TINs, so that the finest grid stays quick: 100 x 100 cells of 0.0005.
    doc->m_tins.clear();
    doc->m_tins.push_back(Pyramid("Ground.0001", 0.0, 0.0, 0.05));
    doc->m_tins.push_back(Pyramid("Heap.0001", 1.0, 4.0, 0.05));
    doc->m_tins.push_back(Pyramid("Copy.0001", 0.0, 0.0, 0.05));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        Mark();
        // Hidden before each case, so a visible window can only come from the run just made.
        host->tins.ShowWindow(false);
        responder().AnswerModal([&](QDialog& d) -> int {
            Choose(d, CSelect2TinDlg::kIdReference, c.reference);
            Choose(d, CSelect2TinDlg::kIdObject, c.object);
            TypeText(d, CSelect2TinDlg::kIdInterval, c.interval);
            PressOk(d);
            return d.result();
        });
        doc->OnVolumeDifference();
        if (c.message) {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            EXPECT_FALSE(host->tins.isVisible());
        } else {
            EXPECT_TRUE(Messages().empty());
            ASSERT_TRUE(host->tins.isVisible());
            // A slab of 1 and a pyramid of 3 over 0.05 x 0.05.
            EXPECT_NEAR(std::stod(Text(host->tins, CVolumeResultDlg::kIdUpper)), 0.005, 1e-5);
            EXPECT_EQ(Text(host->tins, CVolumeResultDlg::kIdLower), "0.000000");
            EXPECT_EQ(host->tins.m_strInterval, "0.000500");
        }
    }
}

}  // namespace
