// Lensfit's four document kinds: project (11), image measurement (12), calibration sheet
// (13) and image calibration list (14).
#pragma once

namespace lensfit {

class CBundleApp;

// Adds the four templates to the application in that order and keeps a pointer to each.
void RegisterDocTemplates(CBundleApp& app);

}  // namespace lensfit
