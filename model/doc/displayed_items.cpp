/*
 * Carries display settings between a model and its dialog, one function for each direction. Both
 * work on plain members, so a switch added to one needs its counterpart in the other. The caller
 * passes the same withPanorama both ways; otherwise the panorama switch is shown but not stored,
 * or stored without having been filled.
 */
#include "model/doc/displayed_items.h"

#include "dialogs/display_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"

void FillDisplayedItems(const CMensuraDoc& doc, CSetDisp3DViewDlg& dlg, bool withPanorama) {
    dlg.m_arLayer = doc.m_layers;
    dlg.m_bPoint = doc.m_showPoints;
    dlg.m_bPolyline = doc.m_showPolylines;
    dlg.m_bOrtho = doc.m_showOrthoImages;
    dlg.m_bGrid = doc.m_showGrid;
    dlg.m_bTin = doc.m_showTins;
    dlg.m_bPointName = doc.m_showPointNames;
    dlg.m_bAxes = doc.m_showAxes;
    dlg.m_bElevation = doc.m_showElevationTexts;
    dlg.m_bTexture = doc.m_showTextures;
    dlg.m_bCameras = doc.m_showCameraNetwork;
    if (withPanorama)
        dlg.m_bPanorama = doc.m_showPanoramicImage;
}

void TakeDisplayedItems(CMensuraDoc& doc, const CSetDisp3DViewDlg& dlg, bool withPanorama) {
    doc.ClearSelection();
    // The list is synchronised after the selection is cleared, so it picks up the empty state; a
    // missing or hidden list is skipped.
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible()) {
        list->SyncSelection();
        list->FocusList();
    }
    doc.m_showPoints = dlg.m_bPoint;
    doc.m_showPolylines = dlg.m_bPolyline;
    doc.m_showOrthoImages = dlg.m_bOrtho;
    doc.m_showGrid = dlg.m_bGrid;
    doc.m_showTins = dlg.m_bTin;
    doc.m_showPointNames = dlg.m_bPointName;
    doc.m_showAxes = dlg.m_bAxes;
    doc.m_showElevationTexts = dlg.m_bElevation;
    doc.m_showTextures = dlg.m_bTexture;
    doc.m_showCameraNetwork = dlg.m_bCameras;
    if (withPanorama)
        doc.m_showPanoramicImage = dlg.m_bPanorama;
    // Layers pair by position up to the shorter list: with five in the model and three in the
    // dialog, the last two stay unchanged.
    for (size_t i = 0; i < doc.m_layers.size() && i < dlg.m_arLayer.size(); ++i)
        doc.m_layers[i] = dlg.m_arLayer[i];
}
