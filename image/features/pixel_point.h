// A pixel position in integer image coordinates: x from the left, y from the top.
#pragma once

struct CPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CPoint&) const = default;
};
