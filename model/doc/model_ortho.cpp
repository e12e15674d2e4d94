// The model's ortho images on the model document: the ortho set bound to the model, the
// display of one of its images, the creation dialog and command, Clear Inside and Clear
// Outside of an area, deletion, and TIN texture mapping from the view direction. The work
// itself is the surface library's (surface/ortho_*); the commands gather the inputs, ask,
// check and refresh.
#include <algorithm>
#include <cmath>

#include "core/geometry/point_name.h"
#include "core/geometry/polyline.h"
#include "core/geometry/tolerance.h"
#include "dialogs/image_selection_dlgs.h"
#include "dialogs/ortho_dlgs.h"
#include "dialogs/progress_dlg.h"
#include "image/raster/dib_list.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/command.h"
#include "surface/ortho_commands.h"
#include "surface/ortho_texts.h"
#include "surface/surface_texts.h"
#include "surface/texture_files.h"
#include "workspace/paths.h"

namespace {

// Each id has its text in kOrthoTexts below, where OrthoText looks it up; a new id needs an entry
// there too.
constexpr unsigned kOrthoIdsNoTin = 10051, kOrthoIdsNoImage = 10052, kOrthoIdsNoSelection = 10053,
                   kOrthoIdsNoOrientedImage = 10054, kOrthoIdsNoShownTin = 10055,
                   kOrthoIdsAreaAsRange = 10057, kOrthoIdsXRange = 10058, kOrthoIdsYRange = 10059,
                   kOrthoIdsResolution = 10060, kOrthoIdsSizes = 10061, kOrthoIdsExists = 10037,
                   kOrthoIdsDelete = 10095, kOrthoIdsAreaInside = 10111,
                   kOrthoIdsClearInside = 10112, kOrthoIdsAreaOutside = 10113,
                   kOrthoIdsClearOutside = 10114, kOrthoIdsNoSource = 10443,
                   kOrthoIdsUnknownOrientation = 10231, kOrthoIdsRemakeInside = 10115,
                   kOrthoIdsNotCreated = 10233, kOrthoIdsBadImageChoice = 10063,
                   kOrthoIdsSelectTin = 10173;

// A '%s' is filled in by OrthoShow from its argument. OrthoAskOkCancel shows its text unfilled, so
// a question asked through it cannot carry a name.
constexpr platform::StringEntry kOrthoTexts[] = {
    {kOrthoIdsNoTin, "TIN have not been created. Please create TIN and retry this command."},
    {kOrthoIdsNoImage, "There is no image."},
    {kOrthoIdsNoSelection, "No image is selected."},
    {kOrthoIdsNoOrientedImage,
     "There is no image for processing. Please execute orientation calculation and retry this "
     "command."},
    {kOrthoIdsNoShownTin, "There is no TIN for processing."},
    {kOrthoIdsAreaAsRange, "The selected area is set as the creation area of ortho-image."},
    {kOrthoIdsXRange, "X range is incorrect."},
    {kOrthoIdsYRange, "Y range is incorrect."},
    {kOrthoIdsResolution, "Ground resolution is incorrect."},
    {kOrthoIdsSizes,
     "Invalid sizes of Ortho-image.\nPlease make sizes of ortho-image into 1-10000."},
    {kOrthoIdsExists, "Image '%s' already exists."},
    {kOrthoIdsDelete, "Ortho-image will be deleted."},
    {kOrthoIdsAreaInside, "Please specify area and retry this command."},
    {kOrthoIdsClearInside, "Inside of specified area on the ortho-image will be cleared."},
    {kOrthoIdsAreaOutside, "Please specify area and retry this command."},
    {kOrthoIdsClearOutside, "Outside of specified area on the ortho-image will be cleared."},
    {kOrthoIdsNoSource, "Please select TINs or Point clouds, then retry this command."},
    {kOrthoIdsUnknownOrientation, "There is image which orientation is unknown."},
    {kOrthoIdsRemakeInside, "Inside of specified area on the ortho-image will be updated."},
    {kOrthoIdsNotCreated, "Ortho-image has not been created."},
    {kOrthoIdsBadImageChoice, "Image selection is incorrect."},
    {kOrthoIdsSelectTin, "Please select a TIN and retry this command."},
};

std::string OrthoText(unsigned id) {
    return platform::LoadString(id, kOrthoTexts);
}

void OrthoShow(unsigned id, const std::string& argument = {}) {
    platform::ShowMessage(platform::FillMessage(OrthoText(id), argument), {},
                          platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

// True for OK alone; any other answer counts as a refusal, and callers give up before they have
// changed the image.
bool OrthoAskOkCancel(unsigned id) {
    return platform::ShowMessage(OrthoText(id), {}, platform::PromptButtons::OkCancel,
                                 platform::PromptIcon::Question) == platform::PromptAnswer::Ok;
}

// The orientation image of an image-list tile, by the title its label names; -1 for none.
int OrthoImageOfTile(const COrientation& orientation, const std::string& label) {
    const std::string title = SplitPath(label, 1);
    // Names are compared exactly, including case, and the first match wins if two images share a
    // title.
    for (size_t i = 0; i < orientation.images.size(); ++i)
        if (orientation.images[i].name == title)
            return static_cast<int>(i);
    return -1;
}

// The orientation index of the first selected image of the list; -1 for none.
int OrthoFirstReference(const CDibList& images, const COrientation& orientation) {
    // The first selected tile alone decides. If the orientation has no image of that title the
    // result is -1, even when a later selected tile would have one.
    for (int i = 0; i < images.GetCount(); ++i)
        if (images.IsSelected(i))
            return OrthoImageOfTile(orientation, images.GetLabel(i));
    return -1;
}

// The reference of the colour adjustment: with the adjustment on and more than one image
// selected the user picks it among their thumbnails, the first preselected; otherwise the
// first selected image. -1 when there is none, the choice is cancelled or is no image.
int OrthoChooseReference(const CDibList& images, const COrientation& orientation,
                         int colourAdjust) {
    std::vector<int> selected;
    for (int i = 0; i < images.GetCount(); ++i)
        if (images.IsSelected(i))
            selected.push_back(i);
    // With fewer than two selected images there is nothing to choose between, so no dialog
    // appears.
    if (!colourAdjust || selected.size() < 2)
        return OrthoFirstReference(images, orientation);
    CSelectDibDlg dlg(ModelHost().GetDialogParent());
    // A tile without a picture is left out, so positions in the strip can differ from positions in
    // `selected`. The choice is therefore resolved at the end by the strip's own label and not by
    // its index in `selected`.
    for (int i : selected)
        if (const CDibEx* tile = images.GetTile(i))
            dlg.m_strip.m_tiles.AddTile(*tile, images.GetLabel(i));
    dlg.m_nSelected = 0;
    dlg.m_strip.m_tiles.Select(0, 1);
    if (dlg.DoModal() != platform::kIdOk)
        return -1;
    // The index comes back from the dialog and is checked before it is used to read a label; with
    // an empty strip no index passes.
    if (dlg.m_nSelected < 0 || dlg.m_nSelected >= dlg.m_strip.m_tiles.GetCount()) {
        OrthoShow(kOrthoIdsBadImageChoice);
        return -1;
    }
    return OrthoImageOfTile(orientation, dlg.m_strip.m_tiles.GetLabel(dlg.m_nSelected));
}

}  // namespace

// ---------------------------------------------------------------- the set and its display

int CMensuraDoc::OrthoSetHost::DisplayedTile() const {
    // The displayed image has no tile index of its own: it is the first selected thumbnail,
    // because DisplayOrthoImage leaves only that one selected. This holds only while an image is
    // loaded and m_orthoShown is set, hence both tests.
    if (doc_.m_orthoImage.IsEmpty() || !doc_.m_orthoShown)
        return -1;
    return doc_.m_orthoThumbnails.GetFirstSelected();
}

int CMensuraDoc::OrthoSetHost::AddOrthoListEntry(const std::string& labelPath,
                                                 const std::string& imagePath,
                                                 const std::string& extension) {
    return doc_.AddOrthoListEntry(labelPath, imagePath, extension);
}

// Called by the ortho set, so takeUndo is false: showing an image on the set's behalf must not
// record a further undo step.
void CMensuraDoc::OrthoSetHost::ShowOrthoImage(int tile) {
    doc_.ShowOrthoImage(tile, false, false);
}

void CMensuraDoc::OrthoSetHost::ClearOrthoDisplay() {
    // Image, flag and thumbnail selection are dropped together. If the selection remained, the
    // area and delete commands would still take that tile as their target.
    doc_.m_orthoImage.Clear();
    doc_.m_orthoShown = 0;
    doc_.m_orthoThumbnails.ClearSelection();
    doc_.RedrawViews();
}

// Creates the working folder and the model's ortho folder before the set is attached.
// SnapshotOrtho and ReloadOrthoImage do nothing until this has run.
void CMensuraDoc::AttachOrthoSet() {
    CreateFolderIfMissing(m_orthoTempFolder);
    CreateFolderIfMissing(m_modelFolder + m_orthoFolderName);
    m_orthoSet.Attach(*this, m_orthoSetHost);
    m_orthoSet.SetLimit(m_undoLimit);
}

// Makes the thumbnail of an ortho image file and adds it to the list under a label relative to the
// model. Returns what AddTile returns, or -1 with nothing added when no thumbnail could be made.
int CMensuraDoc::AddOrthoListEntry(const std::string& labelPath, const std::string& imagePath,
                                   const std::string& extension) {
    COrthoImage thumbnail;
    if (!surface::MakeOrthoThumbnail(imagePath, extension, m_orthoTempFolder, thumbnail))
        return -1;
    std::string label = labelPath;
    // rfind with position 0 tests whether the path begins with the model folder.
    // "/m/OrthoImg/a.bm$" in the model folder "/m/" becomes "OrthoImg/a.bm$", then
    // "OrthoImg\a.bm$". The folder has to be cut off before the slashes are replaced, or the
    // prefix would no longer match.
    if (!m_modelFolder.empty() && label.rfind(m_modelFolder, 0) == 0)
        label = label.substr(m_modelFolder.size());
    // The list keeps the labels the saved models have: "OrthoImg\<name>.bm$".
    label = platform::Replace(label, "/", "\\");
    return m_orthoThumbnails.AddTile(thumbnail, label);
}

// Replaces the displayed image by the one at `path`. The old image and m_orthoShown go first, so a
// failed load leaves no image on display rather than the previous one under a new selection.
bool CMensuraDoc::DisplayOrthoImage(int tile, const std::string& path, bool /*viewFlag*/) {
    EndCurrentTool();
    m_orthoImage.Clear();
    m_orthoShown = 0;
    if (ModelHost().GetModelViewMode(*this) > 0)
        ModelHost().SetModelViewMode(*this, 0);
    BeginWaitCursor();
    // Both folders have to be set before the load below, which works with them.
    m_orthoImage.SetLoadCacheFolder(m_tempBase);
    m_orthoImage.workFolder = m_orthoTempFolder;
    const bool ok = m_orthoImage.LoadWithGeoReference(path, "or$");
    EndWaitCursor();
    if (!ok) {
        m_orthoImage.Clear();
        return false;
    }
    // The view is turned to the rotation stored with the image, so that model and image are seen
    // in the frame the image was made in.
    const double angles[3] = {m_orthoImage.rot0, m_orthoImage.rot1, m_orthoImage.rot2};
    ModelHost().SetModelViewAngles(*this, angles);
    // Exactly this tile must be selected afterwards, since the rest of the document finds the
    // displayed image through the first selected thumbnail.
    m_orthoThumbnails.ClearSelection();
    m_orthoThumbnails.Select(tile, 1);
    m_orthoShown = 1;
    m_showOrthoImages = 1;
    InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
    return true;
}

// False means only that the tile has no entry in the ortho set. A file that is not there is
// reported and an undo step that cannot be saved leaves the display as it is, yet both return
// true, as does a failed load.
bool CMensuraDoc::ShowOrthoImage(int tile, bool takeUndo, bool viewFlag) {
    const int entry = m_orthoSet.EntryOfTile(tile);
    if (entry < 0)
        return false;
    const std::string path = m_orthoSet.GetImagePath(entry);
    if (!path.empty() && platform::PathExists(path)) {
        // The undo step is taken before DisplayOrthoImage clears the current image, while the
        // state to return to still exists.
        if (takeUndo && !SaveUndoState(true, kUndoOrtho, ""))
            return true;
        DisplayOrthoImage(tile, path, viewFlag);
    } else {
        ortho_text::Show(ortho_text::kCannotOpenFile, path);
    }
    return true;
}

// Copies size, depth, extent and resolution of the loaded image. Without one it returns false and
// leaves `info` untouched, so callers have to test the result. Eight bits per pixel count as grey.
bool CMensuraDoc::GetDisplayedOrthoInfo(COrthoInfo& info) const {
    if (m_orthoImage.IsEmpty())
        return false;
    info.width = m_orthoImage.Width();
    info.height = m_orthoImage.Height();
    info.bitsPerPixel = m_orthoImage.GetBitCount();
    info.grey = info.bitsPerPixel == 8;
    info.xMin = m_orthoImage.xmin;
    info.xMax = m_orthoImage.xmax;
    info.yMin = m_orthoImage.ymin;
    info.yMax = m_orthoImage.ymax;
    info.xResolution = m_orthoImage.xres;
    info.yResolution = m_orthoImage.yres;
    return true;
}

// Passes the document's undo steps on to the ortho set, which keeps its own history. A document
// without an attached set has nothing to save and answers kUndoDone as well.
int CMensuraDoc::SnapshotOrtho(UndoStep step) {
    if (!m_orthoSet.IsAttached())
        return kUndoDone;
    if (step == UndoStep::Take)
        m_orthoSet.SaveUndoStep();
    else if (step == UndoStep::Redo)
        m_orthoSet.Redo();
    else
        m_orthoSet.Undo();
    return kUndoDone;
}

void CMensuraDoc::ReloadOrthoImage() {
    if (!m_orthoSet.IsAttached())
        return;
    // The displayed image is mapped from its working file, which the commit moves.
    const int shown = m_orthoShown ? m_orthoThumbnails.GetFirstSelected() : -1;
    m_orthoImage.Clear();
    m_orthoSet.CommitAll();
    if (shown >= 0)
        ShowOrthoImage(shown, false, false);
}

// The transformations keep the displayed ortho image in step: a shift or a scale moves its
// geo-reference with the data, a rotation leaves it meaningless, so it is cleared.
void CMensuraDoc::ShiftOrthoImage(double dx, double dy) {
    // A shift leaves the resolution alone: with dx = 10 an extent of 100 to 300 becomes 110 to
    // 310, still 200 wide over the same pixels.
    m_orthoImage.xmin += dx;
    m_orthoImage.xmax += dx;
    m_orthoImage.ymin += dy;
    m_orthoImage.ymax += dy;
}

void CMensuraDoc::ScaleOrthoImage(double f) {
    m_orthoImage.xmin *= f;
    m_orthoImage.xmax *= f;
    m_orthoImage.ymin *= f;
    m_orthoImage.ymax *= f;
    m_orthoImage.xres *= f;
    m_orthoImage.yres *= f;
}

// Takes the image off the display but, unlike ClearOrthoDisplay, keeps the thumbnail selection.
void CMensuraDoc::ClearOrthoImage() {
    m_orthoImage.Clear();
    m_orthoShown = 0;
    RedrawViews();
}

// ---------------------------------------------------------------- gathering

int CMensuraDoc::SelectOrientationImages(bool showMessage) {
    // Lets the orientation run mark the images to use, then withdraws those without an orientation
    // by setting their state to 0. The count returned is of the images left. The states in
    // m_orientation change even when showMessage is false.
    m_orientationRun.ApplyTextureImages(m_orientation);
    int usable = 0;
    for (CImage& image : m_orientation.images) {
        if (image.state > 0 && image.oriented < 1)
            image.state = 0;
        usable += image.state > 0 ? 1 : 0;
    }
    // The message names the first reason that applies: no image in the model, none selected, or a
    // selection that has no oriented image to offer.
    if (usable == 0 && showMessage) {
        if (m_imageList.GetCount() == 0)
            OrthoShow(kOrthoIdsNoImage);
        else if (m_imageList.GetFirstSelected() < 0)
            OrthoShow(kOrthoIdsNoSelection);
        else
            OrthoShow(kOrthoIdsNoOrientedImage);
    }
    return usable;
}

// Shared by creation, preview and remaking. It checks orientation, TINs and images in that order,
// reports what is missing, and on success leaves in `merged` the shown TINs joined and turned by
// `angles`. Extents taken from `merged` are therefore in the rotated frame, not in model
// coordinates.
bool CMensuraDoc::GatherOrthoInputs(const double angles[3], CTin& merged) {
    // With the DLT method the orientation is calculated here, before the images are picked by
    // their oriented state.
    if (m_orientationMethod == kMethodDlt && !m_orientationRun.RunDltOrientation(0, 0))
        return false;
    if (m_tins.empty()) {
        OrthoShow(kOrthoIdsNoTin);
        return false;
    }
    if (SelectOrientationImages(true) == 0)
        return false;
    if (!MergeShownTins(merged)) {
        OrthoShow(kOrthoIdsNoShownTin);
        return false;
    }
    surface::RotateTin(merged, CWPK(angles[0], angles[1], angles[2]));
    return true;
}

// ---------------------------------------------------------------- creation

bool CMensuraDoc::AskOrthoSettings(CSetOrthoDlg& dlg) {
    // Repeats the dialog until its values pass or the user cancels. It runs with the axes as the
    // user sees them, so that in surveying axes "X range" refers to the X field on the screen.
    const auto ask = [&]() -> bool {
        for (;;) {
            if (dlg.DoModal() != platform::kIdOk)
                return false;
            // The difference must be at least 1e-10, which also refuses a reversed range: a
            // minimum of 10 and a maximum of 5 give -5.
            if (dlg.m_dXmax - dlg.m_dXmin < 1e-10) {
                OrthoShow(kOrthoIdsXRange);
                continue;
            }
            if (dlg.m_dYmax - dlg.m_dYmin < 1e-10) {
                OrthoShow(kOrthoIdsYRange);
                continue;
            }
            if (dlg.m_dResolution < 1e-10) {
                OrthoShow(kOrthoIdsResolution);
                continue;
            }
            if (dlg.m_nWidth < 1 || dlg.m_nHeight < 1) {
                OrthoShow(kOrthoIdsSizes);
                continue;
            }
            // A read-only dialog describes an image that already exists, so neither its size nor
            // its name is checked. For a new image the grey mode is passed along with the size.
            if (!dlg.m_bReadOnly &&
                !surface::AcceptOrthoSize(dlg.m_nWidth, dlg.m_nHeight, dlg.m_nColorMode == 1))
                continue;
            if (!dlg.m_bReadOnly) {
                // Both names are compared in lower case and without the folder, so "Ortho01"
                // collides with a tile labelled "OrthoImg\ORTHO01.bm$".
                const std::string file = platform::MakeLower(dlg.GetImageName() + ".bm$");
                bool exists = false;
                for (int i = 0; i < m_orthoThumbnails.GetCount(); ++i)
                    exists = exists || platform::MakeLower(
                                           SplitPath(m_orthoThumbnails.GetLabel(i), 0)) == file;
                if (exists) {
                    OrthoShow(kOrthoIdsExists, dlg.GetImageName());
                    continue;
                }
            }
            return true;
        }
    };
    // In surveying axes the dialog's X is the north axis: it shows and edits the model's y.
    dlg.m_nCoordinateSystem = ModelHost().GetCoordinateSystem();
    const bool surveying = dlg.m_nCoordinateSystem != 0;
    if (surveying)
        dlg.ExchangeXY();
    // The answer is kept first because the axes have to be exchanged back after Cancel as well as
    // after OK; the caller then reads X and Y in the model's own sense.
    const bool accepted = ask();
    if (surveying)
        dlg.ExchangeXY();
    return accepted;
}

// Leads from the inputs through the settings dialog to a request for the surface library. `angles`
// give the frame of the new image, and `area`, when it has three or more vertices, narrows the
// range proposed in the dialog.
bool CMensuraDoc::CreateOrthoImage(const double angles[3], const CPolyline* area) {
    EndCurrentTool();
    if (ModelHost().GetModelViewMode(*this) > 0)
        ModelHost().SetModelViewMode(*this, 0);
    CTin merged;
    if (!GatherOrthoInputs(angles, merged))
        return false;
    double xmin, xmax, ymin, ymax, zmin, zmax;
    // The extent of the rotated surface is the default range, since the image is laid out in that
    // frame.
    if (!merged.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return false;
    CSetOrthoDlg dlg(ModelHost().GetDialogParent());
    dlg.m_tinXmin = xmin;
    dlg.m_tinXmax = xmax;
    dlg.m_tinYmin = ymin;
    dlg.m_tinYmax = ymax;
    // An area of fewer than three vertices encloses nothing and is treated as none. If the user
    // declines the area, the whole creation ends; it does not go on with the full extent.
    if (area != nullptr && area->vertices.size() >= 3) {
        if (!OrthoAskOkCancel(kOrthoIdsAreaAsRange))
            return false;
        // Overwrites the range taken from the TIN. The dialog's TIN limits were stored above and
        // still describe the whole surface.
        area->GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    }
    dlg.m_dXmin = RoundTo(xmin, 6);
    dlg.m_dXmax = RoundTo(xmax, 6);
    dlg.m_dYmin = RoundTo(ymin, 6);
    dlg.m_dYmax = RoundTo(ymax, 6);
    // Calculated from the unrounded range. The last argument is the number of pixels aimed at,
    // 1024 here where the preview asks for 256.
    dlg.m_dResolution = surface::DefaultOrthoResolution(xmin, xmax, ymin, ymax, 1024);
    dlg.m_nColorMode = 0;
    dlg.m_bColorAdjust = 0;
    dlg.m_bOutsideTin = m_orthoOutside;
    const int last = m_orthoThumbnails.GetCount() - 1;
    // The proposed name continues from the last image in the list. With an empty list "ortho00" is
    // the starting point and goes through IncrementName as well.
    dlg.SetImageName(IncrementName(last >= 0 ? SplitPath(m_orthoThumbnails.GetLabel(last), 1)
                                             : std::string("ortho00")));
    dlg.m_strUnit = ModelHost().GetUnitName();
    if (!AskOrthoSettings(dlg))
        return false;
    // Remembered only once the settings are accepted, so a cancelled dialog does not alter the
    // default for the next image.
    m_orthoOutside = dlg.m_bOutsideTin;

    surface::COrthoCreateRequest request;
    request.name = dlg.GetImageName();
    request.xmin = dlg.m_dXmin;
    request.xmax = dlg.m_dXmax;
    request.ymin = dlg.m_dYmin;
    request.ymax = dlg.m_dYmax;
    request.resolution = dlg.m_dResolution;
    // The dialog's colour mode 0 is full colour and 1 is grey, the reverse of the request's flag.
    request.fullColour = dlg.m_nColorMode == 0 ? 1 : 0;
    request.outside = dlg.m_bOutsideTin;
    request.colourAdjust = dlg.m_bColorAdjust;
    request.rot0 = angles[0];
    request.rot1 = angles[1];
    request.rot2 = angles[2];
    request.distanceMode = m_orientationMethod == kMethodDlt ? 1 : 0;
    // Chosen after the settings because it depends on the colour adjustment set there: with it on,
    // a second dialog may appear, and cancelling that one cancels the creation.
    request.reference = OrthoChooseReference(m_imageList, m_orientation, dlg.m_bColorAdjust);
    if (request.reference < 0)
        return false;
    // m_orthoImage is handed over to be filled with the new image, so it does not count as
    // displayed until the creation has succeeded.
    m_orthoShown = 0;
    const std::unique_ptr<platform::ProgressSink> progress = CreateProgress();
    if (!surface::CreateOrthoImage(*this, m_orthoSet, m_orthoImage, m_orientation, merged, request,
                                   progress.get()))
        return false;
    m_orthoShown = 1;
    m_showOrthoImages = 1;
    InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
    return true;
}

void CMensuraDoc::OnCreateOrthoImage() {
    double angles[3] = {0, 0, 0};
    ModelHost().GetModelViewAngles(*this, angles);
    // A creation that stops early may already have ended the tool and switched the view mode, so
    // the views are brought up to date here. On success CreateOrthoImage has redrawn them itself.
    if (!CreateOrthoImage(angles, nullptr)) {
        InvalidateGLViewData();
        Invalidate3DViewData();
        RedrawViews();
    }
}

// ---------------------------------------------------------------- the preview

bool CMensuraDoc::PreviewOrthoImage(const double angles[3], const CPolyline* area) {
    // Follows the same path as CreateOrthoImage but without the settings dialog. The result goes
    // into m_previewOrthoImage; the ortho set and its thumbnails are not involved.
    CTin merged;
    if (!GatherOrthoInputs(angles, merged))
        return false;
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!merged.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return false;
    if (area != nullptr && area->vertices.size() >= 3) {
        if (!OrthoAskOkCancel(kOrthoIdsAreaAsRange))
            return false;
        area->GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    }
    // A coarse image: about 256 pixels along the longer side, full colour, no outside,
    // no colour adjustment.
    surface::COrthoCreateRequest request;
    request.xmin = xmin;
    request.xmax = xmax;
    request.ymin = ymin;
    request.ymax = ymax;
    request.resolution = surface::DefaultOrthoResolution(xmin, xmax, ymin, ymax, 256);
    request.fullColour = 1;
    request.rot0 = angles[0];
    request.rot1 = angles[1];
    request.rot2 = angles[2];
    request.distanceMode = m_orientationMethod == kMethodDlt ? 1 : 0;
    // The previous preview and its tool mode are dropped before the new one is calculated, so a
    // failure cannot leave an old preview on display.
    ClearSecondOrthoImage();
    ModelHost().SetToolMode(0);
    // Without colour adjustment there is no reference to pick, so the first selected image serves
    // and no dialog is shown.
    request.reference = OrthoFirstReference(m_imageList, m_orientation);
    if (request.reference < 0 ||
        !surface::PreviewOrthoImage(*this, m_previewOrthoImage, m_orientation, merged, request))
        return false;
    // Set only on success, because OnPreviewOrthoImage and the menu check mark take this mode as
    // the sign that a preview is on display.
    ModelHost().SetToolMode(kPreviewOrthoToolMode);
    InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
    return true;
}

void CMensuraDoc::OnPreviewOrthoImage() {
    // A second Preview ends the one on display.
    if (ModelHost().GetToolMode() == kPreviewOrthoToolMode) {
        EndCurrentTool();
        RedrawViews();
        return;
    }
    // The view mode is reset before the angles and the drawn area are read, so both belong to the
    // view in which the preview appears.
    if (ModelHost().GetModelViewMode(*this) > 0)
        ModelHost().SetModelViewMode(*this, 0);
    double angles[3] = {0, 0, 0};
    ModelHost().GetModelViewAngles(*this, angles);
    CPolyline area;
    const bool drawn = ModelHost().GetModelViewArea(*this, area);
    // With no area drawn a null pointer is passed and the preview covers the whole surface. On
    // failure the tool is ended here because PreviewOrthoImage returns without redrawing.
    if (!PreviewOrthoImage(angles, drawn ? &area : nullptr)) {
        EndCurrentTool();
        RedrawViews();
    }
}

void CMensuraDoc::ClearSecondOrthoImage() {
    m_previewOrthoImage.Clear();
}

// ---------------------------------------------------------------- clearing and deletion

bool CMensuraDoc::ClearOrthoArea(const CPolyline& area, bool inside) {
    const int tile = m_orthoThumbnails.GetFirstSelected();
    // The tile is a position in the thumbnail list, while the set's functions work with an entry
    // number. EntryOfTile translates one into the other, and -1 stands for no image to work on.
    const int entry = tile >= 0 ? m_orthoSet.EntryOfTile(tile) : -1;
    if (inside) {
        if (entry < 0)
            return false;
        if (area.vertices.size() < 3) {
            OrthoShow(kOrthoIdsAreaInside);
            return false;
        }
        if (!OrthoAskOkCancel(kOrthoIdsClearInside))
            return false;
    } else {
        if (area.vertices.size() < 3) {
            OrthoShow(kOrthoIdsAreaOutside);
            return false;
        }
        if (!OrthoAskOkCancel(kOrthoIdsClearOutside) || entry < 0)
            return false;
    }
    const bool ok = surface::ClearOrthoArea(*this, m_orthoSet, m_orthoImage, entry, area, inside);
    // The tool ends and the views are redrawn whether or not the clearing succeeded; the result
    // only goes back to the caller.
    EndCurrentTool();
    if (!inside)
        InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
    return ok;
}

void CMensuraDoc::OnClearOrthoArea(bool inside) {
    CPolyline area;
    // Without a drawn area the command ends silently. The request to specify one appears only for
    // an area with fewer than three vertices.
    if (!ModelHost().GetModelViewArea(*this, area))
        return;
    ClearOrthoArea(area, inside);
}

// ---------------------------------------------------------------- remaking

bool CMensuraDoc::RemakeOrthoImage(const CPolyline* area) {
    // Recalculates the part of the displayed image inside `area`, with the image's own extent,
    // resolution and rotation. The checks run from the cheapest to the merging of the TINs, and
    // the user is asked only when all inputs are there.
    if (area == nullptr)
        return false;
    if (m_orientationMethod == kMethodDlt && !m_orientationRun.RunDltOrientation(0, 0))
        return false;
    if (m_orthoImage.IsEmpty()) {
        platform::ShowMessage(OrthoText(kOrthoIdsNotCreated), {}, platform::PromptButtons::OkCancel,
                              platform::PromptIcon::Warning);
        return false;
    }
    if (m_tins.empty()) {
        OrthoShow(kOrthoIdsNoTin);
        return false;
    }
    if (area->vertices.size() < 3) {
        // The wording of this text is the same for inside and outside, so it serves here too.
        OrthoShow(kOrthoIdsAreaOutside);
        return false;
    }
    const int tile = m_orthoThumbnails.GetFirstSelected();
    const int entry = tile >= 0 ? m_orthoSet.EntryOfTile(tile) : -1;
    if (entry < 0)
        return false;
    // The surface in the image's own frame, whatever the view shows now.
    const double angles[3] = {m_orthoImage.rot0, m_orthoImage.rot1, m_orthoImage.rot2};
    CTin merged;
    if (!GatherOrthoInputs(angles, merged))
        return false;
    if (!OrthoAskOkCancel(kOrthoIdsRemakeInside))
        return false;
    CSetOrthoDlg dlg(ModelHost().GetDialogParent());
    double xmin, xmax, ymin, ymax, zmin, zmax;
    // These limits only inform the user. If the surface has no extent the dialog keeps its own
    // starting values and the command goes on.
    if (merged.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax)) {
        dlg.m_tinXmin = xmin;
        dlg.m_tinXmax = xmax;
        dlg.m_tinYmin = ymin;
        dlg.m_tinYmax = ymax;
    }
    // Range, resolution and colour mode are read from the image itself, since the new part has to
    // fit its existing pixels. After the dialog only the outside and colour adjustment choices are
    // used.
    dlg.m_dXmin = RoundTo(m_orthoImage.xmin, 6);
    dlg.m_dXmax = RoundTo(m_orthoImage.xmax, 6);
    dlg.m_dYmin = RoundTo(m_orthoImage.ymin, 6);
    dlg.m_dYmax = RoundTo(m_orthoImage.ymax, 6);
    dlg.m_dResolution = m_orthoImage.xres;
    dlg.m_nColorMode = m_orthoImage.GetBitCount() == 8 ? 1 : 0;
    dlg.m_bColorAdjust = 0;
    dlg.m_bOutsideTin = 0;
    // Besides fixing the fields, this keeps AskOrthoSettings from looking for the name among the
    // thumbnails. The image's own tile carries it, so each OK would be refused as a duplicate.
    dlg.m_bReadOnly = 1;
    dlg.SetImageName(SplitPath(m_orthoThumbnails.GetLabel(tile), 1));
    dlg.m_strUnit = ModelHost().GetUnitName();
    if (!AskOrthoSettings(dlg))
        return false;
    // The first selected image is the reference even with the colour adjustment on; the picker
    // used for a new image is not shown here.
    const int reference = OrthoFirstReference(m_imageList, m_orientation);
    if (reference < 0)
        return false;
    const std::unique_ptr<platform::ProgressSink> progress = CreateProgress();
    const bool ok = surface::RemakeOrthoArea(*this, m_orthoSet, m_orthoImage, entry, m_orientation,
                                             merged, *area, dlg.m_bOutsideTin, dlg.m_bColorAdjust,
                                             reference, progress.get());
    EndCurrentTool();
    if (ok)
        m_orthoShown = 1;
    InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
    return ok;
}

void CMensuraDoc::OnRemakeOrthoImage() {
    CPolyline area;
    const bool drawn = ModelHost().GetModelViewArea(*this, area);
    // An undrawn area becomes a null pointer, which RemakeOrthoImage refuses without a message;
    // the tool still ends here.
    if (!RemakeOrthoImage(drawn ? &area : nullptr)) {
        EndCurrentTool();
        RedrawViews();
    }
}

bool CMensuraDoc::DeleteOrthoImage(int tile) {
    // The command passes the first selected thumbnail, which is -1 when there is none, so the
    // range is checked before the user is asked.
    if (tile < 0 || tile >= m_orthoThumbnails.GetCount())
        return false;
    if (!OrthoAskOkCancel(kOrthoIdsDelete))
        return false;
    EndCurrentTool();
    // Worked out before the deletion, because afterwards the tile number may stand for another
    // image. It tells the surface function and the lines below whether the display is affected.
    const bool shown = m_orthoShown && m_orthoThumbnails.IsSelected(tile);
    if (!surface::DeleteOrthoImage(*this, m_orthoSet, m_orthoImage, tile, shown))
        return false;
    if (shown)
        m_orthoShown = 0;
    InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
    return true;
}

// ---------------------------------------------------------------- TIN textures

int CMensuraDoc::MapTextures(const CWPK& angles, int showDialog) {
    // Drapes the photographs over one TIN as seen along `angles`. Each missing input or cancelled
    // dialog ends with 0; otherwise the result of MapTinTexture is returned.
    if (m_orientationMethod == kMethodDlt && !m_orientationRun.RunDltOrientation(0, 0))
        return 0;
    const int index = surface::ChooseTextureTin(*this);
    if (index < 0)
        return 0;
    if (SelectOrientationImages(true) == 0)
        return 0;
    CTin& tin = *m_tins[index];
    double resolution = surface::DefaultTextureResolution(m_orientation, tin);
    // Written as a negation so that a resolution that is not a number is refused along with zero
    // and negative values.
    if (!(resolution > 0))
        return 0;
    // Only a copy is turned. Its extent gives the width and height of the texture in the view's
    // frame, while the TIN in the model keeps its coordinates.
    CTin copy(tin);
    surface::RotateTin(copy, angles);
    double xmin, xmax, ymin, ymax, zmin, zmax;
    if (!copy.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax))
        return 0;
    resolution = surface::LimitTextureResolution(resolution, xmin, xmax, ymin, ymax);
    int colourAdjust = 0;
    if (showDialog) {
        for (;;) {
            // A new dialog is made for each try. The resolution entered last is carried over in
            // `resolution`, so a refused value is shown again for correction.
            CSetTextureDlg dlg(ModelHost().GetDialogParent());
            dlg.m_dTinWidth = RoundTo(xmax - xmin, 6);
            dlg.m_dTinHeight = RoundTo(ymax - ymin, 6);
            dlg.m_dResolution = resolution;
            dlg.m_strUnit = ModelHost().GetUnitName();
            if (dlg.DoModal() != platform::kIdOk)
                return 0;
            resolution = dlg.m_dResolution;
            colourAdjust = dlg.m_bColorAdjust;
            if (surface::AcceptTextureSize(xmax - xmin, ymax - ymin, resolution))
                break;
        }
    }
    // Without the dialog colourAdjust is still 0, so the first selected image is taken and the
    // user is asked nothing.
    const int reference = OrthoChooseReference(m_imageList, m_orientation, colourAdjust);
    if (reference < 0)
        return 0;
    const std::unique_ptr<platform::ProgressSink> progress = CreateProgress();
    return surface::MapTinTexture(*this, m_orientation, index, angles, resolution, colourAdjust,
                                  reference, m_orientationMethod == kMethodDlt ? 1 : 0,
                                  progress.get());
}

// Counts the selected TINs and cloud points for the caller and returns 1 when texturing can go
// ahead. An empty image selection passes: the mapping functions report that themselves.
int CMensuraDoc::CheckTextureSources(int& tins, int& points) {
    tins = 0;
    for (const auto& tin : m_tins)
        tins += tin && tin->selected ? 1 : 0;
    const std::uint64_t selected = m_ptCldSet.GetSelectedCount(CPtCldSet::kAll);
    // The count has 64 bits and is capped before the cast. Three billion selected points give
    // 2147483647 instead of a value that no longer fits an int.
    points = static_cast<int>(std::min<std::uint64_t>(selected, INT32_MAX));
    if (tins == 0 && points == 0) {
        OrthoShow(kOrthoIdsNoSource);
        return 0;
    }
    for (int i = 0; i < m_imageList.GetCount(); ++i) {
        if (!m_imageList.IsSelected(i))
            continue;
        const int k = OrthoImageOfTile(m_orientation, m_imageList.GetLabel(i));
        // One selected image without an orientation refuses the whole command, even when others
        // could be used.
        if (k < 0 || m_orientation.images[k].oriented < 1) {
            OrthoShow(kOrthoIdsUnknownOrientation);
            return 0;
        }
    }
    return 1;
}

void CMensuraDoc::OnTextureMapping() {
    int tins = 0, points = 0;
    if (!CheckTextureSources(tins, points))
        return;
    // TINs and points are handled one after the other. The result of MapTextures is not looked at,
    // so cancelling the TIN dialog still lets the selected points be coloured.
    if (tins > 0) {
        double angles[3] = {0, 0, 0};
        ModelHost().GetModelViewAngles(*this, angles);
        MapTextures(CWPK(angles[0], angles[1], angles[2]), 1);
    }
    if (points > 0)
        MapPointColors();
    EndCurrentTool();
    RedrawViews();
}

namespace {

// The photograph of an image-list tile as the point colouring reads it: the file its
// label or coordinate file names, found beside the model when it is relative.
std::string OrthoPhotoFile(const CModelData& model, const COrientation& orientation, int k) {
    // The list runs parallel to orientation.images, and an empty entry falls back to the file name
    // kept with the orientation. That fallback reads images[k], so k has to be a valid index; both
    // callers rule out -1 first.
    const std::vector<std::string> files = surface::PhotoFilesOf(model, orientation);
    std::string file = k >= 0 && k < static_cast<int>(files.size()) && !files[size_t(k)].empty()
                           ? files[size_t(k)]
                           : orientation.images[size_t(k)].fileName;
    if (!file.empty() && file[0] != '/' && !model.m_modelFolder.empty())
        file = model.m_modelFolder + file;
    return file;
}

// The oriented photograph of the tile loaded for sampling; null when it is not found, not
// oriented or cannot be read (that one said).
std::unique_ptr<CColourImage> OpenColourImage(const CModelData& model,
                                              const COrientation& orientation,
                                              const std::string& label) {
    const int k = OrthoImageOfTile(orientation, label);
    if (k < 0 || orientation.images[size_t(k)].oriented < 1)
        return nullptr;
    CDib picture;
    // The picture is read only after the orientation has been checked, so a photograph that cannot
    // be used is not loaded.
    if (!COrthoImage::LoadSourceImage(picture, OrthoPhotoFile(model, orientation, k), ""))
        return nullptr;
    return std::make_unique<COrientedColourImage>(orientation, k, std::move(picture));
}

}  // namespace

int CMensuraDoc::MapPointColorsFromImage(int index) {
    if (index < 0 || index >= m_imageList.GetCount())
        return 0;
    const std::unique_ptr<CColourImage> image =
        OpenColourImage(*this, m_orientation, m_imageList.GetLabel(index));
    return surface::MapPointColorsFromImage(m_cloudColours, image.get());
}

int CMensuraDoc::MapPointColors() {
    const int count = m_imageList.GetCount();
    // A model with a single image needs no selection by the user. With several images at least one
    // has to be selected.
    if (count == 1)
        m_imageList.Select(0, 1);
    if (count == 0 || m_imageList.GetFirstSelected() < 0) {
        surface_text::Show(surface_text::kNoImageSelected);
        return 0;
    }
    // The undo step comes before any colour is changed, and if it cannot be saved the colouring
    // does not start.
    if (!SaveUndoState(true, kUndoPointClouds, "", 1))
        return 0;
    // With undo switched off a snapshot is stored here directly, and the cloud set's history
    // entries are reset again after the colouring.
    if (m_undoOff)
        StorePointCloudSnapshot(1, 0);
    std::vector<CColourSource> sources;
    // Each tile gets a source, so positions in `sources` match the image list. An unselected tile
    // has no `open` function and thus offers its name but no picture.
    for (int i = 0; i < count; ++i) {
        CColourSource source{SplitPath(m_imageList.GetLabel(i), 0), {}};
        // The photograph is loaded when `open` is called, not here, so the selected pictures are
        // not all read in advance. The label is captured by value because the string must outlive
        // this pass of the loop.
        if (m_imageList.IsSelected(i))
            source.open = [this, label = m_imageList.GetLabel(i)] {
                return OpenColourImage(*this, m_orientation, label);
            };
        sources.push_back(std::move(source));
    }
    // The model has no progress of its own: the colouring opens the progress window itself.
    std::unique_ptr<platform::ProgressSink> progress;
    // If the window cannot be created `progress` stays null, and the colouring is called without a
    // progress display.
    if (auto dialog = std::make_unique<CProgressDlg>();
        dialog->Create(ModelHost().GetDialogParent()))
        progress = std::move(dialog);
    const int done = surface::MapPointColors(*this, m_cloudColours, sources, progress.get());
    // Destroys the progress window before the history and the views are dealt with.
    progress.reset();
    if (m_undoOff)
        m_ptCldSet.ResetHistoryEntries();
    InvalidateGLViewData();
    return done;
}

int CMensuraDoc::CreateTinTexture(bool ownUndoStep) {
    if (m_imageList.GetCount() == 1)
        m_imageList.Select(0, 1);
    // Only the first selected image supplies the texture; further selected images are ignored.
    const int tile = m_imageList.GetFirstSelected();
    if (tile < 0) {
        surface_text::Show(surface_text::kNoImageSelected);
        return 0;
    }
    const int k = OrthoImageOfTile(m_orientation, m_imageList.GetLabel(tile));
    if (k < 0 || m_orientation.images[size_t(k)].oriented < 1) {
        OrthoShow(kOrthoIdsUnknownOrientation);
        return 0;
    }
    CDib picture;
    if (!COrthoImage::LoadSourceImage(picture, OrthoPhotoFile(*this, m_orientation, k), ""))
        return 0;
    // A sole TIN is selected for the user, as a sole image is above.
    if (m_tins.size() == 1)
        m_tins[0]->selected = 1;
    int chosen = -1;
    // The loop does not stop at the first hit, so the last selected TIN is used: with TINs 0 and 2
    // selected, `chosen` is 2.
    for (size_t t = 0; t < m_tins.size(); ++t)
        if (m_tins[t]->selected)
            chosen = static_cast<int>(t);
    if (chosen < 0) {
        OrthoShow(kOrthoIdsSelectTin);
        return 0;
    }
    // The photograph's DLT record: one made from its orientation when the run left none.
    if (m_orientation.dlts.size() != m_orientation.images.size())
        m_orientation.BuildAllDlt();
    // The records are complete at this point, so index k is valid for the DLT list as well as for
    // the images.
    const std::unique_ptr<platform::ProgressSink> progress = CreateProgress();
    return surface::CutTinTexture(*this, m_orientation, chosen, k, picture, ownUndoStep,
                                  progress.get());
}

// ---------------------------------------------------------------- the command map

void CMensuraDoc::BindOrthoCommands() {
    // Creation and preview are enabled by the mere presence of TINs and images. Whether they are
    // shown, selected and oriented is checked when the command runs, where a message can say what
    // is missing.
    OnCommand(kIdCreateOrthoImage, [this] { OnCreateOrthoImage(); });
    OnUpdateCommand(kIdCreateOrthoImage, [this](platform::CmdUI& ui) {
        ui.Enable(!m_tins.empty() && m_imageList.GetCount() > 0);
    });
    OnCommand(kIdPreviewOrthoImage, [this] { OnPreviewOrthoImage(); });
    OnUpdateCommand(kIdPreviewOrthoImage, [this](platform::CmdUI& ui) {
        ui.Enable(!m_tins.empty() && m_imageList.GetCount() > 0);
        // The check mark follows the tool mode, so the menu shows that choosing the command again
        // ends the preview.
        ui.SetCheck(ModelHost().GetToolMode() == kPreviewOrthoToolMode ? 1 : 0);
    });
    OnCommand(kIdDeleteOrthoImage,
              [this] { DeleteOrthoImage(m_orthoThumbnails.GetFirstSelected()); });
    OnUpdateCommand(kIdDeleteOrthoImage, [this](platform::CmdUI& ui) {
        ui.Enable(m_orthoThumbnails.GetFirstSelected() >= 0);
    });
    // The area commands work on the displayed image of the selected tile.
    const auto shownImage = [this](platform::CmdUI& ui) {
        // A selected thumbnail alone is not enough: the image itself has to be loaded, because
        // clearing and remaking write into it.
        ui.Enable(!m_orthoImage.IsEmpty() && m_orthoThumbnails.GetFirstSelected() >= 0);
    };
    OnCommand(kIdClearOrthoInside, [this] { OnClearOrthoArea(true); });
    OnUpdateCommand(kIdClearOrthoInside, shownImage);
    OnCommand(kIdClearOrthoOutside, [this] { OnClearOrthoArea(false); });
    OnUpdateCommand(kIdClearOrthoOutside, shownImage);
    OnCommand(kIdRemakeOrthoImage, [this] { OnRemakeOrthoImage(); });
    OnUpdateCommand(kIdRemakeOrthoImage, shownImage);
    OnCommand(kIdTextureMapping, [this] { OnTextureMapping(); });
    // Something to texture, a photograph of the model's cameras to take it from, no scan.
    OnUpdateCommand(kIdTextureMapping, [this](platform::CmdUI& ui) {
        ui.Enable((!m_tins.empty() || m_ptCldSet.GetPointCount(CPtCldSet::kAll) > 0) &&
                  m_imageList.GetCount() > 0 && !ModelHost().IsScanning());
    });
    OnCommand(kIdLoadOrthoImage, [this] { OnLoadOrthoImage(); });
    OnCommand(kIdSaveOrthoImage, [this] { SaveOrthoImageFile(); });
    OnUpdateCommand(kIdSaveOrthoImage,
                    [this](platform::CmdUI& ui) { ui.Enable(!m_orthoImage.IsEmpty()); });
}
