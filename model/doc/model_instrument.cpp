// The model's side of an imaging-station connection: the station list's new stations, the
// hidden station model that receives a copy of every point measured at its station, and
// the storing of a measured point.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/geometry/point_name.h"
#include "instrument/geometry/angles.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "model/orientation/instrument_images.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/command.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "workspace/paths.h"

namespace {

constexpr platform::StringEntry kStationModelTexts[] = {
    {CMensuraDoc::kIdsNoOccupiedPoint, "Occupied point is not set to this station."},
    {CMensuraDoc::kIdsInvalidStationName, "Invalid Station Name"},
    {CMensuraDoc::kIdsInstrumentHeightNumber, "Instrument Height\nPlease input a number."},
    {CMensuraDoc::kIdsInvalidStationPoints, "Invalid occupied point or invalid backsight point."},
    {CMensuraDoc::kIdsStationPrefix, "Station"},
    {kIdsCannotCreateModelFolder, "Cannot create new model folder."},
    {CMensuraDoc::kIdsNoImageToRephotograph,
     "No image is selected. Please select one or more images, and retry this command."},
};

// The menu of the remote screen, where a connected instrument's sheet takes the station combo.
constexpr int kStationComboMenu = 470;

void ShowStationText(unsigned id) {
    platform::ShowMessage(platform::LoadString(id, kStationModelTexts));
}

std::string FolderWithSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// A path of a station file: relative ones are taken from the model folder, where the
// station models of the model live.
std::string FromModelFolder(const std::string& folder, const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    return folder + path;
}

}  // namespace

void CMensuraDoc::RefreshStationCombo() {
    QWidget* widget = ModelHost().FindToolbarCombo(kStationToolbar, kIdStationCombo);
    if (!widget)
        return;
    platform::ComboBox combo(widget);
    combo.ResetContent();
    const int count = static_cast<int>(m_stations.idMap.size());
    for (int id = 1; id < count; ++id) {
        const CStation* station = m_stations.GetStation(id);
        if (!station)
            continue;
        const int at = combo.AddString(station->name);
        if (id == m_stations.currentId)
            combo.SetCurSel(at);
    }
}

void CMensuraDoc::OnUpdateStationCombo(platform::CmdUI& ui) {
    const auto visible = [](QWidget* sheet) { return sheet && sheet->isVisible(); };
    const bool instrumentShown = ModelHost().GetCurrentMode() == kStationComboMenu &&
                                 (visible(ModelHost().Get4400RXCtrlSheet(true)) ||
                                  visible(ModelHost().GetScanCtrlSheet(true)));
    ui.Enable(ModelHost().GetModelViewMode(*this) == 3 && m_stations.stations.size() > 1 &&
              !instrumentShown);
}

void CMensuraDoc::OnSelectStation() {
    QWidget* widget = ModelHost().FindToolbarCombo(kStationToolbar, kIdStationCombo);
    if (!widget)
        return;
    const int selected = platform::ComboBox(widget).GetCurSel();
    if (selected < 0)
        return;
    const auto found = std::find(m_stations.idMap.begin(), m_stations.idMap.end(), selected + 1);
    if (found == m_stations.idMap.end())
        return;
    const int id = static_cast<int>(found - m_stations.idMap.begin());
    m_stations.SetCurrent(id);
    m_stations.ShowOnly(id);
    UpdateAllViews(nullptr);
}

void CMensuraDoc::OnRephotographImages() {
    std::vector<int> selected;
    for (int i = 0; i < m_imageList.GetCount(); ++i)
        if (m_imageList.IsSelected(i))
            selected.push_back(i);
    if (selected.empty()) {
        ShowStationText(kIdsNoImageToRephotograph);
        return;
    }
    constexpr double kTelescopeFocalLength = 200.0;  // mm
    platform::BeginWaitCursor();
    for (int index : selected) {
        CImage record;
        const bool tele = m_orientationRun.GetImageRecordAt(index, record) &&
                          record.camera.focalLength >= kTelescopeFocalLength;
        ModelHost().RephotographImage(*this, index, tele);
    }
    OnSaveDocument(GetPathName());
    platform::EndWaitCursor();
}

int CMensuraDoc::CopyCurrentLayerToLinked() {
    CMensuraDoc* linked = GetLinkedDocument();
    if (!linked)
        return 0;
    static const std::string kDefaultLayer = "0";
    const CLayer* found = FindLayer(m_currentLayer);
    CLayer layer = found ? *found : CLayer();
    if (!found)
        layer.name = kDefaultLayer;
    if (!linked->FindLayer(layer.name))
        linked->m_layers.push_back(layer);
    linked->m_currentLayer = layer.name;
    return 1;
}

int CMensuraDoc::ReadImageAngles(int n, double& h, double& v) {
    if (n < 0 || n >= m_imageList.GetCount())
        return 0;
    const std::string path = m_modelFolder + ImageFileTitle(m_imageList.GetLabel(n)) + ".hv";
    if (ReadImageAngleFile(path, h, v))
        return 1;
    platform::ShowMessage("Failed to read angle information of this image");
    return 0;
}

int CMensuraDoc::AddPointToStationModel(CXYZ point) {
    CMensuraDoc* linked = GetLinkedDocument();
    if (!linked)
        return 0;
    point.layer = linked->m_currentLayer;
    point.station = m_stations.currentId;
    for (const CXYZ& p : linked->m_points)
        if (p.layer == point.layer && p.name == point.name)
            return 1;
    linked->m_points.push_back(point);
    linked->SetModifiedFlag(true);
    return linked->OnSaveDocument(linked->GetPathName()) ? 1 : 0;
}

int CMensuraDoc::OnMeasuredPointOK(CXYZ point) {
    if (!FindLayer(m_currentLayer))
        return 0;
    point.station = m_stations.currentId;
    point.layer = m_currentLayer;
    // The point goes in as an undo step of its own: the point file is saved through its
    // history, which writes what the newest step holds.
    for (const CXYZ& p : m_points)
        if (p.layer == point.layer && p.name == point.name) {
            AddPointUnique(point);  // reports the name the layer has
            return 0;
        }
    if (!SaveUndoState(true, 2, {}) || !AddPointUnique(point))
        return 0;
    if (!OnSaveDocument(GetPathName()))
        return 0;
    RefreshAllViews(nullptr, 0, nullptr);
    if (!m_stationModel) {
        CopyCurrentLayerToLinked();
        if (GetLinkedDocument() && !AddPointToStationModel(point))
            return 0;
    }
    return 1;
}

bool CMensuraDoc::PrepareStationModel() {
    CStation* current = m_stations.GetCurrentStation();
    if (!current)
        return false;
    if (current->type != 1) {
        ShowStationText(kIdsNoOccupiedPoint);
        return false;
    }
    CloseLinkedDocument();
    if (!m_stationModel) {
        const std::string path = FromModelFolder(m_modelFolder, current->modelPath);
        bool opened = false;
        if (!path.empty() && platform::PathExists(path)) {
            opened = OpenLinkedDocumentFile(path);
        } else if (!path.empty()) {
            // The station model lives in a folder of its own, made with its first use.
            const std::string folder = FolderWithSlash(SplitPath(path, 5));
            if (!platform::IsDirectory(folder))
                platform::CreateDirectory(folder);
            opened = OpenLinkedDocument(path);
        }
        if (!opened) {
            CloseLinkedDocument();
            return false;
        }
        CMensuraDoc& linked = *GetLinkedDocument();
        CStation* there = linked.m_stations.FindByName(current->name);
        if (!there) {
            CStation copy = *current;
            copy.modelPath = current->name + ".swm";
            if (!linked.m_stations.Add(copy, -1)) {
                CloseLinkedDocument();
                return false;
            }
            there = linked.m_stations.GetCurrentStation();
        }
        there->occupiedPoint = current->occupiedPoint;
        there->backsightPoint = current->backsightPoint;
        there->instrumentOffsetPoint = current->instrumentOffsetPoint;
        there->backsightAngle = current->backsightAngle;
        CopyCurrentLayerToLinked();
        AddPointToStationModel(current->occupiedPoint);
        AddPointToStationModel(current->backsightPoint);
    }
    OnSaveDocument(GetPathName());
    ClearUndoHistory();
    return true;
}

std::string CMensuraDoc::ProposeStationName() const {
    std::string name = platform::LoadString(kIdsStationPrefix, kStationModelTexts) + "01";
    int highest = 0;
    for (std::size_t id = 1; id < m_stations.idMap.size(); ++id) {
        const int position = m_stations.idMap[id];
        if (position >= 0 && static_cast<int>(id) > highest) {
            highest = static_cast<int>(id);
            name = m_stations.stations[static_cast<std::size_t>(position)].name;
        }
    }
    const std::string project = FolderWithSlash(ModelHost().GetProjectFolder());
    CStationList& stations = const_cast<CStationList&>(m_stations);
    for (;;) {
        const bool taken = stations.FindByName(name) != nullptr || name == m_modelName ||
                           platform::IsDirectory(project + name);
        if (!taken)
            break;
        const std::string next = IncrementName(name);
        if (next == name)
            break;
        name = next;
    }
    return name;
}

unsigned CMensuraDoc::AddNewStation(const std::string& nameText, int occupied, int backsight,
                                    const std::string& heightText) {
    std::string name = platform::Trim(nameText);
    if (name.empty() || m_stations.FindByName(name)) {
        ShowStationText(kIdsInvalidStationName);
        return kIdsInvalidStationName;
    }
    const std::string heightField = platform::Trim(heightText);
    char* end = nullptr;
    const double height = std::strtod(heightField.c_str(), &end);
    if (heightField.empty() || *end != '\0' || !std::isfinite(height)) {
        ShowStationText(kIdsInstrumentHeightNumber);
        return kIdsInstrumentHeightNumber;
    }
    const std::string project = FolderWithSlash(ModelHost().GetProjectFolder());
    if (platform::IsDirectory(project + name)) {
        ShowStationText(kIdsCannotCreateModelFolder);
        return kIdsCannotCreateModelFolder;
    }
    const int count = static_cast<int>(m_points.size());
    if (occupied == backsight || occupied < 0 || backsight < 0 || occupied >= count ||
        backsight >= count ||
        m_points[static_cast<std::size_t>(occupied)].Distance(
            m_points[static_cast<std::size_t>(backsight)]) <= 2.2e-16) {
        ShowStationText(kIdsInvalidStationPoints);
        return kIdsInvalidStationPoints;
    }
    CStation station;
    station.name = name;
    station.type = 1;
    station.occupiedPoint = m_points[static_cast<std::size_t>(occupied)];
    station.backsightPoint = m_points[static_cast<std::size_t>(backsight)];
    station.instrumentOffsetPoint.z = height == 0.0 ? 0.0 : height;
    double zenith = 0.0, horizontal = 0.0;
    CalcHVAnglesToTarget(station.occupiedPoint, station.backsightPoint, 0.0, &zenith, &horizontal);
    station.backsightAngle = horizontal;
    station.modelPath = project + name + "/" + name + ".swm";
    if (!m_stations.Add(station, -1)) {
        ShowStationText(kIdsInvalidStationName);
        return kIdsInvalidStationName;
    }
    SetModifiedFlag(true);
    OnSaveDocument(GetPathName());
    RefreshAllViews(nullptr, 0, nullptr);
    return 0;
}

namespace {

// The instrument menus' commands whose sheets the program holds: connect and disconnect,
// and the pages of the imaging station's control sheet.
constexpr unsigned kIdConnectInstrument = 33675, kIdDisconnectInstrument = 33676;
constexpr unsigned kInstrumentSheetCommands[] = {33784, 33785, 33786, 33860};
// The laser scanner's service and maintenance commands of the "VSR" pop-up, which the
// program's instrument side runs and enables.
constexpr unsigned kScannerServiceCommands[] = {
    33677, 33678, 33680, 33681, 33684, 33722, 33900, 33910, 33921, 33931, 33934, 33935, 33952,
    33961, 33963, 33965, 33967, 33969, 33987, 33988, 33989, 33990, 33992, 33993, 33994, 33997,
    34000, 34001, 33953, 33973, 33912,
    // the field files of the test menu: Image 565 to JPG, Read ANG File
    33909, 33929};
// "Streaming" > "Open Movie Window": the scanner camera's view, opened and enabled there too.
constexpr unsigned kScannerCameraCommands[] = {33939};
// The scanner camera's parameters and mounting calibration, and the kinematic tests.
constexpr unsigned kScannerCalibrationCommands[] = {33979, 33980, 33981, 34005,
                                                    34006, 34002, 34003};
// The target scans of "VSR" and the target tests of "VSR TEST": Add Approximate Target
// Position, Batch Target Scan, Peepsight Check, Target Center Detection (by ellipses and by
// moment) and Segment Targets.
constexpr unsigned kTargetCommands[] = {33927, 33913, 33982, 33902, 33907, 33908};
// The live camera view's entries of "RT" (Movie Quality, Wide, Telescope, Assist Focus, Ruler,
// Capture, Shot Image Size), and the laser scanner's short commands of "VSR" (Set Region on
// Screen, Set Angle with plotting, 3D Scan, Pre-scan, Capture Panorama, Target Scan, the image
// sizes, the laser and camera angle switches, Enable Log File, Capture Image).
constexpr unsigned kInstrumentMenuCommands[] = {
    33822, 33823, 33824, 33825, 33820, 33827, 34012, 33816, 33788, 33789, 33710, 33711,
    33925, 33955, 33957, 33901, 33943, 33944, 33945, 33948, 33949, 34009, 33723};

}  // namespace

void CMensuraDoc::BindInstrumentCommands() {
    OnCommand(kIdConnectInstrument, [this] {
        if (!ModelHost().ConnectInstrument(*this, true))
            return;
        // Only the station the instrument stands at is shown, in the device view.
        m_stations.ShowOnlyCurrent();
        if (ModelHost().GetModelViewMode(*this) != 3)
            ModelHost().SetModelViewMode(*this, 3);
        RefreshAllViews(nullptr, 0, nullptr);
    });
    OnCommand(kIdDisconnectInstrument, [this] { ModelHost().ConnectInstrument(*this, false); });
    OnCommand(kIdStationCombo, [this] { OnSelectStation(); });
    OnCommand(kIdRephotograph, [this] { OnRephotographImages(); });
    OnUpdateCommand(kIdRephotograph, [this](platform::CmdUI& ui) {
        if (!ModelHost().UpdateInstrumentCommand(*this, kIdRephotograph, ui))
            ui.Enable(false);
    });
    OnUpdateCommand(kIdStationCombo, [this](platform::CmdUI& ui) { OnUpdateStationCombo(ui); });
    for (unsigned id : kInstrumentSheetCommands)
        OnCommand(id, [this, id] { ModelHost().RunInstrumentCommand(*this, id); });
    const auto bindScannerCommand = [this](unsigned id) {
        OnCommand(id, [this, id] { ModelHost().RunInstrumentCommand(*this, id); });
        OnUpdateCommand(id, [this, id](platform::CmdUI& ui) {
            if (!ModelHost().UpdateInstrumentCommand(*this, id, ui))
                ui.Enable(false);
        });
    };
    for (unsigned id : kScannerServiceCommands)
        bindScannerCommand(id);
    for (unsigned id : kScannerCameraCommands)
        bindScannerCommand(id);
    for (unsigned id : kScannerCalibrationCommands)
        bindScannerCommand(id);
    for (unsigned id : kTargetCommands)
        bindScannerCommand(id);
    for (unsigned id : kInstrumentMenuCommands)
        bindScannerCommand(id);
    for (unsigned id : {kIdConnectInstrument, kIdDisconnectInstrument})
        OnUpdateCommand(id, [this, id](platform::CmdUI& ui) {
            if (!ModelHost().UpdateInstrumentCommand(*this, id, ui))
                ui.Enable(false);
        });
    for (unsigned id : kInstrumentSheetCommands)
        OnUpdateCommand(id, [this, id](platform::CmdUI& ui) {
            if (!ModelHost().UpdateInstrumentCommand(*this, id, ui))
                ui.Enable(false);
        });
}
