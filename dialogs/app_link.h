// What the shared dialogs ask of the running program, installed at start-up so that
// this library needs nothing above it: the name of the working length unit and the coordinate
// system.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The unit name shown in labels and reports ("m", "mm", "ft", ...); "m" until set.
std::string CurrentUnitName();
void SetUnitNameSource(std::function<std::string()> source);

// The coordinate-system setting: 0 mathematical (XYZ : ENH), otherwise surveying (XYZ : NEH);
// 1 until set.
int CurrentCoordinateSystem();
void SetCoordinateSystemSource(std::function<int()> source);

// The layer names the program keeps for itself (contours, cross sections, calculated
// coordinates, camera positions, tie points), translated.
std::vector<std::string> ReservedLayerNames();
