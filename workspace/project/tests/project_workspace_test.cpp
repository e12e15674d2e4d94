// The project file, checked with xmllint: new projects, models added relative or absolute, legacy
// models, hand-edited and hostile files, entries outside the project refused, and rename, copy
// and delete that stay inside the project.
#include "workspace/project/project_workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::XmlNode;
using namespace project_text;

// Each test starts with an empty place folder and a workspace without a project; MakeProject or
// SetProjectPath gives it one. Messages go to the recording prompts, so tests can count them and
// compare their text.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        place = dir.path() + "/Projects/";
        fs::create_directories(place);
    }
    // A project made in the place, as New Project makes it.
    void MakeProject(const std::string& name = "Site") {
        ASSERT_TRUE(ws.CreateProject(place, name));
    }
    // A model folder with its archive and a side file.
    std::string MakeModel(const std::string& folder, const std::string& name) {
        // The folder must end in '/', since the name is appended directly. The .swm and .shape
        // files share the model's name and other.txt does not, which lets the rename test tell
        // files that must follow the label from one that must keep its name.
        fs::create_directories(folder + name);
        const std::string path = folder + name + "/" + name + ".swm";
        testsupport::WriteFileBytes(path, "model");
        testsupport::WriteFileBytes(folder + name + "/" + name + ".shape", "layers");
        testsupport::WriteFileBytes(folder + name + "/other.txt", "other");
        return path;
    }
    // Reads the file on disk, not the DOM, so a check on this text also shows that the change was
    // saved.
    std::string FileText() const { return testsupport::ReadFileBytes(ws.ProjectFilePath()); }

    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    std::string place;
    CProjectWorkspace ws;
};

TEST_F(ProjectTest, NewProjectFileHoldsExactlyTheRootAndIsXml) {
    MakeProject();
    const std::string file = place + "Site/Site.swj";
    EXPECT_EQ(ws.ProjectFilePath(), file);
    EXPECT_EQ(FileText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Project Name=\"Site\" File=\"" +
                  file + "\" ItemState=\"32\" Child=\"0\"/>\n");
    // The byte comparison above needs no tool and has already run; only what follows depends on
    // xmllint.
    if (testsupport::FindTool("xmllint").empty())
        GTEST_SKIP() << "xmllint missing";
    std::string out;
    EXPECT_EQ(testsupport::RunTool("xmllint", {"--noout", file}, &out), 0) << out;
    // The only element is the root: a new project has no Model entries.
    EXPECT_EQ(testsupport::RunTool("xmllint", {"--xpath", "count(//*)", file}, &out), 0);
    EXPECT_EQ(out, "1\n");
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(ProjectTest, AddedModelsAreWrittenRelativeOrAbsolute) {
    MakeProject();
    const std::string inside = MakeModel(ws.m_projectFolder, "M");
    ASSERT_TRUE(ws.AddModelToProject(inside, 0));
    // The project folder appears in this path, but not at its start.
    const std::string elsewhere = dir.path() + "/other" + ws.m_projectFolder + "N/N.swm";
    // No file exists at this path, and the entry is added all the same. The child flag 1 is stored
    // as Child="1".
    ASSERT_TRUE(ws.AddModelToProject(elsewhere, 1));
    const std::string text = FileText();
    EXPECT_NE(text.find("  <Model Name=\"M\" File=\"M/M.swm\" ItemState=\"32\" Child=\"0\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("<Model Name=\"N\" File=\"" + elsewhere + "\" ItemState=\"32\" Child=\"1\"/>"),
        std::string::npos)
        << text;
    // An if instead of a skip, because the path checks further down must run without xmllint too.
    if (!testsupport::FindTool("xmllint").empty()) {
        std::string out;
        EXPECT_EQ(testsupport::RunTool(
                      "xmllint", {"--xpath", "count(/Project/Model)", ws.ProjectFilePath()}, &out),
                  0);
        EXPECT_EQ(out, "2\n");
        EXPECT_EQ(testsupport::RunTool(
                      "xmllint",
                      {"--xpath", "string(/Project/Model[1]/@File)", ws.ProjectFilePath()}, &out),
                  0);
        EXPECT_EQ(out, "M/M.swm\n");
    }

    std::string out;
    EXPECT_EQ(ws.MakeRelativePath("", out), -1);
    // The three results side by side: -1 for an empty path, 1 with the project folder cut off, 0
    // with the path handed back whole.
    EXPECT_EQ(ws.MakeRelativePath(inside, out), 1);
    EXPECT_EQ(out, "M/M.swm");
    EXPECT_EQ(ws.MakeRelativePath(elsewhere, out), 0);
    EXPECT_EQ(out, elsewhere);
    std::string rel = "M\\M.swm";
    // Joining also turns the backslash into '/', so the result equals the path MakeModel built.
    // The second call finds it absolute, returns 0 and leaves it alone.
    EXPECT_EQ(CProjectWorkspace::MakeAbsolutePath(ws.m_projectFolder, rel), 1);
    EXPECT_EQ(rel, inside);
    EXPECT_EQ(CProjectWorkspace::MakeAbsolutePath(ws.m_projectFolder, rel), 0);
    EXPECT_EQ(rel, inside);
}

TEST_F(ProjectTest, ListedModelsAreFoundByFolderAndName) {
    MakeProject();
    const std::string m = MakeModel(ws.m_projectFolder, "M");
    EXPECT_EQ(ws.IsModelInProject(m), 0);
    EXPECT_EQ(ws.IsModelInProject(""), -1);
    ws.AddModelToProject(m, 0);
    EXPECT_EQ(ws.IsModelInProject(m), 1);
    EXPECT_EQ(ws.IsModelInProject(ws.m_projectFolder + "M/M.qx4"), 1) << "any extension";
    // Ignoring the extension does not loosen the rest: the same folder with another file name is
    // not a match.
    EXPECT_EQ(ws.IsModelInProject(ws.m_projectFolder + "M/Other.swm"), 0);
    // Called directly twice, the list takes it twice.
    ws.AddModelToProject(m, 0);
    // AddModelToProject makes no duplicate check of its own. A caller that wants each model listed
    // once has to ask IsModelInProject first.
    EXPECT_EQ(ws.ListModels().size(), 2u);
}

TEST_F(ProjectTest, DefaultNameSkipsExistingFolders) {
    fs::create_directories(place + "Project1");
    fs::create_directories(place + "Project2");
    // Numbering starts at 1 and takes the first free number; with Project1 and Project2 present
    // that is 3.
    EXPECT_EQ(ws.ProposeProjectName(place), "Project3");
    ws.m_instrumentData = 1;
    ws.m_jobName = "J";
    // With instrument data the bare job name is tried first, and the numbered form only once a
    // folder of that name exists. J and J_1 are then taken, which gives J_2.
    EXPECT_EQ(ws.ProposeProjectName(place), "J");
    fs::create_directories(place + "J");
    fs::create_directories(place + "J_1");
    EXPECT_EQ(ws.ProposeProjectName(place), "J_2");
}

TEST_F(ProjectTest, NewProjectChecksNameAndPlace) {
    fs::create_directories(place + "Taken");
    // A name that is blank after trimming gives a message number for the caller to show, while
    // "a/b" and ".." give kNameRefused because their message has already been shown. " Taken "
    // collides only after trimming, so the check for an existing folder must use the trimmed name.
    struct Case {
        std::string place, name;
        unsigned result;
    } cases[] = {
        {place, "  ", kIdsInvalidProjectName},
        {place, "a/b", CProjectWorkspace::kNameRefused},
        {place, "..", CProjectWorkspace::kNameRefused},
        {"  ", "New", kIdsIncorrectPlace},
        {place, " Taken ", kIdsSameProject},
        {place, " Fresh ", 0},
    };
    // Each case is copied because CheckNewProject trims its arguments in place through non-const
    // references.
    for (Case c : cases)
        EXPECT_EQ(ws.CheckNewProject(c.place, c.name), c.result) << c.name;
    std::string p = " " + place + " ", n = " Fresh ";
    ws.CheckNewProject(p, n);
    EXPECT_EQ(n, "Fresh");
    EXPECT_EQ(p, place);
    // The refused names above have left messages behind; without clearing, the count of one below
    // would not hold.
    prompts.Clear();
    // Two folder levels, "missing" and "deeper", are absent here, and CreateProject makes only the
    // project folder itself.
    EXPECT_FALSE(ws.CreateProject(dir.path() + "/missing/deeper/", "X"));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Cannot create new project folder.");
}

TEST_F(ProjectTest, LegacyModelOpensAsProjectBesideIt) {
    const std::string folder = place + "Old/";
    fs::create_directories(folder);
    testsupport::WriteFileBytes(folder + "Old.qx4", "legacy");
    // True because the project file path ends in .swj and so differs from the .qx4 path that was
    // passed in.
    EXPECT_TRUE(ws.SetProjectPath(folder + "Old.qx4"));
    EXPECT_EQ(ws.m_pathName, folder + "Old.swj");
    // There is no Old.swj yet, so loading creates it. The legacy model is not listed by this: the
    // project starts empty, and adding the model is a separate step.
    ASSERT_TRUE(ws.LoadProjectFile());
    EXPECT_TRUE(fs::exists(folder + "Old.swj"));
    EXPECT_TRUE(ws.ListModels().empty());
    CProjectWorkspace again;
    // The extension is recognised without regard to case and the path is kept as given, so nothing
    // differs and the result is false.
    EXPECT_FALSE(again.SetProjectPath(folder + "Old.SWJ"));
}

TEST_F(ProjectTest, HandEditedFileIsReadWithAttributeNamesWithoutCase) {
    const std::string folder = place + "Hand/";
    fs::create_directories(folder + "A");
    testsupport::WriteFileBytes(
        folder + "Hand.swj",
        "<?xml version='1.0'?>\n<Project Name='Hand'>\n<Model name='A' file='A\\A.swm' "
        "child='1' itemstate='0'/>\n<Group><Model Name='B' File='B/B.swm'/></Group>\n"
        "<Extra keep='yes'/></Project>");
    ws.SetProjectPath(folder + "Hand.swj");
    ASSERT_TRUE(ws.LoadProjectFile());
    std::vector<ModelEntry> models = ws.ListModels();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].name, "A");
    EXPECT_EQ(models[0].file, "A/A.swm");
    EXPECT_TRUE(models[0].child);
    // A stored 0 is a real value and must stay distinct from the missing ItemState of B, which
    // gives none.
    EXPECT_EQ(models[0].itemState, 0u);
    EXPECT_EQ(models[0].path, folder + "A/A.swm");
    EXPECT_EQ(models[1].name, "B") << "a Model anywhere is listed";
    EXPECT_FALSE(models[1].itemState);
    // The root's direct children only.
    EXPECT_EQ(ws.IsModelInProject(folder + "B/B.swm"), 0);
    EXPECT_EQ(ws.IsModelInProject(folder + "A/A.swm"), 1);
    // What the reader does not use is written back.
    ASSERT_EQ(ws.SaveProject(), 1);
    // The input had single quotes; the writer puts double quotes, so the search has to use those.
    EXPECT_NE(FileText().find("<Extra keep=\"yes\"/>"), std::string::npos);
}

TEST_F(ProjectTest, DamagedOrHostileFilesAreRefusedWithAReason) {
    const std::string folder = place + "Bad/";
    fs::create_directories(folder);
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"<Project Name='x'>\n<Model>\n</Project>", "it is not well-formed XML (line 3)."},
        {"<!DOCTYPE p [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
         "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><Project Name='&c;'/>",
         "it declares entities, which a project file never holds."},
        {"<!DOCTYPE p [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><Project Name='&x;'/>",
         "it declares entities, which a project file never holds."},
        {"<!DOCTYPE Project SYSTEM 'http://127.0.0.1:9/p.dtd'><Project/>",
         "it names an external document type, which is never fetched."},
    };
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(folder + "Bad.swj", c.text);
        // A new workspace for each text, so that no list from an earlier case can answer the
        // checks below.
        CProjectWorkspace bad;
        bad.SetProjectPath(folder + "Bad.swj");
        prompts.Clear();
        EXPECT_FALSE(bad.LoadProjectFile());
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].text,
                  "'" + folder + "Bad.swj'\nThe project file was not read: " + c.reason);
        // No list, nothing written over the file.
        EXPECT_EQ(bad.IsModelInProject(folder + "M/M.swm"), -1);
        EXPECT_FALSE(bad.AddModelToProject(folder + "M/M.swm", 0));
        EXPECT_EQ(testsupport::ReadFileBytes(folder + "Bad.swj"), c.text);
    }
}

// What the writer stores the reader takes back: a model outside the project folder is
// listed by its absolute path (a reference), and comes back as that reference.
TEST_F(ProjectTest, AReferenceToAModelOutsideTheProjectComesBackAsWritten) {
    MakeProject();
    const std::string outside = MakeModel(dir.path() + "/", "Elsewhere");
    const std::string inside = MakeModel(ws.m_projectFolder, "Here");
    // Lies outside the project folder, so the entry keeps the absolute path, while the next one is
    // cut to "Here/Here.swm".
    ASSERT_TRUE(ws.AddModelToProject(outside, 0));
    ASSERT_TRUE(ws.AddModelToProject(inside, 0));
    CProjectWorkspace loaded;
    loaded.SetProjectPath(ws.ProjectFilePath());
    ASSERT_TRUE(loaded.LoadProjectFile());
    const std::vector<ModelEntry> models = loaded.ListModels();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].file, outside);
    EXPECT_EQ(models[0].place, EntryPlace::Reference);
    EXPECT_EQ(models[0].path, outside);
    EXPECT_EQ(models[1].file, "Here/Here.swm");
    EXPECT_EQ(models[1].place, EntryPlace::Inside);
    // References are found by their absolute path in the same way as models inside the folder.
    EXPECT_EQ(loaded.IsModelInProject(outside), 1);
    EXPECT_TRUE(loaded.RefusedEntries().empty());
}

TEST_F(ProjectTest, EntriesOutsideTheProjectAreRefusedAndReported) {
    MakeProject();
    const std::string secret = MakeModel(dir.path() + "/", "Secret");
    fs::create_directories(ws.m_projectFolder + "Link");
    // By its text, Link/Escape/Secret.swm lies inside the project. Only following the symbolic
    // link shows that it leads out, so comparing path prefixes is not enough.
    fs::create_symlink(dir.path() + "/Secret", ws.m_projectFolder + "Link/Escape");
    MakeModel(ws.m_projectFolder, "Good");
    // Replaces the file behind the back of ws, whose DOM still has no models; the entries are
    // therefore read through a second workspace. Both climbing paths really reach Secret.swm: from
    // Projects/Site, two steps up is the temporary folder.
    testsupport::WriteFileBytes(ws.ProjectFilePath(),
                                std::string("<Project Name='Site'>"
                                            "<Model Name='Good' File='Good/Good.swm'/>"
                                            "<Model Name='Abs' File='") +
                                    secret +
                                    "'/>"
                                    "<Model Name='Up' File='../../Secret/Secret.swm'/>"
                                    "<Model Name='Mid' File='Good/../../../Secret/Secret.swm'/>"
                                    "<Model Name='Drive' File='C:\\Data\\X.swm'/>"
                                    "<Model Name='Link' File='Link/Escape/Secret.swm'/>"
                                    "<Model Name='Empty' File=''/></Project>");
    CProjectWorkspace loaded;
    loaded.SetProjectPath(ws.ProjectFilePath());
    ASSERT_TRUE(loaded.LoadProjectFile());
    std::vector<ModelEntry> models = loaded.ListModels();
    // Refused entries stay in the list with their place set, so code that opens models has to test
    // IsOpenable first.
    ASSERT_EQ(models.size(), 7u);
    EXPECT_EQ(models[0].place, EntryPlace::Inside);
    EXPECT_EQ(models[1].place, EntryPlace::Reference) << "an absolute path is a reference";
    EXPECT_EQ(models[1].path, secret);
    // A ".." makes an entry Invalid wherever it stands, at the start as in Up or after a real
    // folder as in Mid.
    EXPECT_EQ(models[2].place, EntryPlace::Invalid);
    EXPECT_EQ(models[3].place, EntryPlace::Invalid);
    EXPECT_EQ(models[4].place, EntryPlace::Outside);
    EXPECT_EQ(models[5].place, EntryPlace::Outside) << "a link out of the folder";
    EXPECT_EQ(models[6].place, EntryPlace::Invalid);
    prompts.Clear();
    EXPECT_TRUE(loaded.ReportRefusedEntries());
    ASSERT_EQ(prompts.shown().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Up is the first name reported, since Good is inside and Abs is an accepted reference.
    EXPECT_EQ(prompts.shown()[0].text.rfind("These model entries name files outside the "
                                            "project folder and are not used:\n"
                                            "Up (../../Secret/Secret.swm)",
                                            0),
              0u)
        << prompts.shown()[0].text;
    // Nothing outside is renamed or deleted, references included.
    for (size_t i = 1; i < models.size(); ++i) {
        EXPECT_EQ(loaded.DeletableModelFolder(models[i]), "");
        // RenameModel gets only the element, not the entry with its place, so it has to work out
        // the place again before touching files.
        EXPECT_EQ(loaded.RenameModel(models[i].element, "New"), RenameResult::Refused);
    }
    EXPECT_TRUE(fs::exists(secret));
    // The folder comes back without a closing '/', unlike m_projectFolder.
    EXPECT_EQ(loaded.DeletableModelFolder(models[0]), ws.m_projectFolder + "Good");
}

TEST_F(ProjectTest, RenameRenamesFilesAndFolderAndRewritesTheEntry) {
    MakeProject();
    const std::string m = MakeModel(ws.m_projectFolder, "M");
    ws.AddModelToProject(m, 0);
    MakeModel(ws.m_projectFolder, "Taken");
    XmlNode element = ws.ListModels()[0].element;
    prompts.Clear();
    // A blank name trims to nothing and is treated as no change, without a message. That is why
    // four calls leave only three messages below.
    EXPECT_EQ(ws.RenameModel(element, "  "), RenameResult::Unchanged);
    EXPECT_EQ(ws.RenameModel(element, "a*b"), RenameResult::InvalidName);
    // Taken is a folder beside M in the project, so renaming the folder M would collide with it.
    EXPECT_EQ(ws.RenameModel(element, "Taken"), RenameResult::NameUsed);
    // Collides with other.txt in the model's own folder, because names are compared without their
    // extension.
    EXPECT_EQ(ws.RenameModel(element, "other"), RenameResult::NameUsed) << "a file of the folder";
    ASSERT_EQ(prompts.shown().size(), 3u);
    EXPECT_EQ(prompts.shown()[1].text, "This model name is already used.");
    // The new label is trimmed first. M.swm and M.shape take the name Wall, while other.txt only
    // moves along with the renamed folder.
    EXPECT_EQ(ws.RenameModel(element, " Wall "), RenameResult::Renamed);
    const std::string folder = ws.m_projectFolder + "Wall/";
    EXPECT_TRUE(fs::exists(folder + "Wall.swm"));
    EXPECT_TRUE(fs::exists(folder + "Wall.shape"));
    EXPECT_TRUE(fs::exists(folder + "other.txt"));
    EXPECT_FALSE(fs::exists(ws.m_projectFolder + "M"));
    EXPECT_NE(FileText().find("<Model Name=\"Wall\" File=\"Wall/Wall.swm\""), std::string::npos)
        << FileText();
}

TEST_F(ProjectTest, RenamingAModelBesideTheProjectFileKeepsTheProjectFile) {
    // A legacy model opens as the project beside it: both share the name.
    const std::string folder = place + "Old/";
    fs::create_directories(folder);
    testsupport::WriteFileBytes(folder + "Old.qx4", "legacy");
    ws.SetProjectPath(folder + "Old.qx4");
    ASSERT_TRUE(ws.LoadProjectFile());
    ASSERT_TRUE(ws.AddModelToProject(folder + "Old.qx4", 0));
    // The model lies directly in the project folder, so that folder is not renamed, only the files
    // named Old. Old.swj also carries this name and must be left out, or the project would lose
    // its own file.
    EXPECT_EQ(ws.RenameModel(ws.ListModels()[0].element, "New"), RenameResult::Renamed);
    EXPECT_TRUE(fs::exists(folder + "New.qx4"));
    EXPECT_FALSE(fs::exists(folder + "Old.qx4"));
    EXPECT_FALSE(fs::exists(folder + "New.swj")) << "the project file is no model file";
    EXPECT_NE(
        testsupport::ReadFileBytes(folder + "Old.swj").find("<Model Name=\"New\" File=\"New.qx4\""),
        std::string::npos);
}

TEST_F(ProjectTest, DeletingAModelNeverTakesAnotherListedModelWithIt) {
    MakeProject();
    const std::string shared = ws.m_projectFolder + "Shared/";
    fs::create_directories(shared + "Deep");
    testsupport::WriteFileBytes(shared + "A.swm", "a");
    testsupport::WriteFileBytes(shared + "Deep/B.swm", "b");
    ws.AddModelToProject(shared + "A.swm", 0);
    ws.AddModelToProject(shared + "Deep/B.swm", 0);
    std::vector<ModelEntry> models = ws.ListModels();
    ASSERT_EQ(models.size(), 2u);
    // Deleting the Shared folder would also remove Deep/B.swm below it, so for A only the
    // reference may be cleared. B's folder holds no other listed model and can go.
    EXPECT_EQ(ws.DeletableModelFolder(models[0]), "") << "the folder holds B too";
    EXPECT_EQ(ws.DeletableModelFolder(models[1]), shared + "Deep");
    ASSERT_TRUE(ws.RemoveEntry(models[1].element));
    // The entries are listed again after the removal. B.swm is still on disk, but it is no longer
    // listed, and only listed models protect a folder.
    EXPECT_EQ(ws.DeletableModelFolder(ws.ListModels()[0]), ws.m_projectFolder + "Shared")
        << "alone in its folder";
}

TEST_F(ProjectTest, CopyAndDeleteStayInsideTheProject) {
    MakeProject();
    const std::string source = MakeModel(dir.path() + "/", "Ext");
    // CopyModelIntoProject rewrites its argument to point at the copy, so the source path is kept
    // apart for the second copy.
    std::string path = source;
    ASSERT_EQ(ws.CopyModelIntoProject(path), 1);
    EXPECT_EQ(path, ws.m_projectFolder + "Ext/Ext.swm");
    EXPECT_TRUE(fs::exists(path));
    // A second copy takes another name.
    std::string again = source;
    ASSERT_EQ(ws.CopyModelIntoProject(again), 1);
    EXPECT_NE(again, path);
    EXPECT_TRUE(fs::exists(again));
    ws.AddModelToProject(path, 0);
    // A model whose folder is the project folder itself is never deleted with it.
    testsupport::WriteFileBytes(ws.m_projectFolder + "Flat.swm", "x");
    ws.AddModelToProject(ws.m_projectFolder + "Flat.swm", 0);
    std::vector<ModelEntry> models = ws.ListModels();
    // The second copy was never added to the list, so there are two entries: Ext and Flat.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(ws.DeletableModelFolder(models[0]), ws.m_projectFolder + "Ext");
    // Flat.swm has the project folder itself as its folder, and only a folder strictly below that
    // may be removed.
    EXPECT_EQ(ws.DeletableModelFolder(models[1]), "");
    EXPECT_TRUE(ws.RemoveEntry(models[0].element));
    EXPECT_EQ(ws.ListModels().size(), 1u);
    // Checked on disk: RemoveEntry has saved the list without the entry.
    EXPECT_EQ(FileText().find("Ext/Ext.swm"), std::string::npos);
}

}  // namespace
