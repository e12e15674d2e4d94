// Saving and registering the report pages' points.
#include "model/orientation/report_points.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/data/model_data.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"

namespace rpt_text = report_points_text;

namespace {

// Moves point records out of the orientation into files or into the model's point list. Saving
// asks for a path, settles the extension, lets the user choose points and then picks the writer by
// that extension. Both registrations make sure of the layer first, drop its old points, append
// copies with cleared flags and finish by marking the model changed, so the caller's records stay
// as they were.
std::string LoadReportPointsText(unsigned id) {
    return platform::LoadString(id, rpt_text::kTexts);
}

// Replaces the first "%d" only: "%d points were saved." with 12 gives "12 points were saved." A
// replaced text without the placeholder is shown as it is.
std::string ReportPointsTextWithCount(unsigned id, int count) {
    std::string s = LoadReportPointsText(id);
    const size_t at = s.find("%d");
    if (at != std::string::npos)
        s.replace(at, 2, std::to_string(count));
    return s;
}

void InformReportPoints(const std::string& message) {
    platform::ShowMessage(message, {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Information);
}

// The extension of a path's file name without the dot; "" when none.
std::string FileExtensionOf(const std::string& path) {
    // A dot before the last slash belongs to a folder: "/a.b/points" has no extension.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// Type 0 and any number other than 1 and 2 fall back to CSV.
const char* ReportExtensionOfType(int type) {
    switch (type) {
        case 1:
            return "txt";
        case 2:
            return "sim";
        default:
            return "csv";
    }
}

}  // namespace

std::string ReportPointsPath(const std::string& typed, int type) {
    const std::string wanted = ReportExtensionOfType(type);
    const std::string current = FileExtensionOf(typed);
    // The typed spelling survives when only the case differs, so "A.CSV" stays "A.CSV" for type 0.
    if (platform::EqualsNoCase(current, wanted))
        return typed;
    if (current.empty()) {
        // A name ending in the dot alone keeps it.
        return typed + (!typed.empty() && typed.back() == '.' ? "" : ".") + wanted;
    }
    // Cuts the old extension but keeps its dot: "pts.txt" with type 2 becomes "pts." and then
    // "pts.sim".
    return typed.substr(0, typed.size() - current.size()) + wanted;
}

bool WriteReportPointsFile(const std::string& path, const std::vector<CXYZ>& points,
                           const std::string& title) {
    // The writer depends on the path alone, not on the dialog's type, which is why
    // SaveReportPoints runs the typed name through ReportPointsPath first.
    const std::string ext = platform::MakeLower(FileExtensionOf(path));
    if (ext == "csv")
        return WriteCsvPointList(path, points);
    if (ext == "txt")
        return WriteGRecordFile(path, points);
    if (ext == "sim")
        return WriteSimaFile(path, points, title);
    return false;
}

void SaveReportPoints(CModelData& model, const std::vector<CXYZ>& records,
                      const std::string& defaultSuffix, CReportPointsHost& host) {
    // Each filter ends in one bar; the extra bar closes the whole list.
    const std::string filter = LoadReportPointsText(rpt_text::kCsvFilter) +
                               LoadReportPointsText(rpt_text::kApaFilter) +
                               LoadReportPointsText(rpt_text::kSimaFilter) + "|";
    std::string typed;
    int type = 0;
    if (!host.AskSavePath(model.m_modelFolder, model.m_modelName + defaultSuffix, filter, typed,
                          type))
        return;
    const std::string path = ReportPointsPath(typed, type);
    if (records.empty()) {
        platform::ShowMessage(LoadReportPointsText(rpt_text::kNoData));
        return;
    }
    // The dialog changes selection flags, so it works on a copy and the page's records keep
    // theirs.
    std::vector<CXYZ> points = records;
    bool surveying = false;
    if (!host.SelectPoints(path, type, points, surveying))
        return;
    std::vector<CXYZ> chosen;
    for (const CXYZ& p : points)
        if (p.selected)
            chosen.push_back(p);
    if (chosen.empty()) {
        platform::ShowMessage(LoadReportPointsText(rpt_text::kNoData));
        return;
    }
    // Surveying order exchanges X and Y in the chosen copies only, before the writer sees them.
    if (surveying)
        for (CXYZ& p : chosen)
            p.SwapXY();
    for (CXYZ& p : chosen)
        p.selected = 0;
    if (!WriteReportPointsFile(path, chosen, model.m_modelName)) {
        platform::ShowMessage(
            platform::FillMessage(LoadReportPointsText(rpt_text::kFailedToSave), path));
        return;
    }
    InformReportPoints(
        ReportPointsTextWithCount(rpt_text::kPointsSaved, static_cast<int>(chosen.size())));
}

namespace {

void EnsureReportLayer(CModelData& model, const std::string& layer, int colour) {
    // An existing layer keeps its own colour; the given one is used for a new layer only.
    if (model.FindLayer(layer))
        return;
    CLayer l;
    l.name = layer;
    l.colour = colour;
    model.m_layers.push_back(l);
}

void RemoveReportLayerPoints(CModelData& model, const std::string& layer) {
    model.m_points.erase(std::remove_if(model.m_points.begin(), model.m_points.end(),
                                        [&](const CXYZ& p) { return p.layer == layer; }),
                         model.m_points.end());
}

void MarkReportPointsChanged(CModelData& model, CReportPointsHost& host) {
    model.Invalidate3DViewData();
    model.SetModifiedFlag(true);
    host.Mark3DDataChanged();
}

}  // namespace

bool RegisterReportPoints(CModelData& model, const std::vector<CXYZ>& records,
                          const std::string& layer, int colour, CReportPointsHost& host) {
    EnsureReportLayer(model, layer, colour);
    const bool occupied = std::any_of(model.m_points.begin(), model.m_points.end(),
                                      [&](const CXYZ& p) { return p.layer == layer; });
    if (occupied && platform::ShowMessage(
                        platform::FillMessage(LoadReportPointsText(rpt_text::kLayerUpdated), layer),
                        {}, platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return false;
    constexpr int kLayersAndPoints = 1 + 2;
    // The undo state has to be taken before the old points are erased, or undo could not bring
    // them back. If it fails, the points are left untouched.
    if (!model.SaveUndoState(true, kLayersAndPoints, {}))
        return false;
    if (occupied)
        RemoveReportLayerPoints(model, layer);
    int count = 0;
    for (const CXYZ& record : records) {
        // A record needs both flags: selected by the user and computed with a mark above 0.
        // Skipped records are not counted in the message.
        if (!record.selected || record.mark <= 0)
            continue;
        CXYZ p = record;
        p.selected = 0;
        p.mark = 0;
        model.m_points.push_back(p);
        ++count;
    }
    InformReportPoints(ReportPointsTextWithCount(rpt_text::kRegistered, count));
    MarkReportPointsChanged(model, host);
    return true;
}

void RegisterCalculatedCoordinates(CModelData& model, CReportPointsHost& host) {
    const std::string layer = LoadReportPointsText(rpt_text::kCalculatedLayer);
    EnsureReportLayer(model, layer, kCalculatedLayerColour);
    // Replaces the old points without a prompt and without saving an undo state here, unlike
    // RegisterReportPoints.
    RemoveReportLayerPoints(model, layer);
    const COrientation& o = model.m_orientation;
    for (const CXYZ& point : o.points) {
        if (point.mark <= 0)
            continue;
        CXYZ p = point;
        // The origin is in the same unit as the stored coordinates, so it is added before the
        // division: 1500 with an origin of 500 gives 2.0.
        p.x = (point.x + o.origin.x) / 1000.0;
        p.y = (point.y + o.origin.y) / 1000.0;
        p.z = (point.z + o.origin.z) / 1000.0;
        p.layer = layer;
        p.mark = 0;
        p.selected = 0;
        model.m_points.push_back(p);
    }
    model.m_controlPointLayer = layer;
    MarkReportPointsChanged(model, host);
}
