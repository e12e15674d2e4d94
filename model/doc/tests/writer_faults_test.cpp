// Every file the model's export commands write, run as the menu runs them while the file
// layer fails a write, a flush, a close or a rename: the old file stays byte for byte, the
// message names the file and the cause, and the model is still marked modified.
#include <gtest/gtest.h>

#include <QDialog>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "dialogs/app_link.h"
#include "dialogs/area_dlgs.h"
#include "dialogs/cloud_export_dlg.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs/volume_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::PressOk;
using Op = platform::file_faults::Op;

// Runs a table of export writers against one filled model, each first with nothing failing and
// then once per injected file fault. The fixture registers the resources and hosts, opens a
// document and fills it; Rows() pairs each writer with the answers its dialogs need and with a
// command or a window's handler. Answers are queued before the command runs, because the dialogs
// are modal and take them while it is running. The passes share one document, one export folder
// and one list of prompts, so each faulted pass puts back the old files and the modified flag
// before it starts.
class FaultsPlainView : public platform::View {};

// Stands in for the program around the model. The fixture fills settings and project before it
// registers the host, and a request for a model name gets "Site" with no dialog, so no scripted
// answer is spent on it.
class FaultsHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    CModelSettings settings;
    std::string project;
};

// Two scans of 2 x 2 cells under the identity, as a scanner's PTX file gives them.
constexpr const char* kFaultScans =
    "2\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    "1 1 1 0.5 10 20 30\n2 1 1 0.5 10 20 30\n1 2 1 0.5 10 20 30\n2 2 1 0.5 10 20 30\n";

class WriterFaultsTest : public platform::testing::UiTest {
protected:
    // The order matters: strings and dialog templates are registered before the document template
    // is built, the hosts before the document is opened, and Folder() can be read only once the
    // document exists. FillModel comes last because it already runs a command.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        // Registered under 129, the same id the document template is built with below; the line
        // breaks separate its fields, the first of which is empty.
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        SetModelHost(&host);
        SetAppLinkHost(&program);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new FaultsPlainView; });
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
        fs::create_directories(Folder());
        out = temp_dir() + "exports/";
        fs::create_directories(out);
        FillModel();
    }
    // Also runs after a failed assertion in SetUp, so doc may still be null here. The flag is
    // cleared so that the model does not go with changes pending, and the hosts stay registered
    // until the template is gone.
    void TearDown() override {
        if (doc)
            doc->SetModifiedFlag(false);
        models.reset();
        SetAppLinkHost(nullptr);
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    std::string Folder() const { return doc->m_modelFolder; }
    // A failed assertion here leaves only Run; the caller goes on with the failure recorded.
    void Run(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)); }
    // Queues n answers that each press OK on the dialog as it stands. The number must match the
    // dialogs the command really shows, since the test fails when an answer is left over.
    void AcceptDialogs(int n) {
        for (int i = 0; i < n; ++i)
            responder().AnswerModal([](QDialog& d) {
                PressOk(d);
                return d.result();
            });
    }
    // Points, a closed polyline, a TIN, an elevation text and a scan: something for every
    // export.
    void FillModel() {
        // The layer is made first, as the points, the polyline and the TIN below are all put on
        // it.
        doc->EnsureLayer("Walls");
        for (int i = 0; i < 3; ++i) {
            CXYZ p("P" + std::to_string(i + 1), 1.0 + i, 2.0 * i, 3);
            p.layer = "Walls";
            doc->m_points.push_back(p);
        }
        CPolyline ring;
        ring.layer = "Walls";
        for (double x : {0.0, 1.0, 1.0}) {
            CVertex v;
            v.x = x;
            // GetCount is read before the vertex is added, so only the third one gets y = 1: the
            // ring is (0,0), (1,0), (1,1).
            v.y = x > 0 && ring.GetCount() == 2 ? 1 : 0;
            ring.AddVertex(v);
        }
        ring.SetClosed();
        doc->m_polylines.push_back(ring);
        // The points go in before the triangle, which refers to them by index 0, 1 and 2, and the
        // neighbours are linked once the triangle exists.
        auto tin = std::make_unique<CTin>();
        tin->AddPoint(0, 0, 0);
        tin->AddPoint(1, 0, 0);
        tin->AddPoint(0, 1, 1);
        tin->TrimPoints();
        tin->AddTriangle(0, 1, 2);
        tin->LinkNeighbours();
        tin->layer = "Walls";
        // The OBJ row expects a material file called after this name, Ground.0001.mtl, so the two
        // must change together.
        tin->name = "Ground.0001";
        doc->m_tins.push_back(std::move(tin));
        doc->m_elevationTexts.push_back(CXYZ("5", 10, 20, 32.5));
        // The scan lies outside the export folder, so it plays no part in the search for leftovers
        // there.
        const std::string scan = temp_dir() + "site.ptx";
        testsupport::WriteFileBytes(scan, kFaultScans);
        responder().AnswerFileDialog(scan);
        Run(CMensuraDoc::kIdLoadPointCloudFiles);
        ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
    }

    FaultsHost host;
    struct Coordinates : CAppLinkHost {
        int GetCoordinateSystem() const override { return 0; }
    } program;
    std::unique_ptr<platform::DocTemplate> models;
    // Borrowed from OpenDocumentFile; the fixture never deletes it and must not use it after
    // models is reset.
    CMensuraDoc* doc = nullptr;
    std::string out;
};

// One writer as its command reaches it: the writer function, the answers its dialogs get, the
// files it writes (relative to the export folder) and the command, or for a result window's
// Export button the button's handler.
struct WriterRow {
    const char* name;
    const char* site;  // the function of the tree that writes the file, as the source scan names it
    // The first name is the path handed to the answers; any others must appear beside it, as the
    // material file does for OBJ. Every file listed is seeded and checked.
    std::vector<std::string> files;
    std::function<void(WriterFaultsTest&, const std::string& out)> answer;
    unsigned command;
    // When set, this is called and the command is ignored, which is why such rows give 0; when
    // empty, the command is run.
    std::function<void()> press = {};
};

// Ticks the choice of all clouds before OK. It is queued ahead of the file name.
void AnswerCloudExport(WriterFaultsTest& t, platform::testing::ScriptedResponder& r) {
    (void)t;
    r.AnswerModal([](QDialog& d) {
        platform::testing::Click(d, CExportPtCldDlg::kIdAllClouds);
        PressOk(d);
        return d.result();
    });
}

std::string LowerText(std::string text) {
    // The character goes through unsigned char because tolower is undefined for negative values
    // other than EOF, which a plain char may hold for non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct InjectedFault {
    Op op;
    int err;
    // Must be written in lower case: only the message is lowered before the search, so "Disk full"
    // here would never match.
    const char* shown;  // what the message says of the cause, in lower case
};

// Five faults over eighteen rows make 90 faulted runs besides the 18 clean ones. The same cause is
// tried at different steps, since a full disk may show only at the close and a rename can fail
// after all the data is written.
const InjectedFault kInjectedFaults[] = {
    {Op::Write, ENOSPC, "disk full"}, {Op::Write, EIO, "i/o error"},  {Op::Flush, EIO, "i/o error"},
    {Op::Close, ENOSPC, "disk full"}, {Op::Rename, EIO, "i/o error"},
};

class WriterFaultsTable : public WriterFaultsTest {
protected:
    platform::testing::ScriptedResponder& R() { return responder(); }
    // The rows hold lambdas that capture this, so they must not outlive the fixture, and they use
    // out, so SetUp must have run.
    std::vector<WriterRow> Rows() {
        // The filter number picks the format in the file dialog, and the second number is how many
        // further dialogs get OK: file(1, 2) saves points as CSV and accepts two.
        auto file = [this](int filter, int dialogs) {
            return [this, filter, dialogs](WriterFaultsTest&, const std::string& path) {
                R().AnswerFileDialog(path, filter);
                AcceptDialogs(dialogs);
            };
        };
        auto cloud = [this](int filter) {
            return [this, filter](WriterFaultsTest& t, const std::string& path) {
                AnswerCloudExport(t, R());
                R().AnswerFileDialog(path, filter);
            };
        };
        const std::string folder = out.substr(0, out.size() - 1);  // the windows take no '/'
        auto report = [this](WriterFaultsTest&, const std::string& path) {
            R().AnswerFileDialog(path);
        };
        // Each call builds a new window, so nothing carries over from one fault to the next.
        // ASSERT_TRUE is allowed in the lambda because it returns void, and it leaves only the
        // lambda.
        auto volume = [folder] {
            CVolumeDlg4 window;
            ASSERT_TRUE(window.Create(nullptr));
            window.SetVolumes("12.500000", "0.000000", "12.500000");
            window.m_strReportFolder = folder;
            window.SaveReport();
        };
        auto polygon = [folder] {
            CAreaSizePolygonDlg window;
            ASSERT_TRUE(window.Create(nullptr));
            window.m_strArea = "4.000000";
            window.m_strFolder = folder;
            window.OnExport();
        };
        auto surface = [folder] {
            CAreaSizeTinDlg window;
            ASSERT_TRUE(window.Create(nullptr));
            window.m_strArea = "4.000000";
            window.m_strTinName = "Ground.0001";
            window.m_strFolder = folder;
            window.OnExport();
        };
        auto lengths = [folder] {
            CPolylineLengthDlg window;
            ASSERT_TRUE(window.Create(nullptr));
            window.m_strTotal = "3.000000";
            window.m_strFolder = folder;
            window.OnExport();
        };
        // This window gets its file name from m_strReport and no scripted answer at all, hence the
        // row's empty answer. The two indices select A and B, which lie 5 apart (3, 4, 0).
        auto distance = [folder] {
            CMeasureDistanceDlg window;
            window.m_points = {CXYZ("A", 0, 0, 0), CXYZ("B", 3, 4, 0)};
            window.m_nPoint1 = 0;
            window.m_nPoint2 = 1;
            window.m_strFolder = folder;
            window.m_strReport = "distance.txt";
            window.OnExport();
        };
        auto none = [](WriterFaultsTest&, const std::string&) {};
        return {
            {"Distance report",
             "dialogs/distance_report.cpp:AppendDistanceReport",
             {"distance.txt"},
             none,
             0,
             distance},
            {"Volume report",
             "dialogs/report_file.cpp:WriteTextModeFile",
             {"volume.txt"},
             report,
             0,
             volume},
            {"Polygonal area report",
             "dialogs/report_file.cpp:WriteTextModeFile",
             {"polygon.txt"},
             report,
             0,
             polygon},
            {"Surface area report",
             "dialogs/report_file.cpp:WriteTextModeFile",
             {"surface.txt"},
             report,
             0,
             surface},
            {"Polyline length report",
             "dialogs/report_file.cpp:WriteTextModeFile",
             {"lengths.txt"},
             report,
             0,
             lengths},
            {"Save Point File (CSV)",
             "workspace/lists/list_text.cpp:Commit",
             {"points.csv"},
             file(1, 2),
             CMensuraDoc::kIdSavePointFile},
            {"Save Point File (APA)",
             "workspace/lists/list_text.cpp:Commit",
             {"points.apa"},
             file(2, 1),
             CMensuraDoc::kIdSavePointFile},
            {"Save Point File (SIM)",
             "workspace/lists/list_text.cpp:Commit",
             {"points.sim"},
             file(3, 1),
             CMensuraDoc::kIdSavePointFile},
            {"Save Point File (TXT)",
             "workspace/lists/list_text.cpp:Commit",
             {"points.txt"},
             file(4, 2),
             CMensuraDoc::kIdSavePointFile},
            {"Export Site Artifacts",
             "workspace/lists/list_text.cpp:Commit",
             {"finds.csv"},
             file(1, 0),
             CMensuraDoc::kIdExportSiteArtifacts},
            {"Export Site Features",
             "workspace/lists/list_text.cpp:Commit",
             {"features.csv"},
             file(1, 0),
             CMensuraDoc::kIdExportSiteFeatures},
            {"Save Elevation Texts",
             "workspace/lists/list_text.cpp:Commit",
             {"texts.hei"},
             file(1, 0),
             CMensuraDoc::kIdSaveElevationTexts},
            {"Save Shape File (DXF)",
             "exchange/dxf/dxf_file.cpp:Write",
             {"shape.dxf"},
             file(1, 1),
             CMensuraDoc::kIdSaveShapeFile},
            {"Save Shape File (TIN)",
             "core/tin/tin_files.cpp:WriteTinFileV3",
             {"shape.tin"},
             file(2, 1),
             CMensuraDoc::kIdSaveShapeFile},
            {"Save Shape File (VRML)",
             "exchange/mesh/mesh_files.cpp:TextOut",
             {"shape.wrl"},
             file(3, 1),
             CMensuraDoc::kIdSaveShapeFile},
            {"Save Shape File (OBJ)",
             "exchange/mesh/mesh_files.cpp:TextOut",
             {"shape.obj", "Ground.0001.mtl"},
             file(4, 1),
             CMensuraDoc::kIdSaveShapeFile},
            {"Export Point Cloud (PTX)",
             "exchange/clouds/cloud_exchange.cpp:ExportClouds",
             {"cloud.ptx"},
             cloud(1),
             CMensuraDoc::kIdSavePointCloudFile},
            {"Export Point Cloud (PTS)",
             "exchange/clouds/cloud_exchange.cpp:ExportClouds",
             {"cloud.pts"},
             cloud(2),
             CMensuraDoc::kIdSavePointCloudFile},
        };
    }
};

TEST_F(WriterFaultsTable, EveryExportKeepsTheOldFileAndNamesTheFileAndTheCause) {
    for (const WriterRow& row : Rows()) {
        // The command works when nothing fails: it writes every file of the row.
        for (const std::string& f : row.files)
            fs::remove(out + f);
        row.answer(*this, out + row.files[0]);
        if (row.press)
            row.press();
        else
            Run(row.command);
        // Without this clean run a row that never reached its writer would pass the old-file check
        // below, simply because nothing was written.
        for (const std::string& f : row.files)
            ASSERT_TRUE(fs::exists(out + f)) << row.name << ": " << f << " was not written";
        ASSERT_TRUE(responder().AllAnswersUsed()) << row.name;

        for (const InjectedFault& fault : kInjectedFaults) {
            const std::string what = std::string(row.name) + ", " +
                                     platform::file_faults::Describe(fault.op, 1, fault.err);
            for (const std::string& f : row.files)
                testsupport::WriteFileBytes(out + f, "the surveyor's earlier export\r\n");
            doc->SetModifiedFlag(true);
            // Prompts pile up over the whole test, so only those from this index on belong to this
            // pass; an earlier fault's message must not count.
            const size_t shown = responder().prompts().size();
            row.answer(*this, out + row.files[0]);
            {
                // The faults live only in this block, so reading the files back and seeding the
                // next pass happen outside it.
                testsupport::FileFaults faults;
                // Fails the first operation of this kind, with the export folder given as the
                // place.
                faults.FailNth(fault.op, 1, fault.err, out);
                if (row.press)
                    row.press();
                else
                    Run(row.command);
            }
            for (const std::string& f : row.files)
                EXPECT_EQ(testsupport::ReadFileBytes(out + f), "the surveyor's earlier export\r\n")
                    << what << ": " << f;
            EXPECT_TRUE(doc->IsModified()) << what;
            bool named = false;
            for (size_t i = shown; i < responder().prompts().size(); ++i) {
                const std::string text = responder().prompts()[i].text;
                // Any file of the row will do, as the first failing operation of an OBJ export may
                // concern either of its two files.
                const bool hasFile = std::any_of(
                    row.files.begin(), row.files.end(),
                    [&](const std::string& f) { return text.find(out + f) != std::string::npos; });
                // One message has to hold both the path and the cause; a path in one prompt and
                // "disk full" in another do not add up.
                named =
                    named || (hasFile && LowerText(text).find(fault.shown) != std::string::npos);
            }
            EXPECT_TRUE(named) << what << ": no message named the file and the cause";
            // Names containing ".~" are taken as temporary files left behind. The whole folder is
            // searched, so a leftover from an earlier row counts too.
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(out))
                if (entry.path().filename().string().find(".~") != std::string::npos)
                    left.push_back(entry.path().filename().string());
            EXPECT_TRUE(left.empty()) << what << ": " << (left.empty() ? "" : left.front());
            // An unused answer would be taken by a dialog of the next pass and spoil its result,
            // so the test ends here instead of going on.
            ASSERT_TRUE(responder().AllAnswersUsed()) << what << ": stopped before its dialogs";
        }
    }
}

}  // namespace
