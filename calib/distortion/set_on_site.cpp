/*
 * Keeps the application's list of camera files and turns it into what the dialog shows. Paths go
 * through ReadCameraFile into m_camera, are gathered by LoadCameraSeries into m_series, fitted one
 * parameter after another, and evaluated at fo back into m_camera. m_nDisplayMode decides which of
 * these results is wanted: Replot works it out, sets the ready flags and refreshes the controls,
 * and OnPaint then draws from the members alone. Typed values have to reach the members through
 * UpdateData(true) before Replot runs, because Replot ends by writing the members back over the
 * controls.
 */
#include "calib/distortion/set_on_site.h"

#include <QTreeWidget>

#include "calib/app/bundle_app.h"
#include "calib/core/text_io.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/ui/dialogs.h"

namespace lensfit {

namespace {

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
namespace t = zoom_text;

// Offered as text; the control's content becomes the number m_dDisplayScale in DoDataExchange. The
// 4.0 set by ResetValues is one of the entries.
constexpr const char* kZoomScales[] = {"0.01", "0.1", "0.2",  "0.3",  "0.5",  "1.0",  "1.5",
                                       "2.0",  "2.5", "3.0",  "4.0",  "5.0",  "6.0",  "7.0",
                                       "8.0",  "9.0", "10.0", "12.0", "15.0", "18.0", "20.0"};
// The choice stays text in m_strDegree. ZoomDegreeOf turns it into a degree and is given the
// number of files as well, since the last entry names no number.
constexpr const char* kZoomDegrees[] = {"1(Straight Line)", "2", "3", "4", "5", "6", "7", "8",
                                        "Max Degree"};
// Half-width katakana for "camera file", shown untranslated.
constexpr const char* kSaveFilter =
    "\uFF76\uFF92\uFF97\uFF8C\uFF67\uFF72\uFF99(*.cmr)|*.cmr|All files(*.*)|*.*||";

PromptAnswer Show(const std::string& text, PromptIcon icon = PromptIcon::None,
                  PromptButtons buttons = PromptButtons::Ok) {
    return platform::ShowMessage(text, {}, buttons, icon);
}

PromptAnswer Show(unsigned id, PromptIcon icon = PromptIcon::None) {
    return Show(t::Text(id), icon);
}

std::string Filled(unsigned id, const std::string& value) {
    return platform::FillMessage(t::Text(id), value);
}

}  // namespace

CSetOnSite::CSetOnSite(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAddCameraFile, [this] { OnAddCameraFile(); });
    OnClicked(kIdDeleteCameraFile, [this] { OnDeleteCameraFile(); });
    OnNotify(kIdCameraTree, platform::notify::kClick,
             [this](platform::NotifyInfo& info) { OnSelchangedCameraTree(info); });
    OnNotify(kIdDisplayScale, platform::notify::kSelChange, [this] { OnSelchangeDisplayScale(); });
    OnNotify(kIdDegree, platform::notify::kSelChange, [this] { OnSelchangeDegree(); });
    OnClicked(kIdZoomLensCalibration, [this] { OnZoomLensCalibration(); });
    OnClicked(kIdSaveCameraFile, [this] { OnSaveCameraFile(); });
    OnClicked(kIdDistortionCurve, [this] { OnDistortionCurve(); });
    OnClicked(kIdPrincipalPointCurve, [this] { OnPrincipalPointCurve(); });
}

// Hands out the application's own vector by reference, so a push_back or erase on the result
// changes the application's list at once. Without an application the static vector stands in, and
// callers can loop over it without a null test.
std::vector<std::string>& CSetOnSite::List() const {
    static std::vector<std::string> none;
    CBundleApp* app = GetBundleApp();
    return app ? app->m_zoomCameraFiles : none;
}

// File titles are appended to the result with no separator between them, so the stored folder has
// to end with one.
std::string CSetOnSite::ProjectFolder() const {
    const CBundleApp* app = GetBundleApp();
    return app ? app->m_currentProjectFolder : std::string();
}

platform::TreeCtrl CSetOnSite::Tree() const {
    return platform::TreeCtrl(GetDlgItem(kIdCameraTree));
}

// Runs in both directions: UpdateData(true) fills the members from the controls, UpdateData(false)
// the reverse. The camera's fields are part of it, so numbers typed over a shown camera file enter
// m_camera and are plotted by the next Replot in ModeCameraFile, while the calculating modes
// replace them with the camera at fo.
void CSetOnSite::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Text(dx, kIdFocalLength, m_camera.focalLength);
    platform::DDX_Text(dx, kIdK1, m_camera.k1);
    platform::DDX_Text(dx, kIdK2, m_camera.k2);
    platform::DDX_Text(dx, kIdP1, m_camera.p1);
    platform::DDX_Text(dx, kIdP2, m_camera.p2);
    platform::DDX_Text(dx, kIdPrincipalX, m_camera.principalX);
    platform::DDX_Text(dx, kIdPixelSizeX, m_camera.pixelSizeX);
    platform::DDX_Text(dx, kIdPrincipalY, m_camera.principalY);
    platform::DDX_Text(dx, kIdPixelSizeY, m_camera.pixelSizeY);
    platform::DDX_Text(dx, kIdDisplayScale, m_dDisplayScale);
    platform::DDX_Text(dx, kIdMaxMicrometres, m_dMaxDistortion);
    platform::DDX_Text(dx, kIdMaxPixels, m_dMaxDistortionPixel);
    platform::DDX_Text(dx, kIdFo, m_dFo);
    platform::DDX_Text(dx, kIdDegree, m_strDegree);
    platform::DDX_Text(dx, kIdMaxPercent, m_dMaxDistortionPercent);
}

// Reads every listed file once as a check. The first one that fails ends the loop with its message
// already shown by ReadCameraFile; the values go back to their defaults, but the list and the tree
// keep their entries.
bool CSetOnSite::OnInitDialog() {
    platform::ComboBox scales(GetDlgItem(kIdDisplayScale));
    for (const char* s : kZoomScales)
        scales.AddString(s);
    platform::ComboBox degrees(GetDlgItem(kIdDegree));
    for (const char* s : kZoomDegrees)
        degrees.AddString(s);
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    FillCameraTree();
    for (const std::string& path : List()) {
        if (!ReadCameraFile(path)) {
            ResetValues();
            m_nDisplayMode = ModeNone;
            UpdateData(false);
            return false;
        }
    }
    // The reads only checked the files: nothing is shown yet.
    const double fo = m_dFo;
    // ResetValues would put the scale back to 4 and the degree to "3", so the values the dialog
    // was opened with are carried across it. It does not touch m_dFo.
    const double scale = m_dDisplayScale;
    const std::string degree = m_strDegree;
    ResetValues();
    m_dFo = fo, m_dDisplayScale = scale, m_strDegree = degree;
    m_nDisplayMode = ModeNone;
    ClearGraphTexts();
    UpdateData(false);
    return true;
}

// Reads into a local camera and assigns m_camera only after success, so a failed read leaves the
// shown camera as it was; callers that want it cleared call ResetValues themselves.
int CSetOnSite::ReadCameraFile(const std::string& path) {
    DistortionCamera c;
    switch (ReadDistortionCamera(path, c)) {
        case CameraFileStatus::CannotOpen:
            Show(Filled(t::kCannotOpen, path), PromptIcon::Error);
            return 0;
        case CameraFileStatus::ReadFailed:
            Show(platform::FillMessage(DistortionText(kMsgCameraFileReadFailed), path),
                 PromptIcon::Error);
            return 0;
        case CameraFileStatus::WrongCount:
            Show(platform::FillMessage(DistortionText(kMsgCameraFileIncorrect), path),
                 PromptIcon::Error);
            return 0;
        case CameraFileStatus::Ok:
            break;
    }
    m_camera = c;
    m_dPixelDiagonal = c.PixelDiagonal();
    return 1;
}

int CSetOnSite::WriteCameraFile(const std::string& path) {
    // Written beside the old camera file and renamed over it; a failure keeps the old file,
    // is shown with the file's name and cause, and never leaves the dialog as an exception.
    try {
        platform::ReplaceFileContents(path, FormatZoomCameraFile(m_camera), true);
    } catch (const platform::FileException& e) {
        Show(Filled(t::kCannotOpen, path) + "\n" + platform::ErrorMessage(e), PromptIcon::Warning);
        return 0;
    }
    return 1;
}

// Leaves m_dFo, m_series, the display mode and the ready flags alone. Apart from the graph texts
// it changes members only, so the controls follow at the next UpdateData(false), usually the one
// in Replot.
void CSetOnSite::ResetValues() {
    m_camera = DistortionCamera{};
    m_dPixelDiagonal = 0.0;
    m_dDisplayScale = 4.0;
    m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
    m_strDegree = "3";
    ClearGraphTexts();
}

// Counts through the control ids, which works because the six texts have consecutive numbers, 573
// to 578. A control inserted between them would be blanked too.
void CSetOnSite::ClearGraphTexts() {
    for (int id = kIdFocalRangeText; id <= kIdGraphMemo4; ++id)
        SetDlgItemText(id, {});
}

// Calculate calls this in every mode, hence the test for the two graph modes. The memo formats
// receive the maximum first and then the minimum, the focal range the other way round. Clearing
// first matters when changing to the principal-point curves, which fill two memos and would
// otherwise leave the P1 and P2 texts standing.
void CSetOnSite::SetGraphTexts() {
    if (m_nDisplayMode != ModeDistortionCurves && m_nDisplayMode != ModePrincipalPointCurves)
        return;
    ClearGraphTexts();
    const ZoomSeries& s = m_series;
    auto range = [&](unsigned id, ZoomParameter p) {
        return FormatText(t::Text(id).c_str(), s.maximum[size_t(p)], s.minimum[size_t(p)]);
    };
    SetDlgItemText(kIdGraphTitle, t::Text(t::kGraphTitle));
    SetDlgItemText(kIdFocalRangeText, FormatText(t::Text(t::kFocalRange).c_str(), s.fmin, s.fmax));
    if (m_nDisplayMode == ModeDistortionCurves) {
        SetDlgItemText(kIdGraphMemo1, range(t::kK1Graph, kZoomK1));
        SetDlgItemText(kIdGraphMemo2, range(t::kK2Graph, kZoomK2));
        SetDlgItemText(kIdGraphMemo3, range(t::kP1Graph, kZoomP1));
        SetDlgItemText(kIdGraphMemo4, range(t::kP2Graph, kZoomP2));
    } else {
        SetDlgItemText(kIdGraphMemo1, range(t::kXpGraph, kZoomXp));
        SetDlgItemText(kIdGraphMemo2, range(t::kYpGraph, kZoomYp));
    }
}

// Rebuilds the tree from the list, so tree items held from before, m_root included, are no longer
// valid afterwards. Items carry the file title only and are sorted, so their order says nothing
// about positions in the list; that is why RemoveCameraFile searches by title. The root ends up
// selected, and a camera file has to be selected again before it can be deleted.
void CSetOnSite::FillCameraTree() {
    platform::TreeCtrl tree = Tree();
    if (!tree.tree())
        return;
    tree.DeleteAllItems();
    m_root = InsertTreeItem(platform::kTreeRoot, t::Text(t::kTreeRoot));
    platform::TreeItem last = nullptr;
    for (const std::string& path : List())
        last = InsertTreeItem(m_root, FileTitle(path));
    tree.SortChildren(m_root);
    // Selections made here load nothing: only a click with the mouse shows a file.
    if (last)
        tree.SelectItem(last);
    tree.Expand(m_root);
    tree.SelectItem(m_root);
}

platform::TreeItem CSetOnSite::InsertTreeItem(platform::TreeItem parent, const std::string& text) {
    return Tree().InsertItem(text, parent);
}

void CSetOnSite::FreeSeries() {
    m_series = ZoomSeries{};
}

// Compares the whole path character by character, so the same file spelled differently counts as
// not listed.
int CSetOnSite::IsCameraFileListed(const std::string& path) const {
    for (const std::string& p : List())
        if (p == path)
            return 1;
    return 0;
}

// Takes out the first entry with this title and stops there, as erase has invalidated the
// iterator. Only the list changes; the file on disk stays.
int CSetOnSite::RemoveCameraFile(const std::string& title) {
    std::vector<std::string>& list = List();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (FileTitle(*it) == title) {
            list.erase(it);
            return 1;
        }
    }
    return 0;
}

// Replot runs again for each change of scale, degree or mode, and a camera that cannot be plotted
// would raise the same box every time. The id is remembered until a plot succeeds or another
// message takes its place. It is stored before the box opens, so a Replot that runs meanwhile
// stays silent.
void CSetOnSite::ShowPlotMessage(unsigned id) {
    if (m_nShownPlotMessage == id)
        return;
    m_nShownPlotMessage = id;
    Show(DistortionText(id));
}

// Both flags drop first: Calculate may open a message box, and a paint arriving behind it must not
// draw from a half-loaded series. They come back only for a result that is complete. A failure
// still reaches the refresh at the end, which clears the old picture.
void CSetOnSite::Replot() {
    m_bPlotReady = m_bGraphsReady = false;
    bool plot = false;
    switch (m_nDisplayMode) {
        case ModeCameraFile:
            plot = true;
            break;
        case ModeZoomResult:
            plot = Calculate() != 0;
            break;
        case ModeDistortionCurves:
        case ModePrincipalPointCurves:
            if (Calculate()) {
                m_bGraphsReady = true;
                m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
            }
            break;
        default:
            break;
    }
    if (plot) {
        m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
        if (!PlotSizeOf(m_camera, kPlotSide, m_plotSize)) {
            ShowPlotMessage(kMsgBadPrincipalPoint);
        } else {
            // Set before the sampling on purpose of order: with a bad pixel size the frame and the
            // ideal grid can still be painted, while the three maxima stay 0.
            m_bPlotReady = true;
            // Samples without drawing, because the maxima are needed for the controls before any
            // paint. OnPaint samples again for the dots and drops the maxima it gets.
            DistortionMaxima maxima;
            if (SampleDistortedGrid(m_camera, m_dDisplayScale, m_plotSize, maxima) ==
                SampleStatus::BadPixelSize) {
                ShowPlotMessage(kMsgBadPixelSize);
            } else {
                m_nShownPlotMessage = 0;
                m_dMaxDistortion = maxima.micrometres;
                m_dMaxDistortionPixel = maxima.pixels;
                m_dMaxDistortionPercent = maxima.percent;
            }
        }
    }
    // Overwrites whatever the user has typed but not yet transferred, which is why the handlers
    // that take typed values call UpdateData(true) first.
    UpdateData(false);
    update();
}

void CSetOnSite::SetMode(int mode) {
    m_nDisplayMode = mode;
    Replot();
}

// The path is rebuilt from the project folder and the item's title, the same form in which
// OnAddCameraFile lists its files. A click on the root or beside the items, or a file that cannot
// be read, falls through to the reset and blanks the display.
void CSetOnSite::OnSelchangedCameraTree(platform::NotifyInfo& info) {
    auto* item = static_cast<platform::TreeItem>(info.tree_item);
    platform::TreeCtrl tree = Tree();
    // The extra test of m_root keeps a null parent from matching a root that was never inserted.
    if (item && tree.GetParentItem(item) == m_root && m_root) {
        if (ReadCameraFile(ProjectFolder() + tree.GetItemText(item) + ".cmr")) {
            ClearGraphTexts();
            m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
            SetMode(ModeCameraFile);
            return;
        }
    }
    ResetValues();
    SetMode(ModeNone);
}

void CSetOnSite::OnAddCameraFile() {
    FillCameraTree();
    const std::string folder = ProjectFolder();
    platform::SetCurrentDirectory(folder);
    platform::FileDialog dlg(true, "cmr", {}, "CMR files(*.cmr)|*.cmr|All files(*.*)|*.*||");
    dlg.request().must_exist = true;
    dlg.request().allow_multiple = true;
    dlg.request().initial_folder = folder;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    platform::TreeCtrl tree = Tree();
    // Tree and list are extended together, since clicks and deletions go by the tree's titles
    // while the calculation goes by the list's paths.
    auto added = [&](const std::string& path) {
        ClearGraphTexts();
        InsertTreeItem(m_root, FileTitle(path));
        tree.SortChildren(m_root);
        List().push_back(path);
    };
    auto failed = [&] {
        ResetValues();
        SetMode(ModeNone);
    };
    // A copy into the project; a failure is shown with the file and its cause.
    auto copied = [](const std::string& from, const std::string& to, bool isNew) {
        platform::FileException error(platform::FileException::Cause::None, {});
        if (platform::CopyFile(from, to, isNew, &error))
            return true;
        Show(Filled(t::kCannotOpen, to) + "\n" + platform::ErrorMessage(error),
             PromptIcon::Warning);
        return false;
    };
    for (const std::string& chosen : dlg.GetPathNames()) {
        // Tests the path as chosen, before it is mapped to its target. A file from another folder
        // whose copy is already listed therefore passes here and meets the overwrite question
        // below.
        if (IsCameraFileListed(chosen)) {
            Show(Filled(t::kAlreadyListed, FileTitle(chosen)), PromptIcon::Error);
            continue;
        }
        const std::string target = folder + FileTitle(chosen) + ".cmr";
        if (target == chosen) {
            if (!ReadCameraFile(chosen)) {
                failed();
                break;
            }
            added(chosen);
            SetMode(ModeCameraFile);
            continue;
        }
        if (CameraFileReadable(target)) {
            if (Show(Filled(t::kOverwrite, target), PromptIcon::Question,
                     PromptButtons::OkCancel) != PromptAnswer::Ok)
                continue;
            // A failed copy keeps the old file: it is said with its cause, not read as new.
            if (!copied(chosen, target, false))
                continue;
            // The old contents are already gone at this point. If the new ones cannot be read, an
            // entry for the target has to leave the list, or each later series load would fail on
            // it. The loop goes on with the next chosen file, whereas a failed read in the other
            // two cases ends it.
            if (!ReadCameraFile(target)) {
                failed();
                if (IsCameraFileListed(target))
                    RemoveCameraFile(FileTitle(target));
                continue;
            }
            ClearGraphTexts();
            // An overwritten file may have been listed before; its entry still holds the right
            // path, and a second one would put the same camera into the series twice.
            if (!IsCameraFileListed(target))
                added(target);
            SetMode(ModeCameraFile);
            continue;
        }
        // A failed copy leaves no file under the target's name and is not listed.
        if (!copied(chosen, target, true))
            continue;
        if (!ReadCameraFile(target)) {
            failed();
            break;
        }
        added(target);
        SetMode(ModeCameraFile);
    }
    Replot();
    FillCameraTree();
}

// Removes the camera from the project's list, not from the disk. The title is fetched before the
// item is deleted, because the list entry is found by it.
void CSetOnSite::OnDeleteCameraFile() {
    platform::TreeCtrl tree = Tree();
    const platform::TreeItem item = tree.GetSelectedItem();
    if (!item || !m_root || tree.GetParentItem(item) != m_root) {
        Show(t::kSelectCameraFile);
        return;
    }
    const std::string title = tree.GetItemText(item);
    if (Show(Filled(t::kDeleteCameraFile, title), PromptIcon::Question, PromptButtons::OkCancel) !=
        PromptAnswer::Ok)
        return;
    ClearGraphTexts();
    RemoveCameraFile(title);
    tree.DeleteItem(item);
    FillCameraTree();
    ResetValues();
    SetMode(ModeNone);
}

int CSetOnSite::LoadCameraSeries() {
    std::vector<std::string>& list = List();
    const int n = int(list.size());
    // Takes over degree and fo as typed; with fewer than four files the controls are not read and
    // the members are used as they stand. The transfer also fills m_camera, which the file reads
    // below then replace.
    if (n >= 4 && !UpdateData(true))
        return 0;
    // Each file passes through m_camera on its way into the series, so after a successful load
    // m_camera holds the last file read until Calculate puts the camera at fo there.
    const ZoomStatus status = LoadZoomSeries(
        n, ZoomDegreeOf(m_strDegree, n),
        [&](int i, DistortionCamera& c) {
            if (!ReadCameraFile(list[size_t(i)]))
                return false;
            c = m_camera;
            return true;
        },
        m_series);
    switch (status) {
        case ZoomStatus::Ok:
            return 1;
        // A degree too high for the files is a matter of input: mode and values stay, and the user
        // can choose another degree. A failed read or differing pixel sizes make the whole series
        // useless, so everything is reset.
        case ZoomStatus::DegreeTooHigh:
            ClearGraphTexts();
            break;
        case ZoomStatus::ReadFailed:
        case ZoomStatus::PixelSizesDiffer:
            FreeSeries();
            ResetValues();
            m_nDisplayMode = ModeNone;
            break;
        default:
            break;
    }
    // A status with message id 0 stays silent here. For a failed read the cause has already been
    // shown by ReadCameraFile.
    if (const unsigned id = ZoomStatusMessage(status))
        Show(id);
    return 0;
}

// Loads the series afresh each time, so changes in the list or in the files count at once. The
// chain stops at the first parameter that cannot be fitted, and m_camera is computed only when all
// six polynomials exist, as the camera at fo needs every one of them.
int CSetOnSite::Calculate() {
    if (!LoadCameraSeries())
        return 0;
    if (!FitK1() || !FitK2() || !FitP1() || !FitP2() || !FitXp() || !FitYp())
        return 0;
    m_camera = ZoomCameraAt(m_series, m_dFo);
    if (m_dFo == 0.0)
        m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
    SetGraphTexts();
    return 1;
}

// An unsolvable system empties the series and ends the display mode; other failures keep both and
// only show their message.
int CSetOnSite::FitParameter(ZoomParameter p) {
    const ZoomStatus status = FitZoomParameter(m_series, p);
    if (status == ZoomStatus::Unsolvable) {
        // The equation system has told the user.
        FreeSeries();
        ResetValues();
        m_nDisplayMode = ModeNone;
        return 0;
    }
    if (status != ZoomStatus::Ok) {
        Show(ZoomStatusMessage(status));
        return 0;
    }
    return 1;
}

int CSetOnSite::FitK1() {
    return FitParameter(kZoomK1);
}

int CSetOnSite::FitK2() {
    return FitParameter(kZoomK2);
}

int CSetOnSite::FitP1() {
    return FitParameter(kZoomP1);
}

int CSetOnSite::FitP2() {
    return FitParameter(kZoomP2);
}

int CSetOnSite::FitXp() {
    return FitParameter(kZoomXp);
}

int CSetOnSite::FitYp() {
    return FitParameter(kZoomYp);
}

// Calculates once to check the input before the mode changes; SetMode then calculates again
// through Replot. The test of fo stands after Calculate because the typed value is transferred in
// there. Unlike the graphs, a single computed camera needs a focal length above 0.
void CSetOnSite::OnZoomLensCalibration() {
    if (!Calculate())
        return;
    if (m_dFo <= 0.0) {
        Show(t::kBadFocalLength);
        return;
    }
    FillCameraTree();
    ClearGraphTexts();
    m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
    SetMode(ModeZoomResult);
}

// Transfers the controls itself because fo is tested before Calculate. 0 is accepted here and
// means no fo: the curves are drawn without the red marker.
void CSetOnSite::CurveCommand(int mode) {
    if (!UpdateData(true))
        return;
    if (m_dFo < 0.0) {
        Show(t::kBadFocalLength);
        return;
    }
    if (!Calculate())
        return;
    FillCameraTree();
    m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
    SetMode(mode);
}

void CSetOnSite::OnDistortionCurve() {
    CurveCommand(ModeDistortionCurves);
}

void CSetOnSite::OnPrincipalPointCurve() {
    CurveCommand(ModePrincipalPointCurves);
}

// Saves m_camera whatever the mode: the camera file's values in ModeCameraFile, the camera
// computed at fo in the result and graph modes.
void CSetOnSite::OnSaveCameraFile() {
    if (m_nDisplayMode == ModeNone) {
        Show(t::kNotCalculated);
        return;
    }
    const std::string folder = ProjectFolder();
    platform::SetCurrentDirectory(folder);
    const std::string initial = folder + "OutPut.cmr";
    platform::FileDialog dlg(false, "cmr", initial, kSaveFilter);
    dlg.request().overwrite_prompt = true;
    dlg.request().initial_folder = initial;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    WriteCameraFile(dlg.GetPathName());
}

// DDX_Text reads the control's text, so the chosen entry is written there first; otherwise
// UpdateData(true) could still pick up the previous scale.
void CSetOnSite::OnSelchangeDisplayScale() {
    platform::ComboBox scales(GetDlgItem(kIdDisplayScale));
    if (const int i = scales.GetCurSel(); i >= 0)
        SetDlgItemText(kIdDisplayScale, scales.GetLBText(i));
    if (UpdateData(true))
        Replot();
}

// Works like the scale's handler. The new degree changes the picture only in the modes that
// calculate; a plotted camera file does not depend on it.
void CSetOnSite::OnSelchangeDegree() {
    platform::ComboBox degrees(GetDlgItem(kIdDegree));
    if (const int i = degrees.GetCurSel(); i >= 0)
        SetDlgItemText(kIdDegree, degrees.GetLBText(i));
    if (UpdateData(true))
        Replot();
}

// Closes only when scale, fo and degree are the same as before; otherwise OK applies the input.
// With scale 4 and 5 typed in, the first OK replots and stays open, and the second finds 5
// unchanged and closes. The comparison comes after Replot, so a scale or degree put back by a
// failed calculation also keeps the dialog open.
void CSetOnSite::OnOK() {
    const double scale = m_dDisplayScale;
    const double fo = m_dFo;
    const std::string degree = m_strDegree;
    if (!UpdateData(true))
        return;
    Replot();
    if (m_dDisplayScale == scale && m_dFo == fo && m_strDegree == degree)
        EndDialog(platform::kIdOk);
}

void CSetOnSite::OnPaint(platform::DC& dc) {
    // Units are tenths of a millimetre with y growing upwards, so places below the top edge have
    // negative y: kPlotY0 of -1300 lies 130 mm down, and kPlotSide of 600 is 60 mm long.
    dc.SetMapMode(platform::MM_LOMETRIC);
    if ((m_nDisplayMode == ModeCameraFile || m_nDisplayMode == ModeZoomResult) && m_bPlotReady) {
        const PlotPlace place{kPlotX0, kPlotY0, kPlotSide};
        const PlotLook look = DialogPlotLook();
        PlotSize size;
        if (!lensfit::DrawPlotFrame(dc, m_camera, place, look, size))
            return;
        lensfit::DrawIdealGrid(dc, place, size, look);
        DistortionMaxima maxima;
        lensfit::DrawDistortedGrid(dc, m_camera, m_dDisplayScale, place, size, look, maxima, true);
        return;
    }
    if (!m_bGraphsReady)
        return;
    if (m_nDisplayMode == ModeDistortionCurves) {
        for (int bottom : kGraphBottoms)
            DrawGraphFrame(dc, kGraphLeft, bottom);
        DrawK1Graph(dc);
        DrawK2Graph(dc);
        DrawP1Graph(dc);
        DrawP2Graph(dc);
    } else if (m_nDisplayMode == ModePrincipalPointCurves) {
        DrawGraphFrame(dc, kGraphLeft, kGraphBottoms[0]);
        DrawGraphFrame(dc, kGraphLeft, kGraphBottoms[1]);
        DrawXpGraph(dc);
        DrawYpGraph(dc);
    }
}

// The distortion curves stand in four frames one below the other, the principal point's
// two curves in the first two.
void CSetOnSite::DrawK1Graph(platform::DC& dc) {
    DrawParameterGraph(dc, kZoomK1, kGraphBottoms[0]);
}

void CSetOnSite::DrawK2Graph(platform::DC& dc) {
    DrawParameterGraph(dc, kZoomK2, kGraphBottoms[1]);
}

void CSetOnSite::DrawP1Graph(platform::DC& dc) {
    DrawParameterGraph(dc, kZoomP1, kGraphBottoms[2]);
}

void CSetOnSite::DrawP2Graph(platform::DC& dc) {
    DrawParameterGraph(dc, kZoomP2, kGraphBottoms[3]);
}

void CSetOnSite::DrawXpGraph(platform::DC& dc) {
    DrawParameterGraph(dc, kZoomXp, kGraphBottoms[0]);
}

void CSetOnSite::DrawYpGraph(platform::DC& dc) {
    DrawParameterGraph(dc, kZoomYp, kGraphBottoms[1]);
}

// Takes the lower-left corner. Every line is drawn three times, shifted by -1, 0 and 1, which
// makes it three units thick. The caller's pen is put back at the end.
void CSetOnSite::DrawGraphFrame(platform::DC& dc, int x, int y) {
    const platform::Pen previous = dc.pen();
    dc.SelectStockObject(platform::WHITE_PEN);
    const int w = kGraphWidth, h = kGraphHeight;
    for (int d = -1; d <= 1; ++d) {
        dc.MoveTo(x, y + d);
        dc.LineTo(x + w, y + d);
        dc.MoveTo(x, y + h + d);
        dc.LineTo(x + w, y + h + d);
        dc.MoveTo(x + d, y);
        dc.LineTo(x + d, y + h);
        dc.MoveTo(x + w + d, y);
        dc.LineTo(x + w + d, y + h);
        // Eight inner lines each way divide the frame into nine parts, rounded to whole units: for
        // the height of 160 the first lies at 17.8, drawn at 18, and the last at 142.2, drawn at
        // 142.
        for (int i = 1; i <= 8; ++i) {
            const int gy = y + int(i * h / 9.0 + 0.5);
            const int gx = x + int(i * w / 9.0 + 0.5);
            dc.MoveTo(x, gy + d);
            dc.LineTo(x + w, gy + d);
            dc.MoveTo(gx + d, y);
            dc.LineTo(gx + d, y + h);
        }
    }
    dc.SelectObject(previous);
}

void CSetOnSite::DrawParameterGraph(platform::DC& dc, ZoomParameter p, int bottom) {
    const ZoomSeries& s = m_series;
    const double df = s.fmax - s.fmin;
    const double min = s.minimum[size_t(p)];
    const double dv = s.maximum[size_t(p)] - min;
    // Both spans are divisors below. Written as a negated comparison, the test also turns away
    // NaN.
    if (!(df > 0.0) || !(dv > 0.0))
        return;  // refused by the calculation before any drawing
    // Maps the parameter's minimum to the frame's lower edge and its maximum to the upper one.
    // With values from 2 to 6, the value 3 gives 1 * 160 / 4 = 40 units above the bottom.
    auto row = [&](double v) { return bottom + int((v - min) * kGraphHeight / dv + 0.5); };
    // The same for the focal length: in a range of 20 to 70, f = 35 gives 15 * 600 / 50 = 180, so
    // column 2030. An fo outside the range lands outside the frame, as nothing here clips it.
    auto column = [&](double f) { return kGraphLeft + int((f - s.fmin) * kGraphWidth / df + 0.5); };
    // Moves one unit to the right per step, both ends included, so the curve lines up with
    // column() only while kZoomRangeSteps equals kGraphWidth.
    for (int i = 0; i <= kZoomRangeSteps; ++i) {
        const double f = i * df / kZoomRangeSteps + s.fmin;
        dc.SetPixel(kGraphLeft + i, row(s.Value(p, f)), kCurveColor);
    }
    // The squares stand at the values read from the files, not at the polynomial's, so their
    // distance from the curve shows how well the fit meets each file. The top is y + 8 because y
    // grows upwards.
    for (const DistortionCamera& c : s.cameras) {
        const int x = column(c.focalLength);
        const int y = row(ZoomParameterOf(c, p));
        dc.FillSolidRect(platform::Rect{x - 8, y + 8, x + 8, y - 8}, kCurveColor);
        dc.SetPixel(x, y, kCurveColor);
    }
    // Drawn last and larger than the files' squares, 20 units against 16, so it stays visible
    // where fo coincides with a file's focal length.
    if (m_dFo != 0.0) {
        const int x = column(m_dFo);
        const int y = row(s.Value(p, m_dFo));
        dc.FillSolidRect(platform::Rect{x - 10, y + 10, x + 10, y - 10}, kFoColor);
        dc.SetPixel(x, y, kCurveColor);
    }
}

}  // namespace lensfit
