/*
 * Tests points against the document's clip volume and hands out its corners, with m_clipVolumeMode
 * choosing in both methods: 1 takes the box pair, 2 the slice pair, and another value accepts the
 * point and gives no corners.
 */
#include "dialogs/clip_volume.h"
#include "model/doc/mensura_doc.h"

bool CMensuraDoc::IsInsideClip(double x, double y, double z) const {
    switch (m_clipVolumeMode) {
        case 1:
            return clip::IsInsideBox(m_clipBoxMin, m_clipBoxMax, x, y, z);
        case 2:
            // A slice along no single axis keeps the box of all three.
            if (m_clipSliceAxis < 0 || m_clipSliceAxis > 2)
                return clip::IsInsideBox(m_clipSliceMin, m_clipSliceMax, x, y, z);
            return clip::IsInsideSlice(m_clipSliceMin, m_clipSliceMax, m_clipSliceAxis, x, y, z);
        default:
            return true;
    }
}

// The pointers lead to the document's own members, not to copies; on false they stay unset.
bool CMensuraDoc::GetClipVolume(CXYZ*& min, CXYZ*& max) {
    switch (m_clipVolumeMode) {
        case 1:
            min = &m_clipBoxMin;
            max = &m_clipBoxMax;
            return true;
        case 2:
            min = &m_clipSliceMin;
            max = &m_clipSliceMax;
            return true;
        default:
            return false;
    }
}
