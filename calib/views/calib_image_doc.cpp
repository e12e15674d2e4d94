/*
 * Runs image calibration from choosing the photographs to making their corrected copies. The
 * document keeps paths, thumbnails and camera; the view draws the tiles and turns clicks into
 * selecting, opening and removing. Commands build on one another: images are listed first, then a
 * camera file is read and shown in the distortion dialog, and then the selected tiles are handed
 * to the application one after another. The application's m_nDistortionPrint is shared state: 0
 * shows the list, 1 shows the distortion page and makes clicks offer to leave it. Paths and tiles
 * are separate lists, matched by the full path that is each tile's label.
 */
#include "calib/views/calib_image_doc.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <fstream>

#include "calib/app/bundle_app.h"
#include "calib/app/main_frame.h"
#include "calib/app/progress_dlg.h"
#include "calib/distortion/disp_distortion.h"
#include "calib/distortion/distortion_page.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/sheet/path_parts.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_choice.h"

namespace lensfit {

namespace calib_image_text {
std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}
}  // namespace calib_image_text

namespace {

namespace listtext = calib_image_text;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

constexpr platform::ColorRef kListHelpColour = 0xA00000;
constexpr int kThumbWidth = 96, kThumbHeight = 64;
constexpr const char* kImageFilter =
    "Image File(*.bmp,*.jpg,*.tif)|*.bmp;*.jpg;*.tif|TIF files(*.tif)|*.tif|BMP "
    "files(*.bmp)|*.bmp|JPG files(*.jpg)|*.jpg|All files(*.*)|*.*||";

PromptAnswer ShowListMessage(unsigned id, PromptIcon icon = PromptIcon::None,
                             PromptButtons buttons = PromptButtons::Ok) {
    return platform::ShowMessage(listtext::Text(id), {}, buttons, icon);
}
// Puts the argument in the text's %s: kCannotOpen with "a.tif" shows "[a.tif] Cannot open file."
PromptAnswer ShowListMessage(unsigned id, const std::string& argument,
                             PromptIcon icon = PromptIcon::None) {
    return platform::ShowMessage(platform::FillMessage(listtext::Text(id), argument), {},
                                 PromptButtons::Ok, icon);
}

// Takes characters without looking for a dot, and keeps their case: "scan.tif" gives "tif",
// "scan.tiff" gives "iff". A path shorter than three characters comes back whole.
std::string LastThree(const std::string& path) {
    return path.size() >= 3 ? path.substr(path.size() - 3) : path;
}

// The file name with its extension.
std::string FileName(const std::string& path) {
    // Either kind of slash may end the folder, so "C:\shots\a.bmp" and "C:/shots/a.bmp" both give
    // "a.bmp".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder the dialogs start in: the first listed image's, else the program's own.
std::string StartFolder(const CCalibImageDoc& doc) {
    if (doc.m_nImageCount > 0) {
        const std::string first = doc.GetImagePath(0);
        const size_t slash = first.find_last_of("/\\");
        // The slash stays on the folder: "D:/shots/a.tif" gives "D:/shots/". A bare file name has
        // no folder and falls through to the empty result.
        if (slash != std::string::npos)
            return first.substr(0, slash + 1);
    }
    return {};
}

// An empty optional makes SelectImages and AddImages return 0 before the list is touched.
std::optional<std::vector<std::string>> ChooseImages(const CCalibImageDoc& doc) {
    platform::FileDialogRequest request;
    request.open = true;
    request.default_ext = "tif";
    request.filter = kImageFilter;
    request.initial_folder = StartFolder(doc);
    request.must_exist = true;
    request.allow_multiple = true;
    return platform::ChooseExistingFiles(request);
}

QWidget* MainWindow() {
    CBundleApp* app = GetBundleApp();
    return app && app->m_mainFrame ? static_cast<QWidget*>(app->m_mainFrame.data()) : nullptr;
}

}  // namespace

// ---- CCalibImageDoc ----

CCalibImageDoc::CCalibImageDoc() {
    OnCommand(kIdAddImages, [this] { OnAddImages(); });
    OnCommand(kIdReadCameraFile, [this] { OnReadCameraFile(); });
    OnUpdateCommand(kIdReadCameraFile,
                    [this](platform::CmdUI& ui) { ui.Enable(m_nImageCount > 0); });
    for (unsigned id : {kIdLensDistortion, kIdLensDistortionButton})
        OnCommand(id, [this] { OnLensDistortion(); });
    OnUpdateCommand(kIdLensDistortion, [](platform::CmdUI& ui) {
        const CBundleApp* app = GetBundleApp();
        ui.Enable(app && app->m_nAppMode == app_mode::kImageCalibration);
    });
    for (unsigned id : {kIdImageCalibration, kIdImageCalibrationButton}) {
        OnCommand(id, [this] { OnImageCalibration(); });
        // Checks just the mode and that images are listed; the selection and the camera are tested
        // in OnImageCalibration, where a message can say what is lacking.
        OnUpdateCommand(id, [this](platform::CmdUI& ui) {
            const CBundleApp* app = GetBundleApp();
            ui.Enable(m_nImageCount > 0 && app && app->m_nAppMode == app_mode::kImageCalibration);
        });
    }
}

CCalibImageDoc::~CCalibImageDoc() {
    if (CBundleApp* app = GetBundleApp())
        if (app->m_nAppMode == app_mode::kImageCalibration)
            app->m_nAppMode = app_mode::kNone;
}

bool CCalibImageDoc::OnNewDocument() {
    if (!Document::OnNewDocument())
        return false;
    // A cancelled dialog or a refused choice makes the new document fail, so no empty list is
    // opened.
    if (!SelectImages())
        return false;
    SetTitle(listtext::Text(listtext::kListTitle));
    UpdateAllViews(nullptr);
    return true;
}

void CCalibImageDoc::OnCloseDocument() {
    CBundleApp* app = GetBundleApp();
    // While the distortion page is shown, closing asks up to two questions. Yes to the first
    // leaves print mode and keeps the list open; No leads to the second, whether to close the
    // project.
    if (app && app->m_nDistortionPrint == 1) {
        if (ShowListMessage(listtext::kCancelDistortionPrint, PromptIcon::None,
                            PromptButtons::YesNo) == PromptAnswer::Yes) {
            app->m_nDistortionPrint = 0;
            UpdateAllViews(nullptr);
            return;
        }
        const bool close = ShowListMessage(listtext::kCloseProject, PromptIcon::None,
                                           PromptButtons::YesNo) == PromptAnswer::Yes;
        // Print mode ends whichever way the second question was answered, so a list that stays
        // open shows its thumbnails again.
        app->m_nDistortionPrint = 0;
        UpdateAllViews(nullptr);
        if (!close)
            return;
    }
    if (app) {
        // The image windows were opened with a pointer to this document, so they are closed before
        // the base class closes the document itself.
        app->CloseAllImageDocuments(false);
        app->m_nAppMode = app_mode::kNone;
    }
    Document::OnCloseDocument();
}

// Shows the message itself, so a caller only has to skip the file. The comparison is exact: "TIF"
// and "tif" pass, "Tif" does not.
bool CCalibImageDoc::IsSupportedImageFile(const std::string& path) {
    const std::string ext = LastThree(path);
    for (const char* ok : {"TIF", "tif", "BMP", "bmp", "JPG", "jpg"})
        if (ext == ok)
            return true;
    ShowListMessage(listtext::kNotSupported, path, PromptIcon::Warning);
    return false;
}

// Returns 0 only when the file cannot be opened. A file that opens but cannot be decoded is
// reported, yet still gets a tile and returns 1, so one bad picture does not stop the loading of
// the others.
int CCalibImageDoc::AddThumbnail(const std::string& path) {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        ShowListMessage(listtext::kCannotOpen, path, PromptIcon::Error);
        return 0;
    }
    probe.close();
    CBundleApp* app = GetBundleApp();
    CDibEx thumb;
    CDib full;
    bool read = false;
    const std::string ext = LastThree(path);
    if (ext == "JPG" || ext == "jpg") {
        read = full.CreateFromJpeg(path);
    } else {
        platform::File file;
        read = file.Open(path, platform::open_flags::kRead) &&
               (ext == "BMP" || ext == "bmp" ? full.ReadBmp(file) : full.ReadTiff(file));
    }
    if (read) {
        const DibPoint size = full.GetDimensions();
        if (app) {
            // Overwritten by each picture that is read, so after a whole list has loaded the
            // application holds the size of the last one decoded.
            app->m_nImageWidth = size.x;
            app->m_nImageHeight = size.y;
        }
        // `read` is used again here, so a failed reduction is reported with the same message as a
        // failed decoding.
        read = thumb.ResampleToSize(&full, kThumbWidth, kThumbHeight);
    }
    if (!read)
        ShowListMessage(listtext::kFailedToRead, path);
    m_thumbnails.AddTileSelected(thumb, path);
    return 1;
}

// Checks the whole choice before changing anything: file types and number first, then, when
// appending, names already listed. Only then is an old list dropped and the reading begun. Returns
// 1 when the loop has gone through all files, and 0 on a refusal or a cancel.
int CCalibImageDoc::TakeImages(const std::vector<std::string>& chosen, bool appending) {
    std::vector<std::string> accepted;
    bool failed = false;
    for (const std::string& path : chosen) {
        if (!IsSupportedImageFile(path)) {
            failed = true;
            continue;
        }
        accepted.push_back(path);
        // Listed images count only when appending: with 48 listed, the third accepted file makes
        // 51, which is over 50, and the whole choice is refused rather than cut down.
        if ((appending ? m_nImageCount : 0) + static_cast<int>(accepted.size()) > kMaxImages) {
            ShowListMessage(listtext::kTooManyImages);
            return 0;
        }
    }
    // Tested after the loop, so that every unsupported file met in it gets its own message; a
    // single one refuses the whole choice.
    if (failed)
        return 0;
    if (appending) {
        for (const std::string& path : accepted)
            for (const std::string& listed : m_aImagePaths)
                if (FileName(path) == FileName(listed)) {
                    ShowListMessage(listtext::kSameImage);
                    return 0;
                }
    } else {
        // Reached only when the checks have passed, so a refused choice leaves the former list as
        // it was.
        m_thumbnails.RemoveAll();
        m_aImagePaths.clear();
        m_nImageCount = 0;
        UpdateAllViews(nullptr);
    }
    CProgressWindow progress(MainWindow(), static_cast<int>(accepted.size()));
    progress.SetMessage(listtext::Text(listtext::kReadingImages));
    for (size_t j = 0; j < accepted.size(); ++j) {
        // Asked before each file, so a cancel takes effect between two images. When appending, the
        // images already read stay listed.
        if (progress.Cancelled()) {
            if (!appending) {
                m_aImagePaths.clear();
                m_nImageCount = 0;
            }
            UpdateAllViews(nullptr);
            return 0;
        }
        AddImagePath(accepted[j]);
        if (!AddThumbnail(accepted[j])) {
            if (!appending) {
                m_aImagePaths.clear();
                m_nImageCount = 0;
            }
            UpdateAllViews(nullptr);
            return 0;
        }
        progress.SetPos(static_cast<int>(j) + 1);
        UpdateAllViews(nullptr);
    }
    return 1;
}

int CCalibImageDoc::SelectImages() {
    const auto chosen = ChooseImages(*this);
    if (!chosen)
        return 0;
    return TakeImages(*chosen, false);
}

int CCalibImageDoc::AddImages() {
    const auto chosen = ChooseImages(*this);
    if (!chosen)
        return 0;
    const int result = TakeImages(*chosen, true);
    UpdateAllViews(nullptr);
    return result;
}

// m_nImageCount repeats the size of m_aImagePaths for the commands and the drawing; whatever
// changes the one must set the other.
void CCalibImageDoc::AddImagePath(const std::string& path) {
    m_aImagePaths.push_back(path);
    m_nImageCount = static_cast<int>(m_aImagePaths.size());
}

// An index outside the list gives an empty string instead of failing.
std::string CCalibImageDoc::GetImagePath(int i) const {
    return i >= 0 && i < static_cast<int>(m_aImagePaths.size()) ? m_aImagePaths[size_t(i)]
                                                                : std::string();
}

bool CCalibImageDoc::RemoveImagePath(const std::string& path) {
    // The tile's own path: the first path of the same title could be another photograph's
    // (a.bmp for a.jpg), which left a removed photograph listed and a shown one not.
    for (size_t i = 0; i < m_aImagePaths.size(); ++i)
        if (m_aImagePaths[i] == path) {
            m_aImagePaths.erase(m_aImagePaths.begin() + static_cast<std::ptrdiff_t>(i));
            m_nImageCount = static_cast<int>(m_aImagePaths.size());
            return true;
        }
    return false;
}

// Turns the reader's status into a message and a 0 or 1. A blank line gives 0 with no message from
// here, which leaves the reporting to the caller.
int CCalibImageDoc::ReadCameraFile(const std::string& path) {
    switch (ReadCalibImageCamera(path, m_camera)) {
        case CameraReadStatus::Ok:
            return 1;
        case CameraReadStatus::CannotOpen:
            ShowListMessage(listtext::kCannotOpen, path, PromptIcon::Error);
            return 0;
        case CameraReadStatus::MissingLine:
            ShowListMessage(listtext::kCameraReadFailed, path, PromptIcon::Error);
            return 0;
        case CameraReadStatus::WrongCount:
            ShowListMessage(listtext::kCameraCountWrong, path, PromptIcon::Error);
            return 0;
        case CameraReadStatus::BlankLine:
            return 0;
    }
    return 0;
}

// Needs a chosen camera file first, then a usable camera: focal length, principal point and
// resolutions all above zero, and model 1 or 2. A camera never read fails because its lengths
// start at 0.0. The coefficients are not tested, so a lens with four zeros passes.
int CCalibImageDoc::CheckCamera() {
    if (m_strCameraFile.empty()) {
        ShowListMessage(listtext::kReadCameraFile);
        return 0;
    }
    const CalibImageCamera& c = m_camera;
    if (c.focalLength > 0 && c.principalX > 0 && c.principalY > 0 && c.resolutionX > 0 &&
        c.resolutionY > 0 && (c.model == 1 || c.model == 2))
        return 1;
    ShowListMessage(listtext::kCameraIncorrect);
    return 0;
}

void CCalibImageDoc::OnAddImages() {
    AddImages();
}

void CCalibImageDoc::OnReadCameraFile() {
    platform::FileDialog dlg(true, "cmr", {}, "Camera File(*.cmr)|*.cmr|All files(*.*)|*.*||");
    dlg.request().initial_folder = StartFolder(*this);
    dlg.request().must_exist = true;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_strCameraFile = dlg.GetPathName();
    if (!ReadCameraFile(m_strCameraFile)) {
        // Follows the more exact message that ReadCameraFile has shown; for a blank line it is the
        // only one.
        ShowListMessage(listtext::kFailedToRead, m_strCameraFile, PromptIcon::Error);
        return;
    }
    UpdateAllViews(nullptr);
    // Silently, as the dialog reports what is wrong with the camera itself.
    const CalibImageCamera& c = m_camera;
    // The same test as in CheckCamera, which is called in the other branch for its message. The
    // two conditions have to be changed together.
    if (c.focalLength > 0 && c.principalX > 0 && c.principalY > 0 && c.resolutionX > 0 &&
        c.resolutionY > 0 && (c.model == 1 || c.model == 2))
        OnLensDistortion();
    else
        CheckCamera();
}

void CCalibImageDoc::OnLensDistortion() {
    CDispDistortion dlg;
    dlg.m_strCurrentCameraFile = m_strCameraFile;
    dlg.m_strCameraFileName = m_strCameraFile;
    dlg.DoModal();
    // The dialog may come back with another file, so the path is taken over and the camera read
    // again; m_camera then belongs to the file named in m_strCameraFile.
    m_strCameraFile = dlg.m_strCameraFileName;
    if (!ReadCameraFile(m_strCameraFile))
        return;
    // The view enters itself here in its OnInitialUpdate; until then there is no page to fill.
    if (m_pView) {
        m_pView->m_distortionPage = dlg.PageValues();
        m_pView->m_distortionPage.model = 1;
    }
    UpdateAllViews(nullptr);
    CBundleApp* app = GetBundleApp();
    if (!app || app->m_nDistortionPrint != 1)
        return;
    // On Yes the print mode stays 1, because OnDraw needs it to draw the distortion page. On No,
    // or without a view, it goes back to 0 and the list returns.
    if (ShowListMessage(listtext::kPrintDistortion, PromptIcon::Question, PromptButtons::YesNo) ==
            PromptAnswer::Yes &&
        m_pView) {
        m_pView->PreviewDistortionPage();
        return;
    }
    app->m_nDistortionPrint = 0;
    UpdateAllViews(nullptr);
}

// Three gates come before any work: a selected tile, a valid camera and the user's consent. Each
// one returns with the open windows untouched.
void CCalibImageDoc::OnImageCalibration() {
    if (m_thumbnails.GetSelectedCount() == 0) {
        ShowListMessage(listtext::kSelectImage);
        return;
    }
    if (!CheckCamera())
        return;
    if (ShowListMessage(listtext::kCreateCalibrated, PromptIcon::Question,
                        PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    CBundleApp* app = GetBundleApp();
    if (!app)
        return;
    // Done once ahead of the loop: inside it, this would close the images made in the earlier
    // rounds.
    app->CloseAllImageDocuments(false);
    for (int i = 0; i < m_thumbnails.GetCount(); ++i) {
        if (!m_thumbnails.IsSelected(i))
            continue;
        // Exactly one tile carries the mark while its image is being made. The views are updated
        // before the call, so the user can see which image is in work.
        m_thumbnails.ClearTileFlags();
        m_thumbnails.SetTileFlag(i, 1);
        UpdateAllViews(nullptr);
        const CalibImageCamera& c = m_camera;
        // The arguments go by axis, principal point and then resolution for X, and the same for Y.
        // They are all doubles, so the compiler would not notice a swap.
        const bool made = app->CreateCalibratedImage(
            m_thumbnails.GetLabel(i), this, m_strCameraFile, c.principalX, c.resolutionX,
            c.principalY, c.resolutionY, c.k[0], c.k[1], c.k[2], c.k[3], c.model);
        m_thumbnails.ClearTileFlags();
        UpdateAllViews(nullptr);
        // The first failure ends the run; the images made before it stay, and the remaining
        // selected ones are not tried.
        if (!made)
            return;
    }
}

// ---- CCalibImageFrame ----

void CCalibImageFrame::PreCreateWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    // Multiplies before dividing to keep integer precision: the fallback of 1024 x 768 gives 896 x
    // 512.
    setGeometry(0, 0, size.width() * 7 / 8, size.height() * 2 / 3);
}

void CCalibImageFrame::ActivateFrame(Show show) {
    // The size is set at the first activation only, so a window the user has moved or resized
    // stays that way when it is activated again.
    if (!placed_) {
        PreCreateWindow();
        placed_ = true;
    }
    MdiChildFrame::ActivateFrame(show);
}

// ---- CCalibImageView ----

CDibList* CCalibImageView::Thumbnails() const {
    CCalibImageDoc* doc = GetDocument();
    return doc ? &doc->m_thumbnails : nullptr;
}

CCalibImageDoc* CCalibImageView::GetDocument() const {
    return dynamic_cast<CCalibImageDoc*>(View::GetDocument());
}

void CCalibImageView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    if (CCalibImageDoc* doc = GetDocument())
        doc->m_pView = this;
    SetScrollSizes(platform::MM_TEXT, platform::Size{100, 100});
}

// Draws one of three things by print mode: 1 gives the distortion page, any other value but 0 a
// message and no drawing, and 0 the thumbnails with the help lines below.
void CCalibImageView::OnDraw(platform::DC& dc) {
    CCalibImageDoc* doc = GetDocument();
    const CBundleApp* app = GetBundleApp();
    if (!doc)
        return;
    const int printMode = app ? app->m_nDistortionPrint : 0;
    if (printMode == 1) {
        DrawDistortionPage(dc, m_distortionPage, kCalibImagePageBottom, m_nShownPageMessage);
        return;
    }
    if (printMode != 0) {
        // Posted to the event loop, since a modal box opened in the middle of painting would run
        // its own events inside the paint. With the view as context, Qt drops the call if the view
        // is destroyed first.
        QTimer::singleShot(0, this, [] { ShowListMessage(listtext::kBadDisplayMode); });
        return;
    }
    dc.SetMapMode(platform::MM_TEXT);
    const bool printing = m_bPrinting != 0 || dc.IsPrinting();
    const bool images = doc->m_nImageCount > 0;
    if (printing)
        doc->m_thumbnails.Draw(&dc, 3.0);
    else if (images)
        doc->m_thumbnails.Draw(&dc, 1.0);
    const int lineHeight = dc.GetTextExtent("Ag").cy;
    const int first = !images ? 1 : printing ? 10 : 7;
    dc.SetTextColor(kListHelpColour);
    dc.SetBkMode(platform::TRANSPARENT);
    int line = first;
    for (const unsigned id :
         {listtext::kHelpTitle, listtext::kHelpSelect, listtext::kHelpOpen, listtext::kHelpDelete})
        dc.TextOut(10, lineHeight * line++, listtext::Text(id));
    if (m_nCameraFileAsked == 0 && !printing) {
        // Set before the timer fires, so that another repaint in between does not ask for the
        // camera file a second time.
        m_nCameraFileAsked = 1;
        // After the drawing: the camera file's dialog is modal.
        QTimer::singleShot(0, this, [this] {
            if (CCalibImageDoc* d = GetDocument())
                d->OnReadCameraFile();
        });
    }
}

// A true result means the click is used up, also when the user has just ended print mode with it:
// that click selects, opens or deletes nothing.
bool CCalibImageView::HandlePrintMode(bool questionIcon) {
    CBundleApp* app = GetBundleApp();
    if (!app || app->m_nDistortionPrint == 0)
        return false;
    if (app->m_nDistortionPrint != 1) {
        ShowListMessage(listtext::kBadDisplayMode);
        return true;
    }
    if (ShowListMessage(listtext::kCancelDistortionPrint,
                        questionIcon ? PromptIcon::Question : PromptIcon::None,
                        PromptButtons::YesNo) == PromptAnswer::Yes) {
        app->m_nDistortionPrint = 0;
        if (CCalibImageDoc* doc = GetDocument())
            doc->UpdateAllViews(nullptr);
    }
    return true;
}

void CCalibImageView::OnLButtonDown(unsigned flags, platform::Point point) {
    // The print mode is looked at first, so its question appears whatever keys are held. After
    // that the flags must equal the button alone; a click with Shift or Ctrl does nothing.
    if (HandlePrintMode(false) || flags != platform::MK_LBUTTON)
        return;
    if (CCalibImageDoc* doc = GetDocument()) {
        // Tiles lie in list coordinates and the click in window coordinates: at y = 20 in a view
        // scrolled down by 150, the tile at 170 is meant.
        const platform::Point scroll = GetScrollPosition();
        doc->m_thumbnails.ToggleSelectAt(point.x + scroll.x, point.y + scroll.y);
        Invalidate();
    }
}

void CCalibImageView::OnLButtonDblClk(unsigned flags, platform::Point point) {
    if (HandlePrintMode(false) || flags != platform::MK_LBUTTON)
        return;
    CCalibImageDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::Point scroll = GetScrollPosition();
    doc->m_thumbnails.ClearTileFlags();
    const int tile = doc->m_thumbnails.HitTest(point.x + scroll.x, point.y + scroll.y);
    if (tile >= 0) {
        // Set rather than toggled: the first press of a double click has already been through
        // OnLButtonDown, which may have switched the tile off.
        doc->m_thumbnails.SetSelectFlag(tile, 1);
        doc->m_thumbnails.SetTileFlag(tile, 1);
    }
    Invalidate();
    if (tile >= 0)
        if (CBundleApp* app = GetBundleApp())
            app->OpenImageForCalibration(doc->m_thumbnails.GetLabel(tile), doc);
}

void CCalibImageView::OnRButtonDown(unsigned flags, platform::Point point) {
    if (HandlePrintMode(true) || flags != platform::MK_RBUTTON)
        return;
    CCalibImageDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::Point scroll = GetScrollPosition();
    const int tile = doc->m_thumbnails.HitTest(point.x + scroll.x, point.y + scroll.y);
    // Selects the tile so that the user sees which image the question is about; it stays selected
    // after Cancel.
    if (tile >= 0)
        doc->m_thumbnails.SetSelectFlag(tile, 1);
    Invalidate();
    if (tile < 0)
        return;
    if (ShowListMessage(listtext::kDeleteImage, PromptIcon::None, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    Invalidate();
    // Label and title are fetched before the removal, because afterwards the index no longer
    // stands for this tile.
    const std::string label = doc->m_thumbnails.GetLabel(tile);
    const std::string title = SplitPath(label, kPathName);
    const bool removed = doc->m_thumbnails.RemoveTile(tile);
    // The path is taken out only once the tile is gone, so a tile that could not be removed keeps
    // its path. Either failure shows the same warning.
    if (!removed || !doc->RemoveImagePath(label))
        platform::ShowMessage(platform::FillMessage(listtext::Text(listtext::kCannotDelete), title),
                              {}, PromptButtons::Ok, PromptIcon::Warning);
    doc->UpdateAllViews(nullptr);
}

}  // namespace lensfit
