// What the shared dialogs ask of the running program, installed at start-up so that
// this library needs nothing above it: the name of the working length unit.
#pragma once

#include <functional>
#include <string>

// The unit name shown in labels and reports ("m", "mm", "ft", ...); "m" until set.
std::string CurrentUnitName();
void SetUnitNameSource(std::function<std::string()> source);
