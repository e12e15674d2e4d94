// Photographs of an instrument's camera stored as model images: the model's own way in,
// over the windowless store of `model/orientation/instrument_images.h`, the image tagged
// with the model's current station.
#include "model/doc/mensura_doc.h"
#include "model/orientation/instrument_images.h"

int CMensuraDoc::AddInstrumentImage(const CDib& picture, CImage& record, CCamera& camera,
                                    const std::string& name, double h, double v) {
    return ::AddInstrumentImage(*this, picture, record, camera, name, h, v, m_stations.currentId);
}

int CMensuraDoc::ReplaceInstrumentImage(const CDib& picture, CImage& record, CCamera& camera,
                                        int index) {
    return ::ReplaceInstrumentImage(*this, picture, record, camera, index);
}
