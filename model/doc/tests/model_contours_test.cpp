// The contour, elevation-text and cross-section commands of the model document: the
// proposed intervals, the questions and messages of each situation, the reserved layers,
// and the section saved as DXF and read back by an independent reader (ezdxf).
#include <gtest/gtest.h>

#include <QDialog>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "dialogs/contour_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "surface/tests/grid_tin.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;
using platform::testing::ControlText;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::TypeText;

// Runs the contour and cross-section commands of CMensuraDoc on small TINs whose heights are
// known, so that levels, line counts and section vertices can be worked out by hand. The fixture
// opens a new model under a test host, and AddTin puts surfaces straight into the document. Dialog
// and prompt answers are queued before each command, and the prompts it raised are read back
// afterwards. Sections are also saved as DXF, dumped by a Python helper and compared by their
// vertices, which shows the files are readable outside the program.
class ContourPlainView : public platform::View {};

// Every view counts as the model's OpenGL view and as its cross-section view.
class ContourHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    // The document's views here are plain ones, so the host has to claim that they are the model
    // and section views; any other kind is denied.
    bool IsViewOfKind(const platform::View&, ViewKind kind) const override {
        return kind == ViewKind::ModelView || kind == ViewKind::Section;
    }
    // Opens no window and only records the call. Point A may be null, and lastA then keeps its
    // earlier value.
    void ShowSectionWindow(CMensuraDoc&, const CXYZ* a, const CXYZ*) override {
        ++sectionWindowShown;
        if (a)
            lastA = *a;
    }
    CModelSettings settings;
    std::string project;
    int sectionWindowShown = 0;
    CXYZ lastA;
};

class ModelContoursTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        // The order matters: minor contours, major contours, cross section. The contour dialog is
        // expected to propose the first two, and the tests count lines on these layers by name.
        host.settings.reservedLayerNames = {"MinorContour", "MajorContour", "CrossSection"};
        fs::create_directories(host.project);
        // Installed before the document is created and removed only after the template has been
        // destroyed.
        SetModelHost(&host);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new ContourPlainView; });
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        // If this fails the test body is skipped but TearDown still runs, hence its null check.
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        if (doc)
            doc->SetModifiedFlag(false);
        // Ends the use of doc, which is a plain pointer obtained from this template.
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // A TIN over [0, 10]^2 whose heights run linearly from zmin to zmax along x.
    void AddTin(double zmin, double zmax, const std::string& layer = "0") {
        auto tin = std::make_unique<CTin>();
        // Ten cells of size 1 each way from the origin. With heights 12.3 to 47.9, x = 5 gives
        // 12.3 + 35.6 * 0.5 = 30.1.
        surface_test::MakeGridTin(*tin, 10, 0.0, 0.0, 1.0, [=](double x, double) {
            return zmin + (zmax - zmin) * x / 10.0;
        });
        tin->layer = layer;
        tin->name = layer + ".0001";
        // The layer is made sure of first, so a test can look it up and switch it off without a
        // null check.
        doc->EnsureLayer(layer);
        // Added directly and not through a command, so no prompt is raised and no answer is used
        // up.
        doc->m_tins.push_back(std::move(tin));
    }
    void Run(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)); }
    // Collects all prompts since the test began, so a test with several commands looks at back()
    // for the newest.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
    int CountOnLayer(const std::string& layer) const {
        int n = 0;
        for (const CPolyline& p : doc->m_polylines)
            n += p.layer == layer ? 1 : 0;
        return n;
    }
    // Accepts the contour settings, checking what they propose first.
    void AcceptContourSettings(const char* minor, const char* major, const char* minimum) {
        // The three texts are captured as pointers and read when the dialog opens; the callers
        // pass string literals, which live long enough.
        responder().AnswerModal([=](QDialog& d) {
            EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinorInterval), minor);
            EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMajorInterval), major);
            EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinInterval), minimum);
            PressOk(d);
            return d.result();
        });
    }

    ContourHost host;
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
};

TEST_F(ModelContoursTest, TinFrom12_3To47_9ProposesMinor2Major10AndMinimumInterval1) {
    AddTin(12.3, 47.9);
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdTinZMin), "12.300000");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdTinZMax), "47.900000");
        // The proposed range is widened outwards to whole numbers: 12.3 goes down to 12 and 47.9
        // up to 48.
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdContourZMin), "12");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdContourZMax), "48");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinorInterval), "2");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMajorInterval), "10");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinInterval), "1");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinorLayer), "MinorContour");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMajorLayer), "MajorContour");
        // Typed over the proposals 2 and 10, so the line counts below can only come from the
        // entered intervals.
        TypeText(d, CSetContourDlg::kIdMinorInterval, "4");
        TypeText(d, CSetContourDlg::kIdMajorInterval, "12");
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdCreateContourLines);
    EXPECT_TRUE(Messages().empty());
    // Levels 12, 16, ..., 48, of which 12, 24, 36 and 48 are major; 12 and 48 lie outside
    // the TIN and give no line.
    EXPECT_EQ(CountOnLayer("MinorContour"), 6);
    // The inner major levels are 24 and 36. The six minor ones are 16, 20, 28, 32, 40 and 44; on a
    // sloping plane each level gives one line.
    EXPECT_EQ(CountOnLayer("MajorContour"), 2);
    ASSERT_NE(doc->FindLayer("MinorContour"), nullptr);
    EXPECT_EQ(doc->FindLayer("MinorContour")->colour, 3);
    EXPECT_EQ(doc->FindLayer("MajorContour")->colour, 1);
    for (const CPolyline& p : doc->m_polylines)
        EXPECT_EQ(p.GetSmoothKind(), CPolyline::kSmoothBSpline);

    // An unchanged TIN keeps what the user entered; the old lines are replaced after 10099.
    responder().AnswerPrompt(PromptAnswer::Ok);
    AcceptContourSettings("4", "12", "1");
    Run(CMensuraDoc::kIdCreateContourLines);
    // The whole list is compared: the first run raised no prompt, so the question is the only
    // entry.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"The existing contour lines will be updated."}));
    // Six minor and two major lines again; had the old ones stayed, there would be 16.
    EXPECT_EQ(CountOnLayer("MinorContour") + CountOnLayer("MajorContour"), 8);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// One document goes through all the situations in turn, so each step relies on the lines and
// prompts left by the one before.
TEST_F(ModelContoursTest, QuestionsAndMessagesOfEachSituation) {
    // No dialog answer is queued, because without a TIN the command ends with its message.
    Run(CMensuraDoc::kIdCreateContourLines);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "TIN have not been created. Please create TIN and retry this command."}));

    AddTin(0.0, 10.0);
    // Heights 0 to 10 give a minor interval of 0.5. The major one is five times that and the
    // minimum half of it, the same ratios as 2, 10 and 1 in the test above.
    AcceptContourSettings("0.5", "2.5", "0.25");
    Run(CMensuraDoc::kIdCreateContourLines);
    ASSERT_GT(CountOnLayer("MinorContour"), 0);
    // Taken before the refused run, so the check after it would notice lines being removed as well
    // as added.
    const size_t made = doc->m_polylines.size();

    // 10099 refused: nothing changes.
    responder().AnswerPrompt(PromptAnswer::Cancel);
    Run(CMensuraDoc::kIdCreateContourLines);
    EXPECT_EQ(Messages().back(), "The existing contour lines will be updated.");
    EXPECT_EQ(doc->m_polylines.size(), made);

    // A contour range outside the TIN: 10100, the old lines already gone.
    responder().AnswerPrompt(PromptAnswer::Ok);
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CSetContourDlg::kIdContourZMin, "100");
        TypeText(d, CSetContourDlg::kIdContourZMax, "200");
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdCreateContourLines);
    EXPECT_EQ(Messages().back(), "Failed to create contour lines.");
    // The old lines are removed once the question is accepted, before new ones are made, so a
    // failed run leaves the model without contours.
    EXPECT_FALSE(doc->HasContourLines());

    // Again, then Delete All after 10109: lines and both layers go.
    AcceptContourSettings("0.5", "2.5", "0.25");
    // The range is accepted as proposed and lines appear, so the 100 to 200 typed in the failed
    // run was not kept.
    Run(CMensuraDoc::kIdCreateContourLines);
    ASSERT_TRUE(doc->HasContourLines());
    responder().AnswerPrompt(PromptAnswer::Cancel);
    Run(CMensuraDoc::kIdDeleteAllContourLines);
    EXPECT_EQ(Messages().back(), "The existing contour lines will be deleted.");
    EXPECT_TRUE(doc->HasContourLines()) << "refused";
    responder().AnswerPrompt(PromptAnswer::Ok);
    Run(CMensuraDoc::kIdDeleteAllContourLines);
    EXPECT_FALSE(doc->HasContourLines());
    // Delete All removes the reserved layers too, not only the lines on them.
    EXPECT_EQ(doc->FindLayer("MinorContour"), nullptr);
    EXPECT_EQ(doc->FindLayer("MajorContour"), nullptr);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ModelContoursTest, HiddenTinsAreNotProcessed) {
    AddTin(0.0, 10.0, "Ground");
    // Switching the layer off is what hides the TIN. The message then differs from the one for a
    // model that has no TIN at all.
    doc->FindLayer("Ground")->on = 0;
    Run(CMensuraDoc::kIdCreateContourLines);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"There is no TIN for processing."}));
}

// Runs the ezdxf helper of the DXF tests; its output.
bool Ezdxf(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = {
        "/usr/bin/python3", testsupport::SourceDir() + "/exchange/dxf/tests/ezdxf_tool.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Only exit status 0 counts as success, so a Python error makes the caller's ASSERT fail
    // instead of passing on a partial dump.
    return testsupport::RunCapture(argv, output) == 0;
}

std::vector<std::string> EntityLines(const std::string& dump) {
    std::vector<std::string> lines;
    std::istringstream in(dump);
    // Each search is anchored at position 0, so "LINE" does not match inside "POLYLINE". Other
    // kinds of entity in the dump are dropped, and the file's order is kept.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("POLYLINE", 0) == 0 || line.rfind("VERTEX", 0) == 0 ||
            line.rfind("LINE", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST_F(ModelContoursTest, SectionIsComputedRegisteredAndSavedAsDxfThatEzdxfReads) {
    AddTin(0.0, 10.0);  // z = x over [0, 10]^2
    // Without a section, saving returns 0 and tells the user why.
    EXPECT_EQ(doc->SaveCrossSections3D(temp_dir() + "none.dxf"), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"There is no cross section data."}));

    // The line runs along y = 0.5 from x = -5 to 15, five units past the TIN on both sides, to
    // show that the ends are cut back to the surface.
    ASSERT_EQ(doc->ComputeCrossSections(CXYZ(-5, 0.5, 0), CXYZ(15, 0.5, 0), 0), 1);
    EXPECT_EQ(doc->m_sectionPolylines.size(), 20u) << "two triangles per cell along the row";
    EXPECT_DOUBLE_EQ(doc->m_sectionA.x, 0.0) << "A snapped to where the section starts";
    EXPECT_EQ(doc->m_sectionA.name, "A");
    // The host is given the snapped point A, not the -5 that was passed in.
    EXPECT_EQ(host.lastA.x, 0.0);
    // Four vertices plus the closed flag; the first is not repeated as a fifth. Vertex 0 lies at
    // the bottom and vertex 2 at the top, so between them they must span the heights 0 to 10.
    EXPECT_EQ(doc->m_sectionFrame.GetCount(), 4);
    EXPECT_TRUE(doc->m_sectionFrame.IsClosed());
    EXPECT_LE(doc->m_sectionFrame.GetVertex(0)->z, 0.0);
    EXPECT_GE(doc->m_sectionFrame.GetVertex(2)->z, 10.0);

    const std::string model = temp_dir() + "section3d.dxf";
    const std::string paper = temp_dir() + "sectionpaper.dxf";
    // Saving changes the document: the 20 pieces become one polyline. The piece count above
    // therefore has to be checked before this line.
    ASSERT_EQ(doc->SaveCrossSections3D(model), 1);
    ASSERT_EQ(doc->SaveCrossSectionsPaper(paper), 1);
    EXPECT_EQ(doc->m_sectionPolylines.size(), 1u) << "saving joins the pieces";

    std::string dump;
    ASSERT_TRUE(Ezdxf({"dump", model}, dump)) << "python3-ezdxf comes with scripts/deps";
    std::vector<std::string> lines = EntityLines(dump);
    // ASSERT, because the first, second and last lines are read below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("POLYLINE CrossSection", 0), 0u) << lines[0];
    EXPECT_EQ(lines.size(), 1u + 21u) << "one polyline: the 11 grid columns and 10 diagonals";
    // The 3D file keeps model coordinates: y stays 0.5 and the height is in z. Only the start of
    // the line is compared.
    EXPECT_EQ(lines[1].rfind("VERTEX 0.0 0.5 0.0", 0), 0u) << lines[1];
    EXPECT_EQ(lines.back().rfind("VERTEX 10.0 0.5 10.0", 0), 0u) << lines.back();

    ASSERT_TRUE(Ezdxf({"dump", paper}, dump));
    lines = EntityLines(dump);
    ASSERT_EQ(lines.size(), 22u);
    // On paper, x is the distance along the section from A and y is the height, with z at 0. The
    // end (10, 0.5, 10) of the model thus becomes (10, 10, 0).
    EXPECT_EQ(lines[1].rfind("VERTEX 0.0 0.0 0.0", 0), 0u) << lines[1];
    EXPECT_EQ(lines.back().rfind("VERTEX 10.0 10.0 0.0", 0), 0u) << lines.back();

    // Registering twice adds the section twice; Delete All after 10110 removes it.
    doc->RegisterCrossSections();
    doc->RegisterCrossSections();
    // The pieces were joined by saving, so each registration adds a single polyline.
    EXPECT_EQ(CountOnLayer("CrossSection"), 2);
    responder().AnswerPrompt(PromptAnswer::Ok);
    Run(CMensuraDoc::kIdDeleteAllCrossSections);
    EXPECT_EQ(Messages().back(), "All cross section data will be deleted.");
    // Both the section data and its reserved layer must be gone after the one accepted question.
    EXPECT_FALSE(doc->HasCrossSectionData());
    EXPECT_EQ(doc->FindLayer("CrossSection"), nullptr);
}

}  // namespace
