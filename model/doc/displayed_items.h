// The model's display switches and layers shown in the Displayed Items dialog and taken back
// from it: the model view and the map view open the same dialog on the same switches.
#pragma once

class CMensuraDoc;
class CSetDisp3DViewDlg;

// Puts the model's switches and layers into the dialog; the panoramic image's switch only
// where the dialog offers it.
void FillDisplayedItems(const CMensuraDoc& doc, CSetDisp3DViewDlg& dlg, bool withPanorama);
// Clears the model's selection (the coordinate list follows) and takes the dialog's switches
// and layers into the model.
void TakeDisplayedItems(CMensuraDoc& doc, const CSetDisp3DViewDlg& dlg, bool withPanorama);
