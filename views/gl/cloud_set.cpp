#include "views/gl/cloud_set.h"

#include <GL/gl.h>

#include <algorithm>

void CGLPointArray::Reserve(std::size_t n) {
    xyz_.reserve(3 * n);
    colors_.reserve(n);
}

void CGLPointArray::Add(const CXYZ0& p, std::uint32_t colorRef) {
    if (colors_.empty()) {
        anchor_ = p;
        min_ = max_ = p;
    }
    min_ = CXYZ0(std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z));
    max_ = CXYZ0(std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z));
    xyz_.push_back(float(p.x - anchor_.x));
    xyz_.push_back(float(p.y - anchor_.y));
    xyz_.push_back(float(p.z - anchor_.z));
    // The COLORREF's bytes in memory are red, green, blue, 0: GL's RGB byte order.
    colors_.push_back(colorRef | 0xFF000000u);
}

bool CGLPointArray::GetExtent(CXYZ0& min, CXYZ0& max) const {
    if (colors_.empty())
        return false;
    min = min_;
    max = max_;
    return true;
}

void CGLPointArray::Draw(const CXYZ0& origin, float pointSize) const {
    if (colors_.empty())
        return;
    const std::size_t stride = std::size_t(step_) * std::size_t(step_);
    const GLsizei count = GLsizei((colors_.size() + stride - 1) / stride);
    glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glTranslated(anchor_.x - origin.x, anchor_.y - origin.y, anchor_.z - origin.z);
    glPointSize(pointSize);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, GLsizei(3 * sizeof(float) * stride), xyz_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(sizeof(std::uint32_t) * stride), colors_.data());
    glDrawArrays(GL_POINTS, 0, count);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glPopAttrib();
}
