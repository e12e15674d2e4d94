/*
 * Keeps the state of one calibration project and runs its commands: creating, opening, saving and
 * closing it, choosing images, entering camera and sheet values, and handing the data to the
 * calculation. The images pass from a file choice or the stored list through AddImageName and
 * RegisterImage, which checks the focal length and makes a thumbnail. Part of the project's state
 * lives in the application object, whose mode decides how images are loaded and checked, so the
 * mode must be set before loading. The project folder must be known before a list is read or
 * written, because paths are built from it and tested against it.
 */
#include "calib/project/bundle_doc.h"

#include <QApplication>
#include <QFileDialog>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "calib/app/bundle_app.h"
#include "calib/app/main_frame.h"
#include "calib/app/progress_dlg.h"
#include "calib/calc/calculation.h"
#include "calib/image/dib.h"
#include "calib/project/project_archive.h"
#include "calib/project/project_files.h"
#include "calib/project/project_texts.h"
#include "calib/project/rel_ori_report_dlg.h"
#include "calib/project/setup_dlgs.h"
#include "calib/project/sheet_setup.h"
#include "calib/sheet/path_parts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"

namespace lensfit {

namespace {

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
namespace text = project_text;

// RegisterImage passes this size to both of its thumbnail routes, the direct TIFF one and the
// resampling one, so the two must go on sharing it.
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 64;
// "ImageList.dat" holds a count and at most 50 paths: anything beyond this is not read.
constexpr size_t kImageListReadLimit = 1 << 20;

// The application object must exist here. MainWindow and the destructor, which can run without
// one, test GetBundleApp themselves.
CBundleApp& App() {
    return *GetBundleApp();
}

QWidget* MainWindow() {
    CBundleApp* app = GetBundleApp();
    // Without an application or a main frame the result is null, and the dialogs are then created
    // without a parent.
    return app && app->m_mainFrame ? static_cast<QWidget*>(app->m_mainFrame.data()) : nullptr;
}

CBundleDoc::ImageChooser& Chooser() {
    // One chooser serves all documents of the process. It is empty until SetImageChooser fills it,
    // and ChooseImages then falls back to the file dialog.
    static CBundleDoc::ImageChooser chooser;
    return chooser;
}

bool ChooseWithFileDialog(const platform::FileDialogRequest& request,
                          std::vector<std::string>& paths) {
    QStringList filters;
    for (const auto& [name, patterns] : platform::ParseFileFilter(request.filter)) {
        QString p;
        // Qt expects the patterns of one filter in parentheses with blanks between them, so *.bmp
        // and *.jpg become "(*.bmp *.jpg)".
        for (const std::string& pattern : patterns)
            p += (p.isEmpty() ? "" : " ") + QString::fromStdString(pattern);
        filters << QString::fromStdString(name) + " (" + p + ")";
    }
    QFileDialog dialog(MainWindow(), QString(), QString::fromStdString(request.initial_folder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's list is emptied only after the dialog was accepted; cancelling leaves it as it
    // was.
    paths.clear();
    for (const QString& f : dialog.selectedFiles())
        paths.push_back(f.toStdString());
    return !paths.empty();
}

// The image dialog of Add Images and New Project.
bool ChooseImages(const std::string& folder, std::vector<std::string>& paths) {
    platform::FileDialogRequest request;
    request.open = true;
    request.default_ext = "tif";
    request.filter =
        "Image File(*.bmp,*.jpg,*.tif)|*.bmp;*.jpg;*.tif|TIF files(*.tif)|*.tif|BMP "
        "files(*.bmp)|*.bmp|JPG files(*.jpg)|*.jpg|All files(*.*)|*.*||";
    request.initial_folder = folder;
    request.must_exist = true;
    return Chooser() ? Chooser()(request, paths) : ChooseWithFileDialog(request, paths);
}

std::string LastThree(const std::string& path) {
    // The dot is not included: "a.tif" gives "tif", while "a.jpeg" gives "peg", which
    // IsSupportedImageFile refuses. A path shorter than three characters comes back whole.
    return path.size() >= 3 ? path.substr(path.size() - 3) : path;
}

// The file's first bytes, at most `limit`; nullopt when it cannot be opened.
std::optional<std::string> ReadHead(const std::string& path, size_t limit) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        return std::nullopt;
    std::string bytes(std::min<uint64_t>(file.GetLength(), limit), '\0');
    // The buffer is cut to what was really read, so a short read leaves no zero bytes at the end
    // for the parser.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

// Writes beside the target and renames, so a failed write keeps the old file; `error` gets
// the file's name and the cause.
bool ReplaceFile(const std::string& path, const std::string& bytes,
                 platform::FileException& error) {
    try {
        platform::ReplaceFileContents(path, bytes, false);
        return true;
    } catch (const platform::FileException& e) {
        error = e;
        return false;
    }
}

// Entries of a stored path list that are not in the project folder move into it by their
// file name; one whose name could reach outside is dropped.
void RebasePaths(const std::string& folder, std::vector<std::string>& paths) {
    // The entries are collected in a new list because dropping some while looping over the old one
    // would disturb the loop. The order of the kept ones stays.
    std::vector<std::string> kept;
    for (const std::string& p : paths) {
        if (LiesInFolder(folder, p))
            kept.push_back(p);
        else if (auto moved = MoveIntoFolder(folder, p))
            kept.push_back(*moved);
    }
    paths = std::move(kept);
}

// The progress window of the image loops, with its message from the start.
class Progress : public CProgressWindow {
public:
    Progress(int count, unsigned messageId) : CProgressWindow(MainWindow(), count) {
        SetMessage(text::Text(messageId));
        SetPos(0);
    }
};

// The three header lines of an image-coordinate file: image path, "%d %d" size and "%d"
// point count. 0 when readable, else the message number.
struct SwcHeader {
    std::string imageName;
    int count = 0;
};
unsigned ReadSwcHeader(std::istream& in, SwcHeader& h) {
    std::string line;
    if (!std::getline(in, line))
        return text::kFailedToRead;
    // The file stores the path in the code page while the program works with UTF-8. The stream is
    // opened in binary mode, so a carriage return can still stand at the end of the line.
    h.imageName = platform::TrimRight(platform::CodePageToUtf8(line), "\r\n");
    int w = 0, ht = 0;
    // The two sizes are parsed only to prove that the line is well formed; the caller gets just
    // the name and the count.
    if (!std::getline(in, line) || platform::Trim(line).empty() ||
        std::sscanf(line.c_str(), "%d %d", &w, &ht) != 2)
        return text::kFailedToRead;
    if (!std::getline(in, line) || platform::Trim(line).empty() ||
        std::sscanf(line.c_str(), "%d", &h.count) != 1)
        return text::kFailedToRead;
    return 0;
}

}  // namespace

CBundleDoc::CBundleDoc() : m_strProjectName(text::Text(text::kNoSetting)) {
    // The auto-focus calibration shows its relative orientations here; the window lives,
    // hidden between results, as long as the project.
    // A document made before the program's window system (as some tests do) has none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_pRelOriReport = new CRelOriReportDlg();
        m_pRelOriReport->CreateModeless();
    }
    const auto always = [](platform::CmdUI& ui) { ui.Enable(true); };
    // The state is looked up at each update, not when the command is registered, so the command
    // follows the continuous mode as it is switched on and off.
    const auto modeOff = [](platform::CmdUI& ui) { ui.Enable(App().m_nContinuousMeasure == 0); };
    OnCommand(kIdAddImages, [this] { OnAddImages(); });
    OnUpdateCommand(kIdAddImages, modeOff);
    OnCommand(kIdCancelContinuousMode, [this] { OnCancelContinuousMode(); });
    OnUpdateCommand(kIdCancelContinuousMode,
                    [](platform::CmdUI& ui) { ui.Enable(App().m_nContinuousMeasure >= 1); });
    const auto modeOffTwoImages = [this](platform::CmdUI& ui) {
        ui.Enable(App().m_nContinuousMeasure == 0 && m_nImageCount >= 2);
    };
    // Two command ids lead to the same handler, so both also get the same rule for being enabled.
    OnCommand(kIdFullAutoCalibration, [this] { OnFullAutoCalibration(); });
    OnCommand(kIdFullAutoButton, [this] { OnFullAutoCalibration(); });
    OnUpdateCommand(kIdFullAutoCalibration, modeOffTwoImages);
    OnUpdateCommand(kIdFullAutoButton, modeOffTwoImages);
    OnCommand(kIdSelectSheetSize, [this] { OnSelectSheetSize(); });
    OnUpdateCommand(kIdSelectSheetSize, always);
    OnCommand(kIdFocalLengthSetup, [this] { OnFocalLengthSetup(); });
    OnUpdateCommand(kIdFocalLengthSetup, always);
    OnCommand(kIdPixelSizeSetup, [this] { OnPixelSizeSetup(); });
    OnUpdateCommand(kIdPixelSizeSetup, always);
}

CBundleDoc::~CBundleDoc() {
    if (m_pRelOriReport) {
        // The window is destroyed before its object is deleted, and the pointer is cleared so that
        // nothing later in the destructor can reach it.
        m_pRelOriReport->DestroyWindow();
        delete m_pRelOriReport;
        m_pRelOriReport = nullptr;
    }
    m_aSwcPaths.clear();
    m_aControlPoints.clear();
    // The document may outlive the application object, so the pointer is tested here instead of
    // going through App(). The zoom camera files belong to the project although the application
    // holds them.
    if (CBundleApp* app = GetBundleApp())
        app->m_zoomCameraFiles.clear();
    m_nAutoFocusState = -1;
}

void CBundleDoc::SetImageChooser(ImageChooser chooser) {
    Chooser() = std::move(chooser);
}

// ---------------------------------------------------------------- archive

void CBundleDoc::Serialize(platform::Archive& ar) {
    CBundleApp& app = App();
    // Current values are copied out for both directions. When loading, a field the loader leaves
    // alone therefore comes back unchanged. A new field needs a line here and one in the copy back
    // below, or it is lost on one of the two ways.
    ProjectArchiveData d;
    d.projectName = m_strProjectName;
    d.sheetName = app.m_sheetSizeName;
    d.distortionModel = m_nDistortionModel;
    d.imageCount = m_nImageCount;
    d.legacyValue1 = app.m_nLegacyValue1;
    d.legacyValue2 = app.m_nLegacyValue2;
    d.initFocal = m_dInitFocal;
    d.principalX = m_dPrincipalX;
    d.principalY = m_dPrincipalY;
    d.pixelSizeX = m_dPixelSizeX;
    d.pixelSizeY = m_dPixelSizeY;
    d.inputPixelX = m_dInputPixelX;
    d.inputPixelY = m_dInputPixelY;
    d.sensorX = m_dSensorX;
    d.sensorY = m_dSensorY;
    d.inchDenominator = m_dInchDenominator;
    d.inchNumerator = m_dInchNumerator;
    d.pixelSizeMode = m_nPixelSizeMode;
    d.resultState = m_nResultState;
    d.accuracy = app.m_dAccuracy;
    d.zoomCameraFiles = app.m_zoomCameraFiles;
    d.swcPaths = m_aSwcPaths;
    if (ar.IsStoring()) {
        StoreProjectArchive(ar, d);
        return;
    }
    // Read into a copy: a damaged archive changes nothing.
    LoadProjectArchive(ar, d);
    m_strProjectName = d.projectName;
    app.m_sheetSizeName = d.sheetName;
    m_nDistortionModel = d.distortionModel;
    m_nImageCount = d.imageCount;
    app.m_nLegacyValue1 = d.legacyValue1;
    app.m_nLegacyValue2 = d.legacyValue2;
    m_dInitFocal = d.initFocal;
    m_dPrincipalX = d.principalX;
    m_dPrincipalY = d.principalY;
    m_dPixelSizeX = d.pixelSizeX;
    m_dPixelSizeY = d.pixelSizeY;
    m_dInputPixelX = d.inputPixelX;
    m_dInputPixelY = d.inputPixelY;
    m_dSensorX = d.sensorX;
    m_dSensorY = d.sensorY;
    m_dInchDenominator = d.inchDenominator;
    m_dInchNumerator = d.inchNumerator;
    m_nPixelSizeMode = d.pixelSizeMode;
    m_nResultState = d.resultState;
    app.m_dAccuracy = d.accuracy;
    app.m_zoomCameraFiles = d.zoomCameraFiles;
    m_aSwcPaths = d.swcPaths;
}

// ---------------------------------------------------------------- new, open, save, close

bool CBundleDoc::OnNewDocument() {
    if (!platform::Document::OnNewDocument())
        return false;
    CBundleApp& app = App();
    // LoadProjectImages and RegisterImage branch on this mode: here it means that the user picks
    // the images and that the first one sets the focal length.
    app.m_nAppMode = app_mode::kProject;
    app.ReadProjectDirectory();
    // The dialog object lives outside the loop, so a refused entry stays in its fields and the
    // user can correct it.
    CSetBundleName dlg(MainWindow());
    dlg.m_strDirectory = app.m_projectDirectory;
    dlg.m_strName = ProposeProjectName(app.m_projectDirectory, text::Text(text::kProjectNumbered),
                                       text::Text(text::kNewProjectName));
    std::string directory;
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        dlg.m_strName = platform::Trim(dlg.m_strName);
        dlg.m_strDirectory = platform::TrimRight(dlg.m_strDirectory);
        if (unsigned message = CheckProjectName(dlg.m_strName)) {
            if (message == text::kNameTooLong)
                text::Show(message, dlg.m_strName);
            else
                text::Show(message);
            continue;
        }
        if (unsigned message = CheckProjectDirectory(dlg.m_strDirectory)) {
            text::Show(message);
            continue;
        }
        directory = dlg.m_strDirectory;
        // The overloads with an error code are used throughout, so a bad path ends in a message
        // and another round of the dialog, not in an exception.
        std::error_code ec;
        if (directory.empty() || !std::filesystem::is_directory(directory, ec)) {
            if (text::Show(text::kDirectoryMissing, directory, PromptIcon::Question,
                           PromptButtons::OkCancel) != PromptAnswer::Ok)
                continue;
            // The user agreed to the folder, so its missing parents are made as well.
            if (!directory.empty())
                std::filesystem::create_directories(std::filesystem::path(directory), ec);
            if (directory.empty() || !std::filesystem::is_directory(directory, ec)) {
                text::Show(text::kCannotCreateDirectory, directory);
                continue;
            }
        }
        // create_directory returns false also when the folder is already there. An existing
        // project is therefore never taken over; the user must choose another name.
        if (!std::filesystem::create_directory(ProjectFolderFor(directory, dlg.m_strName), ec)) {
            text::Show(text::kDirectoryExists, dlg.m_strName);
            continue;
        }
        break;
    }
    // An empty directory cannot get here, since each round with one ends in continue, so back()
    // has a character to look at. "/data" is stored as "/data/".
    app.m_projectDirectory = directory.back() == '/' ? directory : directory + '/';
    app.WriteProjectDirectory();
    // A new project has no calculation yet: nothing of the previous one is shown or saved.
    app.ResetAccuracy();
    m_strProjectName = dlg.m_strName;
    m_strProjectFolder = ProjectFolderFor(directory, dlg.m_strName);
    if (::chdir(m_strProjectFolder.c_str()) != 0) {
        // The folder was just made; a failure here shows when the project is saved.
    }
    const std::string path = m_strProjectFolder + m_strProjectName + ".prj";
    SetPathName(path, true);
    // WriteImageList and ReadImageList build the list's path from this member, so it must be set
    // before the images are loaded.
    app.m_currentProjectFolder = m_strProjectFolder;

    // Cancelling does not stop the new project. It goes on with the sheet name now set, and the
    // message tells the user which one that is.
    if (!SelectSheetSize())
        text::Show(text::kSheetSetTo, app.m_sheetSizeName, PromptIcon::Error);
    BuildControlPoints();
    if (LoadProjectImages()) {
        // Zero means that no image has set a value, and RegisterImage can also leave -1 here. Both
        // lead to the input dialog, while a positive value only has to be confirmed.
        if (m_dInitFocal <= 0) {
            text::Show(text::kNoFocalInImage);
            m_dInitFocal = 0;
            OnFocalLengthSetup();
        } else {
            ConfirmFocalLength();
        }
    }
    // Too few images bring a message but do not stop the creation: the project is saved and images
    // can be added later.
    if (m_nImageCount < kMinImages)
        text::Show(text::kTooFewImages);
    if (!OnSaveDocument(path)) {
        text::Show(text::kSaveFailed, path, PromptIcon::Error);
        return false;
    }
    // Set after the save on purpose of order: the new project counts as modified even though its
    // file has just been written.
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return true;
}

bool CBundleDoc::OnOpenDocument(const std::string& path) {
    CBundleApp& app = App();
    // A project stored before the results were kept in it has none; a failed open leaves
    // the results of the project still shown.
    const auto shownAccuracy = app.m_dAccuracy;
    app.ResetAccuracy();
    if (!platform::Document::OnOpenDocument(path)) {
        app.m_dAccuracy = shownAccuracy;
        return false;
    }
    SetPathName(path, true);
    m_strProjectFolder = SplitPath(path, kPathFolder);
    m_strProjectName = SplitPath(path, kPathName);
    app.m_currentProjectFolder = m_strProjectFolder;

    // This must come before LoadProjectImages, because ReadImageList refuses a list with an entry
    // outside the project folder, which is what a moved project has.
    RebaseImageList();
    RebasePaths(m_strProjectFolder, app.m_zoomCameraFiles);
    RebasePaths(m_strProjectFolder, m_aSwcPaths);

    // The sheet name is the one now held by the application. An unknown name brings up the sheet
    // dialog, and cancelling that makes the open fail.
    if (!BuildControlPoints())
        return false;
    // In this mode LoadProjectImages reads the stored list instead of asking for files, and
    // RegisterImage does not compare focal lengths. The normal mode must return afterwards,
    // whether or not the images could be read.
    app.m_nAppMode = app_mode::kOpening;
    UpdateAllViews(nullptr);
    LoadProjectImages();
    app.m_nAppMode = app_mode::kProject;
    if (m_nImageCount < kMinImages)
        text::Show(text::kTooFewImages);
    SetModifiedFlag(false);
    return true;
}

bool CBundleDoc::OnSaveDocument(const std::string& path) {
    // A list that cannot be written is reported, but the project file is still saved. The return
    // value speaks only of the project file.
    if (!WriteImageList())
        text::Show(text::kImageListWriteFailed);
    return platform::Document::OnSaveDocument(path);
}

void CBundleDoc::OnCloseDocument() {
    CBundleApp& app = App();
    if (app.m_nDistortionPrint == 1) {
        // Yes ends the printing and keeps the project open. Only after No is the user asked
        // whether the project should be closed.
        const bool cancelPrint = text::Show(text::kCancelPrinting, PromptIcon::None,
                                            PromptButtons::YesNo) == PromptAnswer::Yes;
        if (cancelPrint) {
            app.m_nDistortionPrint = 0;
            UpdateAllViews(nullptr);
            return;
        }
        const bool close = text::Show(text::kCloseProject, PromptIcon::None,
                                      PromptButtons::YesNo) == PromptAnswer::Yes;
        app.m_nDistortionPrint = 0;
        UpdateAllViews(nullptr);
        if (!close)
            return;
    }
    // The mode must be off before the image windows are closed below; a No leaves both the mode
    // and the project as they are.
    if (app.m_nContinuousMeasure >= 1) {
        if (text::Show(text::kCancelContinuousAndClose, PromptIcon::None, PromptButtons::YesNo) !=
            PromptAnswer::Yes)
            return;
        app.m_nContinuousMeasure = 0;
    }
    app.CloseAllImageDocuments(false);
    app.m_nAutoAdjustPosition = 1;
    app.m_nAppMode = app_mode::kNone;
    platform::Document::OnCloseDocument();
}

// ---------------------------------------------------------------- image list

void CBundleDoc::AddImageName(const std::string& path) {
    ++m_nImageCount;
    m_lstImageNames.push_back(path);
    // The measurement file takes the image's title and lies in the project folder: with the folder
    // "/p/", "/p/a.tif" gives "/p/a.swc". The folder must already end with a slash, as the parts
    // are simply joined.
    m_aSwcPaths.push_back(m_strProjectFolder + SplitPath(path, kPathName) + ".swc");
}

void CBundleDoc::ClearImageList() {
    // Names, measurement paths and count are reset together. The thumbnails are left alone;
    // ReadImageList and SelectProjectImages empty them on their own.
    m_lstImageNames.clear();
    m_aSwcPaths.clear();
    m_nImageCount = 0;
}

std::string CBundleDoc::GetImageName(int i) const {
    // An index out of range gives an empty string, so a loop that runs over m_nImageCount does not
    // read past the list.
    return i >= 0 && i < static_cast<int>(m_lstImageNames.size()) ? m_lstImageNames[i]
                                                                  : std::string();
}

bool CBundleDoc::RemoveImageName(const std::string& title) {
    for (auto it = m_lstImageNames.begin(); it != m_lstImageNames.end(); ++it) {
        // Only the title counts, without folder and extension. The image commands refuse a second
        // file with the same title, so the first match is the one meant.
        if (SplitPath(*it, kPathName) == title) {
            m_lstImageNames.erase(it);
            --m_nImageCount;
            return true;
        }
    }
    return false;
}

bool CBundleDoc::IsSupportedImageFile(const std::string& path) {
    const std::string ext = LastThree(path);
    // The comparison is exact, so "TIF" and "tif" pass but "Tif" does not. The message is shown
    // here, and callers only have to note the failure.
    for (const char* ok : {"TIF", "tif", "BMP", "bmp", "JPG", "jpg"})
        if (ext == ok)
            return true;
    text::Show(text::kUnsupportedFormat, path, PromptIcon::Warning);
    return false;
}

bool CBundleDoc::RegisterImage(const std::string& path) {
    // Callers add the name to the list before they call this, so after a false result they must
    // clear or restore the list themselves.
    CBundleApp& app = App();
    auto openFailed = [&] {
        text::Show(text::kCannotOpen, path, PromptIcon::Error);
        return false;
    };
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        return openFailed();
    const double f = GetExifFocalLength(file);  // closes the file
    if (app.m_nAppMode == app_mode::kProject) {
        // Zero means not yet set, so the first image supplies the value and each later one must
        // equal it exactly: after 50, an image with 35 is refused. The same holds for -1, so
        // images with and without a value cannot be mixed here.
        if (m_dInitFocal == 0) {
            m_dInitFocal = f;
        } else if (m_dInitFocal != f) {
            text::Show(text::kFocalNotSame);
            return false;
        }
    } else if (app.m_nAppMode == app_mode::kAddingImages) {
        // An image that reports -1 may join any project; any other value must equal the project's
        // focal length.
        if (f != -1 && f != m_dInitFocal) {
            text::Show(text::kFocalNotSame);
            return false;
        }
    }
    // Reading the focal length has closed the file, so it is opened again for the image data.
    if (!file.Open(path, platform::open_flags::kRead))
        return openFailed();

    CDibEx thumb;
    bool read = false;
    const std::string ext = LastThree(path);
    if (ext == "TIF" || ext == "tif") {
        TiffSizeReport size;
        // A TIFF gives its thumbnail and its full size in one read. The other formats are first
        // read whole and then resampled.
        GlobalBlock block = ReadTiffThumbnailToGlobal(file, kThumbWidth, kThumbHeight, &size);
        if (size.width > 0 && size.height > 0) {
            app.m_nImageWidth = size.width;
            app.m_nImageHeight = size.height;
        }
        if (block) {
            // The pointer is taken in a statement of its own, because the order in which call
            // arguments are evaluated is not fixed and the block is handed over in the same call.
            uint8_t* header = block.Lock();
            read = thumb.AttachMemory(header, true, std::move(block));
        }
    } else {
        CDib full;
        if (ext == "BMP" || ext == "bmp") {
            read = full.ReadBmp(file);
        } else {
            // The JPEG reader takes a path, not the open file, so this handle is given up first.
            // That is also why the closing below tests IsOpen.
            file.Close();
            read = full.CreateFromJpeg(path);
        }
        if (read) {
            // The full size stays in the application object, where BuildCoordinateFileList
            // computes the principal point from it and the pixel size dialog shows it.
            const DibPoint size = full.GetDimensions();
            app.m_nImageWidth = size.x;
            app.m_nImageHeight = size.y;
            read = thumb.ResampleToSize(&full, kThumbWidth, kThumbHeight);
        }
    }
    if (file.IsOpen())
        file.Close();
    if (!read)
        text::Show(text::kFailedToRead, path);
    if (app.m_nImageWidth != 0 && app.m_nImageHeight != 0) {
        m_thumbnails.AddTile(thumb, path);
        return true;
    }
    text::Show(text::kPixelSizeInvalid, path);
    return false;
}

bool CBundleDoc::WriteImageList() {
    const std::string path = App().m_currentProjectFolder + kImageListName;
    std::vector<std::string> paths;
    for (int i = 0; i < m_nImageCount; ++i)
        paths.push_back(GetImageName(i));
    std::string bytes;
    try {
        bytes = FormatImageList(paths);
    } catch (const platform::CodePageException&) {
        // A path that the code page cannot express ends up as an empty text. Nothing is written
        // then, and the list file on disk stays as it was.
        bytes.clear();
    }
    platform::FileException error(platform::FileException::Cause::None, {});
    if (bytes.empty()) {
        text::Show(text::kCannotOpen, path, PromptIcon::Warning);
        return false;
    }
    if (!ReplaceFile(path, bytes, error)) {
        platform::ShowMessage(platform::ErrorMessage(error), {}, platform::PromptButtons::Ok,
                              PromptIcon::Warning);
        return false;
    }
    return true;
}

bool CBundleDoc::ReadImageList(bool restoring) {
    // The thumbnails go first, so each failure below leaves the strip empty instead of showing
    // tiles of an earlier list.
    m_thumbnails.RemoveAll();
    const std::string path = App().m_currentProjectFolder + kImageListName;
    std::optional<std::string> bytes = ReadHead(path, kImageListReadLimit);
    if (!bytes) {
        // When an earlier state is being restored, a missing list file is no news to the user, so
        // it is passed over in silence.
        if (!restoring)
            text::Show(text::kNoImageRegistered, path, PromptIcon::Warning);
        return false;
    }
    ImageListContents list = ParseImageList(*bytes);
    switch (list.status) {
        case ImageListContents::kNoCount:
            return false;
        case ImageListContents::kTooMany:
            text::Show(text::kTooManyImages);
            return false;
        case ImageListContents::kTooFew:
            text::Show(text::kNoImageRegistered, path, PromptIcon::Warning);
            return false;
        case ImageListContents::kMissingLine:
            text::Show(text::kFailedToRead, path, PromptIcon::Error);
            return false;
        case ImageListContents::kOk:
            break;
    }
    // Every entry must be a file of this project folder.
    for (const std::string& p : list.paths) {
        if (!LiesInFolder(m_strProjectFolder, p)) {
            text::Show(text::kInvalidImageName);
            return false;
        }
    }
    // The present list is cleared only after the whole new one has been checked, so a refused list
    // leaves the names and the count untouched.
    ClearImageList();
    UpdateAllViews(nullptr);
    Progress progress(list.count, restoring ? text::kReadingOriginalImages : text::kReadingImages);
    // Loading is all or nothing: one image that cannot be registered, or a cancel, clears the
    // names already taken over.
    for (int j = 0; j < list.count; ++j) {
        AddImageName(list.paths[j]);
        if (!RegisterImage(list.paths[j])) {
            progress.Close();
            text::Show(text::kRegisterImages, list.paths[j], PromptIcon::Warning);
            ClearImageList();
            return false;
        }
        progress.SetPos(j + 1);
        UpdateAllViews(nullptr);
        if (progress.Cancelled()) {
            progress.Close();
            ClearImageList();
            return false;
        }
    }
    return true;
}

bool CBundleDoc::RebaseImageList() {
    // The count starts again from zero, whatever was stored for it; the names added below or by
    // ReadImageList build it up again. True is returned only when a moved list was rewritten, so
    // false does not always mean an error.
    ClearImageList();
    const std::string path = App().m_currentProjectFolder + kImageListName;
    std::optional<std::string> bytes = ReadHead(path, kImageListReadLimit);
    if (!bytes)
        return false;
    ImageListContents list = ParseImageList(*bytes);
    // Nothing is shown for these two states, since ReadImageList parses the same file later and
    // deals with them there.
    if (list.status == ImageListContents::kNoCount || list.status == ImageListContents::kTooFew)
        return false;
    if (list.status == ImageListContents::kTooMany) {
        text::Show(text::kTooManyImages);
        return false;
    }
    if (list.paths.empty()) {
        text::Show(text::kFailedToRead, path, PromptIcon::Error);
        return false;
    }
    if (list.paths[0].empty()) {
        text::Show(text::kInvalidImageName);
        return false;
    }
    // The first entry decides for the whole list. In a project opened from "/new/p/", a first
    // entry "/old/p/a.tif" marks the list as moved, and each entry is then given a path in the new
    // folder.
    if (SplitPath(list.paths[0], kPathFolder) == m_strProjectFolder)
        return false;  // not moved: the normal read follows
    // The new paths are gathered apart from the document's list, so one entry that cannot be moved
    // leaves no half-converted list behind.
    std::vector<std::string> moved;
    for (const std::string& p : list.paths) {
        std::optional<std::string> inside =
            p.empty() ? std::nullopt : MoveIntoFolder(m_strProjectFolder, p);
        if (!inside) {
            text::Show(text::kInvalidImageName);
            return false;
        }
        moved.push_back(*inside);
    }
    if (list.status == ImageListContents::kMissingLine) {
        text::Show(text::kFailedToRead, path, PromptIcon::Error);
        return false;
    }
    // WriteImageList takes its paths from the document, so the names have to be added before it is
    // called. ReadImageList clears them and registers the images anew.
    for (const std::string& p : moved)
        AddImageName(p);
    if (!WriteImageList()) {
        text::Show(text::kImageListWriteFailed);
        return false;
    }
    return true;
}

namespace {

// What both image commands do with a selection: the kept files (supported ones) and
// whether the selection failed; false stops the command.
struct Selection {
    std::vector<std::string> kept;
    bool failed = false;
};

}  // namespace

bool CBundleDoc::AddImages() {
    std::vector<std::string> chosen;
    if (!ChooseImages(m_strProjectFolder, chosen))
        return false;
    Selection s;
    for (const std::string& p : chosen) {
        if (!IsSupportedImageFile(p)) {
            // The loop goes on after an unsupported file, so each one gets its own message before
            // the whole selection is refused.
            s.failed = true;
            continue;
        }
        s.kept.push_back(p);
        // The images already in the project count too, and the test runs as the selection grows,
        // so it stops at the first file too many.
        if (static_cast<int>(s.kept.size()) + m_nImageCount > kMaxImages) {
            text::Show(text::kTooManyImages);
            return false;
        }
    }
    if (s.failed)
        return false;
    // The measurement files are named after the file title, so a title may occur only once
    // in a project: a.tif beside a.jpg is refused as well.
    for (size_t k = 0; k < s.kept.size(); ++k) {
        const std::string title = SplitPath(s.kept[k], kPathName);
        bool same = false;
        for (const std::string& existing : m_lstImageNames)
            same = same || SplitPath(existing, kPathName) == title;
        // Each file is compared only with those before it in the selection, which finds every pair
        // once and never compares a file with itself.
        for (size_t o = 0; o < k; ++o)
            same = same || SplitPath(s.kept[o], kPathName) == title;
        if (same) {
            text::Show(text::kSameImage);
            return false;
        }
    }
    return RegisterSelection(s.kept, false);
}

bool CBundleDoc::SelectProjectImages() {
    std::vector<std::string> chosen;
    if (!ChooseImages(m_strProjectFolder, chosen))
        return false;
    m_thumbnails.RemoveAll();
    Selection s;
    for (const std::string& p : chosen) {
        if (!IsSupportedImageFile(p)) {
            s.failed = true;
            continue;
        }
        s.kept.push_back(p);
    }
    // Only the selection is counted here, because it replaces the present list instead of adding
    // to it.
    if (static_cast<int>(s.kept.size()) > kMaxImages) {
        text::Show(text::kTooManyImages);
        return false;
    }
    if (s.failed)
        return false;
    for (size_t k = 0; k < s.kept.size(); ++k)
        for (size_t o = 0; o < k; ++o)
            if (SplitPath(s.kept[o], kPathName) == SplitPath(s.kept[k], kPathName)) {
                text::Show(text::kSameImage);
                return false;
            }
    // The old names are dropped only after the selection has passed all checks.
    ClearImageList();
    UpdateAllViews(nullptr);
    return RegisterSelection(s.kept, true);
}

bool CBundleDoc::RegisterSelection(const std::vector<std::string>& kept, bool newProject) {
    // An image outside the project folder is copied in, so the folder holds everything the
    // project refers to and can be moved as a whole.
    bool copying = false;
    // A single file from outside is enough to show the copying message for the whole run.
    for (const std::string& p : kept)
        copying = copying || !LiesInFolder(m_strProjectFolder, p);
    Progress progress(static_cast<int>(kept.size()),
                      copying ? text::kCopyingImages : text::kReadingImages);
    // Goes back to the stored project after a failed addition. The list file still holds the old
    // images at this point, because it is rewritten only after the loop, so reading it again
    // brings them back.
    auto restore = [&] {
        progress.Close();
        ClearImageList();
        UpdateAllViews(nullptr);
        if (!newProject)
            ReadImageList(true);
        return false;
    };
    for (size_t k = 0; k < kept.size(); ++k) {
        std::string path = kept[k];
        if (!LiesInFolder(m_strProjectFolder, path)) {
            std::optional<std::string> target = MoveIntoFolder(m_strProjectFolder, path);
            if (!target) {
                text::Show(text::kInvalidImageName);
                return restore();
            }
            // A failed copy leaves nothing under the target's name: said with its cause.
            platform::FileException error(platform::FileException::Cause::None, {});
            if (!platform::CopyFile(path, *target, false, &error)) {
                // The list is restored before the message appears, so the user already sees the
                // old state behind it.
                restore();
                platform::ShowMessage(platform::ErrorMessage(error), {},
                                      platform::PromptButtons::Ok, PromptIcon::Warning);
                return false;
            }
            // From here on the copy inside the project folder is meant; the list must not refer to
            // the file outside.
            path = *target;
        }
        AddImageName(path);
        if (!RegisterImage(path)) {
            // A new project has no earlier images to return to, so its list is simply left empty.
            if (newProject) {
                progress.Close();
                ClearImageList();
                return false;
            }
            return restore();
        }
        progress.SetPos(static_cast<int>(k + 1));
        UpdateAllViews(nullptr);
        if (progress.Cancelled()) {
            if (newProject) {
                progress.Close();
                ClearImageList();
                UpdateAllViews(nullptr);
                // When no list file has been written yet, the argument true keeps ReadImageList
                // quiet about it.
                ReadImageList(true);
                return false;
            }
            return restore();
        }
    }
    progress.Close();
    if (!WriteImageList()) {
        text::Show(text::kImageListWriteFailed);
        return false;
    }
    // OnNewDocument asks for a missing focal length itself once the images are loaded, so the
    // question is put here only when images were added.
    if (!newProject && m_dInitFocal <= 0) {
        text::Show(text::kNoFocalInImage);
        m_dInitFocal = 0;
        OnFocalLengthSetup();
    }
    return true;
}

bool CBundleDoc::LoadProjectImages() {
    CBundleApp& app = App();
    const int mode = app.m_nAppMode;
    // The mode decides where the images come from: the user's choice for a new project or an
    // addition, the stored list for an opened one.
    if (mode == app_mode::kProject || mode == app_mode::kAddingImages) {
        if (!SelectProjectImages())
            return false;
        SetModifiedFlag(true);
    } else if (mode == app_mode::kOpening) {
        if (!ReadImageList(false))
            return false;
    }
    UpdateAllViews(nullptr);
    // The test relies on the order of the mode values. A mode placed outside the range from kNone
    // to kSheet ends in the message below.
    if (mode >= app_mode::kNone && mode <= app_mode::kSheet)
        return true;
    text::Show(text::kCannotSelectImages);
    return false;
}

bool CBundleDoc::CheckSwcHeader(const std::string& path, std::string& imageName) {
    if (path.empty()) {
        text::Show(text::kSwcReadFailed);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        text::Show(text::kCannotOpen, path, PromptIcon::Warning);
        return false;
    }
    SwcHeader h;
    if (ReadSwcHeader(in, h) != 0) {
        text::Show(text::kFailedToRead, path, PromptIcon::Error);
        return false;
    }
    // The caller's name is set only on success; after each failure it keeps its old value.
    imageName = h.imageName;
    return true;
}

int CBundleDoc::CountExcludedPoints(const std::string& path) {
    // -1 stands for a failure, so callers must not take it for a count. An empty path fails
    // without a message, the other failures show one.
    if (path.empty())
        return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        text::Show(text::kCannotOpen, path, PromptIcon::Warning);
        return -1;
    }
    SwcHeader h;
    if (ReadSwcHeader(in, h) != 0) {
        text::Show(text::kFailedToRead, path, PromptIcon::Error);
        return -1;
    }
    int excluded = 0;
    // The count is read from the file: the loop ends at the file's end whatever it says.
    for (int i = 0; i < h.count; ++i) {
        std::string line;
        long number = 0, flag = 0;
        double x = 0, y = 0;
        // All four values must be present. The line "7 10.5 20.25 1" counts as excluded, with 0 at
        // its end it does not. A file that announces 5 points but has 3 lines gives -1, not a
        // partial count.
        if (!std::getline(in, line) ||
            std::sscanf(line.c_str(), "%ld%lf%lf%ld", &number, &x, &y, &flag) != 4) {
            text::Show(text::kFailedToRead, path, PromptIcon::Error);
            return -1;
        }
        if (flag != 0)
            ++excluded;
    }
    return excluded;
}

bool CBundleDoc::CheckAllCoordinateFiles() {
    // Both limits are needed, as the count and the list of measurement paths are stored separately
    // and may differ in length.
    for (int i = 0; i < m_nImageCount && i < static_cast<int>(m_aSwcPaths.size()); ++i) {
        std::string imageName;
        if (!CheckSwcHeader(m_aSwcPaths[i], imageName))
            return false;
        // The window is found by the image path in the file's header, not by the name of the
        // measurement file.
        App().CloseImageDocument(imageName, false);
    }
    return true;
}

bool CBundleDoc::CloseImageDocuments(bool noPrompt) {
    for (int i = 0; i < m_thumbnails.GetCount(); ++i) {
        const std::string label = m_thumbnails.GetLabel(i);
        if (label.empty()) {
            text::Show(text::kInvalidImageName);
            return false;
        }
        // The first window that does not close ends the loop with false. Callers test this before
        // they start work that needs the windows gone.
        if (!App().CloseImageDocument(label, noPrompt))
            return false;
    }
    // Closes what is left after the loop, that is, windows whose image has no thumbnail.
    App().CloseAllImageDocuments(noPrompt);
    return true;
}

bool CBundleDoc::ClearImageCoordinates() {
    // The namespace is needed: without it the name would find this member, which takes no
    // arguments, and not the free function.
    return lensfit::ClearImageCoordinates(m_aSwcPaths);
}

// ---------------------------------------------------------------- project commands

void CBundleDoc::OnAddImages() {
    CBundleApp& app = App();
    // RegisterImage applies its rule for additions only in this mode. The project mode is set
    // again below whether or not the addition succeeded.
    app.m_nAppMode = app_mode::kAddingImages;
    if (AddImages()) {
        SetModifiedFlag(true);
        UpdateAllViews(nullptr);
    }
    app.m_nAppMode = app_mode::kProject;
}

bool CBundleDoc::StartContinuousMeasurement() {
    CBundleApp& app = App();
    m_thumbnails.ClearAllFlags();
    // The windows are closed before the mode is switched on, so a refusal here leaves the mode as
    // it was.
    if (!CloseImageDocuments(false))
        return false;
    app.m_nContinuousMeasure = 1;
    m_thumbnails.SetTileFlag(0, 1);
    UpdateAllViews(nullptr);
    // The mode and the flag of the first tile are set before the host opens an image. If none can
    // be opened, the mode is taken back and the result is false.
    if (!app.DocumentHost().OpenNextContinuousImage(*this))
        app.m_nContinuousMeasure = 0;
    return app.m_nContinuousMeasure != 0;
}

bool CBundleDoc::OfferToEndContinuousMeasurement() {
    CBundleApp& app = App();
    if (app.m_nContinuousMeasure < 1)
        return false;
    if (text::Show(text::kContinuousAlreadySet, PromptIcon::None, PromptButtons::YesNo) ==
        PromptAnswer::Yes) {
        app.m_nContinuousMeasure = 0;
        CloseImageDocuments(false);
    }
    // True says that the mode was on when the method was called, not that it has ended: it is
    // returned after a No as well.
    return true;
}

void CBundleDoc::OnCancelContinuousMode() {
    CBundleApp& app = App();
    if (app.m_nContinuousMeasure < 1)
        return;
    if (text::Show(text::kCancelContinuous, PromptIcon::Question, PromptButtons::YesNo) !=
        PromptAnswer::Yes)
        return;
    app.m_nContinuousMeasure = 0;
    // The measurements are cleared first, and the windows are then closed with noPrompt set.
    ClearImageCoordinates();
    CloseImageDocuments(true);
}

void CBundleDoc::OnFullAutoCalibration() {
    // The count is tested here as well, so the handler does not depend on the enabled state of the
    // command that called it.
    if (m_nImageCount < kMinImages) {
        text::Show(text::kTooFewImages);
        return;
    }
    m_thumbnails.ClearAllFlags();
    CBundleApp& app = App();
    if (CloseImageDocuments(false))
        app.DocumentHost().FullAutoCalibration(*this);
}

// ---------------------------------------------------------------- camera and sheet set-up

bool CBundleDoc::SelectSheetSize() {
    CBundleApp& app = App();
    for (;;) {
        const SheetSize* sheet = FindSheetSize(app.m_sheetSizeName);
        if (!sheet) {
            text::Show(text::kUnknownSheet);
            // The fallback is stored at once, so a cancelled dialog leaves "A1" and not the
            // unknown name.
            app.m_sheetSizeName = "A1";
            sheet = FindSheetSize("A1");
        }
        CSetSeatSizeDlg dlg(MainWindow());
        dlg.m_strSheetText = text::Text(sheet->textId);
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        // The choice is stored only when the text matches a sheet; otherwise the dialog comes up
        // again with the sheet set so far.
        if (const SheetSize* chosen = SheetFromComboText(dlg.m_strSheetText)) {
            app.m_sheetSizeName = chosen->name;
            return true;
        }
        text::Show(text::kInputSheet);
    }
}

bool CBundleDoc::BuildControlPoints() {
    CBundleApp& app = App();
    // The dialog appears only for an unknown name. After it has been accepted the name is a listed
    // one, so the second lookup below finds its sheet.
    if (!FindSheetSize(app.m_sheetSizeName) && !SelectSheetSize())
        return false;
    const SheetSize& sheet = *FindSheetSize(app.m_sheetSizeName);
    // The accuracy grows with the sheet: a scale of 0.5 gives 0.004 * 0.5 = 0.002 in each
    // component. LoadOrientation hands these on as the standard deviations of the control points.
    m_dCtrlAccuracy.fill(0.004 * sheet.scale);
    m_aControlPoints.clear();
    for (const CPoint3D& p : MakeSheetControlPoints(sheet))
        m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
    return true;
}

void CBundleDoc::OnSelectSheetSize() {
    // The control points are derived from the sheet, so a new sheet without this rebuild would
    // leave the points of the old one in place.
    if (SelectSheetSize() && BuildControlPoints()) {
        SetModifiedFlag(true);
        UpdateAllViews(nullptr);
    }
}

namespace {

// Works with any dialog that has DoModal and m_dFocalLength, so entering and confirming follow the
// same rules. The dialog returns until the value is positive; cancelling keeps the document's
// value and its modified state.
template <class Dlg>
void RunFocalDialog(CBundleDoc& doc) {
    Dlg dlg(MainWindow());
    dlg.m_dFocalLength = doc.m_dInitFocal;
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return;
        if (dlg.m_dFocalLength > 0) {
            doc.m_dInitFocal = dlg.m_dFocalLength;
            doc.SetModifiedFlag(true);
            doc.UpdateAllViews(nullptr);
            return;
        }
        text::Show(text::kCheckFocal);
    }
}

}  // namespace

void CBundleDoc::OnFocalLengthSetup() {
    RunFocalDialog<CInputFocalLength>(*this);
}

void CBundleDoc::ConfirmFocalLength() {
    RunFocalDialog<CConfirmFocalLength>(*this);
}

void CBundleDoc::OnPixelSizeSetup() {
    CBundleApp& app = App();
    CInputResolutionDlg dlg(MainWindow());
    dlg.m_dInchB = m_dInchDenominator;
    dlg.m_dInchA = m_dInchNumerator;
    dlg.m_nMode = m_nPixelSizeMode;
    // The dialog shows a thousand times the stored value: 0.005 appears as 5 and is multiplied by
    // 0.001 on the way back. The two factors must stay each other's inverse, or the size would
    // change with every OK.
    dlg.m_dInputXr = m_dInputPixelX * 1000;
    dlg.m_dInputYr = m_dInputPixelY * 1000;
    dlg.m_dSensorXmm = m_dSensorX;
    dlg.m_dSensorYmm = m_dSensorY;
    dlg.m_dXr = m_dPixelSizeX * 1000;
    dlg.m_dYr = m_dPixelSizeY * 1000;
    // The image size is only handed in for the dialog to use; it is not read back.
    dlg.m_nImageWidth = app.m_nImageWidth;
    dlg.m_nImageHeight = app.m_nImageHeight;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_dInchDenominator = dlg.m_dInchB;
    m_dInchNumerator = dlg.m_dInchA;
    m_nPixelSizeMode = dlg.m_nMode;
    m_dInputPixelX = dlg.m_dInputXr * 0.001;
    m_dInputPixelY = dlg.m_dInputYr * 0.001;
    m_dSensorX = dlg.m_dSensorXmm;
    m_dSensorY = dlg.m_dSensorYmm;
    m_dPixelSizeX = dlg.m_dXr * 0.001;
    m_dPixelSizeY = dlg.m_dYr * 0.001;
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
}

// ---------------------------------------------------------------- hand-over to the core

bool CBundleDoc::HasInitialValues() const {
    // A focal length of 0 or -1, as RegisterImage can leave it, counts as missing.
    return m_dInitFocal > 0 && m_dPixelSizeX > 0 && m_dPixelSizeY > 0;
}

bool CBundleDoc::BuildCoordinateFileList() {
    CBundleApp& app = App();
    if (m_dPixelSizeX == 0)
        m_dPixelSizeX = 0.001;
    if (m_dPixelSizeY == 0)
        m_dPixelSizeY = 0.001;
    if (app.m_nImageWidth == 0 || app.m_nImageHeight == 0) {
        text::Show(text::kInvalidImageSize);
        return false;
    }
    // The principal point starts in the middle of the image: 4000 pixels of 0.005 give 4000 * 0.5
    // * 0.005 = 10.
    m_dPrincipalX = app.m_nImageWidth * 0.5 * m_dPixelSizeX;
    m_dPrincipalY = app.m_nImageHeight * 0.5 * m_dPixelSizeY;
    // The paths are built anew from the image names, so their order and number follow the images
    // whatever the list held before.
    m_aSwcPaths.clear();
    for (int i = 0; i < m_nImageCount; ++i)
        m_aSwcPaths.push_back(m_strProjectFolder + SplitPath(GetImageName(i), kPathName) + ".swc");
    return true;
}

bool CBundleDoc::LoadOrientation(const std::vector<CXYZ>& controlPoints,
                                 COrientation& orientation) {
    // The principal point and the measurement paths are used as they stand, so
    // BuildCoordinateFileList has to run first when the images or the pixel size have changed.
    orientation.Reset();
    orientation.name = m_strProjectName;
    CCamera camera;
    camera.name = "CameraInit";
    camera.focalLength = m_dInitFocal;
    camera.principalPoint.x = m_dPrincipalX;
    camera.principalPoint.y = m_dPrincipalY;
    camera.resolution.x = m_dPixelSizeX;
    camera.resolution.y = m_dPixelSizeY;
    // Any other value leaves the camera with the distortion settings it was constructed with.
    if (m_nDistortionModel == 1 || m_nDistortionModel == 2)
        camera.distortion.SetModel(m_nDistortionModel);
    orientation.AddCamera(camera);
    if (m_aSwcPaths.size() < static_cast<size_t>(kMinImages)) {
        text::Show(text::kTooFewImages);
        return false;
    }
    for (const std::string& path : m_aSwcPaths) {
        CImage image;
        int kept = 0;
        if (!image.ReadPointFile(path, kept)) {
            text::Show(text::kFileAccessError, path);
            // A file that cannot be read costs only its own image. The minimum above was tested on
            // the number of paths, so fewer images than that can reach UpdateAll.
            continue;
        }
        // A point file without an image name is given its own title, so the image can still be
        // told apart.
        if (image.name.empty())
            image.name = SplitPath(path, kPathName);
        image.SetPixelSize(camera.resolution.x, camera.resolution.y);
        orientation.AddImage(0, image);
    }
    const CXYZ sd(m_dCtrlAccuracy[0], m_dCtrlAccuracy[1], m_dCtrlAccuracy[2]);
    orientation.SetControlPoints(controlPoints, sd, 1000.0);
    // The result is that of the final update, which runs once the camera, the images and the
    // control points are all in place.
    return orientation.UpdateAll();
}

}  // namespace lensfit
