/*
 * Keeps one picture with its measured points and fiducial marks, tied to a model that supplies the
 * folders. The picture is level 0 of a pyramid whose smaller levels are kept as files, while the
 * measurements live in m_image and are read from and written to a point file. Constructor and
 * destructor maintain a list of all open image documents, which lets one name be given to
 * positions pending in several images at once. Adding an entry or importing first writes m_image
 * to a temporary file, the single step that undo can restore. The model has to be bound before a
 * picture can be loaded.
 */
#include "views/image/image_doc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input.h"
#include "views/image/histogram_dlg.h"
#include "views/image/image_texts.h"
#include "views/image/image_view.h"
#include "views/image/image_view_host.h"
#include "workspace/paths.h"

namespace {

using image_doc_text::Text;

// The list holds plain pointers and owns nothing; each document enters itself on construction and
// leaves on destruction. Being a local static, it is created at its first use.
std::vector<CImageDoc*>& Registry() {
    static std::vector<CImageDoc*> docs;
    return docs;
}

// Returns the first match or -1. GetImagePoint and GetFiducialMark turn -1 into a null pointer, so
// the result can be passed straight on to them.
int FindByName(const std::vector<CXYZ>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int(i);
    return -1;
}

// Adds to the selection: points outside the rectangle keep their state. With left 10 and right 20,
// x = 19.9 truncates to 19 and is taken, while x = 20.0 is not; x = -0.5 becomes 0 and so counts
// as inside a rectangle that starts at 0.
void SelectInRect(std::vector<CXYZ>& list, const platform::Rect& r) {
    for (CXYZ& p : list) {
        // Truncation toward zero, then left and top inclusive, right and bottom exclusive.
        const auto x = static_cast<long long>(std::trunc(p.x));
        const auto y = static_cast<long long>(std::trunc(p.y));
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            p.selected = 1;
    }
}

void SetSelected(std::vector<CXYZ>& list, int value) {
    for (CXYZ& p : list)
        p.selected = value;
}

// Any nonzero mark counts as selected. The remaining entries keep their order, but their indexes
// shift, so indexes and pointers taken earlier no longer hold.
void DeleteSelected(std::vector<CXYZ>& list) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const CXYZ& p) { return p.selected != 0; }),
        list.end());
}

}  // namespace

// ---- life cycle

CImageDoc::CImageDoc() {
    // Room for every level a picture can have (its sides are ints), so that growing the
    // pyramid never reallocates: a moved level would be copied, and copying a mapped
    // picture reads all of it into memory.
    m_pyramid.reserve(kMaxPyramidLevels);
    // Level 0 exists even without a picture, which is why LoadImage can use m_pyramid[0] without a
    // check; DeleteContents keeps to the same rule.
    m_pyramid.resize(1);
    m_image.width = 100;
    m_image.height = 100;
    m_ptPending.x = m_ptPending.y = -1.0;
    Registry().push_back(this);
    // The histogram window belongs to the document and exists hidden from the start; LoadImage
    // fills it only while it is visible.
    m_pHistogramDlg = new CHistgramDlg();
    m_pHistogramDlg->Create(nullptr);
    m_pHistogramDlg->ShowWindow(false);

    BindCommands();
}

CImageDoc::~CImageDoc() {
    if (m_pHistogramDlg != nullptr) {
        m_pHistogramDlg->DestroyWindow();
        delete m_pHistogramDlg;
    }
    m_pyramid.clear();
    // The undo file lasts no longer than its document. Leaving the registry afterwards keeps walks
    // over the open documents from meeting a dead pointer.
    DeleteUndoCopies();
    auto& docs = Registry();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
}

const std::vector<CImageDoc*>& CImageDoc::OpenImageDocs() {
    return Registry();
}

int CImageDoc::CountImageDocs() {
    return int(Registry().size());
}

// Each half is an integer division, so an odd side comes out one shorter: a width of 5 about x =
// 10 gives 8 to 12.
platform::Rect CImageDoc::CenteredRect(platform::Point p, platform::Size s) {
    return platform::Rect{p.x - s.cx / 2, p.y - s.cy / 2, p.x + s.cx / 2, p.y + s.cy / 2};
}

// Binds the document to the current model on the first call that finds one and keeps that model
// from then on, even if another becomes current. The result is empty without a model.
std::string CImageDoc::GetModelFolder() {
    if (m_pModelDoc == nullptr)
        m_pModelDoc = ImageViewHost().GetCurrentModel();
    return m_pModelDoc == nullptr ? std::string() : m_pModelDoc->m_modelFolder;
}

// A relative name is appended to the model folder as it stands, so that folder must end in a
// slash. Absolute names, and any name while no model is bound, are used without a folder in front.
std::string CImageDoc::ResolveImagePath(const std::string& name) const {
    const std::string path = platform::ForwardSlashes(name);
    if (platform::IsAbsolutePath(path) || m_pModelDoc == nullptr)
        return ResolvePathCase(path);
    return ResolvePathCase(m_pModelDoc->m_modelFolder + path);
}

bool CImageDoc::OnNewDocument() {
    if (!Document::OnNewDocument())
        return false;
    // Called for its side effect of binding the model; the returned folder is not needed here.
    GetModelFolder();
    return true;
}

// Fails only when the base class or the point file does. A missing or unreadable picture still
// leaves the document open with its measurements. The model is bound before anything else is read,
// because both ResolveImagePath and LoadImage depend on it.
bool CImageDoc::OnOpenDocument(const std::string& path) {
    if (!Document::OnOpenDocument(path))
        return false;
    const std::string modelFolder = GetModelFolder();
    if (!m_image.ReadPointFile(path))
        return false;
    if (m_image.fileName.empty())
        return true;

    std::string name = SplitPath(platform::ForwardSlashes(m_image.fileName), 0);
    bool relocated = false;
    // Asks again until the file is found or the dialog is cancelled. The file name stays fixed
    // through all rounds; only the folder in front of it changes.
    while (!platform::IsFile(ResolveImagePath(m_image.fileName))) {
        platform::ShowMessage(
            platform::FillMessage(Text(image_doc_text::kFileNotFoundSpecify), m_image.fileName));
        std::string folder;
        if (!AskPictureFolder(name, folder))
            break;
        m_image.fileName = folder + name;
        relocated = true;
    }
    // Only a picture found in a new place marks the document as modified, since the stored name
    // then differs from the one in the point file.
    if (platform::IsFile(ResolveImagePath(m_image.fileName)) &&
        LoadImage(ResolveImagePath(m_image.fileName), false) && relocated)
        SetModifiedFlag(true);
    return true;
}

bool CImageDoc::AskPictureFolder(const std::string& name, std::string& folder) {
    using namespace image_doc_text;
    platform::FileDialog dlg(true, {}, name,
                             Text(kImageFilesFilter) + Text(kTiffFilesFilter) +
                                 Text(kJpegFilesFilter) + Text(kBmpFilesFilter) +
                                 Text(kAllFilesFilter) + "|");
    dlg.request().title = platform::FillMessage(Text(kSpecifyPlace), name);
    dlg.request().initial_folder = m_pModelDoc != nullptr ? m_pModelDoc->m_modelFolder : "";
    dlg.request().must_exist = false;
    if (dlg.DoModal() != platform::kIdOk)
        return false;
    // Only the folder reached counts, not the name typed in the dialog.
    folder = SplitPath(dlg.GetPathName(), 3);
    // The calls to back() below need a string that is not empty.
    if (folder.empty())
        folder = "./";
    if (folder.back() != '/')
        folder += '/';
    return true;
}

// Needs a bound model, whose pyramid folder receives the level files. On success it takes over the
// picture's size and name, builds the smaller levels and refreshes the views; on failure level 0
// is emptied, and the message appears only if the caller wants it.
bool CImageDoc::LoadImage(const std::string& path, bool showMessage) {
    if (m_pModelDoc == nullptr)
        return false;
    platform::BeginWaitCursor();
    GetPyramidFolder(*m_pModelDoc);
    const std::string source = ResolveImagePath(path);
    if (!m_pyramid[0].Load(source, GetPyramidFileName(*m_pModelDoc, path, 0))) {
        m_pyramid[0].Empty();
        const unsigned id = GetImageFileType(source) == 3 ? image_doc_text::kFormatNotSupported
                                                          : image_doc_text::kFailedToReadFile;
        platform::EndWaitCursor();
        if (showMessage)
            platform::ShowMessage(platform::FillMessage(Text(id), path));
        return false;
    }
    m_image.width = m_pyramid[0].Width();
    m_image.height = m_pyramid[0].Height();

    // Pictures that lie in the model folder are stored by name alone, so the model folder
    // can move together with them.
    const std::string folder = SplitPath(source, 3);
    // The folders are compared without regard to case. For a model folder /m/, the source /m/a.tif
    // is stored as a.tif, while /x/a.tif keeps its full path.
    m_image.fileName =
        platform::MakeLower(folder) == platform::MakeLower(m_pModelDoc->m_modelFolder)
            ? SplitPath(source, 0)
            : source;
    m_image.name = SplitPath(source, 1);
    // Has to follow the assignment of m_image.fileName, from which BuildPyramid finds the
    // picture's time stamp and names the level files. Its result is ignored because the picture
    // can be shown with fewer levels.
    BuildPyramid();
    // The document takes the picture's base name with .swc in the model folder, even if the
    // picture itself lies elsewhere. SetTitle derives the title from this path.
    SetPathName(m_pModelDoc->m_modelFolder + SplitPath(source, 1) + ".swc", false);
    platform::EndWaitCursor();
    UpdateAllViews(nullptr);
    if (m_pHistogramDlg != nullptr && m_pHistogramDlg->IsWindowVisible())
        m_pHistogramDlg->Fill(m_pyramid[0]);
    return true;
}

// Each level is shrunk by 2 from the one before it, so they must be built in ascending order: a
// picture 4000 pixels wide is about 1000 wide at level 2. False means that some or all of the
// smaller levels are missing.
bool CImageDoc::BuildPyramid() {
    if (m_pModelDoc == nullptr || m_pyramid.empty())
        return false;
    const int n = PyramidLevelCount(m_pyramid[0].Width(), m_pyramid[0].Height());
    GetPyramidFolder(*m_pModelDoc);
    platform::FileStatus picture;
    if (!platform::File::GetStatus(ResolveImagePath(m_image.fileName), picture))
        return false;
    // The cap keeps the size within the capacity reserved by the constructor, so no level has to
    // move.
    m_pyramid.resize(size_t(std::min(n, kMaxPyramidLevels)));
    for (int i = 1; i < int(m_pyramid.size()); ++i) {
        const std::string file = GetPyramidFileName(*m_pModelDoc, m_image.fileName, i);
        platform::FileStatus level;
        // A level file is reused if it is no older than the picture and can be opened; otherwise
        // it is made anew, for instance after the picture was edited.
        if (platform::File::GetStatus(file, level) && level.modified >= picture.modified &&
            m_pyramid[size_t(i)].OpenMappedBmp(file))
            continue;
        // Lets go of whatever this level still holds before its file is written again.
        m_pyramid[size_t(i)].Empty();
        if (!m_pyramid[size_t(i)].ShrinkToBmpFile(&m_pyramid[size_t(i) - 1], file, 2)) {
            // The levels already built stay usable.
            m_pyramid.resize(size_t(i));
            return false;
        }
    }
    return true;
}

bool CImageDoc::OnSaveDocument(const std::string& path) {
    const bool ok = m_image.WritePointFile(path);
    SetModifiedFlag(false);
    return ok;
}

// The title passed in is ignored in favour of the path's base name. GetCamera and the undo file
// name both rely on this form.
void CImageDoc::SetTitle(const std::string& /*title*/) {
    Document::SetTitle(SplitPath(GetPathName(), 1));
}

void CImageDoc::DeleteContents() {
    // Drops the smaller levels but keeps the level 0 object, which the rest of the class expects
    // to exist.
    m_pyramid.resize(1);
    m_pyramid[0].Empty();
    m_image.Reset();
    for (platform::View* v : GetViews())
        if (auto* view = dynamic_cast<CImageView*>(v)) {
            view->SetScrollSizes(platform::MM_TEXT, {100, 100});
            view->ScrollToPosition({0, 0});
        }
    UpdateAllViews(nullptr);
    Document::DeleteContents();
}

// Measurements show up in other images of the same model as well, so all of those are redrawn
// along with the model's own views. Without a model only this document is redrawn.
void CImageDoc::UpdateModelImageViews() {
    for (CImageDoc* doc : Registry())
        if (doc == this || (m_pModelDoc != nullptr && doc->m_pModelDoc == m_pModelDoc))
            doc->UpdateAllViews(nullptr);
    if (m_pModelDoc != nullptr)
        m_pModelDoc->RefreshAllViews(nullptr, 0, nullptr);
}

CImageView* CImageDoc::GetLastImageView() const {
    CImageView* last = nullptr;
    for (platform::View* v : GetViews())
        if (auto* view = dynamic_cast<CImageView*>(v))
            last = view;
    return last;
}

void CImageDoc::CenterViewOn(double x, double y) {
    if (CImageView* view = GetLastImageView()) {
        view->SetZoom(view->m_dZoom);
        view->CenterOn(x, y);
    }
}

// ---- measurements

CXYZ* CImageDoc::GetImagePoint(int i) {
    // The pointer leads into the vector and holds only until an entry is added or removed.
    return i < 0 || i >= GetImagePointCount() ? nullptr : &m_image.imagePoints[size_t(i)];
}

CXYZ* CImageDoc::GetFiducialMark(int i) {
    return i < 0 || i >= GetFiducialMarkCount() ? nullptr : &m_image.fiducialMarks[size_t(i)];
}

int CImageDoc::FindImagePoint(const std::string& name) const {
    return FindByName(m_image.imagePoints, name);
}

int CImageDoc::FindFiducialMark(const std::string& name) const {
    return FindByName(m_image.fiducialMarks, name);
}

// Names are unique within a list, so a duplicate is refused before anything changes. The undo copy
// is written ahead of push_back so that it lacks the new record, and it replaces any earlier one.
// Setting the modified flag is left to the caller.
bool CImageDoc::AddEntry(std::vector<CXYZ>& list, const CXYZ& record) {
    if (FindByName(list, record.name) >= 0)
        return false;
    DeleteUndoCopies();
    CoordinateUndoCopy(1);
    list.push_back(record);
    return true;
}

bool CImageDoc::AddImagePoint(const CXYZ& record) {
    return AddEntry(m_image.imagePoints, record);
}

bool CImageDoc::AddFiducialMark(const CXYZ& record) {
    return AddEntry(m_image.fiducialMarks, record);
}

bool CImageDoc::ReplaceEntry(std::vector<CXYZ>& list, int i, const CXYZ& record) {
    if (i < 0 || i >= int(list.size()))
        return false;
    // The entry's own index is left out of the comparison, so a record may keep its name while its
    // coordinates change; the name of another entry is refused with a message.
    for (size_t k = 0; k < list.size(); ++k)
        if (int(k) != i && list[k].name == record.name) {
            platform::ShowMessage(Text(image_doc_text::kSamePointRename));
            return false;
        }
    list[size_t(i)] = record;
    SetModifiedFlag(true);
    return true;
}

bool CImageDoc::ReplaceImagePoint(int i, const CXYZ& record) {
    return ReplaceEntry(m_image.imagePoints, i, record);
}

bool CImageDoc::ReplaceFiducialMark(int i, const CXYZ& record) {
    return ReplaceEntry(m_image.fiducialMarks, i, record);
}

// An index out of range is ignored. Later entries move down by one, so a caller that removes
// several should start from the highest index.
void CImageDoc::RemoveImagePoint(int i) {
    if (i >= 0 && i < GetImagePointCount())
        m_image.imagePoints.erase(m_image.imagePoints.begin() + i);
}

void CImageDoc::RemoveFiducialMark(int i) {
    if (i >= 0 && i < GetFiducialMarkCount())
        m_image.fiducialMarks.erase(m_image.fiducialMarks.begin() + i);
}

void CImageDoc::DeleteSelectedImagePoints() {
    DeleteSelected(m_image.imagePoints);
}
void CImageDoc::DeleteSelectedFiducialMarks() {
    DeleteSelected(m_image.fiducialMarks);
}
void CImageDoc::SelectImagePointsInRect(const platform::Rect& r) {
    SelectInRect(m_image.imagePoints, r);
}
void CImageDoc::SelectFiducialMarksInRect(const platform::Rect& r) {
    SelectInRect(m_image.fiducialMarks, r);
}
void CImageDoc::SelectAllImagePoints() {
    SetSelected(m_image.imagePoints, 1);
}
void CImageDoc::SelectAllFiducialMarks() {
    SetSelected(m_image.fiducialMarks, 1);
}
void CImageDoc::DeselectImagePoints() {
    SetSelected(m_image.imagePoints, 0);
}
void CImageDoc::DeselectFiducialMarks() {
    SetSelected(m_image.fiducialMarks, 0);
}

// An unknown name is no error: the view is then centred on (0, 0).
void CImageDoc::ShowPointByName(const std::string& name) {
    const CXYZ* p = GetImagePoint(FindImagePoint(name));
    CenterViewOn(p ? p->x : 0.0, p ? p->y : 0.0);
}

void CImageDoc::ShowFiducialMarkByName(const std::string& name) {
    const CXYZ* p = GetFiducialMark(FindFiducialMark(name));
    CenterViewOn(p ? p->x : 0.0, p ? p->y : 0.0);
}

void CImageDoc::ClearSelection() {
    m_bMenuShown = 0;
    DeselectImagePoints();
    DeselectFiducialMarks();
    m_rcSelect = {};
}

// ---- the image in its model

bool CImageDoc::IsControlPoint(const std::string& name) const {
    if (m_pModelDoc == nullptr)
        return false;
    // The name alone is not enough: the point must also lie on the model's control point layer.
    for (const CXYZ& p : m_pModelDoc->m_points)
        if (p.layer == m_pModelDoc->m_controlPointLayer && p.name == name)
            return true;
    return false;
}

// Only documents with the same model pointer count, so images without a model form a group of
// their own.
int CImageDoc::CountPointInOtherImages(const std::string& name) const {
    int n = 0;
    for (const CImageDoc* doc : Registry())
        if (doc != this && doc->m_pModelDoc == m_pModelDoc && doc->FindImagePoint(name) >= 0)
            ++n;
    return n;
}

bool CImageDoc::GetCamera(CCamera& camera) const {
    if (m_pModelDoc == nullptr)
        return false;
    // A camera lists the titles of its images, and the first camera that names this one wins. The
    // caller's object is left untouched when none does.
    for (const CCamera& c : m_pModelDoc->m_cameras)
        for (const std::string& image : c.strings)
            if (image == GetTitle()) {
                camera = c;
                return true;
            }
    return false;
}

bool CImageDoc::GetCameraFiducialMarks(std::vector<CXYZ>& list) const {
    CCamera camera;
    if (!GetCamera(camera))
        return false;
    list = camera.fiducialMarks;
    return true;
}

// ---- pending positions

void CImageDoc::SetPending(double x, double y) {
    m_ptPending.x = x;
    m_ptPending.y = y;
    // A later measurement overwrites the earlier position; the flag, not the coordinates, tells
    // whether one is waiting.
    m_bPending = 1;
}

// Runs visit on every open image with a pending position, whatever its model, and returns how many
// stored it. A refusal brings up a message for that image and the walk goes on: with three pending
// and the name taken in one, the result is 2. The kind is not used here because the callers'
// lambdas capture it.
template <typename Visit>
int CImageDoc::VisitPending(const std::string& name, int /*kind*/, Visit visit) {
    int pending = 0, stored = 0;
    // A copy: adding points refreshes views, which must not change the walk.
    const std::vector<CImageDoc*> docs = Registry();
    for (CImageDoc* doc : docs) {
        if (doc->m_bPending == 0)
            continue;
        // Counted before the visit, which may clear the flag, so that the message below appears
        // only if nothing was pending at all.
        ++pending;
        if (visit(*doc))
            ++stored;
        else
            platform::ShowMessage(platform::FillMessage(Text(image_doc_text::kPointExistsInImage),
                                                        {name, doc->GetTitle()}));
    }
    if (pending == 0) {
        platform::ShowMessage(Text(image_doc_text::kMeasurePositionFirst));
        return 0;
    }
    UpdateModelImageViews();
    return stored;
}

// Never overwrites: where the name exists already, the image is refused and its position stays
// pending, so it can be stored under another name. Kind 1 stands for fiducial marks, any other
// value for image points.
int CImageDoc::AddPendingPoints(const std::string& name, int kind) {
    return VisitPending(name, kind, [&](CImageDoc& doc) {
        CXYZ p = doc.m_ptPending;
        p.name = name;
        if (!(kind == 1 ? doc.AddFiducialMark(p) : doc.AddImagePoint(p)))
            return false;
        doc.SetModifiedFlag(true);
        doc.m_bPending = 0;
        return true;
    });
}

// Unlike AddPendingPoints, an existing entry of that name is moved: x and y are replaced and its
// other fields stay. The pending flag is cleared in either case.
int CImageDoc::StorePendingPoints(const std::string& name, int kind) {
    return VisitPending(name, kind, [&](CImageDoc& doc) {
        std::vector<CXYZ>& list = kind == 1 ? doc.m_image.fiducialMarks : doc.m_image.imagePoints;
        doc.m_bPending = 0;
        const int i = FindByName(list, name);
        if (i >= 0) {
            list[size_t(i)].x = doc.m_ptPending.x;
            list[size_t(i)].y = doc.m_ptPending.y;
            doc.SetModifiedFlag(true);
            return true;
        }
        CXYZ p = doc.m_ptPending;
        p.name = name;
        if (!(kind == 1 ? doc.AddFiducialMark(p) : doc.AddImagePoint(p)))
            return false;
        doc.SetModifiedFlag(true);
        return true;
    });
}

void CImageDoc::ClearPendingPoints() {
    for (CImageDoc* doc : Registry())
        doc->m_bPending = 0;
}

// ---- import and undo

std::string CImageDoc::UndoCopyPath() const {
    // Inside the model's own temporary tree, so that images of the same title in two open
    // models never restore each other's measurements.
    std::string folder;
    // The model's m_tempBase comes first, then the temporary folder from its settings, and last a
    // subfolder of the system's. An empty result means that no copy can be kept, and the callers
    // test for it. The chosen folder is created if it is missing, even when only the path is
    // wanted.
    if (m_pModelDoc != nullptr)
        folder = m_pModelDoc->m_tempBase.empty() ? m_pModelDoc->GetSettings().tempFolder
                                                 : m_pModelDoc->m_tempBase;
    if (folder.empty()) {
        const std::string system = platform::GetTempPath();
        if (system.empty())
            return {};
        folder = system + "kestra/";
    }
    if (folder.back() != '/')
        folder += '/';
    CreateFolderIfMissing(folder);
    // Named by the title alone, as the Undo command expects; a title that is no plain file
    // name (it came from a file) gets no copy rather than a path outside the folder.
    const std::string title = GetTitle().empty() ? m_image.name : GetTitle();
    if (title.empty() || !IsPlainFileName(title))
        return {};
    // A title of a in the folder /t/ gives /t/a.sw$.
    return folder + title + ".sw$";
}

void CImageDoc::DeleteUndoCopies() {
    const std::string path = UndoCopyPath();
    if (!path.empty()) {
        platform::File file;
        // Opening the file for reading serves as the test that it exists. It is closed before the
        // removal because some systems refuse to delete an open file.
        if (file.Open(path, platform::open_flags::kRead)) {
            file.Close();
            std::remove(path.c_str());
        }
    }
    m_nUndoState = 0;
}

// With save equal to 1 the current measurements go to the file and m_nUndoState becomes 2, which
// enables undo; any other value reads them back and marks the document as modified.
void CImageDoc::CoordinateUndoCopy(int save) {
    const std::string path = UndoCopyPath();
    if (save == 1) {
        if (!path.empty()) {
            CImage copy = m_image;
            copy.WritePointFile(path);
        }
        m_nUndoState = 2;
        return;
    }
    if (!path.empty())
        m_image.ReadPointFile(path);
    SetModifiedFlag(true);
    m_nUndoState = 0;
}

void CImageDoc::OnEditUndo() {
    platform::BeginWaitCursor();
    if (m_nUndoState == 0) {
        platform::EndWaitCursor();
        return;
    }
    // The copy must be read before it is deleted. As the state is then 0, a second undo does
    // nothing, and there is no redo.
    CoordinateUndoCopy(0);
    DeleteUndoCopies();
    platform::EndWaitCursor();
    UpdateModelImageViews();
}

void CImageDoc::OnImportImageCoordinates() {
    using namespace image_doc_text;
    CImageView::ResetAllImageViews();
    platform::FileDialog dlg(true, "swc", SplitPath(GetPathName(), 0),
                             Text(kCoordinateFilesFilter) + Text(kAllFilesFilter) + "|");
    dlg.request().initial_folder = GetModelFolder();
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // The import changes m_image directly, so the copy is written first; dropping the earlier one
    // makes undo return to the state just before this import.
    DeleteUndoCopies();
    CoordinateUndoCopy(1);
    if (!ImportImageCoordinateFile(dlg.GetPathName(), m_image)) {
        platform::ShowMessage(platform::FillMessage(Text(kFailedToReadFile), dlg.GetPathName()));
        return;
    }
    UpdateAllViews(nullptr);
    SetModifiedFlag(true);
}
