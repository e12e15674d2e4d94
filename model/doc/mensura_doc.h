// The document of one open model in the user interface: the model's data and files
// (CModelData) on the framework's document. The commands of the model come in later as
// member groups of this class; the data and file handling stay in CModelData.
#pragma once

#include "model/data/model_data.h"
#include "platform/ui/document.h"

class CMensuraDoc : public platform::Document, public CModelData {
public:
    explicit CMensuraDoc(const CModelSettings& settings = {});
    ~CMensuraDoc() override;

    // The title is always the model name, whatever the framework proposes.
    void SetTitle(const std::string& title) override;
    // Models never enter the recent-file list.
    void SetPathName(const std::string& path, bool addToMru = true) override;
    // Also marks the model changed since its last automatic backup.
    void SetModifiedFlag(bool modified = true) override;
    void Serialize(platform::Archive& ar) override;

    // After a data change: the views' display data are rebuilt, then every view updated.
    virtual void RefreshAllViews(platform::View* sender, platform::LParam hint, void* object);
};
