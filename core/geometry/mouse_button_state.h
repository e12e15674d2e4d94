// Mouse state kept by the OpenGL model view and the live camera view between
// mouse messages. Positions are window client pixels.
#pragma once

class MouseButtonState {
public:
    MouseButtonState() { Reset(); }

    void SetLeftDown() { leftDown = 1; }
    void SetRightDown() { rightDown = 1; }
    void ClearRightDown() { rightDown = 0; }
    void SetMiddleDown() { middleDown = 1; }
    void ClearMiddleDown() { middleDown = 0; }
    void SetCtrl() { ctrlDown = 1; }
    void ClearCtrl() { ctrlDown = 0; }
    void SetShift() { shiftDown = 1; }
    void ClearShift() { shiftDown = 0; }

    bool IsLeftDown() const { return leftDown != 0; }
    bool IsRightDown() const { return rightDown != 0; }
    bool IsLeftOrRightDown() const { return leftDown != 0 || rightDown != 0; }
    bool IsAnyDown() const { return leftDown != 0 || rightDown != 0 || middleDown != 0; }

    void SetLastPoint(int x, int y) {
        lastX = x;
        lastY = y;
    }
    void SetDownPoint(int x, int y) {
        downX = x;
        downY = y;
    }

    // All flags cleared, both points at (-1, -1).
    void Reset() {
        leftDown = middleDown = rightDown = ctrlDown = shiftDown = 0;
        lastX = lastY = downX = downY = -1;
    }

    int leftDown, middleDown, rightDown, ctrlDown, shiftDown;
    int lastX, lastY;  // last position a handler stored
    int downX, downY;  // where the left button went down
};
