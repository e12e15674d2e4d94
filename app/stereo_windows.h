// The stereo window in the program: the stereo template (a CStereoDoc shown in a
// CStereoFrame of two CStereoViews), the "Stereo List" pane, and the settings and status
// panes the stereo views read out into.
#pragma once

class CMensuraApp;
class CStereoDoc;

namespace stereo_windows {

// The template's number (its menu and accelerators are the stereo mode's).
constexpr unsigned kStereoTemplate = 131;

// Registers the template and the pane with the main frame; once, at start-up.
void Register(CMensuraApp& app);
// The stereo views take their mark colour, unit and axis order from the settings.
void ApplySettings(CMensuraApp& app);
// Gives the document its frame and views when it has none, shows it and fits the pair into
// it; false when the frame cannot be made.
bool ShowStereoFrame(CStereoDoc& doc);
// Closes the frame of the document, leaving the document itself alive.
void CloseStereoFrame(CStereoDoc& doc);
// Activates the frame of the document; the number of frames it has.
int ActivateStereoFrame(CStereoDoc& doc);

}  // namespace stereo_windows
