// The model's point files in and out (csv, txt, gcp, apa and sim), the site-recording
// artifact and feature exports, and the elevation-text files. The layouts themselves are
// the exchange library's; here are the file choice, the dialogs, the undo step, the default
// layer and the views after a change.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/tin/tin.h"
#include "core/tin/tin_files.h"
#include "dialogs/app_link.h"
#include "dialogs/csv_item_set_dlg.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/progress_dlg.h"
#include "exchange/dxf/palette.h"
#include "exchange/mesh/mesh_files.h"
#include "exchange/points/point_files.h"
#include "exchange/points/site_files.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/list_text.h"
#include "workspace/paths.h"

namespace {

constexpr unsigned kExIdsFailedToRead = 10028;   // "'%s'\nFailed to read file."
constexpr unsigned kExIdsNoDataToSave = 10073;   // "There is no data to save."
constexpr unsigned kExIdsFailedToSave = 10080;   // "'%s'\nFailed to save file."
constexpr unsigned kExIdsUnknownFormat = 10117;  // "Unknown file format."
constexpr unsigned kExIdsPointsLoaded = 10118;   // "%d points were loaded."
constexpr unsigned kExIdsPointsSaved = 10120;    // "%d points were saved."
constexpr unsigned kExIdsInvalidName = 10207;    // "'%s'\nInvalid file name."
constexpr unsigned kExIdsAllFiles = 17359, kExIdsCsvFiles = 17364, kExIdsApaFiles = 17365,
                   kExIdsSimFiles = 17366, kExIdsGcpFiles = 17367, kExIdsElevationFiles = 17372,
                   kExIdsTextFiles = 17402, kExIdsPointFiles = 17417;
constexpr unsigned kExIdsExporting = 17406, kExIdsExportingPoints = 17407,
                   kExIdsExportingPolylines = 17408, kExIdsExportingTins = 17409,
                   kExIdsImporting = 17410;
constexpr unsigned kExIdsDxfFiles = 17360, kExIdsTinFiles = 17368, kExIdsVrmlFiles = 17371,
                   kExIdsShapeFiles = 17418, kExIdsObjFiles = 17513;

// Filter entries have the form "label|pattern|" and are joined by the commands, which add one more
// "|" to close the list. The order in which a save command joins them decides the filter index it
// later switches on, so the two must be changed together.
constexpr platform::StringEntry kExchangeTexts[] = {
    {kExIdsFailedToRead, "'%s'\nFailed to read file."},
    {kExIdsNoDataToSave, "There is no data to save."},
    {kExIdsFailedToSave, "'%s'\nFailed to save file."},
    {kExIdsUnknownFormat, "Unknown file format."},
    {kExIdsPointsLoaded, "%d points were loaded."},
    {kExIdsPointsSaved, "%d points were saved."},
    {kExIdsInvalidName, "'%s'\nInvalid file name."},
    {kExIdsAllFiles, "All Files(*.*)|*.*|"},
    {kExIdsCsvFiles, "CSV Files(*.csv)|*.csv|"},
    {kExIdsApaFiles, "APA Files(*.apa)|*.apa|"},
    {kExIdsSimFiles, "SIMA Files(*.sim)|*.sim|"},
    {kExIdsGcpFiles, "GCP Files(*.gcp)|*.gcp|"},
    {kExIdsElevationFiles, "Elevation Text Files(*.hei)|*.hei|"},
    {kExIdsTextFiles, "Text Files(*.txt)|*.txt|"},
    {kExIdsPointFiles, "Point Files(*.csv;*.gcp;*.apa;*.sim;*.txt)|*.csv;*.gcp;*.apa;*.sim;*.txt|"},
    {kExIdsExporting, "Exporting..."},
    {kExIdsExportingPoints, "Points Exporting..."},
    {kExIdsExportingPolylines, "Exporting polyline vertices..."},
    {kExIdsExportingTins, "Exporting TIN vertices..."},
    {kExIdsImporting, "Importing..."},
    {kExIdsDxfFiles, "DXF Files(*.dxf)|*.dxf|"},
    {kExIdsTinFiles, "TIN Files(*.tin)|*.tin|"},
    {kExIdsVrmlFiles, "VRML(*.wrl)|*.wrl|"},
    {kExIdsShapeFiles, "Shape Files(*.dxf;*.tin)|*.dxf;*.tin|"},
    {kExIdsObjFiles, "OBJ File(*.obj)|*.obj|"},
};

// Undo kinds: layers 1, points 2, elevation texts 16.
constexpr int kExSnapshotLayersPoints = 1 + 2;
constexpr int kExSnapshotElevationTexts = 16;
// The largest positive int, with its 31 lower bits set, so no kind of data is left out of the
// snapshot.
constexpr int kExSnapshotAll = 0x7FFFFFFF;
// 0x29 is 32 + 8 + 1, where 1 is the layers bit named above.
constexpr int kExSnapshotShapeTins = 0x29;  // layers, TINs and textures
constexpr int kExTinFileVersion = 3;
// A TIN's vertices are checked for Cancel every this many.
constexpr int kExTinCancelStride = 100;
// The limit passed to CollectPointRecords for the export dialog's sample, so a large model is not
// walked to its end just to show a preview.
constexpr size_t kExPreviewRows = 10;

std::string ExText(unsigned id) {
    return platform::LoadString(id, kExchangeTexts);
}

void ExShowWithPath(unsigned id, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(ExText(id), path));
}

// "Failed to save" with the path, and the cause when the list writer kept one for it (a
// full disk, a failing device; a locked file had its own message already).
void ExShowSaveFailure(const std::string& path) {
    std::string text = platform::FillMessage(ExText(kExIdsFailedToSave), path);
    // The list writer keeps just its last failure, which may belong to an earlier save. The name
    // is therefore compared first, so that the cause of another file's failure is not added to
    // this message.
    const platform::FileException& failure = listtext::LastCommitFailure();
    using Cause = platform::FileException::Cause;
    if (failure.file_name() == path && failure.cause() != Cause::None &&
        failure.cause() != Cause::AccessDenied && failure.cause() != Cause::SharingViolation)
        text += "\n" + platform::ErrorMessage(failure);
    platform::ShowMessage(text);
}

void ExShowCount(unsigned id, int count) {
    platform::ShowMessage(platform::Replace(ExText(id), "%d", std::to_string(count)), {},
                          platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// The file dialog until a name is given (an empty one is refused with 10207); false on
// Cancel. `filterIndex` receives the chosen filter counted from 0.
bool ExAskPath(const platform::FileDialogRequest& request, std::string& path,
               int* filterIndex = nullptr, bool trim = false) {
    // A new dialog is made from the unchanged request on each round, so after a refused name the
    // user starts again from the same folder, filter and suggested name.
    for (;;) {
        platform::FileDialog dialog(request.open);
        dialog.request() = request;
        if (dialog.DoModal() != platform::kIdOk)
            return false;
        path = dialog.GetPathName();
        // Trimmed before the test below, so that a name made only of blanks counts as empty.
        if (trim)
            path = platform::Trim(path);
        // The dialog counts its filters from 1, so the first one becomes 0. The value is written
        // before the name is checked, and a refused round is overwritten by the next.
        if (filterIndex)
            *filterIndex = dialog.filter_index() - 1;
        // The file-name part is tested as well as the whole path, because a path that names just a
        // folder is not empty but gives nothing to open or write.
        if (!path.empty() && !SplitPath(path, 0).empty())
            return true;
        ExShowWithPath(kExIdsInvalidName, path);
    }
}

// The file dialog once; false on Cancel.
bool ExChooseFile(const platform::FileDialogRequest& request, std::string& path) {
    platform::FileDialog dialog(request.open);
    dialog.request() = request;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    path = dialog.GetPathName();
    return true;
}

// The path with the layout's extension appended unless it already ends in it.
std::string ExWithExtension(const std::string& path, const std::string& extension) {
    // The extension is compared in lower case, so callers must pass it in lower case and without a
    // dot. "A.CSV" stays as it is for "csv", while "site.v2" becomes "site.v2.csv": a different
    // ending is kept and not replaced.
    if (platform::MakeLower(SplitPath(path, 2)) == extension)
        return path;
    return path + "." + extension;
}

// The progress window of a long import or export; none when it cannot be made. With a
// path, its status names the file and the text.
std::unique_ptr<platform::ProgressSink> ExProgress(const std::string& path = {},
                                                   unsigned textId = 0) {
    auto dialog = std::make_unique<CProgressDlg>();
    // A window that cannot be created does not stop the work. Callers then hand on a null pointer,
    // so code that takes the sink has to test it, as CollectPointRecords does.
    if (!dialog->Create(ModelHost().GetDialogParent()))
        return nullptr;
    if (!path.empty())
        dialog->SetStatus(SplitPath(path, 0) + " " + ExText(textId));
    return dialog;
}

// The texture pixel under a TIN vertex, red in the low byte; the fallback when the pixel
// lies outside the image or cannot be read.
unsigned ExTextureColour(const CDib& texture, float u, float v, unsigned fallback) {
    // u runs from the left and v from the bottom, while image rows count from the top, hence 1 -
    // v. In an image of 100 by 50 pixels, u = 0.25 and v = 0.9 give column 25 and row 5; the added
    // 0.5 rounds to the nearest pixel.
    const int column = static_cast<int>(u * texture.Width() + 0.5);
    const int row = static_cast<int>((1.0 - v) * texture.Height() + 0.5);
    uint8_t bgr[3] = {};
    if (!texture.GetPixel(bgr, column, row, kChannelBgr))
        return fallback;
    // An 8-bit image fills just the first byte, so it is copied to the other two. Without this a
    // grey of 128 would come out as pure blue instead of 0x808080.
    if (texture.GetBitCount() == 8)  // one grey byte
        bgr[1] = bgr[2] = bgr[0];
    // The bytes are turned round from blue, green, red to red in the low byte, the order of the
    // palette colours used beside them. Blue 10, green 20 and red 30 give 0x0A141E.
    return static_cast<unsigned>(bgr[2]) | static_cast<unsigned>(bgr[1]) << 8 |
           static_cast<unsigned>(bgr[0]) << 16;
}

// After a point export: the count written, or the failure with the path.
bool ExReportSaved(int written, const std::string& path) {
    // A count of 0 stands for failure, so writers return 0 and not a separate error code.
    if (written > 0) {
        ExShowCount(kExIdsPointsSaved, written);
        return true;
    }
    ExShowSaveFailure(path);
    return false;
}

}  // namespace

// ---------------------------------------------------------------- loading point files

void CMensuraDoc::OnLoadPointFile() {
    // The tool is ended and the views redrawn before the dialog opens, so a half-finished
    // operation is neither left on the screen nor carried into the changed model. Cancel does not
    // bring the tool back.
    EndCurrentTool();
    RedrawViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.initial_folder = m_modelFolder;
    request.filter = ExText(kExIdsPointFiles) + ExText(kExIdsCsvFiles) + ExText(kExIdsGcpFiles) +
                     ExText(kExIdsApaFiles) + ExText(kExIdsSimFiles) + ExText(kExIdsTextFiles) +
                     ExText(kExIdsAllFiles) + "|";
    std::string path;
    if (!ExAskPath(request, path))
        return;
    // The reader is chosen by the extension alone, whichever filter was active. "All Files" lets
    // other endings through, and those reach the message in the last branch.
    const std::string extension = platform::MakeLower(SplitPath(path, 2));
    if (extension == "csv" || extension == "txt")
        ImportPointFileLines(path, extension == "csv");
    else if (extension == "gcp")
        ImportGcpPointFile(path);
    else if (extension == "apa")
        ImportApaPointFile(path);
    else if (extension == "sim")
        ImportSimPointFile(path);
    else
        platform::ShowMessage(ExText(kExIdsUnknownFormat));
}

bool CMensuraDoc::ImportGcpPointFile(const std::string& path) {
    // gcp, apa and sim files differ just in the reader function passed here; the point selection,
    // undo step and merge are shared in ImportListPointFile.
    return ImportListPointFile(path, ReadPointTextFile);
}

bool CMensuraDoc::ImportApaPointFile(const std::string& path) {
    return ImportListPointFile(path, ReadGRecordFile);
}

bool CMensuraDoc::ImportSimPointFile(const std::string& path) {
    return ImportListPointFile(path, ReadSimaFile);
}

bool CMensuraDoc::ImportPointFileLines(const std::string& path, bool csv) {
    // Declared before the dialog, so it is destroyed after it and is still there for the dialog's
    // whole life.
    platform::Profile profile("Scene Weaver");
    CCSVItemSetDlg dialog(CSettingProfile(profile), ModelHost().GetDialogParent());
    // The setting kind separates the import layout from the export layout, which
    // ExportCsvPointFile asks for through the same dialog class.
    dialog.m_nSettingKind = kCsv3DImport;
    dialog.m_bCommaOnly = csv ? 1 : 0;
    dialog.SetSettingName(path);
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    // The dialog is itself a set of column settings, so it can be read through a reference to that
    // base without copying.
    const CCSVItemSettings& layout = dialog;
    if (csv) {
        // For csv the comma is switched on and space and tab off, whatever the dialog holds. This
        // is done on a copy, so the dialog's own settings stay as the user left them. A txt file
        // keeps the delimiters chosen there.
        CCSVItemSettings commaOnly = layout;
        commaOnly.m_bDelimComma = 1;
        commaOnly.m_bDelimSpace = commaOnly.m_bDelimTab = 0;
        return MergeImportedPoints(path, commaOnly);
    }
    return MergeImportedPoints(path, layout);
}

bool CMensuraDoc::MergeImportedPoints(const std::string& path, const CCSVItemSettings& layout) {
    std::vector<CXYZ> points;
    {
        // The inner block ends the progress window's life as soon as reading is over, before the
        // undo step and the message with the count.
        std::unique_ptr<platform::ProgressSink> progress = ExProgress(path, kExIdsImporting);
        if (!pointfile::ReadColumnPointFile(path, layout, points, progress.get(),
                                            ExText(kExIdsImporting)))
            return false;
    }
    // The points are still in a local list here, so a failed read leaves no empty undo step. The
    // snapshot has to come before the merge, and if it is refused the import is dropped with the
    // model unchanged.
    if (!SaveUndoState(true, kExSnapshotLayersPoints, {}))
        return false;
    // A column file is taken to be in the document's current coordinate system; the gcp, apa and
    // sim import lets the selection dialog decide it.
    TakeImportedPoints(points, pointfile::DefaultPointLayer(path, true), CurrentCoordinateSystem());
    return true;
}

void CMensuraDoc::TakeImportedPoints(std::vector<CXYZ>& points, const std::string& defaultLayer,
                                     int coordinateSystem) {
    // Remembers whether the default layer was really used. If the file named a layer for each
    // point, the control-point settings below are not touched.
    bool defaulted = false;
    for (CXYZ& p : points)
        if (p.layer.empty()) {
            p.layer = defaultLayer;
            defaulted = true;
        }
    if (defaulted) {
        m_controlPointLayer = defaultLayer;
        m_controlSX = m_controlSY = m_controlSZ = 0.0;
    }
    // The count shown at the end is what MergePoints reports, which need not equal the number of
    // points read. At 0 the document is not marked as modified and no view is redrawn, but the
    // message still appears.
    const int merged = MergePoints(points, coordinateSystem);
    if (merged > 0) {
        SetModifiedFlag(true);
        InvalidateGLViewData();
        // Points are switched on for display, otherwise an import with points hidden would seem to
        // have done nothing.
        m_showPoints = 1;
        Invalidate3DViewData();
        ModelHost().MarkStereoViewsDirty(true, false, false);
        RedrawViews();
        // The point list may not exist or may be hidden, so both are tested before it is filled
        // again.
        if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible())
            list->FillList();
    }
    ExShowCount(kExIdsPointsLoaded, merged);
}

bool CMensuraDoc::ImportListPointFile(const std::string& path,
                                      bool (*reader)(const std::string&, std::vector<CXYZ>&)) {
    std::vector<CXYZ> points;
    BeginWaitCursor();
    const bool read = reader(path, points);
    // The wait cursor ends before the result is looked at, so it is not left on over the message
    // or the selection dialog.
    EndWaitCursor();
    if (!read) {
        ExShowWithPath(kExIdsFailedToRead, path);
        return false;
    }
    int coordinateSystem = 0;
    // 0 covers both Cancel and an empty choice. The undo step follows only after this test, so
    // neither case leaves one behind.
    if (SelectPointsToLoad(path, 1, coordinateSystem, points) == 0)
        return false;
    if (!SaveUndoState(true, kExSnapshotLayersPoints, {}))
        return false;
    TakeImportedPoints(points, pointfile::DefaultPointLayer(path, false), coordinateSystem);
    return true;
}

int CMensuraDoc::SelectPointsToLoad(const std::string& path, int mode, int& coordinateSystem,
                                    std::vector<CXYZ>& points) {
    CSelectApaDlg dialog(ModelHost().GetDialogParent());
    // The points start out selected, so pressing OK at once loads the whole file.
    for (CXYZ& p : points)
        p.selected = 1;
    dialog.SetPoints(points);
    dialog.m_strFileName = SplitPath(path, 0);
    dialog.m_nLoadMode = mode;
    dialog.m_nCoordinateSystem = coordinateSystem;
    if (dialog.DoModal() != platform::kIdOk)
        return 0;
    // The list passed in is replaced by the chosen points, and the coordinate system by the one
    // picked. On Cancel this line is not reached, and the caller's coordinate system keeps its
    // value.
    dialog.GetSelectedPoints(points);
    coordinateSystem = dialog.m_nCoordinateSystem;
    return static_cast<int>(points.size());
}

// ---------------------------------------------------------------- saving point files

void CMensuraDoc::OnSavePointFile() {
    EndCurrentTool();
    RedrawViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = false;
    request.initial_folder = m_modelFolder;
    request.file_name = m_modelName + ".csv";
    // The order of these entries is the order of the cases below: csv 0, apa 1, sim 2 and txt 3.
    request.filter = ExText(kExIdsCsvFiles) + ExText(kExIdsApaFiles) + ExText(kExIdsSimFiles) +
                     ExText(kExIdsTextFiles) + "|";
    std::string path;
    int filter = 0;
    if (!ExAskPath(request, path, &filter))
        return;
    switch (filter) {
        case 0:
            // csv and txt share one exporter; the flag fixes the comma for csv and leaves the
            // delimiter to the dialog for txt.
            ExportCsvPointFile(ExWithExtension(path, "csv"), true);
            break;
        case 1:
            ExportApaPointFile(ExWithExtension(path, "apa"));
            break;
        case 2:
            ExportSimPointFile(ExWithExtension(path, "sim"));
            break;
        case 3:
            ExportCsvPointFile(ExWithExtension(path, "txt"), false);
            break;
        default:
            platform::ShowMessage(ExText(kExIdsUnknownFormat));
            break;
    }
}

bool CMensuraDoc::AskPointExportOptions(CPointExportOptions& options) {
    CSelectSaveDxfDlg dialog(ModelHost().GetDialogParent());
    // The "Offered" fields say which kinds the dialog lets the user choose, and the fields without
    // that word hold the choice itself. Points start chosen here, polylines and TINs do not.
    dialog.m_bPointOffered = dialog.m_bPolylineOffered = dialog.m_bTinOffered = 1;
    dialog.m_bSplineOffered = 0;
    dialog.m_bTextureAvailable = 0;
    dialog.m_bPoint = 1;
    dialog.m_bPolyline = dialog.m_bTin = 0;
    dialog.m_nDisplayScope = 0;
    dialog.m_nSplineFormat = 0;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    options.points = dialog.m_bPoint != 0;
    options.polylines = dialog.m_bPolyline != 0;
    options.tins = dialog.m_bTin != 0;
    // Scope 1 limits the export to what is displayed; the preset 0 takes everything. The
    // texture-colour option is not asked here, and ExportCsvPointFile sets it later.
    options.onlyDisplayed = dialog.m_nDisplayScope == 1;
    return true;
}

unsigned CMensuraDoc::LayerColour(const std::string& layer) const {
    const int index = FindLayerIndex(layer);
    // A layer name that is not in the list gives index -1 and gets palette colour 7 instead of
    // indexing m_layers out of range.
    return index < 0 ? GetPaletteColor(7) : GetPaletteColor(m_layers[index].colour);
}

// Appends points, then polyline vertices, then TIN vertices, until the objects run out, the limit
// is reached or the user cancels. The result is records.size(), so the list must be empty on entry
// for it to be the number collected. On Cancel the records gathered so far stay in the list and
// the caller decides what they are worth. The callers use a limit of 10 for a preview, 1 to ask
// whether there is anything to save, and SIZE_MAX for the real export.
int CMensuraDoc::CollectPointRecords(const CPointExportOptions& options, bool swapXY, size_t limit,
                                     platform::ProgressSink* progress,
                                     std::vector<pointfile::CPointFileRecord>& records,
                                     bool& cancelled) const {
    cancelled = false;
    auto outsideClip = [this](const CXYZ0& p, int shownFlag) {
        if (IsClipOn() && !IsInsideClip(p.x, p.y, p.z))
            return true;
        // When the flag filter is on, just the value 1 counts as shown; another non-zero flag is
        // left out too.
        return IsFlagFilterOn() && shownFlag != 1;
    };
    auto add = [&](const std::string& name, const std::string& layer, const CXYZ0& p, int tinFlag,
                   unsigned colour, unsigned textureColour) {
        pointfile::CPointFileRecord r;
        r.name = name;
        r.layer = layer;
        // With the swap on, a point at (10, 20, 5) is recorded as x = 20, y = 10; the height is
        // not affected.
        r.x = swapXY ? p.y : p.x;
        r.y = swapXY ? p.x : p.y;
        r.z = p.z;
        r.tinFlag = tinFlag;
        r.colour = colour;
        r.textureColour = textureColour;
        records.push_back(std::move(r));
        // The record is stored before the test, so with a limit of 10 the tenth one is kept and
        // its call returns false, which makes the caller stop.
        return records.size() < limit;
    };
    auto stop = [&] {
        if (progress && progress->CheckCancelButton()) {
            cancelled = true;
            return true;
        }
        return false;
    };
    // Each kind of object shows its own text and counts its own items.
    auto section = [&](unsigned textId, size_t items) {
        // The range starts again for each kind, so the bar runs from empty to full up to three
        // times in one export.
        if (progress) {
            progress->SetStatus(ExText(textId));
            progress->SetRange(0, static_cast<int>(items));
        }
    };
    if (options.points) {
        section(kExIdsExportingPoints, m_points.size());
        for (size_t i = 0; i < m_points.size(); ++i) {
            // Cancel is asked for before the object is looked at, so hidden objects that are
            // skipped below still give the user a chance to stop.
            if (stop())
                return static_cast<int>(records.size());
            if (progress)
                progress->SetPos(static_cast<int>(i + 1));
            const CXYZ& p = m_points[i];
            // The display tests apply only to a "displayed only" export. The point switch and the
            // layer are tested before the clip volume, so a hidden point costs no clip test.
            if (options.onlyDisplayed &&
                (!m_showPoints || !IsLayerShown(p.layer, p.station, false, nullptr) ||
                 outsideClip(p, p.shown)))
                continue;
            const unsigned colour = LayerColour(p.layer);
            // A point hands on its own off value as the flag, while polyline and TIN vertices pass
            // 0. The layer colour is given twice because a point has no texture to take a second
            // one from.
            if (!add(p.name, p.layer, p, p.off, colour, colour))
                return static_cast<int>(records.size());
        }
    }
    if (options.polylines) {
        section(kExIdsExportingPolylines, m_polylines.size());
        for (size_t i = 0; i < m_polylines.size(); ++i) {
            if (stop())
                return static_cast<int>(records.size());
            if (progress)
                progress->SetPos(static_cast<int>(i + 1));
            const CPolyline& line = m_polylines[i];
            if (options.onlyDisplayed &&
                (!m_showPolylines || !IsLayerShown(line.layer, line.station, true, nullptr)))
                continue;
            const unsigned colour = LayerColour(line.layer);
            for (int k = 0; k < line.GetCount(); ++k) {
                // The line's layer was tested once above; clip volume and flag are tested for each
                // vertex, so a line that is partly outside gives just its inner vertices.
                const CVertex& v = *line.GetVertex(k);
                if (options.onlyDisplayed && outsideClip(v, v.shown))
                    continue;
                // Both numbers count from 0: the third vertex of the first polyline is "L0-2".
                // They are positions in the document's lists, so skipped lines and vertices leave
                // gaps and the names do not shift.
                if (!add(platform::Format("L%zu-%d", i, k), line.layer, v, 0, colour, colour))
                    return static_cast<int>(records.size());
            }
        }
    }
    if (options.tins) {
        section(kExIdsExportingTins, m_tins.size());
        for (size_t i = 0; i < m_tins.size(); ++i) {
            // The bar moves once for each TIN, while Cancel is checked inside the vertex loop,
            // since a single TIN can hold very many vertices.
            if (progress)
                progress->SetPos(static_cast<int>(i + 1));
            const CTin& tin = *m_tins[i];
            if (options.onlyDisplayed &&
                (!m_showTins || !IsLayerShown(tin.layer, 0, true, nullptr)))
                continue;
            const unsigned colour = LayerColour(tin.layer);
            // Loaded once for the whole TIN; without it every vertex keeps the layer colour.
            CDibEx texture;
            bool textured = false;
            // The image is loaded only when texture colours were asked for. A TIN with no texture
            // path, a missing file or an unreadable image leaves the flag false and is exported in
            // its layer colour.
            if (options.textureColours) {
                const std::string path = TextureFilePath(tin.name);
                textured = !path.empty() && platform::PathExists(path) && texture.LoadJpeg(path);
            }
            const int count = tin.points.GetSize();
            for (int v = 0; v < count; ++v) {
                // Vertex 0 passes the test too, so Cancel is seen at the start of a TIN as well as
                // at vertices 100, 200 and so on.
                if (v % kExTinCancelStride == 0 && stop())
                    return static_cast<int>(records.size());
                // Unused vertices are passed over before they are recorded, so they do not count
                // towards the limit.
                if (!tin.IsVertexUsed(v))
                    continue;
                const CXYZTin& p = tin.points.At(v);
                if (options.onlyDisplayed && outsideClip(p, p.shown))
                    continue;
                const unsigned textureColour =
                    textured ? ExTextureColour(texture, p.u, p.v, colour) : colour;
                if (!add({}, tin.layer, p, 0, colour, textureColour))
                    return static_cast<int>(records.size());
            }
        }
    }
    return static_cast<int>(records.size());
}

bool CMensuraDoc::ExportCsvPointFile(const std::string& path, bool csv) {
    CPointExportOptions options;
    if (!AskPointExportOptions(options))
        return false;
    // In coordinate system 1 the x and y columns change places. WritePointFileText makes the same
    // test, so the preview shows the columns as the file will have them.
    const bool swapXY = CurrentCoordinateSystem() == 1;
    std::vector<pointfile::CPointFileRecord> sample;
    bool cancelled = false;
    // The preview shows both colours, whichever the user then chooses.
    CPointExportOptions previewOptions = options;
    previewOptions.textureColours = true;
    // This call also finds out whether there is anything to save, so an empty choice is refused
    // before the column dialog opens.
    CollectPointRecords(previewOptions, swapXY, kExPreviewRows, nullptr, sample, cancelled);
    if (sample.empty()) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    // The preview rows hold the fields by their export code.
    std::vector<std::vector<std::string>> rows;
    for (const pointfile::CPointFileRecord& r : sample) {
        // Gives one colour component as "layer texture". With a layer colour of 0x0000FF and a
        // texture colour of 0x0A141E, shift 0 gives "255 30", shift 8 "0 20" and shift 16 "0 10",
        // which is red, green and blue.
        auto pair = [&r](int shift) {
            return platform::Format("%u %u", (r.colour >> shift) & 0xFF,
                                    (r.textureColour >> shift) & 0xFF);
        };
        // The position in the row is the field's code, from 0 for the name to 8 for blue, so the
        // fields must not be reordered here alone.
        rows.push_back({r.name, platform::Format("%lf", r.x), platform::Format("%lf", r.y),
                        platform::Format("%lf", r.z), platform::Format("%d", r.tinFlag), r.layer,
                        pair(0), pair(8), pair(16)});
    }
    platform::Profile profile("Scene Weaver");
    CCSVItemSetDlg dialog(CSettingProfile(profile), ModelHost().GetDialogParent());
    dialog.m_nSettingKind = kCsv3DExport;
    dialog.m_bCommaOnly = csv ? 1 : 0;
    dialog.SetSettingName(path);
    // The dialog gets a pointer and not a copy here. The rows are declared before it and stay
    // unchanged until it has closed.
    dialog.m_pSampleRecords = &rows;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    static constexpr char kDelimiters[] = {',', ' ', '\t'};
    // Index 0 is the comma, which csv takes regardless of the dialog. For txt the dialog's number
    // is checked against 0 to 2 before it is used as an index into the table.
    const int choice = csv ? 0 : dialog.m_nExportDelimiter;
    if (choice < 0 || choice > 2)
        return false;
    // The column count is clamped to the size of the array, so a negative count gives no columns
    // and one that is too large stops at the array's end.
    std::vector<int> columns(
        dialog.m_arItemKind.begin(),
        dialog.m_arItemKind.begin() +
            std::clamp(dialog.m_nColumnNum, 0, static_cast<int>(dialog.m_arItemKind.size())));
    CPointExportOptions writing = options;
    writing.textureColours = dialog.UseTextureColor();
    BeginWaitCursor();
    const int written = WritePointFileText(path, writing, columns, kDelimiters[choice]);
    EndWaitCursor();
    return ExReportSaved(written, path);
}

int CMensuraDoc::WritePointFileText(const std::string& path, const CPointExportOptions& options,
                                    const std::vector<int>& columns, char delimiter) {
    std::unique_ptr<platform::ProgressSink> progress = ExProgress(path, kExIdsExporting);
    std::vector<pointfile::CPointFileRecord> records;
    bool cancelled = false;
    // The sample is not reused: the records are collected again from the start, now without a
    // limit and with the texture option the user has chosen.
    CollectPointRecords(options, CurrentCoordinateSystem() == 1, SIZE_MAX, progress.get(), records,
                        cancelled);
    // The window closes before the text is built, so from here on the export can no longer be
    // cancelled.
    progress.reset();
    std::string text;
    for (pointfile::CPointFileRecord& r : records) {
        // The line is formatted from the record's one colour field, so the texture colour is moved
        // into it when that was chosen.
        if (options.textureColours)
            r.colour = r.textureColour;
        text += pointfile::FormatColumnLine(r, columns, delimiter);
    }
    // A cancelled export keeps the lines written before Cancel.
    listtext::FileWriter out;
    out.Add(text);
    // With no records the function returns before Commit is called. The 0 tells the caller that
    // nothing was saved, just as a failed commit does.
    if (records.empty() || !out.Commit(path))
        return 0;
    return static_cast<int>(records.size());
}

bool CMensuraDoc::ExportApaPointFile(const std::string& path) {
    return ExportRecordPointFile(path, false);
}

bool CMensuraDoc::ExportSimPointFile(const std::string& path) {
    return ExportRecordPointFile(path, true);
}

bool CMensuraDoc::ExportRecordPointFile(const std::string& path, bool sim) {
    CPointExportOptions options;
    if (!AskPointExportOptions(options))
        return false;
    std::vector<pointfile::CPointFileRecord> records;
    bool cancelled = false;
    // A limit of 1 is enough to learn whether anything would be saved, without walking the whole
    // model. Unlike the column export, x and y are passed on unswapped for both formats.
    CollectPointRecords(options, false, 1, nullptr, records, cancelled);
    if (records.empty()) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    BeginWaitCursor();
    // The collector appends, so the probe record has to go first or it would be written twice.
    records.clear();
    int written = 0;
    {
        // The block closes the progress window once the records are complete; writing the file
        // follows without it.
        std::unique_ptr<platform::ProgressSink> progress = ExProgress(path, kExIdsExporting);
        CollectPointRecords(options, false, SIZE_MAX, progress.get(), records, cancelled);
    }
    // A cancelled apa or sim export writes nothing: its end record would be missing.
    if (!cancelled && (sim ? pointfile::WritePointFileSim(path, records, m_modelName)
                           : pointfile::WritePointFileApa(path, records)))
        written = static_cast<int>(records.size());
    EndWaitCursor();
    return ExReportSaved(written, path);
}

// ---------------------------------------------------------------- site-recording exports

bool CMensuraDoc::AskSiteExportPath(std::string& path) {
    EndCurrentTool();
    RedrawViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = false;
    request.initial_folder = m_modelFolder;
    request.file_name = m_modelName + ".csv";
    request.filter = ExText(kExIdsCsvFiles) + "|";
    return ExAskPath(request, path, nullptr, true);
}

void CMensuraDoc::OnExportSiteArtifactFile() {
    std::string path;
    if (!AskSiteExportPath(path))
        return;
    ExportSiteFile(path, false);
}

void CMensuraDoc::OnExportSiteFeatureFile() {
    std::string path;
    if (!AskSiteExportPath(path))
        return;
    ExportSiteFile(path, true);
}

bool CMensuraDoc::ExportSiteFile(const std::string& path, bool features) {
    const sitefile::CSiteOptions options{sitefile::Today(), CurrentCoordinateSystem() == 1};
    // Tells the exporters whether a layer is shown at a station and, if so, which layer it is.
    // Null means it is not shown or not in the list. The pointer leads into m_layers, so it holds
    // only while that list is unchanged, which it is for the length of this call.
    const sitefile::ShownLayer shown = [this](const std::string& layer,
                                              int station) -> const CLayer* {
        int index = -1;
        if (!IsLayerShown(layer, station, false, &index) || index < 0)
            return nullptr;
        return &m_layers[static_cast<size_t>(index)];
    };
    // The complete text is built first and then handed over for writing, so the file is not
    // touched while objects are still being read.
    const std::string text = features ? sitefile::FeatureText(m_polylines, shown, options)
                                      : sitefile::ArtifactText(m_points, shown, options);
    if (sitefile::WriteSiteFile(path, text))
        return true;
    ExShowSaveFailure(path);
    return false;
}

// ---------------------------------------------------------------- elevation-text files

void CMensuraDoc::OnSaveElevationTextFile() {
    EndCurrentTool();
    InvalidateViews();
    platform::FileDialogRequest request;
    request.open = false;
    request.default_ext = "hei";
    request.initial_folder = m_modelFolder;
    request.file_name = m_modelName + ".hei";
    request.filter = ExText(kExIdsElevationFiles) + "|";
    std::string path;
    // Cancel ends the command without a message. The suggested name and the "hei" default
    // extension are set in the request above, so no extension is added afterwards.
    if (!ExChooseFile(request, path))
        return;
    if (!WritePointTextFile(path, m_elevationTexts))
        ExShowSaveFailure(path);
}

void CMensuraDoc::OnLoadElevationTextFile() {
    EndCurrentTool();
    InvalidateViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.default_ext = "hei";
    request.initial_folder = m_modelFolder;
    request.filter = ExText(kExIdsElevationFiles) + ExText(kExIdsAllFiles) + "|";
    std::string path;
    if (ExChooseFile(request, path))
        LoadElevationTextFile(path);
}

bool CMensuraDoc::LoadElevationTextFile(const std::string& path) {
    if (!SaveUndoState(true, kExSnapshotElevationTexts, {}))
        return false;
    // Read into a local list, so a file that fails halfway adds nothing to the document's own
    // texts.
    std::vector<CXYZ> texts;
    if (!ReadPointTextFile(path, texts)) {
        ExShowWithPath(kExIdsFailedToRead, path);
        return false;
    }
    m_elevationTexts.insert(m_elevationTexts.end(), texts.begin(), texts.end());
    // The whole list is numbered again after the new texts are appended: with 3 present and 2
    // loaded, the names become "0" to "4". Names from the file, and earlier names of the existing
    // texts, are replaced.
    for (size_t i = 0; i < m_elevationTexts.size(); ++i)
        m_elevationTexts[i].name = std::to_string(i);
    Invalidate3DViewData();
    // The texts are switched on for display, so that newly loaded ones can be seen.
    m_showElevationTexts = 1;
    SetModifiedFlag(true);
    RedrawViews();
    return true;
}

// ---------------------------------------------------------------- shape files

void CMensuraDoc::OnLoadShapeFile() {
    EndCurrentTool();
    RedrawViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.initial_folder = m_modelFolder;
    request.filter = ExText(kExIdsShapeFiles) + ExText(kExIdsDxfFiles) + ExText(kExIdsTinFiles) +
                     ExText(kExIdsAllFiles) + "|";
    std::string path;
    if (!ExAskPath(request, path))
        return;
    const std::string extension = platform::MakeLower(SplitPath(path, 2));
    if (extension == "dxf")
        ImportShapeDxf(path);
    else if (extension == "tin")
        ImportShapeTin(path, 0);
    else
        platform::ShowMessage(ExText(kExIdsUnknownFormat));
}

bool CMensuraDoc::ImportShapeDxf(const std::string& path) {
    // The reader works on the document itself, so the snapshot must be taken before it starts; it
    // covers all kinds because a DXF can bring in several at once.
    if (!SaveUndoState(true, kExSnapshotAll, {}))
        return false;
    // The reader has said why when it fails.
    if (!ReadLayerDataFile(path, false, true, true))
        return false;
    SetModifiedFlag(true);
    // This switches on layers that were hidden before the import as well as the new ones, so no
    // imported object stays hidden behind a layer that is off.
    for (CLayer& layer : m_layers)
        layer.on = 1;
    m_showPoints = m_showPolylines = 1;
    InvalidateGLViewData();
    Invalidate3DViewData();
    ModelHost().MarkStereoViewsDirty(true, true, true);
    // The import can add layers, so the layer box is filled again to match the list.
    RefillLayerCombo();
    RedrawViews();
    return true;
}

bool CMensuraDoc::ImportShapeTin(const std::string& path, int /*flag*/) {
    if (!SaveUndoState(true, kExSnapshotShapeTins, {}))
        return false;
    LoadTins(path, true, true, false, false);
    SetModifiedFlag(true);
    InvalidateGLViewData();
    m_showTins = 1;
    Invalidate3DViewData();
    // Just the third flag is set for TINs, whereas a point import sets the first and a DXF import
    // sets all three.
    ModelHost().MarkStereoViewsDirty(false, false, true);
    RedrawViews();
    return true;
}

void CMensuraDoc::OnSaveShapeFile() {
    EndCurrentTool();
    RedrawViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = false;
    request.initial_folder = m_modelFolder;
    request.file_name = m_modelName + ".dxf";
    // The order of these entries must match the cases below: dxf 0, tin 1, wrl 2 and obj 3.
    request.filter = ExText(kExIdsDxfFiles) + ExText(kExIdsTinFiles) + ExText(kExIdsVrmlFiles) +
                     ExText(kExIdsObjFiles) + "|";
    std::string path;
    int filter = 0;
    if (!ExAskPath(request, path, &filter))
        return;
    switch (filter) {
        case 0:
            ExportShapeDxf(ExWithExtension(path, "dxf"));
            break;
        case 1:
            ExportShapeTin(ExWithExtension(path, "tin"), 1);
            break;
        case 2:
            ExportShapeVrml(ExWithExtension(path, "wrl"));
            break;
        case 3:
            ExportShapeObj(ExWithExtension(path, "obj"));
            break;
        default:
            platform::ShowMessage(ExText(kExIdsUnknownFormat));
            break;
    }
}

bool CMensuraDoc::IsTinDisplayed(const CTin& tin) const {
    // TINs are asked for with station 0, since unlike points and polylines they pass no station of
    // their own.
    return m_showTins && IsLayerShown(tin.layer, 0, true, nullptr);
}

bool CMensuraDoc::ExportShapeDxf(const std::string& path) {
    CSelectSaveDxfDlg dialog(ModelHost().GetDialogParent());
    dialog.m_bPointOffered = dialog.m_bPolylineOffered = dialog.m_bTinOffered = 1;
    dialog.m_bSplineOffered = 1;
    dialog.m_bTextureAvailable = 0;
    dialog.m_bPoint = dialog.m_bPolyline = dialog.m_bTin = 1;
    dialog.m_nDisplayScope = 0;
    // The spline choice is preset to 1 as soon as one polyline has a smoothing kind other than 0,
    // and to 0 when none has; the user can still change it.
    dialog.m_nSplineFormat = std::any_of(m_polylines.begin(), m_polylines.end(),
                                         [](const CPolyline& l) { return l.GetSmoothKind() != 0; })
                                 ? 1
                                 : 0;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    const bool shown = dialog.m_nDisplayScope == 1;
    // Counts what the chosen kinds would contribute: one for a point, and the number of vertices
    // for a polyline or a TIN. Two points and a line of five vertices make 7, while a line without
    // vertices adds nothing. The total only decides whether there is something to save.
    long long count = 0;
    if (dialog.m_bPoint)
        for (const CXYZ& p : m_points)
            count += !shown || (m_showPoints && IsLayerShown(p.layer, p.station, false, nullptr));
    if (dialog.m_bPolyline)
        for (const CPolyline& l : m_polylines)
            if (!shown || (m_showPolylines && IsLayerShown(l.layer, l.station, true, nullptr)))
                count += l.GetCount();
    if (dialog.m_bTin)
        for (const auto& tin : m_tins)
            if (!shown || IsTinDisplayed(*tin))
                count += tin->points.GetSize();
    if (count < 1) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    return WriteLayerDataFile(path, dialog.m_bPoint != 0, dialog.m_bPolyline != 0,
                              dialog.m_bTin != 0, dialog.m_nSplineFormat == 1, shown, true, false);
}

// Uses the DXF dialog with just the TIN choice offered and the texture option available. It
// returns false on Cancel and also when the TIN box was cleared; in the second case the message
// has already been shown, so callers simply return.
bool CMensuraDoc::AskTinExportOptions(bool& onlyDisplayed, bool& withTexture) {
    CSelectSaveDxfDlg dialog(ModelHost().GetDialogParent());
    dialog.m_bPointOffered = dialog.m_bPolylineOffered = dialog.m_bSplineOffered = 0;
    dialog.m_bTinOffered = 1;
    dialog.m_bTextureAvailable = 1;
    dialog.m_bPoint = dialog.m_bPolyline = 0;
    dialog.m_bTin = dialog.m_bTexture = 1;
    dialog.m_nDisplayScope = 0;
    dialog.m_nSplineFormat = 0;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    onlyDisplayed = dialog.m_nDisplayScope == 1;
    withTexture = dialog.m_bTexture != 0;
    if (!dialog.m_bTin) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    return true;
}

bool CMensuraDoc::ExportShapeTin(const std::string& path, int /*flag*/) {
    bool onlyDisplayed = false, withTexture = false;
    if (!AskTinExportOptions(onlyDisplayed, withTexture))
        return false;
    // These are borrowed pointers: m_tins goes on owning the surfaces, which must stay in place
    // until the writer has finished.
    std::vector<CTin*> tins;
    for (const auto& tin : m_tins)
        if (!onlyDisplayed || IsTinDisplayed(*tin))
            tins.push_back(tin.get());
    if (tins.empty()) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    BeginWaitCursor();
    // Starts with no cause, so that after a failed write it can be seen whether the writer
    // recorded one. Without a cause no error is reported from here.
    platform::FileException error(platform::FileException::Cause::None, {});
    const bool written = WriteTinFile(path, tins, kExTinFileVersion, &error);
    EndWaitCursor();
    // The TIN writer's own full-disk warning does not name the file: this message does.
    if (!written && error.cause() != platform::FileException::Cause::None)
        platform::ReportError(error);
    return written;
}

bool CMensuraDoc::ExportShapeVrml(const std::string& path) {
    return ExportShapeMesh(path, true);
}

bool CMensuraDoc::ExportShapeObj(const std::string& path) {
    return ExportShapeMesh(path, false);
}

bool CMensuraDoc::ExportShapeMesh(const std::string& path, bool vrml) {
    bool onlyDisplayed = false, withTexture = false;
    if (!AskTinExportOptions(onlyDisplayed, withTexture))
        return false;
    // A quick check before the wait cursor starts. CollectExportTins checks again, because a
    // displayed TIN can still lose all its triangles to the clip volume.
    const bool any = std::any_of(m_tins.begin(), m_tins.end(), [&](const auto& tin) {
        return !onlyDisplayed || IsTinDisplayed(*tin);
    });
    if (!any) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    BeginWaitCursor();
    const bool written = vrml ? WriteVrmlFile(path, onlyDisplayed, withTexture)
                              : WriteObjFile(path, onlyDisplayed, withTexture);
    EndWaitCursor();
    return written;
}

// Fills the list of surfaces to write. A whole surface is passed as a pointer into the document;
// one that is partly hidden or clipped is copied, cut down, and owned by `copies`. The caller must
// therefore keep both lists alive until the writer is done. The document's own TINs are not
// changed. When nothing remains, the message is shown here and the result is false.
bool CMensuraDoc::CollectExportTins(bool onlyDisplayed, std::vector<std::unique_ptr<CTin>>& copies,
                                    std::vector<CTin*>& tins) {
    for (const auto& source : m_tins) {
        if (!onlyDisplayed) {
            tins.push_back(source.get());
            continue;
        }
        if (!IsTinDisplayed(*source))
            continue;
        const int triangles = source->triangles.GetSize();
        // Counts the triangles that are not shown, which separates three cases: none left to
        // write, the surface usable as it is, or a reduced copy needed.
        int clear = 0;
        for (int t = 0; t < triangles; ++t)
            clear += source->triangles.At(t).shown == 0;
        if (triangles == 0 || clear == triangles)
            continue;
        // With no hidden triangle and no clip volume the original can go out unchanged, which
        // saves copying a large surface.
        if (clear == 0 && !IsClipOn()) {
            tins.push_back(source.get());
            continue;
        }
        // Only the shown part of the surface, inside the clip volume, goes out.
        auto copy = std::make_unique<CTin>();
        *copy = *source;
        // The kept triangles move down in one pass (one removal at a time would cost the
        // whole array each time); links to dropped triangles become borders.
        std::vector<int> newIndex(static_cast<size_t>(triangles), -1);
        // Normals are moved along only when there is exactly one for each triangle. Otherwise
        // their indexes do not correspond to the triangles, and the array is left alone.
        const bool withNormals = copy->triangleNormals.GetSize() == triangles;
        int kept = 0;
        for (int t = 0; t < triangles; ++t) {
            const CTriInfo& tri = copy->triangles.At(t);
            bool drop = tri.shown == 0;
            // A triangle stays only if all three corners lie inside the clip volume. Nothing is
            // cut at the boundary, so the edge of the exported surface follows whole triangles.
            for (int k = 0; k < 3 && !drop && IsClipOn(); ++k) {
                const CXYZTin& p = copy->points.At(tri.corner[k]);
                drop = !IsInsideClip(p.x, p.y, p.z);
            }
            if (drop)
                continue;
            // If triangles 1 and 3 of five are dropped, newIndex becomes 0, -1, 1, -1, 2 and three
            // are kept.
            newIndex[static_cast<size_t>(t)] = kept;
            // The target index is never above the one being read, so moving a triangle down cannot
            // overwrite one that has still to be looked at.
            if (kept != t) {
                copy->triangles.At(kept) = tri;
                if (withNormals)
                    copy->triangleNormals.At(kept) = copy->triangleNormals.At(t);
            }
            ++kept;
        }
        if (kept == 0)
            continue;
        if (kept < triangles) {
            // After the move the kept triangles fill the front, so the rest is cut off in one
            // call: with three of five kept, two are removed from index 3.
            copy->triangles.RemoveAt(kept, triangles - kept);
            if (withNormals)
                copy->triangleNormals.RemoveAt(kept, triangles - kept);
        }
        // A second pass is needed because a neighbour can have a higher number than the triangle
        // itself, and its new index is known only once the first pass is over. With the indexes
        // above, neighbour 4 becomes 2 and neighbour 3 becomes -1; a number outside the old range
        // also becomes -1.
        for (int t = 0; t < kept; ++t)
            for (int& nb : copy->triangles.At(t).neighbour)
                nb = nb < 0 || nb >= triangles ? -1 : newIndex[static_cast<size_t>(nb)];
        // The point use and the extent were copied from the full surface, so both are worked out
        // again for the triangles that are left. The points themselves keep their numbers, and the
        // corner indexes stay valid.
        copy->CountUsedPoints();
        copy->ComputeExtent();
        // The plain pointer is taken before ownership moves. Moving the unique_ptr, or a later
        // growth of `copies`, does not move the surface itself, so the pointer stays good.
        tins.push_back(copy.get());
        copies.push_back(std::move(copy));
    }
    if (tins.empty()) {
        platform::ShowMessage(ExText(kExIdsNoDataToSave));
        return false;
    }
    return true;
}

bool CMensuraDoc::WriteMeshFile(const std::string& path, bool onlyDisplayed, bool withTexture,
                                bool vrml) {
    // Declared first, so the reduced surfaces are destroyed after the writers and the pointer list
    // that refer to them.
    std::vector<std::unique_ptr<CTin>> copies;
    std::vector<CTin*> tins;
    if (!CollectExportTins(onlyDisplayed, copies, tins))
        return false;
    std::unique_ptr<platform::ProgressSink> progress = ExProgress();
    // Just the folder of this path is used, so the name passed in does not matter.
    const std::string textureFolder = SplitPath(TextureFilePath("x"), 5);
    CVrmlFile vrmlWriter;
    COBJFile objWriter;
    // The cast gives both sides of the choice a common type; the two writer classes alone would
    // not convert to each other. It binds a reference, so the chosen writer is used itself and not
    // a copy.
    CMeshWriterBase& writer = vrml ? static_cast<CMeshWriterBase&>(vrmlWriter) : objWriter;
    // The writer receives the addresses of the layer list and of the local TIN list, so both must
    // be set before Write and stay unchanged until it returns.
    writer.SetData(&m_layers, &tins);
    writer.SetProgress(progress.get());
    const bool written = vrml ? vrmlWriter.Write(path, withTexture, textureFolder)
                              : objWriter.Write(path, withTexture, textureFolder);
    if (!written && writer.GetFileError().cause() != platform::FileException::Cause::None)
        platform::ReportError(writer.GetFileError());
    return written;
}

bool CMensuraDoc::WriteVrmlFile(const std::string& path, bool onlyDisplayed, bool withTexture) {
    return WriteMeshFile(path, onlyDisplayed, withTexture, true);
}

bool CMensuraDoc::WriteObjFile(const std::string& path, bool onlyDisplayed, bool withTexture) {
    return WriteMeshFile(path, onlyDisplayed, withTexture, false);
}

void CMensuraDoc::BindExchangeCommands() {
    OnCommand(kIdLoadShapeFile, [this] { OnLoadShapeFile(); });
    OnCommand(kIdSaveShapeFile, [this] { OnSaveShapeFile(); });
    OnCommand(kIdLoadPointFile, [this] { OnLoadPointFile(); });
    // Two command ids lead to the same loader, so a change to the point import applies to both.
    OnCommand(kIdLoadPointFileLower, [this] { OnLoadPointFile(); });
    OnCommand(kIdSavePointFile, [this] { OnSavePointFile(); });
    OnCommand(kIdExportSiteArtifacts, [this] { OnExportSiteArtifactFile(); });
    OnCommand(kIdExportSiteFeatures, [this] { OnExportSiteFeatureFile(); });
    OnCommand(kIdLoadElevationTexts, [this] { OnLoadElevationTextFile(); });
    OnCommand(kIdSaveElevationTexts, [this] { OnSaveElevationTextFile(); });
    BindCloudFileCommands();
}

// ---------------------------------------------------------------- ortho-image files

namespace {

constexpr unsigned kExIdsNoOrthoImage = 10074;  // "TIN have not been created."
constexpr unsigned kExIdsTiffFiles = 17356, kExIdsJpegFiles = 17357, kExIdsBmpFiles = 17358,
                   kExIdsOrthoFiles = 17361;

constexpr platform::StringEntry kExOrthoTexts[] = {
    {kExIdsNoOrthoImage, "TIN have not been created."},
    {kExIdsTiffFiles, "TIFF Files(*.tif)|*.tif|"},
    {kExIdsJpegFiles, "JPEG Files(*.jpg)|*.jpg|"},
    {kExIdsBmpFiles, "BMP Files(*.bmp)|*.bmp|"},
    {kExIdsOrthoFiles, "Ortho-image Files(*.tif;*.jpg;*.bmp)|*.tif;*.jpg;*.bmp|"},
};

// Looks in the ortho-image table only. The "All Files" entry is in the other table, which is why
// the load dialog joins texts from both functions.
std::string ExOrthoText(unsigned id) {
    return platform::LoadString(id, kExOrthoTexts);
}

}  // namespace

void CMensuraDoc::OnLoadOrthoImage() {
    EndCurrentTool();
    InvalidateViews();
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.default_ext = "jpg";
    request.initial_folder = m_modelFolder;
    request.filter = ExOrthoText(kExIdsOrthoFiles) + ExOrthoText(kExIdsJpegFiles) +
                     ExOrthoText(kExIdsBmpFiles) + ExOrthoText(kExIdsTiffFiles) +
                     ExText(kExIdsAllFiles) + "|";
    platform::FileDialog dialog(true);
    dialog.request() = request;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    LoadOrthoImageFile(dialog.GetPathName());
}

bool CMensuraDoc::LoadOrthoImageFile(const std::string& path) {
    // Taken before the ortho set is attached or changed, so that Undo returns to the state before
    // the load.
    if (!SaveUndoState(true, kUndoOrtho, {}))
        return false;
    if (!m_orthoSet.IsAttached())
        AttachOrthoSet();
    platform::SetCurrentDirectory(m_modelFolder);
    // The image is stored under a name derived from the file's title. The label is the short form
    // shown with the thumbnail, and the history path is the full place of the same file in the
    // model's folder.
    const std::string name = m_orthoSet.MakeDefaultName(SplitPath(path, 1));
    const std::string label = "OrthoImg\\" + name + ".bm$";
    const std::string history = m_modelFolder + m_orthoFolderName + name + ".bm$";
    CreateFolderIfMissing(m_modelFolder + m_orthoFolderName);
    COrthoImage loaded;
    loaded.SetLoadCacheFolder(m_tempBase);
    loaded.workFolder = m_orthoTempFolder;
    // The geo-reference text "<folder><title>.ort" must lie beside the image and name it;
    // without it the one message is the image's.
    const std::string geo = SplitPath(path, 5) + SplitPath(path, 1) + ".ort";
    // The tests run from left to right and stop at the first failure, so nothing is loaded unless
    // both files exist, and the copy in the model's folder is written only after a successful
    // load. From then on the document works with that copy and not with the chosen file.
    if (!platform::PathExists(path) || !platform::PathExists(geo) ||
        !loaded.LoadWithGeoReference(path, "ort") || !loaded.SaveWithGeoReference(history, "or$")) {
        ExShowWithPath(kExIdsFailedToRead, path);
        return false;
    }
    int width = 96, height = 64;
    GetThumbnailSize(GetSettings().thumbnailSize, width, height);
    CDibEx thumbnail;
    if (!thumbnail.ResampleToSize(&loaded, width, height))
        return false;
    const int tile = m_orthoThumbnails.AddTile(thumbnail, label);
    const int count = m_orthoSet.StoreImage(name, history);
    // StoreImage returns the new number of images, so the one just added is the last: a result of
    // 4 links the tile to index 3.
    m_orthoSet.LinkTile(tile, count - 1);
    SetModifiedFlag(true);
    // The image is next displayed from the stored copy, so the loaded one is released first and
    // the two are not held in memory together.
    loaded.Clear();
    DisplayOrthoImage(tile, history, true);
    return true;
}

void CMensuraDoc::SaveOrthoImageFile() {
    EndCurrentTool();
    InvalidateViews();
    if (m_orthoImage.IsEmpty()) {
        ExShowWithPath(kExIdsNoOrthoImage, {});
        return;
    }
    platform::SetCurrentDirectory(m_modelFolder);
    platform::FileDialogRequest request;
    request.open = false;
    request.default_ext = "jpg";
    request.initial_folder = m_modelFolder;
    request.file_name = m_modelName + ".jpg";
    // This order gives jpg 0, bmp 1 and tif 2, the numbers that SaveOrthoImageAs turns into a
    // type.
    request.filter = ExOrthoText(kExIdsJpegFiles) + ExOrthoText(kExIdsBmpFiles) +
                     ExOrthoText(kExIdsTiffFiles) + "|";
    platform::FileDialog dialog(false);
    dialog.request() = request;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    // The dialog counts filters from 1, so one is taken off to get that numbering.
    SaveOrthoImageAs(dialog.GetPathName(), dialog.filter_index() - 1);
}

bool CMensuraDoc::SaveOrthoImageAs(const std::string& chosen, int filter) {
    // The filter decides the type: the path's extension follows it.
    const char* type = filter == 0 ? "jpg" : filter == 2 ? "tif" : "bmp";
    std::string path = chosen;
    // The extension is replaced here, not appended as in ExWithExtension: "plan.png" saved with
    // filter 2 becomes "plan.tif". "plan.JPG" with filter 0 keeps its spelling, since the
    // comparison is in lower case.
    if (platform::MakeLower(SplitPath(chosen, 2)) != type)
        path = SplitPath(chosen, 5) + SplitPath(chosen, 1) + "." + type;
    return SaveDisplayedOrthoImage(path, "ort");
}

bool CMensuraDoc::SaveDisplayedOrthoImage(const std::string& path, const std::string& extension) {
    // With no image there is nothing to write, and that counts as success. The menu command tests
    // for it beforehand and shows a message instead.
    if (m_orthoImage.IsEmpty())
        return true;
    if (!m_orthoImage.SaveWithGeoReference(path, extension)) {
        ExShowWithPath(kExIdsFailedToSave, path);
        return false;
    }
    return true;
}
