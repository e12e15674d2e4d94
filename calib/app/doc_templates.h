// Lensfit's four document kinds: project (11), image measurement (12), calibration sheet
// (13) and image calibration list (14).
#pragma once

namespace lensfit {

class CBundleApp;

// Adds the four templates to the application in that order, keeps a pointer to each and
// installs the documents' host.
void RegisterDocTemplates(CBundleApp& app);
// Makes the application's routines for image documents the documents' host.
void InstallDocumentHost(CBundleApp& app);

}  // namespace lensfit
