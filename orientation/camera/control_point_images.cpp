/*
 * Holds the named points of one layer, steps through them as a ring and builds the paths of their
 * photographs. SetPoints fills the list and the folder that the index-based methods work on, so it
 * has to run first. CoordinateTexts and ReadTargets are static and need no list.
 */
#include "orientation/camera/control_point_images.h"

#include <cstdio>

#include "orientation/camera/image.h"

void CControlPointImages::SetPoints(const std::vector<CXYZ>& points, const std::string& layer,
                                    const std::string& folder) {
    folder_ = folder;
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
    points_.clear();
    for (const CXYZ& p : points)
        if (!p.name.empty() && p.layer == layer)
            points_.push_back(p);
}

// The pointer leads into points_, so it must not be kept across another SetPoints call.
const CXYZ* CControlPointImages::GetPoint(int i) const {
    return i >= 0 && i < GetCount() ? &points_[static_cast<size_t>(i)] : nullptr;
}

int CControlPointImages::FindPoint(const std::string& name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (points_[static_cast<size_t>(i)].name == name)
            return i;
    return -1;
}

int CControlPointImages::Next(int current) const {
    const int n = GetCount();
    if (n == 0)
        return -1;
    // The second % brings negative remainders into 0 .. n - 1. With n = 5, current 4 gives 0, and
    // current -3 gives -2, then 3.
    return ((current + 1) % n + n) % n;
}

int CControlPointImages::Previous(int current) const {
    const int n = GetCount();
    if (n == 0)
        return -1;
    // In C++ the remainder takes the sign of the dividend: with n = 5, current 0 gives -1, which
    // becomes 4.
    const int i = (current - 1) % n;
    return i < 0 ? i + n : i;
}

std::string CControlPointImages::CounterText(int i) const {
    return std::to_string(i + 1) + "/" + std::to_string(GetCount());
}

std::array<std::string, 3> CControlPointImages::CoordinateTexts(const CXYZ& point,
                                                                int displayMode) {
    auto text = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.4lf", v);
        return std::string(buffer);
    };
    if (displayMode == 1)
        return {text(point.y), text(point.x), text(point.z)};
    return {text(point.x), text(point.y), text(point.z)};
}

std::string CControlPointImages::WidePath(int i) const {
    const CXYZ* p = GetPoint(i);
    return p ? folder_ + p->name + "W.jpg" : std::string();
}

std::string CControlPointImages::TelePath(int i) const {
    const CXYZ* p = GetPoint(i);
    return p ? folder_ + p->name + "T.jpg" : std::string();
}

std::vector<CXYZ> CControlPointImages::ReadTargets(const std::string& photographPath) {
    if (photographPath.empty())
        return {};
    // A dot counts as the start of an extension when it follows the last slash: "/a.b/P1W.jpg"
    // becomes "/a.b/P1W", while "/a.b/P1W" stays whole.
    const size_t dot = photographPath.rfind('.');
    const size_t slash = photographPath.rfind('/');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? photographPath.substr(0, dot)
                                 : photographPath;
    CImage record;
    if (!record.ReadPointFile(base + ".swc"))
        return {};
    std::vector<CXYZ> targets = record.imagePoints;
    for (CXYZ& t : targets)
        t.name.clear();
    return targets;
}
