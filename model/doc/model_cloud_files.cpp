// The model's point clouds as files: the import of scan, PTX, PTS, DXF, CSV and text files
// into the model's cloud set, the export of its clouds as PTX, PTS, DXF, CSV or text, the
// resampling of the shown clouds into a grid, and the removal of one cloud. The formats are
// the point-cloud library's; here are the file choice, the names in the model folder, the
// dialogs, the undo step and the views afterwards.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "dialogs/cloud_export_dlg.h"
#include "dialogs/csv_item_set_dlg.h"
#include "dialogs/progress_dlg.h"
#include "exchange/clouds/cloud_exchange.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_choice.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "workspace/paths.h"

namespace {

// The texts with '%s' are completed by FillMessage with a path or a cloud's name.
constexpr unsigned kCfIdsFailedToRead = 10028;  // "'%s'\nFailed to read file."
constexpr unsigned kCfIdsCannotOpen = 10030;    // "'%s'\nCannot open file."
constexpr unsigned kCfIdsNoGrid = 10392;
constexpr unsigned kCfIdsDeleteCloud = 10411;  // "Do you delete [%s]?"
constexpr unsigned kCfIdsAllFiles = 17359, kCfIdsDxfFiles = 17360, kCfIdsCsvFiles = 17364,
                   kCfIdsCloudFiles = 17382, kCfIdsCl3Files = 17383, kCfIdsPtxFiles = 17384,
                   kCfIdsPtsFiles = 17385, kCfIdsTextFiles = 17402, kCfIdsRawFiles = 17415;

constexpr platform::StringEntry kCloudFileTexts[] = {
    {kCfIdsFailedToRead, "'%s'\nFailed to read file."},
    {kCfIdsCannotOpen, "'%s'\nCannot open file."},
    {kCfIdsNoGrid,
     "Point cloud '%s' does not include grid information.\n\nThis point cloud "
     "cannot be exported as PTX file."},
    {kCfIdsDeleteCloud, "Do you delete [%s]?"},
    {kCfIdsAllFiles, "All Files(*.*)|*.*|"},
    {kCfIdsDxfFiles, "DXF Files(*.dxf)|*.dxf|"},
    {kCfIdsCsvFiles, "CSV Files(*.csv)|*.csv|"},
    {kCfIdsCloudFiles,
     "Point Cloud Files(*.cl3;*.clr;*.ptx;*.pts;*.dxf;*csv;*.txt)|*.cl3;*.clr;"
     "*.ptx;*.pts;*.dxf;*.csv;*.txt|"},
    {kCfIdsCl3Files, "Point Cloud Files(*.cl3)|*.cl3|"},
    {kCfIdsPtxFiles, "PTX Files(*.ptx)|*.ptx|"},
    {kCfIdsPtsFiles, "PTS Files(*.pts)|*.pts|"},
    {kCfIdsTextFiles, "Text Files(*.txt)|*.txt|"},
    {kCfIdsRawFiles, "Point Cloud Raw File (*.clr)|*.clr|"},
};

// The cloud kind of the model's undo steps.
constexpr int kCfSnapshotClouds = 0x100;
// Passed with the cloud kind to SaveUndoState by both the import and the removal of a cloud.
constexpr int kCfCloudStepNone = 4;

std::string CfText(unsigned id) {
    return platform::LoadString(id, kCloudFileTexts);
}

// Gives null when the dialog cannot be created. The callers pass the pointer on as it is, so an
// import or export then runs with a null progress sink.
std::unique_ptr<platform::ProgressSink> CfProgress() {
    auto dialog = std::make_unique<CProgressDlg>();
    if (!dialog->Create(ModelHost().GetDialogParent()))
        return nullptr;
    return dialog;
}

// What one source file gave: the .cl3 files made and beside each its other files ("" where
// the importer made none).
struct CfImported {
    // Parallel lists: the same index in all four belongs to one cloud. Add extends them together,
    // so the splitting loop can index them by the size of cl3 alone.
    std::vector<std::string> cl3, ij, ix, alg;
    void Add(const std::string& c, const std::string& i = {}, const std::string& x = {},
             const std::string& a = {}) {
        cl3.push_back(c);
        ij.push_back(i);
        ix.push_back(x);
        alg.push_back(a);
    }
};

}  // namespace

// Appends to names and returns false only when the choice is cancelled.
bool CMensuraDoc::SelectPointCloudFiles(std::vector<std::string>& names) {
    platform::FileDialogRequest request;
    request.open = true;
    request.must_exist = true;
    request.initial_folder = m_modelFolder;
    // Each filter text already ends in a bar, so the single bar at the end gives the double bar
    // that closes the list.
    request.filter = CfText(kCfIdsCloudFiles) + CfText(kCfIdsCl3Files) + CfText(kCfIdsRawFiles) +
                     CfText(kCfIdsPtxFiles) + CfText(kCfIdsPtsFiles) + CfText(kCfIdsDxfFiles) +
                     CfText(kCfIdsCsvFiles) + CfText(kCfIdsTextFiles) + CfText(kCfIdsAllFiles) +
                     "|";
    const auto chosen = platform::ChooseExistingFiles(request);
    if (!chosen)
        return false;
    for (const std::string& path : *chosen)
        if (!path.empty())
            names.push_back(path);
    return true;
}

// Brings one source file into the model folder as one or more .cl3 files, chosen by extension.
// Each branch sets ok and records its results in made; the common end then splits them into blocks
// and appends their names to added. The clouds enter the set later, in LoadPointCloudFiles. An
// extension without a branch leaves ok false and fails.
bool CMensuraDoc::ImportOneCloudFile(const std::string& source, int showFlag, int option,
                                     std::vector<std::string>& added,
                                     platform::ProgressSink* progress) {
    const std::string title = SplitPath(source, 1);
    // Lower case, so that "SCAN.PTX" reaches the ptx branch.
    const std::string extension = platform::MakeLower(SplitPath(source, 2));
    const cloudfile::CCloudTarget target = cloudfile::FindFreeCloudTarget(m_modelFolder, title);
    // True when the source lies outside the model folder; the comparison ignores case.
    const bool copy = !platform::EqualsNoCase(SplitPath(source, 5), m_modelFolder);
    // No separator is put in between, so m_modelFolder has to end with a slash. Importers that can
    // make several clouds get this base and report the names they used.
    const std::string base = m_modelFolder + title;
    CfImported made;
    CPtCldEx work;
    bool ok = false;
    if (extension == "cl3") {
        // The names of the side files are derived from what this string holds after the
        // conversion.
        std::string cl3 = target.cl3;
        ok = CPtCldFile::ConvertToColorRecords(source, cl3, copy);
        if (ok) {
            // The source's other files follow it under the target's names.
            std::string others[3] = {MakeIJFileName(cl3, 1), MakeIXFileName(cl3, 1),
                                     MakeAlgFileName(cl3, 1)};
            const std::string from[3] = {MakeIJFileName(source, 1), MakeIXFileName(source, 1),
                                         MakeAlgFileName(source, 1)};
            // Turns false at the first copy that fails, which also stops the loop. A side file
            // that does not exist is no failure: its name is cleared and the cloud comes in
            // without it.
            bool whole = true;
            for (int k = 0; whole && k < 3; ++k) {
                if (!platform::PathExists(from[k])) {
                    others[k].clear();
                    continue;
                }
                platform::FileException error(platform::FileException::Cause::None, {});
                // Equal names mean the side file is already in its place, so there is nothing to
                // copy.
                if (from[k] != others[k] &&
                    !platform::CopyFile(from[k], others[k], false, &error)) {
                    platform::ReportError(error);
                    others[k].clear();
                    whole = false;
                }
            }
            if (whole) {
                made.Add(cl3, others[0], others[1], others[2]);
            } else {
                // A cloud whose side file could not be copied does not come in without it:
                // what was made for it under the target's names is removed again, and the
                // failure has been told with the file and the cause.
                for (const std::string& f : {cl3, others[0], others[1], others[2]})
                    if (!f.empty() && f != source && f != from[0] && f != from[1] && f != from[2])
                        platform::RemoveFileIfPresent(f);
                // Leads to the common failure return below, before anything is split or added.
                ok = false;
            }
        }
    } else if (extension == "clr" || extension == "ptx") {
        // These importers fill their own lists, and ij or alg may be shorter than cl3. The missing
        // places become "", which keeps the lists in made equally long; ix is left empty here.
        std::vector<std::string> cl3, ij, alg;
        ok = extension == "clr" ? work.ImportScanFile(source, base, cl3, ij, alg, progress)
                                : work.ImportPtxText(source, base, cl3, ij, alg, progress);
        for (std::size_t k = 0; ok && k < cl3.size(); ++k)
            made.Add(cl3[k], k < ij.size() ? ij[k] : "", "", k < alg.size() ? alg[k] : "");
    } else if (extension == "pts" || extension == "dxf") {
        std::vector<std::string> cl3;
        ok = extension == "pts"
                 ? work.BuildFromPointsText(source, base, cl3, progress)
                 : work.ImportDxfPoints(source, m_pointCloudTempFolder, base, cl3, progress);
        for (std::size_t k = 0; ok && k < cl3.size(); ++k)
            made.Add(cl3[k]);
    } else if (extension == "csv" || extension == "txt") {
        platform::Profile profile("Scene Weaver");
        CCSVItemSetDlg dialog(CSettingProfile(profile), ModelHost().GetDialogParent());
        // The kind, the comma restriction and the setting name are given before DoModal, so that
        // the dialog opens with them.
        dialog.m_nSettingKind = kCsvPtCldImport;
        dialog.m_bCommaOnly = extension == "csv" ? 1 : 0;
        dialog.SetSettingName(source);
        // Cancelling counts as a failed file, so in LoadPointCloudFiles it also ends the import of
        // the files that follow.
        if (dialog.DoModal() != platform::kIdOk)
            return false;
        CPtCldEx::DelimitedColumns columns;
        columns.delimiters.clear();
        for (const std::string& d : dialog.ImportDelimiters())
            columns.delimiters += d;
        // A .csv is split at commas whatever delimiters the dialog returned; for .txt its choice
        // stands.
        if (extension == "csv")
            columns.delimiters = ",";
        // Keeps the column count within the list of item kinds, so the range copied next stays
        // valid: 8 columns with 5 kinds give 5, and a negative count gives 0.
        const int count =
            std::clamp(dialog.m_nColumnNum, 0, static_cast<int>(dialog.m_arItemKind.size()));
        columns.codes.assign(dialog.m_arItemKind.begin(), dialog.m_arItemKind.begin() + count);
        columns.header_lines = dialog.m_nHeaderLines;
        // The coordinate system test is the one that sets swapXY in the export.
        ok = work.ImportPointListB(source, target.cl3, columns,
                                   ModelHost().GetCoordinateSystem() == 1, progress);
        if (ok)
            made.Add(target.cl3);
    } else if (extension == "vud") {
        // The list's unit (option) into the application's; showFlag is the X/Y mode.
        const double factor = ConvertUnitValue(option, ModelHost().GetUnit(), 1.0);
        ok = work.ImportPointListA(showFlag, factor, source, target.cl3, progress);
        if (ok) {
            // A successful import may still have produced a cloud without points, so the new file
            // is opened again and counted. It is closed before the removal because an open file
            // may not be deletable.
            CPtCldEx probe;
            ok = probe.Open(target.cl3) && probe.GetTotalPointCount(UINT32_MAX) > 0;
            probe.Close();
            if (!ok) {
                // A file that cannot be removed does not change the outcome: ok is already false
                // and the message below is still shown.
                try {
                    platform::File::Remove(target.cl3);
                } catch (const platform::FileException&) {
                }
            }
        }
        // A list of a data set must never drop out silently: one that gave no point says so.
        if (!ok) {
            // The source is opened once more just to choose the message: if it opens, reading its
            // content failed; if not, the file itself could not be opened.
            platform::StdioFile readable;
            const bool opens =
                readable.Open(source, platform::open_flags::kRead | platform::open_flags::kText);
            platform::ShowMessage(platform::FillMessage(
                CfText(opens ? kCfIdsFailedToRead : kCfIdsCannotOpen), source));
        }
        if (ok)
            made.Add(target.cl3);
    }
    if (!ok)
        return false;
    // Imports write one block; the clouds are cut into blocks for the views. A .cl3 read
    // directly keeps its old files, which may be the source itself.
    const bool deleteOld = extension != "cl3";
    // A result of 0 from the split is a failure. Since added is extended after this loop, a source
    // that fails part way hands none of its clouds to the caller.
    for (std::size_t k = 0; k < made.cl3.size(); ++k) {
        CPtCldEx split;
        if (split.OpenAndSplitBlocks(m_pointCloudTempFolder, made.cl3[k], made.ij[k], made.ix[k],
                                     made.alg[k], deleteOld, progress) == 0)
            return false;
    }
    added.insert(added.end(), made.cl3.begin(), made.cl3.end());
    return true;
}

// An empty path asks the user for files; otherwise the one given is loaded without asking.
// showFlag and option matter only to .vud lists. The return value tells whether the cloud set took
// the new clouds, not whether each source was read: if the second of three files fails, the first
// can still give true.
bool CMensuraDoc::LoadPointCloudFiles(int showFlag, int option, const std::string& path) {
    std::vector<std::string> sources;
    if (!path.empty())
        sources.push_back(path);
    else if (!SelectPointCloudFiles(sources))
        return false;
    // Starts after the file choice, so the wait cursor does not cover that dialog.
    BeginWaitCursor();
    std::unique_ptr<platform::ProgressSink> progress = CfProgress();
    std::vector<std::string> added;
    // The first file that fails ends the command; the files before it still come in.
    for (const std::string& source : sources)
        if (!ImportOneCloudFile(source, showFlag, option, added, progress.get()))
            break;
    // Ends the progress dialog before the undo step and the changes to the model.
    progress.reset();
    bool taken = false;
    // The undo step has to be saved before AddClouds, so that it holds the cloud set as it was. If
    // it cannot be saved, the set stays unchanged and the result is false.
    if (!added.empty() && SaveUndoState(true, kCfSnapshotClouds, {}, kCfCloudStepNone)) {
        taken = m_ptCldSet.AddClouds(added);
        InvalidateGLViewData();
        SetModifiedFlag(true);
        UpdateAllData();
    }
    EndWaitCursor();
    return taken;
}

void CMensuraDoc::UpdateAllData() {
    RefreshAfterClouds();
}

// Offers just the choices that make a difference and fills selection and step only on OK. The
// values of selection are those SavePointCloudFile tests: 0 for all clouds, 1 for the shown, 2 for
// selected points, 3 for what passes the filter or the clip.
bool CMensuraDoc::AskCloudExportChoice(int& selection, int& step) {
    const std::int32_t clouds = m_ptCldSet.GetCloudCount();
    int shown = 0;
    for (std::int32_t i = 0; i < clouds; ++i)
        shown += m_ptCldSet.IsCloudShown(i, &m_cloudSetHost) ? 1 : 0;
    CExportPtCldDlg dialog(ModelHost().GetDialogParent());
    // With three clouds, two shown make this choice available; none or three do not, as it would
    // then export nothing or the same as all.
    dialog.m_bShownOffered = shown > 0 && shown < clouds ? 1 : 0;
    dialog.m_bClippedOffered = IsFlagFilterOn() || IsClipOn() ? 1 : 0;
    dialog.m_bSelectedOffered = m_ptCldSet.GetSelectedCount(CPtCldSet::kAll) > 0 ? 1 : 0;
    // The preselection goes from the narrowest choice to the widest: selected points win over
    // clipping, clipping over shown clouds, and all clouds remain when nothing else is offered.
    dialog.m_nSelection = dialog.m_bSelectedOffered  ? 2
                          : dialog.m_bClippedOffered ? 3
                          : dialog.m_bShownOffered   ? 1
                                                     : 0;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    selection = dialog.m_nSelection;
    step = dialog.GetDecimation();
    return true;
}

void CMensuraDoc::OnSavePointCloudFile() {
    // The model view leaves the clouds alone while they are written.
    const int showClouds = m_showPointClouds;
    // The flag is restored here rather than in SavePointCloudFile, because that method returns
    // early at many points and each of them has to end with the old value.
    m_showPointClouds = 0;
    SavePointCloudFile();
    m_showPointClouds = showClouds;
}

// Asks for the points, the file and, for CSV and text, the columns, and then writes. Cancelling
// any of these dialogs ends the command before a file is written.
void CMensuraDoc::SavePointCloudFile() {
    int selection = 0, step = 1;
    if (!AskCloudExportChoice(selection, step))
        return;
    platform::FileDialog fileDialog(false);
    platform::FileDialogRequest& request = fileDialog.request();
    request.initial_folder = m_modelFolder;
    request.file_name = m_modelFolder + m_modelName + ".ptx";
    request.filter = CfText(kCfIdsPtxFiles) + CfText(kCfIdsPtsFiles) + CfText(kCfIdsDxfFiles) +
                     CfText(kCfIdsCsvFiles) + CfText(kCfIdsTextFiles) + "|";
    if (fileDialog.DoModal() != platform::kIdOk || m_ptCldSet.GetCloudCount() == 0)
        return;
    const std::string path = fileDialog.GetPathName();
    // The index counts from 1 in the order of the filter texts above: 1 PTX, 2 PTS, 3 DXF, 4 CSV,
    // 5 text. The layout follows this number and not the extension typed, so a change in that
    // order has to be made in the tests below as well.
    const int filter = fileDialog.filter_index();

    // The mode tells the clouds which points to give: 2 for selected ones, 1 for the flag filter,
    // 3 for the clip, 4 for both together. For all or shown clouds it stays 0, since there whole
    // clouds are chosen.
    int accessMode = 0;
    if (selection == 2)
        accessMode = 2;
    else if (selection == 3)
        accessMode = IsFlagFilterOn() && IsClipOn() ? 4 : IsFlagFilterOn() ? 1 : IsClipOn() ? 3 : 0;
    // Hands the document's clip volume to the cloud set and switches its test on before points are
    // read with mode 3 or 4.
    if (selection == 3 && IsClipOn()) {
        CXYZ* min = nullptr;
        CXYZ* max = nullptr;
        if (GetClipVolume(min, max)) {
            m_ptCldSet.SetClipBox(CXYZ0(min->x, min->y, min->z), CXYZ0(max->x, max->y, max->z));
            m_ptCldSet.SetClipTest(true);
        }
    }
    // DXF is written by the cloud set itself, so it leaves before the list of clouds is built. The
    // shown choice travels as a flag instead.
    if (filter == 3) {
        m_ptCldSet.ExportDxf(path, selection == 1, accessMode, step, &m_cloudSetHost);
        return;
    }

    std::vector<CPtCldEx*> clouds;
    for (std::int32_t i = 0; i < m_ptCldSet.GetCloudCount(); ++i) {
        CPtCldEx& cloud = m_ptCldSet.GetCloud(i);
        bool take = selection == 0;
        if (selection == 1)
            take = m_ptCldSet.IsCloudShown(i, &m_cloudSetHost);
        else if (selection == 2)
            take = m_ptCldSet.GetSelectedCount(i) > 0;
        else if (selection == 3) {
            // Mode and step are set first because GetFirstCloudPoint depends on them: a cloud with
            // no point left under the filter or clip gives null and is kept out of the list.
            cloud.SetAccessMode(accessMode);
            cloud.SetDisplayStep(1);
            take = cloud.GetFirstCloudPoint(1) != nullptr;
        }
        if (take)
            clouds.push_back(&cloud);
    }
    if (clouds.empty())
        return;

    cloudfile::CCloudExport options;
    options.step = step;
    options.accessMode = accessMode;
    // The same value orders the preview columns in AskCloudColumns, so the preview agrees with the
    // file.
    options.swapXY = ModelHost().GetCoordinateSystem() == 1;
    switch (filter) {
        case 1:
            options.layout = cloudfile::Layout::Ptx;
            break;
        case 2:
            options.layout = cloudfile::Layout::Pts;
            break;
        case 4:
        case 5: {
            options.layout = filter == 4 ? cloudfile::Layout::Csv : cloudfile::Layout::Txt;
            // PTX and PTS have fixed columns; these two layouts need the user's choice of columns
            // and separator in options.
            if (!AskCloudColumns(path, filter == 4, options))
                return;
            break;
        }
        default:
            return;
    }
    std::unique_ptr<platform::ProgressSink> progress = CfProgress();
    std::string failed;
    platform::FileException error(platform::FileException::Cause::None, {});
    // The result decides which output is meaningful: failed names the cloud without a grid, and
    // error holds the cause when the file could not be opened or written.
    switch (cloudfile::ExportClouds(path, clouds, options, failed, progress.get(), &error)) {
        case cloudfile::ExportResult::Done:
            break;
        case cloudfile::ExportResult::NoGrid:
            platform::ShowMessage(platform::FillMessage(CfText(kCfIdsNoGrid), failed));
            break;
        case cloudfile::ExportResult::CannotOpen:
            platform::ShowMessage(platform::FillMessage(CfText(kCfIdsCannotOpen), path) + "\n" +
                                      platform::ErrorMessage(error),
                                  {}, platform::PromptButtons::Ok, platform::PromptIcon::Error);
            break;
        case cloudfile::ExportResult::CannotWrite:
            platform::ReportError(error);
            break;
        case cloudfile::ExportResult::WriterFailed:
            // This text has no number of its own.
            platform::ShowMessage("export err:\n" + path);
            break;
    }
}

// Fills codes and separator in options from the column dialog. False means cancelled or no points
// to preview, and the caller then gives up the export.
bool CMensuraDoc::AskCloudColumns(const std::string& path, bool csv,
                                  cloudfile::CCloudExport& options) {
    // Up to ten points of the shown clouds for the preview.
    std::vector<std::vector<std::string>> samples;
    // With swap on, a point with x 10 and y 20 is shown as "20.000000", "10.000000".
    const bool swap = options.swapXY;
    for (const PTCLD_POINT* p = m_ptCldSet.GetFirstPoint(&m_cloudSetHost, 1);
         p != nullptr && samples.size() < 10; p = m_ptCldSet.GetNextPoint(&m_cloudSetHost, 1)) {
        const auto number = [](double v) { return platform::Format("%lf", v); };
        samples.push_back({number(swap ? p->y : p->x), number(swap ? p->x : p->y), number(p->z),
                           number(p->intensity), std::to_string(p->R), std::to_string(p->G),
                           std::to_string(p->B)});
    }
    if (samples.empty())
        return false;
    platform::Profile profile("Scene Weaver");
    CCSVItemSetDlg dialog(CSettingProfile(profile), ModelHost().GetDialogParent());
    dialog.m_nSettingKind = kCsvPtCldExport;
    dialog.m_bCommaOnly = csv ? 1 : 0;
    dialog.SetSettingName(path);
    // The dialog gets a pointer to this local list, so samples has to live until DoModal returns.
    dialog.m_pSampleRecords = &samples;
    if (dialog.DoModal() != platform::kIdOk)
        return false;
    const int count =
        std::clamp(dialog.m_nColumnNum, 0, static_cast<int>(dialog.m_arItemKind.size()));
    options.codes.assign(dialog.m_arItemKind.begin(), dialog.m_arItemKind.begin() + count);
    // The position in the array is the dialog's delimiter number: 0 comma, 1 space, 2 tab. The
    // clamp keeps another number inside the array, so 5 gives a tab; CSV takes the comma
    // regardless.
    static constexpr char kSeparators[] = {',', ' ', '\t'};
    options.separator = csv ? ',' : kSeparators[std::clamp(dialog.m_nExportDelimiter, 0, 2)];
    return true;
}

// Resamples the shown clouds together into one grid, written under the first free number in the
// model folder.
void CMensuraDoc::OnRandomToIJ() {
    std::string cl3, ij;
    for (int n = 1;; ++n) {
        cl3 = m_modelFolder + "ptcld-" + std::to_string(n) + ".cl3";
        ij = m_modelFolder + "ptcld-" + std::to_string(n) + ".ij";
        // Both names must be free: if ptcld-1.ij exists without its .cl3, the number 2 is tried
        // next, so a leftover file is not reused.
        if (!platform::PathExists(cl3) && !platform::PathExists(ij))
            break;
    }
    std::vector<CPtCldEx*> clouds;
    for (std::int32_t i = 0; i < m_ptCldSet.GetCloudCount(); ++i)
        if (m_ptCldSet.IsCloudShown(i, nullptr))
            clouds.push_back(&m_ptCldSet.GetCloud(i));
    if (clouds.empty())
        return;
    BeginWaitCursor();
    CPtCldEx grid;
    grid.RandomToIJ(clouds, cl3, ij, CXYZ0(0, 0, 0), 0.1, 0.1, 2);
    EndWaitCursor();
}

// Removes one cloud after a confirmation. False means a bad index, a refusal or an undo step that
// could not be saved, and in these cases the set is unchanged.
bool CMensuraDoc::DeletePointCloud(int index) {
    if (index < 0 || index >= m_ptCldSet.GetCloudCount())
        return false;
    const std::string title = SplitPath(m_ptCldSet.GetCloud(index).GetFilePath(), 1);
    if (platform::ShowMessage(platform::FillMessage(CfText(kCfIdsDeleteCloud), title), {},
                              platform::PromptButtons::OkCancel,
                              platform::PromptIcon::Warning) != platform::PromptAnswer::Ok)
        return false;
    // Comes before the removal, so that the step still contains the cloud.
    if (!SaveUndoState(true, kCfSnapshotClouds, {}, kCfCloudStepNone))
        return false;
    // The second argument is true while undo is on, which tells the set whether the removed cloud
    // may still be wanted back.
    m_ptCldSet.RemoveClouds({index}, m_undoOff == 0);
    SetModifiedFlag(true);
    RedrawViews();
    return true;
}

void CMensuraDoc::BindCloudFileCommands() {
    // The empty path makes the command ask for files.
    OnCommand(kIdLoadPointCloudFiles, [this] { LoadPointCloudFiles(1, 0, {}); });
    OnCommand(kIdSavePointCloudFile, [this] { OnSavePointCloudFile(); });
    OnCommand(kIdRandomToIJ, [this] { OnRandomToIJ(); });
}
