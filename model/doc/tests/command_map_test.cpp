// The model document's command map over model states: the enable and check state of every
// id it answers, with a counting body put in place of the real ones, so that every enabled
// item is seen to reach a body and every id without one is seen to be disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps the tool mode in a plain field, so that Enter can set it without a main frame and the
// document's command map sees it through GetToolMode. The rest is inherited from CModelHost,
// including the navigation mode that the second test reads.
class MapHost : public CModelHost {
public:
    int GetToolMode() const override { return toolMode; }
    void SetToolMode(int mode) override { toolMode = mode; }
    int toolMode = 0;
};

// The states of the table, in its column order.
enum State { kBase, kMethod5, kChild, kTool8, kTool15, kNoPolylines, kStates };
// Indexed by State and shown by SCOPED_TRACE beside a failed check, so the order must match the
// enum. A state added there needs a name here and one more character in both strings of each row.
const char* const kStateNames[kStates] = {"base",        "method 5",     "child model",
                                          "tool mode 8", "tool mode 15", "no polylines"};

// The ids with a body in this build: enabled and checked in each state ('1' yes). Every
// other id of the map is disabled in every state and runs nothing.
struct Row {
    // The key under which the test finds the row. Were an id listed twice, the later row would
    // silently replace the earlier one in the lookup map.
    unsigned id;
    // One character per state, read at the enum's value: "111010" means enabled in the base state,
    // with method 5, in a child model and in tool mode 15, but disabled in tool mode 8 and without
    // polylines. A string shorter than kStates would be read past its end.
    const char* enabled;
    // Laid out like enabled: the "000100" of 32966 means that the item is checked in tool mode 8
    // and in no other state.
    const char* checked;
};
// The order of the rows is free, since the test looks them up by id. A zero in one place shows
// what a command depends on: "101111" is lost with method 5, "110111" in a child model and
// "111110" without polylines. A command that gains a body needs a row here, or the test reports
// that it ran without one.
constexpr Row kBuilt[] = {
    {34018, "111111", "000000"},  // the selection filter box
    {33019, "111111", "000000"},  // Preview of the ortho-image menu
    {1476, "111111", "000000"},
    {32814, "111111", "000000"},
    {32878, "111111", "000000"},
    {32944, "111111", "000000"},
    {32947, "111111", "000000"},
    {32956, "111111", "000000"},
    {32966, "111111", "000100"},
    {32967, "111110", "000000"},
    {32968, "111010", "000000"},
    {32970, "111111", "000000"},
    {32972, "111001", "000000"},
    {32998, "111111", "000000"},
    {32997, "111111", "000000"},
    {33012, "111111", "111111"},
    {33014, "111111", "000000"},
    {33024, "111111", "000000"},
    {33026, "111111", "000000"},
    {33027, "111111", "000000"},
    {33028, "111110", "000000"},
    {33029, "111110", "000000"},
    {33030, "111111", "000000"},
    {33034, "111111", "000000"},
    {33037, "000100", "000000"},
    {33039, "111111", "000000"},
    {33040, "000000", "000000"},
    {33044, "111111", "000000"},
    {33045, "111111", "000000"},
    {33046, "111111", "000000"},
    {33052, "111111", "000000"},
    {33059, "111111", "000000"},
    {33060, "111111", "000000"},
    {33061, "111111", "000000"},
    {33062, "000000", "000000"},
    {33063, "000000", "000000"},
    {33077, "111111", "000000"},
    {33084, "111111", "000000"},
    {33085, "111111", "000000"},
    {33101, "111111", "000000"},
    {33129, "111101", "000000"},
    {33146, "111110", "000000"},
    {33147, "111110", "000000"},
    {33148, "111110", "000000"},
    {33149, "111110", "000010"},
    {33168, "111111", "000000"},
    {33193, "111111", "111111"},
    {33194, "111111", "000000"},
    {33195, "111111", "000000"},
    {33197, "101111", "000000"},
    {33200, "000000", "000000"},
    {33230, "111111", "000000"},
    {33252, "111111", "000000"},
    {33254, "111111", "000000"},
    {33261, "111111", "000000"},
    {33279, "111111", "000000"},
    {33282, "111111", "000000"},
    {33287, "111111", "000000"},
    {33288, "111111", "000000"},
    {33289, "111111", "000000"},
    {33290, "111111", "000000"},
    {33291, "111111", "000000"},
    {33292, "111111", "000000"},
    {33298, "111111", "000000"},
    {33302, "111111", "000000"},
    {33315, "111111", "000000"},
    {33634, "111111", "000000"},
    {33639, "000000", "000000"},
    {33640, "000000", "000000"},
    {33667, "111111", "000000"},
    {33671, "111111", "000000"},
    {33769, "111111", "000000"},
    {33848, "111111", "000000"},
    {33854, "111111", "000000"},
    {33984, "111111", "000000"},
    {34010, "111111", "000000"},
    {57602, "111111", "000000"},
    {57603, "111111", "000000"},
    {57604, "111111", "000000"},
    {57643, "000000", "000000"},
    {57644, "000000", "000000"},
    {33265, "111111", "000000"},
    {33299, "111111", "000000"},
    {33132, "111111", "000000"},
    {33133, "111111", "000000"},
    {33752, "111111", "000000"},
    {33753, "111111", "000000"},
    {33754, "111111", "000000"},
    {33755, "111111", "000000"},
    {33852, "111111", "000000"},
    {33897, "111111", "000000"},
    {33899, "111111", "000000"},
    {32952, "111111", "000000"},
    {33846, "111111", "000000"},
    {33227, "101111", "000000"},
    {33278, "111111", "000000"},
    {33192, "111111", "000000"},
    {33768, "111111", "000000"},
    {33352, "111111", "000000"},
    {33611, "111111", "000000"},
    {33673, "111111", "000000"},
    {32946, "111111", "000000"},
    {32999, "000000", "000000"},
    {33275, "111111", "000000"},
    {32973, "111111", "000000"},
    {32974, "000000", "000000"},
    {33675, "000000", "000000"},
    {33676, "000000", "000000"},
    {33784, "000000", "000000"},
    {33785, "000000", "000000"},
    {33786, "000000", "000000"},
    {33860, "000000", "000000"},
    {33759, "110111", "000000"},
    {33761, "110111", "000000"},
    {33844, "000000", "000000"},
    {33080, "000000", "000000"},
    {33081, "000000", "000000"},
    {33082, "000000", "000000"},
    {32977, "111111", "000000"},
    {32975, "111111", "000000"},
    {33097, "111111", "000000"},
    {33760, "110111", "000000"},
    {33758, "111111", "000000"},
    {33744, "000000", "000000"},
    {33540, "111111", "000000"},
    {33307, "101111", "000000"},
    {1057, "111111", "000000"},
    {33677, "000000", "000000"},
    {33678, "000000", "000000"},
    {33680, "000000", "000000"},
    {33681, "000000", "000000"},
    {33684, "000000", "000000"},
    {33722, "000000", "000000"},
    {33900, "000000", "000000"},
    {33910, "000000", "000000"},
    {33921, "000000", "000000"},
    {33931, "000000", "000000"},
    {33934, "000000", "000000"},
    {33935, "000000", "000000"},
    {33952, "000000", "000000"},
    {33961, "000000", "000000"},
    {33963, "000000", "000000"},
    {33965, "000000", "000000"},
    {33967, "000000", "000000"},
    {33969, "000000", "000000"},
    {33987, "000000", "000000"},
    {33988, "000000", "000000"},
    {33989, "000000", "000000"},
    {33990, "000000", "000000"},
    {33992, "000000", "000000"},
    {33993, "000000", "000000"},
    {33994, "000000", "000000"},
    {33997, "000000", "000000"},
    {34000, "000000", "000000"},
    {34001, "000000", "000000"},
    {33953, "000000", "000000"},
    {33973, "000000", "000000"},
    {33296, "111111", "000000"},
    {33297, "111111", "000000"},
    {33845, "110111", "000000"},
    {33319, "111111", "000000"},
    {33912, "000000", "000000"},
    // The Station bar's combo (no device view here), Rephotograph, and the test menu's field
    // files, whose enabling the program's instrument side gives.
    {33766, "000000", "000000"},
    {33727, "000000", "000000"},
    {33909, "000000", "000000"},
    {33929, "000000", "000000"},
    {33979, "000000", "000000"},
    {33980, "000000", "000000"},
    {33981, "000000", "000000"},
    {34005, "000000", "000000"},
    {34006, "000000", "000000"},
    {34002, "000000", "000000"},
    {34003, "000000", "000000"},
    {33913, "000000", "000000"},
    {33927, "000000", "000000"},
    {33982, "000000", "000000"},
    {33902, "000000", "000000"},
    {33907, "000000", "000000"},
    {33908, "000000", "000000"},
    {33939, "000000", "000000"},
    // The live view's and the scanner's short entries, which the instrument session enables.
    {33710, "000000", "000000"},
    {33711, "000000", "000000"},
    {33723, "000000", "000000"},
    {33788, "000000", "000000"},
    {33789, "000000", "000000"},
    {33816, "000000", "000000"},
    {33820, "000000", "000000"},
    {33822, "000000", "000000"},
    {33823, "000000", "000000"},
    {33824, "000000", "000000"},
    {33825, "000000", "000000"},
    {33827, "000000", "000000"},
    {33901, "000000", "000000"},
    {33925, "000000", "000000"},
    {33943, "000000", "000000"},
    {33944, "000000", "000000"},
    {33945, "000000", "000000"},
    {33948, "000000", "000000"},
    {33949, "000000", "000000"},
    {33955, "000000", "000000"},
    {33957, "000000", "000000"},
    {34009, "000000", "000000"},
    {34012, "000000", "000000"},
};
// The vertical angle type is the main frame's command; the model only lets it be enabled.
constexpr unsigned kUpdateOnly = 33712;

// Opens a fresh copy of the sample model for each test, so that a command that writes into the
// model folder, as Save does, changes the copy and leaves the sample alone.
class CommandMap : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the document is made, so that the document finds this host from its
        // construction on.
        SetModelHost(&host_);
        const std::string folder = dir_.File("Monument");
        // With the default options this creates the target folder and copies the files lying
        // directly in the source, without its subfolders.
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", folder);
        CModelSettings settings;
        settings.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings);
        // A failed ASSERT in SetUp keeps the test body from running, so a model that did not open
        // is reported once here and not as a mismatch for each id.
        ASSERT_TRUE(doc_->OnOpenDocument(folder + "/Monument.swm"));
        // What the table relies on: points, one TIN, images, the bundle method.
        ASSERT_GE(doc_->m_points.size(), 2u);
        // These checks guard the table and not the loader: if the sample changed, the expected
        // strings would no longer fit, and the failure shows up here with its cause.
        ASSERT_EQ(doc_->m_tins.size(), 1u);
        ASSERT_GT(doc_->m_imageList.GetCount(), 0);
        ASSERT_EQ(doc_->m_orientationMethod, 2);
        // The selected point and the line below belong to the base state. Enter leaves the point
        // selected in all the states.
        doc_->m_points[0].selected = 1;
        // The polyline being drawn in tool mode 8 has two vertices.
        CPolyline line;
        line.vertices.push_back(CVertex(0, 0, 0));
        line.vertices.push_back(CVertex(1, 0, 0));
        // Replaces whatever polylines the sample brought along, so that the model holds exactly
        // this one and index 0 below refers to it.
        doc_->m_polylines.assign(1, line);
        doc_->m_currentItemKind = 2;
        doc_->m_currentItemIndex = 0;
    }
    void TearDown() override {
        // The document goes first, while the host is still installed, so that anything it asks of
        // the host during its destruction still gets an answer.
        doc_.reset();
        SetModelHost(nullptr);
    }
    // Sets the method, the child flag and the tool mode anew on each call, so a state does not
    // inherit them from the one before: kTool8 gives method 2, no child model and tool mode 8. The
    // polylines are the exception. kNoPolylines deletes them and nothing puts them back, so it has
    // to remain the last state.
    void Enter(State state) {
        doc_->m_orientationMethod = state == kMethod5 ? 5 : 2;
        doc_->m_childModel = state == kChild ? 1 : 0;
        host_.toolMode = state == kTool8 ? 8 : state == kTool15 ? 15 : 0;
        if (state == kNoPolylines) {
            doc_->m_polylines.clear();
            // Index 0 would otherwise still refer to the polyline just removed.
            doc_->m_currentItemIndex = -1;
        }
    }

    // Declared first and so destroyed last, after the members that may still use the folder.
    testsupport::TempDir dir_;
    MapHost host_;
    platform::RecordingPrompts prompts_;
    std::unique_ptr<CMensuraDoc> doc_;
};

// Sends each id through OnCmdMsg in both of its forms: with a CmdUI the call reports how the item
// should look, with a null pointer it runs the command. Both answers are held against the table in
// each state, so an item that is enabled but does nothing fails, as does one that runs without
// being listed.
TEST_F(CommandMap, EveryIdIsEnabledOnlyWithABodyAndEveryEnabledIdReachesIt) {
    const std::span<const unsigned> ids = CMensuraDoc::ModelCommandIds();
    // The map answers the 215 ids of the model but the two the frame keeps to itself, the
    // six of the ortho-image menu, and Segment Targets, which has a number of its own.
    EXPECT_EQ(ids.size(), 220u);
    std::map<unsigned, const Row*> built;
    for (const Row& row : kBuilt) {
        built[row.id] = &row;
        // The main loop walks the map's ids and not the rows, so a row with a mistyped id would
        // never be compared. This check reports it.
        EXPECT_NE(std::find(ids.begin(), ids.end(), row.id), ids.end()) << row.id;
    }
    std::map<unsigned, int> reached;
    // As the probe takes the place of the bodies, no command changes the model between two checks.
    // The lambda refers to a local map while the document outlives this function, so no command
    // may be sent to it during TearDown.
    doc_->m_commandProbe = [&reached](unsigned id) { ++reached[id]; };

    for (int s = 0; s < kStates; ++s) {
        Enter(State(s));
        SCOPED_TRACE(kStateNames[s]);
        for (unsigned id : ids) {
            platform::CmdUI ui(id);
            // Ends the test at the first id without an update entry, since the state in ui would
            // mean nothing; the later mismatches are collected and the loop goes on.
            ASSERT_TRUE(doc_->OnCmdMsg(id, &ui)) << id << " has no update entry";
            const auto it = built.find(id);
            const bool enabled = it != built.end() && it->second->enabled[s] == '1';
            const bool checked = it != built.end() && it->second->checked[s] == '1';
            EXPECT_EQ(ui.enabled(), enabled) << id;
            EXPECT_EQ(ui.checked() != 0, checked) << id;
            // Emptied before each run, so that a count of 1 belongs to this id in this state.
            // Reading an id that was not reached gives 0.
            reached.clear();
            const bool taken = doc_->OnCmdMsg(id, nullptr);
            // An id with a row that is disabled in this state falls through both branches: its
            // look was compared above, but whether it runs is left open. For 33037, "000100", the
            // run is therefore checked in tool mode 8 alone.
            if (enabled) {
                EXPECT_TRUE(taken) << id;
                EXPECT_EQ(reached[id], 1) << id << " reaches no body";
            } else if (it == built.end()) {
                EXPECT_FALSE(taken) << id << " has a body but no row";
                EXPECT_EQ(reached[id], 0) << id;
            }
        }
        // Checked apart from the loop because it breaks the loop's rule: it is enabled, yet
        // running it must be refused. It has no row, so if it were among ModelCommandIds the loop
        // would expect it to be disabled and fail.
        platform::CmdUI vertical(kUpdateOnly);
        EXPECT_TRUE(doc_->OnCmdMsg(kUpdateOnly, &vertical));
        EXPECT_TRUE(vertical.enabled());
        EXPECT_FALSE(doc_->OnCmdMsg(kUpdateOnly, nullptr)) << "the frame's command";
    }
}

// No probe is set here, so the real bodies run and their effect on the host and on the files can
// be checked.
TEST_F(CommandMap, NavigationCommandsToggleTheirModeAndSaveIsTheModelsOwn) {
    struct Case {
        unsigned id;
        int mode;
    } cases[] = {{33052, 1}, {32998, 2}, {33168, 3}};
    for (const Case& c : cases) {
        // The first run enters the mode and the second leaves it, back to 0. Each case thus starts
        // from mode 0, as long as the one before it passed.
        ASSERT_TRUE(doc_->OnCmdMsg(c.id, nullptr));
        EXPECT_EQ(host_.GetNavigationMode(), c.mode);
        platform::CmdUI ui(c.id);
        doc_->OnCmdMsg(c.id, &ui);
        EXPECT_EQ(ui.checked(), 1);
        ASSERT_TRUE(doc_->OnCmdMsg(c.id, nullptr));
        EXPECT_EQ(host_.GetNavigationMode(), 0);
    }
    // Save writes the model folder's files, not only the archive.
    doc_->SetModifiedFlag(true);
    const std::string pointFile = doc_->ModelFilePath(".point");
    // The file is removed first, so that its presence afterwards proves that this save wrote it
    // and that it was not merely left from the copied sample. A file that is already missing is no
    // error for remove.
    std::filesystem::remove(pointFile);
    ASSERT_TRUE(doc_->OnCmdMsg(platform::cmd::kFileSave, nullptr));
    EXPECT_TRUE(std::filesystem::exists(pointFile));
    // The flag was raised before the save, so finding it down shows that the save itself cleared
    // it.
    EXPECT_FALSE(doc_->IsModified());
}

}  // namespace
