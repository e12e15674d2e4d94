// Lensfit's four document kinds: project (11), image measurement (12), calibration sheet
// (13) and image calibration list (14).
#pragma once

namespace lensfit {

class CBundleApp;

// Adds the four templates to the application in that order, keeps a pointer to each and
// installs the document hooks.
void RegisterDocTemplates(CBundleApp& app);
// Points the application's document hooks at its routines for image documents.
void InstallDocumentHooks(CBundleApp& app);

}  // namespace lensfit
