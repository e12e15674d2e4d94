/*
 * Reads the user settings from the profile into AppSettings, writes them back, and names and
 * converts length units. LoadSettings fills the members key by key, leaves colours and fonts to
 * their own loaders, and puts the first-start questions through SettingsEnvironment once the
 * values are in. SaveSettings mirrors it, running the whole write between BeginWrites and
 * EndWrites. The scalar and font keys are spelled out separately on the load and save sides, so a
 * key renamed on one side only makes that value fall back to its default at the next load.
 */
#include "app/settings.h"

#include "app/constants.h"
#include "platform/base/text.h"

namespace {

using namespace constants;

// Index i goes with kColorKeys[i] and AppSettings::colors[i]. The byte order is 0x00BBGGRR, so
// 0x00FFFF is yellow and 0x0000FF is red, not blue.
const COLORREF kDefaultColors[10] = {0x00FFFF, 0x0000FF, 0x0000FF, 0x00FF00, 0x0000FF,
                                     0x000000, 0x808040, 0xC0C0C0, 0x0000FF, 0x0080FF};
const COLORREF kDefaultFontColors[9] = {0xFF0000, 0x000000, 0x000000, 0x800000, 0x00FF00,
                                        0x000000, 0xFFFFFF, 0x000000, 0x000000};
// Default i belongs to kPrismTrackKeys[i] and prismTrack[i], so a change of order has to be made
// in all three.
const int kDefaultPrism[6] = {5, 0, 10, 10, 0, 2};
constexpr size_t kMaxFaceName = 31;

// Indexed by unit code 0-4. The U.S. survey foot is written as its defining fraction, about two
// parts in a million longer than 0.3048.
const double kMetresPerUnit[5] = {1.0, 0.001, 0.3048, 1200.0 / 3937.0, 0.0254};

}  // namespace

void LoadColors(AppSettings& s, ProfileAccess& p) {
    for (int i = 0; i < 10; ++i)
        s.colors[i] =
            COLORREF(p.GetProfileInt(kSectionColors, kColorKeys[i], int(kDefaultColors[i])));
}

// Each font has a profile section of its own that also holds its text colour, which goes to
// fontColors at the same index. A missing key takes the field's value from a fresh LogFont, so
// changing the initialisers in that struct also changes what an empty profile yields.
void LoadFonts(AppSettings& s, ProfileAccess& p) {
    for (int i = 0; i < 9; ++i) {
        const std::string sec = kFontSections[i];
        LogFont& f = s.fonts[i];
        const LogFont d;
        f.lfHeight = p.GetProfileInt(sec, "Height", d.lfHeight);
        f.lfWidth = p.GetProfileInt(sec, "Width", d.lfWidth);
        f.lfEscapement = p.GetProfileInt(sec, "EscapeMent", d.lfEscapement);
        f.lfOrientation = p.GetProfileInt(sec, "Orientation", d.lfOrientation);
        f.lfWeight = p.GetProfileInt(sec, "Weight", d.lfWeight);
        // The byte fields travel through the profile as int; the cast keeps the low 8 bits, so a
        // stored 256 loads as 0.
        f.lfItalic = std::uint8_t(p.GetProfileInt(sec, "Italic", d.lfItalic));
        f.lfUnderline = std::uint8_t(p.GetProfileInt(sec, "UnderLine", d.lfUnderline));
        f.lfStrikeOut = std::uint8_t(p.GetProfileInt(sec, "StrikeOut", d.lfStrikeOut));
        f.lfCharSet = std::uint8_t(p.GetProfileInt(sec, "CharSet", d.lfCharSet));
        f.lfOutPrecision = std::uint8_t(p.GetProfileInt(sec, "OutPrecision", d.lfOutPrecision));
        f.lfClipPrecision = std::uint8_t(p.GetProfileInt(sec, "ClipPrecision", d.lfClipPrecision));
        f.lfQuality = std::uint8_t(p.GetProfileInt(sec, "Quality", d.lfQuality));
        f.lfPitchAndFamily =
            std::uint8_t(p.GetProfileInt(sec, "PitchAndFamily", d.lfPitchAndFamily));
        // Cut on reading as well as on saving, so an overlong name in the profile cannot exceed
        // the length LogFont allows.
        f.lfFaceName = platform::CutToCodePageLength(
            p.GetProfileString(sec, "FaceName", d.lfFaceName), kMaxFaceName);
        s.fontColors[i] = COLORREF(p.GetProfileInt(sec, "Color", int(kDefaultFontColors[i])));
    }
}

// The questions have to stay at the end. An accepted answer can lead to SaveSettings, which writes
// the whole of s, so asking before the colours, fonts or prism values are read would overwrite the
// stored ones with whatever s held until then.
void LoadSettings(AppSettings& s, ProfileAccess& p, SettingsEnvironment& env) {
    // The default -1 tells a missing key from a stored 0. Coordinate system and unit are settled
    // at the end of this function; zenithType may leave it as -1 and is settled by
    // AskZenithTypeIfUnset.
    s.coordinateSystem = p.GetProfileInt(kSectionSystem, "CoordinateSystem", -1);
    s.unit = p.GetProfileInt(kSectionSystem, "Unit", -1);
    s.zenithType = p.GetProfileInt(kSectionSystem, "ZenithType", -1);
    s.unitName = GetUnitName(s.unit);
    s.displayOddEven = p.GetProfileInt(kSectionSystem, "DisplayOddEven", 0);
    s.camera = p.GetProfileString(kSectionSystem, "Camera", "UNKNOWN");
    s.projectDirectory = p.GetProfileString(kSectionSystem, "ProjectDirectory", "");
    // Without a stored directory one is derived from the documents folder: "/home/u/Docs" becomes
    // "/home/u/Docs/SceneWeaver Projects/". If that folder is unknown, the program folder is used
    // instead.
    if (s.projectDirectory.empty()) {
        if (std::string folder = env.GetDocumentsFolder(); !folder.empty()) {
            if (folder.back() != '/')
                folder += '/';
            folder += "SceneWeaver Projects/";
            s.projectDirectory = folder;
            // Entering the folder comes first and fails when it does not exist; only then is it
            // created and entered again. projectDirectory keeps the path whichever way this ends.
            if (!env.SetCurrentDirectory(folder) && env.CreateFolder(folder))
                env.SetCurrentDirectory(folder);
        } else {
            s.projectDirectory = env.GetProgramFolder();
        }
    }
    LoadColors(s, p);
    LoadFonts(s, p);
    s.ptSizeOfPtCld = p.GetProfileInt(kSectionSystem, "PtSizeOfPtCld", 2);
    s.ptSizeOfPtCldPreview = p.GetProfileInt(kSectionSystem, "PtSizeOfPtCldPreview", 2);
    s.ptSizeOfPtCldSelected = p.GetProfileInt(kSectionSystem, "PtSizeOfPtCldSelected", 5);
    s.undoRedoOnOff = p.GetProfileInt(kSectionSystem, "UndoRedoOn_off", 0);
    s.undoRedoLimitNumber = p.GetProfileInt(kSectionSystem, "UndoRedoLimitNumber", 5);
    s.autoSave = p.GetProfileInt(kSectionSystem, "AutoSave", 0);
    s.autoSaveTime = p.GetProfileInt(kSectionSystem, "AutoSaveTime", 5);
    // Stored order: wait time, pattern, range V, range H, speed, prediction; the key
    // table gives the member order, so each key maps to its own member.
    for (int i = 0; i < 6; ++i)
        s.prismTrack[i] = p.GetProfileInt(kSectionPrismTrack, kPrismTrackKeys[i], kDefaultPrism[i]);
    s.thumImgSize = p.GetProfileInt(kSectionSystem, "ThumImgSize", 0);
    // The 0 is set before asking, so the prompt opens on a real choice and a cancelled one leaves
    // a valid code. If unit is still -1, an accepted answer here saves it as -1, which the next
    // load treats like a missing key.
    if (s.coordinateSystem < 0) {
        s.coordinateSystem = 0;
        env.ChooseCoordinateSystem(s);
    }
    if (s.unit < 0) {
        s.unit = 0;
        s.unitName = GetUnitName(0);
        env.ChooseUnit(s);
    }
}

// Colours of the form 0x00BBGGRR fit into an int, so they come back unchanged through the opposite
// cast in LoadColors.
void SaveColors(const AppSettings& s, ProfileAccess& p) {
    for (int i = 0; i < 10; ++i)
        p.WriteProfileInt(kSectionColors, kColorKeys[i], int(s.colors[i]));
}

void SaveFonts(const AppSettings& s, ProfileAccess& p) {
    for (int i = 0; i < 9; ++i) {
        const std::string sec = kFontSections[i];
        const LogFont& f = s.fonts[i];
        p.WriteProfileInt(sec, "Height", f.lfHeight);
        p.WriteProfileInt(sec, "Width", f.lfWidth);
        p.WriteProfileInt(sec, "EscapeMent", f.lfEscapement);
        p.WriteProfileInt(sec, "Orientation", f.lfOrientation);
        p.WriteProfileInt(sec, "Weight", f.lfWeight);
        p.WriteProfileInt(sec, "Italic", f.lfItalic);
        p.WriteProfileInt(sec, "UnderLine", f.lfUnderline);
        p.WriteProfileInt(sec, "StrikeOut", f.lfStrikeOut);
        p.WriteProfileInt(sec, "CharSet", f.lfCharSet);
        p.WriteProfileInt(sec, "OutPrecision", f.lfOutPrecision);
        p.WriteProfileInt(sec, "ClipPrecision", f.lfClipPrecision);
        p.WriteProfileInt(sec, "Quality", f.lfQuality);
        p.WriteProfileInt(sec, "PitchAndFamily", f.lfPitchAndFamily);
        p.WriteProfileString(sec, "FaceName",
                             platform::CutToCodePageLength(f.lfFaceName, kMaxFaceName));
        p.WriteProfileInt(sec, "Color", int(s.fontColors[i]));
    }
}

namespace {
// unitName is left out because LoadSettings derives it from the unit code. A zenithType of -1 is
// written as it is and so remains unset.
void WriteSettings(const AppSettings& s, ProfileAccess& p) {
    p.WriteProfileInt(kSectionSystem, "CoordinateSystem", s.coordinateSystem);
    p.WriteProfileInt(kSectionSystem, "Unit", s.unit);
    p.WriteProfileInt(kSectionSystem, "ZenithType", s.zenithType);
    p.WriteProfileInt(kSectionSystem, "DisplayOddEven", s.displayOddEven);
    p.WriteProfileString(kSectionSystem, "Camera", s.camera);
    p.WriteProfileString(kSectionSystem, "ProjectDirectory", s.projectDirectory);
    SaveColors(s, p);
    SaveFonts(s, p);
    p.WriteProfileInt(kSectionSystem, "PtSizeOfPtCld", s.ptSizeOfPtCld);
    p.WriteProfileInt(kSectionSystem, "PtSizeOfPtCldPreview", s.ptSizeOfPtCldPreview);
    p.WriteProfileInt(kSectionSystem, "PtSizeOfPtCldSelected", s.ptSizeOfPtCldSelected);
    p.WriteProfileInt(kSectionSystem, "UndoRedoOn_off", s.undoRedoOnOff);
    p.WriteProfileInt(kSectionSystem, "UndoRedoLimitNumber", s.undoRedoLimitNumber);
    p.WriteProfileInt(kSectionSystem, "AutoSave", s.autoSave);
    p.WriteProfileInt(kSectionSystem, "AutoSaveTime", s.autoSaveTime);
    for (int i = 0; i < 6; ++i)
        p.WriteProfileInt(kSectionPrismTrack, kPrismTrackKeys[i], s.prismTrack[i]);
    p.WriteProfileInt(kSectionSystem, "ThumImgSize", s.thumImgSize);
}
}  // namespace

// SaveColors and SaveFonts are grouped with the other writes only when reached through here;
// called on their own they run outside BeginWrites and EndWrites.
void SaveSettings(const AppSettings& s, ProfileAccess& p) {
    p.BeginWrites();
    WriteSettings(s, p);
    p.EndWrites();
}

// Codes 2 and 3 both give "ft", so a name cannot be turned back into a code. The pointer refers to
// a string literal and stays valid for the whole run.
const char* GetUnitName(int code) {
    static const char* const names[5] = {"m", "mm", "ft", "ft", "in"};
    return code >= 0 && code < 5 ? names[code] : "m";
}

// Converts by way of metres: from ft (2) to mm (1) the factor is 0.3048 / 0.001, about 304.8.
double GetUnitFactor(int from, int to) {
    if (from == to)
        return 1.0;
    // Has to precede the table access, since an unset unit of -1 would index outside it.
    if (from < 0 || from > 4 || to < 0 || to > 4)
        return 1.0;
    return kMetresPerUnit[from] / kMetresPerUnit[to];
}

// For example 2 in (4) to mm (1) is 2 * 25.4 = 50.8. Equal codes return the value without any
// arithmetic.
double ConvertUnitValue(int from, int to, double value) {
    if (from == to)
        return value;
    return value * GetUnitFactor(from, to);
}
