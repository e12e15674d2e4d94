/*
 * Keeps surveying stations in memory under ids and stores them as text, one file per station and a
 * list file beside them. CStation reads and writes a fixed sequence of lines, so its Read and
 * Write have to change together. CStationList holds the stations in an array, and idMap turns an
 * id into an array position; a deletion shifts positions while ids stay as they are. Reading a
 * list loads the station files it names and passes them to Add. Writing stores the station files
 * first and then lists those that succeeded.
 */
#include "exchange/station/station.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/angles.h"
#include "orientation/rot/projection.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

void ShowPathMessage(unsigned id, const std::string& path, const std::string& detail = {}) {
    platform::ShowMessage(platform::FillMessage(platform::LoadString(id, kStationTexts), path) +
                          detail);
}

// These are the causes for which the file may well exist but is kept from us, so the user is told.
// OpenForReading stays silent about the rest, such as a missing file.
bool IsRefusal(platform::FileException::Cause cause) {
    using Cause = platform::FileException::Cause;
    return cause == Cause::AccessDenied || cause == Cause::SharingViolation;
}

// Opens a text file for reading; a refusal for access or sharing shows 10030.
bool OpenForReading(platform::StdioFile& file, const std::string& path) {
    platform::FileException error(platform::FileException::Cause::None, path);
    if (file.Open(path, platform::open_flags::kRead | platform::open_flags::kText, &error))
        return true;
    if (IsRefusal(error.cause()))
        ShowPathMessage(kIdsStationCannotOpen, path);
    return false;
}

// Replaces the text file with the contents (CR LF line ends). A refused open shows 10030,
// other failures to make the file are silent, write errors get the standard file message.
bool ReplaceTextFile(const std::string& path, const std::string& contents) {
    using Cause = platform::FileException::Cause;
    try {
        platform::ReplaceFileContents(path, contents, true);
        return true;
    } catch (const platform::FileException& e) {
        if (IsRefusal(e.cause()))
            ShowPathMessage(kIdsStationCannotOpen, path);
        else if (e.cause() != Cause::NotFound && e.cause() != Cause::BadPath)
            platform::ReportError(e);
        return false;
    }
}

// A text of a file field in the system code page; false when the code page cannot hold it
// or it holds one of the characters that would end its line or field.
bool EncodeField(const std::string& text, const char* forbidden, std::string& bytes) {
    // The search runs on the UTF-8 text before encoding. The forbidden characters are ASCII, and
    // no byte of a multibyte UTF-8 character can equal one, so a hit is always a real comma or
    // line end.
    return text.find_first_of(forbidden) == std::string::npos &&
           platform::TryEncodeCodePage(text, bytes);
}

// The second character of the format picks the type, so value must point to an int for "%d" and to
// a double otherwise. The scan stops after the number, which lets a line such as "1 // visible" be
// read.
bool ReadNumberLine(platform::StdioFile& file, const char* format, void* value) {
    std::string line;
    if (!file.ReadString(line))
        return false;
    if (format[1] == 'd')
        return platform::ScanF(line.c_str(), "%d", static_cast<int*>(value)) == 1;
    return platform::ScanF(line.c_str(), "%lf", static_cast<double*>(value)) == 1;
}

// Takes name, x, y, z and layer. The line is split as code-page bytes and the two texts are
// decoded afterwards; the point is left alone unless all five fields are there.
bool ReadPointLine(platform::StdioFile& file, CXYZ& point) {
    std::string line;
    std::vector<std::string> fields;
    if (!file.ReadString(line) || CStation::SplitFields(line, 5, fields) < 5)
        return false;
    point.name = platform::CodePageToUtf8(fields[0]);
    point.x = platform::AtoF(fields[1].c_str());
    point.y = platform::AtoF(fields[2].c_str());
    point.z = platform::AtoF(fields[3].c_str());
    point.layer = platform::CodePageToUtf8(fields[4]);
    return true;
}

bool ReadTripleLine(platform::StdioFile& file, double& a, double& b, double& c) {
    std::string line;
    std::vector<std::string> fields;
    if (!file.ReadString(line) || CStation::SplitFields(line, 3, fields) < 3)
        return false;
    a = platform::AtoF(fields[0].c_str());
    b = platform::AtoF(fields[1].c_str());
    c = platform::AtoF(fields[2].c_str());
    return true;
}

// In a 4 by 4 matrix stored as 16 numbers the diagonal lies at 0, 5, 10 and 15, the multiples of
// five.
void SetIdentity(double m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

}  // namespace

// ---- CStation

CStation::CStation() {
    SetIdentity(transform);
    Reset();
}

// Resets the state and the placement only. The name, the model path, both points and the
// instrument height keep their values.
void CStation::Reset() {
    type = 0;
    visible = 1;
    backsightAngle = 0.0;
    SetIdentity(transform);
    scale = 1.0;
    translation.Clear();
    rotationAngles.Set(0.0, 0.0, 0.0);
    rotation.SetIdentity();
}

// Derives the matrix from the angles (in radians), the scale and the translation. It does not
// follow those fields by itself, so it has to be called again after they change. The order of the
// calls is part of the result, since rotations about different axes do not commute. Read does not
// use it but takes the matrix from the file.
void CStation::BuildTransform() {
    CProjection projection;
    projection.LoadIdentity(0);
    projection.RotateZ(rotationAngles.kappa);
    projection.RotateY(rotationAngles.phi);
    projection.RotateX(rotationAngles.omega);
    projection.Scale(scale, scale, scale);
    projection.Translate(translation.x, translation.y, translation.z);
    projection.UpdateCombined(false);
    projection.GetModelviewMatrix(transform);
}

// The vector starts as n empty strings. A negative n is raised to 0 first, because converted to
// size_t it would become a huge length. Callers compare the returned count with the number of
// fields they need.
int CStation::SplitFields(const std::string& line, int n, std::vector<std::string>& fields) {
    fields.assign(static_cast<size_t>(std::max(n, 0)), std::string());
    return SplitCommaFields(line, n, fields);
}

// Fields are assigned as their lines are read, so after a false result the station may be partly
// filled. Read into a fresh station and drop it on failure, as CStationList::Read does.
bool CStation::Read(const std::string& path) {
    platform::StdioFile file;
    if (!OpenForReading(file, path))
        return false;
    try {
        std::string line;
        if (!file.ReadString(line) || line != kFileTag)
            return false;
        if (!ReadNumberLine(file, "%d", &type) || !file.ReadString(line))
            return false;
        // Decoded first: the second byte of a code-page character may be a backslash.
        modelPath = platform::Replace(platform::CodePageToUtf8(platform::Trim(line)), "\\", "/");
        double height = 0.0;
        // The chain runs from left to right and each call consumes one line, so the order of the
        // operands is the order of the file.
        if (!ReadNumberLine(file, "%d", &visible) || !ReadPointLine(file, occupiedPoint) ||
            !ReadPointLine(file, backsightPoint) || !ReadNumberLine(file, "%lf", &height))
            return false;
        instrumentOffsetPoint.z = height;
        double degrees[3];
        if (!ReadNumberLine(file, "%lf", &backsightAngle) || !ReadNumberLine(file, "%lf", &scale) ||
            !ReadTripleLine(file, degrees[0], degrees[1], degrees[2]))
            return false;
        // The file holds degrees, memory holds radians: 180 becomes kPi. The rotation is rebuilt
        // from the angles so that the two agree.
        rotationAngles.Set(degrees[0] * kPi / 180, degrees[1] * kPi / 180, degrees[2] * kPi / 180);
        rotation.FromAngles(kRotXYZ, rotationAngles);
        if (!ReadTripleLine(file, translation.x, translation.y, translation.z))
            return false;
        for (int k = 1; k <= 4; ++k) {
            if (!file.ReadString(line))
                return false;
            // Elements the line lacks keep their values, as the scan leaves them.
            platform::ScanF(line.c_str(), "%le%le%le%le", &transform[k - 1], &transform[k + 3],
                            &transform[k + 7], &transform[k + 11]);
        }
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// All texts are encoded before any output is built, so a text that cannot be stored leaves an
// existing file as it was.
bool CStation::Write(const std::string& path) const {
    if (path.empty())
        return false;
    std::string model, occupied[2], backsight[2];
    // Points to the first text that fails, which the message then quotes. The model path may
    // contain commas because it has a line to itself; names and layers share theirs with the
    // coordinates.
    const std::string* bad = nullptr;
    if (!EncodeField(modelPath, "\r\n", model))
        bad = &modelPath;
    else if (!EncodeField(occupiedPoint.name, ",\r\n", occupied[0]))
        bad = &occupiedPoint.name;
    else if (!EncodeField(occupiedPoint.layer, ",\r\n", occupied[1]))
        bad = &occupiedPoint.layer;
    else if (!EncodeField(backsightPoint.name, ",\r\n", backsight[0]))
        bad = &backsightPoint.name;
    else if (!EncodeField(backsightPoint.layer, ",\r\n", backsight[1]))
        bad = &backsightPoint.layer;
    if (bad) {
        ShowPathMessage(kIdsStationFailedToSave, path,
                        "\nThis text cannot be stored in the file: \"" + *bad + "\"");
        return false;
    }
    using platform::Format;
    std::string s = Format("%s\n", kFileTag);
    s += Format("%d // type\n", type);
    // This line gets no trailing note, since Read takes the whole line as the path.
    s += Format("%s\n", model.c_str());
    s += Format("%d // visible\n", visible);
    // Coordinates keep four decimals, so 1.23456 is read back as 1.2346.
    s += Format("%s,%.4lf,%.4lf,%.4lf,%s\n", occupied[0].c_str(), occupiedPoint.x, occupiedPoint.y,
                occupiedPoint.z, occupied[1].c_str());
    s += Format("%s,%.4lf,%.4lf,%.4lf,%s\n", backsight[0].c_str(), backsightPoint.x,
                backsightPoint.y, backsightPoint.z, backsight[1].c_str());
    s += Format("%lf // inst height\n", instrumentOffsetPoint.z);
    s += Format("%lf // backsight angle\n", backsightAngle);
    s += Format("%lf // scale\n", scale);
    s += Format("%lf,%lf,%lf // rotation angles\n", rotationAngles.omega * 180 / kPi,
                rotationAngles.phi * 180 / kPi, rotationAngles.kappa * 180 / kPi);
    s += Format("%lf,%lf,%lf // translation\n", translation.x, translation.y, translation.z);
    for (int k = 1; k <= 4; ++k)
        s += Format("%.12le %.12le %.12le %.12le //matrix %d\n", transform[k - 1], transform[k + 3],
                    transform[k + 7], transform[k + 11], k);
    return ReplaceTextFile(path, s);
}

// ---- CStationList

CStationList::CStationList() {
    Reset();
}

// Leaves one default station at position 0 under id 0. From here on idMap[id] is the position of a
// station, or -1 for an id without one.
void CStationList::Reset() {
    stations.clear();
    idMap.clear();
    currentId = 0;
    CStation station;
    station.backsightPoint.Set(0, 1, 0);
    stations.push_back(station);
    idMap.push_back(0);
}

void CStationList::SetDefaultStationName(const std::string& name) {
    if (!stations.empty())
        stations[0].name = name;
}

// Trims the caller's string itself, even when the answer is false.
bool CStationList::IsNewName(std::string& name) {
    name = platform::Trim(name);
    return !name.empty() && FindByName(name) == nullptr;
}

// Stores a copy, after trimming the name in the caller's station. A negative id takes the next
// free one at the end of the map. A given id is entered without asking whether it is in use, so
// the caller has to check that first. The added station becomes the current one.
bool CStationList::Add(CStation& station, int id) {
    if (!IsNewName(station.name))
        return false;
    const int position = static_cast<int>(stations.size());
    stations.push_back(station);
    if (id < 0) {
        id = static_cast<int>(idMap.size());
        idMap.push_back(position);
    } else {
        // Ids skipped by the jump are marked as having no station: with three entries, adding id 6
        // extends the map to seven and sets 3 to 5 to -1.
        if (static_cast<size_t>(id) >= idMap.size())
            idMap.resize(static_cast<size_t>(id) + 1, -1);
        idMap[static_cast<size_t>(id)] = position;
    }
    currentId = id;
    return true;
}

// The entry of the removed id stays in the map as -1, so the other ids keep their meaning. With
// positions 0, 1, 2, 3, deleting id 1 leaves 0, -1, 1, 2.
bool CStationList::Delete(int id) {
    const int position = GetArrayIndex(id);
    if (position < 0)
        return false;
    stations.erase(stations.begin() + position);
    idMap[static_cast<size_t>(id)] = -1;
    // Every station behind the removed one moves up a place; by position, since id 0 may
    // point at a station added last.
    for (int& entry : idMap)
        if (entry > position)
            --entry;
    return true;
}

int CStationList::GetArrayIndex(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= idMap.size())
        return -1;
    return idMap[static_cast<size_t>(id)];
}

CStation* CStationList::GetStation(int id) {
    return GetStationAt(GetArrayIndex(id));
}

// The pointer leads into the vector, so adding, deleting or resetting stations can make it
// invalid; hold on to the id instead.
CStation* CStationList::GetStationAt(int position) {
    if (position < 0 || static_cast<size_t>(position) >= stations.size())
        return nullptr;
    return &stations[static_cast<size_t>(position)];
}

bool CStationList::SetCurrent(int id) {
    if (GetArrayIndex(id) < 0)
        return false;
    currentId = id;
    return true;
}

// The search starts at id 1, so the name under id 0 never blocks a new station. The comparison is
// exact, including case.
CStation* CStationList::FindByName(const std::string& name) {
    for (size_t id = 1; id < idMap.size(); ++id) {
        CStation* s = GetStation(static_cast<int>(id));
        if (s && s->name == name)
            return s;
    }
    return nullptr;
}

// The station under id 0 is left as it is. An id that no station from 1 up has, such as 0, hides
// all of those.
bool CStationList::ShowOnly(int id) {
    for (size_t i = 1; i < idMap.size(); ++i)
        if (CStation* s = GetStation(static_cast<int>(i)))
            s->visible = static_cast<int>(i) == id ? 1 : 0;
    return true;
}

// Adds to the stations already held and does not reset the list. A line whose station cannot be
// used is skipped and the reading goes on; stations added before a file error stay.
bool CStationList::Read(const std::string& path) {
    platform::StdioFile file;
    if (!OpenForReading(file, path))
        return false;
    const std::string folder = SplitPath(path, 5);
    try {
        std::string line;
        if (!file.ReadString(line) || line != kFileTag)
            return false;
        while (file.ReadString(line)) {
            const size_t comma = line.find(',');
            const std::string fileName =
                platform::CodePageToUtf8(platform::Trim(line.substr(0, comma)));
            const std::string idText =
                comma == std::string::npos ? std::string() : platform::Trim(line.substr(comma + 1));
            int id = platform::AtoI(idText.c_str());
            // The name comes from the file: it may only name a file beside the list.
            if (!IsPlainFileName(fileName))
                continue;
            CStation station;
            if (!station.Read(folder + fileName))
                continue;
            // The station file does not contain the name, so it is recovered from the file name
            // that Write made from it.
            station.name = SplitPath(fileName, 1);
            int highest = 0;
            for (size_t i = 1; i < idMap.size(); ++i)
                if (idMap[i] >= 0)
                    highest = static_cast<int>(i);
            // Id 0 re-points the default station's id to the station read.
            if (id != 0 && (id <= highest || id > kMaxFileId))
                id = -1;
            // Add refuses a name that is already taken, so a second line with the same file name
            // adds nothing.
            Add(station, id);
        }
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// Goes through the ids in rising order, which is what Read needs to keep them. The result tells
// only whether the list file was written; a station that could not be stored is left out and the
// others are still saved.
bool CStationList::Write(const std::string& path) const {
    if (path.empty())
        return false;
    const std::string folder = SplitPath(path, 5);
    std::string s = platform::Format("%s\n", kFileTag);
    for (size_t id = 0; id < idMap.size(); ++id) {
        const int position = idMap[id];
        if (position < 0 || static_cast<size_t>(position) >= stations.size())
            continue;
        // The default station is never listed; a station read for id 0 is, or the next
        // save would lose it.
        if (id == 0 && position == 0)
            continue;
        const CStation& station = stations[static_cast<size_t>(position)];
        const std::string fileName = station.name + CStation::kFileExtension;
        std::string bytes;
        // The first test is the one Read applies to names, so nothing is listed that it would skip
        // for its name. A comma is refused because it separates the name from the id.
        if (!IsPlainFileName(fileName) || !EncodeField(fileName, ",\r\n", bytes)) {
            ShowPathMessage(kIdsStationFailedToSave, folder + fileName);
            continue;
        }
        // The line is added only after the station file is written, so the list does not name a
        // station whose save just failed.
        if (!station.Write(folder + fileName))
            continue;
        s += platform::Format("%s,%d\n", bytes.c_str(), static_cast<int>(id));
    }
    return ReplaceTextFile(path, s);
}
