// Drawing an image tile list on a device context: each tile in its frame (red and thick
// when selected), its marker dot, its file name under it and its place in the selection
// order.
#pragma once

class CDibList;

namespace platform {
class DC;
}

// Logical units of a font size in points on the device: (int)(pixels per inch x points
// / 72) device units, converted to the context's logical units.
int PointsToLogical(const platform::DC& dc, int points);

// Draws every tile at the list's layout times `scale`; records the scale, the mapping mode
// and the label height in the list first, so its hit tests match what is shown.
void DrawDibList(platform::DC& dc, CDibList& list, double scale);
