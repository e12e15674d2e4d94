// What the shared dialogs ask of the running program, installed at start-up so that
// this library needs nothing above it: the name of the working length unit and the coordinate
// system.
#pragma once

#include <string>
#include <vector>

// The program as the shared dialogs see it. The default answers as a program with no
// settings: metres, surveying coordinates.
class CAppLinkHost {
public:
    virtual ~CAppLinkHost() = default;
    // The unit name shown in labels and reports ("m", "mm", "ft", ...).
    virtual std::string GetUnitName() const { return "m"; }
    // The coordinate-system setting: 0 mathematical (XYZ : ENH), otherwise surveying
    // (XYZ : NEH).
    virtual int GetCoordinateSystem() const { return 1; }
};
// The program installs its own; nullptr brings back the default.
void SetAppLinkHost(const CAppLinkHost* host);

std::string CurrentUnitName();
int CurrentCoordinateSystem();

// The layer names the program keeps for itself (contours, cross sections, calculated
// coordinates, camera positions, tie points), translated.
std::vector<std::string> ReservedLayerNames();
