#include "model/doc/mensura_doc.h"

CMensuraDoc::CMensuraDoc(const CModelSettings& settings) : CModelData(settings) {}

CMensuraDoc::~CMensuraDoc() = default;

void CMensuraDoc::SetTitle(const std::string& /*title*/) {
    Document::SetTitle(m_modelName);
}

void CMensuraDoc::SetPathName(const std::string& path, bool /*addToMru*/) {
    Document::SetPathName(path, false);
}

void CMensuraDoc::SetModifiedFlag(bool modified) {
    Document::SetModifiedFlag(modified);
    m_changedSinceBackup = modified ? 1 : 0;
}

void CMensuraDoc::Serialize(platform::Archive& ar) {
    SerializeModel(ar);
}

void CMensuraDoc::RefreshAllViews(platform::View* sender, platform::LParam hint, void* object) {
    InvalidateGLViewData();
    UpdateAllViews(sender, hint, object);
}
