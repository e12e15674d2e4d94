#include "views/gl/cloud_set.h"

#include <GL/gl.h>

#include <algorithm>

#include "platform/base/file.h"
#include "pointcloud/cloud.h"
#include "workspace/lists/model_lists.h"

void CGLPointArray::Reserve(std::size_t n) {
    xyz_.reserve(3 * n);
    own_.reserve(n);
    display_.reserve(n);
    intensity_.reserve(n);
}

void CGLPointArray::BeginCloud(const std::string& layer) {
    if (!clouds_.empty() && clouds_.back().first == own_.size() && !clouds_.back().any) {
        clouds_.back().layer = layer;  // an empty cloud is taken over
        return;
    }
    Cloud c;
    c.first = own_.size();
    c.layer = layer;
    clouds_.push_back(c);
}

void CGLPointArray::Add(const PTCLD_POINT& p) {
    if (clouds_.empty())
        BeginCloud({});
    if (own_.empty()) {
        anchor_ = CXYZ0(p.x, p.y, p.z);
        min_ = max_ = anchor_;
    }
    min_ = CXYZ0(std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z));
    max_ = CXYZ0(std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z));
    xyz_.push_back(float(p.x - anchor_.x));
    xyz_.push_back(float(p.y - anchor_.y));
    xyz_.push_back(float(p.z - anchor_.z));
    // The COLORREF's bytes in memory are red, green, blue, 0: GL's RGB byte order.
    own_.push_back(p.GetColor() | 0xFF000000u);
    display_.push_back(own_.back());
    intensity_.push_back(p.intensity);
    Cloud& c = clouds_.back();
    if (!c.any) {
        c.minIntensity = c.maxIntensity = p.intensity;
        c.any = true;
    } else {
        c.minIntensity = std::min(c.minIntensity, p.intensity);
        c.maxIntensity = std::max(c.maxIntensity, p.intensity);
    }
    if (!selected_.empty())
        selected_.push_back(0);
}

void CGLPointArray::Add(const CXYZ0& p, std::uint32_t colorRef) {
    PTCLD_POINT r;
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    r.intensity = 0.0f;
    r.SetColor(colorRef);
    Add(r);
}

void CGLPointArray::SetSelected(std::size_t index, bool selected) {
    if (index >= own_.size())
        return;
    if (selected_.empty()) {
        if (!selected)
            return;
        selected_.assign(own_.size(), 0);
    }
    if ((selected_[index] != 0) != selected) {
        selected_[index] = selected ? 1 : 0;
        selected ? ++selectedCount_ : --selectedCount_;
    }
}

bool CGLPointArray::GetExtent(CXYZ0& min, CXYZ0& max) const {
    if (own_.empty())
        return false;
    min = min_;
    max = max_;
    return true;
}

std::string CGLPointArray::GetCloudLayer(int cloud) const {
    return cloud >= 0 && cloud < int(clouds_.size()) ? clouds_[size_t(cloud)].layer : std::string();
}

void CGLPointArray::GetIntensityRange(int cloud, float& max, float& min) const {
    max = min = 0.0f;
    if (cloud >= 0 && cloud < int(clouds_.size())) {
        max = clouds_[size_t(cloud)].maxIntensity;
        min = clouds_[size_t(cloud)].minIntensity;
    }
}

std::uint64_t CGLPointArray::CountStepPoints() const {
    return (own_.size() + Stride() - 1) / Stride();
}

void CGLPointArray::Recolor(const std::function<std::uint32_t(const PTCLD_POINT&, int)>& color) {
    PTCLD_POINT p;
    for (size_t c = 0; c < clouds_.size(); ++c) {
        const size_t end = c + 1 < clouds_.size() ? clouds_[c + 1].first : own_.size();
        for (size_t i = clouds_[c].first; i < end; ++i) {
            p.x = anchor_.x + double(xyz_[3 * i]);
            p.y = anchor_.y + double(xyz_[3 * i + 1]);
            p.z = anchor_.z + double(xyz_[3 * i + 2]);
            p.intensity = intensity_[i];
            p.SetColor(own_[i]);
            display_[i] = (color(p, int(c)) & 0xFFFFFFu) | 0xFF000000u;
        }
    }
}

std::uint64_t CGLPointArray::DrawRange(const CXYZ0& origin, std::uint64_t first,
                                       std::uint64_t count) const {
    const std::uint64_t total = CountStepPoints();
    if (first >= total || count == 0)
        return 0;
    count = std::min(count, total - first);
    const std::size_t stride = Stride();
    glPushMatrix();
    glTranslated(anchor_.x - origin.x, anchor_.y - origin.y, anchor_.z - origin.z);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, GLsizei(3 * sizeof(float) * stride), xyz_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(sizeof(std::uint32_t) * stride), display_.data());
    // Batches of at most 2^30 points keep every count an int.
    for (std::uint64_t at = first; at < first + count;) {
        const std::uint64_t n = std::min<std::uint64_t>(first + count - at, 1u << 30);
        glDrawArrays(GL_POINTS, GLint(at), GLsizei(n));
        at += n;
    }
    glPopClientAttrib();
    glPopMatrix();
    return count;
}

void CGLPointArray::GetSelectedPoints(std::uint64_t first, std::uint64_t max,
                                      std::vector<CXYZ0>& out) const {
    out.clear();
    if (selectedCount_ == 0)
        return;
    std::uint64_t seen = 0;
    for (size_t i = 0; i < selected_.size() && out.size() < max; i += Stride()) {
        if (!selected_[i])
            continue;
        if (seen++ < first)
            continue;
        out.emplace_back(anchor_.x + double(xyz_[3 * i]), anchor_.y + double(xyz_[3 * i + 1]),
                         anchor_.z + double(xyz_[3 * i + 2]));
    }
}

void CGLPointArray::Draw(const CXYZ0& origin, float pointSize) const {
    glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glPointSize(pointSize);
    DrawRange(origin, 0, CountStepPoints());
    glPopAttrib();
}

bool LoadModelClouds(const std::string& listPath, const std::string& modelFolder,
                     CGLPointArray& out) {
    std::vector<std::string> names, layers;
    std::vector<int> steps, flags;
    if (!ReadPtCldListFile(listPath, names, layers, steps, flags))
        return false;
    bool any = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path =
            !names[i].empty() && names[i][0] == '/' ? names[i] : modelFolder + names[i];
        if (!platform::PathExists(path))
            continue;
        CPtCldEx cloud;
        if (!cloud.Open(path))
            continue;
        out.BeginCloud(i < layers.size() ? layers[i] : std::string());
        out.Reserve(size_t(out.CountPoints() + cloud.GetTotalPointCount(~0u)));
        for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(0); p;
             p = cloud.GetNextCloudPoint(0)) {
            out.Add(*p);
            any = true;
        }
        cloud.Close();
    }
    return any;
}
