// The application object: start-up and exit, the command line, the profile (the
// registry stand-in), the recent-file list, single instance, the document templates
// and the last stop of command routing.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/resources.h"

class QApplication;
class QEvent;
class QObject;

namespace platform {

class Profile;
class MdiFrame;
class SingleInstance;

// What the command line asks for.
struct CommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FileNothing };
    ShellCommand shell_command = FileNew;
    std::string file_name;
    bool show_splash = true;  // false with "/nosplash" or "-nosplash"
    // Parses arguments after the program name; the first one that is not a flag names
    // the file to open.
    void Parse(const std::vector<std::string>& args);
};

// Qt's application object as both programs make it. An exception that escapes a command, a
// slot or an event handler ends in its event delivery: it is shown to the user and the
// program carries on, so that a fault in one command never takes the open work with it.
std::unique_ptr<QApplication> MakeQtApplication(int& argc, char** argv);
// What the last line of defence says about an exception that reached it.
std::string UncaughtExceptionText(std::exception_ptr error);

class Application : public CommandTarget {
public:
    // `app_name` is the framework's application name (the profile's sub-key, the
    // single-instance name); empty takes string ids::kAppTitle.
    explicit Application(std::string app_name = {});
    ~Application() override;

    // The one application object (the most recently constructed one).
    static Application* Get();

    // Creates Qt's application object when none exists, runs InitInstance, the event
    // loop and ExitInstance; returns the process exit code.
    int Run(int argc, char** argv);

    virtual bool InitInstance();
    virtual int ExitInstance();
    // Opens a file through the document manager; null on failure.
    virtual Document* OpenDocumentFile(const std::string& path);

    const std::string& app_name() const { return app_name_; }
    void set_app_name(const std::string& name) { app_name_ = name; }
    // Arguments after the program name (Run sets them; tests may).
    void set_arguments(std::vector<std::string> args) { args_ = std::move(args); }
    const std::vector<std::string>& arguments() const { return args_; }
    void ParseCommandLine(CommandLineInfo& info) const { info.Parse(args_); }
    // Carries out the command line's request: File New, Open or nothing.
    bool ProcessShellCommand(const CommandLineInfo& info);
    // The folder of the program file, with a trailing '/'.
    static std::string ProgramFolder();

    // Resources: parsed from resource text and added to the string table.
    void LoadResources(std::string_view text, const std::string& source);
    const ResourceSet& resources() const { return resources_; }

    // The profile: SetRegistryKey("Kestra") binds it to the ini file of this program
    // under $XDG_CONFIG_HOME/Kestra/ (~/.config without the variable).
    void SetRegistryKey(const std::string& key);
    std::string profile_path() const;
    int GetProfileInt(const std::string& section, const std::string& entry, int def) const;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& def = {}) const;
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value);

    // With batching on, profile writes stay in memory; switching it off saves them in
    // one go (a settings save writes a hundred keys: one file replacement, not a hundred).
    void SetProfileBatch(bool on);

    // Recent files: LoadStdProfileSettings reads up to `max` entries.
    void LoadStdProfileSettings(int max_recent = 4);
    void AddToRecentFileList(const std::string& path);
    const std::vector<std::string>& recent_files() const { return recent_; }

    // Single instance: true when this is the first instance (it then listens for
    // later starts); false after handing the command line to the running one.
    bool CheckSingleInstance();
    // A later start handed over its arguments: the default brings the main window to
    // the front and opens a named file.
    virtual void OnSecondInstance(const std::vector<std::string>& args);

    // Templates and documents.
    DocManager& doc_manager() { return doc_manager_; }
    void AddDocTemplate(std::unique_ptr<DocTemplate> doc_template);

    MdiFrame* main_window() const { return main_window_; }
    void set_main_window(MdiFrame* frame) { main_window_ = frame; }

    // File New, Open, Save All, recent files, Exit and About are bound here.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    virtual void OnAppAbout() {}

    // Called when the program goes idle: the main frame's tool bars and status panes
    // are updated.
    virtual bool OnIdle(int count);

    // Every input event (keys, mouse, wheel) of every window passes here before the
    // window gets it; true swallows it. The default asks the message filters, in the
    // order they were added, until one swallows it.
    virtual bool PreTranslateMessage(QObject* target, QEvent* event);
    using MessageFilter = std::function<bool(QObject* target, QEvent* event)>;
    int AddMessageFilter(MessageFilter filter);
    void RemoveMessageFilter(int id);

private:
    std::string app_name_;
    std::vector<std::string> args_;
    ResourceSet resources_;
    std::string registry_key_;
    std::unique_ptr<Profile> profile_;
    std::vector<std::string> recent_;
    int max_recent_ = 4;
    DocManager doc_manager_;
    MdiFrame* main_window_ = nullptr;
    std::unique_ptr<SingleInstance> single_instance_;
    std::vector<std::pair<int, MessageFilter>> filters_;
    int next_filter_ = 1;
    std::unique_ptr<QApplication> own_qt_;
    Application* previous_;
};

}  // namespace platform
