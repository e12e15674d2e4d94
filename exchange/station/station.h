// Stations: the instrument set-ups a model's data were measured from, each with the
// similarity transform that carries its own measurements into the model's coordinates, and
// the model's list of them with the station-list file and one station file per station.
// Texts in the files are in the system code page (CP932); the members hold UTF-8.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/rot/rotation.h"
#include "platform/base/strings.h"

inline constexpr unsigned kIdsStationCannotOpen = 10030;    // "'%s'\nCannot open file."
inline constexpr unsigned kIdsStationFailedToSave = 10080;  // "'%s'\nFailed to save file."
// The English texts of those numbers (platform::LoadString).
inline constexpr platform::StringEntry kStationTexts[] = {
    {kIdsStationCannotOpen, "'%s'\nCannot open file."},
    {kIdsStationFailedToSave, "'%s'\nFailed to save file."},
};

class CStation {
public:
    static constexpr const char* kFileTag = "STATION_FILE_1.00";
    static constexpr const char* kFileExtension = ".stn";

    // Everything cleared, then Reset.
    CStation();

    // Type, visible, backsight angle, transform, scale, translation, angles and rotation back
    // to their defaults (0, 1, 0, identity, 1, cleared, 0, identity); names and the three
    // point records stay.
    void Reset();
    // transform := Translate(translation) Scale(scale) RotateX(omega) RotateY(phi)
    // RotateZ(kappa), the rotation about z applied first to a point.
    void BuildTransform();

    // The fifteen lines of the station file. Read fails on a missing line, a wrong first
    // line, a number line without its number or a point, angle or translation line with too
    // few fields; values read before the failure stay. An open refused for access or
    // sharing shows 10030. The name is not in the file.
    bool Read(const std::string& path);
    // Replaces the file as a whole (a failure keeps the old one). False for an empty path;
    // 10030 when access is refused; a text the code page cannot hold, or one that would
    // break its line or field (a line break; a comma in a point's name or layer), is refused
    // with a message.
    bool Write(const std::string& path) const;

    // Splits at commas into at most n trimmed fields (text after the n-th field dropped);
    // fields is sized n with empty strings first. The number of fields filled; 0 for a line
    // that is empty after trimming.
    static int SplitFields(const std::string& line, int n, std::vector<std::string>& fields);

    std::string name;       // unique among stations 1..n; the title of its station file
    int type = 0;           // 0, 1 or 2, as the instrument connection sets it
    std::string modelPath;  // the model file the station's data come from, relative
    int visible = 1;
    CXYZ occupiedPoint;          // where the instrument stood
    CXYZ backsightPoint;         // what it sighted for orientation
    CXYZ instrumentOffsetPoint;  // z: the instrument height, the only value stored
    double backsightAngle = 0.0;
    double transform[16];  // station -> model, row by row as CProjection keeps it
    double scale = 1.0;
    CXYZ translation;
    CWPK rotationAngles;  // radians
    CRot rotation;        // axis order 4 from the angles
};

class CStationList {
public:
    static constexpr const char* kFileTag = "STATIONLIST_FILE_1.00";
    // Ids above this in a list file are taken as damage (they would size the id map).
    static constexpr int kMaxFileId = 1000000;

    // The default station only (Reset).
    CStationList();

    // Only the default station: backsight point (0, 1, 0), at position 0 with id 0, current.
    void Reset();
    void SetDefaultStationName(const std::string& name);

    // Appends the station. Refused when its name, trimmed in place, is empty or used by a
    // station of id 1 or more. id < 0 gives a new id (the map's size); id >= 0 grows the map
    // as needed and points that id at the new station. The station's id becomes current.
    bool Add(CStation& station, int id);
    // Removes the station of an id in use: its entry becomes -1 and the entries of higher
    // ids drop by one. Other ids are refused.
    bool Delete(int id);

    // The position of an id's station; -1 outside the map or deleted.
    int GetArrayIndex(int id) const;
    int GetCurrentArrayIndex() const { return GetArrayIndex(currentId); }
    CStation* GetStation(int id);
    CStation* GetCurrentStation() { return GetStation(currentId); }
    CStation* GetStationAt(int position);
    bool SetCurrent(int id);
    // The first station of ids 1 and up with exactly that name, or null.
    CStation* FindByName(const std::string& name);
    // Trims the name in place; false when it is then empty or taken.
    bool IsNewName(std::string& name);
    // Shows the station of the id and hides every other of ids 1 and up.
    bool ShowOnly(int id);
    bool ShowOnlyCurrent() { return ShowOnly(currentId); }

    // Reads the list file and the station files beside it; stations that do not read, are
    // refused, or whose file name is not a plain name are dropped without a message. An id
    // of 0 re-points id 0 to the station read (the default station stays at position 0, no
    // longer reached by id); an id not above every id in use or one above kMaxFileId gets a
    // new id instead. The list is not emptied first.
    bool Read(const std::string& path);
    // Writes the list file and, beside it, the station file of every station of ids 1 and up,
    // and of a station that id 0 was re-pointed to; a station whose file cannot be written is
    // left out of the list.
    bool Write(const std::string& path) const;

    std::vector<CStation> stations;  // in the order they were added
    std::vector<int> idMap;          // id -> position, -1 for a deleted id
    int currentId = 0;
};
