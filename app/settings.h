// SceneWeaver's user settings: the members the application keeps, how they are read
// from and written to the profile, and the length units.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using COLORREF = std::uint32_t;  // 0x00BBGGRR

// The stored form of a font, field for field.
struct LogFont {
    std::int32_t lfHeight = -11;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 400;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 128;
    std::uint8_t lfOutPrecision = 3;
    std::uint8_t lfClipPrecision = 2;
    std::uint8_t lfQuality = 1;
    std::uint8_t lfPitchAndFamily = 18;
    std::string lfFaceName = "System";  // at most 31 characters
};

// Reading and writing profile values; the application object provides it.
class ProfileAccess {
public:
    virtual ~ProfileAccess() = default;
    virtual int GetProfileInt(const std::string& section, const std::string& key, int def) = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& def) = 0;
    virtual void WriteProfileInt(const std::string& section, const std::string& key, int v) = 0;
    virtual void WriteProfileString(const std::string& section, const std::string& key,
                                    const std::string& v) = 0;
    // Around a run of writes that belong together: the store may save them at once.
    virtual void BeginWrites() {}
    virtual void EndWrites() {}
};

struct AppSettings {
    int coordinateSystem = 1;  // 0 mathematical, 1 surveying; -1 unset
    int unit = 0;              // length unit code; -1 unset
    std::string unitName = "m";
    int zenithType = 0;  // 0 zenith = 0, 1 horizon = 0; -1 unset
    int displayOddEven = 0;
    std::string camera;
    std::string projectDirectory;  // with a trailing '/'
    LogFont fonts[9];
    COLORREF fontColors[9] = {};
    COLORREF colors[10] = {};
    int ptSizeOfPtCld = 2;
    int ptSizeOfPtCldPreview = 2;
    int ptSizeOfPtCldSelected = 5;
    int undoRedoOnOff = 0;
    int undoRedoLimitNumber = 5;
    int autoSave = 0;
    int autoSaveTime = 5;
    int prismTrack[6] = {};  // wait time, pattern, range H, range V, speed, prediction
    int thumImgSize = 0;
};

// What loading asks of the program around it. The default knows no folders, changes and
// makes none and asks nothing.
class SettingsEnvironment {
public:
    virtual ~SettingsEnvironment() = default;
    virtual std::string GetDocumentsFolder() const { return {}; }  // empty when unknown
    virtual std::string GetProgramFolder() const { return {}; }    // with a trailing '/'
    // Makes `folder` the current directory; false when it does not exist.
    virtual bool SetCurrentDirectory(const std::string& /*folder*/) { return false; }
    virtual bool CreateFolder(const std::string& /*folder*/) { return false; }
    // The coordinate-system and unit questions of a first start.
    virtual void ChooseCoordinateSystem(AppSettings& /*s*/) {}
    virtual void ChooseUnit(AppSettings& /*s*/) {}
};

void LoadSettings(AppSettings& s, ProfileAccess& profile, SettingsEnvironment& env);
void LoadColors(AppSettings& s, ProfileAccess& profile);
void LoadFonts(AppSettings& s, ProfileAccess& profile);
void SaveSettings(const AppSettings& s, ProfileAccess& profile);
void SaveColors(const AppSettings& s, ProfileAccess& profile);
void SaveFonts(const AppSettings& s, ProfileAccess& profile);

// Length units: 0 m, 1 mm, 2 ft, 3 U.S. survey ft, 4 in. Other codes are named "m".
const char* GetUnitName(int code);
// The factor that turns a length in unit `from` into unit `to`; 1 for equal codes and
// for any code outside 0-4.
double GetUnitFactor(int from, int to);
double ConvertUnitValue(int from, int to, double value);
