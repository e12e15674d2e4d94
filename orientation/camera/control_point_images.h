// The control points an imaging total station photographed, each twice: with its wide-angle
// camera (N + "W.jpg") and its telescope camera (N + "T.jpg"), beside each photograph an
// image point file (".swc") with the target's pixel position. The list steps through the
// points of one layer; the control-point image window shows what it answers.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"

class CControlPointImages {
public:
    // The points with a name on `layer`, in their order, and the folder of their
    // photographs ('/' added when missing).
    void SetPoints(const std::vector<CXYZ>& points, const std::string& layer,
                   const std::string& folder);

    int GetCount() const { return static_cast<int>(points_.size()); }
    // Null outside the list.
    const CXYZ* GetPoint(int i) const;
    const std::vector<CXYZ>& GetPoints() const { return points_; }
    const std::string& GetFolder() const { return folder_; }
    // The first point of exactly that name, -1 when none.
    int FindPoint(const std::string& name) const;

    // The navigation buttons: the next and previous index around the list; -1 without
    // points.
    int Next(int current) const;
    int Previous(int current) const;
    // "%d/%d": the index + 1 and the count.
    std::string CounterText(int i) const;
    // X, Y and Z as "%.4lf"; display mode 1 shows y in the X box and x in the Y box.
    static std::array<std::string, 3> CoordinateTexts(const CXYZ& point, int displayMode);

    // The photographs of point i; empty outside the list.
    std::string WidePath(int i) const;
    std::string TelePath(int i) const;
    // The target positions of a photograph, read from the point file beside it, their
    // names cleared; none when the file is missing or unreadable.
    static std::vector<CXYZ> ReadTargets(const std::string& photographPath);

private:
    std::vector<CXYZ> points_;
    std::string folder_;
};
