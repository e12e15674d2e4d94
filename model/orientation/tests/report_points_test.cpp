// Saving and registering the report pages' points on a bare model: the file types and
// their forced extensions, the coordinate-file dialog's selection and order, the G-record
// file compared with bytes written by hand, the replacing registration and its question,
// and the registration of the calculated coordinates after a transformation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/data/model_data.h"
#include "model/orientation/report_points.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks how report points are saved to file and registered into a model's layer, with both
// dialogs replaced by a host whose answers each test sets beforehand. Saving goes from the path
// dialog, through the forced extension, to the point selection and the written file; registering
// goes through the layer question and the undo step to the model's points. The host and the
// undo-counting model log what they were asked, and RecordingPrompts keeps the messages, so a test
// can also prove that a step did not happen. Records, host and model are reused between calls
// within a test, so the order of the calls matters.
struct ReportHost : CReportPointsHost {
    bool AskSavePath(const std::string& folder, const std::string& defaultName,
                     const std::string& filter, std::string& path, int& type) override {
        asked = folder + defaultName;
        shownFilter = filter;
        // A cancelled dialog leaves path and type untouched.
        if (!answer)
            return false;
        path = typed;
        type = chosenType;
        return true;
    }
    bool SelectPoints(const std::string& path, int, std::vector<CXYZ>& points,
                      bool& surveyingOrder) override {
        selectPath = path;
        // keep goes by index, and the size test comes first so that a short list leaves the
        // remaining points unselected: {1, 0, 1} keeps C1 and C3 of three.
        for (size_t i = 0; i < points.size(); ++i)
            points[i].selected = i < keep.size() && keep[i] ? 1 : 0;
        surveyingOrder = surveying;
        return selectAnswer;
    }
    void Mark3DDataChanged() override { ++changes; }

    bool answer = true, selectAnswer = true, surveying = false;
    std::string typed;
    int chosenType = 0;
    std::vector<int> keep;
    std::string asked, shownFilter, selectPath;
    int changes = 0;
};

// Counts the undo steps asked for and refuses them when told.
struct UndoCountingModel : CModelData {
    bool SaveUndoState(bool take, int kinds, const std::string&, int) override {
        // Only calls with take set are logged, and they are logged before the answer, so a refused
        // step is counted too.
        if (take)
            undoKinds.push_back(kinds);
        return !refuseUndo;
    }
    std::vector<int> undoKinds;
    bool refuseUndo = false;
};

// Three points C1 to C3 that differ only in x (10, 11, 12), so a name or an x value in the output
// identifies the record. The mark of 1 lets them through registration; a test clears it to have
// one left out.
std::vector<CXYZ> ReportRecords(const std::string& layer) {
    std::vector<CXYZ> r;
    for (int i = 0; i < 3; ++i) {
        CXYZ p("C" + std::to_string(i + 1), 10.0 + i, 20.5, 3.25);
        p.layer = layer;
        p.mark = 1;
        r.push_back(p);
    }
    return r;
}

std::vector<std::string> ShownReportTexts(const platform::RecordingPrompts& prompts) {
    std::vector<std::string> out;
    for (const platform::PromptRequest& r : prompts.shown())
        out.push_back(r.text);
    return out;
}

TEST(ReportPoints, PathTakesTheExtensionOfTheFileType) {
    struct Case {
        std::string typed;
        int type;
        std::string path;
    };
    // An extension that already matches is kept whatever its case (a.CSV), and another one is
    // replaced. A dot in a folder name does not count as an extension, so /m/a.b/c gains .txt, and
    // a bare trailing dot is replaced rather than doubled.
    const Case cases[] = {
        {"/m/a.apa", 1, "/m/a.txt"}, {"/m/a", 0, "/m/a.csv"},         {"/m/a.CSV", 0, "/m/a.CSV"},
        {"/m/a.txt", 2, "/m/a.sim"}, {"/m/a.b/c", 1, "/m/a.b/c.txt"}, {"/m/a.", 0, "/m/a.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportPointsPath(c.typed, c.type), c.path) << c.typed;
}

TEST(ReportPoints, SaveWithTheApaTypeWritesTheGRecordFile) {
    testsupport::TempDir dir;
    UndoCountingModel model;
    model.m_modelFolder = dir.path() + "/";
    model.m_modelName = "Site";
    ReportHost host;
    host.typed = dir.File("points.apa");
    host.chosenType = 1;
    host.keep = {1, 0, 1};
    host.surveying = true;
    platform::RecordingPrompts prompts;
    SaveReportPoints(model, ReportRecords("CalculatedCoordinates"), "-bundle.csv", host);
    EXPECT_EQ(host.asked, dir.path() + "/Site-bundle.csv");
    EXPECT_EQ(host.shownFilter,
              "CSV Files(*.csv)|*.csv|APA Files(*.apa)|*.apa|SIMA Files(*.sim)|*.sim||");
    // The selection dialog already gets the path with the forced extension, not the typed
    // points.apa.
    EXPECT_EQ(host.selectPath, dir.File("points.txt"));
    // Written by hand (CR LF line ends): X and Y exchanged (surveying order), the check character
    // the byte sum of "G,...," modulo 64 plus 32.
    auto record = [](const std::string& body) {
        // For "G,C1,20.500,10.000,3.250," the bytes add up to 1235; 1235 modulo 64 is 19, and 19
        // plus 32 is 51, the character '3'. The C3 record adds up to 1239 and gives '7'.
        unsigned sum = 0;
        // Unsigned, so that a byte above 127 would add its value instead of a negative number
        // where char is signed.
        for (unsigned char c : body)
            sum += c;
        return body + static_cast<char>(sum % 64 + 32) + ",\r\n";
    };
    // C2 is missing because keep drops it, and the closing record has no line end.
    const std::string expected = "A,01,Z,\r\n" + record("G,C1,20.500,10.000,3.250,") +
                                 record("G,C3,20.500,12.000,3.250,") + "Z,&,";
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("points.txt")), expected);
    // The same file as typed out by hand, its check characters summed on paper.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("points.txt")),
              "A,01,Z,\r\nG,C1,20.500,10.000,3.250,3,\r\nG,C3,20.500,12.000,3.250,7,\r\nZ,&,");
    EXPECT_FALSE(platform::PathExists(dir.File("points.apa")));
    EXPECT_EQ(ShownReportTexts(prompts), std::vector<std::string>{"2 points were saved."});
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Information);
}

TEST(ReportPoints, SaveCsvAndSimaAndTheRefusals) {
    testsupport::TempDir dir;
    UndoCountingModel model;
    model.m_modelFolder = dir.path() + "/";
    model.m_modelName = "Site";
    ReportHost host;
    host.keep = {1, 1, 1};
    platform::RecordingPrompts prompts;
    host.typed = dir.File("cams");
    host.chosenType = 0;
    std::vector<CXYZ> cams = ReportRecords("CameraPosition");
    for (CXYZ& c : cams)
        c.off = 1;
    SaveReportPoints(model, cams, "-camerapos.csv", host);
    // 53 bytes are exactly the first record with its CR LF, so the later records are not compared
    // here.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("cams.csv")).substr(0, 53),
              "C1,10.000000,20.500000,3.250000,CameraPosition,1,0,\r\n");
    host.typed = dir.File("cams.sim");
    host.chosenType = 2;
    SaveReportPoints(model, cams, "-camerapos.csv", host);
    EXPECT_NE(testsupport::ReadFileBytes(dir.File("cams.sim")).find("A01,    2,C2,11.000000,"),
              std::string::npos);
    // Nothing to save, nothing chosen, a file that cannot be written, a cancelled dialog.
    SaveReportPoints(model, {}, "-bundle.csv", host);
    // Reaches the same message by another route: records exist, but the selection keeps none of
    // them.
    host.keep = {0, 0, 0};
    SaveReportPoints(model, cams, "-bundle.csv", host);
    host.keep = {1, 1, 1};
    // The folder does not exist under the fresh temporary directory, so the file cannot be opened
    // for writing.
    host.typed = dir.File("missing/folder/x.csv");
    host.chosenType = 0;
    SaveReportPoints(model, cams, "-bundle.csv", host);
    host.answer = false;
    SaveReportPoints(model, cams, "-bundle.csv", host);
    const std::vector<std::string> shown = ShownReportTexts(prompts);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0], "3 points were saved.");
    EXPECT_EQ(shown[1], "3 points were saved.");
    EXPECT_EQ(shown[2], "There is no data to save.");
    EXPECT_EQ(shown[3], "There is no data to save.");
    // Being last also shows that the cancelled dialog after it added no message.
    EXPECT_EQ(shown.back(), "'" + dir.File("missing/folder/x.csv") + "'\nFailed to save file.");
}

TEST(ReportPoints, RegisterTwiceAsksAndReplacesTheLayer) {
    UndoCountingModel model;
    CXYZ other("X", 1, 2, 3);
    other.layer = "Survey";
    model.m_points.push_back(other);
    ReportHost host;
    platform::RecordingPrompts prompts;
    std::vector<CXYZ> records = ReportRecords("CameraPosition");
    records[0].selected = 1;
    records[1].selected = 1;
    records[2].selected = 1;
    records[2].mark = 0;  // an image that is not oriented
    ASSERT_TRUE(RegisterReportPoints(model, records, "CameraPosition", kCameraLayerColour, host));
    // X plus C1 and C2; C3 is selected, but its mark of 0 keeps it out.
    ASSERT_EQ(model.m_points.size(), 3u);
    ASSERT_NE(model.FindLayer("CameraPosition"), nullptr);
    EXPECT_EQ(model.FindLayer("CameraPosition")->colour, 6);
    EXPECT_EQ(model.m_points[1].name, "C1");
    // The record was selected, yet the registered point is not.
    EXPECT_EQ(model.m_points[1].selected, 0);
    // The second time: question 10141, then the layer's points replaced.
    records[0].selected = 0;
    prompts.Answer(platform::PromptAnswer::Ok);
    ASSERT_TRUE(RegisterReportPoints(model, records, "CameraPosition", kCameraLayerColour, host));
    // C1 and C2 of the first round go and only C2 returns, while X stays because it lies in
    // another layer.
    ASSERT_EQ(model.m_points.size(), 2u);
    EXPECT_EQ(model.m_points[0].name, "X");
    EXPECT_EQ(model.m_points[1].name, "C2");
    // Cancelled: the first set stays and no undo step is taken.
    prompts.Answer(platform::PromptAnswer::Cancel);
    // With C1 selected again an accepted replacement would give three points, so a count of two
    // proves that nothing was written.
    records[0].selected = 1;
    EXPECT_FALSE(RegisterReportPoints(model, records, "CameraPosition", kCameraLayerColour, host));
    EXPECT_EQ(model.m_points.size(), 2u);
    // One entry for each of the two successful registrations; the cancelled one stopped before the
    // undo step.
    EXPECT_EQ(model.undoKinds, (std::vector<int>{3, 3}));
    // The first registration asks nothing, since the layer held no points yet.
    EXPECT_EQ(
        ShownReportTexts(prompts),
        (std::vector<std::string>{
            "2 points were registered.", "Points of layer 'CameraPosition' will be updated.",
            "1 points were registered.", "Points of layer 'CameraPosition' will be updated."}));
    EXPECT_EQ(prompts.shown()[1].buttons, platform::PromptButtons::OkCancel);
    EXPECT_EQ(host.changes, 2);
    // A refused undo step changes nothing.
    model.refuseUndo = true;
    // Accepting the question makes the refused undo step the only thing that can stop the call.
    prompts.Answer(platform::PromptAnswer::Ok);
    EXPECT_FALSE(RegisterReportPoints(model, records, "CameraPosition", kCameraLayerColour, host));
    EXPECT_EQ(model.m_points.size(), 2u);
}

TEST(ReportPoints, RegisteringCalculatedCoordinatesReplacesTheLayerWithoutAsking) {
    UndoCountingModel model;
    CXYZ old("Old", 0, 0, 0);
    old.layer = "CalculatedCoordinates";
    model.m_points.push_back(old);
    model.m_controlPointLayer = "GCP";
    // The origin is added to the point and the sum divided by 1000: x is (500 + 1000) / 1000 =
    // 1.5, y is (500 + 2000) / 1000 = 2.5 and z is 250 / 1000 = 0.25.
    model.m_orientation.origin.Set(1000.0, 2000.0, 0.0);
    CXYZ a("A", 500.0, 500.0, 250.0), b("B", 0, 0, 0);
    a.mark = 2;
    model.m_orientation.points = {a, b};
    ReportHost host;
    platform::RecordingPrompts prompts;
    RegisterCalculatedCoordinates(model, host);
    EXPECT_TRUE(prompts.shown().empty());
    // Old is replaced, and of the two calculated points only A, the one given a mark, is
    // registered.
    ASSERT_EQ(model.m_points.size(), 1u);
    EXPECT_EQ(model.m_points[0].name, "A");
    EXPECT_DOUBLE_EQ(model.m_points[0].x, 1.5);
    EXPECT_DOUBLE_EQ(model.m_points[0].y, 2.5);
    EXPECT_DOUBLE_EQ(model.m_points[0].z, 0.25);
    EXPECT_EQ(model.m_points[0].layer, "CalculatedCoordinates");
    // The control point layer moves from GCP to the layer just registered.
    EXPECT_EQ(model.m_controlPointLayer, "CalculatedCoordinates");
    EXPECT_EQ(model.FindLayer("CalculatedCoordinates")->colour, 5);
    // Unlike RegisterReportPoints, this path takes no undo step.
    EXPECT_TRUE(model.undoKinds.empty());
}

}  // namespace
