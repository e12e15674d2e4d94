#include "calib/project/bundle_doc.h"

#include "calib/app/bundle_app.h"

namespace lensfit {

namespace {

CBundleDoc::ImageChooser& Chooser() {
    static CBundleDoc::ImageChooser chooser;
    return chooser;
}

}  // namespace

CBundleDoc::CBundleDoc() : m_strProjectName("No Setting") {}

CBundleDoc::~CBundleDoc() = default;

void CBundleDoc::SetImageChooser(ImageChooser chooser) {
    Chooser() = std::move(chooser);
}

void CBundleDoc::Serialize(platform::Archive& ar) {
    platform::Document::Serialize(ar);
}

bool CBundleDoc::OnNewDocument() {
    return platform::Document::OnNewDocument();
}

bool CBundleDoc::OnOpenDocument(const std::string& path) {
    return platform::Document::OnOpenDocument(path);
}

bool CBundleDoc::OnSaveDocument(const std::string& path) {
    return platform::Document::OnSaveDocument(path);
}

void CBundleDoc::OnCloseDocument() {
    platform::Document::OnCloseDocument();
}

}  // namespace lensfit
