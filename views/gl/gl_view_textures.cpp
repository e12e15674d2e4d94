// Image textures of the model view: one routine turns an image, or a part of it at a scale,
// into a power-of-two texture, and the TINs' textures are kept up to date with their texture
// images. The view owns every texture name it makes; a TIN only holds its name. A TIN whose
// texture-changed flag the document set (a new or cleared texture image) is loaded again and
// the flag cleared once the view has its new texture.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "views/gl/gl_view.h"

platform::Size CGLView::GetTextureSizeLimit() const {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    return platform::Size{int(max / 2), int(max / 2)};
}

int CGLView::MakeTexture(const CDib& image, GLuint name, bool linear, int x0, int y0, double scale,
                         int width, int height) {
    int w = width, h = height;
    if (w == 0 || h == 0) {
        int iw = 0, ih = 0;
        image.GetDimensions(iw, ih);
        if (w == 0)
            w = iw;
        if (h == 0)
            h = ih;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!(scale > 0.0))
        scale = 1.0;
    const platform::Size limit = GetTextureSizeLimit();
    const int tw = TextureSide(w, limit.cx), th = TextureSide(h, limit.cy);
    std::vector<std::uint8_t> sample(size_t(w) * size_t(h) * 4, 0);
    std::vector<std::uint8_t> texture(size_t(tw) * size_t(th) * 4, 0);
    const bool grey = image.GetBytesPerPixel() == 1;
    for (int i = 0; i < h; ++i) {
        // The first row of the buffer is the bottom of the area: the texture stands upright.
        const int y = int(y0 + (h - 1 - i) / scale);
        std::uint8_t* row = sample.data() + size_t(i) * size_t(w) * 4;
        for (int j = 0; j < w; ++j) {
            const int x = int(x0 + j / scale);
            std::uint8_t px[4] = {0, 0, 0, 0};
            std::uint8_t* t = row + size_t(j) * 4;
            if (grey) {
                if (image.GetPixel(px, x, y, 3))
                    t[0] = t[1] = t[2] = px[0];
            } else if (image.GetPixel(px, x, y, 4)) {
                t[0] = px[2];
                t[1] = px[1];
                t[2] = px[0];
            }
        }
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluScaleImage(GL_RGBA, w, h, GL_UNSIGNED_BYTE, sample.data(), tw, th, GL_UNSIGNED_BYTE,
                  texture.data());
    glTexImage2D(GL_TEXTURE_2D, 0, 3, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    return 1;
}

CGLView::TinTexture* CGLView::GetTinTexture(const CTin* tin) {
    if (!tin)
        return nullptr;
    for (auto& entry : m_tinTextureState)
        if (entry.first == tin)
            return &entry.second;
    m_tinTextureState.emplace_back(tin, TinTexture{});
    return &m_tinTextureState.back().second;
}

void CGLView::RequestTinTexture(const CTin* tin) {
    if (TinTexture* t = GetTinTexture(tin))
        t->request = 1;
}

void CGLView::UpdateTinTextures() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Records of TINs the document no longer holds go first.
    std::erase_if(m_tinTextureState, [doc](const auto& entry) {
        return std::none_of(doc->m_tins.begin(), doc->m_tins.end(),
                            [&](const auto& tin) { return tin.get() == entry.first; });
    });
    std::vector<GLuint> deletes;
    auto takeOut = [&](GLuint name) {
        auto it = std::find(m_tinTextures.begin(), m_tinTextures.end(), name);
        if (it == m_tinTextures.end())
            return false;
        m_tinTextures.erase(it);
        deletes.push_back(name);
        return true;
    };
    // Stale names: held by no TIN.
    for (size_t i = 0; i < m_tinTextures.size();) {
        const GLuint name = m_tinTextures[i];
        const bool held = std::any_of(m_tinTextureState.begin(), m_tinTextureState.end(),
                                      [&](const auto& e) { return e.second.name == int(name); });
        if (held) {
            ++i;
        } else {
            m_tinTextures.erase(m_tinTextures.begin() + std::ptrdiff_t(i));
            deletes.push_back(name);
        }
    }
    std::vector<CTin*> requested;
    for (const auto& tin : doc->m_tins) {
        TinTexture* t = GetTinTexture(tin.get());
        if (t && tin->textureChanged)
            t->request = 1;
        if (!t || !t->request)
            continue;
        requested.push_back(tin.get());
        if (t->name >= 0)
            takeOut(GLuint(t->name));
    }
    if (!deletes.empty())
        glDeleteTextures(GLsizei(deletes.size()), deletes.data());
    if (requested.empty())
        return;
    std::vector<GLuint> names(requested.size(), 0);
    glGenTextures(GLsizei(names.size()), names.data());
    m_tinTextures.insert(m_tinTextures.end(), names.begin(), names.end());
    const platform::Size limit = GetTextureSizeLimit();
    // The work folder holds the current textures while the model is open; the saved folder
    // only serves a document without a temporary tree.
    const std::string folder = doc->m_textureTempFolder.empty()
                                   ? doc->m_modelFolder + doc->m_textureFolderName
                                   : doc->m_textureTempFolder;
    std::vector<GLuint> spare;
    for (size_t k = 0; k < requested.size(); ++k) {
        TinTexture* t = GetTinTexture(requested[k]);
        t->loaded = 0;
        t->name = -1;
        const std::string path = folder + requested[k]->name + ".jpg";
        CDib image;
        if (!requested[k]->name.empty() && platform::PathExists(path) &&
            image.ReadJpeg(path, {}, limit.cx, limit.cy)) {
            t->loaded = MakeTexture(image, names[k], true, 0, 0, 1.0, 0, 0);
            t->name = int(names[k]);
            glDisable(GL_TEXTURE_2D);
        } else {
            spare.push_back(names[k]);
        }
    }
    for (GLuint name : spare)
        m_tinTextures.erase(std::find(m_tinTextures.begin(), m_tinTextures.end(), name));
    if (!spare.empty())
        glDeleteTextures(GLsizei(spare.size()), spare.data());
}

void CGLView::ClearTinTextureRequests() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    for (const auto& tin : doc->m_tins)
        if (TinTexture* t = GetTinTexture(tin.get())) {
            t->request = 0;
            tin->textureChanged = 0;
        }
}

void CGLView::ReleaseTinTextures() {
    // At destruction the context went with every texture: only the state is reset then.
    if (!m_tinTextures.empty() && IsGLReady()) {
        MakeCurrent();
        glDeleteTextures(GLsizei(m_tinTextures.size()), m_tinTextures.data());
        ReleaseCurrent();
    }
    m_tinTextures.clear();
    for (auto& entry : m_tinTextureState) {
        entry.second.loaded = 0;
        entry.second.name = -1;
    }
}
