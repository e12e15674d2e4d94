// The imaging station's field data sets brought into an open model (model_field_import.cpp):
// Field-Orientation File (".foe" easy, ".fos" standard), Field-Scan File (".fsc") and
// GeoNOTE Scanning File (".fsn"). They work on the model document from outside its class,
// so that the document's header, which most of the program includes, stays as it is; the
// document binds the three commands to them.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"

class CCamera;
class CDib;
class CImage;
class CInstrumentCamera;
class CMensuraDoc;
class CTin;

namespace fieldimport {

inline constexpr unsigned kIdLoadFieldOrientationFile = 33296, kIdLoadFieldScanFile = 33297,
                          kIdLoadScanningFile = 33845;

// The commands: the file dialog, then the reader the extension chooses ("foe" and "fos"
// without regard to case; "fsc" and "fsn" with regard to case). Kind 1 offers field-scan
// files first, 0 scanning files.
void OnLoadFieldOrientationFile(CMensuraDoc& doc);
void OnLoadFieldScanFile(CMensuraDoc& doc, int kind);

// The imports; true when one ran to its end (what it added before a failure stays). The
// field scan alone takes an undo step, of everything, before it changes the model.
bool LoadFieldOrientationFoe(CMensuraDoc& doc, const std::string& path);
bool LoadFieldOrientationFos(CMensuraDoc& doc, const std::string& path);
bool LoadFieldScanFile(CMensuraDoc& doc, const std::string& path);
bool LoadScanningFile(CMensuraDoc& doc, const std::string& path);

bool CheckFoeHeader(const std::string& path);
bool CheckFosHeader(const std::string& path);
bool CheckFscHeader(const std::string& path);
int CheckFileVersion(const std::string& path, int kind);
void ParseUnitCode(const std::string& code, int& unit, int& flag);
void ParseAxisOrder(const std::string& text, int& exchange);

// True when the model folder holds a "GCP_Image" folder; 10335 otherwise.
bool HasControlPointImages(const CMensuraDoc& doc);
// Copies into the folder under the source's name, or name-1, name-2 ... when taken; the
// copy's result and the path used.
bool CopyFileUnique(const std::string& source, const std::string& folder, std::string& target);
// The points triangulated as seen from the station, with the model's progress display.
bool BuildScanAreaTin(CMensuraDoc& doc, const CXYZ& station, std::vector<CXYZ>& points, CTin& tin);
// Every point of the survey database; true also when it cannot be opened.
bool ImportSurveyDbPoints(const std::string& path, std::vector<CXYZ>& points);
// The pose of an image the instrument's camera took at H and the vertical value Vc
// (degrees) from the station raised by the instrument height.
bool OrientInstrumentImage(const CXYZ& station, double height, const CInstrumentCamera& camera,
                           double h, double vc, CImage& image);
// Oriented and stored with its camera variant (640 x 512 "_NORMAL" at twice the pixel size,
// 1280 x 1024 "_FINE"); the image's index + 1, 0 on failure.
int AddScanningImage(CMensuraDoc& doc, const CXYZ& station, double height,
                     const CInstrumentCamera& camera, const std::string& name, double h, double v,
                     CDib& image);

}  // namespace fieldimport
