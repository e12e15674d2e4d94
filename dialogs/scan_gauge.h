// The geometry of the scan-range gauge of the "1Line Scan" choice box: which arcs are
// offered for two marked directions, in client pixels around the centre (65, 75).
#pragma once

struct ScanGauge {
    bool both_in_back = false;  // only the front arc is offered; button "2" is hidden
    double start = 0;           // blue arc, clockwise from start to end (degrees)
    double end = 0;
    int line_radius = 45;        // of the two radius lines
    bool zero_at_right = false;  // the zero mark's place (convention flag non-zero)
};

// Directions in degrees; `convention` 0: clockwise from the top, else counter-clockwise
// from the right (converted first).
ScanGauge ComputeScanGauge(double first, double second, int convention);

// The point of direction `deg` at radius `r`: (65 + trunc(r sin), 75 - trunc(r cos)),
// with 3.14 standing for pi as the gauge has always drawn it.
void GaugePoint(double deg, double r, int& x, int& y);
