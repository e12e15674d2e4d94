// Saving and registering the points of the orientation report's point pages (Camera
// Locations and Calculated Coordinates): the page's records written into a CSV, G-record
// (offered as "APA") or SIMA file, or registered as model points of a reserved layer; and
// the orientation's calculated coordinates registered as control points after a
// coordinate transformation. The dialogs are asked through CReportPointsHost.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "platform/base/strings.h"

class CModelData;

namespace report_points_text {
inline constexpr unsigned kNoData = 10073;           // "There is no data to save."
inline constexpr unsigned kFailedToSave = 10080;     // "'%s'\nFailed to save file."
inline constexpr unsigned kPointsSaved = 10120;      // "%d points were saved."
inline constexpr unsigned kLayerUpdated = 10141;     // "Points of layer '%s' will be updated."
inline constexpr unsigned kRegistered = 10142;       // "%d points were registered."
inline constexpr unsigned kCsvFilter = 17364;        // "CSV Files(*.csv)|*.csv|"
inline constexpr unsigned kApaFilter = 17365;        // "APA Files(*.apa)|*.apa|"
inline constexpr unsigned kSimaFilter = 17366;       // "SIMA Files(*.sim)|*.sim|"
inline constexpr unsigned kCalculatedLayer = 19005;  // "CalculatedCoordinates"
inline constexpr unsigned kCameraLayer = 19006;      // "CameraPosition"

inline constexpr platform::StringEntry kTexts[] = {
    {kNoData, "There is no data to save."},
    {kFailedToSave, "'%s'\nFailed to save file."},
    {kPointsSaved, "%d points were saved."},
    {kLayerUpdated, "Points of layer '%s' will be updated."},
    {kRegistered, "%d points were registered."},
    {kCsvFilter, "CSV Files(*.csv)|*.csv|"},
    {kApaFilter, "APA Files(*.apa)|*.apa|"},
    {kSimaFilter, "SIMA Files(*.sim)|*.sim|"},
    {kCalculatedLayer, "CalculatedCoordinates"},
    {kCameraLayer, "CameraPosition"},
};
}  // namespace report_points_text

// Colour indexes of the two reserved layers a registration creates.
inline constexpr int kCalculatedLayerColour = 5;
inline constexpr int kCameraLayerColour = 6;

// The dialogs of the save and the register operations.
class CReportPointsHost {
public:
    virtual ~CReportPointsHost() = default;
    // The save dialog (overwrite prompt) in `folder` with the default name and the filter;
    // the typed path and the chosen type (0 CSV, 1 APA, 2 SIMA). False when cancelled.
    virtual bool AskSavePath(const std::string& /*folder*/, const std::string& /*defaultName*/,
                             const std::string& /*filter*/, std::string& /*path*/, int& /*type*/) {
        return false;
    }
    // The coordinate-file dialog over the points: it leaves the chosen points selected and
    // tells the coordinate order (true: surveying, X and Y exchanged). False when cancelled.
    virtual bool SelectPoints(const std::string& /*path*/, int /*type*/,
                              std::vector<CXYZ>& /*points*/, bool& /*surveyingOrder*/) {
        return false;
    }
    // The model's 3D data changed: redraw flags, rebuilt display data, stereo views
    // marked, views refreshed.
    virtual void Mark3DDataChanged() {}
};

// The path with the extension the file type forces (".csv", ".txt" for the APA type,
// ".sim"), replacing another extension (compared ignoring case).
std::string ReportPointsPath(const std::string& typed, int type);
// Writes the points by the path's extension ("csv", "txt" or "sim"; `title` heads a SIMA
// file); false when the file could not be written or the extension is none of them.
bool WriteReportPointsFile(const std::string& path, const std::vector<CXYZ>& points,
                           const std::string& title);

// The save operation of a page: `defaultSuffix` follows the model name ("-bundle.csv",
// "-camerapos.csv"). Messages 10073, 10080 or 10120 as the Part's run goes.
void SaveReportPoints(CModelData& model, const std::vector<CXYZ>& records,
                      const std::string& defaultSuffix, CReportPointsHost& host);
// The register operation: the records whose selected flag is set and whose valid flag
// (`mark`) is above 0 become model points of `layer` (created with `colour` when missing);
// points already in the layer are replaced after 10141. False when nothing changed.
bool RegisterReportPoints(CModelData& model, const std::vector<CXYZ>& records,
                          const std::string& layer, int colour, CReportPointsHost& host);
// After a transformation: the orientation's computed points (origin added, model units)
// replace the layer "CalculatedCoordinates", which becomes the control-point layer.
void RegisterCalculatedCoordinates(CModelData& model, CReportPointsHost& host);
