// The interaction state the main frame keeps for the model views, without a window.
#pragma once

// The interaction state the main frame keeps for every model view.
struct CGLInteraction {
    int zoomTool = 1;       // 0 none, 1 Zoom, 2 Zoom Area, 3 Pan
    int focusToObject = 0;  // the next left click focuses the view on the object there
    int snapKind = 1;       // 0 free ... 6 dynamic interpolation
    int snapWindow = 0;     // the snap window exists: its radius applies
    double snapRadius = 1.0;
};
