// Opening a model folder: the list and data files read into the document, the undo
// histories bound to the model's files, the unit check with its conversion, and the TIN
// loading with its duplicate question.
//
// Every file is named by the model folder and the model name, so the process's current
// directory is never changed; relative paths in the lists resolve against the model folder.
#include <cstdint>
#include <cstring>

#include "app/settings.h"
#include "core/geometry/point_name.h"
#include "core/geometry/tolerance.h"
#include "model/data/model_data.h"
#include "model/data/model_messages.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace {

using platform::IsFile;

}  // namespace

// ---------------------------------------------------------------- small helpers

void CModelData::CreateTextureFolder() {
    // Without a model folder the bare name would be created relative to the current directory. The
    // two strings are joined as they are, so the separator must already be part of one of them.
    if (!m_modelFolder.empty())
        CreateFolderIfMissing(m_modelFolder + m_textureFolderName);
}

void CModelData::CreateScannerFolder() {
    if (!m_modelFolder.empty())
        CreateFolderIfMissing(m_modelFolder + m_scannerFolderName);
}

// Returns the first numbered name that no TIN in the document has. With "road.0001" and
// "road.0002" taken, the base "road" gives "road.0003".
std::string CModelData::MakeUniqueTinName(const std::string& base) const {
    // "<base>.0001", "<base>.0002", ...: the number keeps the TIN files of one layer
    // apart from the layer's own name.
    std::string name = IncrementName(base + ".0000");
    for (long tries = 1; tries < 2147483647L; ++tries) {
        bool used = false;
        for (const auto& tin : m_tins)
            used = used || tin->name == name;
        if (!used)
            return name;
        const std::string next = IncrementName(name);
        if (next == name)
            break;  // the series has run out of numbers
        name = next;
    }
    return name;
}

// ---------------------------------------------------------------- the model folder

void CModelData::OpenModelFolder() {
    // The files are optional, and a missing one leaves its member as it was. When the camera,
    // pair, point, elevation or length list fails to read, that list is emptied, so no half-read
    // list stays in the document.
    BeginWaitCursor();
    const std::string cameraList = ModelFilePath(".cameralist");
    if (IsFile(cameraList) && !ReadCameraList(cameraList, m_cameras))
        m_cameras.clear();

    const std::string imageList = ModelFilePath(".imagelist");
    std::vector<std::string> cameraNames, imagePaths;
    if (IsFile(imageList) && ReadImageList(imageList, cameraNames, imagePaths)) {
        // An entry whose camera the camera list does not hold is dropped.
        std::vector<std::string> kept;
        // The two lists run in parallel, and entries beyond the shorter one are ignored. The
        // cameras must already be loaded, because FindCamera gives the index into m_cameras.
        for (size_t i = 0; i < cameraNames.size() && i < imagePaths.size(); ++i) {
            const int camera = FindCamera(cameraNames[i]);
            if (camera < 0)
                continue;
            m_cameras[camera].strings.push_back(SplitPath(imagePaths[i], 1));
            kept.push_back(imagePaths[i]);
        }
        // From here on the list holds only images that belong to a known camera, and the
        // thumbnails are rebuilt from it.
        imagePaths = std::move(kept);
    } else {
        // A failed read may have left some entries behind; they must not reach the thumbnail step.
        imagePaths.clear();
    }

    const std::string pairList = ModelFilePath(".pairlist");
    if (IsFile(pairList) && !ReadStereoPairList(pairList, m_pairLeftNames, m_pairRightNames)) {
        m_pairLeftNames.clear();
        m_pairRightNames.clear();
    }

    const std::string thumbnails = ModelFilePath(".thumbnail");
    const bool thumbnailFile = IsFile(thumbnails);
    if (thumbnailFile && !m_imageList.LoadFromFile(thumbnails))
        m_imageList.RemoveAll();
    // Either file on disk is enough to build the tiles anew. The tiles loaded from the thumbnail
    // file then serve as the source of labels, marks and selection.
    bool rebuild = thumbnailFile || IsFile(imageList);
    if (!rebuild && m_imageList.GetCount() != static_cast<int>(imagePaths.size()))
        rebuild = true;
    if (!rebuild && m_imageList.GetCount() > 0) {
        int width = 0, height = 0;
        GetThumbnailSize(m_settings.thumbnailSize, width, height);
        const CDib* first = m_imageList.GetTile(0);
        rebuild = first && (first->Width() != width || first->Height() != height);
    }
    if (rebuild)
        RebuildThumbnails(imagePaths, m_imageList);

    const std::string orthoThumbnails = ModelFilePath(".orthothumbnail");
    if (IsFile(orthoThumbnails)) {
        if (!m_orthoThumbnails.LoadFromFile(orthoThumbnails))
            m_orthoThumbnails.RemoveAll();
        m_orthoThumbnails.ClearSelection();
    }

    m_layers.clear();
    m_points.clear();
    m_polylines.clear();
    // Layer "0" is made before any file is read, so the current layer exists even when the shape
    // file is missing or cannot be read.
    EnsureLayer("0");
    m_currentLayer = "0";

    const std::string shape = ModelFilePath(".shape");
    if (IsFile(shape))
        ReadLayerDataFile(shape, false, true, false);
    // Points come only from the point file.
    m_points.clear();
    // Without a point file the model has no points, even if the shape file held some.
    const std::string pointFile = ModelFilePath(".point");
    if (IsFile(pointFile) && !ReadCsvPointList(pointFile, m_points))
        m_points.clear();
    const std::string elevations = ModelFilePath(".elevation");
    if (IsFile(elevations) && !ReadPointTextFile(elevations, m_elevationTexts))
        m_elevationTexts.clear();

    const std::string tinList = ModelFilePath(".tinlist");
    // Loaded after the layers, since LoadTins adds the layers its TINs name. The flags mean: copy
    // no textures, ask nothing, drop the TINs in memory first, and write a list if the file turns
    // out to be a single TIN.
    if (IsFile(tinList))
        LoadTins(tinList, false, false, true, true);

    const std::string lengths = ModelFilePath(".length");
    if (IsFile(lengths) && !ReadLengthList(lengths, m_knownLengths))
        m_knownLengths.clear();

    LocateImageCoordinateFiles();
    RefreshOrientation(m_modelFolder);
    const std::string clouds = ModelFilePath(".cloudlist");
    if (IsFile(clouds))
        LoadCloudList(clouds);
    const std::string stations = ModelFilePath(".stationlist");
    if (IsFile(stations))
        m_stations.Read(stations);
    EndWaitCursor();
}

void CModelData::OpenRtvFolder() {
    BeginWaitCursor();
    m_controlPointLayer = "0";
    m_layers.clear();
    m_points.clear();
    m_polylines.clear();
    EnsureLayer("0");
    m_currentLayer = "0";
    if (IsFile(ModelFilePath(".dx$")))
        ReadLayerDataFile(ModelFilePath(".dx$"), false, true, false);
    // Control points are read into a list of their own and join the document only after a
    // successful read. Unlike in the other two open methods, the points from the ".dx$" file are
    // kept, and the control points are added behind them on layer "0".
    std::vector<CXYZ> control;
    if (IsFile(ModelFilePath(".gc$")) && ReadPointTextFile(ModelFilePath(".gc$"), control))
        for (CXYZ& p : control) {
            p.layer = "0";
            m_points.push_back(p);
        }
    if (IsFile(ModelFilePath(".he$")) &&
        !ReadPointTextFile(ModelFilePath(".he$"), m_elevationTexts))
        m_elevationTexts.clear();
    if (IsFile(ModelFilePath(".ti$")))
        LoadTins(ModelFilePath(".ti$"), false, false, true, true);
    const std::string bitmap = ModelFilePath(".bm$");
    const std::string jpeg = ModelFilePath(".jp$");
    // The bitmap takes precedence. The JPEG is tried only when there is no bitmap file, not when
    // loading the bitmap fails.
    if (IsFile(bitmap))
        LoadOrthoImage(bitmap, "or$");
    else if (IsFile(jpeg))
        LoadOrthoImage(jpeg, "or$");
    EndWaitCursor();
}

void CModelData::OpenLegacyFolder() {
    BeginWaitCursor();
    m_layers.clear();
    m_points.clear();
    m_polylines.clear();
    EnsureLayer("0");
    m_currentLayer = "0";
    if (IsFile(ModelFilePath(".dx$"))) {
        ReadLayerDataFile(ModelFilePath(".dx$"), false, true, false);
        // Points from the drawing file are dropped, which leaves the ".cs$" file as the only
        // source of points.
        m_points.clear();
    }
    if (IsFile(ModelFilePath(".cs$")) && !ReadCsvPointList(ModelFilePath(".cs$"), m_points))
        m_points.clear();
    if (IsFile(ModelFilePath(".he$")) &&
        !ReadPointTextFile(ModelFilePath(".he$"), m_elevationTexts))
        m_elevationTexts.clear();
    if (IsFile(ModelFilePath(".bm$")))
        LoadOrthoImage(ModelFilePath(".bm$"), "or$");
    if (IsFile(ModelFilePath(".ti$")))
        LoadTins(ModelFilePath(".ti$"), false, false, true, true);
    if (IsFile(ModelFilePath(".le$")) && !ReadLengthList(ModelFilePath(".le$"), m_knownLengths))
        m_knownLengths.clear();
    RefreshOrientation(m_modelFolder);
    EndWaitCursor();
}

// Reads the tiles again from the image files, in the order of imagePaths, and carries over mark
// and selection from the old tile with the same label. A path without an old tile gets none, and
// an image whose thumbnail cannot be read is left out. The result is true in either case.
bool CModelData::RebuildThumbnails(const std::vector<std::string>& imagePaths,
                                   CDibList& thumbnails) {
    struct Remembered {
        std::string label;
        int mark;
        int selected;
    };
    // Copied out before RemoveAll, because labels, marks and selection go away with the tiles.
    std::vector<Remembered> remembered;
    for (int i = 0; i < thumbnails.GetCount(); ++i)
        remembered.push_back(
            {thumbnails.GetLabel(i), thumbnails.GetMark(i), thumbnails.IsSelected(i)});
    thumbnails.RemoveAll();
    for (const std::string& name : imagePaths) {
        const Remembered* found = nullptr;
        // Labels are compared as exact text, and the first match wins if two old tiles share a
        // label.
        for (const Remembered& r : remembered)
            if (r.label == name) {
                found = &r;
                break;
            }
        if (!found)
            continue;
        // A relative entry is read only inside the model folder; an absolute one as written.
        const std::string entry = platform::ForwardSlashes(name);
        // Counted as absolute are entries such as "/data/a.qxw" and "C:/data/a.qxw";
        // "images/a.qxw" is relative. Backslashes are turned first, so one test covers both ways
        // of writing.
        const bool absolute =
            (!entry.empty() && entry.front() == '/') || (entry.size() >= 2 && entry[1] == ':');
        if (!absolute && !StaysInsideFolder(entry))
            continue;
        std::string path;
        MakeAbsoluteInModelFolder(entry, path);
        CDib thumbnail;
        // The stored selection is what the orientation screen opens.
        if (LoadQxwThumbnail(path, thumbnail, false)) {
            // The label is the entry as the list writes it, not the resolved path, so that the
            // next rebuild finds the tile again.
            thumbnails.AddTile(thumbnail, name, found->mark);
            if (found->selected)
                thumbnails.Select(thumbnails.GetCount() - 1, 1);
        }
    }
    return true;
}

// Gives each history its temporary folder and the entry that stands for the document's own file.
// The temporary folders, the model name and the model folder must therefore be set before this is
// called, and it has to be called again when they change.
void CModelData::BindHistories() {
    m_pointHistory.SetFolder(m_pointTempFolder);
    m_polylineLayerHistory.SetFolder(m_polylineLayerTempFolder);
    m_elevationHistory.SetFolder(m_elevationTempFolder);
    m_orientationHistory.SetFolder(m_orientationTempFolder);
    // These entries are names relative to the model folder; KeepSavedStatesInHistories resolves
    // them there. The orientation is spread over several files, so its entry is the folder itself.
    m_polylineLayerHistory.SetDocumentPathEntry(m_modelName + ".shape");
    m_pointHistory.SetDocumentPathEntry(m_modelName + ".point");
    m_elevationHistory.SetDocumentPathEntry(m_modelName + ".elevation");
    m_orientationHistory.SetDocumentPathEntry(m_modelFolder);
    // The TINs are stored whole in every entry; the name only prefixes the entry files.
    m_tinHistory.SetFolder(m_tinTempFolder);
    m_tinHistory.SetDocumentPathAt(-1, m_modelName + ".tin");
}

// Copies the last saved files into the temporary folders where a history still refers to them as
// an older or newer state, and points the history at the copy. Returns false after reporting a
// failed copy; histories handled before that keep their copies.
bool CModelData::KeepSavedStatesInHistories() {
    // A state that is not copied stays the document's entry, which after the move is the
    // new folder's file: undo then reached the data as saved now instead of that state.
    for (CHistoryFileEx* history :
         {&m_polylineLayerHistory, &m_pointHistory, &m_elevationHistory}) {
        const int marker = history->FindDocumentEntry();
        // A negative marker means that no entry refers to the document file. If the marker is the
        // current entry, the saved state is the one in use and needs no copy. With the marker at 2
        // and the current entry at 4, the file is copied for entry 2.
        if (marker < 0 || marker == history->GetCurrentIndex())
            continue;
        std::string document;
        MakeAbsoluteInModelFolder(history->GetDocumentPath(), document);
        const std::string copy = history->MakeTempFilePath();
        // With no file on disk there is nothing to keep, and the next history is handled.
        if (!IsFile(document))
            continue;
        platform::FileException error(platform::FileException::Cause::None, document);
        if (copy.empty() || !platform::CopyFile(document, copy, false, &error)) {
            // The error is rebuilt with the document's path, so the message names the model's file
            // and not the temporary copy, while cause and system error are kept.
            platform::ReportError(
                platform::FileException(error.cause(), document, error.os_error()));
            return false;
        }
        ReplaceHistoryDocumentEntries(*history, copy);
    }
    const int marker = m_orientationHistory.FindDocumentEntry();
    if (marker >= 0 && marker != m_orientationHistory.GetCurrentIndex()) {
        // This entry stands for a folder, so a new folder receives the "rel" and "ext" files.
        // After the first failure the remaining steps are skipped, and the history still refers to
        // the model folder.
        const std::string copy = m_orientationHistory.MakeTempFolderPath();
        bool ok = !copy.empty() && CreateFolderIfMissing(copy);
        for (const char* ext : {"rel", "ext"})
            ok = ok && CopyFilesByExtension(m_modelFolder, copy, ext, true);
        if (!ok) {
            model_text::Show(kIdsFailedToSaveFile, m_modelFolder);
            return false;
        }
        ReplaceHistoryDocumentEntries(m_orientationHistory, copy);
    }
    return true;
}

// ---------------------------------------------------------------- units

void CModelData::TransformCoordinates(const std::function<void(CXYZ0&)>& step,
                                      bool elevationTexts) {
    // Applies the step once to each coordinate of the points, polylines, TINs and stations, and to
    // the elevation texts on request. Cloud matrices and image centres are not covered, so a
    // caller that moves the whole model has to treat them itself, as ScaleModel does.
    for (CXYZ& p : m_points)
        step(p);
    for (CPolyline& polyline : m_polylines) {
        for (CVertex& v : polyline.vertices)
            step(v);
        // The smoothed curve is derived from the vertices and would stay at the old place if it
        // were not computed again.
        if (polyline.GetSmoothed())
            polyline.UpdateSmoothed(m_settings.polylineSmoothingSteps);
    }
    if (elevationTexts)
        for (CXYZ& p : m_elevationTexts)
            step(p);
    for (auto& tin : m_tins) {
        for (int i = 0; i < tin->points.GetSize(); ++i)
            step(tin->points[i]);
        // The extent depends on the points, so it is computed after the last one has moved; the
        // flag then asks for new display data.
        tin->ComputeExtent();
        tin->rebuildDisplay = 1;
    }
    for (int i = 0;; ++i) {
        // The stations have no count here: the first null pointer marks the end.
        CStation* station = m_stations.GetStationAt(i);
        if (!station)
            break;
        // An empty name marks a station point that is not set; its coordinates are left alone.
        if (!station->occupiedPoint.name.empty())
            step(station->occupiedPoint);
        if (!station->backsightPoint.name.empty())
            step(station->backsightPoint);
    }
}

// Multiplies the model by f about the origin: with f = 1000 the point (1.5, 2, 0) becomes (1500,
// 2000, 0). The undo state, the unit code and the stored accuracies are the caller's business.
void CModelData::ScaleModel(double f) {
    const auto scale = [f](CXYZ0& p) { p *= f; };
    TransformCoordinates(scale, true);
    // Clouds and image centres must take the same factor as the points, or they would no longer
    // fit the rest of the model.
    ScaleCloudMatrices(f);
    for (CImage& image : m_orientation.images)
        scale(image.center);
}

// Returns true when the units agree or the model has been converted. It returns false when the
// user declines or the undo state cannot be saved; in both cases no coordinate has been changed
// yet.
bool CModelData::CheckModelUnit(int programUnit) {
    if (m_unit == programUnit)
        return true;
    const auto unitName = [](int code) {
        std::string name = GetUnitName(code);
        if (code == 3)
            name += model_text::Load(kIdsUnitUsSurvey);
        return name;
    };
    const std::string text = platform::FillMessage(model_text::Load(kIdsUnitDiffers),
                                                   {unitName(m_unit), unitName(programUnit)});
    if (platform::ShowMessage(text, {}, platform::PromptButtons::OkCancel) !=
        platform::PromptAnswer::Ok)
        return false;
    if (!SaveUndoState(true, kUndoAllKinds, ""))
        return false;
    RecheckOrientationAfterTransform(0);
    // The factor has to be fetched while m_unit still holds the model's old unit.
    const double f = GetUnitFactor(m_unit, programUnit);
    ScaleModel(f);
    // Accuracies and known lengths are lengths too and follow the unit, kept to six decimals:
    // 0.001 with the factor 0.3048 gives 0.0003048, stored as 0.000305.
    m_controlSX = RoundTo(m_controlSX * f, 6);
    m_controlSY = RoundTo(m_controlSY * f, 6);
    m_controlSZ = RoundTo(m_controlSZ * f, 6);
    for (CLength& length : m_knownLengths) {
        length.distance = RoundTo(length.distance * f, 6);
        length.accuracy = RoundTo(length.accuracy * f, 6);
    }
    m_unit = programUnit;
    SetModifiedFlag(true);
    // Earlier undo states hold coordinates in the former unit, which would no longer match m_unit.
    ClearUndoHistory();
    return true;
}

// ---------------------------------------------------------------- TINs

TinUpdateAnswer CModelData::AskTinUpdate(const std::string& name) {
    platform::PromptRequest request;
    request.text = platform::FillMessage(model_text::Load(kIdsTinAlreadyExists), name);
    request.caption = kUpdateDataTitle;
    request.buttons = platform::PromptButtons::YesAllNoCancel;
    request.all_text = kUpdateAllText;
    switch (platform::Prompts().Show(request)) {
        case platform::PromptAnswer::Yes:
            return TinUpdateAnswer::Yes;
        case platform::PromptAnswer::YesToAll:
            return TinUpdateAnswer::UpdateAll;
        case platform::PromptAnswer::No:
            return TinUpdateAnswer::No;
        // An answer other than the three above counts as Cancel, so it cannot replace a TIN.
        default:
            return TinUpdateAnswer::Cancel;
    }
}

// Appends the TINs of the file behind those in memory, then settles each new one in turn: it is
// kept, replaces an older TIN of the same name, or is dropped. Returns false when the file cannot
// be read or the new list cannot be written. A cancelled question ends the loop but does not count
// as a failure.
bool CModelData::LoadTins(const std::string& path, bool copyTextures, bool prompt, bool clear,
                          bool writeList) {
    const int display = m_tinDisplay;
    // Display is off while the TIN list changes. A failure puts the former value back, whereas
    // success switches it to 1 whatever it was before.
    m_tinDisplay = 0;
    if (clear)
        m_tins.clear();
    // TINs before this index were there before the load, those from it on are new. After a clear
    // it is 0, so no name can match and no question comes up.
    const size_t first = m_tins.size();
    int kind = kTinFileNone, version = -1, count = -1;
    if (!ProbeTinFile(path, kind, version, count) || !LoadTinFile(path, m_tins, nullptr, nullptr)) {
        // Removes whatever a failed read has already appended.
        m_tins.resize(first);
        m_tinDisplay = display;
        return false;
    }
    if (!m_textureTempFolder.empty())
        CreateFolderIfMissing(m_textureTempFolder);
    const std::string sourceFolder = SplitPath(path, 5);

    bool replaceAll = !prompt;
    size_t i = first;
    // The index moves on only when a TIN stays in its place. After an erase the next TIN has slid
    // into position i.
    while (i < m_tins.size()) {
        CTin& tin = *m_tins[i];
        if (tin.layer.empty())
            tin.layer = "0";
        EnsureLayer(tin.layer);
        if (tin.name.empty())
            tin.name = MakeUniqueTinName(tin.layer);
        // Copied before a replacement moves the TIN away.
        const std::string name = tin.name;

        // The value first stands for "no match", and only TINs from before the load are compared.
        // With first = 3 and a new TIN at 3 named like TIN 1, old becomes 1, the new TIN moves to
        // place 1, and place 3 is erased.
        size_t old = first;
        for (size_t j = 0; j < first; ++j)
            if (m_tins[j]->name == name) {
                old = j;
                break;
            }
        if (old < first) {
            const TinUpdateAnswer answer =
                replaceAll ? TinUpdateAnswer::UpdateAll : AskTinUpdate(name);
            if (answer == TinUpdateAnswer::Cancel) {
                // Cancel removes the TINs this load has added; those already replaced keep their
                // new content.
                m_tins.resize(first);
                break;
            }
            if (answer == TinUpdateAnswer::No) {
                m_tins.erase(m_tins.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            replaceAll = replaceAll || answer == TinUpdateAnswer::UpdateAll;
            // The old TIN keeps its place and its undo histories.
            const int fileSlot = m_tins[old]->fileHistorySlot;
            const int textureSlot = m_tins[old]->textureHistorySlot;
            m_tins[old] = std::move(m_tins[i]);
            m_tins[old]->fileHistorySlot = fileSlot;
            m_tins[old]->textureHistorySlot = textureSlot;
            m_tins.erase(m_tins.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
        // A texture is looked up only under a plain name: a TIN name never leads the copy
        // out of the two folders.
        // A texture that cannot be copied is said, the TIN comes in without it: it was
        // dropped without a word.
        if (copyTextures && !m_textureTempFolder.empty() && IsPlainFileName(name + ".jpg") &&
            IsFile(sourceFolder + name + ".jpg")) {
            // A declined TIN does not get here because of the continue above, so its texture is
            // not copied either.
            const std::string texture = sourceFolder + name + ".jpg";
            platform::FileException error(platform::FileException::Cause::None, texture);
            if (!platform::CopyFile(texture, m_textureTempFolder + name + ".jpg", false, &error))
                platform::ReportError(
                    platform::FileException(error.cause(), texture, error.os_error()));
        }
    }

    // A single TIN file is turned into a list under the model's name, holding the TINs now in the
    // document, older ones included. If that fails, the TINs stay loaded although the result is
    // false.
    if (kind == kTinFileSingle && writeList) {
        const std::string list = ModelFilePath(".tinlist");
        // These pointers are borrowed from m_tins, which keeps ownership; they serve only for the
        // save below.
        std::vector<CTin*> tins;
        for (auto& tin : m_tins)
            tins.push_back(tin.get());
        if (!SaveTinFiles(list, tins, kTinFileList, nullptr, 3, 1)) {
            model_text::Show(kIdsTinSaveFailed, list);
            m_tinDisplay = display;
            return false;
        }
    }
    InvalidateGLViewData();
    m_tinDisplay = 1;
    return true;
}

// Builds the whole list in memory and replaces the file at the end, so a refused name leaves an
// existing list untouched.
bool CModelData::WriteFoundTinList(const std::string& path, const std::vector<std::string>& files) {
    // The header takes 32 bytes, the text in the first 12 and zeros after it. The count follows in
    // bytes 32 to 35, a line feed in byte 36, and the entries start at byte 37.
    std::string bytes(32, '\0');
    std::memcpy(bytes.data(), "TINLIST_1.00", 12);
    const uint32_t count = static_cast<uint32_t>(files.size());
    // The count is written lowest byte first whatever the machine's byte order: 300 becomes 2C 01
    // 00 00.
    for (int b = 0; b < 4; ++b)
        bytes += static_cast<char>((count >> (8 * b)) & 0xFF);
    bytes += '\n';
    const std::string folder = SplitPath(path, 5);
    for (const std::string& file : files) {
        // The list reader takes only plain names beside the list, so a file found in the
        // list's folder is written by its name; one found anywhere else cannot be listed.
        std::string name = file;
        if (!IsPlainFileName(name)) {
            // Folders are compared as text, so the same folder spelled differently counts as
            // another one.
            if (SplitPath(file, 5) != folder)
                return false;
            name = SplitPath(file, 0);
        }
        // A name the list's code page cannot hold, or one that would break its line, is
        // refused before anything is written.
        std::string encoded;
        if (!IsPlainFileName(name) || name.find_first_of("\r\n,") != std::string::npos ||
            !platform::TryEncodeCodePage(name, encoded))
            return false;
        // One entry per line, for example "a.tin,0"; this is why a comma or line break in a name
        // is refused above.
        bytes += encoded + ",0\n";
    }
    return platform::ReplaceFileContentsOrReport(path, bytes, false);
}
