/*
 * Streams triangle surfaces into text files for 3D viewers, replacing an existing file only once
 * the new one is complete. Each Write needs SetData first; it totals the units of work, starts the
 * progress, then goes TIN by TIN, sending text through a TextOut and calling Tick per unit.
 * TextOut, CopyTexture and WriteMtl report into the one m_error of the writer. Output failures are
 * held back until Close, whose result decides the return value, while a cancel or a failed texture
 * copy returns early and so skips Close.
 */
#include "exchange/mesh/mesh_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/tin/tin.h"
#include "exchange/dxf/palette.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

constexpr long long kProgressLimit = 65535;
// Tested in Put and End but not in Real, Int or Raw, so the buffer can run past this size until
// the line goes on or ends.
constexpr size_t kFlushBytes = size_t{1} << 20;
constexpr unsigned kIdsSaving = 17190;  // "Saving..."
constexpr platform::StringEntry kTexts[] = {{kIdsSaving, "Saving..."}};
// The viewpoint looks down from where the whole box fills its field of view.
constexpr double kHalfViewAngle = 0.262;
// Must stay twice kHalfViewAngle: the viewer is told the whole angle, and the camera height is
// worked out from the half.
constexpr double kFieldOfView = 0.524;

// The output of one file: text collected in a buffer and written in large pieces, "\n"
// stored as CR LF, names in the system code page. A failed write ends the file as failed.
// The file is written beside the target and takes its place only on Close, so a failed or
// cancelled write keeps the old file; `error` keeps the first failure for the message.
class TextOut {
public:
    // Holds a reference, so the exception object must outlive this one.
    explicit TextOut(platform::FileException& error) : error_(error) {}
    bool Open(const std::string& path) {
        if (file_.Create(path, &error_))
            return true;
        failed_ = true;
        return false;
    }
    // Text whose line ends are "\n".
    void Put(std::string_view text) {
        // Each "\n" gains a CR here, so a text that already holds CR LF would come out with two
        // CRs. End and Raw bypass this step.
        for (char c : text) {
            if (c == '\n')
                buffer_ += '\r';
            buffer_ += c;
        }
        MaybeFlush();
    }
    void Name(const std::string& text) {
        std::string bytes;
        // A name that the code page cannot express is written with its bytes unchanged rather than
        // dropped.
        Put(platform::TryEncodeCodePage(text, bytes) ? std::string_view(bytes)
                                                     : std::string_view(text));
    }
    // "%lf" of a value: six decimals, the same digits printf gives.
    void Real(double v) {
        // The longest double has 309 digits before the point; with sign, point and six decimals
        // that makes 317, so 400 is enough. to_chars also ignores the locale, so the decimal sign
        // is a point.
        char digits[400];
        const auto r =
            std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 6);
        if (r.ec == std::errc())
            buffer_.append(digits, r.ptr);
        else
            buffer_ += platform::Format("%lf", v);
    }
    // The values as Real gives them, one space apart.
    void Reals(std::initializer_list<double> values) {
        const char* gap = "";
        for (double v : values) {
            Put(gap);
            Real(v);
            gap = " ";
        }
    }
    void Int(long long v) {
        // The longest value, the lowest long long, takes 20 characters, so the result needs no
        // error check.
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        buffer_.append(digits, r.ptr);
    }
    void Raw(char c) { buffer_ += c; }
    void End() {
        buffer_ += "\r\n";
        MaybeFlush();
    }
    bool Close() {
        // Must come before the test of failed_, because writing the last piece can itself fail.
        Flush();
        if (failed_) {
            file_.Discard();
            return false;
        }
        try {
            file_.Commit();
        } catch (const platform::FileException& e) {
            Fail(e);
        }
        return !failed_;
    }

private:
    void MaybeFlush() {
        if (buffer_.size() >= kFlushBytes)
            Flush();
    }
    void Flush() {
        // After a failure the text is thrown away, so callers may go on writing without a check
        // per line and the buffer does not grow.
        if (failed_ || buffer_.empty()) {
            buffer_.clear();
            return;
        }
        try {
            file_.Write(buffer_.data(), buffer_.size());
        } catch (const platform::FileException& e) {
            Fail(e);
        }
        buffer_.clear();
    }
    void Fail(const platform::FileException& e) {
        // Later failures are often just results of the first one, so they must not overwrite it.
        if (!failed_)
            error_ = e;
        failed_ = true;
    }
    platform::ReplacementFile file_;
    std::string buffer_;
    bool failed_ = false;
    platform::FileException& error_;
};

}  // namespace

void WriteIndented(std::string& out, int indent, const std::string& text) {
    // Without the lower bound a negative indent would turn into a huge size_t.
    out.append(static_cast<size_t>(std::max(indent, 0)), ' ');
    out += text;
}

void LayerColorToRGB(int index, float& r, float& g, float& b) {
    // Red sits in the lowest byte: 0xFF8000 gives r = 0, g = 128 / 255 and b = 1.
    const uint32_t c = GetPaletteColor(static_cast<unsigned>(index));
    r = static_cast<float>(c & 0xFF) / 255.0f;
    g = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    b = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    if (r == 0.0f && g == 0.0f && b == 0.0f)
        r = g = b = 1.0f;
}

long long ProgressDivisor(long long total) {
    long long divisor = 1;
    // For 1000000 the quotients are 1000000, 100000 and 10000, so the divisor is 100. A total of 0
    // leaves 1, which keeps the divisions by it valid.
    while (total / divisor > kProgressLimit)
        divisor *= 10;
    return divisor;
}

int CMeshWriterBase::FindLayer(const std::string& name) const {
    if (!m_pLayers)
        return -1;
    // The comparison is exact, and of two layers with the same name the first one wins.
    for (size_t i = 0; i < m_pLayers->size(); ++i)
        if ((*m_pLayers)[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void CMeshWriterBase::BeginProgress(long long total, const std::string& status) {
    m_nTotal = total;
    m_nCount = 0;
    m_nDivisor = ProgressDivisor(total);
    // Cleared so that a writer can be used again after a cancelled run.
    m_bCancelled = false;
    if (m_pProgress) {
        m_pProgress->SetStatus(status);
        // The quotient is at most 65535 and so fits an int. A total of 250007 gets divisor 10 and
        // a range of 0 to 25000.
        m_pProgress->SetRange(0, static_cast<int>(total / m_nDivisor));
    }
}

bool CMeshWriterBase::Tick() {
    // With a divisor of 10 the bar moves at counts 10, 20 and so on, so a click on Cancel can wait
    // up to ten units. Once seen it stays, and later calls return false too.
    ++m_nCount;
    if (!m_pProgress)
        return true;
    // The bar moves, and Cancel is looked at, only when the shown position changes.
    if (m_nCount % m_nDivisor == 0) {
        m_pProgress->SetPos(static_cast<int>(m_nCount / m_nDivisor));
        if (m_pProgress->CheckCancelButton())
            m_bCancelled = true;
    }
    return !m_bCancelled;
}

bool CMeshWriterBase::CopyTexture(const std::string& textureFolder, const std::string& outputFolder,
                                  const std::string& tinName) {
    // Folder and name are joined as they are, so both folders must end with a separator.
    const std::string from = textureFolder + tinName + ".jpg";
    const std::string to = outputFolder + tinName + ".jpg";
    // Tested first, since the output may go into the texture folder itself, and the image then
    // needs no copy.
    if (platform::IsSameFile(from, to))
        return true;
    // A missing image returns false with m_error untouched; a failed copy returns false with
    // m_error filled. The callers tell the two apart by its cause.
    if (!platform::IsFile(from))
        return false;
    platform::FileException error(platform::FileException::Cause::None, to);
    if (platform::CopyFile(from, to, false, &error))
        return true;
    // Rebuilt with the target path, so the message names that file whatever path the copy left in
    // error.
    m_error = platform::FileException(error.cause(), to, error.os_error());
    return false;
}

// ---------------------------------------------------------------- OBJ and MTL

bool COBJFile::WriteMtl(const std::string& path, bool withTexture, const std::string& materialName,
                        const std::string& textureFile, platform::FileException* error) {
    platform::FileException own(platform::FileException::Cause::None, {});
    // Both operands are lvalues of one type, so the reference binds to the caller's object, or to
    // own when none was given, and not to a temporary copy.
    TextOut out(error ? *error : own);
    if (!out.Open(path))
        return false;
    out.Put("newmtl ");
    out.Name(materialName);
    out.End();
    if (withTexture) {
        out.Put("map_Kd ");
        out.Name(textureFile);
        out.End();
    }
    return out.Close();
}

bool COBJFile::Write(const std::string& path, bool withTexture, const std::string& textureFolder) {
    if (!m_pLayers || !m_pTins)
        return false;
    m_error = platform::FileException(platform::FileException::Cause::None, {});
    TextOut out(m_error);
    if (!out.Open(path))
        return false;
    const std::string folder = SplitPath(path, 5);
    long long total = 0;
    for (const CTin* tin : *m_pTins) {
        const long long v = tin->points.GetSize();
        // One unit per "v" line, per "vn" line and per face, and with texture per "vt" line: 100
        // points and 180 triangles make 200 + 180 + 100 = 480. TINs left out below are counted
        // too, so the bar may stop short of its end.
        total += 2 * v + tin->triangles.GetSize() + (withTexture ? v : 0);
    }
    BeginProgress(total, platform::LoadString(kIdsSaving, kTexts));
    out.Put("# OBJ File\n");
    long long offset = 0;  // corners count over the TINs written before
    for (CTin* tin : *m_pTins) {
        // Runs before the layer test, so even a TIN that is left out has its normals computed.
        tin->ComputeNormals();
        if (FindLayer(tin->layer) < 0)
            continue;
        // A texture that failed to copy was passed over before: the export said it was written.
        if (withTexture && !CopyTexture(textureFolder, folder, tin->name) &&
            m_error.cause() != platform::FileException::Cause::None)
            return false;
        out.Put("g ");
        out.Name(tin->name);
        out.End();
        const int vertices = tin->points.GetSize();
        for (int i = 0; i < vertices; ++i) {
            const CXYZTin& p = tin->points.At(i);
            out.Put("v ");
            out.Reals({p.x, p.y, p.z});
            out.End();
            // Leaving without Close is what keeps the old file, as Commit has not run.
            if (!Tick())
                return false;
        }
        if (withTexture)
            for (int i = 0; i < vertices; ++i) {
                const CXYZTin& p = tin->points.At(i);
                out.Put("vt ");
                out.Reals({p.u, p.v});
                out.End();
                if (!Tick())
                    return false;
            }
        // The faces refer to one normal per vertex, so if the counts differ every vertex gets a
        // normal pointing straight up.
        const bool haveNormals = tin->vertexNormals.GetSize() == vertices;
        for (int i = 0; i < vertices; ++i) {
            const CXYZ0F n = haveNormals ? tin->vertexNormals.At(i) : CXYZ0F(0.0f, 0.0f, 1.0f);
            out.Put("vn ");
            out.Reals({n.x, n.y, n.z});
            out.End();
            if (!Tick())
                return false;
        }
        out.Put("mtllib ");
        out.Name(tin->name);
        out.Put(".mtl\n");
        if (!WriteMtl(folder + tin->name + ".mtl", withTexture, tin->name, tin->name + ".jpg",
                      &m_error))
            return false;
        out.Put("usemtl ");
        out.Name(tin->name);
        out.End();
        out.Put("s off\n");
        const int triangles = tin->triangles.GetSize();
        for (int t = 0; t < triangles; ++t) {
            const CTriInfo& tri = tin->triangles.At(t);
            out.Raw('f');
            for (int k = 0; k < 3; ++k) {
                // Corners count from 0 and OBJ from 1. After a first TIN of 4 vertices, corner 0
                // of the next becomes 0 + 1 + 4 = 5, written "5/5/5", or "5//5" without texture.
                // One number serves all three places because v, vt and vn are written once per
                // vertex in the same order.
                const long long n = tri.corner[k] + 1 + offset;
                out.Raw(' ');
                out.Int(n);
                out.Raw('/');
                if (withTexture)
                    out.Int(n);
                out.Raw('/');
                out.Int(n);
            }
            out.End();
            if (!Tick())
                return false;
        }
        offset += vertices;
    }
    return out.Close();
}

// ---------------------------------------------------------------- VRML 2.0

bool CVrmlFile::Write(const std::string& path, bool withTexture, const std::string& textureFolder) {
    // The layer list may be null here: FindLayer then gives -1 and the surface stays white.
    if (!m_pTins)
        return false;
    m_error = platform::FileException(platform::FileException::Cause::None, {});
    TextOut out(m_error);
    if (!out.Open(path))
        return false;
    const std::string folder = SplitPath(path, 5);
    long long total = 0;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (const CTin* tin : *m_pTins) {
        total += tin->points.GetSize() + tin->triangles.GetSize();
        for (int i = 0; i < tin->points.GetSize(); ++i) {
            const CXYZTin& p = tin->points.At(i);
            const double c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                // The first point sets both bounds on each axis. Starting from 0 would pull the
                // origin into the box of a survey that lies far from it.
                lo[a] = any ? std::min(lo[a], c[a]) : c[a];
                hi[a] = any ? std::max(hi[a], c[a]) : c[a];
            }
            any = true;
        }
    }
    BeginProgress(total, platform::LoadString(kIdsSaving, kTexts));
    // The larger plan extent sets the height of the view: for d = 100 the camera stands 100 / (2
    // tan 0.262), about 186, above the highest vertex.
    const double d = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    std::string head = "#VRML V2.0 utf8\n";
    head += "Background{ skyColor [0 0 0] }\n";
    head += "NavigationInfo { type [\"EXAMINE\",\"ANY\"] }\n";
    head += "Viewpoint{\n";
    head += platform::Format("position %lf %lf %lf\n", (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2,
                             hi[2] + d / (2 * std::tan(kHalfViewAngle)));
    // A VRML camera looks along -Z when it is not turned, which is straight down here since z is
    // the height.
    head += platform::Format("orientation %d %d %d %d\n", 0, 0, 1, 0);
    head += platform::Format("fieldOfView %lf\n", kFieldOfView);
    head += "}\n";
    out.Put(head);

    auto line = [&out](int indent, const std::string& text) {
        std::string s;
        WriteIndented(s, indent, text);
        out.Put(s);
    };
    for (const CTin* tin : *m_pTins) {
        float r = 1.0f, g = 1.0f, b = 1.0f;
        if (const int layer = FindLayer(tin->layer); layer >= 0)
            LayerColorToRGB((*m_pLayers)[static_cast<size_t>(layer)].colour, r, g, b);
        const bool textured = withTexture && CopyTexture(textureFolder, folder, tin->name);
        // CopyTexture tells only m_error of its failure, not out, so without this return Close
        // would still commit the file.
        if (m_error.cause() != platform::FileException::Cause::None)
            return false;
        const int vertices = tin->points.GetSize();
        const int triangles = tin->triangles.GetSize();
        // The mean of the vertices, not the middle of their box: x values 0, 0 and 3 give 1. The
        // points are written relative to it, and the translation puts them back in place.
        double centre[3] = {0, 0, 0};
        for (int i = 0; i < vertices; ++i) {
            const CXYZTin& p = tin->points.At(i);
            centre[0] += p.x;
            centre[1] += p.y;
            centre[2] += p.z;
        }
        // An empty TIN keeps the centre 0 instead of dividing by zero.
        if (vertices > 0)
            for (double& c : centre)
                c /= vertices;
        line(0, "Transform{\n");
        line(1, platform::Format("translation %lf %lf %lf\n", centre[0], centre[1], centre[2]));
        line(1, "children[\n");
        line(0, "Shape{\n");
        line(1, "appearance Appearance{\n");
        line(2, "material Material{\n");
        line(3, platform::Format("diffuseColor %lf %lf %lf\n", r, g, b));
        line(2, "}\n");
        if (textured) {
            std::string name;
            if (!platform::TryEncodeCodePage(tin->name, name))
                name = tin->name;
            out.Put("  texture ImageTexture{url \"");
            out.Put(name);
            out.Put(".jpg\"}\n");
        }
        line(1, "}\n");
        line(1, "geometry IndexedFaceSet{\n");
        // The angle is in radians and larger than pi, so a viewer shades across every edge
        // smoothly.
        line(2, "creaseAngle 3.2\n");
        line(2, "coord Coordinate{\n");
        line(3, "point[\n");
        for (int i = 0; i < vertices; ++i) {
            const CXYZTin& p = tin->points.At(i);
            out.Put("    ");
            out.Reals({p.x - centre[0], p.y - centre[1], p.z - centre[2]});
            out.Put(",\n");
            if (!Tick())
                return false;
        }
        line(3, "]\n");
        line(2, "}\n");
        // The corner rows of coordIndex and texCoordIndex; only the first counts as progress.
        const auto cornerRows = [&](bool counted) {
            for (int t = 0; t < triangles; ++t) {
                const CTriInfo& tri = tin->triangles.At(t);
                out.Put("   ");
                for (int k = 0; k < 3; ++k) {
                    // No offset as in the OBJ file: each Shape has its own point list, counted
                    // from 0. The -1 after the three corners ends the face.
                    out.Int(tri.corner[k]);
                    out.Raw(' ');
                }
                out.Put("-1,\n");
                if (counted && !Tick())
                    return false;
            }
            return true;
        };
        line(2, "coordIndex[\n");
        if (!cornerRows(true))
            return false;
        line(2, "]\n");
        // Depends on withTexture, not textured, so the coordinates are written even when the image
        // was missing and the texture node was left out.
        if (withTexture) {
            line(2, "texCoord TextureCoordinate{\n");
            line(3, "point [\n");
            for (int i = 0; i < vertices; ++i) {
                const CXYZTin& p = tin->points.At(i);
                out.Put("    ");
                out.Reals({p.u, p.v});
                out.Put(",\n");
            }
            line(3, "]\n");
            line(2, "}\n");
            line(2, "texCoordIndex[\n");
            // The result can be ignored, because uncounted rows do not call Tick and so cannot be
            // cancelled.
            cornerRows(false);
            line(2, "]\n");
        }
        line(1, "}\n");
        line(0, "}\n");
        line(1, "]\n");
        line(0, "}\n");
    }
    return out.Close();
}
