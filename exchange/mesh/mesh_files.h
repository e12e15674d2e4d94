// TIN surfaces written for other 3D programs: a Wavefront OBJ file with one material
// file per surface (COBJFile), and one VRML 2.0 world with a Shape per surface
// (CVrmlFile). Both take the caller's layer list and TIN list, copy each TIN's texture
// image (TIN name + ".jpg") from the texture folder beside the file when asked, and write
// text in the system code page with CR LF line ends. Neither reads.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "platform/base/file.h"

class CTin;
namespace platform {
class ProgressSink;
}

// Writes indent blanks and then the text.
void WriteIndented(std::string& out, int indent, const std::string& text);

// The colour of a layer colour index as the palette gives it, each channel / 255; black
// becomes white so that a surface never vanishes against the black sky.
void LayerColorToRGB(int index, float& r, float& g, float& b);

// The divisor that brings a progress total within 65535: 1, multiplied by 10 while
// total / divisor exceeds it.
long long ProgressDivisor(long long total);

class CMeshWriterBase {
public:
    virtual ~CMeshWriterBase() = default;
    // Both lists stay the caller's; null until set.
    // The OBJ writer computes the TINs' normals, so they are not const.
    void SetData(const std::vector<CLayer>* layers, const std::vector<CTin*>* tins) {
        m_pLayers = layers;
        m_pTins = tins;
    }
    // The progress shown while writing (not owned); none by default.
    void SetProgress(platform::ProgressSink* progress) { m_pProgress = progress; }
    // The index of the layer of that name, -1 when there is none or no list.
    int FindLayer(const std::string& name) const;
    bool IsCancelled() const { return m_bCancelled; }
    // The failure that ended the last Write (cause None when it did not fail on a file).
    const platform::FileException& GetFileError() const { return m_error; }

protected:
    // Starts the progress over `total` units with the status text.
    void BeginProgress(long long total, const std::string& status);
    // One unit more; false once the user cancelled.
    bool Tick();
    // Copies textureFolder + TIN name + ".jpg" into the output folder; false when it
    // could not be copied. A texture that exists and fails to copy also fills the file
    // error, which ends the write.
    bool CopyTexture(const std::string& textureFolder, const std::string& outputFolder,
                     const std::string& tinName);

    const std::vector<CLayer>* m_pLayers = nullptr;
    const std::vector<CTin*>* m_pTins = nullptr;
    platform::ProgressSink* m_pProgress = nullptr;
    long long m_nTotal = 0, m_nCount = 0, m_nDivisor = 1;
    bool m_bCancelled = false;
    platform::FileException m_error{platform::FileException::Cause::None, {}};
};

class COBJFile : public CMeshWriterBase {
public:
    // True when every TIN was written. TINs whose layer is not in the layer list are left
    // out (and do not count in the corner numbers). A TIN without a texture has its texture
    // vertices and map_Kd line written all the same; a texture that fails to copy fails
    // the write.
    // Cancel or a failure gives false and keeps the old files (an old file must not be
    // replaced by part of a new one); a material file that fails ends the write.
    bool Write(const std::string& path, bool withTexture, const std::string& textureFolder);
    // "newmtl name" and, with the texture, "map_Kd textureFile"; true when written, else
    // the old file is kept and `error` (when given) names the file and the cause.
    static bool WriteMtl(const std::string& path, bool withTexture, const std::string& materialName,
                         const std::string& textureFile, platform::FileException* error = nullptr);
};

class CVrmlFile : public CMeshWriterBase {
public:
    // True when the whole world was written: background, navigation and a viewpoint above
    // the box of all vertices, then a Transform per TIN (every TIN, white when its layer is
    // missing) with the coordinates relative to the TIN's centre. Cancel or a failure gives
    // false and keeps the old file.
    bool Write(const std::string& path, bool withTexture, const std::string& textureFolder);
};
