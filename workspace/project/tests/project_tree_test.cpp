// The project tree's windowless logic: thousands grouping, images by node name, model file lines,
// the stations folder, expanded bits, selection hints and counts.
#include "workspace/project/project_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The sign must not count as a digit when the commas are placed: -123456 gives "-123,456", while a
// grouping that took the minus as a seventh character would put a comma right behind it. -12 and
// 999 stay without a comma.
TEST(ProjectTree, FormatThousandsGroupsDigits) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0"},        {999, "999"},           {1000, "1,000"},       {-1000, "-1,000"},
        {1234, "1,234"}, {1234567, "1,234,567"}, {-123456, "-123,456"}, {-12, "-12"}};
    for (auto [n, text] : cases)
        EXPECT_EQ(FormatThousands(n), text);
}

TEST(ProjectTree, ImagesByExactNodeName) {
    EXPECT_EQ(GetImageForNodeName("File"), 23);
    EXPECT_EQ(GetImageForNodeName("Model"), 8);
    // The lookup respects case: "model" is not taken for "Model" (8) but gives 17, the image the
    // Stations folder also carries below.
    EXPECT_EQ(GetImageForNodeName("model"), 17);
    EXPECT_EQ(GetImageForNodeName("MPH Height"), 26);
}

class TreeTest : public ::testing::Test {
protected:
    // Writes the body into a fresh P.swj and opens it. It can run several times in one test: each
    // call overwrites the file and replaces the workspace, so items have to be built again
    // afterwards. No model files are made, so the tree is checked from entries whose files do not
    // exist.
    void Load(const std::string& body) {
        const std::string folder = dir.path() + "/P/";
        std::filesystem::create_directories(folder);
        testsupport::WriteFileBytes(
            folder + "P.swj",
            std::string("<Project Name='P' ItemState='32'>") + body + "</Project>");
        wsp = std::make_unique<CProjectWorkspace>();
        // Must come before LoadProjectFile, which works on the folder and name taken from this
        // path.
        wsp->SetProjectPath(folder + "P.swj");
        ASSERT_TRUE(wsp->LoadProjectFile());
    }
    // Flattens each item to "parent:image:text", with "*" when it is to be selected. The parent is
    // an index into the same list, -1 for the root, so "1:23:File = A/A.swm" hangs under item 1.
    std::vector<std::string> Texts(int h1 = 0, int h2 = 0) {
        std::vector<std::string> out;
        for (const ProjectTreeItem& i : BuildProjectTreeItems(*wsp, h1, h2))
            out.push_back(std::to_string(i.parent) + ":" + std::to_string(i.image) + ":" + i.text +
                          (i.select ? "*" : ""));
        return out;
    }
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    std::unique_ptr<CProjectWorkspace> wsp;
};

TEST_F(TreeTest, ModelsFileLinesAndStationsFolder) {
    Load(
        "<Model Name='A' File='A/A.swm' ItemState='32'/>"
        "<Model Name='S' File='S/S.swm' Child='1'/>"
        "<Model Name='B' File='B/B.swm' file='B/other.swm'/>"
        "<Model Name='Out' File='/etc/Out.swm'/>");
    // Models come in document order, but station models are held back for the folder at the end: S
    // is second in the file and yet stands at index 9, under the Stations item at index 8. B has
    // two File lines, so Out moves to index 6.
    std::vector<std::string> expected = {
        "-1:0:P", "0:8:A", "1:23:File = A/A.swm", "0:8:B", "3:23:File = B/B.swm",
        // Attribute names match without case: both spellings give a line.
        "3:23:File = B/other.swm",
        // A model outside the folder is listed by reference, as Add Model stores it.
        "0:8:Out", "6:23:File = /etc/Out.swm", "0:17:Stations (1)", "8:35:S",
        "9:23:File = S/S.swm"};
    EXPECT_EQ(Texts(), expected);
    std::vector<ProjectTreeItem> items = BuildProjectTreeItems(*wsp, 0, 0);
    // The 32 here is the Project element's own ItemState, written by Load.
    EXPECT_EQ(items[0].state, 32u);
    EXPECT_EQ(items[1].state, 32u);
    EXPECT_FALSE(items[3].state) << "missing ItemState: collapsed";
    EXPECT_EQ(items[6].node.FindAttribute("Name").value(), "Out") << "the last Model element";
}

// Bit 32 marks an expanded item, so 33 (32 + 1) expands too. "-32" has to be refused as text:
// converted to a 32-bit unsigned it would be 0xFFFFFFE0, which has that bit set. 4294967328 is
// 2^32 + 32.
TEST_F(TreeTest, OnlyAStoredExpandedBitExpands) {
    // Values a hand-edited file may hold; a number beyond unsigned must not wrap into 32.
    const std::pair<const char*, bool> cases[] = {
        {"32", true},   {"33", true}, {"0", false},          {"abc", false},
        {"-32", false}, {"", false},  {"4294967328", false}, {" 32", false}};
    for (const auto& [value, expanded] : cases) {
        Load(std::string("<Model Name='A' File='A/A.swm' ItemState='") + value + "'/>");
        std::vector<ProjectTreeItem> items = BuildProjectTreeItems(*wsp, 0, 0);
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[1].state && (*items[1].state & 32), expanded) << "'" << value << "'";
        // Compares the optionals, so a value that does not parse must be "none" in both the tree
        // and the model list, not 0 in one of them.
        EXPECT_EQ(items[1].state, wsp->ListModels()[0].itemState) << "'" << value << "'";
    }
}

TEST_F(TreeTest, SelectionHints) {
    Load("<Model Name='A' File='A/A.swm'/><Model Name='S' File='S/S.swm' Child='1'/>");
    // The items are P, A, A's File line, Stations, S, S's File line, which puts S at index 4. With
    // hints 1 and 0 the station model is marked; with 1 and 1 it is not.
    EXPECT_EQ(Texts(1, 0)[4], "3:35:S*");
    EXPECT_EQ(Texts(1, 1)[4], "3:35:S") << "the last element is a station model";
    Load("<Model Name='S' File='S/S.swm' Child='1'/><Model Name='A' File='A/A.swm'/>");
    // A is now the last element of the file but still item 1, since the tree places stations after
    // the other models.
    EXPECT_EQ(Texts(1, 1)[1], "0:8:A*");
}

TEST_F(TreeTest, StationCountsAndEmptyProjects) {
    Load("");
    // Without any Model element the Stations folder is left out as well; a single ordinary model
    // is enough to bring it in with a count of 0.
    EXPECT_EQ(Texts(), std::vector<std::string>{"-1:0:P"});
    // A workspace that never loaded a file gives no items, not even a root.
    CProjectWorkspace none;
    EXPECT_TRUE(BuildProjectTreeItems(none, 0, 0).empty());

    std::string onlyModels = "<Model Name='A' File='A/A.swm'/>";
    Load(onlyModels);
    EXPECT_EQ(Texts().back(), "0:17:Stations (0)");

    std::string many;
    for (int i = 0; i < 1234; ++i)
        many += "<Model Name='S" + std::to_string(i) + "' File='S/S" + std::to_string(i) +
                ".swm' Child='1'/>";
    Load(many);
    std::vector<std::string> texts = Texts();
    EXPECT_EQ(texts[1], "0:17:Stations (1,234)");
    // Root and Stations folder make 2; each of the 1234 stations adds its name and one File line.
    EXPECT_EQ(texts.size(), 2u + 2 * 1234);
}

TEST_F(TreeTest, FileLinesNameTheirModel) {
    Load("");
    const std::string P = wsp->m_projectFolder;
    EXPECT_EQ(FileLineValue("File = A/A.swm"), "A/A.swm");
    EXPECT_EQ(FileLineValue("Stations (3)"), "");
    struct Case {
        const char* value;
        std::string path;
        bool exact, names;
    };
    // Values are made absolute before the comparison, which respects case. The exact flag decides
    // only whether the extension counts: "A/A.qx3" names A/A.swm without it and does not with it.
    const Case cases[] = {
        {"A/A.swm", P + "A/A.swm", false, true},
        {"A\\A.swm", P + "A/A.swm", true, true},  // a stored value may use backslashes
        {"A/A.qx3", P + "A/A.swm", false, true},  // the converted model keeps its entry
        {"A/A.qx3", P + "A/A.swm", true, false},
        {"XA/A.swm", P + "A/A.swm", false, false},  // no match on a part of the value
        {"A/A.swm", P + "B/A.swm", false, false},
        {"/elsewhere/M/M.swm", "/elsewhere/M/M.swm", true, true},
        {"a/a.swm", P + "A/A.swm", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileLineNamesModel(*wsp, c.value, c.path, c.exact), c.names) << c.value;

    // The active model is given without extension, so A.swm and A.qx3 both match P + "A/A". An
    // empty active path matches no line.
    EXPECT_TRUE(IsActiveModelLine(*wsp, "A/A.swm", P + "A/A"));
    EXPECT_TRUE(IsActiveModelLine(*wsp, "A\\A.qx3", P + "A/A"));
    EXPECT_TRUE(IsActiveModelLine(*wsp, "/elsewhere/M/M.swm", "/elsewhere/M/M"));
    EXPECT_FALSE(IsActiveModelLine(*wsp, "A.swm", P + "A"));  // no folder part: never bold
    EXPECT_FALSE(IsActiveModelLine(*wsp, "B/A.swm", P + "A/A"));
    EXPECT_FALSE(IsActiveModelLine(*wsp, "A/A.swm", ""));
}

TEST_F(TreeTest, PointEntryAtRewritesFileAndNameOnce) {
    Load("<Model Name='A' File='A/A.swm' Child='0'/><Model File='B/B.swm'/>");
    const std::string P = wsp->m_projectFolder;
    std::vector<ModelEntry> models = wsp->ListModels();
    ASSERT_EQ(models.size(), 2u);
    // False means that nothing was changed, here because the entry already points at this path.
    EXPECT_FALSE(PointEntryAt(*wsp, models[0].element, P + "A/A.swm"));  // unchanged
    EXPECT_TRUE(PointEntryAt(*wsp, models[0].element, P + "C/C.swm"));
    // Without a Name to set the entry stays as it was.
    EXPECT_FALSE(PointEntryAt(*wsp, models[1].element, P + "D/D.swm"));

    // The project file on disk holds the new entry.
    CProjectWorkspace reread;
    // A second workspace reads the file from disk. The test never calls SaveProject, so finding
    // the new entry there proves that PointEntryAt saves by itself. The new name "C" comes from
    // the file name.
    reread.SetProjectPath(wsp->ProjectFilePath());
    ASSERT_TRUE(reread.LoadProjectFile());
    models = reread.ListModels();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].name, "C");
    EXPECT_EQ(models[0].file, "C/C.swm");
    EXPECT_EQ(models[0].path, P + "C/C.swm");
    EXPECT_EQ(models[1].file, "B/B.swm");
}

}  // namespace
