/*
 * Takes a program from start to exit and serves its standard commands, ini-file profile,
 * recent-file list and resources. Run fixes the order: Qt's object, number locale, arguments,
 * prompts and input filter, then InitInstance, the event loop and ExitInstance. Until
 * SetRegistryKey has made the profile, reads give the caller's default and writes return false, so
 * that call comes before LoadStdProfileSettings. Application objects chain through g_app, which
 * points at the newest one.
 */
#include "platform/ui/application.h"
#include "platform/ui/input.h"

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/text.h"

namespace platform {

namespace {

Application* g_app = nullptr;
QtPrompts g_qt_prompts;

constexpr const char* kRecentSection = "Recent File List";

// An empty variable counts as unset. Without XDG_CONFIG_HOME and HOME the profile lands under the
// current directory.
std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config";
    return ".";
}

// The event loop's last line of defence: see MakeQtApplication.
class GuardedQtApplication : public QApplication {
public:
    GuardedQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            const std::string text = UncaughtExceptionText(std::current_exception());
            std::fprintf(stderr, "%s\n", text.c_str());
            // A second fault while the message is up must not stack boxes without end.
            static bool showing = false;
            // A fault raised while the box is up re-enters this function, and its text goes to
            // stderr alone.
            if (!showing) {
                showing = true;
                // An exception from the message itself is dropped here: it must not leave notify,
                // and showing has to fall back to false.
                try {
                    ShowMessage(text, {}, PromptButtons::Ok, PromptIcon::Error);
                } catch (...) {
                }
                showing = false;
            }
            // True tells Qt the event was dealt with, though its handler was cut short.
            return true;
        }
    }
};

}  // namespace

std::unique_ptr<QApplication> MakeQtApplication(int& argc, char** argv) {
    return std::make_unique<GuardedQtApplication>(argc, argv);
}

// Rethrowing lets the catch clauses sort the error by type; std::bad_alloc has to stand before its
// base std::exception. A null pointer throws nothing and leaves the cause empty.
std::string UncaughtExceptionText(std::exception_ptr error) {
    std::string cause;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const FileException& e) {
        cause = ErrorMessage(e);  // the file and the cause, as every writer says them
    } catch (const std::bad_alloc& e) {
        cause = ErrorMessage(e);
    } catch (const std::exception& e) {
        cause = e.what();
    } catch (...) {
        cause = "An unknown error";
    }
    return "The command was stopped by an unexpected error.\n\n" + cause +
           "\n\nThe program carries on; check the result of the command before you save.";
}

void CommandLineInfo::Parse(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        // A dot makes an argument a file even with a leading slash: "/nosplash" is a flag,
        // "/tmp/a.dat" a file. A lone "-" is too short for a flag.
        bool flag =
            a.size() > 1 && (a[0] == '-' || a[0] == '/') && a.find('.') == std::string::npos;
        if (flag) {
            std::string name = a.substr(a[1] == '-' ? 2 : 1);
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == "nosplash" || name == "embedding" || name == "automation")
                show_splash = false;
            continue;
        }
        if (file_name.empty()) {
            file_name = a;
            shell_command = FileOpen;
        }
    }
}

// The first binding of an id stands, so a later OnCommand for one of these ids in a derived class
// has no effect.
Application::Application(std::string app_name) : app_name_(std::move(app_name)), previous_(g_app) {
    g_app = this;
    OnCommand(cmd::kFileNew, [this] { OnFileNew(); });
    OnCommand(cmd::kFileOpen, [this] { OnFileOpen(); });
    OnCommand(cmd::kFileSaveAll, [this] { doc_manager_.SaveAll(); });
    OnCommand(cmd::kAppExit, [this] { OnAppExit(); });
    OnCommand(cmd::kAppAbout, [this] { OnAppAbout(); });
    // The id's distance from kFileMru1 is the list index: 57618 gives 2, the third path. Ids past
    // the list's end do nothing.
    OnCommandRange(cmd::kFileMru1, cmd::kFileMruLast, [this](unsigned id) {
        size_t i = id - cmd::kFileMru1;
        if (i < recent_.size()) {
            // A copy, since recent_ may change while the document opens.
            std::string path = recent_[i];
            if (!OpenDocumentFile(path)) {
                recent_.erase(recent_.begin() + long(i));
                LoadStdProfileSettings(max_recent_);  // keep the profile in step
            }
        }
    });
}

// Hands g_app back to the object made before this one, which relies on objects going in reverse
// order of making.
Application::~Application() {
    if (g_app == this)
        g_app = previous_;
    if (single_instance_)
        single_instance_.reset();
}

Application* Application::Get() {
    return g_app;
}

int Application::Run(int argc, char** argv) {
    // An existing Qt object is reused and not owned. The locale call has to follow this step,
    // because on Unix Qt's constructor takes the locale from the environment.
    if (!QApplication::instance())
        own_qt_ = MakeQtApplication(argc, argv);
    // Numbers in files are written and read in the C locale whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    args_.clear();
    for (int i = 1; i < argc; ++i)
        args_.emplace_back(argv[i]);
    // The prompts stay set until ExitInstance is done, as closing documents there may still have
    // to ask.
    SetPromptService(&g_qt_prompts);
    EnsureInputFilter();
    // aboutToBlock fires when the loop has run out of events and is about to wait, which serves as
    // the idle moment.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     QApplication::instance(), [this] { OnIdle(0); });
    int code = 0;
    // A false InitInstance skips the event loop, but ExitInstance still runs. The larger code
    // wins: 0 from the loop and 3 from ExitInstance return 3.
    if (InitInstance()) {
        code = QApplication::exec();
    }
    code = std::max(code, ExitInstance());
    SetPromptService(nullptr);
    return code;
}

bool Application::InitInstance() {
    if (app_name_.empty())
        app_name_ = LoadResourceString(ids::kAppTitle);
    return true;
}

int Application::ExitInstance() {
    doc_manager_.CloseAllDocuments();
    single_instance_.reset();
    return 0;
}

Document* Application::OpenDocumentFile(const std::string& path) {
    return doc_manager_.OpenDocumentFile(path);
}

bool Application::ProcessShellCommand(const CommandLineInfo& info) {
    switch (info.shell_command) {
        case CommandLineInfo::FileNothing:
            return true;
        case CommandLineInfo::FileNew:
            if (!doc_manager_.templates().empty())
                doc_manager_.OnFileNew();
            return true;
        case CommandLineInfo::FileOpen:
            return OpenDocumentFile(info.file_name) != nullptr;
    }
    return false;
}

// Follows Linux's link to the running binary: "/opt/x/bin/prog" gives "/opt/x/bin/". If the link
// cannot be read, the current directory stands in.
std::string Application::ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

// Parses into a set of its own, then merges it kind by kind: an id loaded again replaces the
// earlier entry and the other entries stay.
void Application::LoadResources(std::string_view text, const std::string& source) {
    ResourceSet set;
    ParseResources(text, source, set);
    RegisterResourceStrings(set);
    for (auto& [id, s] : set.strings)
        resources_.strings[id] = s;
    for (auto& [id, m] : set.menus)
        resources_.menus[id] = m;
    for (auto& [id, a] : set.accelerators)
        resources_.accelerators[id] = a;
    for (auto& [id, t] : set.toolbars)
        resources_.toolbars[id] = t;
    for (auto& [id, d] : set.dialogs)
        resources_.dialogs[id] = d;
    for (auto& [id, b] : set.bitmaps)
        resources_.bitmaps[id] = b;
    for (auto& [id, i] : set.icons)
        resources_.icons[id] = i;
    for (auto& [id, c] : set.cursors)
        resources_.cursors[id] = c;
    RegisterImageResources(set);
}

// The name is read once here, so a later set_app_name does not move the file. Key "Key" and name
// "Viewer" give "Key/Viewer.ini" under the configuration folder.
void Application::SetRegistryKey(const std::string& key) {
    registry_key_ = key;
    std::string name = app_name_.empty() ? LoadResourceString(ids::kAppTitle) : app_name_;
    profile_ =
        std::make_unique<Profile>(Profile::AtPath(ConfigHome() + "/" + key + "/" + name + ".ini"));
}

void Application::SetProfileBatch(bool on) {
    if (!profile_)
        return;
    profile_->SetAutoSave(!on);
    if (!on)
        profile_->Save();
}

std::string Application::profile_path() const {
    return profile_ ? profile_->path() : std::string();
}

int Application::GetProfileInt(const std::string& section, const std::string& entry,
                               int def) const {
    return profile_ ? profile_->GetInt(section, entry, def) : def;
}

bool Application::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return profile_ && profile_->WriteInt(section, entry, value);
}

std::string Application::GetProfileString(const std::string& section, const std::string& entry,
                                          const std::string& def) const {
    return profile_ ? profile_->GetString(section, entry, def) : def;
}

bool Application::WriteProfileString(const std::string& section, const std::string& entry,
                                     const std::string& value) {
    return profile_ && profile_->WriteString(section, entry, value);
}

void Application::LoadStdProfileSettings(int max_recent) {
    // The id range holds 57631 - 57616 + 1 = 16 entries, so 20 becomes 16 and a negative count 0.
    max_recent_ = std::clamp(max_recent, 0, int(cmd::kFileMruLast - cmd::kFileMru1 + 1));
    if (!recent_.empty()) {
        // Called again after a change: write the list back.
        for (int i = 0; i < max_recent_; ++i)
            WriteProfileString(kRecentSection, "File" + std::to_string(i + 1),
                               size_t(i) < recent_.size() ? recent_[size_t(i)] : std::string());
        return;
    }
    for (int i = 0; i < max_recent_; ++i) {
        std::string p = GetProfileString(kRecentSection, "File" + std::to_string(i + 1));
        if (!p.empty())
            recent_.push_back(p);
    }
}

// Moves a known path to the front instead of listing it twice: with a limit of 4, adding c to a,
// b, c gives c, a, b. Paths compare as plain text, so two spellings of one file are two entries.
void Application::AddToRecentFileList(const std::string& path) {
    if (max_recent_ == 0 || path.empty())
        return;
    recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > size_t(max_recent_))
        recent_.resize(size_t(max_recent_));
    // Slots past the list's end are written as empty strings, or old entries would come back at
    // the next load.
    for (int i = 0; i < max_recent_; ++i)
        WriteProfileString(kRecentSection, "File" + std::to_string(i + 1),
                           size_t(i) < recent_.size() ? recent_[size_t(i)] : std::string());
}

// The name and arguments must be set by now, as both are passed on. On failure the object is
// dropped and this process does not listen.
bool Application::CheckSingleInstance() {
    single_instance_ = std::make_unique<SingleInstance>(app_name_);
    if (single_instance_->Acquire(
            args_, [this](const std::vector<std::string>& args) { OnSecondInstance(args); }))
        return true;
    single_instance_.reset();
    return false;
}

void Application::OnSecondInstance(const std::vector<std::string>&) {
    if (!main_window_)
        return;
    if (main_window_->isMinimized())
        main_window_->showNormal();
    main_window_->raise();
    main_window_->activateWindow();
}

void Application::AddDocTemplate(std::unique_ptr<DocTemplate> doc_template) {
    doc_manager_.AddDocTemplate(std::move(doc_template));
}

void Application::OnFileNew() {
    doc_manager_.OnFileNew();
}

void Application::OnFileOpen() {
    doc_manager_.OnFileOpen();
}

// Closing the window lets it refuse the exit; without a window the event loop is told to end
// directly.
void Application::OnAppExit() {
    if (main_window_)
        main_window_->close();
    else
        QCoreApplication::quit();
}

bool Application::OnIdle(int) {
    if (main_window_) {
        main_window_->UpdateToolbars();
        main_window_->UpdateStatusPanes();
    }
    return false;
}

// Because the pass runs over a copy, a filter removed during it may still be called, and one added
// during it waits for the next event.
bool Application::PreTranslateMessage(QObject* target, QEvent* event) {
    // A filter may remove itself (or another) while it runs.
    const auto filters = filters_;
    for (const auto& [id, filter] : filters)
        if (filter(target, event))
            return true;
    return false;
}

int Application::AddMessageFilter(MessageFilter filter) {
    EnsureInputFilter();
    filters_.emplace_back(next_filter_, std::move(filter));
    // Ids count up from 1 and are not reused, so a stale id cannot remove a newer filter.
    return next_filter_++;
}

void Application::RemoveMessageFilter(int id) {
    std::erase_if(filters_, [id](const auto& f) { return f.first == id; });
}

}  // namespace platform
