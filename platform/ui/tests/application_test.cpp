// The application object: profile and recent files across a restart, dialog templates from the
// program's resources, command-line flags, the single instance and its private runtime folder.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/test_app.h"

namespace platform::testing {
namespace {

class ApplicationTest : public UiTest {};

// The inner scope ends the first program, so the second object can know the values only from the
// stored profile.
TEST_F(ApplicationTest, ProfileAndRecentFilesSurviveARestart) {
    {
        TestApp app;
        app.SetRegistryKey("Kestra");
        EXPECT_EQ(app.profile_path(), temp_dir() + "config/Kestra/Test App.ini");
        EXPECT_EQ(app.GetProfileInt("System", "Unit", -1), -1);
        EXPECT_TRUE(app.WriteProfileInt("System", "Unit", 3));
        // The line break and the equals sign would split or confuse a plain key=value line, so
        // this checks that they are stored in a form that reads back unchanged.
        EXPECT_TRUE(app.WriteProfileString("System", "Camera", "Cam\nwith = signs"));
        app.LoadStdProfileSettings(2);
        app.AddToRecentFileList("/a/one.note");
        app.AddToRecentFileList("/a/two.note");
        // Reopening moves a file to the front instead of listing it twice. With room for 2 the
        // list goes: one; two, one; one, two; three, one. The file two drops out.
        app.AddToRecentFileList("/a/one.note");
        app.AddToRecentFileList("/a/three.note");
    }
    TestApp again;
    again.SetRegistryKey("Kestra");
    EXPECT_EQ(again.GetProfileInt("System", "Unit", -1), 3);
    EXPECT_EQ(again.GetProfileString("System", "Camera"), "Cam\nwith = signs");
    EXPECT_EQ(again.GetProfileString("System", "Missing", "dflt"), "dflt");
    again.LoadStdProfileSettings(2);
    EXPECT_EQ(again.recent_files(), (std::vector<std::string>{"/a/three.note", "/a/one.note"}));
}

// With no key set, a write reports false, a read gives the caller's default (7, not the 3 just
// written) and the config folder made by SetUp stays empty.
TEST_F(ApplicationTest, WithoutRegistryKeyNothingIsStored) {
    TestApp app;
    EXPECT_FALSE(app.WriteProfileInt("System", "Unit", 3));
    EXPECT_EQ(app.GetProfileInt("System", "Unit", 7), 7);
    EXPECT_TRUE(std::filesystem::is_empty(temp_dir() + "config"));
}

TEST_F(ApplicationTest, DialogTemplatesOfTheProgramResourcesAreFound) {
    TestApp app;
    app.LoadResources("DIALOG 4711 100 50 \"Probe\"\n  DEFPUSHBUTTON 1 \"OK\" 10 10 40 14\nEND\n",
                      "probe");
    const DialogTemplate* t = FindDialogTemplate(4711);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Probe");
}

// Commands that fail in ways their own code did not catch.
class FaultyApp : public TestApp {
public:
    // Each command throws another kind of object: a standard exception, a file exception with
    // cause, path and error number, and a plain int that carries no message at all.
    FaultyApp() {
        OnCommand(40010, [this] {
            ++attempts;
            throw std::runtime_error("the scanner's reply was cut short");
        });
        OnCommand(40011, [this] {
            ++attempts;
            throw FileException(FileException::Cause::DiskFull, "/survey/out.pts", ENOSPC);
        });
        OnCommand(40012, [this] {
            ++attempts;
            throw 7;
        });
    }
    // Raised before each throw, so it shows that the command ran, and ran once, even though it
    // never finished.
    int attempts = 0;
};

TEST_F(ApplicationTest, AnExceptionOutOfACommandIsShownAndTheProgramCarriesOn) {
    FaultyApp app;
    // Creates the main frame that the commands are posted to.
    ASSERT_TRUE(app.InitInstance());
    const struct {
        unsigned id;
        const char* shown;
    } cases[] = {
        {40010, "the scanner's reply was cut short"},
        {40011, "Disk full while accessing /survey/out.pts."},
        {40012, "An unknown error"},
    };
    int attempts = 0;
    for (const auto& c : cases) {
        // Prompts pile up over the cases, so each round compares with the count at its start:
        // exactly one more box may appear.
        const size_t shown = responder().prompts().size();
        PostCommand(*app.frame, c.id);
        RunUntilIdle();
        EXPECT_EQ(app.attempts, ++attempts) << c.shown;
        ASSERT_EQ(responder().prompts().size(), shown + 1) << c.shown;
        const PromptRequest& prompt = responder().prompts().back();
        // Only part of the text is compared, so the message may have other words around it.
        EXPECT_NE(prompt.text.find(c.shown), std::string::npos) << prompt.text;
        EXPECT_EQ(prompt.icon, PromptIcon::Error);
        // The loop still delivers: the next command runs.
        const int before = app.shared_hits;
        PostCommand(*app.frame, 40002);
        RunUntilIdle();
        EXPECT_EQ(app.shared_hits, before + 1) << c.shown;
        // Fatal, because the next round dereferences the frame; an exception must not have closed
        // the window.
        ASSERT_FALSE(app.frame.isNull());
    }
    app.ExitInstance();
}

TEST(CommandLine, FileFlagsAndDefaults) {
    struct Case {
        std::vector<std::string> args;
        CommandLineInfo::ShellCommand command;
        std::string file;
        bool splash;
    };
    // A flag may start with '-' or '/' and its case does not matter. A leading slash alone does
    // not make a flag: "/x/p.SWJ" is taken as the file, with its case kept, and "second" is
    // dropped because the first file wins.
    const Case cases[] = {
        {{}, CommandLineInfo::FileNew, "", true},
        {{"p.swj"}, CommandLineInfo::FileOpen, "p.swj", true},
        {{"/nosplash", "/x/p.SWJ", "second"}, CommandLineInfo::FileOpen, "/x/p.SWJ", false},
        {{"-NoSplash"}, CommandLineInfo::FileNew, "", false},
    };
    for (const Case& c : cases) {
        CommandLineInfo info;
        info.Parse(c.args);
        EXPECT_EQ(info.shell_command, c.command);
        EXPECT_EQ(info.file_name, c.file);
        EXPECT_EQ(info.show_splash, c.splash);
    }
}

TEST_F(ApplicationTest, SecondInstanceHandsOverItsArgumentsAndEnds) {
    std::vector<std::vector<std::string>> received;
    SingleInstance first("Scene Weaver", temp_dir());
    ASSERT_TRUE(
        first.Acquire({}, [&](const std::vector<std::string>& a) { received.push_back(a); }));
    // The space in the program name becomes an underscore in the file name.
    EXPECT_EQ(first.lock_path(), temp_dir() + "Scene_Weaver.lock");
    {
        // A second object in the same process plays the second program. It is gone before the
        // event loop runs, so its arguments must reach the first instance without the sender still
        // being there.
        SingleInstance second("Scene Weaver", temp_dir());
        EXPECT_FALSE(second.Acquire({"/p/one.swj", "x"}, {}));
    }
    // Delivery needs the event loop and may take several rounds. The limit of 20 rounds makes a
    // lost message fail the test instead of hanging it.
    for (int i = 0; i < 20 && received.empty(); ++i)
        RunUntilIdle();
    // Fatal, since the next line reads the first element.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"/p/one.swj", "x"}));
    // Another program name is another instance.
    SingleInstance other("Lensfit Suite", temp_dir());
    EXPECT_TRUE(other.Acquire({}, {}));
}

TEST(InstanceMessage, ArgumentsAreTheNulEndedPartsOfAMessageWithinTheLimit) {
    using namespace std::string_literals;
    EXPECT_TRUE(DecodeInstanceMessage("").empty());
    // The s suffix keeps the inner NULs, where a plain literal would end at the first. Two NULs in
    // a row enclose an empty argument, which must not be lost.
    EXPECT_EQ(DecodeInstanceMessage("a\0\0b\0"s), (std::vector<std::string>{"a", "", "b"}));
    // The last part has no closing NUL, so it counts as incomplete and is left out.
    EXPECT_EQ(DecodeInstanceMessage("a\0cut"s), std::vector<std::string>{"a"});
    // One byte over the limit. Taken apart, these NULs would give a long list of empty arguments,
    // so an empty result shows that the length is checked first.
    const std::string huge(kMaxInstanceMessageBytes + 1, '\0');
    EXPECT_TRUE(DecodeInstanceMessage(huge).empty());
}

// The first object's destructor has to release the instance; otherwise the same name in the same
// folder would be refused.
TEST_F(ApplicationTest, InstanceEndsWithItsObjectAndTheNextStartIsFirst) {
    {
        SingleInstance first("Scene Weaver", temp_dir());
        ASSERT_TRUE(first.Acquire({}, {}));
    }
    SingleInstance next("Scene Weaver", temp_dir());
    EXPECT_TRUE(next.Acquire({}, {}));
}

TEST_F(ApplicationTest, RuntimeFolderIsPrivate) {
    std::string folder = PrivateRuntimeFolder();
    // mkdtemp makes the folder accessible to its owner only, so it is accepted; the result gains a
    // trailing slash that the variable does not have.
    EXPECT_EQ(folder, temp_dir());
    ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);  // shared with everyone: not taken
    // For user id 1000 this is /tmp/kestra-1000.
    const std::string standing = "/tmp/kestra-" + std::to_string(::getuid());
    // Asked before the call below, which may create the folder; one that was already there must
    // not be removed at the end.
    const bool stood = std::filesystem::exists(standing);
    const std::string fallback = PrivateRuntimeFolder();
    EXPECT_NE(fallback, "/tmp/");
    // The folder made for the question goes again: the suite leaves nothing in /tmp.
    if (!stood || fallback != standing + "/")
        std::filesystem::remove(fallback);
}

}  // namespace
}  // namespace platform::testing
