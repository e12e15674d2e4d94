/*
 * Takes the program from start-up to exit and holds the mode by which commands are enabled. The
 * constructor loads the built-in resources and binds the commands; InitInstance then loads the
 * language table, lets an accepted resource bundle take over, makes the templates and only then
 * builds the main frame. The sheet and calibration commands set the mode and go through
 * OpenDocumentFromTemplate, which creates document and frame and takes them back on failure. Image
 * documents are found by a path built from the current project folder, so that folder must be
 * right before a lookup.
 */
#include "calib/app/bundle_app.h"

#include <QMenuBar>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/translate.h"
#include "calib/app/about_dlg.h"
#include "calib/app/image_document_texts.h"
#include "calib/app/main_frame.h"
#include "dialogs/splash_wnd.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/document.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/printing.h"
#include "platform/ui/text.h"
#include "platform/ui/window_system.h"
#include "res/resources.h"

namespace lensfit {

namespace {

// The current directory belongs to the whole process, so a change here moves the base of relative
// paths everywhere in the program.
bool ChangeDirectory(const std::string& folder) {
    return ::chdir(folder.c_str()) == 0;
}

// The most images a project holds.
constexpr int kMaxImages = 50;

// An empty folder becomes "/", the root, so a caller has to rule out empty first, as
// ReadProjectDirectory does.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

void CLanguageFile::ReportMissingFile() {
    platform::ShowMessage("Language File not found.\n\n- " + GetPath() + " -");
}

CBundleApp::CBundleApp(TemplateMaker makeTemplates) : makeTemplates_(std::move(makeTemplates)) {
    LoadResources(res::Lensfit(), "lensfit");
    set_app_name(platform::LoadResourceString(platform::ids::kAppTitle));
    m_programFolder = ProgramFolder();
    m_currentProjectFolder = m_programFolder;
    CSplashWnd::SetBitmapResource(CSplashWnd::kIdbLensfit);
    BindCommands();
}

// The installed translator captures this object and reads m_languageFile, so an empty one takes
// its place before the members are destroyed.
CBundleApp::~CBundleApp() {
    platform::InstallTranslator({});
}

// Needs no null test: the member starts with a default host, and SetDocumentHost puts a default
// one back when it is given null.
CImageDocumentHost& CBundleApp::DocumentHost() {
    return *documentHost_;
}

void CBundleApp::SetDocumentHost(std::unique_ptr<CImageDocumentHost> host) {
    documentHost_ = host ? std::move(host) : std::make_unique<CImageDocumentHost>();
}

// Null when there is no application object or it is of another type, so callers have to test the
// result.
CBundleApp* GetBundleApp() {
    return dynamic_cast<CBundleApp*>(platform::Application::Get());
}

// The update handlers read the mode and the sheet flag when they are called, not when they are
// bound, so setting those members is enough to change what is offered.
void CBundleApp::BindCommands() {
    using platform::CmdUI;
    OnUpdateCommand(platform::cmd::kFileNew,
                    [this](CmdUI& ui) { ui.Enable(NoSheetAndMode(app_mode::kNone)); });
    OnUpdateCommand(platform::cmd::kFileOpen,
                    [this](CmdUI& ui) { ui.Enable(NoSheetAndMode(app_mode::kNone)); });
    // The active document saves; at this level only whether a document is there counts.
    OnUpdateCommand(platform::cmd::kFileSave, [this](CmdUI& ui) {
        // With no sheet open, kProject for instance enables saving, while kNone and
        // kImageCalibration disable it.
        ui.Enable(m_nSheetWindowOpen == 0 && m_nAppMode != app_mode::kNone &&
                  m_nAppMode != app_mode::kImageCalibration);
    });
    for (unsigned id : {kIdPrintSheet, kIdPrintSheetButton}) {
        OnCommand(id, [this] { OnPrintSheet(); });
        OnUpdateCommand(id, [this](CmdUI& ui) { ui.Enable(NoSheetAndMode(app_mode::kNone)); });
    }
    OnCommand(platform::cmd::kFilePrintSetup, [this] { OnFilePrintSetup(); });
    OnUpdateCommand(platform::cmd::kFilePrintSetup, [](CmdUI& ui) { ui.Enable(true); });
    for (unsigned id : {kIdImageCalibrationMode, kIdImageCalibrationButton}) {
        OnCommand(id, [this] { OnImageCalibrationMode(); });
        OnUpdateCommand(id, [this](CmdUI& ui) { ui.Enable(m_nAppMode == app_mode::kNone); });
    }
}

bool CBundleApp::OnCmdMsg(unsigned id, platform::CmdUI* ui) {
    // Open Project is this program's own, in place of the framework's File Open.
    if (id == platform::cmd::kFileOpen && !ui) {
        // When ProbeCommand returns true the dialog is not shown, yet the command still counts as
        // handled.
        if (!ProbeCommand(id))
            OnFileOpen();
        return true;
    }
    return Application::OnCmdMsg(id, ui);
}

bool CBundleApp::InitInstance() {
    // The translator reads m_languageFile through `this` on each call. When the file does not
    // load, none is installed and start-up goes on.
    m_languageFile.SetPath(m_programFolder + kLanguageFileName);
    if (m_languageFile.Load())
        platform::InstallTranslator(
            [this](const std::string& t) { return m_languageFile.Translate(t); });
    SetRegistryKey("Kestra");
    if (!CheckResourceDll())
        return false;
    // The splash switch is needed before the templates and the frame are made, so the command line
    // is parsed here and again, into a fresh object, for the shell command.
    platform::CommandLineInfo splash;
    ParseCommandLine(splash);
    CSplashWnd::EnableSplashScreen(splash.show_splash);
    LoadStdProfileSettings(4);
    // Without a maker the template members stay null. FindImageDocument and CloseAllImageDocuments
    // test for that, and OpenDocumentFromTemplate answers it with a message.
    if (makeTemplates_)
        makeTemplates_(*this);

    // m_mainFrame is a QPointer: it does not own the frame but turns null when the frame is
    // destroyed. The frame is therefore deleted by hand, here when loading fails and otherwise in
    // ExitInstance.
    m_mainFrame = new CMainFrame;
    if (!m_mainFrame->LoadFrame(kIdrMainFrame)) {
        delete m_mainFrame.data();
        return false;
    }
    set_main_window(m_mainFrame);
    // The template menus are built when their windows become active; the installed
    // translation translates them then, once per build.
    TranslateMenu(0, m_mainFrame->GetMenuBar());
    // A file named on the command line is not opened.
    platform::CommandLineInfo info;
    ParseCommandLine(info);
    info.shell_command = platform::CommandLineInfo::FileNothing;
    if (!ProcessShellCommand(info))
        return false;
    platform::ShowMainWindowMaximized(m_mainFrame);
    m_mainFrame->update();
    return true;
}

int CBundleApp::ExitInstance() {
    m_resourceBundle.clear();
    int code = Application::ExitInstance();
    // The base class shuts down while the frame still exists. If the frame is already destroyed,
    // data() is null and the delete does nothing.
    delete m_mainFrame.data();
    return code;
}

bool CBundleApp::PreTranslateMessage(QObject* target, QEvent* event) {
    if (CSplashWnd::PreTranslateStartupMessage(event))
        return true;
    return Application::PreTranslateMessage(target, event);
}

// The bundle is first parsed into a separate ResourceSet and loaded over the program's resources
// only once its name and version agree, so a refused bundle changes none of them. A file that
// cannot be opened or parsed lets start-up go on; a wrong name or version stops it.
bool CBundleApp::CheckResourceDll() {
    m_resourceBundle.clear();
    const std::string path = m_programFolder + kResourceBundleName;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    std::stringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof())
        return true;
    platform::ResourceSet bundle;
    try {
        platform::ParseResources(text.str(), path, bundle);
    } catch (const platform::ResourceError&) {
        return true;  // not a bundle this program can load: its own resources serve
    }
    // A bundle without its name or version is refused aloud rather than ending the
    // program without a word.
    auto name = bundle.strings.find(1);
    auto version = bundle.strings.find(0);
    if (name == bundle.strings.end() || version == bundle.strings.end() ||
        !platform::EqualsNoCase(name->second, kResourceBundleName)) {
        platform::ShowMessage(path + " : Invalid Resource File.");
        return false;
    }
    // This test must come before LoadResources below, which would replace string 0 by the bundle's
    // own and make any version match.
    if (version->second != platform::LoadResourceString(0)) {
        platform::ShowMessage(path + " : Different File Version.");
        return false;
    }
    LoadResources(text.str(), path);
    m_resourceBundle = path;
    return true;
}

// A folder from the profile is taken as it stands, with no test that it exists and no change of
// directory. When no documents folder is known either, m_projectDirectory stays empty.
void CBundleApp::ReadProjectDirectory() {
    m_projectDirectory = GetProfileString("System", "ProjectDirectory", "");
    if (!m_projectDirectory.empty())
        return;
    std::string documents = m_documentsFolder;
    if (documents.empty())
        documents =
            platform::FromQt(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (documents.empty())
        return;
    // With "/home/u" as documents folder this gives "/home/u/LensfitSuite Projects/".
    m_projectDirectory = WithSlash(documents) + "LensfitSuite Projects/";
    // mkdir is tried only when the change fails, and it makes one level: if the documents folder
    // itself is missing, the current directory stays as it was.
    if (!ChangeDirectory(m_projectDirectory) && ::mkdir(m_projectDirectory.c_str(), 0777) == 0)
        ChangeDirectory(m_projectDirectory);
}

void CBundleApp::WriteProjectDirectory() {
    WriteProfileString("System", "ProjectDirectory", m_projectDirectory);
}

platform::Document* CBundleApp::OpenDocumentFromTemplate(platform::DocTemplate* tmpl,
                                                         const std::string& path, bool makeVisible,
                                                         bool addToMru) {
    // A null template ends in the same message as a failed creation, so further down `tmpl` is
    // known not to be null.
    platform::Document* doc = tmpl ? tmpl->CreateNewDocument() : nullptr;
    if (!doc) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsFailedToCreateDocument));
        return nullptr;
    }
    // Auto-delete is off while the frame is created, so that a frame that fails does not take
    // along the document still used below. The former setting is put back right after.
    const bool autoDelete = doc->auto_delete();
    doc->set_auto_delete(false);
    platform::MdiChildFrame* frame = tmpl->CreateNewFrame(doc);
    doc->set_auto_delete(autoDelete);
    // Drops a document whose frame is gone or never came.
    auto discard = [&] {
        // Off again, so that destroying the frame leaves the document for the template to remove.
        doc->set_auto_delete(false);
        if (frame)
            frame->DestroyWindow();
        if (tmpl->HasDocument(doc))
            tmpl->RemoveDocument(doc);
    };
    if (!frame) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsFailedToCreateDocument));
        discard();
        return nullptr;
    }
    if (!path.empty()) {
        platform::WaitCursor wait;
        if (!doc->OnOpenDocument(path)) {
            discard();
            return nullptr;
        }
        // Only a document that was read gets the path and, with `addToMru`, its place among the
        // recent files.
        doc->SetPathName(path, addToMru);
    } else {
        std::string title = tmpl->GetDocString(platform::DocTemplate::docName);
        if (title.empty())
            title = platform::LoadString(platform::ids::kUntitled, platform::kFrameworkTexts);
        doc->SetTitle(title);
        if (!doc->OnNewDocument()) {
            discard();
            return nullptr;
        }
    }
    // The first update of the views waits until the document has been read or started as new.
    tmpl->InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

void CBundleApp::OnFileOpen() {
    ReadProjectDirectory();
    // ReadProjectDirectory changes the directory only when it falls back on the default folder, so
    // one from the profile needs this call.
    ChangeDirectory(m_projectDirectory);
    platform::FileDialog dialog(true, {}, {},
                                platform::LoadTranslatedString(kIdsProjectFilter) +
                                    platform::LoadTranslatedString(kIdsAllFilter) + "|");
    dialog.request().initial_folder = m_projectDirectory;
    dialog.request().must_exist = true;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    OpenDocumentFile(dialog.GetPathName());
}

void CBundleApp::OnFilePrintSetup() {
    platform::PrinterSetup(m_mainFrame);
}

void CBundleApp::OnPrintSheet() {
    if (m_nSheetWindowOpen) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsSheetAlreadySet));
        return;
    }
    // Both are set before the document is made, so code that runs during its creation already sees
    // sheet mode.
    m_nAppMode = app_mode::kSheet;
    m_nSheetWindowOpen = 1;
    OpenDocumentFromTemplate(m_pSeatTemplate, {}, true, false);
}

void CBundleApp::OnImageCalibrationMode() {
    m_nAppMode = app_mode::kImageCalibration;
    OpenDocumentFromTemplate(m_pCalibImageTemplate, {}, true, false);
}

// Both kinds of slash end the folder part, and only the last extension goes: with the project
// folder "/p/", "C:\img\a.b.jpg" gives "/p/a.b.aut". A name without a dot is kept whole.
std::string CBundleApp::ImageDocumentPath(const std::string& imagePath) const {
    const size_t slash = imagePath.find_last_of("/\\");
    std::string title = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
    if (const size_t dot = title.find_last_of('.'); dot != std::string::npos)
        title.resize(dot);
    return m_currentProjectFolder + title + ".aut";
}

platform::Document* CBundleApp::FindImageDocument(const std::string& imagePath) const {
    if (!m_pAuto2DTemplate)
        return nullptr;
    const std::string path = ImageDocumentPath(imagePath);
    for (platform::Document* doc : m_pAuto2DTemplate->GetDocuments())
        if (platform::EqualsNoCase(doc->GetPathName(), path))
            return doc;
    return nullptr;
}

bool CBundleApp::CloseImageDocument(const std::string& path, bool noPrompt) {
    if (path.empty()) {
        platform::ShowMessage(image_doc_text::Text(image_doc_text::kInvalidImageName));
        return false;
    }
    ChangeDirectory(m_currentProjectFolder);
    if (platform::Document* doc = FindImageDocument(path)) {
        // The answer to the save prompt does not keep the document open.
        if (!noPrompt)
            doc->SaveModified();
        doc->OnCloseDocument();
    }
    return true;
}

void CBundleApp::CloseAllImageDocuments(bool noPrompt) {
    if (!m_pAuto2DTemplate)
        return;
    for (platform::Document* doc : m_pAuto2DTemplate->GetDocuments()) {
        if (!m_pAuto2DTemplate->HasDocument(doc))
            continue;  // closed by the close of another
        if (!noPrompt)
            doc->SaveModified();
        doc->OnCloseDocument();
    }
}

std::string CBundleApp::FormatImageCount(int n) {
    if (n == 0)
        return {};
    if (n < 0)
        return image_doc_text::Text(image_doc_text::kWrongImageCount);
    if (n > kMaxImages)
        return image_doc_text::Text(image_doc_text::kTooManyImages);
    return std::to_string(n);
}

// Zero counts as wrong here, whereas FormatImageCount shows it as an empty text. A total of 12
// gives "/ 12".
std::string CBundleApp::FormatImageTotal(int n) {
    if (n <= 0)
        return image_doc_text::Text(image_doc_text::kWrongImageCount);
    if (n > kMaxImages)
        return image_doc_text::Text(image_doc_text::kTooManyImages);
    return "/ " + std::to_string(n);
}

void CBundleApp::OnAppAbout() {
    CAboutDlg dlg(m_mainFrame);
    dlg.DoModal();
}

void CBundleApp::ShowVersionBox() {
    platform::ShowMessage(FileVersionText(), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Information);
}

// The depth is not used. The leading :: picks the shared routine; without it the name would find
// this member.
void CBundleApp::TranslateMenu(int, QWidget* menu) {
    ::TranslateMenu(m_languageFile, menu);
}

// Without a CBundleApp there is no language table, and the window keeps its texts.
void TranslateDialogTexts(QWidget* window) {
    if (CBundleApp* app = GetBundleApp())
        ::TranslateDialogTexts(app->m_languageFile, window);
}

}  // namespace lensfit
